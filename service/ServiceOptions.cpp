// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceOptions.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "CommandLine.h"
#include "SettingsFile.h"
#include "Version.h"

namespace drevanto {
namespace {

std::string AsFolder(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

OptionsResult Failure(std::string message) {
    return OptionsResult::Failed(std::move(message));
}

// What the options give beyond ServiceOptions while they are read.
struct Reading {
    ServiceOptions& options;
    std::optional<std::string> dataDir;
    std::optional<std::string> outlinesDir;
};

std::optional<std::string> TakeFeed(const std::string& v, Reading& r) {
    const auto colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return "--feed must be HOST:PORT, not '" + v + "'";
    std::string host = v.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string port = v.substr(colon + 1);
    if (!PortArgument(port, 1)) {
        return "--feed: the port must be a whole number from 1 to 65535, not '" + port + "'";
    }
    r.options.feedHost = host;
    r.options.feedPort = port;
    return std::nullopt;
}

// NAME=HOST:PORT[@LAT,LON]; the name, the address and the home are checked here, repeats after
// every option is read.
std::optional<std::string> TakeReceiver(const std::string& v, Reading& r) {
    const auto equals = v.find('=');
    if (equals == std::string::npos) {
        return "--receiver must be NAME=HOST:PORT[@LAT,LON], not '" + v + "'";
    }
    ReceiverOption receiver;
    receiver.name = v.substr(0, equals);
    if (!IsReceiverName(receiver.name)) {
        return "--receiver: the name '" + receiver.name +
               "' must be 1 to 32 characters of a-z, 0-9 and -";
    }
    std::string address = v.substr(equals + 1);
    const auto at = address.rfind('@');
    if (at != std::string::npos) {
        const std::string option = "--receiver " + receiver.name;
        Result<HomeArgument> home = HomeArgumentOf(option, address.substr(at + 1));
        if (!home) return home.message;
        receiver.homeLatitudeText = home.value->latitudeText;
        receiver.homeLongitudeText = home.value->longitudeText;
        address.resize(at);
    }
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return "--receiver " + receiver.name + ": the feed must be HOST:PORT, not '" + address +
               "'";
    }
    receiver.host = address.substr(0, colon);
    if (receiver.host.size() > 2 && receiver.host.front() == '[' && receiver.host.back() == ']') {
        receiver.host = receiver.host.substr(1, receiver.host.size() - 2);
    }
    receiver.port = address.substr(colon + 1);
    if (!PortArgument(receiver.port, 1)) {
        return "--receiver " + receiver.name +
               ": the port must be a whole number from 1 to 65535, not '" + receiver.port + "'";
    }
    for (const ReceiverOption& other : r.options.receivers) {
        if (other.name == receiver.name) {
            return "--receiver: the name '" + receiver.name + "' is given twice";
        }
        if (other.host == receiver.host && other.port == receiver.port) {
            return "--receiver " + receiver.name + ": the feed " + receiver.host + ":" +
                   receiver.port + " is already receiver " + other.name + "'s";
        }
    }
    r.options.receivers.push_back(std::move(receiver));
    return std::nullopt;
}

std::optional<std::string> TakeHome(const std::string& v, Reading& r) {
    Result<HomeArgument> home = HomeArgumentOf("--home", v);
    if (!home) return home.message;
    r.options.homeLatitudeText = home.value->latitudeText;
    r.options.homeLongitudeText = home.value->longitudeText;
    return std::nullopt;
}

std::optional<std::string> TakeHttpPort(const std::string& v, Reading& r) {
    const std::optional<int> port = PortArgument(v, 0);
    if (!port) return "--http-port must be a whole number from 0 to 65535, not '" + v + "'";
    r.options.httpPort = *port;
    r.options.httpPortGiven = true;
    return std::nullopt;
}

std::optional<std::string> TakeHttpAddress(const std::string& v, Reading& r) {
    in6_addr scratch{};
    if (inet_pton(AF_INET, v.c_str(), &scratch) != 1 &&
        inet_pton(AF_INET6, v.c_str(), &scratch) != 1) {
        return "--http-address must be an IPv4 or IPv6 address, not '" + v + "'";
    }
    r.options.httpAddress = v;
    return std::nullopt;
}

std::optional<std::string> TakeSaveEvery(const std::string& v, Reading& r) {
    const std::optional<std::int64_t> seconds =
        v.find_first_not_of("0123456789") == std::string::npos
            ? WholeNumberArgument(v, 0, std::numeric_limits<std::int32_t>::max())
            : std::nullopt;
    if (!seconds) {
        return "--save-every must be a whole number of seconds (0: never), not '" + v + "'";
    }
    r.options.saveEverySeconds = static_cast<int>(*seconds);
    return std::nullopt;
}

std::optional<std::string> TakeTiles(const std::string& v, Reading& r) {
    if (!IsTileUrlTemplate(v)) return "--tiles needs a URL template with {z}, {x} and {y}";
    r.options.tilesUrl = v;
    return std::nullopt;
}

std::optional<std::string> TakeClockRate(const std::string& v, Reading& r) {
    const std::optional<double> rate = DecimalArgument(v, 1.0, 100000.0);
    if (!rate) return "--clock-rate must be a number from 1 to 100000, not '" + v + "'";
    r.options.clockRate = *rate;
    return std::nullopt;
}

std::optional<std::string> TakeFolder(std::optional<std::string>& folder, const std::string& v,
                                      const char* refusal) {
    if (v.empty()) return refusal;
    folder = v;
    return std::nullopt;
}

using Refusal = std::optional<std::string>;

// The options of drevantod: what the parser takes and what --help prints, in the help's order.
// "--help" and "--version" answer at once and are the parser's own.
const OptionRow<Reading> kOptions[] = {
    {"--data-dir", "DIR",
     "folder of the settings, blacklist, plot and windows\n"
     "files (default: the first folder of $STATE_DIRECTORY)",
     [](const std::string& v, Reading& r) {
         return TakeFolder(r.dataDir, v, "--data-dir needs a folder");
     },
     "a folder"},
    {"--outlines-dir", "DIR", "folder of the outline files (default: DIR/outlines/)",
     [](const std::string& v, Reading& r) {
         return TakeFolder(r.outlinesDir, v, "--outlines-dir needs a folder");
     },
     "a folder"},
    {"--feed", "HOST:PORT",
     "the receiver's feed, in place of the settings' host\n"
     "and port",
     TakeFeed},
    {"--home", "LAT,LON",
     "the receiver's position in decimal degrees, in place\n"
     "of the settings' home position",
     TakeHome},
    {"--receiver", "NAME=HOST:PORT[@LAT,LON]",
     "one receiver of several (repeat the option for each;\n"
     "not with --feed): its name (1 to 32 of a-z, 0-9 and\n"
     "-), its feed and its own position (default: --home\n"
     "or the settings' home position); each is measured\n"
     "apart, its files in DIR/receivers/NAME/",
     TakeReceiver},
    {"--http-port", "N",
     "port of the web service (default: the key port of\n"
     "the settings' [web] section, else 30080; 0 picks a\n"
     "free port, named in the log)",
     TakeHttpPort, "a port number"},
    {"--http-address", "ADDR",
     "serve the web service on this IP address only, for\n"
     "example 127.0.0.1 behind a reverse proxy (default:\n"
     "every address)",
     TakeHttpAddress, "an IP address"},
    {"--save-every", "SECONDS",
     "write the plot and windows files this often when\n"
     "anything changed (default 300; 0: only at the stop)",
     TakeSaveEvery, "a number of seconds"},
    {"--reject-implausible", nullptr,
     "keep positions that no aircraft could have reached\n"
     "out of the range plot",
     [](const std::string&, Reading& r) -> Refusal {
         r.options.rejectImplausible = true;
         return std::nullopt;
     }},
    {"--feed-format", "FORMAT",
     "take the feed as sbs (SBS-1 text, port 30003) or beast\n"
     "(Beast binary, port 30005); default: told apart by\n"
     "its first bytes",
     [](const std::string& v, Reading& r) -> Refusal {
         if (v != "sbs" && v != "beast") return "--feed-format must be sbs or beast";
         r.options.feedFormat = v;
         return std::nullopt;
     },
     "sbs or beast"},
    {"--max-range", "NM",
     "Beast positions farther from home are dropped\n"
     "(default 300)",
     [](const std::string& v, Reading& r) -> Refusal {
         const std::optional<std::int64_t> nm =
             v.find_first_not_of("0123456789") == std::string::npos ? WholeNumberArgument(v, 1, 359)
                                                                    : std::nullopt;
         if (!nm) return "--max-range must be a whole number of NM from 1 to 359";
         r.options.maxRangeNm = static_cast<double>(*nm);
         return std::nullopt;
     },
     "a distance in NM"},
    {"--fix-errors", nullptr, "correct one wrong bit of a Beast DF17 message",
     [](const std::string&, Reading& r) -> Refusal {
         r.options.fixErrors = true;
         return std::nullopt;
     }},
    {"--include-mlat", nullptr,
     "multilateration positions of a Beast feed enter the\n"
     "range",
     [](const std::string&, Reading& r) -> Refusal {
         r.options.includeMlat = true;
         return std::nullopt;
     }},
    {"--include-tisb", nullptr, "TIS-B positions of a Beast feed enter the range",
     [](const std::string&, Reading& r) -> Refusal {
         r.options.includeTisb = true;
         return std::nullopt;
     }},
    {"--theoretical", "FILE",
     "read the theoretical range from FILE (an\n"
     "upintheair.json) in place of the data folder's copy",
     [](const std::string& v, Reading& r) -> Refusal {
         if (v.empty()) return "--theoretical needs a file";
         r.options.theoreticalFile = v;
         return std::nullopt;
     },
     "a file"},
    {"--tiles", "URL",
     "the base map tiles of /map, a URL template with {z},\n"
     "{x} and {y} (default: OpenStreetMap's standard tiles)",
     TakeTiles, "a URL template with {z}, {x} and {y}"},
};

// The test and diagnostic options, printed under a heading of their own.
const OptionRow<Reading> kDiagnosticOptions[] = {
    {"--clock-rate", "N",
     "run the station's clock N times as fast as the real\n"
     "one (1 to 100000), so that a short run files the\n"
     "hours of a long one; for tests only",
     TakeClockRate, "a number"},
};

// The data folder: --data-dir, else the first of systemd's colon-separated $STATE_DIRECTORY.
std::optional<std::string> DataFolder(const Reading& reading, const char* stateDirectory) {
    if (reading.dataDir || stateDirectory == nullptr) return reading.dataDir;
    const std::string_view all(stateDirectory);
    const std::string first(all.substr(0, all.find(':')));
    if (first.empty()) return std::nullopt;
    return first;
}

}  // namespace

OptionsResult ParseServiceOptions(const std::vector<std::string>& args,
                                  const char* stateDirectory) {
    Command<ServiceOptions> result;
    Reading reading{result.options, {}, {}};
    CommandLine line(args);
    while (line.Next()) {
        if (!line.IsOption()) return Failure("unexpected argument '" + line.Operand() + "'");
        const std::string& name = line.Name();
        if (name == "--help" || name == "--version") {
            if (line.HasInlineValue()) return Failure(TakesNoValueMessage(name));
            result.action = name == "--help" ? CommandAction::ShowHelp : CommandAction::ShowVersion;
            return OptionsResult::Ok(std::move(result));
        }
        const Refusal refusal = FindOption(kDiagnosticOptions, name) != nullptr
                                    ? TakeOption(line, kDiagnosticOptions, reading)
                                    : TakeOption(line, kOptions, reading);
        if (refusal) return Failure(*refusal);
    }
    const std::optional<std::string> dataDir = DataFolder(reading, stateDirectory);
    if (!dataDir) {
        return Failure(
            "no data folder: give --data-dir DIR (under systemd, StateDirectory= sets "
            "$STATE_DIRECTORY)");
    }
    ServiceOptions& opt = result.options;
    if (!opt.receivers.empty() && opt.feedHost) {
        return Failure("give --feed for one receiver or --receiver for each, not both");
    }
    opt.dataFolder = AsFolder(*dataDir);
    opt.outlinesFolder =
        reading.outlinesDir ? AsFolder(*reading.outlinesDir) : opt.dataFolder + "outlines/";
    return OptionsResult::Ok(std::move(result));
}

std::string ServiceHelpText() {
    return std::string(
               "Usage: drevantod [OPTION]...\n"
               "Run the Drevanto station without a window: read an ADS-B receiver's\n"
               "port-30003 feed, keep the flight table and the range plot, save them, and\n"
               "serve them over HTTP.\n"
               "\n"
               "Options:\n") +
           OptionsHelp(kOptions) + OptionHelp("--help", nullptr, "display this help and exit") +
           OptionHelp("--version", nullptr, "output version information and exit") +
           "\n"
           "Test and diagnostic options:\n" +
           OptionsHelp(kDiagnosticOptions) +
           "\n"
           "Settings come from kelvadrome.ini and basestation.ini in the data folder,\n"
           "read at the start; options override them for this run. The service never\n"
           "creates or writes kelvadrome.ini: edit it, then restart the service. One\n"
           "program at a time uses a data folder (the lock file drevanto.lock in it).\n"
           "\n"
           "Signals: SIGTERM and SIGINT save the plot file and the windows file, then end\n"
           "the program; SIGHUP reads the blacklist and the theoretical range again.\n"
           "\n"
           "Exit status: 0 after a stop by signal, 1 when the data folder cannot be made\n"
           "or written or is in use by another program, the web port is taken, or a file\n"
           "could not be saved at the stop, 2 for a bad option, no data folder, a key of\n"
           "kelvadrome.ini it cannot read ([web] port, [web] tiles, [filter]\n"
           "rejectimplausible; named with its value), or no usable home position or feed\n"
           "port.\n";
}

std::string ServiceVersion() {
    return kProgramVersion;
}

std::string ServiceVersionText() {
    return "drevantod (Drevanto) " + ServiceVersion() + "\n";
}

std::string ServiceUsageHint() {
    return "Try 'drevantod --help' for more information.\n";
}

}  // namespace drevanto
