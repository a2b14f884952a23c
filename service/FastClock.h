// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test and diagnostic clock (drevantod --clock-rate): the station's time runs `rate` times as
// fast as the wrapped clock from the moment it is made, so that a short run files the hours of
// a long one (the soak test compresses a week into an hour). Thread-safe as the wrapped clock.

#include "Platform.h"

namespace drevanto {

class FastClock final : public Clock {
  public:
    FastClock(const Clock& base, double rate);
    std::int64_t UtcTicksSince1601() const override;
    // The local date and time of the fast UTC time, in the machine's time zone.
    DateTime LocalNow() const override;

  private:
    const Clock& base_;
    double rate_;
    std::int64_t originTicks_;
};

}  // namespace drevanto
