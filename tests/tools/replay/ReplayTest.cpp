// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built drevanto-replay as an operator would (a child process, temporary folders) and
// checks what it writes against the independent computation of tests/support/Reference.h.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "DataFolderLock.h"
#include "Emulator.h"
#include "QualityCells.h"
#include "Reference.h"
#include "ScratchFolder.h"
#include "SettingsFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Running the tool

fs::path EnvDir(const char* name, const char* fallback) {
    const char* dir = std::getenv(name);
    return fs::path(dir != nullptr && *dir != '\0' ? dir : fallback);
}

fs::path ReplayBinary() {
    return EnvDir("DREVANTO_BIN_DIR", DREVANTO_DEFAULT_BIN_DIR) / "drevanto-replay";
}

fs::path TestData(const std::string& name) {
    return EnvDir("DREVANTO_SOURCE_DIR", DREVANTO_DEFAULT_SOURCE_DIR) / "tests/tools/replay/data" /
           name;
}

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the tool with `args` in the time zone UTC. With `fileSizeLimit` the child may not write
// more than that many bytes into any one file (a disk that fills up, also for root).
RunResult RunReplay(const std::vector<std::string>& args,
                    std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    RunResult result;
    std::vector<std::string> all{ReplayBinary().string()};
    all.insert(all.end(), args.begin(), args.end());
    all = drevanto::test::ThroughEmulator(all);
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TZ=", 3) != 0) envText.emplace_back(*e);
    }
    envText.emplace_back("TZ=UTC");
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        if (fileSizeLimit) {
            const rlimit limit{*fileSizeLimit, *fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    // Collect both streams until they close; a generous bound keeps a hung child from hanging
    // the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 200) <= 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    if (open > 0) {
        ADD_FAILURE() << "drevanto-replay did not finish in time";
        ::kill(pid, SIGKILL);
        for (const pollfd& p : fds) {
            if (p.fd >= 0) ::close(p.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Gunzip(const fs::path& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    std::string text;
    if (file == nullptr) return text;
    char buffer[65536];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    gzclose(file);
    return text;
}

// The names and contents of every file below `dir`.
// The files of a folder by name; the data folder's lock (which holds the last holder's process
// id) is no data and is left out.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().filename() != "drevanto.lock") {
            files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path());
        }
    }
    return files;
}

// ---------------------------------------------------------------------------------------------
// The expected results, computed from the feed text

using drevanto::test::Destination;
using drevanto::test::Fixed;
using Expected = drevanto::test::ReferencePlot;
using drevanto::test::RefEntry;
using drevanto::test::Trimmed;

std::vector<double> Doubles(const std::string& bytes) {
    std::vector<double> values(bytes.size() / 8);
    std::memcpy(values.data(), bytes.data(), values.size() * 8);
    return values;
}

// The plot files and the outline file that a run wrote, against the expectation.
void ExpectWritten(const Expected& x, const fs::path& dataDir, const fs::path& outlinesDir) {
    const std::vector<double> dat = Doubles(ReadFile(dataDir / "kelvadrome1.dat"));
    ASSERT_EQ(dat.size(), 4u * 360u * 3u);
    int filled = 0;
    for (std::size_t b = 0; b < 4; ++b) {
        for (std::size_t d = 0; d < 360; ++d) {
            const RefEntry& e = x.plot[b][d];
            const double* got = &dat[(b * 360 + d) * 3];
            filled += e.distance > 0;
            EXPECT_NEAR(got[0], e.distance, 1e-9) << "band " << b << " degree " << d;
            EXPECT_NEAR(got[1], e.lat, 1e-9) << "band " << b << " degree " << d;
            EXPECT_NEAR(got[2], e.lon, 1e-9) << "band " << b << " degree " << d;
        }
    }
    EXPECT_GT(filled, 0);
    const std::vector<double> max = Doubles(ReadFile(dataDir / "kelvadrome1.max"));
    ASSERT_EQ(max.size(), 5u);
    EXPECT_NEAR(max[0], x.maxDistance, 1e-9);
    EXPECT_NEAR(max[1], x.maxCourse, 1e-9);
    EXPECT_NEAR(max[2], x.maxLat, 1e-9);
    EXPECT_NEAR(max[3], x.maxLon, 1e-9);
    EXPECT_EQ(max[4], x.maxAlt);
    EXPECT_EQ(ReadFile(dataDir / "kelvadrome1.hex"), x.maxIdent + "\r\n");
    if (outlinesDir.empty()) return;
    const std::string out = ReadFile(outlinesDir / "kelvadrome.out");
    const std::size_t firstEnd = out.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos);
    const std::string header = out.substr(0, firstEnd);
    EXPECT_EQ(header.rfind("{ Drevanto - radar plot data - autocreated - ", 0), 0u) << header;
    EXPECT_EQ(header.substr(header.size() - 2), " }");
    EXPECT_EQ(out.substr(firstEnd + 2), x.OutlineAfterHeader());
}

// With the gate on, the line also gives the rejected positions.
std::string SummaryLine(const Expected& x) {
    return "total " + std::to_string(x.total) + ", ignored " + std::to_string(x.ignored) +
           (x.gate ? ", rejected " + std::to_string(x.rejected) : std::string()) +
           ", max distance " + Trimmed(Fixed(x.maxDistance, 1, 1)) + " NM (" +
           (x.maxIdent.empty() ? "-" : x.maxIdent) + ")\n";
}

// ---------------------------------------------------------------------------------------------
// A real recording: San Francisco Bay, LF and CR LF mixed, 2000 lines, 93 aircraft.

TEST(ReplayRecordedFeed, SameFilesForEveryChunkSizeAndMatchingAnIndependentComputation) {
    const fs::path gz = TestData("sfbay_race.sbs.gz");
    const std::string text = Gunzip(gz);
    ASSERT_GT(text.size(), 100000u);
    drevanto::test::ScratchFolder tmp;
    const fs::path plain = tmp / "sfbay.sbs";
    WriteFile(plain, text);

    struct Case {
        std::string input;
        std::string chunk;
    };
    const std::vector<Case> cases = {
        {gz.string(), "4096"},    {gz.string(), "1"},
        {gz.string(), "7"},       {gz.string(), std::to_string(text.size())},
        {plain.string(), "4096"}, {plain.string(), "7"},
        {plain.string(), "1"}};
    const std::vector<std::string> names = {"kelvadrome1.dat", "kelvadrome1.max", "kelvadrome1.hex",
                                            "kelvadrome.out"};
    std::map<std::string, std::string> first;
    std::string firstSummary;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].input + " --chunk " + cases[k].chunk);
        const fs::path run = tmp / ("run" + std::to_string(k));
        const RunResult r =
            RunReplay({"--home", "37.80,-122.20", "--data-dir", (run / "data").string(),
                       "--outlines-dir", (run / "outlines").string(), "--chunk", cases[k].chunk,
                       "--now", "1700000000", cases[k].input});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::map<std::string, std::string> files;
        for (const std::string& name : names) {
            const fs::path path = run / (name == "kelvadrome.out" ? "outlines" : "data") / name;
            ASSERT_TRUE(fs::exists(path)) << path;
            files[name] = ReadFile(path);
        }
        if (k == 0) {
            first = files;
            firstSummary = r.out;
            Expected x;
            x.homeLat = 37.80;
            x.homeLon = -122.20;
            x.Feed(text);
            EXPECT_GT(x.total, 300);
            ExpectWritten(x, run / "data", run / "outlines");
            EXPECT_EQ(r.out, SummaryLine(x));
        } else {
            for (const std::string& name : names) EXPECT_TRUE(files[name] == first[name]) << name;
            EXPECT_EQ(r.out, firstSummary);
        }
    }
}

// Every recording of the team's shared feed collection (../shared/feeds beside the checkout,
// with a home position for each in its MANIFEST), when it is there, against the independent
// computation.
TEST(ReplayRecordedFeed, SharedRecordingsMatchTheIndependentComputation) {
    const fs::path feeds =
        EnvDir("DREVANTO_SOURCE_DIR", DREVANTO_DEFAULT_SOURCE_DIR) / ".." / "shared" / "feeds";
    std::ifstream manifest(feeds / "MANIFEST");
    if (!manifest) GTEST_SKIP() << "no shared feed collection at " << feeds;
    drevanto::test::ScratchFolder tmp;
    std::string line;
    int replayed = 0;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        std::string home;
        fields >> name >> home;
        const std::size_t comma = home.find(',');
        if (name.empty() || comma == std::string::npos || !fs::exists(feeds / name)) continue;
        SCOPED_TRACE(name);
        Expected x;
        x.homeLat = std::strtod(home.substr(0, comma).c_str(), nullptr);
        x.homeLon = std::strtod(home.substr(comma + 1).c_str(), nullptr);
        x.Feed(Gunzip(feeds / name));
        for (const std::string chunk : {"4096"}) {
            SCOPED_TRACE("--chunk " + chunk);
            const fs::path run = tmp / (name + "." + chunk);
            const RunResult r =
                RunReplay({"--home", home, "--data-dir", (run / "data").string(), "--outlines-dir",
                           (run / "outlines").string(), "--chunk", chunk, (feeds / name).string()});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            ExpectWritten(x, run / "data", run / "outlines");
            EXPECT_EQ(r.out, SummaryLine(x));
        }
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

// The map files of every shared recording: the heatmap and who set each entry as the
// independent computation counts them (the whole recording and its last hour), and polygons
// that GDAL finds valid, counterclockwise and convertible to a Shapefile, for every band.
TEST(ReplayRecordedFeed, SharedRecordingsMapFilesMatchTheReferenceAndAreValidForGdal) {
    const fs::path source = EnvDir("DREVANTO_SOURCE_DIR", DREVANTO_DEFAULT_SOURCE_DIR);
    const fs::path feeds = source / ".." / "shared" / "feeds";
    std::ifstream manifest(feeds / "MANIFEST");
    if (!manifest) GTEST_SKIP() << "no shared feed collection at " << feeds;
    constexpr std::int64_t kNow = 1700000000;
    drevanto::test::ScratchFolder tmp;
    std::string line;
    int checked = 0;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        std::string home;
        fields >> name >> home;
        const std::size_t comma = home.find(',');
        if (name.empty() || comma == std::string::npos || !fs::exists(feeds / name)) continue;
        SCOPED_TRACE(name);
        const std::string text = Gunzip(feeds / name);
        Expected whole;
        whole.homeLat = std::strtod(home.substr(0, comma).c_str(), nullptr);
        whole.homeLon = std::strtod(home.substr(comma + 1).c_str(), nullptr);
        whole.startTime = static_cast<double>(kNow);
        whole.Feed(text);
        Expected lastHour;
        lastHour.homeLat = whole.homeLat;
        lastHour.homeLon = whole.homeLon;
        lastHour.startTime = whole.startTime;
        lastHour.notBefore = whole.latestTime.value_or(kNow) - 3600.0;
        lastHour.Feed(text);

        for (const Expected* x : {&whole, &lastHour}) {
            const bool windowed = x == &lastHour;
            SCOPED_TRACE(windowed ? "--window 1" : "whole recording");
            const fs::path run = tmp / (name + (windowed ? ".1h" : ".all"));
            std::vector<std::string> args = {"--home",         home,
                                             "--data-dir",     (run / "data").string(),
                                             "--now",          std::to_string(kNow),
                                             "--kml",          (run / "range.kml").string(),
                                             "--geojson",      (run / "range.geojson").string(),
                                             "--heatmap-json", (run / "heatmap.json").string(),
                                             "--range-json",   (run / "range.json").string()};
            if (windowed) args.insert(args.end(), {"--window", "1"});
            args.push_back((feeds / name).string());
            const RunResult r = RunReplay(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;

            const auto heat = nlohmann::json::parse(ReadFile(run / "heatmap.json"));
            EXPECT_EQ(heat["window"], windowed ? "1h" : "all");
            std::map<std::array<int, 3>, std::uint64_t> counted;
            for (const auto& c : heat["cells"]) {
                ASSERT_TRUE(c["count"].is_number_unsigned());
                counted[{c["band"].get<int>(), c["degree"].get<int>(), c["ring"].get<int>()}] =
                    c["count"].get<std::uint64_t>();
            }
            EXPECT_EQ(counted, x->heat);

            const auto range = nlohmann::json::parse(ReadFile(run / "range.json"));
            int owned = 0;
            for (std::size_t b = 0; b < 4; ++b) {
                for (std::size_t d = 0; d < 360; ++d) {
                    const auto& entry = range["bands"][b]["degrees"][d];
                    if (x->plot[b][d].distance == 0) continue;
                    ASSERT_TRUE(entry.is_object()) << b << "/" << d;
                    std::string hex = x->owners[b][d].first;
                    for (char& c : hex) c = static_cast<char>(std::tolower(c));
                    EXPECT_EQ(entry.value("hex", "?"), hex) << b << "/" << d;
                    EXPECT_EQ(entry.value("time", std::int64_t{-1}),
                              static_cast<std::int64_t>(std::floor(x->owners[b][d].second)))
                        << b << "/" << d;
                    ++owned;
                }
            }
            EXPECT_GT(owned, 0);

            const fs::path shapes = run / "shapes";
            fs::create_directories(shapes);
            const std::string command =
                "/usr/bin/python3 '" +
                (source / "tests/tools/replay/check_map_geometry.py").string() + "' '" +
                (run / "range.geojson").string() + "' '" + (run / "range.kml").string() + "' '" +
                shapes.string() + "' > '" + (run / "gdal.txt").string() + "' 2>&1";
            const int status = std::system(command.c_str());
            const std::string report = ReadFile(run / "gdal.txt");
            EXPECT_EQ(status, 0) << report;
            EXPECT_EQ(report.find("FAULT"), std::string::npos) << report;
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// A line longer than any feed line (4096 bytes) is dropped whether a chunk boundary cuts it or
// not, so that even such junk does not make the result depend on the chunk size.
TEST(ReplayRecordedFeed, OverlongLineIsDroppedWhateverTheChunkSize) {
    drevanto::test::ScratchFolder tmp;
    const std::string head =
        "MSG,3,1,1,400A01,1,2024/03/09,17:45:00.000,2024/03/09,17:45:00.000,,35000,,,";
    std::string feed = head + "48.5,2.5,,,0,0,0,0\r\n";
    feed += head + "48.9,2.9,,,0,0,0,0," + std::string(5000, 'x') + "\r\n";
    feed += head + "48.6,2.6,,,0,0,0,0\r\n";
    WriteFile(tmp / "long.sbs", feed);
    std::string first;
    for (const std::string chunk : {"7", "4096", "100000"}) {
        SCOPED_TRACE("--chunk " + chunk);
        const fs::path data = tmp / ("data" + chunk);
        const RunResult r = RunReplay({"--home", "48.40,2.30", "--data-dir", data.string(),
                                       "--chunk", chunk, (tmp / "long.sbs").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind("total 2, ignored 0, ", 0), 0u) << r.out;
        const std::string dat = ReadFile(data / "kelvadrome1.dat");
        if (first.empty()) first = dat;
        EXPECT_TRUE(dat == first);
    }
}

// ---------------------------------------------------------------------------------------------
// A hand-made feed: positions placed at known courses and distances from a home west of
// Greenwich, one in each case that the range plot tells apart.

constexpr double kHomeLat = 51.4775;
constexpr double kHomeLon = -0.4614;

std::string MsgLine(const std::string& type, const std::string& ident, const std::string& alt,
                    const std::string& lat, const std::string& lon,
                    const std::string& flags = "0,0,0,0") {
    return "MSG," + type + ",1,1," + ident +
           ",1,2024/03/09,17:45:00.000,2024/03/09,17:45:00.000,," + alt + ",,," + lat + "," + lon +
           ",,," + flags;
}

std::string PositionAt(const std::string& ident, double bearing, double distanceNm,
                       const std::string& alt) {
    const auto [lat, lon] = Destination(kHomeLat, kHomeLon, bearing, distanceNm);
    char latText[32];
    char lonText[32];
    std::snprintf(latText, sizeof latText, "%.6f", lat);
    std::snprintf(lonText, sizeof lonText, "%.6f", lon);
    return MsgLine("3", ident, alt, latText, lonText);
}

// The first input; its last line has no line end.
std::string HandFeedA() {
    std::string t;
    t += PositionAt("400A01", 10.2, 120, "35000") + "\r\n";  // band 3, degree 10
    t += PositionAt("400A02", 89.7, 60, "500") + "\r\n";     // band 0, degree 90
    t += PositionAt("400A02", 89.8, 40, "500") + "\r\n";     // nearer: keeps the entry
    t += "msg,3,lower case kind is no message,,,,,,,,,\r\n";
    t += PositionAt("400A03", 134.9, 150, "15000") + "\n";     // band 1, degree 135 (LF only)
    t += PositionAt("400A04", 200.3, 90, "25000") + "\r";      // band 2, degree 200 (lone CR)
    t += PositionAt("400A05", 271.1, 170, "45000") + "\r\n";   // band 3, farthest, 39999 ft
    t += PositionAt("400A06", 300.2, 175, "-10000") + "\r\n";  // no band: nowhere, not the max
    t += PositionAt("400A07", 359.7, 165, "20000") + "\r\n";   // rounds to 360: degree 0
    t += PositionAt("400A08", 45.0, 250, "30000") + "\r\n";    // beyond 180 NM: ignored, logged
    t += PositionAt("4CAFFE", 60.0, 179, "20000") + "\r\n";    // blacklisted
    t += "MSGX\r\n";
    t += MsgLine("3", "400A09", "5000", "52.0625", "-0.30000") + "\r\n";  // 52.0625 -> 52.063
    t += MsgLine("2", "400A10", "9999", "0.00000", "-0.30000") + "\r\n";  // counted only
    t += MsgLine("3", "400A11", "abc", "51.9", "-0.30000") + "\r\n";      // counted only
    t += PositionAt("400A12", 225.6, 110, "10000");                       // band 1, degree 226
    return t;
}

// The second input; its first line must not be joined to the first input's last one.
std::string HandFeedB() {
    std::string t;
    t += PositionAt("400A13", 315.4, 80, "20000") + "\r\n";  // band 2, degree 315
    t += PositionAt("400A01", 10.4, 130, "35000") + "\r\n";  // farther in band 3, degree 10
    return t;
}

const char* kBlacklist =
    "//Kelvadrome Blacklist - just add blacklisted airplane mode-s ids below, one per line\r\n"
    "//comments may be added behind the mode-s id freely (no re-use of mode-s id).\r\n"
    "//use upper or lower case as you like\r\n"
    "//Do not change these first 4 lines\r\n"
    "\r\n"
    "4caffe  // a test aircraft\r\n";

// The hand-made inputs as replayed with --filter 180, with or without the blacklist file.
Expected HandExpected(bool withA, bool withB, bool blacklist) {
    Expected x;
    x.homeLat = kHomeLat;
    x.homeLon = kHomeLon;
    x.filter = 180;
    if (blacklist) x.blacklistText = "4CAFFE  // A TEST AIRCRAFT\r\n";
    if (withA) x.Feed(HandFeedA());
    if (withB) x.Feed(HandFeedB());
    return x;
}

// Every filled entry of the plot file the hand-made inputs give (with the blacklist), as placed:
// band, degree, distance.
struct PlacedEntry {
    int band;
    int degree;
    double nm;
};
const std::vector<PlacedEntry> kHandFeedPlot = {
    {0, 10, 35.608},  // 52.0625, -0.3: course 9.63
    {0, 90, 60},      // the nearer position at 89.8 keeps it
    {1, 135, 150},    // LF-ended line
    {1, 226, 110},    // 10000 ft: band 1; the first input's last line, ended by its end
    {2, 0, 165},      // course 359.7 rounds to 360
    {2, 200, 90},     // lone-CR-ended line
    {2, 315, 80},     // the second input
    {3, 10, 130},     // the second input's farther position replaces 120 NM
    {3, 271, 170},    // 45000 ft counts as 39999 ft
};

// The plot file holds exactly the `expected` entries (distances to 0.001 NM), nothing else.
void ExpectFilledEntries(const fs::path& dataDir, const std::vector<PlacedEntry>& expected) {
    const std::vector<double> dat = Doubles(ReadFile(dataDir / "kelvadrome1.dat"));
    ASSERT_EQ(dat.size(), 4u * 360u * 3u);
    std::map<std::pair<int, int>, double> filled;
    for (int b = 0; b < 4; ++b) {
        for (int d = 0; d < 360; ++d) {
            const double nm = dat[static_cast<std::size_t>((b * 360 + d) * 3)];
            if (nm != 0) filled[{b, d}] = nm;
        }
    }
    EXPECT_EQ(filled.size(), expected.size());
    for (const PlacedEntry& e : expected) {
        const auto found = filled.find({e.band, e.degree});
        if (found == filled.end()) {
            ADD_FAILURE() << "band " << e.band << " degree " << e.degree << " is empty";
        } else {
            EXPECT_NEAR(found->second, e.nm, 1e-3) << "band " << e.band << " degree " << e.degree;
        }
    }
}

TEST(ReplayHandMadeFeed, PlotOutlineLogAndSummaryFromKnownPositions) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    WriteFile(tmp / "b.sbs", HandFeedB());
    fs::create_directories(tmp / "data");
    WriteFile(tmp / "data" / "kelvadrome1.blacklist.txt", kBlacklist);
    for (const std::string chunk : {"4096", "5"}) {
        SCOPED_TRACE("--chunk " + chunk);
        fs::remove(tmp / "data" / "kelvadrome1.log");
        const RunResult r = RunReplay(
            {"--home", "51.4775,-0.4614", "--data-dir", (tmp / "data").string(), "--outlines-dir",
             (tmp / "outlines").string(), "--filter", "180", "--log", "--now", "1700000000",
             "--chunk", chunk, (tmp / "a.sbs").string(), (tmp / "b.sbs").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Expected x = HandExpected(true, true, true);

        // The computation agrees with the positions as they were placed.
        EXPECT_EQ(x.total, 15);
        EXPECT_EQ(x.ignored, 1);
        EXPECT_NEAR(x.plot[3][10].distance, 130, 1e-3);
        EXPECT_NEAR(x.plot[0][90].distance, 60, 1e-3);
        EXPECT_NEAR(x.plot[1][135].distance, 150, 1e-3);
        EXPECT_NEAR(x.plot[2][200].distance, 90, 1e-3);
        EXPECT_NEAR(x.plot[3][271].distance, 170, 1e-3);
        EXPECT_NEAR(x.plot[1][226].distance, 110, 1e-3);
        EXPECT_NEAR(x.plot[2][315].distance, 80, 1e-3);
        EXPECT_NEAR(x.plot[2][0].distance, 165, 1e-3);
        EXPECT_GT(x.plot[0][10].distance, 30);  // 52.0625, -0.3
        EXPECT_NEAR(x.maxDistance, 170, 1e-3);
        EXPECT_NEAR(x.maxCourse, 271.1, 1e-3);
        EXPECT_EQ(x.maxAlt, 39999);
        EXPECT_EQ(x.maxIdent, "400A05");

        ExpectWritten(x, tmp / "data", tmp / "outlines");
        ExpectFilledEntries(tmp / "data", kHandFeedPlot);
        EXPECT_EQ(r.out, SummaryLine(x));
        const std::string outline = ReadFile(tmp / "outlines" / "kelvadrome.out");
        EXPECT_NE(outline.find("\r\n52.063+-0.300\r\n"), std::string::npos);
        EXPECT_NE(
            outline.find("\r\n51.477+-0.461\r\n"),
            std::string::npos);  // an empty degree: home (51.4775 is 51.47749999... as a double)

        // 1700000000 is 14 Nov 2023 22:13:20 UTC.
        ASSERT_EQ(x.ignoredLines.size(), 1u);
        EXPECT_EQ(ReadFile(tmp / "data" / "kelvadrome1.log"),
                  "14/11/2023 22:13:20;" + x.ignoredLines[0] + "\r\n");
    }
}

TEST(ReplayHandMadeFeed, LogIsAppendedAndOnlyWithTheOption) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    const std::vector<std::string> base = {
        "--home", "51.4775,-0.4614", "--data-dir", (tmp / "data").string(), "--filter",
        "180",    "--now",           "1700000000", (tmp / "a.sbs").string()};
    ASSERT_EQ(RunReplay(base).exitCode, 0);
    EXPECT_FALSE(fs::exists(tmp / "data" / "kelvadrome1.log"));
    EXPECT_FALSE(fs::exists(tmp / "data" / "kelvadrome1.blacklist.txt"));  // never created

    WriteFile(tmp / "data" / "kelvadrome1.log", "earlier line\r\n");
    std::vector<std::string> withLog = base;
    withLog.insert(withLog.begin(), "--log");
    ASSERT_EQ(RunReplay(withLog).exitCode, 0);
    ASSERT_EQ(RunReplay(withLog).exitCode, 0);
    const std::string log = ReadFile(tmp / "data" / "kelvadrome1.log");
    // Without the blacklist the blacklisted aircraft's position (179 NM) is entered, so the
    // one ignored position per run is the 250 NM one.
    const Expected x = HandExpected(true, false, false);
    ASSERT_EQ(x.ignoredLines.size(), 1u);
    const std::string line = "14/11/2023 22:13:20;" + x.ignoredLines[0] + "\r\n";
    EXPECT_EQ(log, "earlier line\r\n" + line + line);
}

TEST(ReplayHandMadeFeed, LoadAddsToThePreviousPlot) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    WriteFile(tmp / "b.sbs", HandFeedB());
    const auto run = [&](const std::string& dataDir, std::vector<std::string> extra) {
        std::vector<std::string> args = {
            "--home", "51.4775,-0.4614", "--data-dir", (tmp / dataDir).string(), "--filter",
            "180",    "--now",           "1700000000"};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult r = RunReplay(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    };
    run("both", {(tmp / "a.sbs").string(), (tmp / "b.sbs").string()});
    run("loaded", {(tmp / "a.sbs").string()});
    run("loaded", {"--load", (tmp / "b.sbs").string()});
    run("fresh", {(tmp / "a.sbs").string()});
    run("fresh", {(tmp / "b.sbs").string()});
    run("nothing-to-load", {"--load", (tmp / "b.sbs").string()});

    {
        SCOPED_TRACE("--load: first run plus the second");
        ExpectWritten(HandExpected(true, true, false), tmp / "loaded", {});
    }
    for (const char* name : {"kelvadrome1.dat", "kelvadrome1.max", "kelvadrome1.hex"}) {
        EXPECT_TRUE(ReadFile(tmp / "loaded" / name) == ReadFile(tmp / "both" / name)) << name;
    }
    {
        SCOPED_TRACE("without --load the store starts empty");
        ExpectWritten(HandExpected(false, true, false), tmp / "fresh", {});
    }
    {
        SCOPED_TRACE("--load without a plot file");
        ExpectWritten(HandExpected(false, true, false), tmp / "nothing-to-load", {});
    }
}

TEST(ReplayHandMadeFeed, OutlineReplacesAnExistingFileWithoutAsking) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    fs::create_directories(tmp / "outlines");
    WriteFile(tmp / "outlines" / "kelvadrome.out", "old outline\r\n");
    const RunResult r = RunReplay(
        {"--home", "51.4775,-0.4614", "--data-dir", (tmp / "data").string(), "--outlines-dir",
         (tmp / "outlines").string(), "--filter", "180", (tmp / "a.sbs").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectWritten(HandExpected(true, false, false), tmp / "data", tmp / "outlines");
}

// ---------------------------------------------------------------------------------------------
// The flight table as the web service's delimited list with nopos=1, flags=1 and stats=1.

TEST(ReplayFlights, FinalTableAsTheDelimitedList) {
    std::string t;
    t += "MSG,1,1,1,4CA2B6,1,2024/03/09,17:45:00.000,2024/03/09,17:45:00.000,RYR123,,,,,,,,,,,\r\n";
    t += MsgLine("3", "4CA2B6", "35000", "51.90000", "-0.20000", "0,0,0,0") + "\r\n";
    t += "MSG,4,1,1,4CA2B6,1,2024/03/09,17:45:00.000,2024/03/"
         "09,17:45:00.000,,,450,123,,,-64,,,,,\r\n";
    t += "MSG,6,1,1,4CA2B6,1,2024/03/09,17:45:00.000,2024/03/"
         "09,17:45:00.000,,35025,,,,,,7700,1,-1,,\r\n";
    t += "AIR,,1,1,400ABC,1,2024/03/09,17:45:00.000,2024/03/09,17:45:00.000\r\n";
    t += "MSG,5,1,1,3C1234,1,2024/03/09,17:45:00.000,2024/03/"
         "09,17:45:00.000,,12000,,,,,,,0,,0,0\r\n";
    t += "STA,,1,1,3C1234,1,2024/03/09,17:45:00.000,2024/03/09,17:45:00.000,RM\r\n";
    t += "MSG,8,1,1,ABCDEF,1,2024/03/09,17:45:00.000,2024/03/09,17:45:00.000,,,,,,,,,,,,1\r\n";
    t += "STA,,1,1,400ABC,1,2024/03/09,17:45:00.000,2024/03/09,17:45:00.000,PL\r\n";
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "f.sbs", t);
    const RunResult r = RunReplay({"--home", "51.4775,-0.4614", "--data-dir",
                                   (tmp / "data").string(), "--now", "1700000000", "--flights",
                                   (tmp / "flights.txt").string(), (tmp / "f.sbs").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(tmp / "flights.txt"),
              "4CA2B6,35025,51.90000,-0.20000,450,123,7700,-64,RYR123,1700000000,1,-1,0,0,0,2\n"
              "400ABC,,,,,,,,,1700000000,,,,,1,3\n"
              "ABCDEF,,,,,,,,,1700000000,,,,1,2,2\n");
}

// ---------------------------------------------------------------------------------------------
// Refusals: bad arguments (exit 2), unreadable input (exit 1); nothing written either way.

TEST(ReplayRefusals, BadArgumentsExitTwoWithTheMessageAndWriteNothing) {
    drevanto::test::ScratchFolder tmp;
    const std::string feed = (tmp / "a.sbs").string();
    WriteFile(feed, HandFeedA());
    const std::string data = (tmp / "data").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string notExpected;
    };
    const std::vector<Case> cases = {
        {{"--home", "x,13.4", "--data-dir", data, feed},
         "Please check your SBS Home Latitude\n",
         ""},
        {{"--home", "x,y", "--data-dir", data, feed},
         "Please check your SBS Home Latitude\n",
         "Longitude"},
        // The figure that stands for a missing coordinate is no place of its own.
        {{"--home", std::to_string(static_cast<int>(drevanto::HomeFigure(std::nullopt))) + ",13.4",
          "--data-dir", data, feed},
         "--home: the latitude must be a number from -90 to 90",
         ""},
        // A number off the earth is refused as drevantod and feedsim refuse it.
        {{"--home", "91,0", "--data-dir", data, feed},
         "--home: the latitude must be a number from -90 to 90, not '91'",
         ""},
        {{"--home", "52.5,-180.5", "--data-dir", data, feed},
         "--home: the longitude must be a number from -180 to 180, not '-180.5'",
         ""},
        {{"--home", "52.5,abc", "--data-dir", data, feed},
         "Please check your SBS Home Longitude\n",
         ""},
        {{"--home", "52.5,1,5", "--data-dir", data, feed},
         "Please check your SBS Home Longitude\n",
         ""},
        {{"--home", "52.5", "--data-dir", data, feed},
         "Please add a valid SBS Home Position\n",
         ""},
        {{"--home", ",13.4", "--data-dir", data, feed},
         "Please add a valid SBS Home Position\n",
         ""},
        {{"--home", "52.5,", "--data-dir", data, feed},
         "Please add a valid SBS Home Position\n",
         ""},
        {{"--data-dir", data, feed}, "Please add a valid SBS Home Position\n", ""},
        {{"--home", "52.5,13.4", "--data-dir", data, "--filter", "500", feed}, "--filter", ""},
        {{"--home", "52.5,13.4", "--data-dir", data, "--filter", "never", feed}, "--filter", ""},
        {{"--home", "52.5,13.4", feed}, "--data-dir", ""},
        {{"--home", "52.5,13.4", "--data-dir", data}, "no feed file", ""},
        {{"--home", "52.5,13.4", "--data-dir", data, "--chunk", "0", feed}, "--chunk", ""},
        {{"--home", "52.5,13.4", "--data-dir", data, "--chunk", "4k", feed}, "--chunk", ""},
        {{"--home", "52.5,13.4", "--data-dir", data, "--now", "-1", feed}, "--now", ""},
        {{"--home", "52.5,13.4", "--data-dir", data, "--now", "yesterday", feed}, "--now", ""},
        {{"--home", "52.5,13.4", "--data-dir", data, "--bogus", feed},
         "unknown option '--bogus'",
         ""},
        {{"--home", "52.5,13.4", "--data-dir", data, feed, "--chunk"}, "--chunk needs", ""},
        {{"--home"}, "--home needs", ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const RunResult r = RunReplay(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (!c.notExpected.empty()) {
            EXPECT_EQ(r.err.find(c.notExpected), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(tmp / "data"));
    }
}

TEST(ReplayRefusals, UnreadableInputExitsOneAndLeavesTheDataFolderAsItWas) {
    drevanto::test::ScratchFolder tmp;
    const std::string good = (tmp / "a.sbs").string();
    WriteFile(good, HandFeedA());
    // A compressed recording cut off in the middle.
    const std::string gz = ReadFile(TestData("sfbay_race.sbs.gz"));
    WriteFile(tmp / "cut.sbs.gz", gz.substr(0, gz.size() / 2));
    // A previous run's files.
    ASSERT_EQ(RunReplay({"--home", "51.4775,-0.4614", "--data-dir", (tmp / "data").string(),
                         "--outlines-dir", (tmp / "outlines").string(), "--log", "--filter", "180",
                         "--flights", (tmp / "data" / "flights.txt").string(), good})
                  .exitCode,
              0);
    const auto before = Snapshot(tmp.Root());

    struct Case {
        std::string input;
        std::string reason;
    };
    const std::vector<Case> cases = {{(tmp / "missing.sbs").string(), "No such file or directory"},
                                     {(tmp / "outlines").string(), "folder"},
                                     {(tmp / "cut.sbs.gz").string(), "end too early"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The readable input comes first: nothing of it may be processed into any file.
        const RunResult r = RunReplay(
            {"--home", "51.4775,-0.4614", "--data-dir", (tmp / "data").string(), "--outlines-dir",
             (tmp / "outlines").string(), "--log", "--filter", "180", "--flights",
             (tmp / "data" / "flights.txt").string(), "--load", good, c.input});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("cannot read " + c.input + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(Snapshot(tmp.Root()) == before);
    }
    // Nor is a data folder created.
    const RunResult r = RunReplay({"--home", "51.4775,-0.4614", "--data-dir",
                                   (tmp / "new").string(), (tmp / "missing.sbs").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(fs::exists(tmp / "new"));
}

// ---------------------------------------------------------------------------------------------
// Failed writes: nonzero exit, previous files intact.

TEST(ReplayWriteFailures, DataFolderThatCannotBeMadeFails) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    WriteFile(tmp / "plain-file", "not a folder");
    const RunResult r =
        RunReplay({"--home", "51.4775,-0.4614", "--data-dir",
                   (tmp / "plain-file" / "data").string(), (tmp / "a.sbs").string()});
    EXPECT_EQ(r.exitCode, 1);
    // The folder's lock is the first thing the run needs there.
    EXPECT_NE(
        r.err.find("cannot lock the data folder " + (tmp / "plain-file" / "data").string() + "/: "),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Not a directory"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(tmp / "plain-file"), "not a folder");
}

TEST(ReplayWriteFailures, FullDiskLeavesThePreviousPlotFileIntact) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    WriteFile(tmp / "b.sbs", HandFeedB());
    const std::vector<std::string> first = {"--home", "51.4775,-0.4614", "--data-dir",
                                            (tmp / "data").string(), (tmp / "a.sbs").string()};
    ASSERT_EQ(RunReplay(first).exitCode, 0);
    const auto before = Snapshot(tmp / "data");
    ASSERT_EQ(before.size(), 4u);  // the plot's three files and the quality file

    // No file may grow beyond 4096 bytes: the 34,560-byte ".dat" cannot be written, the
    // 40-byte ".max" and the short ".hex" can.
    const std::vector<std::string> second = {"--home", "51.4775,-0.4614", "--data-dir",
                                             (tmp / "data").string(), (tmp / "b.sbs").string()};
    const RunResult r = RunReplay(second, 4096);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("could not write the plot file"), std::string::npos) << r.err;
    const auto after = Snapshot(tmp / "data");
    ASSERT_EQ(after.size(), 4u);  // no temporary file left behind
    EXPECT_TRUE(after.at("kelvadrome1.dat") == before.at("kelvadrome1.dat"));
    const Expected b = HandExpected(false, true, false);
    EXPECT_EQ(after.at("kelvadrome1.hex"), b.maxIdent + "\r\n");
}

// One program per data folder: a replay into a folder another program holds is refused with
// that program's process id, and writes nothing there.
TEST(ReplayWriteFailures, AFolderHeldByAnotherProgramIsRefused) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    fs::create_directories(tmp / "data");
    const auto held = drevanto::DataFolderLock::Take((tmp / "data").string() + "/");
    ASSERT_TRUE(held) << held.message;
    const RunResult r = RunReplay({"--home", "51.4775,-0.4614", "--data-dir",
                                   (tmp / "data").string(), (tmp / "a.sbs").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("is in use by another Drevanto program (process id " +
                         std::to_string(::getpid()) + ")"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(Snapshot(tmp / "data").empty());
}

TEST(ReplayWriteFailures, ReadOnlyDataFolderLeavesThePreviousPlotFileIntact) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    WriteFile(tmp / "b.sbs", HandFeedB());
    ASSERT_EQ(RunReplay({"--home", "51.4775,-0.4614", "--data-dir", (tmp / "data").string(),
                         (tmp / "a.sbs").string()})
                  .exitCode,
              0);
    const auto before = Snapshot(tmp / "data");
    fs::permissions(tmp / "data", fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    const RunResult r = RunReplay({"--home", "51.4775,-0.4614", "--data-dir",
                                   (tmp / "data").string(), (tmp / "b.sbs").string()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(Snapshot(tmp / "data") == before);
}

TEST(ReplayProgress, BigInputsReportTheirProgressOnStderr) {
    drevanto::test::ScratchFolder tmp;
    // A little over 4 MiB of feed text.
    const std::string text = Gunzip(TestData("sfbay_race.sbs.gz"));
    std::string big;
    while (big.size() < (4u << 20) + 1) big += text;
    WriteFile(tmp / "big.sbs", big);
    WriteFile(tmp / "small.sbs", text);
    const RunResult r = RunReplay({"--home", "37.80,-122.20", "--data-dir", (tmp / "data").string(),
                                   (tmp / "small.sbs").string(), (tmp / "big.sbs").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("small.sbs"), std::string::npos) << r.err;
    for (const char* percent : {": 10%\n", ": 50%\n", ": 90%\n", ": 100%\n"}) {
        EXPECT_NE(r.err.find((tmp / "big.sbs").string() + percent), std::string::npos) << r.err;
    }
}

// ---------------------------------------------------------------------------------------------
// The range documents and map exports: parsed back and compared with the reference, degree by
// degree.

using drevanto::test::MapRing;
using drevanto::test::OutlinePoints;
using drevanto::test::RefBands;
using drevanto::test::TheoreticalReference;
using Json = nlohmann::json;

Json ReadJson(const fs::path& path) {
    const std::string text = ReadFile(path);
    Json json = Json::parse(text, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << path << ": " << text.substr(0, 200);
    return json;
}

// The reference's plot with the "all" band as a fifth.
std::array<RefEntry, 360> BandRow(const RefBands& plot, int band) {
    return band < 4 ? plot[static_cast<std::size_t>(band)] : drevanto::test::AllBand(plot);
}

void ExpectOutlineJson(const Expected& x, const fs::path& path) {
    const Json json = ReadJson(path);
    const Json& points = json["actualRange"]["last24h"]["points"];
    const auto expected = OutlinePoints(x.plot);
    ASSERT_TRUE(points.is_array());
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("degree " + std::to_string(expected[k].degree));
        const Json& p = points[k];
        ASSERT_TRUE(p.is_array() && p.size() == 3u) << p;
        // Rounded to 4 decimals: within half a unit of the fourth decimal, and on it.
        for (const auto& [got, want] : {std::pair{p[0].get<double>(), expected[k].lat},
                                        std::pair{p[1].get<double>(), expected[k].lon}}) {
            EXPECT_LE(std::fabs(got - want), 0.5e-4 + 1e-9) << got << " for " << want;
            EXPECT_NEAR(got * 1e4, std::round(got * 1e4), 1e-6) << got;
        }
        EXPECT_EQ(p[2].get<int>(), expected[k].altFt);
    }
}

void ExpectRangeJson(const Expected& x, const fs::path& path, const std::string& window,
                     std::int64_t updated) {
    const Json json = ReadJson(path);
    EXPECT_EQ(json["site"]["lat"].get<double>(), x.homeLat);
    EXPECT_EQ(json["site"]["lon"].get<double>(), x.homeLon);
    EXPECT_EQ(json["updated"].get<std::int64_t>(), updated);
    EXPECT_EQ(json["window"].get<std::string>(), window);
    EXPECT_EQ(json["rejected"].get<int>(), x.rejected);
    const Json& bands = json["bands"];
    ASSERT_TRUE(bands.is_array());
    ASSERT_EQ(bands.size(), 5u);
    for (int b = 0; b < 5; ++b) {
        const Json& band = bands[static_cast<std::size_t>(b)];
        EXPECT_EQ(band["band"].get<int>(), b);
        EXPECT_EQ(band["label"].get<std::string>(),
                  drevanto::test::kBandLabels[static_cast<std::size_t>(b)]);
        const Json& degrees = band["degrees"];
        ASSERT_EQ(degrees.size(), 360u);
        const std::array<RefEntry, 360> row = BandRow(x.plot, b);
        for (std::size_t d = 0; d < 360; ++d) {
            const RefEntry& e = row[d];
            const Json& got = degrees[d];
            if (e.distance == 0) {
                EXPECT_TRUE(got.is_null()) << "band " << b << " degree " << d << ": " << got;
                continue;
            }
            ASSERT_TRUE(got.is_object()) << "band " << b << " degree " << d;
            EXPECT_NEAR(got["nm"].get<double>(), e.distance, 1e-9) << "band " << b << " " << d;
            EXPECT_EQ(got["lat"].get<double>(), e.lat) << "band " << b << " degree " << d;
            EXPECT_EQ(got["lon"].get<double>(), e.lon) << "band " << b << " degree " << d;
        }
    }
    const Json& max = json["max"];
    EXPECT_NEAR(max["nm"].get<double>(), x.maxDistance, 1e-9);
    EXPECT_NEAR(max["course"].get<double>(), x.maxCourse, 1e-9);
    EXPECT_EQ(max["lat"].get<double>(), x.maxLat);
    EXPECT_EQ(max["lon"].get<double>(), x.maxLon);
    EXPECT_EQ(max["alt"].get<double>(), x.maxAlt);
    std::string hex = x.maxIdent;  // lower case, as readsb writes Mode-S ids
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(max["hex"].get<std::string>(), hex);
}

// A band's exported ring, as (latitude, longitude) corners: closed, each corner one of the
// band's measured positions or home (at most once), none twice, at least three. Which corners a
// valid polygon keeps, and in which order, the GDAL test of the shared recordings checks.
void ExpectRingFromTheBand(const Expected& x, int b,
                           const std::vector<std::pair<double, double>>& corners,
                           double tolerance) {
    ASSERT_GE(corners.size(), 4u);
    EXPECT_EQ(corners.front(), corners.back());
    const auto row = BandRow(x.plot, b);
    std::vector<bool> used(row.size(), false);
    int homes = 0;
    for (std::size_t c = 0; c + 1 < corners.size(); ++c) {
        const auto [lat, lon] = corners[c];
        if (std::fabs(lat - x.homeLat) <= tolerance && std::fabs(lon - x.homeLon) <= tolerance) {
            ++homes;
            continue;
        }
        bool found = false;
        for (std::size_t d = 0; d < row.size() && !found; ++d) {
            if (row[d].distance > 0 && !used[d] && std::fabs(row[d].lat - lat) <= tolerance &&
                std::fabs(row[d].lon - lon) <= tolerance) {
                used[d] = true;
                found = true;
            }
        }
        EXPECT_TRUE(found) << "corner " << c << " (" << lat << ", " << lon << ")";
    }
    EXPECT_LE(homes, 1);
}

void ExpectGeoJson(const Expected& x, const fs::path& path) {
    const Json json = ReadJson(path);
    EXPECT_EQ(json["type"], "FeatureCollection");
    EXPECT_EQ(json["properties"]["siteLat"].get<double>(), x.homeLat);
    EXPECT_EQ(json["properties"]["siteLon"].get<double>(), x.homeLon);
    const Json& features = json["features"];
    ASSERT_TRUE(features.is_array());
    int previous = -1;
    for (const Json& f : features) {
        const int b = f["properties"]["band"].get<int>();
        SCOPED_TRACE("band " + std::to_string(b));
        EXPECT_GT(b, previous);
        previous = b;
        EXPECT_FALSE(MapRing(x.plot, b).empty()) << "a band below 3 degrees has no polygon";
        EXPECT_EQ(f["geometry"]["type"], "Polygon");
        EXPECT_EQ(f["properties"]["label"].get<std::string>(),
                  drevanto::test::kBandLabels[static_cast<std::size_t>(b)]);
        double maxNm = 0;
        for (const RefEntry& e : BandRow(x.plot, b)) maxNm = std::max(maxNm, e.distance);
        EXPECT_NEAR(f["properties"]["maxNm"].get<double>(), maxNm, 1e-9);
        std::vector<std::pair<double, double>> corners;
        for (const Json& c : f["geometry"]["coordinates"][0]) {
            corners.emplace_back(c[1].get<double>(), c[0].get<double>());
        }
        ExpectRingFromTheBand(x, b, corners, 0.0);
    }
}

// The texts between each `open` and the next `close`.
std::vector<std::string> Between(const std::string& text, const std::string& open,
                                 const std::string& close) {
    std::vector<std::string> parts;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        at += open.size();
        const std::size_t end = text.find(close, at);
        if (end == std::string::npos) break;
        parts.push_back(text.substr(at, end - at));
        at = end;
    }
    return parts;
}

void ExpectKml(const Expected& x, const fs::path& path) {
    const std::string kml = ReadFile(path);
    EXPECT_EQ(kml.rfind("<?xml", 0), 0u);
    EXPECT_NE(kml.find("<kml"), std::string::npos);
    EXPECT_NE(kml.find("</kml>"), std::string::npos);
    // Every element opened is closed.
    for (const char* element : {"Document", "Placemark", "Polygon", "Point", "coordinates"}) {
        EXPECT_EQ(Between(kml, std::string("<") + element + ">", ">").size() +
                      Between(kml, std::string("<") + element + " ", ">").size(),
                  Between(kml, std::string("</") + element, ">").size())
            << element;
    }
    const std::vector<std::string> placemarks = Between(kml, "<Placemark", "</Placemark>");
    ASSERT_FALSE(placemarks.empty());
    for (std::size_t k = 0; k + 1 < placemarks.size(); ++k) {
        const std::string& placemark = placemarks[k];
        const std::vector<std::string> bands =
            Between(placemark, "<SimpleData name=\"band\">", "</SimpleData>");
        ASSERT_EQ(bands.size(), 1u);
        const int b = std::stoi(bands[0]);
        SCOPED_TRACE("band " + std::to_string(b));
        EXPECT_NE(placemark.find("<Polygon>"), std::string::npos);
        const std::vector<std::string> coordinates =
            Between(placemark, "<coordinates>", "</coordinates>");
        ASSERT_EQ(coordinates.size(), 1u);
        std::istringstream tuples(coordinates[0]);
        std::vector<std::pair<double, double>> corners;
        for (std::string tuple; tuples >> tuple;) {
            corners.emplace_back(std::strtod(tuple.substr(tuple.find(',') + 1).c_str(), nullptr),
                                 std::strtod(tuple.c_str(), nullptr));
        }
        ExpectRingFromTheBand(x, b, corners, 1e-7);
    }
    // The site last, in a folder of its own.
    EXPECT_NE(placemarks.back().find("<Point>"), std::string::npos);
    EXPECT_NE(kml.find("<Folder>\n<name>Site</name>"), std::string::npos);
}

// Runs the replay of `inputs` with every range file asked for, in `dir`.
RunResult RunWithRangeFiles(const fs::path& dir, const std::string& home,
                            const std::vector<std::string>& inputs,
                            std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--home",         home,
                                     "--data-dir",     (dir / "data").string(),
                                     "--now",          "1700000000",
                                     "--outline-json", (dir / "outline.json").string(),
                                     "--range-json",   (dir / "range.json").string(),
                                     "--geojson",      (dir / "range.geojson").string(),
                                     "--kml",          (dir / "range.kml").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    return RunReplay(args);
}

void ExpectRangeFiles(const Expected& x, const fs::path& dir, const std::string& window = "all") {
    {
        SCOPED_TRACE("outline.json");
        ExpectOutlineJson(x, dir / "outline.json");
    }
    {
        SCOPED_TRACE("range.json");
        ExpectRangeJson(x, dir / "range.json", window, 1700000000);
    }
    {
        SCOPED_TRACE("GeoJSON");
        ExpectGeoJson(x, dir / "range.geojson");
    }
    {
        SCOPED_TRACE("KML");
        ExpectKml(x, dir / "range.kml");
    }
}

// The bundled recording, then every recording of the shared feed collection (../shared/feeds
// beside the checkout, with a home position for each in its MANIFEST) that is there.
struct Recording {
    fs::path path;
    std::string home;
};
std::vector<Recording> Recordings() {
    std::vector<Recording> recordings = {{TestData("sfbay_race.sbs.gz"), "37.80,-122.20"}};
    const fs::path feeds =
        EnvDir("DREVANTO_SOURCE_DIR", DREVANTO_DEFAULT_SOURCE_DIR) / ".." / "shared" / "feeds";
    std::ifstream manifest(feeds / "MANIFEST");
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream fields(line);
        std::string name;
        std::string home;
        fields >> name >> home;
        if (name.empty() || name[0] == '#' || home.find(',') == std::string::npos) continue;
        if (fs::exists(feeds / name)) recordings.push_back({feeds / name, home});
    }
    return recordings;
}

TEST(ReplayRangeFiles, RecordingsGiveTheReferenceDocumentsDegreeByDegree) {
    const std::vector<Recording> recordings = Recordings();
    drevanto::test::ScratchFolder tmp;
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.path.string());
        const fs::path dir = tmp / recording.path.filename().string();
        const RunResult r = RunWithRangeFiles(dir, recording.home, {recording.path.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Expected x;
        const std::size_t comma = recording.home.find(',');
        x.homeLat = std::strtod(recording.home.substr(0, comma).c_str(), nullptr);
        x.homeLon = std::strtod(recording.home.substr(comma + 1).c_str(), nullptr);
        x.Feed(Gunzip(recording.path));
        ExpectWritten(x, dir / "data", {});
        EXPECT_EQ(r.out, SummaryLine(x));
        ExpectRangeFiles(x, dir);
    }
}

TEST(ReplayRangeFiles, HandMadeFeedAndAnEmptyPlot) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    WriteFile(tmp / "b.sbs", HandFeedB());
    WriteFile(tmp / "nothing.sbs", "MSG,8,1,1,400A01,1,,,,,,,,,,,,,,,,0\r\n");
    {
        SCOPED_TRACE("hand-made");
        const RunResult r = RunWithRangeFiles(tmp / "hand", "51.4775,-0.4614",
                                              {(tmp / "a.sbs").string(), (tmp / "b.sbs").string()},
                                              {"--filter", "180"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectRangeFiles(HandExpected(true, true, false), tmp / "hand");
    }
    {
        // No degree holds data: no rings, only the site; every degree null.
        SCOPED_TRACE("empty");
        const RunResult r =
            RunWithRangeFiles(tmp / "empty", "51.4775,-0.4614", {(tmp / "nothing.sbs").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Expected x;
        x.homeLat = kHomeLat;
        x.homeLon = kHomeLon;
        ExpectRangeFiles(x, tmp / "empty");
        EXPECT_EQ(ReadJson(tmp / "empty" / "outline.json")["actualRange"]["last24h"]["points"],
                  Json::array());
    }
}

// ---------------------------------------------------------------------------------------------
// The plausibility gate and the window, on hand-made feeds with line times.

// A position line with its generated and logged dates and times (either pair may be empty).
std::string TimedLine(const std::string& ident, const std::string& alt,
                      std::pair<double, double> position, const std::string& generated,
                      const std::string& logged = ",") {
    char latText[32];
    char lonText[32];
    std::snprintf(latText, sizeof latText, "%.6f", position.first);
    std::snprintf(lonText, sizeof lonText, "%.6f", position.second);
    return "MSG,3,1,1," + ident + ",1," + generated + "," + logged + ",," + alt + ",,," + latText +
           "," + lonText + ",,,0,0,0,0\r\n";
}

// "2024/03/09,17:45:SS.000" for `seconds` after 17:45:00.
std::string At(int seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "2024/03/09,%02d:%02d:%02d.000",
                  17 + (45 * 60 + seconds) / 3600, (45 * 60 + seconds) / 60 % 60, seconds % 60);
    return text;
}

// Aircraft flying straight out at 480 kt (4 s a step: 0.53 NM), with wrong positions planted
// among them: a single jump, a repeated one, a wrong first position, a jump at a band edge.
// `planted` false gives the same feed without the wrong lines.
std::string GateFeed(bool planted) {
    const auto at = [](double bearing, double nm) {
        return Destination(kHomeLat, kHomeLon, bearing, nm);
    };
    std::string t;
    for (int step = 0; step < 30; ++step) {
        const double nm = 40 + step * 0.5333;
        t += TimedLine("400B01", "25000", at(30, nm), At(step * 4));
        if (!planted) continue;
        if (step == 5) t += TimedLine("400B01", "25000", at(30, nm + 100), At(step * 4 + 1));
        if (step == 12 || step == 13) {
            // The same wrong place twice, and at once a wrong place 120 NM across.
            t += TimedLine("400B01", "25000", at(200, 140), At(step * 4 + 1));
        }
        if (step == 20) t += TimedLine("400B01", "25000", at(31, nm + 3000), At(step * 4 + 1));
    }
    // A wrong first position: nothing to compare it with.
    if (planted) t += TimedLine("400B02", "5000", at(100, 170), At(0));
    for (int step = 0; step < 10; ++step) {
        t += TimedLine("400B02", "5000", at(100, 60 - step * 0.5), At(2 + step * 4));
    }
    // Climbing through 10000 ft; the wrong position sits on the band edge.
    for (int step = 0; step < 10; ++step) {
        t += TimedLine("400B03", std::to_string(9950 + step * 25), at(250, 80 + step * 0.5),
                       At(step * 4));
        if (planted && step == 2) {
            t += TimedLine("400B03", "10000", at(250, 80 + 500), At(step * 4 + 2));
        }
    }
    // A gap of more than 120 s: the next position has no recent reference.
    t += TimedLine("400B02", "5000", at(100, 30), At(400));
    t += TimedLine("400B02", "5000", at(100, 29.5), At(404));
    return t;
}

TEST(ReplayPlausibilityGate, PlantedWrongPositionsStayOutAndNothingElseChanges) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "planted.sbs", GateFeed(true));
    WriteFile(tmp / "clean.sbs", GateFeed(false));
    const auto reference = [](const std::string& feed, bool gate) {
        Expected x;
        x.homeLat = kHomeLat;
        x.homeLon = kHomeLon;
        x.gate = gate;
        x.startTime = 1700000000;
        x.Feed(feed);
        return x;
    };
    const Expected cleanOpen = reference(GateFeed(false), false);
    const Expected plantedOpen = reference(GateFeed(true), false);
    const Expected plantedGated = reference(GateFeed(true), true);
    const Expected cleanGated = reference(GateFeed(false), true);

    // The reference agrees with what was planted: without the gate the jumps set the far
    // entries; with it, no degree of any band lies beyond the clean feed's.
    // (The 3000 NM jump lies beyond "Ignore beyond" NEVER, 999 NM, and is ignored either way.)
    EXPECT_GT(plantedOpen.maxDistance, 500);
    EXPECT_LE(plantedGated.maxDistance, cleanOpen.maxDistance);
    EXPECT_GE(plantedGated.rejected, 7);
    // The first position of each aircraft, and the first after a gap of more than 120 s.
    EXPECT_EQ(cleanGated.rejected, 4);
    int cleanDegrees = 0;
    int gatedDegrees = 0;
    for (std::size_t b = 0; b < 4; ++b) {
        for (std::size_t d = 0; d < 360; ++d) {
            EXPECT_LE(plantedGated.plot[b][d].distance, cleanOpen.plot[b][d].distance)
                << "band " << b << " degree " << d;
            cleanDegrees += cleanOpen.plot[b][d].distance > 0;
            gatedDegrees += plantedGated.plot[b][d].distance > 0;
        }
    }
    EXPECT_GE(gatedDegrees * 10, cleanDegrees * 9);

    struct Case {
        std::string name;
        std::string feed;
        bool gate;
        const Expected& expected;
    };
    const std::vector<Case> cases = {
        {"planted, gate on", "planted.sbs", true, plantedGated},
        {"planted, gate off", "planted.sbs", false, plantedOpen},
        {"clean, gate on", "clean.sbs", true, cleanGated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = tmp / c.name;
        std::vector<std::string> extra;
        if (c.gate) extra.push_back("--reject-implausible");
        const RunResult r =
            RunWithRangeFiles(dir, "51.4775,-0.4614", {(tmp / c.feed).string()}, extra);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectWritten(c.expected, dir / "data", {});
        ExpectRangeFiles(c.expected, dir);
        EXPECT_EQ(r.out, SummaryLine(c.expected));
    }
}

TEST(ReplayPlausibilityGate, OffLeavesEveryFileAsBefore) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "planted.sbs", GateFeed(true));
    const std::string feed = (tmp / "planted.sbs").string();
    const auto run = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = {"--home",         "51.4775,-0.4614",
                                         "--data-dir",     (tmp / name / "data").string(),
                                         "--outlines-dir", (tmp / name / "out").string(),
                                         "--now",          "1700000000"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(feed);
        const RunResult r = RunReplay(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    // A window changes only the range documents; the plot file and outline stay whole.
    const std::string plain = run("plain", {});
    EXPECT_EQ(run("windowed", {"--window", "1", "--range-json", (tmp / "r.json").string()}), plain);
    EXPECT_TRUE(Snapshot(tmp / "plain") == Snapshot(tmp / "windowed"));
}

// Two days of positions, a line every 20 minutes; some lines carry only the logged time, some
// none (they take the previous line's), and the first ones none at all (they take --now).
std::string TwoDayFeed() {
    std::string t;
    // Before any line has a time: --now (1700000000, in November 2023), long before the rest.
    t += TimedLine("400C00", "35000", Destination(kHomeLat, kHomeLon, 5, 150), ",");
    for (int k = 0; k < 2 * 72; ++k) {
        const int day = 8 + k / 72;
        const int minutes = (k % 72) * 20;
        char date[48];
        std::snprintf(date, sizeof date, "2024/03/%02d,%02d:%02d:00.000", day, minutes / 60,
                      minutes % 60);
        const auto position = Destination(kHomeLat, kHomeLon, (k * 7) % 360, 20 + (k % 50) * 2);
        const std::string ident = "400C" + std::to_string(10 + k % 80);
        if (k % 5 == 1) {
            t += TimedLine(ident, "15000", position, ",", date);  // logged time only
        } else if (k % 5 == 3) {
            t += TimedLine(ident, "15000", position, ",");  // the previous line's time
        } else {
            t += TimedLine(ident, "15000", position, date);
        }
    }
    return t;
}

TEST(ReplayWindow, ExportsHoldExactlyTheLinesOfTheLastHours) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "days.sbs", TwoDayFeed());
    const auto reference = [](std::optional<int> hours) {
        Expected whole;
        whole.homeLat = kHomeLat;
        whole.homeLon = kHomeLon;
        whole.startTime = 1700000000;
        whole.Feed(TwoDayFeed());
        if (!hours) return whole;
        Expected x = whole;
        x = Expected{};
        x.homeLat = kHomeLat;
        x.homeLon = kHomeLon;
        x.startTime = 1700000000;
        x.notBefore = *whole.latestTime - *hours * 3600.0;
        x.Feed(TwoDayFeed());
        return x;
    };
    const Expected whole = reference(std::nullopt);
    // The latest line time: 9 March 2024 23:20 UTC (the last line, 23:40, carries no time and
    // takes its predecessor's).
    ASSERT_TRUE(whole.latestTime.has_value());
    EXPECT_EQ(*whole.latestTime, 1710026400);
    struct Case {
        int hours;
        std::string window;
    };
    for (const Case& c : {Case{24, "24h"}, Case{1, "1h"}, Case{168, "7d"}, Case{48, "48h"}}) {
        SCOPED_TRACE(c.window);
        const Expected x = reference(c.hours);
        const fs::path dir = tmp / c.window;
        const RunResult r = RunWithRangeFiles(dir, "51.4775,-0.4614", {(tmp / "days.sbs").string()},
                                              {"--window", std::to_string(c.hours)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectRangeFiles(x, dir, c.window);
        // The plot file and the summary hold the whole feed.
        ExpectWritten(whole, dir / "data", {});
        EXPECT_EQ(r.out, SummaryLine(whole));
    }
    // 24 hours hold fewer degrees than the whole feed; 168 hours hold all but the first line,
    // whose time is --now (November 2023).
    const Expected day = reference(24);
    const Expected week = reference(168);
    int dayFilled = 0;
    int weekFilled = 0;
    int wholeFilled = 0;
    for (std::size_t d = 0; d < 360; ++d) {
        dayFilled += day.plot[1][d].distance > 0;
        weekFilled += week.plot[1][d].distance > 0;
        wholeFilled += whole.plot[1][d].distance > 0;
    }
    EXPECT_LT(dayFilled, weekFilled);
    EXPECT_EQ(weekFilled, wholeFilled);
    EXPECT_EQ(week.plot[3][5].distance, 0);
    EXPECT_GT(whole.plot[3][5].distance, 149);
}

TEST(ReplayWindow, TheBoundaryIsInclusive) {
    drevanto::test::ScratchFolder tmp;
    std::string feed;
    feed += TimedLine("400D01", "5000", Destination(kHomeLat, kHomeLon, 180, 50), At(0));
    feed += TimedLine("400D02", "5000", Destination(kHomeLat, kHomeLon, 90, 50), At(1));
    feed += TimedLine("400D03", "5000", Destination(kHomeLat, kHomeLon, 0.2, 10), At(3601));
    WriteFile(tmp / "edge.sbs", feed);
    const RunResult r = RunWithRangeFiles(tmp / "run", "51.4775,-0.4614",
                                          {(tmp / "edge.sbs").string()}, {"--window", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json degrees = ReadJson(tmp / "run" / "range.json")["bands"][0]["degrees"];
    EXPECT_TRUE(degrees[180].is_null()) << "3601 s before the latest line";
    EXPECT_NEAR(degrees[90]["nm"].get<double>(), 50, 1e-3) << "exactly 3600 s before";
    EXPECT_NEAR(degrees[0]["nm"].get<double>(), 10, 1e-3) << "the latest line";
}

// A recording with wrong positions planted: after every 40th position line a copy moved by
// 100 to 3000 NM (every third one twice), and before each aircraft's first position a copy
// moved 400 NM. The copies keep the line's times.
std::string Planted(std::string_view text) {
    std::string out;
    std::map<std::string, bool> seen;
    int positions = 0;
    const auto moved = [](std::string_view line, double northNm, double eastDeg) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string_view::npos;
             start = comma + 1) {
            fields.emplace_back(line.substr(start, comma - start));
        }
        fields.emplace_back(line.substr(start));
        const double lat = std::strtod(fields[14].c_str(), nullptr);
        const double lon = std::strtod(fields[15].c_str(), nullptr);
        double newLat = lat + northNm / 60;
        if (newLat > 89 || newLat < -89) newLat = lat - northNm / 60;
        char latText[32];
        char lonText[32];
        std::snprintf(latText, sizeof latText, "%.5f", newLat);
        std::snprintf(lonText, sizeof lonText, "%.5f", std::remainder(lon + eastDeg, 360.0));
        fields[14] = latText;
        fields[15] = lonText;
        std::string result;
        for (std::size_t k = 0; k < fields.size(); ++k) result += (k ? "," : "") + fields[k];
        return result + "\r\n";
    };
    for (const std::string_view line : drevanto::test::Lines(text)) {
        const auto fields = drevanto::test::Fields(line, 4);
        const bool position = line.substr(0, 6) == "MSG,3," &&
                              drevanto::test::Number(drevanto::test::FieldOf(fields, 15)) &&
                              drevanto::test::Number(drevanto::test::FieldOf(fields, 16)) &&
                              std::count(line.begin(), line.end(), ',') >= 21;
        const std::string ident(drevanto::test::FieldOf(fields, 5));
        if (position && !seen[ident]) out += moved(line, 400, 0);
        out += std::string(line) + "\r\n";
        if (!position) continue;
        seen[ident] = true;
        if (++positions % 40 != 0) continue;
        const int k = positions / 40;
        const std::string wrong = moved(line, 100 + (k * 337) % 2900, (k % 2 ? 1 : -1) * 0.5);
        out += wrong;
        if (k % 3 == 0) out += wrong;
    }
    return out;
}

TEST(ReplayPlausibilityGate, RecordingsWithPlantedPositions) {
    const std::vector<Recording> recordings = Recordings();
    drevanto::test::ScratchFolder tmp;
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.path.string());
        const std::string clean = Gunzip(recording.path);
        const std::string planted = Planted(clean);
        const fs::path dir = tmp / recording.path.filename().string();
        fs::create_directories(dir);
        WriteFile(dir / "planted.sbs", planted);
        const auto reference = [&](const std::string& text, bool gate) {
            Expected x;
            const std::size_t comma = recording.home.find(',');
            x.homeLat = std::strtod(recording.home.substr(0, comma).c_str(), nullptr);
            x.homeLon = std::strtod(recording.home.substr(comma + 1).c_str(), nullptr);
            x.gate = gate;
            x.startTime = 1700000000;
            x.Feed(text);
            return x;
        };
        const Expected gated = reference(planted, true);
        const Expected open = reference(clean, false);
        const Expected cleanGated = reference(clean, true);
        EXPECT_GT(gated.rejected, cleanGated.rejected);
        // Without the gate the planted positions would reach beyond the clean plot.
        EXPECT_GT(reference(planted, false).maxDistance, open.maxDistance);

        const RunResult r = RunWithRangeFiles(dir, recording.home, {(dir / "planted.sbs").string()},
                                              {"--reject-implausible"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectWritten(gated, dir / "data", {});
        ExpectRangeFiles(gated, dir);
        EXPECT_EQ(r.out, SummaryLine(gated));

        // No degree of any band farther than the clean feed gives without the gate; the
        // planted positions cost at most a tenth of the degrees that the clean feed holds with
        // the gate on. (The gate itself costs degrees on a short recording whose aircraft are
        // seen a few times each: their first positions and those after a gap have nothing to
        // be checked against. The San Francisco Bay sample keeps 78 of its 90.)
        int cleanDegrees = 0;
        int gatedDegrees = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            for (std::size_t d = 0; d < 360; ++d) {
                EXPECT_LE(gated.plot[b][d].distance, open.plot[b][d].distance)
                    << "band " << b << " degree " << d;
                cleanDegrees += cleanGated.plot[b][d].distance > 0;
                gatedDegrees += gated.plot[b][d].distance > 0;
            }
        }
        EXPECT_GE(gatedDegrees * 10, cleanDegrees * 9)
            << gatedDegrees << " of " << cleanDegrees << " degrees";
    }
}

// A plot loaded with --load has no line times: the window leaves it out, the whole plot keeps it.
TEST(ReplayWindow, LoadedPlotIsOutsideTheWindow) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "first.sbs",
              TimedLine("400E01", "5000", Destination(kHomeLat, kHomeLon, 90, 50), At(0)));
    WriteFile(tmp / "second.sbs",
              TimedLine("400E02", "5000", Destination(kHomeLat, kHomeLon, 180, 40), At(10)));
    const std::string data = (tmp / "data").string();
    ASSERT_EQ(
        RunReplay({"--home", "51.4775,-0.4614", "--data-dir", data, (tmp / "first.sbs").string()})
            .exitCode,
        0);
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "--window 1" : "whole plot");
        std::vector<std::string> args = {
            "--home",       "51.4775,-0.4614",        "--data-dir", data, "--load",
            "--range-json", (tmp / "r.json").string()};
        if (windowed) args.insert(args.end(), {"--window", "1"});
        args.push_back((tmp / "second.sbs").string());
        const RunResult r = RunReplay(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Json degrees = ReadJson(tmp / "r.json")["bands"][0]["degrees"];
        EXPECT_EQ(degrees[90].is_null(), windowed) << degrees[90];
        EXPECT_FALSE(degrees[180].is_null());
    }
}

// ---------------------------------------------------------------------------------------------
// The theoretical range in range.json.

TEST(ReplayTheoretical, SharesOfTheRingsAsTheReferenceMeasuresThem) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    WriteFile(tmp / "b.sbs", HandFeedB());
    // Two rings around home: one of 1000 m (band 0) as a string, one of 9500 m (band 3) as a
    // number; both cross north, one point of each lies just either side of it.
    std::vector<std::pair<double, double>> low;
    std::vector<std::pair<double, double>> high;
    for (double bearing = 0.4; bearing < 360; bearing += 5) {
        low.push_back(Destination(kHomeLat, kHomeLon, bearing, 50 + std::fmod(bearing, 30)));
        high.push_back(Destination(kHomeLat, kHomeLon, bearing, 140));
    }
    low.push_back(Destination(kHomeLat, kHomeLon, 359.8, 70));
    high.push_back(Destination(kHomeLat, kHomeLon, 9.8, 135));
    const auto points = [](const std::vector<std::pair<double, double>>& ring) {
        Json list = Json::array();
        for (const auto& [lat, lon] : ring) list.push_back({lat, lon});
        return list;
    };
    Json upintheair;
    upintheair["id"] = "TEST1234";
    upintheair["rings"] = {{{"alt", "1000"}, {"points", points(low)}},
                           {{"alt", 9500}, {"points", points(high)}}};
    WriteFile(tmp / "upintheair.json", upintheair.dump());

    const Expected x = HandExpected(true, true, false);
    const TheoreticalReference lowRef(kHomeLat, kHomeLon, 1000, low);
    const TheoreticalReference highRef(kHomeLat, kHomeLon, 9500, high);
    EXPECT_EQ(lowRef.altFt, 3281);
    EXPECT_EQ(lowRef.band, 0);
    EXPECT_EQ(highRef.altFt, 31168);
    EXPECT_EQ(highRef.band, 3);
    EXPECT_GT(highRef.Share(x.plot), 0);  // degree 10 reaches 130 of 135 NM

    const RunResult r = RunWithRangeFiles(
        tmp / "run", "51.4775,-0.4614", {(tmp / "a.sbs").string(), (tmp / "b.sbs").string()},
        {"--filter", "180", "--theoretical", (tmp / "upintheair.json").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json theoretical = ReadJson(tmp / "run" / "range.json")["theoretical"];
    ASSERT_EQ(theoretical.size(), 2u) << theoretical;
    std::size_t k = 0;
    for (const TheoreticalReference* ring : {&lowRef, &highRef}) {
        SCOPED_TRACE("ring " + std::to_string(k));
        EXPECT_EQ(theoretical[k]["altFt"].get<int>(), ring->altFt);
        EXPECT_EQ(theoretical[k]["band"].get<int>(), ring->band);
        EXPECT_NEAR(theoretical[k]["share"].get<double>(), ring->Share(x.plot), 1e-12);
        ++k;
    }
    // Without the option the list is empty.
    ASSERT_EQ(
        RunWithRangeFiles(tmp / "none", "51.4775,-0.4614", {(tmp / "a.sbs").string()}).exitCode, 0);
    EXPECT_EQ(ReadJson(tmp / "none" / "range.json")["theoretical"], Json::array());
}

TEST(ReplayTheoretical, UnreadableFileExitsOneAndWritesNothing) {
    drevanto::test::ScratchFolder tmp;
    WriteFile(tmp / "a.sbs", HandFeedA());
    WriteFile(tmp / "broken.json", "{\"rings\": [{\"alt\": \"x\", \"points\": [[1]]}]");
    for (const std::string name : {"missing.json", "broken.json"}) {
        SCOPED_TRACE(name);
        const RunResult r =
            RunWithRangeFiles(tmp / "run", "51.4775,-0.4614", {(tmp / "a.sbs").string()},
                              {"--theoretical", (tmp / name).string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("drevanto-replay: "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(tmp / "run"));
    }
}

// ---------------------------------------------------------------------------------------------
// One result on every architecture. data/architectures/ holds what drevanto-replay wrote on
// amd64 for each shared recording and the bundled sample. Every build must write the same:
// the same position in every band and degree, the same max distance record and Mode-S id, the
// same flight list; distances within 1e-9 NM (other targets compute them in double instead of
// x87 extended precision). The x87 build itself must write them byte for byte.

TEST(ReplaySameResultOnEveryArchitecture, RecordingsGiveTheResultsMadeOnAmd64) {
    const fs::path source = EnvDir("DREVANTO_SOURCE_DIR", DREVANTO_DEFAULT_SOURCE_DIR);
    const fs::path expectedRoot = TestData("architectures");
    std::ifstream list(expectedRoot / "recordings.txt");
    ASSERT_TRUE(list) << expectedRoot;
    const bool x87 = LDBL_MANT_DIG == 64;
    drevanto::test::ScratchFolder tmp;
    int compared = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        std::string home;
        std::string feed;
        fields >> name >> home >> feed;
        if (!fs::exists(source / feed)) continue;  // the shared collection is not always there
        SCOPED_TRACE(name);
        const fs::path run = tmp / name;
        const RunResult r =
            RunReplay({"--home", home, "--data-dir", (run / "data").string(), "--now", "1700000000",
                       "--flights", (run / "flights.txt").string(), (source / feed).string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const fs::path expected = expectedRoot / name;
        EXPECT_EQ(r.out, ReadFile(expected / "summary.txt"));
        EXPECT_EQ(ReadFile(run / "flights.txt"), ReadFile(expected / "flights.txt"));
        EXPECT_EQ(ReadFile(run / "data/kelvadrome1.hex"), ReadFile(expected / "kelvadrome1.hex"));
        for (const char* part : {"kelvadrome1.dat", "kelvadrome1.max"}) {
            SCOPED_TRACE(part);
            const std::string gotBytes = ReadFile(run / "data" / part);
            const std::string wantBytes = ReadFile(expected / part);
            if (x87) {
                EXPECT_TRUE(gotBytes == wantBytes) << "not byte for byte as before";
            }
            const std::vector<double> got = Doubles(gotBytes);
            const std::vector<double> want = Doubles(wantBytes);
            ASSERT_EQ(got.size(), want.size());
            const bool isMax = std::string(part) == "kelvadrome1.max";
            int differing = 0;
            for (std::size_t i = 0; i < got.size(); ++i) {
                // .dat: distance, latitude, longitude per entry; .max: distance, course,
                // latitude, longitude, altitude.
                const std::size_t field = isMax ? i : i % 3;
                double tolerance = 0.0;
                if (field == 0) tolerance = 1e-9;
                if (isMax && field == 1) tolerance = 1e-6;  // the course, x87's arccos near north
                if (!(std::fabs(got[i] - want[i]) <= tolerance) && got[i] != want[i]) {
                    if (++differing <= 5) {
                        ADD_FAILURE() << "value " << i << " (band " << i / 1080 << ", degree "
                                      << (i % 1080) / 3 << ", field " << field
                                      << "): " << std::setprecision(17) << got[i] << " instead of "
                                      << want[i];
                    }
                }
            }
            EXPECT_EQ(differing, 0);
        }
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

// The quality cells: each run adds its days (by line time) to quality.dat in the data folder,
// with or without --load, and --quality-json holds the run's own lines only.
TEST(ReplayQuality, RunsAddTheirDaysToTheDataFolderAndWriteTheirOwnDocument) {
    drevanto::test::ScratchFolder tmp;
    const auto track = [](const std::string& date, const std::string& ident) {
        std::string t;
        for (int i = 0; i < 4; ++i) {
            const std::string time = "10:00:" + std::to_string(10 + 10 * i) + ".000";
            t += "MSG,3,1,1," + ident + ",1," + date + "," + time + "," + date + "," + time +
                 ",,35000,,,52." + std::to_string(100 + i) + ",-0.4614,,,0,0,0,0\r\n";
        }
        return t;
    };
    WriteFile(tmp / "day1.sbs", track("2025/12/13", "400A01"));
    WriteFile(tmp / "day2.sbs", track("2025/12/14", "400A02"));
    const std::string data = (tmp / "data").string();
    for (const auto& [input, load] : {std::pair{"day1.sbs", false}, std::pair{"day2.sbs", true}}) {
        std::vector<std::string> args = {"--home",
                                         "51.4775,-0.4614",
                                         "--data-dir",
                                         data,
                                         "--quality-json",
                                         (tmp / (std::string(input) + ".json")).string(),
                                         (tmp / input).string()};
        if (load) args.insert(args.begin(), "--load");
        ASSERT_EQ(RunReplay(args).exitCode, 0) << input;
    }
    std::vector<std::int64_t> days;
    drevanto::ReadQualityDaysFromFile(data + "/quality.dat",
                                      [&](drevanto::QualityDay&& d) { days.push_back(d.day); });
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(drevanto::UtcDayText(days[0]), "2025-12-13");
    EXPECT_EQ(drevanto::UtcDayText(days[1]), "2025-12-14");

    const nlohmann::json second = nlohmann::json::parse(ReadFile(tmp / "day2.sbs.json"));
    EXPECT_EQ(second["from"], "2025-12-14");
    EXPECT_EQ(second["to"], "2025-12-14");
    ASSERT_EQ(second["sectors"].size(), 144u);
    std::int64_t positions = 0;
    double exposure = 0.0;
    for (const nlohmann::json& row : second["sectors"]) {
        positions += row["positions"].get<std::int64_t>();
        exposure += row["exposure_s"].get<double>();
    }
    EXPECT_EQ(positions, 4);    // this run's lines only
    EXPECT_EQ(exposure, 30.0);  // three steps of 10 s
    EXPECT_TRUE(second["sectors"][3 * 36]["limit"].is_null());
}

}  // namespace

namespace {

// The Beast frame of a message (hex) with its 12 MHz counter and signal byte, 0x1A doubled.
std::string BeastFrame(std::uint64_t counter, int signal, const std::string& hex) {
    std::string body;
    for (int shift = 40; shift >= 0; shift -= 8)
        body += static_cast<char>((counter >> shift) & 0xFF);
    body += static_cast<char>(signal);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        body += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
    }
    std::string frame = "\x1a\x33";
    for (const char c : body) {
        frame += c;
        if (c == '\x1a') frame += c;
    }
    return frame;
}

// Every file of a data folder but the lock, by name.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find("lock") == std::string::npos) files[name] = ReadFile(entry.path());
    }
    return files;
}

}  // namespace

// A Beast recording and the SBS-1 text a receiver program writes for it give the same files:
// the decoded messages take the text's path into the station. The positions file lists each
// position with its signal and source.
TEST(ReplayBeast, SameResultsAsTheSbsTextOfTheSameMessages) {
    drevanto::test::ScratchFolder tmp;
    // KLM1023's identification, then an odd and an even airborne position 1 s apart.
    WriteFile(tmp / "feed.beast",
              "garbage" + BeastFrame(1000, 255, "8D4840D6202CC371C32CE0576098") +
                  BeastFrame(1000 + 12000000, 128, "8D40621D58C386435CC412692AD6") +
                  BeastFrame(1000 + 24000000, 0, "8D40621D58C382D690C8AC2863A7"));
    WriteFile(tmp / "feed.sbs",
              "MSG,1,1,1,4840D6,1,2026/01/01,00:00:00.000,2026/01/01,00:00:00.000,KLM1023,,,,,"
              ",,,,,,\r\n"
              "MSG,3,1,1,40621D,1,2026/01/01,00:00:01.000,2026/01/01,00:00:01.000,,38000,,,52."
              "26578,3.93891,,,,,,0\r\n"
              "MSG,3,1,1,40621D,1,2026/01/01,00:00:02.000,2026/01/01,00:00:02.000,,38000,,,52."
              "25720,3.91937,,,,,,0\r\n");
    std::map<std::string, std::string> results[2];
    const char* inputs[2] = {"feed.beast", "feed.sbs"};
    for (int k = 0; k < 2; ++k) {
        const fs::path data = tmp / ("data" + std::to_string(k));
        const RunResult r = RunReplay(
            {"--home", "52.30,3.90", "--data-dir", data.string(), "--now", "1767225700", "--start",
             "2026-01-01 00:00:00", "--positions-csv", (tmp / "positions.csv").string(),
             "--quality-json", (tmp / "quality.json").string(), "--flights",
             (data / "flights.txt").string(), (tmp / inputs[k]).string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "total 2, ignored 0, max distance 2.7 NM (40621D)\n") << inputs[k];
        results[k] = FolderFiles(data);
        const std::string csv = ReadFile(tmp / "positions.csv");
        // quality.json: the first position's cell has the Beast level's median (one level, -6
        // to -5.5 dBFS); the second position (signal byte 0) and the text have none.
        const nlohmann::json quality = nlohmann::json::parse(ReadFile(tmp / "quality.json"));
        std::vector<double> medians;
        for (const nlohmann::json& cell : quality["cells"]) {
            if (!cell["signal_median_dbfs"].is_null()) {
                medians.push_back(cell["signal_median_dbfs"]);
                EXPECT_EQ(cell["positions"], 1) << cell;
            }
        }
        EXPECT_EQ(medians, k == 0 ? std::vector<double>{-5.8} : std::vector<double>{});
        if (k == 0) {
            EXPECT_EQ(csv,
                      "hex,time,lat,lon,altitude,signal_dbfs,source\n"
                      "40621D,1767225601.000,52.265780,3.938910,38000,-5.99,adsb\n"
                      "40621D,1767225602.000,52.257200,3.919370,38000,,adsb\n");
        } else {
            EXPECT_EQ(csv,
                      "hex,time,lat,lon,altitude,signal_dbfs,source\n"
                      "40621D,1767225601.000,52.265780,3.938910,38000,,sbs\n"
                      "40621D,1767225602.000,52.257200,3.919370,38000,,sbs\n");
        }
    }
    // The quality file alone differs: the Beast recording's first position carries its signal
    // (-6 dBFS, the second none), the text's none. Without the signal its days are the same.
    std::vector<drevanto::QualityDay> days[2];
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(results[k].count("quality.dat"), 1u);
        drevanto::ReadQualityDays(
            drevanto::ReadFromBytes(results[k]["quality.dat"]),
            [&](drevanto::QualityDay&& d) { days[k].push_back(std::move(d)); });
        results[k].erase("quality.dat");
    }
    ASSERT_EQ(days[0].size(), 1u);
    ASSERT_EQ(days[1].size(), 1u);
    ASSERT_EQ(days[0][0].signal.size(), 1u);
    EXPECT_EQ(days[0][0].signal[0].bin, drevanto::SignalBin(-5.99));
    EXPECT_EQ(days[0][0].signal[0].count, 1u);
    EXPECT_TRUE(days[1][0].signal.empty());
    EXPECT_EQ(days[0][0].day, days[1][0].day);
    EXPECT_EQ(days[0][0].farthest, days[1][0].farthest);
    ASSERT_EQ(days[0][0].cells.size(), days[1][0].cells.size());
    for (std::size_t i = 0; i < days[0][0].cells.size(); ++i) {
        EXPECT_EQ(days[0][0].cells[i].index, days[1][0].cells[i].index);
        EXPECT_EQ(days[0][0].cells[i].exposure, days[1][0].cells[i].exposure);
        EXPECT_EQ(days[0][0].cells[i].positions, days[1][0].cells[i].positions);
    }
    EXPECT_TRUE(results[0] == results[1]);
}

// A window over a Beast recording holds the positions of its last hours by the times of the
// lines written for its messages: a recording whose second aircraft is heard two hours after
// the first gives, with --window 1, the range documents of that second aircraft alone.
TEST(ReplayBeast, AWindowKeepsTheLastHoursOfTheRecording) {
    drevanto::test::ScratchFolder tmp;
    constexpr std::uint64_t kSecond = 12000000;
    const std::string early = BeastFrame(1000, 255, "8D4840D6202CC371C32CE0576098") +
                              BeastFrame(1000 + kSecond, 128, "8D40621D58C386435CC412692AD6") +
                              BeastFrame(1000 + 2 * kSecond, 100, "8D40621D58C382D690C8AC2863A7");
    const auto late = [&](std::uint64_t first) {
        return BeastFrame(first, 120, "8D40058B58C901375147EFD09357") +
               BeastFrame(first + kSecond, 120, "8D40058B58C904A87F402D3B8C59");
    };
    WriteFile(tmp / "both.beast", early + late(1000 + 7200 * kSecond));
    WriteFile(tmp / "late.beast", late(1000));
    const auto rangeOf = [&](const std::string& name, const std::string& start,
                             std::vector<std::string> more) {
        std::vector<std::string> args = {"--home",       "51.0,5.0",
                                         "--data-dir",   (tmp / ("data-" + name)).string(),
                                         "--now",        "1767240000",
                                         "--start",      start,
                                         "--range-json", (tmp / (name + ".json")).string()};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult r = RunReplay(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(ReadFile(tmp / (name + ".json")));
    };
    const auto whole = rangeOf("whole", "2026-01-01 00:00:00", {(tmp / "both.beast").string()});
    const auto hour =
        rangeOf("hour", "2026-01-01 00:00:00", {"--window", "1", (tmp / "both.beast").string()});
    const auto second = rangeOf("second", "2026-01-01 02:00:00", {(tmp / "late.beast").string()});
    EXPECT_EQ(hour["window"], "1h");
    EXPECT_EQ(hour["bands"], second["bands"]);
    EXPECT_EQ(hour["max"], second["max"]);
    EXPECT_EQ(hour["max"]["hex"], "40058b");
    EXPECT_NE(whole["bands"], hour["bands"]);
    // A window longer than the recording keeps all of it.
    const auto day =
        rangeOf("day", "2026-01-01 00:00:00", {"--window", "24", (tmp / "both.beast").string()});
    EXPECT_EQ(day["bands"], whole["bands"]);
    EXPECT_EQ(day["max"], whole["max"]);
}
