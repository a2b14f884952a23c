// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built drevanto-feedsim on free loopback ports and reads what it serves.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Emulator.h"
#include "ScratchFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// DREVANTO_BIN_DIR / DREVANTO_SOURCE_DIR from the test environment, else the build's own.
fs::path EnvDir(const char* name, const char* fallback) {
    const char* dir = std::getenv(name);
    return fs::path(dir != nullptr && *dir != '\0' ? dir : fallback);
}

fs::path FeedSimBinary() {
    return EnvDir("DREVANTO_BIN_DIR", DREVANTO_DEFAULT_BIN_DIR) / "drevanto-feedsim";
}

// One run of the simulator; its stderr and stdout are collected together. The destructor ends
// it.
class FeedSim {
  public:
    explicit FeedSim(const std::vector<std::string>& args) {
        int pipeFds[2];
        EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        const std::string binary = FeedSimBinary().string();
        std::vector<std::string> all{binary};
        all.insert(all.end(), args.begin(), args.end());
        all = drevanto::test::ThroughEmulator(all);
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(
            ::posix_spawn(&pid_, all.front().c_str(), &actions, nullptr, argv.data(), environ), 0)
            << binary;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        stderr_ = pipeFds[0];
    }

    ~FeedSim() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(stderr_);
    }

    // Reads stderr until it contains `text` or five seconds pass.
    bool WaitForLog(const std::string& text) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (log_.find(text) == std::string::npos) {
            if (Clock::now() > deadline || !ReadLog(100)) {
                return log_.find(text) != std::string::npos;
            }
        }
        return true;
    }

    // The port from "listening on ADDR:PORT".
    int Port() {
        if (!WaitForLog("listening on ")) {
            return -1;
        }
        const auto at = log_.find("listening on ");
        const auto colon = log_.find(':', at + 13);
        return std::atoi(log_.c_str() + colon + 1);
    }

    // Waits for the process to end; its exit code.
    std::optional<int> ExitCode() {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            ReadLog(20);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                while (ReadLog(0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return std::nullopt;
    }

    const std::string& Log() const { return log_; }

  private:
    // False at end of file.
    bool ReadLog(int timeoutMs) {
        pollfd p{stderr_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return true;
        }
        char buffer[4096];
        const ssize_t n = ::read(stderr_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        log_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int stderr_ = -1;
    bool exited_ = false;
    std::string log_;
};

// A client connection to 127.0.0.1:port.
class Connection {
  public:
    explicit Connection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Connection() { ::close(fd_); }

    bool Connected() const { return connected_; }

    // Reads until `count` bytes have come (or five seconds pass, or the server closes).
    std::string ReadBytes(std::size_t count) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (buffer_.size() < count && Clock::now() < deadline) {
            if (!Receive(100)) {
                break;
            }
        }
        const std::string out = buffer_.substr(0, std::min(count, buffer_.size()));
        buffer_.erase(0, out.size());
        return out;
    }

    // Reads `count` lines, each with its CR LF.
    std::vector<std::string> ReceiveLines(std::size_t count) {
        std::vector<std::string> lines;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (lines.size() < count && Clock::now() < deadline) {
            const auto end = buffer_.find('\n');
            if (end == std::string::npos) {
                if (!Receive(100)) {
                    break;
                }
                continue;
            }
            lines.push_back(buffer_.substr(0, end + 1));
            buffer_.erase(0, end + 1);
        }
        return lines;
    }

    // True when the server has closed the connection within `ms`.
    bool ClosedWithin(int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            if (!Receive(20)) {
                return true;
            }
        }
        return false;
    }

    // Reads until the server closes the connection (or `seconds` pass); everything received.
    std::string ReadUntilClosed(int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline && Receive(100)) {
        }
        std::string out;
        out.swap(buffer_);
        return out;
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

  private:
    // False when the server closed the connection.
    bool Receive(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return true;
        }
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

class FeedSimTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(FeedSimBinary())) << FeedSimBinary(); }

    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path WriteGzip(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        gzFile file = gzopen(path.c_str(), "wb");
        gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
        gzclose(file);
        return path;
    }

    drevanto::test::ScratchFolder scratch_;
    const fs::path dir_ = scratch_.Root();
};

TEST_F(FeedSimTest, ServesRecordedLinesInOrderWithCrLfAndKeepsTheConnectionOpen) {
    // LF only, CR LF, a lone CR and no end at all; the second file is gzip.
    const fs::path plain = Write("a.sbs", "MSG,3,a1\nMSG,3,a2\r\nMSG,3,a3\rMSG,3,a4");
    const fs::path packed = WriteGzip("b.sbs.gz", "MSG,3,b1\r\n\r\nMSG,3,b2\n");
    FeedSim sim({"--port", "0", plain.string(), packed.string()});
    const int port = sim.Port();
    ASSERT_GT(port, 0) << sim.Log();

    const std::vector<std::string> expected{"MSG,3,a1\r\n", "MSG,3,a2\r\n", "MSG,3,a3\r\n",
                                            "MSG,3,a4\r\n", "MSG,3,b1\r\n", "MSG,3,b2\r\n"};
    Connection first(port);
    ASSERT_TRUE(first.Connected());
    EXPECT_EQ(first.ReceiveLines(6), expected);
    // Every client gets the whole feed from its start.
    Connection second(port);
    EXPECT_EQ(second.ReceiveLines(6), expected);
    EXPECT_TRUE(sim.WaitForLog("has every line"));
    EXPECT_FALSE(first.ClosedWithin(200)) << "the connection stays open after the last line";
}

TEST_F(FeedSimTest, LoopStartsOverAfterTheLastLine) {
    const fs::path plain = Write("a.sbs", "MSG,1\r\nMSG,2\r\n");
    FeedSim sim({"--port", "0", "--loop", plain.string()});
    Connection client(sim.Port());
    ASSERT_TRUE(client.Connected()) << sim.Log();
    EXPECT_EQ(client.ReceiveLines(5),
              (std::vector<std::string>{"MSG,1\r\n", "MSG,2\r\n", "MSG,1\r\n", "MSG,2\r\n",
                                        "MSG,1\r\n"}));
}

TEST_F(FeedSimTest, ServesTheBundledSampleFeedWhole) {
    const fs::path sample =
        EnvDir("DREVANTO_SOURCE_DIR", DREVANTO_DEFAULT_SOURCE_DIR) / "data" / "sample-feed.sbs";
    std::ifstream in(sample, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(content.empty());

    FeedSim sim({"--port", "0", sample.string()});
    Connection client(sim.Port());
    ASSERT_TRUE(client.Connected()) << sim.Log();
    EXPECT_EQ(client.ReadBytes(content.size()), content);
}

// A Beast frame with its 0x1A bytes doubled.
std::string BeastBytes(char type, std::uint64_t timestamp, std::uint8_t signal,
                       const std::string& message) {
    std::string out = "\x1a";
    out += type;
    std::string body;
    for (int shift = 40; shift >= 0; shift -= 8)
        body += static_cast<char>((timestamp >> shift) & 0xFF);
    body += static_cast<char>(signal);
    body += message;
    for (const char c : body) {
        out += c;
        if (c == '\x1a') out += c;
    }
    return out;
}

// A Beast recording is served as its Mode S frames, each at its time by the 12 MHz counter.
TEST_F(FeedSimTest, ServesABeastRecordingPacedByItsCounter) {
    const std::string longMessage("\x8d\x1a\x40\xd6\x20\x2c\xc3\x71\xc3\x2c\xe0\x57\x60\x98", 14);
    const std::string shortMessage("\x5d\x48\x40\xd6\x1a\x2c\xc3", 7);
    const std::uint64_t t0 = 0x1A0000001000ull;  // a 0x1A in the counter too
    const std::string first = BeastBytes('3', t0, 0x1a, longMessage);
    const std::string second = BeastBytes('2', t0 + 6000000, 0x80, shortMessage);  // 0.5 s
    const std::string third = BeastBytes('3', t0 + 9600000, 0xff, longMessage);    // 0.8 s
    const std::string modeAC = BeastBytes('1', t0 + 100, 0x20, std::string("\x12\x34", 2));
    const fs::path file = Write("rec.beast", first + modeAC + second + third);
    FeedSim sim({"--port", "0", file.string()});
    const int port = sim.Port();
    ASSERT_GT(port, 0) << sim.Log();
    EXPECT_NE(sim.Log().find("(3 Beast frames)"), std::string::npos) << sim.Log();
    const auto start = std::chrono::steady_clock::now();
    Connection client(port);
    ASSERT_TRUE(client.Connected());
    const std::string expected = first + second + third;
    EXPECT_EQ(client.ReadBytes(expected.size()), expected);
    // The last frame cannot have left before 0.8 s after the connection.
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.8);
    EXPECT_TRUE(sim.WaitForLog("has every line"));
}

// With --rate the frames go at that rate, whatever their counter says; --loop starts over.
TEST_F(FeedSimTest, LoopsABeastRecordingAtAGivenRate) {
    const std::string a =
        BeastBytes('2', 1000, 0x40, std::string("\x5d\x48\x40\xd6\x20\x2c\xc3", 7));
    // An hour and more after the first: taken as no time at all.
    const std::string b = BeastBytes('2', 1000 + 12000000ull * 4000, 0x41,
                                     std::string("\x5d\x48\x40\xd6\x20\x2c\xc4", 7));
    const fs::path file = WriteGzip("rec.beast.gz", a + b);
    FeedSim sim({"--port", "0", "--loop", "--rate", "1000", file.string()});
    Connection client(sim.Port());
    ASSERT_TRUE(client.Connected()) << sim.Log();
    const std::string expected = a + b + a + b + a;
    EXPECT_EQ(client.ReadBytes(expected.size()), expected);

    // At the counter's pace, the jump of over an hour costs no waiting.
    FeedSim paced({"--port", "0", file.string()});
    Connection second(paced.Port());
    ASSERT_TRUE(second.Connected()) << paced.Log();
    EXPECT_EQ(second.ReadBytes((a + b).size()), a + b);
}

TEST_F(FeedSimTest, TelnetNegotiationAsksForTheTerminalTypeAndLogsTheAnswer) {
    const fs::path plain = Write("a.sbs", "MSG,3,x\r\n");
    FeedSim sim({"--port", "0", "--telnet", plain.string()});
    Connection client(sim.Port());
    ASSERT_TRUE(client.Connected()) << sim.Log();
    EXPECT_EQ(client.ReadBytes(9), std::string("\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0", 9));
    EXPECT_EQ(client.ReceiveLines(1), std::vector<std::string>{"MSG,3,x\r\n"});
    client.Send(std::string("\xff\xfb\x18\xff\xfa\x18\x00", 7) + "dumb" + "\xff\xf0");
    EXPECT_TRUE(sim.WaitForLog("terminal type \"dumb\"")) << sim.Log();
}

TEST_F(FeedSimTest, SyntheticTrafficHasTheFeedLayout) {
    FeedSim sim({"--port", "0", "--rate", "5000", "--synthetic", "--home", "52.3,4.76"});
    Connection client(sim.Port());
    ASSERT_TRUE(client.Connected()) << sim.Log();
    const std::vector<std::string> lines = client.ReceiveLines(2000);
    ASSERT_EQ(lines.size(), 2000u);
    int positions = 0;
    for (const std::string& line : lines) {
        ASSERT_GE(line.size(), 2u);
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n") << line;
        const auto fields = std::count(line.begin(), line.end(), ',') + 1;
        if (line.rfind("MSG,", 0) == 0) {
            EXPECT_EQ(fields, 22) << line;
            positions += line.rfind("MSG,3,", 0) == 0 ? 1 : 0;
        } else {
            EXPECT_TRUE(line.rfind("AIR,", 0) == 0 || line.rfind("ID,", 0) == 0 ||
                        line.rfind("STA,", 0) == 0)
                << line;
        }
    }
    EXPECT_GT(positions, 200);
}

TEST_F(FeedSimTest, RefusesABusyPortAndAnUnreadableFile) {
    const fs::path plain = Write("a.sbs", "MSG,3,x\r\n");
    FeedSim first({"--port", "0", plain.string()});
    const int port = first.Port();
    ASSERT_GT(port, 0);

    FeedSim busy({"--port", std::to_string(port), plain.string()});
    EXPECT_EQ(busy.ExitCode(), 1);
    EXPECT_NE(busy.Log().find("cannot listen on 127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << busy.Log();

    FeedSim missing({"--port", "0", (dir_ / "no-such-file.sbs").string()});
    EXPECT_EQ(missing.ExitCode(), 1);
    EXPECT_NE(missing.Log().find("cannot read"), std::string::npos) << missing.Log();

    FeedSim garbled(
        {"--port", "0", Write("bad.gz", std::string("\x1f\x8b\x08\x00junk", 8)).string()});
    EXPECT_EQ(garbled.ExitCode(), 1);
    EXPECT_NE(garbled.Log().find("cannot read"), std::string::npos) << garbled.Log();

    FeedSim usage({"--synthetic"});
    EXPECT_EQ(usage.ExitCode(), 2);
    EXPECT_NE(usage.Log().find("--home"), std::string::npos) << usage.Log();
}

TEST_F(FeedSimTest, HelpAndVersionGoToStandardOutputAndExitZero) {
    FeedSim help({"--help"});
    EXPECT_EQ(help.ExitCode(), 0);
    // help2man makes the manual page from this text: a usage line and every option.
    EXPECT_EQ(help.Log().rfind("Usage: drevanto-feedsim ", 0), 0u) << help.Log();
    for (const char* option : {"--port N", "--bind ADDR", "--loop", "--rate LINES_PER_S",
                               "--telnet", "--synthetic", "--home LAT,LON", "--aircraft N",
                               "--start UNIX_TIME", "--print LINES", "-h, --help", "--version"}) {
        EXPECT_NE(help.Log().find(std::string("\n  ") + option), std::string::npos) << option;
    }

    // The test and diagnostic options have a section of their own.
    EXPECT_NE(help.Log().find("\nTest and diagnostic options:\n"), std::string::npos);
    for (const char* option : {"--drop-every SECONDS", "--count-within NM", "--duration SECONDS"}) {
        EXPECT_NE(help.Log().find(std::string("\n  ") + option), std::string::npos) << option;
    }

    FeedSim version({"--version"});
    EXPECT_EQ(version.ExitCode(), 0);
    EXPECT_EQ(version.Log().rfind("drevanto-feedsim (Drevanto) ", 0), 0u) << version.Log();
    EXPECT_EQ(std::count(version.Log().begin(), version.Log().end(), '\n'), 1) << version.Log();
}

TEST_F(FeedSimTest, NumberArgumentsOutsideTheirGrammarOrRangeAreRefused) {
    const std::string file = Write("a.sbs", "MSG,3,x\r\n").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"--port", "65536", file}, "--port wants a whole number from 0 to 65535, not '65536'"},
        {{"--port", "-1", file}, "--port wants a whole number from 0 to 65535, not '-1'"},
        {{"--port", "+30003", file}, "--port wants a whole number from 0 to 65535, not '+30003'"},
        {{"--port", "80.5", file}, "--port wants a whole number from 0 to 65535, not '80.5'"},
        {{"--port", "30003x", file}, "not '30003x'"},
        {{"--port", "0x7530", file}, "--port wants a whole number from 0 to 65535, not '0x7530'"},
        {{"--port=0x7530", file}, "--port wants a whole number from 0 to 65535, not '0x7530'"},
        {{"--loop=1", file}, "--loop takes no value"},
        {{"--bogus", file}, "unknown option '--bogus'"},
        {{"--port", "", file}, "--port wants a whole number"},
        {{"--rate", "0", file}, "--rate wants a number from 0.001 to 1000000000, not '0'"},
        {{"--rate", "nan", file}, "--rate wants a number"},
        {{"--rate", "1e999", file}, "--rate wants a number"},
        {{"--rate", "2,5", file}, "--rate wants a number"},
        {{"--synthetic", "--home", "91,0"},
         "--home: the latitude must be a number from -90 to 90, not '91'"},
        {{"--synthetic", "--home", "52.3,180.5"},
         "--home: the longitude must be a number from -180 to 180, not '180.5'"},
        {{"--synthetic", "--home", "52.3;4.76"}, "--home must be LAT,LON"},
        {{"--synthetic", "--home", "52.3,4.76", "--aircraft", "0"},
         "--aircraft wants a whole number from 1 to 5000, not '0'"},
        {{"--synthetic", "--home", "52.3,4.76", "--aircraft", "2.5"}, "not '2.5'"},
        {{"--synthetic", "--home", "52.3,4.76", "--start", "-1"}, "--start wants a number"},
        {{"--synthetic", "--home", "52.3,4.76", "--print", "1e3"}, "--print wants a whole number"},
        {{"--port"}, "--port needs N"},
        {{"--drop-every", "0", file}, "--drop-every wants a number from 0.01"},
        {{"--duration", "-5", file}, "--duration wants a number from 0.01"},
        {{"--count-within", "250", file}, "--count-within is for --synthetic"},
        {{"--synthetic", "--home", "52.3,4.76", "--count-within", "x"},
         "--count-within wants a number from 0 to 100000, not 'x'"},
    };
    for (const Case& c : cases) {
        FeedSim sim(c.args);
        std::string shown;
        for (const std::string& a : c.args) {
            shown += "'" + a + "' ";
        }
        EXPECT_EQ(sim.ExitCode(), 2) << shown << sim.Log();
        EXPECT_NE(sim.Log().find(c.message), std::string::npos) << shown << sim.Log();
    }
}

TEST_F(FeedSimTest, NumberArgumentsInTheirGrammarAreTaken) {
    // Blanks around a number, an exponent and a plus sign are numbers; the lines printed show
    // that the options were read (the start time in the date fields, the count of lines).
    FeedSim sim({"--synthetic", "--home", " 52.3 , 4.76 ", "--aircraft", "+3", "--start", "8.64e4",
                 "--print", "4"});
    EXPECT_EQ(sim.ExitCode(), 0) << sim.Log();
    EXPECT_EQ(std::count(sim.Log().begin(), sim.Log().end(), '\n'), 4) << sim.Log();
    EXPECT_NE(sim.Log().find(",1970/01/02,00:00:00."), std::string::npos) << sim.Log();
}

// The lines of `text` (each ended by CR LF) and how many are positions: MSG 2 and 3 lines with
// an altitude, a latitude and a longitude.
struct Received {
    long long lines = 0;
    long long positions = 0;
    bool wholeLines = false;  // the text ends right after a CR LF
};

Received Count(const std::string& text) {
    Received r;
    r.wholeLines = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        ++r.lines;
        if (line.rfind("MSG,2,", 0) != 0 && line.rfind("MSG,3,", 0) != 0) continue;
        std::vector<std::string> fields;
        std::size_t from = 0;
        while (true) {
            const std::size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        if (fields.size() >= 16 && !fields[11].empty() && !fields[14].empty() &&
            !fields[15].empty()) {
            ++r.positions;
        }
    }
    return r;
}

// The number after `prefix` in the log.
long long LoggedNumber(const std::string& log, const std::string& prefix) {
    const auto at = log.find(prefix);
    return at == std::string::npos ? -1 : std::atoll(log.c_str() + at + prefix.size());
}

TEST_F(FeedSimTest, DropsConnectionsBetweenLinesAndReportsWhatEachWasSent) {
    const fs::path plain = Write("a.sbs",
                                 "MSG,3,,,4CA1FA,,,,,,,36000,,,59.9,32.9,,,0,0,0,0\r\n"
                                 "MSG,1,,,4CA1FA,,,,,,KLM123,,,,,,,,0,0,0,0\r\n");
    FeedSim sim({"--port", "0", "--loop", "--rate", "3000", "--drop-every", "0.3", plain.string()});
    const int port = sim.Port();
    ASSERT_GT(port, 0) << sim.Log();
    for (int n = 1; n <= 2; ++n) {
        // Each connection ends by itself, after whole lines only, and the next one is served.
        // The simulator waits for the client to close its side before it reports.
        Received got;
        {
            Connection client(port);
            ASSERT_TRUE(client.Connected());
            got = Count(client.ReadUntilClosed(10));
        }
        EXPECT_TRUE(got.wholeLines);
        EXPECT_GT(got.lines, 100);
        const std::string prefix = "client " + std::to_string(n) + " dropped after ";
        ASSERT_TRUE(sim.WaitForLog(prefix)) << sim.Log();
        ASSERT_TRUE(sim.WaitForLog(" lines")) << sim.Log();
        EXPECT_EQ(LoggedNumber(sim.Log(), prefix), got.lines) << sim.Log();
    }
}

TEST_F(FeedSimTest, DurationEndsTheRunAndTotalsThePositionsSentWithinTheDistance) {
    struct Case {
        std::string withinNm;
        bool all;  // every position lies within (else none does)
    };
    for (const Case& c : {Case{"100000", true}, Case{"0", false}}) {
        FeedSim sim({"--port", "0", "--rate", "4000", "--synthetic", "--home", "52.3,4.76",
                     "--count-within", c.withinNm, "--duration", "1"});
        Received got;
        {
            Connection client(sim.Port());
            ASSERT_TRUE(client.Connected()) << sim.Log();
            got = Count(client.ReadUntilClosed(10));
        }
        EXPECT_EQ(sim.ExitCode(), 0) << sim.Log();
        EXPECT_TRUE(got.wholeLines);
        EXPECT_GT(got.positions, 100);
        const std::string totals = "stopped after 1 connections; sent ";
        EXPECT_EQ(LoggedNumber(sim.Log(), totals), got.lines) << sim.Log();
        EXPECT_EQ(LoggedNumber(sim.Log(), " lines, "), c.all ? got.positions : 0) << sim.Log();
        EXPECT_NE(sim.Log().find("positions within " + c.withinNm + " NM"), std::string::npos)
            << sim.Log();
    }
}

}  // namespace
