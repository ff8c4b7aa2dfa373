#pragma once
// The Internet session of the HTTP client and one HTTP exchange over libcurl.
//
// TOsInternetHandle is what the program opens once per session: the agent
// text, the proxy choice, the file of trusted certificates and an abort flag.
// OsHttpExchange makes one request and reads its answer, within the time
// limits the exchange names; following redirects, credentials and retries
// are the caller's business.
// Server certificates are always verified.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

enum class TOsProxyMode : uint8_t {
    Environment, // the proxy the environment names (http_proxy, https_proxy, no_proxy)
    None,        // direct connections only
};

class TOsInternetHandle {
public:
    explicit TOsInternetHandle(QString agent, TOsProxyMode proxy = TOsProxyMode::Environment);
    TOsInternetHandle(const TOsInternetHandle &) = delete;
    TOsInternetHandle &operator=(const TOsInternetHandle &) = delete;

    const QString &Agent() const noexcept { return m_agent; }
    TOsProxyMode ProxyMode() const noexcept { return m_proxy; }
    // A PEM file of trusted certificates; empty: the system's store.
    const QString &CAFile() const noexcept { return m_caFile; }
    void SetCAFile(const QString &file) { m_caFile = file; }

    // Ends the request in progress (and every later one) promptly; any thread may call it.
    void Abort() noexcept { m_aborted.store(true); }
    bool Aborted() const noexcept { return m_aborted.load(); }

private:
    QString m_agent;
    TOsProxyMode m_proxy;
    QString m_caFile;
    std::atomic<bool> m_aborted{false};
};

// One request in progress, as handed to the caller's callbacks.
struct TOsHttpRequest;

struct TOsHttpResponseHead {
    int Status = 0;
    QByteArray RawHeaders;  // status line and header lines of the final answer, CRLF-separated
    bool HasLocation = false;
    // The Location resolved against the request's URL; empty when unusable.
    // Set in the exchange's result (not yet when OnHead is called).
    QByteArray RedirectUrl;
};

struct TOsHttpExchange {
    QByteArray Url;        // absolute http or https URL
    QByteArray Verb;       // GET, POST, ...
    QByteArray Body;       // sent with POST when not empty
    std::vector<QByteArray> Headers; // "Name: value"
    long ConnectTimeout = 30;        // seconds
    long ReceiveTimeout = 15;        // seconds without a byte received
    long TotalTimeoutMs = 0;         // the whole exchange, connecting included; 0: no limit
    QString User, Password;          // server credentials, when not empty
    QString ProxyUser, ProxyPassword;
    // The final answer's head has arrived; return false when its body is not wanted.
    std::function<bool(TOsHttpRequest *request, const TOsHttpResponseHead &head)> OnHead;
    // Body bytes as they arrive.
    std::function<void(TOsHttpRequest *request, const char *data, qsizetype size)> OnData;
};

enum class TOsHttpOutcome : uint8_t {
    Answered, // the final answer arrived whole (or its head, when OnHead did not want the body)
    Cut,      // the final answer's head arrived, its body did not arrive whole (reset, closed or
              // stalled midway): no answer
    NotSent,  // resolving, connecting, sending or TLS failed: may be retried
    Failed,   // the request could not be made (bad URL, unsupported scheme, no handle)
    Aborted,  // the handle's abort flag ended it
    TimedOut, // TotalTimeoutMs ran out (an answer may have begun; it is incomplete)
};

struct TOsHttpExchangeResult {
    TOsHttpOutcome Outcome = TOsHttpOutcome::Failed;
    TOsHttpResponseHead Head;
    QString Error; // the library's text for a failure
};

TOsHttpExchangeResult OsHttpExchange(TOsInternetHandle &internet, const TOsHttpExchange &exchange);

// The URL with its scheme set to https or http. An empty result: the URL is
// malformed or has a scheme other than http and https. A URL without scheme
// is taken as host and path.
QByteArray OsHttpUrlWithScheme(const QByteArray &url, bool secure);
