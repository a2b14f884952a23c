// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "TimeText.h"

namespace drevanto {

EventLog::EventLog(int fd, bool stampTime, const Clock& clock, bool priorityPrefix)
    : fd_(fd), stampTime_(stampTime), clock_(clock), priorityPrefix_(priorityPrefix) {}

bool EventLog::JournalReadsStderr() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    return stream != nullptr && *stream != '\0';
}

std::string EventLog::Format(std::string_view text, int priority) const {
    std::string line;
    line.reserve(text.size() + 40);
    if (priorityPrefix_) {
        line += '<';
        line += static_cast<char>('0' + (priority >= 0 && priority <= 7 ? priority : kInfo));
        line += '>';
    }
    if (stampTime_) {
        const DateTime t = UtcDateTimeFromTicks(clock_.UtcTicksSince1601());
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ ", t.year, t.month,
                      t.day, t.hour, t.minute, t.second);
        line += stamp;
    }
    line += "drevantod: ";
    for (const char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    return line;
}

void EventLog::Line(std::string_view text, int priority) const {
    const std::string line = Format(text, priority);
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to report a broken log
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace drevanto
