// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rolling windows' file (RecordFile.h framing): "DRVRWIN1" magic, version 1, then one
// record per kept hour, oldest first: hour start (int64), positions (uint32) and the hour's plot
// as in the plot file (band-major, distance, latitude, longitude, little-endian doubles), each
// record followed by its CRC-32.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "RangeWindows.h"
#include "RecordFile.h"

namespace drevanto {

std::string WindowsFileImage(const RangeWindows& windows);
// The same image handed to `put` piece by piece: the header, then one record (35 KB) at a time.
void WriteWindowsFile(const RangeWindows& windows,
                      const std::function<void(std::string_view)>& put);

// Replaces the windows' content with the file image. Each record is checked on its own
// (checksum, hour start on an hour, finite values, distances not negative); a damaged one is
// skipped, a truncated tail is ignored, and hours more than 167 before the newest one loaded are
// dropped. With `nowUnix`, hours after the hour of `nowUnix` (saved while the clock was ahead)
// are dropped too, so that a clock set back does not keep the windows from taking positions.
// Returns the number of hours loaded (0 for a foreign or unknown-version file).
int LoadWindowsFile(RangeWindows& windows, std::string_view bytes,
                    std::optional<std::int64_t> nowUnix = std::nullopt);

// The same from a file read record by record (one hour's record, 35 KB, held at a time rather
// than the whole file): the same hours are loaded as from the file's bytes, up to the first
// kWindowsFileReadLimit of them.
int LoadWindowsFile(RangeWindows& windows, const ReadFileBytesInto& read,
                    std::optional<std::int64_t> nowUnix = std::nullopt);

inline constexpr std::size_t kWindowsFileReadLimit = 64u * 1024u * 1024u;

}  // namespace drevanto
