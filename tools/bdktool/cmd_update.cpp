// bdktool update: a test and maker aid for the web update.
//
//   update sign --key PRIVATE.pem --version V DIR
//       writes the manifest and its signature over DIR's other files and
//       prints the public key in hex
//   update verify --pubkey HEX --version V --program NAME DIR
//       prints "ok" (exit 0) or "refused: <reason>" (exit 1)
//   update fetch --base URL --client-key K --handshake H --pubkey HEX --version CUR
//                --program PATH [--timeout S] [--stop-after MS]
//                [--install-temp DIR [--restart] [--file F]]
//       runs the update module once, PATH standing in for the running
//       program; prints each delivered event ("found V D", "ready V D",
//       "failed V"), "stopped MS" after --stop-after, and what DoUpdate
//       would start ("start PROGRAM ARGS...", or "nothing"); tab-separated
//   update cleanup [--pubkey HEX] DIR
//       InstallCleanup against $TMPDIR, the folder's manifest checked under
//       HEX (the build's key by default): "removed" (exit 0) or "not removed"
//       (exit 1)

#include "bdktool.h"

#include "Base.MessageHandler.h"
#include "OsCrypto.h"
#include "OsDownloadFolder.h"
#include "RtlFileReplacement.h"
#include "Sotex.dmWebUpdate.h"
#include "jxUtilsHttp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <map>
#include <memory>

namespace {

// Makes, checks, fetches and cleans up web update sets from the command line; RunUpdate picks the
// subcommand by the first argument, and each one parses the rest with TOptions. Signing and
// verifying both load a folder through ReadSetFolder: the first writes a manifest and signature
// into it, the second hands the whole set to TdtmWebUpdate::VerifyUpdateSet. Fetching runs a real
// TdtmWebUpdate, but with a launcher that only prints, and pumps the event loop itself because the
// module's events reach the printer as posted messages. Cleanup passes its folder to
// InstallCleanup.
const char *const Usage =
    "update sign --key PRIVATE.pem --version V DIR | verify --pubkey HEX --version V --program NAME DIR | "
    "fetch --base URL --client-key K --handshake H --pubkey HEX --version CUR --program PATH [--timeout S] "
    "[--stop-after MS] [--install-temp DIR [--restart] [--file F]] | cleanup [--pubkey HEX] DIR";

// "--name value" options and the one positional argument.
struct TOptions {
    std::map<QString, QString> Values;
    QStringList Flags;
    QString Positional;
    // A constructor has no result to return, so a wrong command line is recorded here; callers
    // test it through Require or directly.
    bool Bad = false;

    // An argument that fits no branch sets Bad. That covers an unknown option, a repeated one, a
    // value option at the very end with nothing after it, and a second positional argument. With
    // positional false, any stray word is an error as well.
    TOptions(const QStringList &args, const QStringList &withValue, const QStringList &flags, bool positional)
    {
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString &a = args[i];
            // The value is taken as it stands, even when it begins with "--".
            if (withValue.contains(a) && i + 1 < args.size() && !Values.count(a))
                Values[a] = args[++i];
            else if (flags.contains(a) && !Flags.contains(a))
                Flags << a;
            else if (positional && Positional.isEmpty() && !a.startsWith(QLatin1String("--")))
                Positional = a;
            else
                Bad = true;
        }
        if (positional && Positional.isEmpty())
            Bad = true;
    }
    bool Has(const char *name) const { return Values.count(QString::fromLatin1(name)) != 0; }
    // An absent option and one given as an empty text both yield an empty string; Has tells them
    // apart.
    QString Value(const char *name) const
    {
        const auto it = Values.find(QString::fromLatin1(name));
        return it == Values.end() ? QString() : it->second;
    }
    // Also fails when parsing set Bad, so one call checks the whole command line.
    bool Require(std::initializer_list<const char *> names) const
    {
        for (const char *n : names)
            if (!Has(n))
                return false;
        return !Bad;
    }
};

// Loads the files directly inside the folder, without its subfolders, and stops at the first one
// that cannot be read. On failure, files may already hold the earlier ones, so callers must not
// use it.
bool ReadSetFolder(const QString &folder, TUpdateFileItems &files, QString &error)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        error = QStringLiteral("%1: no such folder").arg(folder);
        return false;
    }
    // Hidden and system entries are listed too, so that they count as part of the set or fail the
    // regular-file test below, rather than being passed over in silence. Sorting by name gives the
    // manifest entries a repeatable order.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString path = dir.filePath(name);
        TUpdateFileItem item;
        item.Name = name;
        if (!OsIsRegularFile(path) || !OsReadRegularFile(path, WebUpdateMaxSetSize, item.Data)) {
            error = QStringLiteral("%1: cannot read").arg(path);
            return false;
        }
        // Size and hash come from the bytes just read, not from the folder listing, so they
        // describe exactly the data kept in the item.
        item.Size = item.Data.size();
        item.MD5 = MD5Hex(item.Data);
        files.push_back(std::move(item));
    }
    return true;
}

// Turns an EFileError into a false result with its text, so RunSign can report it like its other
// failures; other exceptions pass through.
bool WriteFile(const QString &name, const QByteArray &data, QString &error)
{
    try {
        ReplaceFileContent(name, data);
        return true;
    } catch (const EFileError &e) {
        error = e.Message();
        return false;
    }
}

int RunSign(const QStringList &args)
{
    const TOptions o(args, {"--key", "--version"}, {}, true);
    if (!o.Require({"--key", "--version"}) || o.Value("--version").isEmpty())
        return BdkUsageError(Usage);
    QFile keyFile(o.Value("--key"));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        BdkErr(QStringLiteral("%1: %2\n").arg(keyFile.fileName(), keyFile.errorString()));
        return 1;
    }
    TUpdateFileItems files;
    QString error;
    if (!ReadSetFolder(o.Positional, files, error)) {
        BdkErr(error + QLatin1Char('\n'));
        return 1;
    }
    TUpdateManifest manifest;
    manifest.Version = o.Value("--version");
    // A folder that was signed before still holds its old manifest and signature. They are left
    // out because both are about to be replaced, and a manifest cannot contain its own hash.
    for (const TUpdateFileItem &f : files)
        if (f.Name != QStringView(WebUpdateManifestName) && f.Name != QStringView(WebUpdateSignatureName))
            manifest.Entries.push_back({SHA256Hex(f.Data), f.Size, f.Name});
    const QByteArray text = manifest.ToText();
    TUpdateManifest check;
    // The text is read back with the manifest parser before anything is signed, so a version or
    // file name that the parser refuses ends here with the folder unchanged.
    if (!TUpdateManifest::Parse(text, check, &error)) {
        BdkErr(QStringLiteral("cannot sign: %1\n").arg(error));
        return 1;
    }
    QByteArray publicKey;
    // The signature covers these exact bytes, so the same text must be written to the manifest
    // file unaltered.
    const QByteArray signature = OsEd25519Sign(keyFile.readAll(), text, &publicKey);
    const QDir dir(o.Positional);
    // The manifest goes first; if it cannot be written, the signature is not attempted.
    if (!WriteFile(dir.filePath(QString::fromUtf16(WebUpdateManifestName)), text, error)
        || !WriteFile(dir.filePath(QString::fromUtf16(WebUpdateSignatureName)), signature, error)) {
        BdkErr(error + QLatin1Char('\n'));
        return 1;
    }
    BdkOut(QString::fromLatin1(publicKey.toHex()) + QLatin1Char('\n'));
    return 0;
}

int RunVerify(const QStringList &args)
{
    const TOptions o(args, {"--pubkey", "--version", "--program"}, {}, true);
    if (!o.Require({"--pubkey", "--version", "--program"}))
        return BdkUsageError(Usage);
    TUpdateFileItems files;
    QString reason;
    if (!ReadSetFolder(o.Positional, files, reason)) {
        BdkErr(reason + QLatin1Char('\n'));
        return 1;
    }
    // The set goes in complete, manifest and signature included. A refusal is this command's
    // answer and goes to standard output, whereas an unreadable folder is reported on standard
    // error; both exit with 1.
    if (!TdtmWebUpdate::VerifyUpdateSet(files, o.Value("--version"), o.Value("--program"), o.Value("--pubkey"),
                                        &reason)) {
        BdkOut(QStringLiteral("refused: %1\n").arg(reason));
        return 1;
    }
    BdkOut(QStringLiteral("ok\n"));
    return 0;
}

// Prints the delivered events.
class TFetchPrinter : public QObject {
public:
    // Both message parameters stand for texts, which PostMessageText gives back; the second is
    // signed and needs the cast.
    void Found(QObject *, quintptr AWParam, qintptr ALParam)
    {
        BdkOut(QStringLiteral("found\t%1\t%2\n").arg(PostMessageText(AWParam), PostMessageText(quintptr(ALParam))));
    }
    void Ready(QObject *, quintptr AWParam, qintptr ALParam)
    {
        BdkOut(QStringLiteral("ready\t%1\t%2\n").arg(PostMessageText(AWParam), PostMessageText(quintptr(ALParam))));
    }
    void Failed(QObject *, quintptr AWParam, qintptr)
    {
        BdkOut(QStringLiteral("failed\t%1\n").arg(PostMessageText(AWParam)));
    }
};

// Prints what would be started and starts nothing.
class TPrintingLauncher final : public IOsProcessLauncher {
public:
    // Returning true tells the caller that the start succeeded, so it carries on as after a real
    // one. Started lets RunFetch print "nothing" when no call came.
    bool StartDetached(const QString &AProgram, const QStringList &AArguments) override
    {
        Started = true;
        BdkOut((QStringList{QStringLiteral("start"), AProgram} + AArguments).join(u'\t') + QLatin1Char('\n'));
        return true;
    }
    bool Started = false;
};

// Runs the event loop of this thread for about ms milliseconds. The test stands at the end, so
// even 0 gives one pass, and the short sleep keeps the wait from using a full processor core.
void DeliverEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    } while (timer.elapsed() < ms);
}

int RunFetch(const QStringList &args)
{
    const TOptions o(args,
                     {"--base", "--client-key", "--handshake", "--pubkey", "--version", "--program", "--timeout",
                      "--stop-after", "--install-temp", "--file"},
                     {"--restart"}, false);
    if (!o.Require({"--base", "--client-key", "--handshake", "--pubkey", "--version", "--program"}))
        return BdkUsageError(Usage);
    bool ok = true;
    const int timeout = o.Has("--timeout") ? o.Value("--timeout").toInt(&ok) : 60;
    if (!ok || timeout <= 0)
        return BdkUsageError(Usage);
    // The -1 means that no --stop-after was given, so a negative number from the user has to be
    // refused. 0 is valid and stops the module after a single pass of events.
    const int stopAfter = o.Has("--stop-after") ? o.Value("--stop-after").toInt(&ok) : -1;
    if (!ok || (o.Has("--stop-after") && stopAfter < 0))
        return BdkUsageError(Usage);
    // These two options are used only in the DoUpdate call, which needs --install-temp.
    if ((o.Flags.contains(QStringLiteral("--restart")) || o.Has("--file")) && !o.Has("--install-temp"))
        return BdkUsageError(Usage);

    TWebUpdateSettings settings;
    settings.BaseAddress = o.Value("--base");
    settings.ClientKey = o.Value("--client-key");
    settings.Handshake = o.Value("--handshake");
    settings.PublicKey = o.Value("--pubkey");
    settings.CurrentVersion = o.Value("--version");
    settings.ProgramPath = QFileInfo(o.Value("--program")).absoluteFilePath();
    settings.Timeout = timeout;
    settings.TempDir = o.Value("--install-temp");
    auto launcher = std::make_shared<TPrintingLauncher>();
    // The launcher is shared with the settings, so its Started flag can still be read here after
    // DoUpdate.
    settings.Launcher = launcher;

    // As the application does: the dispatcher, the handlers, then the module.
    TPostMessageHandler *dispatcher = CreateGlobalPostMessageHandler();
    TFetchPrinter printer;
    // The handlers are registered before the module exists, so an event it posts early already has
    // a receiver.
    dispatcher->RegisterNamedEvent(&printer, QString::fromUtf16(WebUpdateEventFound),
                                   TPostMessageEvent(&printer, &TFetchPrinter::Found));
    dispatcher->RegisterNamedEvent(&printer, QString::fromUtf16(WebUpdateEventReady),
                                   TPostMessageEvent(&printer, &TFetchPrinter::Ready));
    dispatcher->RegisterNamedEvent(&printer, QString::fromUtf16(WebUpdateEventFailed),
                                   TPostMessageEvent(&printer, &TFetchPrinter::Failed));
    auto module = std::make_unique<TdtmWebUpdate>(nullptr, settings);
    if (stopAfter >= 0) {
        DeliverEvents(stopAfter);
        // The timer starts after the waiting, so the printed number is only the time the module's
        // destruction took.
        QElapsedTimer timer;
        timer.start();
        module.reset();
        BdkOut(QStringLiteral("stopped\t%1\n").arg(timer.elapsed()));
        // One more second of event delivery prints anything the module had posted before it went,
        // after the "stopped" line.
        DeliverEvents(1000);
    } else {
        while (module->UpdateRunning())
            DeliverEvents(20);
        // Events posted just before the run ended may still be queued, so they are delivered
        // before DoUpdate is called.
        DeliverEvents(100);
        if (o.Has("--install-temp")) {
            module->DoUpdate(o.Flags.contains(QStringLiteral("--restart")), o.Value("--file"));
            if (!launcher->Started)
                BdkOut(QStringLiteral("nothing\n"));
        }
        module.reset();
    }
    // Teardown runs in reverse: the module is already gone, then the printer is unregistered while
    // it still exists, and the dispatcher goes last.
    dispatcher->UnRegisterNamedEvents(&printer);
    FreeGlobalPostMessageHandler();
    return 0;
}

int RunCleanup(const QStringList &args)
{
    const TOptions o(args, {"--pubkey"}, {}, true);
    // No option is required here, so Bad is tested directly; it also covers a missing folder.
    if (o.Bad)
        return BdkUsageError(Usage);
    // Starts from the build's settings, so only the key differs when --pubkey is given.
    TWebUpdateSettings settings = TWebUpdateSettings::FromBuild();
    if (o.Has("--pubkey"))
        settings.PublicKey = o.Value("--pubkey");
    const bool removed = TdtmWebUpdate::InstallCleanup(o.Positional, settings);
    BdkOut(removed ? QStringLiteral("removed\n") : QStringLiteral("not removed\n"));
    return removed ? 0 : 1;
}

} // namespace

int RunUpdate(const QStringList &args)
{
    // With no arguments, value(0) gives an empty string and mid(1) an empty list, so the call ends
    // at the usage message without a separate test.
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("sign"))
        return RunSign(rest);
    if (sub == QLatin1String("verify"))
        return RunVerify(rest);
    if (sub == QLatin1String("fetch"))
        return RunFetch(rest);
    if (sub == QLatin1String("cleanup"))
        return RunCleanup(rest);
    return BdkUsageError(Usage);
}
