// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeAnswers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "SafeFile.h"
#include "SlotSnapshot.h"
#include "TimeText.h"

namespace drevanto {
namespace {

WebAnswer Json(std::string body) {
    return WebAnswer{200, kJsonType, std::move(body), true};
}

// The heatmap cells of a document, written a thousand at a time from the compact copy (some
// 40 KB of text a piece), then the document's end.
class HeatCellPieces final : public AnswerPieces {
  public:
    using CellText = void (*)(std::string&, const HeatCell&, bool);
    HeatCellPieces(std::vector<HeatKeyCount> cells, CellText cell, std::string_view tail)
        : cells_(std::move(cells)), cell_(cell), tail_(tail) {}

    std::size_t Count() const override { return CellPieces() + 1; }

    void Append(std::size_t index, std::string& out) const override {
        if (index >= CellPieces()) {
            out += tail_;
            return;
        }
        const std::size_t end = std::min(cells_.size(), (index + 1) * kCellsPerPiece);
        for (std::size_t i = index * kCellsPerPiece; i < end; ++i) {
            cell_(out, HeatCellOf(cells_[i].key, cells_[i].count), i == 0);
        }
    }

  private:
    static constexpr std::size_t kCellsPerPiece = 1024;
    std::size_t CellPieces() const { return (cells_.size() + kCellsPerPiece - 1) / kCellsPerPiece; }
    std::vector<HeatKeyCount> cells_;
    CellText cell_;
    std::string_view tail_;
};

WebAnswer RangeJsonAnswer(const RouteRequest& r) {
    const RangeSnapshot snap = r.Snapshot({.theoretical = true, .owners = true});
    const StationStatus::Values status = r.Status();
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

// The hourly history, or with "?days=" the daily one; always of the plot since its clear.
WebAnswer HistoryAnswer(const RouteRequest& r) {
    if (r.query.days > 0) {
        const RangeSnapshot snap =
            TakeRangeSnapshot(r.sources, "all", r.nowUnix, {.days = r.query.days});
        return Json(BuildDailyHistoryJson(snap.days));
    }
    const RangeSnapshot snap = TakeRangeSnapshot(r.sources, "all", r.nowUnix, {.history = true});
    return Json(BuildHistoryJson(snap.history));
}

WebAnswer MapExportAnswer(const RouteRequest& r, bool kml) {
    const RangeSnapshot snap = r.Snapshot();
    const StationStatus::Values status = r.Status();
    const int band = LookupOption(r.params, "band").empty() ? kEveryBand : r.query.band;
    WebAnswer answer{200, kml ? "application/vnd.google-earth.kml+xml" : "application/geo+json",
                     kml ? BuildKml(snap.plot, status.siteLatitude, status.siteLongitude, band)
                         : BuildGeoJson(snap.plot, status.siteLatitude, status.siteLongitude, band),
                     true};
    answer.downloadName = std::string("drevanto-range-") + snap.window +
                          (band == kEveryBand ? std::string() : "-band" + std::to_string(band)) +
                          (kml ? ".kml" : ".geojson");
    return answer;
}

// The page before the cells; the cells and the rest follow in pieces.
WebAnswer MapPageAnswer(const RouteRequest& r) {
    RangeSnapshot snap = r.Snapshot({.theoretical = true, .owners = true, .heatmap = true});
    const StationStatus::Values status = r.Status();
    WebAnswer answer{200, kHtmlUtf8Type,
                     MapPageHead({.siteLatitude = status.siteLatitude,
                                  .siteLongitude = status.siteLongitude,
                                  .window = snap.window,
                                  .windowsAvailable = snap.windowsAvailable,
                                  .tilesUrl = r.sources.tilesUrl,
                                  .plot = snap.plot,
                                  .rings = snap.rings,
                                  .owners = snap.owners})};
    if (r.sources.receivers == nullptr) {
        answer.pieces = std::make_shared<HeatCellPieces>(std::move(snap.heatCells), &AppendMapCell,
                                                         MapPageTail());
        return answer;
    }
    // Every receiver's outline of the same window, and the union of those at one site.
    std::vector<ReceiverOutline> outlines;
    std::string chosen;
    for (const WebReceiver& receiver : r.sources.receivers->receivers) {
        if (receiver.sources.status == r.sources.status) chosen = receiver.name;
        const StationStatus::Values values = receiver.sources.status != nullptr
                                                 ? receiver.sources.status->Get()
                                                 : StationStatus::Values{};
        outlines.push_back({receiver.name, values.siteLatitude, values.siteLongitude,
                            TakeRangeSnapshot(receiver.sources, snap.window, r.nowUnix, {}).plot});
    }
    const std::size_t at = answer.body.find("<script src=\"/leaflet/leaflet.js\">");
    answer.body.insert(at == std::string::npos ? answer.body.size() : at,
                       ReceiverOutlinesHead(outlines, chosen));
    answer.pieces = std::make_shared<HeatCellPieces>(std::move(snap.heatCells), &AppendMapCell,
                                                     MapPageTailWithReceivers());
    return answer;
}

WebAnswer HeatmapAnswer(const RouteRequest& r) {
    RangeSnapshot snap = r.Snapshot({.heatmap = true});
    WebAnswer answer = Json(HeatmapJsonHead(snap.window));
    answer.pieces = std::make_shared<HeatCellPieces>(std::move(snap.heatCells),
                                                     &AppendHeatmapJsonCell, HeatmapJsonTail());
    return answer;
}

// A period of UTC days from the query's "from" and "to" (YYYY-MM-DD, both included); by default
// the 7 days ending today. The reason for a bad date or "from" after "to".
Result<DayPeriod> QualityPeriod(const RouteRequest& r) {
    const std::int64_t today = UtcDayOf(r.nowUnix);
    DayPeriod period{today - 6, today};
    for (const auto& [name, day] : {std::pair{"from", &period.from}, std::pair{"to", &period.to}}) {
        const std::string text = LookupOption(r.params, name);
        if (text.empty()) continue;
        const std::optional<std::int64_t> parsed = ParseUtcDay(text);
        if (!parsed) {
            return Result<DayPeriod>::Failed(std::string("Bad value \"") + text + "\" for " + name +
                                             ": use a UTC day as YYYY-MM-DD.");
        }
        *day = *parsed;
    }
    if (!LookupOption(r.params, "to").empty() && LookupOption(r.params, "from").empty())
        period.from = period.to - 6;
    if (period.from > period.to) {
        return Result<DayPeriod>::Failed("\"from\" (" + UtcDayText(period.from) +
                                         ") is after \"to\" (" + UtcDayText(period.to) + ").");
    }
    return Result<DayPeriod>::Ok(period);
}

// The quality of a period and the theoretical distance per band and sector (none loaded:
// `theory` stays unset).
struct PeriodQuality {
    QualityTable table;
    QualityAnalysis analysis;
    SectorTheory theory{};
    bool theoryLoaded = false;
};
PeriodQuality QualityOfPeriod(const RouteRequest& r, DayPeriod period) {
    PeriodQuality q;
    q.table = GatherQuality(r.sources, period.from, period.to);
    q.analysis = AnalyseQuality(q.table);
    const RangeSnapshot snap =
        TakeRangeSnapshot(r.sources, "all", r.nowUnix, {.theoretical = true});
    q.theoryLoaded = !snap.rings.empty();
    q.theory = TheoreticalPerSector(snap.rings);
    return q;
}

WebAnswer QualityAnswer(const RouteRequest& r, bool page) {
    const Result<DayPeriod> asked = QualityPeriod(r);
    if (!asked) return WebAnswer{400, kPlainTextType, asked.message + "\n"};
    const DayPeriod* period = &*asked.value;
    const PeriodQuality q = QualityOfPeriod(r, *period);
    const SectorTheory* theory = q.theoryLoaded ? &q.theory : nullptr;
    if (page) {
        return WebAnswer{
            200, kHtmlUtf8Type,
            BuildQualityPage(
                {.period = *period, .table = q.table, .analysis = q.analysis, .theory = theory})};
    }
    return Json(BuildQualityJson({.fromDay = period->from,
                                  .toDay = period->to,
                                  .table = q.table,
                                  .analysis = q.analysis,
                                  .theory = theory}));
}

// The operator's changes; a line that cannot be read is named once.
std::vector<QualityChange> NotedChanges(const WebSources& sources) {
    const QualityStore* store = sources.quality;
    if (store == nullptr || store->changesPath.empty()) return {};
    const std::optional<std::string> text = ReadFileBytes(store->changesPath, 1u << 20);
    if (!text) return {};
    ChangesText read = ReadChanges(*text);
    if (!read.unreadable.empty() && store->noteUnreadable && store->named != nullptr &&
        store->fileMutex != nullptr) {
        std::vector<std::string> fresh;
        {
            const std::lock_guard<std::mutex> lock(*store->fileMutex);
            for (const std::string& line : read.unreadable) {
                if (store->named->insert(line).second) fresh.push_back(line);
            }
        }
        for (const std::string& line : fresh) store->noteUnreadable(line);
    }
    return std::move(read.changes);
}

// Two receivers whose homes are within a hundredth of a degree stand at one site.
bool SameSite(const WebSources& a, const WebSources& b) {
    const StationStatus::Values sa =
        a.status != nullptr ? a.status->Get() : StationStatus::Values{};
    const StationStatus::Values sb =
        b.status != nullptr ? b.status->Get() : StationStatus::Values{};
    return std::fabs(sa.siteLatitude - sb.siteLatitude) < 0.01 &&
           std::fabs(sa.siteLongitude - sb.siteLongitude) < 0.01;
}

// One side of a comparison of a station with several receivers: "NAME:FROM..TO", "NAME:",
// "NAME" or "FROM..TO" (each part optional).
struct CompareSide {
    const WebSources* sources = nullptr;
    std::string name;
    std::string periodText;
};

// The sides' receivers and periods; an answer instead when a name is unknown or a period bad.
std::optional<WebAnswer> ReadCompareSides(const RouteRequest& r,
                                          std::array<CompareSide, 2>& sides) {
    const ReceiverDirectory* receivers = r.sources.receivers;
    for (std::size_t k = 0; k < 2; ++k) {
        CompareSide& side = sides[k];
        side.sources = &r.sources;
        side.periodText = LookupOption(r.params, k == 0 ? "a" : "b");
        if (receivers == nullptr) continue;
        const std::size_t colon = side.periodText.find(':');
        if (colon != std::string::npos) {
            side.name = side.periodText.substr(0, colon);
            side.periodText.erase(0, colon + 1);
        } else if (receivers->Find(side.periodText) != nullptr) {
            side.name = std::move(side.periodText);
            side.periodText.clear();
        }
        if (side.name.empty()) continue;
        const WebReceiver* receiver = receivers->Find(side.name);
        if (receiver == nullptr) {
            return WebAnswer{404, "text/plain; charset=utf-8", "No receiver of that name.\n"};
        }
        side.sources = &receiver->sources;
    }
    return std::nullopt;
}

WebAnswer CompareAnswer(const RouteRequest& r, bool page) {
    std::array<CompareSide, 2> sides;
    if (auto refusal = ReadCompareSides(r, sides)) return std::move(*refusal);
    const std::vector<QualityChange> changes = NotedChanges(*sides[1].sources);
    auto [a, b] = DefaultComparison(changes, UtcDayOf(r.nowUnix));
    const bool twoReceivers = sides[0].sources != sides[1].sources;
    if (twoReceivers) {
        // Two receivers compare one period: the last 14 days unless a side names its own.
        const std::int64_t today = UtcDayOf(r.nowUnix);
        a = b = DayPeriod{today - 13, today};
    }
    for (const auto& [side, period] : {std::pair{&sides[0], &a}, std::pair{&sides[1], &b}}) {
        if (side->periodText.empty()) continue;
        const Result<DayPeriod> parsed = ParseDayPeriod(side->periodText);
        if (!parsed) return WebAnswer{400, kPlainTextType, parsed.message + "\n"};
        *period = *parsed.value;
    }
    if (twoReceivers) {
        // A side without a period of its own takes the other's.
        if (sides[0].periodText.empty() && !sides[1].periodText.empty()) a = b;
        if (sides[1].periodText.empty() && !sides[0].periodText.empty()) b = a;
    }
    const QualityAnalysis before =
        AnalyseQuality(GatherQuality(*sides[0].sources, a.from, a.to, false));
    const QualityAnalysis after =
        AnalyseQuality(GatherQuality(*sides[1].sources, b.from, b.to, false));
    const QualityComparison comparison = CompareQuality(before, after);
    const std::vector<std::string> summary = ComparisonSummary(comparison);
    const CompareInput input{a, b, comparison, summary, changes};
    if (!twoReceivers) {
        if (page) return WebAnswer{200, kHtmlUtf8Type, BuildComparePage(input)};
        return Json(BuildCompareJson(input));
    }
    const std::string& aName =
        sides[0].name.empty() ? r.sources.receivers->receivers.front().name : sides[0].name;
    const std::string& bName =
        sides[1].name.empty() ? r.sources.receivers->receivers.front().name : sides[1].name;
    const ReceiverComparison receivers{aName, bName,
                                       SameSite(*sides[0].sources, *sides[1].sources)};
    if (page) {
        return WebAnswer{200, kHtmlUtf8Type,
                         WithReceiverComparison(BuildComparePage(input), comparison, receivers)};
    }
    return Json(WithReceiverComparisonJson(BuildCompareJson(input), comparison, receivers));
}

// Of the plot since its clear, whatever the query.
MetricsInput MetricsOf(const RouteRequest& r) {
    const RangeSnapshot snap = TakeRangeSnapshot(r.sources, "all", r.nowUnix, {});
    MetricsInput input;
    input.status = r.Status();
    for (int b = 0; b < kBandChoices; ++b) {
        input.farthestNm[static_cast<std::size_t>(b)] = BandMaxNm(snap.plot, b);
    }
    input.flights = ListedAircraftCount(r.sources.table, r.nowUnix);
    input.webRequests = r.requestsServed;
    if (r.sources.quality != nullptr) {
        const std::int64_t today = UtcDayOf(r.nowUnix);
        const QualityAnalysis analysis =
            AnalyseQuality(GatherQuality(r.sources, today - 6, today, false));
        for (int b = 0; b < kQualityBands; ++b)
            input.reliableNm[static_cast<std::size_t>(b)] = MedianReliableRange(analysis, b);
    }
    return input;
}

WebAnswer MetricsAnswer(const RouteRequest& r) {
    if (r.sources.receivers == nullptr) {
        return WebAnswer{200, kMetricsType, BuildMetricsText(MetricsOf(r))};
    }
    std::vector<ReceiverMetrics> receivers;
    for (const WebReceiver& receiver : r.sources.receivers->receivers) {
        const RouteRequest one{receiver.sources, r.query,   r.params,
                               r.clock,          r.nowUnix, r.requestsServed};
        receivers.push_back({receiver.name, MetricsOf(one)});
    }
    return WebAnswer{200, kMetricsType, BuildReceiverMetricsText(receivers)};
}

WebAnswer ReceiversAnswer(const RouteRequest& r) {
    std::vector<ReceiverSummary> list;
    for (const WebReceiver& receiver : r.sources.receivers->receivers) {
        const RangeSnapshot snap = TakeRangeSnapshot(receiver.sources, "all", r.nowUnix, {});
        const StationStatus::Values status = receiver.sources.status != nullptr
                                                 ? receiver.sources.status->Get()
                                                 : StationStatus::Values{};
        list.push_back({.name = receiver.name,
                        .homeLatitude = status.siteLatitude,
                        .homeLongitude = status.siteLongitude,
                        .feed = !status.feedTextOk     ? "wrong feed"
                                : status.feedConnected ? "connected"
                                                       : "not connected",
                        .linesPerSecond = status.linesPerSecond,
                        .farthestNm = BandMaxNm(snap.plot, kAllBand)});
    }
    return Json(BuildReceiversJson(list));
}

// The SVG alone, or the page around it with the history charts and the station's figures.
WebAnswer RangePictureAnswer(const RouteRequest& r, bool page) {
    const RangeSnapshot snap = r.Snapshot(
        {.history = page, .theoretical = true, .owners = true, .days = page ? kHistoryDays : 0});
    if (!page) {
        return WebAnswer{200, kSvgType,
                         BuildRangeSvg({.plot = snap.plot,
                                        .band = r.query.band,
                                        .rangeNm = r.query.rangeNm,
                                        .rings = snap.rings,
                                        .owners = snap.owners})};
    }
    return WebAnswer{200, kHtmlUtf8Type,
                     BuildRangePage({.plot = snap.plot,
                                     .band = r.query.band,
                                     .rangeNm = r.query.rangeNm,
                                     .window = snap.window,
                                     .windowsAvailable = snap.windowsAvailable,
                                     .rings = snap.rings,
                                     .max = snap.max,
                                     .maxModeS = snap.maxModeS,
                                     .status = r.Status(),
                                     .history = snap.history,
                                     .days = snap.days,
                                     .owners = snap.owners,
                                     .changes = NotedChanges(r.sources)})};
}

}  // namespace

namespace {

WebAnswer ReceiverJsonAnswer(const RouteRequest& r) {
    const StationStatus::Values status = r.Status();
    return Json(BuildReceiverJson(status.version, status.siteLatitude, status.siteLongitude));
}

WebAnswer ReceiverListAnswer(const RouteRequest& r) {
    if (r.sources.receivers == nullptr) return WebAnswer{404, kPlainTextType, "Not found\n"};
    return ReceiversAnswer(r);
}

constexpr RangeWindowChoice kWhole = RangeWindowChoice::SinceClear;

const RangeRoute kRangeRoutes[] = {
    {"/range", WebRoute::RangePage,
     [](const RouteRequest& r) { return RangePictureAnswer(r, true); }, true, kWhole},
    {"/range.svg", WebRoute::RangeSvg,
     [](const RouteRequest& r) { return RangePictureAnswer(r, false); }, true, kWhole},
    {"/data/receiver.json", WebRoute::ReceiverJson, ReceiverJsonAnswer, false, kWhole},
    // readsb's outline is the last 24 hours.
    {"/data/outline.json", WebRoute::OutlineJson,
     [](const RouteRequest& r) { return Json(BuildOutlineJson(r.Snapshot().plot)); }, true,
     RangeWindowChoice::Last24Hours},
    {"/data/range.json", WebRoute::RangeJson, RangeJsonAnswer, true, kWhole},
    {"/data/aircraft.json", WebRoute::AircraftJson,
     [](const RouteRequest& r) {
         return Json(BuildAircraftJson(r.sources.table, r.clock.UnixNowWithFraction(),
                                       r.Status().linesReceived));
     },
     false, kWhole},
    {"/data/history.json", WebRoute::HistoryJson, HistoryAnswer, true, kWhole},
    {"/metrics", WebRoute::Metrics, MetricsAnswer, false, kWhole},
    {"/range.kml", WebRoute::RangeKml,
     [](const RouteRequest& r) { return MapExportAnswer(r, true); }, true, kWhole},
    {"/range.geojson", WebRoute::RangeGeoJson,
     [](const RouteRequest& r) { return MapExportAnswer(r, false); }, true, kWhole},
    {"/data/heatmap.json", WebRoute::HeatmapJson, HeatmapAnswer, true, kWhole},
    {"/data/quality.json", WebRoute::QualityJson,
     [](const RouteRequest& r) { return QualityAnswer(r, false); }, true, kWhole},
    {"/data/compare.json", WebRoute::CompareJson,
     [](const RouteRequest& r) { return CompareAnswer(r, false); }, true, kWhole},
    {"/quality", WebRoute::QualityPage,
     [](const RouteRequest& r) { return QualityAnswer(r, true); }, true, kWhole},
    {"/compare", WebRoute::ComparePage,
     [](const RouteRequest& r) { return CompareAnswer(r, true); }, true, kWhole},
    {"/map", WebRoute::MapPage, MapPageAnswer, true, kWhole},
    {"/data/receivers.json", WebRoute::ReceiverList, ReceiverListAnswer, true, kWhole},
};

}  // namespace

std::span<const RangeRoute> RangeRoutes() {
    return kRangeRoutes;
}

const RangeRoute* RangeRouteOf(WebRoute route) {
    for (const RangeRoute& row : kRangeRoutes) {
        if (row.route == route) return &row;
    }
    return nullptr;
}

}  // namespace drevanto
