#pragma once
// The HTTP client of the update protocol, and the encoders that build and
// check its messages (MD5, SHA-1 and SHA-256 as lower-case hex, Base64).
//
// HttpRequest makes one blocking request: it follows 301/302 answers itself
// (at most 31 in a row), asks a credentials provider on 401, retries a request
// that could not be sent every 100 ms until the deadline, reports progress and
// fills an optional response header list. It raises only for a URL whose
// scheme contradicts the options; every other failure goes to the error
// handler with a code, and the response is what the handler puts there
// (empty without a handler). HTTP error answers (404, 500, ...) are answers:
// their body is returned. An answer whose body does not arrive whole (the
// connection reset or closed before its announced end, or stalled) is no
// answer: it fails (heSendFailed) and nothing of it is returned.
//
// Server certificates are always verified (against the handle's CA file, or
// the system's store). A redirect from https to http under SchemeFromUrl is
// refused (code 2). Credentials are used on the connection that asked for
// them and never go along a redirect.

#include "OsInternet.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

struct TjxHTTPHeaderItem {
    QString Name;
    QString Content;

    TjxHTTPHeaderItem() = default;
    TjxHTTPHeaderItem(QString name, QString content) : Name(std::move(name)), Content(std::move(content)) {}
    // "Name: content", split at the first ":" with both sides trimmed; a line
    // without ":" is all name.
    static TjxHTTPHeaderItem FromLine(const QString &line);
};

// The response headers: the items in order (duplicates kept) and the status.
struct TjxHTTPHeaderList {
    QList<TjxHTTPHeaderItem> Items;
    int StatusCode = 0;
    QString StatusText;

    void Clear();
};

enum class TjxHttpOption : uint8_t {
    SchemeFromUrl = 1 << 0, // the URL's scheme (and each redirect target's) decides between http and https
    Secure = 1 << 1,        // https; without it http
    NoRedirect = 1 << 2,    // 301/302 answers are returned, not followed
};
Q_DECLARE_FLAGS(TjxHttpOptions, TjxHttpOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TjxHttpOptions)

// Error codes passed to the error handler.
enum TjxHttpError : int {
    heNoHandle = 0,       // no Internet handle: nothing was attempted
    heSendFailed = 1,     // the request could not be sent, or answered in full, before the deadline; its answer
                          // was cut short; or it was aborted
    heConnectFailed = 2,  // the request could not be made (bad URL or redirect target, unsupported scheme)
    heUnauthorized = 3,   // 401 and no credentials
    heProxyAuth = 4,      // 407
    heTooManyRedirects = 5,
};

class IjxHttpCredentials {
public:
    virtual ~IjxHttpCredentials() = default;
    // Fills the user name and password for the server (proxy false) or the
    // proxy; false when there are none.
    virtual bool GetCredentials(bool proxy, QString &user, QString &password) = 0;
};

// request: the request in progress, or nullptr.
using TjxHttpErrorHandler = std::function<void(TOsHttpRequest *request, int errorCode, QByteArray &response)>;
// contentLength: the announced length, 0 when unknown; received: the bytes so far.
using TjxHttpProgressEvent = std::function<void(TOsHttpRequest *request, qint64 contentLength, qint64 received)>;

// One request: what is sent, how long it may take and who hears about it.
// `Timeout` in seconds: connecting may take max(Timeout, 30) s, receiving may
// stall max(Timeout, 15) s, and sending is retried until `Timeout` s after the
// start. The whole request, redirects and retries included, ends within
// max(Timeout, 1) s of the start: what has not arrived completely by then
// fails (heSendFailed), however steadily the bytes trickle in.
struct TjxHttpRequest {
    QString Url;
    QString Verb = QStringLiteral("GET");
    QByteArray Body; // sent with POST only
    std::vector<TjxHTTPHeaderItem> Headers;
    int Timeout = 30;
    TjxHttpOptions Options;
    TjxHTTPHeaderList *ResponseHeaders = nullptr; // filled from the final answer when set
    IjxHttpCredentials *Credentials = nullptr;
    TjxHttpErrorHandler OnError;
    TjxHttpProgressEvent OnProgress;
};

// Raises Exception "Requested HTTPS connection, but provided HTTP host." or
// "Requested HTTP connection, but provided HTTPS host." when the URL's scheme
// contradicts Secure without SchemeFromUrl.
void HttpRequest(TOsInternetHandle *internet, const TjxHttpRequest &request, QByteArray &response);

// Parses raw response headers (status line and header lines) into the list:
// the first "HTTP/" line gives the status (500 when its code is no number),
// lines beginning with a blank or tab continue the previous header, lines
// without ":" are skipped, one pair of matching quotes around a value is removed.
void ParseHttpHeaders(const QString &rawHeaders, TjxHTTPHeaderList &list);

QString MD5Hex(const QByteArray &bytes);
QString SHA1Hex(const QByteArray &bytes);
QString SHA256Hex(const QByteArray &bytes);
// Standard Base64 with "=" padding, on one line.
QString BytesToBase64(const QByteArray &bytes);
