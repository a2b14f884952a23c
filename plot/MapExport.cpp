#include "MapExport.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace drevanto {
namespace {

using nlohmann::json;

constexpr std::array<const char*, kBandChoices> kBandLabels = {
    "<10000 ft", "10000-19999 ft", "20000-29999 ft", ">=30000 ft", "all"};
constexpr std::array<std::uint32_t, kBandChoices> kBandColours = {0x00FFFF, 0x00FF00, 0xFF8000,
                                                                  0xFF00FF, 0xFFFF00};

// The shortest text that reads back as the same double (17 significant digits at most).
void AppendExact(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendXmlEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

// KML colours are aabbggrr.
std::string KmlColour(std::uint32_t rgb, const char* alpha) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = alpha;
    for (int shift : {0, 8, 16}) {
        const unsigned byte = (rgb >> shift) & 0xFF;
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

}  // namespace

const char* BandLabel(int band) {
    return band >= 0 && band < kBandChoices ? kBandLabels[static_cast<std::size_t>(band)] : "";
}

int BandFloorFeet(int band) {
    return band >= 0 && band < kBands ? band * 10000 : 0;
}

std::uint32_t BandColourRgb(int band) {
    return band >= 0 && band < kBandChoices ? kBandColours[static_cast<std::size_t>(band)]
                                            : 0xFFFFFF;
}

BandEntry FarthestOfBands(const RangePlot& plot, int degree) {
    BandEntry selected;
    for (int b = 0; b < kBands; ++b) {
        const RangeEntry& e = plot[static_cast<std::size_t>(b)][static_cast<std::size_t>(degree)];
        if (e.distanceNm > selected.entry.distanceNm) selected = BandEntry{b, e};
    }
    return selected;
}

RangeEntry EntryOf(const RangePlot& plot, int band, int degree) {
    if (band == kAllBand) return FarthestOfBands(plot, degree).entry;
    return plot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)];
}

std::vector<std::pair<double, double>> BandRing(const RangePlot& plot, int band) {
    std::vector<std::pair<double, double>> ring;
    for (int d = 0; d < kDegrees; ++d) {
        const RangeEntry e = EntryOf(plot, band, d);
        if (e.distanceNm > 0.0) ring.emplace_back(e.latitude, e.longitude);
    }
    if (ring.size() < 3) return {};
    ring.push_back(ring.front());
    return ring;
}

double BandMaxNm(const RangePlot& plot, int band) {
    double farthest = 0.0;
    for (int d = 0; d < kDegrees; ++d) {
        const double nm = EntryOf(plot, band, d).distanceNm;
        if (nm > farthest) farthest = nm;
    }
    return farthest;
}

std::string BuildGeoJson(const RangePlot& plot, double siteLat, double siteLon) {
    json features = json::array();
    for (int b = 0; b < kBandChoices; ++b) {
        const auto ring = BandRing(plot, b);
        if (ring.empty()) continue;
        json coordinates = json::array();
        for (const auto& [lat, lon] : ring) coordinates.push_back(json::array({lon, lat}));
        features.push_back(
            {{"type", "Feature"},
             {"properties", {{"band", b}, {"label", BandLabel(b)}, {"maxNm", BandMaxNm(plot, b)}}},
             {"geometry",
              {{"type", "Polygon"}, {"coordinates", json::array({std::move(coordinates)})}}}});
    }
    features.push_back({{"type", "Feature"},
                        {"properties", {{"name", "site"}}},
                        {"geometry", {{"type", "Point"}, {"coordinates", {siteLon, siteLat}}}}});
    json doc = {{"type", "FeatureCollection"}, {"features", std::move(features)}};
    return doc.dump() + "\n";
}

std::string BuildKml(const RangePlot& plot, double siteLat, double siteLon) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n<name>Drevanto range "
        "plot</name>\n";
    for (int b = 0; b < kBandChoices; ++b) {
        const auto ring = BandRing(plot, b);
        if (ring.empty()) continue;
        out += "<Placemark>\n<name>";
        AppendXmlEscaped(out, BandLabel(b));
        out += "</name>\n<ExtendedData><Data name=\"band\"><value>" + std::to_string(b) +
               "</value></Data><Data name=\"maxNm\"><value>";
        AppendExact(out, BandMaxNm(plot, b));
        out += "</value></Data></ExtendedData>\n<Style><LineStyle><color>" +
               KmlColour(BandColourRgb(b), "ff") +
               "</color><width>2</width></LineStyle><PolyStyle><color>" +
               KmlColour(BandColourRgb(b), "40") +
               "</color></PolyStyle></Style>\n<Polygon><outerBoundaryIs><LinearRing><coordinates>";
        bool first = true;
        for (const auto& [lat, lon] : ring) {
            if (!first) out += ' ';
            first = false;
            AppendExact(out, lon);
            out += ',';
            AppendExact(out, lat);
        }
        out += "</coordinates></LinearRing></outerBoundaryIs></Polygon>\n</Placemark>\n";
    }
    out += "<Placemark>\n<name>Site</name>\n<Point><coordinates>";
    AppendExact(out, siteLon);
    out += ',';
    AppendExact(out, siteLat);
    out += "</coordinates></Point>\n</Placemark>\n</Document>\n</kml>\n";
    return out;
}

}  // namespace drevanto
