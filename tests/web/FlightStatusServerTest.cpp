// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "FlightStatusServer.h"
#include "StatusPage.h"
#include "WebTestSupport.h"

namespace drevanto {
namespace {

using webtest::BodyOf;
using webtest::ClientSocket;
using webtest::Exchange;
using webtest::FillSlot;
using webtest::FixedClock;
using webtest::Get;

// A response split into status line, headers and body; Parse lower-cases header names so lookups
// ignore case, and a repeated header keeps only its last value.
struct Reply {
    std::string statusLine;
    std::map<std::string, std::string> headers;
    std::string body;
    std::string Header(const std::string& lowerCaseName) const {
        const auto it = headers.find(lowerCaseName);
        // A placeholder that no expected value uses, so a missing header fails the comparison
        // visibly instead of matching an empty string.
        return it == headers.end() ? "<absent>" : it->second;
    }
};

// Splits a raw response at the first blank line into status line, Name: value headers and body.
// With no blank line, as for a truncated or empty reply, the whole text becomes the status line
// and the rest stays empty, so the status checks fail rather than the parser.
Reply Parse(const std::string& raw) {
    Reply reply;
    const auto headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        reply.statusLine = raw;
        return reply;
    }
    std::string_view head(raw.data(), headEnd);
    const auto firstLineEnd = head.find("\r\n");
    reply.statusLine = std::string(head.substr(0, firstLineEnd));
    // Steps past the status line's CRLF; if the head has no CRLF, at equals the head size and the
    // header loop is skipped.
    std::size_t at = firstLineEnd == std::string_view::npos ? head.size() : firstLineEnd + 2;
    while (at < head.size()) {
        auto lineEnd = head.find("\r\n", at);
        if (lineEnd == std::string_view::npos) lineEnd = head.size();
        const std::string_view line = head.substr(at, lineEnd - at);
        // Only colon-space separates a header; a line without it is skipped.
        const auto colon = line.find(": ");
        if (colon != std::string_view::npos) {
            std::string name(line.substr(0, colon));
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            reply.headers[name] = std::string(line.substr(colon + 2));
        }
        // On the last line lineEnd is the head size, so at moves past the end and the loop stops.
        at = lineEnd + 2;
    }
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

// Each test gets slots 2, 7 and 9 filled and a server started on port 0, which lets the system
// choose a free port that is then read back into port; the callback appends each request label
// under labelsMutex, which Labels also takes.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        table.MarkAllFree();
        // Slot 2 has a position and a callsign, and slot 7 a position but no callsign. Slot 9 has
        // no position and status value 3 instead of 2. Their last values, 1000, 999 and 1001, let
        // the since cases tell them apart.
        FillSlot(table, 2,
                 {"BAW12", "4CA2D6", "35000", "450", "123", "-1216", "51.5", "-0.1", "7700", "0",
                  "1", "0", "0", "2", "1000"});
        FillSlot(table, 7,
                 {"", "ABCDEF", "950", "", "", "", "52.1", "4.2", "", "", "", "", "", "2", "999"});
        FillSlot(table, 9,
                 {"KLM1", "484A01", "", "", "", "", "", "", "", "", "", "", "", "3", "1001"});
        server = std::make_unique<FlightStatusServer>(
            table, 0, clock, format, [this](const std::string& label) {
                std::lock_guard<std::mutex> lock(labelsMutex);
                labels.push_back(label);
            });
        const Result<void> started = server->Start();
        ASSERT_TRUE(started) << started.message;
        port = server->Port();
        ASSERT_GT(port, 0);
    }

    std::vector<std::string> Labels() {
        std::lock_guard<std::mutex> lock(labelsMutex);
        return labels;
    }

    StationLock stationLock;
    FlightTable table{stationLock};
    FixedClock clock{DateTime{2025, 3, 5, 7, 4, 9, 0}};
    RegionalFormat format;
    std::mutex labelsMutex;
    std::vector<std::string> labels;
    std::unique_ptr<FlightStatusServer> server;
    int port = 0;
};

// Each line reorders the FillSlot values as the 2nd, 3rd, 7th, 8th, 4th, 5th, 9th, 6th, 1st and
// 15th; for slot 2 that gives 4CA2D6, 35000, 51.5, -0.1, 450, 123, 7700, -1216, BAW12, 1000, and
// empty values stay as empty fields.
const char* const kSlot2 = "4CA2D6,35000,51.5,-0.1,450,123,7700,-1216,BAW12,1000";
const char* const kSlot7 = "ABCDEF,950,52.1,4.2,,,,,,999";
const char* const kSlot9 = "484A01,,,,,,,,KLM1,1001";

TEST_F(ServerTest, DefaultListExactlyOnTheWire) {
    // Slot 9 is left out; lines for slots 2 and 7 follow in that order, each ending in a newline.
    const std::string raw = Get(port, "/");
    const std::string body = std::string(kSlot2) + "\n" + kSlot7 + "\n";
    const Reply reply = Parse(raw);
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.Header("content-type"), "text/plain; charset=ISO-8859-1");
    EXPECT_EQ(reply.Header("content-length"), std::to_string(body.size()));
    EXPECT_EQ(reply.Header("connection"), "close");
    EXPECT_EQ(reply.body, body);
    // One label per request: the clock as day/month/year and time, a newline, then the query.
    ASSERT_EQ(Labels().size(), 1u);
    EXPECT_EQ(Labels()[0], "05/03/2025 08:04:09\n");  // no parameters: empty second line
}

TEST_F(ServerTest, EveryQueryExampleGetsItsAnswerOnEveryPath) {
    const std::string both = std::string(kSlot2) + "\n" + kSlot7 + "\n";
    struct Case {
        const char* query;
        std::string body;
    };
    // As these cases show, delim values are URL-decoded and lower-cased and used as text, so TAB
    // arrives as the three letters tab, while an empty delim keeps the comma. flags=1 appends fill
    // values 10 to 13, but flags=true adds nothing. nopos=no admits slot 9, but nopos=0 does not.
    // since keeps slots whose last value is at least since, so 1000 drops slot 7 at 999.
    const Case cases[] = {
        {"", both},
        {"?table", both},
        {"?table=", both},
        {"?DELIM=%3B",
         "4CA2D6;35000;51.5;-0.1;450;123;7700;-1216;BAW12;1000\n"
         "ABCDEF;950;52.1;4.2;;;;;;999\n"},
        {"?delim=TAB",
         "4CA2D6tab35000tab51.5tab-0.1tab450tab123tab7700tab-1216tabBAW12tab1000\n"
         "ABCDEFtab950tab52.1tab4.2tabtabtabtabtabtab999\n"},
        {"?delim=", both},
        {"?flags=true", both},
        {"?flags=1", std::string(kSlot2) + ",0,1,0,0\n" + kSlot7 + ",,,,\n"},
        {"?nopos=no", both + kSlot9 + "\n"},
        {"?nopos=0", both},
        {"?since=0", both},
        {"?since=1000", std::string(kSlot2) + "\n"},
        {"?since=1001&nopos=1", std::string(kSlot9) + "\n"},
        {"?delim=;&stats=1",
         "4CA2D6;35000;51.5;-0.1;450;123;7700;-1216;BAW12;1000;2;2\n"
         "ABCDEF;950;52.1;4.2;;;;;;999;7;2\n"},
        {"?mobile-s=1&table=1",
         "BAW12:::4CA2D6:51.5:-0.1:F350:123:450:-12:7700::0000\n"
         ":::ABCDEF:52.1:4.2:F009::::::0000\n"},
    };
    // stats appends slot index and status (2;2 and 7;2). mobile-s wins over table and writes
    // altitude as F plus hundreds of feet padded to three digits (35000 to F350, 950 to F009) and
    // vertical rate in hundreds (-1216 to -12). Each case goes to three unrelated paths, because
    // the path does not pick the answer.
    for (const Case& c : cases) {
        for (const char* path : {"/", "/index.html", "/any/other"}) {
            const Reply reply = Parse(Get(port, std::string(path) + c.query));
            EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK") << path << c.query;
            EXPECT_EQ(reply.Header("content-type"), "text/plain; charset=ISO-8859-1");
            EXPECT_EQ(reply.body, c.body) << path << c.query;
            EXPECT_EQ(reply.Header("content-length"), std::to_string(c.body.size()));
        }
    }
}

// Any non-empty table value, including 0 and no, and the key in any case, yields the HTML page,
// with nopos and since not changing it; an empty table value gives the plain list, as in the
// previous test.
TEST_F(ServerTest, TableOptionServesTheHtmlPage) {
    // The page is built directly from the same table and clock time, giving the exact bytes the
    // server must send.
    const std::string expected =
        BuildStatusPage(table, clock.UnixNow(), DateTime{2025, 3, 5, 7, 4, 9, 0})
            .value.value_or("<failed>");
    for (const char* query : {"/?table=0", "/?table=no", "/?TABLE=1&nopos=0&since=5"}) {
        const Reply reply = Parse(Get(port, query));
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK") << query;
        EXPECT_EQ(reply.Header("content-type"), "text/html") << query;
        EXPECT_EQ(reply.body, expected) << query;
    }
    // The page shows the time as UTC with unpadded day and month, unlike the label's form.
    EXPECT_NE(expected.find("Time: 5/3/2025 07:04:09 UTC"), std::string::npos);
}

// since is checked even when mobile-s or table picks another format; the error text shows the
// value lower-cased, so all three forms give one body.
TEST_F(ServerTest, NonNumericSinceFailsWith500InEveryForm) {
    for (const char* query : {"/?since=ABC&mobile-s=1", "/?since=abc", "/?table=1&since=Abc"}) {
        const Reply reply = Parse(Get(port, query));
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 500 Internal Server Error") << query;
        EXPECT_EQ(reply.Header("content-type"), "text/plain; charset=ISO-8859-1");
        EXPECT_EQ(reply.body, "'abc' is not a valid integer value") << query;
    }
    // Failing requests are still labelled, once each.
    const auto seen = Labels();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "05/03/2025 08:04:09\nsince=ABC");  // decoded, not lower-cased
}

TEST_F(ServerTest, MethodsHeadPostAndOthers) {
    const Reply get = Parse(Get(port, "/?nopos=1"));
    // HEAD sends the headers of the equivalent GET, Content-Length included, and no body, so the
    // raw reply ends right after the blank line.
    const std::string headRaw = Get(port, "/?nopos=1", "HEAD");
    const Reply head = Parse(headRaw);
    EXPECT_EQ(head.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(head.Header("content-length"), std::to_string(get.body.size()));
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(headRaw.substr(headRaw.size() - 4), "\r\n\r\n");

    // The form body asks for table=1, which would give HTML if it counted, so getting the GET body
    // shows that only the query is read.
    const std::string body = "table=1&ignored=yes";
    const Reply post = Parse(Exchange(port,
                                      "POST /?nopos=1 HTTP/1.1\r\nHost: x\r\n"
                                      "Content-Type: application/x-www-form-urlencoded\r\n"
                                      "Content-Length: " +
                                          std::to_string(body.size()) + "\r\n\r\n" + body));
    EXPECT_EQ(post.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(post.body, get.body);  // only the query counts

    // HTTP/1.0 without a Host header is answered too.
    EXPECT_EQ(Parse(Exchange(port, "GET /?nopos=1 HTTP/1.0\r\n\r\n")).body, get.body);

    // Every other method, on every path: 405 with the methods that are answered, so that a
    // proxy passes a refusal on instead of a failed upstream.
    for (const char* method : {"DELETE", "PUT", "OPTIONS", "TRACE", "PATCH", "BREW"}) {
        // The refusal does not depend on path or query.
        for (const char* path : {"/", "/?nopos=1", "/range", "/data/aircraft.json", "/nowhere"}) {
            const Reply refused = Parse(Get(port, path, method));
            EXPECT_EQ(refused.statusLine, "HTTP/1.1 405 Method Not Allowed") << method << path;
            EXPECT_EQ(refused.Header("allow"), "GET, HEAD, POST") << method << path;
            EXPECT_EQ(refused.body, "Method not allowed\n") << method << path;
        }
    }
    // ... also with a body, which is not read.
    const Reply put =
        Parse(Exchange(port, "PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"));
    EXPECT_EQ(put.statusLine, "HTTP/1.1 405 Method Not Allowed");
    // The server keeps answering after a request whose body it left unread.
    EXPECT_EQ(Parse(Get(port, "/?nopos=1")).body, get.body);
}

TEST_F(ServerTest, OversizedRequestsAreRefusedWithoutHarm) {
    // A 100,000-byte target gets some refusal; this test does not fix which status.
    const std::string hugeTarget = "/?x=" + std::string(100'000, 'a');
    const Reply tooLong = Parse(Get(port, hugeTarget));
    EXPECT_NE(tooLong.statusLine, "HTTP/1.1 200 OK");

    // A body announced beyond the cap (64 KiB) is answered 413 while the client is still
    // sending: the client reads the answer before it sent the rest.
    const std::string megabyte(1 << 20, 'b');
    {
        ClientSocket client(port);
        ASSERT_TRUE(client.ok());
        ASSERT_TRUE(client.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n"));
        // Only 96 KiB of the announced 1 MiB is sent before reading, so the refusal must come
        // without the rest of the body.
        ASSERT_TRUE(client.Send(megabyte.substr(0, 96 * 1024)));
        bool closed = false;
        const Reply refused = Parse(client.ReadUntilClosed(closed));
        EXPECT_EQ(refused.statusLine, "HTTP/1.1 413 Content Too Large");
        EXPECT_EQ(refused.body, "Request body too large\n");
        EXPECT_TRUE(closed);
    }
    // A chunked body (its length unannounced) beyond the cap is read and dropped, then
    // answered 413; one beyond 32 times the cap closes the connection without an answer.
    {
        ClientSocket client(port);
        ASSERT_TRUE(client.ok());
        ASSERT_TRUE(client.Send(
            "POST /range HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n" +
            megabyte + "\r\n0\r\n\r\n"));
        bool closed = false;
        const Reply refused = Parse(client.ReadUntilClosed(closed));
        EXPECT_EQ(refused.statusLine, "HTTP/1.1 413 Content Too Large");
        EXPECT_TRUE(closed);
    }
    {
        ClientSocket client(port);
        ASSERT_TRUE(client.ok());
        client.Send("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string chunk = "100000\r\n" + megabyte + "\r\n";
        // Four 1 MiB chunks total 4 MiB, past 32 times the cap; the loop stops early once a send
        // fails because the server has closed the connection.
        for (int i = 0; i < 4 && client.Send(chunk); ++i) {
        }
        bool closed = false;
        // Any status but 200 passes, and so does an empty reply, as when the connection is just
        // closed.
        EXPECT_EQ(Parse(client.ReadUntilClosed(closed)).statusLine.rfind("HTTP/1.1 200", 0),
                  std::string::npos);
        EXPECT_TRUE(closed);
    }
    // The server still answers normally after all three refusals.
    EXPECT_EQ(Parse(Get(port, "/")).statusLine, "HTTP/1.1 200 OK");
    // A body within the cap is read and answered.
    const std::string small(64 * 1024, 'c');
    EXPECT_EQ(Parse(Exchange(port, "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                       std::to_string(small.size()) + "\r\n\r\n" + small))
                  .statusLine,
              "HTTP/1.1 200 OK");
}

TEST_F(ServerTest, ATakenPortIsRefusedAsAddressInUseAndFreedOnStop) {
    // Asks for the port the fixture's server already holds.
    FlightStatusServer second(table, port, clock, format, nullptr);
    const Result<void> refused = second.Start();
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.message, "Could not bind socket. Address and port are already in use.");
    EXPECT_FALSE(second.IsRunning());

    server->Stop();
    EXPECT_FALSE(server->IsRunning());
    const Result<void> started = second.Start();  // the port is free again once stopped
    EXPECT_TRUE(started) << started.message;
    // Bound to the requested port, Port reports it unchanged.
    EXPECT_EQ(second.Port(), port);
}

TEST_F(ServerTest, IdleConnectionsDoNotDelayOthers) {
    std::vector<ClientSocket> idle;
    // Three hundred connections stay open; every second one sends part of a header line and stops,
    // and the rest send nothing.
    for (int i = 0; i < 300; ++i) {
        idle.emplace_back(port);
        ASSERT_TRUE(idle.back().ok()) << i;
        if (i % 2 == 0) idle.back().Send("GET /?x=1 HTTP/1.1\r\nHost:");  // stalled mid-request
    }
    // Each request must be answered long before the idle ones time out (15 s).
    for (int i = 0; i < 100; ++i) {
        ClientSocket client(port);
        ASSERT_TRUE(client.ok());
        ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        bool closed = false;
        // A 5 s read limit, a third of the idle timeout, so an answer held back until the idle
        // connections time out fails the test.
        const std::string raw = client.ReadUntilClosed(closed, std::chrono::seconds(5));
        ASSERT_TRUE(closed) << "request " << i << " was not answered promptly";
        EXPECT_EQ(Parse(raw).statusLine, "HTTP/1.1 200 OK");
    }
}

// One thread keeps rewriting slots so that all fields of a slot carry one marker; readers on
// other threads must never see a line that mixes two markers.
TEST(ServerConsistency, ListedSlotsAreNeverSeenHalfWritten) {
    StationLock stationLock;
    FlightTable table{stationLock};
    table.MarkAllFree();
    const FixedClock clock{DateTime{2025, 3, 5, 7, 4, 9, 0}};
    const RegionalFormat format;
    std::atomic<int> labelCount{0};
    FlightStatusServer server(table, 0, clock, format,
                              [&](const std::string&) { labelCount.fetch_add(1); });
    const Result<void> started = server.Start();
    ASSERT_TRUE(started) << started.message;

    constexpr int kSlotsUsed = 64;
    // Sets the Mode S value and every listed field of one slot to the same marker while holding
    // the table's lock for the whole rewrite, so a reader under the same lock sees either the old
    // marker or the new one, never a blend.
    auto writeSlot = [&](int index, long marker) {
        const std::string m = std::to_string(marker);
        auto lock = table.Lock().Hold();
        table.SetModeS(index, m);
        TFlight& s = table.MutableSlot(index);
        for (SlotText* f :
             {&s.flight, &s.altitude, &s.groundSpeed, &s.track, &s.verticalRate, &s.latitude,
              &s.longitude, &s.squawk, &s.alert, &s.emergency, &s.spi, &s.onGround, &s.lastSeen}) {
            *f = m;
        }
        // Readers expect this status as 2 in the last field.
        s.status = SlotStatus::Ok;
    };
    // All 64 slots are filled before any reader starts, so every list has 64 lines.
    for (int i = 0; i < kSlotsUsed; ++i) writeSlot(i, 1000000 + i);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        long marker = 2000000;
        while (!stop.load()) {
            ++marker;
            // marker modulo 64 cycles the writer through all slots.
            writeSlot(static_cast<int>(marker % kSlotsUsed), marker);
        }
    });

    std::atomic<int> mixed{0};
    std::atomic<int> linesChecked{0};
    auto checkList = [&](const std::string& body) {
        std::size_t start = 0;
        while (start < body.size()) {
            const auto end = body.find('\n', start);
            const std::string line = body.substr(start, end - start);
            // Bodies end with a newline, so the last line is followed by one and start lands
            // exactly at the body size.
            start = end + 1;
            // 16 fields: 14 that carry the marker, then slot index and status.
            std::vector<std::string> fields;
            std::size_t at = 0;
            while (true) {
                const auto comma = line.find(',', at);
                // When no comma is left, npos minus at takes the rest of the line as the final
                // field.
                fields.push_back(line.substr(at, comma - at));
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
            // Field 0 is the Mode S marker and fields 1 to 13 must equal it; a wrong field count
            // also counts as mixed.
            bool ok = fields.size() == 16 && fields[15] == "2";
            for (int f = 1; ok && f < 14; ++f)
                ok = fields[static_cast<std::size_t>(f)] == fields[0];
            if (!ok) mixed.fetch_add(1);
            linesChecked.fetch_add(1);
        }
    };

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            for (int i = 0; i < 40; ++i) {
                // Reader 0 never touches the server; readers 1 and 2 each make two requests per
                // round.
                if (r == 0) {
                    // The builder directly, on this thread.
                    WebRequestOptions options;
                    options.flagsFlag = "1";
                    options.statsFlag = "1";
                    checkList(BuildDelimitedList(table, options).value.value_or("<failed>"));
                } else {
                    checkList(BodyOf(Get(server.Port(), "/?flags=1&stats=1&nopos=1")));
                    const std::string page = BodyOf(Get(server.Port(), "/?table=1"));
                    // The page is only checked for being complete, not for mixed markers.
                    if (page.find("</html>") == std::string::npos) mixed.fetch_add(1);
                }
            }
        });
    }
    for (auto& t : readers) t.join();
    // The writer stops only after every reader has finished, so all reads race a write.
    stop.store(true);
    writer.join();
    EXPECT_EQ(mixed.load(), 0);
    // Three readers times 40 rounds gives 120 lists of 64 lines each.
    EXPECT_EQ(linesChecked.load(), 120 * kSlotsUsed);
    // Two server readers times 40 rounds times two requests gives 160 labels; reader 0 adds none.
    EXPECT_EQ(labelCount.load(), 160);
}

}  // namespace
}  // namespace drevanto
