// SPDX-License-Identifier: GPL-3.0-or-later
// The client against a real receiver program: dump1090-mutability decodes a recorded Beast
// stream pushed into its input port and serves the feed; the client must deliver exactly the
// bytes a plain socket reader gets from the same server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <string>
#include <vector>

#include "TelnetFeedClient.h"

namespace drevanto {
namespace {

// Free loopback ports: bound together so they differ, released just before use.
std::vector<quint16> FreePorts(int count) {
    std::vector<std::unique_ptr<QTcpServer>> holders;
    std::vector<quint16> ports;
    for (int i = 0; i < count; ++i) {
        holders.push_back(std::make_unique<QTcpServer>());
        holders.back()->listen(QHostAddress::LocalHost, 0);
        ports.push_back(holders.back()->serverPort());
    }
    return ports;
}

bool ConnectWithRetry(QTcpSocket& socket, quint16 port) {
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (socket.waitForConnected(500)) {
            return true;
        }
        socket.abort();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

TEST(FeedClientAgainstReceiver, DeliversWhatDump1090SendsExactly) {
    const QString receiver = QStandardPaths::findExecutable(QStringLiteral("dump1090-mutability"));
    // The shared recordings (see their README); DREVANTO_FEEDS_DIR points elsewhere.
    const QString feeds = qEnvironmentVariableIsEmpty("DREVANTO_FEEDS_DIR")
                              ? QStringLiteral("/work/shared/feeds")
                              : qEnvironmentVariable("DREVANTO_FEEDS_DIR");
    const QString beast =
        feeds + QStringLiteral("/raw/beastblackbox_ulss7-beast-bin-utc--1522782148.beast");
    if (receiver.isEmpty() || !QFile::exists(beast)) {
        GTEST_SKIP() << "dump1090-mutability or the Beast recording is not available";
    }
    QFile frames(beast);
    ASSERT_TRUE(frames.open(QIODevice::ReadOnly));
    const QByteArray beastBytes = frames.readAll();

    const std::vector<quint16> p = FreePorts(5);
    QProcess dump1090;
    dump1090.setProcessChannelMode(QProcess::MergedChannels);
    dump1090.start(receiver,
                   {"--net-only", "--quiet", "--net-bind-address", "127.0.0.1", "--net-ri-port",
                    QString::number(p[0]), "--net-ro-port", QString::number(p[1]), "--net-sbs-port",
                    QString::number(p[2]), "--net-bi-port", QString::number(p[3]), "--net-bo-port",
                    QString::number(p[4])});
    ASSERT_TRUE(dump1090.waitForStarted(5000));

    QTcpSocket reference;  // reads the raw bytes
    ASSERT_TRUE(ConnectWithRetry(reference, p[2])) << "receiver did not listen";
    QByteArray raw;
    QObject::connect(&reference, &QTcpSocket::readyRead, [&] { raw += reference.readAll(); });

    TelnetFeedClient client;
    std::string received;
    client.SetDataHandler([&](std::string_view chunk) { received.append(chunk); });
    client.SetPort(p[2]);
    ASSERT_TRUE(client.Connect());

    QTcpSocket input;
    ASSERT_TRUE(ConnectWithRetry(input, p[3]));
    // The frames go in small pieces, each only once both readers hold everything the receiver
    // has sent and it has been quiet for a moment: the receiver closes a client whose unread
    // output outgrows the socket's buffers, and a fixed pause between pieces does not tell that
    // the readers kept up (a sanitizer build on a loaded machine may take far longer to read).
    // The pace follows the readers, so what is compared stays the whole recording.
    const auto awaitReadersCaughtUp = [&] {
        const QDeadlineTimer deadline(20000);
        qsizetype seen = -1;
        QDeadlineTimer calm(20);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (raw.size() != seen) {
                seen = raw.size();
                calm.setRemainingTime(20);
            } else if (calm.hasExpired() &&
                       received.size() == static_cast<std::size_t>(raw.size())) {
                return true;
            }
        }
        return false;
    };
    constexpr qsizetype kPiece = 2048;
    for (qsizetype at = 0; at < beastBytes.size(); at += kPiece) {
        input.write(beastBytes.mid(at, kPiece));
        ASSERT_TRUE(input.waitForBytesWritten(5000));
        ASSERT_TRUE(awaitReadersCaughtUp())
            << "the readers did not catch up after byte " << at << ": " << raw.size() << " and "
            << received.size() << " bytes";
    }

    // Done when both readers hold the same text and nothing new came for a second.
    QDeadlineTimer deadline(20000);
    qsizetype lastSize = -1;
    QDeadlineTimer quiet(1000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (raw.size() != lastSize) {
            lastSize = raw.size();
            quiet.setRemainingTime(1000);
        } else if (quiet.hasExpired() && raw.size() > 0 &&
                   received.size() == static_cast<std::size_t>(raw.size())) {
            break;
        }
    }
    EXPECT_GT(raw.count("MSG,"), 1000);
    EXPECT_EQ(received.size(), static_cast<std::size_t>(raw.size()));
    EXPECT_TRUE(received == raw.toStdString()) << "the client's text differs from the feed";

    client.Disconnect();
    dump1090.terminate();
    if (!dump1090.waitForFinished(5000)) {
        dump1090.kill();
        dump1090.waitForFinished(5000);
    }
}

}  // namespace
}  // namespace drevanto
