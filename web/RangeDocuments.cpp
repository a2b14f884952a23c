#include "RangeDocuments.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <utility>

#include "Number.h"
#include "NumberFormat.h"
#include "SlotSnapshot.h"
#include "StatusPage.h"
#include "TimeText.h"

namespace drevanto {
namespace {

using nlohmann::json;

// Documents are served as UTF-8; feed texts that are not valid UTF-8 have their bad bytes
// replaced rather than failing the answer.
std::string Dump(const json& document) {
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The value rounded to `decimals` with the program's one rounding rule (half away from zero on
// the 18-digit decimal text), as a double.
double Rounded(double value, int decimals) {
    const std::string text(TrimControls(FormatFixed(value, 0, decimals)));
    double result = value;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

bool HoldsData(const RangeEntry& entry) {
    return entry.distanceNm > 0.0;
}

// A flag of the feed is set when it reads "1" or "-1" (feeds write -1 for true).
bool FlagSet(std::string_view flag) {
    return flag == "1" || flag == "-1";
}

// A number as the feed wrote it: whole numbers stay integers in the document.
std::optional<json> FeedNumber(std::string_view text, bool wholeAsInteger) {
    const auto value = ScanDecimal(text, '.');
    if (!value || !std::isfinite(*value)) return std::nullopt;
    if (wholeAsInteger && std::trunc(*value) == *value && std::fabs(*value) < 9.0e15) {
        return json(static_cast<std::int64_t>(*value));
    }
    return json(*value);
}

// Seconds from a stored time text to now; nothing when the text is no whole number.
std::optional<std::int64_t> SecondsSince(const std::string& timeText, std::int64_t nowUnix) {
    const auto then = ParseWholeNumber64(timeText);
    if (!then) return std::nullopt;
    // Wrapping subtraction: a nonsense time must not be undefined behaviour.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(nowUnix) -
                                     static_cast<std::uint64_t>(*then));
}

json AircraftObject(const TFlight& slot, std::int64_t nowUnix) {
    json a = json::object();
    if (!slot.modeS.empty()) {
        std::string hex = slot.modeS;
        for (char& c : hex) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        a["hex"] = hex;
    }
    if (const std::string_view flight = TrimControls(slot.flight); !flight.empty()) {
        a["flight"] = flight;
    }
    if (FlagSet(slot.onGround)) {
        a["alt_baro"] = "ground";
    } else if (auto alt = FeedNumber(slot.altitude, true)) {
        a["alt_baro"] = *alt;
    }
    if (auto gs = FeedNumber(slot.groundSpeed, false)) a["gs"] = *gs;
    if (auto track = FeedNumber(slot.track, false)) a["track"] = *track;
    if (auto rate = FeedNumber(slot.verticalRate, true)) a["baro_rate"] = *rate;
    if (!slot.squawk.empty()) a["squawk"] = slot.squawk;
    if (auto lat = FeedNumber(slot.latitude, false)) a["lat"] = *lat;
    if (auto lon = FeedNumber(slot.longitude, false)) a["lon"] = *lon;
    if (const auto seen = SecondsSince(slot.lastSeen, nowUnix)) a["seen"] = *seen;
    if (const auto seen = SecondsSince(slot.lastPositionSeen, nowUnix)) a["seen_pos"] = *seen;
    a["messages"] = slot.messages;
    a["type"] = "other";
    if (!slot.emergency.empty()) a["emergency"] = FlagSet(slot.emergency) ? "general" : "none";
    if (!slot.alert.empty()) a["alert"] = FlagSet(slot.alert) ? 1 : 0;
    if (!slot.spi.empty()) a["spi"] = FlagSet(slot.spi) ? 1 : 0;
    return a;
}

// SVG numbers: two decimals are far below a pixel.
void AppendCoordinate(std::string& out, double value) {
    out += TrimControls(FormatFixed(value, 0, 2));
}

constexpr double kSvgSize = 720.0;
constexpr double kCentre = kSvgSize / 2.0;

// The pixel offset of a distance at a degree: east and north as the radar display computes
// them.
void AppendPolarPoint(std::string& out, int degree, double nm, double pixelsPerNm) {
    if (!std::isfinite(nm)) nm = 0.0;  // a damaged plot file is drawn at the centre there
    const double a = degree * std::numbers::pi / 180.0;
    AppendCoordinate(out, kCentre + nm * std::sin(a) * pixelsPerNm);
    out += ',';
    AppendCoordinate(out, kCentre - nm * std::cos(a) * pixelsPerNm);
    out += ' ';
}

void AppendSvgBody(std::string& out, const RangeSvgInput& input) {
    const int range = input.rangeNm > 0 ? input.rangeNm : 240;
    const double pixelsPerNm = kCentre / range;
    out += "<rect x=\"0\" y=\"0\" width=\"720\" height=\"720\" fill=\"#008000\"/>";
    out += "<g stroke=\"#808080\" stroke-width=\"1\" fill=\"none\">";
    for (int k = 1; k <= 6; ++k) {
        out += "<circle cx=\"360\" cy=\"360\" r=\"";
        AppendCoordinate(out, 60.0 * k * pixelsPerNm);
        out += "\"/>";
    }
    out +=
        "<line x1=\"0\" y1=\"0\" x2=\"720\" y2=\"720\"/>"
        "<line x1=\"0\" y1=\"720\" x2=\"720\" y2=\"0\"/>"
        "<line x1=\"0\" y1=\"360\" x2=\"720\" y2=\"360\"/>"
        "<line x1=\"360\" y1=\"0\" x2=\"360\" y2=\"720\"/></g>";
    out += "<g fill=\"#D0D0D0\" font-family=\"sans-serif\" font-size=\"14\">";
    for (int k = 1; k <= 6; ++k) {
        const double radius = 60.0 * k * pixelsPerNm;
        if (radius > kCentre) break;  // only rings inside the picture are labelled
        out += "<text x=\"364\" y=\"";
        AppendCoordinate(out, kCentre - radius + 16);
        out += "\">" + std::to_string(60 * k) + " NM</text>";
    }
    out += "</g>";
    for (const RingOutline& ring : input.rings) {
        std::string points;
        int corners = 0;
        for (int d = 0; d < kDegrees; ++d) {
            const double nm = ring.nm[static_cast<std::size_t>(d)];
            if (nm <= 0.0) continue;
            AppendPolarPoint(points, d, nm, pixelsPerNm);
            ++corners;
        }
        if (corners < 2) continue;
        if (!points.empty()) points.pop_back();
        out +=
            "<polygon class=\"theoretical\" fill=\"none\" stroke=\"#FFFFFF\" "
            "stroke-width=\"1.5\" stroke-dasharray=\"8 6\" points=\"" +
            points + "\"><title>theoretical " + std::to_string(ring.altFt) +
            " ft</title></polygon>";
    }
    const int band = input.band >= 0 && input.band <= kAllBand ? input.band : kAllBand;
    std::string points;
    for (int d = 0; d < kDegrees; ++d) {
        AppendPolarPoint(points, d, EntryOf(input.plot, band, d).distanceNm, pixelsPerNm);
    }
    points.pop_back();
    out += "<polygon class=\"outline\" fill=\"none\" stroke-width=\"2\" stroke=\"";
    out += band == kAllBand ? "#FFFF00" : "#00FF00";
    out += "\" points=\"" + points + "\"/>";
    out +=
        "<text x=\"8\" y=\"706\" fill=\"#D0D0D0\" font-family=\"sans-serif\" "
        "font-size=\"14\">";
    AppendHtmlEscaped(out, BandLabel(band));
    out += ", range " + std::to_string(range) + " NM</text>";
}

std::string FormatUnixTime(std::int64_t unixSeconds) {
    if (unixSeconds <= 0) return "never";
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;
    const DateTime t = UtcDateTimeFromTicks(kUnixEpochTicks + unixSeconds * kTicksPerSecond);
    return FormatZeroPadded(t.year, 4) + "-" + FormatZeroPadded(t.month, 2) + "-" +
           FormatZeroPadded(t.day, 2) + " " + FormatZeroPadded(t.hour, 2) + ":" +
           FormatZeroPadded(t.minute, 2) + ":" + FormatZeroPadded(t.second, 2) + " UTC";
}

void AppendRow(std::string& out, std::string_view name, std::string_view value) {
    out += "<tr><th>";
    AppendHtmlEscaped(out, name);
    out += "</th><td>";
    AppendHtmlEscaped(out, value);
    out += "</td></tr>";
}

void AppendOption(std::string& out, std::string_view value, std::string_view text, bool selected) {
    out += "<option value=\"";
    AppendHtmlEscaped(out, value);
    out += selected ? "\" selected>" : "\">";
    AppendHtmlEscaped(out, text);
    out += "</option>";
}

std::string Fixed(double value, int decimals) {
    return std::string(TrimControls(FormatFixed(value, 0, decimals)));
}

// Bars of the "all" band's farthest distance per hour, oldest at the left.
void AppendHistoryChart(std::string& out, std::span<const HistoryHour> hours) {
    double top = 0.0;
    for (const HistoryHour& h : hours) top = std::max(top, h.nm[kAllBand]);
    const double ceiling = top > 0.0 ? std::ceil(top / 60.0) * 60.0 : 60.0;
    constexpr double kWidth = 720.0;
    constexpr double kHeight = 160.0;
    constexpr double kPlotTop = 16.0;
    constexpr double kPlotHeight = kHeight - kPlotTop - 20.0;
    const double barWidth = kWidth / static_cast<double>(hours.size());
    out +=
        "<svg class=\"history\" xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" "
        "height=\"160\" viewBox=\"0 0 720 160\" role=\"img\">";
    out += "<rect x=\"0\" y=\"0\" width=\"720\" height=\"160\" fill=\"#004000\"/>";
    out += "<g fill=\"#FFFF00\">";
    for (std::size_t i = 0; i < hours.size(); ++i) {
        const double nm = hours[i].nm[kAllBand];
        if (nm <= 0.0) continue;
        const double height = nm / ceiling * kPlotHeight;
        out += "<rect x=\"";
        AppendCoordinate(out, static_cast<double>(i) * barWidth);
        out += "\" y=\"";
        AppendCoordinate(out, kPlotTop + kPlotHeight - height);
        out += "\" width=\"";
        AppendCoordinate(out, std::max(barWidth - 1.0, 1.0));
        out += "\" height=\"";
        AppendCoordinate(out, height);
        out += "\"/>";
    }
    out += "</g><g fill=\"#D0D0D0\" font-family=\"sans-serif\" font-size=\"12\">";
    out += "<text x=\"4\" y=\"12\">" + Fixed(ceiling, 0) + " NM</text>";
    if (!hours.empty()) {
        out += "<text x=\"4\" y=\"154\">";
        AppendHtmlEscaped(out, FormatUnixTime(hours.front().startUnix));
        out += "</text><text x=\"716\" y=\"154\" text-anchor=\"end\">";
        AppendHtmlEscaped(out, FormatUnixTime(hours.back().startUnix));
        out += "</text>";
    }
    out += "</g></svg>";
}

}  // namespace

std::string BuildReceiverJson(std::string_view version, double siteLatitude, double siteLongitude) {
    json doc = json::object();
    doc["version"] = version;
    doc["refresh"] = 1000;
    doc["lat"] = siteLatitude;
    doc["lon"] = siteLongitude;
    doc["outlineJson"] = true;
    return Dump(doc);
}

std::string BuildOutlineJson(const RangePlot& plot) {
    json points = json::array();
    for (int d = 0; d < kDegrees; ++d) {
        const BandEntry all = FarthestOfBands(plot, d);
        if (all.band < 0) continue;  // no data at this degree
        points.push_back(json::array({Rounded(all.entry.latitude, 4),
                                      Rounded(all.entry.longitude, 4), BandFloorFeet(all.band)}));
    }
    json doc;
    doc["actualRange"]["last24h"]["points"] = std::move(points);
    return Dump(doc);
}

std::string BuildRangeJson(const RangeJsonInput& input) {
    json doc = json::object();
    doc["site"] = {{"lat", input.siteLatitude}, {"lon", input.siteLongitude}};
    doc["updated"] = input.updatedUnix;
    doc["window"] = input.window;
    doc["rejected"] = input.rejected;
    json bands = json::array();
    for (int b = 0; b < kBandChoices; ++b) {
        json degrees = json::array();
        for (int d = 0; d < kDegrees; ++d) {
            const RangeEntry e = EntryOf(input.plot, b, d);
            if (!HoldsData(e)) {
                degrees.push_back(nullptr);
            } else {
                degrees.push_back(
                    {{"nm", e.distanceNm}, {"lat", e.latitude}, {"lon", e.longitude}});
            }
        }
        bands.push_back({{"band", b}, {"label", BandLabel(b)}, {"degrees", std::move(degrees)}});
    }
    doc["bands"] = std::move(bands);
    std::string hex = input.maxModeS;
    for (char& c : hex) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    doc["max"] = {{"nm", input.max.distanceNm}, {"course", input.max.course},
                  {"lat", input.max.latitude},  {"lon", input.max.longitude},
                  {"alt", input.max.altitude},  {"hex", hex}};
    json theoretical = json::array();
    for (const TheoreticalShareRow& row : input.theoretical) {
        theoretical.push_back({{"altFt", row.altFt}, {"band", row.band}, {"share", row.share}});
    }
    doc["theoretical"] = std::move(theoretical);
    return Dump(doc);
}

bool ListedInAircraftJson(const TFlight& slot, std::int64_t nowUnix) {
    constexpr std::int64_t kMessageWithin = 30;
    constexpr std::int64_t kPositionWithin = 60;
    const auto seen = SecondsSince(slot.lastSeen, nowUnix);
    if (seen && *seen <= kMessageWithin) return true;
    const auto seenPosition = SecondsSince(slot.lastPositionSeen, nowUnix);
    return seenPosition && *seenPosition <= kPositionWithin;
}

int ListedAircraftCount(const FlightTable& table, std::int64_t nowUnix) {
    int count = 0;
    ForEachOccupiedSlot(table, [&](int, const TFlight& slot) {
        if (ListedInAircraftJson(slot, nowUnix)) ++count;
        return true;
    });
    return count;
}

std::string BuildAircraftJson(const FlightTable& table, double now, std::int64_t messages) {
    const double tenths = std::floor(now * 10.0);
    const auto nowUnix = static_cast<std::int64_t>(std::floor(tenths / 10.0));
    json aircraft = json::array();
    ForEachOccupiedSlot(table, [&](int, const TFlight& slot) {
        if (ListedInAircraftJson(slot, nowUnix)) aircraft.push_back(AircraftObject(slot, nowUnix));
        return true;
    });
    json doc = json::object();
    doc["now"] = tenths / 10.0;
    doc["messages"] = messages;
    doc["aircraft"] = std::move(aircraft);
    return Dump(doc);
}

std::string BuildHistoryJson(std::span<const HistoryHour> hours) {
    json list = json::array();
    for (const HistoryHour& h : hours) {
        list.push_back({{"start", h.startUnix}, {"nm", h.nm}, {"positions", h.positions}});
    }
    json doc = json::object();
    doc["hours"] = std::move(list);
    return Dump(doc);
}

std::string BuildMetricsText(const MetricsInput& input) {
    prometheus::Registry registry;
    const auto counter = [&](const std::string& name, const std::string& help, double value) {
        prometheus::BuildCounter().Name(name).Help(help).Register(registry).Add({}).Increment(
            value);
    };
    const auto gauge = [&](const std::string& name, const std::string& help,
                           const prometheus::Labels& labels, double value) {
        auto& family = prometheus::BuildGauge().Name(name).Help(help).Register(registry);
        family.Add(labels).Set(value);
        return &family;
    };
    const StationStatus::Values& s = input.status;
    counter("drevanto_lines_received_total", "Feed lines received.",
            static_cast<double>(s.linesReceived));
    counter("drevanto_positions_entered_total", "Positions entered into the range plot.",
            static_cast<double>(s.positionsEntered));
    counter("drevanto_positions_ignored_total", "Positions ignored beyond the filter range.",
            static_cast<double>(s.ignoredPositions));
    counter("drevanto_positions_rejected_total",
            "Positions kept out of the range plot as implausible.",
            static_cast<double>(s.rejectedPositions));
    auto& farthest = prometheus::BuildGauge()
                         .Name("drevanto_range_farthest_nm")
                         .Help("Farthest distance in the range plot per altitude band.")
                         .Register(registry);
    for (int b = 0; b < kBandChoices; ++b) {
        farthest.Add({{"band", b == kAllBand ? std::string("all") : std::to_string(b)}})
            .Set(input.farthestNm[static_cast<std::size_t>(b)]);
    }
    gauge("drevanto_flights", "Aircraft listed in aircraft.json.", {}, input.flights);
    gauge("drevanto_feed_connected", "1 while the feed is connected.", {},
          s.feedConnected ? 1.0 : 0.0);
    gauge("drevanto_plausibility_gate", "1 while implausible positions are rejected.", {},
          s.plausibilityGateOn ? 1.0 : 0.0);
    gauge("drevanto_info", "The program version.", {{"version", s.version}}, 1.0);
    counter("drevanto_web_requests_total", "Web requests served.",
            static_cast<double>(input.webRequests));
    auto& dropped = prometheus::BuildCounter()
                        .Name("drevanto_feed_lines_dropped_total")
                        .Help("Feed lines dropped by the intake, by reason.")
                        .Register(registry);
    for (const auto& [reason, count] :
         {std::pair{"too_short", s.linesTooShort}, std::pair{"too_long", s.linesTooLong},
          std::pair{"unknown_kind", s.linesUnknownKind}, std::pair{"not_text", s.linesNotText}}) {
        dropped.Add({{"reason", reason}}).Increment(static_cast<double>(count));
    }
    gauge("drevanto_feed_text_ok",
          "0 once received feed data carried no SBS-1 text line for a while (the wrong port).", {},
          s.feedTextOk ? 1.0 : 0.0);
    return prometheus::TextSerializer().Serialize(registry.Collect());
}

std::string BuildRangeSvg(const RangeSvgInput& input) {
    std::string out;
    out.reserve(24 * 1024);
    out +=
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"720\" "
        "viewBox=\"0 0 720 720\" role=\"img\">";
    AppendSvgBody(out, input);
    out += "</svg>";
    return out;
}

std::string BuildRangePage(const RangePageInput& input) {
    std::string out;
    out.reserve(48 * 1024);
    out +=
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"refresh\" content=\"" +
        std::to_string(input.refreshSeconds) +
        "\"><title>Drevanto range</title><style>"
        "body{font-family:sans-serif;background:#1c1c1c;color:#e0e0e0;margin:16px}"
        "h1{font-size:20px;margin:0 0 8px}h2{font-size:16px;margin:16px 0 6px}"
        "form{margin:0 0 10px}select,button{margin-right:10px}"
        ".columns{display:flex;flex-wrap:wrap;gap:20px;align-items:flex-start}"
        "table{border-collapse:collapse}th{text-align:left;padding:2px 12px 2px 0;"
        "font-weight:normal;color:#a0a0a0}td{padding:2px 0}"
        "</style></head><body><h1>Drevanto range plot</h1>";
    out += "<form method=\"get\" action=\"/range\"><label>Band <select name=\"band\">";
    for (int b = 0; b < kBandChoices; ++b) {
        AppendOption(out, b == kAllBand ? "all" : std::to_string(b), BandLabel(b), b == input.band);
    }
    out += "</select></label><label>Range <select name=\"range\">";
    for (int nm = 60; nm <= 360; nm += 60) {
        AppendOption(out, std::to_string(nm), std::to_string(nm) + " NM", nm == input.rangeNm);
    }
    out += "</select></label><label>Window <select name=\"window\">";
    AppendOption(out, "all", "Since last clear", input.window == "all");
    if (input.windowsAvailable) {
        AppendOption(out, "24h", "Last 24 hours", input.window == "24h");
        AppendOption(out, "7d", "Last 7 days", input.window == "7d");
    }
    out += "</select></label><button type=\"submit\">Show</button></form>";

    out += "<div class=\"columns\"><div>";
    out +=
        "<svg class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" "
        "height=\"720\" viewBox=\"0 0 720 720\" role=\"img\">";
    AppendSvgBody(out, RangeSvgInput{.plot = input.plot,
                                     .band = input.band,
                                     .rangeNm = input.rangeNm,
                                     .rings = input.rings});
    out += "</svg></div><div><h2>Max distance</h2><table>";
    const MaxDistanceRecord& max = input.max;
    AppendRow(out, "Mode-S ID", input.maxModeS.empty() ? "-" : input.maxModeS);
    AppendRow(out, "Position", Fixed(max.latitude, 4) + ", " + Fixed(max.longitude, 4));
    AppendRow(out, "Altitude", Fixed(max.altitude, 0) + " ft");
    AppendRow(out, "Distance", Fixed(max.distanceNm, 1) + " NM");
    AppendRow(out, "Course", Fixed(max.course, 1) + "\xC2\xB0");
    out += "</table><h2>Station</h2><table>";
    const StationStatus::Values& s = input.status;
    AppendRow(out, "Site", Fixed(s.siteLatitude, 4) + ", " + Fixed(s.siteLongitude, 4));
    AppendRow(out, "Last change", FormatUnixTime(s.lastPlotChangeUnix));
    AppendRow(out, "Feed", s.feedConnected ? "connected" : "not connected");
    if (!s.feedWarning.empty()) AppendRow(out, "Feed warning", s.feedWarning);
    AppendRow(out, "Lines received", std::to_string(s.linesReceived));
    AppendRow(out, "Positions entered", std::to_string(s.positionsEntered));
    AppendRow(out, "Ignored positions", std::to_string(s.ignoredPositions));
    AppendRow(out, "Rejected positions", std::to_string(s.rejectedPositions));
    AppendRow(out, "Plausibility gate", s.plausibilityGateOn ? "on" : "off");
    AppendRow(out, "Version", s.version);
    out += "</table>";
    if (!input.rings.empty()) {
        out += "<h2>Theoretical range (dashed)</h2><table>";
        for (const RingOutline& ring : input.rings) {
            AppendRow(out, "Ring", std::to_string(ring.altFt) + " ft");
        }
        out += "</table>";
    }
    out += "</div></div>";
    if (!input.history.empty()) {
        out += "<h2>Farthest distance per hour, all bands</h2>";
        AppendHistoryChart(out, input.history);
    }
    out += "</body></html>";
    return out;
}

}  // namespace drevanto
