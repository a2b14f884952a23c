// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's connection to the receiver's feed: the feed client, and the retry policy of a
// station that reconnects by itself (drevantod): a feed that cannot be connected, or that
// drops while wanted, is connected again after 1 s, the wait doubling up to 60 s, until the
// feed is no longer wanted or the connection is closed for good.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string_view>

class QTimer;

namespace drevanto {

class TelnetFeedClient;

// The wait before the next connect: 1 s, then twice the previous wait, at most 60 s.
class RetryDelay {
  public:
    static constexpr int kFirstSeconds = 1;
    static constexpr int kLongestSeconds = 60;

    // The wait for this retry, in seconds; the next one is twice as long (up to the cap).
    int Next();
    // A connection was made: the next wait is the first again.
    void Reset() { seconds_ = kFirstSeconds; }

  private:
    int seconds_ = kFirstSeconds;
};

// The one-shot timer a retry waits on. The station's runs on the event loop (QtRetryTimer);
// tests fire their own.
class RetryTimer {
  public:
    virtual ~RetryTimer() = default;
    // Calls `onTimeout` once after `milliseconds`, replacing a wait that runs.
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    std::function<void()> onTimeout;
};

class FeedConnection : public QObject {
    Q_OBJECT

  public:
    // `timer`: the retry timer to use; none: a QTimer of the connection's own.
    explicit FeedConnection(std::unique_ptr<RetryTimer> timer = {}, QObject* parent = nullptr);
    ~FeedConnection() override;
    FeedConnection(const FeedConnection&) = delete;
    FeedConnection& operator=(const FeedConnection&) = delete;

    // Where the received feed text goes (telnet commands already removed).
    void SetDataHandler(std::function<void(std::string_view chunk)> handler);

    // Retries on (the service) or off (the window, where the operator stays in charge).
    void SetReconnecting(bool on) { reconnecting_ = on; }
    bool Reconnecting() const { return reconnecting_; }

    // Connects to `host`:`port` with the first retry wait. True when the connection was made
    // (also when the receiver closed it at once). A failed connect is noted.
    bool Open(const QString& host, quint16 port);
    // The feed is wanted (START ran) or not (STOP): only a wanted feed is retried.
    void SetWanted(bool wanted);
    // Starts the retry wait when reconnecting, the feed is wanted, not connected and no wait
    // runs yet.
    void RetryIfWanted();
    // Closes the connection; the retry wait ends.
    void Close();
    // Closes the connection for good: nothing is connected again.
    void CloseForGood();

    bool IsConnected() const;
    QString Host() const;
    quint16 Port() const;
    // The retry timer's wait is running.
    bool RetryPending() const { return timer_->Active(); }

  signals:
    void Connected();
    void Disconnected();
    // One line per connect failure and per retry wait; `priority` as syslog numbers them.
    void Noted(const QString& text, int priority);

  private:
    bool Connect();
    void ScheduleRetry();

    TelnetFeedClient* client_ = nullptr;  // owned as a Qt child
    std::unique_ptr<RetryTimer> timer_;
    RetryDelay delay_;
    bool reconnecting_ = false;
    bool wanted_ = false;
    bool connectedSeen_ = false;  // Connected arrived during the current connect
    bool closedForGood_ = false;
};

}  // namespace drevanto
