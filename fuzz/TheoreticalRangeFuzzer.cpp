// SPDX-License-Identifier: GPL-3.0-or-later
// The theoretical range file ("upintheair.json") from arbitrary bytes.
//
// Input layout: byte 0 picks the site (the poles, the date line and a few receivers among
// them), the rest is the file's text.
//
// Checked: a text gives rings exactly when the message says it was loaded, an unusable one
// gives a message naming the fault; every ring's feet are its metres x 3.28084 rounded, its band
// the highest band whose lower edge it reaches, every point a pair within the latitude and
// longitude limits, every degree's distance 0 or finite and positive, and its share of an
// empty, a full and a half-full measured plot 0, 1, and between 0 and 1.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "TheoreticalRange.h"

using namespace drevanto;

namespace {

struct Site {
    double latitude, longitude;
};
constexpr Site kSites[] = {{59.80, 32.80}, {-33.95, 151.18}, {90.0, 0.0},    {-90.0, 0.0},
                           {0.0, 180.0},   {0.0, -179.99},   {51.47, -0.45}, {48.52, 9.73}};

int ExpectedBand(int altFt) {
    if (altFt >= 30000) return 3;
    if (altFt >= 20000) return 2;
    if (altFt >= 10000) return 1;
    return 0;
}

// Measured plots every ring is compared with: nothing, everything, and every other degree.
struct Plots {
    RangePlot empty{};
    RangePlot full{};
    RangePlot half{};
    Plots() {
        for (std::size_t b = 0; b < kBands; ++b) {
            for (std::size_t d = 0; d < kDegrees; ++d) {
                full[b][d].distanceNm = 1e30;
                half[b][d].distanceNm = d % 2 == 0 ? 1e30 : 0.0;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const Plots* const plots = new Plots();
    const Site site = kSites[data[0] % std::size(kSites)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const TheoreticalLoad load = ParseTheoreticalRange(text, site.latitude, site.longitude);
    if (!load.value) {
        FUZZ_CHECK(load.message.starts_with("The theoretical range cannot be used: "));
        FUZZ_CHECK(load.message.ends_with("."));
        return 0;
    }
    FUZZ_CHECK(load.message.starts_with("Theoretical range loaded: "));
    FUZZ_CHECK(!load.value->rings.empty());
    for (const TheoreticalRing& ring : load.value->rings) {
        FUZZ_CHECK(std::isfinite(ring.altMetres));
        FUZZ_CHECK(ring.altFt == static_cast<int>(std::round(ring.altMetres * 3.28084)));
        FUZZ_CHECK(ring.band == ExpectedBand(ring.altFt));
        for (const auto& [lat, lon] : ring.points) {
            FUZZ_CHECK(std::fabs(lat) <= 90.0 && std::fabs(lon) <= 360.0);
        }
        bool anyDegree = false;
        for (const double nm : ring.nm) {
            FUZZ_CHECK(nm == 0.0 || (std::isfinite(nm) && nm > 0.0));
            anyDegree = anyDegree || nm > 0.0;
        }
        FUZZ_CHECK(TheoreticalShare(ring, plots->empty) == 0.0);
        FUZZ_CHECK(TheoreticalShare(ring, plots->full) == (anyDegree ? 1.0 : 0.0));
        const double half = TheoreticalShare(ring, plots->half);
        FUZZ_CHECK(half >= 0.0 && half <= 1.0);
    }
    return 0;
}
