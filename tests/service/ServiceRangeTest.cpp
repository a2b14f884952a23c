// SPDX-License-Identifier: GPL-3.0-or-later
// drevantod and the range beyond the plot since its last clear: the plausibility gate as
// drevanto-replay applies it, the rolling windows across a restart, the theoretical range read
// at start and again on SIGHUP.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ServiceFixture.h"

namespace drevanto::servicetest {
namespace {

// Positions moved far away from their aircraft's track: every `every`-th position line gets
// `degrees` more latitude.
std::vector<std::string> PlantJumps(std::vector<std::string> lines, int every, double degrees) {
    int positions = 0;
    for (std::string& line : lines) {
        if (line.rfind("MSG,3,", 0) != 0) continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const auto comma = line.find(',', start);
            fields.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        if (fields.size() < 16 || fields[14].empty() || ++positions % every != 0) continue;
        fields[14] = std::to_string(std::stod(fields[14]) + degrees);
        line.clear();
        for (std::size_t k = 0; k < fields.size(); ++k) line += (k ? "," : "") + fields[k];
    }
    return lines;
}

nlohmann::json GetJson(int webPort, const std::string& target) {
    const auto answer = HttpGet(webPort, target);
    if (!answer || answer->code != 200) return nullptr;
    return nlohmann::json::parse(answer->body, nullptr, false);
}

// The hours of history.json that hold positions (the empty ones move with the clock).
nlohmann::json FilledHours(const nlohmann::json& history) {
    nlohmann::json filled = nlohmann::json::array();
    if (!history.is_object() || !history.contains("hours")) return filled;
    for (const auto& hour : history["hours"]) {
        if (hour.value("positions", 0) > 0) filled.push_back(hour);
    }
    return filled;
}

TEST_F(ServiceEndToEndTest, RejectsImplausiblePositionsAsReplayDoesAndKeepsTheSettingsFile) {
    const std::string home = "51.4775,-0.4614";
    const auto clean = SyntheticLines(home, 3000);
    const auto planted = PlantJumps(clean, 37, 4.0);
    ASSERT_NE(planted, clean);
    const std::string feedFile = WriteLines("planted.sbs", planted, 0, planted.size());

    // The operator's settings file, which the options must leave alone (its home position is
    // another, its comment and layout are the operator's own).
    fs::create_directories(data_);
    const std::string settingsBefore =
        "; edited by hand\n[telnet]\nip=192.0.2.1\nport=30003\n\n[homestation]\n"
        "latitude=1.5\nlongitude=2.5\n[filter]\nrejectimplausible=0\n";
    WriteBytes((data_ / "kelvadrome.ini").string(), settingsBefore);

    ChildProcess feed;
    const int feedPort = StartFeed(feed, {feedFile});
    const int webPort = StartService({"--feed", "127.0.0.1:" + std::to_string(feedPort), "--home",
                                      home, "--reject-implausible"});
    ASSERT_GT(webPort, 0);

    const fs::path gated = fs::path(scratch_.Path()) / "replay-gated";
    const fs::path open = fs::path(scratch_.Path()) / "replay-open";
    for (const fs::path& folder : {gated, open}) {
        fs::create_directories(folder);
        fs::copy_file(data_ / "kelvadrome1.blacklist.txt", folder / "kelvadrome1.blacklist.txt");
    }
    const std::string flights = Replay(
        gated, {feedFile, "--reject-implausible", "--range-json", (gated / "range.json").string()},
        home);
    auto expectedRange = nlohmann::json::parse(ReadFile(gated / "range.json"), nullptr, false);
    ASSERT_TRUE(expectedRange.is_object());
    const int rejected = expectedRange.value("rejected", -1);
    ASSERT_GT(rejected, 0);
    Replay(open, {feedFile}, home);
    // The planted positions reach the plot without the gate (else no fault could show).
    ASSERT_NE(PlotDifference(gated, open), "");

    // The gate keeps positions out of the range only; the flight list shows every line.
    EXPECT_EQ(AwaitList(webPort, flights), MaskLastSeen(flights));
    // The counters reach the web documents at the next tick.
    nlohmann::json range;
    EXPECT_TRUE(PollUntil([&] {
        range = GetJson(webPort, "/data/range.json");
        return range.is_object() && range.value("rejected", -1) == rejected;
    })) << "rejected "
        << (range.is_object() ? range.value("rejected", -1) : -1) << ", expected " << rejected;
    EXPECT_EQ(BandsWithoutTimes(range), BandsWithoutTimes(expectedRange));

    EXPECT_EQ(StopService(), 0) << service_.Log();
    EXPECT_EQ(PlotDifference(data_, gated), "");
    EXPECT_EQ(ReadFile(data_ / "kelvadrome.ini"), settingsBefore);
}

TEST_F(ServiceEndToEndTest, RollingWindowsSurviveARestart) {
    const std::string home = "51.4775,-0.4614";
    const std::string feedFile = WriteLines("feed.sbs", SyntheticLines(home, 2000), 0, 2000);
    ChildProcess feed;
    const int feedPort = StartFeed(feed, {feedFile});
    const std::string feedText = "127.0.0.1:" + std::to_string(feedPort);
    int webPort = StartService({"--feed", feedText, "--home", home});
    ASSERT_GT(webPort, 0);
    const fs::path expected = fs::path(scratch_.Path()) / "replay";
    fs::create_directories(expected);
    fs::copy_file(data_ / "kelvadrome1.blacklist.txt", expected / "kelvadrome1.blacklist.txt");
    const std::string flights = Replay(expected, {feedFile}, home);
    EXPECT_EQ(AwaitList(webPort, flights), MaskLastSeen(flights));

    // Live, every position was filed in the current hour: the last 24 hours are the whole plot.
    const nlohmann::json all = GetJson(webPort, "/data/range.json?window=all");
    const nlohmann::json day = GetJson(webPort, "/data/range.json?window=24h");
    const nlohmann::json history = FilledHours(GetJson(webPort, "/data/history.json"));
    ASSERT_TRUE(all.is_object() && day.is_object());
    EXPECT_EQ(day.value("window", ""), "24h");
    EXPECT_EQ(day["bands"], all["bands"]);
    // One hour, or two when the feed ran across the turn of an hour.
    ASSERT_GE(history.size(), 1u) << history.dump();
    ASSERT_LE(history.size(), 2u) << history.dump();

    feed.Stop();
    ASSERT_EQ(StopService(), 0) << service_.Log();
    EXPECT_TRUE(fs::exists(data_ / "rangewindows.dat"));
    webPort = StartService({"--feed", feedText, "--home", home});
    ASSERT_GT(webPort, 0);
    EXPECT_EQ(GetJson(webPort, "/data/range.json?window=24h")["bands"], day["bands"]);
    EXPECT_EQ(FilledHours(GetJson(webPort, "/data/history.json")), history);
    EXPECT_EQ(StopService(), 0) << service_.Log();
}

TEST_F(ServiceEndToEndTest, TheoreticalRangeFromTheDataFolderAndAgainOnHangup) {
    const auto ring = [](const std::string& alt) {
        // A square around the site, about 60 NM out.
        return R"({"alt": ")" + alt +
               R"(", "points": [[52.4775, -0.4614], [51.4775, 1.1386], [50.4775, -0.4614],
                               [51.4775, -2.0614]]})";
    };
    const std::string home = "51.4775,-0.4614";
    fs::create_directories(data_);
    WriteBytes((data_ / "upintheair.json").string(),
               R"({"id": "X", "rings": [)" + ring("3048") + "]}");
    const int webPort = StartService({"--feed", "127.0.0.1:1", "--home", home});
    ASSERT_GT(webPort, 0);
    const auto altitudes = [&] {
        std::vector<int> alts;
        const nlohmann::json range = GetJson(webPort, "/data/range.json");
        if (range.is_object() && range.contains("theoretical")) {
            for (const auto& row : range["theoretical"]) alts.push_back(row.value("altFt", -1));
        }
        return alts;
    };
    EXPECT_EQ(altitudes(), std::vector<int>{10000});

    WriteBytes((data_ / "upintheair.json").string(),
               R"({"rings": [)" + ring("3048") + "," + ring("12192") + "]}");
    ::kill(service_.Pid(), SIGHUP);
    EXPECT_TRUE(PollUntil([&] {
        return altitudes() == std::vector<int>{10000, 40000};
    })) << service_.Log();

    // A damaged file: a message, and the range read before stays.
    WriteBytes((data_ / "upintheair.json").string(), "{\"rings\": [");
    ::kill(service_.Pid(), SIGHUP);
    EXPECT_TRUE(AwaitLog("blacklist read again", 2)) << service_.Log();
    EXPECT_EQ(altitudes(), (std::vector<int>{10000, 40000}));
    EXPECT_EQ(StopService(), 0) << service_.Log();
}

}  // namespace
}  // namespace drevanto::servicetest
