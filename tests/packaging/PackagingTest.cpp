// SPDX-License-Identifier: GPL-3.0-or-later
// The install rules and the Debian package, checked the way a packager and an operator meet
// them: `cmake --install` into a scratch prefix, the validators Debian uses on the installed
// files, the installed service run against the installed feed simulator, and `cpack -G DEB`
// with lintian on the result.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using drevanto::test::ReadBytes;
using drevanto::test::ScratchFolder;

const std::string kBuildDir = DREVANTO_PACKAGING_BUILD_DIR;
const std::string kSourceDir = DREVANTO_PACKAGING_SOURCE_DIR;
const std::string kVersion = DREVANTO_PACKAGING_VERSION;

// A child process with its standard output and standard error read through pipes.
class Child {
  public:
    Child(const std::vector<std::string>& argv,
          const std::map<std::string, std::string>& env = {}) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);

        std::vector<std::string> envText;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (env.count(entry.substr(0, entry.find('='))) == 0) envText.push_back(entry);
        }
        for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
        std::vector<std::string> args = argv;
        std::vector<char*> argvPtrs;
        std::vector<char*> envPtrs;
        for (std::string& a : args) argvPtrs.push_back(a.data());
        for (std::string& e : envText) envPtrs.push_back(e.data());
        argvPtrs.push_back(nullptr);
        envPtrs.push_back(nullptr);

        const int spawned = ::posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr,
                                           argvPtrs.data(), envPtrs.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (spawned != 0) {
            pid_ = -1;
            ADD_FAILURE() << "cannot start " << args[0];
        }
    }

    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the end of the process; its exit code (128 + signal when killed), or nothing
    // when it is still running after `limit`.
    std::optional<int> Wait(std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!status_ && pid_ > 0) {
            Read(20);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                while (Read(0)) {
                }
            } else if (Clock::now() > deadline) {
                return std::nullopt;
            }
        }
        return status_;
    }

    // Reads standard error until it holds `text`; false after `limit` or at its end.
    bool WaitForError(const std::string& text, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (err_text_.find(text) == std::string::npos) {
            if (Clock::now() > deadline || !Read(50))
                return err_text_.find(text) != std::string::npos;
        }
        return true;
    }

    void Signal(int signal) { ::kill(pid_, signal); }
    const std::string& Out() const { return out_text_; }
    const std::string& Err() const { return err_text_; }

  private:
    // Reads what is there on either pipe; false when both are at their end.
    bool Read(int timeoutMs) {
        std::array<pollfd, 2> fds{pollfd{out_, POLLIN, 0}, pollfd{err_, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return true;
        bool open = false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) {
                open = true;
                continue;
            }
            char buffer[8192];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out_text_ : err_text_).append(buffer, static_cast<std::size_t>(n));
                open = true;
            }
        }
        return open;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::optional<int> status_;
    std::string out_text_;
    std::string err_text_;
};

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs a command to its end (at most `limit`).
Result RunCommand(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env = {},
                  std::chrono::seconds limit = std::chrono::seconds(300)) {
    Child child(argv, env);
    const std::optional<int> code = child.Wait(limit);
    return {code.value_or(-1), child.Out(), child.Err()};
}

std::string Show(const Result& r) {
    return "exit " + std::to_string(r.code) + "\n" + r.out + r.err;
}

// The whole of a gzip file (zlib reads it), or "<missing>".
std::string ReadGzip(const fs::path& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return "<missing>";
    std::string text;
    char buffer[8192];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    gzclose(file);
    return text;
}

// Every file and link below `root`, as relative paths, sorted.
std::vector<std::string> FilesBelow(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// What the install rules put below the prefix for each package, and the mode of each file:
// "drevantod" (the service and the command-line tools) and "drevanto" (the window program).
std::map<std::string, fs::perms> ComponentFiles(const std::string& component) {
    const fs::perms program = fs::perms(0755);
    const fs::perms text = fs::perms(0644);
    std::map<std::string, fs::perms> files;
    if (component == "drevantod") {
        files = {
            {"bin/drevantod", program},
            {"bin/drevanto-replay", program},
            {"bin/drevanto-feedsim", program},
            {"lib/systemd/system/drevantod.service", text},
            {"etc/default/drevantod", text},
            {"share/doc/drevantod/copyright", text},
            {"share/doc/drevantod/changelog.gz", text},
            {"share/doc/drevantod/examples/kelvadrome.ini", text},
            {"share/man/man1/drevantod.1.gz", text},
            {"share/man/man1/drevanto-replay.1.gz", text},
            {"share/man/man1/drevanto-feedsim.1.gz", text},
        };
    } else if (DREVANTO_PACKAGING_GUI) {
        files = {
            {"bin/drevanto", program},
            {"share/doc/drevanto/copyright", text},
            {"share/doc/drevanto/changelog.gz", text},
            {"share/man/man1/drevanto.1.gz", text},
            {"share/applications/drevanto.desktop", text},
            {"share/icons/hicolor/scalable/apps/drevanto.svg", text},
        };
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const std::string s = std::to_string(size);
            files.emplace("share/icons/hicolor/" + s + "x" + s + "/apps/drevanto.png", text);
        }
    }
    return files;
}

std::map<std::string, fs::perms> ExpectedFiles() {
    std::map<std::string, fs::perms> files = ComponentFiles("drevantod");
    files.merge(ComponentFiles("drevanto"));
    return files;
}

// One install of the build into a scratch prefix, shared by the tests of one run.
class InstalledTree : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchFolder();
        prefix_ = scratch_->File("prefix");
        install_ = new Result(
            RunCommand({DREVANTO_PACKAGING_CMAKE, "--install", kBuildDir, "--prefix", prefix_}));
    }
    static void TearDownTestSuite() {
        delete install_;
        delete scratch_;
    }
    void SetUp() override { ASSERT_EQ(install_->code, 0) << Show(*install_); }

    static fs::path Prefix() { return prefix_; }
    static const Result& Install() { return *install_; }
    static std::string Scratch(const std::string& name) { return scratch_->File(name); }

  private:
    static inline ScratchFolder* scratch_ = nullptr;
    static inline std::string prefix_;
    static inline Result* install_ = nullptr;
};

TEST_F(InstalledTree, EveryFileLandsBelowThePrefixWithItsMode) {
    const std::map<std::string, fs::perms> expected = ExpectedFiles();
    std::vector<std::string> names;
    for (const auto& [name, mode] : expected) names.push_back(name);
    EXPECT_EQ(FilesBelow(Prefix()), names);
    for (const auto& [name, mode] : expected) {
        const fs::perms actual = fs::status(Prefix() / name).permissions();
        EXPECT_EQ(static_cast<int>(actual & fs::perms::all), static_cast<int>(mode)) << name;
    }
    // The install names every file it writes; none may lie outside the prefix (an absolute
    // destination such as /etc would be written there, not below the prefix).
    std::istringstream lines(Install().out);
    int reported = 0;
    for (std::string line; std::getline(lines, line);) {
        for (const char* lead : {"-- Installing: ", "-- Up-to-date: "}) {
            if (line.rfind(lead, 0) != 0) continue;
            ++reported;
            EXPECT_EQ(line.rfind(Prefix().string() + "/", std::string(lead).size()),
                      std::string(lead).size())
                << line;
        }
    }
    EXPECT_EQ(reported, static_cast<int>(expected.size())) << Install().out;
}

TEST_F(InstalledTree, UnitNamesTheInstalledServiceAndPassesSystemdVerify) {
    const fs::path unit = Prefix() / "lib/systemd/system/drevantod.service";
    const std::string text = ReadBytes(unit.string());
    EXPECT_NE(
        text.find("\nExecStart=" + (Prefix() / "bin/drevantod").string() + " $DREVANTOD_OPTS\n"),
        std::string::npos)
        << text;
    for (const char* line :
         {"Type=notify", "WatchdogSec=30", "DynamicUser=yes", "StateDirectory=drevanto",
          "Restart=on-failure", "ProtectSystem=strict", "ProtectHome=yes", "NoNewPrivileges=yes",
          "PrivateTmp=yes", "EnvironmentFile=-/etc/default/drevantod",
          "WantedBy=multi-user.target"}) {
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    }
    // /etc/default/drevantod (below the prefix here) sets the variable the unit passes on.
    const std::string example = ReadBytes((Prefix() / "etc/default/drevantod").string());
    EXPECT_NE(example.find("\nDREVANTOD_OPTS=\""), std::string::npos) << example;

    // systemd-analyze looks up the Documentation= page with man: the installed one.
    const Result verify = RunCommand({"systemd-analyze", "verify", unit.string()},
                                     {{"MANPATH", (Prefix() / "share/man").string()}});
    EXPECT_EQ(verify.code, 0) << Show(verify);
    EXPECT_EQ(verify.out + verify.err, "") << Show(verify);
}

TEST_F(InstalledTree, DesktopEntryPassesDesktopFileValidate) {
    if (!DREVANTO_PACKAGING_GUI) GTEST_SKIP() << "built without the window program";
    const fs::path entry = Prefix() / "share/applications/drevanto.desktop";
    const Result validate = RunCommand({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validate.code, 0) << Show(validate);
    EXPECT_EQ(validate.out + validate.err, "") << Show(validate);
    // The entry starts the installed program and shows the installed icon.
    const std::string text = ReadBytes(entry.string());
    EXPECT_NE(text.find("\nExec=drevanto\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=drevanto\n"), std::string::npos) << text;
}

// Width and height from a PNG file's header chunk, or nothing when it is no PNG.
std::optional<std::pair<int, int>> PngSize(const fs::path& path) {
    const std::string bytes = ReadBytes(path.string());
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return std::nullopt;
    }
    auto big = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return std::pair{big(16), big(20)};
}

TEST_F(InstalledTree, EachIconSizeHoldsAPictureOfThatSize) {
    if (!DREVANTO_PACKAGING_GUI) GTEST_SKIP() << "built without the window program";
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string s = std::to_string(size);
        const fs::path png =
            Prefix() / ("share/icons/hicolor/" + s + "x" + s + "/apps/drevanto.png");
        EXPECT_EQ(PngSize(png), (std::pair{size, size})) << png;
    }
    const std::string svg =
        ReadBytes((Prefix() / "share/icons/hicolor/scalable/apps/drevanto.svg").string());
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos) << svg;
}

// A gzip file made as Debian wants it: no original name stored, no time stamp.
void ExpectDebianGzip(const fs::path& path) {
    const std::string head = ReadBytes(path.string()).substr(0, 10);
    ASSERT_EQ(head.size(), 10u) << path;
    EXPECT_EQ(head.substr(0, 2), "\x1f\x8b") << path;
    EXPECT_EQ(head[3] & 0x08, 0) << path << ": the original file name is stored";
    EXPECT_EQ(head.substr(4, 4), std::string(4, '\0')) << path << ": a time stamp is stored";
    EXPECT_EQ(static_cast<unsigned char>(head[8]), 2u) << path << ": not compressed at -9";
}

TEST_F(InstalledTree, ManualPagesTellEveryOptionOfTheirProgramAndRenderWithoutWarnings) {
    // help2man writes each option of --help as a roff line "\fB\-\-name\fR ...".
    for (const std::string program : {"drevantod", "drevanto-replay", "drevanto-feedsim"}) {
        SCOPED_TRACE(program);
        const fs::path page = Prefix() / ("share/man/man1/" + program + ".1.gz");
        ExpectDebianGzip(page);
        const std::string roff = ReadGzip(page);
        EXPECT_NE(roff.find(".SH NAME\n" + program + " \\- "), std::string::npos) << roff;

        const Result help = RunCommand({(Prefix() / "bin" / program).string(), "--help"});
        ASSERT_EQ(help.code, 0) << Show(help);
        std::istringstream lines(help.out);
        int options = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  --", 0) != 0) continue;
            const std::string option = line.substr(4, line.find(' ', 4) - 4);
            ++options;
            std::string escaped = "\\-\\-";
            for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(roff.find("\\fB" + escaped + "\\fR"), std::string::npos) << option;
        }
        EXPECT_GE(options, 2) << help.out;
        const Result version = RunCommand({(Prefix() / "bin" / program).string(), "--version"});
        EXPECT_EQ(version.code, 0) << Show(version);
        EXPECT_EQ(version.out, program + " (Drevanto) " + kVersion + "\n");
        EXPECT_NE(roff.find("\"Drevanto " + kVersion + "\""), std::string::npos) << roff;
    }

    std::vector<std::string> pages{"drevantod", "drevanto-replay", "drevanto-feedsim"};
    if (DREVANTO_PACKAGING_GUI) {
        const fs::path page = Prefix() / "share/man/man1/drevanto.1.gz";
        ExpectDebianGzip(page);
        const std::string roff = ReadGzip(page);
        EXPECT_NE(roff.find(".TH DREVANTO 1 "), std::string::npos) << roff;
        EXPECT_NE(roff.find("\"Drevanto " + kVersion + "\""), std::string::npos) << roff;
        EXPECT_EQ(roff.find('@'), std::string::npos) << "a placeholder is left:\n" << roff;
        pages.push_back("drevanto");
    }
    // man finds each page in the installed tree and groff has nothing to warn about.
    for (const std::string& name : pages) {
        const Result man =
            RunCommand({"man", "--warnings", name}, {{"MANPATH", (Prefix() / "share/man").string()},
                                                     {"MANWIDTH", "80"},
                                                     {"LC_ALL", "C.UTF-8"},
                                                     {"MANPAGER", "cat"}});
        EXPECT_EQ(man.code, 0) << name << "\n" << Show(man);
        EXPECT_EQ(man.err, "") << name;
        EXPECT_NE(man.out.find("NAME"), std::string::npos) << name << "\n" << man.out;
    }
    for (const char* package : {"drevantod", "drevanto"}) {
        const fs::path changelog = Prefix() / "share/doc" / package / "changelog.gz";
        if (!fs::exists(changelog) && std::string(package) == "drevanto") continue;  // no GUI
        ExpectDebianGzip(changelog);
        EXPECT_EQ(
            ReadGzip(changelog).rfind("drevanto (" + kVersion + ") unstable; urgency=medium\n", 0),
            0u);
    }
}

// A port nobody listens on now (the kernel picks it; it stays free for the moment after).
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// GET `target` from 127.0.0.1:port; the whole answer, empty when nobody answers.
std::string HttpGet(int port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (Clock::now() < deadline) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0) continue;
                char buffer[8192];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                answer.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    return answer;
}

TEST_F(InstalledTree, InstalledServiceServesTheInstalledSimulatorsFeedAndStopsOnSigterm) {
    const std::string bin = (Prefix() / "bin").string();
    const std::string sample = kSourceDir + "/data/sample-feed.sbs";
    std::string home = ReadBytes(kSourceDir + "/data/sample-home.txt");
    home.erase(home.find_last_not_of("\r\n") + 1);

    Child feed({bin + "/drevanto-feedsim", "--port", "0", "--loop", sample});
    ASSERT_TRUE(feed.WaitForError("listening on 127.0.0.1:", std::chrono::seconds(10)))
        << feed.Err();
    const std::string& log = feed.Err();
    const int feedPort = std::atoi(log.c_str() + log.find("listening on 127.0.0.1:") + 23);
    ASSERT_GT(feedPort, 0) << log;

    const int httpPort = FreePort();
    Child service({bin + "/drevantod", "--data-dir", Scratch("data"), "--feed",
                   "127.0.0.1:" + std::to_string(feedPort), "--home", home, "--http-port",
                   std::to_string(httpPort)});
    // The first aircraft of the sample feed shows up in the web list once the feed flows.
    std::string answer;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && answer.find("45BC52") == std::string::npos) {
        if (service.Wait(std::chrono::seconds(0))) break;  // ended early: shown below
        answer = HttpGet(httpPort, "/");
        if (answer.find("45BC52") == std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // next look
        }
    }
    EXPECT_EQ(answer.rfind("HTTP/1.", 0), 0u) << answer << "\n" << service.Err();
    EXPECT_NE(answer.find(" 200 "), std::string::npos) << answer;
    EXPECT_NE(answer.find("45BC52"), std::string::npos) << answer << "\n" << service.Err();

    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(std::chrono::seconds(60)), 0) << service.Err();
}

// The files of an unpacked package, as paths below its root, sorted.
std::vector<std::string> PackageFiles(const std::string& component) {
    std::vector<std::string> names;
    for (const auto& [file, mode] : ComponentFiles(component)) {
        names.push_back(file.rfind("etc/", 0) == 0 ? file : "usr/" + file);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DebianPackage, CpackBuildsTheServiceAndTheWindowPackagesThatLintianAccepts) {
    ScratchFolder scratch;
    const Result cpack = RunCommand({DREVANTO_PACKAGING_CPACK, "-G", "DEB", "--config",
                                     kBuildDir + "/CPackConfig.cmake", "-B", scratch.File("out")});
    ASSERT_EQ(cpack.code, 0) << Show(cpack);

    const Result arch = RunCommand({"dpkg", "--print-architecture"});
    ASSERT_EQ(arch.code, 0) << Show(arch);
    const std::string suffix =
        "_" + kVersion + "_" + arch.out.substr(0, arch.out.find('\n')) + ".deb";
    std::vector<std::string> packages{"drevantod"};
    if (DREVANTO_PACKAGING_GUI) packages.push_back("drevanto");
    std::vector<std::string> expectedDebs;
    for (const std::string& p : packages) expectedDebs.push_back(p + suffix);
    std::sort(expectedDebs.begin(), expectedDebs.end());
    std::vector<std::string> debs;
    for (const auto& entry : fs::directory_iterator(scratch.File("out"))) {
        if (entry.path().extension() == ".deb") debs.push_back(entry.path().filename().string());
    }
    std::sort(debs.begin(), debs.end());
    ASSERT_EQ(debs, expectedDebs);

    std::set<std::string> seen;
    for (const std::string& package : packages) {
        SCOPED_TRACE(package);
        const std::string deb = scratch.File("out") + "/" + package + suffix;
        const std::map<std::string, std::string> fields{{"Package", package},
                                                        {"Version", kVersion},
                                                        {"Section", "hamradio"},
                                                        {"Priority", "optional"}};
        for (const auto& [field, value] : fields) {
            const Result r = RunCommand({"dpkg-deb", "--field", deb, field});
            EXPECT_EQ(r.out, value + "\n") << field << "\n" << Show(r);
        }
        const Result description = RunCommand({"dpkg-deb", "--field", deb, "Description"});
        EXPECT_GT(std::count(description.out.begin(), description.out.end(), '\n'), 3)
            << description.out;

        // Dependencies: the service package pulls in no graphical library.
        const Result depends = RunCommand({"dpkg-deb", "--field", deb, "Depends"});
        const std::string list = " " + depends.out;
        std::vector<std::string> wanted{"libc6 ", "libqt6core6 "};
        if (package == "drevantod") {
            wanted.insert(wanted.end(), {"libqt6network6 ", "libmicrohttpd12 "});
            for (const char* graphical :
                 {"libqt6gui", "libqt6widgets", "libx11", "libxcb", "libgl1", "libegl", "libopengl",
                  "libglx", "libwayland"}) {
                EXPECT_EQ(list.find(std::string(" ") + graphical), std::string::npos)
                    << graphical << "\n"
                    << depends.out;
            }
        } else {
            wanted.push_back("libqt6widgets6 ");
        }
        for (const std::string& library : wanted) {
            EXPECT_NE(list.find(" " + library), std::string::npos) << library << "\n"
                                                                   << depends.out;
        }

        // The files, below /usr (the options file in /etc), each in one package only.
        const fs::path root = scratch.File("root-" + package);
        const Result extract = RunCommand({"dpkg-deb", "-x", deb, root.string()});
        ASSERT_EQ(extract.code, 0) << Show(extract);
        const std::vector<std::string> files = FilesBelow(root);
        EXPECT_EQ(files, PackageFiles(package));
        for (const std::string& file : files) EXPECT_TRUE(seen.insert(file).second) << file;

        const Result control =
            RunCommand({"dpkg-deb", "--control", deb, scratch.File("control-" + package)});
        ASSERT_EQ(control.code, 0) << Show(control);
        if (package == "drevantod") {
            EXPECT_NE(ReadBytes((root / "usr/lib/systemd/system/drevantod.service").string())
                          .find("\nExecStart=/usr/bin/drevantod $DREVANTOD_OPTS\n"),
                      std::string::npos);
            // The options file is the operator's: an upgrade keeps the edited one.
            EXPECT_EQ(ReadBytes(scratch.File("control-" + package) + "/conffiles"),
                      "/etc/default/drevantod\n");
            // Every option is described in the options file, commented out.
            const std::string options = ReadBytes((root / "etc/default/drevantod").string());
            for (const char* option : {"--feed", "--home", "--http-port", "--http-address",
                                       "--save-every", "--outlines-dir", "--reject-implausible",
                                       "--theoretical", "--tiles", "--data-dir", "--clock-rate"}) {
                EXPECT_NE(options.find(std::string("#   ") + option), std::string::npos) << option;
            }
            EXPECT_NE(options.find("\nDREVANTOD_OPTS=\"\"\n"), std::string::npos) << options;
            // The maintainer scripts are there, executable and parse as shell scripts.
            for (const char* script : {"postinst", "prerm", "postrm"}) {
                const fs::path path = fs::path(scratch.File("control-" + package)) / script;
                EXPECT_EQ(static_cast<int>(fs::status(path).permissions() & fs::perms::all), 0755)
                    << script;
                const Result parse = RunCommand({"sh", "-n", path.string()});
                EXPECT_EQ(parse.code, 0) << script << "\n" << Show(parse);
            }
        }

        // Stripped, hardened programs; the service's links no graphical library either.
        for (const std::string& file : files) {
            if (file.rfind("usr/bin/", 0) != 0) continue;
            const std::string program = (root / file).string();
            const Result sections = RunCommand({"readelf", "--section-headers", "--wide", program});
            EXPECT_EQ(sections.code, 0) << Show(sections);
            EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos)
                << file << " is not stripped";
            EXPECT_EQ(sections.out.find(".symtab"), std::string::npos)
                << file << " is not stripped";
            const Result hardening = RunCommand({"hardening-check", program});
            EXPECT_EQ(hardening.code, 0) << Show(hardening);
            if (package == "drevantod") {
                const Result needed = RunCommand({"readelf", "--dynamic", program});
                EXPECT_EQ(needed.out.find("Qt6Gui"), std::string::npos) << needed.out;
                EXPECT_EQ(needed.out.find("Qt6Widgets"), std::string::npos) << needed.out;
            }
        }

        // lintian: no error and no warning.
        const Result lintian = RunCommand({"lintian", "--fail-on", "error,warning", deb});
        EXPECT_EQ(lintian.code, 0) << Show(lintian);
        EXPECT_EQ(lintian.out.find("\nE: "), std::string::npos) << lintian.out;
        EXPECT_EQ(lintian.out.find("\nW: "), std::string::npos) << lintian.out;
        EXPECT_NE(lintian.out.rfind("E: ", 0), 0u) << lintian.out;
        EXPECT_NE(lintian.out.rfind("W: ", 0), 0u) << lintian.out;
    }
}

// A checkout copied together with its build folder: `make package` there must not build and
// package the tree the folder was configured for, and says why.
TEST(MakePackage, RefusesABuildFolderConfiguredForAnotherSourceTree) {
    ScratchFolder scratch;
    const fs::path copy = scratch.File("copy");
    fs::create_directories(copy / "scripts");
    fs::create_directories(copy / "build");
    for (const char* file :
         {"Makefile", "scripts/package.sh", "scripts/check-build-dir.sh", "scripts/setup.sh"}) {
        fs::copy_file(fs::path(kSourceDir) / file, copy / file);
    }
    std::FILE* cache = std::fopen((copy / "build/CMakeCache.txt").c_str(), "w");
    ASSERT_NE(cache, nullptr);
    std::fprintf(cache, "CMAKE_HOME_DIRECTORY:INTERNAL=%s\n", kSourceDir.c_str());
    std::fclose(cache);

    const Result make =
        RunCommand({"make", "--no-print-directory", "-C", copy.string(), "package"});
    EXPECT_NE(make.code, 0) << Show(make);
    EXPECT_NE(
        make.err.find("is configured for the source tree " + kSourceDir + ", not for this one"),
        std::string::npos)
        << Show(make);
    EXPECT_NE(make.err.find("rm -rf build"), std::string::npos) << Show(make);
    // Nothing was packaged, here or in the other tree's folder.
    EXPECT_EQ(FilesBelow(copy / "build"), std::vector<std::string>{"CMakeCache.txt"});

    // The same folder configured for this tree is taken (the check passes).
    cache = std::fopen((copy / "build/CMakeCache.txt").c_str(), "w");
    ASSERT_NE(cache, nullptr);
    std::fprintf(cache, "CMAKE_HOME_DIRECTORY:INTERNAL=%s\n", copy.c_str());
    std::fclose(cache);
    const Result check = RunCommand({(copy / "scripts/check-build-dir.sh").string(), "default"});
    EXPECT_EQ(check.code, 0) << Show(check);
}

}  // namespace
