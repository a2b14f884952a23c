// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (the desktop logging out or shutting down, Ctrl+C in a
// terminal, the terminal closing) into a Qt signal on the event loop's thread. The handler
// only writes the signal's number into one end of a socket pair (async-signal-safe); a
// QSocketNotifier on the other end reads it on the event loop, where the closing steps may run.
// One relay per process: the handlers and the pair are process-wide. A signal that was ignored
// when the program started (nohup) stays ignored.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace drevanto {

class EndSignals : public QObject {
    Q_OBJECT

  public:
    // Installs the handlers (SA_RESTART). Installed() is false when the pair or a handler
    // could not be made; then the default actions stay in force.
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    bool Installed() const { return installed_; }

  signals:
    // One of the three signals arrived (its number).
    void EndRequested(int signalNumber);

  private:
    void Drain();

    bool installed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace drevanto
