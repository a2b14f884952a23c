// SPDX-License-Identifier: GPL-3.0-or-later
#include "TheoreticalRange.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Number.h"
#include "SafeFile.h"
#include "trigo.h"

namespace drevanto {

namespace {

constexpr double kFeetPerMetre = 3.28084;
constexpr double kShareOfRing = 0.9;
// heywhatsthat's files are a few hundred kilobytes; anything far larger is not one.
constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;

// A number, or a text holding one (heywhatsthat writes "alt" as a text).
std::optional<double> NumberOf(const nlohmann::json& value) {
    if (value.is_number()) {
        const double v = value.get<double>();
        if (std::isfinite(v)) return v;
        return std::nullopt;
    }
    if (value.is_string()) return ScanDecimal(value.get_ref<const std::string&>(), '.');
    return std::nullopt;
}

int BandOf(int altFt) {
    return std::clamp(AltitudeBand(altFt), 0, kBands - 1);
}

TheoreticalLoad Unusable(std::string why) {
    return TheoreticalLoad::Failed("The theoretical range cannot be used: " + std::move(why) + ".");
}

}  // namespace

TheoreticalLoad ParseTheoreticalRange(std::string_view json, double siteLat, double siteLon) {
    const nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded()) return Unusable("the file is not JSON");
    if (!doc.is_object()) return Unusable("the file is not a JSON object");
    const auto rings = doc.find("rings");
    if (rings == doc.end() || !rings->is_array()) return Unusable("it has no \"rings\" list");
    if (rings->empty()) return Unusable("its \"rings\" list is empty");

    const GreatCircleFrom site(siteLat, siteLon);
    TheoreticalRange range;
    range.rings.reserve(rings->size());
    for (std::size_t i = 0; i < rings->size(); ++i) {
        const nlohmann::json& r = (*rings)[i];
        const std::string which = "ring " + std::to_string(i + 1);
        if (!r.is_object()) return Unusable(which + " is not an object");
        const auto alt = r.find("alt");
        const std::optional<double> metres = alt == r.end() ? std::nullopt : NumberOf(*alt);
        if (!metres) return Unusable(which + " has no readable \"alt\"");
        const double feet = std::round(*metres * kFeetPerMetre);
        if (!(std::fabs(feet) < 1e9)) return Unusable(which + " has no readable \"alt\"");
        const auto points = r.find("points");
        if (points == r.end() || !points->is_array())
            return Unusable(which + " has no \"points\" list");

        TheoreticalRing ring;
        ring.altMetres = *metres;
        ring.altFt = static_cast<int>(feet);
        ring.band = BandOf(ring.altFt);
        ring.points.reserve(points->size());
        for (const nlohmann::json& p : *points) {
            std::optional<double> lat;
            std::optional<double> lon;
            if (p.is_array() && p.size() == 2) {
                lat = NumberOf(p[0]);
                lon = NumberOf(p[1]);
            }
            if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 360.0)
                return Unusable(which + " has a point that is not [latitude, longitude]");
            ring.points.emplace_back(*lat, *lon);
            // As a position is measured and filed: the great-circle distance and course from
            // the site, the course rounded to its degree.
            const std::optional<DistanceCourse> dc = site.To(*lat, *lon);
            if (!dc || !dc->course) continue;
            const int degree = CourseDegree(*dc->course);
            if (degree < 0 || degree >= kDegrees) continue;
            double& nm = ring.nm[static_cast<std::size_t>(degree)];
            nm = std::max(nm, dc->distanceNm);
        }
        range.rings.push_back(std::move(ring));
    }

    std::string message = "Theoretical range loaded: " + std::to_string(range.rings.size()) +
                          (range.rings.size() == 1 ? " ring (" : " rings (");
    for (std::size_t i = 0; i < range.rings.size(); ++i) {
        if (i > 0) message += ", ";
        message += std::to_string(range.rings[i].altFt) + " ft";
    }
    message += ").";
    return TheoreticalLoad::Ok(std::move(range), std::move(message));
}

TheoreticalLoad ReadTheoreticalRangeFile(const std::string& path, double siteLat, double siteLon) {
    const std::optional<std::string> bytes = ReadFileBytes(path, kMaxFileBytes + 1);
    if (!bytes)
        return TheoreticalLoad::Failed("Cannot read the theoretical range file " + path + ".");
    if (bytes->size() > kMaxFileBytes)
        return TheoreticalLoad::Failed("The theoretical range file " + path + " is too large.");
    TheoreticalLoad load = ParseTheoreticalRange(*bytes, siteLat, siteLon);
    if (!load) load.message = path + ": " + load.message;
    return load;
}

double TheoreticalShare(const TheoreticalRing& ring, const RangePlot& measured) {
    if (ring.band < 0 || ring.band >= kBands) return 0.0;
    const auto& band = measured[static_cast<std::size_t>(ring.band)];
    int degrees = 0;
    int reached = 0;
    for (std::size_t d = 0; d < kDegrees; ++d) {
        if (!(ring.nm[d] > 0.0)) continue;
        ++degrees;
        if (band[d].distanceNm >= kShareOfRing * ring.nm[d]) ++reached;
    }
    if (degrees == 0) return 0.0;
    // k / n to 3 decimals, an exact half away from zero (1/16 = 0.0625 gives 0.063).
    return std::round(reached * 1000.0 / degrees) / 1000.0;
}

}  // namespace drevanto
