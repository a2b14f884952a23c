// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Clocks for tests: a clock the test moves by hand, and one that always shows the same moment.

#include <cstdint>

#include "Platform.h"
#include "TimeText.h"

namespace drevanto::test {

// Local time and UTC are the same instant shown the same way; the test sets `local`.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(DateTime start = DateTime{2024, 3, 9, 10, 0, 0, 0}) : local(start) {}
    DateTime local;
    std::int64_t UtcTicksSince1601() const override { return TicksFromUtcDateTime(local); }
    DateTime LocalNow() const override { return local; }
};

// A fixed UTC and local time (local may lie in another time zone). Safe to read from several
// threads at once.
class StillClock : public Clock {
  public:
    explicit StillClock(DateTime utc = DateTime{2018, 4, 3, 19, 2, 28, 0},
                        DateTime local = DateTime{2018, 4, 3, 21, 2, 28, 0})
        : utc_(utc), local_(local) {}
    std::int64_t UtcTicksSince1601() const override { return TicksFromUtcDateTime(utc_); }
    DateTime LocalNow() const override { return local_; }

  private:
    DateTime utc_;
    DateTime local_;
};

}  // namespace drevanto::test
