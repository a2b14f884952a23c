// SPDX-License-Identifier: GPL-3.0-or-later
// Feed intake with all four handlers, from arbitrary bytes cut into arbitrary chunks.
//
// Input layout: byte 0 picks the home position (the receiving stations of the recorded feeds
// among them), byte 1 the "Ignore beyond" choice, byte 2 starts the generator that cuts the
// rest into chunks (1 byte to 8 KiB), suspends the intake for some chunks and drops the
// carried tail (as connect and disconnect do) before others.
//
// Checked after every chunk: the counters never decrease, and a chunk taken while the intake
// is suspended changes nothing. Checked at the end: every field of every slot the engine wrote
// is a piece of one line (no line break, NUL or comma inside) and its status "0".."4", every
// other slot is still free and empty (the engine is reset between inputs, not made anew),
// every range entry's distance
// is 0 or finite and within the filter range, the max distance record equals the greatest
// entry and its course falls on a degree 0..359, and its distance text is set when it holds
// one. (Its Mode-S text may be empty: a position line with an empty ident is taken as such.)
//
// The same bytes, read as positions around the home (every 8 bytes one: near home, near the
// antipode, anywhere), check the great-circle estimate's claim against the exact routine: the
// distance within its margin, the exact course's degree among the degrees its margin allows.
// The engine decides most positions by that claim.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "FeedEngine.h"
#include "FuzzSupport.h"

namespace {

using namespace drevanto;

using fuzz::StillClock;

struct Home {
    double latitude, longitude;
};
// The poles, the date line, the origin, and the stations of the recorded feeds in
// fuzz/corpus/fuzz_feed_intake/ (the starting inputs pick them).
constexpr Home kHomes[] = {{59.80, 32.80},   {-33.95, 151.18}, {90.0, 0.0},   {-90.0, 0.0},
                           {0.0, 180.0},     {0.0, -179.99},   {0.0, 0.0},    {51.47, -0.45},
                           {37.62, -122.38}, {34.86, 136.81},  {48.72, 2.38}, {23.84, 90.40},
                           {22.85, 89.54},   {-31.94, 115.97}, {48.52, 9.73}, {59.44, 32.53}};
constexpr std::size_t kHomeCount = sizeof(kHomes) / sizeof(kHomes[0]);

bool IsLinePiece(std::string_view text) {
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0' || c == ',') return false;
    }
    return true;
}

// Byte for byte, as the plot file would hold them (NaN entries compare too).
bool SamePlot(const RangePlot& a, const RangePlot& b) {
    return std::memcmp(&a, &b, sizeof(RangePlot)) == 0;
}

void CheckEnd(const FeedEngine& engine, double filterRangeNm) {
    // The slots the engine wrote in this run; every other slot is still free and empty.
    static std::array<bool, FlightTable::kSlots> written;
    written.fill(false);
    for (const int i : engine.SlotsAllocatedSinceReset()) {
        written[static_cast<std::size_t>(i)] = true;
        const TFlight& s = engine.Flights().Slot(i);
        for (const SlotText* f : {&s.flight, &s.modeS, &s.altitude, &s.groundSpeed, &s.track,
                                  &s.verticalRate, &s.latitude, &s.longitude, &s.squawk, &s.alert,
                                  &s.emergency, &s.spi, &s.onGround, &s.lastSeen}) {
            FUZZ_CHECK(IsLinePiece(*f));
        }
        FUZZ_CHECK(s.status != SlotStatus::NotMarked);
        if (s.status != SlotStatus::Free) FUZZ_CHECK(engine.Flights().FindFlight(s.modeS) <= i);
    }
    for (int i = 0; i < FlightTable::kSlots; ++i) {
        if (written[static_cast<std::size_t>(i)]) continue;
        const TFlight& s = engine.Flights().Slot(i);
        FUZZ_CHECK(s.status == SlotStatus::Free && s.modeS.empty() && s.lastSeen.empty());
    }
    const RangePlotStore& store = engine.Plot();
    double greatest = 0.0;
    for (const auto& band : store.rangePlot) {
        for (const RangeEntry& e : band) {
            FUZZ_CHECK(e.distanceNm == 0.0 || (std::isfinite(e.distanceNm) && e.distanceNm > 0.0));
            FUZZ_CHECK(e.distanceNm <= filterRangeNm);
            if (e.distanceNm > 0.0) {
                FUZZ_CHECK(std::isfinite(e.latitude) && std::isfinite(e.longitude));
            }
            if (e.distanceNm > greatest) greatest = e.distanceNm;
        }
    }
    const MaxDistanceRecord& max = store.maxDistance;
    FUZZ_CHECK(max.distanceNm == greatest);
    if (max.distanceNm > 0.0) {
        const int degree = CourseDegree(max.course);
        FUZZ_CHECK(degree >= 0 && degree < kDegrees);
        FUZZ_CHECK(AltitudeBand(max.altitude) >= 0 && AltitudeBand(max.altitude) < kBands);
        FUZZ_CHECK(!store.texts.distance.empty());
    }
}

std::uint32_t Word(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void CheckEstimates(const Home& home, const std::uint8_t* data, std::size_t size) {
    const GreatCircleFrom from(home.latitude, home.longitude);
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        const double a = Word(data + at) / 4294967296.0;      // 0 .. 1
        const double b = Word(data + at + 4) / 4294967296.0;  // 0 .. 1
        double lat = 0.0;
        double lon = 0.0;
        switch (at / 8 % 3) {
            case 0:  // within about 2 degrees of home
                lat = home.latitude + (a - 0.5) * 4.0;
                lon = home.longitude + (b - 0.5) * 4.0;
                break;
            case 1:  // within about 2 degrees of the antipode
                lat = -home.latitude + (a - 0.5) * 4.0;
                lon = home.longitude + 180.0 + (b - 0.5) * 4.0;
                break;
            default:
                lat = a * 180.0 - 90.0;
                lon = b * 360.0 - 180.0;
                break;
        }
        if (lon > 180.0) lon -= 360.0;
        if (lon < -180.0) lon += 360.0;
        const DistanceCourseEstimate e = from.Estimate(lat, lon);
        if (!e.valid) continue;
        const std::optional<DistanceCourse> exact = from.To(lat, lon);
        FUZZ_CHECK(exact && exact->course);
        FUZZ_CHECK(std::fabs(exact->distanceNm - e.distanceNm) <= kEstimateDistanceMarginNm);
        const int degree = CourseDegree(*exact->course);
        FUZZ_CHECK(degree == CourseDegree(e.course - kEstimateCourseMarginDeg) ||
                   degree == CourseDegree(e.course + kEstimateCourseMarginDeg));
    }
}

// One engine for the whole run (its windows alone are 5.8 MB): each input starts from a reset,
// which leaves it as a newly made engine.
struct Station {
    OperatingSettings settings;
    const RegionalFormat format{};
    const StillClock clock;
    // Never written to: logging stays off.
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
    settings.filterChoice = data[1] % static_cast<int>(kFilterChoiceTexts.size());
    settings.filterRangeNm =
        settings.filterChoice == 0
            ? 999.0
            : std::strtod(std::string(FilterChoiceText(settings.filterChoice)).c_str(), nullptr);
    FeedEngine& engine = station->engine;
    // As a newly made engine with its table marked free.
    engine.Reset();
    engine.SetCurrentTimeText("1733950000");
    engine.SetBlacklistText("4CA1FA\r\n400F2B ANY COMMENT\r\n");

    std::uint32_t state = data[2] * 2654435761u + 1u;
    const std::string_view input(reinterpret_cast<const char*>(data + 3), size - 3);
    std::size_t at = 0;
    MessageCounters before = engine.Counters();
    static RangePlot plotBefore;  // 34 KB: kept off the stack
    while (at < input.size()) {
        state = state * 1664525u + 1013904223u;
        const std::size_t length = std::min<std::size_t>(
            1 + (state >> 8) % (1u << ((state >> 28) % 14)), input.size() - at);
        const std::string_view chunk = input.substr(at, length);
        at += length;
        const bool suspend = (state & 0x1f) == 0;
        if ((state & 0x3e0) == 0) engine.Intake().DropCarriedTail();
        if (suspend) engine.Intake().Suspend();
        if (suspend) plotBefore = engine.Plot().rangePlot;
        engine.Intake().ReceiveChunk(chunk);
        if (suspend) engine.Intake().Resume();
        const MessageCounters& now = engine.Counters();
        FUZZ_CHECK(now.totalMsgCount >= before.totalMsgCount);
        FUZZ_CHECK(now.secondMsgCount >= before.secondMsgCount);
        FUZZ_CHECK(now.ignoredMsgCount >= before.ignoredMsgCount);
        if (suspend) {
            FUZZ_CHECK(now.totalMsgCount == before.totalMsgCount);
            FUZZ_CHECK(SamePlot(engine.Plot().rangePlot, plotBefore));
        }
        before = now;
    }
    engine.Intake().EndOfInput();
    CheckEnd(engine, settings.filterRangeNm);
    CheckEstimates(home, data + 3, size - 3);
    return 0;
}
