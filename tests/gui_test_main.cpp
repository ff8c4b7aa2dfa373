// Test entry point of the suites that need widgets: a QApplication on the main
// thread, on the offscreen platform unless QT_QPA_PLATFORM names another, so
// the tests need no display. The Qt screen service is installed.

#include "GuiScreen.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InstallQtScreenService();
    return RUN_ALL_TESTS();
}
