// SPDX-License-Identifier: GPL-3.0-or-later
// The range documents that drevanto-replay writes are the ones the web service serves for the
// same feed: the replay runs as a child process, the same feed goes through a feed engine here
// whose store a real web server on 127.0.0.1 serves, and the bodies are compared byte by byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Emulator.h"
#include "FakeClock.h"
#include "FeedEngine.h"
#include "FeedReader.h"
#include "FlightStatusServer.h"
#include "ReplayOptions.h"
#include "ReplayRun.h"
#include "ScratchFolder.h"
#include "StationStatus.h"
#include "WebSources.h"

namespace drevanto {
namespace {

namespace fs = std::filesystem;

fs::path EnvDir(const char* name, const char* fallback) {
    const char* dir = std::getenv(name);
    return fs::path(dir != nullptr && *dir != '\0' ? dir : fallback);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The body of a GET answered by the server on 127.0.0.1:port ("" when it could not be had).
std::string Get(int port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
                answer.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    const std::size_t body = answer.find("\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

int RunReplayProcess(const std::vector<std::string>& args) {
    std::vector<std::string> all{
        (EnvDir("DREVANTO_BIN_DIR", DREVANTO_DEFAULT_BIN_DIR) / "drevanto-replay").string()};
    all.insert(all.end(), args.begin(), args.end());
    all = drevanto::test::ThroughEmulator(all);
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReplayServedDocuments, ReplayFilesEqualWhatTheWebServiceServes) {
    const fs::path feed = EnvDir("DREVANTO_SOURCE_DIR", DREVANTO_DEFAULT_SOURCE_DIR) /
                          "tests/tools/replay/data/sfbay_race.sbs.gz";
    constexpr std::int64_t kNow = 1700000000;
    for (const bool gate : {false, true}) {
        SCOPED_TRACE(gate ? "gate on" : "gate off");
        test::ScratchFolder scratch;
        const fs::path dir = fs::path(scratch.Path());
        std::vector<std::string> args = {"--home",         "37.80,-122.20",
                                         "--data-dir",     (dir / "data").string(),
                                         "--now",          std::to_string(kNow),
                                         "--outline-json", (dir / "outline.json").string(),
                                         "--range-json",   (dir / "range.json").string(),
                                         "--kml",          (dir / "range.kml").string(),
                                         "--geojson",      (dir / "range.geojson").string(),
                                         "--heatmap-json", (dir / "heatmap.json").string()};
        if (gate) args.push_back("--reject-implausible");
        args.push_back(feed.string());
        ASSERT_EQ(RunReplayProcess(args), 0);
        ASSERT_GT(ReadAll(dir / "outline.json").size(), 1000u);
        ASSERT_GT(ReadAll(dir / "range.json").size(), 10000u);

        // The same feed through an engine of this process, served by the real server.
        const ReplayArguments parsed =
            ParseReplayArguments(std::vector<std::string>(args.begin(), args.end()));
        ASSERT_TRUE(parsed) << parsed.message;
        ASSERT_EQ(parsed.value->action, CommandAction::Run);
        const RegionalFormat regional;
        ReplaySettings checked = SettingsFromOptions(parsed.value->options, regional);
        ASSERT_TRUE(checked.settings.has_value()) << checked.message;
        test::StillClock clock;
        FeedEngine engine(*checked.settings, regional, clock);
        engine.Flights().MarkAllFree();
        engine.SetNowUnix(kNow);
        engine.SetLineTimeFallback(LineTimeFallback::PreviousLine);
        engine.SetRejectImplausible(gate);
        engine.SetOwnerTime(WindowTime::LineTime);
        const Result<long long> readable = CheckReadable(feed.string());
        ASSERT_TRUE(readable) << readable.message;
        ASSERT_TRUE(IngestFeeds(engine, {feed.string()}, {*readable.value}, 4096));

        StationStatus status;
        status.SetSite(*checked.settings->homeLatitude, *checked.settings->homeLongitude);
        status.SetLastPlotChangeUnix(kNow);
        status.SetRejectedPositions(engine.RangeCounts().rejected);
        WebSources sources{engine.Flights(), &engine.Plot(), &status};
        sources.owners = &engine.Owners();
        sources.heatmap = &engine.Heatmap();
        FlightStatusServer server(sources, 0, clock, regional, [](const std::string&) {});
        const Result<void> started = server.Start();
        ASSERT_TRUE(started) << started.message;
        EXPECT_EQ(Get(server.Port(), "/data/outline.json?window=all"),
                  ReadAll(dir / "outline.json"));
        EXPECT_EQ(Get(server.Port(), "/data/range.json?window=all"), ReadAll(dir / "range.json"));
        EXPECT_EQ(Get(server.Port(), "/range.kml"), ReadAll(dir / "range.kml"));
        EXPECT_EQ(Get(server.Port(), "/range.geojson"), ReadAll(dir / "range.geojson"));
        EXPECT_EQ(Get(server.Port(), "/data/heatmap.json"), ReadAll(dir / "heatmap.json"));
        EXPECT_NE(ReadAll(dir / "range.json").find("\"hex\":"), std::string::npos);
        server.Stop();
    }
}

}  // namespace
}  // namespace drevanto
