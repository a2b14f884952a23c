// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedConnection.h"

#include <QTimer>
#include <algorithm>

#include "TelnetFeedClient.h"

namespace drevanto {

namespace {

// The priorities of the connection's notes (as syslog numbers them).
constexpr int kWarning = 4;
constexpr int kInfo = 6;

class QtRetryTimer final : public RetryTimer {
  public:
    QtRetryTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onTimeout) onTimeout();
        });
    }
    void Start(int milliseconds) override { timer_.start(milliseconds); }
    void Stop() override { timer_.stop(); }
    bool Active() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

}  // namespace

int RetryDelay::Next() {
    const int delay = std::clamp(seconds_, kFirstSeconds, kLongestSeconds);
    seconds_ = std::min(delay * 2, kLongestSeconds);
    return delay;
}

FeedConnection::FeedConnection(std::unique_ptr<RetryTimer> timer, QObject* parent)
    : QObject(parent), timer_(timer ? std::move(timer) : std::make_unique<QtRetryTimer>()) {
    client_ = new TelnetFeedClient(this);
    client_->setObjectName(QStringLiteral("FeedClient"));
    connect(client_, &TelnetFeedClient::Connected, this, [this] {
        connectedSeen_ = true;
        emit Connected();
    });
    connect(client_, &TelnetFeedClient::Disconnected, this, &FeedConnection::Disconnected);
    timer_->onTimeout = [this] {
        if (wanted_ && !closedForGood_ && !client_->IsConnected()) Connect();
    };
}

FeedConnection::~FeedConnection() {
    timer_->Stop();
    // The client reports to whoever listens to the connection; it goes first, while they are
    // still there, rather than with the Qt children.
    client_->disconnect(this);
    delete client_;
    client_ = nullptr;
}

void FeedConnection::SetDataHandler(std::function<void(std::string_view chunk)> handler) {
    client_->SetDataHandler(std::move(handler));
}

bool FeedConnection::Open(const QString& host, quint16 port) {
    client_->SetHost(host);
    client_->SetPort(port);
    delay_.Reset();
    return Connect();
}

void FeedConnection::SetWanted(bool wanted) {
    wanted_ = wanted;
    if (!wanted) timer_->Stop();
}

void FeedConnection::RetryIfWanted() {
    if (wanted_ && reconnecting_ && !client_->IsConnected() && !timer_->Active()) ScheduleRetry();
}

void FeedConnection::Close() {
    timer_->Stop();
    client_->Disconnect();
}

void FeedConnection::CloseForGood() {
    closedForGood_ = true;
    Close();
}

bool FeedConnection::IsConnected() const {
    return client_->IsConnected();
}

QString FeedConnection::Host() const {
    return client_->Host();
}

quint16 FeedConnection::Port() const {
    return client_->Port();
}

bool FeedConnection::Connect() {
    // A receiver may accept and close at once; the close can then arrive while the station
    // handles Connected (which lets pending events run), and the client reports the connect
    // as failed. The connection was made: the feed stays wanted, unconnected, until STOP.
    connectedSeen_ = false;
    const bool connected = client_->Connect();
    if (connected || connectedSeen_) {
        delay_.Reset();
        return true;
    }
    emit Noted(QStringLiteral("cannot connect to %1:%2: %3")
                   .arg(client_->Host())
                   .arg(client_->Port())
                   .arg(client_->LastError()),
               kWarning);
    if (reconnecting_ && wanted_) ScheduleRetry();
    return false;
}

void FeedConnection::ScheduleRetry() {
    if (closedForGood_) return;
    const int delay = delay_.Next();
    emit Noted(QStringLiteral("retrying in %1 s").arg(delay), kInfo);
    timer_->Start(delay * 1000);
}

}  // namespace drevanto
