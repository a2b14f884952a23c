// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of the window program. It is read before the GUI application is made, so
// that --help, --version and a bad option are answered without a display and without a
// window. Arguments the program does not know are left to Qt (its -platform, -display, -style
// and the rest); whatever Qt does not take either is refused once the application exists.

#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace drevanto {

// Exit codes of drevanto.
inline constexpr int kWindowExitOk = 0;
inline constexpr int kWindowExitFailure = 1;  // the web port is taken, a closing save failed
inline constexpr int kWindowExitUsage = 2;    // a bad option

struct WindowOptions {
    // --http-port N: the web service's port for this run (0: any free port), in place of the
    // settings' [web] port.
    std::optional<int> httpPort;
    // The arguments that are not the program's own, in order, for Qt to read.
    std::vector<std::string> others;
};

// A run with its options, the help or the version; a bad option is a failed result that says
// why.
using WindowOptionsResult = Result<Command<WindowOptions>>;

// Reads the arguments after the program name by the programs' one command-line rule: --help
// (-h) and --version answer at once; "--name=value" is read as "--name value"; after "--"
// every argument is left to Qt.
WindowOptionsResult ParseWindowOptions(const std::vector<std::string>& args);

// The arguments Qt left unread (after the program name), the program's own taken out again:
// empty, or a message naming the first one.
std::string UnknownArgumentMessage(const std::vector<std::string>& leftByQt);

// The texts of --help and --version, and the hint printed after a bad option's message.
std::string WindowHelpText();
std::string WindowVersionText();
std::string WindowUsageHint();

}  // namespace drevanto
