/*
 * Checks the digest, Base64 and header parsing helpers, then runs HttpRequest over real sockets on
 * the loopback address. TTestServer answers from its own thread with whatever a test's script
 * returns and logs the requests it read, while TCall sends one request and keeps the error codes,
 * body and headers that came back, so both ends can be compared. Scripts run on the server's
 * thread, one connection at a time, and a server is configured before its first request. The TLS
 * test makes its certificates at run time and hands them to the client as PEM files. Timing checks
 * set lower bounds just under the timeout and wide upper bounds, to tolerate a loaded machine.
 */
#include "jxUtilsHttp.h"

#include "RtlExceptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// A certificate for 127.0.0.1, made at test start.

struct TTestCertificate {
    // Key and Cert are owned here and freed by the destructor.
    EVP_PKEY *Key = nullptr;
    X509 *Cert = nullptr;
    QString PemFile;

    // The file receives the certificate only, for use as the client's CA file; the private key
    // stays in memory.
    explicit TTestCertificate(const QString &pemFile, long serial) : PemFile(pemFile)
    {
        Key = EVP_EC_gen("P-256");
        Cert = X509_new();
        // The version field counts from zero, so 2 means version 3, the one that allows the
        // extensions added below.
        X509_set_version(Cert, 2);
        // The Tls test makes two certificates with the same name, and the serial number tells them
        // apart.
        ASN1_INTEGER_set(X509_get_serialNumber(Cert), serial);
        // Offsets in seconds from now: valid from one hour ago until 24 hours ahead.
        X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(Cert), 24 * 3600);
        X509_set_pubkey(Cert, Key);
        // This name belongs to the certificate and is not freed separately.
        X509_NAME *name = X509_get_subject_name(Cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"),
                                   -1, -1, 0);
        // Issuer equals subject: the certificate is self-signed and can act as its own authority.
        X509_set_issuer_name(Cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The certificate is passed as both issuer and subject, in keeping with the self-signed
        // name above.
        X509V3_set_ctx(&ctx, Cert, Cert, nullptr, nullptr, 0);
        // The address must be in the alternative name, where a client looks when it connects by
        // IP. The CA and keyCertSign entries let the same certificate serve as the root the client
        // checks against.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                  std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
            X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // Stores a copy, so the extension made here still has to be freed.
            X509_add_ext(Cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers the fields and extensions set above; a
        // later change would break it.
        X509_sign(Cert, Key, EVP_sha256());
        FILE *f = std::fopen(QFile::encodeName(PemFile).constData(), "wb");
        PEM_write_X509(f, Cert);
        std::fclose(f);
    }
    ~TTestCertificate()
    {
        X509_free(Cert);
        EVP_PKEY_free(Key);
    }
};

// ---------------------------------------------------------------------------
// A scripted HTTP server on 127.0.0.1, plain or TLS. Each connection carries
// one request; the script gives the raw answer. Every request is logged. The
// server stops when destroyed, and no socket call waits longer than a few
// seconds.

struct TRequest {
    QByteArray Method;
    QByteArray Path;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;

    // Names compare without regard to case and the first match wins. An absent header and an empty
    // one both give an empty array; HasHeader tells them apart.
    QByteArray Header(const char *name) const
    {
        for (const auto &h : Headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    }
    bool HasHeader(const char *name) const
    {
        for (const auto &h : Headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

// The length is taken from the body, so the answer is complete by construction. Each extra header
// must bring its own line end, because the blank line that closes the head follows at once.
// Answer(302, "stay") announces 4 bytes.
QByteArray Answer(int status, const QByteArray &body, const QByteArray &extraHeaders = QByteArray())
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

class TTestServer {
public:
    // script: the raw answer to a request; an empty answer closes the connection unanswered.
    using Script = std::function<QByteArray(const TRequest &)>;

    // Without a TLS context the server speaks plain HTTP. The context is borrowed and must outlive
    // the server.
    explicit TTestServer(Script script, SSL_CTX *tls = nullptr) : m_script(std::move(script)), m_tls(tls)
    {
        // OpenSSL writes to the socket without MSG_NOSIGNAL: a client gone
        // before the server's last bytes (a handshake refused, an answer
        // cut) must end the exchange, not the test program
        std::signal(SIGPIPE, SIG_IGN);
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back below, so servers
        // can run side by side.
        addr.sin_port = 0;
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Listening starts before the constructor returns, so a client may connect at once; its
        // connection queues until the thread accepts it.
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0)
            throw std::runtime_error("test server cannot listen");
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, when the socket and port are ready for the thread to use.
        m_thread = std::thread([this] { Run(); });
    }
    ~TTestServer()
    {
        // The order matters: the flag ends the loop, the join waits for the connection being
        // served, and only then may the listening socket be closed. A script that blocks must
        // therefore watch Stopping, or the join never returns.
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }

    // Answers trickle: the first ABurst bytes at once, then one byte every APace.
    void SetTrickle(qsizetype ABurst, std::chrono::milliseconds APace)
    {
        // These two are plain fields read by the server's thread, so set them before the first
        // request is sent.
        m_burst = ABurst;
        m_pace = APace;
    }

    // Every connection ends with a reset once its answer has reached the
    // client (instead of a close).
    void SetResetAtEnd(bool AReset) { m_reset = AReset; }

    int Port() const { return m_port; }
    // The scheme follows from whether a TLS context was given; the path must start with a slash.
    QString Url(const char *path = "/") const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? "https" : "http").arg(m_port).arg(path);
    }
    // Returns a copy made under the lock, so a test can examine it while the server goes on
    // logging.
    std::vector<TRequest> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Counts each accepted connection, even one that brought no complete request. That makes it
    // the measure of how often a client tried.
    int Connections() const { return m_connections; }
    bool Stopping() const { return m_stop; }

private:
    void Run()
    {
        // The server ends itself after a minute at the latest.
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            pollfd p{m_listen, POLLIN, 0};
            // The short wait lets the loop notice the stop flag within about 20 ms when no client
            // comes.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_connections;
            // Three seconds for each receive or send, so a silent client cannot hold the server's
            // thread for long.
            timeval tv{3, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            // Served on this same thread; further clients wait in the listen queue until it
            // returns.
            Serve(fd);
            ::close(fd);
        }
    }

    void Serve(int fd)
    {
        SSL *ssl = nullptr;
        if (m_tls) {
            ssl = SSL_new(m_tls);
            SSL_set_fd(ssl, fd);
            // A client that refuses the certificate ends here: the connection has been counted,
            // but no request is logged.
            if (SSL_accept(ssl) != 1) {
                SSL_free(ssl);
                // OpenSSL keeps its error queue per thread, and an old entry could distort the
                // result of a later connection's calls.
                ERR_clear_error();
                return;
            }
        }
        // Hides the difference between TLS and plain reading; both give zero or less at the end or
        // on failure, which stops the loops below.
        auto receive = [&](char *buf, int size) -> int {
            return ssl ? SSL_read(ssl, buf, size) : int(::recv(fd, buf, size_t(size), 0));
        };
        QByteArray data;
        char buf[16384];
        qsizetype headEnd = -1;
        // The head may arrive in pieces, so the whole buffer is searched after each read. If the
        // connection ends first, headEnd stays -1 and nothing is logged or answered.
        while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
            const int n = receive(buf, sizeof buf);
            if (n <= 0)
                break;
            data.append(buf, n);
        }
        if (headEnd >= 0) {
            TRequest request;
            // Splitting at the line feed leaves a carriage return on each line, which the trimming
            // below removes.
            const QList<QByteArray> lines = data.left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.Method = first.value(0);
            request.Path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Skips lines without a colon, and those that start with one and so have no name.
                if (colon > 0)
                    request.Headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            // A missing or unreadable length gives 0, so no body is waited for.
            const int length = request.Header("Content-Length").toInt();
            // Skips the 4 bytes of the blank line. Body bytes that came along with the head are
            // kept, and the loop fetches only the rest.
            request.Body = data.mid(headEnd + 4);
            while (request.Body.size() < length) {
                const int n = receive(buf, sizeof buf);
                if (n <= 0)
                    break;
                request.Body.append(buf, n);
            }
            {
                // Logged before the answer is made, so the entry is there by the time the client
                // has its answer. The lock is released before the script runs, since a script may
                // block for long.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            const QByteArray answer = m_script(request);
            // An empty answer skips the loop, and the connection closes without a byte sent.
            for (qsizetype sent = 0; sent < answer.size() && !m_stop;) {
                const bool trickle = m_pace.count() > 0 && sent >= m_burst;
                if (trickle)
                    std::this_thread::sleep_for(m_pace);
                // Picks the size of the next send. With a burst of 5 and a pace set, the first
                // send offers 5 bytes and each later one a single byte after a pause; if only 3 of
                // the 5 went out, the next offers the remaining 2. Without a pace, all that is
                // left is offered at once.
                const qsizetype size = trickle ? 1 : m_pace.count() > 0 ? m_burst - sent : answer.size() - sent;
                const int n = ssl ? SSL_write(ssl, answer.constData() + sent, int(size))
                                  : int(::send(fd, answer.constData() + sent, size_t(size), MSG_NOSIGNAL));
                if (n <= 0)
                    break;
                sent += n;
            }
            if (m_reset && !ssl) {
                // the reset goes out after the bytes sent have arrived (a
                // reset drops what has not)
                for (int i = 0; i < 200 && !m_stop; ++i) {
                    // Asks how many bytes the client has not yet acknowledged. At 10 ms a round,
                    // the 200 rounds wait about two seconds at most.
                    int unsent = 0;
                    if (::ioctl(fd, SIOCOUTQ, &unsent) != 0 || unsent == 0)
                        break;
                    std::this_thread::sleep_for(10ms);
                }
                // Lingering switched on with a time of zero turns the close that follows in Run
                // into a reset.
                const linger reset{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
        }
        if (ssl) {
            // Tells the client that the TLS stream ends properly, before the socket itself is
            // closed.
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ERR_clear_error();
        }
    }

    Script m_script;
    SSL_CTX *m_tls;
    std::atomic<bool> m_reset{false};
    qsizetype m_burst = 0;
    std::chrono::milliseconds m_pace{0};
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    // Guards m_requests, which the server's thread appends to while a test reads it; mutable so
    // that the const reader can lock it.
    mutable std::mutex m_mutex;
    std::vector<TRequest> m_requests;
    std::thread m_thread;
};

// A port on 127.0.0.1 that nobody listens on.
int ClosedPort()
{
    // The system picks a free port number. The socket never listens and is closed again, so only
    // the number is kept.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// One request with an error handler that records the codes.
struct TCall {
    // Empty means that the error handler was never called. Being a list, it also shows when a
    // failure is reported more than once.
    std::vector<int> Errors;
    QByteArray Response;
    TjxHTTPHeaderList Headers;

    // The timeout is in seconds. The defaults describe a plain GET without credentials or
    // progress, so a test names only what it is about.
    void Run(TOsInternetHandle &internet, const QString &url, const QString &verb = QStringLiteral("GET"),
             const QByteArray &body = QByteArray(), int timeout = 10, TjxHttpOptions options = {},
             IjxHttpCredentials *credentials = nullptr, const TjxHttpProgressEvent &progress = nullptr,
             const std::vector<TjxHTTPHeaderItem> &headers = {})
    {
        TjxHttpRequest request;
        request.Url = url;
        request.Verb = verb;
        request.Body = body;
        request.Headers = headers;
        request.Timeout = timeout;
        request.Options = options;
        // Filled for failed requests too, if a head arrived; CutAnswersFail relies on this.
        request.ResponseHeaders = &Headers;
        request.Credentials = credentials;
        // Only records the code and leaves the response it is handed untouched, so tests see what
        // HttpRequest itself makes of it.
        request.OnError = [this](TOsHttpRequest *, int code, QByteArray &) { Errors.push_back(code); };
        request.OnProgress = progress;
        HttpRequest(&internet, request, Response);
    }
};

class TFixedCredentials : public IjxHttpCredentials {
public:
    int ServerAsked = 0;
    int ProxyAsked = 0;
    bool Supply = true;
    bool GetCredentials(bool proxy, QString &user, QString &password) override
    {
        // Counts the question before deciding, so refusals are counted as well.
        ++(proxy ? ProxyAsked : ServerAsked);
        // Proxy credentials are refused whatever Supply says.
        if (proxy || !Supply)
            return false;
        user = QStringLiteral("user");
        password = QStringLiteral("secret");
        return true;
    }
};

// A TLS context serving the certificate.
struct TTlsContext {
    SSL_CTX *Ctx;
    // The context takes its own references to the certificate and key, so both destructors can
    // free their share.
    explicit TTlsContext(const TTestCertificate &cert) : Ctx(SSL_CTX_new(TLS_server_method()))
    {
        SSL_CTX_use_certificate(Ctx, cert.Cert);
        SSL_CTX_use_PrivateKey(Ctx, cert.Key);
    }
    ~TTlsContext() { SSL_CTX_free(Ctx); }
};

} // namespace

// ---------------------------------------------------------------------------

TEST(JxUtilsEncoders, Digests)
{
    // The digests must be lower-case hex, as the comparison is exact, and empty input has a digest
    // as well.
    EXPECT_EQ(MD5Hex(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(MD5Hex("abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(SHA1Hex("abc"), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(SHA1Hex(QByteArray()), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    EXPECT_EQ(SHA256Hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(SHA256Hex(QByteArray()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(JxUtilsEncoders, Base64)
{
    // Covers each remainder of the length divided by 3: one byte left over gives "==", two give
    // "=", none gives no padding.
    const std::pair<const char *, const char *> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
    for (auto [in, out] : cases)
        EXPECT_EQ(BytesToBase64(in), QLatin1String(out));
    // 10000 bytes become 13336 characters in one unbroken line, and decoding gives the same bytes
    // back.
    const QString longText = BytesToBase64(QByteArray(10000, '\xAB'));
    EXPECT_FALSE(longText.contains(u'\n'));
    EXPECT_EQ(QByteArray::fromBase64(longText.toLatin1()), QByteArray(10000, '\xAB'));
}

TEST(JxUtilsHttpHeaders, Parse)
{
    TjxHTTPHeaderList list;
    // Each line tests one rule. The first status line counts and the later 200 is ignored. Paired
    // quotes are removed, single ones too, but a value with a quote inside or nothing between its
    // quotes stays as it was. A line starting with a tab continues the value above it, tab
    // included; a line without a colon is dropped; repeated names are both kept, in order.
    ParseHttpHeaders(QStringLiteral("HTTP/1.1 404 Not Found\r\n"
                                    "Content-Type: text/xml\r\n"
                                    "X-Quoted: \"a b\"\r\n"
                                    "X-Inner: \"a\"b\"\r\n"
                                    "X-Short: \"\"\r\n"
                                    "X-Single: 'v'\r\n"
                                    "X-Long: first\r\n"
                                    "\tsecond\r\n"
                                    "no colon here\r\n"
                                    "X-Dup: 1\r\n"
                                    "X-Dup: 2\r\n"
                                    "HTTP/1.1 200 OK\r\n"),
                     list);
    EXPECT_EQ(list.StatusCode, 404);
    EXPECT_EQ(list.StatusText, QStringLiteral("Not Found"));
    QStringList items;
    for (const TjxHTTPHeaderItem &i : list.Items)
        items << i.Name + QLatin1Char('=') + i.Content;
    EXPECT_EQ(items, QStringList({"Content-Type=text/xml", "X-Quoted=a b", "X-Inner=\"a\"b\"", "X-Short=\"\"",
                                  "X-Single=v", "X-Long=first\tsecond", "X-Dup=1", "X-Dup=2"}));

    // A status line with no readable number counts as 500, so a malformed answer cannot pass for a
    // success.
    for (const char *status : {"HTTP/1.1 abc OK", "HTTP/1.1", "http/1.0 "}) {
        TjxHTTPHeaderList l;
        ParseHttpHeaders(QString::fromLatin1(status), l);
        EXPECT_EQ(l.StatusCode, 500) << status;
    }
    // The first colon separates name from content and both are trimmed, so the second colon stays
    // in "a: b".
    const TjxHTTPHeaderItem item = TjxHTTPHeaderItem::FromLine(QStringLiteral(" Name : a: b "));
    EXPECT_EQ(item.Name, QStringLiteral("Name"));
    EXPECT_EQ(item.Content, QStringLiteral("a: b"));
    // Here, a line without a colon becomes a name; dropping such lines is left to
    // ParseHttpHeaders.
    EXPECT_EQ(TjxHTTPHeaderItem::FromLine(QStringLiteral("plain")).Name, QStringLiteral("plain"));
}

TEST(JxUtilsHttp, PostAndAnswers)
{
    TTestServer server([](const TRequest &r) {
        if (r.Path == "/missing")
            return Answer(404, "not here", "X-Reason: \"gone\"\r\n");
        // Ten bytes are exactly the length of "<request/>", the start of the body sent below.
        return Answer(200, "echo:" + r.Body.left(10));
    });
    TOsInternetHandle internet(QStringLiteral("SotexUpdate"), TOsProxyMode::None);
    // 100010 bytes are more than the server's 16384-byte buffer holds, so the body has to arrive
    // whole over several reads.
    const QByteArray body = QByteArray("<request/>") + QByteArray(100000, 'x');
    TCall post;
    post.Run(internet, server.Url("/post"), QStringLiteral("POST"), body, 10, {}, nullptr, nullptr,
             {TjxHTTPHeaderItem(QStringLiteral("Content-Type"), QStringLiteral("text/xml"))});
    EXPECT_TRUE(post.Errors.empty());
    EXPECT_EQ(post.Response, QByteArray("echo:<request/>"));
    EXPECT_EQ(post.Headers.StatusCode, 200);

    TCall missing;
    missing.Run(internet, server.Url("/missing"));
    // A 404 is an answer like any other: its body and status are returned and no error is
    // reported.
    EXPECT_TRUE(missing.Errors.empty());
    EXPECT_EQ(missing.Response, QByteArray("not here"));
    EXPECT_EQ(missing.Headers.StatusCode, 404);
    ASSERT_FALSE(missing.Headers.Items.isEmpty());
    // The quotes sent around "gone" are removed by the header parsing.
    EXPECT_EQ(missing.Headers.Items.back().Content, QStringLiteral("gone"));

    const std::vector<TRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const TRequest &r = requests[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Body, body);
    EXPECT_EQ(r.Header("Content-Type"), "text/xml");
    EXPECT_EQ(r.Header("User-Agent"), "SotexUpdate");
    EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + QByteArray::number(server.Port()));
    // With such a header the client could wait for an interim answer, which this server does not
    // send.
    EXPECT_FALSE(r.HasHeader("Expect"));
    EXPECT_FALSE(r.HasHeader("Accept"));
    // The exact number catches a header added unasked.
    EXPECT_EQ(r.Headers.size(), 4); // Host, User-Agent, Content-Type, Content-Length
    EXPECT_EQ(requests[1].Method, "GET");
    // A header given for one request must not stick to the shared handle and turn up in the next.
    EXPECT_FALSE(requests[1].HasHeader("Content-Type"));
}

TEST(JxUtilsHttp, Redirects)
{
    // /hop/N answers with a redirect to /hop/N-1 in turn in three forms
    // (absolute with port, "/path", relative); /hop/0 with the body.
    std::unique_ptr<TTestServer> server;
    // The script captures the pointer itself, because it needs the server's own URL, known only
    // after construction.
    server = std::make_unique<TTestServer>([&server](const TRequest &r) {
        if (r.Path.startsWith("/hop/")) {
            const int n = r.Path.mid(5).toInt();
            if (n == 0)
                return Answer(200, "arrived:" + r.Body);
            QByteArray location;
            // Starting at 31: 31 % 3 = 1 sends "/hop/30", 30 % 3 = 0 the full URL of /hop/29, and
            // 29 % 3 = 2 just "28", to be resolved against /hop/.
            switch (n % 3) {
            case 0: location = server->Url("/hop/").toLatin1() + QByteArray::number(n - 1); break;
            case 1: location = "/hop/" + QByteArray::number(n - 1); break;
            default: location = QByteArray::number(n - 1); break;
            }
            // Odd hops answer 302 and even ones 301, so both codes are followed in the same chain.
            return Answer(n % 2 ? 302 : 301, "moved", "Location: " + location + "\r\n");
        }
        if (r.Path == "/nolocation")
            return Answer(302, "stay");
        if (r.Path == "/badlocation")
            return Answer(302, "bad", "Location: ftp://127.0.0.1/x\r\n");
        return Answer(500, "unexpected");
    });
    TOsInternetHandle internet(QStringLiteral("agent"), TOsProxyMode::None);

    TCall reached;
    // 31 redirects are the most that are followed; with the final answer that makes 32 requests.
    reached.Run(internet, server->Url("/hop/31"), QStringLiteral("POST"), "payload");
    EXPECT_TRUE(reached.Errors.empty());
    EXPECT_EQ(reached.Response, QByteArray("arrived:payload"));
    std::vector<TRequest> requests = server->Requests();
    ASSERT_EQ(requests.size(), 32u);
    // Neither 301 nor 302 may turn the POST into a GET or lose the body, at any of the hops.
    for (const TRequest &r : requests) {
        EXPECT_EQ(r.Method, "POST");
        EXPECT_EQ(r.Body, "payload");
    }

    TCall tooMany;
    // Needs 32 redirects, one more than allowed.
    tooMany.Run(internet, server->Url("/hop/32"));
    EXPECT_EQ(tooMany.Errors, std::vector<int>{heTooManyRedirects});
    EXPECT_TRUE(tooMany.Response.isEmpty());

    TCall noLocation;
    // A redirect that does not say where to go is returned as the answer.
    noLocation.Run(internet, server->Url("/nolocation"));
    EXPECT_TRUE(noLocation.Errors.empty());
    EXPECT_EQ(noLocation.Response, QByteArray("stay"));

    TCall notFollowed;
    // With NoRedirect the 302 itself is the answer, with its body and status.
    notFollowed.Run(internet, server->Url("/hop/1"), QStringLiteral("GET"), {}, 10, TjxHttpOption::NoRedirect);
    EXPECT_EQ(notFollowed.Response, QByteArray("moved"));
    EXPECT_EQ(notFollowed.Headers.StatusCode, 302);

    TCall bad;
    // A target whose scheme is not supported fails with the same code as asking for an ftp URL
    // directly.
    bad.Run(internet, server->Url("/badlocation"));
    EXPECT_EQ(bad.Errors, std::vector<int>{heConnectFailed});
}

TEST(JxUtilsHttp, RedirectKeepsDeadline)
{
    TOsInternetHandle internet(QStringLiteral("agent"), TOsProxyMode::None);
    {
        // The first hop answers late and sends the request to a server that
        // answers later still: within a deadline set afresh at the redirect
        // its answer would arrive, within the one set at the start it cannot
        // (the two delays exceed the deadline whatever the machine's load).
        TTestServer later([](const TRequest &) {
            std::this_thread::sleep_for(1500ms);
            return Answer(200, "too late");
        });
        // Declared before the first server, whose script refers to it, so it lives longer than
        // that script.
        const QByteArray location = later.Url().toUtf8();
        TTestServer first([&location](const TRequest &) {
            std::this_thread::sleep_for(1200ms);
            return Answer(302, "", "Location: " + location + "\r\n");
        });
        TCall call;
        // 1.2 s and 1.5 s add up to 2.7 s, over the 2 s allowed, although each delay alone would
        // fit.
        call.Run(internet, first.Url(), QStringLiteral("GET"), {}, 2);
        EXPECT_EQ(call.Errors, std::vector<int>{heSendFailed});
        EXPECT_TRUE(call.Response.isEmpty());
    }
    {
        // Sent on to a closed port, the retries go on until that deadline.
        const int closed = ClosedPort();
        // Answers after 1.5 s, which leaves about half a second of the 2 s for trying the closed
        // port.
        TTestServer server([closed](const TRequest &) {
            std::this_thread::sleep_for(1500ms);
            return Answer(302, "", "Location: http://127.0.0.1:" + QByteArray::number(closed) + "/\r\n");
        });
        QElapsedTimer timer;
        timer.start();
        TCall call;
        call.Run(internet, server.Url(), QStringLiteral("GET"), {}, 2);
        EXPECT_EQ(call.Errors, std::vector<int>{heSendFailed});
        // Shows that the refused connections did not end the request early. The bound lies 100 ms
        // under the deadline to allow for timer differences.
        EXPECT_GE(timer.elapsed(), 1900);
    }
}

TEST(JxUtilsHttp, OverallDeadline)
{
    // A byte every 200 ms never trips the low-speed floor (a byte a second
    // over max(timeout, 15) s): only the overall deadline ends the request.
    // The whole answer would take over 40 s; the deadline is 1 s, and the
    // request must end long before the answer could, however loaded the
    // machine.
    const QByteArray answer = Answer(200, QByteArray(200, 'x'));
    // The offset of the first body byte. Used as the burst, it sends the complete head at once and
    // only the body slowly.
    const qsizetype head = answer.indexOf("\r\n\r\n") + 4;
    const std::pair<const char *, qsizetype> cases[] = {
        {"the head at once, the body trickling", head},
        {"the head trickling", 5},
    };
    TOsInternetHandle internet(QStringLiteral("agent"), TOsProxyMode::None);
    for (const auto &[name, burst] : cases) {
        // A new server for each case, so that its connection count starts at zero.
        TTestServer server([&answer](const TRequest &) { return answer; });
        server.SetTrickle(burst, 200ms);
        std::vector<std::pair<qint64, qint64>> steps;
        QElapsedTimer timer;
        timer.start();
        TCall call;
        call.Run(internet, server.Url(), QStringLiteral("POST"), "body", 1, {}, nullptr,
                 [&steps](TOsHttpRequest *, qint64 length, qint64 received) { steps.emplace_back(length, received); });
        const qint64 took = timer.elapsed();
        EXPECT_EQ(call.Errors, std::vector<int>{heSendFailed}) << name;
        // Bytes that had already arrived are not handed out as a partial answer.
        EXPECT_TRUE(call.Response.isEmpty()) << name;
        EXPECT_GE(took, 900) << name;
        EXPECT_LT(took, 20000) << name;
        // Once part of an answer has come, the request is not sent again.
        EXPECT_EQ(server.Connections(), 1) << name;
        // Only this case can report progress: with the other, about five more bytes of the head
        // arrive within the second, far short of any body.
        if (burst == head) {
            EXPECT_FALSE(steps.empty()) << name; // body bytes had begun to arrive
        }
    }
    // An answer that arrives in time is unaffected.
    TTestServer quick([](const TRequest &) { return Answer(200, "in time"); });
    TCall call;
    call.Run(internet, quick.Url(), QStringLiteral("GET"), {}, 1);
    EXPECT_TRUE(call.Errors.empty());
    EXPECT_EQ(call.Response, QByteArray("in time"));
}

TEST(JxUtilsHttp, SendFailuresAndAbort)
{
    TOsInternetHandle internet(QStringLiteral("agent"), TOsProxyMode::None);
    {
        TCall call;
        QElapsedTimer timer;
        timer.start();
        call.Run(internet, QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), QStringLiteral("GET"), {}, 1);
        EXPECT_EQ(call.Errors, std::vector<int>{heSendFailed});
        // A refused connection is not final: it is retried until the 1 s timeout has run out.
        EXPECT_GE(timer.elapsed(), 950);
    }
    {
        // A server that closes every connection unanswered is tried again and again.
        TTestServer server([](const TRequest &) { return QByteArray(); });
        TCall call;
        call.Run(internet, server.Url(), QStringLiteral("GET"), {}, 1);
        EXPECT_EQ(call.Errors, std::vector<int>{heSendFailed});
        // Several connections within one second prove the retries. The bound is low because their
        // number depends on timing.
        EXPECT_GE(server.Connections(), 3);
    }
    {
        // Aborting ends a request whose server never answers.
        std::unique_ptr<TTestServer> server;
        // The script holds the connection open until the server is being destroyed; watching
        // Stopping lets the destructor's join finish.
        server = std::make_unique<TTestServer>([&server](const TRequest &) {
            while (!server->Stopping())
                std::this_thread::sleep_for(10ms);
            return QByteArray();
        });
        // Has a handle of its own, so the abort cannot affect the one the other blocks use.
        TOsInternetHandle aborted(QStringLiteral("agent"), TOsProxyMode::None);
        // Abort has to come from a second thread, as this one is blocked inside the request. The
        // 300 ms give the request time to get under way.
        std::thread stopper([&aborted] {
            std::this_thread::sleep_for(300ms);
            aborted.Abort();
        });
        QElapsedTimer timer;
        timer.start();
        TCall call;
        call.Run(aborted, server->Url(), QStringLiteral("GET"), {}, 60);
        stopper.join();
        EXPECT_EQ(call.Errors, std::vector<int>{heSendFailed});
        EXPECT_LT(timer.elapsed(), 30000); // long before the request's own 60 s
    }
    {
        // Filled beforehand to show that a failing request empties it and does not leave old
        // content behind.
        QByteArray response("old");
        int code = -1;
        TjxHttpRequest request;
        request.Url = QStringLiteral("http://127.0.0.1/");
        request.Timeout = 1;
        request.OnError = [&code](TOsHttpRequest *, int c, QByteArray &) { code = c; };
        // A null handle is reported through the error handler with a code of its own.
        HttpRequest(nullptr, request, response);
        EXPECT_EQ(code, heNoHandle);
        EXPECT_TRUE(response.isEmpty());
    }
    {
        TCall call;
        call.Run(internet, QStringLiteral("ftp://127.0.0.1/"));
        EXPECT_EQ(call.Errors, std::vector<int>{heConnectFailed});
    }
}

// An answer whose body stops short of its end, after a whole head, is no
// answer: the request fails and returns nothing, and it is not sent again.
// An answer that arrived whole is one, however its connection ends.
TEST(JxUtilsHttp, CutAnswersFail)
{
    const QByteArray body = "<response code=\"200\"><update version=\"4.1.0.7\"><file name=\"a\"/>";
    // Continues body by 36 bytes, so the prefix sent in the cut cases is 36 bytes short of the
    // announced length.
    const QByteArray whole = body + "<file name=\"b\"/></update></response>";
    const QByteArray sized = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(whole.size())
                             + "\r\nConnection: close\r\n\r\n" + body;
    // The chunk is complete, its size written in hex, but the zero-sized chunk that marks the end
    // of the body never comes.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                               + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
    struct TCase {
        const char *Name;
        QByteArray Answer;
        // Reset chooses how the server ends the connection, Answered whether the client must
        // accept what it got.
        bool Reset;
        bool Answered;
    };
    const TCase cases[] = {
        {"a sized body, reset midway", sized, true, false},
        {"a sized body, closed midway", sized, false, false},
        {"a chunked body, reset before its last chunk", chunked, true, false},
        {"a chunked body, closed before its last chunk", chunked, false, false},
        {"a whole answer, then a reset", Answer(200, whole), true, true},
    };
    TOsInternetHandle internet(QStringLiteral("agent"), TOsProxyMode::None);
    for (const TCase &c : cases) {
        TTestServer server([&c](const TRequest &) { return c.Answer; });
        // Has to be set before the request, because it is read as soon as the answer has been
        // sent.
        server.SetResetAtEnd(c.Reset);
        TCall call;
        call.Run(internet, server.Url(), QStringLiteral("POST"), "<request/>", 10);
        if (c.Answered) {
            EXPECT_TRUE(call.Errors.empty()) << c.Name;
            // The reset arrives after the complete body and must not spoil it.
            EXPECT_EQ(call.Response, whole) << c.Name;
        } else {
            EXPECT_EQ(call.Errors, std::vector<int>{heSendFailed}) << c.Name;
            EXPECT_TRUE(call.Response.isEmpty()) << c.Name;
        }
        EXPECT_EQ(call.Headers.StatusCode, 200) << c.Name; // the head had come
        // After a whole head there is no retry, unlike with a server that closes without
        // answering, which is tried again until the deadline.
        EXPECT_EQ(server.Connections(), 1) << c.Name;
    }
}

TEST(JxUtilsHttp, SchemeMismatchRaises)
{
    TTestServer server([](const TRequest &) { return Answer(200, "x"); });
    TOsInternetHandle internet(QStringLiteral("agent"), TOsProxyMode::None);
    QByteArray response;
    // Returns the text of the exception, or an empty string if none was raised. The mismatch is
    // raised to the caller and does not go through OnError, so no handler is set.
    auto message = [&](const QString &url, TjxHttpOptions options) {
        try {
            TjxHttpRequest request;
            request.Url = url;
            request.Timeout = 5;
            request.Options = options;
            HttpRequest(&internet, request, response);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message(QStringLiteral("https://127.0.0.1:%1/").arg(server.Port()), {}),
              QStringLiteral("Requested HTTP connection, but provided HTTPS host."));
    // The reverse case: the Secure option demands an https URL.
    EXPECT_EQ(message(server.Url(), TjxHttpOption::Secure),
              QStringLiteral("Requested HTTPS connection, but provided HTTP host."));
    // Both mismatches are found before anything is sent.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(JxUtilsHttp, Credentials)
{
    TTestServer server([](const TRequest &r) {
        if (r.Path == "/proxy")
            return Answer(407, "proxy");
        if (r.Path == "/always")
            return Answer(401, "denied again");
        // Basic authentication sends "user:secret" in Base64; these are the values
        // TFixedCredentials supplies.
        if (r.Header("Authorization") == "Basic " + QByteArray("user:secret").toBase64())
            return Answer(200, "welcome");
        return Answer(401, "denied");
    });
    TOsInternetHandle internet(QStringLiteral("agent"), TOsProxyMode::None);
    TFixedCredentials provider;

    TCall ok;
    // The first try is answered 401, the provider is asked, and the repeated request carries the
    // credentials.
    ok.Run(internet, server.Url("/private"), QStringLiteral("GET"), {}, 10, {}, &provider);
    EXPECT_TRUE(ok.Errors.empty());
    EXPECT_EQ(ok.Response, QByteArray("welcome"));
    EXPECT_EQ(provider.ServerAsked, 1);
    // The provider was asked for proxy credentials too, although only the server demanded any; its
    // refusal there did not stop the request.
    EXPECT_EQ(provider.ProxyAsked, 1);

    TCall again;
    again.Run(internet, server.Url("/always"), QStringLiteral("GET"), {}, 10, {}, &provider);
    // Once credentials have been sent, another 401 is returned as an ordinary answer, without an
    // error.
    EXPECT_TRUE(again.Errors.empty());
    EXPECT_EQ(again.Response, QByteArray("denied again"));

    TCall none;
    none.Run(internet, server.Url("/private"));
    // With no provider to ask, a 401 is an error and its body is withheld.
    EXPECT_EQ(none.Errors, std::vector<int>{heUnauthorized});
    EXPECT_TRUE(none.Response.isEmpty());

    provider.Supply = false;
    TCall refused;
    refused.Run(internet, server.Url("/private"), QStringLiteral("GET"), {}, 10, {}, &provider);
    // A provider that declines has the same effect as none.
    EXPECT_EQ(refused.Errors, std::vector<int>{heUnauthorized});

    TCall proxy;
    proxy.Run(internet, server.Url("/proxy"));
    // A 407 has its own code, so a caller can tell the proxy's demand from the server's.
    EXPECT_EQ(proxy.Errors, std::vector<int>{heProxyAuth});
}

TEST(JxUtilsHttp, Progress)
{
    // A repeating alphabet rather than one letter, so that lost or reordered pieces would show in
    // the comparison.
    QByteArray big;
    for (int i = 0; i < 50000; ++i)
        big.append(char('a' + i % 26));
    TTestServer server([&big](const TRequest &r) {
        // Announces far more than 32 bits can hold and then sends only the 5 bytes "short".
        if (r.Path == "/bogus")
            return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\nConnection: close\r\n\r\nshort");
        return Answer(200, big);
    });
    TOsInternetHandle internet(QStringLiteral("agent"), TOsProxyMode::None);
    std::vector<std::pair<qint64, qint64>> steps;
    const TjxHttpProgressEvent progress = [&steps](TOsHttpRequest *, qint64 length, qint64 received) {
        steps.emplace_back(length, received);
    };
    TCall call;
    call.Run(internet, server.Url("/big"), QStringLiteral("GET"), {}, 10, {}, nullptr, progress);
    EXPECT_EQ(call.Response, big);
    ASSERT_FALSE(steps.empty());
    qint64 last = 0;
    for (auto [length, received] : steps) {
        EXPECT_EQ(length, big.size());
        // The second number is the running total, so it must grow with each step.
        EXPECT_GT(received, last);
        // No step may bring more than 4098 bytes, so 50000 bytes take at least 13 steps.
        EXPECT_LE(received - last, 4098);
        last = received;
    }
    EXPECT_EQ(last, big.size());

    // A Content-Length beyond 32 bits is announced as unknown. (The body,
    // far shorter than announced, is no answer.)
    steps.clear();
    TCall bogus;
    bogus.Run(internet, server.Url("/bogus"), QStringLiteral("GET"), {}, 2, {}, nullptr, progress);
    EXPECT_EQ(bogus.Errors, std::vector<int>{heSendFailed});
    EXPECT_TRUE(bogus.Response.isEmpty());
    ASSERT_FALSE(steps.empty());
    // A length of 0 means unknown to the progress handler.
    EXPECT_EQ(steps.front().first, 0);
}

TEST(JxUtilsHttp, Tls)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The server presents the first certificate. The second has the same name but its own key, and
    // serves below as a root that does not match.
    TTestCertificate cert(dir.filePath(QStringLiteral("server.pem")), 1);
    TTestCertificate other(dir.filePath(QStringLiteral("other.pem")), 2);
    TTlsContext tls(cert);

    TTestServer plain([](const TRequest &) { return Answer(200, "plain"); });
    // Declared before it is filled, because the script needs this server's port, known only after
    // construction.
    std::unique_ptr<TTestServer> secure;
    secure = std::make_unique<TTestServer>(
        [&secure, &plain](const TRequest &r) {
            if (r.Path == "/down")
                return Answer(302, "", "Location: " + plain.Url("/x").toLatin1() + "\r\n");
            // An http URL that carries the TLS server's own port, to see which protocol is used on
            // the way there.
            if (r.Path == "/stay")
                return Answer(302, "", "Location: http://127.0.0.1:" + QByteArray::number(secure->Port()) + "/end\r\n");
            return Answer(200, "secret:" + r.Path);
        },
        tls.Ctx);
    TTestServer upgrade([&secure](const TRequest &) {
        return Answer(302, "", "Location: " + secure->Url("/up").toLatin1() + "\r\n");
    });

    TOsInternetHandle internet(QStringLiteral("agent"), TOsProxyMode::None);
    // The certificate is self-signed, so naming it as the CA file is enough for the check to
    // succeed.
    internet.SetCAFile(cert.PemFile);

    TCall direct;
    direct.Run(internet, secure->Url("/a"), QStringLiteral("GET"), {}, 10, TjxHttpOption::SchemeFromUrl);
    EXPECT_TRUE(direct.Errors.empty());
    EXPECT_EQ(direct.Response, QByteArray("secret:/a"));

    TCall up;
    // Moving from http to https is followed when the scheme comes from the URL.
    up.Run(internet, upgrade.Url(), QStringLiteral("GET"), {}, 10, TjxHttpOption::SchemeFromUrl);
    EXPECT_EQ(up.Response, QByteArray("secret:/up"));

    TCall down;
    down.Run(internet, secure->Url("/down"), QStringLiteral("GET"), {}, 10, TjxHttpOption::SchemeFromUrl);
    // Moving from https down to http is refused, and the plain server's empty log proves that
    // nothing was sent there.
    EXPECT_EQ(down.Errors, std::vector<int>{heConnectFailed});
    EXPECT_TRUE(down.Response.isEmpty());
    EXPECT_TRUE(plain.Requests().empty());

    TCall stay;
    stay.Run(internet, secure->Url("/stay"), QStringLiteral("GET"), {}, 10, TjxHttpOption::Secure);
    // With the Secure option TLS is kept although the redirect names http; a plain request to this
    // port would have failed in the handshake.
    EXPECT_EQ(stay.Response, QByteArray("secret:/end"));

    // A certificate that is not trusted: no answer, code 1 at the deadline.
    TOsInternetHandle untrusting(QStringLiteral("agent"), TOsProxyMode::None);
    // The names match but the keys do not, so the signature check cannot succeed.
    untrusting.SetCAFile(other.PemFile);
    const size_t before = secure->Requests().size();
    QElapsedTimer timer;
    timer.start();
    TCall refused;
    refused.Run(untrusting, secure->Url("/a"), QStringLiteral("GET"), {}, 1, TjxHttpOption::SchemeFromUrl);
    EXPECT_EQ(refused.Errors, std::vector<int>{heSendFailed});
    EXPECT_TRUE(refused.Response.isEmpty());
    // A failed handshake is retried like a refused connection, until the 1 s timeout has passed.
    EXPECT_GE(timer.elapsed(), 950);
    // The handshake fails before the request is sent, so the server's log has not grown.
    EXPECT_EQ(secure->Requests().size(), before);
}
