// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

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
    return band >= 0 && band < kBands ? band * kBandWidthFt : 0;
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

namespace {

struct Corner {
    double lat = 0.0;
    double lon = 0.0;
    double nm = 0.0;
    int degree = -1;  // -1: home
};

struct Point2 {
    long double x;  // longitude
    long double y;  // latitude
};

// The sign of the turn a -> b -> c: +1 left, -1 right, 0 collinear or too close to tell.
int Turn(const Point2& a, const Point2& b, const Point2& c) {
    const long double abx = b.x - a.x, aby = b.y - a.y;
    const long double acx = c.x - a.x, acy = c.y - a.y;
    const long double cross = abx * acy - aby * acx;
    const long double scale = (std::fabs(abx) + std::fabs(aby)) * (std::fabs(acx) + std::fabs(acy));
    if (std::fabs(cross) <= scale * 1e-12L) return 0;
    return cross > 0 ? 1 : -1;
}

bool Within(const Point2& a, const Point2& b, const Point2& p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Segments ab and cd share at least one point (touching counts).
bool SegmentsMeet(const Point2& a, const Point2& b, const Point2& c, const Point2& d) {
    const int t1 = Turn(a, b, c), t2 = Turn(a, b, d), t3 = Turn(c, d, a), t4 = Turn(c, d, b);
    if (t1 != t2 && t3 != t4 && t1 != 0 && t2 != 0 && t3 != 0 && t4 != 0) return true;
    return (t1 == 0 && Within(a, b, c)) || (t2 == 0 && Within(a, b, d)) ||
           (t3 == 0 && Within(c, d, a)) || (t4 == 0 && Within(c, d, b));
}

long double TwiceArea(const std::vector<Point2>& v) {
    long double sum = 0.0L;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Point2& a = v[i];
        const Point2& b = v[(i + 1) % v.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// The first pair of edges (by their first corner's index) of the open ring `v` that breaks
// simplicity; nothing when the ring is simple.
std::optional<std::pair<std::size_t, std::size_t>> FirstFault(const std::vector<Point2>& v) {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = v[i];
        const Point2& b = v[(i + 1) % n];
        if (a.x == b.x && a.y == b.y) return std::pair{i, i};
        for (std::size_t j = i + 1; j < n; ++j) {
            const Point2& c = v[j];
            const Point2& d = v[(j + 1) % n];
            const bool next = j == i + 1;
            const bool wrap = i == 0 && j == n - 1;
            if (next || wrap) {
                // Neighbours share one corner; they fault only by folding back along one line.
                const Point2& shared = next ? b : a;
                const Point2& p = next ? a : b;
                const Point2& q = next ? d : c;
                if (Turn(p, shared, q) == 0 &&
                    (shared.x - p.x) * (q.x - shared.x) + (shared.y - p.y) * (q.y - shared.y) <=
                        0) {
                    return std::pair{i, j};
                }
                continue;
            }
            if (SegmentsMeet(a, b, c, d)) return std::pair{i, j};
        }
    }
    return std::nullopt;
}

std::vector<Point2> PlaneOf(const std::vector<Corner>& corners) {
    std::vector<Point2> v;
    v.reserve(corners.size());
    for (const Corner& c : corners) v.push_back({c.lon, c.lat});
    return v;
}

// The corners in degree order, with home in the widest gap where that gap is 180 degrees or
// more.
std::vector<Corner> Arrange(const std::vector<Corner>& points, double siteLat, double siteLon) {
    std::size_t widestAfter = points.size() - 1;
    int widest = points.front().degree + kDegrees - points.back().degree;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const int gap = points[i + 1].degree - points[i].degree;
        if (gap > widest) {
            widest = gap;
            widestAfter = i;
        }
    }
    if (widest < 180) return points;
    std::vector<Corner> ring;
    ring.reserve(points.size() + 1);
    for (std::size_t k = 1; k <= points.size(); ++k) {
        ring.push_back(points[(widestAfter + k) % points.size()]);
    }
    ring.push_back(Corner{siteLat, siteLon, 0.0, -1});
    return ring;
}

}  // namespace

bool IsSimpleRing(const MapRing& ring) {
    if (ring.size() < 4 || ring.front() != ring.back()) return false;
    std::vector<Point2> v;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) v.push_back({ring[i].second, ring[i].first});
    return !FirstFault(v) && TwiceArea(v) != 0.0L;
}

MapRing BandRing(const RangePlot& plot, int band, double siteLat, double siteLon) {
    std::vector<Corner> points;
    for (int d = 0; d < kDegrees; ++d) {
        const RangeEntry e = EntryOf(plot, band, d);
        if (e.distanceNm > 0.0) points.push_back({e.latitude, e.longitude, e.distanceNm, d});
    }
    if (points.size() < 3) return {};
    for (;;) {
        if (points.size() < 3) return {};
        const std::vector<Corner> ring = Arrange(points, siteLat, siteLon);
        std::vector<Point2> plane = PlaneOf(ring);
        const auto fault = FirstFault(plane);
        if (!fault) {
            const long double area = TwiceArea(plane);
            if (area == 0.0L) return {};
            MapRing out;
            out.reserve(ring.size() + 1);
            for (const Corner& c : ring) out.emplace_back(c.lat, c.lon);
            if (area < 0.0L) std::reverse(out.begin(), out.end());
            out.push_back(out.front());
            return out;
        }
        // Leave out the nearest measured corner of the two faulty edges.
        const std::size_t n = ring.size();
        int drop = -1;
        double nearest = 0.0;
        for (std::size_t k :
             {fault->first, (fault->first + 1) % n, fault->second, (fault->second + 1) % n}) {
            const Corner& c = ring[k];
            if (c.degree < 0) continue;
            if (drop < 0 || c.nm < nearest) {
                drop = c.degree;
                nearest = c.nm;
            }
        }
        if (drop < 0) return {};
        std::erase_if(points, [&](const Corner& c) { return c.degree == drop; });
    }
}

double BandMaxNm(const RangePlot& plot, int band) {
    double farthest = 0.0;
    for (int d = 0; d < kDegrees; ++d) {
        const double nm = EntryOf(plot, band, d).distanceNm;
        if (nm > farthest) farthest = nm;
    }
    return farthest;
}

namespace {

bool Wanted(int band, int onlyBand) {
    return onlyBand == kEveryBand || onlyBand == band;
}

}  // namespace

std::string BuildGeoJson(const RangePlot& plot, double siteLat, double siteLon, int onlyBand) {
    json features = json::array();
    for (int b = 0; b < kBandChoices; ++b) {
        if (!Wanted(b, onlyBand)) continue;
        const MapRing ring = BandRing(plot, b, siteLat, siteLon);
        if (ring.empty()) continue;
        json coordinates = json::array();
        for (const auto& [lat, lon] : ring) coordinates.push_back(json::array({lon, lat}));
        features.push_back(
            {{"type", "Feature"},
             {"properties",
              {{"band", b},
               {"label", BandLabel(b)},
               {"maxNm", BandMaxNm(plot, b)},
               {"siteLat", siteLat},
               {"siteLon", siteLon}}},
             {"geometry",
              {{"type", "Polygon"}, {"coordinates", json::array({std::move(coordinates)})}}}});
    }
    json doc = {{"type", "FeatureCollection"},
                {"properties",
                 {{"name", "Drevanto range plot"}, {"siteLat", siteLat}, {"siteLon", siteLon}}},
                {"features", std::move(features)}};
    return doc.dump() + "\n";
}

std::string BuildKml(const RangePlot& plot, double siteLat, double siteLon, int onlyBand) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n<name>Drevanto range "
        "plot</name>\n"
        "<Schema name=\"range\" id=\"range\">\n"
        "<SimpleField name=\"band\" type=\"int\"></SimpleField>\n"
        "<SimpleField name=\"label\" type=\"string\"></SimpleField>\n"
        "<SimpleField name=\"maxNm\" type=\"double\"></SimpleField>\n"
        "</Schema>\n<Folder>\n<name>Range</name>\n";
    for (int b = 0; b < kBandChoices; ++b) {
        if (!Wanted(b, onlyBand)) continue;
        const MapRing ring = BandRing(plot, b, siteLat, siteLon);
        if (ring.empty()) continue;
        out += "<Placemark>\n<name>";
        AppendXmlEscaped(out, BandLabel(b));
        out += "</name>\n<Style><LineStyle><color>" + KmlColour(BandColourRgb(b), "ff") +
               "</color><width>2</width></LineStyle><PolyStyle><color>" +
               KmlColour(BandColourRgb(b), "40") +
               "</color></PolyStyle></Style>\n<ExtendedData><SchemaData "
               "schemaUrl=\"#range\"><SimpleData name=\"band\">" +
               std::to_string(b) + "</SimpleData><SimpleData name=\"label\">";
        AppendXmlEscaped(out, BandLabel(b));
        out += "</SimpleData><SimpleData name=\"maxNm\">";
        AppendExact(out, BandMaxNm(plot, b));
        out +=
            "</SimpleData></SchemaData></ExtendedData>\n"
            "<Polygon><outerBoundaryIs><LinearRing><coordinates>";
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
    out +=
        "</Folder>\n<Folder>\n<name>Site</name>\n<Placemark>\n<name>Site</"
        "name>\n<Point><coordinates>";
    AppendExact(out, siteLon);
    out += ',';
    AppendExact(out, siteLat);
    out += "</coordinates></Point>\n</Placemark>\n</Folder>\n</Document>\n</kml>\n";
    return out;
}

}  // namespace drevanto
