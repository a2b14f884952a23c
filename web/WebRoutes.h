// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The paths of the web service. The range pages and documents live on their own paths; every
// other path (with any query) gets the flight status answers of IdHTTPServer1CommandGet,
// unchanged.
//
// Threads: like WebRequest.h, every function may run on several workers at once while the
// station writes; the sources are read under the rules of WebSources.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform.h"
#include "RangeDocuments.h"
#include "WebRequest.h"
#include "WebSources.h"

namespace drevanto {

enum class WebRoute {
    FlightStatus,  // every path below is matched exactly; anything else
    RangePage,     // /range
    RangeSvg,      // /range.svg
    ReceiverJson,  // /data/receiver.json
    OutlineJson,   // /data/outline.json
    RangeJson,     // /data/range.json
    AircraftJson,  // /data/aircraft.json
    HistoryJson,   // /data/history.json
    Metrics,       // /metrics
    DataNotFound,  // any other path under /data/
    RangeKml,      // /range.kml
    RangeGeoJson,  // /range.geojson
    HeatmapJson,   // /data/heatmap.json
    QualityJson,   // /data/quality.json
    CompareJson,   // /data/compare.json
    QualityPage,   // /quality
    ComparePage,   // /compare
    MapPage,       // /map
    ReceiverList,  // /data/receivers.json (several receivers; else DataNotFound)
    Leaflet,       // /leaflet/ and one of the library's files
};

// The route of a raw request target: its path (up to the first "?") compared exactly.
WebRoute RouteOf(std::string_view rawTarget);

// The options of the range and data paths. "band": 0 to 3 or "all" (4), default all; "range":
// "auto" (0, the default) or 60 to 360 in steps of 60; "window": "all", "24h" or "7d", default
// given by the path; "days": 1 to 400 (0 when absent). Names ignore case, values too; an absent
// or empty option takes its default. Any other value leaves `error` saying what is wrong (the
// path answers 400 with it); other option names are ignored.
struct RangeQuery {
    int band = kAllBand;
    int rangeNm = 0;
    std::string window = "all";
    int days = 0;
    std::string error;
};
RangeQuery ReadRangeQuery(const std::vector<std::string>& params, std::string_view defaultWindow);

// The files of Debian's libjs-leaflet that /leaflet/ serves, by the name after "/leaflet/";
// nullptr for any other name.
const char* LeafletFileType(std::string_view name);

inline constexpr const char* kJsonType = "application/json";
inline constexpr const char* kSvgType = "image/svg+xml";
inline constexpr const char* kHtmlUtf8Type = "text/html; charset=utf-8";

// How a large document is handed over: as one string, or (for the server, which writes it
// while sending) as its head and pieces; the bytes are the same.
enum class BodyForm { Whole, Pieces };

// Handles one request. Every request, on any path, reports the traffic label first.
// `requestsServed` counts this request too (for /metrics).
WebAnswer HandleWebRequest(std::string_view rawTarget, const WebSources& sources,
                           const Clock& clock, const RegionalFormat& format,
                           const TrafficCallback& traffic, std::uint64_t requestsServed,
                           BodyForm form = BodyForm::Whole);

}  // namespace drevanto
