// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <span>

#include "DocumentText.h"
#include "StatusPage.h"

namespace drevanto {
namespace {

void AppendRow(std::string& out, std::string_view name, std::string_view value) {
    out += "<tr><th>";
    AppendHtmlEscaped(out, name);
    out += "</th><td>";
    AppendHtmlEscaped(out, value);
    out += "</td></tr>";
}

// Bars of one band's farthest distance per hour or day, oldest at the left.
template <typename Period>
void AppendHistoryChart(std::string& out, std::span<const Period> periods, int band,
                        const char* cssClass, std::int64_t periodSeconds,
                        const std::vector<QualityChange>& changes) {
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
    out += "</g>";
    // The noted changes: a white line at their time.
    if (!periods.empty()) {
        const std::int64_t first = periods.front().startUnix;
        const std::int64_t end = first + static_cast<std::int64_t>(periods.size()) * periodSeconds;
        for (const QualityChange& change : changes) {
            if (change.unixTime < first || change.unixTime >= end) continue;
            const double x = static_cast<double>(change.unixTime - first) /
                             static_cast<double>(periodSeconds) * barWidth;
            out += "<line x1=\"";
            AppendCoordinate(out, x);
            out += "\" y1=\"14\" x2=\"";
            AppendCoordinate(out, x);
            out += "\" y2=\"140\" stroke=\"#ffffff\" stroke-width=\"2\"><title>";
            AppendHtmlEscaped(out, change.when + " " + change.text);
            out += "</title></line>";
        }
    }
    out += "<g fill=\"#D0D0D0\" font-family=\"sans-serif\" font-size=\"12\">";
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

// The selectors for band, range and window, and the link to the map.
void AppendRangeForm(std::string& out, const RangePageInput& input, int band) {
    out += "<form method=\"get\" action=\"/range\"><label>Band <select name=\"band\">";
    for (int b = 0; b < kBandChoices; ++b) {
        AppendOption(out, b == kAllBand ? "all" : std::to_string(b), BandLabel(b), b == band);
    }
    out += "</select></label><label>Range <select name=\"range\">";
    AppendOption(out, "auto", "auto", input.rangeNm <= 0);
    for (const int nm : kRangeStepsNm) {
        AppendOption(out, std::to_string(nm), std::to_string(nm) + " NM", nm == input.rangeNm);
    }
    out += "</select></label><label>Window <select name=\"window\">";
    AppendWindowOptions(out, input.window, input.windowsAvailable);
    out += "</select></label><button type=\"submit\">Show</button> <a href=\"/map?window=";
    AppendHtmlEscaped(out, input.window);
    out += "\">Map</a></form>";
}

// The max distance record, the station's counters and the theoretical rings.
void AppendRangeTables(std::string& out, const RangePageInput& input) {
    out += "<h2>Max distance</h2><table>";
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
    AppendRow(out, "Saves", s.lastSaveOk ? std::string("written") : "failing: " + s.saveFailure);
    AppendRow(out, "Failed writes", std::to_string(s.saveFailures));
    AppendRow(out, "Version", s.version);
    out += "</table>";
    if (!input.rings.empty()) {
        out += "<h2>Theoretical range (dashed)</h2><table>";
        for (const RangeRing& ring : input.rings) {
            AppendRow(out, "Ring", std::to_string(ring.altFt) + " ft");
        }
        out += "</table>";
    }
}

}  // namespace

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
    AppendRangeForm(out, input, band);
    out += "<div class=\"columns\"><div class=\"plotbox\">";
    out +=
        "<svg class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 720 720\" "
        "role=\"img\">";
    AppendRangeSvgBody(out, RangeSvgInput{.plot = input.plot,
                                          .band = band,
                                          .rangeNm = input.rangeNm,
                                          .rings = input.rings,
                                          .owners = input.owners});
    out += "</svg></div><div>";
    AppendRangeTables(out, input);
    out += "</div></div>";
    if (!input.history.empty()) {
        out += "<h2>Farthest distance per hour, ";
        AppendHtmlEscaped(out, BandLabel(band));
        out += "</h2>";
        AppendHistoryChart(out, std::span<const HistoryHour>(input.history), band, "history", 3600,
                           input.changes);
    }
    if (!input.days.empty()) {
        out += "<h2>Farthest distance per day, ";
        AppendHtmlEscaped(out, BandLabel(band));
        out += "</h2>";
        AppendHistoryChart(out, std::span<const HistoryDay>(input.days), band, "days", 86400,
                           input.changes);
    }
    out += "</body></html>";
    return out;
}

}  // namespace drevanto
