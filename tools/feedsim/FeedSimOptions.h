// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of drevanto-feedsim: what it accepts, its usage, help and version texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "OperatingSettings.h"
#include "SyntheticTraffic.h"

namespace drevanto::feedsim {

struct Options {
    int port = kDefaultFeedPort;
    std::string bind = "127.0.0.1";
    bool loop = false;
    double rate = 0.0;  // lines per second; 0 = unpaced
    bool telnet = false;
    bool synthetic = false;
    bool beast = false;  // synthetic traffic as a Beast binary stream
    std::optional<SyntheticOptions> home;
    int aircraft = 300;
    std::optional<double> start;
    // The synthetic receiver's reception (--reception) and the traffic's random seed (--seed).
    std::optional<ReceptionModel> reception;
    std::uint64_t seed = SyntheticOptions::kDefaultSeed;
    long long print = -1;
    // Test and diagnostic options (the soak test uses them): close every connection after
    // this many seconds, between two lines, so that the client must connect again; 0 = never.
    double dropEvery = 0.0;
    // Count the positions sent (MSG 2 and 3 lines with altitude, latitude and longitude) that lie
    // within this many NM of the home position; reported when a connection ends.
    std::optional<double> countWithinNm;
    // Stop serving after this many seconds: every connection is closed between two lines, the
    // totals are reported and the program ends with status 0; 0 = never.
    double duration = 0.0;
    std::vector<std::string> files;
};

// A run with its options, the help or the version; a bad command line is a failed result
// with the problem in `message`.
using ParsedOptions = Result<Command<Options>>;

// The synthetic traffic the options ask for (--home, --aircraft, --reception, --seed; the start
// time as given).
SyntheticOptions SyntheticOf(const Options& options, double startUnixTime);

// Reads the arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;
// The --help text, its options from the option tables.
std::string HelpText();

}  // namespace drevanto::feedsim
