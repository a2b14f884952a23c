// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the fuzz targets: an invariant check that stops the run with a message, a clock
// that stands still, and a private scratch folder for targets that must go through real files.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FakeClock.h"
#include "Platform.h"
#include "SafeFile.h"

#define FUZZ_CHECK(condition)                                                            \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                      \
            std::abort();                                                                \
        }                                                                                \
    } while (false)

namespace drevanto::fuzz {

// A clock that stands still, so that every run of an input gives the same texts.
class StillClock final : public test::StillClock {
  public:
    StillClock()
        : test::StillClock(DateTime{2024, 12, 6, 23, 6, 40, 0},
                           DateTime{2024, 12, 11, 20, 0, 0, 0}) {}
};

// A folder of this process under the temporary directory, ending with '/'; created on first
// use and removed when the process ends normally.
// The name is never destroyed: the exit handler that removes the folder runs after the
// destructors of statics made before it was registered.
inline const std::string& ScratchFolder() {
    static const std::string* const folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr ? base : "/tmp") + "/drevanto-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        auto* name = new std::string(pattern + "/");
        std::atexit([] { (void)std::system(("rm -rf '" + ScratchFolder() + "'").c_str()); });
        return name;
    }();
    return *folder;
}

// Writes `bytes` to `path` (replacing it); aborts when that fails, since the run would be
// meaningless. The file is overwritten in place and then cut to its new length, not emptied
// first: a file in memory keeps its pages, so a write of the same length as the last one (most
// of them) does not free the pages and clear fresh ones.
inline void WriteScratchFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) std::abort();
    ::close(fd);
}

inline void RemoveScratchFile(const std::string& path) {
    std::remove(path.c_str());
}

// The file writer the targets inject: each file written in place with one plain write, no
// temporary file, rename or flush to the device. The scratch folder lies in memory (scripts/
// fuzz.sh puts TMPDIR on /dev/shm), so a save costs a copy, not a disk round trip; what the
// program then reads back is exactly what it wrote.
class ScratchFileWriter final : public FileWriter {
  public:
    Result<void> ReplaceFile(const std::string& path, std::string_view content) override {
        WriteScratchFile(path, content);
        return Result<void>::Ok();
    }
    Result<void> AppendToFile(const std::string& path, std::string_view content) override {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        if (f == nullptr) return Result<void>::Failed("cannot open");
        const bool ok =
            content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size();
        if (std::fclose(f) == 0 && ok) return Result<void>::Ok();
        return Result<void>::Failed("cannot write");
    }
};

}  // namespace drevanto::fuzz
