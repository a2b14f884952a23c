// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program as an operator meets it: the real drevanto on a real X server (Xvfb) with a
// window manager (openbox) and, where the tray matters, a notification area (trayer); the feed
// comes from drevanto-feedsim on a free port, serving a small feed written here. The window is
// driven by key presses and clicks (xdotool) and closed through the window manager (wmctrl).
// What the program answers on its web service and writes when it closes is compared with
// values computed from the feed alone: the flight list here, the range plot by the tests' one
// reference computation (Reference.h).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "ProcessSupport.h"
#include "Reference.h"
#include "ScratchFolder.h"

namespace drevanto::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kWebPort = 30080;
constexpr auto kStartLimit = 30s;  // generous: the suite also runs under the sanitizers

std::string BinDir() {
    const char* dir = std::getenv("DREVANTO_BIN_DIR");
    return dir != nullptr && *dir != '\0' ? dir : DREVANTO_DEFAULT_BIN_DIR;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The feed and what it must produce, computed from the feed lines alone.

struct MsgLine {
    std::string type, ident, callsign, altitude, speed, track, latitude, longitude, climb, squawk;
    std::array<std::string, 4> flags;  // alert, emergency, SPI, on ground
};

std::string FeedText(const MsgLine& m) {
    return "MSG," + m.type + ",1,1," + m.ident +
           ",1,2026/12/10,18:00:00.000,2026/12/10,18:00:00.000," + m.callsign + "," + m.altitude +
           "," + m.speed + "," + m.track + "," + m.latitude + "," + m.longitude + "," + m.climb +
           "," + m.squawk + "," + Join({m.flags.begin(), m.flags.end()}, ",");
}

const std::array<std::string, 4> kNoFlags{"0", "0", "0", "0"};

// Home 52 N, 5 E. Six aircraft: callsigns, speeds, squawks and flags; two positions of one
// aircraft on the same bearing (the second farther), positions in all four bands, one above
// 40000 ft, a surface position without altitude, an aircraft without any position, and the
// farthest one at about 272 NM.
const std::vector<MsgLine> kFeed = {
    {"1", "4840D6", "KLM1234", "", "", "", "", "", "", "", kNoFlags},
    {"3", "4840D6", "", "12000", "", "", "52.50000", "5.50000", "", "", kNoFlags},
    {"4", "4840D6", "", "", "420", "45", "", "", "640", "", kNoFlags},
    {"6", "4840D6", "", "12000", "", "", "", "", "", "1234", kNoFlags},
    {"3", "3C6444", "", "36000", "", "", "51.00000", "3.00000", "", "", {"", "", "", ""}},
    {"1", "3C6444", "DLH77", "", "", "", "", "", "", "", kNoFlags},
    {"4", "3C6444", "", "", "480", "225", "", "", "-1216", "", kNoFlags},
    {"3", "400A0B", "", "2500", "", "", "53.50000", "7.50000", "", "", {"0", "-1", "0", "0"}},
    {"3", "4840D6", "", "12025", "", "", "52.60000", "5.60000", "", "", kNoFlags},
    {"4", "ABCDEF", "", "", "12", "90", "", "", "0", "", {"0", "0", "0", "-1"}},
    {"6", "ABCDEF", "", "", "", "", "", "", "", "7000", kNoFlags},
    {"3", "400A0B", "", "41000", "", "", "53.90000", "8.20000", "", "", kNoFlags},
    {"2", "4CA123", "", "", "5", "180", "52.01000", "5.01000", "", "", {"0", "0", "0", "-1"}},
    {"1", "4CA123", "TUG1", "", "", "", "", "", "", "", kNoFlags},
    {"3", "471F5A", "", "25000", "", "", "55.20000", "10.40000", "", "", kNoFlags},
    {"4", "471F5A", "", "", "450", "43", "", "", "1088", "", kNoFlags},
};

constexpr double kHomeLatitude = 52.0;
constexpr double kHomeLongitude = 5.0;

// One flight as the web service lists it (texts as received).
struct Flight {
    std::string modeS, flight, altitude, speed, track, latitude, longitude, climb, squawk;
    std::array<std::string, 4> flags;
};

// The flights of the feed in the order of their first line, which is the order of their table
// slots. Each field holds the last value a line of a type that carries it gave: a later
// altitude (4840D6), an altitude emptied by a squawk line (ABCDEF) or a ground position without
// one (4CA123); flags set once and reset by a later line (400A0B, ABCDEF, 4CA123).
const std::vector<Flight> kExpectedFlights = {
    // Mode-S, flight, altitude, speed, track, latitude, longitude, climb, squawk, flags
    {"4840D6", "KLM1234", "12025", "420", "45", "52.60000", "5.60000", "640", "1234", kNoFlags},
    {"3C6444", "DLH77", "36000", "480", "225", "51.00000", "3.00000", "-1216", "", kNoFlags},
    {"400A0B", "", "41000", "", "", "53.90000", "8.20000", "", "", kNoFlags},
    {"ABCDEF", "", "", "12", "90", "", "", "0", "7000", kNoFlags},
    {"4CA123", "TUG1", "", "5", "180", "52.01000", "5.01000", "", "", kNoFlags},
    {"471F5A", "", "25000", "450", "43", "55.20000", "10.40000", "1088", "", kNoFlags},
};

std::string FeedFileText() {
    std::string text;
    for (const MsgLine& m : kFeed) text += FeedText(m) + "\r\n";
    return text;
}

struct PlotEntry {
    double distanceNm = 0, latitude = 0, longitude = 0;
};

struct ExpectedPlot {
    std::map<std::pair<int, int>, PlotEntry> entries;  // (band, degree)
    double maxDistance = 0, maxCourse = 0, maxLatitude = 0, maxLongitude = 0, maxAltitude = 0;
    std::string maxIdent;
};

// The range plot the feed gives, by the tests' independent computation: per band and whole
// degree the farthest position, and the farthest position of all (first one on ties;
// altitudes clamped to 39999).
ExpectedPlot ExpectedRangePlot() {
    // The table must not put a course near a rounding boundary.
    for (const MsgLine& m : kFeed) {
        if (m.latitude.empty() || m.longitude.empty()) continue;
        const test::GreatCircle p = test::Measure(kHomeLatitude, kHomeLongitude,
                                                  std::stod(m.latitude), std::stod(m.longitude));
        EXPECT_GT(std::fabs(p.course - std::floor(p.course) - 0.5), 0.01) << m.ident;
    }

    test::ReferencePlot reference;
    reference.homeLat = kHomeLatitude;
    reference.homeLon = kHomeLongitude;
    reference.Feed(FeedFileText());

    ExpectedPlot plot;
    for (int band = 0; band < 4; ++band) {
        for (int degree = 0; degree < 360; ++degree) {
            const test::RefEntry& e =
                reference.plot[static_cast<std::size_t>(band)][static_cast<std::size_t>(degree)];
            if (e.distance > 0) plot.entries[{band, degree}] = {e.distance, e.lat, e.lon};
        }
    }
    plot.maxDistance = reference.maxDistance;
    plot.maxCourse = reference.maxCourse;
    plot.maxLatitude = reference.maxLat;
    plot.maxLongitude = reference.maxLon;
    plot.maxAltitude = reference.maxAlt;
    plot.maxIdent = reference.maxIdent;
    return plot;
}

// A heywhatsthat-style theoretical range around home: a 10000 ft ring (altitude in metres as a
// string) 30 NM out and a 40000 ft ring (a number) 200 NM out, one point per degree, each
// bearing a little past the whole degree so that its course rounds to it.
struct TheoreticalFixture {
    std::string json;
    std::vector<test::TheoreticalReference> rings;
};

TheoreticalFixture MakeTheoretical() {
    TheoreticalFixture fixture;
    nlohmann::json rings = nlohmann::json::array();
    for (const auto& [alt, metres, nm] : {std::tuple{nlohmann::json("3048"), 3048.0, 30.0},
                                          std::tuple{nlohmann::json(12192), 12192.0, 200.0}}) {
        nlohmann::json points = nlohmann::json::array();
        std::vector<std::pair<double, double>> corners;
        for (int degree = 0; degree < 360; ++degree) {
            const auto [lat, lon] =
                test::Destination(kHomeLatitude, kHomeLongitude, degree + 0.3, nm);
            points.push_back({lat, lon});
            corners.emplace_back(lat, lon);
        }
        rings.push_back({{"alt", alt}, {"points", points}});
        fixture.rings.emplace_back(kHomeLatitude, kHomeLongitude, metres, corners);
    }
    fixture.json = nlohmann::json{{"id", "E2E"}, {"rings", rings}}.dump();
    return fixture;
}

// ---------------------------------------------------------------------------------------------
// The desktop: Xvfb on a display number it picks itself, openbox, and trayer on request.

class Desktop {
  public:
    bool Start(const fs::path& dir, bool withTray, std::string& error,
               const std::string& screen = "1024x768x24") {
        int fds[2];
        if (::pipe(fds) != 0) {
            error = "pipe failed";
            return false;
        }
        const bool started = xvfb_.Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                          "0", screen, "-nolisten", "tcp", "-noreset"},
                                         Environment(), dir / "xvfb.log");
        ::close(fds[1]);
        std::string number;
        if (started) {
            const auto end = Clock::now() + kStartLimit;
            char c = 0;
            pollfd poller{fds[0], POLLIN, 0};
            while (Clock::now() < end && ::poll(&poller, 1, 1000) >= 0) {
                if ((poller.revents & (POLLIN | POLLHUP)) == 0) continue;
                if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
                number += c;
            }
        }
        ::close(fds[0]);
        if (number.empty()) {
            error = "Xvfb did not start: " + xvfb_.Log();
            return false;
        }
        env_.Set("DISPLAY", ":" + number);
        env_.Set("QT_QPA_PLATFORM", "xcb");
        // No session bus: the tray icon is the X11 one that trayer shows.
        env_.Set("DBUS_SESSION_BUS_ADDRESS", "");
        const fs::path runtime = dir / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        env_.Set("XDG_RUNTIME_DIR", runtime.string());

        // The display accepts clients (a failed connection is retried until it does).
        if (!PollUntil([&] { return Run({"xdpyinfo"}).status == 0; }, kStartLimit)) {
            error = "Xvfb on :" + number + " accepts no clients: " + xvfb_.Log();
            return false;
        }
        if (!wm_.Start({"openbox"}, env_, dir / "openbox.log") ||
            !PollUntil(
                [&] {
                    return Run({"wmctrl", "-m"}).status == 0 || !wm_.Running();
                },
                kStartLimit) ||
            !wm_.Running()) {
            error = "openbox did not start: " + wm_.Log();
            return false;
        }
        if (withTray) {
            // trayer is not under test: a start that shows no panel is retried once.
            const auto trayShown = [&] {
                return !Run({"xdotool", "search", "--onlyvisible", "--class", "trayer"})
                            .out.empty();
            };
            bool shown = false;
            for (int attempt = 0; attempt < 2 && !shown; ++attempt) {
                tray_.Stop();
                shown = tray_.Start({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "pixel", "--width", "64", "--height", "24"},
                                    env_, dir / ("trayer" + std::to_string(attempt) + ".log")) &&
                        PollUntil(trayShown, 15s);
            }
            if (!shown) {
                error = "trayer shows no panel (running: " +
                        std::string(tray_.Running() ? "yes" : "no") +
                        ", windows: " + Run({"xdotool", "search", "--class", "trayer"}).out +
                        "): " + tray_.Log();
                return false;
            }
        }
        return true;
    }

    const Environment& Env() const { return env_; }
    CommandResult Run(const std::vector<std::string>& argv) const { return RunCommand(argv, env_); }

    // The ids of the visible windows of a process.
    std::vector<std::string> VisibleWindows(pid_t pid) const {
        const CommandResult r =
            Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        std::vector<std::string> ids;
        for (const std::string& line : Split(r.out, '\n')) {
            if (!line.empty()) ids.push_back(line);
        }
        return ids;
    }
    bool Viewable(const std::string& window) const {
        return Run({"xwininfo", "-id", window}).out.find("Map State: IsViewable") !=
               std::string::npos;
    }
    std::string WindowName(const std::string& window) const {
        std::string name = Run({"xdotool", "getwindowname", window}).out;
        while (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }

  private:
    Environment env_;
    ChildProcess xvfb_, wm_, tray_;  // ended in reverse order by the destructor
};

// ---------------------------------------------------------------------------------------------

// Keeps the tests that use port 30080 apart, also across test processes and build folders.
class WebPortLock {
  public:
    WebPortLock() {
        fd_ = ::open("/tmp/drevanto-e2e-30080.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~WebPortLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    WebPortLock(const WebPortLock&) = delete;
    WebPortLock& operator=(const WebPortLock&) = delete;

  private:
    int fd_ = -1;
};

std::map<std::string, std::map<std::string, std::string>> ReadIni(const std::string& text) {
    std::map<std::string, std::map<std::string, std::string>> ini;
    std::string section;
    for (std::string line : Split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            ini[section][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return ini;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::int64_t NowUnix() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

class EndToEndTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool :
             {"Xvfb", "xdotool", "openbox", "trayer", "wmctrl", "xwininfo", "xdpyinfo"}) {
            if (FindProgram(tool).empty()) {
                GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
            }
        }
        ASSERT_FALSE(BinDir().empty()) << "DREVANTO_BIN_DIR is not set";
        scratch_ = std::make_unique<test::ScratchFolder>();
        dir_ = scratch_->Root();
        home_ = dir_ / "home";
        dataFolder_ = home_ / "kelvadrome1";
        fs::create_directories(dataFolder_);
        lock_ = std::make_unique<WebPortLock>();
    }

    void TearDown() override {
        program_.Stop();
        feed_.Stop();
        desktop_.reset();
        lock_.reset();
        // A failed test leaves its folder (logs, screenshots) for a look.
        if (scratch_ && HasFailure()) scratch_->Keep();
        scratch_.reset();
    }

    void StartDesktop(bool withTray, const std::string& screen = "1024x768x24") {
        desktop_ = std::make_unique<Desktop>();
        std::string error;
        ASSERT_TRUE(desktop_->Start(dir_, withTray, error, screen)) << error;
    }

    // The feed simulator on a free port with the test feed; sets feedPort_.
    void StartFeed() {
        const fs::path file = dir_ / "feed.sbs";
        std::ofstream(file, std::ios::binary) << FeedFileText();
        ASSERT_TRUE(feed_.Start({BinDir() + "/drevanto-feedsim", "--port", "0", file.string()},
                                Environment(), dir_ / "feedsim.log"));
        std::string log;
        ASSERT_TRUE(PollUntil(
            [&] {
                log = feed_.Log();
                return log.find("listening on 127.0.0.1:") != std::string::npos;
            },
            kStartLimit))
            << log;
        const auto at = log.find("listening on 127.0.0.1:") + 23;
        feedPort_ = std::atoi(log.c_str() + at);
        ASSERT_GT(feedPort_, 0) << log;
    }

    // The data folder a newcomer would prepare: the home position in basestation.ini, and the
    // feed port in the settings file (the port box shows the settings' port).
    void WriteDataFolder() {
        std::ofstream(dataFolder_ / "basestation.ini", std::ios::binary)
            << "[homestation]\r\nlatitude=52.0\r\nlongitude=5.0\r\n";
        std::ofstream(dataFolder_ / "kelvadrome.ini", std::ios::binary)
            << "[telnet]\r\nport=" << feedPort_ << "\r\n";
    }

    void StartProgram(const std::vector<std::string>& args = {},
                      const std::map<std::string, std::string>& extraEnv = {}) {
        Environment env = desktop_->Env();
        for (const auto& [name, value] : extraEnv) env.Set(name, value);
        env.Set("DREVANTO_HOME_DIR", home_.string());
        // Sanitizer builds: leaks are reported, except those of the desktop's system
        // libraries (libdbus keeps a buffer to the end).
        const fs::path suppressions = dir_ / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libfontconfig.so\n";
        const std::string lsan = env.Get("LSAN_OPTIONS");
        env.Set("LSAN_OPTIONS",
                (lsan.empty() ? "" : lsan + ":") + "suppressions=" + suppressions.string());
        std::vector<std::string> argv{BinDir() + "/drevanto"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(program_.Start(argv, env, dir_ / "drevanto.log"));
    }

    // The top left corner of a window's frame on the screen: the client area's corner less the
    // frame's left and top extents, as the window manager gives them.
    std::optional<std::pair<int, int>> FramePosition(const std::string& window) {
        const std::string info = desktop_->Run({"xwininfo", "-id", window}).out;
        const auto number = [&](const std::string& label) {
            const auto at = info.find(label);
            return at == std::string::npos ? -100000 : std::atoi(info.c_str() + at + label.size());
        };
        const int x = number("Absolute upper-left X:");
        const int y = number("Absolute upper-left Y:");
        const std::string extents =
            desktop_->Run({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}).out;
        const auto eq = extents.find(" = ");
        if (x == -100000 || y == -100000 || eq == std::string::npos) return std::nullopt;
        const std::vector<std::string> parts = Split(extents.substr(eq + 3), ',');
        if (parts.size() != 4) return std::nullopt;
        return std::pair{x - std::atoi(parts[0].c_str()), y - std::atoi(parts[2].c_str())};
    }

    // The main window's id, once it is shown; empty when it did not appear.
    std::string WaitForMainWindow() {
        std::string window;
        const bool shown = PollUntil(
            [&] {
                for (const std::string& id : desktop_->VisibleWindows(program_.Pid())) {
                    if (desktop_->WindowName(id) == "Drevanto - Kelvadrome") {
                        window = id;
                        return true;
                    }
                }
                return !program_.Running();
            },
            kStartLimit);
        EXPECT_TRUE(shown && !window.empty()) << "no main window; log:\n" << program_.Log();
        return window;
    }

    // START by a key on the focused START/STOP button (space, or Return as in a dialog), once
    // the one-second tick that gives the flights their time stamps has run: it starts with the
    // window, before it is shown.
    void PressStart(const std::string& window, const std::string& key = "space") {
        const auto tickDone = Clock::now() + 2s;
        PollUntil([&] { return Clock::now() >= tickDone; }, 3s);
        startedAt_ = NowUnix();
        ASSERT_EQ(desktop_->Run({"xdotool", "key", "--window", window, key}).status, 0);
    }

    // Polls the web service with `query` until `accept` takes the answer; the last answer.
    std::string PollWeb(const std::string& query,
                        const std::function<bool(const std::string&)>& accept) {
        std::string last = "(no answer)";
        PollUntil(
            [&] {
                const auto answer = HttpGet(kWebPort, query);
                if (!answer) return false;
                last = answer->body;
                return answer->code == 200 && accept(last);
            },
            kStartLimit);
        return last;
    }

    // The delimited list with flags and stats, its time stamps checked and replaced by "T".
    std::string MaskTimes(const std::string& answer, std::size_t timeField, char separator) {
        std::vector<std::string> lines = Split(answer, '\n');
        for (std::string& line : lines) {
            if (line.empty()) continue;
            std::vector<std::string> fields = Split(line, separator);
            if (fields.size() <= timeField) continue;
            std::string& seen = fields[timeField];
            const bool digits =
                !seen.empty() && seen.find_first_not_of("0123456789") == std::string::npos;
            const std::int64_t value = digits ? std::stoll(seen) : -1;
            // The time text is renewed once a second and rounded.
            if (digits && value >= startedAt_ - 2 && value <= NowUnix() + 1) seen = "T";
            line = Join(fields, std::string(1, separator));
        }
        return Join(lines, "\n");
    }

    static std::string ExpectedDelimited(bool withoutPosition, bool flagsAndStats,
                                         const std::string& separator) {
        std::string text;
        const std::vector<Flight>& flights = kExpectedFlights;
        for (std::size_t slot = 0; slot < flights.size(); ++slot) {
            const Flight& f = flights[slot];
            if (!withoutPosition && f.latitude.empty()) continue;
            std::vector<std::string> fields = {f.modeS,  f.altitude, f.latitude, f.longitude,
                                               f.speed,  f.track,    f.squawk,   f.climb,
                                               f.flight, "T"};
            if (flagsAndStats) {
                fields.insert(fields.end(), f.flags.begin(), f.flags.end());
                fields.push_back(std::to_string(slot));
                fields.push_back("2");
            }
            text += Join(fields, separator) + "\n";
        }
        return text;
    }

    static std::string ExpectedMobile() {
        std::string text;
        for (const Flight& f : kExpectedFlights) {
            if (f.latitude.empty()) continue;
            const std::string& a = f.altitude;
            const std::string level = a.size() == 5   ? a.substr(0, 3)
                                      : a.size() == 4 ? "0" + a.substr(0, 2)
                                      : a.size() == 3 ? "00" + a.substr(0, 1)
                                                      : "000";
            std::string climb =
                f.climb.size() <= 2 ? std::string() : f.climb.substr(0, f.climb.size() - 2);
            if (climb.size() == 1) climb += "0";
            text += f.flight + ":::" + f.modeS + ":" + f.latitude + ":" + f.longitude + ":F" +
                    level + ":" + f.track + ":" + f.speed + ":" + climb + ":" + f.squawk +
                    "::0000\n";
        }
        return text;
    }

    // START, then the web service lists the feed's flights as computed here.
    void StartAndCompareWebAnswers(const std::string& window, const std::string& key = "space") {
        PressStart(window, key);
        const std::string full = ExpectedDelimited(true, true, ";");
        const std::string listed = PollWeb("/?nopos=1&flags=1&stats=1&delim=%3B",
                                           [&](auto& a) { return MaskTimes(a, 9, ';') == full; });
        EXPECT_EQ(MaskTimes(listed, 9, ';'), full) << "raw answer:\n" << listed;

        const auto plain = HttpGet(kWebPort, "/");
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(MaskTimes(plain->body, 9, ','), ExpectedDelimited(false, false, ","));
        const auto mobile = HttpGet(kWebPort, "/index.html?mobile-s=1");
        ASSERT_TRUE(mobile.has_value());
        EXPECT_EQ(mobile->body, ExpectedMobile());
    }

    // The pure white pixels of a window's picture (ImageMagick's import and convert).
    int CountWhitePixels(const std::string& window) {
        const fs::path shot = dir_ / "window.png";
        if (desktop_->Run({"import", "-window", window, shot.string()}).status != 0) return -1;
        const CommandResult r =
            desktop_->Run({"convert", shot.string(), "-fill", "black", "+opaque", "white", "-fill",
                           "white", "-opaque", "white", "-format", "%[fx:mean*w*h]", "info:"});
        return r.status == 0 ? static_cast<int>(std::lround(std::atof(r.out.c_str()))) : -1;
    }

    // The range documents for other programs (tar1090 and map tools) from the running window:
    // the whole store, readsb's outline and aircraft list, the receiver, against the range plot
    // and flight list computed from the feed.
    void CompareRangeDocuments(const ExpectedPlot& expected) {
        const auto fetch = [](const std::string& path) {
            const auto answer = HttpGet(kWebPort, path);
            EXPECT_TRUE(answer.has_value()) << path;
            if (!answer) return nlohmann::json();
            EXPECT_EQ(answer->code, 200) << path;
            const std::string headers = Lower(answer->headers);
            EXPECT_NE(headers.find("content-type: application/json"), std::string::npos)
                << path << "\n"
                << answer->headers;
            EXPECT_NE(headers.find("access-control-allow-origin: *"), std::string::npos)
                << path << "\n"
                << answer->headers;
            return nlohmann::json::parse(answer->body, nullptr, false);
        };

        const nlohmann::json range = fetch("/data/range.json");
        ASSERT_TRUE(range.is_object()) << range;
        EXPECT_EQ(range["site"]["lat"], kHomeLatitude);
        EXPECT_EQ(range["site"]["lon"], kHomeLongitude);
        EXPECT_EQ(range["window"], "all");
        EXPECT_EQ(range["rejected"], 0);
        ASSERT_EQ(range["bands"].size(), 5u);
        test::RefBands bands{};
        for (const auto& [key, entry] : expected.entries) {
            bands[static_cast<std::size_t>(key.first)][static_cast<std::size_t>(key.second)] = {
                entry.distanceNm, entry.latitude, entry.longitude};
        }
        std::array<int, 360> bandOf{};
        const std::array<test::RefEntry, 360> all = test::AllBand(bands, &bandOf);
        for (std::size_t band = 0; band < 5; ++band) {
            const nlohmann::json& row = range["bands"][band];
            EXPECT_EQ(row["band"], band);
            EXPECT_EQ(row["label"], test::kBandLabels[band]);
            ASSERT_EQ(row["degrees"].size(), 360u);
            for (std::size_t degree = 0; degree < 360; ++degree) {
                const test::RefEntry& want = band < 4 ? bands[band][degree] : all[degree];
                const nlohmann::json& got = row["degrees"][degree];
                SCOPED_TRACE(testing::Message() << "band " << band << " degree " << degree);
                if (want.distance == 0) {
                    EXPECT_TRUE(got.is_null()) << got;
                    continue;
                }
                ASSERT_TRUE(got.is_object()) << got;
                EXPECT_NEAR(got["nm"].get<double>(), want.distance, 1e-6);
                EXPECT_EQ(got["lat"].get<double>(), want.lat);
                EXPECT_EQ(got["lon"].get<double>(), want.lon);
            }
        }
        EXPECT_NEAR(range["max"]["nm"].get<double>(), expected.maxDistance, 1e-6);
        EXPECT_NEAR(range["max"]["course"].get<double>(), expected.maxCourse, 1e-6);
        EXPECT_EQ(range["max"]["lat"].get<double>(), expected.maxLatitude);
        EXPECT_EQ(range["max"]["lon"].get<double>(), expected.maxLongitude);
        EXPECT_EQ(range["max"]["alt"].get<double>(), expected.maxAltitude);
        EXPECT_EQ(range["max"]["hex"], Lower(expected.maxIdent));  // lower case, as readsb writes

        // The outline: the "all" band's degrees with data, positions to 4 decimals, and the
        // lower edge of the band each came from. Without a window the last 24 hours, which
        // here hold every position of the feed.
        const nlohmann::json outline = fetch("/data/outline.json");
        const nlohmann::json& points = outline["actualRange"]["last24h"]["points"];
        ASSERT_TRUE(points.is_array()) << outline;
        std::vector<std::array<double, 3>> wantPoints;
        for (std::size_t degree = 0; degree < 360; ++degree) {
            if (all[degree].distance == 0) continue;
            wantPoints.push_back({test::Rounded(all[degree].lat, 4),
                                  test::Rounded(all[degree].lon, 4), 10000.0 * bandOf[degree]});
        }
        ASSERT_EQ(points.size(), wantPoints.size()) << outline;
        for (std::size_t i = 0; i < wantPoints.size(); ++i) {
            ASSERT_EQ(points[i].size(), 3u) << points[i];
            EXPECT_NEAR(points[i][0].get<double>(), wantPoints[i][0], 1e-9) << i;
            EXPECT_NEAR(points[i][1].get<double>(), wantPoints[i][1], 1e-9) << i;
            EXPECT_EQ(points[i][2].get<double>(), wantPoints[i][2]) << i;
        }

        // The aircraft: one per table slot in slot order, as the flight list has them.
        const nlohmann::json aircraft = fetch("/data/aircraft.json");
        ASSERT_TRUE(aircraft["aircraft"].is_array()) << aircraft;
        std::vector<std::string> hexes;
        for (const nlohmann::json& a : aircraft["aircraft"]) hexes.push_back(a["hex"]);
        std::vector<std::string> wantHexes;
        for (const Flight& f : kExpectedFlights) wantHexes.push_back(Lower(f.modeS));
        EXPECT_EQ(hexes, wantHexes);

        const nlohmann::json receiver = fetch("/data/receiver.json");
        EXPECT_EQ(receiver["lat"], kHomeLatitude);
        EXPECT_EQ(receiver["lon"], kHomeLongitude);
        EXPECT_EQ(receiver["outlineJson"], true);
    }

    // The default plot file ".dat", ".max" and ".hex" against a range plot computed here.
    void CheckDefaultPlotFile(const ExpectedPlot& expected) {
        const std::string dat = ReadFile(dataFolder_ / "kelvadrome1.dat");
        ASSERT_EQ(dat.size(), 34560u);
        int used = 0;
        for (int band = 0; band < 4; ++band) {
            for (int degree = 0; degree < 360; ++degree) {
                double entry[3];
                std::memcpy(entry, dat.data() + band * 8640 + degree * 24, sizeof entry);
                const auto it = expected.entries.find({band, degree});
                if (it == expected.entries.end()) {
                    EXPECT_EQ(entry[0], 0.0) << "band " << band << " degree " << degree;
                    continue;
                }
                ++used;
                EXPECT_NEAR(entry[0], it->second.distanceNm, 1e-6) << band << "/" << degree;
                EXPECT_EQ(entry[1], it->second.latitude) << band << "/" << degree;
                EXPECT_EQ(entry[2], it->second.longitude) << band << "/" << degree;
            }
        }
        EXPECT_EQ(used, static_cast<int>(expected.entries.size()));

        const std::string max = ReadFile(dataFolder_ / "kelvadrome1.max");
        ASSERT_EQ(max.size(), 40u);
        double record[5];
        std::memcpy(record, max.data(), sizeof record);
        EXPECT_NEAR(record[0], expected.maxDistance, 1e-6);
        EXPECT_NEAR(record[1], expected.maxCourse, 1e-6);
        EXPECT_EQ(record[2], expected.maxLatitude);
        EXPECT_EQ(record[3], expected.maxLongitude);
        EXPECT_EQ(record[4], expected.maxAltitude);
        EXPECT_EQ(ReadFile(dataFolder_ / "kelvadrome1.hex"), expected.maxIdent + "\r\n");
    }

    // Closes the main window through the window manager and waits for the program to end.
    void CloseByWindowManager(const std::string& window) {
        char hexId[32];
        std::snprintf(hexId, sizeof hexId, "0x%08lx", std::stoul(window));
        ASSERT_EQ(desktop_->Run({"wmctrl", "-i", "-c", hexId}).status, 0);
        const std::optional<int> status = WaitForProgramEnd();
        ASSERT_TRUE(status.has_value()) << "drevanto did not end after the close request";
        EXPECT_EQ(*status, 0) << program_.Log();
    }

    std::optional<int> WaitForProgramEnd() { return program_.WaitExit(kStartLimit); }

    std::unique_ptr<test::ScratchFolder> scratch_;
    fs::path dir_, home_, dataFolder_;
    std::unique_ptr<WebPortLock> lock_;
    std::unique_ptr<Desktop> desktop_;
    ChildProcess feed_, program_;
    int feedPort_ = 0;
    std::int64_t startedAt_ = 0;
};

// A newcomer's run: START by key, the web service lists the flights, the window goes to the
// tray and comes back, the window manager closes it, and the closing steps write the settings
// and the default plot file.
TEST_F(EndToEndTest, RunsMinimisesToTrayAndClosesWithSettingsAndPlotFile) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(true));
    ASSERT_NO_FATAL_FAILURE(StartFeed());
    WriteDataFolder();
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(StartAndCompareWebAnswers(window));

    // Minimised with a notification area: the window goes, the tray icon comes.
    ASSERT_EQ(desktop_->Run({"xdotool", "windowminimize", window}).status, 0);
    std::string icon;
    ASSERT_TRUE(PollUntil([&] {
        if (desktop_->Viewable(window)) return false;
        const auto visible = desktop_->VisibleWindows(program_.Pid());
        if (visible.size() != 1 || visible.front() == window) return false;
        icon = visible.front();
        return true;
    })) << "the window did not go to the tray";

    // A left click on the icon brings the window back and takes the icon away.
    ASSERT_EQ(
        desktop_->Run({"xdotool", "mousemove", "--window", icon, "8", "8", "click", "1"}).status,
        0);
    EXPECT_TRUE(PollUntil([&] {
        return desktop_->VisibleWindows(program_.Pid()) == std::vector<std::string>{window};
    })) << "the window did not come back from the tray";

    // The window manager's close request runs the closing steps.
    ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));

    // The settings: the window's values, including the home position taken from
    // basestation.ini and the feed port; CR LF line ends; no "noauto" key.
    const std::string iniText = ReadFile(dataFolder_ / "kelvadrome.ini");
    std::size_t crlf = 0;
    for (auto at = iniText.find("\r\n"); at != std::string::npos;
         at = iniText.find("\r\n", at + 2)) {
        ++crlf;
    }
    EXPECT_GT(crlf, 0u);
    EXPECT_EQ(crlf, static_cast<std::size_t>(std::count(iniText.begin(), iniText.end(), '\n')))
        << iniText;
    auto ini = ReadIni(iniText);
    EXPECT_EQ(ini["telnet"]["ip"], "127.0.0.1");
    EXPECT_EQ(ini["telnet"]["port"], std::to_string(feedPort_));
    EXPECT_EQ(ini["homestation"]["latitude"], "52.0");
    EXPECT_EQ(ini["homestation"]["longitude"], "5.0");
    EXPECT_EQ(ini["filter"]["range"], "0");
    EXPECT_EQ(ini["filter"]["logfile"], "0");
    EXPECT_EQ(ini["display"]["range"], "240");
    EXPECT_EQ(ini["display"]["band"], "4");
    for (const char* key : {"every1hr", "every6hrs", "every12hrs", "every24hrs", "clearonsave"}) {
        EXPECT_EQ(ini["auto"][key], "0") << key;
    }
    EXPECT_EQ(ini["auto"]["saveplotfile"], "1");
    EXPECT_EQ(ini["auto"]["saveoutfile"], "1");
    EXPECT_EQ(ini["auto"].count("noauto"), 0u);
    EXPECT_FALSE(ini["window"]["top"].empty());
    EXPECT_FALSE(ini["window"]["left"].empty());

    // The default plot file: the range plot and the farthest position of the feed.
    CheckDefaultPlotFile(ExpectedRangePlot());
}

// The range documents that map tools and tar1090 read come from the running window's web
// service and hold what the feed gives.
TEST_F(EndToEndTest, ServesTheFeedsRangeDocuments) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false));
    ASSERT_NO_FATAL_FAILURE(StartFeed());
    WriteDataFolder();
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(StartAndCompareWebAnswers(window));
    CompareRangeDocuments(ExpectedRangePlot());
    ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));
}

// File > "Load theoretical range..." through the real file dialog: the rings appear on the
// radar display as dashed white lines, a copy is kept in the data folder, and the shares of
// the rings that the feed's plot reaches are served.
TEST_F(EndToEndTest, LoadsATheoreticalRangeThroughTheFileDialog) {
    for (const char* tool : {"import", "convert"}) {
        if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " (ImageMagick) is not installed";
    }
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false));
    ASSERT_NO_FATAL_FAILURE(StartFeed());
    WriteDataFolder();
    const TheoreticalFixture theoretical = MakeTheoretical();
    const fs::path source = dir_ / "coverage" / "upintheair.json";
    fs::create_directories(source.parent_path());
    std::ofstream(source, std::ios::binary) << theoretical.json;
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(StartAndCompareWebAnswers(window));
    const int whiteBefore = CountWhitePixels(window);

    // Alt+F opens the File menu; Up from the top goes to its last item.
    desktop_->Run({"xdotool", "key", "--window", window, "alt+f"});
    desktop_->Run({"xdotool", "key", "--delay", "100", "Up", "Return"});
    std::string dialog;
    ASSERT_TRUE(PollUntil(
        [&] {
            for (const std::string& id : desktop_->VisibleWindows(program_.Pid())) {
                if (id != window && desktop_->Viewable(id)) {
                    dialog = id;
                    return true;
                }
            }
            return false;
        },
        kStartLimit))
        << "no file dialog; log:\n"
        << program_.Log();
    // The name box has the focus: the whole path, then Return.
    desktop_->Run({"xdotool", "windowfocus", "--sync", dialog});
    desktop_->Run({"xdotool", "type", "--delay", "5", source.string()});
    desktop_->Run({"xdotool", "key", "Return"});
    ASSERT_TRUE(PollUntil([&] { return !desktop_->Viewable(dialog); }))
        << "the file dialog did not close";

    const auto kept = PollUntil([&] { return fs::exists(dataFolder_ / "upintheair.json"); });
    EXPECT_TRUE(kept) << "no copy in the data folder";
    if (kept) {
        EXPECT_EQ(ReadFile(dataFolder_ / "upintheair.json"), theoretical.json);
    }

    // The served shares: per ring its altitude in feet, its band and the share of its degrees
    // that the band's measured plot reaches to 0.9 of the ring's distance.
    test::RefBands bands{};
    for (const auto& [key, entry] : ExpectedRangePlot().entries) {
        bands[static_cast<std::size_t>(key.first)][static_cast<std::size_t>(key.second)] = {
            entry.distanceNm, entry.latitude, entry.longitude};
    }
    nlohmann::json want = nlohmann::json::array();
    for (const test::TheoreticalReference& ring : theoretical.rings) {
        want.push_back({{"altFt", ring.altFt}, {"band", ring.band}, {"share", ring.Share(bands)}});
    }
    ASSERT_GT(want[0]["share"].get<double>(), 0.0) << "the fixture must reach part of a ring";
    nlohmann::json served;
    PollWeb("/data/range.json", [&](const std::string& body) {
        served = nlohmann::json::parse(body, nullptr, false)["theoretical"];
        return served == want;
    });
    EXPECT_EQ(served, want);

    // The rings on the radar display: hundreds of white dash pixels more than before.
    int whiteAfter = 0;
    EXPECT_TRUE(PollUntil([&] {
        whiteAfter = CountWhitePixels(window);
        return whiteAfter >= whiteBefore + 200;
    })) << "white pixels before "
        << whiteBefore << ", after " << whiteAfter;
    ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));
}

// The menu bar's Exit runs the closing steps as closing the window does: what the operator
// typed (the feed's address and port, the home position) is in the settings file and what the
// feed measured is in the default plot file. Everything is typed into the boxes, reached from
// the START/STOP button by Shift+Tab (Long, Lat, Port, the address); START comes from Return.
TEST_F(EndToEndTest, ExitWritesTheTypedSettingsAndThePlotFile) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false));
    ASSERT_NO_FATAL_FAILURE(StartFeed());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());

    const auto key = [&](const std::string& name) {
        ASSERT_EQ(desktop_->Run({"xdotool", "key", "--window", window, name}).status, 0);
    };
    const auto typeInto = [&](const std::string& text) {
        key("ctrl+a");
        ASSERT_EQ(
            desktop_->Run({"xdotool", "type", "--window", window, "--delay", "20", text}).status,
            0);
    };
    for (int i = 0; i < 3; ++i) key("shift+Tab");  // the check box, the list, then Long
    typeInto("5.0");
    key("shift+Tab");
    typeInto("52.0");
    key("shift+Tab");
    typeInto(std::to_string(feedPort_));
    key("shift+Tab");
    typeInto("127.0.0.1");
    for (int i = 0; i < 6; ++i) key("Tab");  // Port, Lat, Long, the list, the box, START
    ASSERT_NO_FATAL_FAILURE(StartAndCompareWebAnswers(window, "Return"));

    // Alt+E is the Exit item of the menu bar. The window may be gone before xdotool has sent
    // the key's release to it (which it then reports as a failure): the program's end is what
    // counts.
    desktop_->Run({"xdotool", "key", "--window", window, "alt+e"});
    const std::optional<int> status = WaitForProgramEnd();
    ASSERT_TRUE(status.has_value()) << "drevanto did not end on Exit";
    EXPECT_EQ(*status, 0) << program_.Log();
    auto ini = ReadIni(ReadFile(dataFolder_ / "kelvadrome.ini"));
    EXPECT_EQ(ini["telnet"]["ip"], "127.0.0.1");
    EXPECT_EQ(ini["telnet"]["port"], std::to_string(feedPort_));
    EXPECT_EQ(ini["homestation"]["latitude"], "52.0");
    EXPECT_EQ(ini["homestation"]["longitude"], "5.0");
    EXPECT_TRUE(fs::exists(dataFolder_ / "rangewindows.dat"));
    CheckDefaultPlotFile(ExpectedRangePlot());
}

// A second start over a saved plot asks whether to reload it and, with a filter range that
// some entries exceed, whether to clean them up; Yes to both removes those entries and
// rebuilds the farthest position from the rest (whole degree, no altitude), which the next
// close writes.
TEST_F(EndToEndTest, SecondStartReloadsAndCleansUpBeyondTheFilterRange) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false));
    ASSERT_NO_FATAL_FAILURE(StartFeed());
    WriteDataFolder();
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(StartAndCompareWebAnswers(window));
    ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));

    // "Ignore beyond" 180 NM (the second choice) for the next start.
    std::string settings = ReadFile(dataFolder_ / "kelvadrome.ini");
    const auto filter = settings.find("[filter]");
    ASSERT_NE(filter, std::string::npos) << settings;
    const auto range = settings.find("range=0", filter);
    ASSERT_NE(range, std::string::npos) << settings;
    settings.replace(range, 7, "range=1");
    std::ofstream(dataFolder_ / "kelvadrome.ini", std::ios::binary) << settings;

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    // Two questions in turn: the reload question, captioned with the plot's base name, then
    // the clean-up question, captioned "Drevanto"; "y" answers Yes.
    for (const std::string caption : {"kelvadrome1", "Drevanto"}) {
        std::string box;
        ASSERT_TRUE(PollUntil(
            [&] {
                for (const std::string& id : desktop_->VisibleWindows(program_.Pid())) {
                    if (desktop_->WindowName(id) == caption) {
                        box = id;
                        return true;
                    }
                }
                return false;
            },
            kStartLimit))
            << "no question box \"" << caption << "\"; log:\n"
            << program_.Log();
        desktop_->Run({"xdotool", "key", "--window", box, "y"});
        ASSERT_TRUE(PollUntil([&] { return !desktop_->Viewable(box); }))
            << "question \"" << caption << "\" was not answered";
    }
    window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));

    // The entries beyond 180 NM were reset to the home position held before START (0, 0).
    ExpectedPlot expected = ExpectedRangePlot();
    const std::string farthestIdent = expected.maxIdent;
    for (auto it = expected.entries.begin(); it != expected.entries.end();) {
        it = it->second.distanceNm > 180 ? expected.entries.erase(it) : std::next(it);
    }
    // The farthest remaining entry, in band and degree order; the id shown stays as it was.
    expected.maxDistance = 0;
    for (const auto& [key, entry] : expected.entries) {
        if (entry.distanceNm > expected.maxDistance) {
            expected.maxDistance = entry.distanceNm;
            expected.maxCourse = key.second;
            expected.maxLatitude = entry.latitude;
            expected.maxLongitude = entry.longitude;
        }
    }
    expected.maxAltitude = 0;
    expected.maxIdent = farthestIdent;
    ASSERT_LT(expected.maxDistance, 180);
    CheckDefaultPlotFile(expected);
}

// With port 30080 taken the program says so (on stderr and in a message box captioned
// "Drevanto") and ends once the box is confirmed.
TEST_F(EndToEndTest, WebPortTakenEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false));
    const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(blocker, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kWebPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // SO_REUSEADDR: the connections of earlier tests may still linger on the port.
    const int one = 1;
    ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << "port 30080 is in use by another program: " << std::strerror(errno);
    ASSERT_EQ(::listen(blocker, 4), 0);
    WriteDataFolder();
    ASSERT_NO_FATAL_FAILURE(StartProgram());

    const std::string message = "Could not bind socket. Address and port are already in use.";
    std::string box;
    const bool shown = PollUntil(
        [&] {
            if (program_.Log().find(message) == std::string::npos) return false;
            const auto visible = desktop_->VisibleWindows(program_.Pid());
            if (visible.empty()) return false;
            box = visible.front();
            return true;
        },
        kStartLimit);
    EXPECT_TRUE(shown) << program_.Log();
    // The message names the port and the two ways to pick another.
    for (const char* part : {"port 30080", "--http-port", "[web]"}) {
        EXPECT_NE(program_.Log().find(part), std::string::npos) << part << "\n" << program_.Log();
    }
    if (shown) {
        EXPECT_EQ(desktop_->WindowName(box), "Drevanto");
        desktop_->Run({"xdotool", "key", "--window", box, "Return"});
    }
    const std::optional<int> status = WaitForProgramEnd();
    ::close(blocker);
    ASSERT_TRUE(status.has_value()) << "drevanto did not end";
    EXPECT_NE(*status, 0);
}

// A settings key the program cannot read is named (on stderr and in a box captioned
// "Drevanto"); once confirmed, the window runs without its web service rather than on a port
// the operator did not choose.
TEST_F(EndToEndTest, AnUnreadableSettingIsNamedAndTheWindowRunsWithoutItsWebService) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false));
    WriteDataFolder();
    std::ofstream(dataFolder_ / "kelvadrome.ini", std::ios::app | std::ios::binary)
        << "[web]\r\nport=3108O\r\n[filter]\r\nrejectimplausible=maybe\r\n";
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::string ini = (dataFolder_ / "kelvadrome.ini").string();
    std::string box;
    const bool shown = PollUntil(
        [&] {
            if (program_.Log().find("[web] port=3108O is no port number") == std::string::npos) {
                return false;
            }
            const auto visible = desktop_->VisibleWindows(program_.Pid());
            if (visible.empty()) return false;
            box = visible.front();
            return true;
        },
        kStartLimit);
    ASSERT_TRUE(shown) << program_.Log();
    for (const std::string& part :
         {ini + ": [web] port=3108O", ini + ": [filter] rejectimplausible=maybe"}) {
        EXPECT_NE(program_.Log().find(part), std::string::npos) << part << "\n" << program_.Log();
    }
    EXPECT_EQ(desktop_->WindowName(box), "Drevanto");
    desktop_->Run({"xdotool", "key", "--window", box, "Return"});
    const std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_FALSE(HttpGet(kWebPort, "/").has_value()) << "something listens on " << kWebPort;
    ASSERT_EQ(::kill(program_.Pid(), SIGTERM), 0);
    const std::optional<int> status = WaitForProgramEnd();
    ASSERT_TRUE(status.has_value()) << "drevanto did not end on SIGTERM";
    EXPECT_EQ(*status, 0) << program_.Log();
}

// ---------------------------------------------------------------------------------------------
// The window on the desktop: where it was left, the session's end, the web port, the scale.

// A free TCP port on loopback (bound once, then given up).
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Three starts, each moved somewhere else by the window manager and closed: every start puts
// the frame where the last one was closed, and the settings keep the frame's corner. A
// position beyond the screen's edges is brought back so that all of the window shows.
TEST_F(EndToEndTest, KeepsItsPlaceAcrossStartsAndStaysOnScreen) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false));
    std::ofstream(dataFolder_ / "kelvadrome.ini", std::ios::binary)
        << "[window]\r\ntop=100\r\nleft=100\r\n";
    std::pair<int, int> expected{100, 100};
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // No plot file, so no reload question at start.
        fs::remove(dataFolder_ / "kelvadrome1.dat");
        ASSERT_NO_FATAL_FAILURE(StartProgram({"--http-port", "0"}));
        const std::string window = WaitForMainWindow();
        ASSERT_FALSE(window.empty());
        std::optional<std::pair<int, int>> frame;
        EXPECT_TRUE(PollUntil([&] { return (frame = FramePosition(window)) == expected; }, 10s))
            << "frame at " << (frame ? frame->first : -1) << "," << (frame ? frame->second : -1);

        const int x = 150 + 70 * cycle;
        const int y = 130 + 50 * cycle;
        ASSERT_EQ(desktop_
                      ->Run({"xdotool", "windowmove", "--sync", window, std::to_string(x),
                             std::to_string(y)})
                      .status,
                  0);
        ASSERT_TRUE(PollUntil([&] {
            frame = FramePosition(window);
            return frame && *frame != expected;
        }));
        expected = *frame;
        ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));
        auto ini = ReadIni(ReadFile(dataFolder_ / "kelvadrome.ini"));
        EXPECT_EQ(ini["window"]["left"], std::to_string(expected.first));
        EXPECT_EQ(ini["window"]["top"], std::to_string(expected.second));
    }

    // Saved beyond the bottom right corner of the 1024 x 768 screen.
    std::ofstream(dataFolder_ / "kelvadrome.ini", std::ios::binary)
        << "[window]\r\ntop=700\r\nleft=900\r\n";
    fs::remove(dataFolder_ / "kelvadrome1.dat");
    ASSERT_NO_FATAL_FAILURE(StartProgram({"--http-port", "0"}));
    const std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    const auto inside = [&] {
        const std::string info = desktop_->Run({"xwininfo", "-id", window}).out;
        const auto number = [&](const std::string& label) {
            return std::atoi(info.c_str() + info.find(label) + label.size());
        };
        const auto frame = FramePosition(window);
        return frame && frame->first >= 0 && frame->second >= 0 &&
               number("Absolute upper-left X:") + number("Width:") <= 1024 &&
               number("Absolute upper-left Y:") + number("Height:") <= 768;
    };
    EXPECT_TRUE(PollUntil(inside, 10s)) << desktop_->Run({"xwininfo", "-id", window}).out;
    ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));
}

// SIGTERM (the desktop logging out) runs the closing steps as closing the window does: the
// settings and the default plot file of the feed, then exit 0.
TEST_F(EndToEndTest, SigtermWritesTheSettingsAndThePlotFile) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false));
    ASSERT_NO_FATAL_FAILURE(StartFeed());
    WriteDataFolder();
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_NO_FATAL_FAILURE(StartAndCompareWebAnswers(window));

    ASSERT_EQ(::kill(program_.Pid(), SIGTERM), 0);
    const std::optional<int> status = WaitForProgramEnd();
    ASSERT_TRUE(status.has_value()) << "drevanto did not end on SIGTERM";
    EXPECT_EQ(*status, 0) << program_.Log();
    auto ini = ReadIni(ReadFile(dataFolder_ / "kelvadrome.ini"));
    EXPECT_EQ(ini["homestation"]["latitude"], "52.0");
    EXPECT_FALSE(ini["window"]["top"].empty());
    EXPECT_TRUE(fs::exists(dataFolder_ / "rangewindows.dat"));
    CheckDefaultPlotFile(ExpectedRangePlot());
}

// A signal while the program still asks whether to reload the last plot ends it without the
// closing steps, which would write an empty plot over the saved one; a file that cannot be
// written on closing (here the windows file, a folder in its place) ends it with 1 and says so,
// and the plot file is written all the same.
TEST_F(EndToEndTest, SignalsDuringStartUpSaveNothingAndAFailedSaveEndsWithOne) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false));
    WriteDataFolder();
    const std::string saved(34560, '\0');
    std::ofstream(dataFolder_ / "kelvadrome1.dat", std::ios::binary) << saved;
    const std::string settings = ReadFile(dataFolder_ / "kelvadrome.ini");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(PollUntil(
        [&] {
            for (const std::string& id : desktop_->VisibleWindows(program_.Pid())) {
                if (desktop_->WindowName(id) == "kelvadrome1") return true;
            }
            return false;
        },
        kStartLimit))
        << "no reload question; log:\n"
        << program_.Log();
    ASSERT_EQ(::kill(program_.Pid(), SIGINT), 0);
    std::optional<int> status = WaitForProgramEnd();
    ASSERT_TRUE(status.has_value()) << "drevanto did not end on SIGINT";
    EXPECT_EQ(*status, 0) << program_.Log();
    EXPECT_EQ(ReadFile(dataFolder_ / "kelvadrome.ini"), settings);
    EXPECT_FALSE(fs::exists(dataFolder_ / "rangewindows.dat"));

    fs::remove(dataFolder_ / "kelvadrome1.dat");
    fs::create_directory(dataFolder_ / "rangewindows.dat");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(::kill(program_.Pid(), SIGHUP), 0);
    status = WaitForProgramEnd();
    ASSERT_TRUE(status.has_value()) << "drevanto did not end on SIGHUP";
    EXPECT_EQ(*status, 1) << program_.Log();
    EXPECT_NE(program_.Log().find("rolling windows file not written"), std::string::npos)
        << program_.Log();
    EXPECT_EQ(fs::file_size(dataFolder_ / "kelvadrome1.dat"), 34560u);
}

// With drevantod on port 30080, the window runs beside it on the port of --http-port, or of
// the settings' [web] port, or on one the system picks (0, named on stderr); the settings
// file gets no [web] section from the window.
TEST_F(EndToEndTest, RunsBesideDrevantodOnAnotherWebPort) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false));
    ASSERT_NO_FATAL_FAILURE(StartFeed());
    const fs::path serviceData = dir_ / "service";
    fs::create_directories(serviceData);
    ChildProcess service;
    ASSERT_TRUE(
        service.Start({BinDir() + "/drevantod", "--data-dir", serviceData.string(), "--home",
                       "52.0,5.0", "--feed", "127.0.0.1:" + std::to_string(feedPort_)},
                      Environment(), dir_ / "drevantod.log"));
    ASSERT_TRUE(PollUntil([&] { return HttpGet(kWebPort, "/").has_value(); }, kStartLimit))
        << service.Log();
    WriteDataFolder();

    const auto answers = [&](int port) {
        return PollUntil(
            [&] {
                const auto answer = HttpGet(port, "/data/receiver.json");
                return answer && answer->code == 200;
            },
            kStartLimit);
    };
    // The option.
    const int optionPort = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartProgram({"--http-port", std::to_string(optionPort)}));
    std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(answers(optionPort)) << program_.Log();
    ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));
    EXPECT_EQ(ReadFile(dataFolder_ / "kelvadrome.ini").find("[web]"), std::string::npos);

    // The settings key, which the closing steps keep as it was.
    const int keyPort = FreePort();
    std::ofstream(dataFolder_ / "kelvadrome.ini", std::ios::app | std::ios::binary)
        << "[web]\r\nport=" << keyPort << "\r\n";
    fs::remove(dataFolder_ / "kelvadrome1.dat");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(answers(keyPort)) << program_.Log();
    ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));
    EXPECT_EQ(ReadIni(ReadFile(dataFolder_ / "kelvadrome.ini"))["web"]["port"],
              std::to_string(keyPort));

    // 0: the system picks one, and the program names it.
    fs::remove(dataFolder_ / "kelvadrome1.dat");
    ASSERT_NO_FATAL_FAILURE(StartProgram({"--http-port", "0"}));
    window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    const std::string log = program_.Log();
    const auto at = log.find("web service on port ");
    ASSERT_NE(at, std::string::npos) << log;
    const int picked = std::atoi(log.c_str() + at + 20);
    EXPECT_GT(picked, 0);
    EXPECT_NE(picked, kWebPort);
    EXPECT_TRUE(answers(picked)) << log;
    ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));
    EXPECT_TRUE(service.Running()) << "drevantod kept its port";
}

// At a desktop scale of 2 the radar in a screenshot of the window is drawn in the screen's
// pixels, not its 180-pixel picture with every pixel doubled, and the window (896 pixels wide
// and about 910 high with its frame) is placed wholly on a 1000-pixel-high screen.
TEST_F(EndToEndTest, AtScaleTwoTheRadarIsSharpAndTheWindowOnScreen) {
    for (const char* tool : {"import", "xwininfo"}) {
        if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
    ASSERT_NO_FATAL_FAILURE(StartDesktop(false, "1280x1000x24"));
    WriteDataFolder();
    std::ofstream(dataFolder_ / "kelvadrome.ini", std::ios::binary | std::ios::app)
        << "[window]\r\ntop=220\r\nleft=100\r\n";
    ASSERT_NO_FATAL_FAILURE(StartProgram({"--http-port", "0"}, {{"QT_SCALE_FACTOR", "2"}}));
    const std::string window = WaitForMainWindow();
    ASSERT_FALSE(window.empty());
    const auto bottom = [&] {
        const std::string info = desktop_->Run({"xwininfo", "-id", window}).out;
        const auto number = [&](const std::string& label) {
            return std::atoi(info.c_str() + info.find(label) + label.size());
        };
        return number("Absolute upper-left Y:") + number("Height:");
    };
    EXPECT_TRUE(PollUntil([&] { return bottom() <= 1000; }, 10s)) << bottom();

    const fs::path shot = dir_ / "scale2.png";
    ASSERT_EQ(desktop_->Run({"import", "-window", window, shot.string()}).status, 0);
    QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    image = image.convertToFormat(QImage::Format_RGB32);
    // The radar: the box of the picture's background green.
    const QRgb green = qRgb(0, 128, 0);
    int left = image.width(), top = image.height(), right = -1, lowest = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != green) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            lowest = std::max(lowest, y);
        }
    }
    ASSERT_EQ(right - left + 1, 360) << "the radar is 360 device pixels wide at scale 2";
    ASSERT_EQ(lowest - top + 1, 360);
    int equalPairs = 0;
    for (int x = left; x + 1 <= right; x += 2) {
        bool same = true;
        for (int y = top; y <= lowest && same; ++y) {
            same = image.pixel(x, y) == image.pixel(x + 1, y);
        }
        equalPairs += same ? 1 : 0;
    }
    EXPECT_LT(equalPairs, 90) << "of 180 column pairs; a doubled picture has all 180 equal";
    ASSERT_NO_FATAL_FAILURE(CloseByWindowManager(window));
}

// --help and --version answer without a display, and a bad option is refused without one.
TEST(WindowProgram, HelpAndVersionNeedNoDisplay) {
    Environment env;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.Set(name, "");
    const CommandResult version = RunCommand({BinDir() + "/drevanto", "--version"}, env);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("drevanto (Drevanto) ", 0), 0u) << version.out;
    const CommandResult help = RunCommand({BinDir() + "/drevanto", "--help"}, env);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--http-port N"), std::string::npos) << help.out;
    const CommandResult bad = RunCommand({BinDir() + "/drevanto", "--http-port", "x"}, env);
    EXPECT_EQ(bad.status, 2);
}

}  // namespace
}  // namespace drevanto::e2e
