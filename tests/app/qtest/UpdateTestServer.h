#pragma once
// A stand-in for the maker's update server, for the web update tests.
//
// HTTP/1.1 on 127.0.0.1 (port 0), one thread per connection, every answer
// with "Connection: close". It checks every request as the real server would
// (method, script, headers, the request document, the session, the
// decrypted client data and the key); a request that breaks a rule gets the
// code 400 and is listed in Violations(). It logs every request, and it stops
// itself after 30 seconds or a request cap.
//
// The update set it serves is signed with a key pair made at test start.

#include "Sotex.dmWebUpdate.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The settings shared by the tests: the server must know the same keys.
extern const QString TestClientKey;
extern const QString TestHandshake;
extern const QString TestSession;
extern const QString TestCurrentVersion; // "4.1.0.6"
extern const QString TestOfferedVersion; // "4.1.0.7"
extern const QString TestOfferedDate;    // "2026-12-15 16:19:15"
extern const QString TestProgramName;    // "bdsotex-fake"

// A key pair made once per test run.
struct TTestSigningKey {
    QByteArray PrivateKeyPem;
    QByteArray PublicKey;
    QString PublicKeyHex() const { return QString::fromLatin1(PublicKey.toHex()); }
};
const TTestSigningKey &TestKey();

// One file the server offers.
struct TServedFile {
    QString Name;
    QString Date;              // the "date" attribute
    QByteArray Data;
    std::optional<QString> SizeText; // the "size" attribute, when not the data's size
    std::optional<QString> MD5;      // the "md5" attribute, when not the data's MD5
};

// The standard set: the program (1000 bytes holding 0x00, 0x81, 0x98, "<",
// "&" and "]]>", a UTF-8 sequence split at offset 400), a side file and an
// empty file.
std::vector<TServedFile> StandardFiles();
// The files plus manifest and signature, signed with AKey (the test key by
// default) over AVersion.
std::vector<TServedFile> SignedSet(std::vector<TServedFile> AFiles, const QString &AVersion = TestOfferedVersion,
                                   const QByteArray &APrivateKeyPem = QByteArray());
TUpdateManifest ManifestOf(const std::vector<TServedFile> &AFiles, const QString &AVersion);
// The same as TUpdateFileItems.
TUpdateFileItems AsFileItems(const std::vector<TServedFile> &AFiles);

struct TLoggedRequest {
    int Port = 0;
    QByteArray Method;
    QByteArray Path;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QString Action;
    QString Session;
    bool HasSession = false;
    QList<QPair<QString, QString>> Params;
    QByteArray ClientData; // "prepare": the decrypted client data
    bool Answered = false;

    QByteArray Header(const char *AName) const;
    bool HasHeader(const char *AName) const;
    QString Param(const QString &AName) const;
    // "prepare", "get_update", "get_update_file NAME OFFSET", "finish".
    QString Summary() const;
};

struct TUpdateServerConfig {
    QString Script = QStringLiteral("bdupdate.php"); // the script this server answers
    // "prepare" names this server (base URL and script) as the next one; by
    // default the server itself.
    QString NextHost;
    QString NextScript;
    std::optional<QString> PrepareHost, PrepareScript, PrepareSession; // replace what "prepare" answers
    bool OfferUpdate = true;
    QString Version = TestOfferedVersion;
    QString Date = TestOfferedDate;
    std::vector<TServedFile> Files;
    int ChunkSize = 400;
    enum TChunkForm { Cdata, Escaped, Alternate } ChunkForm = Alternate; // never CDATA across "]]>"
    QHash<QString, QString> Codes;        // action -> the "code" to answer
    QHash<QString, QByteArray> RawAnswers; // action -> the whole body to answer
    QString AlwaysEmptyFile;   // every chunk of this file comes empty
    int EmptyAnswersFirst = 0; // each chunk request is first answered empty this many times
    QString ExtraByteFile;     // the last chunk of this file carries one byte too many
    int FlipByteAt = -1;       // in the data of the first file
    qint64 OversizedChunk = 0; // the first chunk answer is padded to this many bytes
    QHash<QString, int> HoldMs; // "action" or "action#N" (the N-th of that action, from 1) -> hold
    // "action" or "action#N" -> a text of the answer's body: the head
    // announces the whole body, which is sent up to the end of the text's
    // last occurrence; then the connection is reset (ResetAfter) or closed
    // (CloseAfter).
    QHash<QString, QByteArray> ResetAfter;
    QHash<QString, QByteArray> CloseAfter;
    int RequestCap = 1000;
    QString ExpectedVersion = TestCurrentVersion; // in the client data
};

class TUpdateTestServer {
public:
    TUpdateTestServer();
    ~TUpdateTestServer();
    TUpdateTestServer(const TUpdateTestServer &) = delete;
    TUpdateTestServer &operator=(const TUpdateTestServer &) = delete;

    int Port() const noexcept { return FPort; }
    QString BaseUrl() const;
    void SetConfig(const TUpdateServerConfig &AConfig);
    TUpdateServerConfig Config() const;

    std::vector<TLoggedRequest> Requests() const;
    QStringList Summaries() const;
    QStringList Violations() const;
    // Stops accepting and ends every held answer.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int AFd);
    QByteArray Answer(TLoggedRequest &ARequest, const TUpdateServerConfig &AConfig, int AIndexOfAction,
                      QStringList &AViolations);
    QByteArray FileAnswer(const TLoggedRequest &ARequest, const TUpdateServerConfig &AConfig, QStringList &AViolations);
    bool Hold(int AFd, int AMs);

    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FAcceptThread;
    mutable std::mutex FMutex;
    std::vector<std::thread> FConnections;
    TUpdateServerConfig FConfig;
    std::vector<TLoggedRequest> FRequests;
    QStringList FViolations;
    QHash<QString, int> FActionCounts;
    QHash<QString, int> FEmptyAnswers; // "name offset" -> empty answers given
    bool FOversizedSent = false;
};

// A launcher that records its calls instead of starting anything.
class TRecordingLauncher final : public IOsProcessLauncher {
public:
    bool StartDetached(const QString &AProgram, const QStringList &AArguments) override;
    std::vector<QPair<QString, QStringList>> Calls;
    bool Result = true;
};

// Records the update events on the thread that delivers them.
class TUpdateEventRecorder : public QObject {
    Q_OBJECT
public:
    TUpdateEventRecorder();
    ~TUpdateEventRecorder() override;
    // "found V D", "ready V D", "failed V"
    QStringList Events;
    bool AllOnMainThread = true;
    // Called as "ready" is delivered.
    std::function<void()> OnReady;

    void Found(QObject *ASender, quintptr AWParam, qintptr ALParam);
    void Ready(QObject *ASender, quintptr AWParam, qintptr ALParam);
    void Failed(QObject *ASender, quintptr AWParam, qintptr ALParam);
};

// Delivers posted events for a while.
void ProcessEventsFor(int AMs);
// Waits (delivering events) until the module's thread has ended, then
// delivers what it posted. False after ATimeoutMs.
bool WaitForUpdateThread(TdtmWebUpdate &AModule, int ATimeoutMs = 120000);

// A test's world: a folder with "prog/" (the old program) and "tmp/" (the
// temporary folder), two servers, a recording launcher and the event
// recorder on the application's dispatcher.
class TUpdateTestFixture {
public:
    TUpdateTestFixture();
    ~TUpdateTestFixture();

    QTemporaryDir Dir;
    QString ProgDir;     // without a trailing '/'
    QString TempDir;     // without a trailing '/'
    QString ProgramPath; // ProgDir + "/bdsotex-fake"
    TUpdateTestServer Server1;
    TUpdateTestServer Server2;
    std::shared_ptr<TRecordingLauncher> Launcher;
    std::unique_ptr<TUpdateEventRecorder> Recorder;

    // Both servers get AConfig (files default to the signed standard set);
    // the first answers "prepare" and names the second with "bdupdate2.php".
    void Serve(TUpdateServerConfig AConfig);
    TWebUpdateSettings Settings() const;
    // The requests of the first server, then those of the second.
    QStringList Summaries() const;
    QStringList Violations() const;
    // The entries of the temporary folder.
    QStringList TempEntries() const;
};
