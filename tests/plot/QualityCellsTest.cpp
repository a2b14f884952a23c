// SPDX-License-Identifier: GPL-3.0-or-later
// The quality cells: exposure shared along a track, positions per cell and day, the full rate and
// reliable range, and the quality file (round trip, merging, damage).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "QualityCells.h"
#include "QualityCompare.h"

namespace drevanto {
namespace {

constexpr double kDay0 = 1700006400;  // 2023-11-15 00:00:00 UTC
constexpr double kDeg = std::numbers::pi / 180.0;

double East(double nm, double course) {
    return nm * std::sin(course * kDeg);
}
double North(double nm, double course) {
    return nm * std::cos(course * kDeg);
}

double Exposure(const QualityTable& t, int band, int sector, int ring) {
    return t.exposure[QualityIndex(band, sector, ring)];
}

double TotalExposure(const QualityTable& t) {
    double sum = 0.0;
    for (const double e : t.exposure) sum += e;
    return sum;
}

TEST(QualityCells, ExposureIsSharedAlongTheStraightLineByTimeInEachCell) {
    struct Case {
        const char* what;
        double r0, c0, r1, c1;  // from and to: distance NM, course degrees
        std::vector<std::tuple<int, int, double>> cells;  // sector, ring, seconds of 10
    };
    const Case cases[] = {
        {"within one cell", 101, 45, 103, 46, {{4, 20, 10}}},
        {"outward across a ring, evenly", 98, 45, 102, 45, {{4, 19, 5}, {4, 20, 5}}},
        {"across the sector edge at 9.5 degrees", 100, 9.0, 100, 10.0, {}},
        {"across north", 50, 359, 50, 1, {}},
        {"through home", 2, 90, 2, 270, {{9, 0, 5}, {27, 0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QualityTable t;
        ShareExposure(t, 2, East(c.r0, c.c0), North(c.r0, c.c0), East(c.r1, c.c1),
                      North(c.r1, c.c1), 10.0);
        EXPECT_NEAR(TotalExposure(t), 10.0, 1e-9);
        for (const auto& [sector, ring, seconds] : c.cells)
            EXPECT_NEAR(Exposure(t, 2, sector, ring), seconds, 1e-6) << sector << "/" << ring;
    }
    // Across the sector edge: the edge lies at 9.5 degrees, half way (nearly) by time.
    QualityTable edge;
    ShareExposure(edge, 0, East(100, 9), North(100, 9), East(100, 10), North(100, 10), 10.0);
    EXPECT_NEAR(Exposure(edge, 0, 0, 19), 5.0, 0.05);
    EXPECT_NEAR(Exposure(edge, 0, 1, 19), 5.0, 0.05);
    // Across north: sector 35 (degrees 350-359) and sector 0.
    QualityTable north;
    ShareExposure(north, 0, East(50, 359), North(50, 359), East(50, 1), North(50, 1), 10.0);
    EXPECT_NEAR(Exposure(north, 0, 35, 9), 2.5, 0.05);
    EXPECT_NEAR(Exposure(north, 0, 0, 9), 7.5, 0.05);

    // Nothing for no time, no band, a jump no aircraft flies, or beyond the last ring.
    QualityTable none;
    ShareExposure(none, 1, 0, 10, 0, 11, 0.0);
    ShareExposure(none, 4, 0, 10, 0, 11, 5.0);
    ShareExposure(none, 1, 0, 10, 0, 300, 5.0);
    ShareExposure(none, 1, 0, 450, 0, 451, 5.0);
    EXPECT_EQ(TotalExposure(none), 0.0);
}

TEST(QualityCells, TracksGiveExposureOnlyWithinTheGapAndPerAircraft) {
    QualityCells cells(10);
    // Aircraft in slot 1 flies outward along 45 degrees, 10 s apart; a 121 s gap adds nothing.
    cells.Enter(1, kDay0 + 0, 3, 45, 100.0, 45.0, 100.0);
    cells.Enter(1, kDay0 + 10, 3, 45, 101.0, 45.0, 101.0);
    cells.Enter(1, kDay0 + 131, 3, 45, 102.0, 45.0, 102.0);
    cells.Enter(1, kDay0 + 251, 2, 45, 103.0, 45.0, 103.0);  // 120 s: counts, in band 2
    // Slot 2 is another aircraft; its first position gives no exposure.
    cells.Enter(2, kDay0 + 20, 3, 45, 104.0, 45.0, 104.0);
    // A forgotten slot starts afresh.
    cells.Forget(1);
    cells.Enter(1, kDay0 + 260, 3, 45, 103.5, 45.0, 103.5);
    QualityTable t;
    cells.AddUnsaved(t, 0, 1 << 30);
    EXPECT_DOUBLE_EQ(Exposure(t, 3, 4, 20), 10.0);
    EXPECT_DOUBLE_EQ(Exposure(t, 2, 4, 20), 120.0);
    EXPECT_DOUBLE_EQ(TotalExposure(t), 130.0);
    EXPECT_EQ(t.positions[QualityIndex(3, 4, 20)], 5u);
    EXPECT_EQ(t.positions[QualityIndex(2, 4, 20)], 1u);
    EXPECT_DOUBLE_EQ(t.farthest[3 * kQualitySectors + 4], 104.0);
}

TEST(QualityCells, DaysAreKeptApartAndAnOlderDayIsDropped) {
    QualityCells cells(4);
    cells.Enter(0, kDay0 + 86390, 1, 100, 20.0, 100.0, 20.0);
    cells.Enter(0, kDay0 + 86410, 1, 100, 20.5, 100.0, 20.5);  // next day: its 20 s go there
    cells.Enter(0, kDay0 + 86000, 1, 100, 20.5, 100.0, 20.5);  // back to the first: dropped
    EXPECT_EQ(cells.Dropped(), 1u);
    const std::vector<QualityDay> days = cells.Unsaved();
    ASSERT_EQ(days.size(), 2u);
    const std::int64_t day0 = static_cast<std::int64_t>(kDay0) / 86400;
    EXPECT_EQ(days[0].day, day0);
    EXPECT_EQ(days[1].day, day0 + 1);
    QualityTable first;
    AddDay(first, days[0]);
    QualityTable second;
    AddDay(second, days[1]);
    EXPECT_EQ(TotalExposure(first), 0.0);
    EXPECT_NEAR(TotalExposure(second), 20.0, 1e-4);
    EXPECT_TRUE(cells.Changed());
    cells.MarkSaved();
    EXPECT_FALSE(cells.Changed());
    EXPECT_TRUE(cells.Unsaved().empty());
}

// A band whose share falls through one half at `range[sector]` NM along a logistic curve (4 NM
// wide), with `exposure` aircraft-seconds in every ring and `perSecond` positions at full rate.
QualityTable ModelTable(int band, const std::vector<double>& range, double exposure,
                        double perSecond) {
    QualityTable t;
    for (int sector = 0; sector < kQualitySectors; ++sector) {
        for (int ring = 0; ring < 60; ++ring) {
            const double centre = (ring + 0.5) * kQualityRingNm;
            const double share = 1.0 / (1.0 + std::exp((centre - range[sector]) / 4.0));
            const std::size_t i = QualityIndex(band, sector, ring);
            t.exposure[i] = exposure;
            t.positions[i] = static_cast<std::uint32_t>(std::lround(exposure * perSecond * share));
        }
    }
    return t;
}

TEST(QualityCells, ReliableRangeRecoversTheModelWhateverTheFullRate) {
    std::vector<double> range(kQualitySectors, 150.0);
    for (int s = 0; s < 9; ++s) range[s] = 180.0;
    range[20] = 62.0;
    for (const double perSecond : {1.0, 0.25}) {
        SCOPED_TRACE(perSecond);
        const QualityTable t = ModelTable(3, range, 2000.0, perSecond);
        const std::optional<double> full = FullRate(t, 3);
        ASSERT_TRUE(full);
        EXPECT_NEAR(*full, perSecond, perSecond * 0.01);
        EXPECT_FALSE(FullRate(t, 0));  // no traffic in band 0
        const QualityAnalysis a = AnalyseQuality(t);
        for (int s = 0; s < kQualitySectors; ++s) {
            const auto& q = a.sectors[static_cast<std::size_t>(3 * kQualitySectors + s)];
            ASSERT_TRUE(q.reliableNm) << s;
            EXPECT_NEAR(*q.reliableNm, range[s], 1.0) << s;
            EXPECT_FALSE(a.sectors[static_cast<std::size_t>(s)].reliableNm);
        }
        EXPECT_NEAR(*MedianReliableRange(a, 3), 150.0, 1.0);
        EXPECT_FALSE(MedianReliableRange(a, 0));
    }
}

TEST(QualityCells, ReliableRangeIsNullWhereTheRingsHoldTooLittle) {
    std::vector<double> range(kQualitySectors, 150.0);
    QualityTable t = ModelTable(1, range, 2000.0, 1.0);
    // Sector 5: the rings around the fall hold too little exposure (bins of 12 rings).
    for (int ring = 20; ring < 60; ++ring) {
        t.exposure[QualityIndex(1, 5, ring)] = 10.0;
        t.positions[QualityIndex(1, 5, ring)] = ring < 30 ? 10 : 0;
    }
    // Sector 8: a thin part around the fall is merged and still finds it.
    for (int ring = 28; ring <= 31; ++ring) {
        const std::size_t i = QualityIndex(1, 8, ring);
        t.positions[i] =
            static_cast<std::uint32_t>(std::lround(t.positions[i] * 70.0 / t.exposure[i]));
        t.exposure[i] = 70.0;
    }
    // Sector 6: no traffic at all.
    for (int ring = 0; ring < kQualityRings; ++ring) {
        t.exposure[QualityIndex(1, 6, ring)] = 0.0;
        t.positions[QualityIndex(1, 6, ring)] = 0;
    }
    const QualityAnalysis a = AnalyseQuality(t);
    EXPECT_FALSE(a.sectors[kQualitySectors + 5].reliableNm);
    EXPECT_FALSE(a.sectors[kQualitySectors + 6].reliableNm);
    EXPECT_EQ(a.sectors[kQualitySectors + 6].exposure, 0.0);
    EXPECT_TRUE(a.sectors[kQualitySectors + 7].reliableNm);
    ASSERT_TRUE(a.sectors[kQualitySectors + 8].reliableNm);
    EXPECT_NEAR(*a.sectors[kQualitySectors + 8].reliableNm, 150.0, 2.0);
}

TEST(QualityCells, TheoreticalDistancePerSectorAndWhatLimits) {
    RangeRing low;  // 3,000 ft stands for band 0
    low.altFt = 3000;
    RangeRing band3High;
    band3High.altFt = 40000;
    RangeRing band3;  // the lowest ring of band 3 stands for it
    band3.altFt = 32000;
    for (int d = 0; d < 10; ++d) {
        low.nm[static_cast<std::size_t>(d)] = 100.0 + d;              // mean 104.5
        band3.nm[static_cast<std::size_t>(d)] = d < 5 ? 200.0 : 0.0;  // only degrees 0-4
        band3High.nm[static_cast<std::size_t>(d)] = 300.0;
    }
    const SectorTheory theory = TheoreticalPerSector({band3High, low, band3});
    EXPECT_DOUBLE_EQ(*theory[0], 104.5);
    EXPECT_DOUBLE_EQ(*theory[3 * kQualitySectors], 200.0);
    EXPECT_FALSE(theory[1]);                    // no distance in sector 1
    EXPECT_FALSE(theory[1 * kQualitySectors]);  // no ring for band 1
    struct Case {
        std::optional<double> reliable;
        std::optional<double> theoretical;
        std::optional<std::string_view> limit;
    };
    const Case cases[] = {
        {180.0, 200.0, "horizon"},  // exactly 90 %
        {179.9, 200.0, "short"},
        {std::nullopt, 200.0, "traffic"},
        {180.0, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SectorQuality q;
        q.reliableNm = c.reliable;
        EXPECT_EQ(QualityLimit(q, c.theoretical), c.limit);
    }
}

std::string WriteFile(const std::string& old, const std::vector<QualityDay>& added) {
    std::string out;
    WriteQualityFile(ReadFromBytes(old), added, [&](std::string_view p) { out += p; });
    return out;
}

std::vector<QualityDay> ReadFile(const std::string& bytes) {
    std::vector<QualityDay> days;
    ReadQualityDays(ReadFromBytes(bytes), [&](QualityDay&& d) { days.push_back(std::move(d)); });
    return days;
}

QualityDay Day(std::int64_t day, std::uint32_t index, float exposure, std::uint32_t positions) {
    QualityDay d;
    d.day = day;
    d.cells.push_back({index, exposure, positions});
    d.farthest[3] = static_cast<float>(day % 100);
    return d;
}

TEST(QualityFile, AddsDaysSumsTheSameDayAndKeeps400Days) {
    const std::string first = WriteFile("", {Day(19000, 7, 10.0f, 3), Day(19001, 8, 1.0f, 1)});
    const std::string second =
        WriteFile(first, {Day(19001, 8, 2.0f, 2), Day(19001 + 5, 9, 1.0f, 1)});
    std::vector<QualityDay> days = ReadFile(second);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[1].day, 19001);
    ASSERT_EQ(days[1].cells.size(), 1u);
    EXPECT_FLOAT_EQ(days[1].cells[0].exposure, 3.0f);
    EXPECT_EQ(days[1].cells[0].positions, 3u);
    EXPECT_FLOAT_EQ(days[0].farthest[3], 0.0f);
    EXPECT_EQ(days[2].day, 19006);

    // A day 400 days after the first pushes it out.
    days = ReadFile(WriteFile(second, {Day(19000 + 400, 1, 1.0f, 1)}));
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days.front().day, 19001);

    // A damaged record is skipped, a truncated tail ignored, a foreign file reads nothing.
    std::string damaged = second;
    damaged[kRecordFileHeaderBytes + 10] ^= 0x40;
    EXPECT_EQ(ReadFile(damaged).size(), 2u);
    EXPECT_EQ(ReadFile(second.substr(0, second.size() - 3)).size(), 2u);
    EXPECT_TRUE(ReadFile("DRVHEAT1\x01\x00\x00\x00").empty());
}

}  // namespace
}  // namespace drevanto

namespace drevanto {
namespace {

TEST(QualityChanges, ReadsDatedLinesAndNamesTheRest) {
    const ChangesText read = ReadChanges(
        "2026-03-01 new antenna\r\n"
        "2026-03-05 14:30 LNA added, 1090 filter\n"
        "\n"
        "   \n"
        "2026-02-30 no such day\n"
        "2026-03-06\n"
        "2026-03-07 25:00 bad hour\n"
        "March 8 mast\n");
    ASSERT_EQ(read.changes.size(), 2u);
    EXPECT_EQ(read.changes[0].text, "new antenna");
    EXPECT_EQ(read.changes[0].unixTime, *ParseUtcDay("2026-03-01") * 86400);
    EXPECT_EQ(read.changes[1].when, "2026-03-05 14:30");
    EXPECT_EQ(read.changes[1].text, "LNA added, 1090 filter");
    EXPECT_EQ(read.changes[1].unixTime, *ParseUtcDay("2026-03-05") * 86400 + 14 * 3600 + 1800);
    EXPECT_EQ(read.unreadable,
              (std::vector<std::string>{"2026-02-30 no such day", "2026-03-06",
                                        "2026-03-07 25:00 bad hour", "March 8 mast"}));
}

TEST(QualityChanges, PeriodsAndTheirDefaults) {
    const auto p = ParseDayPeriod("2026-03-01..2026-03-14");
    ASSERT_TRUE(p);
    EXPECT_EQ(p.value->to - p.value->from, 13);
    for (const char* bad : {"2026-03-01", "2026-03-14..2026-03-01", "2026-03-01..", "x..y"}) {
        const auto refused = ParseDayPeriod(bad);
        EXPECT_FALSE(refused) << bad;
        EXPECT_FALSE(refused.message.empty()) << bad;
    }
    const std::int64_t today = *ParseUtcDay("2026-04-01");
    const auto [a0, b0] = DefaultComparison({}, today);
    EXPECT_EQ(UtcDayText(b0.to), "2026-04-01");
    EXPECT_EQ(UtcDayText(b0.from), "2026-03-19");
    EXPECT_EQ(UtcDayText(a0.from), "2026-03-05");
    EXPECT_EQ(UtcDayText(a0.to), "2026-03-18");
    const ChangesText changes = ReadChanges("2026-03-05 14:30 LNA\n2026-03-01 antenna\n");
    const auto [a, b] = DefaultComparison(changes.changes, today);
    EXPECT_EQ(UtcDayText(a.from) + ".." + UtcDayText(a.to), "2026-02-19..2026-03-04");
    EXPECT_EQ(UtcDayText(b.from) + ".." + UtcDayText(b.to), "2026-03-05..2026-03-18");
}

TEST(QualityChanges, VerdictsAndSummary) {
    QualityAnalysis a;
    QualityAnalysis b;
    for (int s = 0; s < kQualitySectors; ++s) {
        const auto i = static_cast<std::size_t>(3 * kQualitySectors + s);
        a.sectors[i].reliableNm = 150.0;
        a.sectors[i].reliableErrorNm = 1.0;
        b.sectors[i].reliableNm = s < 9 ? 178.0 : 152.0;  // +28 in 0-90, +2 elsewhere
        b.sectors[i].reliableErrorNm = 1.0;
    }
    b.sectors[3 * kQualitySectors + 4].reliableNm.reset();  // inside the better run
    b.sectors[3 * kQualitySectors + 20].reliableErrorNm = 4.0;
    b.sectors[3 * kQualitySectors + 20].reliableNm = 157.0;  // 7 NM, within 2 x sqrt(1 + 16)
    b.sectors[3 * kQualitySectors + 30].reliableNm = 140.0;  // 10 NM shorter
    const QualityComparison c = CompareQuality(a, b);
    EXPECT_EQ(c[3 * kQualitySectors + 0].verdict, "better");
    EXPECT_DOUBLE_EQ(*c[3 * kQualitySectors + 0].diffNm, 28.0);
    EXPECT_EQ(c[3 * kQualitySectors + 4].verdict, "too little traffic");
    EXPECT_EQ(c[3 * kQualitySectors + 10].verdict, "same");
    EXPECT_EQ(c[3 * kQualitySectors + 20].verdict, "same");
    EXPECT_EQ(c[3 * kQualitySectors + 30].verdict, "worse");
    EXPECT_EQ(c[0].verdict, "too little traffic");
    const std::vector<std::string> summary = ComparisonSummary(c);
    ASSERT_EQ(summary.size(), 4u);
    EXPECT_EQ(summary[0], "band 0: too little traffic");
    EXPECT_EQ(summary[3],
              "band 3: 28 NM farther in 0-90 degrees, 10 NM shorter in 300-310 degrees, no change "
              "elsewhere (too little traffic in 1 of 36 sectors)");
}

}  // namespace
}  // namespace drevanto
