// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemdNotifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace drevanto {

void SystemdNotifier::Ready() const {
    sd_notify(0, "READY=1");
}

void SystemdNotifier::Status(const std::string& text) const {
    sd_notify(0, ("STATUS=" + text).c_str());
}

void SystemdNotifier::Stopping() const {
    sd_notify(0, "STOPPING=1");
}

void SystemdNotifier::Watchdog() const {
    sd_notify(0, "WATCHDOG=1");
}

int SystemdNotifier::WatchdogPingMilliseconds() const {
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return 0;
    return static_cast<int>(std::clamp<std::uint64_t>(usec / 2000, 1, 3'600'000));
}

}  // namespace drevanto
