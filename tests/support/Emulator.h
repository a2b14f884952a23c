// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Programs built for another architecture (a cross build) run here under the emulator CMake
// was given (CMAKE_CROSSCOMPILING_EMULATOR, e.g. qemu-aarch64-static). ctest starts the test
// programs through it; a test that starts one of the project's programs as a child must do the
// same, since the kernel may have no binfmt_misc entry that would do it by itself. The test
// environment names the emulator in DREVANTO_TEST_EMULATOR (empty for a native build).
#include <cstdlib>
#include <string>
#include <vector>

namespace drevanto::test {

// `argv` with the emulator in front when argv[0] is one of the build's programs (below
// DREVANTO_BIN_DIR) and the build is a cross build; otherwise `argv` itself.
inline std::vector<std::string> ThroughEmulator(std::vector<std::string> argv) {
    const char* emulator = std::getenv("DREVANTO_TEST_EMULATOR");
    const char* bin = std::getenv("DREVANTO_BIN_DIR");
    if (emulator == nullptr || *emulator == '\0' || bin == nullptr || *bin == '\0' ||
        argv.empty()) {
        return argv;
    }
    const std::string folder = std::string(bin) + "/";
    if (argv.front().rfind(folder, 0) != 0) return argv;
    argv.insert(argv.begin(), emulator);
    return argv;
}

}  // namespace drevanto::test
