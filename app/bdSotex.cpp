// The program bdSotex.

#include "OsSystem.h"
#include "bdSotexStartup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    OsUseHugePageHeap(argv); // a large document's memory in huge pages
    QApplication application(argc, argv);
    return RunApplication(QCoreApplication::arguments());
}
