// SPDX-License-Identifier: GPL-3.0-or-later
// Feed intake throughput: a generated feed of a busy receiver (2000 aircraft, every bearing
// and altitude band, MSG types 1 to 8 in a realistic mix, a few AIR, ID and STA lines) run
// through ProcessFeedChunk with all handlers and the range plot, in TCP-sized chunks.
//
//   BM_Intake             Drevanto's intake (indexed flight lookup)
//   BM_IntakeLinearScan   the same with the flight lookup as a linear scan
//   BM_SplitAndReadBytes  the least any parser must do: split into lines, read every byte once
//
// items_per_second is lines per second. allocs_per_line counts heap allocations made while
// the measured loop ran (a counting global operator new), divided by the lines processed.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "FeedEngine.h"
#include "FieldReader.h"

namespace {

std::atomic<long long> gAllocations{0};

}  // namespace

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace drevanto {

// Switches a table's lookup to the plain linear scan (a friend of FlightTable).
struct LinearScanLookup {
    static void Use(FlightTable& table, bool on) { table.linearScan_ = on; }
};

}  // namespace drevanto

namespace {

using namespace drevanto;

constexpr double kHomeLat = 52.0;
constexpr double kHomeLon = 10.0;
constexpr int kAircraft = 2000;
constexpr int kLines = 400000;
constexpr std::size_t kChunk = 1460;  // one TCP segment's payload

struct Aircraft {
    char ident[7];
    double lat, lon, alt;
    double dLat, dLon;
};

struct Feed {
    std::string text;
    int lines = 0;
};

// Deterministic: the same text on every run.
const Feed& GeneratedFeed() {
    static const Feed feed = [] {
        Feed f;
        std::mt19937 rng(20241211);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<Aircraft> fleet(kAircraft);
        for (int i = 0; i < kAircraft; ++i) {
            Aircraft& a = fleet[static_cast<std::size_t>(i)];
            std::snprintf(a.ident, sizeof a.ident, "%06X", 0x300000 + i * 97);
            const double bearing = unit(rng) * 2 * M_PI;
            const double rangeDeg = (5.0 + unit(rng) * 245.0) / 60.0;
            a.lat = kHomeLat + rangeDeg * std::cos(bearing);
            a.lon = kHomeLon + rangeDeg * std::sin(bearing) / std::cos(kHomeLat * M_PI / 180);
            a.alt = std::floor(unit(rng) * 180.0) * 250.0;  // 0 .. 44750 ft: every band
            a.dLat = (unit(rng) - 0.5) * 0.002;
            a.dLon = (unit(rng) - 0.5) * 0.003;
        }
        const char* stamp = "2024/12/11,18:00:00.000,2024/12/11,18:00:00.000";
        char line[256];
        f.text.reserve(static_cast<std::size_t>(kLines) * 100);
        for (int n = 0; n < kLines; ++n) {
            Aircraft& a = fleet[static_cast<std::size_t>(rng() % kAircraft)];
            const double r = unit(rng);
            int len = 0;
            if (r < 0.0015) {
                len = std::snprintf(line, sizeof line, "AIR,,1,1,%s,1,%s", a.ident, stamp);
            } else if (r < 0.003) {
                len = std::snprintf(line, sizeof line, "ID,,1,1,%s,1,%s,KLM%04d", a.ident, stamp,
                                    n % 10000);
            } else if (r < 0.0045) {
                len = std::snprintf(line, sizeof line, "STA,,1,1,%s,1,%s,%s", a.ident, stamp,
                                    n % 3 == 0 ? "PL" : "OK");
            } else {
                // dump1090-like mix: positions a third, velocities and altitudes most of the rest.
                const double t = unit(rng);
                const int type = t < 0.34   ? 3
                                 : t < 0.54 ? 4
                                 : t < 0.70 ? 5
                                 : t < 0.85 ? 7
                                 : t < 0.95 ? 8
                                 : t < 0.97 ? 1
                                 : t < 0.99 ? 6
                                            : 2;
                a.lat += a.dLat;
                a.lon += a.dLon;
                switch (type) {
                    case 1:
                        len =
                            std::snprintf(line, sizeof line, "MSG,1,1,1,%s,1,%s,DLH%-4d,,,,,,,,,,0",
                                          a.ident, stamp, n % 1000);
                        break;
                    case 2:
                    case 3:
                        len = std::snprintf(line, sizeof line,
                                            "MSG,%d,1,1,%s,1,%s,,%.0f,,,%.5f,%.5f,,,0,0,0,0", type,
                                            a.ident, stamp, a.alt, a.lat, a.lon);
                        break;
                    case 4:
                        len = std::snprintf(line, sizeof line,
                                            "MSG,4,1,1,%s,1,%s,,,%d,%d,,,%d,,0,0,0,0", a.ident,
                                            stamp, 300 + n % 200, n % 360, (n % 40 - 20) * 64);
                        break;
                    case 5:
                        len =
                            std::snprintf(line, sizeof line, "MSG,5,1,1,%s,1,%s,,%.0f,,,,,,,0,,0,0",
                                          a.ident, stamp, a.alt);
                        break;
                    case 6:
                        len = std::snprintf(line, sizeof line,
                                            "MSG,6,1,1,%s,1,%s,,%.0f,,,,,,%04d,0,0,0,0", a.ident,
                                            stamp, a.alt, n % 7777);
                        break;
                    case 7:
                        len = std::snprintf(line, sizeof line, "MSG,7,1,1,%s,1,%s,,%.0f,,,,,,,,,,0",
                                            a.ident, stamp, a.alt);
                        break;
                    default:
                        len = std::snprintf(line, sizeof line, "MSG,8,1,1,%s,1,%s,,,,,,,,,,,,0",
                                            a.ident, stamp);
                        break;
                }
            }
            f.text.append(line, static_cast<std::size_t>(len));
            f.text += "\r\n";
            ++f.lines;
        }
        return f;
    }();
    return feed;
}

class NullClock final : public Clock {
  public:
    std::int64_t UtcTicksSince1601() const override { return 0; }
    DateTime LocalNow() const override { return {}; }
};

void FeedThrough(FeedEngine& engine, std::string_view text) {
    for (std::size_t at = 0; at < text.size(); at += kChunk) {
        engine.Intake().ProcessFeedChunk(text.substr(at, kChunk));
    }
}

void RunIntake(benchmark::State& state, bool linearScan) {
    const Feed& feed = GeneratedFeed();
    RegionalFormat format;
    OperatingSettings settings;
    settings.homeLatitude = kHomeLat;
    settings.homeLongitude = kHomeLon;
    settings.filterRangeNm = *FilterRangeFromChoice("NEVER", format.decimalSeparator);
    NullClock clock;
    auto engine = std::make_unique<FeedEngine>(settings, format, clock);
    engine->Flights().MarkAllFree();
    LinearScanLookup::Use(engine->Flights(), linearScan);
    engine->SetBlacklistText("400C7D  //THE FAMOUS G-STRI, THE MOTHER OF ALL SPIKES\r\n");
    engine->SetCurrentTimeText("1733940000");
    FeedThrough(*engine, feed.text);  // warm-up: every aircraft has its slot

    const long long before = gAllocations.load();
    long long lines = 0;
    for (auto _ : state) {
        FeedThrough(*engine, feed.text);
        lines += feed.lines;
    }
    const long long allocations = gAllocations.load() - before;
    state.SetItemsProcessed(lines);
    state.counters["allocs_per_line"] =
        static_cast<double>(allocations) / static_cast<double>(lines);
    state.counters["aircraft"] = [&] {
        int n = 0;
        for (int i = 0; i < FlightTable::kSlots; ++i)
            n += engine->Flights().Slot(i).modeS.empty() ? 0 : 1;
        return n;
    }();
    benchmark::DoNotOptimize(engine->Counters().totalMsgCount);
}

void BM_Intake(benchmark::State& state) {
    RunIntake(state, false);
}
void BM_IntakeLinearScan(benchmark::State& state) {
    RunIntake(state, true);
}

void BM_SplitAndReadBytes(benchmark::State& state) {
    const Feed& feed = GeneratedFeed();
    const std::string_view text = feed.text;
    long long lines = 0;
    for (auto _ : state) {
        unsigned sum = 0;
        int count = 0;
        for (std::size_t at = 0; at < text.size(); at += kChunk) {
            const std::string_view chunk = text.substr(at, kChunk);
            for (const char c : chunk) {
                if (c == '\n' || c == '\r') {
                    count += c == '\n' ? 1 : 0;
                } else {
                    sum = sum * 31u + static_cast<unsigned char>(c);
                }
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(count);
        lines += feed.lines;
    }
    state.SetItemsProcessed(lines);
}

}  // namespace

BENCHMARK(BM_Intake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntakeLinearScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitAndReadBytes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
