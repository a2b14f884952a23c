// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the flight status web service with a full table of 2000 occupied slots: building the
// status page, the default list and the range documents (from a full plot), and requests per second
// of the default list through the real server on loopback while another thread keeps writing slots
// as the feed would.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CoverageHeatmap.h"
#include "DailyHistory.h"
#include "FlightStatusServer.h"
#include "GzipBody.h"
#include "RangeSnapshot.h"
#include "RangeWindows.h"
#include "RecordOwners.h"
#include "StatusPage.h"
#include "SystemClock.h"
#include "TimeText.h"
#include "WebRequest.h"
#include "WebRoutes.h"

namespace drevanto {
namespace {

constexpr std::int64_t kNow = 1765470000;

// A slot as a busy receiver fills it; `generation` varies the values a little.
void WriteRealisticSlot(FlightTable& table, int index, long generation) {
    char ident[8];
    std::snprintf(ident, sizeof ident, "%06X", 0x400000 + index);
    char buffer[32];
    auto lock = table.Lock().Hold();
    table.SetModeS(index, ident);
    TFlight& s = table.MutableSlot(index);
    std::snprintf(buffer, sizeof buffer, "RYR%d", 1000 + index);
    s.flight = buffer;
    std::snprintf(buffer, sizeof buffer, "%d",
                  1000 + (index * 37 + static_cast<int>(generation)) % 39000);
    s.altitude = buffer;
    std::snprintf(buffer, sizeof buffer, "%d", 150 + index % 350);
    s.groundSpeed = buffer;
    std::snprintf(buffer, sizeof buffer, "%d", index % 360);
    s.track = buffer;
    s.verticalRate = index % 3 == 0 ? "-1216" : (index % 3 == 1 ? "0" : "1088");
    std::snprintf(buffer, sizeof buffer, "%.5f", 48.0 + (index % 700) / 100.0);
    s.latitude = buffer;
    std::snprintf(buffer, sizeof buffer, "%.5f", -3.0 + (index % 900) / 100.0);
    s.longitude = buffer;
    std::snprintf(buffer, sizeof buffer, "%04d", index % 7777);
    s.squawk = buffer;
    s.alert = "0";
    s.emergency = index % 500 == 0 ? "-1" : "0";
    s.spi = "0";
    s.onGround = "0";
    s.status = index % 10 == 0 ? SlotStatus::Added : SlotStatus::Ok;
    s.lastSeen = std::to_string(kNow - index % 60);
}

void FillTable(FlightTable& table) {
    table.MarkAllFree();
    for (int i = 0; i < FlightTable::kSlots; ++i) WriteRealisticSlot(table, i, 0);
}

void BM_StatusPage2000(benchmark::State& state) {
    StationLock stationLock;
    FlightTable table{stationLock};
    FillTable(table);
    const DateTime utc = UtcDateTimeFromTicks(Clock::TicksOfUnixTime(kNow));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Result<std::string> page = BuildStatusPage(table, kNow, utc);
        bytes = page.value ? page.value->size() : 0;
        benchmark::DoNotOptimize(page);
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StatusPage2000)->Unit(benchmark::kMillisecond);

void BM_DefaultList2000(benchmark::State& state) {
    StationLock stationLock;
    FlightTable table{stationLock};
    FillTable(table);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Result<std::string> list = BuildDelimitedList(table, WebRequestOptions{});
        bytes = list.value ? list.value->size() : 0;
        benchmark::DoNotOptimize(list);
    }
    state.counters["list_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DefaultList2000)->Unit(benchmark::kMicrosecond);

void BM_MobileList2000(benchmark::State& state) {
    StationLock stationLock;
    FlightTable table{stationLock};
    FillTable(table);
    for (auto _ : state) benchmark::DoNotOptimize(BuildMobileList(table));
}
BENCHMARK(BM_MobileList2000)->Unit(benchmark::kMicrosecond);

// A full range plot: every band and degree holds data.
RangePlotStore FullStore() {
    RangePlotStore store;
    for (int b = 0; b < kBands; ++b) {
        for (int d = 0; d < kDegrees; ++d) {
            store.rangePlot[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)] = {
                100.0 + b * 30 + d % 17 * 1.37, 52.0 + d * 0.00731, 4.0 - d * 0.00417};
        }
    }
    store.maxDistance = {205.5, 33.0, 54.1, 5.2, 37000.0};
    store.texts.modeS = "4CA2D6";
    return store;
}

// The range documents from a full plot through the request handler (copy under the lock, then
// format), and aircraft.json of 2000 slots.
void BM_RangeDocument(benchmark::State& state) {
    static const char* const kTargets[] = {"/data/range.json", "/data/outline.json",  "/range",
                                           "/range.svg",       "/data/aircraft.json", "/metrics"};
    const char* target = kTargets[state.range(0)];
    StationLock stationLock;
    FlightTable table{stationLock};
    FillTable(table);
    const RangePlotStore store = FullStore();
    StationStatus status;
    const SystemClock clock;
    const RegionalFormat format;
    const WebSources sources{table, &store, &status};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const WebAnswer answer = HandleWebRequest(target, sources, clock, format, nullptr, 1);
        bytes = answer.body.size();
        benchmark::DoNotOptimize(answer);
    }
    state.SetLabel(target);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RangeDocument)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// A station after a week of traffic in every cell out to 320 NM: all 168 hours of the rolling
// windows, every heatmap block holding every (band, degree, 5 NM ring) cell up to ring 63
// (92,160 cells), the daily history and an owner for every entry (as drevanto-fill-windows
// writes them for the memory benchmark).
struct FilledWeek {
    StationLock stationLock;
    FlightTable table{stationLock};
    RangePlotStore store = FullStore();
    StationStatus status;
    RangeWindows windows;
    CoverageHeatmap heatmap;
    DailyHistory days;
    RecordOwners owners;

    FilledWeek() {
        FillTable(table);
        for (std::int64_t h = 167; h >= 0; --h) {
            for (int b = 0; b < kBands; ++b) {
                for (int d = 0; d < kDegrees; ++d) {
                    windows.Enter(kNow - h * 3600, b, d, 100.0 + b + d % 17, 52.0, 1.0);
                }
            }
        }
        for (std::int64_t t = kNow - 7 * 86400 + 1; t <= kNow; t += 10800) {
            for (int b = 0; b < kBands; ++b) {
                for (int d = 0; d < kDegrees; ++d) {
                    for (int ring = 0; ring < 64; ++ring) heatmap.Enter(t, b, d, ring * 5.0 + 2.5);
                }
            }
        }
        for (int day = 399; day >= 0; --day) days.Enter(kNow - day * 86400LL, 0, 200.0);
        for (int b = 0; b < kBands; ++b) {
            for (int d = 0; d < kDegrees; ++d) owners.Set(b, d, "4CA2D6", kNow, 100.0 + b);
        }
    }
    WebSources Sources() const {
        return WebSources{.table = table,
                          .plot = &store,
                          .status = &status,
                          .windows = &windows,
                          .heatmap = &heatmap,
                          .owners = &owners,
                          .days = &days};
    }
};

const FilledWeek& Week() {
    static const auto week = std::make_unique<FilledWeek>();
    return *week;
}

class FixedClock final : public Clock {
  public:
    std::int64_t UtcTicksSince1601() const override { return TicksOfUnixTime(kNow); }
    DateTime LocalNow() const override { return {}; }
};

constexpr const char* kWeekTargets[] = {"/map?window=7d",
                                        "/data/heatmap.json?window=7d",
                                        "/map?window=24h",
                                        "/data/heatmap.json?window=24h",
                                        "/map",
                                        "/data/heatmap.json"};

// CPU time of one answer of a filled week, as the server produces it: the copy under the lock,
// then the body, compressed (range(1) = 1, for a client that accepts gzip) or plain (its length
// measured first, then written while it is sent).
void BM_FilledWeekAnswer(benchmark::State& state) {
    const char* target = kWeekTargets[state.range(0)];
    const bool gzip = state.range(1) != 0;
    const FilledWeek& week = Week();
    const WebSources sources = week.Sources();
    const FixedClock clock;
    const RegionalFormat format;
    std::size_t bytes = 0;
    std::size_t sent = 0;
    for (auto _ : state) {
        const WebAnswer answer =
            HandleWebRequest(target, sources, clock, format, nullptr, 1, BodyForm::Pieces);
        if (gzip) {
            const std::string body = GzipBody(answer);
            sent = body.size();
            benchmark::DoNotOptimize(body);
        } else {
            bytes = BodyLength(answer);
            sent = WholeBody(answer).size();
        }
    }
    state.SetLabel(std::string(target) + (gzip ? " gzip" : " plain"));
    state.counters["sent_bytes"] = static_cast<double>(sent);
    if (!gzip) state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FilledWeekAnswer)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// How long one answer holds the station's lock: the copy of the range data it answers from.
void BM_FilledWeekSnapshot(benchmark::State& state) {
    const char* target = kWeekTargets[state.range(0)];
    const FilledWeek& week = Week();
    const WebSources sources = week.Sources();
    const std::string_view path = target;
    const bool map = path.starts_with("/map");
    const std::size_t q = path.find("window=");
    const std::string window =
        q == std::string_view::npos ? "all" : std::string(path.substr(q + 7));
    for (auto _ : state) {
        const RangeSnapshot snap = TakeRangeSnapshot(
            sources, window, kNow, {.theoretical = map, .owners = map, .heatmap = true});
        benchmark::DoNotOptimize(snap);
    }
    state.SetLabel(target);
}
BENCHMARK(BM_FilledWeekSnapshot)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// How long the feed waits for the station's lock while answers of a filled week are made one
// after another (compressed): a feed thread takes the lock every 0.2 ms, as the intake does
// for each message, and records how long each take waited. max_wait_ms is the longest wait,
// waits_over_20ms how many waited longer than 20 ms. Waits also include the feed thread's own
// scheduling on a busy machine; range(0) = 0 measures that alone (no answers), 1 makes all six
// answers per iteration, 2 to 7 only kWeekTargets[range(0) - 2].
void BM_FilledWeekFeedWait(benchmark::State& state) {
    const bool answers = state.range(0) != 0;
    const FilledWeek& week = Week();
    const WebSources sources = week.Sources();
    const FixedClock clock;
    const RegionalFormat format;
    std::atomic<bool> stop{false};
    std::vector<double> waits;
    waits.reserve(1 << 20);
    std::thread feed([&] {
        while (!stop.load()) {
            const auto asked = std::chrono::steady_clock::now();
            {
                const auto lock = week.stationLock.Hold();
                waits.push_back(std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - asked)
                                    .count());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (auto _ : state) {
        for (const char* target : kWeekTargets) {
            if (state.range(0) >= 2 && target != kWeekTargets[state.range(0) - 2]) continue;
            if (answers) {
                const WebAnswer answer =
                    HandleWebRequest(target, sources, clock, format, nullptr, 1, BodyForm::Pieces);
                benchmark::DoNotOptimize(GzipBody(answer));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    stop.store(true);
    feed.join();
    std::sort(waits.begin(), waits.end());
    state.SetLabel(!answers              ? "no answers"
                   : state.range(0) == 1 ? "six filled-week answers per iteration"
                                         : kWeekTargets[state.range(0) - 2]);
    state.counters["max_wait_ms"] = waits.empty() ? 0.0 : waits.back();
    state.counters["p99_wait_ms"] = waits.empty() ? 0.0 : waits[waits.size() * 99 / 100];
    state.counters["waits_over_20ms"] =
        static_cast<double>(waits.end() - std::upper_bound(waits.begin(), waits.end(), 20.0));
    state.counters["lock_takes"] = static_cast<double>(waits.size());
}
BENCHMARK(BM_FilledWeekFeedWait)
    ->DenseRange(0, 7)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One request of the default list; true when a complete 200 answer came back.
bool FetchDefaultList(int port, std::string& buffer) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    static constexpr char kRequest[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ok = ok && send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(sizeof kRequest - 1);
    buffer.clear();
    char chunk[65536];
    while (ok) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0) ok = false;
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return ok && buffer.compare(0, 15, "HTTP/1.1 200 OK") == 0;
}

// Requests per second of the default list with state.range(0) concurrent clients, while a
// writer changes about 10,000 slots per second (a busy feed).
void BM_ServerDefaultListRequests(benchmark::State& state) {
    StationLock stationLock;
    FlightTable table{stationLock};
    FillTable(table);
    SystemClock clock;
    RegionalFormat format;
    FlightStatusServer server(table, 0, clock, format, [](const std::string&) {});
    if (const Result<void> started = server.Start(); !started) {
        state.SkipWithError(started.message.c_str());
        return;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    std::thread writer([&] {
        long generation = 0;
        while (!stop.load()) {
            for (int i = 0; i < 100; ++i) {
                ++generation;
                WriteRealisticSlot(table, static_cast<int>(generation % FlightTable::kSlots),
                                   generation);
            }
            writes.fetch_add(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    const int clients = static_cast<int>(state.range(0));
    constexpr int kRequestsPerClient = 500;
    long errors = 0;
    std::size_t answerBytes = 0;
    for (auto _ : state) {
        std::atomic<long> failed{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&] {
                std::string buffer;
                for (int r = 0; r < kRequestsPerClient; ++r) {
                    if (!FetchDefaultList(server.Port(), buffer)) failed.fetch_add(1);
                }
                answerBytes = buffer.size();
            });
        }
        for (auto& t : threads) t.join();
        errors += failed.load();
    }
    stop.store(true);
    writer.join();
    state.SetItemsProcessed(state.iterations() * clients * kRequestsPerClient);
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["answer_bytes"] = static_cast<double>(answerBytes);
    state.counters["slot_writes"] = static_cast<double>(writes.load());
    if (errors != 0) state.SkipWithError("some requests failed");
}
BENCHMARK(BM_ServerDefaultListRequests)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace drevanto

BENCHMARK_MAIN();
