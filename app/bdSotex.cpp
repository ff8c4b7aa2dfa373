// The program bdSotex.

#include "Base.MessageHandler.h"
#include "Sotex.dmStyle.h"
#include "Sotex.fmAdmin.h"
#include "bdSotexStartup.h"
#include "jxUtils.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    RunStartupRegistrations();
    JxCreateComponent<TdtmStyle>(); // the settings file is read; dtmStyle
    JxCreateComponent<TfrmAdmin>(QCoreApplication::arguments()); // frmAdmin; the command line's road
    int exitCode = frmAdmin->ExitCode();
    if (frmAdmin->EndsWithoutWindow()) {
        // the clean-up alert is shown to its end (the user may close it sooner)
        AwaitWindowClosed(frmAdmin->CleanupAlert(), CleanupAlertDisplayTime + 10000);
    } else {
        frmAdmin->show();
        exitCode = QApplication::exec();
    }
    delete frmAdmin; // its state is saved
    delete dtmStyle; // the settings file is written
    FreeGlobalPostMessageHandler();
    return exitCode;
}
