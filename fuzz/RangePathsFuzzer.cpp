// SPDX-License-Identifier: GPL-3.0-or-later
// The range and data paths (/range, /range.svg, /data/*.json, /metrics) with arbitrary queries,
// answered from a station that holds a plot, windows of several hours, a theoretical range
// and flights whose texts try to break out of the documents.
//
// Input layout: byte 0 picks the path; the rest is the query after '?' (or, when byte 0 has
// bit 4 set, the text right after the path, '?' or not).
//
// Checked: every answer is 200 with its path's content type; the query's band, range and
// window are read as one of their allowed values or the default; JSON answers parse; the page
// and the SVG hold no markup from the feed texts; the metrics are "name value" lines after
// their comments; the traffic label is reported.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_set>

#include "FuzzSupport.h"
#include "RangeDocuments.h"
#include "StationStatus.h"
#include "TheoreticalRange.h"
#include "WebQuery.h"
#include "WebRequest.h"
#include "WebRoutes.h"

using namespace drevanto;

namespace {

using fuzz::StillClock;

struct Path {
    const char* path;
    const char* contentType;
};
const Path kPaths[] = {{"/range", kHtmlUtf8Type},          {"/range.svg", kSvgType},
                       {"/data/receiver.json", kJsonType}, {"/data/outline.json", kJsonType},
                       {"/data/range.json", kJsonType},    {"/data/aircraft.json", kJsonType},
                       {"/data/history.json", kJsonType},  {"/metrics", kMetricsType}};

constexpr const char* kHostile = "<script>x</script>";

// The station every input asks: built once.
struct Station {
    StationLock stationLock;
    FlightTable table{stationLock};
    RangePlotStore store;
    StationStatus status;
    RangeWindows windows;
    TheoreticalRange theoretical;
    const StillClock clock;
    const RegionalFormat format{};

    Station() {
        table.MarkAllFree();
        const char* idents[] = {"4CA1FA", "400F2B", kHostile, "A&B\"C'D"};
        for (int i = 0; i < 4; ++i) {
            table.SetModeS(i * 3, idents[i]);
            TFlight& s = table.MutableSlot(i * 3);
            s.flight = i == 2 ? kHostile : "KLM123";
            s.altitude = "36000";
            s.latitude = "59.9";
            s.longitude = i == 3 ? "x<y" : "32.9";
            s.squawk = "7700";
            s.status = SlotStatus::Ok;
            s.lastSeen = "1733950000";
        }
        for (std::size_t b = 0; b < kBands; ++b) {
            // Every 12th to 21st degree: enough for every shape of outline (gaps, the ring through
            // home), few numbers to write.
            for (std::size_t d = 0; d < kDegrees; d += 12 + 3 * b) {
                store.rangePlot[b][d] = {40.0 + static_cast<double>(d % 97) + 10.0 * b,
                                         59.8 + 0.01 * static_cast<double>(d % 50), 32.8};
            }
        }
        store.maxDistance = {59.9, 33.1, 36000.0, 180.0, 45.0};
        store.texts.modeS = kHostile;
        status.SetSite(59.8, 32.8);
        status.SetFeedConnected(true);
        status.SetLinesReceived(12345);
        status.SetPositionsEntered(678);
        status.SetVersion(kHostile);
        // The still clock's time and the hours before it, and one far in the past.
        const std::int64_t now = clock.UnixNow();
        for (int h = 0; h < 30; h += 3) {
            windows.Enter(now - h * 3600, h % 4, (h * 37) % 360, 50.0 + h, 60.0, 33.0);
        }
        windows.Enter(now - 200 * 3600, 0, 10, 300.0, 61.0, 34.0);
        theoretical =
            *ParseTheoreticalRange(R"({"rings":[{"alt":"3048","points":[[60.5,32.8],[59.8,34.0],)"
                                   R"([59.1,32.8],[59.8,31.6]]}]})",
                                   59.8, 32.8)
                 .value;
    }
};

void CheckMetrics(const std::string& body) {
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t end = body.find('\n', at);
        FUZZ_CHECK(end != std::string::npos);
        const std::string_view line(body.data() + at, end - at);
        if (!line.starts_with("#")) {
            const std::size_t blank = line.rfind(' ');
            FUZZ_CHECK(blank != std::string_view::npos && blank > 0 && blank + 1 < line.size());
        }
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const Station* const station = new Station();
    const Path& path = kPaths[data[0] % std::size(kPaths)];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string target = path.path;
    if ((data[0] & 0x10) == 0) target += '?';
    target += rest;

    const WebSources sources{station->table, &station->store, &station->status, &station->windows,
                             &station->theoretical};
    std::string traffic;
    const WebAnswer answer = HandleWebRequest(
        target, sources, station->clock, station->format,
        [&](const std::string& t) { traffic = t; }, 7);
    const bool routed = RouteOf(target) != WebRoute::FlightStatus;
    if (!routed) {
        // Text right after the path made it another path: the flight status answers it.
        FUZZ_CHECK(answer.code == 200 || answer.code == 500);
        return 0;
    }
    // A query value the path cannot use is the caller's error, told in words; a /data/ name
    // that is no document is not found.
    if (RouteOf(target) == WebRoute::DataNotFound) {
        FUZZ_CHECK(answer.code == 404 || answer.code == 400);
        return 0;
    }
    if (answer.code == 400) {
        FUZZ_CHECK(!answer.body.empty());
        return 0;
    }
    FUZZ_CHECK(answer.code == 200);
    FUZZ_CHECK(std::string_view(answer.contentType) == path.contentType ||
               RouteOf(target) != RouteOf(path.path));
    FUZZ_CHECK(!traffic.empty());

    const RangeQuery query = ReadRangeQuery(ParseQuery(target), "all");
    FUZZ_CHECK(query.band >= 0 && query.band <= kBands);
    // 0 is the automatic range (the smallest step that holds the farthest point).
    FUZZ_CHECK(query.rangeNm == 0 ||
               (query.rangeNm >= 60 && query.rangeNm <= 360 && query.rangeNm % 60 == 0));
    FUZZ_CHECK(query.window == "all" || query.window == "24h" || query.window == "7d");

    const std::string_view type = answer.contentType;
    if (type == kJsonType) {
        // Most queries come down to a few documents: each distinct body is parsed once.
        static std::unordered_set<std::string> parsed;
        if (!parsed.contains(answer.body)) {
            FUZZ_CHECK(nlohmann::json::accept(answer.body));
            if (parsed.size() >= 256) parsed.clear();
            parsed.insert(answer.body);
        }
    } else if (type == kMetricsType) {
        CheckMetrics(answer.body);
    } else {
        FUZZ_CHECK(answer.body.find("<script") == std::string::npos);
        FUZZ_CHECK(answer.body.find(kHostile) == std::string::npos);
    }
    return 0;
}
