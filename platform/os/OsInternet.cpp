// The HTTP client's session (agent, proxy, trusted certificates, abort flag)
// and one request with its answer, over libcurl; certificates always verified.

#include "OsInternet.h"

#include <QList>

#include <curl/curl.h>

#include <chrono>
#include <mutex>

struct TOsHttpRequest {
    CURL *Curl = nullptr;
};

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasHeader(const std::vector<QByteArray> &headers, const char *name)
{
    const QByteArray prefix = QByteArray(name).toLower() + ':';
    for (const QByteArray &h : headers)
        if (h.trimmed().toLower().startsWith(prefix))
            return true;
    return false;
}

struct Transfer {
    TOsHttpRequest Request;
    const TOsHttpExchange *Exchange = nullptr;
    TOsInternetHandle *Internet = nullptr;
    QByteArray Block; // the header block being received
    QByteArray Location;
    bool HeadDone = false;
    bool WantBody = true;
    TOsHttpResponseHead Head;
};

size_t OnHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t length = size * count;
    const QByteArray line(data, qsizetype(length));
    if (line.startsWith("HTTP/")) {
        t->Block.clear();
        t->HeadDone = false;
    }
    if (line != "\r\n" && line != "\n") {
        t->Block += line;
        return length;
    }
    long code = 0;
    curl_easy_getinfo(t->Request.Curl, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200)
        return length; // an interim answer; the final one follows
    TOsHttpResponseHead &head = t->Head;
    head.Status = int(code);
    head.RawHeaders = t->Block;
    head.HasLocation = false;
    for (const QByteArray &l : t->Block.split('\n')) {
        const QByteArray header = l.trimmed();
        if (!head.HasLocation && header.toLower().startsWith("location:")) {
            head.HasLocation = true;
            t->Location = header.mid(9).trimmed();
        }
    }
    head.RedirectUrl.clear(); // known once the exchange has ended
    t->HeadDone = true;
    t->WantBody = t->Exchange->OnHead ? t->Exchange->OnHead(&t->Request, head) : true;
    return length;
}

size_t OnWrite(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t length = size * count;
    if (!t->WantBody)
        return 0; // ends the transfer
    if (t->Exchange->OnData && length > 0)
        t->Exchange->OnData(&t->Request, data, qsizetype(length));
    return length;
}

int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer *>(user)->Internet->Aborted() ? 1 : 0;
}

// The location resolved against the URL it came from, as curl resolves
// redirects (curl itself leaves the redirect URL unknown when the body of the
// answer is refused). Empty when it cannot be resolved.
QByteArray ResolveUrl(const QByteArray &base, const QByteArray &location)
{
    if (location.isEmpty())
        return QByteArray();
    CURLU *handle = curl_url();
    if (!handle)
        return QByteArray();
    QByteArray result;
    if (curl_url_set(handle, CURLUPART_URL, base.constData(), 0) == CURLUE_OK
        && curl_url_set(handle, CURLUPART_URL, location.constData(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char *out = nullptr;
        if (curl_url_get(handle, CURLUPART_URL, &out, 0) == CURLUE_OK && out) {
            result = out;
            curl_free(out);
        }
    }
    curl_url_cleanup(handle);
    return result;
}

} // namespace

TOsInternetHandle::TOsInternetHandle(QString agent, TOsProxyMode proxy) : m_agent(std::move(agent)), m_proxy(proxy)
{
    GlobalInit();
}

QByteArray OsHttpUrlWithScheme(const QByteArray &url, bool secure)
{
    QByteArray text = url.trimmed();
    const qsizetype sep = text.indexOf("://");
    bool hasScheme = sep > 0;
    for (qsizetype i = 0; hasScheme && i < sep; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                        || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        hasScheme = ok;
    }
    if (hasScheme) {
        const QByteArray scheme = text.left(sep).toLower();
        if (scheme != "http" && scheme != "https")
            return QByteArray();
    } else {
        text.prepend("http://");
    }
    GlobalInit();
    CURLU *handle = curl_url();
    if (!handle)
        return QByteArray();
    QByteArray result;
    if (curl_url_set(handle, CURLUPART_URL, text.constData(), 0) == CURLUE_OK
        && curl_url_set(handle, CURLUPART_SCHEME, secure ? "https" : "http", 0) == CURLUE_OK) {
        char *out = nullptr;
        if (curl_url_get(handle, CURLUPART_URL, &out, 0) == CURLUE_OK && out) {
            result = out;
            curl_free(out);
        }
    }
    curl_url_cleanup(handle);
    return result;
}

namespace {

// Only the caller's headers, Host, Content-Length and the agent go out: the
// headers curl adds by itself are switched off unless the caller sets them.
curl_slist *RequestHeaders(const std::vector<QByteArray> &callerHeaders)
{
    curl_slist *headers = nullptr;
    for (const QByteArray &h : callerHeaders)
        headers = curl_slist_append(headers, h.constData());
    if (!HasHeader(callerHeaders, "Accept"))
        headers = curl_slist_append(headers, "Accept:");
    if (!HasHeader(callerHeaders, "Expect"))
        headers = curl_slist_append(headers, "Expect:");
    if (!HasHeader(callerHeaders, "Content-Type"))
        headers = curl_slist_append(headers, "Content-Type:");
    return headers;
}

// The connection: URL, HTTP/1.1 without redirects, agent, proxy, time limits
// and certificate checks. (curl copies the strings it is given.)
void SetConnectionOptions(CURL *c, const TOsInternetHandle &internet, const TOsHttpExchange &exchange)
{
    curl_easy_setopt(c, CURLOPT_URL, exchange.Url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_USERAGENT, internet.Agent().toUtf8().constData());
    if (internet.ProxyMode() == TOsProxyMode::None)
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, exchange.ConnectTimeout);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, exchange.ReceiveTimeout);
    // A server that trickles a byte now and then never trips the low-speed
    // floor; only an overall limit ends it.
    if (exchange.TotalTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, exchange.TotalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = internet.CAFile().toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
}

// The verb, with the body for POST (not copied: the exchange outlives the
// transfer), and basic credentials for the server and the proxy.
void SetRequestOptions(CURL *c, const TOsHttpExchange &exchange)
{
    const QByteArray verb = exchange.Verb.toUpper();
    if (verb == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (verb == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(exchange.Body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, exchange.Body.constData());
    } else if (verb == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb.constData());
    }
    if (!exchange.User.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, exchange.User.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, exchange.Password.toUtf8().constData());
    }
    if (!exchange.ProxyUser.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, exchange.ProxyUser.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, exchange.ProxyPassword.toUtf8().constData());
    }
}

void SetCallbacks(CURL *c, Transfer &t)
{
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

// How the transfer ended: aborted, past the overall limit, answered (the
// whole answer arrived, or its head when the body was not wanted), cut (a
// head arrived, and then the transfer failed), failed before anything was
// sent for a reason a retry cannot mend, or not sent.
TOsHttpOutcome OutcomeOf(CURLcode rc, const TOsInternetHandle &internet, const TOsHttpExchange &exchange,
                         long long tookMs, bool headDone, bool bodyWanted)
{
    if (internet.Aborted())
        return TOsHttpOutcome::Aborted;
    // the overall limit, not the low-speed floor or the connect limit; curl
    // ends a transfer at the limit by its own clock, which may read a
    // millisecond or two more than ours (measured here in whole
    // milliseconds): a transfer ended that close to the limit ended at it,
    // and a head that had arrived by then is no answer
    constexpr long long kClockSlackMs = 20;
    if (rc == CURLE_OPERATION_TIMEDOUT && exchange.TotalTimeoutMs > 0 &&
        tookMs + kClockSlackMs >= exchange.TotalTimeoutMs)
        return TOsHttpOutcome::TimedOut;
    if (headDone) {
        // a body refused by OnHead ends the transfer on purpose; any other
        // failure after the head (a reset, a close before the announced
        // length or the last chunk, a stall) leaves the answer incomplete
        if (rc == CURLE_OK || !bodyWanted)
            return TOsHttpOutcome::Answered;
        return TOsHttpOutcome::Cut;
    }
    switch (rc) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_UNKNOWN_OPTION:
        return TOsHttpOutcome::Failed;
    case CURLE_ABORTED_BY_CALLBACK:
        return TOsHttpOutcome::Aborted;
    default:
        return TOsHttpOutcome::NotSent;
    }
}

} // namespace

TOsHttpExchangeResult OsHttpExchange(TOsInternetHandle &internet, const TOsHttpExchange &exchange)
{
    TOsHttpExchangeResult result;
    if (internet.Aborted()) {
        result.Outcome = TOsHttpOutcome::Aborted;
        return result;
    }
    Transfer t;
    t.Exchange = &exchange;
    t.Internet = &internet;
    t.Request.Curl = curl_easy_init();
    CURL *c = t.Request.Curl;
    if (!c) {
        result.Error = QStringLiteral("curl_easy_init failed");
        return result;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist *headers = RequestHeaders(exchange.Headers);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    SetConnectionOptions(c, internet, exchange);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    SetRequestOptions(c, exchange);
    SetCallbacks(c, t);

    const auto started = std::chrono::steady_clock::now();
    const CURLcode rc = curl_easy_perform(c);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    result.Outcome = OutcomeOf(rc, internet, exchange, took, t.HeadDone, t.WantBody);
    result.Head = t.Head;
    if (t.HeadDone && t.Head.HasLocation)
        result.Head.RedirectUrl = ResolveUrl(exchange.Url, t.Location);
    if (rc != CURLE_OK)
        result.Error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(rc));
    curl_easy_cleanup(c);
    curl_slist_free_all(headers);
    return result;
}
