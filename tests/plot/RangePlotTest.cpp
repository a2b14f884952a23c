// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "RangePlot.h"

namespace drevanto {
namespace {

const RangeEntry& At(const RangePlotStore& s, int band, int degree) {
    return s.rangePlot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)];
}

TEST(UpdateRange, PicksBandByTensOfThousandsOfFeetAndDegreeByRoundingHalfToEven) {
    struct Case {
        double altitude, course;
        bool usable;
        int band, degree;
    };
    const Case cases[] = {
        {35000, 45.5, true, 3, 46},
        {35000, 44.5, true, 3, 44},
        // The band edges, in feet.
        {10'000, 10, true, 1, 10},
        {9'999, 10, true, 0, 10},
        {-9'999, 10, true, 0, 10},
        {-10'000, 10, false, 0, 0},
        {45000, 10, true, 3, 10},
        {20000, 358.5, true, 2, 358},
        {25000, 0.5, true, 2, 0},
        {25000, 1.5, true, 2, 2},
        // A course that rounds to 360 is due north: degree 0.
        {25000, 359.5, true, 2, 0},
        {25000, 359.6, true, 2, 0},
        {25000, 360.0, true, 2, 0},
        {25000, 360.6, false, 0, 0},
    };
    for (const auto& c : cases) {
        RangePlotStore s;
        const auto r = UpdateRange(s, c.altitude, 100.0, c.course, 50.0, 8.0);
        EXPECT_EQ(r.usable, c.usable) << "alt " << c.altitude << " course " << c.course;
        EXPECT_EQ(r.maxReplaced, c.usable) << "alt " << c.altitude << " course " << c.course;
        if (c.usable) {
            EXPECT_EQ(At(s, c.band, c.degree).distanceNm, 100.0)
                << "alt " << c.altitude << " course " << c.course;
        }
    }
}

TEST(UpdateRange, KeepsTheFirstOfEqualDistancesAndClampsTheRecordAltitude) {
    RangePlotStore s;
    EXPECT_TRUE(UpdateRange(s, 41000, 120.4, 45.5, 51.0, 7.0).maxReplaced);
    EXPECT_EQ(s.maxDistance.altitude, 39999.0);
    EXPECT_EQ(s.maxDistance.course, 45.5);
    const auto again = UpdateRange(s, 36000, 120.4, 45.6, 52.0, 8.0);
    EXPECT_TRUE(again.usable);
    EXPECT_FALSE(again.maxReplaced);
    EXPECT_EQ(At(s, 3, 46).latitude, 51.0);
    EXPECT_EQ(s.maxDistance.latitude, 51.0);
    // A nearer position in another degree fills its entry but leaves the record.
    EXPECT_FALSE(UpdateRange(s, 500, 10.0, 90.0, 50.1, 7.1).maxReplaced);
    EXPECT_EQ(At(s, 0, 90).distanceNm, 10.0);
}

TEST(ClearRangePlot, ZeroesDistancesKeepsPositionsAndEmptiesTheId) {
    RangePlotStore s;
    UpdateRange(s, 5000, 80.0, 10.0, 53.0, 9.0);
    s.texts = {"4CA2D6", "53", "9", "5000", "80", "10"};
    ClearRangePlot(s);
    EXPECT_EQ(At(s, 0, 10).distanceNm, 0.0);
    EXPECT_EQ(At(s, 0, 10).latitude, 53.0);
    EXPECT_EQ(s.maxDistance.distanceNm, 0.0);
    EXPECT_EQ(s.maxDistance.latitude, 0.0);
    EXPECT_EQ(s.texts.modeS, "");
    EXPECT_EQ(s.texts.latitude, "53");
    EXPECT_TRUE(UpdateRange(s, 5000, 5.0, 10.0, 52.0, 9.0).maxReplaced);
    EXPECT_EQ(At(s, 0, 10).latitude, 52.0);
}

TEST(CleanUpBeyond, ResetsOnlyEntriesStrictlyBeyondTheRangeToHome) {
    RangePlot plot{};
    plot[0][1] = {150, 1, 1};
    plot[1][2] = {200, 2, 2};
    plot[2][3] = {250, 3, 3};
    EXPECT_EQ(CleanUpBeyond(plot, 200, 52.5, 13.4), 1);
    EXPECT_EQ(plot[2][3].distanceNm, 0.0);
    EXPECT_EQ(plot[2][3].latitude, 52.5);
    EXPECT_EQ(plot[2][3].longitude, 13.4);
    EXPECT_EQ(plot[1][2].distanceNm, 200.0);
}

TEST(FindMaxDistance, TakesTheFirstGreatestByBandThenDegree) {
    RangePlot plot{};
    EXPECT_EQ(FindMaxDistance(plot, 1.5, 2.5).latitude, 1.5);
    EXPECT_EQ(FindMaxDistance(plot, 1.5, 2.5).distanceNm, 0.0);
    plot[3][5] = {300, 30, 31};
    plot[1][200] = {300, 10, 11};
    plot[1][100] = {299, 9, 9};
    const auto r = FindMaxDistance(plot, 0, 0);
    EXPECT_EQ(r.distanceNm, 300.0);
    EXPECT_EQ(r.course, 200.0);
    EXPECT_EQ(r.latitude, 10.0);
    EXPECT_EQ(r.longitude, 11.0);
    EXPECT_EQ(r.altitude, 0.0);
}

TEST(AllBandsEntry, SelectsTheGreatestDistanceWithTiesToTheLowerBand) {
    RangePlot plot{};
    plot[1][7] = {100, 1, 1};
    plot[3][7] = {100, 3, 3};
    plot[2][8] = {50, 2, 2};
    EXPECT_EQ(AllBandsEntry(plot, 7).latitude, 1.0);
    EXPECT_EQ(AllBandsEntry(plot, 8).latitude, 2.0);
    plot[0][9] = {0, 5, 5};  // cleared entry: not selected
    EXPECT_EQ(AllBandsEntry(plot, 9).latitude, 0.0);
}

TEST(Blocks, HaveTheLittleEndianLayoutAndLoadPartially) {
    RangePlot plot{};
    plot[1][2] = {1.0, -33.5, -70.25};
    const std::string bytes = RangePlotBytes(plot);
    ASSERT_EQ(bytes.size(), kRangePlotBytes);
    const std::size_t off = 1 * 8640 + 2 * 24;
    // 1.0 = 0x3FF0000000000000, little-endian.
    EXPECT_EQ(static_cast<unsigned char>(bytes[off + 7]), 0x3F);
    EXPECT_EQ(static_cast<unsigned char>(bytes[off + 6]), 0xF0);
    EXPECT_EQ(bytes[off], 0);
    RangePlot loaded{};
    LoadRangePlotBytes(loaded, bytes);
    EXPECT_EQ(RangePlotBytes(loaded), bytes);

    // A short block replaces only what it holds.
    RangePlot partial{};
    partial[3][359] = {9, 9, 9};
    LoadRangePlotBytes(partial, bytes.substr(0, off + 8));
    EXPECT_EQ(partial[1][2].distanceNm, 1.0);
    EXPECT_EQ(partial[1][2].latitude, 0.0);
    EXPECT_EQ(partial[3][359].distanceNm, 9.0);

    MaxDistanceRecord rec{1, 2, 3, 4, 5};
    const std::string recBytes = MaxRecordBytes(rec);
    ASSERT_EQ(recBytes.size(), kMaxRecordBytes);
    MaxDistanceRecord back{};
    LoadMaxRecordBytes(back, recBytes + "extra");
    EXPECT_EQ(MaxRecordBytes(back), recBytes);
}

}  // namespace
}  // namespace drevanto
