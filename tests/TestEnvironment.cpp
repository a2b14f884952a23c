// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every test program: the environment the tests read (where the sources and the
// built programs are, the emulator that runs them in a cross build, Qt without a display), set
// before main unless the caller set it already. Running a test binary by hand then behaves as it
// does under ctest.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("DREVANTO_SOURCE_DIR", DREVANTO_TEST_SOURCE_DIR, 0);
        setenv("DREVANTO_BIN_DIR", DREVANTO_TEST_BIN_DIR, 0);
        setenv("DREVANTO_TEST_EMULATOR", DREVANTO_TEST_EMULATOR, 0);
    }
};

const TestEnvironment kTestEnvironment;

}  // namespace
