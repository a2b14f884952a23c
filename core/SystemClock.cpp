// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemClock.h"

#include <ctime>

namespace drevanto {

std::int64_t SystemClock::UtcTicksSince1601() const {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return TicksOfUnixTime(static_cast<std::int64_t>(ts.tv_sec)) + ts.tv_nsec / 100;
}

DateTime SystemClock::LocalNow() const {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return LocalDateTimeOf(static_cast<std::int64_t>(ts.tv_sec),
                           static_cast<int>(ts.tv_nsec / 1'000'000));
}

DateTime LocalDateTimeOf(std::int64_t unixSeconds, int millisecond) {
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     millisecond};
}

}  // namespace drevanto
