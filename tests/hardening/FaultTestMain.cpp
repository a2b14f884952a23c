// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for the file-fault tests. A copy of this binary started as a fault child
// (FaultChild.h) does its child's work and exits before anything of Qt or GoogleTest starts.
#include <gtest/gtest.h>

#include <QApplication>

#include "FaultChild.h"

int main(int argc, char** argv) {
    if (const auto code = drevanto::hardening::RunFaultChild()) return *code;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
