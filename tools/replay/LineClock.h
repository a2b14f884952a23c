// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines of a recorded feed with their times, as the feed engine sees them in a replay.
//
// The intake ends a line at CR LF, a lone LF or a lone CR, and hands over only lines of more
// than 11 and at most 4096 characters. A line's time is its generated date and time (fields 7
// and 8), else its logged date and time (9 and 10), else the time of the previous line that had
// one, else the start time (--now).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace drevanto {

class LineClock {
  public:
    explicit LineClock(double startTime) : startTime_(startTime) {}

    // The time of a line the intake hands over; nothing for a line it drops.
    std::optional<double> Observe(std::string_view line);

    // The latest line time seen so far.
    std::optional<double> Latest() const { return latest_; }

  private:
    double startTime_;
    std::optional<double> previous_;
    std::optional<double> latest_;
};

// Cuts a feed text, given in arbitrary pieces, into its lines. Each complete line of at most
// 4096 characters is handed to `onLine` without its line end (a longer one is dropped, as the
// intake drops it); the text after the last line end is handed over by End().
class LineCutter {
  public:
    using LineSink = std::function<void(std::string_view line)>;
    explicit LineCutter(LineSink onLine) : onLine_(std::move(onLine)) {}

    void Take(std::string_view text);
    void End();

  private:
    LineSink onLine_;
    std::string pending_;
    bool overlong_ = false;  // the pending line is longer than any the intake hands over
};

}  // namespace drevanto
