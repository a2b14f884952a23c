// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into Qt signals on the event loop's thread. The handler only
// writes the signal's number into one end of a socket pair (async-signal-safe); a
// QSocketNotifier on the other end reads it on the event loop, where anything may be done.
// One relay per process: the handlers and the pair are process-wide.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace drevanto {

class SignalRelay : public QObject {
    Q_OBJECT

  public:
    // Installs the handlers (SA_RESTART). False when the pair or a handler could not be made;
    // then the default actions stay in force.
    explicit SignalRelay(QObject* parent = nullptr);
    ~SignalRelay() override;
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

    bool Installed() const { return installed_; }

  signals:
    // SIGTERM or SIGINT (the number is passed on for the log).
    void StopRequested(int signalNumber);
    // SIGHUP.
    void ReloadRequested();

  private:
    void Drain();

    bool installed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace drevanto
