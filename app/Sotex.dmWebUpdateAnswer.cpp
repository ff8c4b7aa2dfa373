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

// A missing item, a missing child and a child without text all come back as an empty string, so
// callers only need to test for empty.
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
    // The digit limit keeps AValue from overflowing and leaves surplus digits unread: with a limit
    // of 5, "123456" gives 12345 and APos stops at the "6".
    while (APos < AText.size() && APos - start < AMaxDigits && AText[APos] >= u'0' && AText[APos] <= u'9')
        AValue = AValue * 10 + (AText[APos++].unicode() - u'0');
    return APos > start;
}

bool Refuse(QString *AReason, const QString &AText)
{
    if (AReason)
        *AReason = AText;
    return false;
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
    return AText.size() <= WebUpdateMaxDateLength && ISOTextToDateTime(AText) != 0;
}

// Returns the trimmed text without its trailing slashes, or an empty string when it is not a plain
// http or https address with a host. Login data, a query or a fragment also refuse it.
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

// The server may name another host, but one reached over https cannot send the client on to plain
// http. From an http base both schemes are accepted.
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

// Gives the response element only when its code is 200. Otherwise AError, if given, gets the text
// of the error child, which is empty when there is no response at all.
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

// All three outputs are assigned even when the result is false, so a caller must go by the result
// and not by a single filled value.
bool ReadPrepare(TjxXMLItem *AResponse, const QString &ABaseAddress, QString &AHost, QString &AScript,
                 QString &ASession)
{
    AHost = TUpdateThread::AcceptPrepareHost(ABaseAddress, ChildText(AResponse, QStringLiteral("host")));
    AScript = ChildText(AResponse, QStringLiteral("script"));
    ASession = ChildText(AResponse, QStringLiteral("session"));
    return !AHost.isEmpty() && !AScript.isEmpty() && !ASession.isEmpty();
}

// The checks run from cheap to detailed: version present, version well formed, version newer, then
// the file list. On Bad, the version, the date and the files read so far stay in the outputs, so
// only Newer marks a usable list.
TOffer ReadUpdate(TjxXMLItem *AResponse, const QString &ACurrentVersion, QString &AVersion, QString &ADate,
                  TUpdateFileItems &AFiles, QString *AReason)
{
    TjxXMLItem *update = Child(AResponse, QStringLiteral("update"));
    AVersion = update ? update->GetValue(u"version") : QString();
    ADate = update ? update->GetValue(u"date") : QString();
    AFiles.clear();
    if (AVersion.isEmpty()) {
        ADate.clear();
        return TOffer::Empty;
    }
    // The two texts reach the user's screen: only a version and a date do.
    if (!IsWebUpdateVersionText(AVersion)) {
        AVersion.clear();
        ADate.clear();
        Refuse(AReason, QStringLiteral("Bad version"));
        return TOffer::Refused;
    }
    if (!IsWebUpdateDateText(ADate))
        ADate.clear(); // only shown: a text that is no date is no date
    if (CompareVersionText(AVersion, ACurrentVersion) <= 0) {
        AVersion.clear(); // nothing newer: nothing to report or install
        ADate.clear();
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
        // Comparing with the room left, instead of adding first, cannot overflow even for a huge
        // size. With 30 bytes of room left, a file of 30 is accepted and one of 31 refused.
        if (!ok || file.Size < 0 || file.Size > WebUpdateMaxSetSize - total) {
            Refuse(AReason, QStringLiteral("Bad file size"));
            return TOffer::Bad;
        }
        total += file.Size;
        file.MD5 = item->GetValue(u"md5");
        names.append(file.Name);
        AFiles.push_back(std::move(file));
    }
    // An empty list passes this check, so Newer can come with no files; StartUpdateInstaller turns
    // such a set down.
    if (!TUpdateManifest::CheckNames(names, AReason))
        return TOffer::Bad;
    return TOffer::Newer;
}

// An absent file element and an empty chunk both give an empty array.
QByteArray ReadFileChunk(TjxXMLItem *AResponse)
{
    TjxXMLItem *item = Child(AResponse, QStringLiteral("file"));
    const IjxBinaryString chunk = item ? item->InnerRawValue() : IjxBinaryString();
    return chunk ? chunk->GetBytes() : QByteArray();
}

} // namespace WebUpdateAnswer
