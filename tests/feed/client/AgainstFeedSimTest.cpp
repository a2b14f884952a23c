// SPDX-License-Identifier: GPL-3.0-or-later
// The client against a real feed server: the built drevanto-feedsim serving the bundled sample
// with telnet negotiation. Every byte of text arrives exactly once and in order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <string>

#include "TelnetFeedClient.h"

namespace drevanto {
namespace {

// DREVANTO_BIN_DIR / DREVANTO_SOURCE_DIR from the test environment, else the build's own.
QString EnvDir(const char* name, const char* fallback) {
    return qEnvironmentVariableIsEmpty(name) ? QString::fromLocal8Bit(fallback)
                                             : qEnvironmentVariable(name);
}

TEST(FeedClientAgainstFeedSim, DeliversTheSampleFeedWholeWithNegotiation) {
    const QString sample =
        EnvDir("DREVANTO_SOURCE_DIR", DREVANTO_DEFAULT_SOURCE_DIR) + "/data/sample-feed.sbs";
    QFile file(sample);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << sample.toStdString();
    const std::string expected = file.readAll().toStdString();

    QProcess sim;
    sim.start(EnvDir("DREVANTO_BIN_DIR", DREVANTO_DEFAULT_BIN_DIR) + "/drevanto-feedsim",
              {"--port", "0", "--telnet", sample});
    ASSERT_TRUE(sim.waitForStarted(5000));
    QString log;
    int port = 0;
    const QRegularExpression listening("listening on [0-9.]+:([0-9]+)");
    QDeadlineTimer deadline(5000);
    while (port == 0 && !deadline.hasExpired()) {
        sim.waitForReadyRead(100);
        log += QString::fromLocal8Bit(sim.readAllStandardError());
        const auto match = listening.match(log);
        if (match.hasMatch()) {
            port = match.captured(1).toInt();
        }
    }
    ASSERT_GT(port, 0) << log.toStdString();

    TelnetFeedClient client;
    std::string received;
    client.SetDataHandler([&](std::string_view chunk) { received.append(chunk); });
    client.SetPort(static_cast<quint16>(port));
    ASSERT_TRUE(client.Connect());
    QDeadlineTimer readDeadline(10000);
    while (received.size() < expected.size() && !readDeadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the text differs from the sample";

    // The simulator logged the client's answer to its terminal-type question.
    QDeadlineTimer logDeadline(5000);
    while (!log.contains("terminal type \"dumb\"") && !logDeadline.hasExpired()) {
        sim.waitForReadyRead(100);
        log += QString::fromLocal8Bit(sim.readAllStandardError());
    }
    EXPECT_TRUE(log.contains("terminal type \"dumb\"")) << log.toStdString();

    client.Disconnect();
    sim.terminate();
    sim.waitForFinished(5000);
}

}  // namespace
}  // namespace drevanto
