// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceOptions.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cmath>
#include <string_view>

#include "Number.h"
#include "SettingsFile.h"

#ifndef DREVANTO_VERSION
#define DREVANTO_VERSION "0"
#endif

namespace drevanto {
namespace {

std::string AsFolder(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A decimal coordinate within [-limit, limit] with a point as decimal mark; -999, the value a
// failed conversion is kept as, is refused as START refuses it.
bool IsCoordinate(const std::string& text, double limit) {
    const std::optional<double> value = ScanDecimal(text, '.');
    return value && *value != -999.0 && std::isfinite(*value) && std::fabs(*value) <= limit;
}

std::optional<int> PortNumber(const std::string& text, int lowest) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> value = ParseWholeNumber32(text);
    if (!value || *value < lowest || *value > 65535) return std::nullopt;
    return *value;
}

OptionsResult Failure(std::string message) {
    OptionsResult result;
    result.action = OptionsAction::Fail;
    result.message = std::move(message);
    return result;
}

}  // namespace

OptionsResult ParseServiceOptions(const std::vector<std::string>& args,
                                  const char* stateDirectory) {
    OptionsResult result;
    ServiceOptions& opt = result.options;
    std::optional<std::string> dataDir;
    std::optional<std::string> outlinesDir;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // "--name=value" is read as "--name value".
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        const auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        const auto noValue = [&] { return !inlineValue; };

        std::string v;
        if (arg == "--help" || arg == "-h") {
            if (!noValue()) return Failure("--help takes no value");
            result.action = OptionsAction::ShowHelp;
            return result;
        } else if (arg == "--version") {
            if (!noValue()) return Failure("--version takes no value");
            result.action = OptionsAction::ShowVersion;
            return result;
        } else if (arg == "--data-dir") {
            if (!value(v) || v.empty()) return Failure("--data-dir needs a folder");
            dataDir = v;
        } else if (arg == "--outlines-dir") {
            if (!value(v) || v.empty()) return Failure("--outlines-dir needs a folder");
            outlinesDir = v;
        } else if (arg == "--feed") {
            if (!value(v)) return Failure("--feed needs HOST:PORT");
            const auto colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                return Failure("--feed must be HOST:PORT, not '" + v + "'");
            }
            std::string host = v.substr(0, colon);
            if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
                host = host.substr(1, host.size() - 2);
            }
            const std::string port = v.substr(colon + 1);
            if (!PortNumber(port, 1)) {
                return Failure("--feed: the port must be a whole number from 1 to 65535, not '" +
                               port + "'");
            }
            opt.feedHost = host;
            opt.feedPort = port;
        } else if (arg == "--home") {
            if (!value(v)) return Failure("--home needs LAT,LON");
            const auto comma = v.find(',');
            if (comma == std::string::npos) {
                return Failure("--home must be LAT,LON, not '" + v + "'");
            }
            const std::string lat = v.substr(0, comma);
            const std::string lon = v.substr(comma + 1);
            if (!IsCoordinate(lat, 90.0)) {
                return Failure("--home: the latitude must be a number from -90 to 90, not '" + lat +
                               "'");
            }
            if (!IsCoordinate(lon, 180.0)) {
                return Failure("--home: the longitude must be a number from -180 to 180, not '" +
                               lon + "'");
            }
            opt.homeLatitudeText = lat;
            opt.homeLongitudeText = lon;
        } else if (arg == "--http-port") {
            if (!value(v)) return Failure("--http-port needs a port number");
            const std::optional<int> port = PortNumber(v, 0);
            if (!port) {
                return Failure("--http-port must be a whole number from 0 to 65535, not '" + v +
                               "'");
            }
            opt.httpPort = *port;
            opt.httpPortGiven = true;
        } else if (arg == "--http-address") {
            if (!value(v)) return Failure("--http-address needs an IP address");
            in6_addr scratch{};
            if (inet_pton(AF_INET, v.c_str(), &scratch) != 1 &&
                inet_pton(AF_INET6, v.c_str(), &scratch) != 1) {
                return Failure("--http-address must be an IPv4 or IPv6 address, not '" + v + "'");
            }
            opt.httpAddress = v;
        } else if (arg == "--save-every") {
            if (!value(v)) return Failure("--save-every needs a number of seconds");
            const std::optional<std::int32_t> seconds =
                v.find_first_not_of("0123456789") == std::string::npos ? ParseWholeNumber32(v)
                                                                       : std::nullopt;
            if (!seconds || *seconds < 0) {
                return Failure("--save-every must be a whole number of seconds (0: never), not '" +
                               v + "'");
            }
            opt.saveEverySeconds = *seconds;
        } else if (arg == "--reject-implausible") {
            if (!noValue()) return Failure("--reject-implausible takes no value");
            opt.rejectImplausible = true;
        } else if (arg == "--theoretical") {
            if (!value(v) || v.empty()) return Failure("--theoretical needs a file");
            opt.theoreticalFile = v;
        } else if (arg == "--tiles") {
            if (!value(v) || !IsTileUrlTemplate(v)) {
                return Failure("--tiles needs a URL template with {z}, {x} and {y}");
            }
            opt.tilesUrl = v;
        } else if (arg == "--clock-rate") {
            if (!value(v)) return Failure("--clock-rate needs a number");
            const std::optional<double> rate = ScanDecimal(v, '.');
            if (!rate || !(*rate >= 1.0 && *rate <= 100000.0)) {
                return Failure("--clock-rate must be a number from 1 to 100000, not '" + v + "'");
            }
            opt.clockRate = *rate;
        } else if (arg.rfind('-', 0) == 0) {
            return Failure("unknown option '" + arg + "'");
        } else {
            return Failure("unexpected argument '" + arg + "'");
        }
    }

    if (!dataDir && stateDirectory != nullptr) {
        // systemd lists one folder per StateDirectory= entry, separated by colons.
        const std::string_view all(stateDirectory);
        const std::string first(all.substr(0, all.find(':')));
        if (!first.empty()) dataDir = first;
    }
    if (!dataDir) {
        return Failure(
            "no data folder: give --data-dir DIR (under systemd, StateDirectory= sets "
            "$STATE_DIRECTORY)");
    }
    opt.dataFolder = AsFolder(*dataDir);
    opt.outlinesFolder = outlinesDir ? AsFolder(*outlinesDir) : opt.dataFolder + "outlines/";
    result.action = OptionsAction::Run;
    return result;
}

std::string ServiceHelpText() {
    return "Usage: drevantod [OPTION]...\n"
           "Run the Drevanto station without a window: read an ADS-B receiver's\n"
           "port-30003 feed, keep the flight table and the range plot, save them, and\n"
           "serve them over HTTP.\n"
           "\n"
           "Options:\n"
           "  --data-dir DIR        folder of the settings, blacklist, plot and windows\n"
           "                        files (default: the first folder of $STATE_DIRECTORY)\n"
           "  --outlines-dir DIR    folder of the outline files (default: DIR/outlines/)\n"
           "  --feed HOST:PORT      the receiver's feed, in place of the settings' host\n"
           "                        and port\n"
           "  --home LAT,LON        the receiver's position in decimal degrees, in place\n"
           "                        of the settings' home position\n"
           "  --http-port N         port of the web service (default: the key port of\n"
           "                        the settings' [web] section, else 30080; 0 picks a\n"
           "                        free port, named in the log)\n"
           "  --http-address ADDR   serve the web service on this IP address only, for\n"
           "                        example 127.0.0.1 behind a reverse proxy (default:\n"
           "                        every address)\n"
           "  --save-every SECONDS  write the plot and windows files this often when\n"
           "                        anything changed (default 300; 0: only at the stop)\n"
           "  --reject-implausible  keep positions that no aircraft could have reached\n"
           "                        out of the range plot\n"
           "  --theoretical FILE    read the theoretical range from FILE (an\n"
           "                        upintheair.json) in place of the data folder's copy\n"
           "  --tiles URL           the base map tiles of /map, a URL template with {z},\n"
           "                        {x} and {y} (default: OpenStreetMap's standard tiles)\n"
           "  --help                display this help and exit\n"
           "  --version             output version information and exit\n"
           "\n"
           "Test and diagnostic options:\n"
           "  --clock-rate N        run the station's clock N times as fast as the real\n"
           "                        one (1 to 100000), so that a short run files the\n"
           "                        hours of a long one; for tests only\n"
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
           "could not be saved at the stop, 2 for a bad option, no data folder, or no\n"
           "usable home position or feed port.\n";
}

std::string ServiceVersion() {
    return DREVANTO_VERSION;
}

std::string ServiceVersionText() {
    return "drevantod (Drevanto) " + ServiceVersion() + "\n";
}

std::string ServiceUsageHint() {
    return "Try 'drevantod --help' for more information.\n";
}

}  // namespace drevanto
