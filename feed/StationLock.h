// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one lock of the station's shared state: the flight table, the range plot store, the
// rolling windows, the coverage heatmap, the record owners, the daily history and the
// theoretical range. The feed engine owns it (beside what it guards); the thread that runs the
// engine holds it while one message, a clear, a load or a tick changes any of them, and web
// workers hold it while they copy what they answer from. The flight table gives it to readers
// that only see the table (FlightTable::Lock).

#include <mutex>

namespace drevanto {

class StationLock {
  public:
    StationLock() = default;
    StationLock(const StationLock&) = delete;
    StationLock& operator=(const StationLock&) = delete;

    [[nodiscard]] std::unique_lock<std::mutex> Hold() const {
        return std::unique_lock<std::mutex>(mutex_);
    }

  private:
    mutable std::mutex mutex_;
};

}  // namespace drevanto
