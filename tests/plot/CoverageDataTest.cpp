// SPDX-License-Identifier: GPL-3.0-or-later
// The coverage heatmap, the entries' owners and the daily history: counting, windows, clearing,
// and their files (round trip, damage, foreign files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "CoverageHeatmap.h"
#include "DailyHistory.h"
#include "RecordOwners.h"

namespace drevanto {
namespace {

constexpr std::int64_t kDay0 = 1700006400;  // 2023-11-15 00:00:00 UTC, on a day boundary

TEST(HeatRing, FiveNauticalMileRings) {
    EXPECT_EQ(HeatRing(0.0), 0);
    EXPECT_EQ(HeatRing(4.999999), 0);
    EXPECT_EQ(HeatRing(5.0), 1);
    EXPECT_EQ(HeatRing(62.5), 12);
    EXPECT_EQ(HeatRing(-1.0), -1);
    EXPECT_EQ(HeatRing(std::nan("")), -1);
    EXPECT_EQ(HeatRing(1e12), -1);
}

TEST(CoverageHeatmap, CountsPerCellAndWindow) {
    CoverageHeatmap heat;
    heat.Enter(kDay0 + 10, 0, 17, 62.0);
    heat.Enter(kDay0 + 20, 0, 17, 64.9);
    heat.Enter(kDay0 + 30, 3, 359, 250.0);
    heat.Enter(kDay0 - 2 * 86400, 1, 0, 1.0);  // two days before
    heat.Enter(kDay0 + 40, 4, 0, 1.0);         // no band 4: nothing
    heat.Enter(kDay0 + 40, 0, 360, 1.0);       // no degree 360: nothing
    const std::vector<HeatCell> all = {{0, 17, 12, 2}, {1, 0, 0, 1}, {3, 359, 50, 1}};
    EXPECT_EQ(heat.Cells(RangeWindowChoice::SinceClear, kDay0), all);
    const std::vector<HeatCell> day = {{0, 17, 12, 2}, {3, 359, 50, 1}};
    EXPECT_EQ(heat.Cells(RangeWindowChoice::Last24Hours, kDay0 + 3600), day);
    EXPECT_EQ(heat.Cells(RangeWindowChoice::Last7Days, kDay0 + 3600), all);
    // 24 hours on, the first block has left the 24-hour window but not the week.
    EXPECT_TRUE(heat.Cells(RangeWindowChoice::Last24Hours, kDay0 + 86400 + 10800).empty());
    EXPECT_EQ(heat.Cells(RangeWindowChoice::Last7Days, kDay0 + 86400), all);
    EXPECT_EQ(heat.Cells(RangeWindowChoice::Last7Days, kDay0 + 5 * 86400).size(), 2u);

    heat.ClearPlot();  // the plot's count goes, the windows stay
    EXPECT_TRUE(heat.Cells(RangeWindowChoice::SinceClear, kDay0).empty());
    EXPECT_EQ(heat.Cells(RangeWindowChoice::Last24Hours, kDay0 + 3600), day);

    heat.Enter(kDay0 + 50, 2, 90, 7.0);
    heat.UndoLast();  // the replay's window drops a position from before it
    EXPECT_TRUE(heat.Cells(RangeWindowChoice::SinceClear, kDay0).empty());
    EXPECT_EQ(heat.Cells(RangeWindowChoice::Last24Hours, kDay0 + 3600), day);
}

TEST(CoverageHeatmap, FileRoundTripDamageAndForeignFiles) {
    CoverageHeatmap heat;
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        heat.Enter(kDay0 + static_cast<std::int64_t>(random() % (9 * 86400)),
                   static_cast<int>(random() % 4), static_cast<int>(random() % 360),
                   static_cast<double>(random() % 3000) / 10.0);
    }
    const std::int64_t now = kDay0 + 9 * 86400;
    const std::string bytes = heat.Serialize();
    CoverageHeatmap loaded;
    EXPECT_GT(loaded.Load(bytes), 2);
    for (auto w : {RangeWindowChoice::SinceClear, RangeWindowChoice::Last24Hours,
                   RangeWindowChoice::Last7Days}) {
        EXPECT_EQ(loaded.Cells(w, now), heat.Cells(w, now));
    }
    EXPECT_EQ(loaded.Serialize(), bytes);

    // A flipped byte in the first record (the plot) loses that record only.
    std::string damaged = bytes;
    damaged[40] ^= 0x01;
    CoverageHeatmap partly;
    EXPECT_EQ(partly.Load(damaged), loaded.Load(bytes) - 1);
    EXPECT_TRUE(partly.Cells(RangeWindowChoice::SinceClear, now).empty());
    EXPECT_EQ(partly.Cells(RangeWindowChoice::Last7Days, now),
              heat.Cells(RangeWindowChoice::Last7Days, now));
    // A cut file keeps the records before the cut.
    CoverageHeatmap cut;
    EXPECT_GE(cut.Load(std::string_view(bytes).substr(0, bytes.size() - 3)), 1);
    EXPECT_EQ(cut.Cells(RangeWindowChoice::SinceClear, now),
              heat.Cells(RangeWindowChoice::SinceClear, now));
    CoverageHeatmap foreign;
    EXPECT_EQ(foreign.Load("DRVRWIN1\x01\0\0\0"), 0);
    EXPECT_EQ(foreign.Load(""), 0);

    // Written table by table and read in small uneven pieces: the same bytes, the same load,
    // for the intact, damaged and cut files alike.
    std::vector<std::string> pieces;
    heat.Serialize([&](std::string_view piece) { pieces.emplace_back(piece); });
    EXPECT_GT(pieces.size(), 2u);
    std::string joined;
    for (const std::string& p : pieces) joined += p;
    EXPECT_EQ(joined, bytes);
    for (const std::string_view file : {std::string_view(bytes), std::string_view(damaged),
                                        std::string_view(bytes).substr(0, bytes.size() - 3),
                                        std::string_view(bytes).substr(0, 5)}) {
        CoverageHeatmap whole;
        const int records = whole.Load(file);
        CoverageHeatmap read;
        std::size_t at = 0;
        EXPECT_EQ(read.Load([&](char* to, std::size_t size) {
            const std::size_t n = std::min({size, std::size_t{5}, file.size() - at});
            std::memcpy(to, file.data() + at, n);
            at += n;
            return n;
        }),
                  records);
        EXPECT_EQ(read.Serialize(), whole.Serialize());
    }
}

TEST(RecordOwners, OwnerOnlyWhileTheEntryHoldsItsDistance) {
    RangePlot plot{};
    RecordOwners owners;
    plot[2][45] = {123.5, 50.0, 1.0};
    owners.Set(2, 45, "4CA2B1", kDay0, 123.5);
    plot[0][0] = {10.0, 52.0, 0.0};
    owners.Set(0, 0, "", kDay0 + 1, 10.0);
    ASSERT_TRUE(owners.Of(plot, 2, 45).has_value());
    EXPECT_EQ(owners.Of(plot, 2, 45)->hex, "4CA2B1");
    EXPECT_EQ(owners.Of(plot, 2, 45)->unixTime, kDay0);
    EXPECT_EQ(owners.Of(plot, 0, 0)->hex, "");
    EXPECT_FALSE(owners.Of(plot, 1, 45).has_value());

    RecordOwners loaded;
    std::string bytes = owners.Serialize();
    EXPECT_EQ(loaded.Load(bytes), 4);
    EXPECT_EQ(loaded.Of(plot, 2, 45)->hex, "4CA2B1");
    bytes[12 + 2 * (1 + 360 * 32 + 4) + 100] ^= 0x40;  // damage band 2's record
    EXPECT_EQ(loaded.Load(bytes), 3);
    EXPECT_FALSE(loaded.Of(plot, 2, 45).has_value());
    EXPECT_TRUE(loaded.Of(plot, 0, 0).has_value());

    plot[2][45].distanceNm = 0.0;  // cleared or cleaned up: no owner
    EXPECT_FALSE(owners.Of(plot, 2, 45).has_value());
    plot[0][0].distanceNm = 11.0;  // a loaded plot with another entry: not this owner
    EXPECT_FALSE(owners.Of(plot, 0, 0).has_value());
}

TEST(DailyHistory, FarthestAndPositionsPerDayFor400Days) {
    DailyHistory days;
    days.Enter(kDay0 + 5, 1, 80.0);
    days.Enter(kDay0 + 6, 1, 60.0);
    days.Enter(kDay0 + 7, 3, 200.0);
    days.Enter(kDay0 - 86400, 0, 30.0);
    days.Enter(kDay0 + 400LL * 86400, 2, 10.0);  // 400 days on: the first two days age out
    days.Enter(kDay0, 2, 99.0);                  // too old now: nothing
    const auto all = days.Days(kDay0 + 400LL * 86400 + 3600, 400);
    ASSERT_EQ(all.size(), 400u);
    EXPECT_EQ(all.back().positions, 1u);
    EXPECT_EQ(all.back().nm[2], 10.0);
    EXPECT_EQ(all.front().startUnix, kDay0 + 86400);
    for (std::size_t i = 0; i + 1 < all.size(); ++i) EXPECT_EQ(all[i].positions, 0u);

    DailyHistory recent;
    recent.Enter(kDay0 + 5, 1, 80.0);
    recent.Enter(kDay0 + 6, 1, 60.0);
    recent.Enter(kDay0 + 7, 3, 200.0);
    recent.Enter(kDay0 - 86400, 0, 30.0);
    const auto two = recent.Days(kDay0 + 100, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].nm[0], 30.0);
    EXPECT_EQ(two[1].positions, 3u);
    EXPECT_EQ(two[1].nm[1], 80.0);
    EXPECT_EQ(two[1].nm[3], 200.0);
    EXPECT_EQ(two[1].nm[4], 200.0);

    DailyHistory loaded;
    std::string bytes = recent.Serialize();
    EXPECT_EQ(loaded.Load(bytes), 2);
    EXPECT_EQ(loaded.Serialize(), bytes);
    bytes[12 + 20] ^= 0x10;  // the older day's record
    EXPECT_EQ(loaded.Load(bytes), 1);
    EXPECT_EQ(loaded.Days(kDay0 + 100, 2)[0].positions, 0u);
    EXPECT_EQ(loaded.Days(kDay0 + 100, 2)[1].positions, 3u);
}

}  // namespace
}  // namespace drevanto
