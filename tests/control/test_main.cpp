// The control tests run real child processes on a Qt event loop: one
// QCoreApplication for the whole run, coroutines awaited with QCoro's helpers.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
