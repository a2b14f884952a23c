// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of drevanto-replay: what it accepts, its help and version texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace drevanto {

struct ReplayOptions {
    std::string home;  // "LAT,LON" as typed
    bool homeGiven = false;
    std::string dataDir;
    std::string outlinesDir;  // empty: no outline file
    std::string filter = "NEVER";
    bool log = false;
    bool load = false;
    std::size_t chunk = 4096;
    std::optional<std::int64_t> now;
    std::string flightsFile;
    // The range documents and map exports; empty: not written.
    std::string kmlFile;
    std::string geoJsonFile;
    std::string outlineJsonFile;
    std::string rangeJsonFile;
    std::string heatmapJsonFile;
    std::string qualityJsonFile;
    bool rejectImplausible = false;
    // The exports hold only the positions whose line time lies within this many hours before
    // the latest line time seen; unset: the whole plot.
    std::optional<int> windowHours;
    std::string theoreticalFile;  // an upintheair.json for range.json's "theoretical"
    // The inputs' format: detected from their first bytes unless named.
    std::string feedFormat = "detect";
    // The time of a Beast recording's first frame (UTC); unset: its file's modification time
    // minus the recording's span.
    std::optional<double> start;
    // Every position read, with its signal and source; empty: not written.
    std::string positionsCsvFile;
    // The Beast decoder's options.
    double maxRangeNm = 300.0;
    bool fixErrors = false;
    bool includeMlat = false;
    bool includeTisb = false;
    std::vector<std::string> inputs;
    // --receiver NAME=FILE: the receivers of a station with several, each replayed into its own
    // folder DIR/receivers/NAME/ (where drevantod keeps it); empty: the inputs, into DIR.
    struct Receiver {
        std::string name;
        std::string file;
    };
    std::vector<Receiver> receivers;
};

// The result of reading the arguments: a run, the help or the version; a refusal is a failed
// result with the reason in `message`.
using ReplayArguments = Result<Command<ReplayOptions>>;

// Reads the arguments after the program name. Checks their form only (an option's value
// present, numbers in range, a data folder and at least one feed file); the home position and
// the filter choice are checked by the start check afterwards.
ReplayArguments ParseReplayArguments(const std::vector<std::string>& args);

// The short usage printed after a refusal.
extern const char* const kReplayUsage;

// `--help` and `--version` in the form that help2man turns into a manual page.
std::string ReplayHelpText();
std::string ReplayVersionText();

}  // namespace drevanto
