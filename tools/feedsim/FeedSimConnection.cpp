// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedSimConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "PositionCounter.h"
#include "SyntheticTraffic.h"

namespace drevanto::feedsim {
namespace {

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

// The lines one client is sent, in batches: the recorded lines (once or over and over) or the
// live synthetic traffic, each line with its line end.
class LineSource {
  public:
    LineSource(const Options& options, const std::vector<std::string>& lines,
               const std::vector<double>& frameSeconds, Clock::time_point start)
        : options_(options), lines_(lines), frameSeconds_(frameSeconds), start_(start) {
        if (options.synthetic) {
            const double startUnix = options.start
                                         ? *options.start
                                         : std::chrono::duration<double>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count();
            traffic_ = std::make_unique<SyntheticTraffic>(SyntheticOf(options, startUnix));
        }
    }

    // Fills `batch` (emptied first) with at most `allowed` lines, up to about kBatchBytes;
    // returns how many. `exhausted` tells that the recorded lines ran out (never when looped).
    long long Fill(std::string& batch, long long allowed, bool& exhausted) {
        batch.clear();
        long long count = 0;
        exhausted = false;
        while (allowed > 0 && batch.size() < kBatchBytes) {
            if (traffic_) {
                if (tickPos_ >= tick_.size()) {
                    if (options_.rate <= 0 && traffic_->Elapsed() > SecondsSince(start_)) {
                        break;  // real time: this tick is not due yet
                    }
                    tick_.clear();
                    tickPos_ = 0;
                    const std::int64_t before = traffic_->Emitted();
                    traffic_->NextTick(tick_);
                    if (options_.beast) {
                        // Binary frames go out tick by tick, counted as messages.
                        batch += tick_;
                        tickPos_ = tick_.size();
                        const std::int64_t frames = traffic_->Emitted() - before;
                        allowed -= frames;
                        count += frames;
                    }
                    continue;
                }
                const std::size_t end = tick_.find('\n', tickPos_) + 1;
                batch.append(tick_, tickPos_, end - tickPos_);
                tickPos_ = end;
            } else {
                if (next_ >= lines_.size()) {
                    if (!options_.loop) {
                        exhausted = true;
                        break;
                    }
                    if (!frameSeconds_.empty()) loopSeconds_ += frameSeconds_.back() + 1.0;
                    next_ = 0;
                }
                if (frameSeconds_.empty()) {
                    batch += lines_[next_++];
                    batch += "\r\n";
                } else {
                    // A Beast recording's frame goes out at its time unless a rate is set.
                    if (options_.rate <= 0 &&
                        loopSeconds_ + frameSeconds_[next_] > SecondsSince(start_)) {
                        break;
                    }
                    batch += lines_[next_++];
                }
            }
            --allowed;
            ++count;
        }
        return count;
    }

  private:
    static constexpr std::size_t kBatchBytes = 32 * 1024;

    const Options& options_;
    const std::vector<std::string>& lines_;
    const std::vector<double>& frameSeconds_;
    double loopSeconds_ = 0.0;  // the time of the current pass's first frame
    Clock::time_point start_;
    std::unique_ptr<SyntheticTraffic> traffic_;
    std::size_t next_ = 0;  // next recorded line
    std::string tick_;      // synthetic lines not sent yet
    std::size_t tickPos_ = 0;
};

}  // namespace

void ServeClient(int fd, int number, const Options& options, const std::vector<std::string>& lines,
                 const std::vector<double>& frameSeconds, Log& log, Totals& totals) {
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
    LineSource source(options, lines, frameSeconds, start);
    std::string batch;
    for (;;) {
        // How many lines may go now.
        long long allowed = 1LL << 40;
        if (options.rate > 0) {
            allowed = static_cast<long long>(options.rate * SecondsSince(start)) + 1 - sent;
        }
        bool exhausted = false;
        const long long batchLines = source.Fill(batch, allowed, exhausted);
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

}  // namespace drevanto::feedsim
