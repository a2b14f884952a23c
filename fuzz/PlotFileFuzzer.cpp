// SPDX-License-Identifier: GPL-3.0-or-later
// Plot file loading from arbitrary bytes, and everything that then works on what was loaded:
// the "Max distance" texts, the record rebuilt from the store, the all-bands view, the clean-up
// beyond the filter range, the outline file text and a save of the loaded plot.
//
// Input layout: byte 0 and 1 give the lengths of the ".dat" and ".max" parts (scaled to the
// rest), then the ".dat" bytes, the ".max" bytes and the ".hex" bytes. A zero length leaves
// that file out. Byte 0's lowest bit chooses whether a ".dat" exists at all.
//
// Checked: the load succeeds exactly when the ".dat" exists, the store holds the file's bytes
// (and keeps its old content beyond a short file), the box texts are single lines no longer
// than a double written out in full, the outline (built for one input in sixty-four) has its
// fixed number of lines, and a saved and reloaded plot is byte-identical.

#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "DataFiles.h"
#include "FuzzSupport.h"
#include "OutlineExport.h"
#include "PlotFile.h"

using namespace drevanto;

namespace {

using fuzz::StillClock;

// The CR LF pairs of a text; the search for each LF is the C library's.
std::size_t CountLines(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1)) {
        n += at > 0 && text[at - 1] == '\r';
    }
    return n;
}

// A box shows a printf-style fixed-point text: one line, and no longer than the greatest
// double written out in full (309 digits, sign, point and two decimals).
bool IsBoxText(const std::string& text) {
    return text.size() <= 313 && text.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t datLength = rest.size() * data[0] / 255;
    const std::size_t maxLength = (rest.size() - datLength) * data[1] / 255;
    const std::string_view dat = rest.substr(0, datLength);
    const std::string_view max = rest.substr(datLength, maxLength);
    const std::string_view hex = rest.substr(datLength + maxLength);
    const bool datExists = (data[0] & 1) != 0 || !dat.empty();

    const std::string& folder = fuzz::ScratchFolder();
    const std::string base = folder + "kelvadrome1";
    if (datExists) {
        fuzz::WriteScratchFile(base + ".dat", dat);
    } else {
        fuzz::RemoveScratchFile(base + ".dat");
    }
    if (!max.empty()) {
        fuzz::WriteScratchFile(base + ".max", max);
    } else {
        fuzz::RemoveScratchFile(base + ".max");
    }
    if (!hex.empty()) {
        fuzz::WriteScratchFile(base + ".hex", hex);
    } else {
        fuzz::RemoveScratchFile(base + ".hex");
    }

    // A store that already holds something, so that short files show what they keep. Kept
    // off the stack and made once; each input starts from a copy.
    static const RangePlotStore* const filled = [] {
        auto* store = new RangePlotStore();
        for (auto& band : store->rangePlot) {
            for (auto& entry : band) entry = {1.5, 2.5, 3.5};
        }
        store->maxDistance = {7.0, 8.0, 9.0, 10.0, 11.0};
        return store;
    }();
    static const std::string before = RangePlotBytes(filled->rangePlot);
    static RangePlotStore store;
    store = *filled;
    const bool loaded = LoadPlotFile(kPlotBaseName, store, folder);
    FUZZ_CHECK(loaded == datExists);
    if (!loaded) return 0;

    // The plot's file image. On a little-endian machine it is the memory image, compared in
    // place rather than built as a 34,560-byte string for every input.
    static_assert(std::endian::native == std::endian::little &&
                  sizeof(RangePlot) == kRangePlotBytes);
    const char* const image = reinterpret_cast<const char*>(store.rangePlot.data());
    const std::size_t kept = std::min(dat.size(), kRangePlotBytes);
    FUZZ_CHECK(std::memcmp(image, dat.data(), kept) == 0);
    FUZZ_CHECK(std::memcmp(image + kept, before.data() + kept, kRangePlotBytes - kept) == 0);
    if (!max.empty()) {
        const std::size_t maxKept = std::min(max.size(), kMaxRecordBytes);
        FUZZ_CHECK(MaxRecordBytes(store.maxDistance).compare(0, maxKept, max.substr(0, maxKept)) ==
                   0);
    }
    const MaxDistanceTexts& t = store.texts;
    for (const std::string* text :
         {&t.latitude, &t.longitude, &t.altitude, &t.distance, &t.track}) {
        FUZZ_CHECK(IsBoxText(*text));
        FUZZ_CHECK(max.empty() || !text->empty());
    }

    // What the program does with a loaded plot.
    const MaxDistanceRecord rebuilt = FindMaxDistance(store.rangePlot, 59.8, 32.8);
    FUZZ_CHECK(rebuilt.course >= 0.0 && rebuilt.course < 360.0);
    for (int degree = 0; degree < kDegrees; ++degree) (void)AllBandsEntry(store.rangePlot, degree);
    // The outline text of a plot full of huge numbers is long and slow to build (1,440 lines of
    // up to 309 digits each): one input in sixty-four. The choice is a checksum of the whole
    // input, so that it stays the same for an input (a finding replays) but a mutation of any
    // byte makes it anew: chosen by one byte, the fuzzer kept the inputs that build it (they reach
    // more code) and their offspring, and spent nine tenths of its time on this text.
    const auto checksum = crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size));
    if (checksum % 64 == 0) {
        const std::string text =
            OutlineFileText(store.rangePlot, 59.8, 32.8, "kelvadrome.out", data[1] & 1 ? ',' : '.');
        FUZZ_CHECK(CountLines(text) == static_cast<std::size_t>(kOutlineLineCount));
    }

    StillClock clock;
    fuzz::ScratchFileWriter writer;
    const std::string saveFolder = folder + "saved/";
    static const bool made = [&] {
        return std::system(("mkdir -p '" + saveFolder + "'").c_str()) == 0;
    }();
    FUZZ_CHECK(made);
    FUZZ_CHECK(SavePlotFile(PlotNaming::Default, store, saveFolder, clock, writer));
    static RangePlotStore again;
    again = RangePlotStore{};
    FUZZ_CHECK(LoadPlotFile(kPlotBaseName, again, saveFolder));
    // Nothing between the load and the save changed the store.
    FUZZ_CHECK(std::memcmp(again.rangePlot.data(), image, kRangePlotBytes) == 0);
    FUZZ_CHECK(MaxRecordBytes(again.maxDistance) == MaxRecordBytes(store.maxDistance));

    CleanUpBeyond(store.rangePlot, 300.0, 59.8, 32.8);
    for (const auto& band : store.rangePlot) {
        for (const RangeEntry& e : band) FUZZ_CHECK(!(e.distanceNm > 300.0));
    }
    return 0;
}
