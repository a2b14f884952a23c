#pragma once
// Map exports of the range plot, GeoJSON and KML, and the band helpers they share with the web
// documents.
//
// Bands: 0 to 3 are the store's altitude bands; band 4 ("all") is, per degree, the farthest
// entry of bands 0 to 3 (ties to the lower band), as the outline export's fifth layer. A degree
// holds data when its distance is above 0.
//
// Each band becomes one ring, in band order 0 to 3 then "all": the positions of the degrees
// that hold data, in degree order, unrounded, closed by repeating the first; a band with fewer
// than 3 degrees of data has no ring.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RangePlot.h"

namespace drevanto {

inline constexpr int kAllBand = 4;
inline constexpr int kBandChoices = 5;  // bands 0 to 3 and "all"

// "<10000 ft", "10000-19999 ft", "20000-29999 ft", ">=30000 ft", "all"; "" for other numbers.
const char* BandLabel(int band);
// The lower edge in feet of bands 0 to 3: 0, 10000, 20000, 30000.
int BandFloorFeet(int band);
// The colour of a band on maps, as 0xRRGGBB.
std::uint32_t BandColourRgb(int band);

// The entry of a degree in band 0 to 3, or for band 4 the farthest of the four with the band it
// came from (band -1 and an all-zero entry where no band holds data).
struct BandEntry {
    int band = -1;
    RangeEntry entry{};
};
BandEntry FarthestOfBands(const RangePlot& plot, int degree);
RangeEntry EntryOf(const RangePlot& plot, int band, int degree);

// A band's ring as (latitude, longitude) corners, closed; empty below 3 degrees of data.
std::vector<std::pair<double, double>> BandRing(const RangePlot& plot, int band);
// The band's farthest distance (0 when empty).
double BandMaxNm(const RangePlot& plot, int band);

// A FeatureCollection: one Polygon feature per ring (coordinates [lon, lat]; properties
// "band", "label", "maxNm"), then a Point feature for the site (property "name": "site").
std::string BuildGeoJson(const RangePlot& plot, double siteLat, double siteLon);

// A KML document: one Placemark per ring holding a Polygon in the band's colour, then a
// Placemark with a Point for the site.
std::string BuildKml(const RangePlot& plot, double siteLat, double siteLon);

}  // namespace drevanto
