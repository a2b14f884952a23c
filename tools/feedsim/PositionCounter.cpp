// SPDX-License-Identifier: GPL-3.0-or-later
#include "PositionCounter.h"

#include <cstdio>
#include <optional>

#include "Number.h"
#include "RangePlot.h"

namespace drevanto::feedsim {

long long PositionCounter::Count(std::string_view text) const {
    if (!on_) return 0;
    long long n = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (Counted(text.substr(0, end))) ++n;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return n;
}

bool PositionCounter::Counted(std::string_view line) const {
    if (!(line.starts_with("MSG,2,") || line.starts_with("MSG,3,"))) return false;
    std::string_view field[17];
    int count = 0;
    while (count < 17) {
        const std::size_t comma = line.find(',');
        field[count++] = line.substr(0, comma);
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    if (count < 16) return false;
    // Fields 12, 15 and 16 (one-based): altitude, latitude, longitude.
    const std::string_view altitude = field[11];
    const std::string_view latitude = field[14];
    const std::string_view longitude = field[15];
    if (altitude.empty() || latitude.empty() || longitude.empty()) return false;
    if (latitude == "0.00000" || longitude == "0.00000") return false;
    const std::optional<double> lat = ScanDecimal(latitude, '.');
    const std::optional<double> lon = ScanDecimal(longitude, '.');
    const std::optional<double> alt = ScanDecimal(altitude, '.');
    if (!lat || *lat == 0.0 || !lon || *lon == 0.0 || !alt) return false;
    const int band = AltitudeBand(*alt);
    if (band < 0 || band >= kBands) return false;
    const std::optional<DistanceCourse> dc = from_.To(*lat, *lon);
    if (!dc || !dc->course) return false;
    return dc->distanceNm <= withinNm_;
}

std::string CountText(const Options& options, long long lines, long long positions) {
    std::string text = std::to_string(lines) + " lines";
    if (options.countWithinNm) {
        char within[64];
        std::snprintf(within, sizeof within, "%g", *options.countWithinNm);
        text += ", " + std::to_string(positions) + " positions within " + within + " NM";
    }
    return text;
}

}  // namespace drevanto::feedsim
