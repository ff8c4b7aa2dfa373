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
#include <QDate>
#include <QTime>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <thread>

namespace {

const QString SClientId = QStringLiteral("bildora-4.sotex");
const QString SAgent = QStringLiteral("SotexUpdate");
const QString SDefaultScript = QStringLiteral("bdupdate.php");
const QString SUpdateSection = QStringLiteral("Update");
constexpr int kEmptyChunksAllowed = 3; // in a row; the third fails the download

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

bool IsAsciiAlnum(char16_t u)
{
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool IsHexDigit(char16_t u)
{
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// The child element of that name, or nullptr (unlike ItemByName, nothing is created).
TjxXMLItem *Child(TjxXMLItem *AItem, const QString &AName)
{
    TjxXMLItemList *list = AItem ? AItem->ItemList() : nullptr;
    const int index = list ? list->IndexOfName(AName) : -1;
    return index >= 0 ? list->GetItem(index) : nullptr;
}

QString ChildText(TjxXMLItem *AItem, const QString &AName)
{
    TjxXMLItem *child = Child(AItem, AName);
    return child ? child->InnerValue() : QString();
}

// A run of 1 to AMaxDigits decimal digits at APos, its value in AValue.
bool ReadNumber(const QString &AText, qsizetype &APos, int AMaxDigits, int &AValue)
{
    const qsizetype start = APos;
    AValue = 0;
    while (APos < AText.size() && APos - start < AMaxDigits && AText[APos] >= u'0' && AText[APos] <= u'9')
        AValue = AValue * 10 + (AText[APos++].unicode() - u'0');
    return APos > start;
}

// Exactly ADigits decimal digits at APos.
bool ReadField(const QString &AText, qsizetype &APos, int ADigits, int &AValue)
{
    const qsizetype start = APos;
    return ReadNumber(AText, APos, ADigits, AValue) && APos - start == ADigits;
}

} // namespace

bool IsWebUpdateVersionText(const QString &AText)
{
    if (AText.isEmpty() || AText.size() > WebUpdateMaxVersionLength)
        return false;
    qsizetype pos = 0;
    for (int part = 0; part < 4; ++part) {
        int value = 0;
        if (part > 0 && (pos >= AText.size() || AText[pos++] != u'.'))
            return false;
        if (!ReadNumber(AText, pos, 5, value) || value > 0xFFFF)
            return false;
    }
    return pos == AText.size();
}

bool IsWebUpdateDateText(const QString &AText)
{
    if (AText.size() > WebUpdateMaxDateLength)
        return false;
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0;
    auto separator = [&](char16_t c) { return pos < AText.size() && AText[pos++] == c; };
    if (!ReadField(AText, pos, 4, year) || !separator(u'-') || !ReadField(AText, pos, 2, month) || !separator(u'-')
        || !ReadField(AText, pos, 2, day) || !QDate::isValid(year, month, day))
        return false;
    if (pos == AText.size())
        return true;
    int hour = 0, minute = 0, second = 0;
    if (AText[pos] != u' ' && AText[pos] != u'T')
        return false;
    ++pos;
    if (!ReadField(AText, pos, 2, hour) || !separator(u':') || !ReadField(AText, pos, 2, minute))
        return false;
    if (pos < AText.size()) {
        if (!separator(u':') || !ReadField(AText, pos, 2, second))
            return false;
        if (pos < AText.size()) {
            const qsizetype start = ++pos;
            int msec = 0;
            if (AText[start - 1] != u'.' || !ReadNumber(AText, pos, 3, msec))
                return false;
        }
    }
    return pos == AText.size() && QTime::isValid(hour, minute, second);
}

// ---------------------------------------------------------------------------
// Settings

QString WebUpdateServerAddress(const QString &AText)
{
    QString text = AText.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()
        || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QString();
    return text;
}

TWebUpdateSettings TWebUpdateSettings::FromBuild()
{
    TWebUpdateSettings settings;
    settings.BaseAddress = QString::fromUtf8(BDK_UPDATE_BASE_ADDRESS_TEXT);
    settings.ClientKey = QString::fromUtf8(BDK_UPDATE_CLIENT_KEY_TEXT);
    settings.Handshake = QString::fromUtf8(BDK_UPDATE_HANDSHAKE_TEXT);
    settings.PublicKey = QString::fromUtf8(BDK_UPDATE_PUBLIC_KEY_TEXT);
    return settings;
}

void TWebUpdateSettings::ReadIniFile(const TJxMemIniFile &AIniFile)
{
    const TMemIniFile *ini = AIniFile.IniFile();
    if (!ini)
        return;
    auto read = [&](const char *ident, QString &value) {
        const QString key = QString::fromLatin1(ident);
        if (ini->ValueExists(SUpdateSection, key))
            value = ini->ReadString(SUpdateSection, key, QString()).trimmed();
    };
    read("BaseAddress", BaseAddress);
    read("ClientKey", ClientKey);
    read("Handshake", Handshake);
}

bool TWebUpdateSettings::IsValid() const
{
    return !WebUpdateServerAddress(BaseAddress).isEmpty() && IsTextOf(ClientKey, 32, IsAsciiAlnum)
           && IsTextOf(Handshake, 32, IsAsciiAlnum) && IsTextOf(PublicKey, 64, IsHexDigit);
}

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
    return slash <= 0 ? QStringLiteral("/") : file.left(slash);
}

QString TWebUpdateSettings::TemporaryFolder() const
{
    return TempDir.isEmpty() ? GetTempDir() : TempDir;
}

IOsProcessLauncher &TWebUpdateSettings::ProcessLauncher() const
{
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

TUpdateThread::~TUpdateThread()
{
    if (Running()) {
        Terminate();
        AbortFinish();
        WaitFor();
    }
}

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

QByteArray TUpdateThread::PadClientData(const QByteArray &AData)
{
    const qsizetype n = AData.size();
    QByteArray padded = AData;
    padded.resize((n / 16) * 16 + 16, '\0');
    padded[padded.size() - 1] = char(n % 16);
    return padded;
}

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
    return SHA1Hex(QStringLiteral("%1_%2_%3_%4").arg(SAgent, ASession, SClientId, AHandshake).toUtf8()).toLower();
}

QString TUpdateThread::AcceptPrepareHost(const QString &ABaseAddress, const QString &AHost)
{
    const QString host = WebUpdateServerAddress(AHost);
    if (host.isEmpty())
        return QString();
    const bool baseSecure = ABaseAddress.trimmed().startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    const bool hostSecure = host.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    return baseSecure && !hostSecure ? QString() : host;
}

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
    if (!FSession.isEmpty())
        add(request, QStringLiteral("session"), FSession);
    TjxXMLItem *params = add(request, QStringLiteral("params"), QString());
    for (const QString &param : AParams) {
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        if (eq >= 0)
            add(params, param.left(eq), param.mid(eq + 1));
    }
    return doc;
}

std::unique_ptr<TjxXMLDocument> TUpdateThread::SendRequest(TOsInternetHandle &AInternet, TjxXMLDocument &ARequest)
{
    const IjxBinaryString text = ARequest.ToText(true, false);
    const QByteArray body = text ? text->GetBytes() : QByteArray();
    bool tooLarge = false;
    QByteArray response;
    // An answer over the limit ends the request; the handle is not used
    // again for anything that matters (the thread fails, and "finish" has
    // its own handle).
    auto onProgress = [&](TOsHttpRequest *, qint64 contentLength, qint64 received) {
        if (!tooLarge && (contentLength > WebUpdateMaxAnswerSize || received > WebUpdateMaxAnswerSize)) {
            tooLarge = true;
            AInternet.Abort();
        }
    };
    HttpRequest(&AInternet, FHost + QLatin1Char('/') + FScript, QStringLiteral("POST"), body,
                {TjxHTTPHeaderItem(QStringLiteral("Content-Type"), QStringLiteral("text/xml"))}, FSettings.Timeout,
                TjxHttpOption::SchemeFromUrl, nullptr, nullptr, nullptr, onProgress, response);
    if (tooLarge)
        Fail(QStringLiteral("Answer too large"));
    return TjxXMLDocument::ParseXML(response, true, true, xeUtf8);
}

std::unique_ptr<TjxXMLDocument> TUpdateThread::ExecuteAction(TOsInternetHandle &AInternet, const QString &AAction,
                                                             const TParams &AParams, TjxXMLItem *&AResponse)
{
    std::unique_ptr<TjxXMLDocument> request = BuildRequest(AAction, AParams);
    std::unique_ptr<TjxXMLDocument> answer = SendRequest(AInternet, *request);
    const int index = answer ? answer->IndexOfName(QStringLiteral("response")) : -1;
    AResponse = index >= 0 ? answer->GetItem(index) : nullptr;
    if (!AResponse || AResponse->GetValue(u"code") != QLatin1String("200"))
        Fail(ChildText(AResponse, QStringLiteral("error")));
    return answer;
}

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
    const QString host = ChildText(response, QStringLiteral("host"));
    FScript = ChildText(response, QStringLiteral("script"));
    FSession = ChildText(response, QStringLiteral("session"));
    FHost = AcceptPrepareHost(FBaseAddress, host);
    if (FHost.isEmpty() || FScript.isEmpty() || FSession.isEmpty())
        Fail(QStringLiteral("Bad prepare answer"));
    if (Terminated())
        throw TStop{};
}

TUpdateThread::TOffer TUpdateThread::AskForUpdate()
{
    TjxXMLItem *response = nullptr;
    const auto answer = ExecuteAction(*FInternet, QStringLiteral("get_update"),
                                      {QStringLiteral("key=") + UpdateKey(FSession, FSettings.Handshake)}, response);
    TjxXMLItem *update = Child(response, QStringLiteral("update"));
    FUpdateVersion = update ? update->GetValue(u"version") : QString();
    FUpdateDate = update ? update->GetValue(u"date") : QString();
    FFiles.clear();
    if (FUpdateVersion.isEmpty())
        return TOffer::None;
    // The two texts reach the user's screen: only a version and a date do.
    if (!IsWebUpdateVersionText(FUpdateVersion) || !IsWebUpdateDateText(FUpdateDate)) {
        FUpdateVersion.clear();
        FUpdateDate.clear();
        FError = QStringLiteral("Bad version or date");
        return TOffer::Refused;
    }
    if (CompareVersionText(FUpdateVersion, FCurrentVersion) <= 0) {
        FUpdateVersion.clear(); // nothing newer: nothing to report or install
        return TOffer::None;
    }
    qint64 total = 0;
    QStringList names;
    for (int i = 0; i < update->ItemCount(); ++i) {
        TjxXMLItem *item = update->Items(i);
        if (item->Name().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            continue;
        TUpdateFileItem file;
        file.Name = item->GetValue(u"name");
        file.Date = ISOTextToDateTime(item->GetValue(u"date"));
        bool ok = false;
        file.Size = item->GetValue(u"size").toLongLong(&ok, 10);
        if (!ok || file.Size < 0 || file.Size > WebUpdateMaxSetSize - total)
            Fail(QStringLiteral("Bad file size"));
        total += file.Size;
        file.MD5 = item->GetValue(u"md5");
        names.append(file.Name);
        FFiles.push_back(std::move(file));
    }
    QString reason;
    if (!TUpdateManifest::CheckNames(names, &reason))
        Fail(reason);
    return TOffer::Newer;
}

void TUpdateThread::Download()
{
    for (TUpdateFileItem &file : FFiles) {
        file.Data.clear();
        file.Data.reserve(qsizetype(file.Size));
        int emptyChunks = 0;
        while (file.Data.size() < file.Size) {
            TjxXMLItem *response = nullptr;
            const auto answer = ExecuteAction(
                *FInternet, QStringLiteral("get_update_file"),
                {QStringLiteral("name=") + file.Name, QStringLiteral("offset=") + QString::number(file.Data.size())},
                response);
            TjxXMLItem *item = Child(response, QStringLiteral("file"));
            const IjxBinaryString chunk = item ? item->InnerRawValue() : IjxBinaryString();
            const qsizetype size = chunk ? chunk->GetBytes().size() : 0;
            if (size == 0) {
                if (++emptyChunks >= kEmptyChunksAllowed)
                    Fail(QStringLiteral("No data"));
            } else {
                emptyChunks = 0;
                if (size > file.Size - file.Data.size())
                    Fail(QStringLiteral("Chunk past the end of the file"));
                file.Data.append(chunk->GetBytes());
            }
            if (Terminated())
                throw TStop{};
        }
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
        ExecuteAction(*FFinishInternet, QStringLiteral("finish"), {}, response);
    } catch (...) {
        // The server's goodbye may fail; nothing depends on it.
    }
}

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
        const TOffer offer = AskForUpdate();
        finish = true;
        failed = offer == TOffer::Refused;
        if (offer == TOffer::Newer) {
            if (Terminated())
                throw TStop{};
            Post(WebUpdateEventFound, FUpdateVersion, FUpdateDate);
            Download();
            Post(WebUpdateEventReady, FUpdateVersion, FUpdateDate);
        }
    } catch (const TStop &) {
        failed = true;
    } catch (const TFailure &) {
        failed = true;
    } catch (const std::exception &e) {
        FError = QString::fromLocal8Bit(e.what());
        failed = true;
    }
    if (finish)
        Finish();
    if (failed) {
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
    if (FUpdateThread)
        return;
    const QStringList args = QCoreApplication::arguments();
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
    if (!FUpdateThread->WaitFor(AWaitMs))
        return false;
    return !FUpdateThread->UpdateVersion().isEmpty() && !FUpdateThread->Files().empty();
}
