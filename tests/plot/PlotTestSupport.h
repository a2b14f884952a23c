// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot tests' shared doubles (tests/support) and the moment their clock shows.

#include <string>

#include "FakeClock.h"
#include "SafeFile.h"
#include "ScratchFolder.h"
#include "ScriptedPrompter.h"

namespace drevanto::test {

// The local time of the plot tests' clock (dated file names are built from it).
inline constexpr DateTime kPlotTestTime{2024, 3, 9, 17, 45, 0, 0};

inline std::string Read(const std::string& path) {
    return ReadFileBytes(path).value_or("<missing>");
}

}  // namespace drevanto::test
