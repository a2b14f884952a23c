// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared fixtures of the web tests: a fixed clock, slot filling, and a raw-socket HTTP client
// that returns the exact bytes the server sent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "FlightTable.h"
#include "Platform.h"
#include "TimeText.h"

namespace drevanto::webtest {

// A clock standing at one UTC instant; local time is UTC + 1 hour, so tests can tell the two
// apart.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(DateTime utc) : ticks_(TicksFromUtcDateTime(utc)) {}
    std::int64_t UtcTicksSince1601() const override { return ticks_; }
    DateTime LocalNow() const override {
        return UtcDateTimeFromTicks(ticks_ + 3600LL * 10'000'000);
    }
    std::int64_t UnixNow() const { return UnixTimeFromTicks(ticks_); }

  private:
    std::int64_t ticks_;
};

// The fields of a slot in the flight table's order.
struct SlotValues {
    std::string flight, modeS, altitude, groundSpeed, track, verticalRate, latitude, longitude,
        squawk, alert, emergency, spi, onGround, status, lastSeen;
};

inline void FillSlot(FlightTable& table, int index, const SlotValues& v) {
    auto lock = table.Lock().Hold();
    table.SetModeS(index, v.modeS);
    TFlight& s = table.MutableSlot(index);
    s.flight = v.flight;
    s.altitude = v.altitude;
    s.groundSpeed = v.groundSpeed;
    s.track = v.track;
    s.verticalRate = v.verticalRate;
    s.latitude = v.latitude;
    s.longitude = v.longitude;
    s.squawk = v.squawk;
    s.alert = v.alert;
    s.emergency = v.emergency;
    s.spi = v.spi;
    s.onGround = v.onGround;
    // The status by its written text ("" is a slot not yet marked).
    for (int k = 0; k <= static_cast<int>(SlotStatus::SignalLost); ++k) {
        if (StatusText(static_cast<SlotStatus>(k)) == v.status)
            s.status = static_cast<SlotStatus>(k);
    }
    s.lastSeen = v.lastSeen;
}

// A connected loopback socket, closed on destruction; -1 when the connection failed.
class ClientSocket {
  public:
    explicit ClientSocket(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 &&
            connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~ClientSocket() {
        if (fd_ >= 0) close(fd_);
    }
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;
    ClientSocket(ClientSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

    bool ok() const { return fd_ >= 0; }

    bool Send(const std::string& bytes) const {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Everything the server sends until it closes the connection, or until the deadline
    // (then `closed` is false).
    std::string ReadUntilClosed(bool& closed,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::string received;
        closed = false;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[65536];
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return received;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed = true;
                return received;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_ = -1;
};

// Sends one raw request and returns the complete reply (empty when the server closed without
// answering).
inline std::string Exchange(int port, const std::string& request) {
    ClientSocket client(port);
    if (!client.ok() || !client.Send(request)) return "<connect or send failed>";
    bool closed = false;
    std::string reply = client.ReadUntilClosed(closed);
    if (!closed) reply += "<not closed>";
    return reply;
}

inline std::string Get(int port, const std::string& target, const std::string& method = "GET") {
    return Exchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// The body of a raw reply (after the blank line), or "<no body>".
inline std::string BodyOf(const std::string& reply) {
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? "<no body>" : reply.substr(end + 4);
}

}  // namespace drevanto::webtest
