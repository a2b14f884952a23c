// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines drevanto-feedsim serves from recorded files.

#include <string>
#include <vector>

#include "Result.h"

namespace drevanto::feedsim {

// The lines of the recorded files (plain or gzip), in order, without their line ends, cut by
// the feed's line rules (FeedLines.h; a NUL is text); empty lines and lines longer than any feed
// line are left out. Fails with "cannot read FILE: REASON".
Result<std::vector<std::string>> RecordedLines(const std::vector<std::string>& paths);

}  // namespace drevanto::feedsim
