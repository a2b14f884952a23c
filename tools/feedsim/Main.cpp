// SPDX-License-Identifier: GPL-3.0-or-later
// drevanto-feedsim: a small port-30003 feed server for demos and end-to-end tests (--help
// tells the options; the manual page is made from that text).
//
//   drevanto-feedsim [--port N] [--bind ADDR] [--loop] [--rate LINES_PER_S] [--telnet] FILE...
//   drevanto-feedsim [--port N] [--bind ADDR] [--rate LINES_PER_S] [--telnet]
//                    --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME]
//   drevanto-feedsim --synthetic --home LAT,LON [--aircraft N] [--start UNIX_TIME] --print N
//
// Every client that connects gets the whole feed from its start, on a thread of its own:
// recorded files (plain or gzip) line by line, once or over and over, or live synthetic
// traffic. Every line goes out with CR LF whatever the file had. Without --rate, recorded
// lines go as fast as the client reads and synthetic traffic runs in real time. After the last
// line the connection stays open until the client closes it. --port 0 picks a free port; the
// port in use is always reported on stderr as "listening on ADDR:PORT".

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "FeedSimOptions.h"
#include "FeedSimServer.h"
#include "RecordedLines.h"
#include "Version.h"

namespace drevanto::feedsim {
namespace {}  // namespace
}  // namespace drevanto::feedsim

int main(int argc, char** argv) {
    using namespace drevanto::feedsim;
    const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> answered = drevanto::AnswerCommandLine(
            parsed,
            {"drevanto-feedsim", std::string(kUsage) + "Try 'drevanto-feedsim --help' for more.\n",
             HelpText(),
             std::string("drevanto-feedsim (Drevanto) ") + drevanto::kProgramVersion + "\n"})) {
        return *answered;
    }
    const Options& options = parsed.value->options;
    if (options.print >= 0) {
        return Print(options);
    }
    std::vector<std::string> lines;
    if (!options.files.empty() && IsBeastRecording(options.files.front())) {
        // A Beast recording: its frames, paced by their 12 MHz counter.
        drevanto::Result<RecordedFrames> recorded = RecordedBeast(options.files);
        if (!recorded) {
            std::fprintf(stderr, "drevanto-feedsim: %s\n", recorded.message.c_str());
            return 1;
        }
        if (recorded.value->frames.empty()) {
            std::fprintf(stderr, "drevanto-feedsim: the files hold no Beast frames\n");
            return 1;
        }
        return Serve(options, recorded.value->frames, recorded.value->seconds);
    }
    if (!options.files.empty()) {
        drevanto::Result<std::vector<std::string>> recorded = RecordedLines(options.files);
        if (!recorded) {
            std::fprintf(stderr, "drevanto-feedsim: %s\n", recorded.message.c_str());
            return 1;
        }
        lines = std::move(*recorded.value);
    }
    if (!options.synthetic && lines.empty()) {
        std::fprintf(stderr, "drevanto-feedsim: the files hold no lines\n");
        return 1;
    }
    return Serve(options, lines);
}
