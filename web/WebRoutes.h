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
};

// The route of a raw request target: its path (up to the first "?") compared exactly.
WebRoute RouteOf(std::string_view rawTarget);

// The options of the range paths. "band": 0 to 3 or "all" (4), default all; "range": 60 to 360
// in steps of 60, default 240; "window": "all", "24h" or "7d", default given by the path. Any
// other value gives the default. Names ignore case, values too.
struct RangeQuery {
    int band = kAllBand;
    int rangeNm = 240;
    std::string window = "all";
};
RangeQuery ReadRangeQuery(const std::vector<std::string>& params, std::string_view defaultWindow);

inline constexpr const char* kJsonType = "application/json";
inline constexpr const char* kSvgType = "image/svg+xml";
inline constexpr const char* kHtmlUtf8Type = "text/html; charset=utf-8";

// Handles one request. Every request, on any path, reports the traffic label first.
// `requestsServed` counts this request too (for /metrics).
WebAnswer HandleWebRequest(std::string_view rawTarget, const WebSources& sources,
                           const Clock& clock, const RegionalFormat& format,
                           const TrafficCallback& traffic, std::uint64_t requestsServed);

}  // namespace drevanto
