#include "WebRoutes.h"

#include <algorithm>
#include <array>
#include <utility>

#include "RangeSnapshot.h"
#include "SlotSnapshot.h"
#include "TimeText.h"

namespace drevanto {
namespace {

struct RoutePath {
    std::string_view path;
    WebRoute route;
};

constexpr std::array<RoutePath, 8> kRoutes = {{
    {"/range", WebRoute::RangePage},
    {"/range.svg", WebRoute::RangeSvg},
    {"/data/receiver.json", WebRoute::ReceiverJson},
    {"/data/outline.json", WebRoute::OutlineJson},
    {"/data/range.json", WebRoute::RangeJson},
    {"/data/aircraft.json", WebRoute::AircraftJson},
    {"/data/history.json", WebRoute::HistoryJson},
    {"/metrics", WebRoute::Metrics},
}};

StationStatus::Values StatusOf(const WebSources& sources) {
    return sources.status != nullptr ? sources.status->Get() : StationStatus::Values{};
}

WebAnswer Json(std::string body) {
    return WebAnswer{200, kJsonType, std::move(body), true};
}

// The clock's Unix time with its fraction of a second.
double UnixSecondsWithFraction(const Clock& clock) {
    constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;  // 1970 in ticks since 1601
    constexpr double kTicksPerSecond = 10'000'000.0;
    return static_cast<double>(clock.UtcTicksSince1601() - kUnixEpochTicks) / kTicksPerSecond;
}

}  // namespace

WebRoute RouteOf(std::string_view rawTarget) {
    const std::string_view path = rawTarget.substr(0, rawTarget.find('?'));
    for (const RoutePath& r : kRoutes) {
        if (r.path == path) return r.route;
    }
    // The documents' folder names only documents: anything else there is no flight list.
    if (path.starts_with("/data/")) return WebRoute::DataNotFound;
    return WebRoute::FlightStatus;
}

RangeQuery ReadRangeQuery(const std::vector<std::string>& params, std::string_view defaultWindow) {
    RangeQuery query;
    const std::string band = LookupOption(params, "band");
    if (band.size() == 1 && band[0] >= '0' && band[0] <= '3') query.band = band[0] - '0';
    const std::string range = LookupOption(params, "range");
    for (int nm = 60; nm <= 360; nm += 60) {
        if (range == std::to_string(nm)) query.rangeNm = nm;
    }
    const std::string window = LookupOption(params, "window");
    query.window =
        window == "all" || window == "24h" || window == "7d" ? window : std::string(defaultWindow);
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
    const std::int64_t nowUnix = CurrentUnixTime(clock);

    switch (route) {
        case WebRoute::ReceiverJson: {
            const StationStatus::Values status = StatusOf(sources);
            return Json(
                BuildReceiverJson(status.version, status.siteLatitude, status.siteLongitude));
        }
        case WebRoute::OutlineJson: {
            const RangeQuery query = ReadRangeQuery(params, "24h");
            const RangeSnapshot snap = TakeRangeSnapshot(sources, query.window, nowUnix, {});
            return Json(BuildOutlineJson(snap.plot));
        }
        case WebRoute::RangeJson: {
            const RangeQuery query = ReadRangeQuery(params, "all");
            const RangeSnapshot snap =
                TakeRangeSnapshot(sources, query.window, nowUnix, {.theoretical = true});
            const StationStatus::Values status = StatusOf(sources);
            return Json(BuildRangeJson({.plot = snap.plot,
                                        .max = snap.max,
                                        .maxModeS = snap.maxModeS,
                                        .siteLatitude = status.siteLatitude,
                                        .siteLongitude = status.siteLongitude,
                                        .updatedUnix = status.lastPlotChangeUnix,
                                        .window = snap.window,
                                        .rejected = status.rejectedPositions,
                                        .theoretical = snap.shares}));
        }
        case WebRoute::AircraftJson:
            return Json(BuildAircraftJson(sources.table, UnixSecondsWithFraction(clock),
                                          StatusOf(sources).linesReceived));
        case WebRoute::DataNotFound:
            return WebAnswer{404, kPlainTextType, "Not found\n"};
        case WebRoute::HistoryJson: {
            const RangeSnapshot snap =
                TakeRangeSnapshot(sources, "all", nowUnix, {.history = true});
            return Json(BuildHistoryJson(snap.history));
        }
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
            const RangeQuery query = ReadRangeQuery(params, "all");
            const RangeSnapshot snap =
                TakeRangeSnapshot(sources, query.window, nowUnix, {.theoretical = true});
            return WebAnswer{200, kSvgType,
                             BuildRangeSvg({.plot = snap.plot,
                                            .band = query.band,
                                            .rangeNm = query.rangeNm,
                                            .rings = snap.rings})};
        }
        case WebRoute::RangePage: {
            const RangeQuery query = ReadRangeQuery(params, "all");
            const RangeSnapshot snap = TakeRangeSnapshot(sources, query.window, nowUnix,
                                                         {.history = true, .theoretical = true});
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
                                             .history = snap.history})};
        }
        case WebRoute::FlightStatus:
            break;
    }
    return HandleRequest(rawTarget, sources.table, clock, format, traffic);
}

}  // namespace drevanto
