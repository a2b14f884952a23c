// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "TheoreticalRange.h"

namespace drevanto {
namespace {

constexpr double kSiteLat = 52.0;
constexpr double kSiteLon = 4.5;

// The point `distanceNm` from the site on the initial bearing `bearingDeg` (spherical earth,
// 60 NM to the degree of arc).
std::pair<double, double> From(double bearingDeg, double distanceNm) {
    const double rad = std::numbers::pi / 180.0;
    const double p1 = kSiteLat * rad;
    const double l1 = kSiteLon * rad;
    const double th = bearingDeg * rad;
    const double dl = distanceNm / 60.0 * rad;
    const double p2 =
        std::asin(std::sin(p1) * std::cos(dl) + std::cos(p1) * std::sin(dl) * std::cos(th));
    const double l2 = l1 + std::atan2(std::sin(th) * std::sin(dl) * std::cos(p1),
                                      std::cos(dl) - std::sin(p1) * std::sin(p2));
    return {p2 / rad, l2 / rad};
}

std::string Points(const std::vector<std::pair<double, double>>& points) {
    std::string out = "[";
    char buffer[64];
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%s[%.17g,%.17g]", i ? "," : "", points[i].first,
                      points[i].second);
        out += buffer;
    }
    return out + "]";
}

TEST(TheoreticalRangeTest, AltitudeGivesFeetAndBand) {
    struct Row {
        const char* alt;  // as written in the file
        int altFt;
        int band;
    };
    const Row rows[] = {
        {"\"3048\"", 10000, 1},  {"3048", 10000, 1},     {"\"12192\"", 40000, 3},
        {"9144", 30000, 3},      {"\"6096\"", 20000, 2}, {"\"1000\"", 3281, 0},
        {"\"3047.8\"", 9999, 0}, {"3047.9", 10000, 1},   {"\"6095.85\"", 20000, 2},
        {"\"0\"", 0, 0},         {"-10", -33, 0},        {"\" 3048 \"", 10000, 1},
        {"3.048e3", 10000, 1},
    };
    for (const Row& r : rows) {
        const std::string json =
            std::string(R"({"rings": [{"alt": )") + r.alt + R"(, "points": [[53.0, 4.5]]}]})";
        const TheoreticalLoad load = ParseTheoreticalRange(json, kSiteLat, kSiteLon);
        ASSERT_TRUE(load.value) << r.alt << ": " << load.message;
        ASSERT_EQ(load.value->rings.size(), 1u);
        EXPECT_EQ(load.value->rings[0].altFt, r.altFt) << r.alt;
        EXPECT_EQ(load.value->rings[0].band, r.band) << r.alt;
    }
}

TEST(TheoreticalRangeTest, ReadsHeywhatsthatsFileAndIgnoresOtherKeys) {
    const std::string json = R"({
        "id": "ABCD1234", "lat": 52.0, "lon": 4.5, "elev_amsl": 3.2, "refraction": "0.25",
        "rings": [
            {"alt": "3048", "points": [[53.0, 4.5], [52.0, 6.0], [51.0, 4.5]], "extra": true},
            {"alt": 12192, "points": []}
        ]
    })";
    const TheoreticalLoad load = ParseTheoreticalRange(json, kSiteLat, kSiteLon);
    ASSERT_TRUE(load.value) << load.message;
    EXPECT_EQ(load.message, "Theoretical range loaded: 2 rings (10000 ft, 40000 ft).");
    const auto& rings = load.value->rings;
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].altMetres, 3048.0);
    ASSERT_EQ(rings[0].points.size(), 3u);
    EXPECT_EQ(rings[0].points[1], (std::pair<double, double>{52.0, 6.0}));
    EXPECT_NEAR(rings[0].nm[0], 60.0, 1e-6);    // due north: degree 0
    EXPECT_NEAR(rings[0].nm[180], 60.0, 1e-6);  // due south
    EXPECT_GT(rings[0].nm[89], 55.0);           // 1.5 degrees of longitude east at 52 N
    EXPECT_LT(rings[0].nm[89], 56.0);
    int filled = 0;
    for (double nm : rings[0].nm) filled += nm > 0.0;
    EXPECT_EQ(filled, 3);
    EXPECT_TRUE(rings[1].points.empty());
    for (double nm : rings[1].nm) EXPECT_EQ(nm, 0.0);
}

TEST(TheoreticalRangeTest, RingCrossingNorthFilesEachPointAtItsDegree) {
    // Bearings near north and the degree a position at that course is filed at (courses from
    // 359.5 up are degree 0). At each degree the farthest point wins.
    struct Point {
        double bearing;
        double nm;
        int degree;
    };
    const Point points[] = {
        {358.7, 72.0, 359}, {359.3, 70.0, 359}, {359.7, 80.0, 0},   {0.0, 85.0, 0},
        {0.2, 95.0, 0},     {0.4, 90.0, 0},     {0.7, 60.0, 1},     {1.3, 61.0, 1},
        {1.6, 40.0, 2},     {357.6, 30.0, 358}, {180.0, 50.0, 180},
    };
    std::vector<std::pair<double, double>> latLon;
    for (const Point& p : points) latLon.push_back(From(p.bearing, p.nm));
    const std::string json = R"({"rings":[{"alt":"3048","points":)" + Points(latLon) + "}]}";
    const TheoreticalLoad load = ParseTheoreticalRange(json, kSiteLat, kSiteLon);
    ASSERT_TRUE(load.value) << load.message;
    const TheoreticalRing& ring = load.value->rings[0];

    std::array<double, kDegrees> expected{};
    for (const Point& p : points) {
        double& e = expected[static_cast<std::size_t>(p.degree)];
        e = std::max(e, p.nm);
    }
    for (int d = 0; d < kDegrees; ++d)
        EXPECT_NEAR(ring.nm[static_cast<std::size_t>(d)], expected[static_cast<std::size_t>(d)],
                    1e-6)
            << "degree " << d;
}

TEST(TheoreticalRangeTest, UnusableFilesSayWhy) {
    struct Row {
        const char* json;
        const char* why;
    };
    const Row rows[] = {
        {"", "the file is not JSON"},
        {"{\"rings\": [", "the file is not JSON"},
        {"<html></html>", "the file is not JSON"},
        {"[1, 2]", "the file is not a JSON object"},
        {"{}", "it has no \"rings\" list"},
        {"{\"rings\": {}}", "it has no \"rings\" list"},
        {"{\"rings\": []}", "its \"rings\" list is empty"},
        {"{\"rings\": [3]}", "ring 1 is not an object"},
        {"{\"rings\": [{\"points\": []}]}", "ring 1 has no readable \"alt\""},
        {"{\"rings\": [{\"alt\": \"3048\", \"points\": []}, {\"alt\": \"high\", \"points\": []}]}",
         "ring 2 has no readable \"alt\""},
        {"{\"rings\": [{\"alt\": null, \"points\": []}]}", "ring 1 has no readable \"alt\""},
        {"{\"rings\": [{\"alt\": \"1e300\", \"points\": []}]}", "ring 1 has no readable \"alt\""},
        {"{\"rings\": [{\"alt\": 3048}]}", "ring 1 has no \"points\" list"},
        {"{\"rings\": [{\"alt\": 3048, \"points\": [[53.0]]}]}",
         "ring 1 has a point that is not [latitude, longitude]"},
        {"{\"rings\": [{\"alt\": 3048, \"points\": [[53.0, 4.0, 1.0]]}]}",
         "ring 1 has a point that is not [latitude, longitude]"},
        {"{\"rings\": [{\"alt\": 3048, \"points\": [[\"north\", 4.0]]}]}",
         "ring 1 has a point that is not [latitude, longitude]"},
        {"{\"rings\": [{\"alt\": 3048, \"points\": [[91.0, 4.0]]}]}",
         "ring 1 has a point that is not [latitude, longitude]"},
        {"{\"rings\": [{\"alt\": 3048, \"points\": [null]}]}",
         "ring 1 has a point that is not [latitude, longitude]"},
    };
    for (const Row& r : rows) {
        const TheoreticalLoad load = ParseTheoreticalRange(r.json, kSiteLat, kSiteLon);
        EXPECT_FALSE(load.value) << r.json;
        EXPECT_EQ(load.message, std::string("The theoretical range cannot be used: ") + r.why + ".")
            << r.json;
    }
}

TEST(TheoreticalRangeTest, ReadsAFileOrSaysItCannot) {
    test::ScratchFolder folder;
    const std::string missing = folder.File("none.json");
    const TheoreticalLoad none = ReadTheoreticalRangeFile(missing, kSiteLat, kSiteLon);
    EXPECT_FALSE(none.value);
    EXPECT_EQ(none.message, "Cannot read the theoretical range file " + missing + ".");

    const std::string bad = folder.File("bad.json");
    test::WriteBytes(bad, "{\"rings\": 5}");
    const TheoreticalLoad unusable = ReadTheoreticalRangeFile(bad, kSiteLat, kSiteLon);
    EXPECT_FALSE(unusable.value);
    EXPECT_EQ(unusable.message,
              bad + ": The theoretical range cannot be used: it has no \"rings\" list.");

    const std::string good = folder.File(kTheoreticalFileName);
    test::WriteBytes(good, R"({"rings":[{"alt":"3048","points":[[53.0,4.5]]}]})");
    const TheoreticalLoad load = ReadTheoreticalRangeFile(good, kSiteLat, kSiteLon);
    ASSERT_TRUE(load.value) << load.message;
    EXPECT_NEAR(load.value->rings[0].nm[0], 60.0, 1e-6);
}

TEST(TheoreticalRangeTest, ShareCountsDegreesWhereTheBandReaches90PercentOfTheRing) {
    struct Cell {
        int degree;
        double ringNm;
        double measuredNm;  // in the ring's band
    };
    struct Row {
        const char* what;
        int band;
        std::vector<Cell> cells;
        double share;
    };
    const Row rows[] = {
        {"exactly 0.9 counts, just below does not",
         1,
         {{0, 100.0, 90.0}, {1, 100.0, 89.99}, {2, 100.0, 150.0}, {359, 50.0, 0.0}},
         0.5},
        {"one of three", 2, {{10, 80.0, 80.0}, {11, 80.0, 10.0}, {12, 80.0, 71.9}}, 0.333},
        {"two of three", 0, {{10, 80.0, 80.0}, {11, 80.0, 72.0}, {12, 80.0, 71.9}}, 0.667},
        {"all", 3, {{100, 200.0, 180.0}, {101, 200.0, 400.0}}, 1.0},
        {"none measured", 3, {{100, 200.0, 0.0}, {101, 200.0, 0.0}}, 0.0},
        {"a ring without degrees", 0, {}, 0.0},
        // Measured degrees outside the ring do not count.
        {"degrees outside the ring", 1, {{5, 0.0, 300.0}, {6, 40.0, 36.0}}, 1.0},
    };
    for (const Row& r : rows) {
        TheoreticalRing ring;
        ring.band = r.band;
        auto measured = std::make_unique<RangePlot>();
        for (const Cell& c : r.cells) {
            const auto d = static_cast<std::size_t>(c.degree);
            ring.nm[d] = c.ringNm;
            (*measured)[static_cast<std::size_t>(r.band)][d].distanceNm = c.measuredNm;
            // The other bands reach everywhere; they must not count.
            for (std::size_t b = 0; b < kBands; ++b) {
                if (b != static_cast<std::size_t>(r.band)) (*measured)[b][d].distanceNm = 1e6;
            }
        }
        EXPECT_EQ(TheoreticalShare(ring, *measured), r.share) << r.what;
    }

    // Rounding to 3 decimals, an exact half away from zero: k of n degrees reached.
    struct Ratio {
        int reached;
        int degrees;
        double share;
    };
    const Ratio ratios[] = {{1, 16, 0.063},    {1, 8, 0.125},   {3, 16, 0.188}, {1, 7, 0.143},
                            {359, 360, 0.997}, {1, 360, 0.003}, {1, 80, 0.013}, {5, 16, 0.313}};
    for (const Ratio& q : ratios) {
        TheoreticalRing ring;
        ring.band = 0;
        auto measured = std::make_unique<RangePlot>();
        for (int d = 0; d < q.degrees; ++d) {
            ring.nm[static_cast<std::size_t>(d)] = 10.0;
            if (d < q.reached) (*measured)[0][static_cast<std::size_t>(d)].distanceNm = 10.0;
        }
        EXPECT_EQ(TheoreticalShare(ring, *measured), q.share) << q.reached << "/" << q.degrees;
    }
}

}  // namespace
}  // namespace drevanto
