// Test entry point: a QCoreApplication on the main thread, so that code which
// hands work to the main thread or runs an event loop behaves as in the program.

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
