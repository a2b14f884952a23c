// SPDX-License-Identifier: GPL-3.0-or-later
// drevanto-feedsim: a small port-30003 feed server for demos and end-to-end tests (--help
// tells the options; the manual page is made from that text).
//
//   drevanto-feedsim [--port N] [--bind ADDR] [--loop] [--rate LINES_PER_S] [--telnet] FILE...
//   drevanto-feedsim [--port N] [--bind ADDR] [--rate LINES_PER_S] [--telnet]
//                    --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME]
//   drevanto-feedsim --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME] --print N
//
// Every client that connects gets the whole feed from its start, on a thread of its own:
// recorded files (plain or gzip) line by line, once or over and over, or live synthetic
// traffic. Every line goes out with CR LF whatever the file had. Without --rate, recorded
// lines go as fast as the client reads and synthetic traffic runs in real time. After the last
// line the connection stays open until the client closes it. --port 0 picks a free port; the
// port in use is always reported on stderr as "listening on ADDR:PORT".

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Number.h"
#include "SyntheticTraffic.h"

namespace drevanto::feedsim {
namespace {

struct Options {
    int port = 30003;
    std::string bind = "127.0.0.1";
    bool loop = false;
    double rate = 0.0;  // lines per second; 0 = unpaced
    bool telnet = false;
    bool synthetic = false;
    std::optional<SyntheticOptions> home;
    int aircraft = 300;
    std::optional<double> start;
    long long print = -1;
    std::vector<std::string> files;
};

// stderr is shared by the client threads; one line at a time.
class Log {
  public:
    void Line(const std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(stderr, "drevanto-feedsim: %s\n", text.c_str());
        std::fflush(stderr);
    }

  private:
    std::mutex mutex_;
};

constexpr const char* kUsage =
    "usage: drevanto-feedsim [--port N] [--bind ADDR] [--loop] [--rate LINES_PER_S] [--telnet]"
    " FILE...\n"
    "       drevanto-feedsim [--port N] [--bind ADDR] [--rate LINES_PER_S] [--telnet]"
    " --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME]\n"
    "       drevanto-feedsim --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME]"
    " --print LINES\n";

// The help text is also the source of the manual page (help2man reads it), so it keeps
// help2man's layout: a "Usage:" paragraph, option lines indented by two blanks with the
// description from column 24, and plain paragraphs after them.
constexpr const char* kHelp =
    "Usage: drevanto-feedsim [OPTION]... FILE...\n"
    "  or:  drevanto-feedsim [OPTION]... --synthetic --home LAT,LON\n"
    "  or:  drevanto-feedsim --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME]"
    " --print LINES\n"
    "Serve a port-30003 feed to every client that connects: recorded files (plain or\n"
    "gzip) line by line, or live synthetic traffic around a home position.\n"
    "\n"
    "Options:\n"
    "  --port N              listen on port N (default 30003; 0 picks a free port)\n"
    "  --bind ADDR           listen on the IPv4 address ADDR (default 127.0.0.1)\n"
    "  --loop                start the files over after their last line\n"
    "  --rate LINES_PER_S    send at most this many lines per second (default: recorded\n"
    "                        lines as fast as the client reads them, synthetic traffic\n"
    "                        in real time)\n"
    "  --telnet              open each connection with telnet negotiation (asks for the\n"
    "                        terminal type and logs the answer)\n"
    "  --synthetic           serve synthetic traffic instead of files\n"
    "  --home LAT,LON        the receiver position the synthetic traffic flies around\n"
    "                        (decimal degrees, latitude -89 to 89)\n"
    "  --aircraft N          number of synthetic aircraft, 1 to 5000 (default 300)\n"
    "  --start UNIX_TIME     time of the first synthetic line in seconds since 1970\n"
    "                        (default: now when serving, 0 with --print)\n"
    "  --print LINES         write LINES synthetic lines to standard output and exit\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Every client gets the whole feed from its start, on a thread of its own. Every\n"
    "line goes out ended by CR LF, whatever the file had. After the last line the\n"
    "connection stays open until the client closes it. The port in use is reported on\n"
    "standard error as \"listening on ADDR:PORT\". The same synthetic options always give\n"
    "the same traffic.\n"
    "\n"
    "Exit status: 0 after --help, --version or --print; 1 when a file cannot be read or\n"
    "the port cannot be opened; 2 for a bad option.\n";

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "drevanto-feedsim: %s\n%sTry 'drevanto-feedsim --help' for more.\n",
                 problem.c_str(), kUsage);
    std::exit(2);
}

[[noreturn]] void Help() {
    std::fputs(kHelp, stdout);
    std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

[[noreturn]] void Version() {
    std::printf("drevanto-feedsim (Drevanto) %s\n", DREVANTO_VERSION);
    std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

std::string RangeText(double lo, double hi) {
    auto text = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') {
            s.pop_back();
        }
        return s;
    };
    return text(lo) + " to " + text(hi);
}

// A decimal number within [lo, hi], or the usage message naming the option.
double DecimalArg(const std::string& name, const std::string& text, double lo, double hi) {
    const std::optional<double> value = ScanDecimal(text, '.');
    if (!value || !(*value >= lo && *value <= hi)) {
        Usage(name + " wants a number from " + RangeText(lo, hi) + ", not '" + text + "'");
    }
    return *value;
}

// A whole number within [lo, hi], or the usage message naming the option.
std::int64_t WholeArg(const std::string& name, const std::string& text, std::int64_t lo,
                      std::int64_t hi) {
    const std::optional<std::int64_t> value = ParseWholeNumber64(text);
    if (!value || *value < lo || *value > hi) {
        Usage(name + " wants a whole number from " + std::to_string(lo) + " to " +
              std::to_string(hi) + ", not '" + text + "'");
    }
    return *value;
}

Options ParseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--port") {
            o.port = static_cast<int>(WholeArg(arg, value(), 0, 65535));
        } else if (arg == "--bind") {
            o.bind = value();
        } else if (arg == "--loop") {
            o.loop = true;
        } else if (arg == "--rate") {
            o.rate = DecimalArg(arg, value(), 0.001, 1e9);
        } else if (arg == "--telnet") {
            o.telnet = true;
        } else if (arg == "--synthetic") {
            o.synthetic = true;
        } else if (arg == "--home") {
            const std::string text = value();
            const auto comma = text.find(',');
            if (comma == std::string::npos) {
                Usage("--home wants LAT,LON, not '" + text + "'");
            }
            SyntheticOptions home;
            home.homeLatitude = DecimalArg("--home latitude", text.substr(0, comma), -89, 89);
            home.homeLongitude = DecimalArg("--home longitude", text.substr(comma + 1), -180, 180);
            o.home = home;
        } else if (arg == "--aircraft") {
            o.aircraft = static_cast<int>(WholeArg(arg, value(), 1, 5000));
        } else if (arg == "--start") {
            o.start = DecimalArg(arg, value(), 0, 1e11);
        } else if (arg == "--print") {
            o.print = WholeArg(arg, value(), 0, 1000000000000);
        } else if (arg == "--help" || arg == "-h") {
            Help();
        } else if (arg == "--version") {
            Version();
        } else if (arg.size() > 1 && arg[0] == '-') {
            Usage("unknown option " + arg);
        } else {
            o.files.push_back(arg);
        }
    }
    if (o.synthetic) {
        if (!o.home) {
            Usage("--synthetic needs --home LAT,LON");
        }
        if (!o.files.empty()) {
            Usage("give either files or --synthetic, not both");
        }
        if (o.loop) {
            Usage("--loop is for files; synthetic traffic never ends");
        }
    } else {
        if (o.files.empty()) {
            Usage("no feed: give recorded files or --synthetic --home LAT,LON");
        }
        if (o.print >= 0) {
            Usage("--print is for --synthetic");
        }
    }
    return o;
}

// The lines of a recorded file, plain or gzip (zlib reads both), without their line ends. CR
// LF, LF and a lone CR all end a line; empty lines are left out.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno != 0 ? errno : ENOENT);
        return false;
    }
    std::unique_ptr<gzFile_s, int (*)(gzFile)> closer(file, gzclose);
    std::string current;
    char buffer[65536];
    for (;;) {
        const int n = gzread(file, buffer, sizeof buffer);
        if (n < 0) {
            int code = 0;
            const char* message = gzerror(file, &code);
            error = code == Z_ERRNO ? std::strerror(errno) : message;
            return false;
        }
        if (n == 0) {
            // A gzip stream cut short ends reading with Z_BUF_ERROR rather than a failed read.
            int code = Z_OK;
            const char* message = gzerror(file, &code);
            if (code != Z_OK && code != Z_STREAM_END) {
                error = message;
                return false;
            }
            break;
        }
        for (int i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n' || c == '\r') {
                if (!current.empty()) {
                    lines.push_back(std::move(current));
                    current.clear();
                }
            } else {
                current.push_back(c);
            }
        }
    }
    if (!current.empty()) {
        lines.push_back(std::move(current));
    }
    return true;
}

// Sends all of `data`; false when the client has gone.
bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// What a client sends: discarded, except that the telnet answers are logged. Returns false
// when the client has closed the connection. Waits up to `timeoutMs` for input.
class ClientInput {
  public:
    ClientInput(int fd, int number, bool telnet, Log& log)
        : fd_(fd), number_(number), telnet_(telnet), log_(log) {}

    bool Poll(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready <= 0) {
            return true;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            return false;
        }
        if (n > 0 && telnet_) {
            pending_.append(buffer, static_cast<std::size_t>(n));
            LogTelnet();
        }
        return true;
    }

  private:
    // Logs WILL/WONT/DO/DONT and the terminal type of IAC SB TTYPE IS ... IAC SE.
    void LogTelnet() {
        static const char* const kVerbs[] = {"WILL", "WONT", "DO", "DONT"};
        std::size_t i = 0;
        while (i < pending_.size()) {
            if (static_cast<unsigned char>(pending_[i]) != 255) {
                ++i;
                continue;
            }
            if (i + 2 >= pending_.size()) {
                break;
            }
            const auto cmd = static_cast<unsigned char>(pending_[i + 1]);
            if (cmd >= 251 && cmd <= 254) {
                log_.Line("client " + std::to_string(number_) + " telnet " + kVerbs[cmd - 251] +
                          " " + std::to_string(static_cast<unsigned char>(pending_[i + 2])));
                i += 3;
            } else if (cmd == 250) {
                const std::size_t end = pending_.find("\xff\xf0", i + 2);
                if (end == std::string::npos) {
                    break;
                }
                const std::string sub = pending_.substr(i + 2, end - i - 2);
                if (sub.size() >= 2 && sub[0] == 24 && sub[1] == 0) {
                    log_.Line("client " + std::to_string(number_) + " terminal type \"" +
                              sub.substr(2) + "\"");
                }
                i = end + 2;
            } else {
                i += 2;
            }
        }
        pending_.erase(0, i);
        if (pending_.size() > 4096) {
            pending_.clear();  // not telnet after all
        }
    }

    int fd_;
    int number_;
    bool telnet_;
    Log& log_;
    std::string pending_;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void ServeClient(int fd, int number, const Options& options, const std::vector<std::string>& lines,
                 Log& log) {
    ClientInput input(fd, number, options.telnet, log);
    auto finish = [&](const char* why) {
        ::close(fd);
        log.Line("client " + std::to_string(number) + " " + why);
    };
    if (options.telnet) {
        // IAC DO TTYPE, IAC SB TTYPE SEND IAC SE
        if (!SendAll(fd, std::string("\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0", 9))) {
            return finish("gone");
        }
    }

    const Clock::time_point start = Clock::now();
    long long sent = 0;  // lines
    std::string batch;
    constexpr std::size_t kBatchBytes = 32 * 1024;

    std::unique_ptr<SyntheticTraffic> traffic;
    if (options.synthetic) {
        SyntheticOptions synthetic = *options.home;
        synthetic.aircraft = options.aircraft;
        synthetic.startUnixTime =
            options.start
                ? *options.start
                : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                      .count();
        traffic = std::make_unique<SyntheticTraffic>(synthetic);
    }
    std::size_t next = 0;  // next recorded line
    std::string tick;      // synthetic lines not sent yet
    std::size_t tickPos = 0;

    for (;;) {
        // How many lines may go now.
        long long allowed = 1LL << 40;
        if (options.rate > 0) {
            allowed = static_cast<long long>(options.rate * SecondsSince(start)) + 1 - sent;
        }
        batch.clear();
        bool exhausted = false;
        while (allowed > 0 && batch.size() < kBatchBytes) {
            if (traffic) {
                if (tickPos >= tick.size()) {
                    if (options.rate <= 0 && traffic->Elapsed() > SecondsSince(start)) {
                        break;  // real time: this tick is not due yet
                    }
                    tick.clear();
                    tickPos = 0;
                    traffic->NextTick(tick);
                    continue;
                }
                const std::size_t end = tick.find('\n', tickPos) + 1;
                batch.append(tick, tickPos, end - tickPos);
                tickPos = end;
            } else {
                if (next >= lines.size()) {
                    if (!options.loop) {
                        exhausted = true;
                        break;
                    }
                    next = 0;
                }
                batch += lines[next++];
                batch += "\r\n";
            }
            --allowed;
            ++sent;
        }
        if (!batch.empty() && !SendAll(fd, batch)) {
            return finish("gone");
        }
        if (exhausted) {
            log.Line("client " + std::to_string(number) + " has every line; connection kept open");
            while (input.Poll(1000)) {
            }
            return finish("closed");
        }
        // Look at the client's input; wait a little when nothing may go yet.
        const bool idle = batch.empty();
        if (!input.Poll(idle ? 5 : 0)) {
            return finish("closed");
        }
    }
}

int Serve(const Options& options, const std::vector<std::string>& lines) {
    Log log;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options.port));
    if (::inet_pton(AF_INET, options.bind.c_str(), &address.sin_addr) != 1) {
        std::fprintf(stderr, "drevanto-feedsim: '%s' is not an IPv4 address\n",
                     options.bind.c_str());
        return 2;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::fprintf(stderr, "drevanto-feedsim: socket: %s\n", std::strerror(errno));
        return 1;
    }
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        std::fprintf(stderr, "drevanto-feedsim: cannot listen on %s:%d: %s%s\n",
                     options.bind.c_str(), options.port, std::strerror(error),
                     error == EADDRINUSE ? " (is another feed server running?)" : "");
        ::close(listener);
        return 1;
    }
    if (::listen(listener, 16) != 0) {
        std::fprintf(stderr, "drevanto-feedsim: listen: %s\n", std::strerror(errno));
        ::close(listener);
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    log.Line("listening on " + options.bind + ":" + std::to_string(ntohs(address.sin_port)) +
             (options.synthetic ? " (synthetic, " + std::to_string(options.aircraft) + " aircraft)"
                                : " (" + std::to_string(lines.size()) + " lines" +
                                      (options.loop ? ", looped)" : ")")));

    int clients = 0;
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int fd =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
                if (errno == EMFILE || errno == ENFILE) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                continue;
            }
            // Client threads may still be running and hold references into this frame;
            // leave without unwinding it.
            std::fprintf(stderr, "drevanto-feedsim: accept: %s\n", std::strerror(errno));
            std::fflush(stderr);
            std::_Exit(1);
        }
        const int number = ++clients;
        char text[INET_ADDRSTRLEN] = "?";
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        log.Line("client " + std::to_string(number) + " connected from " + text + ":" +
                 std::to_string(ntohs(peer.sin_port)));
        // The options, the lines and the log live until the process ends (this loop never
        // returns while clients are served), so the threads may hold references to them.
        std::thread(ServeClient, fd, number, std::cref(options), std::cref(lines), std::ref(log))
            .detach();
    }
}

int Print(const Options& options) {
    SyntheticOptions synthetic = *options.home;
    synthetic.aircraft = options.aircraft;
    synthetic.startUnixTime = options.start.value_or(0.0);
    SyntheticTraffic traffic(synthetic);
    std::string tick;
    long long left = options.print;
    while (left > 0) {
        tick.clear();
        traffic.NextTick(tick);
        std::size_t pos = 0;
        while (left > 0 && pos < tick.size()) {
            const std::size_t end = tick.find('\n', pos) + 1;
            std::fwrite(tick.data() + pos, 1, end - pos, stdout);
            pos = end;
            --left;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace drevanto::feedsim

int main(int argc, char** argv) {
    using namespace drevanto::feedsim;
    const Options options = ParseArgs(argc, argv);
    if (options.print >= 0) {
        return Print(options);
    }
    std::vector<std::string> lines;
    for (const std::string& path : options.files) {
        std::string error;
        if (!ReadLines(path, lines, error)) {
            std::fprintf(stderr, "drevanto-feedsim: cannot read %s: %s\n", path.c_str(),
                         error.c_str());
            return 1;
        }
    }
    if (!options.synthetic && lines.empty()) {
        std::fprintf(stderr, "drevanto-feedsim: the files hold no lines\n");
        return 1;
    }
    return Serve(options, lines);
}
