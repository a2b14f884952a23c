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

struct ValueOption {
    const char* name;
    const char* missing;  // the refusal when the value is missing
    std::string ReplayOptions::*target;
};

const ValueOption kTextOptions[] = {
    {"--data-dir", "--data-dir needs a folder", &ReplayOptions::dataDir},
    {"--outlines-dir", "--outlines-dir needs a folder", &ReplayOptions::outlinesDir},
    {"--filter", "--filter needs a choice", &ReplayOptions::filter},
    {"--flights", "--flights needs a file", &ReplayOptions::flightsFile},
    {"--kml", "--kml needs a file", &ReplayOptions::kmlFile},
    {"--geojson", "--geojson needs a file", &ReplayOptions::geoJsonFile},
    {"--outline-json", "--outline-json needs a file", &ReplayOptions::outlineJsonFile},
    {"--range-json", "--range-json needs a file", &ReplayOptions::rangeJsonFile},
    {"--heatmap-json", "--heatmap-json needs a file", &ReplayOptions::heatmapJsonFile},
    {"--quality-json", "--quality-json needs a file", &ReplayOptions::qualityJsonFile},
    {"--theoretical", "--theoretical needs a file", &ReplayOptions::theoreticalFile},
    {"--positions-csv", "--positions-csv needs a file", &ReplayOptions::positionsCsvFile},
};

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

struct NumberOption {
    const char* name;
    const char* missing;  // the refusal when the value is missing
    std::int64_t least;
    std::int64_t most;
    const char* wrong;  // the refusal when the value is no whole number from least to most
    void (*set)(ReplayOptions&, std::int64_t);
};

const NumberOption kNumberOptions[] = {
    {"--chunk", "--chunk needs a byte count", 1, kLargestChunk,
     "--chunk must be a whole number from 1 to 67108864",
     [](ReplayOptions& o, std::int64_t n) { o.chunk = static_cast<std::size_t>(n); }},
    {"--now", "--now needs a Unix time", 0, kLatestUnixTime,
     "--now must be a Unix time in whole seconds",
     [](ReplayOptions& o, std::int64_t n) { o.now = n; }},
    {"--window", "--window needs a number of hours", 1, kLongestWindowHours,
     "--window must be a whole number of hours from 1 to 1000000",
     [](ReplayOptions& o, std::int64_t n) { o.windowHours = static_cast<int>(n); }},
    {"--max-range", "--max-range needs a distance in NM", 1, 359,
     "--max-range must be a whole number of NM from 1 to 359",
     [](ReplayOptions& o, std::int64_t n) { o.maxRangeNm = static_cast<double>(n); }},
};

template <class Option, std::size_t N>
const Option* Find(const Option (&options)[N], const std::string& name) {
    for (const Option& option : options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// Takes the current option's value into `opt`: a refusal, or nothing when the option was
// taken. `name` is an option that takes a value or a flag.
std::optional<std::string> TakeOption(CommandLine& line, const std::string& name,
                                      ReplayOptions& opt) {
    if (const ValueOption* text = Find(kTextOptions, name)) {
        const std::optional<std::string> value = line.Value();
        if (!value) return text->missing;
        opt.*(text->target) = *value;
    } else if (const NumberOption* number = Find(kNumberOptions, name)) {
        const std::optional<std::string> value = line.Value();
        if (!value) return number->missing;
        const auto n = WholeNumberArgument(*value, number->least, number->most);
        if (!n) return number->wrong;
        number->set(opt, *n);
    } else if (name == "--home") {
        const std::optional<std::string> value = line.Value();
        if (!value) return "--home needs LAT,LON";
        // A coordinate that is a number off the earth is refused here, as drevantod and feedsim
        // refuse it; any other text goes to START's own check, whose messages the window gives.
        if (Result<HomeArgument> home = HomeArgumentOf("--home", *value);
            !home && OffTheEarth(*value)) {
            return home.message;
        }
        opt.home = *value;
        opt.homeGiven = true;
    } else if (name == "--feed-format") {
        const std::optional<std::string> value = line.Value();
        if (!value) return "--feed-format needs sbs or beast";
        if (*value != "sbs" && *value != "beast") return "--feed-format must be sbs or beast";
        opt.feedFormat = *value;
    } else if (name == "--start") {
        const std::optional<std::string> value = line.Value();
        if (!value) return "--start needs a time \"YYYY-MM-DD HH:MM:SS\"";
        std::string date = value->substr(0, 10);
        for (char& c : date) {
            if (c == '-') c = '/';
        }
        const std::optional<double> t =
            value->size() == 19 && (*value)[10] == ' ' && (*value)[4] == '-' && (*value)[7] == '-'
                ? LineTimeSeconds(date, value->substr(11))
                : std::nullopt;
        if (!t) return "--start must be a UTC time \"YYYY-MM-DD HH:MM:SS\"";
        opt.start = *t;
    } else if (name == "--receiver") {
        const std::optional<std::string> value = line.Value();
        if (!value) return "--receiver needs NAME=FILE";
        const auto equals = value->find('=');
        if (equals == std::string::npos || equals + 1 == value->size()) {
            return "--receiver must be NAME=FILE, not '" + *value + "'";
        }
        const std::string receiver = value->substr(0, equals);
        if (!IsReceiverName(receiver)) {
            return "--receiver: the name '" + receiver +
                   "' must be 1 to 32 characters of a-z, 0-9 and -";
        }
        for (const ReplayOptions::Receiver& other : opt.receivers) {
            if (other.name == receiver)
                return "--receiver: the name '" + receiver + "' is given twice";
        }
        opt.receivers.push_back({receiver, value->substr(equals + 1)});
    } else if (name == "--fix-errors") {
        opt.fixErrors = true;
    } else if (name == "--include-mlat") {
        opt.includeMlat = true;
    } else if (name == "--include-tisb") {
        opt.includeTisb = true;
    } else if (name == "--log") {
        opt.log = true;
    } else if (name == "--load") {
        opt.load = true;
    } else if (name == "--reject-implausible") {
        opt.rejectImplausible = true;
    } else {
        return UnknownOptionMessage(name);
    }
    return std::nullopt;
}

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
        const bool flag = name == "--log" || name == "--load" || name == "--reject-implausible" ||
                          name == "--fix-errors" || name == "--include-mlat" ||
                          name == "--include-tisb" || name == "--help" || name == "--version";
        if (flag && line.HasInlineValue()) return Refuse(TakesNoValueMessage(name));
        if (name == "--help" || name == "--version") {
            result.action = name == "--help" ? CommandAction::ShowHelp : CommandAction::ShowVersion;
            return ReplayArguments::Ok(std::move(result));
        }
        if (auto refusal = TakeOption(line, name, opt)) return Refuse(std::move(*refusal));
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
    return "Usage: drevanto-replay --home LAT,LON --data-dir DIR [OPTION]... FEEDFILE...\n"
           "Run recorded port-30003 feeds through Drevanto's own intake and range plot, then\n"
           "write the plot file (and, if asked, the outline file, the flight list, the range\n"
           "documents and the maps).\n"
           "\n"
           "Each FEEDFILE (plain text or gzip-compressed) is replayed like one connection,\n"
           "in the order given, into one range plot. A FEEDFILE is SBS-1 text or a Beast\n"
           "binary recording (told apart by its first bytes), whose Mode S messages are\n"
           "decoded and taken as the SBS-1 lines a receiver program writes for them.\n"
           "\n"
           "Options:\n"
           "  --home LAT,LON        home position in degrees, point as decimal mark\n"
           "                        (required)\n"
           "  --data-dir DIR        folder of the plot file, the log and the blacklist\n"
           "                        (created if missing; required)\n"
           "  --outlines-dir DIR    also write the outline file kelvadrome.out there\n"
           "                        (with --receiver: in DIR/NAME/)\n"
           "  --receiver NAME=FILE  replay FILE as the receiver NAME of a station with\n"
           "                        several (repeat for each; in place of FEEDFILE): each\n"
           "                        into its own folder DIR/receivers/NAME/, where\n"
           "                        drevantod --receiver keeps it\n"
           "  --filter CHOICE       ignore positions beyond: NEVER (default) or 180, 190,\n"
           "                        ... 450 NM\n"
           "  --log                 append each ignored position to DIR/kelvadrome1.log\n"
           "  --load                start from the plot file already in DIR\n"
           "  --chunk BYTES         size of the pieces given to the intake, 1 to 67108864\n"
           "                        (default 4096; the result does not depend on it)\n"
           "  --now UNIXTIME        fix the time: last-seen times, the log's date and the\n"
           "                        time of lines before the first line that carries one\n"
           "  --flights FILE        write the final flight table as the web service's\n"
           "                        delimited list\n"
           "  --kml FILE            write the range plot as KML\n"
           "  --geojson FILE        write the range plot as GeoJSON\n"
           "  --outline-json FILE   write the range plot in readsb's outline.json form\n"
           "  --range-json FILE     write the whole range plot store as range.json\n"
           "  --heatmap-json FILE   write the coverage heatmap (positions per band, degree\n"
           "                        and 5 NM ring) as heatmap.json\n"
           "  --quality-json FILE   write the reception quality of this run's lines (per\n"
           "                        band and 10-degree sector) as quality.json\n"
           "  --reject-implausible  keep positions out of the range that the same aircraft\n"
           "                        could not have flown to from its previous position\n"
           "  --window HOURS        the KML, GeoJSON and JSON files hold only the positions\n"
           "                        whose line time lies within HOURS before the latest\n"
           "                        line time seen (default: the whole plot)\n"
           "  --theoretical FILE    a heywhatsthat upintheair.json for range.json's\n"
           "                        \"theoretical\" shares\n"
           "  --feed-format FORMAT  take every FEEDFILE as sbs (SBS-1 text) or beast\n"
           "                        (default: told apart by the first bytes)\n"
           "  --start TIME          the time of a Beast recording's first frame, UTC\n"
           "                        \"YYYY-MM-DD HH:MM:SS\" (default: the file's\n"
           "                        modification time minus the recording's span); the\n"
           "                        others follow its 12 MHz counter\n"
           "  --positions-csv FILE  write every position read, as\n"
           "                        hex,time,lat,lon,altitude,signal_dbfs,source\n"
           "  --max-range NM        Beast positions farther from home are dropped (default\n"
           "                        300)\n"
           "  --fix-errors          correct one wrong bit of a DF17 message\n"
           "  --include-mlat        multilateration positions enter the range\n"
           "  --include-tisb        TIS-B positions enter the range\n"
           "  --help                display this help and exit\n"
           "  --version             output version information and exit\n"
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
