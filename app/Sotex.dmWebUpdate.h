#pragma once
// The web update: asks the maker's update server for a newer version in the
// background, downloads it, and installs it on request or when the program
// closes.
//
// Road of an update
// -----------------
// 1. TdtmWebUpdate starts TUpdateThread. The thread identifies the client
//    ("prepare"), asks for an update ("get_update"), downloads every file of
//    the offered version in chunks ("get_update_file") within a deadline that
//    grows with the set's size, checks each MD5 and
//    then the signed manifest of the set (VerifyUpdateSet), and says goodbye
//    ("finish"). It reports through three named events of the application's
//    dispatcher (Base.MessageHandler), each posted with the version and the
//    date as two texts that the queued events own.
// 2. DoUpdate (on close, or at once when the user asks) verifies the set
//    again, writes it into a new private download folder "<temp>/off…" and
//    starts the downloaded program with "-install <program folder>/".
// 3. The downloaded program (InstallUpdate) reads its folder once and
//    verifies it as on download (VerifyUpdateSet), replaces the program file
//    and writes the listed side files from the bytes it verified, then starts
//    the installed program with "-cleanup <download folder>/".
// 4. The installed program (InstallCleanup) deletes the download folder, a
//    folder that carries a signed manifest.
//
// Settings
// --------
// The server's base address, the client key and the handshake come from the
// build (CMake cache variables BDK_UPDATE_*), and the settings file's section
// "Update" may override them ("BaseAddress", "ClientKey", "Handshake"). The
// public key of the signed sets is the build's only. Unless all four are
// valid the updater is off: no request is ever made. The keys are never
// logged.

#include "OsProcess.h"
#include "RtlDateTime.h"
#include "jxClassesThreads.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TJxMemIniFile;
class TOsInternetHandle;
class TjxXMLDocument;
class TjxXMLItem;

// The named events of the update thread. AWParam is the offered version and
// ALParam its date (as the server wrote it), both read with PostMessageText;
// "failed" passes no date (0).
inline constexpr char16_t WebUpdateEventFound[] = u"{DF4B58F5-D675-4FA6-BF64-1C23B82A7C44}";
inline constexpr char16_t WebUpdateEventReady[] = u"{1D46DC76-1D43-4A20-A36B-DEEDAF4943AD}";
inline constexpr char16_t WebUpdateEventFailed[] = u"{C91C9672-9547-4229-B3CB-BEE7F035AA7D}";

// The two extra files of a signed update set.
inline constexpr char16_t WebUpdateManifestName[] = u"bdsotex-update.manifest";
inline constexpr char16_t WebUpdateSignatureName[] = u"bdsotex-update.manifest.sig";

// Limits on what the server may send.
inline constexpr qint64 WebUpdateMaxSetSize = qint64(256) * 1024 * 1024; // all files of a version
inline constexpr qint64 WebUpdateMaxAnswerSize = qint64(32) * 1024 * 1024; // one answer
inline constexpr qsizetype WebUpdateMaxVersionLength = 23; // "65535.65535.65535.65535"
inline constexpr qsizetype WebUpdateMaxDateLength = 64;    // room for any time-zone designator

// The offered version and its date are shown to the user before anything of
// the set is verified, so they are checked first. A version is four dotted
// numbers of 0 to 65535 ("4.1.0.7"); WebUpdateAnswer::ReadUpdate refuses an
// offer without one. A date is what ISOTextToDateTime reads as a date
// ("2026-12-15 16:19", "2026/12/15", "20261215", "2026" ...), at most
// WebUpdateMaxDateLength characters; the date is only shown, so an offer
// whose date is none goes on without a date.
bool IsWebUpdateVersionText(const QString &AText);
bool IsWebUpdateDateText(const QString &AText);

// One file of the offered version.
struct TUpdateFileItem {
    QString Name;
    TDateTime Date = 0; // local time; 0 when the server's text is no date
    qint64 Size = 0;
    QString MD5;
    QByteArray Data; // the bytes received so far
};
using TUpdateFileItems = std::vector<TUpdateFileItem>;

// Replaces ATarget by a file holding AData with the permission bits AMode;
// false on failure.
using TUpdateWriter = std::function<bool(const QString &ATarget, const QByteArray &AData, int AMode)>;
using TUpdateSleeper = std::function<void(int AMilliseconds)>;
// Milliseconds of a clock that never goes back.
using TUpdateClock = std::function<qint64()>;

// Everything the module reads from outside, in one value. The four first
// fields are the update settings; the rest are seams whose empty values mean
// the real thing.
struct TWebUpdateSettings {
    QString BaseAddress; // http(s)://host[:port][/path]
    QString ClientKey;   // 32 ASCII letters or digits
    QString Handshake;   // 32 ASCII letters or digits
    QString PublicKey;   // 64 hex digits: the raw Ed25519 key that signs update sets

    std::optional<QString> CurrentVersion; // the running version; GetCurrentVersion() when unset
    QString ProgramPath;                   // the running program; JxExeFileName() when empty
    QString TempDir;                       // the temporary folder; GetTempDir() when empty
    int Timeout = 60;                      // seconds per request
    QString CAFile;                        // trusted certificates (PEM); empty: the system's store
    std::shared_ptr<IOsProcessLauncher> Launcher;
    TUpdateWriter Writer;   // OsReplaceFileWithData when empty
    TUpdateSleeper Sleeper; // a real sleep when empty
    TUpdateClock Clock;     // the system's steady clock when empty

    // The build's values.
    static TWebUpdateSettings FromBuild();
    // Overrides from the section "Update" of the settings file, where present.
    void ReadIniFile(const TJxMemIniFile &AIniFile);
    // All four update settings are valid: the updater may run.
    bool IsValid() const;

    QString Version() const;
    QString ProgramFile() const;
    QString ProgramName() const;   // the file name of ProgramFile()
    QString ProgramFolder() const; // its folder, without a trailing '/'
    QString TemporaryFolder() const;
    IOsProcessLauncher &ProcessLauncher() const;
    bool Write(const QString &ATarget, const QByteArray &AData, int AMode) const;
    void Sleep(int AMilliseconds) const;
    qint64 NowMs() const;
};

// The base address of an update server: an http or https URL with a host (no
// user, query or fragment), with a trailing '/' dropped; "" when the text is
// not one.
QString WebUpdateServerAddress(const QString &AText);

// The signed manifest of an update set.
struct TUpdateManifest {
    struct TEntry {
        QString Sha256; // lower-case hex
        qint64 Size = 0;
        QString Name;
    };
    QString Version;
    std::vector<TEntry> Entries;

    // "bdsotex-update 1", "version <v>", then "<sha256> <size> <name>" per
    // file; UTF-8, every line ending in LF.
    QByteArray ToText() const;
    // False (and the reason) for anything but exactly that form, a file name
    // that IsValidName refuses, a repeated name or a set over the size limit.
    static bool Parse(const QByteArray &AText, TUpdateManifest &AManifest, QString *AReason = nullptr);
    // Parse, once ASignature is the Ed25519 signature of AText under
    // APublicKey (64 hex digits); false (and the reason) otherwise.
    static bool ParseSigned(const QByteArray &AText, const QByteArray &ASignature, const QString &APublicKey,
                            TUpdateManifest &AManifest, QString *AReason = nullptr);
    // Not empty, at most 255 bytes of UTF-8, no '/', '\\' or NUL, not "." or "..".
    static bool IsValidName(const QString &AName);
    // Every name valid and no two equal when case is ignored.
    static bool CheckNames(const QStringList &ANames, QString *AReason = nullptr);
};

// The update server's answers, read from their bytes alone: no connection,
// thread or window is needed (Sotex.dmWebUpdateAnswer.cpp).
namespace WebUpdateAnswer {
// The answer as an XML document (UTF-8, texts unescaped); what could be read
// of malformed bytes.
std::unique_ptr<TjxXMLDocument> Parse(const QByteArray &ABody);
// The top-level element "response" when its attribute code is "200";
// otherwise nullptr, and AError gets the server's "error" text ("" without).
TjxXMLItem *Response(TjxXMLDocument *AAnswer, QString *AError);
// "prepare": the server to use (TUpdateThread::AcceptPrepareHost of the base
// address), the script and the session. False when any of them is empty.
bool ReadPrepare(TjxXMLItem *AResponse, const QString &ABaseAddress, QString &AHost, QString &AScript,
                 QString &ASession);
// "get_update": the offered version, its date and its files. Empty (version
// and date empty, no files) when the answer offers no version: no element
// "update", or one without a version. None (the version cleared) when the
// version is not newer than ACurrentVersion. Refused (and the reason; version
// and date cleared, nothing to show) when the version fails
// IsWebUpdateVersionText. A date that fails IsWebUpdateDateText is no date:
// ADate comes back empty. Bad (and the reason) for a file size that is no
// number, negative or beyond the set's limit, or for names
// TUpdateManifest::CheckNames refuses; AVersion and ADate are kept then.
enum class TOffer { Empty, None, Newer, Refused, Bad };
TOffer ReadUpdate(TjxXMLItem *AResponse, const QString &ACurrentVersion, QString &AVersion, QString &ADate,
                  TUpdateFileItems &AFiles, QString *AReason = nullptr);
// "get_update_file": the bytes of the chunk, empty when there is none.
QByteArray ReadFileChunk(TjxXMLItem *AResponse);
} // namespace WebUpdateAnswer

class TUpdateThread final : public TJxBaseThread {
public:
    // ASender is passed with the events. The thread is created suspended:
    // call Start().
    TUpdateThread(const TWebUpdateSettings &ASettings, QObject *ASender);
    // Stops a thread that still runs (both requests aborted) and waits.
    ~TUpdateThread() override;

    // Asks the thread to end and aborts the request in progress. "finish"
    // is still sent, over its own connection.
    void Terminate();
    // Aborts "finish" (and any later request of it).
    void AbortFinish();

    // The results; read them only once the thread has ended.
    const QString &CurrentVersion() const noexcept { return FCurrentVersion; }
    const QString &UpdateVersion() const noexcept { return FUpdateVersion; }
    const QString &UpdateDate() const noexcept { return FUpdateDate; }
    const TUpdateFileItems &Files() const noexcept { return FFiles; }

    // The client data of "prepare" before encryption.
    QByteArray BuildClientData() const;
    // Pads (to the next whole block, 1 to 16 bytes added: zeros, the last
    // byte the length modulo 16), encrypts with AES-256-ECB under the
    // client key's derived key and encodes as one line of Base64.
    static QString EncryptClientData(const QByteArray &AData, const QString &AClientKey);
    static QByteArray PadClientData(const QByteArray &AData);
    // The AES key: the 32 ASCII bytes of MD5Hex("bildora-4.sotex|" + client key).
    static QByteArray ClientDataKey(const QString &AClientKey);
    // The key of "get_update".
    static QString UpdateKey(const QString &ASession, const QString &AHandshake);
    // How long the download of a set of ASetSize bytes may take in all, in
    // milliseconds: 10 minutes, or 1 second per 8 KiB when that is longer.
    // Once it has passed, the download fails.
    static qint64 DownloadDeadlineMs(qint64 ASetSize);
    // The server that "prepare" names, normalised; "" when it is not an http(s)
    // URL with a host, or when it is http while the base is https.
    static QString AcceptPrepareHost(const QString &ABaseAddress, const QString &AHost);

protected:
    void ExecuteThread() override;

private:
    struct TStop {};    // a termination request: ends silently
    struct TFailure {}; // an error: the server's text or ours
    using TParams = QStringList; // "name=value"

    std::unique_ptr<TjxXMLDocument> BuildRequest(const QString &AAction, const TParams &AParams) const;
    // ATimeout: seconds the request may take; FSettings.Timeout when 0.
    std::unique_ptr<TjxXMLDocument> SendRequest(TOsInternetHandle &AInternet, TjxXMLDocument &ARequest,
                                                int ATimeout = 0);
    // The answer and its element "response" with code "200"; TFailure otherwise.
    std::unique_ptr<TjxXMLDocument> ExecuteAction(TOsInternetHandle &AInternet, const QString &AAction,
                                                  const TParams &AParams, TjxXMLItem *&AResponse, int ATimeout = 0);
    void Prepare();
    WebUpdateAnswer::TOffer AskForUpdate(); // Bad ends in Fail
    void Download();
    void Finish();
    void Post(const char16_t *AEvent, const QString &AWText, const QString &ALText);
    [[noreturn]] void Fail(const QString &AReason);

    TWebUpdateSettings FSettings;
    QObject *FSender;
    std::unique_ptr<TOsInternetHandle> FInternet; // prepare, get_update and the chunks
    std::unique_ptr<TOsInternetHandle> FFinishInternet;
    QString FBaseAddress;
    QString FProgramName; // taken on the main thread
    QString FHost;
    QString FScript;
    QString FSession;
    QString FCurrentVersion;
    QString FUpdateVersion;
    QString FUpdateDate;
    TUpdateFileItems FFiles;
    QString FError; // why the last run failed (shown to no user)
};

// The web update module. Create it once the update events are registered;
// its thread starts at once (unless the program was started with
// "-cleanup"). Destroying it stops the thread within about 4 seconds.
class TdtmWebUpdate : public QObject {
    Q_OBJECT
public:
    // The application's module: the build's settings with the overrides of
    // the settings file (which may be null).
    TdtmWebUpdate(QObject *AOwner, const TJxMemIniFile *AIniFile);
    TdtmWebUpdate(QObject *AOwner, const TWebUpdateSettings &ASettings);
    ~TdtmWebUpdate() override;

    void DataModuleCreate();
    // Ends the thread: asks it to stop (the request in flight is aborted),
    // gives "finish" up to 3 seconds, then aborts that too and waits.
    void DataModuleDestroy();

    // The running program's build version.
    static QString GetCurrentVersion();

    // Whether the thread still runs.
    bool UpdateRunning() const;
    // Waits up to AWaitMs for the thread to end, then tells whether DoUpdate
    // would install. Ask it before installing at the user's request: the
    // ready event arrives before the thread has ended.
    bool HasInstallableUpdate(int AWaitMs);
    // Installs a downloaded update: writes the set into a new download
    // folder and starts its program with InstallArguments. Does nothing while
    // the thread runs, when nothing was downloaded, or a second time. A set
    // that fails VerifyUpdateSet writes nothing. A file that cannot be
    // written removes the folder and raises.
    void DoUpdate(bool ARestart, const QString &ACurrentFile);

    // In the downloaded program, run from a download folder: replaces the
    // program in ADestPath and writes the side files the folder's manifest
    // lists, then starts the installed program with CleanupArguments. Acts
    // only when IsDownloadFolder(its own folder), IsInstallTarget(ADestPath)
    // and the folder's set passes VerifyUpdateSet under ASettings.PublicKey
    // (the build's key by default), each file read once: what is written is
    // the bytes that were verified. Returns whether the program was
    // replaced. When it cannot be replaced, the download folder is deleted
    // and, with ARestart, the old program starts with ACurrentFile alone.
    static bool InstallUpdate(const QString &ADestPath, bool ARestart, const QString &ACurrentFile,
                              const TWebUpdateSettings &ASettings = TWebUpdateSettings::FromBuild());
    // In the installed program: deletes a download folder (300 passes 200 ms
    // apart at most): IsDownloadFolder, and holding a manifest signed under
    // ASettings.PublicKey (the build's key by default). True only when it was
    // one and is gone.
    static bool InstallCleanup(const QString &ASourcePath,
                               const TWebUpdateSettings &ASettings = TWebUpdateSettings::FromBuild());

    // A real directory (no symbolic link) of the user, private to the user
    // (mode 0700, as DoUpdate makes it), directly in the canonical temporary
    // folder, named "off…".
    static bool IsDownloadFolder(const QString &APath, const TWebUpdateSettings &ASettings = {});
    // A real directory holding a regular file named like the running program.
    static bool IsInstallTarget(const QString &APath, const TWebUpdateSettings &ASettings = {});
    // ["-install", "<folder>/", "-restart"?, file?] and
    // ["-cleanup", "<folder>/", ("-restart", file?)?]; the folder gets its
    // trailing '/' when it has none.
    static QStringList InstallArguments(const QString &AProgramDir, bool ARestart, const QString &AFile);
    static QStringList CleanupArguments(const QString &ADownloadDir, bool ARestart, const QString &AFile);

    // Whether a downloaded set may be installed: a public key is set, every
    // name is acceptable and unique ignoring case, the manifest is well formed
    // and signed by that key, names AVersion, lists exactly the other files
    // with their sizes and SHA-256, and one of them is named AProgramName.
    static bool VerifyUpdateSet(const TUpdateFileItems &AFiles, const QString &AVersion, const QString &AProgramName,
                                const QString &APublicKey, QString *AReason = nullptr);

    const TWebUpdateSettings &Settings() const noexcept { return FSettings; }

private:
    bool StartUpdateInstaller(const TUpdateThread &AThread, bool ARestart, const QString &ACurrentFile);

    TWebUpdateSettings FSettings;
    std::unique_ptr<TUpdateThread> FUpdateThread;
};
