// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The range over the long run: one record per day (UTC) with the farthest distance per band and
// of all bands and the number of positions entered, for the last 400 days. Beside the rolling
// windows' 168 hours, saved with them in a file of its own.
//
// Not thread-safe: every reader and writer holds the flight table's lock.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RangePlot.h"

namespace drevanto {

inline constexpr int kHistoryDays = 400;
inline constexpr const char* kDailyHistoryFileName = "rangedays.dat";

struct HistoryDay {
    std::int64_t startUnix = 0;  // the first second of the day (UTC)
    std::array<double, 5> nm{};  // farthest of bands 0..3, then of all bands; 0 = none
    std::uint32_t positions = 0;
};

class DailyHistory {
  public:
    // Counts a position of band 0..3 at `distanceNm` in the day of `unixSeconds`; a day older
    // than the 400 kept, or a band outside 0..3, files nothing.
    void Enter(std::int64_t unixSeconds, int band, double distanceNm);
    // The `days` days (1..400) ending with the day of `nowUnix`, oldest first; a day without
    // data is all zeros with its start.
    std::vector<HistoryDay> Days(std::int64_t nowUnix, int days) const;
    void Clear();

    // "DRVDAYS1", a little-endian 32-bit version (1), then one record per day with data,
    // oldest first: day start (int64), positions (uint32), 5 doubles, CRC-32 of the record.
    std::string Serialize() const;
    // Loads the sound records; returns how many (0 for a foreign or unknown-version file).
    int Load(std::string_view bytes);

  private:
    struct Slot {
        std::int64_t day = -1;  // days since 1970; -1: unused
        HistoryDay data;
    };
    std::array<Slot, kHistoryDays> slots_{};
    std::int64_t newestDay_ = -1;
};

}  // namespace drevanto
