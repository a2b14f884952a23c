// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One client of drevanto-feedsim: the feed sent to it on a thread of its own, what it sends
// back, and the totals over all connections.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "FeedSimOptions.h"

namespace drevanto::feedsim {

// stderr is shared by the client threads; one line at a time.
class Log {
  public:
    void Line(const std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(stderr, "drevanto-feedsim: %s\n", text.c_str());
        std::fflush(stderr);
    }

  private:
    std::mutex mutex_;
};

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the connections were sent, over the whole run, and the stop of a --duration run.
struct Totals {
    std::atomic<long long> lines{0};
    std::atomic<long long> positions{0};
    std::atomic<int> connections{0};
    std::atomic<int> active{0};
    std::atomic<bool> stop{false};
};

// Serves the feed to the client on socket `fd` (the `number`th connection) until it closes the
// connection, the run's --duration ends or a --drop-every drop is due; closes `fd`. With
// `frameSeconds` (one per entry of `lines`), `lines` are the frames of a Beast recording, sent
// as they are, each when its time from the first frame has passed (or at --rate frames per
// second); a loop starts over 1 s after the last frame's time.
void ServeClient(int fd, int number, const Options& options, const std::vector<std::string>& lines,
                 const std::vector<double>& frameSeconds, Log& log, Totals& totals);

}  // namespace drevanto::feedsim
