// SPDX-License-Identifier: GPL-3.0-or-later
// drevanto-replay: runs recorded port-30003 feeds through the same intake, handlers and range
// plot as the live program, then saves the plot file (and optionally the outline file, the
// flight list, the range documents and the map exports). For operators who recorded their
// feed with `nc host 30003 > file`.
//
// Exit codes: 0 done; 1 an input could not be read (then nothing is written) or a result could
// not be written; 2 bad arguments.

#include <cstdio>
#include <string>
#include <vector>

#include "ReplayOptions.h"
#include "ReplayRun.h"

int main(int argc, char** argv) {
    using namespace drevanto;
    const ReplayArguments arguments =
        ParseReplayArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> answered = AnswerCommandLine(
            arguments, {"drevanto-replay", kReplayUsage, ReplayHelpText(), ReplayVersionText()})) {
        return *answered;
    }
    return RunReplay(arguments.value->options);
}
