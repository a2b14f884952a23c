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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "FlightStatusServer.h"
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
    std::string error;
    if (!server.Start(error)) {
        state.SkipWithError(error.c_str());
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
