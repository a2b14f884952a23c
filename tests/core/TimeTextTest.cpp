// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "TimeText.h"

namespace drevanto {
namespace {

constexpr std::int64_t kEpoch = 116444736000000000;

TEST(UnixTime, RoundsToTheNearestSecondWithHalvesToEven) {
    EXPECT_EQ(UnixTimeFromTicks(kEpoch), 0);
    EXPECT_EQ(UnixTimeFromTicks(kEpoch + 4'999'999), 0);
    EXPECT_EQ(UnixTimeFromTicks(kEpoch + 5'000'000), 0);   // 0.5 -> 0 (even)
    EXPECT_EQ(UnixTimeFromTicks(kEpoch + 15'000'000), 2);  // 1.5 -> 2 (even)
    EXPECT_EQ(UnixTimeFromTicks(kEpoch + 25'000'000), 2);  // 2.5 -> 2 (even)
    EXPECT_EQ(UnixTimeFromTicks(kEpoch + 25'000'001), 3);
    EXPECT_EQ(UnixTimeFromTicks(kEpoch - 15'000'000), -2);
}

TEST(UnixTime, CalendarConversionsRoundTrip) {
    const DateTime dt{2025, 3, 5, 7, 4, 9, 0};
    const std::int64_t ticks = TicksFromUtcDateTime(dt);
    EXPECT_EQ(UnixTimeFromTicks(ticks), 1741158249);
    EXPECT_EQ(UtcDateTimeFromTicks(ticks), dt);
}

TEST(DayCount, MatchesTheDesktopDateNumbering) {
    EXPECT_DOUBLE_EQ(ToDayCount({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(ToDayCount({2024, 3, 9, 18, 0, 0, 0}), 45360.75);
    const DateTime dt{2024, 3, 9, 17, 45, 30, 0};
    EXPECT_EQ(FromDayCount(ToDayCount(dt)), dt);
    EXPECT_EQ(FromDayCount(ToDayCount({2024, 3, 9, 23, 30, 0, 0}) + 1.0 / 24),
              (DateTime{2024, 3, 10, 0, 30, 0, 0}));
}

TEST(FormatDateTime, ExpandsTokensAndRegionalSeparators) {
    RegionalFormat fmt;
    fmt.dateSeparator = '.';
    fmt.timeSeparator = '-';
    const DateTime dt{2024, 3, 9, 17, 5, 3, 0};
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd.hh-nn", dt, fmt), "2024-03-09.17-05");
    EXPECT_EQ(FormatDateTime("dd/mm/yy hh:mm", dt, fmt), "09.03.24 17-05");
    EXPECT_EQ(FormatDateAndTime(dt, RegionalFormat{}), "09/03/2024 17:05:03");
    EXPECT_EQ(FormatDateAndTime({2024, 3, 9, 0, 0, 0, 0}, RegionalFormat{}), "09/03/2024");
}

}  // namespace
}  // namespace drevanto
