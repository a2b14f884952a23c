#pragma once
// The range documents the web service serves, built from plain data so that the server and the
// replay tool produce the same bytes: readsb/tar1090-shaped JSON (receiver, outline, aircraft),
// the whole store as JSON, the range over time, Prometheus metrics text, and the range plot as
// SVG and as an HTML page.
//
// Bands as in MapExport.h: 0 to 3, and 4 for "all".

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FlightTable.h"
#include "MapExport.h"
#include "RangePlot.h"
#include "RangeWindows.h"
#include "StationStatus.h"

namespace drevanto {

// The per-degree distances of one theoretical ring (0 where the ring has no point) and its
// altitude, for drawing.
struct RingOutline {
    int altFt = 0;
    std::array<double, kDegrees> nm{};
};

// {"version", "refresh": 1000, "lat", "lon", "outlineJson": true}.
std::string BuildReceiverJson(std::string_view version, double siteLatitude, double siteLongitude);

// readsb's outline: {"actualRange": {"last24h": {"points": [[lat, lon, alt], ...]}}}, one
// point per degree of the "all" band that holds data, in degree order, lat and lon rounded to
// 4 decimals, alt the lower edge of the band the point came from.
std::string BuildOutlineJson(const RangePlot& plot);

struct TheoreticalShareRow {
    int altFt = 0;
    int band = 0;
    double share = 0.0;  // already rounded to 3 decimals
};

struct RangeJsonInput {
    const RangePlot& plot;
    MaxDistanceRecord max{};
    std::string maxModeS{};
    double siteLatitude = 0.0;
    double siteLongitude = 0.0;
    std::int64_t updatedUnix = 0;
    std::string window = "all";
    std::int64_t rejected = 0;
    std::vector<TheoreticalShareRow> theoretical{};
};

// {"site": {"lat", "lon"}, "updated", "window", "rejected", "bands": [5 x {"band", "label",
// "degrees": [360 x null or {"nm", "lat", "lon"}]}], "max": {"nm", "course", "lat", "lon",
// "alt", "hex"}, "theoretical": [{"altFt", "band", "share"}, ...]}; numbers unrounded.
std::string BuildRangeJson(const RangeJsonInput& input);

// readsb's aircraft.json: {"now" (seconds, one decimal), "messages", "aircraft": [...]}. An
// aircraft is listed by readsb's rule: a position within the last 60 s or any message within
// the last 30 s. Each object has "hex", "type": "other" (the text feed does not tell the
// source), "seen", "messages", "seen_pos" when the aircraft gave a position, and the keys
// that slot has a value for. Reads the table under its lock, slot by slot.
std::string BuildAircraftJson(const FlightTable& table, double now, std::int64_t messages);
// Whether aircraft.json lists `slot` at `nowUnix`, and how many it lists.
bool ListedInAircraftJson(const TFlight& slot, std::int64_t nowUnix);
int ListedAircraftCount(const FlightTable& table, std::int64_t nowUnix);

// {"hours": [{"start", "nm": [5 numbers], "positions"}, ...]}, in the given order.
std::string BuildHistoryJson(std::span<const HistoryHour> hours);

struct MetricsInput {
    StationStatus::Values status{};
    std::array<double, kBandChoices> farthestNm{};  // bands 0 to 3 and "all"
    int flights = 0;                                // occupied slots of the flight table
    std::uint64_t webRequests = 0;
};

// Prometheus text exposition (version 0.0.4).
std::string BuildMetricsText(const MetricsInput& input);
inline constexpr const char* kMetricsType = "text/plain; version=0.0.4; charset=utf-8";

struct RangeSvgInput {
    const RangePlot& plot;
    int band = kAllBand;
    int rangeNm = 240;
    std::vector<RingOutline> rings{};
};

// The plot drawn like the radar display, north up, 720 by 720: green background, grey rings
// every 60 NM with their distances, diagonals and cross, the band's outline in lime (bands 0 to
// 3) or yellow ("all"), theoretical rings dashed.
std::string BuildRangeSvg(const RangeSvgInput& input);

struct RangePageInput {
    const RangePlot& plot;
    int band = kAllBand;
    int rangeNm = 240;
    std::string window = "all";
    bool windowsAvailable = false;  // offers the 24-hour and 7-day choices
    std::vector<RingOutline> rings{};
    MaxDistanceRecord max{};
    std::string maxModeS{};
    StationStatus::Values status{};
    std::vector<HistoryHour> history{};  // oldest first; empty: no chart
    int refreshSeconds = 10;
};

// The HTML page: selectors, the SVG plot, the max distance record, site, last change, counters
// and the range over time. Every inserted text is HTML-escaped.
std::string BuildRangePage(const RangePageInput& input);

}  // namespace drevanto
