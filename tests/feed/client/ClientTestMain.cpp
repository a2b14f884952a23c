// SPDX-License-Identifier: GPL-3.0-or-later
// The client and the test servers run on this thread's event loop; this main takes the place
// of gtest_main's.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
