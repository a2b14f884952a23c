// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramOptions.h"

#include <cstdint>
#include <utility>

#include "Version.h"

namespace drevanto {

namespace {

WindowOptionsResult Failure(std::string message) {
    return WindowOptionsResult::Failed(std::move(message));
}

}  // namespace

WindowOptionsResult ParseWindowOptions(const std::vector<std::string>& args) {
    Command<WindowOptions> result;
    CommandLine line(args);
    while (line.Next()) {
        if (line.Is("--help") || line.Is("--version")) {
            if (line.HasInlineValue()) return Failure(TakesNoValueMessage(line.Name()));
            result.action =
                line.Is("--help") ? CommandAction::ShowHelp : CommandAction::ShowVersion;
            return WindowOptionsResult::Ok(std::move(result));
        }
        if (line.Is("--http-port")) {
            const std::optional<std::string> value = line.Value();
            if (!value) return Failure("--http-port needs a port number");
            const std::optional<int> port = PortArgument(*value, 0);
            if (!port) {
                return Failure("--http-port must be a whole number from 0 to 65535, not '" +
                               *value + "'");
            }
            result.options.httpPort = *port;
            continue;
        }
        result.options.others.push_back(line.Argument());
    }
    return WindowOptionsResult::Ok(std::move(result));
}

std::string UnknownArgumentMessage(const std::vector<std::string>& leftByQt) {
    const WindowOptionsResult parsed = ParseWindowOptions(leftByQt);
    if (!parsed) return parsed.message;
    const std::vector<std::string>& others = parsed.value->options.others;
    if (others.empty()) return {};
    const std::string& first = others.front();
    if (first.rfind('-', 0) == 0) return "unknown option '" + first + "'";
    return "unexpected argument '" + first + "'";
}

std::string WindowHelpText() {
    return "Usage: drevanto [OPTION]...\n"
           "Show an ADS-B receiver's flights and range in a window: read the receiver's\n"
           "port-30003 feed, keep the flight table and the range plot, save them, and\n"
           "serve them over HTTP.\n"
           "\n"
           "Options:\n"
           "  --http-port N  port of the web service for this run, in place of the\n"
           "                 settings' (default 30080; 0 picks a free port, shown in\n"
           "                 the status bar)\n"
           "  --help         display this help and exit\n"
           "  --version      output version information and exit\n"
           "\n"
           "Qt's own options (-platform, -display, -style, ...) are also taken.\n"
           "\n"
           "Settings come from kelvadrome.ini in the data folder; the web service's port\n"
           "is the key port of its [web] section.\n"
           "\n"
           "Signals: SIGTERM, SIGINT and SIGHUP, and the end of the desktop session, save\n"
           "the settings, the plot file and the windows file as closing the window does,\n"
           "then end the program. The menu's Exit ends it at once, saving nothing.\n"
           "\n"
           "Exit status: 0 when the program ended normally, 1 when the web port is taken\n"
           "or a save failed on closing, 2 for a bad option.\n";
}

std::string WindowVersionText() {
    return std::string("drevanto (Drevanto) ") + kProgramVersion + "\n";
}

std::string WindowUsageHint() {
    return "Try 'drevanto --help' for more information.\n";
}

}  // namespace drevanto
