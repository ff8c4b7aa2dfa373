// The web update: a background check with the maker's update server, the
// download of a newer version, and its installation on request or at exit.

#include "Sotex.dmWebUpdate.h"

#include "Base.MessageHandler.h"
#include "OsCrypto.h"
#include "OsDownloadFolder.h"
#include "OsInternet.h"
#include "UpdateSettings.h"
#include "jxClassesIniFile.h"
#include "jxParseUtils.h"
#include "jxUtils.h"
#include "jxUtilsHttp.h"
#include "jxXMLParser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Runs the client side of a self-update: a worker thread exchanges XML with the server over HTTP
// POST, and the owning module starts, stops and queries that thread. TWebUpdateSettings supplies
// addresses, keys and replaceable seams to both. The thread goes through Prepare, AskForUpdate,
// Download and Finish in that order, as each step needs what earlier ones stored: host, script and
// session, then the file list. Errors and stops travel as exceptions up to ExecuteThread, which
// clears the offered version on failure. A version that is still set once the thread has ended
// therefore stands for a complete, verified set.
const QString SClientId = QStringLiteral("bildora-4.sotex");
const QString SAgent = QStringLiteral("SotexUpdate");
const QString SDefaultScript = QStringLiteral("bdupdate.php");
const QString SUpdateSection = QStringLiteral("Update");
constexpr int kEmptyChunksAllowed = 3; // in a row; the third fails the download
constexpr qint64 kDownloadFloorMs = 10 * 60 * 1000;
constexpr qint64 kDownloadBytesPerSecond = 8 * 1024;

// AText has ALength characters, each one that AAllowed accepts.
bool IsTextOf(const QString &AText, qsizetype ALength, bool (*AAllowed)(char16_t))
{
    if (AText.size() != ALength)
        return false;
    for (QChar c : AText)
        if (!AAllowed(c.unicode()))
            return false;
    return true;
}

// Compares code units with ASCII ranges, because QChar's own letter and digit tests would also
// accept characters of other scripts.
bool IsAsciiAlnum(char16_t u)
{
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool IsHexDigit(char16_t u)
{
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

// ---------------------------------------------------------------------------
// Settings

TWebUpdateSettings TWebUpdateSettings::FromBuild()
{
    TWebUpdateSettings settings;
    settings.BaseAddress = QString::fromUtf8(BDK_UPDATE_BASE_ADDRESS_TEXT);
    settings.ClientKey = QString::fromUtf8(BDK_UPDATE_CLIENT_KEY_TEXT);
    settings.Handshake = QString::fromUtf8(BDK_UPDATE_HANDSHAKE_TEXT);
    settings.PublicKey = QString::fromUtf8(BDK_UPDATE_PUBLIC_KEY_TEXT);
    return settings;
}

// Changes only the entries that are present. PublicKey is left out on purpose: a settings file
// that could replace it would decide whose signed sets are accepted.
void TWebUpdateSettings::ReadIniFile(const TJxMemIniFile &AIniFile)
{
    const TMemIniFile *ini = AIniFile.IniFile();
    if (!ini)
        return;
    auto read = [&](const char *ident, QString &value) {
        const QString key = QString::fromLatin1(ident);
        // an address or a key: a longer value is none of them
        if (ini->ValueExists(SUpdateSection, key))
            value = ini->ReadShortString(SUpdateSection, key, QString(), 4096).trimmed();
    };
    read("BaseAddress", BaseAddress);
    read("ClientKey", ClientKey);
    read("Handshake", Handshake);
}

// ExecuteThread asks this before its first request, so one malformed value is enough to keep the
// updater off. The 64 hex digits of the public key stand for 32 bytes.
bool TWebUpdateSettings::IsValid() const
{
    return !WebUpdateServerAddress(BaseAddress).isEmpty() && IsTextOf(ClientKey, 32, IsAsciiAlnum)
           && IsTextOf(Handshake, 32, IsAsciiAlnum) && IsTextOf(PublicKey, 64, IsHexDigit);
}

// An unset version and an empty one differ: unset asks the running program's file, while a set but
// empty text is returned as it is and makes ExecuteThread end without a request.
QString TWebUpdateSettings::Version() const
{
    return CurrentVersion ? *CurrentVersion : TdtmWebUpdate::GetCurrentVersion();
}

QString TWebUpdateSettings::ProgramFile() const
{
    return ProgramPath.isEmpty() ? JxExeFileName() : ProgramPath;
}

QString TWebUpdateSettings::ProgramName() const
{
    return QFileInfo(ProgramFile()).fileName();
}

QString TWebUpdateSettings::ProgramFolder() const
{
    const QString file = ProgramFile();
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    // "/opt/app/prog" has its last slash at 8 and gives "/opt/app". For "/prog" the slash is at 0
    // and the part before it would be empty, so the root is named explicitly.
    return slash <= 0 ? QStringLiteral("/") : file.left(slash);
}

QString TWebUpdateSettings::TemporaryFolder() const
{
    return TempDir.isEmpty() ? GetTempDir() : TempDir;
}

IOsProcessLauncher &TWebUpdateSettings::ProcessLauncher() const
{
    // One real launcher is shared by all settings objects and lives until the program ends, so the
    // returned reference stays valid. A custom launcher is valid only while some copy of the
    // settings still holds its shared pointer.
    static TOsProcessLauncher real;
    return Launcher ? *Launcher : real;
}

bool TWebUpdateSettings::Write(const QString &ATarget, const QByteArray &AData, int AMode) const
{
    return Writer ? Writer(ATarget, AData, AMode) : OsReplaceFileWithData(ATarget, AData, AMode);
}

void TWebUpdateSettings::Sleep(int AMilliseconds) const
{
    if (Sleeper)
        Sleeper(AMilliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

// Only differences between two readings mean anything. The steady clock keeps a change of the
// system time from stretching or cutting the download deadline.
qint64 TWebUpdateSettings::NowMs() const
{
    if (Clock)
        return Clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------
// The update thread

TUpdateThread::TUpdateThread(const TWebUpdateSettings &ASettings, QObject *ASender)
    : FSettings(ASettings), FSender(ASender), FInternet(std::make_unique<TOsInternetHandle>(SAgent)),
      FFinishInternet(std::make_unique<TOsInternetHandle>(SAgent)),
      FBaseAddress(WebUpdateServerAddress(ASettings.BaseAddress)), FProgramName(ASettings.ProgramName()),
      FCurrentVersion(ASettings.Version())
{
    FInternet->SetCAFile(FSettings.CAFile);
    FFinishInternet->SetCAFile(FSettings.CAFile);
}

// The worker uses the handles, the settings and the file list, so it must have ended before these
// members go. Both handles are aborted because Terminate touches only FInternet; a "finish" in
// flight could otherwise hold up WaitFor until its own time-out.
TUpdateThread::~TUpdateThread()
{
    if (Running()) {
        Terminate();
        AbortFinish();
        WaitFor();
    }
}

// The flag is set before the abort. The aborted request may surface in the worker as a TFailure,
// and ExecuteThread must by then see Terminated() to hold back the failed event.
void TUpdateThread::Terminate()
{
    TJxBaseThread::Terminate();
    FInternet->Abort();
}

void TUpdateThread::AbortFinish()
{
    FFinishInternet->Abort();
}

QByteArray TUpdateThread::BuildClientData() const
{
    TjxXMLDocument doc(false, xeUtf8);
    auto add = [&](const char *name, const QString &value) {
        auto *item = new TjxXMLItem;
        item->SetName(QString::fromLatin1(name));
        doc.Add(item);
        item->SetInnerValue(value);
    };
    add("id", SClientId);
    add("time", DateTimeToISOText(Now()));
    add("user", GetUserNameStr());
    add("computer", GetComputerNameStr());
    add("currentversion", FCurrentVersion);
    const IjxBinaryString text = doc.ToText(true, false);
    return text ? text->GetBytes() : QByteArray();
}

// 20 bytes become 32 with a last byte of 4; 32 bytes become 48 with a last byte of 0; empty data
// becomes 16 zeros. The last byte is therefore never data, and the receiver finds the length as
// the padded size minus 16 plus that byte: 48 - 16 + 0 = 32.
QByteArray TUpdateThread::PadClientData(const QByteArray &AData)
{
    const qsizetype n = AData.size();
    QByteArray padded = AData;
    padded.resize((n / 16) * 16 + 16, '\0');
    padded[padded.size() - 1] = char(n % 16);
    return padded;
}

// The hex digits themselves serve as key bytes, so their case matters: upper-case digits would
// make a different key.
QByteArray TUpdateThread::ClientDataKey(const QString &AClientKey)
{
    return MD5Hex(QStringLiteral("%1|%2").arg(SClientId, AClientKey).toUtf8()).toLower().toLatin1();
}

QString TUpdateThread::EncryptClientData(const QByteArray &AData, const QString &AClientKey)
{
    return BytesToBase64(TAESECB(ClientDataKey(AClientKey)).Encrypt(PadClientData(AData)));
}

QString TUpdateThread::UpdateKey(const QString &ASession, const QString &AHandshake)
{
    // The multi-argument arg() fills all the markers in one pass, so a "%" sequence inside the
    // server's session text is not taken for a marker.
    return SHA1Hex(QStringLiteral("%1_%2_%3_%4").arg(SAgent, ASession, SClientId, AHandshake).toUtf8()).toLower();
}

qint64 TUpdateThread::DownloadDeadlineMs(qint64 ASetSize)
{
    // 4,915,200 bytes are 600 blocks of 8 KiB and give 600,000 ms, exactly the floor; smaller sets
    // get the floor too. A set at the 256 MiB limit gets 32,768 seconds, about nine hours. A
    // negative size counts as 0.
    return std::max(kDownloadFloorMs, std::max<qint64>(ASetSize, 0) / kDownloadBytesPerSecond * 1000);
}

// TFailure carries no text, so the reason has to be stored before the throw.
void TUpdateThread::Fail(const QString &AReason)
{
    FError = AReason;
    throw TFailure{};
}

std::unique_ptr<TjxXMLDocument> TUpdateThread::BuildRequest(const QString &AAction, const TParams &AParams) const
{
    auto doc = std::make_unique<TjxXMLDocument>(false, xeUtf8);
    TjxXMLItem *request = doc->ItemByName(QStringLiteral("request"));
    auto add = [](TjxXMLItem *parent, const QString &name, const QString &value) {
        auto *item = new TjxXMLItem(parent);
        item->SetName(name);
        item->SetInnerValue(value);
        return item;
    };
    add(request, QStringLiteral("action"), AAction);
    // "prepare" goes out without a session, since its answer is what supplies one.
    if (!FSession.isEmpty())
        add(request, QStringLiteral("session"), FSession);
    TjxXMLItem *params = add(request, QStringLiteral("params"), QString());
    for (const QString &param : AParams) {
        // Splits at the first '=' only, because a value may contain more of them:
        // "clientdata=ab==" gives the value "ab==", with its Base64 padding intact. A parameter
        // without '=' is left out.
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        if (eq >= 0)
            add(params, param.left(eq), param.mid(eq + 1));
    }
    return doc;
}

std::unique_ptr<TjxXMLDocument> TUpdateThread::SendRequest(TOsInternetHandle &AInternet, TjxXMLDocument &ARequest,
                                                           int ATimeout)
{
    const IjxBinaryString text = ARequest.ToText(true, false);
    const QByteArray body = text ? text->GetBytes() : QByteArray();
    bool tooLarge = false;
    QByteArray response;
    // An answer over the limit ends the request; the handle is not used
    // again for anything that matters (the thread fails, and "finish" has
    // its own handle).
    auto onProgress = [&](TOsHttpRequest *, qint64 contentLength, qint64 received) {
        // The announced length stops an oversized answer early; the received count covers one that
        // announces no length or a wrong one. An answer of exactly the limit passes. The flag
        // makes sure Abort is called once.
        if (!tooLarge && (contentLength > WebUpdateMaxAnswerSize || received > WebUpdateMaxAnswerSize)) {
            tooLarge = true;
            AInternet.Abort();
        }
    };
    TjxHttpRequest request;
    request.Url = FHost + QLatin1Char('/') + FScript;
    request.Verb = QStringLiteral("POST");
    request.Body = body;
    request.Headers = {TjxHTTPHeaderItem(QStringLiteral("Content-Type"), QStringLiteral("text/xml"))};
    request.Timeout = ATimeout > 0 ? ATimeout : FSettings.Timeout;
    request.Options = TjxHttpOption::SchemeFromUrl;
    request.OnProgress = onProgress;
    HttpRequest(&AInternet, request, response);
    // The callback only notes the excess and aborts. The throw waits until HttpRequest has
    // returned, so no exception has to pass through the HTTP code.
    if (tooLarge)
        Fail(QStringLiteral("Answer too large"));
    return WebUpdateAnswer::Parse(response);
}

// AResponse points into the returned document, so the caller must hold on to the result for as
// long as it reads the response, even if it never uses the document itself.
std::unique_ptr<TjxXMLDocument> TUpdateThread::ExecuteAction(TOsInternetHandle &AInternet, const QString &AAction,
                                                             const TParams &AParams, TjxXMLItem *&AResponse,
                                                             int ATimeout)
{
    std::unique_ptr<TjxXMLDocument> request = BuildRequest(AAction, AParams);
    std::unique_ptr<TjxXMLDocument> answer = SendRequest(AInternet, *request, ATimeout);
    QString error;
    AResponse = WebUpdateAnswer::Response(answer.get(), &error);
    if (!AResponse)
        Fail(error);
    return answer;
}

// Events are dropped silently when the application has no global handler.
void TUpdateThread::Post(const char16_t *AEvent, const QString &AWText, const QString &ALText)
{
    if (TPostMessageHandler *handler = GlobalPostMessageHandler())
        handler->PostNamedEvent(FSender, QString::fromUtf16(AEvent), AWText, ALText, exrLocalOnly);
}

void TUpdateThread::Prepare()
{
    TjxXMLItem *response = nullptr;
    const QString clientData = EncryptClientData(BuildClientData(), FSettings.ClientKey);
    const auto answer = ExecuteAction(*FInternet, QStringLiteral("prepare"),
                                      {QStringLiteral("client=") + SClientId, QStringLiteral("clientdata=") + clientData},
                                      response);
    // Replaces the base address and default script that ExecuteThread set, so the later requests
    // go where this answer directs them.
    if (!WebUpdateAnswer::ReadPrepare(response, FBaseAddress, FHost, FScript, FSession))
        Fail(QStringLiteral("Bad prepare answer"));
    // A stop seen here ends the run before "get_update", so no "finish" is sent either.
    if (Terminated())
        throw TStop{};
}

WebUpdateAnswer::TOffer TUpdateThread::AskForUpdate()
{
    TjxXMLItem *response = nullptr;
    const auto answer = ExecuteAction(*FInternet, QStringLiteral("get_update"),
                                      {QStringLiteral("key=") + UpdateKey(FSession, FSettings.Handshake)}, response);
    QString reason;
    const WebUpdateAnswer::TOffer offer =
        WebUpdateAnswer::ReadUpdate(response, FCurrentVersion, FUpdateVersion, FUpdateDate, FFiles, &reason);
    // A Bad offer keeps its version, so ExecuteThread still posts the failed event for it. Empty
    // and None are ordinary results and just return.
    if (offer == WebUpdateAnswer::TOffer::Bad)
        Fail(reason);
    if (offer == WebUpdateAnswer::TOffer::Refused)
        FError = reason; // ends as a failure, with nothing shown
    return offer;
}

void TUpdateThread::Download()
{
    // A server that sends its chunks slowly, each within the request's
    // time-out, is given the set's deadline in all; no request outlasts it.
    qint64 total = 0;
    for (const TUpdateFileItem &file : FFiles)
        total += file.Size;
    const qint64 deadline = FSettings.NowMs() + DownloadDeadlineMs(total);
    auto secondsLeft = [&] {
        const qint64 left = deadline - FSettings.NowMs();
        if (left <= 0)
            Fail(QStringLiteral("Download deadline passed"));
        // Rounds up to whole seconds: 1 ms left gives 1 and 1500 ms give 2. Rounding down could
        // give 0, which SendRequest takes as "use the default time-out".
        return int(std::min<qint64>(FSettings.Timeout, (left + 999) / 1000));
    };
    for (TUpdateFileItem &file : FFiles) {
        file.Data.clear();
        file.Data.reserve(qsizetype(file.Size));
        int emptyChunks = 0;
        // A file of size 0 requests nothing and goes straight to the MD5 check.
        while (file.Data.size() < file.Size) {
            TjxXMLItem *response = nullptr;
            // The offset is the number of bytes held so far, so after an empty chunk the same
            // position is asked for again.
            const auto answer = ExecuteAction(
                *FInternet, QStringLiteral("get_update_file"),
                {QStringLiteral("name=") + file.Name, QStringLiteral("offset=") + QString::number(file.Data.size())},
                response, secondsLeft());
            const QByteArray chunk = WebUpdateAnswer::ReadFileChunk(response);
            const qsizetype size = chunk.size();
            if (size == 0) {
                if (++emptyChunks >= kEmptyChunksAllowed)
                    Fail(QStringLiteral("No data"));
            } else {
                emptyChunks = 0;
                // Compares with what is still missing: with 90 of 100 bytes held, a chunk of 11
                // fails. This keeps the data from outgrowing the announced size, which the loop's
                // condition alone would not do.
                if (size > file.Size - file.Data.size())
                    Fail(QStringLiteral("Chunk past the end of the file"));
                file.Data.append(chunk);
            }
            if (Terminated())
                throw TStop{};
            // Called only for its throw: without it, a last chunk that arrives after the deadline
            // would end the loop and be accepted.
            secondsLeft();
        }
        // The MD5 comes from the same server as the data, so it shows only damage in transfer.
        // Where the set comes from is settled by the signed manifest below.
        if (MD5Hex(file.Data).compare(file.MD5, Qt::CaseInsensitive) != 0)
            Fail(QStringLiteral("Update corrupted"));
    }
    QString reason;
    if (!TdtmWebUpdate::VerifyUpdateSet(FFiles, FUpdateVersion, FProgramName, FSettings.PublicKey, &reason))
        Fail(reason);
}

void TUpdateThread::Finish()
{
    try {
        TjxXMLItem *response = nullptr;
        // Uses its own handle because Terminate may already have aborted the other one.
        ExecuteAction(*FFinishInternet, QStringLiteral("finish"), {}, response);
    } catch (...) {
        // The server's goodbye may fail; nothing depends on it.
    }
}

// Resets the state of a run, carries out the steps and turns each way of ending into a result.
// TStop and TFailure have no base class, so the handler for std::exception would not catch them.
void TUpdateThread::ExecuteThread()
{
    if (FCurrentVersion.isEmpty() || !FSettings.IsValid())
        return;
    FUpdateVersion.clear();
    FHost = FBaseAddress;
    FScript = SDefaultScript;
    FSession.clear();
    bool finish = false; // "finish" is due once the server has answered "get_update"
    bool failed = false;
    try {
        Prepare();
        const WebUpdateAnswer::TOffer offer = AskForUpdate();
        finish = true;
        failed = offer == WebUpdateAnswer::TOffer::Refused;
        // Only a newer version is reported: an answer that offers none (no
        // element "update", an empty version, nothing newer) shows nothing.
        // "ready" follows only once the whole set has arrived and passed its
        // checks.
        if (offer == WebUpdateAnswer::TOffer::Newer) {
            if (Terminated())
                throw TStop{};
            Post(WebUpdateEventFound, FUpdateVersion, FUpdateDate);
            Download();
            Post(WebUpdateEventReady, FUpdateVersion, FUpdateDate);
        }
    } catch (const TStop &) {
        // A stop counts as a failure so that the version is cleared and a partial set cannot be
        // installed; the Terminated() test below keeps it silent.
        failed = true;
    } catch (const TFailure &) {
        failed = true;
    } catch (const std::exception &e) {
        FError = QString::fromLocal8Bit(e.what());
        failed = true;
    }
    // Also runs after a failed or stopped download. The failed event is posted only afterwards, so
    // it can be delayed by this request.
    if (finish)
        Finish();
    if (failed) {
        // A failure before a version was offered has nothing to name and posts no event.
        if (!FUpdateVersion.isEmpty() && !Terminated())
            Post(WebUpdateEventFailed, FUpdateVersion, QString());
        FUpdateVersion.clear(); // DoUpdate installs nothing
    }
}

// ---------------------------------------------------------------------------
// The module

TdtmWebUpdate::TdtmWebUpdate(QObject *AOwner, const TJxMemIniFile *AIniFile)
    : QObject(AOwner), FSettings(TWebUpdateSettings::FromBuild())
{
    if (AIniFile)
        FSettings.ReadIniFile(*AIniFile);
    DataModuleCreate();
}

TdtmWebUpdate::TdtmWebUpdate(QObject *AOwner, const TWebUpdateSettings &ASettings)
    : QObject(AOwner), FSettings(ASettings)
{
    DataModuleCreate();
}

TdtmWebUpdate::~TdtmWebUpdate()
{
    DataModuleDestroy();
}

QString TdtmWebUpdate::GetCurrentVersion()
{
    return GetFileVersionStr(JxExeFileName());
}

void TdtmWebUpdate::DataModuleCreate()
{
    // A second call leaves the running or finished thread alone; after DataModuleDestroy a call
    // starts a new one.
    if (FUpdateThread)
        return;
    const QStringList args = QCoreApplication::arguments();
    // args[0] is the program itself, so "-cleanup" counts only as the first real argument.
    // FUpdateThread then stays null, which the other methods take as "no update".
    if (args.size() > 1 && args[1].compare(QLatin1String("-cleanup"), Qt::CaseInsensitive) == 0)
        return;
    FUpdateThread = std::make_unique<TUpdateThread>(FSettings, this);
    FUpdateThread->Start();
}

void TdtmWebUpdate::DataModuleDestroy()
{
    if (!FUpdateThread)
        return;
    if (FUpdateThread->Running()) {
        FUpdateThread->Terminate();
        // Terminate has left the "finish" handle alone, so this wait lets the goodbye go through.
        // Only when it takes too long is it aborted, after which the unlimited wait can end.
        if (!FUpdateThread->WaitFor(3000)) {
            FUpdateThread->AbortFinish();
            FUpdateThread->WaitFor();
        }
    }
    FUpdateThread.reset();
}

bool TdtmWebUpdate::UpdateRunning() const
{
    return FUpdateThread && FUpdateThread->Running();
}

bool TdtmWebUpdate::HasInstallableUpdate(int AWaitMs)
{
    if (!FUpdateThread)
        return false;
    // The worker writes the version and files without a lock, so they may be read only once this
    // wait reports that it has ended.
    if (!FUpdateThread->WaitFor(AWaitMs))
        return false;
    // After a failed download the file list may still hold a partial set; the cleared version is
    // what rules it out.
    return !FUpdateThread->UpdateVersion().isEmpty() && !FUpdateThread->Files().empty();
}
