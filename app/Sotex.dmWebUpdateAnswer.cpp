// The update server's answers read apart from any connection: the update
// thread hands each answer's bytes here, and so can a test or a fuzz target
// without a network, a thread or a window.

#include "Sotex.dmWebUpdate.h"

#include "jxParseUtils.h"
#include "jxUtils.h"
#include "jxXMLParser.h"

#include <QUrl>

namespace {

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

bool Refuse(QString *AReason, const QString &AText)
{
    if (AReason)
        *AReason = AText;
    return false;
}

} // namespace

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

QString TUpdateThread::AcceptPrepareHost(const QString &ABaseAddress, const QString &AHost)
{
    const QString host = WebUpdateServerAddress(AHost);
    if (host.isEmpty())
        return QString();
    const bool baseSecure = ABaseAddress.trimmed().startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    const bool hostSecure = host.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    return baseSecure && !hostSecure ? QString() : host;
}

namespace WebUpdateAnswer {

std::unique_ptr<TjxXMLDocument> Parse(const QByteArray &ABody)
{
    return TjxXMLDocument::ParseXML(ABody, true, true, xeUtf8);
}

TjxXMLItem *Response(TjxXMLDocument *AAnswer, QString *AError)
{
    const int index = AAnswer ? AAnswer->IndexOfName(QStringLiteral("response")) : -1;
    TjxXMLItem *response = index >= 0 ? AAnswer->GetItem(index) : nullptr;
    if (response && response->GetValue(u"code") == QLatin1String("200"))
        return response;
    if (AError)
        *AError = ChildText(response, QStringLiteral("error"));
    return nullptr;
}

bool ReadPrepare(TjxXMLItem *AResponse, const QString &ABaseAddress, QString &AHost, QString &AScript,
                 QString &ASession)
{
    AHost = TUpdateThread::AcceptPrepareHost(ABaseAddress, ChildText(AResponse, QStringLiteral("host")));
    AScript = ChildText(AResponse, QStringLiteral("script"));
    ASession = ChildText(AResponse, QStringLiteral("session"));
    return !AHost.isEmpty() && !AScript.isEmpty() && !ASession.isEmpty();
}

TOffer ReadUpdate(TjxXMLItem *AResponse, const QString &ACurrentVersion, QString &AVersion, QString &ADate,
                  TUpdateFileItems &AFiles, QString *AReason)
{
    TjxXMLItem *update = Child(AResponse, QStringLiteral("update"));
    AVersion = update ? update->GetValue(u"version") : QString();
    ADate = update ? update->GetValue(u"date") : QString();
    AFiles.clear();
    if (AVersion.isEmpty() || CompareVersionText(AVersion, ACurrentVersion) <= 0) {
        AVersion.clear(); // nothing newer: nothing to report or install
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
        if (!ok || file.Size < 0 || file.Size > WebUpdateMaxSetSize - total) {
            Refuse(AReason, QStringLiteral("Bad file size"));
            return TOffer::Bad;
        }
        total += file.Size;
        file.MD5 = item->GetValue(u"md5");
        names.append(file.Name);
        AFiles.push_back(std::move(file));
    }
    if (!TUpdateManifest::CheckNames(names, AReason))
        return TOffer::Bad;
    return TOffer::Newer;
}

QByteArray ReadFileChunk(TjxXMLItem *AResponse)
{
    TjxXMLItem *item = Child(AResponse, QStringLiteral("file"));
    const IjxBinaryString chunk = item ? item->InnerRawValue() : IjxBinaryString();
    return chunk ? chunk->GetBytes() : QByteArray();
}

} // namespace WebUpdateAnswer
