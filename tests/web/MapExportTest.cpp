/*
 * Checks that range-plot outlines agree across every output: BandRing turns one altitude band of
 * the plot into a closed ring of latitude/longitude corners, and the BuildGeoJson and BuildKml
 * output is compared corner by corner against it. SamplePlot supplies a plot indexed by band then
 * degree, whose entries hold a distance, a latitude and a longitude; band 4 stands for all bands
 * together. An empty plot leaves only the site point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>

#include "MapExport.h"

namespace drevanto {
namespace {

using nlohmann::json;

RangePlot SamplePlot() {
    // Degrees not set stay zero from value-initialization, and BandRing leaves them out.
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

TEST(BandRing, ClosedRingsInDegreeOrderAndNoneBelowThreeDegrees) {
    const RangePlot plot = SamplePlot();
    using Ring = std::vector<std::pair<double, double>>;
    const Ring band0 = {{52.16666666666667, 0.0},
                        {52.0, 0.32456789012345},
                        {51.86666666666667, 0.0},
                        {52.0, -0.2433333333333},
                        {52.16666666666667, 0.0}};
    // Corners follow ascending degree, and the first corner is repeated at the end to close the
    // ring.
    EXPECT_EQ(BandRing(plot, 0), band0);
    // Band 1 has two corners, fewer than three, so it yields no ring, the same as empty band 2.
    EXPECT_TRUE(BandRing(plot, 1).empty());
    EXPECT_TRUE(BandRing(plot, 2).empty());
    // For band 4 each degree takes the farthest entry of any band: at 90 the 150 nm reading of
    // band 3 replaces band 0's 12 nm.
    const Ring all = {{52.16666666666667, 0.0}, {52.3, 0.4},   {52.31, 0.41},
                      {52.0, 4.0000000001},     {51.7, 3.6},   {51.86666666666667, 0.0},
                      {52.0, -0.2433333333333}, {53.6, -0.05}, {52.16666666666667, 0.0}};
    EXPECT_EQ(BandRing(plot, 4), all);
}

TEST(BuildGeoJson, PolygonPerRingInBandOrderAndTheSitePoint) {
    const json doc = json::parse(BuildGeoJson(SamplePlot(), 52.0, 0.0));
    EXPECT_EQ(doc["type"], "FeatureCollection");
    const json& features = doc["features"];
    // Bands 1 and 2 have no ring and so no feature.
    ASSERT_EQ(features.size(), 4u);  // bands 0, 3, all and the site
    const int bands[] = {0, 3, 4};
    const char* labels[] = {"<10000 ft", ">=30000 ft", "all"};
    // maxNm is the largest distance in the band: 12 for band 0, and 150 for band 3 and for all.
    const double maxNm[] = {12.0, 150.0, 150.0};
    for (int i = 0; i < 3; ++i) {
        const json& f = features[static_cast<std::size_t>(i)];
        EXPECT_EQ(f["type"], "Feature");
        EXPECT_EQ(f["properties"]["band"], bands[i]);
        EXPECT_EQ(f["properties"]["label"], labels[i]);
        EXPECT_EQ(f["properties"]["maxNm"], maxNm[i]);
        EXPECT_EQ(f["geometry"]["type"], "Polygon");
        const json& ring = f["geometry"]["coordinates"][0];
        const auto expected = BandRing(SamplePlot(), bands[i]);
        ASSERT_EQ(ring.size(), expected.size());
        for (std::size_t k = 0; k < ring.size(); ++k) {
            // GeoJSON puts longitude first, so each corner is swapped against BandRing's
            // latitude-longitude pairs; exact equality needs full double precision, as for
            // 0.32456789012345.
            EXPECT_EQ(ring[k][0].get<double>(), expected[k].second) << "lon, corner " << k;
            EXPECT_EQ(ring[k][1].get<double>(), expected[k].first) << "lat, corner " << k;
        }
        EXPECT_EQ(ring.front(), ring.back());
    }
    EXPECT_EQ(features[3]["geometry"],
              json::parse(R"({"type": "Point", "coordinates": [0.0, 52.0]})"));
}

TEST(BuildKml, WellFormedPlacemarksWithExactCorners) {
    const std::string kml = BuildKml(SamplePlot(), 52.0, -1.5);
    // Well formed: tags nest properly (the document holds no comments or CDATA).
    std::vector<std::string> open;
    // Group 1 is a closing slash, group 2 the tag name and group 4 a self-closing slash; the XML
    // declaration does not match because ? is not a letter.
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
    const int bands[] = {0, 3, 4};
    // Names are XML-escaped, so the < and > of the labels appear as entities.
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
            // KML writes lon,lat, so the pair is swapped back to BandRing's order before
            // comparing.
            read.emplace_back(std::stod(corner.substr(comma + 1)),
                              std::stod(corner.substr(0, comma)));
        }
        EXPECT_EQ(read, BandRing(SamplePlot(), bands[i])) << "band " << bands[i];
    }
    // The site is written lon,lat without trailing zeros, so 52.0 appears as 52.
    EXPECT_NE(placemarks[3].find("<Point><coordinates>-1.5,52</coordinates></Point>"),
              std::string::npos);
    // Outlines are polygons only; no band is drawn as a line string.
    EXPECT_EQ(kml.find("LineString"), std::string::npos);
}

TEST(BuildKml, EmptyPlotHasOnlyTheSite) {
    const RangePlot empty{};
    const std::string kml = BuildKml(empty, 1.0, 2.0);
    // With no band rings the KML has no polygon and the GeoJSON holds only the site feature.
    EXPECT_EQ(kml.find("<Polygon>"), std::string::npos);
    EXPECT_NE(kml.find("<Point>"), std::string::npos);
    const json geo = json::parse(BuildGeoJson(empty, 1.0, 2.0));
    ASSERT_EQ(geo["features"].size(), 1u);
    EXPECT_EQ(geo["features"][0]["geometry"]["type"], "Point");
}

}  // namespace
}  // namespace drevanto
