// The program bdSotex.

#include "bdSotexStartup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    return RunApplication(QCoreApplication::arguments());
}
