// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines drevanto-feedsim serves from recorded files, or the frames of Beast recordings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Result.h"

namespace drevanto::feedsim {

// The lines of the recorded files (plain or gzip), in order, without their line ends, cut by
// the feed's line rules (FeedLines.h; a NUL is text); empty lines and lines longer than any feed
// line are left out. Fails with "cannot read FILE: REASON".
Result<std::vector<std::string>> RecordedLines(const std::vector<std::string>& paths);

// Whether the file's first bytes are Beast frames (LooksLikeBeast); false when it cannot be read.
bool IsBeastRecording(const std::string& path);

// The Mode S frames of Beast recordings (plain or gzip; Mode A/C and status frames are left out),
// each as it goes out (its 0x1A bytes doubled), with its time in seconds from the first frame by
// the 12 MHz counter: a frame's counter less than the previous one's (a new file, a restarted
// receiver), more than an hour ahead of it, or the multilateration mark keeps the previous time.
struct RecordedFrames {
    std::vector<std::string> frames;
    std::vector<double> seconds;
};
Result<RecordedFrames> RecordedBeast(const std::vector<std::string>& paths);
// Appends a Beast frame with its 0x1A bytes doubled.
void AppendBeastFrame(std::string& out, char type, std::uint64_t timestamp, std::uint8_t signal,
                      const std::uint8_t* message, std::size_t length);

}  // namespace drevanto::feedsim
