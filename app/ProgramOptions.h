// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of the window program. It is read before the GUI application is made, so
// that --help, --version and a bad option are answered without a display and without a
// window. Arguments the program does not know are left to Qt (its -platform, -display, -style
// and the rest); whatever Qt does not take either is refused once the application exists.

#include <optional>
#include <string>
#include <vector>

namespace drevanto {

// Exit codes of drevanto.
inline constexpr int kWindowExitOk = 0;
inline constexpr int kWindowExitFailure = 1;  // the web port is taken, a closing save failed
inline constexpr int kWindowExitUsage = 2;    // a bad option

struct WindowOptions {
    // --http-port N: the web service's port for this run (0: any free port), in place of the
    // settings' [web] port.
    std::optional<int> httpPort;
};

enum class WindowAction { Run, ShowHelp, ShowVersion, Fail };

struct WindowOptionsResult {
    WindowAction action = WindowAction::Fail;
    WindowOptions options;  // complete when action is Run
    std::string message;    // why, when action is Fail
    // The arguments that are not the program's own, in order, for Qt to read.
    std::vector<std::string> others;
};

// Reads the arguments after the program name. --help (-h) and --version answer at once;
// "--name=value" is read as "--name value".
WindowOptionsResult ParseWindowOptions(const std::vector<std::string>& args);

// The arguments Qt left unread (after the program name), the program's own taken out again:
// empty, or a message naming the first one.
std::string UnknownArgumentMessage(const std::vector<std::string>& leftByQt);

// The texts of --help and --version, and the hint printed after a bad option's message.
std::string WindowHelpText();
std::string WindowVersionText();
std::string WindowUsageHint();

}  // namespace drevanto
