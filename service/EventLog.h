#pragma once
// drevantod's log: one line per event (start, connect, disconnect, retry, save, export, error)
// on stderr, never one per feed line. Each line is written with one write call, so lines from
// the web workers' error reports and the main thread never interleave. Under systemd the journal
// stamps every line itself ($JOURNAL_STREAM is set); run by hand, each line starts with the UTC
// time.

#include <string>
#include <string_view>

#include "Platform.h"

namespace drevanto {

class EventLog {
  public:
    // Writes to descriptor `fd`; with `stampTime`, every line starts with the UTC time of
    // `clock` as "yyyy-mm-ddThh:nn:ssZ ".
    EventLog(int fd, bool stampTime, const Clock& clock);

    // The log of the service: stderr, stamped unless the journal reads it.
    static bool JournalReadsStderr();

    // Writes "[time ]drevantod: " + text + LF. Line breaks inside `text` become blanks.
    void Line(std::string_view text) const;

    // The text Line writes, without writing it.
    std::string Format(std::string_view text) const;

  private:
    int fd_;
    bool stampTime_;
    const Clock& clock_;
};

}  // namespace drevanto
