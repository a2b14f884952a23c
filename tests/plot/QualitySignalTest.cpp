// SPDX-License-Identifier: GPL-3.0-or-later
// The signal of the quality cells: bins and percentiles, positions with and without a level,
// the file's signal section and its first version, and the signal's say in what limits a sector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "LittleEndian.h"
#include "QualityCells.h"
#include "RecordFile.h"

namespace drevanto {
namespace {

constexpr double kDay0 = 1700006400;  // 2023-11-15 00:00:00 UTC

TEST(QualitySignal, BinsAndPercentiles) {
    struct BinCase {
        double dbfs;
        int bin;
    };
    const BinCase bins[] = {
        {0.0, 0},    {-0.0, 0},    {0.4, 0},     {-0.49, 0},  {-0.5, 1},
        {-20.0, 40}, {-20.01, 40}, {-48.13, 96}, {-49.9, 99}, {-80.0, 99},
    };
    for (const BinCase& c : bins) EXPECT_EQ(SignalBin(c.dbfs), c.bin) << c.dbfs;
    EXPECT_EQ(SignalBin(std::nan("")), -1);

    // 10 levels in -20.5..-20 and 30 in -30.5..-30: the 10th percentile at the top of the weak
    // bin's first third, the median inside the strong bin's half.
    SignalBins h{};
    h[static_cast<std::size_t>(SignalBin(-20.2))] = 30;
    h[static_cast<std::size_t>(SignalBin(-30.2))] = 10;
    EXPECT_NEAR(*SignalQuantile(h, 0.1), -30.5 + 0.5 * 4.0 / 10.0, 1e-9);
    EXPECT_NEAR(*SignalQuantile(h, 0.5), -20.5 + 0.5 * 10.0 / 30.0, 1e-9);
    EXPECT_NEAR(*SignalQuantile(h, 1.0), -20.0, 1e-9);
    EXPECT_NEAR(*SignalQuantile(h, 0.0), -30.5, 1e-9);
    EXPECT_FALSE(SignalQuantile(SignalBins{}, 0.5));

    // A cell's bins grow on either side as levels come; counts saturate; a cleared set starts
    // afresh.
    SignalCells cells;
    for (const int bin : {50, 45, 60, 50, 99, 0}) cells.Add(7, bin);
    cells.Add(7, 45, 0xFFFFFFF0u);
    cells.Add(7, 45, 0x20u);
    cells.Add(8, 3, 2);
    cells.Add(kQualityCellCount, 3);  // no such cell
    cells.Add(9, kSignalBins);        // no such bin
    ASSERT_EQ(cells.Count(), 2u);
    SignalBins want{};
    want[0] = 1;
    want[45] = 0xFFFFFFFFu;
    want[50] = 2;
    want[60] = 1;
    want[99] = 1;
    EXPECT_EQ(*cells.Find(7), want);
    EXPECT_EQ((*cells.Find(8))[3], 2u);
    EXPECT_FALSE(cells.Find(9));
    cells.Clear();
    EXPECT_EQ(cells.Count(), 0u);
    EXPECT_FALSE(cells.Find(7));
    cells.Add(7, 10);
    EXPECT_EQ(cells.BinsAt(0)[10], 1u);
    EXPECT_EQ(cells.BinsAt(0)[50], 0u);
}

TEST(QualitySignal, PositionsWithALevelFillTheirCellAndTextPositionsAddNothing) {
    QualityCells cells(4);
    // Band 2, degree 45 (sector 4), 52 NM (ring 10): three levels and one text position.
    cells.Enter(0, kDay0 + 10, 2, 45, 52.0, 45.0, 52.0, -20.2);
    cells.Enter(0, kDay0 + 11, 2, 45, 52.1, 45.0, 52.1, -20.3);
    cells.Enter(1, kDay0 + 12, 2, 45, 52.2, 45.0, 52.2, -31.0);
    cells.Enter(2, kDay0 + 13, 2, 45, 52.3, 45.0, 52.3);
    // Another cell holds only text positions.
    cells.Enter(3, kDay0 + 14, 0, 300, 12.0, 300.0, 12.0);
    const std::size_t cell = QualityIndex(2, 4, 10);

    // The day being filled and its compact form (as saved) give the same figures.
    QualityTable unsaved;
    cells.AddUnsaved(unsaved, 0, 1000000);
    std::vector<QualityDay> days = cells.Unsaved();
    ASSERT_EQ(days.size(), 1u);
    QualityTable compact;
    AddDay(compact, days[0]);
    for (const QualityTable* t : {&unsaved, &compact}) {
        EXPECT_EQ(t->positions[cell], 4u);
        ASSERT_EQ(t->signal.Count(), 1u);
        const std::optional<SignalBins> h = t->signal.Find(cell);
        ASSERT_TRUE(h);
        EXPECT_EQ((*h)[40], 2u);
        EXPECT_EQ((*h)[62], 1u);
        // Half of the three levels: the weak one and a quarter of the two in -20.5..-20.
        EXPECT_NEAR(*CellSignalQuantile(*t, cell, 0.5), -20.375, 1e-9);
        EXPECT_FALSE(CellSignalQuantile(*t, QualityIndex(0, 30, 2), 0.5));
    }
    ASSERT_EQ(days[0].signal.size(), 2u);
    EXPECT_EQ(days[0].signal[0].bin, 40);
    EXPECT_EQ(days[0].signal[0].count, 2u);

    // Saved and cleared: the next day starts without a signal.
    cells.MarkSaved();
    cells.Enter(0, kDay0 + 86400 + 5, 2, 45, 52.0, 45.0, 52.0);
    days = cells.Unsaved();
    ASSERT_EQ(days.size(), 1u);
    EXPECT_TRUE(days[0].signal.empty());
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

std::uint32_t Bits(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// A quality file as the first version wrote it, byte by byte: header, then per day the day, 144
// farthest distances, the cell count and the cells, sealed with the record CRC.
std::string FirstVersionFile(const std::vector<QualityDay>& days) {
    std::string out = "DRVQUAL1";
    AppendLittleEndian(out, 1, 4);
    for (const QualityDay& d : days) {
        const std::size_t start = out.size();
        AppendLittleEndian(out, static_cast<std::uint64_t>(d.day), 8);
        for (const float f : d.farthest) AppendLittleEndian(out, Bits(f), 4);
        AppendLittleEndian(out, d.cells.size(), 4);
        for (const QualityCellFigures& c : d.cells) {
            AppendLittleEndian(out, c.index, 4);
            AppendLittleEndian(out, Bits(c.exposure), 4);
            AppendLittleEndian(out, c.positions, 4);
        }
        SealRecord(out, start);
    }
    return out;
}

QualityDay Day(std::int64_t day, std::vector<QualityCellFigures> cells,
               std::vector<QualitySignalFigures> signal = {}) {
    QualityDay d;
    d.day = day;
    d.farthest[5] = 123.5f;
    d.cells = std::move(cells);
    d.signal = std::move(signal);
    return d;
}

void ExpectSameDay(const QualityDay& got, const QualityDay& want) {
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.farthest, want.farthest);
    ASSERT_EQ(got.cells.size(), want.cells.size());
    for (std::size_t i = 0; i < got.cells.size(); ++i) {
        EXPECT_EQ(got.cells[i].index, want.cells[i].index);
        EXPECT_EQ(got.cells[i].exposure, want.cells[i].exposure);
        EXPECT_EQ(got.cells[i].positions, want.cells[i].positions);
    }
    ASSERT_EQ(got.signal.size(), want.signal.size());
    for (std::size_t i = 0; i < got.signal.size(); ++i) {
        EXPECT_EQ(got.signal[i].index, want.signal[i].index) << i;
        EXPECT_EQ(got.signal[i].bin, want.signal[i].bin) << i;
        EXPECT_EQ(got.signal[i].count, want.signal[i].count) << i;
    }
}

TEST(QualitySignal, FirstVersionFilesLoadAsTheyWereAndGainTheSignalWhenAddedTo) {
    const QualityDay old1 = Day(19000, {{7, 10.5f, 3}, {11519, 0.25f, 0}});
    const QualityDay old2 = Day(19001, {{8, 1.0f, 1}});
    const std::string v1 = FirstVersionFile({old1, old2});
    std::vector<QualityDay> days = ReadFile(v1);
    ASSERT_EQ(days.size(), 2u);
    ExpectSameDay(days[0], old1);
    ExpectSameDay(days[1], old2);

    // Added to: the new file is of the current version, the old days unchanged, the same day
    // summed (signal included), the new day with its signal.
    const QualityDay add1 = Day(19001, {{8, 2.0f, 2}}, {{8, 40, 2}});
    const QualityDay add2 = Day(19002, {{9, 1.0f, 1}}, {{9, 0, 1}});
    const std::string v2 = WriteFile(v1, {add1, add2});
    EXPECT_EQ(ReadLittleEndian(v2, 8, 4), kQualityVersion);
    days = ReadFile(v2);
    ASSERT_EQ(days.size(), 3u);
    ExpectSameDay(days[0], old1);
    ExpectSameDay(days[1], Day(19001, {{8, 3.0f, 3}}, {{8, 40, 2}}));
    ExpectSameDay(days[2], add2);

    // A file of an unknown later version reads nothing.
    std::string later = v2;
    later[8] = 3;
    EXPECT_TRUE(ReadFile(later).empty());
}

TEST(QualitySignal, SignalSectionRoundTripsSumsAndRejectsDamage) {
    // Runs with gaps, counts that need several LEB128 bytes, the first and last bins, and a cell
    // with a signal but no other figure in the list.
    const QualityDay a =
        Day(19000, {{5, 1.0f, 200}, {600, 2.0f, 70000}},
            {{5, 0, 1}, {5, 3, 127}, {5, 4, 128}, {5, 99, 0xFFFFFFF0u}, {600, 60, 70000}});
    const QualityDay b = Day(19000, {{600, 1.0f, 1}}, {{600, 60, 5}, {600, 61, 1}, {900, 2, 1}});
    std::string file = WriteFile("", {a});
    std::vector<QualityDay> days = ReadFile(file);
    ASSERT_EQ(days.size(), 1u);
    ExpectSameDay(days[0], a);

    days = ReadFile(WriteFile(file, {b}));
    ASSERT_EQ(days.size(), 1u);
    ExpectSameDay(days[0], Day(19000, {{5, 1.0f, 200}, {600, 3.0f, 70001}},
                               {{5, 0, 1},
                                {5, 3, 127},
                                {5, 4, 128},
                                {5, 99, 0xFFFFFFF0u},
                                {600, 60, 70005},
                                {600, 61, 1},
                                {900, 2, 1}}));

    // A flipped bit in the signal section fails the record's check: the day is skipped, the
    // next one still read; a truncated signal section ends the file.
    const std::string two = WriteFile("", {a, Day(19001, {{1, 1.0f, 1}}, {{1, 50, 9}})});
    std::string damaged = two;
    const std::size_t firstSignal = kRecordFileHeaderBytes + 8 + 144 * 4 + 4 + 2 * 12 + 8;
    damaged[firstSignal + 5] ^= 0x01;
    days = ReadFile(damaged);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].day, 19001);
    EXPECT_EQ(ReadFile(two.substr(0, firstSignal + 3)).size(), 0u);
}

TEST(QualitySignal, WeakestSignalsEdgeSignalAndWhatLimits) {
    // Band 3: full reception out to ring 30 and none beyond in every sector, reliable range
    // 150 NM. Sector 0's levels fall with distance down to the weakest at its edge; sector 1's
    // stay 12 dB above them; sector 2 has no levels; sector 3 has levels but only a few at the
    // edge.
    QualityTable t;
    for (int sector = 0; sector < kQualitySectors; ++sector) {
        for (int ring = 0; ring < 40; ++ring) {
            const std::size_t i = QualityIndex(3, sector, ring);
            t.exposure[i] = 1000.0;
            t.positions[i] = ring < 30 ? 1000 : 0;
            if (ring >= 30) continue;
            const double level = sector == 1 ? -10.0 - ring * 0.2 : -5.0 - ring;
            if (sector <= 1) t.signal.Add(i, SignalBin(level), 1000);
            if (sector == 3) t.signal.Add(i, SignalBin(level), ring < 25 ? 1000 : 3);
        }
    }
    const QualityAnalysis a = AnalyseQuality(t);
    // The weakest 5 % of all the levels: those of sector 0's and 3's outermost rings.
    ASSERT_TRUE(a.weakestDbfs);
    EXPECT_NEAR(*a.weakestDbfs, -31.0, 1.5);
    const auto sector = [&](int s) { return a.sectors[static_cast<std::size_t>(3 * 36 + s)]; };
    ASSERT_TRUE(sector(0).reliableNm);
    EXPECT_NEAR(*sector(0).reliableNm, 150.0, 0.5);
    // The last ring wholly inside 150 NM is ring 29.
    ASSERT_TRUE(sector(0).edgeSignalDbfs);
    EXPECT_NEAR(*sector(0).edgeSignalDbfs, -34.0, 0.5);
    EXPECT_NEAR(*sector(1).edgeSignalDbfs, -15.8, 0.5);
    EXPECT_FALSE(sector(2).edgeSignalDbfs);
    EXPECT_EQ(sector(2).signalPositions, 0u);
    // Sector 3: rings 29 to 26 together hold 12 levels, too few to say: no limit.
    EXPECT_FALSE(sector(3).edgeSignalDbfs);
    EXPECT_EQ(QualityLimit(sector(0), std::nullopt, a.weakestDbfs), "signal");
    EXPECT_EQ(QualityLimit(sector(1), std::nullopt, a.weakestDbfs), "obstruction");
    EXPECT_EQ(QualityLimit(sector(2), std::nullopt, a.weakestDbfs), std::nullopt);
    EXPECT_EQ(QualityLimit(sector(3), std::nullopt, a.weakestDbfs), std::nullopt);

    // The weakest signals of a period whose levels pass 32 bits in one bin summed over cells:
    // 2 x 0xF0000000 at -40.5..-40 dBFS and 0xFFFFFFFF at -10.5..-10.
    QualityTable many;
    many.signal.Add(QualityIndex(0, 0, 1), SignalBin(-40.2), 0xF0000000u);
    many.signal.Add(QualityIndex(0, 0, 2), SignalBin(-40.2), 0xF0000000u);
    many.signal.Add(QualityIndex(0, 0, 3), SignalBin(-10.2), 0xFFFFFFFFu);
    const double weak = 2.0 * 0xF0000000u;
    const double target = 0.05 * (weak + 0xFFFFFFFFu);
    EXPECT_NEAR(*AnalyseQuality(many).weakestDbfs, -40.5 + target / weak * 0.5, 1e-9);

    // The rule at its thresholds; a theoretical distance decides where there is one; without the
    // weakest signals nothing.
    struct Case {
        std::optional<double> reliable;
        std::optional<double> edge;
        std::optional<double> theoretical;
        std::optional<double> weakest;
        std::optional<std::string_view> limit;
    };
    const Case cases[] = {
        {100.0, -27.0, std::nullopt, -30.0, "signal"},  // exactly 3 dB
        {100.0, -26.9, std::nullopt, -30.0, "obstruction"},
        {100.0, -33.0, std::nullopt, -30.0, "signal"},  // below the weakest
        {std::nullopt, std::nullopt, std::nullopt, -30.0, "traffic"},
        {100.0, -20.0, std::nullopt, std::nullopt, std::nullopt},
        {100.0, -20.0, 105.0, -30.0, "horizon"},
        {100.0, -29.0, 200.0, -30.0, "short"},
    };
    for (const Case& c : cases) {
        SectorQuality q;
        q.reliableNm = c.reliable;
        q.edgeSignalDbfs = c.edge;
        q.signalPositions = 50;
        EXPECT_EQ(QualityLimit(q, c.theoretical, c.weakest), c.limit) << (c.edge ? *c.edge : 0.0);
    }
}

}  // namespace
}  // namespace drevanto
