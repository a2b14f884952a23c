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

#include <atomic>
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

#include "FeedSimOptions.h"
#include "Number.h"
#include "RangePlot.h"
#include "SyntheticTraffic.h"
#include "trigo.h"

namespace drevanto::feedsim {
namespace {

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

Options ParseArgs(int argc, char** argv) {
    const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.action) {
        case OptionsAction::ShowHelp:
            Help();
        case OptionsAction::ShowVersion:
            Version();
        case OptionsAction::Usage:
            Usage(parsed.message);
        case OptionsAction::Run:
            break;
    }
    return parsed.options;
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

// What the connections were sent, over the whole run, and the stop of a --duration run.
struct Totals {
    std::atomic<long long> lines{0};
    std::atomic<long long> positions{0};
    std::atomic<int> connections{0};
    std::atomic<int> active{0};
    std::atomic<bool> stop{false};
};

// The positions a station would enter into its range: MSG 2 and 3 lines with an altitude in a
// band and a latitude and longitude (neither 0) within the counting distance of home, measured
// with the station's own great-circle routine.
class PositionCounter {
  public:
    explicit PositionCounter(const Options& options)
        : from_(options.home ? options.home->homeLatitude : 0.0,
                options.home ? options.home->homeLongitude : 0.0),
          withinNm_(options.countWithinNm.value_or(0.0)),
          on_(options.countWithinNm.has_value()) {}

    // The counted positions among the CR LF-ended lines of `text`.
    long long Count(std::string_view text) const {
        if (!on_) return 0;
        long long n = 0;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            if (Counted(text.substr(0, end))) ++n;
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
        return n;
    }

  private:
    bool Counted(std::string_view line) const {
        if (!(line.starts_with("MSG,2,") || line.starts_with("MSG,3,"))) return false;
        std::string_view field[17];
        int count = 0;
        while (count < 17) {
            const std::size_t comma = line.find(',');
            field[count++] = line.substr(0, comma);
            if (comma == std::string_view::npos) break;
            line.remove_prefix(comma + 1);
        }
        if (count < 16) return false;
        // Fields 12, 15 and 16 (one-based): altitude, latitude, longitude.
        const std::string_view altitude = field[11];
        const std::string_view latitude = field[14];
        const std::string_view longitude = field[15];
        if (altitude.empty() || latitude.empty() || longitude.empty()) return false;
        if (latitude == "0.00000" || longitude == "0.00000") return false;
        const std::optional<double> lat = ScanDecimal(latitude, '.');
        const std::optional<double> lon = ScanDecimal(longitude, '.');
        const std::optional<double> alt = ScanDecimal(altitude, '.');
        if (!lat || *lat == 0.0 || !lon || *lon == 0.0 || !alt) return false;
        const int band = AltitudeBand(*alt);
        if (band < 0 || band >= kBands) return false;
        const DistanceCourse dc = from_.To(*lat, *lon);
        if (dc.distanceNm == kTrigoFailed || dc.course == kTrigoFailed) return false;
        return dc.distanceNm <= withinNm_;
    }

    GreatCircleFrom from_;
    double withinNm_;
    bool on_;
};

std::string CountText(const Options& options, long long lines, long long positions) {
    std::string text = std::to_string(lines) + " lines";
    if (options.countWithinNm) {
        char within[64];
        std::snprintf(within, sizeof within, "%g", *options.countWithinNm);
        text += ", " + std::to_string(positions) + " positions within " + within + " NM";
    }
    return text;
}

void ServeClient(int fd, int number, const Options& options, const std::vector<std::string>& lines,
                 Log& log, Totals& totals) {
    ClientInput input(fd, number, options.telnet, log);
    const PositionCounter counter(options);
    long long sent = 0;       // lines
    long long positions = 0;  // counted positions among them
    auto finish = [&](const char* why) {
        ::close(fd);
        log.Line("client " + std::to_string(number) + " " + why + " after " +
                 CountText(options, sent, positions));
        totals.active.fetch_sub(1);
    };
    // Ends the connection after whole lines only: everything sent is flushed ahead of the FIN,
    // and the socket stays open until the client has read it and closed its side (at most
    // 10 s), so no line is cut and no unread line is thrown away by a reset.
    auto hangUp = [&](const char* why) {
        ::shutdown(fd, SHUT_WR);
        const Clock::time_point since = Clock::now();
        while (input.Poll(100) && SecondsSince(since) < 10.0) {
        }
        finish(why);
    };
    if (options.telnet) {
        // IAC DO TTYPE, IAC SB TTYPE SEND IAC SE
        if (!SendAll(fd, std::string("\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0", 9))) {
            return finish("gone");
        }
    }

    const Clock::time_point start = Clock::now();
    std::string batch;
    long long batchLines = 0;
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
        batchLines = 0;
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
            ++batchLines;
        }
        if (!batch.empty()) {
            if (!SendAll(fd, batch)) {
                return finish("gone");
            }
            // Whole lines only: the batch reached the socket.
            const long long counted = counter.Count(batch);
            sent += batchLines;
            positions += counted;
            totals.lines.fetch_add(batchLines);
            totals.positions.fetch_add(counted);
        }
        if (totals.stop.load()) {
            return hangUp("stopped");
        }
        if (options.dropEvery > 0 && SecondsSince(start) >= options.dropEvery) {
            return hangUp("dropped");
        }
        if (exhausted) {
            log.Line("client " + std::to_string(number) + " has every line; connection kept open");
            while (input.Poll(1000)) {
                if (totals.stop.load()) return hangUp("stopped");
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
    Totals totals;
    const Clock::time_point began = Clock::now();
    for (;;) {
        if (options.duration > 0) {
            const double left = options.duration - SecondsSince(began);
            if (left <= 0) {
                // The end of a --duration run: every connection closes between two lines.
                totals.stop.store(true);
                ::close(listener);
                while (totals.active.load() > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                log.Line("stopped after " + std::to_string(totals.connections.load()) +
                         " connections; sent " +
                         CountText(options, totals.lines.load(), totals.positions.load()));
                std::fflush(nullptr);
                std::_Exit(0);
            }
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::min(left, 0.2) * 1000) + 1) <= 0) continue;
        }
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
        totals.connections.fetch_add(1);
        totals.active.fetch_add(1);
        // The options, the lines, the log and the totals live until the process ends (this
        // loop never returns while clients are served), so the threads may hold references to
        // them.
        std::thread(ServeClient, fd, number, std::cref(options), std::cref(lines), std::ref(log),
                    std::ref(totals))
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
