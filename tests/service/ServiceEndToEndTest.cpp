// SPDX-License-Identifier: GPL-3.0-or-later
// drevantod end to end: what it serves and what it saves when it is stopped equal what
// drevanto-replay computes from the same lines; it reconnects by itself, reads its blacklist on
// SIGHUP, takes its data folder from systemd, and refuses to run with a reason and a status.
#include <gtest/gtest.h>

#include "ServiceFixture.h"

namespace drevanto::servicetest {
namespace {

TEST_F(ServiceEndToEndTest, ServesTheFeedAndSavesAtStopWhatReplayWrites) {
    const std::string sourceDir = std::getenv("DREVANTO_SOURCE_DIR");
    const std::string recording = sourceDir + "/tests/tools/replay/data/sfbay_race.sbs.gz";
    const std::string home = "37.80,-122.20";
    ChildProcess feed;
    const int feedPort = StartFeed(feed, {recording});
    const int webPort =
        StartService({"--feed", "127.0.0.1:" + std::to_string(feedPort), "--home", home});
    ASSERT_GT(webPort, 0);
    ASSERT_TRUE(AwaitLog("connected to 127.0.0.1:" + std::to_string(feedPort))) << service_.Log();

    // The replay runs with the blacklist the service made (its default one).
    const fs::path expected = fs::path(scratch_.Path()) / "replay";
    fs::create_directories(expected);
    fs::copy_file(data_ / "kelvadrome1.blacklist.txt", expected / "kelvadrome1.blacklist.txt");
    const std::string flights = Replay(expected, {recording}, home);
    ASSERT_NE(flights, "");
    EXPECT_EQ(AwaitList(webPort, flights), MaskLastSeen(flights));

    EXPECT_EQ(StopService(), 0) << service_.Log();
    EXPECT_EQ(PlotDifference(data_, expected), "");
    const std::string log = ReadFile(serviceLog_);
    for (const char* event : {"disconnected from", "plot file written"}) {
        EXPECT_EQ(Count(log, event), 1) << event << " in\n" << log;
    }
    // The options held for that run only, and the service never makes the settings file.
    EXPECT_EQ(Count(log, "settings"), 0) << log;
    EXPECT_FALSE(fs::exists(data_ / "kelvadrome.ini"));

    // Started again, it takes the plot back without asking anyone and loses nothing, also
    // when its feed is not there.
    feed.Stop();
    const fs::path before = fs::path(scratch_.Path()) / "before";
    fs::create_directories(before);
    for (const char* name : kPlotFiles) fs::copy_file(data_ / name, before / name);
    ASSERT_GT(StartService({"--feed", "127.0.0.1:" + std::to_string(feedPort), "--home", home}), 0);
    EXPECT_TRUE(AwaitLog("retrying in")) << service_.Log();
    EXPECT_EQ(StopService(), 0) << service_.Log();
    EXPECT_NE(service_.Log().find("plot file loaded"), std::string::npos) << service_.Log();
    EXPECT_EQ(PlotDifference(data_, before), "");
}

TEST_F(ServiceEndToEndTest, ReconnectsByItselfAfterTheFeedServerRestarts) {
    const std::string home = "51.4775,-0.4614";
    const auto lines = SyntheticLines(home, 3000);
    const std::string first = WriteLines("first.sbs", lines, 0, 1500);
    const std::string second = WriteLines("second.sbs", lines, 1500, 3000);

    ChildProcess feed;
    const int feedPort = StartFeed(feed, {first});
    const std::string feedText = "127.0.0.1:" + std::to_string(feedPort);
    ASSERT_GT(StartService({"--feed", feedText, "--home", home}), 0);
    const fs::path expectFirst = fs::path(scratch_.Path()) / "replay-first";
    fs::create_directories(expectFirst);
    ASSERT_TRUE(AwaitLog("connected to " + feedText)) << service_.Log();
    fs::copy_file(data_ / "kelvadrome1.blacklist.txt", expectFirst / "kelvadrome1.blacklist.txt");
    const int webPort = *AwaitNumberInLog(service_, R"(web service on port (\d+))");
    const std::string firstFlights = Replay(expectFirst, {first}, home);
    EXPECT_EQ(AwaitList(webPort, firstFlights), MaskLastSeen(firstFlights));

    // The feed server goes away: the service notices and keeps trying on its own.
    feed.Stop();
    ASSERT_TRUE(AwaitLog("disconnected from " + feedText)) << service_.Log();
    ASSERT_TRUE(AwaitLog("retrying in")) << service_.Log();
    StartFeed(feed, {second}, feedPort);
    ASSERT_TRUE(AwaitLog("connected to " + feedText, 2)) << service_.Log();

    const fs::path expectBoth = fs::path(scratch_.Path()) / "replay-both";
    fs::create_directories(expectBoth);
    fs::copy_file(data_ / "kelvadrome1.blacklist.txt", expectBoth / "kelvadrome1.blacklist.txt");
    const std::string bothFlights = Replay(expectBoth, {first, second}, home);
    EXPECT_EQ(AwaitList(webPort, bothFlights), MaskLastSeen(bothFlights));
    EXPECT_EQ(StopService(), 0) << service_.Log();
    EXPECT_EQ(PlotDifference(data_, expectBoth), "");
}

TEST_F(ServiceEndToEndTest, HangupReadsTheBlacklistAgain) {
    const std::string home = "51.4775,-0.4614";
    const auto lines = SyntheticLines(home, 3000);
    const std::string first = WriteLines("first.sbs", lines, 0, 1500);
    const std::string second = WriteLines("second.sbs", lines, 1500, 3000);

    // The aircraft to block: the farthest of the second part, so that blocking it shows.
    const fs::path probe = fs::path(scratch_.Path()) / "probe";
    Replay(probe, {second}, home);
    std::string blocked = ReadFile(probe / "kelvadrome1.hex");
    blocked = blocked.substr(0, blocked.find_first_of("\r\n"));
    ASSERT_FALSE(blocked.empty());
    const std::string blacklist =
        "//1\r\n//2\r\n//3\r\n//4\r\n\r\n" + blocked + "  //blocked after the first part\r\n";

    ChildProcess feed;
    const int feedPort = StartFeed(feed, {first});
    const std::string feedText = "127.0.0.1:" + std::to_string(feedPort);
    const int webPort = StartService({"--feed", feedText, "--home", home});
    ASSERT_GT(webPort, 0);
    ASSERT_TRUE(AwaitLog("connected to " + feedText)) << service_.Log();
    const std::string defaultBlacklist = ReadFile(data_ / "kelvadrome1.blacklist.txt");

    // Expected: the first part under the default blacklist, then the second under the new one.
    const fs::path expected = fs::path(scratch_.Path()) / "replay";
    fs::create_directories(expected);
    WriteBytes((expected / "kelvadrome1.blacklist.txt").string(), defaultBlacklist);
    const std::string firstFlights = Replay(expected, {first}, home);
    EXPECT_EQ(AwaitList(webPort, firstFlights), MaskLastSeen(firstFlights));
    WriteBytes((expected / "kelvadrome1.blacklist.txt").string(), blacklist);
    Replay(expected, {second}, home, true);
    // Without the new blacklist the plot would differ (else this test could not see a fault).
    const fs::path unblocked = fs::path(scratch_.Path()) / "replay-unblocked";
    fs::create_directories(unblocked);
    WriteBytes((unblocked / "kelvadrome1.blacklist.txt").string(), defaultBlacklist);
    // A blacklisted aircraft's lines still update its flight slot: the table is that of both
    // parts without any block.
    const std::string bothFlights = Replay(unblocked, {first, second}, home);
    ASSERT_NE(PlotDifference(unblocked, expected), "");

    WriteBytes((data_ / "kelvadrome1.blacklist.txt").string(), blacklist);
    ::kill(service_.Pid(), SIGHUP);
    ASSERT_TRUE(AwaitLog("blacklist read again")) << service_.Log();
    feed.Stop();
    StartFeed(feed, {second}, feedPort);
    ASSERT_TRUE(AwaitLog("connected to " + feedText, 2)) << service_.Log();
    EXPECT_EQ(AwaitList(webPort, bothFlights), MaskLastSeen(bothFlights));

    EXPECT_EQ(StopService(), 0) << service_.Log();
    EXPECT_EQ(PlotDifference(data_, expected), "");
}

// A run that ends by itself: its exit status and what it wrote (stdout and stderr together).
struct Ending {
    std::optional<int> status;
    std::string output;
};

Ending RunToEnd(const std::vector<std::string>& args, const Environment& env, const fs::path& log) {
    std::vector<std::string> argv{Program("drevantod")};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child;
    Ending ending;
    if (!child.Start(argv, env, log)) return ending;
    ending.status = child.WaitExit(30s);
    ending.output = child.Log();
    return ending;
}

TEST_F(ServiceEndToEndTest, RefusesToRunWithTheReasonAndExitStatus) {
    const fs::path plainFile = fs::path(scratch_.Path()) / "plain-file";
    WriteBytes(plainFile.string(), "x");
    const std::string data = data_.string();
    // A web port that is taken.
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string takenPort = std::to_string(ntohs(address.sin_port));
    const std::vector<std::string> runnable{"--feed", "127.0.0.1:1", "--home", "51.5,-0.1"};
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), runnable.begin(), runnable.end());
        return args;
    };

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string reason;
    };
    const Case cases[] = {
        {{}, 2, "no data folder: give --data-dir DIR"},
        {{"--data-dir", data, "--bogus"}, 2, "unknown option '--bogus'"},
        {{"--data-dir", data, "--feed", "box"}, 2, "--feed must be HOST:PORT"},
        {{"--data-dir", data, "--home", "north,0"}, 2, "the latitude must be a number"},
        {{"--data-dir", data, "--http-port", "99999"}, 2, "--http-port must be a whole number"},
        // Settings without a home position: the service cannot start its feed.
        {{"--data-dir", data, "--feed", "127.0.0.1:1"},
         2,
         "cannot start the feed: Please add a valid SBS Home Position"},
        {with({"--data-dir", (plainFile / "below").string()}), 1, "cannot make the data folder"},
        {with({"--data-dir", plainFile.string()}), 1, "is not a folder"},
        // A folder nobody can write into, root included.
        {with({"--data-dir", "/proc/self"}), 1, "cannot write into the data folder"},
        {with({"--data-dir", data, "--outlines-dir", (plainFile / "out").string()}), 1,
         "cannot make the outlines folder"},
        {with({"--data-dir", data, "--http-port", takenPort}), 1,
         "web service cannot listen on port " + takenPort},
        {{"--data-dir", data, "--save-every", "-1"}, 2, "--save-every must be a whole number"},
        {{"--data-dir", data, "--http-address", "localhost"},
         2,
         "--http-address must be an IPv4 or IPv6 address"},
    };
    int run = 0;
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        const Ending ending =
            RunToEnd(c.args, ChildEnvironment(), logs_ / ("refused" + std::to_string(++run)));
        EXPECT_EQ(ending.status, c.status) << shown << "\n" << ending.output;
        EXPECT_NE(ending.output.find(c.reason), std::string::npos) << shown << "\n"
                                                                   << ending.output;
        // One clear line (and for a bad option the hint), no noise.
        EXPECT_LE(Count(ending.output, "\n"), 2) << ending.output;
    }
    ::close(taken);
    // A refused data folder was not made half-way elsewhere.
    EXPECT_FALSE(fs::exists(plainFile / "below"));
}

TEST_F(ServiceEndToEndTest, ReadOnlyDataFolderExitsOne) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directories(data_);
    ::chmod(data_.c_str(), 0500);
    const Ending ending = RunToEnd({"--data-dir", data_.string(), "--home", "51.5,-0.1"},
                                   ChildEnvironment(), logs_ / "readonly");
    ::chmod(data_.c_str(), 0700);
    EXPECT_EQ(ending.status, 1) << ending.output;
    EXPECT_NE(ending.output.find("cannot write into the data folder"), std::string::npos)
        << ending.output;
}

TEST_F(ServiceEndToEndTest, SystemdStateDirectoryIsTheDataFolder) {
    const fs::path first = fs::path(scratch_.Path()) / "state-a";
    const fs::path second = fs::path(scratch_.Path()) / "state-b";
    Environment env = ChildEnvironment();
    env.Set("STATE_DIRECTORY", first.string() + ":" + second.string());
    // Under systemd the journal stamps the lines: no time of the service's own.
    env.Set("JOURNAL_STREAM", "8:12345");
    ChildProcess child;
    ASSERT_TRUE(child.Start(
        {Program("drevantod"), "--http-port", "0", "--home", "51.5,-0.1", "--feed", "127.0.0.1:1"},
        env, logs_ / "state.log"));
    ASSERT_TRUE(PollUntil([&] { return Count(child.Log(), "retrying in") > 0; })) << child.Log();
    ::kill(child.Pid(), SIGINT);
    EXPECT_EQ(child.WaitExit(30s), 0) << child.Log();
    // ... and reads each line's priority from its prefix.
    EXPECT_EQ(child.Log().rfind("<6>drevantod: ", 0), 0u) << child.Log();
    EXPECT_NE(child.Log().find("<4>drevantod: cannot connect to 127.0.0.1:1"), std::string::npos)
        << child.Log();
    for (const char* name : {"kelvadrome1.blacklist.txt", "kelvadrome1.dat"}) {
        EXPECT_TRUE(fs::exists(first / name)) << name;
    }
    EXPECT_FALSE(fs::exists(first / "kelvadrome.ini"));
    // No outline file was written (no timed save is chosen), so no outlines folder was made.
    EXPECT_FALSE(fs::exists(first / "outlines"));
    EXPECT_FALSE(fs::exists(second));
}

// Without --http-port the web service takes the settings' [web] port (the key the window
// reads too); the option, when given, wins over it.
TEST_F(ServiceEndToEndTest, WebPortComesFromTheSettingsUnlessGiven) {
    const fs::path data = fs::path(scratch_.Path()) / "web-port";
    fs::create_directories(data);
    const auto portOf = [](const std::string& log) {
        const auto at = log.find("web service on port ");
        return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + 20);
    };
    const auto run = [&](const std::vector<std::string>& extra, const std::string& name) {
        std::vector<std::string> argv{Program("drevantod"), "--data-dir", data.string(), "--home",
                                      "51.5,-0.1",          "--feed",     "127.0.0.1:1"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ChildProcess child;
        EXPECT_TRUE(child.Start(argv, ChildEnvironment(), logs_ / name));
        EXPECT_TRUE(PollUntil([&] { return portOf(child.Log()) >= 0; })) << child.Log();
        const int port = portOf(child.Log());
        ::kill(child.Pid(), SIGTERM);
        EXPECT_EQ(child.WaitExit(30s), 0) << child.Log();
        return port;
    };
    // Port 0 in the key: a free port, not 30080.
    std::ofstream(data / "kelvadrome.ini", std::ios::binary) << "[web]\r\nport=0\r\n";
    const int picked = run({}, "key.log");
    EXPECT_GT(picked, 0);
    EXPECT_NE(picked, 30080);
    EXPECT_NE(ReadFile(data / "kelvadrome.ini").find("[web]\r\nport=0"), std::string::npos);
    // The key names a port; the option's 0 (a free port the system picks) wins.
    std::ofstream(data / "kelvadrome.ini", std::ios::binary)
        << "[web]\r\nport=" << picked << "\r\n";
    const int chosen = run({"--http-port", "0"}, "option.log");
    EXPECT_GT(chosen, 0);
    EXPECT_NE(chosen, picked);
}

// A settings key the service cannot read ends it with status 2 before it listens anywhere,
// each such key named with its file, section and value; an on/off key takes yes as on.
TEST_F(ServiceEndToEndTest, AnUnreadableSettingEndsTheServiceNamingTheKey) {
    fs::create_directories(data_);
    const std::string ini = (data_ / "kelvadrome.ini").string();
    const std::vector<std::string> args{"--data-dir", data_.string(), "--home",
                                        "51.5,-0.1",  "--feed",       "127.0.0.1:1"};
    WriteBytes(ini, "[web]\r\nport=3108O\r\n[filter]\r\nrejectimplausible=maybe\r\n");
    const Ending ending = RunToEnd(args, ChildEnvironment(), logs_ / "unreadable.log");
    EXPECT_EQ(ending.status, 2) << ending.output;
    for (const std::string& named : {ini + ": [web] port=3108O is no port number",
                                     ini + ": [filter] rejectimplausible=maybe"}) {
        EXPECT_NE(ending.output.find(named), std::string::npos) << named << "\n" << ending.output;
    }
    EXPECT_EQ(ending.output.find("web service on"), std::string::npos) << ending.output;
    EXPECT_EQ(Count(ending.output, "\n"), 2) << ending.output;

    // Readable words for the same keys: the service runs with the gate on, on the given port.
    WriteBytes(ini, "[web]\r\nport=0\r\n[filter]\r\nrejectimplausible=Yes\r\n");
    ChildProcess child;
    std::vector<std::string> argv{Program("drevantod")};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(child.Start(argv, ChildEnvironment(), logs_ / "readable.log"));
    const auto port = AwaitNumberInLog(child, R"(web service on port (\d+))");
    ASSERT_TRUE(port) << child.Log();
    EXPECT_NE(*port, 30080);
    EXPECT_NE(child.Log().find("implausible positions rejected"), std::string::npos) << child.Log();
    ::kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.WaitExit(30s), 0) << child.Log();
}

TEST_F(ServiceEndToEndTest, HelpAndVersionGoToStandardOutput) {
    for (const char* option : {"--help", "--version"}) {
        const auto result = RunCommand({Program("drevantod"), option}, ChildEnvironment());
        EXPECT_EQ(result.status, 0) << option;
        EXPECT_NE(result.out.find("drevantod"), std::string::npos) << option << result.out;
    }
}

// A server package must not pull a desktop in: no Qt Gui, no Widgets.
TEST_F(ServiceEndToEndTest, LinksNoDesktopLibrary) {
    const std::string readelf = e2e::FindProgram("readelf");
    if (readelf.empty()) GTEST_SKIP() << "readelf is not installed";
    const auto result =
        RunCommand({readelf, "--dynamic", Program("drevantod")}, ChildEnvironment());
    ASSERT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("libQt6Core.so"), std::string::npos) << result.out;
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libX11", "libGL"}) {
        EXPECT_EQ(result.out.find(library), std::string::npos) << library << "\n" << result.out;
    }
}

}  // namespace
}  // namespace drevanto::servicetest
