// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real clock of the machine (thread-safe: web workers read it too).

#include "Platform.h"

namespace drevanto {

class SystemClock final : public Clock {
  public:
    std::int64_t UtcTicksSince1601() const override;
    DateTime LocalNow() const override;
};

// The machine's local time (its time zone) at the Unix time `unixSeconds`, with the given
// millisecond: the local time of every clock of the programs.
DateTime LocalDateTimeOf(std::int64_t unixSeconds, int millisecond);

}  // namespace drevanto
