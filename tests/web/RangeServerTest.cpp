// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "CoverageHeatmap.h"
#include "DailyHistory.h"
#include "FlightStatusServer.h"
#include "GzipBody.h"
#include "MapExport.h"
#include "QualityCells.h"
#include "RangeWindows.h"
#include "RecordOwners.h"
#include "SafeFile.h"
#include "ScratchFolder.h"
#include "TheoreticalRange.h"
#include "WebRoutes.h"
#include "WebTestSupport.h"

namespace drevanto {
namespace {

using nlohmann::json;
using webtest::BodyOf;
using webtest::Exchange;
using webtest::FillSlot;
using webtest::FixedClock;
using webtest::Get;

// The header block of a raw reply, lower-cased, for "name: value" searches.
std::string HeadOf(const std::string& reply) {
    std::string head = reply.substr(0, reply.find("\r\n\r\n") + 2);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head;
}

// A gzip member inflated; "<not gzip>" when it is not one.
std::string Gunzip(const std::string& zipped) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "<not gzip>";
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zipped.data()));
    z.avail_in = static_cast<uInt>(zipped.size());
    int status = Z_OK;
    while (status == Z_OK) {
        char buffer[65536];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && z.avail_in == 0 ? out : "<not gzip>";
}

TEST(AcceptsGzip, CodingsQualitiesAndWildcards) {
    const std::pair<const char*, bool> cases[] = {
        {"gzip", true},
        {"gzip, deflate, br", true},
        {"deflate, gzip;q=0.8", true},
        {"GZip", true},
        {"x-gzip", true},
        {" br ,  gzip ; q=1.0 ", true},
        {"*", true},
        {"", false},
        {"identity", false},
        {"deflate, br", false},
        {"gzip;q=0", false},
        {"gzip; q=0.000", false},
        {"*;q=0", false},
        {"*, gzip;q=0", false},
        {"gzipx", false},
    };
    for (const auto& [header, accepted] : cases) EXPECT_EQ(AcceptsGzip(header), accepted) << header;
}

class RangeServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        table.MarkAllFree();
        FillSlot(table, 2,
                 {"BAW12", "4CA2D6", "35000", "450", "123", "-1216", "51.5", "-0.1", "7700", "0",
                  "1", "0", "0", "2", "1000"});
        FillSlot(table, 9,
                 {"KLM1", "484A01", "", "", "", "", "", "", "", "", "", "", "", "3", "1001"});
        store.rangePlot[2][45] = {100.0, 52.1, 1.2};
        store.maxDistance = {100.0, 45.0, 52.1, 1.2, 25000.0};
        store.texts.modeS = "4CA2D6";
        status.SetSite(51.0, 0.5);
        status.SetLinesReceived(777);
        status.SetLastPlotChangeUnix(1733950000);
    }

    void StartServer(const RangeWindows* windows = nullptr) {
        server =
            std::make_unique<FlightStatusServer>(WebSources{table, &store, &status, windows}, 0,
                                                 clock, format, [this](const std::string& label) {
                                                     std::lock_guard<std::mutex> lock(labelsMutex);
                                                     labels.push_back(label);
                                                 });
        const Result<void> started = server->Start();
        ASSERT_TRUE(started) << started.message;
        port = server->Port();
    }

    WebAnswer Handle(const std::string& target) {
        return HandleWebRequest(target, WebSources{table, &store, &status}, clock, format, nullptr,
                                1);
    }

    StationLock stationLock;
    FlightTable table{stationLock};
    RangePlotStore store;
    StationStatus status;
    FixedClock clock{DateTime{2024, 12, 11, 19, 0, 0, 0}};
    RegionalFormat format;
    std::mutex labelsMutex;
    std::vector<std::string> labels;
    std::unique_ptr<FlightStatusServer> server;
    int port = 0;
};

TEST_F(RangeServerTest, EveryOtherPathKeepsTheFlightStatusAnswers) {
    const char* targets[] = {
        "/",           "/?table=1",   "/?mobile-s=1", "/rangex",      "/range/",
        "/RANGE",      "/data",       "/metrics/",    "/x?since=ABC", "/range.svgx?band=1",
        "/?delim=%3B", "/DATA/x.json"};
    for (const char* target : targets) {
        EXPECT_EQ(Handle(target), HandleRequest(target, table, clock, format, nullptr)) << target;
        EXPECT_EQ(RouteOf(target), WebRoute::FlightStatus) << target;
    }
    // The documents' folder holds documents only: anything else there is not found.
    for (const char* target : {"/data/", "/data/range", "/data/x.json", "/data/Range.json",
                               "/data/aircraft.json/", "/data/?table=1"}) {
        EXPECT_EQ(Handle(target).code, 404) << target;
        EXPECT_EQ(RouteOf(target), WebRoute::DataNotFound) << target;
    }
}

// A slot whose stored texts are empty or garbage, field by field, through every path: no path
// fails (the feed's texts are shown as they are, an unreadable time as unknown).
TEST_F(RangeServerTest, NoPathFailsOnASlotWithEmptyOrGarbageTexts) {
    const char* targets[] = {"/",
                             "/?table=1",
                             "/?since=1",
                             "/?since=1&table=1",
                             "/?since=1&mobile-s=1",
                             "/?nopos=1&flags=1&stats=1&since=5",
                             "/?mobile-s=1",
                             "/data/aircraft.json",
                             "/data/range.json",
                             "/data/receiver.json",
                             "/data/outline.json",
                             "/data/history.json",
                             "/metrics",
                             "/range",
                             "/range.svg"};
    SlotText* const fields[] = {nullptr,  // the slot as filled
                                &table.MutableSlot(2).flight,
                                &table.MutableSlot(2).altitude,
                                &table.MutableSlot(2).groundSpeed,
                                &table.MutableSlot(2).track,
                                &table.MutableSlot(2).verticalRate,
                                &table.MutableSlot(2).latitude,
                                &table.MutableSlot(2).longitude,
                                &table.MutableSlot(2).squawk,
                                &table.MutableSlot(2).alert,
                                &table.MutableSlot(2).emergency,
                                &table.MutableSlot(2).spi,
                                &table.MutableSlot(2).onGround,
                                &table.MutableSlot(2).lastSeen,
                                &table.MutableSlot(2).lastPositionSeen};
    for (const char* value : {"", "\xff<x>\"&\x01", "-", "1e999", "99999999999999999999999"}) {
        for (SlotText* field : fields) {
            SetUp();
            if (field != nullptr) {
                auto lock = table.Lock().Hold();
                *field = value;
            }
            for (const char* target : targets) {
                const WebAnswer answer = Handle(target);
                EXPECT_EQ(answer.code, 200)
                    << target << " with a field set to '" << value << "': " << answer.body;
                if (answer.contentType == kJsonType) {
                    EXPECT_TRUE(json::accept(answer.body)) << target << ": " << answer.body;
                }
            }
        }
    }
}

TEST_F(RangeServerTest, RoutesMatchThePathWhateverTheQuery) {
    const std::pair<const char*, WebRoute> cases[] = {
        {"/range", WebRoute::RangePage},
        {"/range?band=1&range=60", WebRoute::RangePage},
        {"/range.svg?band=all", WebRoute::RangeSvg},
        {"/data/receiver.json", WebRoute::ReceiverJson},
        {"/data/outline.json?window=7d", WebRoute::OutlineJson},
        {"/data/range.json", WebRoute::RangeJson},
        {"/data/aircraft.json?table=1", WebRoute::AircraftJson},
        {"/data/history.json", WebRoute::HistoryJson},
        {"/metrics", WebRoute::Metrics},
    };
    for (const auto& [target, route] : cases) EXPECT_EQ(RouteOf(target), route) << target;
}

TEST(ReadRangeQuery, AcceptedValuesDefaultsAndRefusals) {
    struct Case {
        std::vector<std::string> params;
        std::string defaultWindow;
        int band, range;
        std::string window;
        int days;
        bool refused;
    };
    const Case cases[] = {
        {{}, "all", 4, 0, "all", 0, false},
        {{}, "24h", 4, 0, "24h", 0, false},
        {{"band=0", "range=60", "window=7d"}, "all", 0, 60, "7d", 0, false},
        {{"BAND=3", "Range=360", "window=24H"}, "all", 3, 360, "24h", 0, false},
        {{"band=all", "range=auto", "window=all", "days=400"}, "24h", 4, 0, "all", 400, false},
        {{"band=", "range=", "window=", "other=x"}, "all", 4, 0, "all", 0, false},
        {{"band=4"}, "all", 4, 0, "all", 0, true},
        {{"band=-1"}, "all", 4, 0, "all", 0, true},
        {{"band=01"}, "all", 4, 0, "all", 0, true},
        {{"range=90"}, "all", 4, 0, "all", 0, true},
        {{"range=0x3C"}, "all", 4, 0, "all", 0, true},
        {{"range=420"}, "all", 4, 0, "all", 0, true},
        {{"window=1h"}, "24h", 4, 0, "24h", 0, true},
        {{"days=0"}, "all", 4, 0, "all", 0, true},
        {{"days=401"}, "all", 4, 0, "all", 0, true},
        {{"days=07"}, "all", 4, 0, "all", 0, true},
        {{"days=1e2"}, "all", 4, 0, "all", 0, true},
    };
    for (const Case& c : cases) {
        const RangeQuery q = ReadRangeQuery(c.params, c.defaultWindow);
        const std::string what = ::testing::PrintToString(c.params);
        EXPECT_EQ(!q.error.empty(), c.refused) << what << ": " << q.error;
        if (c.refused) continue;
        EXPECT_EQ(q.band, c.band) << what;
        EXPECT_EQ(q.rangeNm, c.range) << what;
        EXPECT_EQ(q.window, c.window) << what;
        EXPECT_EQ(q.days, c.days) << what;
    }
}

TEST_F(RangeServerTest, ServesEachDocumentWithItsTypeAndCorsOnDataPathsOnly) {
    StartServer();
    struct Case {
        std::string target;
        std::string type;
        bool cors;
    };
    const Case cases[] = {
        {"/data/receiver.json", "application/json", true},
        {"/data/outline.json", "application/json", true},
        {"/data/range.json?window=24h", "application/json", true},
        {"/data/aircraft.json", "application/json", true},
        {"/data/history.json", "application/json", true},
        {"/range", "text/html; charset=utf-8", false},
        {"/range.svg?band=2", "image/svg+xml", false},
        {"/metrics", "text/plain; version=0.0.4; charset=utf-8", false},
        {"/?table=1", "text/html", false},
        {"/", "text/plain; charset=iso-8859-1", false},
    };
    for (const Case& c : cases) {
        const std::string reply = Get(port, c.target);
        const std::string head = HeadOf(reply);
        EXPECT_TRUE(head.starts_with("http/1.1 200")) << c.target << "\n" << reply;
        std::string type = c.type;
        for (char& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(head.find("content-type: " + type + "\r\n"), std::string::npos) << c.target;
        EXPECT_EQ(head.find("access-control-allow-origin: *\r\n") != std::string::npos, c.cors)
            << c.target;
        if (c.type == "application/json") {
            json parsed;
            EXPECT_NO_THROW(parsed = json::parse(BodyOf(reply))) << c.target;
        }
    }
    // The documents carry the station's data.
    const json range = json::parse(BodyOf(Get(port, "/data/range.json?window=7d")));
    EXPECT_EQ(range["bands"][2]["degrees"][45],
              json::parse(R"({"nm":100.0,"lat":52.1,"lon":1.2})"));
    EXPECT_EQ(range["max"]["hex"], "4ca2d6");
    EXPECT_EQ(range["updated"], 1733950000);
    EXPECT_EQ(range["window"], "all") << "without rolling windows the plot since clear serves";
    const json receiver = json::parse(BodyOf(Get(port, "/data/receiver.json")));
    EXPECT_EQ(receiver["lat"], 51.0);
    EXPECT_EQ(receiver["lon"], 0.5);
    {
        // Both heard within the last 30 s: aircraft.json lists them.
        auto lock = table.Lock().Hold();
        table.MutableSlot(2).lastSeen = std::to_string(clock.UnixNow() - 5);
        table.MutableSlot(9).lastSeen = std::to_string(clock.UnixNow() - 30);
    }
    const json aircraft = json::parse(BodyOf(Get(port, "/data/aircraft.json")));
    EXPECT_EQ(aircraft["messages"], 777);
    EXPECT_EQ(aircraft["now"], clock.UnixNow());
    EXPECT_EQ(aircraft["aircraft"].size(), 2u);
    EXPECT_NE(BodyOf(Get(port, "/metrics")).find("drevanto_web_requests_total "),
              std::string::npos);
    // HEAD gets the headers only.
    const std::string head = Get(port, "/data/receiver.json", "HEAD");
    EXPECT_EQ(BodyOf(head), "");
    // Every request reports to the traffic label with its first parameter.
    std::lock_guard<std::mutex> lock(labelsMutex);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[2], "11/12/2024 20:00:00\nwindow=24h");
}

// With rolling windows and a theoretical range: the window parameter picks the plot, the
// outline serves the last 24 hours by default, the history lists 168 hours and range.json the
// rings' shares of the plot it shows.
TEST_F(RangeServerTest, WindowsHistoryAndTheoreticalRings) {
    const std::int64_t now = clock.UnixNow();  // 19:00:00 UTC, the start of an hour
    RangeWindows windows;
    windows.Enter(now - 2 * 3600, 2, 90, 50.0, 51.0, 1.3);   // in both windows
    windows.Enter(now - 30 * 3600, 2, 91, 80.0, 51.0, 2.0);  // in the 7 days only
    windows.Enter(now - 30 * 3600, 0, 91, 70.0, 51.0, 1.9);
    // A ring at 3048 m (10000 ft, band 1) with points due north of the site at 1 degree.
    const TheoreticalLoad load = ParseTheoreticalRange(
        R"({"rings": [{"alt": "3048", "points": [[52.0, 0.5], [51.0, 2.0], [50.0, 0.5]]}]})", 51.0,
        0.5);
    ASSERT_TRUE(load.value.has_value()) << load.message;
    const WebSources sources{table, &store, &status, &windows, &*load.value};
    const auto handle = [&](const std::string& target) {
        return HandleWebRequest(target, sources, clock, format, nullptr, 1);
    };
    struct Case {
        std::string target;
        std::string window;
        std::vector<std::pair<int, int>> filled;  // (band, degree) holding data
    };
    const Case cases[] = {
        {"/data/range.json", "all", {{2, 45}}},
        {"/data/range.json?window=all", "all", {{2, 45}}},
        {"/data/range.json?window=24h", "24h", {{2, 90}}},
        {"/data/range.json?window=7d", "7d", {{0, 91}, {2, 90}, {2, 91}}},
    };
    EXPECT_EQ(handle("/data/range.json?window=bogus").code, 400);
    for (const Case& c : cases) {
        const json doc = json::parse(handle(c.target).body);
        EXPECT_EQ(doc["window"], c.window) << c.target;
        std::vector<std::pair<int, int>> filled;
        for (int b = 0; b < 4; ++b) {
            for (int d = 0; d < 360; ++d) {
                if (!doc["bands"][b]["degrees"][d].is_null()) filled.emplace_back(b, d);
            }
        }
        EXPECT_EQ(filled, c.filled) << c.target;
        ASSERT_EQ(doc["theoretical"].size(), 1u);
        EXPECT_EQ(doc["theoretical"][0]["altFt"], 10000);
        EXPECT_EQ(doc["theoretical"][0]["band"], 1);
    }
    const json outline = json::parse(handle("/data/outline.json").body);
    ASSERT_EQ(outline["actualRange"]["last24h"]["points"].size(), 1u);
    EXPECT_EQ(outline["actualRange"]["last24h"]["points"][0], json::parse("[51.0, 1.3, 20000]"));
    EXPECT_EQ(
        json::parse(
            handle("/data/outline.json?window=all").body)["actualRange"]["last24h"]["points"][0],
        json::parse("[52.1, 1.2, 20000]"));

    const json history = json::parse(handle("/data/history.json").body);
    ASSERT_EQ(history["hours"].size(), 168u);
    EXPECT_EQ(history["hours"][167]["start"], now);
    EXPECT_EQ(history["hours"][165], json::parse(R"({"start": )" + std::to_string(now - 7200) +
                                                 R"(, "nm": [0.0, 0.0, 50.0, 0.0, 50.0],
                                                   "positions": 1})"));
    EXPECT_EQ(history["hours"][137]["positions"], 2);

    const std::string page = handle("/range?window=7d").body;
    EXPECT_NE(page.find("class=\"theoretical\""), std::string::npos);
    EXPECT_NE(page.find("stroke-dasharray"), std::string::npos);
    EXPECT_NE(page.find("class=\"history\""), std::string::npos);
    EXPECT_NE(page.find("<option value=\"7d\" selected>"), std::string::npos);
}

// Readers on the server's workers while the station rewrites the whole store under the table's
// lock: every answer shows one generation of the store, never a mix (run under TSan too).
TEST_F(RangeServerTest, ConcurrentReadersSeeWholeStoresWhileTheStationWrites) {
    RangeWindows windows;
    StartServer(&windows);
    // Each generation files a farther position (distance and latitude alike). The first is
    // written before any reader starts, so no answer shows the fixture's own store.
    const auto writeGeneration = [&](int generation) {
        const auto lock = table.Lock().Hold();
        windows.Enter(clock.UnixNow() - generation % 30 * 3600, generation % 4, generation % 360,
                      generation, generation, 1.0);
        for (auto& band : store.rangePlot) {
            for (RangeEntry& e : band) e = {double(generation), double(generation), 1.0};
        }
        store.maxDistance.distanceNm = generation;
        store.texts.modeS = generation % 2 == 0 ? "AAAAAA" : "BBBBBBBB";
    };
    writeGeneration(1);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int generation = 2; !stop.load(); ++generation) writeGeneration(generation);
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            const char* targets[] = {
                "/data/range.json", "/data/outline.json",          "/range",
                "/metrics",         "/data/range.json?window=24h", "/data/history.json"};
            for (int i = 0; i < 24; ++i) {
                const int t = (i + r) % 6;
                const std::string body = BodyOf(Get(port, targets[t]));
                if (t == 4) {
                    // The window's entries: distance and latitude from one position each.
                    const json doc = json::parse(body, nullptr, false);
                    if (!doc.is_object() || doc["window"] != "24h") {
                        ++failures;
                        continue;
                    }
                    for (const json& band : doc["bands"]) {
                        for (const json& d : band["degrees"]) {
                            if (!d.is_null() && d["nm"] != d["lat"]) ++failures;
                        }
                    }
                }
                if (t == 5) {
                    const json doc = json::parse(body, nullptr, false);
                    if (!doc.is_object() || doc["hours"].size() != 168) ++failures;
                }
                if (t != 0) continue;
                const json doc = json::parse(body, nullptr, false);
                if (!doc.is_object()) {
                    ++failures;
                    continue;
                }
                const double generation = doc["max"]["nm"].get<double>();
                const std::string hex = int(generation) % 2 ? "bbbbbbbb" : "aaaaaa";
                if (doc["max"]["hex"] != hex) ++failures;
                for (const json& band : doc["bands"]) {
                    for (const json& d : band["degrees"]) {
                        if (d.is_null() || d["nm"] != generation || d["lat"] != generation) {
                            ++failures;
                        }
                    }
                }
            }
        });
    }
    for (auto& t : readers) t.join();
    stop = true;
    writer.join();
    EXPECT_EQ(failures.load(), 0);
}

// The coverage paths: the heatmap, the map exports on demand, who set each entry, the daily
// history, the map page and its library, and a 400 for a bad value on the range and data paths.
TEST_F(RangeServerTest, CoverageHeatmapExportsOwnersDaysAndRefusals) {
    const std::int64_t now = clock.UnixNow();
    for (int d = 0; d < 360; d += 30) {
        store.rangePlot[1][static_cast<std::size_t>(d)] = {40.0 + d / 10.0, 51.0 + 0.001 * d,
                                                           0.5 + 0.001 * d};
    }
    CoverageHeatmap heat;
    heat.Enter(now - 60, 1, 30, 43.0);
    heat.Enter(now - 50, 1, 30, 44.0);
    heat.Enter(now - 3 * 86400, 3, 200, 212.0);
    RecordOwners owners;
    owners.Set(2, 45, "4CA2D6", now - 100, 100.0);
    owners.Set(1, 0, "", now - 200, 40.0);
    DailyHistory days;
    days.Enter(now - 86400, 2, 100.0);
    days.Enter(now, 1, 69.0);
    RangeWindows windows;
    windows.Enter(now - 60, 1, 30, 43.0, 51.03, 0.53);
    WebSources sources{table, &store, &status, &windows};
    sources.heatmap = &heat;
    sources.owners = &owners;
    sources.days = &days;
    server =
        std::make_unique<FlightStatusServer>(sources, 0, clock, format, [](const std::string&) {});
    const Result<void> started = server->Start();
    ASSERT_TRUE(started) << started.message;
    port = server->Port();

    EXPECT_EQ(json::parse(BodyOf(Get(port, "/data/heatmap.json"))),
              json::parse(R"({"window": "all", "cells": [
                  {"band": 1, "degree": 30, "ring": 8, "count": 2},
                  {"band": 3, "degree": 200, "ring": 42, "count": 1}]})"));
    EXPECT_EQ(json::parse(BodyOf(Get(port, "/data/heatmap.json?window=24h")))["cells"].size(), 1u);

    const json range = json::parse(BodyOf(Get(port, "/data/range.json")));
    EXPECT_EQ(range["bands"][2]["degrees"][45]["hex"], "4ca2d6");
    EXPECT_EQ(range["bands"][2]["degrees"][45]["time"], now - 100);
    EXPECT_EQ(range["bands"][1]["degrees"][0]["hex"], "");
    EXPECT_EQ(range["bands"][4]["degrees"][45]["hex"], "4ca2d6");    // "all" from band 2
    EXPECT_FALSE(range["bands"][1]["degrees"][30].contains("hex"));  // unknown origin

    const json daily = json::parse(BodyOf(Get(port, "/data/history.json?days=2")));
    ASSERT_EQ(daily["days"].size(), 2u);
    EXPECT_EQ(daily["days"][0]["nm"][2], 100.0);
    EXPECT_EQ(daily["days"][1]["positions"], 1);
    EXPECT_EQ(json::parse(BodyOf(Get(port, "/data/history.json")))["hours"].size(), 168u);

    // The exports on demand are the files' documents, as downloads.
    const std::string kml = Get(port, "/range.kml");
    EXPECT_EQ(BodyOf(kml), BuildKml(store.rangePlot, 51.0, 0.5));
    EXPECT_NE(
        HeadOf(kml).find("content-disposition: attachment; filename=\"drevanto-range-all.kml\""),
        std::string::npos)
        << HeadOf(kml);
    EXPECT_EQ(BodyOf(Get(port, "/range.geojson")), BuildGeoJson(store.rangePlot, 51.0, 0.5));
    EXPECT_EQ(BodyOf(Get(port, "/range.geojson?band=1")),
              BuildGeoJson(store.rangePlot, 51.0, 0.5, 1));
    EXPECT_EQ(BodyOf(Get(port, "/range.kml?window=24h")),
              BuildKml(windows.Merged(now, 24), 51.0, 0.5));

    for (const char* target :
         {"/range?band=5", "/range.svg?range=90", "/data/range.json?window=1h",
          "/data/history.json?days=401", "/data/heatmap.json?window=x", "/range.kml?band=x",
          "/range.geojson?window=2d", "/data/outline.json?window=all7", "/map?window=0"}) {
        const std::string reply = Get(port, target);
        EXPECT_TRUE(HeadOf(reply).starts_with("http/1.1 400")) << target << "\n" << reply;
        EXPECT_NE(BodyOf(reply).find("Bad value"), std::string::npos) << target;
    }
    // The flight list paths keep their own rules.
    EXPECT_TRUE(HeadOf(Get(port, "/?band=5")).starts_with("http/1.1 200"));

    const std::string map = BodyOf(Get(port, "/map"));
    EXPECT_NE(map.find("<script src=\"/leaflet/leaflet.js\"></script>"), std::string::npos);
    EXPECT_EQ(map.find("<script src=\"http"), std::string::npos);
    EXPECT_NE(map.find("tile.openstreetmap.org"), std::string::npos);
    const std::string leaflet = Get(port, "/leaflet/leaflet.js");
    EXPECT_TRUE(HeadOf(leaflet).starts_with("http/1.1 200"));
    EXPECT_NE(HeadOf(leaflet).find("content-type: text/javascript"), std::string::npos);
    EXPECT_GT(BodyOf(leaflet).size(), 10000u);
    EXPECT_EQ(RouteOf("/leaflet/../../etc/passwd"), WebRoute::FlightStatus);
    EXPECT_EQ(RouteOf("/leaflet/images/layers.png"), WebRoute::Leaflet);
    server->Stop();
}

// The heatmap document and the map page are sent in pieces as the server writes them: for every
// window, with cells enough for many pieces, the bytes equal the whole document's, the
// Content-Length is the body's length and HEAD sends the same length without a body; a client
// that accepts gzip gets them compressed.
TEST_F(RangeServerTest, HeatmapAndMapSentInPiecesEqualTheWholeDocuments) {
    const std::int64_t now = clock.UnixNow();
    CoverageHeatmap heat;
    // 4 bands x 360 degrees x 3 rings, spread over the week, some cells counted twice.
    for (int b = 0; b < kBands; ++b) {
        for (int d = 0; d < kDegrees; ++d) {
            for (int ring = 0; ring < 3; ++ring) {
                const std::int64_t t = now - ((b * 7 + d + ring) % 7) * 86400 - (d % 5) * 3600;
                heat.Enter(t, b, d, 5.0 * (ring + 10 * b) + 1.0);
                if ((d + ring) % 3 == 0) heat.Enter(now - 60, b, d, 5.0 * (ring + 10 * b) + 2.0);
            }
        }
    }
    RangeWindows windows;
    windows.Enter(now - 60, 1, 30, 43.0, 51.03, 0.53);
    WebSources sources{table, &store, &status, &windows};
    sources.heatmap = &heat;
    server =
        std::make_unique<FlightStatusServer>(sources, 0, clock, format, [](const std::string&) {});
    const Result<void> started = server->Start();
    ASSERT_TRUE(started) << started.message;
    port = server->Port();

    const std::pair<const char*, RangeWindowChoice> windowsAsked[] = {
        {"all", RangeWindowChoice::SinceClear},
        {"24h", RangeWindowChoice::Last24Hours},
        {"7d", RangeWindowChoice::Last7Days}};
    for (const auto& [name, choice] : windowsAsked) {
        const std::vector<HeatCell> cells = heat.Cells(choice, now);
        ASSERT_GT(cells.size(), 1024u) << name;  // more than one piece
        for (const std::string path : {"/data/heatmap.json", "/map"}) {
            const std::string target = path + "?window=" + name;
            const WebAnswer whole =
                HandleWebRequest(target, sources, clock, format, nullptr, 1, BodyForm::Whole);
            EXPECT_EQ(whole.pieces, nullptr);
            const WebAnswer pieces =
                HandleWebRequest(target, sources, clock, format, nullptr, 1, BodyForm::Pieces);
            ASSERT_NE(pieces.pieces, nullptr) << target;
            EXPECT_LT(pieces.body.size(), 64u * 1024u) << target;
            EXPECT_EQ(WholeBody(pieces), whole.body) << target;
            EXPECT_EQ(BodyLength(pieces), whole.body.size()) << target;

            const std::string reply = Get(port, target);
            EXPECT_EQ(BodyOf(reply), whole.body) << target;
            EXPECT_NE(
                HeadOf(reply).find("content-length: " + std::to_string(whole.body.size()) + "\r\n"),
                std::string::npos)
                << HeadOf(reply);
            // A client that accepts gzip gets the same bytes compressed; one that refuses it
            // (or names no coding) gets them plain.
            const std::string zipped =
                Exchange(port, "GET " + target +
                                   " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: "
                                   "deflate, gzip;q=0.8\r\n\r\n");
            EXPECT_NE(HeadOf(zipped).find("content-encoding: gzip\r\n"), std::string::npos)
                << HeadOf(zipped);
            EXPECT_NE(HeadOf(zipped).find("vary: accept-encoding\r\n"), std::string::npos);
            EXPECT_NE(HeadOf(zipped).find(
                          "content-length: " + std::to_string(BodyOf(zipped).size()) + "\r\n"),
                      std::string::npos);
            EXPECT_LT(BodyOf(zipped).size(), whole.body.size() / 2) << target;
            EXPECT_EQ(Gunzip(BodyOf(zipped)), whole.body) << target;
            for (const char* refusing : {"gzip;q=0", "identity", "br, deflate"}) {
                const std::string plain = Exchange(
                    port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: " +
                              refusing + "\r\n\r\n");
                EXPECT_EQ(HeadOf(plain).find("content-encoding"), std::string::npos) << refusing;
                EXPECT_EQ(BodyOf(plain), whole.body) << target << " " << refusing;
            }
            const std::string head = Get(port, target, "HEAD");
            EXPECT_EQ(BodyOf(head), "") << target;
            EXPECT_NE(HeadOf(head).find("content-length: " + std::to_string(whole.body.size())),
                      std::string::npos)
                << HeadOf(head);
        }
        EXPECT_EQ(BodyOf(Get(port, std::string("/data/heatmap.json?window=") + name)),
                  BuildHeatmapJson(name, cells));
    }
    // An empty heatmap: the document's head and tail alone.
    heat.Clear();
    EXPECT_EQ(BodyOf(Get(port, "/data/heatmap.json")), R"({"window":"all","cells":[]})");
    server->Stop();
}

// quality.json: the file's days and the unsaved ones of the period asked for, 144 sector rows,
// the cells with data; a bad day or a period the wrong way round is refused; /metrics carries
// the median reliable range of a band that has one.
TEST_F(RangeServerTest, QualityJsonGathersThePeriodFromFileAndMemory) {
    const std::int64_t now = clock.UnixNow();
    const std::int64_t today = UtcDayOf(now);
    drevanto::test::ScratchFolder folder;
    const std::string path = folder.Path() + "quality.dat";
    // Three days ago, in the file: band 2, sector 4, ring 20.
    QualityTable old;
    old.exposure[QualityIndex(2, 4, 20)] = 50.0;
    old.positions[QualityIndex(2, 4, 20)] = 40;
    old.farthest[2 * kQualitySectors + 4] = 103.0;
    // Its positions' signal: 30 in -30.5..-30 dBFS, 10 in -20.5..-20.
    old.signal.Add(QualityIndex(2, 4, 20), SignalBin(-30.2), 30);
    old.signal.Add(QualityIndex(2, 4, 20), SignalBin(-20.2), 10);
    ASSERT_TRUE(SaveQualityDays(DefaultFileWriter(), path, {CompactDay(today - 3, old)}));
    // Today, not saved yet: one aircraft 10 s along sector 4, ring 20.
    QualityCells cells(FlightTable::kSlots);
    cells.Enter(1, static_cast<double>(now) - 10, 2, 45, 101.0, 45.0, 101.0);
    cells.Enter(1, static_cast<double>(now), 2, 45, 102.0, 45.0, 102.0);
    std::mutex fileMutex;
    const QualityStore quality{.cells = &cells, .filePath = path, .fileMutex = &fileMutex};
    WebSources sources{table, &store, &status};
    sources.quality = &quality;
    const auto get = [&](const std::string& target) {
        return HandleWebRequest(target, sources, clock, format, nullptr, 1);
    };

    const json week = json::parse(get("/data/quality.json").body);
    EXPECT_EQ(week["from"], UtcDayText(today - 6));
    EXPECT_EQ(week["to"], UtcDayText(today));
    ASSERT_EQ(week["sectors"].size(), 144u);
    EXPECT_EQ(week["full_rate"], json::parse("[null,null,null,null]"));
    const json& row = week["sectors"][2 * 36 + 4];
    EXPECT_EQ(row["band"], 2);
    EXPECT_EQ(row["sector"], 4);
    EXPECT_EQ(row["exposure_s"], 60.0);
    EXPECT_EQ(row["positions"], 42);
    EXPECT_EQ(row["farthest_nm"], 103.0);
    EXPECT_TRUE(row["reliable_nm"].is_null());
    EXPECT_TRUE(row["limit"].is_null());  // no theoretical range
    // The signal's median and 10th percentile from the 40 levels of the file's day; today's
    // positions (text) add none.
    EXPECT_EQ(week["cells"], json::parse(R"([{"band": 2, "sector": 4, "ring": 20,
                                               "exposure_s": 60.0, "positions": 42,
                                               "signal_median_dbfs": -30.2,
                                               "signal_p10_dbfs": -30.4}])"));

    const std::string day = UtcDayText(today - 3);
    const json one = json::parse(get("/data/quality.json?from=" + day + "&to=" + day).body);
    EXPECT_EQ(one["sectors"][2 * 36 + 4]["positions"], 40);
    EXPECT_EQ(one["sectors"][2 * 36 + 4]["farthest_nm"], 103.0);
    const json todayOnly = json::parse(get("/data/quality.json?from=" + UtcDayText(today)).body);
    EXPECT_EQ(todayOnly["sectors"][2 * 36 + 4]["positions"], 2);
    EXPECT_TRUE(todayOnly["cells"][0]["signal_median_dbfs"].is_null());
    EXPECT_TRUE(todayOnly["cells"][0]["signal_p10_dbfs"].is_null());
    // The page's signal view: the cell's median as its step, or a note without any signal.
    const std::string page = get("/quality?from=" + day + "&to=" + day).body;
    EXPECT_NE(page.find("<h2 id=\"signal\">Signal per sector and distance</h2>"),
              std::string::npos);
    EXPECT_NE(page.find("<title>40\xC2\xB0, 100-105 NM: median signal -30 to -36 dBFS</title>"),
              std::string::npos);
    EXPECT_NE(
        get("/quality?from=" + UtcDayText(today)).body.find("No signal levels in this period"),
        std::string::npos);

    for (const std::string target :
         {"/data/quality.json?from=2024-02-30", "/data/quality.json?to=yesterday",
          "/data/quality.json?from=2024-12-11&to=2024-12-10"}) {
        const WebAnswer answer = get(target);
        EXPECT_EQ(answer.code, 400) << target;
        EXPECT_FALSE(answer.body.empty()) << target;
    }
    EXPECT_EQ(get("/metrics").body.find("drevanto_reliable_range_nm{"), std::string::npos);
}

// compare.json and the pages: the periods given or by default around the latest change noted in
// changes.txt (an unreadable line named once, the file never written), the change marked on
// /range's charts, a bad period refused.
TEST_F(RangeServerTest, CompareAndQualityPagesReadTheNotedChanges) {
    const std::int64_t today = UtcDayOf(clock.UnixNow());
    drevanto::test::ScratchFolder folder;
    const std::string changesPath = folder.Path() + "changes.txt";
    const std::string changesText =
        UtcDayText(today - 2) + " 10:00 new antenna <mast>\nnot a change\n";
    ASSERT_TRUE(DefaultFileWriter().ReplaceFile(changesPath, changesText));
    QualityCells cells(FlightTable::kSlots);
    std::mutex fileMutex;
    std::set<std::string> named;
    std::vector<std::string> notes;
    const QualityStore quality{
        .cells = &cells,
        .filePath = folder.Path() + "quality.dat",
        .fileMutex = &fileMutex,
        .changesPath = changesPath,
        .noteUnreadable = [&](const std::string& line) { notes.push_back(line); },
        .named = &named};
    DailyHistory days;  // the daily chart marks the change
    WebSources sources{table, &store, &status};
    sources.quality = &quality;
    sources.days = &days;
    const auto get = [&](const std::string& target) {
        return HandleWebRequest(target, sources, clock, format, nullptr, 1);
    };

    const json byDefault = json::parse(get("/data/compare.json").body);
    EXPECT_EQ(byDefault["a"]["from"], UtcDayText(today - 16));
    EXPECT_EQ(byDefault["a"]["to"], UtcDayText(today - 3));
    EXPECT_EQ(byDefault["b"]["from"], UtcDayText(today - 2));
    EXPECT_EQ(byDefault["b"]["to"], UtcDayText(today + 11));
    ASSERT_EQ(byDefault["sectors"].size(), 144u);
    EXPECT_EQ(byDefault["sectors"][143]["verdict"], "too little traffic");
    EXPECT_TRUE(byDefault["sectors"][143]["diff_nm"].is_null());
    EXPECT_EQ(byDefault["summary"].size(), 4u);
    const json given = json::parse(
        get("/data/compare.json?a=2024-01-01..2024-01-14&b=2024-02-01..2024-02-14").body);
    EXPECT_EQ(given["a"]["to"], "2024-01-14");
    EXPECT_EQ(given["b"]["from"], "2024-02-01");
    EXPECT_EQ(notes, std::vector<std::string>{"not a change"});  // named once only

    for (const char* target :
         {"/data/compare.json?a=2024-01-01", "/compare?b=2024-02-14..2024-02-01"})
        EXPECT_EQ(get(target).code, 400) << target;
    const WebAnswer page = get("/compare");
    EXPECT_EQ(page.code, 200);
    EXPECT_NE(page.body.find("new antenna &lt;mast&gt;"), std::string::npos);
    const WebAnswer qualityPage = get("/quality?from=2024-12-01&to=2024-12-11");
    EXPECT_EQ(qualityPage.code, 200);
    EXPECT_NE(qualityPage.body.find("<svg class=\"rose\""), std::string::npos);
    EXPECT_NE(get("/range").body.find("<title>" + UtcDayText(today - 2) +
                                      " 10:00 new antenna &lt;mast&gt;</title></line>"),
              std::string::npos);
    EXPECT_EQ(*ReadFileBytes(changesPath), changesText);
}

}  // namespace
}  // namespace drevanto
