// SPDX-License-Identifier: GPL-3.0-or-later
// The /quality and /compare pages and compare.json: inline SVG roses, no script, usable at 390 px.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "DocumentText.h"
#include "RangeDocuments.h"
#include "StatusPage.h"

namespace drevanto {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kCentre = 180.0;
constexpr double kRadius = 165.0;

std::size_t At(int band, int sector) {
    return static_cast<std::size_t>(band * kQualitySectors + sector);
}

// A point `r` pixels from the centre on bearing `deg`.
void AppendPoint(std::string& out, double r, double deg) {
    AppendCoordinate(out, kCentre + r * std::sin(deg * kDeg));
    out += ' ';
    AppendCoordinate(out, kCentre - r * std::cos(deg * kDeg));
}

// The SVG path data of the arcs at `radius[sector]` pixels across each sector that has one,
// joined where neighbours both have one.
std::string RosePath(const std::array<std::optional<double>, kQualitySectors>& radius) {
    std::string d;
    bool open = false;
    for (int s = 0; s <= kQualitySectors; ++s) {
        const auto& r = radius[static_cast<std::size_t>(s % kQualitySectors)];
        if (!r || (s == kQualitySectors && !open)) {
            open = false;
            continue;
        }
        const double from = s * 10.0 - 0.5;
        d += open ? " L" : " M";
        AppendPoint(d, *r, from);
        if (s == kQualitySectors) break;
        d += " A";
        AppendCoordinate(d, *r);
        d += ' ';
        AppendCoordinate(d, *r);
        d += " 0 0 1 ";
        AppendPoint(d, *r, from + 10.0);
        open = true;
    }
    return d;
}

void AppendWedge(std::string& out, double inner, double outer, int sector, const std::string& fill,
                 double opacity, const std::string& title) {
    const double from = sector * 10.0 - 0.5;
    out += "<path d=\"M";
    AppendPoint(out, outer, from);
    out += " A";
    AppendCoordinate(out, outer);
    out += ' ';
    AppendCoordinate(out, outer);
    out += " 0 0 1 ";
    AppendPoint(out, outer, from + 10.0);
    out += " L";
    AppendPoint(out, inner, from + 10.0);
    out += " A";
    AppendCoordinate(out, inner);
    out += ' ';
    AppendCoordinate(out, inner);
    out += " 0 0 0 ";
    AppendPoint(out, inner, from);
    out += " Z\" fill=\"" + fill + "\" fill-opacity=\"";
    AppendCoordinate(out, opacity);
    out += "\"><title>";
    AppendHtmlEscaped(out, title);
    out += "</title></path>";
}

// The rose's frame: background, range rings every 60 NM (labelled) and the north mark. Returns
// pixels per NM.
double AppendFrame(std::string& out, double farthestNm) {
    const double ceiling = std::max(60.0, std::ceil(farthestNm / 60.0) * 60.0);
    const double scale = kRadius / ceiling;
    out +=
        "<svg class=\"rose\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 360 360\" "
        "role=\"img\"><rect width=\"360\" height=\"360\" fill=\"#004000\"/>";
    out += "<g fill=\"none\" stroke=\"#2f6f2f\">";
    for (double nm = 60.0; nm <= ceiling; nm += 60.0) {
        out += "<circle cx=\"180\" cy=\"180\" r=\"";
        AppendCoordinate(out, nm * scale);
        out += "\"/>";
    }
    out += "</g><g fill=\"#a0c0a0\" font-family=\"sans-serif\" font-size=\"10\">";
    for (double nm = 60.0; nm <= ceiling; nm += 60.0) {
        out += "<text x=\"182\" y=\"";
        AppendCoordinate(out, kCentre - nm * scale + 10.0);
        out += "\">" + Fixed(nm, 0) + "</text>";
    }
    out += "<text x=\"180\" y=\"10\" text-anchor=\"middle\">N</text></g>";
    return scale;
}

std::string PageHead(std::string_view title) {
    std::string out =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    AppendHtmlEscaped(out, title);
    out +=
        "</title><style>"
        "body{font-family:sans-serif;background:#1c1c1c;color:#e0e0e0;margin:16px}"
        "a{color:#9fd0ff}h1{font-size:20px;margin:0 0 8px}h2{font-size:16px;margin:16px 0 6px}"
        "form{margin:0 0 10px}label,input,button{margin:0 10px 6px 0;display:inline-block}"
        ".roses{display:flex;flex-wrap:wrap;gap:16px}"
        ".band{flex:1 1 300px;max-width:420px;min-width:0}"
        "svg.rose{display:block;width:100%;height:auto}"
        ".key{font-size:13px;color:#a0a0a0}"
        ".scroll{overflow-x:auto;max-width:100%}"
        "table{border-collapse:collapse;font-size:13px}th{text-align:left;padding:2px 8px 2px 0;"
        "font-weight:normal;color:#a0a0a0}td{padding:2px 8px 2px 0}"
        "</style></head><body><h1>";
    AppendHtmlEscaped(out, title);
    out += "</h1>";
    return out;
}

std::string NmText(const std::optional<double>& nm) {
    return nm ? Fixed(*nm, 0) : std::string("-");
}

void AppendOptionalNumber(std::string& out, const std::optional<double>& value) {
    if (value) {
        AppendJsonNumber(out, std::round(*value * 10.0) / 10.0);
    } else {
        out += "null";
    }
}

// The signal view's steps of 6 dB, strongest first: 0 to -6 dBFS (near overload), ..., -36 and
// weaker; a cell is drawn once it holds kSignalViewMinLevels levels.
constexpr int kSignalSteps = 7;
constexpr double kSignalStepDb = 6.0;
constexpr std::uint64_t kSignalViewMinLevels = 5;
constexpr const char* kSignalColours[kSignalSteps] = {"#ff3030", "#ff8c1a", "#ffd21a", "#9be01a",
                                                      "#1ac88c", "#1a9cf0", "#7a6cff"};

std::string SignalStepText(int step) {
    if (step == kSignalSteps - 1) return "below " + Fixed(-step * kSignalStepDb, 0) + " dBFS";
    return Fixed(-step * kSignalStepDb, 0) + " to " + Fixed(-(step + 1) * kSignalStepDb, 0) +
           " dBFS";
}

// Per band, each cell's median signal as a colour step, the reliable range as a white line;
// nothing when the period holds no signal.
void AppendSignalView(std::string& out, const QualityPageInput& in) {
    out += "<h2 id=\"signal\">Signal per sector and distance</h2>";
    if (in.table.signal.Count() == 0) {
        out +=
            "<p class=\"key\">No signal levels in this period: SBS-1 text carries none, a "
            "Beast feed (port 30005) does.</p>";
        return;
    }
    out += "<p class=\"key\">Median signal of the positions in each 5 NM cell. ";
    for (int step = 0; step < kSignalSteps; ++step) {
        out +=
            "<span style=\"white-space:nowrap\"><span style=\"display:inline-block;width:"
            "12px;height:12px;background:";
        out += kSignalColours[step];
        out += "\"></span> " + SignalStepText(step) + "</span> ";
    }
    out += "White line: reliable range.";
    if (in.analysis.weakestDbfs)
        out += " Weakest signals decoded (5th percentile): " + Fixed(*in.analysis.weakestDbfs, 1) +
               " dBFS.";
    out += "</p><div class=\"roses\">";
    for (int band = 0; band < kQualityBands; ++band) {
        double farthest = 0.0;
        bool any = false;
        for (int s = 0; s < kQualitySectors; ++s) {
            const SectorQuality& q = in.analysis.sectors[At(band, s)];
            farthest = std::max({farthest, q.farthestNm.value_or(0.0), q.reliableNm.value_or(0.0)});
            any = any || q.signalPositions > 0;
        }
        if (!any) continue;
        // The median's step of a cell, or -1 for too few levels.
        const auto step = [&](int sector, int ring) {
            const std::optional<SignalBins> bins =
                in.table.signal.Find(QualityIndex(band, sector, ring));
            if (!bins) return -1;
            std::uint64_t levels = 0;
            for (const std::uint32_t c : *bins) levels += c;
            if (levels < kSignalViewMinLevels) return -1;
            const double median = SignalQuantile(*bins, 0.5).value_or(0.0);
            return std::clamp(static_cast<int>(-median / kSignalStepDb), 0, kSignalSteps - 1);
        };
        out += "<div class=\"band\"><h2>";
        AppendHtmlEscaped(out, BandLabel(band));
        out += "</h2>";
        const double scale = AppendFrame(out, farthest);
        std::array<std::optional<double>, kQualitySectors> reliable{};
        for (int s = 0; s < kQualitySectors; ++s) {
            for (int ring = 0; ring < kQualityRings;) {
                const int level = step(s, ring);
                int end = ring + 1;
                while (end < kQualityRings && step(s, end) == level) ++end;
                if (level >= 0) {
                    AppendWedge(out, ring * kQualityRingNm * scale, end * kQualityRingNm * scale, s,
                                kSignalColours[level], 0.85,
                                std::to_string(s * 10) + "\xC2\xB0, " + std::to_string(ring * 5) +
                                    "-" + std::to_string(end * 5) + " NM: median signal " +
                                    SignalStepText(level));
                }
                ring = end;
            }
            const SectorQuality& q = in.analysis.sectors[At(band, s)];
            if (q.reliableNm) reliable[static_cast<std::size_t>(s)] = *q.reliableNm * scale;
        }
        out += "<path fill=\"none\" stroke=\"#ffffff\" stroke-width=\"1.5\" d=\"" +
               RosePath(reliable) + "\"/></svg></div>";
    }
    out += "</div>";
}

}  // namespace

std::string BuildQualityPage(const QualityPageInput& in) {
    std::string out = PageHead("Drevanto reception quality");
    out +=
        "<form method=\"get\" action=\"/quality\"><label>From <input type=\"date\" "
        "name=\"from\" value=\"" +
        UtcDayText(in.period.from) +
        "\"></label><label>To <input type=\"date\" name=\"to\" value=\"" +
        UtcDayText(in.period.to) +
        "\"></label><button type=\"submit\">Show</button> <a href=\"/compare\">Before and "
        "after</a> <a href=\"/range\">Range</a></form>";
    out +=
        "<p class=\"key\">Solid: reliable range (half of the positions expected there arrive). "
        "Dashed: farthest position. Dotted: theoretical range. Shading: share of the positions "
        "expected in each 5 NM cell. Grey at the rim: too little traffic to say. UTC days ";
    out += UtcDayText(in.period.from) + " to " + UtcDayText(in.period.to) + ".</p>";
    out += "<div class=\"roses\">";
    for (int band = 0; band < kQualityBands; ++band) {
        const std::string colour = Colour(band);
        double farthest = 0.0;
        for (int s = 0; s < kQualitySectors; ++s) {
            const SectorQuality& q = in.analysis.sectors[At(band, s)];
            farthest = std::max({farthest, q.farthestNm.value_or(0.0), q.reliableNm.value_or(0.0)});
            if (in.theory != nullptr)
                farthest = std::max(farthest, (*in.theory)[At(band, s)].value_or(0.0));
        }
        out += "<div class=\"band\"><h2>";
        AppendHtmlEscaped(out, BandLabel(band));
        out += "</h2>";
        const double scale = AppendFrame(out, farthest);
        const std::optional<double> full = in.analysis.fullRate[static_cast<std::size_t>(band)];
        if (full) {
            // The share in five steps (0-0.2, ..., 0.8 and more); neighbouring rings of one step
            // are drawn as one wedge, so the page stays small however many cells hold data.
            const auto step = [&](int sector, int ring) {
                const std::size_t i = QualityIndex(band, sector, ring);
                if (in.table.exposure[i] < kReliableMinExposure) return -1;
                const double share = in.table.positions[i] / in.table.exposure[i] / *full;
                return std::clamp(static_cast<int>(share * 5.0), 0, 4);
            };
            for (int s = 0; s < kQualitySectors; ++s) {
                for (int ring = 0; ring < kQualityRings;) {
                    const int level = step(s, ring);
                    int end = ring + 1;
                    while (end < kQualityRings && step(s, end) == level) ++end;
                    if (level >= 0) {
                        AppendWedge(
                            out, ring * kQualityRingNm * scale, end * kQualityRingNm * scale, s,
                            colour, 0.12 * (level + 1),
                            std::to_string(s * 10) + "\xC2\xB0, " + std::to_string(ring * 5) + "-" +
                                std::to_string(end * 5) + " NM: share " + Fixed(level * 0.2, 1) +
                                "-" +
                                (level == 4 ? std::string("1") : Fixed(level * 0.2 + 0.2, 1)));
                    }
                    ring = end;
                }
            }
        }
        std::array<std::optional<double>, kQualitySectors> reliable{};
        std::array<std::optional<double>, kQualitySectors> far{};
        std::array<std::optional<double>, kQualitySectors> theory{};
        for (int s = 0; s < kQualitySectors; ++s) {
            const SectorQuality& q = in.analysis.sectors[At(band, s)];
            if (q.reliableNm) reliable[static_cast<std::size_t>(s)] = *q.reliableNm * scale;
            if (q.farthestNm) far[static_cast<std::size_t>(s)] = *q.farthestNm * scale;
            if (in.theory != nullptr && (*in.theory)[At(band, s)])
                theory[static_cast<std::size_t>(s)] = *(*in.theory)[At(band, s)] * scale;
            if (!q.reliableNm)
                AppendWedge(out, kRadius - 6.0, kRadius, s, "#808080", 0.8,
                            std::to_string(s * 10) + "\xC2\xB0: too little traffic");
        }
        out +=
            "<path fill=\"none\" stroke=\"#ffffff\" stroke-width=\"1\" "
            "stroke-dasharray=\"1 3\" d=\"" +
            RosePath(theory) + "\"/>";
        out += "<path fill=\"none\" stroke=\"" + colour +
               "\" stroke-width=\"1.5\" stroke-dasharray=\"5 4\" d=\"" + RosePath(far) + "\"/>";
        out += "<path fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"3\" d=\"" +
               RosePath(reliable) + "\"/></svg>";
        out += "<p class=\"key\">Full rate: " +
               (full ? Fixed(*full, 3) + " positions per aircraft-second" : std::string("-")) +
               "</p></div>";
    }
    out +=
        "</div><h2>Reliable range and what limits it, per sector</h2><div class=\"scroll\">"
        "<table><tr><th>Sector</th>";
    for (int band = 0; band < kQualityBands; ++band)
        out += "<th>" + std::string(BandLabel(band)) + "</th>";
    out += "</tr>";
    for (int s = 0; s < kQualitySectors; ++s) {
        out += "<tr><th>" + std::to_string(s * 10) + "-" + std::to_string(s * 10 + 10) +
               "\xC2\xB0</th>";
        for (int band = 0; band < kQualityBands; ++band) {
            const SectorQuality& q = in.analysis.sectors[At(band, s)];
            const std::optional<std::string_view> limit =
                QualityLimit(q, in.theory != nullptr ? (*in.theory)[At(band, s)] : std::nullopt,
                             in.analysis.weakestDbfs);
            out += "<td>" + NmText(q.reliableNm) + " / " + NmText(q.farthestNm) + " NM";
            if (limit) {
                out += ", ";
                AppendHtmlEscaped(out, *limit);
            }
            if (q.edgeSignalDbfs) out += " (" + Fixed(*q.edgeSignalDbfs, 0) + " dBFS)";
            out += "</td>";
        }
        out += "</tr>";
    }
    out +=
        "</table></div><p class=\"key\">Reliable / farthest. Limit (with a theoretical "
        "range): horizon = the reliable range reaches 90 % of the theoretical one; short = it "
        "does not (antenna, cable, gain, obstruction); traffic = too little to say. Without one, "
        "from the signal: signal = reception ends where the signal is within 3 dB of the "
        "weakest signals decoded; obstruction = it ends while the signal is stronger. In "
        "brackets: the median signal at the reliable range's edge.</p>";
    AppendSignalView(out, in);
    out += "</body></html>";
    return out;
}

std::string BuildCompareJson(const CompareInput& in) {
    std::string out;
    out.reserve(32 * 1024);
    {
        JsonObjectText doc(out);
        doc.Key("a");
        {
            JsonObjectText a(out);
            a.Member("from", UtcDayText(in.a.from)).Member("to", UtcDayText(in.a.to));
        }
        doc.Key("b");
        {
            JsonObjectText b(out);
            b.Member("from", UtcDayText(in.b.from)).Member("to", UtcDayText(in.b.to));
        }
        doc.Key("sectors");
        out += '[';
        for (int band = 0; band < kQualityBands; ++band) {
            for (int s = 0; s < kQualitySectors; ++s) {
                const SectorComparison& c = in.comparison[At(band, s)];
                if (band + s > 0) out += ',';
                JsonObjectText row(out);
                row.Member("band", band).Member("sector", s);
                row.Key("a_nm");
                AppendOptionalNumber(out, c.aNm);
                row.Key("b_nm");
                AppendOptionalNumber(out, c.bNm);
                row.Key("diff_nm");
                AppendOptionalNumber(out, c.diffNm);
                row.Member("verdict", c.verdict);
                row.Key("a_farthest_nm");
                AppendOptionalNumber(out, c.aFarthestNm);
                row.Key("b_farthest_nm");
                AppendOptionalNumber(out, c.bFarthestNm);
            }
        }
        out += ']';
        doc.Key("summary");
        out += '[';
        for (std::size_t i = 0; i < in.summary.size(); ++i) {
            if (i > 0) out += ',';
            AppendJsonString(out, in.summary[i]);
        }
        out += ']';
    }
    out += '\n';
    return out;
}

std::string BuildComparePage(const CompareInput& in) {
    std::string out = PageHead("Drevanto before and after");
    const std::string a = UtcDayText(in.a.from) + ".." + UtcDayText(in.a.to);
    const std::string b = UtcDayText(in.b.from) + ".." + UtcDayText(in.b.to);
    out +=
        "<form method=\"get\" action=\"/compare\"><label>Before <input name=\"a\" size=\"22\" "
        "value=\"" +
        a + "\"></label><label>After <input name=\"b\" size=\"22\" value=\"" + b +
        "\"></label><button type=\"submit\">Compare</button> <a href=\"/quality\">Quality</a> "
        "<a href=\"/range\">Range</a></form>";
    out += "<h2>Summary</h2><ul>";
    for (const std::string& line : in.summary) {
        out += "<li>";
        AppendHtmlEscaped(out, line);
        out += "</li>";
    }
    out += "</ul><p class=\"key\">Grey: reliable range before (" + a + "). Band colour: after (" +
           b +
           "). Green: farther after, red: shorter, beyond what the traffic of both periods "
           "supports (never under 5 NM).</p><div class=\"roses\">";
    for (int band = 0; band < kQualityBands; ++band) {
        double farthest = 0.0;
        for (int s = 0; s < kQualitySectors; ++s) {
            const SectorComparison& c = in.comparison[At(band, s)];
            farthest = std::max({farthest, c.aNm.value_or(0.0), c.bNm.value_or(0.0)});
        }
        out += "<div class=\"band\"><h2>";
        AppendHtmlEscaped(out, BandLabel(band));
        out += "</h2>";
        const double scale = AppendFrame(out, farthest);
        std::array<std::optional<double>, kQualitySectors> before{};
        std::array<std::optional<double>, kQualitySectors> after{};
        for (int s = 0; s < kQualitySectors; ++s) {
            const SectorComparison& c = in.comparison[At(band, s)];
            if (c.aNm) before[static_cast<std::size_t>(s)] = *c.aNm * scale;
            if (c.bNm) after[static_cast<std::size_t>(s)] = *c.bNm * scale;
            if (c.aNm && c.bNm && (c.verdict == "better" || c.verdict == "worse")) {
                AppendWedge(out, std::min(*c.aNm, *c.bNm) * scale, std::max(*c.aNm, *c.bNm) * scale,
                            s, c.verdict == "better" ? "#30d030" : "#e03030", 0.7,
                            std::to_string(s * 10) + "\xC2\xB0: " + Fixed(*c.diffNm, 0) + " NM");
            } else if (c.verdict == "too little traffic") {
                AppendWedge(out, kRadius - 6.0, kRadius, s, "#808080", 0.8,
                            std::to_string(s * 10) + "\xC2\xB0: too little traffic");
            }
        }
        out += "<path fill=\"none\" stroke=\"#b0b0b0\" stroke-width=\"2\" d=\"" + RosePath(before) +
               "\"/>";
        out += "<path fill=\"none\" stroke=\"" + Colour(band) + "\" stroke-width=\"2\" d=\"" +
               RosePath(after) + "\"/></svg></div>";
    }
    out += "</div><h2>Changes noted</h2>";
    if (in.changes.empty()) {
        out +=
            "<p class=\"key\">None: write them in changes.txt in the data folder, one per "
            "line, as YYYY-MM-DD[ HH:MM] text (UTC).</p>";
    } else {
        out += "<ul>";
        for (const QualityChange& c : in.changes) {
            out += "<li>";
            AppendHtmlEscaped(out, c.when + " " + c.text);
            out += "</li>";
        }
        out += "</ul>";
    }
    out += "</body></html>";
    return out;
}

}  // namespace drevanto
