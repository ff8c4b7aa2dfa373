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

void HttpRequest(TOsInternetHandle *internet, const QString &url, const QString &verb, const QByteArray &body,
                 const std::vector<TjxHTTPHeaderItem> &headers, int timeout, TjxHttpOptions options,
                 TjxHTTPHeaderList *responseHeaders, IjxHttpCredentials *credentials,
                 const TjxHttpErrorHandler &onError, const TjxHttpProgressEvent &onProgress, QByteArray &response)
{
    response.clear();
    auto fail = [&](TOsHttpRequest *request, int code) {
        response.clear();
        if (onError)
            onError(request, code, response);
    };
    if (!internet) {
        fail(nullptr, heNoHandle);
        return;
    }
    // Sending is retried until `deadline`; nothing of the request, redirects
    // and retries included, runs past `overall`.
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::seconds(timeout);
    const Clock::time_point overall = start + std::chrono::seconds(std::max(timeout, 1));
    const bool schemeFromUrl = options.testFlag(TjxHttpOption::SchemeFromUrl);
    bool secure = options.testFlag(TjxHttpOption::Secure);
    if (schemeFromUrl) {
        if (StartsWithNoCase(url, "http://"))
            secure = false;
        else if (StartsWithNoCase(url, "https://"))
            secure = true;
    } else if (StartsWithNoCase(url, "http://") && secure) {
        throw Exception(QStringLiteral("Requested HTTPS connection, but provided HTTP host."));
    } else if (StartsWithNoCase(url, "https://") && !secure) {
        throw Exception(QStringLiteral("Requested HTTP connection, but provided HTTPS host."));
    }

    TOsHttpExchange exchange;
    exchange.Verb = verb.toUtf8();
    if (verb.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0)
        exchange.Body = body;
    for (const TjxHTTPHeaderItem &h : headers)
        exchange.Headers.push_back((h.Name + QStringLiteral(": ") + h.Content).toUtf8());
    exchange.ConnectTimeout = std::max(timeout, 30);
    exchange.ReceiveTimeout = std::max(timeout, 15);

    QByteArray target = url.toUtf8();
    int redirects = 0;
    while (true) {
        // One connection: the target with the scheme the options choose.
        exchange.Url = OsHttpUrlWithScheme(target, secure);
        if (exchange.Url.isEmpty()) {
            fail(nullptr, heConnectFailed);
            return;
        }
        exchange.User.clear();
        exchange.Password.clear();
        exchange.ProxyUser.clear();
        exchange.ProxyPassword.clear();
        if (credentials) {
            QString user, password;
            if (credentials->GetCredentials(true, user, password)) {
                exchange.ProxyUser = user;
                exchange.ProxyPassword = password;
            }
        }
        bool credentialsApplied = false;

        enum class Next { Final, Redirect, Unauthorized, ProxyAuth };
        Next next = Next::Final;
        qint64 contentLength = 0;
        qint64 received = 0;
        exchange.OnHead = [&](TOsHttpRequest *, const TOsHttpResponseHead &head) {
            const int status = head.Status;
            if ((status == 301 || status == 302) && !options.testFlag(TjxHttpOption::NoRedirect) && head.HasLocation) {
                next = Next::Redirect;
                return false;
            }
            if (status == 401 && !credentialsApplied) {
                next = Next::Unauthorized;
                return false;
            }
            if (status == 407) {
                next = Next::ProxyAuth;
                return false;
            }
            next = Next::Final;
            if (responseHeaders) {
                responseHeaders->Clear();
                ParseHttpHeaders(QString::fromLatin1(head.RawHeaders), *responseHeaders);
            }
            if (onProgress)
                contentLength = ContentLengthOf(head.RawHeaders);
            return true;
        };
        exchange.OnData = [&](TOsHttpRequest *request, const char *data, qsizetype size) {
            while (size > 0) {
                const qsizetype piece = std::min(size, kReadPiece);
                response.append(data, piece);
                received += piece;
                data += piece;
                size -= piece;
                if (onProgress)
                    onProgress(request, contentLength, received);
            }
        };

        bool reconnect = false;
        while (!reconnect) {
            next = Next::Final;
            received = 0;
            response.clear();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(overall - Clock::now()).count();
            if (left <= 0) {
                fail(nullptr, heSendFailed);
                return;
            }
            exchange.TotalTimeoutMs = long(left);
            const TOsHttpExchangeResult result = OsHttpExchange(*internet, exchange);
            switch (result.Outcome) {
            case TOsHttpOutcome::Aborted:
            case TOsHttpOutcome::TimedOut:
                fail(nullptr, heSendFailed);
                return;
            case TOsHttpOutcome::Failed:
                fail(nullptr, heConnectFailed);
                return;
            case TOsHttpOutcome::NotSent:
                if (Clock::now() < deadline) {
                    RetryPause(*internet);
                    if (internet->Aborted()) {
                        fail(nullptr, heSendFailed);
                        return;
                    }
                    continue;
                }
                fail(nullptr, heSendFailed);
                return;
            case TOsHttpOutcome::Answered:
                break;
            }
            switch (next) {
            case Next::Final:
                return;
            case Next::ProxyAuth:
                fail(nullptr, heProxyAuth);
                return;
            case Next::Unauthorized: {
                QString user, password;
                if (!credentials || !credentials->GetCredentials(false, user, password)) {
                    fail(nullptr, heUnauthorized);
                    return;
                }
                exchange.User = user;
                exchange.Password = password;
                credentialsApplied = true;
                continue;
            }
            case Next::Redirect: {
                const QByteArray redirectUrl = result.Head.RedirectUrl;
                if (redirectUrl.isEmpty()) {
                    fail(nullptr, heConnectFailed);
                    return;
                }
                if (++redirects >= kMaxRedirects) {
                    fail(nullptr, heTooManyRedirects);
                    return;
                }
                if (schemeFromUrl) {
                    const QString location = QString::fromUtf8(redirectUrl);
                    const bool toSecure = StartsWithNoCase(location, "https://");
                    // No silent step down from https to http.
                    if (secure && !toSecure) {
                        fail(nullptr, heConnectFailed);
                        return;
                    }
                    secure = toSecure;
                }
                target = redirectUrl;
                reconnect = true;
                break;
            }
            }
        }
    }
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
