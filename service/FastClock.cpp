// SPDX-License-Identifier: GPL-3.0-or-later
#include "FastClock.h"

#include <cmath>
#include <ctime>

namespace drevanto {

FastClock::FastClock(const Clock& base, double rate)
    : base_(base), rate_(rate), originTicks_(base.UtcTicksSince1601()) {}

std::int64_t FastClock::UtcTicksSince1601() const {
    const std::int64_t elapsed = base_.UtcTicksSince1601() - originTicks_;
    return originTicks_ +
           static_cast<std::int64_t>(std::llround(static_cast<double>(elapsed) * rate_));
}

DateTime FastClock::LocalNow() const {
    const std::int64_t ticks = UtcTicksSince1601() - kUnixEpochTicks;
    std::int64_t seconds = ticks / kTicksPerSecond;
    std::int64_t rest = ticks % kTicksPerSecond;
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>(rest / 10'000)};
}

}  // namespace drevanto
