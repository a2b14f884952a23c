// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <numbers>

#include "DocumentText.h"
#include "StatusPage.h"

namespace drevanto {
namespace {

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

// Rings every 60 NM, diagonals and cross.
void AppendGrid(std::string& out, double pixelsPerNm) {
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
}

// The rings' labels (while inside the picture) and N/E/S/W, drawn over the plot with a dark
// halo, so that a plot line running through a label leaves it readable.
void AppendLabels(std::string& out, double pixelsPerNm) {
    out +=
        "<g class=\"ring-labels\" pointer-events=\"none\" fill=\"#E8E8E8\" stroke=\"#003000\" "
        "stroke-width=\"4\" "
        "stroke-linejoin=\"round\" paint-order=\"stroke\" font-family=\"sans-serif\" "
        "font-size=\"16\" font-weight=\"bold\">";
    for (int k = 1; k <= 6; ++k) {
        const double radius = 60.0 * k * pixelsPerNm;
        if (radius > kCentre) break;  // only rings inside the picture are labelled
        out += "<text x=\"364\" y=\"";
        AppendCoordinate(out, kCentre - radius + 16);
        out += "\">" + std::to_string(60 * k) + " NM</text>";
    }
    out +=
        "</g><g class=\"compass\" pointer-events=\"none\" fill=\"#FFFFFF\" stroke=\"#003000\" "
        "stroke-width=\"4\" "
        "stroke-linejoin=\"round\" paint-order=\"stroke\" font-family=\"sans-serif\" "
        "font-size=\"20\" font-weight=\"bold\" text-anchor=\"middle\">"
        "<text x=\"340\" y=\"22\">N</text><text x=\"706\" y=\"350\">E</text>"
        "<text x=\"340\" y=\"712\">S</text><text x=\"14\" y=\"350\">W</text></g>";
}

void AppendTheoreticalRings(std::string& out, const std::vector<RangeRing>& rings,
                            double pixelsPerNm) {
    for (const RangeRing& ring : rings) {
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
}

bool DegreeHoldsData(const RangePlot& plot, int band, int degree) {
    const double nm = EntryOf(plot, band, (degree + kDegrees) % kDegrees).distanceNm;
    return nm > 0.0 && std::isfinite(nm);
}

// The outline: runs of neighbouring degrees with data, joined around north; a degree without
// data is a gap.
void AppendOutline(std::string& out, const RangePlot& plot, int band, double pixelsPerNm) {
    int start = 0;
    while (start < kDegrees && DegreeHoldsData(plot, band, start)) ++start;  // a gap, if any
    out += "<g class=\"outline\" fill=\"none\" stroke-width=\"2\" stroke=\"" + Colour(band) + "\">";
    std::string points;
    if (start == kDegrees) {
        for (int d = 0; d < kDegrees; ++d) {
            AppendPolarPoint(points, d, EntryOf(plot, band, d).distanceNm, pixelsPerNm);
        }
        points.pop_back();
        out += "<polygon points=\"" + points + "\"/>";
        out += "</g>";
        return;
    }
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
        if (!DegreeHoldsData(plot, band, d)) {
            flush();
            continue;
        }
        AppendPolarPoint(points, d, EntryOf(plot, band, d).distanceNm, pixelsPerNm);
        ++corners;
    }
    flush();
    out += "</g>";
}

// A dot per degree with data, its title telling distance, ident and time.
void AppendPoints(std::string& out, const RangeSvgInput& input, int band, double pixelsPerNm) {
    out += "<g class=\"points\" fill=\"" + Colour(band) + "\">";
    for (int d = 0; d < kDegrees; ++d) {
        if (!DegreeHoldsData(input.plot, band, d)) continue;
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
}

}  // namespace

void AppendRangeSvgBody(std::string& out, const RangeSvgInput& input) {
    const int band = input.band >= 0 && input.band <= kAllBand ? input.band : kAllBand;
    const int range = input.rangeNm > 0 ? input.rangeNm : AutoRangeNm(input.plot, band);
    const double pixelsPerNm = kCentre / range;
    AppendGrid(out, pixelsPerNm);
    AppendTheoreticalRings(out, input.rings, pixelsPerNm);
    AppendOutline(out, input.plot, band, pixelsPerNm);
    AppendPoints(out, input, band, pixelsPerNm);
    AppendLabels(out, pixelsPerNm);
    out +=
        "<text x=\"8\" y=\"706\" fill=\"#D0D0D0\" font-family=\"sans-serif\" "
        "font-size=\"14\">";
    AppendHtmlEscaped(out, BandLabel(band));
    out += ", range " + std::to_string(range) + " NM</text>";
}

std::string BuildRangeSvg(const RangeSvgInput& input) {
    std::string out;
    out.reserve(24 * 1024);
    out +=
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"720\" "
        "viewBox=\"0 0 720 720\" role=\"img\">";
    AppendRangeSvgBody(out, input);
    out += "</svg>";
    return out;
}

}  // namespace drevanto
