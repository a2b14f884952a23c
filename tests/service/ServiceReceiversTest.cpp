// SPDX-License-Identifier: GPL-3.0-or-later
// drevantod with several receivers: each measured apart from its own feed (checked against the
// independent computation of tests/support/Reference.h), one web service answering for each,
// every receiver saved at the stop, and the refusals of bad receiver options.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "Reference.h"
#include "ServiceFixture.h"

namespace drevanto::servicetest {
namespace {

using test::RefEntry;
using test::ReferencePlot;

// Where range.json differs from the computation of the feed ("" when it agrees): every band's
// degrees (distance, position) and the farthest position.
std::string RangeDifference(const nlohmann::json& doc, const ReferencePlot& x) {
    if (!doc.is_object() || !doc.contains("bands")) return "no range document";
    const auto& bands = doc["bands"];
    if (!bands.is_array() || bands.size() != 5) return "not five bands";
    for (int b = 0; b < 5; ++b) {
        const std::array<RefEntry, 360> row =
            b < 4 ? x.plot[static_cast<std::size_t>(b)] : test::AllBand(x.plot);
        const auto& degrees = bands[static_cast<std::size_t>(b)]["degrees"];
        for (std::size_t d = 0; d < 360; ++d) {
            const RefEntry& e = row[d];
            const auto& got = degrees[d];
            const std::string where = "band " + std::to_string(b) + " degree " + std::to_string(d);
            if (e.distance == 0) {
                if (!got.is_null()) return where + " holds " + got.dump();
                continue;
            }
            if (!got.is_object()) return where + " is empty, want " + std::to_string(e.distance);
            if (std::fabs(got["nm"].get<double>() - e.distance) > 1e-9 ||
                got["lat"].get<double>() != e.lat || got["lon"].get<double>() != e.lon) {
                return where + ": " + got.dump() + ", want " + std::to_string(e.distance);
            }
        }
    }
    if (std::fabs(doc["max"]["nm"].get<double>() - x.maxDistance) > 1e-9) return "max differs";
    return "";
}

ReferencePlot Expect(const std::vector<std::string>& lines, double lat, double lon) {
    ReferencePlot x;
    x.homeLat = lat;
    x.homeLon = lon;
    std::string text;
    for (const std::string& line : lines) text += line;
    x.Feed(text);
    return x;
}

nlohmann::json GetJson(int webPort, const std::string& target) {
    const auto answer = HttpGet(webPort, target);
    if (!answer || answer->code != 200) return nullptr;
    return nlohmann::json::parse(answer->body, nullptr, false);
}

TEST_F(ServiceEndToEndTest, SeveralReceiversAreMeasuredApartAndSavedAtTheStop) {
    // Two receivers at two sites, each with its own traffic, and a third whose port sends no
    // SBS-1 text: it must change nothing for the others.
    const auto roofLines = SyntheticLines("51.4775,-0.4614", 2500);
    const auto mastLines = SyntheticLines("52.3,4.76", 2500);
    const std::string roofFile = WriteLines("roof.sbs", roofLines, 0, roofLines.size());
    const std::string mastFile = WriteLines("mast.sbs", mastLines, 0, mastLines.size());
    std::vector<std::string> garbage;
    for (int k = 0; k < 3000; ++k)
        garbage.push_back("this is no feed at all, line " + std::to_string(k) + "\n");
    const std::string garbageFile = WriteLines("garbage.txt", garbage, 0, garbage.size());

    ChildProcess roofFeed;
    ChildProcess mastFeed;
    ChildProcess garbageFeed;
    const int roofPort = StartFeed(roofFeed, {roofFile});
    const int mastPort = StartFeed(mastFeed, {mastFile});
    const int garbagePort = StartFeed(garbageFeed, {"--loop", garbageFile});
    const int webPort = StartService(
        {"--home", "51.4775,-0.4614", "--receiver", "roof=127.0.0.1:" + std::to_string(roofPort),
         "--receiver", "mast=127.0.0.1:" + std::to_string(mastPort) + "@52.3,4.76", "--receiver",
         "noise=127.0.0.1:" + std::to_string(garbagePort)});
    ASSERT_GT(webPort, 0);

    const ReferencePlot roof = Expect(roofLines, 51.4775, -0.4614);
    const ReferencePlot mast = Expect(mastLines, 52.3, 4.76);
    ASSERT_GT(roof.maxDistance, 0.0);
    ASSERT_GT(mast.maxDistance, 0.0);
    // Without a name the first receiver answers.
    for (const auto& [target, x] :
         {std::pair<std::string, const ReferencePlot*>{"/data/range.json", &roof},
          {"/data/range.json?receiver=roof", &roof},
          {"/data/range.json?receiver=mast", &mast}}) {
        std::string difference;
        EXPECT_TRUE(PollUntil([&] {
            difference = RangeDifference(GetJson(webPort, target), *x);
            return difference.empty();
        })) << target
            << ": " << difference;
    }
    const nlohmann::json site = GetJson(webPort, "/data/range.json?receiver=mast")["site"];
    EXPECT_EQ(site["lat"], 52.3);
    EXPECT_EQ(site["lon"], 4.76);
    EXPECT_EQ(GetJson(webPort, "/data/range.json?receiver=noise")["max"]["nm"], 0.0);

    // The flight lists are the first receiver's, as a station of that receiver alone lists it.
    const std::string flights =
        Replay(fs::path(scratch_.Path()) / "replay-roof", {roofFile}, "51.4775,-0.4614");
    EXPECT_EQ(AwaitList(webPort, flights), MaskLastSeen(flights));

    // The list of receivers, in the order given, with their homes and their feeds.
    nlohmann::json list;
    EXPECT_TRUE(PollUntil([&] {
        list = GetJson(webPort, "/data/receivers.json");
        // The looping third feed keeps sending, so its rate shows.
        return list.is_object() && list["receivers"].size() == 3 &&
               list["receivers"][2]["feed"] == "wrong feed" &&
               list["receivers"][2]["linesPerSecond"].get<double>() > 0;
    })) << list.dump();
    ASSERT_EQ(list["receivers"].size(), 3u);
    EXPECT_EQ(list["receivers"][0]["name"], "roof");
    EXPECT_EQ(list["receivers"][0]["lat"], 51.4775);
    EXPECT_EQ(list["receivers"][1]["name"], "mast");
    EXPECT_EQ(list["receivers"][1]["lon"], 4.76);
    EXPECT_NEAR(list["receivers"][1]["farthestNm"].get<double>(), mast.maxDistance, 1e-9);
    EXPECT_EQ(list["receivers"][0]["feed"], "connected");

    // Each receiver's series carries its name; the process's own once.
    const auto metrics = HttpGet(webPort, "/metrics");
    ASSERT_TRUE(metrics && metrics->code == 200);
    for (const char* name : {"roof", "mast", "noise"}) {
        EXPECT_NE(metrics->body.find(std::string("drevanto_lines_received_total{receiver=\"") +
                                     name + "\"}"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(Count(metrics->body, "\ndrevanto_info{"), 1) << metrics->body;
    // Prometheus's own checker accepts the labelled document.
    const fs::path metricsFile = logs_ / "metrics.txt";
    WriteBytes(metricsFile.string(), metrics->body);
    const auto check = RunCommand({"sh", "-c", "promtool check metrics < " + metricsFile.string()},
                                  ChildEnvironment());
    EXPECT_EQ(check.status, 0) << check.out;

    // An unknown receiver is not found on any range or data path; pages offer the choice.
    for (const char* path : {"/data/range.json", "/range", "/map", "/data/heatmap.json",
                             "/data/quality.json", "/range.svg"}) {
        const auto answer = HttpGet(webPort, std::string(path) + "?receiver=attic");
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->code, 404) << path;
    }
    const auto page = HttpGet(webPort, "/range?receiver=mast");
    ASSERT_TRUE(page && page->code == 200);
    EXPECT_NE(page->body.find("<option selected>mast</option>"), std::string::npos);
    EXPECT_NE(page->body.find("href=\"/map?receiver=mast&amp;"), std::string::npos);

    // The stop saves every receiver in its own folder; nothing lands in the data folder itself.
    EXPECT_EQ(StopService(), 0) << service_.Log();
    for (const char* name : {"roof", "mast", "noise"}) {
        for (const char* file : {"kelvadrome1.dat", "rangewindows.dat"}) {
            EXPECT_TRUE(fs::exists(data_ / "receivers" / name / file)) << name << " " << file;
        }
    }
    EXPECT_FALSE(fs::exists(data_ / "kelvadrome1.dat"));
    // The saved plot is each receiver's own: it loads again for the same receiver.
    const int again =
        StartService({"--home", "51.4775,-0.4614", "--receiver", "mast=127.0.0.1:1@52.3,4.76",
                      "--receiver", "roof=127.0.0.1:2"});
    ASSERT_GT(again, 0);
    EXPECT_EQ(RangeDifference(GetJson(again, "/data/range.json"), mast), "");
    EXPECT_EQ(RangeDifference(GetJson(again, "/data/range.json?receiver=roof"), roof), "");
    EXPECT_EQ(StopService(), 0) << service_.Log();
}

// drevanto-replay --receiver fills the folders drevantod --receiver keeps, each receiver with its
// own recording only.
TEST_F(ServiceEndToEndTest, ReplayedReceiversAreWhatTheServiceLoads) {
    const auto roofLines = SyntheticLines("51.4775,-0.4614", 2000);
    const auto mastLines = SyntheticLines("51.4775,-0.4614", 1000);
    const std::string roofFile = WriteLines("roof.sbs", roofLines, 0, roofLines.size());
    const std::string mastFile = WriteLines("mast.sbs", mastLines, 0, mastLines.size());
    const auto replay = RunCommand(
        {Program("drevanto-replay"), "--home", "51.4775,-0.4614", "--data-dir", data_.string(),
         "--receiver", "roof=" + roofFile, "--receiver", "mast=" + mastFile},
        ChildEnvironment());
    ASSERT_EQ(replay.status, 0) << replay.out;
    EXPECT_EQ(replay.out.rfind("roof: ", 0), 0u) << replay.out;
    EXPECT_NE(replay.out.find("\nmast: "), std::string::npos) << replay.out;
    EXPECT_FALSE(fs::exists(data_ / "kelvadrome1.dat"));

    const int webPort = StartService({"--home", "51.4775,-0.4614", "--receiver", "roof=127.0.0.1:1",
                                      "--receiver", "mast=127.0.0.1:2"});
    ASSERT_GT(webPort, 0);
    const ReferencePlot roof = Expect(roofLines, 51.4775, -0.4614);
    const ReferencePlot mast = Expect(mastLines, 51.4775, -0.4614);
    ASSERT_NE(roof.maxDistance, mast.maxDistance);
    EXPECT_EQ(RangeDifference(GetJson(webPort, "/data/range.json?receiver=roof"), roof), "");
    EXPECT_EQ(RangeDifference(GetJson(webPort, "/data/range.json?receiver=mast"), mast), "");
    // The map of one draws the other's outline and, as they stand at one site, their union.
    const auto map = HttpGet(webPort, "/map?receiver=mast");
    ASSERT_TRUE(map && map->code == 200);
    EXPECT_NE(map->body.find("\"name\":\"roof\""), std::string::npos);
    EXPECT_EQ(map->body.find("\"name\":\"mast\""), std::string::npos);
    EXPECT_NE(map->body.find("\"name\":\"union of roof + mast\""), std::string::npos);
    // The two receivers compared over one period: they stand at one site.
    const nlohmann::json compare =
        GetJson(webPort, "/data/compare.json?a=roof:2023-11-14..2023-11-15&b=mast");
    ASSERT_TRUE(compare.is_object());
    EXPECT_EQ(compare["receivers"],
              nlohmann::json({{"a", "roof"}, {"b", "mast"}, {"sameSite", true}}));
    EXPECT_EQ(compare["b"], compare["a"]);
    EXPECT_EQ(compare["a"]["from"], "2023-11-14");
    EXPECT_TRUE(compare["onlyOneHeard"].is_array());
    EXPECT_EQ(HttpGet(webPort, "/data/compare.json?a=attic:&b=mast")->code, 404);
    // A receiver's folder is held while the service runs: a replay into it is refused.
    const auto intruder =
        RunCommand({Program("drevanto-replay"), "--home", "51.4775,-0.4614", "--data-dir",
                    (data_ / "receivers" / "mast").string(), mastFile},
                   ChildEnvironment());
    EXPECT_EQ(intruder.status, 1);
    // One receiver's own before and after keeps the document of one receiver.
    EXPECT_FALSE(GetJson(webPort, "/data/compare.json?receiver=mast").contains("receivers"));
    EXPECT_EQ(StopService(), 0) << service_.Log();

    // A name drevantod would refuse is refused here too.
    const auto bad = RunCommand({Program("drevanto-replay"), "--home", "51.4775,-0.4614",
                                 "--data-dir", data_.string(), "--receiver", "Roof=" + roofFile},
                                ChildEnvironment());
    EXPECT_EQ(bad.status, 2);
}

TEST_F(ServiceEndToEndTest, BadReceiverOptionsEndTheServiceNamingThem) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {{"--receiver", "Roof=127.0.0.1:30003"}, "the name 'Roof'"},
        {{"--receiver", "roof=127.0.0.1:30003", "--receiver", "roof=127.0.0.1:30004"},
         "the name 'roof' is given twice"},
        {{"--receiver", "roof=127.0.0.1:30003", "--receiver", "mast=127.0.0.1:30003"},
         "the feed 127.0.0.1:30003 is already receiver roof's"},
        {{"--receiver", "roof=127.0.0.1:30003@91,0"}, "--receiver roof"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{Program("drevantod"), "--data-dir", data_.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess child;
        ASSERT_TRUE(child.Start(argv, ChildEnvironment(), logs_ / "refused.log"));
        EXPECT_EQ(child.WaitExit(30s), 2) << c.named;
        EXPECT_NE(child.Log().find(c.named), std::string::npos) << child.Log();
    }
    EXPECT_FALSE(fs::exists(data_));
}

}  // namespace
}  // namespace drevanto::servicetest
