// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangePlot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace drevanto {

int AltitudeBand(double altitudeFt) {
    if (altitudeFt >= 40000.0) altitudeFt = 39999.0;
    const double band = std::trunc(altitudeFt / kBandWidthFt);
    if (!(band >= -1.0 && band <= 4.0)) return -1;  // also NaN
    return static_cast<int>(band);
}

int CourseDegree(double course) {
    const double rounded = std::nearbyint(course);  // default rounding mode: halves to even
    if (!(rounded >= 0.0 && rounded <= 360.0)) return -1;
    const int degree = static_cast<int>(rounded);
    return degree == 360 ? 0 : degree;
}

UpdateRangeResult UpdateRange(RangePlotStore& store, double altitudeFt, double distanceNm,
                              double course, double latitude, double longitude) {
    UpdateRangeResult result;
    if (altitudeFt >= 40000.0) altitudeFt = 39999.0;
    result.clampedAltitude = altitudeFt;
    const int band = AltitudeBand(altitudeFt);
    const int degree = CourseDegree(course);
    if (band < 0 || band >= kBands || degree < 0 || degree >= kDegrees) return result;
    result.usable = true;
    RangeEntry& entry =
        store.rangePlot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)];
    if (distanceNm > entry.distanceNm) entry = {distanceNm, latitude, longitude};
    if (distanceNm > store.maxDistance.distanceNm) {
        store.maxDistance = {distanceNm, course, latitude, longitude, altitudeFt};
        result.maxReplaced = true;
    }
    return result;
}

void ClearRangePlot(RangePlotStore& store) {
    for (auto& band : store.rangePlot) {
        for (auto& entry : band) entry.distanceNm = 0.0;
    }
    store.maxDistance = {};
    store.texts.modeS.clear();
}

int CleanUpBeyond(RangePlot& plot, double filterRangeNm, double homeLatitude,
                  double homeLongitude) {
    int count = 0;
    for (auto& band : plot) {
        for (auto& entry : band) {
            if (entry.distanceNm > filterRangeNm) {
                entry = {0.0, homeLatitude, homeLongitude};
                ++count;
            }
        }
    }
    return count;
}

MaxDistanceRecord FindMaxDistance(const RangePlot& plot, double homeLatitude,
                                  double homeLongitude) {
    double best = 0.0;
    int bestBand = 0;
    int bestDegree = 0;
    for (int b = 0; b < kBands; ++b) {
        for (int d = 0; d < kDegrees; ++d) {
            const double dist =
                plot[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)].distanceNm;
            if (dist > best) {
                best = dist;
                bestBand = b;
                bestDegree = d;
            }
        }
    }
    if (best == 0.0) return {0.0, 0.0, homeLatitude, homeLongitude, 0.0};
    const RangeEntry& e =
        plot[static_cast<std::size_t>(bestBand)][static_cast<std::size_t>(bestDegree)];
    return {best, static_cast<double>(bestDegree), e.latitude, e.longitude, 0.0};
}

RangeEntry AllBandsEntry(const RangePlot& plot, int degree) {
    RangeEntry selected{};
    for (int b = 0; b < kBands; ++b) {
        const RangeEntry& e = plot[static_cast<std::size_t>(b)][static_cast<std::size_t>(degree)];
        if (e.distanceNm > selected.distanceNm) selected = e;
    }
    return selected;
}

namespace {

void AppendDouble(std::string& out, double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
}

// Overwrites the doubles of `values` from `bytes`, as far as they reach; a double only partly
// covered gets its covered bytes replaced.
void LoadDoubles(double* values, std::size_t count, std::string_view bytes) {
    for (std::size_t i = 0; i < count && i * 8 < bytes.size(); ++i) {
        auto bits = std::bit_cast<std::uint64_t>(values[i]);
        for (std::size_t k = 0; k < 8 && i * 8 + k < bytes.size(); ++k) {
            const auto byte =
                static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i * 8 + k]));
            bits = (bits & ~(std::uint64_t{0xFF} << (8 * k))) | (byte << (8 * k));
        }
        values[i] = std::bit_cast<double>(bits);
    }
}

}  // namespace

std::string RangePlotBytes(const RangePlot& plot) {
    // The file holds each entry's three doubles little-endian, band by band and degree by
    // degree: on a little-endian host that is the plot's memory image, copied in one go.
    if constexpr (std::endian::native == std::endian::little &&
                  sizeof(RangePlot) == kRangePlotBytes) {
        return std::string(reinterpret_cast<const char*>(plot.data()), kRangePlotBytes);
    }
    std::string out;
    out.reserve(kRangePlotBytes);
    for (const auto& band : plot) {
        for (const auto& e : band) {
            AppendDouble(out, e.distanceNm);
            AppendDouble(out, e.latitude);
            AppendDouble(out, e.longitude);
        }
    }
    return out;
}

std::string MaxRecordBytes(const MaxDistanceRecord& r) {
    std::string out;
    out.reserve(kMaxRecordBytes);
    for (double v : {r.distanceNm, r.course, r.latitude, r.longitude, r.altitude})
        AppendDouble(out, v);
    return out;
}

void LoadRangePlotBytes(RangePlot& plot, std::string_view bytes) {
    // The memory image on a little-endian host: the bytes the file holds replace the same bytes
    // of the plot, a double only partly covered included.
    if constexpr (std::endian::native == std::endian::little &&
                  sizeof(RangePlot) == kRangePlotBytes) {
        if (!bytes.empty()) {
            std::memcpy(plot.data(), bytes.data(), std::min(bytes.size(), kRangePlotBytes));
        }
        return;
    }
    double values[kBands * kDegrees * 3];
    std::size_t i = 0;
    for (const auto& band : plot) {
        for (const auto& e : band) {
            values[i++] = e.distanceNm;
            values[i++] = e.latitude;
            values[i++] = e.longitude;
        }
    }
    LoadDoubles(values, i, bytes.substr(0, kRangePlotBytes));
    i = 0;
    for (auto& band : plot) {
        for (auto& e : band) {
            e.distanceNm = values[i++];
            e.latitude = values[i++];
            e.longitude = values[i++];
        }
    }
}

void LoadMaxRecordBytes(MaxDistanceRecord& r, std::string_view bytes) {
    double values[5] = {r.distanceNm, r.course, r.latitude, r.longitude, r.altitude};
    LoadDoubles(values, 5, bytes.substr(0, kMaxRecordBytes));
    r = {values[0], values[1], values[2], values[3], values[4]};
}

}  // namespace drevanto
