// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Time conversions shared by the tick, the file names, the log and the web service.

#include <cstdint>
#include <string>

#include "Platform.h"

namespace drevanto {

// The Unix time of a tick count to the nearest whole second, an exact half going to the even
// number (Clock::UnixNow of the clock's ticks).
std::int64_t UnixTimeFromTicks(std::int64_t ticksSince1601);

// The UTC calendar date and time (whole seconds, truncated) of a tick count.
DateTime UtcDateTimeFromTicks(std::int64_t ticksSince1601);

// Ticks of a UTC date and time (for test clocks).
std::int64_t TicksFromUtcDateTime(const DateTime& utc);

// A local date and time as a day count since 1899-12-30 with the time of day as its fraction,
// and back (to the nearest millisecond).
double ToDayCount(const DateTime& dt);
DateTime FromDayCount(double dayCount);

// Formats with a pattern of the tokens described at RegionalFormat.
std::string FormatDateTime(const std::string& pattern, const DateTime& dt,
                           const RegionalFormat& format);

// Short date, a blank and the long time; the blank and the time are left out at 00:00:00.
std::string FormatDateAndTime(const DateTime& dt, const RegionalFormat& format);

}  // namespace drevanto
