// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixture of drevantod's end-to-end tests: the built drevantod as an operator runs it, a
// child process with its own data folder, fed by drevanto-feedsim, both on free ports of
// 127.0.0.1, and drevanto-replay computing what it should serve and save from the same lines.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "ScratchFolder.h"

namespace drevanto::servicetest {

namespace fs = std::filesystem;
using e2e::ChildProcess;
using e2e::Environment;
using e2e::HttpGet;
using e2e::PollUntil;
using e2e::ReadFile;
using e2e::RunCommand;
using test::ScratchFolder;
using test::WriteBytes;
using namespace std::chrono_literals;

inline constexpr const char* kPlotFiles[] = {"kelvadrome1.dat", "kelvadrome1.max",
                                             "kelvadrome1.hex"};
// The flight list with every slot that has data, its flags and its slot number and status: the
// form drevanto-replay's --flights writes.
inline constexpr const char* kFullList = "/?nopos=1&flags=1&stats=1";
inline constexpr std::size_t kLastSeenField = 9;

// The bands of a range.json with each entry's time left out: who set an entry is told with the
// station's clock live and with the line's time in the replay, while the idents agree.
inline nlohmann::json BandsWithoutTimes(nlohmann::json doc) {
    for (auto& band : doc["bands"]) {
        for (auto& degree : band["degrees"]) {
            if (degree.is_object()) degree.erase("time");
        }
    }
    return doc["bands"];
}

inline fs::path BinDir() {
    const char* dir = std::getenv("DREVANTO_BIN_DIR");
    return fs::path(dir != nullptr && *dir != '\0' ? dir : DREVANTO_DEFAULT_BIN_DIR);
}

inline std::string Program(const char* name) {
    return (BinDir() / name).string();
}

// The environment of the children: no systemd folder unless a test sets one, UTC.
inline Environment ChildEnvironment() {
    Environment env;
    env.Set("STATE_DIRECTORY", "");
    env.Set("JOURNAL_STREAM", "");
    env.Set("TZ", "UTC");
    return env;
}

// The first number captured by `pattern` in the child's log, polled for until it shows or the
// child ends.
inline std::optional<int> AwaitNumberInLog(ChildProcess& child, const std::string& pattern) {
    const std::regex re(pattern);
    std::optional<int> found;
    PollUntil([&] {
        std::smatch match;
        const std::string log = child.Log();
        if (std::regex_search(log, match, re)) {
            found = std::stoi(match[1].str());
            return true;
        }
        return !child.Running();
    });
    return found;
}

inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// The list with the last-seen field emptied: the service stamps it with its own clock.
inline std::string MaskLastSeen(const std::string& list) {
    std::istringstream in(list);
    std::string line;
    std::string out;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const auto comma = line.find(',', start);
            fields.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        if (fields.size() > kLastSeenField) fields[kLastSeenField].clear();
        for (std::size_t k = 0; k < fields.size(); ++k) out += (k ? "," : "") + fields[k];
        out += '\n';
    }
    return out;
}

// Where the plot files of two folders differ ("" when they are the same); the files are binary,
// so a failure names the file and the first differing byte instead of printing them.
inline std::string PlotDifference(const fs::path& actual, const fs::path& expected) {
    std::string difference;
    for (const char* name : kPlotFiles) {
        const std::string a = ReadFile(actual / name);
        const std::string b = ReadFile(expected / name);
        if (a == b) continue;
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        difference += std::string(name) + " differs from byte " + std::to_string(at) + " (sizes " +
                      std::to_string(a.size()) + " and " + std::to_string(b.size()) + "); ";
    }
    return difference;
}

class ServiceEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = fs::path(scratch_.Path()) / "data";
        logs_ = fs::path(scratch_.Path()) / "logs";
        fs::create_directories(logs_);
    }

    // A feed server for `files` on `port` (0: a free one); the port it listens on.
    int StartFeed(ChildProcess& feed, const std::vector<std::string>& files, int port = 0) {
        std::vector<std::string> argv{Program("drevanto-feedsim"), "--port", std::to_string(port)};
        argv.insert(argv.end(), files.begin(), files.end());
        const fs::path log = logs_ / ("feed" + std::to_string(++feedRuns_) + ".log");
        EXPECT_TRUE(feed.Start(argv, ChildEnvironment(), log));
        const auto listening = AwaitNumberInLog(feed, R"(listening on 127\.0\.0\.1:(\d+))");
        EXPECT_TRUE(listening) << feed.Log();
        return listening.value_or(0);
    }

    // drevantod on `data_` with `extra` options and a free web port; the web port.
    int StartService(const std::vector<std::string>& extra) {
        std::vector<std::string> argv{Program("drevantod"), "--data-dir", data_.string(),
                                      "--http-port", "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        serviceLog_ = logs_ / ("service" + std::to_string(++serviceRuns_) + ".log");
        EXPECT_TRUE(service_.Start(argv, ChildEnvironment(), serviceLog_));
        const auto port = AwaitNumberInLog(service_, R"(web service on port (\d+))");
        EXPECT_TRUE(port) << service_.Log();
        return port.value_or(0);
    }

    // SIGTERM, then the exit status.
    std::optional<int> StopService() {
        ::kill(service_.Pid(), SIGTERM);
        return service_.WaitExit(30s);
    }

    bool AwaitLog(const std::string& text, int times = 1) {
        return PollUntil([&] { return Count(service_.Log(), text) >= times; });
    }

    // drevanto-replay of `files` into `folder` with the same home position and blacklist as
    // the service; the flight list it writes.
    std::string Replay(const fs::path& folder, const std::vector<std::string>& files,
                       const std::string& home, bool load = false) {
        fs::create_directories(folder);
        const fs::path flights = folder / "flights.txt";
        std::vector<std::string> argv{Program("drevanto-replay"),
                                      "--home",
                                      home,
                                      "--data-dir",
                                      folder.string(),
                                      "--flights",
                                      flights.string()};
        if (load) argv.push_back("--load");
        argv.insert(argv.end(), files.begin(), files.end());
        const auto result = RunCommand(argv, ChildEnvironment());
        EXPECT_EQ(result.status, 0) << result.out;
        return ReadFile(flights);
    }

    // The service's list (last-seen masked) once it equals `expected` (masked), else the last
    // answer seen.
    std::string AwaitList(int webPort, const std::string& expected) {
        std::string seen;
        PollUntil([&] {
            const auto answer = HttpGet(webPort, kFullList);
            if (!answer || answer->code != 200) return false;
            seen = MaskLastSeen(answer->body);
            return seen == MaskLastSeen(expected);
        });
        return seen;
    }

    // Lines of drevanto-feedsim's synthetic traffic around `home`, starting at a fixed time.
    std::vector<std::string> SyntheticLines(const std::string& home, int count) {
        const auto result =
            RunCommand({Program("drevanto-feedsim"), "--synthetic", "--home", home, "--aircraft",
                        "30", "--start", "1700000000", "--print", std::to_string(count)},
                       ChildEnvironment());
        EXPECT_EQ(result.status, 0);
        std::vector<std::string> lines;
        std::istringstream in(result.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(count));
        return lines;
    }

    std::string WriteLines(const std::string& name, const std::vector<std::string>& lines,
                           std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t k = from; k < to; ++k) text += lines[k];
        const std::string path = (fs::path(scratch_.Path()) / name).string();
        WriteBytes(path, text);
        return path;
    }

    ScratchFolder scratch_;
    fs::path data_;
    fs::path logs_;
    fs::path serviceLog_;
    ChildProcess service_;
    int feedRuns_ = 0;
    int serviceRuns_ = 0;
};

}  // namespace drevanto::servicetest
