// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>

#include "MapExport.h"

namespace drevanto {
namespace {

using nlohmann::json;

RangePlot SamplePlot() {
    RangePlot plot{};
    // Band 0: four degrees; band 1: two degrees (no ring); band 3: three degrees, one also
    // farther than band 0 at degree 90.
    plot[0][0] = {10.0, 52.16666666666667, 0.0};
    plot[0][90] = {12.0, 52.0, 0.32456789012345};
    plot[0][180] = {8.0, 51.86666666666667, 0.0};
    plot[0][270] = {9.0, 52.0, -0.2433333333333};
    plot[1][45] = {30.0, 52.3, 0.4};
    plot[1][46] = {31.0, 52.31, 0.41};
    plot[3][90] = {150.0, 52.0, 4.0000000001};
    plot[3][100] = {140.0, 51.7, 3.6};
    plot[3][359] = {100.0, 53.6, -0.05};
    return plot;
}

constexpr double kSiteLat = 52.0;
constexpr double kSiteLon = 0.0;
using Ring = MapRing;

double TwiceArea(const Ring& ring) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        sum += ring[i].second * ring[i + 1].first - ring[i + 1].second * ring[i].first;
    }
    return sum;
}

TEST(BandRing, CounterclockwiseThroughHomeOnlyWhereThePointsDoNotSurroundIt) {
    const RangePlot plot = SamplePlot();
    // Band 0 surrounds home: its four corners, counterclockwise (north, west, south, east).
    const Ring band0 = {{52.0, -0.2433333333333},
                        {51.86666666666667, 0.0},
                        {52.0, 0.32456789012345},
                        {52.16666666666667, 0.0},
                        {52.0, -0.2433333333333}};
    EXPECT_EQ(BandRing(plot, 0, kSiteLat, kSiteLon), band0);
    EXPECT_TRUE(BandRing(plot, 1, kSiteLat, kSiteLon).empty());  // 2 degrees only
    EXPECT_TRUE(BandRing(plot, 2, kSiteLat, kSiteLon).empty());
    // Band 3 (degrees 90, 100, 359) leaves a gap of 259 degrees: home closes the ring there.
    const Ring band3 = BandRing(plot, 3, kSiteLat, kSiteLon);
    ASSERT_EQ(band3.size(), 5u);
    EXPECT_EQ(std::count(band3.begin() + 1, band3.end(), std::pair{kSiteLat, kSiteLon}), 1);
    for (int b : {0, 3, 4}) {
        const Ring ring = BandRing(plot, b, kSiteLat, kSiteLon);
        EXPECT_TRUE(IsSimpleRing(ring)) << "band " << b;
        EXPECT_GT(TwiceArea(ring), 0.0) << "band " << b;
        EXPECT_EQ(ring.front(), ring.back());
    }
}

// Points on one side of home (a coast, a mountain): joined in bearing order and closed straight
// back, the ring would fold over itself; through home it does not.
TEST(BandRing, OneSidedCoverageClosesThroughHome) {
    RangePlot plot{};
    const double nm[] = {40, 120, 60, 150, 30, 110, 90};
    for (int i = 0; i < 7; ++i) {
        const int degree = 20 + 20 * i;  // 20 to 140 degrees
        const double rad = degree * M_PI / 180.0;
        const double dist = nm[i] / 60.0;
        plot[2][static_cast<std::size_t>(degree)] = {
            nm[i], kSiteLat + dist * std::cos(rad),
            kSiteLon + dist * std::sin(rad) / std::cos(kSiteLat * M_PI / 180.0)};
    }
    const Ring ring = BandRing(plot, 2, kSiteLat, kSiteLon);
    ASSERT_EQ(ring.size(), 9u);  // 7 points, home, closing corner
    EXPECT_TRUE(IsSimpleRing(ring));
    EXPECT_GT(TwiceArea(ring), 0.0);
}

// Far from home (here near the pole) neighbouring degrees can cross on the longitude/latitude
// plane although their bearings are in order; the nearer corner of a crossing is left out.
TEST(BandRing, CrossingNeighboursLoseTheNearerCorner) {
    RangePlot plot{};
    plot[0][0] = {200.0, 55.0, 0.0};
    plot[0][1] = {90.0, 53.0, 1.0};  // east of degree 2's point: edges 0-1 and 2-3 cross
    plot[0][2] = {210.0, 54.5, 0.5};
    plot[0][120] = {100.0, 51.0, 1.5};
    plot[0][240] = {100.0, 51.0, -1.5};
    const Ring ring = BandRing(plot, 0, kSiteLat, kSiteLon);
    EXPECT_TRUE(IsSimpleRing(ring));
    EXPECT_GT(TwiceArea(ring), 0.0);
    EXPECT_EQ(std::count(ring.begin(), ring.end(), std::pair{53.0, 1.0}), 0);
    EXPECT_EQ(ring.size(), 5u);
}

// Whatever the measured points, every ring is simple and counterclockwise.
TEST(BandRing, RandomPlotsGiveSimpleCounterclockwiseRings) {
    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 300; ++round) {
        RangePlot plot{};
        const double homeLat = -80.0 + 160.0 * unit(random);
        const double homeLon = -170.0 + 340.0 * unit(random);
        const int count = 3 + static_cast<int>(unit(random) * (round % 3 == 0 ? 360 : 12));
        for (int i = 0; i < count; ++i) {
            const int degree = static_cast<int>(unit(random) * 360) % 360;
            const double spread = round % 2 == 0 ? 0.5 : 8.0;
            plot[0][static_cast<std::size_t>(degree)] = {1.0 + 300.0 * unit(random),
                                                         homeLat + spread * (unit(random) - 0.5),
                                                         homeLon + spread * (unit(random) - 0.5)};
        }
        const Ring ring = BandRing(plot, 0, homeLat, homeLon);
        if (ring.empty()) continue;
        ASSERT_TRUE(IsSimpleRing(ring)) << "round " << round;
        ASSERT_GT(TwiceArea(ring), 0.0) << "round " << round;
    }
}

TEST(IsSimpleRing, FaultsThatGisToolsReject) {
    struct Case {
        const char* what;
        Ring ring;
        bool simple;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, true},
        {"bow tie", {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {0, 0}}, false},
        {"corner on an edge", {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 1}, {0, 0}}, false},
        {"spike folding back", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {1, 0}, {0, 0}}, false},
        {"repeated corner", {{0, 0}, {0, 1}, {0, 1}, {1, 1}, {0, 0}}, false},
        {"collinear", {{0, 0}, {1, 1}, {2, 2}, {0, 0}}, false},
        {"open", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, false},
        {"two corners", {{0, 0}, {0, 1}, {0, 0}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSimpleRing(c.ring), c.simple) << c.what;
}

TEST(BuildGeoJson, PolygonPerRingInBandOrderAndTheSiteInProperties) {
    const json doc = json::parse(BuildGeoJson(SamplePlot(), 52.0, 0.0));
    EXPECT_EQ(doc["type"], "FeatureCollection");
    EXPECT_EQ(doc["properties"]["siteLat"], 52.0);
    EXPECT_EQ(doc["properties"]["siteLon"], 0.0);
    const json& features = doc["features"];
    ASSERT_EQ(features.size(), 3u);  // bands 0, 3 and all; no point
    const int bands[] = {0, 3, 4};
    const char* labels[] = {"<10000 ft", ">=30000 ft", "all"};
    const double maxNm[] = {12.0, 150.0, 150.0};
    for (int i = 0; i < 3; ++i) {
        const json& f = features[static_cast<std::size_t>(i)];
        EXPECT_EQ(f["type"], "Feature");
        EXPECT_EQ(f["properties"]["band"], bands[i]);
        EXPECT_EQ(f["properties"]["label"], labels[i]);
        EXPECT_EQ(f["properties"]["maxNm"], maxNm[i]);
        EXPECT_EQ(f["properties"]["siteLat"], 52.0);
        EXPECT_EQ(f["geometry"]["type"], "Polygon");
        const json& ring = f["geometry"]["coordinates"][0];
        const auto expected = BandRing(SamplePlot(), bands[i], 52.0, 0.0);
        ASSERT_EQ(ring.size(), expected.size());
        for (std::size_t k = 0; k < ring.size(); ++k) {
            EXPECT_EQ(ring[k][0].get<double>(), expected[k].second) << "lon, corner " << k;
            EXPECT_EQ(ring[k][1].get<double>(), expected[k].first) << "lat, corner " << k;
        }
        EXPECT_EQ(ring.front(), ring.back());
    }
    const json only = json::parse(BuildGeoJson(SamplePlot(), 52.0, 0.0, 3));
    ASSERT_EQ(only["features"].size(), 1u);
    EXPECT_EQ(only["features"][0], features[1]);
}

TEST(BuildKml, WellFormedPlacemarksWithExactCorners) {
    const std::string kml = BuildKml(SamplePlot(), 52.0, -1.5);
    // Well formed: tags nest properly (the document holds no comments or CDATA).
    std::vector<std::string> open;
    const std::regex tag(R"(<(/?)([A-Za-z][A-Za-z0-9]*)([^>]*?)(/?)>)");
    for (auto it = std::sregex_iterator(kml.begin(), kml.end(), tag); it != std::sregex_iterator();
         ++it) {
        const auto& m = *it;
        if (m[1] == "/") {
            ASSERT_FALSE(open.empty()) << m.str();
            ASSERT_EQ(open.back(), m[2].str());
            open.pop_back();
        } else if (m[4] != "/") {
            open.push_back(m[2].str());
        }
    }
    EXPECT_TRUE(open.empty());
    EXPECT_TRUE(kml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "));

    const std::regex placemark(R"(<Placemark>[\s\S]*?</Placemark>)");
    std::vector<std::string> placemarks;
    for (auto it = std::sregex_iterator(kml.begin(), kml.end(), placemark);
         it != std::sregex_iterator(); ++it) {
        placemarks.push_back(it->str());
    }
    ASSERT_EQ(placemarks.size(), 4u);
    EXPECT_NE(kml.find("<SimpleField name=\"band\" type=\"int\">"), std::string::npos);
    EXPECT_NE(kml.find("<SimpleField name=\"maxNm\" type=\"double\">"), std::string::npos);
    EXPECT_NE(placemarks[0].find("<SimpleData name=\"band\">0</SimpleData>"), std::string::npos);
    const int bands[] = {0, 3, 4};
    const char* names[] = {"&lt;10000 ft", "&gt;=30000 ft", "all"};
    const char* colours[] = {"ffffff00", "ffff00ff", "ff00ffff"};
    for (int i = 0; i < 3; ++i) {
        const std::string& p = placemarks[static_cast<std::size_t>(i)];
        EXPECT_NE(p.find(std::string("<name>") + names[i] + "</name>"), std::string::npos) << p;
        EXPECT_NE(p.find(std::string("<LineStyle><color>") + colours[i]), std::string::npos) << p;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(p, m, std::regex("<coordinates>([^<]*)</coordinates>")));
        std::istringstream corners(m[1].str());
        std::string corner;
        std::vector<std::pair<double, double>> read;
        while (corners >> corner) {
            const auto comma = corner.find(',');
            read.emplace_back(std::stod(corner.substr(comma + 1)),
                              std::stod(corner.substr(0, comma)));
        }
        EXPECT_EQ(read, BandRing(SamplePlot(), bands[i], 52.0, -1.5)) << "band " << bands[i];
    }
    EXPECT_NE(placemarks[3].find("<Point><coordinates>-1.5,52</coordinates></Point>"),
              std::string::npos);
    // The site sits in a folder of its own, after the folder of the rings.
    EXPECT_LT(kml.find("<name>Range</name>"), kml.find("<name>Site</name>"));
    EXPECT_GT(kml.find("<Folder>\n<name>Site</name>"), kml.rfind("<Polygon>"));
    EXPECT_EQ(kml.find("LineString"), std::string::npos);
}

TEST(BuildKml, EmptyPlotHasOnlyTheSite) {
    const RangePlot empty{};
    const std::string kml = BuildKml(empty, 1.0, 2.0);
    EXPECT_EQ(kml.find("<Polygon>"), std::string::npos);
    EXPECT_NE(kml.find("<Point>"), std::string::npos);
    const json geo = json::parse(BuildGeoJson(empty, 1.0, 2.0));
    EXPECT_TRUE(geo["features"].empty());
    EXPECT_EQ(geo["properties"]["siteLon"], 2.0);
}

}  // namespace
}  // namespace drevanto
