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

using Refusal = std::optional<std::string>;

// The window program's own options: what the parser takes and what --help prints. "--help" and
// "--version" answer at once and are the parser's own; the rest is left to Qt.
const OptionRow<WindowOptions> kOptions[] = {
    {"--http-port", "N",
     "port of the web service for this run, in place of the\n"
     "settings' (default 30080; 0 picks a free port, shown in\n"
     "the status bar)",
     [](const std::string& v, WindowOptions& o) -> Refusal {
         const std::optional<int> port = PortArgument(v, 0);
         if (!port) return "--http-port must be a whole number from 0 to 65535, not '" + v + "'";
         o.httpPort = *port;
         return std::nullopt;
     },
     "a port number"},
};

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
        if (line.IsOption() && FindOption(kOptions, line.Name()) != nullptr) {
            if (Refusal refusal = TakeOption(line, kOptions, result.options)) {
                return Failure(std::move(*refusal));
            }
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
    return std::string(
               "Usage: drevanto [OPTION]...\n"
               "Show an ADS-B receiver's flights and range in a window: read the receiver's\n"
               "port-30003 feed, keep the flight table and the range plot, save them, and\n"
               "serve them over HTTP.\n"
               "\n"
               "Options:\n") +
           OptionsHelp(kOptions) + OptionHelp("-h, --help", nullptr, "display this help and exit") +
           OptionHelp("--version", nullptr, "output version information and exit") +
           "\n"
           "Qt's own options (-platform, -display, -style, ...) are also taken.\n"
           "\n"
           "Settings come from kelvadrome.ini in the data folder; the web service's port\n"
           "is the key port of its [web] section.\n"
           "\n"
           "The menu's Exit, closing the window, the signals SIGTERM, SIGINT and SIGHUP and\n"
           "the end of the desktop session all save the plot file, the windows file and the\n"
           "settings, then end the program.\n"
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
