// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of drevantod. Options override the settings files for one run only; they
// are never written back. The data folder comes from --data-dir or, under systemd, from
// $STATE_DIRECTORY; without either the service refuses to run, so that it never shares the
// window's data folder by accident.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "OperatingSettings.h"

namespace drevanto {

inline constexpr const char* kServiceName = "drevantod";
// Seconds between checkpoints of the plot and windows files.
inline constexpr int kServiceDefaultSaveEvery = 300;

// Exit codes of drevantod.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the data folder cannot be made or written or is in
                                        // use by another program, the web port is taken, a
                                        // closing save fails
inline constexpr int kExitUsage = 2;    // a bad option, no data folder, a settings key it
                                        // cannot read or a feed START would refuse

// One receiver of a station with several (--receiver NAME=HOST:PORT[@LAT,LON]).
struct ReceiverOption {
    std::string name;  // 1 to 32 of a-z, 0-9 and '-'
    std::string host;
    std::string port;
    // Its own home position, as the home position boxes would hold them; unset: the station's.
    std::optional<std::string> homeLatitudeText;
    std::optional<std::string> homeLongitudeText;
};

struct ServiceOptions {
    std::string dataFolder;      // ends with '/'
    std::string outlinesFolder;  // ends with '/'; dataFolder + "outlines/" unless given
    // --feed HOST:PORT, as the host and port boxes would hold them.
    std::optional<std::string> feedHost;
    std::optional<std::string> feedPort;
    // --home LAT,LON, as the home position boxes would hold them (point as decimal mark).
    std::optional<std::string> homeLatitudeText;
    std::optional<std::string> homeLongitudeText;
    int httpPort = kDefaultWebPort;  // 0: any free port (the log names it)
    bool httpPortGiven = false;      // --http-port was given; else the settings' [web] port counts
    std::string httpAddress;         // empty: every local address
    int saveEverySeconds = kServiceDefaultSaveEvery;  // checkpoints; 0: none
    bool rejectImplausible = false;
    // The feed's format: "detect" (by its first bytes), "sbs" or "beast".
    std::string feedFormat = "detect";
    // The Beast decoder's options.
    double maxRangeNm = 300.0;
    bool fixErrors = false;
    bool includeMlat = false;
    bool includeTisb = false;
    std::optional<std::string> theoreticalFile;
    // The receivers, in the order given; empty: the one receiver of --feed or the settings,
    // with its files in the data folder itself.
    std::vector<ReceiverOption> receivers;
    std::string tilesUrl;  // --tiles URL: /map's tile URL template; empty: OpenStreetMap's
    // Test and diagnostic: the station's clock runs this many times as fast as the real one
    // (--clock-rate); 1 in normal use.
    double clockRate = 1.0;
};

// A run with its options, the help or the version; a refusal is a failed result that says why.
using OptionsResult = Result<Command<ServiceOptions>>;

// Reads the arguments after the program name. `stateDirectory` is $STATE_DIRECTORY (null or
// empty when unset); systemd may set several colon-separated folders, the first is taken.
OptionsResult ParseServiceOptions(const std::vector<std::string>& args, const char* stateDirectory);

// The program's version number ("1.0.0").
std::string ServiceVersion();

// The texts of --help and --version, in the form help2man reads.
std::string ServiceHelpText();
std::string ServiceVersionText();

// The short hint printed after a bad option's message.
std::string ServiceUsageHint();

}  // namespace drevanto
