// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebRoutes.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "RangeSnapshot.h"
#include "SafeFile.h"
#include "SlotSnapshot.h"
#include "TimeText.h"

namespace drevanto {
namespace {

struct RoutePath {
    std::string_view path;
    WebRoute route;
};

constexpr std::array<RoutePath, 12> kRoutes = {{
    {"/range", WebRoute::RangePage},
    {"/range.svg", WebRoute::RangeSvg},
    {"/data/receiver.json", WebRoute::ReceiverJson},
    {"/data/outline.json", WebRoute::OutlineJson},
    {"/data/range.json", WebRoute::RangeJson},
    {"/data/aircraft.json", WebRoute::AircraftJson},
    {"/data/history.json", WebRoute::HistoryJson},
    {"/metrics", WebRoute::Metrics},
    {"/range.kml", WebRoute::RangeKml},
    {"/range.geojson", WebRoute::RangeGeoJson},
    {"/data/heatmap.json", WebRoute::HeatmapJson},
    {"/map", WebRoute::MapPage},
}};

struct LeafletFile {
    std::string_view name;
    const char* type;
};
constexpr std::array<LeafletFile, 7> kLeafletFiles = {{
    {"leaflet.js", "text/javascript; charset=utf-8"},
    {"leaflet.css", "text/css; charset=utf-8"},
    {"images/layers.png", "image/png"},
    {"images/layers-2x.png", "image/png"},
    {"images/marker-icon.png", "image/png"},
    {"images/marker-icon-2x.png", "image/png"},
    {"images/marker-shadow.png", "image/png"},
}};
constexpr std::string_view kLeafletPrefix = "/leaflet/";

WebAnswer BadRequest(const std::string& message) {
    return WebAnswer{400, "text/plain; charset=utf-8", message + "\n"};
}

StationStatus::Values StatusOf(const WebSources& sources) {
    return sources.status != nullptr ? sources.status->Get() : StationStatus::Values{};
}

WebAnswer Json(std::string body) {
    return WebAnswer{200, kJsonType, std::move(body), true};
}

// The clock's Unix time with its fraction of a second.
double UnixSecondsWithFraction(const Clock& clock) {
    return clock.UnixNowWithFraction();
}

}  // namespace

WebRoute RouteOf(std::string_view rawTarget) {
    const std::string_view path = rawTarget.substr(0, rawTarget.find('?'));
    for (const RoutePath& r : kRoutes) {
        if (r.path == path) return r.route;
    }
    if (path.starts_with(kLeafletPrefix) &&
        LeafletFileType(path.substr(kLeafletPrefix.size())) != nullptr) {
        return WebRoute::Leaflet;
    }
    // The documents' folder names only documents: anything else there is no flight list.
    if (path.starts_with("/data/")) return WebRoute::DataNotFound;
    return WebRoute::FlightStatus;
}

const char* LeafletFileType(std::string_view name) {
    for (const LeafletFile& f : kLeafletFiles) {
        if (f.name == name) return f.type;
    }
    return nullptr;
}

RangeQuery ReadRangeQuery(const std::vector<std::string>& params, std::string_view defaultWindow) {
    RangeQuery query;
    query.window = std::string(defaultWindow);
    const auto bad = [&](std::string_view name, const std::string& value, std::string_view want) {
        if (query.error.empty()) {
            query.error = "Bad value \"" + value + "\" for " + std::string(name) + ": " +
                          std::string(want) + ".";
        }
    };
    if (const std::string band = LookupOption(params, "band"); !band.empty()) {
        if (band.size() == 1 && band[0] >= '0' && band[0] <= '3') {
            query.band = band[0] - '0';
        } else if (band == "all") {
            query.band = kAllBand;
        } else {
            bad("band", band, "use 0, 1, 2, 3 or all");
        }
    }
    if (const std::string range = LookupOption(params, "range"); !range.empty()) {
        bool known = range == "auto";
        for (int nm = 60; nm <= 360; nm += 60) {
            if (range == std::to_string(nm)) {
                query.rangeNm = nm;
                known = true;
            }
        }
        if (!known) bad("range", range, "use auto, 60, 120, 180, 240, 300 or 360");
    }
    if (const std::string window = LookupOption(params, "window"); !window.empty()) {
        if (window == "all" || window == "24h" || window == "7d") {
            query.window = window;
        } else {
            bad("window", window, "use all, 24h or 7d");
        }
    }
    if (const std::string days = LookupOption(params, "days"); !days.empty()) {
        int n = 0;
        bool digits = days.size() <= 3 && days[0] != '0';
        for (char c : days) {
            if (c < '0' || c > '9') digits = false;
            n = n * 10 + (c - '0');
        }
        if (digits && n >= 1 && n <= kHistoryDays) {
            query.days = n;
        } else {
            bad("days", days, "use a whole number from 1 to 400");
        }
    }
    return query;
}

WebAnswer HandleWebRequest(std::string_view rawTarget, const WebSources& sources,
                           const Clock& clock, const RegionalFormat& format,
                           const TrafficCallback& traffic, std::uint64_t requestsServed) {
    const WebRoute route = RouteOf(rawTarget);
    if (route == WebRoute::FlightStatus) {
        return HandleRequest(rawTarget, sources.table, clock, format, traffic);
    }
    const std::vector<std::string> params = ParseQuery(rawTarget);
    if (traffic) traffic(TrafficLabelText(clock.LocalNow(), format, params));
    const std::int64_t nowUnix = clock.UnixNow();
    if (route == WebRoute::Leaflet) {
        const std::string_view path = rawTarget.substr(0, rawTarget.find('?'));
        const std::string_view name = path.substr(kLeafletPrefix.size());
        const auto bytes = ReadFileBytes(std::string(kLeafletFolder) + std::string(name));
        if (!bytes) {
            return WebAnswer{404, "text/plain; charset=utf-8",
                             "The map library is not installed (package libjs-leaflet).\n"};
        }
        return WebAnswer{200, LeafletFileType(name), *bytes};
    }
    // Every range and data path reads the same options; a bad value is refused.
    const std::string_view defaultWindow = route == WebRoute::OutlineJson ? "24h" : "all";
    const RangeQuery query = ReadRangeQuery(params, defaultWindow);
    if (!query.error.empty() && route != WebRoute::AircraftJson && route != WebRoute::Metrics &&
        route != WebRoute::ReceiverJson) {
        return BadRequest(query.error);
    }

    switch (route) {
        case WebRoute::ReceiverJson: {
            const StationStatus::Values status = StatusOf(sources);
            return Json(
                BuildReceiverJson(status.version, status.siteLatitude, status.siteLongitude));
        }
        case WebRoute::OutlineJson: {
            const RangeSnapshot snap = TakeRangeSnapshot(sources, query.window, nowUnix, {});
            return Json(BuildOutlineJson(snap.plot));
        }
        case WebRoute::RangeJson: {
            const RangeSnapshot snap = TakeRangeSnapshot(sources, query.window, nowUnix,
                                                         {.theoretical = true, .owners = true});
            const StationStatus::Values status = StatusOf(sources);
            return Json(BuildRangeJson({.plot = snap.plot,
                                        .max = snap.max,
                                        .maxModeS = snap.maxModeS,
                                        .siteLatitude = status.siteLatitude,
                                        .siteLongitude = status.siteLongitude,
                                        .updatedUnix = status.lastPlotChangeUnix,
                                        .window = snap.window,
                                        .rejected = status.rejectedPositions,
                                        .theoretical = snap.shares,
                                        .owners = snap.owners}));
        }
        case WebRoute::AircraftJson:
            return Json(BuildAircraftJson(sources.table, UnixSecondsWithFraction(clock),
                                          StatusOf(sources).linesReceived));
        case WebRoute::DataNotFound:
            return WebAnswer{404, kPlainTextType, "Not found\n"};
        case WebRoute::HistoryJson: {
            if (query.days > 0) {
                const RangeSnapshot snap =
                    TakeRangeSnapshot(sources, "all", nowUnix, {.days = query.days});
                return Json(BuildDailyHistoryJson(snap.days));
            }
            const RangeSnapshot snap =
                TakeRangeSnapshot(sources, "all", nowUnix, {.history = true});
            return Json(BuildHistoryJson(snap.history));
        }
        case WebRoute::HeatmapJson: {
            const RangeSnapshot snap =
                TakeRangeSnapshot(sources, query.window, nowUnix, {.heatmap = true});
            return Json(BuildHeatmapJson(snap.window, snap.heatCells));
        }
        case WebRoute::RangeKml:
        case WebRoute::RangeGeoJson: {
            const RangeSnapshot snap = TakeRangeSnapshot(sources, query.window, nowUnix, {});
            const StationStatus::Values status = StatusOf(sources);
            const int band = LookupOption(params, "band").empty() ? kEveryBand : query.band;
            const bool kml = route == WebRoute::RangeKml;
            WebAnswer answer{
                200, kml ? "application/vnd.google-earth.kml+xml" : "application/geo+json",
                kml ? BuildKml(snap.plot, status.siteLatitude, status.siteLongitude, band)
                    : BuildGeoJson(snap.plot, status.siteLatitude, status.siteLongitude, band),
                true};
            answer.downloadName =
                std::string("drevanto-range-") + snap.window +
                (band == kEveryBand ? std::string() : "-band" + std::to_string(band)) +
                (kml ? ".kml" : ".geojson");
            return answer;
        }
        case WebRoute::MapPage: {
            const RangeSnapshot snap =
                TakeRangeSnapshot(sources, query.window, nowUnix,
                                  {.theoretical = true, .owners = true, .heatmap = true});
            const StationStatus::Values status = StatusOf(sources);
            return WebAnswer{200, kHtmlUtf8Type,
                             BuildMapPage({.siteLatitude = status.siteLatitude,
                                           .siteLongitude = status.siteLongitude,
                                           .window = snap.window,
                                           .windowsAvailable = snap.windowsAvailable,
                                           .tilesUrl = sources.tilesUrl,
                                           .plot = snap.plot,
                                           .rings = snap.rings,
                                           .cells = snap.heatCells,
                                           .owners = snap.owners})};
        }
        case WebRoute::Leaflet:
            break;
        case WebRoute::Metrics: {
            const RangeSnapshot snap = TakeRangeSnapshot(sources, "all", nowUnix, {});
            MetricsInput input;
            input.status = StatusOf(sources);
            for (int b = 0; b < kBandChoices; ++b) {
                double farthest = 0.0;
                for (int d = 0; d < kDegrees; ++d) {
                    farthest = std::max(farthest, EntryOf(snap.plot, b, d).distanceNm);
                }
                input.farthestNm[static_cast<std::size_t>(b)] = farthest;
            }
            input.flights = ListedAircraftCount(sources.table, nowUnix);
            input.webRequests = requestsServed;
            return WebAnswer{200, kMetricsType, BuildMetricsText(input)};
        }
        case WebRoute::RangeSvg: {
            const RangeSnapshot snap = TakeRangeSnapshot(sources, query.window, nowUnix,
                                                         {.theoretical = true, .owners = true});
            return WebAnswer{200, kSvgType,
                             BuildRangeSvg({.plot = snap.plot,
                                            .band = query.band,
                                            .rangeNm = query.rangeNm,
                                            .rings = snap.rings,
                                            .owners = snap.owners})};
        }
        case WebRoute::RangePage: {
            const RangeSnapshot snap = TakeRangeSnapshot(
                sources, query.window, nowUnix,
                {.history = true, .theoretical = true, .owners = true, .days = kHistoryDays});
            return WebAnswer{200, kHtmlUtf8Type,
                             BuildRangePage({.plot = snap.plot,
                                             .band = query.band,
                                             .rangeNm = query.rangeNm,
                                             .window = snap.window,
                                             .windowsAvailable = snap.windowsAvailable,
                                             .rings = snap.rings,
                                             .max = snap.max,
                                             .maxModeS = snap.maxModeS,
                                             .status = StatusOf(sources),
                                             .history = snap.history,
                                             .days = snap.days,
                                             .owners = snap.owners})};
        }
        case WebRoute::FlightStatus:
            break;
    }
    return HandleRequest(rawTarget, sources.table, clock, format, traffic);
}

}  // namespace drevanto
