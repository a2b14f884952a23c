// SPDX-License-Identifier: GPL-3.0-or-later
// Load on the real flight status server (libmicrohttpd on a free loopback port): hundreds of
// connections at once, idle and half-sent connections that never finish their request, and
// oversized requests, while a writer thread changes the flight table the way the UI thread
// does. The server must keep answering everyone else with consistent slots, close what it must,
// and hold its memory within a bound. Request counts are kept small enough for ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FakeClock.h"
#include "FlightStatusServer.h"
#include "FlightTable.h"
#include "NetSupport.h"
#include "TimeText.h"

namespace drevanto {
namespace {

using namespace std::chrono_literals;
using hardening::ConnectLoopback;
using hardening::ResidentKiB;
using hardening::Socket;

constexpr int kFlights = 200;

// Sanitizers keep shadow memory beside every byte the program touches; memory bounds are
// scaled by this factor under them.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryFactor = 8;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr long kMemoryFactor = 8;
#else
constexpr long kMemoryFactor = 1;
#endif
#else
constexpr long kMemoryFactor = 1;
#endif

struct Reply {
    int code = 0;  // 0: no complete answer (closed without one, or deadline passed)
    std::string body;
};

Reply ParseReply(const std::string& raw, bool closed) {
    Reply reply;
    const auto headEnd = raw.find("\r\n\r\n");
    if (!closed || raw.rfind("HTTP/1.", 0) != 0 || headEnd == std::string::npos) return reply;
    reply.code = std::stoi(raw.substr(9, 3));
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

Reply Fetch(int port, const std::string& target, std::chrono::milliseconds timeout = 30s) {
    Socket s = ConnectLoopback(port);
    if (!s.ok() || !s.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return {};
    bool closed = false;
    const std::string raw = s.ReadUntilClosed(closed, timeout);
    return ParseReply(raw, closed);
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The writer puts one counter value into altitude, groundSpeed and track of a slot under the
// table's lock; a reader that sees them differ has read a slot half-changed.
void WriteRound(FlightTable& table, int value) {
    const std::string text = std::to_string(value);
    for (int i = 0; i < kFlights; ++i) {
        auto lock = table.Lock().Hold();
        TFlight& slot = table.MutableSlot(i);
        slot.altitude = text;
        slot.groundSpeed = text;
        slot.track = text;
    }
}

class HttpLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hardening::RaiseOpenFileLimit();
        table_.MarkAllFree();
        for (int i = 0; i < kFlights; ++i) {
            auto lock = table_.Lock().Hold();
            char ident[8];
            std::snprintf(ident, sizeof ident, "4CA%03X", i);
            table_.SetModeS(i, ident);
            TFlight& slot = table_.MutableSlot(i);
            slot.flight = "RYR" + std::to_string(1000 + i);
            slot.altitude = slot.groundSpeed = slot.track = "0";
            slot.latitude = "53.4";
            slot.longitude = "-6.2";
            slot.squawk = "7000";
            slot.verticalRate = "-64";
            slot.alert = slot.emergency = slot.spi = slot.onGround = "0";
            slot.status = SlotStatus::Ok;
            slot.lastSeen = "1733950000";
        }
    }

    void StartServer(FlightStatusServerLimits limits) {
        server_ = std::make_unique<FlightStatusServer>(
            table_, 0, clock_, format_, [this](const std::string&) { ++trafficCalls_; }, limits);
        const Result<void> started = server_->Start();
        ASSERT_TRUE(started) << started.message;
        port_ = server_->Port();
    }

    void TearDown() override {
        if (server_) server_->Stop();
    }

    // Checks one answer of the delimited list with ";" and flags and stats: every flight listed
    // once, 16 fields, and each slot's three writer fields equal.
    static void ExpectConsistentList(const Reply& reply) {
        ASSERT_EQ(reply.code, 200);
        const auto lines = Split(reply.body, '\n');
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kFlights + 1));  // last one empty
        EXPECT_TRUE(lines.back().empty());
        for (int i = 0; i < kFlights; ++i) {
            const auto fields = Split(lines[static_cast<std::size_t>(i)], ';');
            ASSERT_EQ(fields.size(), 16u) << lines[static_cast<std::size_t>(i)];
            EXPECT_EQ(fields[1], fields[4]) << "slot read half-changed: " << lines[i];
            EXPECT_EQ(fields[1], fields[5]) << "slot read half-changed: " << lines[i];
            EXPECT_EQ(fields[14], std::to_string(i));
        }
    }

    static void ExpectAnswer(const std::string& target, const Reply& reply) {
        ASSERT_EQ(reply.code, 200) << target;
        if (target.find("table") != std::string::npos) {
            EXPECT_NE(reply.body.find("4CA0C7"), std::string::npos);  // the last flight
            EXPECT_TRUE(reply.body.ends_with("</table></div></body></html>"));
        } else if (target.find("mobile-s") != std::string::npos) {
            EXPECT_EQ(Split(reply.body, '\n').size(), static_cast<std::size_t>(kFlights + 1));
        } else {
            ExpectConsistentList(reply);
        }
    }

    // Runs `perThread` requests on each of `threads` client threads, cycling through the
    // three forms, while a writer thread keeps changing the table. Returns the answers that
    // were not complete 200s.
    int RunClients(int threads, int perThread) {
        static const std::vector<std::string> targets = {"/?delim=%3B&flags=1&stats=1",
                                                         "/index.html?table=1", "/?mobile-s=1",
                                                         "/x?DELIM=%3b&stats=1&flags=1&nopos=1"};
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (int n = 1; !stop.load(); ++n) WriteRound(table_, n);
        });
        std::atomic<int> failures{0};
        std::vector<std::thread> clients;
        for (int t = 0; t < threads; ++t) {
            clients.emplace_back([&, t] {
                for (int r = 0; r < perThread; ++r) {
                    const std::string& target = targets[static_cast<std::size_t>(t + r) % 4];
                    const Reply reply = Fetch(port_, target);
                    if (reply.code != 200) ++failures;
                    ExpectAnswer(target, reply);
                }
            });
        }
        for (auto& c : clients) c.join();
        stop = true;
        writer.join();
        return failures.load();
    }

    StationLock stationLock_;
    FlightTable table_{stationLock_};
    test::StillClock clock_{DateTime{2026, 12, 11, 18, 0, 0, 0},
                            DateTime{2026, 12, 11, 19, 0, 0, 0}};
    RegionalFormat format_;
    std::atomic<int> trafficCalls_{0};
    std::unique_ptr<FlightStatusServer> server_;
    int port_ = 0;
};

// Opens `count` connections that send `prefix` (possibly nothing) and then stay silent.
std::vector<Socket> OpenSilent(int port, int count, const std::string& prefix) {
    std::vector<Socket> sockets;
    for (int i = 0; i < count; ++i) {
        Socket s = ConnectLoopback(port);
        if (!s.ok()) break;
        if (!prefix.empty() && !s.Send(prefix)) break;
        sockets.push_back(std::move(s));
    }
    return sockets;
}

int CountClosedByPeer(const std::vector<Socket>& sockets) {
    int closed = 0;
    for (const auto& s : sockets) closed += s.PeerClosed() ? 1 : 0;
    return closed;
}

TEST_F(HttpLoadTest, SilentAndHalfSentConnectionsDoNotStarveOtherClients) {
    // A long inactivity timeout, so the silent connections are certainly held for the whole
    // run: every answer below is given while 400 connections hang.
    FlightStatusServerLimits limits;
    limits.connectionTimeoutSeconds = 600;
    StartServer(limits);

    ASSERT_EQ(RunClients(2, 5), 0);  // warm-up: thread pool, allocator arenas
    const long residentBefore = ResidentKiB();

    std::vector<Socket> idle = OpenSilent(port_, 300, "");
    std::vector<Socket> halfSent =
        OpenSilent(port_, 100, "GET /?table=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    ASSERT_EQ(idle.size(), 300u);
    ASSERT_EQ(halfSent.size(), 100u);

    EXPECT_EQ(RunClients(8, 25), 0);
    EXPECT_EQ(CountClosedByPeer(idle), 0) << "silent connections must still be held";
    EXPECT_EQ(CountClosedByPeer(halfSent), 0);
    const long residentHeld = ResidentKiB();

    // A second round on fresh connections must not need more memory than the first: nothing
    // grows per connection or per request.
    idle.clear();
    halfSent.clear();
    idle = OpenSilent(port_, 300, "");
    halfSent = OpenSilent(port_, 100, "GET / HTTP/1.1\r\n");
    EXPECT_EQ(RunClients(8, 25), 0);
    const long residentAgain = ResidentKiB();

    RecordProperty("resident_kib_before", std::to_string(residentBefore));
    RecordProperty("resident_kib_with_400_silent", std::to_string(residentHeld));
    RecordProperty("resident_kib_second_round", std::to_string(residentAgain));
    // 400 held connections may each keep their connection memory (32 KiB) and a socket.
    // (Measured here: about 6 MiB, and 1.5 MiB more in the second round.)
    EXPECT_LT(residentHeld - residentBefore, kMemoryFactor * 32 * 1024);
    EXPECT_LT(residentAgain - residentHeld, kMemoryFactor * 8 * 1024);
    EXPECT_GE(trafficCalls_.load(), 410);
}

TEST_F(HttpLoadTest, HundredsOfSimultaneousRequestsAreAllAnswered) {
    StartServer({});
    // 300 connections send their whole request before any answer is read.
    std::vector<Socket> clients;
    for (int i = 0; i < 300; ++i) {
        Socket s = ConnectLoopback(port_);
        ASSERT_TRUE(s.ok()) << "connection " << i;
        const std::string target = i % 3 == 0   ? "/?delim=%3B&flags=1&stats=1"
                                   : i % 3 == 1 ? "/?table=1"
                                                : "/?mobile-s=1";
        ASSERT_TRUE(s.Send("GET " + target + " HTTP/1.0\r\n\r\n"));
        clients.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        bool closed = false;
        const std::string raw = clients[i].ReadUntilClosed(closed, 60s);
        const Reply reply = ParseReply(raw, closed);
        ASSERT_EQ(reply.code, 200) << "connection " << i;
        ExpectAnswer(i % 3 == 0 ? "/" : i % 3 == 1 ? "table" : "mobile-s", reply);
    }
}

TEST_F(HttpLoadTest, SilentConnectionsAreClosedAfterTheInactivityTimeout) {
    FlightStatusServerLimits limits;
    limits.connectionTimeoutSeconds = 1;
    StartServer(limits);
    std::vector<Socket> idle = OpenSilent(port_, 50, "");
    std::vector<Socket> halfSent = OpenSilent(port_, 50, "GET / HTTP/1.1\r\nHost: x\r\n");
    ASSERT_EQ(idle.size() + halfSent.size(), 100u);

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int closed = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        closed = CountClosedByPeer(idle) + CountClosedByPeer(halfSent);
        if (closed == 100) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(closed, 100) << "the server must drop connections that send nothing";
    ExpectAnswer("/", Fetch(port_, "/?delim=%3B&flags=1&stats=1"));
}

TEST_F(HttpLoadTest, ConnectionLimitHoldsTheSurplusBackUntilPlacesFree) {
    FlightStatusServerLimits limits;
    limits.connectionLimit = 20;
    limits.connectionTimeoutSeconds = 600;
    StartServer(limits);
    std::vector<Socket> idle = OpenSilent(port_, 20, "");
    ASSERT_EQ(idle.size(), 20u);
    // At the limit the server takes no further connection: the surplus waits in the listen
    // queue (the server's memory does not grow with it) and is served once places free.
    std::vector<Socket> surplus =
        OpenSilent(port_, 5, "GET /?delim=%3B&flags=1&stats=1 HTTP/1.0\r\n\r\n");
    ASSERT_EQ(surplus.size(), 5u);
    bool closed = false;
    EXPECT_EQ(surplus[0].ReadUntilClosed(closed, 300ms), "");
    idle.clear();
    for (const auto& s : surplus) {
        const std::string raw = s.ReadUntilClosed(closed, 30s);
        ExpectAnswer("/", ParseReply(raw, closed));
    }
}

// Requests that try to make the server buffer without end: a megabyte of headers, a megabyte
// of body, a megabyte request target, and binary garbage. Each is refused or cut off; the
// server stays up, answers the next client, and its memory does not take the megabytes in.
TEST_F(HttpLoadTest, OversizedAndMalformedRequestsAreCutOff) {
    StartServer({});
    ASSERT_EQ(RunClients(1, 4), 0);

    const std::string megabyte(1 << 20, 'a');
    std::string garbage(64 * 1024, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"huge header", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + megabyte + "\r\n\r\n"},
        {"huge target", "GET /?" + megabyte + " HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"huge body", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                          std::to_string(megabyte.size()) + "\r\n\r\n" + megabyte},
        {"chunked body", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                             std::string("100000\r\n") + megabyte + "\r\n0\r\n\r\n"},
        {"garbage", garbage},
        {"unknown method", "DELETE / HTTP/1.1\r\nHost: x\r\n\r\n"},
    };
    const long residentBefore = ResidentKiB();
    for (int round = 0; round < 3; ++round) {
        for (const auto& [name, request] : cases) {
            Socket s = ConnectLoopback(port_);
            ASSERT_TRUE(s.ok()) << name;
            s.Send(request);  // may fail half-way: the server is allowed to hang up early
            bool closed = false;
            const Reply reply = ParseReply(s.ReadUntilClosed(closed, 30s), closed);
            EXPECT_TRUE(closed) << name << ": the server must end the connection";
            EXPECT_NE(reply.code, 200) << name;
            ExpectAnswer("/", Fetch(port_, "/?delim=%3B&flags=1&stats=1"));
        }
    }
    const long residentAfter = ResidentKiB();
    RecordProperty("resident_kib_growth", std::to_string(residentAfter - residentBefore));
    EXPECT_LT(residentAfter - residentBefore, kMemoryFactor * 8 * 1024);
}

}  // namespace
}  // namespace drevanto
