// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// drevanto-feedsim's two runs: serving the feed to every client that connects, and printing
// synthetic lines.

#include <string>
#include <vector>

#include "FeedSimOptions.h"

namespace drevanto::feedsim {

// Listens on the options' address and port and serves `lines` (or synthetic traffic) to every
// client; returns the exit status (only a --duration run or a failure to listen ends it). With
// `frameSeconds`, `lines` are a Beast recording's frames (ServeClient).
int Serve(const Options& options, const std::vector<std::string>& lines,
          const std::vector<double>& frameSeconds = {});

// Writes --print synthetic lines to standard output; returns the exit status.
int Print(const Options& options);

}  // namespace drevanto::feedsim
