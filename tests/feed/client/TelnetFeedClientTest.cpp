// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TelnetFeedClient.h"

namespace drevanto {
namespace {

constexpr char IAC = char(255);
constexpr char DONT = char(254);
constexpr char DO = char(253);
constexpr char WONT = char(252);
constexpr char WILL = char(251);
constexpr char SB = char(250);
constexpr char SE = char(240);
constexpr char NOP = char(241);
constexpr char TTYPE = char(24);
constexpr char ECHO = char(1);

QByteArray Bytes(std::initializer_list<char> bytes) {
    return QByteArray(bytes.begin(), static_cast<qsizetype>(bytes.size()));
}

// Runs the event loop until `done` holds or five seconds have passed.
bool RunUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A real server on a free loopback port and the client connected to it.
class FeedClientTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        client_.SetHost(QStringLiteral("127.0.0.1"));
        client_.SetPort(server_.serverPort());
        client_.SetDataHandler([this](std::string_view chunk) {
            events_.push_back("data");
            received_.append(chunk);
            ++chunks_;
            if (onChunk_) {
                onChunk_(chunk);
            }
        });
        QObject::connect(&client_, &TelnetFeedClient::Disconnected,
                         [this] { events_.push_back("disconnected"); });
    }

    void ConnectClient() {
        ASSERT_TRUE(client_.Connect());
        ASSERT_TRUE(RunUntil([this] { return server_.hasPendingConnections(); }));
        peer_.reset(server_.nextPendingConnection());
        ASSERT_NE(peer_, nullptr);
    }

    // Reads what the client sent to the server until `expected` bytes have come.
    QByteArray PeerReads(qsizetype expected) {
        QByteArray got;
        RunUntil([&] {
            got += peer_->readAll();
            return got.size() >= expected;
        });
        return got;
    }

    void PeerSends(const QByteArray& bytes) {
        peer_->write(bytes);
        peer_->flush();
    }

    QTcpServer server_;
    TelnetFeedClient client_;
    std::unique_ptr<QTcpSocket> peer_;
    std::string received_;
    int chunks_ = 0;
    std::vector<std::string> events_;
    std::function<void(std::string_view)> onChunk_;
};

TEST_F(FeedClientTest, AnswersTerminalTypeWithDumbAndRefusesOtherOptions) {
    QSignalSpy connected(&client_, &TelnetFeedClient::Connected);
    ConnectClient();
    EXPECT_EQ(connected.count(), 1);
    EXPECT_TRUE(client_.IsConnected());

    PeerSends(Bytes({IAC, DO, TTYPE}));
    EXPECT_EQ(PeerReads(3), Bytes({IAC, WILL, TTYPE}));

    PeerSends(Bytes({IAC, SB, TTYPE, 1, IAC, SE}));
    const QByteArray is = Bytes({IAC, SB, TTYPE, 0}) + "dumb" + Bytes({IAC, SE});
    EXPECT_EQ(PeerReads(is.size()), is);

    PeerSends(Bytes({IAC, DO, ECHO, IAC, WILL, ECHO}));
    EXPECT_EQ(PeerReads(6), Bytes({IAC, WONT, ECHO, IAC, DONT, ECHO}));
    EXPECT_TRUE(received_.empty()) << "negotiation is no text";
}

TEST_F(FeedClientTest, StripsTelnetCommandsAndUndoublesFF) {
    ConnectClient();
    PeerSends(QByteArray("MSG,3,1\r\n") + Bytes({IAC, NOP}) + "AB" + Bytes({IAC, IAC}) + "C" +
              Bytes({IAC, DO, TTYPE}) + "\r\nSTA,x\r\n");
    const std::string expected = std::string("MSG,3,1\r\nAB\xff") + "C\r\nSTA,x\r\n";
    ASSERT_TRUE(RunUntil([&] { return received_.size() >= expected.size(); }));
    EXPECT_EQ(received_, expected);
}

// A command cut between two received blocks: the second block has no 0xFF byte, yet its first
// bytes finish the command (they are no text), and the client answers it.
TEST_F(FeedClientTest, ACommandCutBetweenBlocksIsFinishedByTheNextBlock) {
    struct Case {
        const char* what;
        QByteArray firstEnd;     // after "MSG,1\r\n"
        QByteArray secondStart;  // before "MSG,2\r\n"
        QByteArray answer;       // what the client answers the command with
    };
    const Case cases[] = {
        {"cut after IAC", Bytes({IAC}), Bytes({WILL, ECHO}), Bytes({IAC, DONT, ECHO})},
        {"cut after IAC DO", Bytes({IAC, DO}), Bytes({TTYPE}), Bytes({IAC, WILL, TTYPE})},
        {"cut after an escaped 0xFF", Bytes({IAC, IAC}), QByteArray("x"), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received_.clear();
        ConnectClient();
        PeerSends(QByteArray("MSG,1\r\n") + c.firstEnd);
        ASSERT_TRUE(RunUntil([&] { return received_.find("MSG,1\r\n") != std::string::npos; }));
        PeerSends(c.secondStart + "MSG,2\r\n");
        ASSERT_TRUE(RunUntil([&] { return received_.find("MSG,2\r\n") != std::string::npos; }));
        const bool escaped = c.answer.isEmpty();
        EXPECT_EQ(received_, escaped ? std::string("MSG,1\r\n\xffxMSG,2\r\n")
                                     : std::string("MSG,1\r\nMSG,2\r\n"));
        if (!escaped) {
            EXPECT_EQ(PeerReads(c.answer.size()), c.answer);
        }
        client_.Disconnect();
    }
}

TEST_F(FeedClientTest, DeliversALargeFeedWholeAndInOrder) {
    ConnectClient();
    std::string all;
    for (int i = 0; i < 20000; ++i) {
        all +=
            "MSG,3,1,1,4CA2D6,1,2026/12/11,18:00:00.000,2026/12/11,18:00:00.000,,37000,,,"
            "53.1," +
            std::to_string(i) + ",,,0,0,0,0\r\n";
    }
    PeerSends(QByteArray::fromStdString(all));
    ASSERT_TRUE(RunUntil([&] { return received_.size() >= all.size(); }));
    EXPECT_EQ(received_, all);
    EXPECT_GT(chunks_, 1);
}

TEST_F(FeedClientTest, PeerCloseDeliversTheLastTextThenReportsDisconnected) {
    QSignalSpy disconnected(&client_, &TelnetFeedClient::Disconnected);
    ConnectClient();
    PeerSends("MSG,last line\r\n");
    peer_->disconnectFromHost();
    ASSERT_TRUE(RunUntil([&] { return disconnected.count() > 0; }));
    EXPECT_EQ(received_, "MSG,last line\r\n");
    EXPECT_FALSE(client_.IsConnected());
    EXPECT_EQ(events_, (std::vector<std::string>{"data", "disconnected"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(disconnected.count(), 1);
}

// The handler lets pending events run while more text arrives and while the peer closes:
// nothing is delivered inside it, everything afterwards, in order, and the close comes last.
TEST_F(FeedClientTest, NeverReentersTheHandler) {
    ConnectClient();
    int depth = 0;
    int deepest = 0;
    bool sentMore = false;
    onChunk_ = [&](std::string_view) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (!sentMore) {
            sentMore = true;
            PeerSends("second\r\n");
            peer_->waitForBytesWritten(1000);
            PeerSends("third\r\n");
            peer_->disconnectFromHost();
            // Let events run for a while, as the position handler does between lines.
            QDeadlineTimer busy(300);
            while (!busy.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            EXPECT_EQ(received_, "first\r\n") << "nothing delivered while a chunk is processed";
        }
        --depth;
    };
    PeerSends("first\r\n");
    ASSERT_TRUE(RunUntil([&] { return !events_.empty() && events_.back() == "disconnected"; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(received_, "first\r\nsecond\r\nthird\r\n");
    EXPECT_EQ(events_.front(), "data");
}

TEST_F(FeedClientTest, DisconnectInsideTheHandlerIsReportedAfterItReturns) {
    ConnectClient();
    bool inside = false;
    bool reportedInside = false;
    QObject::connect(&client_, &TelnetFeedClient::Disconnected,
                     [&] { reportedInside = reportedInside || inside; });
    onChunk_ = [&](std::string_view) {
        inside = true;
        client_.Disconnect();
        EXPECT_FALSE(client_.IsConnected());
        inside = false;
    };
    PeerSends("MSG,x\r\n");
    ASSERT_TRUE(RunUntil([&] { return !events_.empty() && events_.back() == "disconnected"; }));
    EXPECT_FALSE(reportedInside);
    EXPECT_EQ(events_, (std::vector<std::string>{"data", "disconnected"}));
}

TEST_F(FeedClientTest, ExplicitDisconnectReportsOnceAndReconnectWorks) {
    QSignalSpy connected(&client_, &TelnetFeedClient::Connected);
    QSignalSpy disconnected(&client_, &TelnetFeedClient::Disconnected);
    ConnectClient();
    client_.Disconnect();
    client_.Disconnect();
    EXPECT_EQ(disconnected.count(), 1);
    ConnectClient();
    EXPECT_EQ(connected.count(), 2);
    PeerSends("again\r\n");
    ASSERT_TRUE(RunUntil([&] { return received_ == "again\r\n"; }));
}

TEST(FeedClient, ConnectToAClosedPortFailsWithAReason) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    TelnetFeedClient client;
    QSignalSpy connected(&client, &TelnetFeedClient::Connected);
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(port);
    EXPECT_FALSE(client.Connect(2000));
    EXPECT_FALSE(client.LastError().isEmpty());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(connected.count(), 0);
}

}  // namespace
}  // namespace drevanto
