// SPDX-License-Identifier: GPL-3.0-or-later
#include "FastClock.h"

#include <cmath>

#include "SystemClock.h"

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
    return LocalDateTimeOf(seconds, static_cast<int>(rest / 10'000));
}

}  // namespace drevanto
