// The program for measuring a whole session: main() of bdSotex (the same
// RunApplication on the same arguments), and a timer that closes the main
// window as the user would once it has shown and its deferred first-show
// work (and the open of a document named on the command line) has run.
// Copied beside a settings file as bdSotex, it finds that file as the
// program does. On standard error it prints the peak resident memory of
// the start (up to the close) and of the close (from there to the end: the
// window's state stored, the settings file written), in MB:
//
//   start-peak-mb 45.1
//   close-peak-mb 47.9
//
// The close peak is counted from the memory the process holds when the
// window closes (the kernel's peak is reset there, /proc/self/clear_refs).
// A message box that comes up on the way is answered at once, its text
// printed ("message: ...").
//
// Used by bench/settings_memory.sh.

#include "Sotex.fmAdmin.h"
#include "bdSotexStartup.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {

// VmHWM of /proc/self/status, in MB.
double PeakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

void ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Polls for message boxes and for the shown window; once it shows, the
    // queued work of its first show runs, then the window is closed.
    QTimer poll;
    poll.setInterval(50);
    bool closeQueued = false;
    QObject::connect(&poll, &QTimer::timeout, [&closeQueued] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "message: %s\n", qPrintable(box->text().replace(u'\r', u' ')));
            box->reject();
            return;
        }
        if (closeQueued || !frmAdmin || !frmAdmin->isVisible())
            return;
        closeQueued = true;
        QTimer::singleShot(1000, [] {
            if (!frmAdmin)
                return;
            std::fprintf(stderr, "start-peak-mb %.1f\n", PeakMb());
            ResetPeak();
            frmAdmin->close();
        });
    });
    poll.start();
    const int exitCode = RunApplication(QCoreApplication::arguments());
    std::fprintf(stderr, "close-peak-mb %.1f\n", PeakMb());
    return exitCode;
}
