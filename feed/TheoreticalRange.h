// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The theoretical range: rings of the terrain-limited range around the site.
//
// heywhatsthat.com computes, for a site and a few aircraft altitudes, the line beyond which the
// terrain hides an aircraft, and serves it as "upintheair.json":
//   {"rings": [{"alt": "3048", "points": [[lat, lon], ...]}, ...], ...}
// with "alt" in metres (a string or a number); other keys are ignored. Each ring is compared
// with the measured range of the altitude band it belongs to.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RangePlot.h"
#include "Result.h"

namespace drevanto {

inline constexpr const char* kTheoreticalFileName = "upintheair.json";

// RangeRing: altFt is altMetres x 3.28084 rounded to whole feet; nm per degree of bearing from
// the site (as a position's degree) the farthest ring point's distance, 0 where no point falls.
struct TheoreticalRing : RangeRing {
    double altMetres = 0.0;
    // The highest band whose lower edge (0, 10000, 20000, 30000 ft) is at most altFt; 0 for a
    // ring below 0 ft.
    int band = 0;
    std::vector<std::pair<double, double>> points;  // (latitude, longitude) as in the file
};

struct TheoreticalRange {
    std::vector<TheoreticalRing> rings;
};

// A load's message says what was loaded, or why nothing was.
using TheoreticalLoad = Result<TheoreticalRange>;

// Reads an upintheair.json text and measures its rings from the site. A text that is not JSON,
// has no "rings" list, or holds a ring without a readable "alt" or with a point that is not a
// pair of numbers gives nothing and a message saying what is wrong.
TheoreticalLoad ParseTheoreticalRange(std::string_view json, double siteLat, double siteLon);

// ParseTheoreticalRange of a file; a missing or unreadable file gives nothing and a message
// naming it.
TheoreticalLoad ReadTheoreticalRangeFile(const std::string& path, double siteLat, double siteLon);

// The share of the ring's degrees (those with a ring distance) where the measured distance of
// the ring's band is at least 0.9 x the ring's distance, rounded to 3 decimals; 0 for a ring
// without any.
double TheoreticalShare(const TheoreticalRing& ring, const RangePlot& measured);

}  // namespace drevanto
