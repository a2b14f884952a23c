// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Child processes for the end-to-end tests: started with posix_spawn and an environment of
// their own, stdout and stderr into a log file, ended by the destructor (SIGTERM, then SIGKILL
// if they do not go). Also: running a command to completion for its output, polling for a
// condition, a plain HTTP GET on loopback.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Emulator.h"

extern char** environ;

namespace drevanto::e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The environment of this process with some variables replaced (an empty value removes one).
class Environment {
  public:
    Environment() {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const auto eq = text.find('=');
            if (eq != std::string::npos) values_[text.substr(0, eq)] = text.substr(eq + 1);
        }
    }
    void Set(const std::string& name, const std::string& value) {
        if (value.empty()) {
            values_.erase(name);
        } else {
            values_[name] = value;
        }
    }
    std::string Get(const std::string& name) const {
        const auto it = values_.find(name);
        return it == values_.end() ? std::string() : it->second;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        for (const auto& [name, value] : values_) entries.push_back(name + "=" + value);
        return entries;
    }

  private:
    std::map<std::string, std::string> values_;
};

// The null-terminated argument and environment arrays posix_spawn takes; they point into
// `argv` and into the entries kept here, so both must outlive the spawn.
struct SpawnArrays {
    SpawnArrays(const std::vector<std::string>& argv, const Environment& env)
        : entries(env.Entries()) {
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        for (auto& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    std::vector<std::string> entries;
    std::vector<char*> args;
    std::vector<char*> envp;
};

// Polls `condition` every 50 ms until it holds or `limit` has passed; true when it held.
inline bool PollUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = 20s) {
    const auto end = Clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(50ms);
    }
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The full path of a program found on PATH, empty when there is none.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }

    // Starts `argv` (argv[0] looked up on PATH unless it holds a slash) with `env`; its
    // stdout and stderr go to `log`. Descriptors without close-on-exec are inherited.
    bool Start(const std::vector<std::string>& argv, const Environment& env,
               const std::filesystem::path& log) {
        Stop();
        exitStatus_.reset();
        log_ = log;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::vector<std::string> command = drevanto::test::ThroughEmulator(argv);
        SpawnArrays arrays(command, env);
        // A process group of its own, so that a signal reaches the child only.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int result = ::posix_spawnp(&pid_, command.front().c_str(), &actions, &attributes,
                                          arrays.args.data(), arrays.envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0) pid_ = -1;
        return result == 0;
    }

    pid_t Pid() const { return pid_; }
    std::string Log() const { return ReadFile(log_); }

    // The exit status once the process has ended (128 + signal for a signal), polling up to
    // `limit`; nothing when it still runs.
    std::optional<int> WaitExit(std::chrono::milliseconds limit) {
        if (exitStatus_) return exitStatus_;
        if (pid_ < 0) return std::nullopt;
        PollUntil(
            [&] {
                int status = 0;
                const pid_t done = ::waitpid(pid_, &status, WNOHANG);
                if (done != pid_) return false;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                pid_ = -1;
                return true;
            },
            limit);
        return exitStatus_;
    }

    bool Running() { return pid_ >= 0 && !WaitExit(0ms); }

    void Stop() {
        if (pid_ < 0) return;
        ::kill(pid_, SIGTERM);
        if (!WaitExit(10s) && pid_ >= 0) {
            ::kill(pid_, SIGKILL);
            WaitExit(10s);
        }
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
    std::filesystem::path log_;
};

// Runs a command to its end and gives back its exit status and stdout (stderr is dropped).
struct CommandResult {
    int status = -1;
    std::string out;
};

inline CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& env) {
    CommandResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::vector<std::string> command = drevanto::test::ThroughEmulator(argv);
    SpawnArrays arrays(command, env);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, command.front().c_str(), &actions, nullptr,
                                       arrays.args.data(), arrays.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            result.out.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(pipeFds[0]);
    return result;
}

// One HTTP GET to 127.0.0.1:`port`; the status code, header lines and body, nothing when no
// answer came.
struct HttpAnswer {
    int code = 0;
    std::string headers;  // the lines after the status line, each ended by CR LF
    std::string body;
};

inline std::optional<HttpAnswer> HttpGet(int port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const std::string request =
        "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return std::nullopt;
    }
    std::string raw;
    char buffer[8192];
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto headerEnd = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.", 0) != 0 || headerEnd == std::string::npos) return std::nullopt;
    HttpAnswer answer;
    answer.code = std::atoi(raw.c_str() + 9);
    const auto firstLineEnd = raw.find("\r\n");
    answer.headers = raw.substr(firstLineEnd + 2, headerEnd + 2 - (firstLineEnd + 2));
    answer.body = raw.substr(headerEnd + 4);
    return answer;
}

}  // namespace drevanto::e2e
