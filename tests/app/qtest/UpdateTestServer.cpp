#include "UpdateTestServer.h"

#include "Base.MessageHandler.h"
#include "OsCrypto.h"
#include "jxParseUtils.h"
#include "jxUtils.h"
#include "jxUtilsHttp.h"
#include "jxXMLParser.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

const QString TestClientKey = QStringLiteral("k3Y4b1ld0ra0123456789ABCDEFghijk");
const QString TestHandshake = QStringLiteral("HandShake0123456789abcdefghijKLM");
const QString TestSession = QStringLiteral("sess-7f3a");
const QString TestCurrentVersion = QStringLiteral("4.1.0.6");
const QString TestOfferedVersion = QStringLiteral("4.1.0.7");
const QString TestOfferedDate = QStringLiteral("2026-12-15 16:19:15");
const QString TestProgramName = QStringLiteral("bdsotex-fake");

namespace {

using namespace std::chrono_literals;

QByteArray XmlEscape(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

QString XmlUnescape(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

QByteArray Response(const QString &code, const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><response code=\"" + code.toUtf8() + "\">" + inner
           + "</response>";
}

} // namespace

const TTestSigningKey &TestKey()
{
    static const TTestSigningKey key = [] {
        const TOsEd25519KeyPair pair = OsEd25519Generate();
        return TTestSigningKey{pair.PrivateKeyPem, pair.PublicKey};
    }();
    return key;
}

std::vector<TServedFile> StandardFiles()
{
    QByteArray program;
    program.append('\0').append(char(0x81)).append(char(0x98)).append("<&]]>");
    while (program.size() < 1000)
        program.append(char('a' + program.size() % 26));
    program[399] = char(0xC4); // "č" split across the first two chunks
    program[400] = char(0x8D);
    program.replace(500, 8, "]]>&<\x00\x81]", 8);
    QByteArray side = "Vedlejší soubor\n";
    side.append("]]>", 3);
    return {
        {TestProgramName, QStringLiteral("2026-12-14 10:00:00"), program, std::nullopt, std::nullopt},
        {QStringLiteral("bdsotex-side.dat"), QStringLiteral("2026-12-13 08:30:05"), side, std::nullopt, std::nullopt},
        {QStringLiteral("empty.dat"), QStringLiteral("2026-12-12 00:00:00"), QByteArray(), std::nullopt, std::nullopt},
    };
}

TUpdateManifest ManifestOf(const std::vector<TServedFile> &AFiles, const QString &AVersion)
{
    TUpdateManifest manifest;
    manifest.Version = AVersion;
    for (const TServedFile &f : AFiles)
        manifest.Entries.push_back({SHA256Hex(f.Data), f.Data.size(), f.Name});
    return manifest;
}

std::vector<TServedFile> SignedSet(std::vector<TServedFile> AFiles, const QString &AVersion,
                                   const QByteArray &APrivateKeyPem)
{
    const QByteArray text = ManifestOf(AFiles, AVersion).ToText();
    const QByteArray key = APrivateKeyPem.isEmpty() ? TestKey().PrivateKeyPem : APrivateKeyPem;
    AFiles.push_back({QString::fromUtf16(WebUpdateManifestName), QStringLiteral("2026-12-15 16:19:15"), text,
                      std::nullopt, std::nullopt});
    AFiles.push_back({QString::fromUtf16(WebUpdateSignatureName), QStringLiteral("2026-12-15 16:19:15"),
                      OsEd25519Sign(key, text), std::nullopt, std::nullopt});
    return AFiles;
}

TUpdateFileItems AsFileItems(const std::vector<TServedFile> &AFiles)
{
    TUpdateFileItems items;
    for (const TServedFile &f : AFiles) {
        TUpdateFileItem item;
        item.Name = f.Name;
        item.Date = ISOTextToDateTime(f.Date);
        item.Size = f.Data.size();
        item.MD5 = MD5Hex(f.Data);
        item.Data = f.Data;
        items.push_back(item);
    }
    return items;
}

// ---------------------------------------------------------------------------

QByteArray TLoggedRequest::Header(const char *AName) const
{
    for (const auto &h : Headers)
        if (h.first.compare(AName, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

bool TLoggedRequest::HasHeader(const char *AName) const
{
    for (const auto &h : Headers)
        if (h.first.compare(AName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TLoggedRequest::Param(const QString &AName) const
{
    for (const auto &p : Params)
        if (p.first == AName)
            return p.second;
    return QString();
}

QString TLoggedRequest::Summary() const
{
    if (Action == QLatin1String("get_update_file"))
        return QStringLiteral("%1 %2 %3").arg(Action, Param(QStringLiteral("name")), Param(QStringLiteral("offset")));
    return Action;
}

TUpdateTestServer::TUpdateTestServer()
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(FListen, 32) != 0)
        throw std::runtime_error("update test server cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    FConfig.NextHost = BaseUrl();
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TUpdateTestServer::~TUpdateTestServer()
{
    Stop();
    ::close(FListen);
}

void TUpdateTestServer::Stop()
{
    FStop = true;
    if (FAcceptThread.joinable())
        FAcceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(FMutex);
        connections.swap(FConnections);
    }
    for (std::thread &t : connections)
        t.join();
}

QString TUpdateTestServer::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
}

void TUpdateTestServer::SetConfig(const TUpdateServerConfig &AConfig)
{
    std::lock_guard lock(FMutex);
    FConfig = AConfig;
    if (FConfig.NextHost.isEmpty())
        FConfig.NextHost = BaseUrl();
    if (FConfig.NextScript.isEmpty())
        FConfig.NextScript = FConfig.Script;
}

TUpdateServerConfig TUpdateTestServer::Config() const
{
    std::lock_guard lock(FMutex);
    return FConfig;
}

std::vector<TLoggedRequest> TUpdateTestServer::Requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

QStringList TUpdateTestServer::Summaries() const
{
    QStringList list;
    for (const TLoggedRequest &r : Requests())
        list.append(r.Summary());
    return list;
}

QStringList TUpdateTestServer::Violations() const
{
    std::lock_guard lock(FMutex);
    return FViolations;
}

void TUpdateTestServer::AcceptLoop()
{
    const auto end = std::chrono::steady_clock::now() + 30s; // the server ends itself
    while (!FStop && std::chrono::steady_clock::now() < end) {
        pollfd p{FListen, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(FMutex);
        if (int(FRequests.size()) >= FConfig.RequestCap) {
            ::close(fd);
            continue;
        }
        FConnections.emplace_back([this, fd] {
            Serve(fd);
            ::close(fd);
        });
    }
}

bool TUpdateTestServer::Hold(int AFd, int AMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    while (std::chrono::steady_clock::now() < end) {
        if (FStop)
            return false;
        pollfd p{AFd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 20) > 0) {
            char c;
            if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) || ::recv(AFd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                return false; // the client has gone
        }
    }
    return true;
}

void TUpdateTestServer::Serve(int AFd)
{
    timeval tv{5, 0};
    ::setsockopt(AFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(AFd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    QByteArray data;
    char buf[16384];
    qsizetype headEnd = -1;
    while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
        const ssize_t n = ::recv(AFd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        data.append(buf, n);
    }
    TLoggedRequest request;
    request.Port = FPort;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.Method = first.value(0);
    request.Path = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    request.Body = data.mid(headEnd + 4);
    while (request.Body.size() < length) {
        const ssize_t n = ::recv(AFd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        request.Body.append(buf, n);
    }

    QStringList violations;
    TUpdateServerConfig config;
    int index = 0;
    QByteArray body;
    size_t logIndex = 0;
    {
        std::lock_guard lock(FMutex);
        config = FConfig;
    }
    // Parse and check before logging, so that the log has the action.
    body = Answer(request, config, 0, violations);
    {
        std::lock_guard lock(FMutex);
        index = ++FActionCounts[request.Action];
        logIndex = FRequests.size();
        FRequests.push_back(request);
        for (const QString &v : violations)
            FViolations.append(QStringLiteral("%1: %2").arg(request.Summary(), v));
    }
    if (violations.isEmpty() && request.Action == QLatin1String("get_update_file")
        && !config.RawAnswers.contains(request.Action) && !config.Codes.contains(request.Action)) {
        std::lock_guard lock(FMutex);
        body = FileAnswer(request, config, FViolations);
    }
    int hold = config.HoldMs.value(request.Action, 0);
    hold = config.HoldMs.value(QStringLiteral("%1#%2").arg(request.Action).arg(index), hold);
    if (hold > 0 && !Hold(AFd, hold))
        return;
    const int status = violations.isEmpty() ? 200 : 400;
    const QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " OK\r\nContent-Type: text/xml\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // a cut answer: the head and the body up to the text, then a reset or a close
    const QString numbered = QStringLiteral("%1#%2").arg(request.Action).arg(index);
    const auto cutText = [&](const QHash<QString, QByteArray> &ACuts) {
        return ACuts.value(numbered, ACuts.value(request.Action));
    };
    const QByteArray resetAfter = cutText(config.ResetAfter);
    const QByteArray cutAfter = resetAfter.isEmpty() ? cutText(config.CloseAfter) : resetAfter;
    qsizetype end = answer.size();
    if (!cutAfter.isEmpty() && body.lastIndexOf(cutAfter) >= 0)
        end = answer.size() - body.size() + body.lastIndexOf(cutAfter) + cutAfter.size();
    qsizetype sent = 0;
    while (sent < end && !FStop) {
        const ssize_t n = ::send(AFd, answer.constData() + sent, size_t(end - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    if (!resetAfter.isEmpty()) {
        // once the client has everything sent, the connection closes with a
        // reset (the bytes sent would be lost if the reset went first)
        for (int i = 0; i < 200 && !FStop; ++i) {
            int unsent = 0;
            if (::ioctl(AFd, SIOCOUTQ, &unsent) != 0 || unsent == 0)
                break;
            std::this_thread::sleep_for(10ms);
        }
        const linger reset{1, 0};
        ::setsockopt(AFd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    std::lock_guard lock(FMutex);
    FRequests[logIndex].Answered = sent == answer.size();
}

QByteArray TUpdateTestServer::Answer(TLoggedRequest &ARequest, const TUpdateServerConfig &AConfig, int,
                                     QStringList &AViolations)
{
    // The request as the real server reads it.
    if (ARequest.Method != "POST")
        AViolations << QStringLiteral("method %1").arg(QString::fromLatin1(ARequest.Method));
    if (ARequest.Header("Content-Type") != "text/xml")
        AViolations << QStringLiteral("Content-Type");
    if (ARequest.Header("User-Agent") != "SotexUpdate")
        AViolations << QStringLiteral("User-Agent");
    if (ARequest.HasHeader("Expect"))
        AViolations << QStringLiteral("Expect");
    if (!IsStrictUtf8(ARequest.Body.constData(), ARequest.Body.size()))
        AViolations << QStringLiteral("body is not UTF-8");
    static const QRegularExpression requestForm(
        QStringLiteral("^<request><action>([^<]*)</action>(<session>([^<]*)</session>)?(<params/>|<params>(.*)</params>)</request>$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(ARequest.Body);
    const QRegularExpressionMatch m = requestForm.match(text);
    if (!m.hasMatch()) {
        AViolations << QStringLiteral("request form: %1").arg(text.left(200));
        return Response(QStringLiteral("400"), "<error>bad request</error>");
    }
    ARequest.Action = XmlUnescape(m.captured(1));
    ARequest.HasSession = m.capturedStart(2) >= 0;
    ARequest.Session = XmlUnescape(m.captured(3));
    static const QRegularExpression paramForm(QStringLiteral("<([A-Za-z_][A-Za-z0-9_]*)>([^<]*)</\\1>"));
    QString rest = m.captured(5);
    qsizetype consumed = 0;
    for (auto it = paramForm.globalMatch(rest); it.hasNext();) {
        const QRegularExpressionMatch p = it.next();
        if (p.capturedStart() != consumed)
            break;
        ARequest.Params.append({p.captured(1), XmlUnescape(p.captured(2))});
        consumed = p.capturedEnd();
    }
    if (consumed != rest.size())
        AViolations << QStringLiteral("params form");

    const QString &action = ARequest.Action;
    const QString script = action == QLatin1String("prepare") ? AConfig.Script : AConfig.NextScript;
    if (ARequest.Path != "/" + script.toUtf8())
        AViolations << QStringLiteral("path %1").arg(QString::fromLatin1(ARequest.Path));
    if (action == QLatin1String("prepare")) {
        if (ARequest.HasSession)
            AViolations << QStringLiteral("prepare with a session");
        if (ARequest.Param(QStringLiteral("client")) != QLatin1String("bildora-4.sotex"))
            AViolations << QStringLiteral("client");
        // Base64 on one line, AES-256-ECB without padding, our own padding.
        const QByteArray cipher = QByteArray::fromBase64(ARequest.Param(QStringLiteral("clientdata")).toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        const QByteArray key = MD5Hex("bildora-4.sotex|" + TestClientKey.toUtf8()).toLatin1();
        QByteArray plain;
        if (cipher.isEmpty() || cipher.size() % 16 != 0) {
            AViolations << QStringLiteral("clientdata size");
        } else {
            plain = TAESECB(key).Decrypt(cipher);
            const qsizetype n = plain.size() - 16 + quint8(plain.back());
            if (quint8(plain.back()) >= 16 || plain.mid(n, plain.size() - 1 - n).count('\0') != plain.size() - 1 - n)
                AViolations << QStringLiteral("clientdata padding");
            plain.truncate(n);
        }
        ARequest.ClientData = plain;
        static const QRegularExpression clientForm(QStringLiteral(
            "^<id>bildora-4\\.sotex</id><time>([^<]+)</time><user>([^<]*)</user><computer>([^<]*)</computer>"
            "<currentversion>([^<]*)</currentversion>$"));
        const QRegularExpressionMatch c = clientForm.match(QString::fromUtf8(plain));
        if (!c.hasMatch()) {
            AViolations << QStringLiteral("client data: %1").arg(QString::fromUtf8(plain));
        } else {
            const QDateTime time = DateTimeToQDateTime(ISOTextToDateTime(c.captured(1)));
            if (std::abs(time.secsTo(QDateTime::currentDateTime())) > 120)
                AViolations << QStringLiteral("client time %1").arg(c.captured(1));
            if (c.captured(4) != AConfig.ExpectedVersion)
                AViolations << QStringLiteral("client version %1").arg(c.captured(4));
        }
    } else {
        if (ARequest.Session != TestSession)
            AViolations << QStringLiteral("session \"%1\"").arg(ARequest.Session);
    }
    if (action == QLatin1String("get_update")) {
        const QString expected =
            SHA1Hex(QStringLiteral("SotexUpdate_%1_bildora-4.sotex_%2").arg(TestSession, TestHandshake).toUtf8());
        if (ARequest.Param(QStringLiteral("key")) != expected)
            AViolations << QStringLiteral("key");
    } else if (action == QLatin1String("finish")) {
        if (m.captured(4) != QLatin1String("<params/>"))
            AViolations << QStringLiteral("finish params");
    } else if (action == QLatin1String("get_update_file")) {
        bool ok = false;
        ARequest.Param(QStringLiteral("offset")).toLongLong(&ok);
        if (!ok)
            AViolations << QStringLiteral("offset");
    } else if (action != QLatin1String("prepare")) {
        AViolations << QStringLiteral("unknown action");
    }
    if (!AViolations.isEmpty())
        return Response(QStringLiteral("400"), "<error>bad request</error>");

    if (AConfig.RawAnswers.contains(action))
        return AConfig.RawAnswers.value(action);
    const QString code = AConfig.Codes.value(action, QStringLiteral("200"));
    if (code != QLatin1String("200"))
        return Response(code, "<error>Chyba serveru</error>");
    if (action == QLatin1String("prepare")) {
        return Response(code, "<host>" + XmlEscape(AConfig.PrepareHost.value_or(AConfig.NextHost).toUtf8())
                                  + "</host><script>"
                                  + XmlEscape(AConfig.PrepareScript.value_or(AConfig.NextScript).toUtf8())
                                  + "</script><session>"
                                  + XmlEscape(AConfig.PrepareSession.value_or(TestSession).toUtf8()) + "</session>");
    }
    if (action == QLatin1String("get_update")) {
        if (!AConfig.OfferUpdate)
            return Response(code, QByteArray());
        QByteArray inner = "<update version=\"" + XmlEscape(AConfig.Version.toUtf8()) + "\" date=\""
                           + XmlEscape(AConfig.Date.toUtf8()) + "\">";
        for (const TServedFile &f : AConfig.Files)
            inner += "<file name=\"" + XmlEscape(f.Name.toUtf8()) + "\" date=\"" + XmlEscape(f.Date.toUtf8())
                     + "\" size=\"" + XmlEscape(f.SizeText.value_or(QString::number(f.Data.size())).toUtf8())
                     + "\" md5=\"" + f.MD5.value_or(MD5Hex(f.Data)).toUtf8() + "\"/>";
        return Response(code, inner + "<note>skipped</note></update>");
    }
    return Response(code, QByteArray()); // finish; get_update_file is answered by FileAnswer
}

QByteArray TUpdateTestServer::FileAnswer(const TLoggedRequest &ARequest, const TUpdateServerConfig &AConfig,
                                         QStringList &AViolations)
{
    const QString name = ARequest.Param(QStringLiteral("name"));
    const qint64 offset = ARequest.Param(QStringLiteral("offset")).toLongLong();
    const TServedFile *file = nullptr;
    for (const TServedFile &f : AConfig.Files)
        if (f.Name == name)
            file = &f;
    if (!file) {
        AViolations << QStringLiteral("get_update_file of unknown \"%1\"").arg(name);
        return Response(QStringLiteral("404"), "<error>no such file</error>");
    }
    const QString key = QStringLiteral("%1 %2").arg(name).arg(offset);
    if (name == AConfig.AlwaysEmptyFile || FEmptyAnswers.value(key) < AConfig.EmptyAnswersFirst) {
        ++FEmptyAnswers[key];
        return Response(QStringLiteral("200"), "<file></file>");
    }
    QByteArray data = file->Data;
    if (AConfig.FlipByteAt >= 0 && file == &AConfig.Files.front() && AConfig.FlipByteAt < data.size())
        data[AConfig.FlipByteAt] = char(data[AConfig.FlipByteAt] ^ 0x20);
    QByteArray chunk = data.mid(offset, AConfig.ChunkSize);
    if (name == AConfig.ExtraByteFile && offset + chunk.size() >= data.size())
        chunk.append('!');
    if (AConfig.OversizedChunk > 0 && !FOversizedSent) {
        FOversizedSent = true;
        chunk.append(QByteArray(AConfig.OversizedChunk - chunk.size(), 'x'));
    }
    const int chunkIndex = AConfig.ChunkSize > 0 ? int(offset / AConfig.ChunkSize) : 0;
    const bool cdata = !chunk.contains("]]>")
                       && (AConfig.ChunkForm == TUpdateServerConfig::Cdata
                           || (AConfig.ChunkForm == TUpdateServerConfig::Alternate && chunkIndex % 2 == 0));
    const QByteArray content = cdata ? "<![CDATA[" + chunk + "]]>" : XmlEscape(chunk);
    return Response(QStringLiteral("200"), "<file>" + content + "</file>");
}

// ---------------------------------------------------------------------------

bool TRecordingLauncher::StartDetached(const QString &AProgram, const QStringList &AArguments)
{
    Calls.push_back({AProgram, AArguments});
    return Result;
}

TUpdateEventRecorder::TUpdateEventRecorder()
{
    TPostMessageHandler *dispatcher = CreateGlobalPostMessageHandler();
    dispatcher->RegisterNamedEvent(this, QString::fromUtf16(WebUpdateEventFound),
                                   TPostMessageEvent(this, &TUpdateEventRecorder::Found));
    dispatcher->RegisterNamedEvent(this, QString::fromUtf16(WebUpdateEventReady),
                                   TPostMessageEvent(this, &TUpdateEventRecorder::Ready));
    dispatcher->RegisterNamedEvent(this, QString::fromUtf16(WebUpdateEventFailed),
                                   TPostMessageEvent(this, &TUpdateEventRecorder::Failed));
}

TUpdateEventRecorder::~TUpdateEventRecorder()
{
    if (TPostMessageHandler *dispatcher = GlobalPostMessageHandler())
        dispatcher->UnRegisterNamedEvents(this);
}

void TUpdateEventRecorder::Found(QObject *, quintptr AWParam, qintptr ALParam)
{
    AllOnMainThread = AllOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    Events << QStringLiteral("found %1 %2").arg(PostMessageText(AWParam), PostMessageText(quintptr(ALParam)));
}

void TUpdateEventRecorder::Ready(QObject *, quintptr AWParam, qintptr ALParam)
{
    AllOnMainThread = AllOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    Events << QStringLiteral("ready %1 %2").arg(PostMessageText(AWParam), PostMessageText(quintptr(ALParam)));
    if (OnReady)
        OnReady();
}

void TUpdateEventRecorder::Failed(QObject *, quintptr AWParam, qintptr ALParam)
{
    AllOnMainThread = AllOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    Events << QStringLiteral("failed %1").arg(PostMessageText(AWParam)) + (ALParam ? QStringLiteral(" ?") : QString());
}

void ProcessEventsFor(int AMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    } while (timer.elapsed() < AMs);
}

bool WaitForUpdateThread(TdtmWebUpdate &AModule, int ATimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (AModule.UpdateRunning()) {
        if (timer.elapsed() > ATimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    ProcessEventsFor(50);
    return true;
}

// ---------------------------------------------------------------------------

TUpdateTestFixture::TUpdateTestFixture() : Launcher(std::make_shared<TRecordingLauncher>())
{
    ProgDir = Dir.path() + QStringLiteral("/prog");
    TempDir = Dir.path() + QStringLiteral("/tmp");
    ProgramPath = ProgDir + QLatin1Char('/') + TestProgramName;
    QDir().mkpath(ProgDir);
    QDir().mkpath(TempDir);
    QFile old(ProgramPath);
    if (old.open(QIODevice::WriteOnly))
        old.write("old program\n");
    old.close();
    old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Recorder = std::make_unique<TUpdateEventRecorder>();
}

TUpdateTestFixture::~TUpdateTestFixture()
{
    Recorder.reset();
    FreeGlobalPostMessageHandler();
    Server1.Stop();
    Server2.Stop();
}

void TUpdateTestFixture::Serve(TUpdateServerConfig AConfig)
{
    if (AConfig.Files.empty())
        AConfig.Files = SignedSet(StandardFiles());
    AConfig.Script = QStringLiteral("bdupdate.php");
    AConfig.NextHost = Server2.BaseUrl();
    AConfig.NextScript = QStringLiteral("bdupdate2.php");
    Server1.SetConfig(AConfig);
    Server2.SetConfig(AConfig);
}

TWebUpdateSettings TUpdateTestFixture::Settings() const
{
    TWebUpdateSettings settings;
    settings.BaseAddress = Server1.BaseUrl() + QLatin1Char('/');
    settings.ClientKey = TestClientKey;
    settings.Handshake = TestHandshake;
    settings.PublicKey = TestKey().PublicKeyHex();
    settings.CurrentVersion = TestCurrentVersion;
    settings.ProgramPath = ProgramPath;
    settings.TempDir = TempDir;
    settings.Timeout = 10;
    settings.Launcher = Launcher;
    return settings;
}

QStringList TUpdateTestFixture::Summaries() const
{
    std::vector<TLoggedRequest> all = Server1.Requests();
    for (const TLoggedRequest &r : Server2.Requests())
        all.push_back(r);
    QStringList list;
    for (const TLoggedRequest &r : all)
        list.append(r.Summary());
    return list;
}

QStringList TUpdateTestFixture::Violations() const
{
    return Server1.Violations() + Server2.Violations();
}

QStringList TUpdateTestFixture::TempEntries() const
{
    return QDir(TempDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
