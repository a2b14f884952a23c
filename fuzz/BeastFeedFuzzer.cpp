// SPDX-License-Identifier: GPL-3.0-or-later
// A Beast binary feed through the intake (framing, Mode S decoding, the lines it makes) into
// the engine, from arbitrary bytes cut into arbitrary chunks.
//
// Input layout: byte 0 picks the home position, byte 1 the decoder's options (error
// correction, MLAT and TIS-B positions, the max range), byte 2 starts the generator that cuts
// the rest into chunks (1 byte to 8 KiB) and drops the stream between some of them (as a
// reconnection does).
//
// Checked after every chunk: the decoder's and the framer's counts never decrease. Checked for
// every position read: it comes from a decoded message (the source is never SBS-1 text), lies
// within the max range of home, and its signal is a level of a signal byte (-48.2 to 0 dBFS).
// Checked at the end: every field of every slot the engine wrote is a piece of one line.

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "FeedEngine.h"
#include "FuzzSupport.h"

namespace {

using namespace drevanto;

struct Home {
    double latitude, longitude;
};
// The poles, the date line, and the station of the recording in the starting corpus.
constexpr Home kHomes[] = {{59.80, 32.80}, {52.30, 3.90},  {89.9, 0.0}, {-89.9, 0.0},
                           {0.0, 179.99},  {0.0, -179.99}, {0.0, 0.0},  {-33.95, 151.18}};
constexpr std::size_t kHomeCount = sizeof(kHomes) / sizeof(kHomes[0]);

double DistanceNm(double lat1, double lon1, double lat2, double lon2) {
    const double rad = 3.14159265358979323846 / 180.0;
    const double s = std::sin((lat2 - lat1) * rad / 2.0);
    const double t = std::sin((lon2 - lon1) * rad / 2.0);
    const double h = s * s + std::cos(lat1 * rad) * std::cos(lat2 * rad) * t * t;
    return 2.0 * 3440.065 * std::asin(std::sqrt(std::fmin(1.0, h)));
}

struct Station {
    OperatingSettings settings;
    const RegionalFormat format{};
    const fuzz::StillClock clock;
    FeedEngine engine{settings, format, clock};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static Station* const station = new Station();
    const Home home = kHomes[data[0] % kHomeCount];
    OperatingSettings& settings = station->settings;
    settings = OperatingSettings{};
    settings.homeLatitude = home.latitude;
    settings.homeLongitude = home.longitude;
    settings.filterRangeNm = 999.0;
    FeedEngine& engine = station->engine;
    engine.Reset();
    engine.SetCurrentTimeText("1733950000");
    engine.SetNowUnix(1733950000);
    FeedIntake& intake = engine.Intake();
    intake.SetFormat(FeedFormat::Beast);
    ModeSOptions& options = intake.DecoderOptions();
    options.fixErrors = (data[1] & 1) != 0;
    options.includeMlat = (data[1] & 2) != 0;
    options.includeTisb = (data[1] & 4) != 0;
    options.maxRangeNm = 50.0 + (data[1] >> 3) * 10.0;
    const double maxRange = options.maxRangeNm;
    engine.onPositionRead = [&](const PositionRead& p) {
        FUZZ_CHECK(p.origin.source != PositionSource::Sbs);
        FUZZ_CHECK(std::isfinite(p.latitude) && std::isfinite(p.longitude));
        // The line holds five decimals: a position at the edge may read up to 0.01 NM farther.
        FUZZ_CHECK(DistanceNm(home.latitude, home.longitude, p.latitude, p.longitude) <=
                   maxRange + 0.01);
        if (p.origin.signalDbfs) {
            FUZZ_CHECK(*p.origin.signalDbfs <= 0.0 && *p.origin.signalDbfs > -48.2);
        }
    };

    std::uint32_t state = data[2] * 2654435761u + 1u;
    const std::string_view input(reinterpret_cast<const char*>(data + 3), size - 3);
    std::size_t at = 0;
    ModeSCounts before = intake.DecoderCounts();
    std::uint64_t framesBefore = 0;
    while (at < input.size()) {
        state = state * 1664525u + 1013904223u;
        const std::size_t length = std::min<std::size_t>(
            1 + (state >> 8) % (1u << ((state >> 28) % 14)), input.size() - at);
        if ((state & 0x3e0) == 0) intake.DropCarriedTail();
        intake.ReceiveChunk(input.substr(at, length));
        at += length;
        const ModeSCounts& now = intake.DecoderCounts();
        FUZZ_CHECK(now.crcFailures >= before.crcFailures);
        FUZZ_CHECK(now.positionsGlobal >= before.positionsGlobal);
        FUZZ_CHECK(now.positionsLocal >= before.positionsLocal);
        const BeastFrameCounts& f = intake.FrameCounts();
        const std::uint64_t frames = f.modeAC + f.modeSShort + f.modeSLong + f.status;
        FUZZ_CHECK(frames >= framesBefore);
        framesBefore = frames;
        before = now;
    }
    intake.EndOfInput();
    for (const int i : engine.SlotsAllocatedSinceReset()) {
        const TFlight& s = engine.Flights().Slot(i);
        for (const SlotText* field :
             {&s.flight, &s.modeS, &s.altitude, &s.groundSpeed, &s.track, &s.verticalRate,
              &s.latitude, &s.longitude, &s.squawk, &s.alert, &s.emergency, &s.spi, &s.onGround}) {
            for (const char c : *field) FUZZ_CHECK(c != ',' && c != '\r' && c != '\n');
        }
        FUZZ_CHECK(s.signalCount <= s.signalDbfs.size());
    }
    engine.onPositionRead = nullptr;
    return 0;
}
