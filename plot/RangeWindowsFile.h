// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rolling windows' file (RecordFile.h framing): "DRVRWIN1" magic, version 1, then one
// record per kept hour, oldest first: hour start (int64), positions (uint32) and the hour's plot
// as in the plot file (band-major, distance, latitude, longitude, little-endian doubles), each
// record followed by its CRC-32.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RangeWindows.h"

namespace drevanto {

std::string WindowsFileImage(const RangeWindows& windows);

// Replaces the windows' content with the file image. Each record is checked on its own
// (checksum, hour start on an hour, finite values, distances not negative); a damaged one is
// skipped, a truncated tail is ignored, and hours more than 167 before the newest one loaded are
// dropped. With `nowUnix`, hours after the hour of `nowUnix` (saved while the clock was ahead)
// are dropped too, so that a clock set back does not keep the windows from taking positions.
// Returns the number of hours loaded (0 for a foreign or unknown-version file).
int LoadWindowsFile(RangeWindows& windows, std::string_view bytes,
                    std::optional<std::int64_t> nowUnix = std::nullopt);

}  // namespace drevanto
