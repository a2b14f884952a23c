// SPDX-License-Identifier: GPL-3.0-or-later
// drevanto: the operator's window onto an ADS-B receiver's port-30003 feed.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "Application.h"
#include "ProgramOptions.h"

int main(int argc, char** argv) {
    using namespace drevanto;
    // The arguments first: --help, --version and a bad option need no display.
    const WindowOptionsResult parsed =
        ParseWindowOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (const std::optional<int> answered = AnswerCommandLine(
            parsed, {"drevanto", WindowUsageHint(), WindowHelpText(), WindowVersionText()})) {
        return *answered;
    }

    QApplication app(argc, argv);
    // What Qt did not take either is no argument of the program.
    std::vector<std::string> left;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) left.push_back(arguments[i].toStdString());
    if (const std::string message = UnknownArgumentMessage(left); !message.empty()) {
        std::fprintf(stderr, "drevanto: %s\n%s", message.c_str(), WindowUsageHint().c_str());
        return kWindowExitUsage;
    }

    DrevantoProgram program;
    return program.Run(parsed.value->options);
}
