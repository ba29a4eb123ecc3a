// SPDX-License-Identifier: MIT
// GoogleTest main for the tests that need Qt's event loop but no widgets: the end-to-end tests
// (QProcess), the signal and run-mark tests.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
