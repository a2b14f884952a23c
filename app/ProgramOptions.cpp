// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramOptions.h"

#include <cstdint>

#include "Number.h"

#ifndef DREVANTO_VERSION
#define DREVANTO_VERSION "0"
#endif

namespace drevanto {

namespace {

std::optional<int> WebPortNumber(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> value = ParseWholeNumber32(text);
    if (!value || *value < 0 || *value > 65535) return std::nullopt;
    return *value;
}

WindowOptionsResult Failure(std::string message) {
    WindowOptionsResult result;
    result.action = WindowAction::Fail;
    result.message = std::move(message);
    return result;
}

}  // namespace

WindowOptionsResult ParseWindowOptions(const std::vector<std::string>& args) {
    WindowOptionsResult result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        if (arg == "--help" || arg == "-h") {
            if (inlineValue) return Failure("--help takes no value");
            result.action = WindowAction::ShowHelp;
            return result;
        }
        if (arg == "--version") {
            if (inlineValue) return Failure("--version takes no value");
            result.action = WindowAction::ShowVersion;
            return result;
        }
        if (arg == "--http-port") {
            std::string value;
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return Failure("--http-port needs a port number");
            }
            const std::optional<int> port = WebPortNumber(value);
            if (!port) {
                return Failure("--http-port must be a whole number from 0 to 65535, not '" + value +
                               "'");
            }
            result.options.httpPort = *port;
            continue;
        }
        result.others.push_back(args[i]);
    }
    result.action = WindowAction::Run;
    return result;
}

std::string UnknownArgumentMessage(const std::vector<std::string>& leftByQt) {
    const WindowOptionsResult parsed = ParseWindowOptions(leftByQt);
    if (parsed.action == WindowAction::Fail) return parsed.message;
    if (parsed.others.empty()) return {};
    const std::string& first = parsed.others.front();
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
    return std::string("drevanto (Drevanto) ") + DREVANTO_VERSION + "\n";
}

std::string WindowUsageHint() {
    return "Try 'drevanto --help' for more information.\n";
}

}  // namespace drevanto
