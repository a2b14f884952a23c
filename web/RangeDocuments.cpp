// SPDX-License-Identifier: GPL-3.0-or-later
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

std::string Fixed(double value, int decimals) {
    return std::string(TrimControls(FormatFixed(value, 0, decimals)));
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

std::string Colour(int band) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint32_t rgb = BandColourRgb(band);
    std::string out = "#";
    for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xFu];
    return out;
}

std::string FormatUnixTime(std::int64_t unixSeconds);

std::string OwnerText(const RangeOwner* owner) {
    if (owner == nullptr) return "";
    return ", " + (owner->hex.empty() ? std::string("no ident") : owner->hex) + ", " +
           FormatUnixTime(owner->time);
}

void AppendSvgBody(std::string& out, const RangeSvgInput& input) {
    const int band = input.band >= 0 && input.band <= kAllBand ? input.band : kAllBand;
    const int range = input.rangeNm > 0 ? input.rangeNm : AutoRangeNm(input.plot, band);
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
    out +=
        "</g><g class=\"compass\" fill=\"#FFFFFF\" font-family=\"sans-serif\" "
        "font-size=\"20\" font-weight=\"bold\" text-anchor=\"middle\">"
        "<text x=\"340\" y=\"22\">N</text><text x=\"706\" y=\"350\">E</text>"
        "<text x=\"340\" y=\"712\">S</text><text x=\"14\" y=\"350\">W</text></g>";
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
    // The outline: runs of neighbouring degrees with data, joined around north; a degree
    // without data is a gap.
    const auto holds = [&](int d) {
        const double nm = EntryOf(input.plot, band, (d + kDegrees) % kDegrees).distanceNm;
        return nm > 0.0 && std::isfinite(nm);
    };
    int start = 0;
    while (start < kDegrees && holds(start)) ++start;  // a degree without data, if any
    const std::string colour = Colour(band);
    out += "<g class=\"outline\" fill=\"none\" stroke-width=\"2\" stroke=\"" + colour + "\">";
    if (start == kDegrees) {
        std::string points;
        for (int d = 0; d < kDegrees; ++d) {
            AppendPolarPoint(points, d, EntryOf(input.plot, band, d).distanceNm, pixelsPerNm);
        }
        points.pop_back();
        out += "<polygon points=\"" + points + "\"/>";
    } else {
        std::string points;
        int corners = 0;
        const auto flush = [&] {
            if (corners >= 2) {
                points.pop_back();
                out += "<polyline points=\"" + points + "\"/>";
            }
            points.clear();
            corners = 0;
        };
        for (int k = 1; k <= kDegrees; ++k) {
            const int d = (start + k) % kDegrees;
            if (!holds(d)) {
                flush();
                continue;
            }
            AppendPolarPoint(points, d, EntryOf(input.plot, band, d).distanceNm, pixelsPerNm);
            ++corners;
        }
        flush();
    }
    out += "</g><g class=\"points\" fill=\"" + colour + "\">";
    for (int d = 0; d < kDegrees; ++d) {
        if (!holds(d)) continue;
        const double nm = EntryOf(input.plot, band, d).distanceNm;
        const double a = d * std::numbers::pi / 180.0;
        out += "<circle r=\"3\" cx=\"";
        AppendCoordinate(out, kCentre + nm * std::sin(a) * pixelsPerNm);
        out += "\" cy=\"";
        AppendCoordinate(out, kCentre - nm * std::cos(a) * pixelsPerNm);
        out += "\"><title>";
        AppendHtmlEscaped(out, std::to_string(d) + "\xC2\xB0: " + Fixed(nm, 1) + " NM" +
                                   OwnerText(OwnerOf(input.owners, input.plot, band, d)));
        out += "</title></circle>";
    }
    out += "</g>";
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

// Bars of one band's farthest distance per hour or day, oldest at the left.
template <typename Period>
void AppendHistoryChart(std::string& out, std::span<const Period> periods, int band,
                        const char* cssClass) {
    const auto b = static_cast<std::size_t>(band >= 0 && band <= kAllBand ? band : kAllBand);
    double top = 0.0;
    for (const Period& h : periods) top = std::max(top, h.nm[b]);
    const double ceiling = top > 0.0 ? std::ceil(top / 60.0) * 60.0 : 60.0;
    constexpr double kWidth = 720.0;
    constexpr double kHeight = 160.0;
    constexpr double kPlotTop = 16.0;
    constexpr double kPlotHeight = kHeight - kPlotTop - 20.0;
    const double barWidth = kWidth / static_cast<double>(periods.size());
    out += "<svg class=\"";
    out += cssClass;
    out +=
        "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 720 160\" role=\"img\" "
        "style=\"width:100%;max-width:720px;height:auto\">";
    out += "<rect x=\"0\" y=\"0\" width=\"720\" height=\"160\" fill=\"#004000\"/>";
    out += "<g fill=\"" + Colour(static_cast<int>(b)) + "\">";
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const double nm = periods[i].nm[b];
        if (!(nm > 0.0)) continue;
        const double height = nm / ceiling * kPlotHeight;
        out += "<rect x=\"";
        AppendCoordinate(out, static_cast<double>(i) * barWidth);
        out += "\" y=\"";
        AppendCoordinate(out, kPlotTop + kPlotHeight - height);
        out += "\" width=\"";
        AppendCoordinate(out, std::max(barWidth - 1.0, 1.0));
        out += "\" height=\"";
        AppendCoordinate(out, height);
        out += "\"><title>";
        AppendHtmlEscaped(out, FormatUnixTime(periods[i].startUnix) + ": " + Fixed(nm, 1) +
                                   " NM, " + std::to_string(periods[i].positions) + " positions");
        out += "</title></rect>";
    }
    out += "</g><g fill=\"#D0D0D0\" font-family=\"sans-serif\" font-size=\"12\">";
    out += "<text x=\"4\" y=\"12\">" + Fixed(ceiling, 0) + " NM</text>";
    if (!periods.empty()) {
        out += "<text x=\"4\" y=\"154\">";
        AppendHtmlEscaped(out, FormatUnixTime(periods.front().startUnix));
        out += "</text><text x=\"716\" y=\"154\" text-anchor=\"end\">";
        AppendHtmlEscaped(out, FormatUnixTime(periods.back().startUnix));
        out += "</text>";
    }
    out += "</g></svg>";
}

// JSON placed inside a <script> element: "</" cannot end the element early.
std::string ScriptJson(const json& value) {
    std::string text = Dump(value);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            out += "\\u003c";
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

const RangeOwner* OwnerOf(std::span<const RangeOwner> owners, const RangePlot& plot, int band,
                          int degree) {
    if (owners.size() != static_cast<std::size_t>(kBands * kDegrees) || degree < 0 ||
        degree >= kDegrees) {
        return nullptr;
    }
    if (band == kAllBand) band = FarthestOfBands(plot, degree).band;
    if (band < 0 || band >= kBands) return nullptr;
    const RangeOwner& owner = owners[static_cast<std::size_t>(band * kDegrees + degree)];
    return owner.known ? &owner : nullptr;
}

int AutoRangeNm(const RangePlot& plot, int band) {
    const double farthest = BandMaxNm(plot, band >= 0 && band <= kAllBand ? band : kAllBand);
    for (int nm = 60; nm <= 360; nm += 60) {
        if (farthest <= nm) return nm;
    }
    return 360;
}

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
                json entry = {{"nm", e.distanceNm}, {"lat", e.latitude}, {"lon", e.longitude}};
                if (const RangeOwner* owner = OwnerOf(input.owners, input.plot, b, d)) {
                    entry["hex"] = owner->hex;
                    entry["time"] = owner->time;
                }
                degrees.push_back(std::move(entry));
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

std::string BuildDailyHistoryJson(std::span<const HistoryDay> days) {
    json list = json::array();
    for (const HistoryDay& d : days) {
        list.push_back({{"start", d.startUnix}, {"nm", d.nm}, {"positions", d.positions}});
    }
    json doc = json::object();
    doc["days"] = std::move(list);
    return Dump(doc);
}

std::string BuildHeatmapJson(std::string_view window, std::span<const HeatCell> cells) {
    std::string out = "{\"window\":";
    out += Dump(json(window));
    out += ",\"cells\":[";
    bool first = true;
    for (const HeatCell& c : cells) {
        if (!first) out += ',';
        first = false;
        out += "{\"band\":" + std::to_string(c.band) + ",\"degree\":" + std::to_string(c.degree) +
               ",\"ring\":" + std::to_string(c.ring) + ",\"count\":" + std::to_string(c.count) +
               "}";
    }
    out += "]}";
    return out;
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
    const int band = input.band >= 0 && input.band <= kAllBand ? input.band : kAllBand;
    std::string out;
    out.reserve(96 * 1024);
    out +=
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta http-equiv=\"refresh\" content=\"" +
        std::to_string(input.refreshSeconds) +
        "\"><title>Drevanto range</title><style>"
        "body{font-family:sans-serif;background:#1c1c1c;color:#e0e0e0;margin:16px}"
        "a{color:#9fd0ff}"
        "h1{font-size:20px;margin:0 0 8px}h2{font-size:16px;margin:16px 0 6px}"
        "form{margin:0 0 10px}label,select,button{margin:0 10px 6px 0;display:inline-block}"
        ".columns{display:flex;flex-wrap:wrap;gap:20px;align-items:flex-start}"
        ".plotbox{flex:1 1 320px;max-width:720px;min-width:0}"
        "svg.plot{display:block;width:100%;height:auto}"
        "table{border-collapse:collapse}th{text-align:left;padding:2px 12px 2px 0;"
        "font-weight:normal;color:#a0a0a0}td{padding:2px 0}"
        "</style></head><body><h1>Drevanto range plot</h1>";
    out += "<form method=\"get\" action=\"/range\"><label>Band <select name=\"band\">";
    for (int b = 0; b < kBandChoices; ++b) {
        AppendOption(out, b == kAllBand ? "all" : std::to_string(b), BandLabel(b), b == band);
    }
    out += "</select></label><label>Range <select name=\"range\">";
    AppendOption(out, "auto", "auto", input.rangeNm <= 0);
    for (int nm = 60; nm <= 360; nm += 60) {
        AppendOption(out, std::to_string(nm), std::to_string(nm) + " NM", nm == input.rangeNm);
    }
    out += "</select></label><label>Window <select name=\"window\">";
    AppendOption(out, "all", "Since last clear", input.window == "all");
    if (input.windowsAvailable) {
        AppendOption(out, "24h", "Last 24 hours", input.window == "24h");
        AppendOption(out, "7d", "Last 7 days", input.window == "7d");
    }
    out += "</select></label><button type=\"submit\">Show</button> <a href=\"/map?window=";
    AppendHtmlEscaped(out, input.window);
    out += "\">Map</a></form>";

    out += "<div class=\"columns\"><div class=\"plotbox\">";
    out +=
        "<svg class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 720 720\" "
        "role=\"img\">";
    AppendSvgBody(out, RangeSvgInput{.plot = input.plot,
                                     .band = band,
                                     .rangeNm = input.rangeNm,
                                     .rings = input.rings,
                                     .owners = input.owners});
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
        out += "<h2>Farthest distance per hour, ";
        AppendHtmlEscaped(out, BandLabel(band));
        out += "</h2>";
        AppendHistoryChart(out, std::span<const HistoryHour>(input.history), band, "history");
    }
    if (!input.days.empty()) {
        out += "<h2>Farthest distance per day, ";
        AppendHtmlEscaped(out, BandLabel(band));
        out += "</h2>";
        AppendHistoryChart(out, std::span<const HistoryDay>(input.days), band, "days");
    }
    out += "</body></html>";
    return out;
}

std::string BuildMapPage(const MapPageInput& input) {
    json bands = json::array();
    for (int b = 0; b < kBandChoices; ++b) {
        json points = json::array();
        for (int d = 0; d < kDegrees; ++d) {
            const RangeEntry e = EntryOf(input.plot, b, d);
            if (!HoldsData(e) || !std::isfinite(e.distanceNm)) continue;
            json p = {{"d", d}, {"nm", e.distanceNm}, {"lat", e.latitude}, {"lon", e.longitude}};
            if (const RangeOwner* owner = OwnerOf(input.owners, input.plot, b, d)) {
                p["hex"] = owner->hex;
                p["time"] = FormatUnixTime(owner->time);
            }
            points.push_back(std::move(p));
        }
        json ring = json::array();
        for (const auto& [lat, lon] :
             BandRing(input.plot, b, input.siteLatitude, input.siteLongitude)) {
            ring.push_back(json::array({lat, lon}));
        }
        bands.push_back({{"band", b},
                         {"label", BandLabel(b)},
                         {"colour", Colour(b)},
                         {"ring", std::move(ring)},
                         {"points", std::move(points)}});
    }
    // The cells as text straight away: a week of busy traffic holds some 100,000.
    std::string cells = ",\"cells\":[";
    cells.reserve(cells.size() + input.cells.size() * 20);
    for (std::size_t i = 0; i < input.cells.size(); ++i) {
        const HeatCell& c = input.cells[i];
        if (i > 0) cells += ',';
        cells += '[' + std::to_string(c.band) + ',' + std::to_string(c.degree) + ',' +
                 std::to_string(c.ring) + ',' + std::to_string(c.count) + ']';
    }
    cells += "]}";
    json rings = json::array();
    for (const RingOutline& r : input.rings) {
        json nm = json::array();
        for (double v : r.nm) nm.push_back(v);
        rings.push_back({{"altFt", r.altFt}, {"nm", std::move(nm)}});
    }
    const bool defaultTiles = input.tilesUrl.empty();
    json data = {
        {"site", {input.siteLatitude, input.siteLongitude}},
        {"tiles", defaultTiles ? std::string(kDefaultTilesUrl) : input.tilesUrl},
        {"attribution", defaultTiles ? "&copy; <a href=\"https://www.openstreetmap.org/copyright\">"
                                       "OpenStreetMap</a> contributors"
                                     : ""},
        {"ringNm", kHeatRingNm},
        {"bands", std::move(bands)},
        {"theoretical", std::move(rings)}};

    std::string out;
    out.reserve(64 * 1024 + input.cells.size() * 24);
    out +=
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Drevanto coverage map</title>"
        "<link rel=\"stylesheet\" href=\"/leaflet/leaflet.css\">"
        "<style>html,body{height:100%;margin:0;font-family:sans-serif;background:#1c1c1c;"
        "color:#e0e0e0}#bar{padding:6px 10px}#bar a{color:#9fd0ff}"
        "#bar label,#bar select{margin-right:10px}"
        "#map{position:absolute;top:40px;bottom:0;left:0;right:0;background:#d8d8d8}"
        "#notice{display:none;position:absolute;z-index:1000;left:10px;bottom:24px;right:10px;"
        "padding:6px 10px;background:#fff3c0;color:#000;border:1px solid #b09000}"
        ".legend{background:rgba(255,255,255,.85);color:#000;padding:4px 8px;font-size:12px}"
        ".legend i{display:inline-block;width:12px;height:12px;margin-right:4px}"
        "</style></head><body><div id=\"bar\"><form method=\"get\" action=\"/map\">"
        "<label>Window <select name=\"window\" onchange=\"this.form.submit()\">";
    AppendOption(out, "all", "Since last clear", input.window == "all");
    if (input.windowsAvailable) {
        AppendOption(out, "24h", "Last 24 hours", input.window == "24h");
        AppendOption(out, "7d", "Last 7 days", input.window == "7d");
    }
    out +=
        "</select></label><noscript><button type=\"submit\">Show</button></noscript>"
        "<a href=\"/range?window=";
    AppendHtmlEscaped(out, input.window);
    out +=
        "\">Range plot</a></form></div><div id=\"map\"></div>"
        "<div id=\"notice\" role=\"status\"></div>"
        "<script src=\"/leaflet/leaflet.js\"></script><script>\nconst DATA = ";
    std::string dataText = ScriptJson(data);
    dataText.pop_back();  // the closing brace: the cells follow
    out += dataText;
    out += cells;
    out += R"JS(;
(function () {
  const notice = document.getElementById('notice');
  function say(text) { notice.textContent = text; notice.style.display = 'block'; }
  // Leaflet shows tooltips and layer names as HTML: feed texts are escaped.
  function esc(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }
  if (typeof L === 'undefined') { say('The map library could not be loaded.'); return; }
  const site = DATA.site;
  const map = L.map('map', {preferCanvas: true}).setView(site, 7);
  const tiles = L.tileLayer(DATA.tiles, {maxZoom: 18, attribution: DATA.attribution});
  let tileErrors = 0, tileLoads = 0;
  tiles.on('tileerror', function () {
    tileErrors++;
    if (tileLoads === 0) say('The map tiles could not be loaded; the layers are drawn on a plain background.');
  });
  tiles.on('tileload', function () { tileLoads++; });
  tiles.addTo(map);
  const R = 3440.065;
  function dest(bearing, nm) {
    const p1 = site[0] * Math.PI / 180, l1 = site[1] * Math.PI / 180;
    const b = bearing * Math.PI / 180, d = nm / R;
    const p2 = Math.asin(Math.sin(p1) * Math.cos(d) + Math.cos(p1) * Math.sin(d) * Math.cos(b));
    const l2 = l1 + Math.atan2(Math.sin(b) * Math.sin(d) * Math.cos(p1),
                               Math.cos(d) - Math.sin(p1) * Math.sin(p2));
    return [p2 * 180 / Math.PI, l2 * 180 / Math.PI];
  }
  // The heatmap: every band's counts summed per degree and ring, coloured on a log scale.
  const sums = new Map();
  for (const c of DATA.cells) {
    const key = c[1] * 100000 + c[2];
    sums.set(key, (sums.get(key) || 0) + c[3]);
  }
  let top = 1;
  for (const v of sums.values()) top = Math.max(top, v);
  function heatColour(count) {
    const t = top > 1 ? Math.log(count) / Math.log(top) : 1;
    const stops = [[0, [49, 54, 149]], [0.35, [69, 160, 200]], [0.6, [255, 230, 80]],
                   [0.8, [250, 130, 40]], [1, [200, 20, 30]]];
    for (let i = 1; i < stops.length; i++) {
      if (t <= stops[i][0]) {
        const a = stops[i - 1], b = stops[i], f = (t - a[0]) / (b[0] - a[0]);
        const rgb = a[1].map(function (v, k) { return Math.round(v + (b[1][k] - v) * f); });
        return 'rgb(' + rgb.join(',') + ')';
      }
    }
    return 'rgb(200,20,30)';
  }
  const heat = L.layerGroup();
  for (const [key, count] of sums) {
    const degree = Math.floor(key / 100000), ring = key % 100000;
    const inner = ring * DATA.ringNm, outer = inner + DATA.ringNm;
    const corners = [dest(degree - 0.5, inner), dest(degree - 0.5, outer),
                     dest(degree + 0.5, outer), dest(degree + 0.5, inner)];
    L.polygon(corners, {stroke: false, fillColor: heatColour(count), fillOpacity: 0.6})
        .bindTooltip(degree + '\u00b0, ' + inner + '-' + outer + ' NM: ' + count + ' positions')
        .addTo(heat);
  }
  heat.addTo(map);
  const overlays = {'Heatmap': heat};
  const theoretical = L.layerGroup();
  for (const r of DATA.theoretical) {
    const pts = [];
    r.nm.forEach(function (nm, d) { if (nm > 0) pts.push(dest(d, nm)); });
    if (pts.length > 1) {
      L.polygon(pts, {color: '#ffffff', weight: 1.5, dashArray: '8 6', fill: false})
          .bindTooltip('theoretical ' + r.altFt + ' ft').addTo(theoretical);
    }
  }
  overlays['Theoretical rings'] = theoretical;
  theoretical.addTo(map);
  let bounds = L.latLngBounds([site, site]);
  for (const b of DATA.bands) {
    const group = L.layerGroup();
    if (b.ring.length > 0) {
      L.polygon(b.ring, {color: b.colour, weight: 2, fillOpacity: 0.08}).addTo(group);
      bounds.extend(L.latLngBounds(b.ring));
    }
    for (const p of b.points) {
      let tip = b.label + ', ' + p.d + '\u00b0: ' + p.nm.toFixed(1) + ' NM';
      if (p.hex !== undefined) tip += ', ' + (p.hex === '' ? 'no ident' : p.hex) + ', ' + p.time;
      tip = esc(tip);
      L.circleMarker([p.lat, p.lon], {radius: 3, color: b.colour, weight: 1, fillOpacity: 0.9})
          .bindTooltip(tip).addTo(group);
    }
    overlays['<i style="background:' + b.colour + '"></i>' + esc(b.label)] = group;
    if (b.band === 4) group.addTo(map);
  }
  L.circleMarker(site, {radius: 6, color: '#000', fillColor: '#fff', fillOpacity: 1})
      .bindTooltip('Site').addTo(map);
  L.control.layers(null, overlays, {collapsed: false}).addTo(map);
  if (bounds.isValid() && !bounds.getNorthEast().equals(bounds.getSouthWest())) {
    map.fitBounds(bounds.pad(0.1));
  }
  window.drevantoMapReady = true;
})();
</script></body></html>
)JS";
    return out;
}

}  // namespace drevanto
