// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// drevantod's messages to systemd (sd_notify): READY=1 once the files are loaded and the web
// service listens, STATUS= with the feed, the line rate and the farthest range at each tick,
// WATCHDOG=1 from the event loop, STOPPING=1 when a stop begins. Outside systemd
// ($NOTIFY_SOCKET unset) every call does nothing.

#include <string>

namespace drevanto {

class SystemdNotifier {
  public:
    void Ready() const;
    void Status(const std::string& text) const;
    void Stopping() const;
    void Watchdog() const;
    // Half the watchdog interval systemd asks for ($WATCHDOG_USEC, for this process), in
    // milliseconds; 0 when there is no watchdog.
    int WatchdogPingMilliseconds() const;
};

}  // namespace drevanto
