// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for the hardening tests that need a Qt event loop (feed client, window).
// Test discovery runs the binary without the test environment, so offscreen is the default.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
