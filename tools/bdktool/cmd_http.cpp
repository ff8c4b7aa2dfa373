// bdktool http: one request through the program's HTTP client.
//
//   http [--post FILE] [--header "N: v"]... [--timeout S] [--scheme-from-url]
//        [--secure] [--no-redirect] [--cafile PEM] [--no-proxy] URL
//
// GET, or POST with the file's bytes. The answer's body goes to standard
// output; standard error gets "status: N", or "error: N" with the client's
// error code. Exit codes: 0 an answer, 3 an error code, 1 an exception, 2 usage.

#include "bdktool.h"

#include "jxUtilsHttp.h"

#include <QFile>

#include <cstdio>

namespace {

const char *const Usage = "http [--post FILE] [--header \"N: v\"]... [--timeout S] [--scheme-from-url] [--secure] "
                          "[--no-redirect] [--cafile PEM] [--no-proxy] URL";

} // namespace

int RunHttp(const QStringList &args)
{
    QString postFile;
    QString caFile;
    QString url;
    int timeout = 60;
    TjxHttpOptions options;
    TOsProxyMode proxy = TOsProxyMode::Environment;
    std::vector<TjxHTTPHeaderItem> headers;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--post") && hasValue) {
            postFile = args[++i];
        } else if (a == QLatin1String("--header") && hasValue) {
            headers.push_back(TjxHTTPHeaderItem::FromLine(args[++i]));
        } else if (a == QLatin1String("--timeout") && hasValue) {
            bool ok = false;
            timeout = args[++i].toInt(&ok);
            if (!ok || timeout < 0)
                return BdkUsageError(Usage);
        } else if (a == QLatin1String("--cafile") && hasValue) {
            caFile = args[++i];
        } else if (a == QLatin1String("--scheme-from-url")) {
            options |= TjxHttpOption::SchemeFromUrl;
        } else if (a == QLatin1String("--secure")) {
            options |= TjxHttpOption::Secure;
        } else if (a == QLatin1String("--no-redirect")) {
            options |= TjxHttpOption::NoRedirect;
        } else if (a == QLatin1String("--no-proxy")) {
            proxy = TOsProxyMode::None;
        } else if (url.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            url = a;
        } else {
            return BdkUsageError(Usage);
        }
    }
    if (url.isEmpty())
        return BdkUsageError(Usage);
    QByteArray body;
    if (!postFile.isEmpty()) {
        QFile in(postFile);
        if (!BdkOpenForReading(in))
            return 1;
        body = in.readAll();
    }
    TOsInternetHandle internet(QStringLiteral("bdktool"), proxy);
    internet.SetCAFile(caFile);
    TjxHTTPHeaderList answer;
    int error = -1;
    QByteArray response;
    TjxHttpRequest request;
    request.Url = url;
    request.Verb = postFile.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST");
    request.Body = body;
    request.Headers = headers;
    request.Timeout = timeout;
    request.Options = options;
    request.ResponseHeaders = &answer;
    request.OnError = [&error](TOsHttpRequest *, int code, QByteArray &) { error = code; };
    HttpRequest(&internet, request, response);
    std::fwrite(response.constData(), 1, size_t(response.size()), stdout);
    std::fflush(stdout);
    if (error >= 0)
        return BdkFail(QString::number(error), 3);
    BdkErr(QStringLiteral("status: %1\n").arg(answer.StatusCode));
    return 0;
}
