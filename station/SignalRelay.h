// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into Qt signals on the event loop's thread. The handler only
// writes the signal's number into one end of a socket pair (async-signal-safe); a
// QSocketNotifier on the other end reads it on the event loop, where anything may be done
// (drevantod stops or reloads; the window program runs its closing steps).
// One relay per process: the handlers and the pair are process-wide.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace drevanto {

// What becomes of a signal that was ignored when the program started: relayed like the others
// (the service, which its manager starts with the default actions), or left ignored (the
// window program started with nohup or as a shell's background job).
enum class IgnoredSignals { Relayed, StayIgnored };

class SignalRelay : public QObject {
    Q_OBJECT

  public:
    // Installs the handlers (SA_RESTART). False when the pair or a handler could not be made;
    // then the default actions stay in force.
    explicit SignalRelay(QObject* parent = nullptr,
                         IgnoredSignals ignored = IgnoredSignals::Relayed);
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
