// SPDX-License-Identifier: GPL-3.0-or-later
// drevantod left alone on a receiver box: systemd's notify protocol read from a real datagram
// socket, checkpoints that survive a SIGKILL, one instance per data folder, a full disk at the
// stop, a feed port that sends no SBS-1 text, and every web path answering from the first
// second on real traffic.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "ServiceFixture.h"

namespace drevanto::servicetest {
namespace {

std::string SourceDir() {
    return std::getenv("DREVANTO_SOURCE_DIR");
}

// The shared collection of real recordings beside the checkout; a fresh clone has none.
std::string SharedFeeds() {
    return SourceDir() + "/../shared/feeds";
}

// Serves `payload` to every client on a free port of 127.0.0.1: written once (or over and over
// with `repeat`), then the connection stays open until the client or the server ends it.
class ByteServer {
  public:
    ByteServer(std::string payload, bool repeat) : payload_(std::move(payload)), repeat_(repeat) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0) {
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~ByteServer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    int Port() const { return port_; }

  private:
    void Run() {
        for (;;) {
            const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0 || stop_) {
                if (peer >= 0) ::close(peer);
                return;
            }
            timeval timeout{0, 200000};
            ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            std::size_t sent = 0;
            while (!stop_) {
                if (sent == payload_.size()) {
                    if (!repeat_) {
                        std::this_thread::sleep_for(50ms);
                        continue;
                    }
                    sent = 0;
                }
                const ssize_t n =
                    ::send(peer, payload_.data() + sent, payload_.size() - sent, MSG_NOSIGNAL);
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    break;
                }
            }
            ::close(peer);
        }
    }

    std::string payload_;
    bool repeat_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

nlohmann::json GetJson(int port, const std::string& target) {
    const auto answer = HttpGet(port, target);
    if (!answer || answer->code != 200) return nullptr;
    return nlohmann::json::parse(answer->body, nullptr, false);
}

// The datagram socket systemd would give a service as $NOTIFY_SOCKET.
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        timeval timeout{0, 100000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~NotifySocket() { ::close(fd_); }
    bool Bound() const { return bound_; }
    // Every message received so far, in order.
    const std::vector<std::string>& Messages() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            messages_.emplace_back(buffer, static_cast<std::size_t>(n));
        }
        return messages_;
    }
    // The index of the first message at or after `from` that starts with `text`, or -1.
    int Find(const std::string& text, int from = 0) {
        const auto& all = Messages();
        for (int i = from; i < static_cast<int>(all.size()); ++i) {
            if (all[static_cast<std::size_t>(i)].rfind(text, 0) == 0) return i;
        }
        return -1;
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    std::vector<std::string> messages_;
};

TEST_F(ServiceEndToEndTest, TellsSystemdReadyStatusWatchdogAndStopping) {
    NotifySocket notify(scratch_.File("notify.sock"));
    ASSERT_TRUE(notify.Bound());
    const std::string home = "51.4775,-0.4614";
    ChildProcess feed;
    const int feedPort =
        StartFeed(feed, {WriteLines("feed.sbs", SyntheticLines(home, 500), 0, 500)});
    Environment env = ChildEnvironment();
    env.Set("NOTIFY_SOCKET", scratch_.File("notify.sock"));
    env.Set("WATCHDOG_USEC", "400000");  // a ping every 0.2 s
    ASSERT_TRUE(
        service_.Start({Program("drevantod"), "--data-dir", data_.string(), "--http-port", "0",
                        "--feed", "127.0.0.1:" + std::to_string(feedPort), "--home", home},
                       env, logs_ / "notify.log"));
    int ready = -1;
    ASSERT_TRUE(PollUntil([&] { return (ready = notify.Find("READY=1")) >= 0; })) << service_.Log();
    // Ready means loaded and serving: the web service answers by then.
    const auto port = AwaitNumberInLog(service_, R"(web service on port (\d+))");
    ASSERT_TRUE(port);
    EXPECT_EQ(HttpGet(*port, "/")->code, 200);
    int watchdog = -1;
    EXPECT_TRUE(PollUntil([&] { return (watchdog = notify.Find("WATCHDOG=1", ready)) >= 0; }));
    // The status names the feed, the line rate and the farthest range, each tick.
    int status = -1;
    EXPECT_TRUE(PollUntil([&] {
        status = notify.Find("STATUS=feed connected, ", ready);
        return status >= 0 && notify.Messages()[static_cast<std::size_t>(status)].find(
                                  " lines/s, farthest ") != std::string::npos;
    })) << (notify.Messages().empty() ? "" : notify.Messages().back());
    ASSERT_EQ(notify.Find("STOPPING=1"), -1);
    const int before = static_cast<int>(notify.Messages().size());
    ::kill(service_.Pid(), SIGTERM);
    EXPECT_EQ(service_.WaitExit(30s), 0) << service_.Log();
    EXPECT_GE(notify.Find("STOPPING=1", before), before);
}

TEST_F(ServiceEndToEndTest, ACheckpointSurvivesASigkillAndTheSettingsFileStaysTheOperators) {
    const std::string home = "51.4775,-0.4614";
    const std::string feedFile = WriteLines("feed.sbs", SyntheticLines(home, 3000), 0, 3000);
    // The operator's settings: home position and a comment, in the operator's layout.
    fs::create_directories(data_);
    const std::string ini =
        "; my receiver\n[homestation]\nlatitude=51.4775\nlongitude=-0.4614\n\n[telnet]\n"
        "ip=127.0.0.1\nport=1\n";
    WriteBytes((data_ / "kelvadrome.ini").string(), ini);

    ChildProcess feed;
    const int feedPort = StartFeed(feed, {feedFile});
    const int webPort =
        StartService({"--feed", "127.0.0.1:" + std::to_string(feedPort), "--save-every", "1"});
    ASSERT_GT(webPort, 0);
    const fs::path expected = fs::path(scratch_.Path()) / "replay";
    fs::create_directories(expected);
    fs::copy_file(data_ / "kelvadrome1.blacklist.txt", expected / "kelvadrome1.blacklist.txt");
    const std::string flights =
        Replay(expected, {feedFile, "--range-json", (expected / "range.json").string()}, home);
    EXPECT_EQ(AwaitList(webPort, flights), MaskLastSeen(flights));
    // A checkpoint has written everything that was sent.
    EXPECT_TRUE(PollUntil([&] { return PlotDifference(data_, expected).empty(); }))
        << PlotDifference(data_, expected) << service_.Log();
    // The same checkpoint then writes the windows file and its side files, the daily history
    // last: the kill comes once that is no older than the plot file.
    EXPECT_TRUE(PollUntil([&] {
        std::error_code ec;
        const auto plot = fs::last_write_time(data_ / "kelvadrome1.dat", ec);
        if (ec) return false;
        const auto last = fs::last_write_time(data_ / "rangedays.dat", ec);
        return !ec && last >= plot;
    })) << service_.Log();
    EXPECT_TRUE(fs::exists(data_ / "rangewindows.dat"));
    ::kill(service_.Pid(), SIGKILL);
    ASSERT_EQ(service_.WaitExit(30s), 128 + SIGKILL);
    feed.Stop();

    // Started again (the kernel let go of the folder's lock), it serves that plot.
    const int again = StartService({"--feed", "127.0.0.1:1"});
    ASSERT_GT(again, 0) << service_.Log();
    const auto expectedRange = nlohmann::json::parse(ReadFile(expected / "range.json"));
    const nlohmann::json range = GetJson(again, "/data/range.json");
    ASSERT_TRUE(range.is_object());
    EXPECT_EQ(BandsWithoutTimes(range), BandsWithoutTimes(expectedRange));
    const nlohmann::json day = GetJson(again, "/data/range.json?window=24h");
    ASSERT_TRUE(day.is_object());
    EXPECT_EQ(BandsWithoutTimes(day), BandsWithoutTimes(expectedRange))
        << "the rolling windows were not kept";
    EXPECT_EQ(StopService(), 0) << service_.Log();
    EXPECT_EQ(PlotDifference(data_, expected), "");
    EXPECT_EQ(ReadFile(data_ / "kelvadrome.ini"), ini);

    // An idle service writes nothing at its checkpoints.
    const auto written = fs::last_write_time(data_ / "kelvadrome1.dat");
    ASSERT_GT(StartService({"--feed", "127.0.0.1:1", "--save-every", "1"}), 0);
    ASSERT_TRUE(AwaitLog("retrying in 4 s")) << service_.Log();  // three ticks and more
    EXPECT_EQ(Count(service_.Log(), "plot file written"), 0) << service_.Log();
    EXPECT_EQ(fs::last_write_time(data_ / "kelvadrome1.dat"), written);
    EXPECT_EQ(StopService(), 0);
}

TEST_F(ServiceEndToEndTest, ASecondProgramOnTheDataFolderIsRefusedNamingTheHolder) {
    ASSERT_GT(StartService({"--feed", "127.0.0.1:1", "--home", "51.5,-0.1"}), 0);
    const std::string holder = "process id " + std::to_string(service_.Pid()) + ")";

    ChildProcess second;
    ASSERT_TRUE(second.Start({Program("drevantod"), "--data-dir", data_.string(), "--http-port",
                              "0", "--feed", "127.0.0.1:1", "--home", "51.5,-0.1"},
                             ChildEnvironment(), logs_ / "second.log"));
    EXPECT_EQ(second.WaitExit(30s), 1) << second.Log();
    EXPECT_NE(second.Log().find("the data folder " + data_.string() + "/ is in use by another " +
                                "Drevanto program (" + holder),
              std::string::npos)
        << second.Log();
    EXPECT_EQ(second.Log().find("web service on port"), std::string::npos) << second.Log();

    // Through the shell for its messages on stderr; in a cross build through the emulator too.
    std::string replayCommand;
    for (const std::string& word : drevanto::test::ThroughEmulator({Program("drevanto-replay")})) {
        replayCommand += word + " ";
    }
    const auto replay = RunCommand(
        {"sh", "-c",
         replayCommand + "--home 51.5,-0.1 --data-dir " + data_.string() + " /dev/null 2>&1"},
        ChildEnvironment());
    EXPECT_EQ(replay.status, 1) << replay.out;
    EXPECT_NE(replay.out.find(holder), std::string::npos) << replay.out;

    EXPECT_EQ(StopService(), 0) << service_.Log();
}

TEST_F(ServiceEndToEndTest, AFullDiskAtTheStopExitsOneWithTheReasonAndKeepsTheSavedFiles) {
    const fs::path mount = fs::path(scratch_.Path()) / "small";
    fs::create_directories(mount);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mount};
    data_ = mount / "data";

    const std::string home = "51.4775,-0.4614";
    const auto lines = SyntheticLines(home, 3000);
    ChildProcess feed;
    const int feedPort = StartFeed(feed, {WriteLines("first.sbs", lines, 0, 1500)});
    const int webPort = StartService(
        {"--feed", "127.0.0.1:" + std::to_string(feedPort), "--home", home, "--save-every", "0"});
    ASSERT_GT(webPort, 0);
    ASSERT_TRUE(AwaitLog("connected to")) << service_.Log();
    ASSERT_TRUE(PollUntil([&] {
        const auto metrics = HttpGet(webPort, "/metrics");
        return metrics &&
               metrics->body.find("drevanto_lines_received_total 1500") != std::string::npos;
    }));
    ASSERT_EQ(StopService(), 0) << service_.Log();
    std::map<std::string, std::string> saved;
    for (const char* name :
         {"kelvadrome1.dat", "kelvadrome1.max", "kelvadrome1.hex", "rangewindows.dat"}) {
        saved[name] = ReadFile(data_ / name);
        ASSERT_NE(saved[name], "") << name;
    }

    feed.Stop();
    const int secondPort = StartFeed(feed, {WriteLines("second.sbs", lines, 1500, 3000)});
    ASSERT_GT(StartService({"--feed", "127.0.0.1:" + std::to_string(secondPort), "--home", home,
                            "--save-every", "0"}),
              0);
    ASSERT_TRUE(AwaitLog("connected to")) << service_.Log();
    // The disk fills up.
    {
        std::ofstream filler(mount / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }
    ::kill(service_.Pid(), SIGTERM);
    EXPECT_EQ(service_.WaitExit(30s), 1) << service_.Log();
    const std::string log = service_.Log();
    EXPECT_NE(log.find("plot file not written: " + data_.string() + "/kelvadrome1."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
    for (const auto& [name, bytes] : saved) {
        EXPECT_EQ(ReadFile(data_ / name), bytes) << name << " was damaged";
    }
}

// A file the station cannot write (a folder stands where it belongs): while its checkpoints
// fail, /metrics counts the failures and reads 0 for the last save, /range names the file and
// the reason, and systemd's status line says so; once the way is clear again all read well.
TEST_F(ServiceEndToEndTest, FailingSavesShowWhileTheyFail) {
    const std::string home = "51.4775,-0.4614";
    fs::create_directories(data_ / "rangeowners.dat" / "in-the-way");
    NotifySocket notify(scratch_.File("notify.sock"));
    ASSERT_TRUE(notify.Bound());
    ChildProcess feed;
    const int feedPort =
        StartFeed(feed, {WriteLines("feed.sbs", SyntheticLines(home, 500), 0, 500)});
    Environment env = ChildEnvironment();
    env.Set("NOTIFY_SOCKET", scratch_.File("notify.sock"));
    ASSERT_TRUE(service_.Start(
        {Program("drevantod"), "--data-dir", data_.string(), "--http-port", "0", "--feed",
         "127.0.0.1:" + std::to_string(feedPort), "--home", home, "--save-every", "1"},
        env, logs_ / "failing.log"));
    const auto port = AwaitNumberInLog(service_, R"(web service on port (\d+))");
    ASSERT_TRUE(port) << service_.Log();
    const std::string failure =
        "record owners file not written: " + (data_ / "rangeowners.dat").string() + ": ";

    const auto metric = [&](const std::string& name) -> std::optional<double> {
        const auto answer = HttpGet(*port, "/metrics");
        if (!answer || answer->code != 200) return std::nullopt;
        const std::regex re("\n" + name + " ([0-9.e+]+)\n");
        std::smatch match;
        if (!std::regex_search(answer->body, match, re)) return std::nullopt;
        return std::stod(match[1].str());
    };
    ASSERT_TRUE(PollUntil([&] { return metric("drevanto_save_failures_total").value_or(0) >= 2; }))
        << service_.Log();
    EXPECT_EQ(metric("drevanto_last_save_ok"), 0.0);
    const auto range = HttpGet(*port, "/range");
    ASSERT_TRUE(range);
    EXPECT_NE(range->body.find("failing: " + failure), std::string::npos) << range->body;
    EXPECT_NE(notify.Find("STATUS="), -1);
    EXPECT_TRUE(PollUntil([&] {
        const int at = notify.Find("STATUS=feed connected");
        return at >= 0 &&
               notify.Messages().back().find("; saves failing: " + failure) != std::string::npos;
    })) << (notify.Messages().empty() ? "" : notify.Messages().back());

    // The folder goes: the next checkpoint writes every file.
    fs::remove_all(data_ / "rangeowners.dat");
    EXPECT_TRUE(PollUntil([&] { return metric("drevanto_last_save_ok") == 1.0; }));
    EXPECT_TRUE(fs::is_regular_file(data_ / "rangeowners.dat"));
    const auto mended = HttpGet(*port, "/range");
    ASSERT_TRUE(mended);
    EXPECT_EQ(mended->body.find("failing: "), std::string::npos);
    EXPECT_TRUE(PollUntil(
        [&] { return notify.Messages().back().find("saves failing") == std::string::npos; }));
    EXPECT_EQ(StopService(), 0) << service_.Log();
}

TEST_F(ServiceEndToEndTest, AFeedPortWithoutTextIsNamedAndItsDropsCounted) {
    std::mt19937 random(18);
    std::string noise(256 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    struct Case {
        const char* name;
        std::string payload;
        bool repeat;
    };
    // (A Beast stream is decoded, never named: ABeastPortIsDecodedWithoutBeingTold.)
    std::vector<Case> cases{{"random bytes", noise, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteServer server(c.payload, c.repeat);
        ASSERT_GT(server.Port(), 0);
        const std::string where = "127.0.0.1:" + std::to_string(server.Port());
        const int webPort = StartService({"--feed", where, "--home", "51.5,-0.1"});
        ASSERT_GT(webPort, 0);
        const std::string warning = "no SBS-1 text lines from " + where +
                                    " (is this the Beast or raw port? the text feed is usually "
                                    "port 30003)";
        EXPECT_TRUE(PollUntil([&] { return Count(service_.Log(), warning) == 1; }, 30s))
            << service_.Log();

        std::string metrics;
        EXPECT_TRUE(PollUntil([&] {
            const auto answer = HttpGet(webPort, "/metrics");
            metrics = answer ? answer->body : "";
            return metrics.find("drevanto_feed_text_ok 0") != std::string::npos;
        })) << metrics;
        EXPECT_NE(metrics.find("drevanto_feed_lines_dropped_total{reason=\"not_text\"} "),
                  std::string::npos)
            << metrics;
        EXPECT_EQ(metrics.find("drevanto_feed_lines_dropped_total{reason=\"not_text\"} 0\n"),
                  std::string::npos)
            << metrics;
        // Prometheus's own checker accepts the document.
        const fs::path file = logs_ / "metrics.txt";
        WriteBytes(file.string(), metrics);
        const auto check = RunCommand({"sh", "-c", "promtool check metrics < " + file.string()},
                                      ChildEnvironment());
        EXPECT_EQ(check.status, 0) << check.out;
        const auto page = HttpGet(webPort, "/range");
        ASSERT_TRUE(page);
        EXPECT_NE(page->body.find("Feed warning"), std::string::npos);
        EXPECT_NE(page->body.find("no SBS-1 text lines from " + where), std::string::npos);
        // Still once per connection, however much more arrives.
        EXPECT_EQ(StopService(), 0) << service_.Log();
        EXPECT_EQ(Count(service_.Log(), warning), 1) << service_.Log();
    }
}

// A real receiver's Beast output as the feed, without any option: decoded, counted by
// downlink format in /metrics (which promtool accepts), and never named as the wrong port.
TEST_F(ServiceEndToEndTest, ABeastPortIsDecodedWithoutBeingTold) {
    const fs::path beastFile =
        SharedFeeds() + "/raw/beastblackbox_ulss7-beast-bin-utc--1522782148.beast";
    if (!fs::exists(beastFile)) GTEST_SKIP() << "no shared Beast recording at " << beastFile;
    ByteServer server(ReadFile(beastFile), false);
    ASSERT_GT(server.Port(), 0);
    const std::string where = "127.0.0.1:" + std::to_string(server.Port());
    const int webPort = StartService({"--feed", where, "--home", "59.80,32.80"});
    ASSERT_GT(webPort, 0);
    std::string metrics;
    EXPECT_TRUE(PollUntil([&] {
        const auto answer = HttpGet(webPort, "/metrics");
        metrics = answer ? answer->body : "";
        return metrics.find("drevanto_messages_total{df=\"17\"}") != std::string::npos &&
               metrics.find("drevanto_positions_entered_total 0\n") == std::string::npos;
    })) << metrics;
    EXPECT_NE(metrics.find("drevanto_feed_text_ok 1"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("drevanto_signal_dbfs{quantile=\"0.5\"}"), std::string::npos);
    // The lines written for the stream's messages are the lines it received.
    EXPECT_EQ(metrics.find("drevanto_lines_received_total 0\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("drevanto_lines_received_total "), std::string::npos) << metrics;
    const fs::path file = logs_ / "metrics.txt";
    WriteBytes(file.string(), metrics);
    const auto check =
        RunCommand({"sh", "-c", "promtool check metrics < " + file.string()}, ChildEnvironment());
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(StopService(), 0) << service_.Log();
    EXPECT_EQ(service_.Log().find("no SBS-1 text lines"), std::string::npos) << service_.Log();
}

// The list paths, the status page and the documents of a real recording served live, asked
// from the moment the web service listens.
TEST_F(ServiceEndToEndTest, EveryPathAnswersFromTheFirstSecondOnRealTraffic) {
    // Dhaka's busy receiver where the shared recordings are at hand, else the bundled sample.
    const fs::path dhaka = SharedFeeds() + "/dump1090_dhaka.sbs.gz";
    const bool shared = fs::exists(dhaka);
    const std::string recording = shared ? dhaka.string() : SourceDir() + "/data/sample-feed.sbs";
    const std::string home = shared ? "23.83614,90.41637" : "52.3086,4.7639";
    ChildProcess feed;
    std::vector<std::string> argv{
        Program("drevanto-feedsim"), "--port", "0", "--rate", "3000", recording};
    ASSERT_TRUE(feed.Start(argv, ChildEnvironment(), logs_ / "feed.log"));
    const auto feedPort = AwaitNumberInLog(feed, R"(listening on 127\.0\.0\.1:(\d+))");
    ASSERT_TRUE(feedPort);
    ASSERT_TRUE(
        service_.Start({Program("drevantod"), "--data-dir", data_.string(), "--http-port", "0",
                        "--feed", "127.0.0.1:" + std::to_string(*feedPort), "--home", home},
                       ChildEnvironment(), logs_ / "service.log"));
    const auto webPort = AwaitNumberInLog(service_, R"(web service on port (\d+))");
    ASSERT_TRUE(webPort) << service_.Log();
    const char* paths[] = {"/",
                           "/?table=1",
                           "/?since=1",
                           "/?nopos=1&flags=1&stats=1",
                           "/?mobile-s=1",
                           "/?since=1&table=1",
                           "/data/aircraft.json",
                           "/metrics",
                           "/range"};
    // Asked over and over while the first lines arrive.
    const auto until = std::chrono::steady_clock::now() + 3s;
    int rounds = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (const char* path : paths) {
            const auto answer = HttpGet(*webPort, path);
            ASSERT_TRUE(answer) << path;
            ASSERT_EQ(answer->code, 200) << path << "\n" << answer->body;
        }
        ++rounds;
    }
    EXPECT_GT(rounds, 1);
    const auto unknown = HttpGet(*webPort, "/data/nothing.json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->code, 404);

    // aircraft.json lists what readsb's rule lists: here every aircraft heard in the last 30 s.
    nlohmann::json doc;
    std::set<std::string> listed;
    std::set<std::string> recent;
    EXPECT_TRUE(PollUntil([&] {
        doc = GetJson(*webPort, "/data/aircraft.json");
        const auto list = HttpGet(*webPort, "/?nopos=1&flags=1&stats=1");
        if (!doc.is_object() || !list) return false;
        const double now = doc["now"].get<double>();
        listed.clear();
        recent.clear();
        for (const auto& a : doc["aircraft"]) listed.insert(a.value("hex", ""));
        std::istringstream lines(list->body);
        for (std::string line; std::getline(lines, line);) {
            const auto first = line.find(',');
            std::size_t at = 0;
            for (std::size_t k = 0; k < kLastSeenField; ++k) at = line.find(',', at) + 1;
            const long long seen = std::stoll(line.substr(at, line.find(',', at) - at));
            std::string hex = line.substr(0, first);
            for (char& ch : hex) ch = static_cast<char>(std::tolower(ch));
            if (now - static_cast<double>(seen) <= 29.0) recent.insert(hex);
        }
        return !recent.empty() &&
               std::includes(listed.begin(), listed.end(), recent.begin(), recent.end());
    })) << doc.dump();
    ASSERT_TRUE(doc.is_object());
    const std::string nowText = doc["now"].dump();
    EXPECT_EQ(nowText.size() - nowText.find('.'), 2u) << nowText;
    for (const auto& a : doc["aircraft"]) {
        EXPECT_TRUE(a.contains("seen")) << a.dump();
        EXPECT_GE(a.value("messages", 0), 1) << a.dump();
        EXPECT_EQ(a.value("type", ""), "other") << a.dump();
        const bool recentMessage = a["seen"].get<long long>() <= 30;
        const bool recentPosition = a.contains("seen_pos") && a["seen_pos"].get<long long>() <= 60;
        EXPECT_TRUE(recentMessage || recentPosition) << a.dump();
    }
    const auto metrics = HttpGet(*webPort, "/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("drevanto_feed_text_ok 1"), std::string::npos);
    EXPECT_EQ(StopService(), 0) << service_.Log();
}

}  // namespace
}  // namespace drevanto::servicetest
