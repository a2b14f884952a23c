// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedSimServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "FeedSimConnection.h"
#include "PositionCounter.h"
#include "SyntheticTraffic.h"

namespace drevanto::feedsim {

namespace {

// Opens the listening socket of --bind and --port; `address` gets the address in use. The
// socket, or the program's exit code (negated) with the reason on stderr.
int Listen(const Options& options, sockaddr_in& address) {
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options.port));
    if (::inet_pton(AF_INET, options.bind.c_str(), &address.sin_addr) != 1) {
        std::fprintf(stderr, "drevanto-feedsim: '%s' is not an IPv4 address\n",
                     options.bind.c_str());
        return -2;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::fprintf(stderr, "drevanto-feedsim: socket: %s\n", std::strerror(errno));
        return -1;
    }
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        std::fprintf(stderr, "drevanto-feedsim: cannot listen on %s:%d: %s%s\n",
                     options.bind.c_str(), options.port, std::strerror(error),
                     error == EADDRINUSE ? " (is another feed server running?)" : "");
        ::close(listener);
        return -1;
    }
    if (::listen(listener, 16) != 0) {
        std::fprintf(stderr, "drevanto-feedsim: listen: %s\n", std::strerror(errno));
        ::close(listener);
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    return listener;
}

// The end of a --duration run: every connection closes between two lines, the totals are
// reported and the program ends with status 0.
[[noreturn]] void Stop(const Options& options, int listener, Totals& totals, Log& log) {
    totals.stop.store(true);
    ::close(listener);
    while (totals.active.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    log.Line("stopped after " + std::to_string(totals.connections.load()) + " connections; sent " +
             CountText(options, totals.lines.load(), totals.positions.load()));
    std::fflush(nullptr);
    std::_Exit(0);
}

// The next client's socket; -1 when there is none yet (an interrupted or refused accept, or
// none within a --duration run's wait). An accept that cannot go on ends the program.
int Accept(const Options& options, int listener, Clock::time_point began, Totals& totals, Log& log,
           sockaddr_in& peer) {
    if (options.duration > 0) {
        const double left = options.duration - SecondsSince(began);
        if (left <= 0) Stop(options, listener, totals, log);
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min(left, 0.2) * 1000) + 1) <= 0) return -1;
    }
    peer = sockaddr_in{};
    socklen_t peerLength = sizeof peer;
    const int fd =
        ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        if (errno == EMFILE || errno == ENFILE) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    // Client threads may still be running and hold references into the serving frame; leave
    // without unwinding it.
    std::fprintf(stderr, "drevanto-feedsim: accept: %s\n", std::strerror(errno));
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int Serve(const Options& options, const std::vector<std::string>& lines,
          const std::vector<double>& frameSeconds) {
    Log log;
    sockaddr_in address{};
    const int listener = Listen(options, address);
    if (listener < 0) return -listener;
    log.Line("listening on " + options.bind + ":" + std::to_string(ntohs(address.sin_port)) +
             (options.synthetic ? " (synthetic, " + std::to_string(options.aircraft) + " aircraft)"
                                : " (" + std::to_string(lines.size()) +
                                      (frameSeconds.empty() ? " lines" : " Beast frames") +
                                      (options.loop ? ", looped)" : ")")));

    int clients = 0;
    Totals totals;
    const Clock::time_point began = Clock::now();
    for (;;) {
        sockaddr_in peer{};
        const int fd = Accept(options, listener, began, totals, log, peer);
        if (fd < 0) continue;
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
        std::thread(ServeClient, fd, number, std::cref(options), std::cref(lines),
                    std::cref(frameSeconds), std::ref(log), std::ref(totals))
            .detach();
    }
}

int Print(const Options& options) {
    SyntheticTraffic traffic(SyntheticOf(options, options.start.value_or(0.0)));
    std::string tick;
    long long left = options.print;
    while (left > 0) {
        tick.clear();
        if (options.beast) {
            // Whole ticks of frames, until LINES messages are written.
            const std::int64_t before = traffic.Emitted();
            traffic.NextTick(tick);
            std::fwrite(tick.data(), 1, tick.size(), stdout);
            left -= traffic.Emitted() - before;
            continue;
        }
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

}  // namespace drevanto::feedsim
