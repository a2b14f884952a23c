// SPDX-License-Identifier: GPL-3.0-or-later
// The feed connection's retry policy: the wait doubling from 1 s to its 60 s cap, on a retry
// timer the test fires itself, against a local port where nothing listens.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <memory>
#include <vector>

#include "ClosedPort.h"
#include "FeedConnection.h"

namespace drevanto {
namespace {

// Records every wait asked for; the test decides when it ends.
class ManualRetryTimer final : public RetryTimer {
  public:
    explicit ManualRetryTimer(std::vector<int>& waits) : waits_(waits) {}
    void Start(int milliseconds) override {
        waits_.push_back(milliseconds);
        active_ = true;
    }
    void Stop() override { active_ = false; }
    bool Active() const override { return active_; }
    void Fire() {
        active_ = false;
        if (onTimeout) onTimeout();
    }

  private:
    std::vector<int>& waits_;
    bool active_ = false;
};

TEST(RetryDelay, DoublesFromOneSecondUpToSixtyAndStartsAgainAfterAConnection) {
    RetryDelay delay;
    std::vector<int> waits;
    for (int i = 0; i < 9; ++i) waits.push_back(delay.Next());
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    delay.Reset();
    EXPECT_EQ(delay.Next(), 1);
}

TEST(FeedConnection, ARefusedFeedIsRetriedWithADoublingWaitUntilNoLongerWanted) {
    const quint16 port = test::PortNobodyListensOn();
    ASSERT_NE(port, 0);
    std::vector<int> waits;
    auto owned = std::make_unique<ManualRetryTimer>(waits);
    ManualRetryTimer& timer = *owned;
    FeedConnection connection(std::move(owned));
    std::vector<QString> notes;
    QObject::connect(&connection, &FeedConnection::Noted,
                     [&notes](const QString& text, int) { notes.push_back(text); });

    // Not reconnecting: a refused connect is only noted.
    EXPECT_FALSE(connection.Open(QStringLiteral("127.0.0.1"), port));
    connection.SetWanted(true);
    connection.RetryIfWanted();
    EXPECT_TRUE(waits.empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].startsWith(QStringLiteral("cannot connect to 127.0.0.1:%1: ").arg(port)))
        << notes[0].toStdString();

    connection.SetReconnecting(true);
    connection.RetryIfWanted();
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(timer.Active());
        timer.Fire();  // connects, is refused again and waits longer
    }
    EXPECT_EQ(waits, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    EXPECT_EQ(notes.back(), QStringLiteral("retrying in 60 s"));
    EXPECT_FALSE(connection.IsConnected());

    // STOP: the wait ends and a late timeout connects nothing.
    connection.SetWanted(false);
    EXPECT_FALSE(timer.Active());
    const std::size_t notesBefore = notes.size();
    timer.Fire();
    EXPECT_EQ(notes.size(), notesBefore);
    EXPECT_EQ(waits.size(), 9u);

    // A new START begins again with the first wait; closed for good, nothing waits.
    connection.SetWanted(true);
    EXPECT_FALSE(connection.Open(QStringLiteral("127.0.0.1"), port));
    EXPECT_EQ(waits.back(), 1000);
    connection.CloseForGood();
    EXPECT_FALSE(timer.Active());
    timer.Fire();
    EXPECT_EQ(waits.back(), 1000);
    EXPECT_EQ(waits.size(), 10u);
}

}  // namespace
}  // namespace drevanto
