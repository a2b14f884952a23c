// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Map exports of the range plot, GeoJSON and KML, and the band helpers they share with the web
// documents.
//
// Bands: 0 to 3 are the store's altitude bands; band 4 ("all") is, per degree, the farthest
// entry of bands 0 to 3 (ties to the lower band), as the outline export's fifth layer. A degree
// holds data when its distance is above 0.
//
// Each band becomes one ring, in band order 0 to 3 then "all", a valid simple polygon in plain
// longitude/latitude (as GIS tools check it): the positions of the degrees that hold data,
// unrounded, in degree order. Where the positions do not surround home (a gap of 180 degrees or
// more between neighbouring degrees), the ring passes through home once, in that gap. Far from
// home, neighbouring degrees can still cross on the plane, so the ring is tested: while two of
// its edges touch or cross, the nearer corner of the two edges is left out. The ring is closed
// by repeating its first corner and runs counterclockwise. A band with fewer than 3 degrees of
// data (or fewer than 3 corners left) has no ring.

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

using MapRing = std::vector<std::pair<double, double>>;  // (latitude, longitude) corners

// A band's ring, closed; empty when the band has none.
MapRing BandRing(const RangePlot& plot, int band, double siteLat, double siteLon);
// The band's farthest distance (0 when empty).
double BandMaxNm(const RangePlot& plot, int band);

// True when the closed ring (first corner repeated at the end) is a simple polygon on the
// (longitude, latitude) plane: at least 3 distinct corners, no two edges touching other than
// neighbours at their shared corner, neighbours not folding back on each other, area not zero.
// Near-collinear cases count as touching.
bool IsSimpleRing(const MapRing& ring);

// Which rings an export holds: every band (0 to 3 and "all"), or one.
inline constexpr int kEveryBand = -1;

// A FeatureCollection of one Polygon feature per ring (coordinates [lon, lat]; properties
// "band", "label", "maxNm", "siteLat", "siteLon"); the collection's own "properties" hold
// "name" and the site ("siteLat", "siteLon"). No point feature, so the layer is polygons only.
std::string BuildGeoJson(const RangePlot& plot, double siteLat, double siteLon,
                         int onlyBand = kEveryBand);

// A KML document with a schema ("band" int, "label" string, "maxNm" double), a folder "Range"
// of one Placemark per ring holding a Polygon in the band's colour, and a folder "Site" holding
// the site's Point.
std::string BuildKml(const RangePlot& plot, double siteLat, double siteLon,
                     int onlyBand = kEveryBand);

}  // namespace drevanto
