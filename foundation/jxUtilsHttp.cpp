// The update protocol's HTTP client (redirects, credentials, retries until a
// deadline, progress) and the hash and Base64 encoders of its messages.

#include "jxUtilsHttp.h"

#include "RtlExceptions.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype kReadPiece = 4098;
constexpr int kMaxRedirects = 32;

bool StartsWithNoCase(const QString &text, const char *prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// The announced body length: the Content-Length header as a 32-bit number, else 0.
qint64 ContentLengthOf(const QByteArray &rawHeaders)
{
    for (const QByteArray &line : rawHeaders.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.toLower().startsWith("content-length:")) {
            bool ok = false;
            const int n = t.mid(15).trimmed().toInt(&ok);
            return ok ? n : 0;
        }
    }
    return 0;
}

// Waits 100 ms, or less when the request is aborted.
void RetryPause(const TOsInternetHandle &internet)
{
    for (int i = 0; i < 10 && !internet.Aborted(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

QString Digest(const EVP_MD *md, const QByteArray &bytes)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(bytes.constData(), size_t(bytes.size()), out, &size, md, nullptr))
        throw Exception(QStringLiteral("Hash computation failed"));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), int(size)).toHex());
}

} // namespace

TjxHTTPHeaderItem TjxHTTPHeaderItem::FromLine(const QString &line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return TjxHTTPHeaderItem(line, QString());
    return TjxHTTPHeaderItem(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
}

void TjxHTTPHeaderList::Clear()
{
    Items.clear();
    StatusCode = 0;
    StatusText.clear();
}

void ParseHttpHeaders(const QString &rawHeaders, TjxHTTPHeaderList &list)
{
    QString pending;
    bool hasPending = false;
    auto flush = [&] {
        if (!hasPending)
            return;
        TjxHTTPHeaderItem item = TjxHTTPHeaderItem::FromLine(pending);
        const QString &c = item.Content;
        if (c.size() > 2 && (c.front() == u'"' || c.front() == u'\'') && c.back() == c.front()
            && !c.mid(1, c.size() - 2).contains(c.front()))
            item.Content = c.mid(1, c.size() - 2);
        list.Items.append(item);
        hasPending = false;
    };
    bool statusTaken = false;
    for (QString line : rawHeaders.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!statusTaken && StartsWithNoCase(line, "HTTP/")) {
            statusTaken = true;
            const qsizetype blank = line.indexOf(u' ');
            const QString rest = blank < 0 ? QString() : line.mid(blank + 1);
            const qsizetype next = rest.indexOf(u' ');
            const QString code = next < 0 ? rest : rest.left(next);
            list.StatusText = next < 0 ? QString() : rest.mid(next + 1).trimmed();
            bool ok = false;
            list.StatusCode = code.trimmed().toInt(&ok);
            if (!ok)
                list.StatusCode = 500;
            continue;
        }
        if (!line.isEmpty() && (line.front() == u' ' || line.front() == u'\t') && hasPending) {
            pending += line;
            continue;
        }
        flush();
        if (line.contains(u':')) {
            pending = line;
            hasPending = true;
        }
    }
    flush();
}

namespace {

// Whether the first connection uses https: the options decide, or the URL's
// scheme under SchemeFromUrl. Raises when the URL contradicts the options.
bool SecureForUrl(const QString &url, TjxHttpOptions options)
{
    bool secure = options.testFlag(TjxHttpOption::Secure);
    if (options.testFlag(TjxHttpOption::SchemeFromUrl)) {
        if (StartsWithNoCase(url, "http://"))
            secure = false;
        else if (StartsWithNoCase(url, "https://"))
            secure = true;
    } else if (StartsWithNoCase(url, "http://") && secure) {
        throw Exception(QStringLiteral("Requested HTTPS connection, but provided HTTP host."));
    } else if (StartsWithNoCase(url, "https://") && !secure) {
        throw Exception(QStringLiteral("Requested HTTP connection, but provided HTTPS host."));
    }
    return secure;
}

// What stays the same on every connection of a request: verb, body, headers
// and the connect and receive timeouts.
TOsHttpExchange PrepareExchange(const TjxHttpRequest &request)
{
    TOsHttpExchange exchange;
    exchange.Verb = request.Verb.toUtf8();
    if (request.Verb.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0)
        exchange.Body = request.Body;
    for (const TjxHTTPHeaderItem &h : request.Headers)
        exchange.Headers.push_back((h.Name + QStringLiteral(": ") + h.Content).toUtf8());
    exchange.ConnectTimeout = std::max(request.Timeout, 30);
    exchange.ReceiveTimeout = std::max(request.Timeout, 15);
    return exchange;
}

// One request from the first connection to the final answer or a failure:
// connections follow redirects, attempts on a connection retry a request that
// could not be sent and repeat it with the server's credentials.
class THttpRun {
public:
    THttpRun(TOsInternetHandle &internet, const TjxHttpRequest &request, QByteArray &response)
        : FInternet(internet), FRequest(request), FResponse(response), FStart(Clock::now()),
          FSendDeadline(FStart + std::chrono::seconds(request.Timeout)),
          FOverallDeadline(FStart + std::chrono::seconds(std::max(request.Timeout, 1))),
          FSecure(SecureForUrl(request.Url, request.Options)), FExchange(PrepareExchange(request)),
          FTarget(request.Url.toUtf8())
    {
        FExchange.OnHead = [this](TOsHttpRequest *, const TOsHttpResponseHead &head) { return ReadHead(head); };
        FExchange.OnData = [this](TOsHttpRequest *r, const char *data, qsizetype size) { ReadData(r, data, size); };
    }

    void Run()
    {
        while (Connect()) {
            Step step = Step::Again;
            while (step == Step::Again)
                step = Attempt();
            if (step == Step::Done)
                return;
        }
    }

private:
    // What the answer's head asks for.
    enum class Next { Final, Redirect, Unauthorized, ProxyAuth };
    // What follows an attempt.
    enum class Step { Done, Again, Reconnect, Answered };

    Step Fail(int code)
    {
        FResponse.clear();
        if (FRequest.OnError)
            FRequest.OnError(nullptr, code, FResponse);
        return Step::Done;
    }

    // Sets up a connection to the current target with the chosen scheme:
    // no server credentials yet, the proxy's when the provider has them.
    bool Connect()
    {
        FExchange.Url = OsHttpUrlWithScheme(FTarget, FSecure);
        if (FExchange.Url.isEmpty()) {
            Fail(heConnectFailed);
            return false;
        }
        FExchange.User.clear();
        FExchange.Password.clear();
        FExchange.ProxyUser.clear();
        FExchange.ProxyPassword.clear();
        if (FRequest.Credentials) {
            QString user, password;
            if (FRequest.Credentials->GetCredentials(true, user, password)) {
                FExchange.ProxyUser = user;
                FExchange.ProxyPassword = password;
            }
        }
        FCredentialsApplied = false;
        FContentLength = 0;
        return true;
    }

    // One exchange on the connection, then what its answer asks for.
    Step Attempt()
    {
        FNext = Next::Final;
        FReceived = 0;
        FResponse.clear();
        TOsHttpExchangeResult result;
        const Step sent = Send(result);
        return sent == Step::Answered ? FollowAnswer(result) : sent;
    }

    // Sends within what is left of the overall time and maps the outcome.
    Step Send(TOsHttpExchangeResult &result)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(FOverallDeadline - Clock::now()).count();
        if (left <= 0)
            return Fail(heSendFailed);
        FExchange.TotalTimeoutMs = long(left);
        result = OsHttpExchange(FInternet, FExchange);
        switch (result.Outcome) {
        case TOsHttpOutcome::Aborted:
        case TOsHttpOutcome::TimedOut:
        case TOsHttpOutcome::Cut: // a part of an answer is no answer; it is not asked again
            return Fail(heSendFailed);
        case TOsHttpOutcome::Failed:
            return Fail(heConnectFailed);
        case TOsHttpOutcome::NotSent:
            return RetryOrFail();
        case TOsHttpOutcome::Answered:
            break;
        }
        return Step::Answered;
    }

    // A request that could not be sent is tried again after a pause until
    // the sending deadline.
    Step RetryOrFail()
    {
        if (Clock::now() >= FSendDeadline)
            return Fail(heSendFailed);
        RetryPause(FInternet);
        if (FInternet.Aborted())
            return Fail(heSendFailed);
        return Step::Again;
    }

    Step FollowAnswer(const TOsHttpExchangeResult &result)
    {
        switch (FNext) {
        case Next::Final:
            return Step::Done;
        case Next::ProxyAuth:
            return Fail(heProxyAuth);
        case Next::Unauthorized:
            return AskServerCredentials();
        case Next::Redirect:
            return FollowRedirect(result.Head.RedirectUrl);
        }
        return Step::Done;
    }

    Step AskServerCredentials()
    {
        QString user, password;
        if (!FRequest.Credentials || !FRequest.Credentials->GetCredentials(false, user, password))
            return Fail(heUnauthorized);
        FExchange.User = user;
        FExchange.Password = password;
        FCredentialsApplied = true;
        return Step::Again;
    }

    Step FollowRedirect(const QByteArray &location)
    {
        if (location.isEmpty())
            return Fail(heConnectFailed);
        if (++FRedirects >= kMaxRedirects)
            return Fail(heTooManyRedirects);
        if (FRequest.Options.testFlag(TjxHttpOption::SchemeFromUrl)) {
            const bool toSecure = StartsWithNoCase(QString::fromUtf8(location), "https://");
            // No silent step down from https to http.
            if (FSecure && !toSecure)
                return Fail(heConnectFailed);
            FSecure = toSecure;
        }
        FTarget = location;
        return Step::Reconnect;
    }

    // Decides from the status whether the body is wanted; for the final
    // answer fills the response headers and notes the announced length.
    bool ReadHead(const TOsHttpResponseHead &head)
    {
        const int status = head.Status;
        if ((status == 301 || status == 302) && !FRequest.Options.testFlag(TjxHttpOption::NoRedirect)
            && head.HasLocation) {
            FNext = Next::Redirect;
            return false;
        }
        if (status == 401 && !FCredentialsApplied) {
            FNext = Next::Unauthorized;
            return false;
        }
        if (status == 407) {
            FNext = Next::ProxyAuth;
            return false;
        }
        FNext = Next::Final;
        if (FRequest.ResponseHeaders) {
            FRequest.ResponseHeaders->Clear();
            ParseHttpHeaders(QString::fromLatin1(head.RawHeaders), *FRequest.ResponseHeaders);
        }
        if (FRequest.OnProgress)
            FContentLength = ContentLengthOf(head.RawHeaders);
        return true;
    }

    // Appends the body in pieces of at most kReadPiece bytes, reporting
    // progress after each.
    void ReadData(TOsHttpRequest *request, const char *data, qsizetype size)
    {
        while (size > 0) {
            const qsizetype piece = std::min(size, kReadPiece);
            FResponse.append(data, piece);
            FReceived += piece;
            data += piece;
            size -= piece;
            if (FRequest.OnProgress)
                FRequest.OnProgress(request, FContentLength, FReceived);
        }
    }

    TOsInternetHandle &FInternet;
    const TjxHttpRequest &FRequest;
    QByteArray &FResponse;
    const Clock::time_point FStart;
    // Sending is retried until FSendDeadline; nothing of the request,
    // redirects and retries included, runs past FOverallDeadline.
    const Clock::time_point FSendDeadline;
    const Clock::time_point FOverallDeadline;
    bool FSecure;
    TOsHttpExchange FExchange;
    QByteArray FTarget;
    int FRedirects = 0;
    bool FCredentialsApplied = false;
    Next FNext = Next::Final;
    qint64 FContentLength = 0;
    qint64 FReceived = 0;
};

} // namespace

void HttpRequest(TOsInternetHandle *internet, const TjxHttpRequest &request, QByteArray &response)
{
    response.clear();
    if (!internet) {
        if (request.OnError)
            request.OnError(nullptr, heNoHandle, response);
        return;
    }
    THttpRun(*internet, request, response).Run();
}

QString MD5Hex(const QByteArray &bytes)
{
    return Digest(EVP_md5(), bytes);
}

QString SHA1Hex(const QByteArray &bytes)
{
    return Digest(EVP_sha1(), bytes);
}

QString SHA256Hex(const QByteArray &bytes)
{
    return Digest(EVP_sha256(), bytes);
}

QString BytesToBase64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}
