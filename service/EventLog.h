// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// drevantod's log: one line per event (start, connect, disconnect, retry, save, export, error)
// on stderr, never one per feed line. Each line is written with one write call, so lines from
// the web workers' error reports and the main thread never interleave. Under systemd the journal
// stamps every line itself ($JOURNAL_STREAM is set) and reads its priority from a "<N>" prefix
// (3 error, 4 warning, 6 information); run by hand, each line starts with the UTC time instead.

#include <string>
#include <string_view>

#include "Platform.h"

namespace drevanto {

class EventLog {
  public:
    static constexpr int kError = 3;
    static constexpr int kWarning = 4;
    static constexpr int kInfo = 6;

    // Writes to descriptor `fd`; with `stampTime`, every line starts with the UTC time of
    // `clock` as "yyyy-mm-ddThh:nn:ssZ "; with `priorityPrefix`, with "<N>" (for the journal).
    EventLog(int fd, bool stampTime, const Clock& clock, bool priorityPrefix = false);

    // The log of the service: stderr, stamped unless the journal reads it.
    static bool JournalReadsStderr();

    // Writes "[<N>][time ]drevantod: " + text + LF. Line breaks inside `text` become blanks.
    void Line(std::string_view text, int priority = kInfo) const;

    // The text Line writes, without writing it.
    std::string Format(std::string_view text, int priority = kInfo) const;

  private:
    int fd_;
    bool stampTime_;
    const Clock& clock_;
    bool priorityPrefix_;
};

}  // namespace drevanto
