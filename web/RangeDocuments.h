// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The range documents the web service serves, built from plain data so that the server and the
// replay tool produce the same bytes: readsb/tar1090-shaped JSON (receiver, outline, aircraft),
// the whole store as JSON, the range over time, Prometheus metrics text, and the range plot as
// SVG and as an HTML page.
//
// One file per kind of document: RangeJson.cpp and AircraftJson.cpp (JSON), MetricsText.cpp
// (Prometheus), RangeSvg.cpp (the plot as SVG), RangePage.cpp and MapPage.cpp (HTML pages).
//
// Bands as in MapExport.h: 0 to 3, and 4 for "all".

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CoverageHeatmap.h"
#include "DailyHistory.h"
#include "FlightTable.h"
#include "MapExport.h"
#include "QualityCells.h"
#include "QualityCompare.h"
#include "RangePlot.h"
#include "RangeWindows.h"
#include "StationStatus.h"

namespace drevanto {

// {"version", "refresh": 1000, "lat", "lon", "outlineJson": true}.
std::string BuildReceiverJson(std::string_view version, double siteLatitude, double siteLongitude);

// readsb's outline: {"actualRange": {"last24h": {"points": [[lat, lon, alt], ...]}}}, one
// point per degree of the "all" band that holds data, in degree order, lat and lon rounded to
// 4 decimals, alt the lower edge of the band the point came from.
std::string BuildOutlineJson(const RangePlot& plot);

// Who set an entry: the aircraft's ident (lower case; "" without ident) and the time.
struct RangeOwner {
    std::string hex;
    std::int64_t time = 0;
    bool known = false;  // false: nothing is known of the entry's origin
};

// The owner of (band, degree) in a list of kBands x kDegrees owners (band-major), for band 4
// the owner of the band the degree's farthest entry came from; nullptr when unknown.
const RangeOwner* OwnerOf(std::span<const RangeOwner> owners, const RangePlot& plot, int band,
                          int degree);

// The smallest of the range steps (kRangeStepsNm) that holds the band's farthest point (the
// largest when none does, the smallest for an empty band).
int AutoRangeNm(const RangePlot& plot, int band);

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
    std::span<const RangeOwner> owners{};  // kBands x kDegrees, or empty
};

// {"site": {"lat", "lon"}, "updated", "window", "rejected", "bands": [5 x {"band", "label",
// "degrees": [360 x null or {"nm", "lat", "lon"[, "hex", "time"]}]}], "max": {"nm", "course",
// "lat", "lon", "alt", "hex"}, "theoretical": [{"altFt", "band", "share"}, ...]}; numbers
// unrounded. An entry whose owner is known carries "hex" (lower case, "" for a position without
// ident) and "time" (Unix seconds).
std::string BuildRangeJson(const RangeJsonInput& input);

// readsb's aircraft.json: {"now" (seconds, one decimal), "messages", "aircraft": [...]}; `now`
// is the one clock reading every age ("seen", "seen_pos", never below 0) is taken from. An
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

// {"days": [{"start", "nm": [5 numbers], "positions"}, ...]}, in the given order.
std::string BuildDailyHistoryJson(std::span<const HistoryDay> days);

// {"window": "all", "cells": [{"band", "degree", "ring", "count"}, ...]}: the cells given
// (non-empty ones, ordered by band, degree, ring).
std::string BuildHeatmapJson(std::string_view window, std::span<const HeatCell> cells);
// The same document in three parts, for an answer written while it is sent: the text before
// the cells, one cell (`first`: the first one, without the comma before it), the text after.
std::string HeatmapJsonHead(std::string_view window);
void AppendHeatmapJsonCell(std::string& out, const HeatCell& cell, bool first);
std::string_view HeatmapJsonTail();

// The reception quality of a period of UTC days (both included): the period, the full rate per
// band, a row for each of the 144 bands and sectors (band, then sector order) with its reliable
// range, farthest distance, exposure, positions and limit, and the cells with data with their
// signal's median and 10th percentile (null without a signal). Distances, exposure and signal
// levels with one decimal, rates with four. Without `theory`, a limit comes from the signal
// (QualityLimit) or is null.
struct QualityJsonInput {
    std::int64_t fromDay = 0;
    std::int64_t toDay = 0;
    const QualityTable& table;
    const QualityAnalysis& analysis;
    const SectorTheory* theory = nullptr;
};
std::string BuildQualityJson(const QualityJsonInput& input);

// compare.json: the two periods, a row for each of the 144 bands and sectors with both reliable
// ranges, their difference, the verdict and both farthest distances, and the summary lines.
struct CompareInput {
    DayPeriod a;
    DayPeriod b;
    const QualityComparison& comparison;
    const std::vector<std::string>& summary;
    const std::vector<QualityChange>& changes;
};
std::string BuildCompareJson(const CompareInput& input);
// The receivers of a comparison between two receivers of one station.
struct ReceiverComparison {
    std::string a;
    std::string b;
    bool sameSite = false;  // then the sectors where only one of them heard aircraft are named
};
// compare.json of two receivers: the document with "receivers" (a, b, sameSite) and, at one
// site, "onlyOneHeard": each band and sector where one receiver has a farthest distance and the
// other none, with the name of the one that heard.
std::string WithReceiverComparisonJson(const std::string& document,
                                       const QualityComparison& comparison,
                                       const ReceiverComparison& receivers);
// The /compare page of two receivers: the receivers named and, at one site, a table of the
// sectors where only one of them heard aircraft.
std::string WithReceiverComparison(const std::string& page, const QualityComparison& comparison,
                                   const ReceiverComparison& receivers);

// The /quality page: per band a rose of the reliable range per sector in the band's colour, the
// farthest distance dashed, the theoretical ring dotted, the share of each cell as a heat and the
// sectors with too little traffic marked; a table of the limits; a from/to form.
struct QualityPageInput {
    DayPeriod period;
    const QualityTable& table;
    const QualityAnalysis& analysis;
    const SectorTheory* theory = nullptr;
};
std::string BuildQualityPage(const QualityPageInput& input);
// The /compare page: per band both roses (a grey, b in the band's colour) and the difference
// per sector (green farther, red shorter), the summary, the changes and the period form.
std::string BuildComparePage(const CompareInput& input);

struct MetricsInput {
    StationStatus::Values status{};
    std::array<double, kBandChoices> farthestNm{};  // bands 0 to 3 and "all"
    int flights = 0;                                // occupied slots of the flight table
    std::uint64_t webRequests = 0;
    // The median reliable range of each band's sectors over the last 7 days; none: not written.
    std::array<std::optional<double>, kQualityBands> reliableNm{};
};

// Prometheus text exposition (version 0.0.4).
std::string BuildMetricsText(const MetricsInput& input);
// The same for a station with several receivers: every series of a receiver labelled
// receiver="NAME" (the program's version and the web requests, which belong to the process,
// once and without the label).
struct ReceiverMetrics {
    std::string name;
    MetricsInput input;
};
std::string BuildReceiverMetricsText(const std::vector<ReceiverMetrics>& receivers);

// /data/receivers.json: each receiver of a station with several.
struct ReceiverSummary {
    std::string name;
    double homeLatitude = 0.0;
    double homeLongitude = 0.0;
    std::string feed;  // "connected", "not connected" or "wrong feed"
    double linesPerSecond = 0.0;
    double farthestNm = 0.0;
};
std::string BuildReceiversJson(const std::vector<ReceiverSummary>& receivers);
// `page` with a receiver choice (`names`, `chosen` selected) in each of its forms and the
// receiver added to its links to the range, map, quality and compare pages.
std::string WithReceiverChoice(std::string_view page, const std::vector<std::string>& names,
                               std::string_view chosen);
inline constexpr const char* kMetricsType = "text/plain; version=0.0.4; charset=utf-8";

struct RangeSvgInput {
    const RangePlot& plot;
    int band = kAllBand;
    int rangeNm = 0;  // 0: AutoRangeNm
    std::vector<RangeRing> rings{};
    std::span<const RangeOwner> owners{};  // kBands x kDegrees, or empty
};

// The plot drawn like the radar display, north up, 720 by 720 (scaling to its box): green
// background, grey rings every 60 NM with their distances, diagonals and cross, N/E/S/W, the
// band's outline in the band's map colour with degrees without data left as gaps, a dot per
// degree whose title tells distance, ident and time, theoretical rings dashed.
std::string BuildRangeSvg(const RangeSvgInput& input);

struct RangePageInput {
    const RangePlot& plot;
    int band = kAllBand;
    int rangeNm = 0;  // 0: auto
    std::string window = "all";
    bool windowsAvailable = false;  // offers the 24-hour and 7-day choices
    std::vector<RangeRing> rings{};
    MaxDistanceRecord max{};
    std::string maxModeS{};
    StationStatus::Values status{};
    std::vector<HistoryHour> history{};  // oldest first; empty: no chart
    std::vector<HistoryDay> days{};      // oldest first; empty: no chart
    std::span<const RangeOwner> owners{};
    int refreshSeconds = 10;
    // The operator's noted changes to the receiver, marked on the history charts.
    std::vector<QualityChange> changes{};
};

// The HTML page: selectors, the SVG plot, the max distance record, site, last change, counters
// and the range over time (per hour and per day, of the band chosen). Fits a phone's screen.
// Every inserted text is HTML-escaped.
std::string BuildRangePage(const RangePageInput& input);

struct MapPageInput {
    double siteLatitude = 0.0;
    double siteLongitude = 0.0;
    std::string window = "all";
    bool windowsAvailable = false;
    std::string tilesUrl;  // empty: OpenStreetMap's standard tiles
    const RangePlot& plot;
    std::vector<RangeRing> rings{};
    std::span<const HeatCell> cells{};
    std::span<const RangeOwner> owners{};
};

inline constexpr const char* kDefaultTilesUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
inline constexpr const char* kLeafletFolder = "/usr/share/javascript/leaflet/";

// The /map page: Leaflet (from the station's /leaflet/ path) over the tiles, with layers for
// the outline per band, the heatmap (polar sectors, colour by count on a log scale), the
// theoretical rings and the site; a window selector. Without tiles the layers draw on a plain
// background and the page says the tiles could not load.
std::string BuildMapPage(const MapPageInput& input);
// A station with several receivers: each receiver's plot and home, for /map.
struct ReceiverOutline {
    std::string name;
    double siteLatitude = 0.0;
    double siteLongitude = 0.0;
    RangePlot plot{};
};
// The script that gives /map every receiver but `chosen` (whose outline the page draws) with a
// line style of its own, and the union of the receivers at one site; it goes into the page's
// head before the map library, and the page ends with MapPageTailWithReceivers.
std::string ReceiverOutlinesHead(const std::vector<ReceiverOutline>& receivers,
                                 std::string_view chosen);
std::string_view MapPageTailWithReceivers();
// The same page in three parts, as for the heatmap document: the text before the cells (the
// input's cells are not used), one cell, the text after them.
std::string MapPageHead(const MapPageInput& input);
void AppendMapCell(std::string& out, const HeatCell& cell, bool first);
std::string_view MapPageTail();

}  // namespace drevanto
