// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplayOptions.h"

#include "CommandLine.h"
#include "Number.h"
#include "PlausibilityGate.h"
#include "Version.h"

namespace drevanto {

const char* const kReplayUsage =
    "usage: drevanto-replay --home LAT,LON --data-dir DIR [--outlines-dir DIR]\n"
    "                       [--filter NEVER|180|...|450] [--log] [--load] [--chunk BYTES]\n"
    "                       [--now UNIXTIME] [--flights FILE] [--kml FILE] [--geojson FILE]\n"
    "                       [--outline-json FILE] [--range-json FILE] [--reject-implausible]\n"
    "                       [--heatmap-json FILE] [--window HOURS] [--theoretical FILE]\n"
    "                       [--quality-json FILE] [--feed-format sbs|beast]\n"
    "                       [--start \"YYYY-MM-DD HH:MM:SS\"] [--positions-csv FILE]\n"
    "                       [--max-range NM] [--fix-errors] [--include-mlat] [--include-tisb]\n"
    "                       FEEDFILE... | --receiver NAME=FILE...\n";

namespace {

constexpr std::int64_t kLatestUnixTime = 253402300799;  // 9999-12-31 23:59:59
constexpr std::int64_t kLargestChunk = 64ll << 20;
// The longest window: a little over a century of hours.
constexpr std::int64_t kLongestWindowHours = 1000000;

// True for "LAT,LON" where either part is a number but outside -90..90 or -180..180.
bool OffTheEarth(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) return false;
    const auto offBy = [](const std::string& part, double limit) {
        return ScanDecimal(part, '.').has_value() && !DecimalArgument(part, -limit, limit);
    };
    return offBy(text.substr(0, comma), 90.0) || offBy(text.substr(comma + 1), 180.0);
}

ReplayArguments Refuse(std::string message) {
    return ReplayArguments::Failed(std::move(message));
}

using Refusal = std::optional<std::string>;

Refusal TakeHome(const std::string& v, ReplayOptions& o) {
    // A coordinate that is a number off the earth is refused here, as drevantod and feedsim
    // refuse it; any other text goes to START's own check, whose messages the window gives.
    if (Result<HomeArgument> home = HomeArgumentOf("--home", v); !home && OffTheEarth(v)) {
        return home.message;
    }
    o.home = v;
    o.homeGiven = true;
    return std::nullopt;
}

Refusal TakeStart(const std::string& v, ReplayOptions& o) {
    std::string date = v.substr(0, 10);
    for (char& c : date) {
        if (c == '-') c = '/';
    }
    const std::optional<double> t = v.size() == 19 && v[10] == ' ' && v[4] == '-' && v[7] == '-'
                                        ? LineTimeSeconds(date, v.substr(11))
                                        : std::nullopt;
    if (!t) return "--start must be a UTC time \"YYYY-MM-DD HH:MM:SS\"";
    o.start = *t;
    return std::nullopt;
}

Refusal TakeReceiver(const std::string& v, ReplayOptions& o) {
    const auto equals = v.find('=');
    if (equals == std::string::npos || equals + 1 == v.size()) {
        return "--receiver must be NAME=FILE, not '" + v + "'";
    }
    const std::string receiver = v.substr(0, equals);
    if (!IsReceiverName(receiver)) {
        return "--receiver: the name '" + receiver +
               "' must be 1 to 32 characters of a-z, 0-9 and -";
    }
    for (const ReplayOptions::Receiver& other : o.receivers) {
        if (other.name == receiver) return "--receiver: the name '" + receiver + "' is given twice";
    }
    o.receivers.push_back({receiver, v.substr(equals + 1)});
    return std::nullopt;
}

// The options of drevanto-replay: what the parser takes and what --help prints, in the help's
// order. "--help" and "--version" answer at once and are the parser's own.
const OptionRow<ReplayOptions> kOptions[] = {
    {"--home", "LAT,LON",
     "home position in degrees, point as decimal mark\n"
     "(required)",
     TakeHome},
    {"--data-dir", "DIR",
     "folder of the plot file, the log and the blacklist\n"
     "(created if missing; required)",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.dataDir = v;
         return std::nullopt;
     },
     "a folder"},
    {"--outlines-dir", "DIR",
     "also write the outline file kelvadrome.out there\n"
     "(with --receiver: in DIR/NAME/)",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.outlinesDir = v;
         return std::nullopt;
     },
     "a folder"},
    {"--receiver", "NAME=FILE",
     "replay FILE as the receiver NAME of a station with\n"
     "several (repeat for each; in place of FEEDFILE): each\n"
     "into its own folder DIR/receivers/NAME/, where\n"
     "drevantod --receiver keeps it",
     TakeReceiver},
    {"--filter", "CHOICE",
     "ignore positions beyond: NEVER (default) or 180, 190,\n"
     "... 450 NM",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.filter = v;
         return std::nullopt;
     },
     "a choice"},
    {"--log", nullptr, "append each ignored position to DIR/kelvadrome1.log",
     [](const std::string&, ReplayOptions& o) -> Refusal {
         o.log = true;
         return std::nullopt;
     }},
    {"--load", nullptr, "start from the plot file already in DIR",
     [](const std::string&, ReplayOptions& o) -> Refusal {
         o.load = true;
         return std::nullopt;
     }},
    {"--chunk", "BYTES",
     "size of the pieces given to the intake, 1 to 67108864\n"
     "(default 4096; the result does not depend on it)",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         const std::optional<std::int64_t> n = WholeNumberArgument(v, 1, kLargestChunk);
         if (!n) return "--chunk must be a whole number from 1 to 67108864";
         o.chunk = static_cast<std::size_t>(*n);
         return std::nullopt;
     },
     "a byte count"},
    {"--now", "UNIXTIME",
     "fix the time: last-seen times, the log's date and the\n"
     "time of lines before the first line that carries one",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         const std::optional<std::int64_t> n = WholeNumberArgument(v, 0, kLatestUnixTime);
         if (!n) return "--now must be a Unix time in whole seconds";
         o.now = *n;
         return std::nullopt;
     },
     "a Unix time"},
    {"--flights", "FILE",
     "write the final flight table as the web service's\n"
     "delimited list",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.flightsFile = v;
         return std::nullopt;
     },
     "a file"},
    {"--kml", "FILE", "write the range plot as KML",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.kmlFile = v;
         return std::nullopt;
     },
     "a file"},
    {"--geojson", "FILE", "write the range plot as GeoJSON",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.geoJsonFile = v;
         return std::nullopt;
     },
     "a file"},
    {"--outline-json", "FILE", "write the range plot in readsb's outline.json form",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.outlineJsonFile = v;
         return std::nullopt;
     },
     "a file"},
    {"--range-json", "FILE", "write the whole range plot store as range.json",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.rangeJsonFile = v;
         return std::nullopt;
     },
     "a file"},
    {"--heatmap-json", "FILE",
     "write the coverage heatmap (positions per band, degree\n"
     "and 5 NM ring) as heatmap.json",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.heatmapJsonFile = v;
         return std::nullopt;
     },
     "a file"},
    {"--quality-json", "FILE",
     "write the reception quality of this run's lines (per\n"
     "band and 10-degree sector) as quality.json",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.qualityJsonFile = v;
         return std::nullopt;
     },
     "a file"},
    {"--reject-implausible", nullptr,
     "keep positions out of the range that the same aircraft\n"
     "could not have flown to from its previous position",
     [](const std::string&, ReplayOptions& o) -> Refusal {
         o.rejectImplausible = true;
         return std::nullopt;
     }},
    {"--window", "HOURS",
     "the KML, GeoJSON and JSON files hold only the positions\n"
     "whose line time lies within HOURS before the latest\n"
     "line time seen (default: the whole plot)",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         const std::optional<std::int64_t> n = WholeNumberArgument(v, 1, kLongestWindowHours);
         if (!n) return "--window must be a whole number of hours from 1 to 1000000";
         o.windowHours = static_cast<int>(*n);
         return std::nullopt;
     },
     "a number of hours"},
    {"--theoretical", "FILE",
     "a heywhatsthat upintheair.json for range.json's\n"
     "\"theoretical\" shares",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.theoreticalFile = v;
         return std::nullopt;
     },
     "a file"},
    {"--feed-format", "FORMAT",
     "take every FEEDFILE as sbs (SBS-1 text) or beast\n"
     "(default: told apart by the first bytes)",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         if (v != "sbs" && v != "beast") return "--feed-format must be sbs or beast";
         o.feedFormat = v;
         return std::nullopt;
     },
     "sbs or beast"},
    {"--start", "TIME",
     "the time of a Beast recording's first frame, UTC\n"
     "\"YYYY-MM-DD HH:MM:SS\" (default: the file's\n"
     "modification time minus the recording's span); the\n"
     "others follow its 12 MHz counter",
     TakeStart, "a time \"YYYY-MM-DD HH:MM:SS\""},
    {"--positions-csv", "FILE",
     "write every position read, as\n"
     "hex,time,lat,lon,altitude,signal_dbfs,source",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         o.positionsCsvFile = v;
         return std::nullopt;
     },
     "a file"},
    {"--max-range", "NM",
     "Beast positions farther from home are dropped (default\n"
     "300)",
     [](const std::string& v, ReplayOptions& o) -> Refusal {
         const std::optional<std::int64_t> n = WholeNumberArgument(v, 1, 359);
         if (!n) return "--max-range must be a whole number of NM from 1 to 359";
         o.maxRangeNm = static_cast<double>(*n);
         return std::nullopt;
     },
     "a distance in NM"},
    {"--fix-errors", nullptr, "correct one wrong bit of a DF17 message",
     [](const std::string&, ReplayOptions& o) -> Refusal {
         o.fixErrors = true;
         return std::nullopt;
     }},
    {"--include-mlat", nullptr, "multilateration positions enter the range",
     [](const std::string&, ReplayOptions& o) -> Refusal {
         o.includeMlat = true;
         return std::nullopt;
     }},
    {"--include-tisb", nullptr, "TIS-B positions enter the range",
     [](const std::string&, ReplayOptions& o) -> Refusal {
         o.includeTisb = true;
         return std::nullopt;
     }},
};

}  // namespace

ReplayArguments ParseReplayArguments(const std::vector<std::string>& args) {
    Command<ReplayOptions> result;
    ReplayOptions& opt = result.options;
    CommandLine line(args);
    while (line.Next()) {
        if (!line.IsOption()) {
            opt.inputs.push_back(line.Operand());
            continue;
        }
        const std::string& name = line.Name();
        if (name == "--help" || name == "--version") {
            if (line.HasInlineValue()) return Refuse(TakesNoValueMessage(name));
            result.action = name == "--help" ? CommandAction::ShowHelp : CommandAction::ShowVersion;
            return ReplayArguments::Ok(std::move(result));
        }
        if (Refusal refusal = TakeOption(line, kOptions, opt)) return Refuse(std::move(*refusal));
    }
    if (opt.dataDir.empty()) return Refuse("--data-dir is required");
    if (!opt.receivers.empty()) {
        if (!opt.inputs.empty())
            return Refuse("give FEEDFILE... or --receiver NAME=FILE, not both");
        // One file of each kind could not hold several receivers.
        for (const std::string* file :
             {&opt.flightsFile, &opt.kmlFile, &opt.geoJsonFile, &opt.outlineJsonFile,
              &opt.rangeJsonFile, &opt.heatmapJsonFile, &opt.qualityJsonFile,
              &opt.positionsCsvFile}) {
            if (!file->empty()) {
                return Refuse(
                    "with --receiver only the data folders are written: replay one receiver "
                    "alone (--data-dir DIR/receivers/NAME) for its documents");
            }
        }
        return ReplayArguments::Ok(std::move(result));
    }
    if (opt.inputs.empty()) return Refuse("no feed file given");
    return ReplayArguments::Ok(std::move(result));
}

std::string ReplayHelpText() {
    return std::string(
               "Usage: drevanto-replay --home LAT,LON --data-dir DIR [OPTION]... FEEDFILE...\n"
               "Run recorded port-30003 feeds through Drevanto's own intake and range plot, then\n"
               "write the plot file (and, if asked, the outline file, the flight list, the range\n"
               "documents and the maps).\n"
               "\n"
               "Each FEEDFILE (plain text or gzip-compressed) is replayed like one connection,\n"
               "in the order given, into one range plot. A FEEDFILE is SBS-1 text or a Beast\n"
               "binary recording (told apart by its first bytes), whose Mode S messages are\n"
               "decoded and taken as the SBS-1 lines a receiver program writes for them.\n"
               "\n"
               "Options:\n") +
           OptionsHelp(kOptions) + OptionHelp("--help", nullptr, "display this help and exit") +
           OptionHelp("--version", nullptr, "output version information and exit") +
           "\n"
           "Exit status:\n"
           "  0  done, every file written\n"
           "  1  a FEEDFILE or the theoretical range cannot be read (then nothing is\n"
           "     written), or a result file could not be written\n"
           "  2  bad arguments\n";
}

std::string ReplayVersionText() {
    return std::string("drevanto-replay (Drevanto) ") + kProgramVersion + "\n";
}

}  // namespace drevanto
