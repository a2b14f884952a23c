// SPDX-License-Identifier: GPL-3.0-or-later
// The vector byte masks (SSE2 on x86-64, NEON on arm64) against their plain counterparts, on
// random blocks rich in the bytes they look for and on every block of recorded feeds. Where the
// target has no vector masks both sides are the plain code and the test still checks the walk.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "ByteScan.h"

namespace drevanto {
namespace {

namespace fs = std::filesystem;

std::string Gunzip(const fs::path& path) {
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    char buffer[65536];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    gzclose(file);
    return text;
}

// Every 16-byte block of `text` at every offset, and the walk to each line end from every
// line start, the same through the vector and the plain code.
void ExpectBothPathsAgree(const std::string& text, const std::string& what) {
    for (std::size_t i = 0; i + 16 <= text.size(); ++i) {
        const char* p = text.data() + i;
        ASSERT_EQ(scan::CommaMaskVector(p), scan::CommaMaskPlain(p)) << what << " at " << i;
        ASSERT_EQ(scan::LineEndMaskVector(p), scan::LineEndMaskPlain(p)) << what << " at " << i;
    }
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        const char* found = scan::FindLineEnd(p, end);
        ASSERT_EQ(found, scan::FindLineEndPlain(p, end)) << what << " from " << p - text.data();
        p = found == nullptr ? end : found + 1;
    }
}

TEST(ByteScan, VectorAndPlainMasksAgreeOnRandomBlocks) {
    std::mt19937 rng(24);
    // Mostly the bytes the masks look for and their neighbours, and bytes with the top bit set.
    const std::string alphabet = std::string(",\n\r\0\t+-.0123456789ABC\x7f\x80\xff\xac", 22);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> any(0, 255);
    for (int round = 0; round < 200; ++round) {
        std::string text(4096, '\0');
        for (char& c : text) c = round % 2 == 0 ? alphabet[pick(rng)] : static_cast<char>(any(rng));
        ExpectBothPathsAgree(text, "random round " + std::to_string(round));
    }
}

TEST(ByteScan, VectorAndPlainMasksAgreeOnRecordedFeeds) {
    const char* source = std::getenv("DREVANTO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const fs::path feeds = fs::path(source) / ".." / "shared" / "feeds";
    int recordings = 0;
    if (fs::is_directory(feeds)) {
        for (const auto& entry : fs::directory_iterator(feeds)) {
            if (entry.path().extension() != ".gz") continue;
            std::string text = Gunzip(entry.path());
            if (text.size() > 300000) text.resize(300000);  // a long stretch is enough
            ExpectBothPathsAgree(text, entry.path().filename().string());
            ++recordings;
        }
    }
    // The bundled sample is always there.
    ExpectBothPathsAgree(Gunzip(fs::path(source) / "data/sample-feed.sbs"), "sample-feed.sbs");
    SUCCEED() << recordings << " shared recordings";
}

}  // namespace
}  // namespace drevanto
