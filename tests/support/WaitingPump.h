// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An event pump that lets events run until a condition holds (at most five seconds), as the
// desktop's pump lets a receiver's close arrive while the station handles its connect: with
// it, a test makes that order certain. Needs Qt Core.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

#include "Platform.h"

namespace drevanto::test {

class WaitingPump final : public EventPump {
  public:
    // Checked after each round of events; unset: one round only.
    std::function<bool()> done;
    void ProcessPendingEvents() override {
        QDeadlineTimer deadline(5000);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (done && !done() && !deadline.hasExpired());
    }
};

}  // namespace drevanto::test
