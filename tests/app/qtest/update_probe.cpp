// A stand-in for the program on the roads of an update installation.
//
//   update_probe -install DIR [-restart [FILE]]   runs InstallUpdate
//   update_probe -cleanup DIR [-restart [FILE]]   runs InstallCleanup
//   update_probe                                  sleeps (60 s at most)
//
// Each road appends one line to $BDK_UPDATE_PROBE_LOG: the road, the
// executable's path, the arguments and the result, separated by tabs. Both
// roads check the download folder's manifest under the build's key, or under
// $BDK_UPDATE_PROBE_PUBLIC_KEY when that is set (the tests' key).

#include "Sotex.dmWebUpdate.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace {

void Log(const QStringList &AFields)
{
    const QByteArray name = qgetenv("BDK_UPDATE_PROBE_LOG");
    if (name.isEmpty())
        return;
    const QByteArray line = AFields.join(u'\t').toUtf8() + '\n';
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size())); // one write: whole lines
    ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        for (int i = 0; i < 600; ++i)
            QThread::msleep(100);
        return 0;
    }
    const QString road = args[0];
    const bool restart = args.value(2).compare(QLatin1String("-restart"), Qt::CaseInsensitive) == 0;
    TWebUpdateSettings settings = TWebUpdateSettings::FromBuild();
    if (qEnvironmentVariableIsSet("BDK_UPDATE_PROBE_PUBLIC_KEY"))
        settings.PublicKey = qEnvironmentVariable("BDK_UPDATE_PROBE_PUBLIC_KEY");
    bool result = false;
    if (road == QLatin1String("-install") && args.size() >= 2)
        result = TdtmWebUpdate::InstallUpdate(args[1], restart, args.value(3), settings);
    else if (road == QLatin1String("-cleanup") && args.size() >= 2)
        result = TdtmWebUpdate::InstallCleanup(args[1], settings);
    Log(QStringList{road, QCoreApplication::applicationFilePath()} + args
        + QStringList{result ? QStringLiteral("true") : QStringLiteral("false")});
    return result ? 0 : 1;
}
