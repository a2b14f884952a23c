// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An independent computation of what the program makes of a feed, for tests that check its
// results: haversine distances and atan2 courses in extended precision (the program uses the
// law of cosines in double), its own line splitting and field reading, "%w.df" rounding done on
// the decimal text (half away from zero on 18 significant digits), its own civil-date
// arithmetic for line times, and the range plot, max record, outline and plausibility gate
// built from those. Nothing here calls the program's code.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drevanto::test {

inline constexpr long double kRefPi = 3.141592653589793238462643383279502884L;

struct GreatCircle {
    double distanceNm;
    double course;  // clockwise from north, (0, 360]; due north is 360
};

// Haversine distance and the atan2 form of the initial course, in extended precision.
inline GreatCircle Measure(double homeLat, double homeLon, double lat, double lon) {
    const long double p1 = homeLat * kRefPi / 180;
    const long double p2 = lat * kRefPi / 180;
    const long double dl = (static_cast<long double>(lon) - homeLon) * kRefPi / 180;
    const long double dp = p2 - p1;
    const long double h =
        std::pow(std::sin(dp / 2), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dl / 2), 2);
    const long double arc = 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
    long double course =
        std::atan2(std::sin(dl) * std::cos(p2),
                   std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl)) *
        180 / kRefPi;
    if (course <= 0) course += 360;
    return {static_cast<double>(arc * 180 / kRefPi * 60), static_cast<double>(course)};
}

// The point `distanceNm` away from home on the initial course `bearing` (degrees).
inline std::pair<double, double> Destination(double homeLat, double homeLon, double bearing,
                                             double distanceNm) {
    const long double p1 = homeLat * kRefPi / 180;
    const long double d = distanceNm / 60.0L * kRefPi / 180;
    const long double b = bearing * kRefPi / 180;
    const long double p2 =
        std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(b));
    const long double l2 = std::atan2(std::sin(b) * std::sin(d) * std::cos(p1),
                                      std::cos(d) - std::sin(p1) * std::sin(p2));
    return {static_cast<double>(p2 * 180 / kRefPi),
            static_cast<double>(homeLon + l2 * 180 / kRefPi)};
}

// The plot degree of a course: nearest whole degree, halves to even, 360 filed at 0.
inline int DegreeOf(double course) {
    double degree = std::nearbyint(course);
    if (degree == 360) degree = 0;
    return static_cast<int>(degree);
}

// "%<width>.<decimals>f", rounded half away from zero on the number written to 18
// significant digits, done on the decimal text.
inline std::string Fixed(double value, int width, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17e", value);
    const bool negative = buffer[0] == '-';
    const char* p = buffer + (negative ? 1 : 0);
    std::string digits(1, p[0]);
    digits.append(p + 2, 17);
    const int exponent = std::atoi(std::strchr(p, 'e') + 1);
    int point = exponent + 1;  // digits before the decimal point
    if (point < 1) {
        digits.insert(0, static_cast<std::size_t>(1 - point), '0');
        point = 1;
    }
    while (static_cast<int>(digits.size()) < point + decimals + 1) digits += '0';
    std::string kept = digits.substr(0, static_cast<std::size_t>(point + decimals));
    if (digits[static_cast<std::size_t>(point + decimals)] >= '5') {
        int k = static_cast<int>(kept.size()) - 1;
        while (k >= 0 && kept[static_cast<std::size_t>(k)] == '9')
            kept[static_cast<std::size_t>(k--)] = '0';
        if (k >= 0) {
            ++kept[static_cast<std::size_t>(k)];
        } else {
            kept.insert(0, 1, '1');
            ++point;
        }
    }
    std::string whole = kept.substr(0, static_cast<std::size_t>(point));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    std::string text = (negative ? "-" : "") + whole;
    if (decimals > 0) text += "." + kept.substr(static_cast<std::size_t>(point));
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

inline std::string Trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// Lines end at CR LF, a lone LF or a lone CR; the text after the last line end is a line.
inline std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* start = p;
    for (; p < end; ++p) {
        if (*p != '\r' && *p != '\n') continue;
        lines.emplace_back(start, static_cast<std::size_t>(p - start));
        if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
        start = p + 1;
    }
    if (start < end) lines.emplace_back(start, static_cast<std::size_t>(end - start));
    return lines;
}

// The fields of a line whose prefix has `prefix` characters, from field 2 on (the kind is field
// 1): at most 255 characters after the prefix are read, each field is trimmed of characters of
// code 32 or less.
inline std::vector<std::string_view> Fields(std::string_view line, std::size_t prefix) {
    const std::string_view rest = line.substr(std::min(prefix, line.size()), 255);
    std::vector<std::string_view> fields;
    fields.reserve(24);
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = std::min(rest.find(',', start), rest.size());
        std::size_t b = start;
        std::size_t e = comma;
        while (b < e && static_cast<unsigned char>(rest[b]) <= 32) ++b;
        while (e > b && static_cast<unsigned char>(rest[e - 1]) <= 32) --e;
        fields.push_back(rest.substr(b, e - b));
        if (comma == rest.size()) return fields;
        start = comma + 1;
    }
}

// Field n (1 is the kind) of the fields above; empty beyond the last.
inline std::string_view FieldOf(const std::vector<std::string_view>& fields, int n) {
    const auto k = static_cast<std::size_t>(n - 2);
    return k < fields.size() ? fields[k] : std::string_view();
}

// A decimal number (sign, digits with at most one point, optional exponent), else nothing.
inline std::optional<double> Number(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    int digits = 0;
    int points = 0;
    for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.');
         ++i) {
        if (text[i] == '.') {
            ++points;
        } else {
            ++digits;
        }
    }
    if (digits == 0 || points > 1) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == start) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Seconds since 1970 of a line's "yyyy/mm/dd" and "hh:mm:ss.fff" fields (UTC), counted day by
// day from the Gregorian rules; nothing when either is not exactly such a text of a real date.
inline std::optional<double> LineTime(std::string_view date, std::string_view time) {
    const auto digitsAt = [](std::string_view text, std::size_t at, std::size_t count) -> int {
        int value = 0;
        for (std::size_t k = at; k < at + count; ++k) {
            if (k >= text.size() || !std::isdigit(static_cast<unsigned char>(text[k]))) return -1;
            value = value * 10 + (text[k] - '0');
        }
        return value;
    };
    if (date.size() != 10 || date[4] != '/' || date[7] != '/') return std::nullopt;
    const int year = digitsAt(date, 0, 4);
    const int month = digitsAt(date, 5, 2);
    const int day = digitsAt(date, 8, 2);
    if (year < 1970 || month < 1 || month > 12 || day < 1) return std::nullopt;
    const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    const int monthDays[12] = {31, leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > monthDays[month - 1]) return std::nullopt;
    if (time.size() < 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
    const int hour = digitsAt(time, 0, 2);
    const int minute = digitsAt(time, 3, 2);
    const int second = digitsAt(time, 6, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    double fraction = 0;
    if (time.size() > 8) {
        if (time[8] != '.' || time.size() == 9) return std::nullopt;
        double scale = 0.1;
        for (std::size_t k = 9; k < time.size(); ++k, scale /= 10) {
            if (!std::isdigit(static_cast<unsigned char>(time[k]))) return std::nullopt;
            fraction += (time[k] - '0') * scale;
        }
    }
    std::int64_t days = day - 1;
    for (int y = 1970; y < year; ++y) days += leap(y) ? 366 : 365;
    for (int m = 1; m < month; ++m) days += monthDays[m - 1];
    return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
}

inline constexpr std::array<const char*, 5> kBandLabels = {"<10000 ft", "10000-19999 ft",
                                                           "20000-29999 ft", ">=30000 ft", "all"};

struct RefEntry {
    double distance = 0, lat = 0, lon = 0;
    bool Empty() const { return distance == 0 || (lat == 0 && lon == 0); }
};

using RefBands = std::array<std::array<RefEntry, 360>, 4>;

// Per degree the farthest entry of the four bands, ties to the lower band; `bandOf` gets the
// band the entry came from (-1 where no band holds one).
inline std::array<RefEntry, 360> AllBand(const RefBands& plot,
                                         std::array<int, 360>* bandOf = nullptr) {
    std::array<RefEntry, 360> row{};
    for (std::size_t d = 0; d < 360; ++d) {
        int from = -1;
        for (std::size_t b = 0; b < 4; ++b) {
            if (plot[b][d].distance > row[d].distance) {
                row[d] = plot[b][d];
                from = static_cast<int>(b);
            }
        }
        if (bandOf != nullptr) (*bandOf)[d] = from;
    }
    return row;
}

// The range plot, max record and counters that a run over the feed text must give.
struct ReferencePlot {
    double homeLat = 0, homeLon = 0;
    double filter = 999;
    std::string blacklistText;  // upper-case ids, each followed by CR LF
    RefBands plot{};
    double maxDistance = 0, maxCourse = 0, maxLat = 0, maxLon = 0, maxAlt = 0;
    std::string maxIdent;
    int total = 0, ignored = 0;
    std::vector<std::string> ignoredLines;  // "crs=...;dist=...;msg ignored=\"line\""

    // The plausibility gate: a position is entered only when the same aircraft's previous
    // readable position is at most 120 s away in line time and within 2 NM + 1000 kt of it.
    bool gate = false;
    int rejected = 0;
    // Only positions whose line time is at least this enter the plot (the replay's window).
    std::optional<double> notBefore;
    // The line time of a line without one, before any line had one.
    double startTime = 0;
    // The latest line time seen.
    std::optional<double> latestTime;
    // Positions entered per (band, degree, 5 NM ring).
    std::map<std::array<int, 3>, std::uint64_t> heat;
    // Per band and degree, the ident and line time of the position that set the entry.
    std::array<std::array<std::pair<std::string, double>, 360>, 4> owners{};

    // One recorded input, its last line ended by the end of the input.
    void Feed(std::string_view text) {
        for (const std::string_view line : Lines(text)) {
            if (line.size() <= 11 || line.size() > 4096) continue;
            const std::string_view kind = line.substr(0, 3);
            if (kind == "MSG") {
                Position(line);
            } else if (kind == "AIR" || kind == "STA") {
                TimeOf(Fields(line, 4));
            } else if (kind == "ID,") {
                TimeOf(Fields(line, 3));
            }
        }
    }

    // The time of a MSG line: generated date and time, else logged, else the previous line's.
    double TimeOf(const std::vector<std::string_view>& fields) {
        std::optional<double> t = LineTime(FieldOf(fields, 7), FieldOf(fields, 8));
        if (!t) t = LineTime(FieldOf(fields, 9), FieldOf(fields, 10));
        if (t) previousTime_ = *t;
        const double time = previousTime_.value_or(startTime);
        if (!latestTime || time > *latestTime) latestTime = time;
        return time;
    }

    void Position(std::string_view line) {
        const std::vector<std::string_view> fields = Fields(line, 4);
        const double t = TimeOf(fields);
        const std::string_view type = FieldOf(fields, 2);
        const std::string ident(FieldOf(fields, 5));
        if (!ident.empty() && blacklistText.find(ident) != std::string::npos) return;
        if (type != "2" && type != "3") return;
        ++total;
        const std::string_view altText = FieldOf(fields, 12);
        const std::string_view latText = FieldOf(fields, 15);
        const std::string_view lonText = FieldOf(fields, 16);
        if (altText.empty() || latText.empty() || lonText.empty()) return;
        if (latText == "0.00000" || lonText == "0.00000") return;
        const auto lat = Number(latText);
        const auto lon = Number(lonText);
        const auto alt = Number(altText);
        if (!lat || *lat == 0 || !lon || *lon == 0 || !alt) return;
        const GreatCircle gc = Measure(homeLat, homeLon, *lat, *lon);
        const bool plausible = !gate || Judge(ident, t, *lat, *lon);
        if (gc.distanceNm > filter) {
            ++ignored;
            ignoredLines.push_back("crs=" + Fixed(gc.course, 5, 1) +
                                   ";dist=" + Fixed(gc.distanceNm, 6, 1) + ";msg ignored=\"" +
                                   std::string(line) + "\"");
            return;
        }
        if (!plausible) {
            ++rejected;
            return;
        }
        const double altitude = *alt >= 40000 ? 39999 : *alt;
        const double band = std::trunc(altitude / 10000);
        const int degree = DegreeOf(gc.course);
        if (band < 0 || band > 3 || degree < 0 || degree > 359) return;
        if (notBefore && t < *notBefore) return;
        ++heat[{static_cast<int>(band), degree, static_cast<int>(std::floor(gc.distanceNm / 5))}];
        RefEntry& e = plot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)];
        if (gc.distanceNm > e.distance) {
            e = {gc.distanceNm, *lat, *lon};
            owners[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)] = {ident, t};
        }
        if (gc.distanceNm > maxDistance) {
            maxDistance = gc.distanceNm;
            maxCourse = gc.course;
            maxLat = *lat;
            maxLon = *lon;
            maxAlt = altitude;
            maxIdent = ident;
        }
    }

    std::string PointLine(const RefEntry& e) const {
        const bool empty = e.Empty();
        return Trimmed(Fixed(empty ? homeLat : e.lat, 7, 3)) + "+" +
               Trimmed(Fixed(empty ? homeLon : e.lon, 8, 3));
    }

    // The outline file from line 2 on (line 1 carries the maker notice).
    std::string OutlineAfterHeader() const {
        std::string text = "{ kelvadrome.out }\r\n";
        const char* comments[5] = {"{ Layer 25 = GND to 9999 ft }",
                                   "{ Layer 26 = 10000 to 19999 ft }",
                                   "{ Layer 27 = 20000 to 29999 ft }",
                                   "{ Layer 28 = above 30000 ft }", "{ Layer 29 = all data }"};
        const std::array<RefEntry, 360> all = AllBand(plot);
        for (int layer = 0; layer < 5; ++layer) {
            text +=
                std::string(comments[layer]) + "\r\n$TYPE=" + std::to_string(25 + layer) + "\r\n";
            const std::array<RefEntry, 360>& row =
                layer < 4 ? plot[static_cast<std::size_t>(layer)] : all;
            for (std::size_t d = 0; d < 360; ++d) {
                char degree[8];
                std::snprintf(degree, sizeof degree, "%03zu", d);
                text += std::string("{               trk=") + degree +
                        " - d=" + Fixed(row[d].Empty() ? 0.0 : row[d].distance, 5, 1) + "}\r\n";
                text += PointLine(row[d]) + "\r\n";
            }
            text += PointLine(row[0]) + "\r\n-1\r\n{ =============================}\r\n";
        }
        return text;
    }

  private:
    struct Fix {
        double t = 0, lat = 0, lon = 0;
        bool set = false;
    };
    struct Track {
        Fix previous;
        bool previousTooFar = false;
        Fix accepted;
    };

    // Whether `to` lies within reach of `from`: at most 120 s apart, at most 2 NM + 1000 kt.
    static bool Reachable(const Fix& from, double t, double lat, double lon) {
        const double dt = std::fabs(t - from.t);
        return dt <= 120 &&
               Measure(from.lat, from.lon, lat, lon).distanceNm <= 2 + 1000 * dt / 3600;
    }

    // The gate's verdict on the aircraft's position; every judged position becomes its
    // reference. After a position too far from its predecessor, the next must also be within
    // reach of the last accepted one (when that is at most 120 s away), so that a run of wrong
    // positions that agree with each other stays out.
    bool Judge(const std::string& ident, double t, double lat, double lon) {
        Track& track = tracks_[ident];
        bool accepted = false;
        bool tooFar = false;
        if (track.previous.set && std::fabs(t - track.previous.t) <= 120) {
            tooFar =
                !Reachable(track.previous, t, lat, lon) ||
                (track.previousTooFar && track.accepted.set &&
                 std::fabs(t - track.accepted.t) <= 120 && !Reachable(track.accepted, t, lat, lon));
            accepted = !tooFar;
        }
        track.previous = {t, lat, lon, true};
        track.previousTooFar = tooFar;
        if (accepted) track.accepted = track.previous;
        return accepted;
    }

    std::map<std::string, Track> tracks_;
    std::optional<double> previousTime_;
};

// The lower edge in feet of bands 0 to 3.
inline int BandFloorFeet(int band) {
    return band * 10000;
}

// One point of readsb's outline: per degree of the "all" band that holds data, in degree
// order, its position (unrounded here) and the lower edge of the band it came from.
struct OutlinePoint {
    int degree;
    double lat, lon;
    int altFt;
};
inline std::vector<OutlinePoint> OutlinePoints(const RefBands& plot) {
    std::array<int, 360> bandOf{};
    const std::array<RefEntry, 360> all = AllBand(plot, &bandOf);
    std::vector<OutlinePoint> points;
    for (int d = 0; d < 360; ++d) {
        const RefEntry& e = all[static_cast<std::size_t>(d)];
        if (e.distance > 0) points.push_back({d, e.lat, e.lon, BandFloorFeet(bandOf[d])});
    }
    return points;
}

// A band's map ring (0 to 3, 4 for "all"): the positions of its degrees with data in degree
// order, closed by the first; empty below 3 such degrees.
inline std::vector<std::pair<double, double>> MapRing(const RefBands& plot, int band) {
    const std::array<RefEntry, 360> row =
        band < 4 ? plot[static_cast<std::size_t>(band)] : AllBand(plot);
    std::vector<std::pair<double, double>> corners;
    for (const RefEntry& e : row) {
        if (e.distance > 0) corners.emplace_back(e.lat, e.lon);
    }
    if (corners.size() < 3) return {};
    corners.push_back(corners.front());
    return corners;
}

// A theoretical ring measured from home: its altitude in whole feet, its band (the highest
// whose lower edge is at most that), and per degree the farthest point whose course rounds to
// the degree.
struct TheoreticalReference {
    int altFt = 0;
    int band = 0;
    std::array<double, 360> nm{};

    TheoreticalReference(double homeLat, double homeLon, double altMetres,
                         const std::vector<std::pair<double, double>>& points)
        : altFt(static_cast<int>(std::lround(altMetres * 3.28084))) {
        band = altFt >= 30000 ? 3 : altFt >= 20000 ? 2 : altFt >= 10000 ? 1 : 0;
        for (const auto& [lat, lon] : points) {
            const GreatCircle gc = Measure(homeLat, homeLon, lat, lon);
            double& d = nm[static_cast<std::size_t>(DegreeOf(gc.course))];
            d = std::max(d, gc.distanceNm);
        }
    }

    // The share of the ring's degrees where the band's measured distance is at least 0.9 times
    // the ring's, to 3 decimals.
    double Share(const RefBands& plot) const {
        int degrees = 0;
        int reached = 0;
        for (std::size_t d = 0; d < 360; ++d) {
            if (nm[d] <= 0) continue;
            ++degrees;
            reached += plot[static_cast<std::size_t>(band)][d].distance >= 0.9 * nm[d];
        }
        return degrees == 0 ? 0.0 : std::round(1000.0 * reached / degrees) / 1000;
    }
};

// Rounds to `decimals` places, half away from zero on the decimal text (as Fixed does).
inline double Rounded(double value, int decimals) {
    return std::strtod(Fixed(value, 0, decimals).c_str(), nullptr);
}

}  // namespace drevanto::test
