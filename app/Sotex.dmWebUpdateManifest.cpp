// The signed manifest of an update set.
//
// Every downloaded set carries two extra files: the manifest, which names the
// version and lists every other file with its size and SHA-256, and the
// Ed25519 signature of the manifest's bytes. Nothing of a set is written or
// started unless the signature verifies under the build's public key and the
// files are exactly those listed.

#include "Sotex.dmWebUpdate.h"

#include "OsCrypto.h"
#include "jxUtilsHttp.h"
#include "jxXMLParser.h"

#include <QHash>
#include <QSet>

#include <map>

namespace {

// Shared by ToText and Parse, so the written and the accepted form change together. The header
// must match the whole first line; the version prefix includes its space.
const QByteArray SManifestHeader = QByteArrayLiteral("bdsotex-update 1");
const QByteArray SVersionPrefix = QByteArrayLiteral("version ");

bool Refuse(QString *AReason, const QString &AText)
{
    if (AReason)
        *AReason = AText;
    return false;
}

// Only lower case passes because VerifyUpdateSet compares digests as exact text. An empty text
// passes too, so the caller has to check the length.
bool IsLowerHex(const QByteArray &text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// A size written as decimal digits only, within the limit of a set.
bool ParseSize(const QByteArray &text, qint64 &size)
{
    // Ten digits reach at most 9999999999, which fits a qint64, so the sum below cannot overflow
    // before the limit is tested.
    if (text.isEmpty() || text.size() > 10)
        return false;
    size = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        size = size * 10 + (c - '0');
    }
    return size <= WebUpdateMaxSetSize;
}

} // namespace

// A name is appended to a folder path when the set is written and installed, so a separator or
// ".." could lead out of that folder.
bool TUpdateManifest::IsValidName(const QString &AName)
{
    if (AName.isEmpty() || AName == QLatin1String(".") || AName == QLatin1String(".."))
        return false;
    if (AName.contains(QLatin1Char('/')) || AName.contains(QLatin1Char('\\')) || AName.contains(QChar(0)))
        return false;
    // The limit counts UTF-8 bytes, not characters: 200 letters "ž" make 400 bytes and are
    // refused.
    return AName.toUtf8().size() <= 255;
}

bool TUpdateManifest::CheckNames(const QStringList &ANames, QString *AReason)
{
    QSet<QString> seen;
    for (const QString &name : ANames) {
        if (!IsValidName(name))
            return Refuse(AReason, QStringLiteral("unacceptable file name \"%1\"").arg(name));
        // "Readme.txt" and "README.TXT" count as a repeat, since on a file system that ignores
        // case one would overwrite the other.
        const QString folded = name.toCaseFolded();
        if (seen.contains(folded))
            return Refuse(AReason, QStringLiteral("repeated file name \"%1\"").arg(name));
        seen.insert(folded);
    }
    return true;
}

// Writes the layout that Parse reads, entries in their stored order. The signature covers these
// very bytes, so a change of spacing, order or line ends needs a new signature.
QByteArray TUpdateManifest::ToText() const
{
    QByteArray text = SManifestHeader + '\n' + SVersionPrefix + Version.toUtf8() + '\n';
    for (const TEntry &e : Entries)
        text += e.Sha256.toLatin1() + ' ' + QByteArray::number(e.Size) + ' ' + e.Name.toUtf8() + '\n';
    return text;
}

bool TUpdateManifest::Parse(const QByteArray &AText, TUpdateManifest &AManifest, QString *AReason)
{
    // AManifest is cleared first and filled only at the end from a local copy, so a refused text
    // leaves no partial entries behind.
    AManifest = TUpdateManifest();
    const QString malformed = QStringLiteral("malformed manifest");
    // Strict UTF-8 matters because fromUtf8 replaces invalid bytes, which could make different
    // byte sequences read as the same name.
    if (!AText.endsWith('\n') || !IsStrictUtf8(AText.constData(), AText.size()))
        return Refuse(AReason, malformed);
    QList<QByteArray> lines = AText.split('\n');
    lines.removeLast(); // after the last LF
    if (lines.size() < 2 || lines[0] != SManifestHeader || !lines[1].startsWith(SVersionPrefix))
        return Refuse(AReason, malformed);
    TUpdateManifest manifest;
    manifest.Version = QString::fromUtf8(lines[1].mid(SVersionPrefix.size()));
    if (manifest.Version.isEmpty())
        return Refuse(AReason, malformed);
    QStringList names;
    qint64 total = 0;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // "<64 hex> <size> <name>", the name being the rest of the line.
        const qsizetype sizeEnd = line.indexOf(' ', 65);
        TEntry entry;
        // The digest takes positions 0 to 63, a space 64, and the size starts at 65. For size
        // "120" the next space is at 68 and the name starts at 69, further spaces belonging to it.
        // The shortest line is 64 + 1 + 1 + 1 + 1 = 68 bytes.
        if (line.size() < 68 || line[64] != ' ' || sizeEnd < 0 || !IsLowerHex(line.left(64))
            || !ParseSize(line.mid(65, sizeEnd - 65), entry.Size))
            return Refuse(AReason, malformed);
        entry.Sha256 = QString::fromLatin1(line.left(64));
        entry.Name = QString::fromUtf8(line.mid(sizeEnd + 1));
        // The manifest and its signature cannot be listed: VerifyUpdateSet keeps both apart from
        // the files it matches against the entries.
        if (entry.Name == QStringView(WebUpdateManifestName) || entry.Name == QStringView(WebUpdateSignatureName))
            return Refuse(AReason, malformed);
        total += entry.Size;
        if (total > WebUpdateMaxSetSize)
            return Refuse(AReason, QStringLiteral("update set too large"));
        names.append(entry.Name);
        manifest.Entries.push_back(std::move(entry));
    }
    if (!CheckNames(names, AReason))
        return false;
    AManifest = std::move(manifest);
    return true;
}

bool TUpdateManifest::ParseSigned(const QByteArray &AText, const QByteArray &ASignature, const QString &APublicKey,
                                  TUpdateManifest &AManifest, QString *AReason)
{
    AManifest = TUpdateManifest();
    const QByteArray key = QByteArray::fromHex(APublicKey.toLatin1());
    // fromHex skips characters that are not hex digits, so the length alone proves little: 63
    // digits and one stray character still give 32 bytes. Converting back and comparing catches
    // that.
    if (APublicKey.size() != 64 || key.size() != OsEd25519PublicKeySize || key.toHex() != APublicKey.toLower().toLatin1())
        return Refuse(AReason, QStringLiteral("no public key"));
    // The signature is checked over the raw bytes before Parse sees them, so unsigned text is
    // never interpreted.
    if (!OsEd25519Verify(key, AText, ASignature))
        return Refuse(AReason, QStringLiteral("bad signature"));
    return Parse(AText, AManifest, AReason);
}

bool TdtmWebUpdate::VerifyUpdateSet(const TUpdateFileItems &AFiles, const QString &AVersion,
                                    const QString &AProgramName, const QString &APublicKey, QString *AReason)
{
    QStringList names;
    for (const TUpdateFileItem &f : AFiles)
        names.append(f.Name);
    // Unique names are needed below: emplace would silently drop a second file of the same name
    // and the count would no longer match the set.
    if (!TUpdateManifest::CheckNames(names, AReason))
        return false;

    const TUpdateFileItem *manifestFile = nullptr;
    const TUpdateFileItem *signatureFile = nullptr;
    std::map<QString, const TUpdateFileItem *> others;
    for (const TUpdateFileItem &f : AFiles) {
        if (f.Name == QStringView(WebUpdateManifestName))
            manifestFile = &f;
        else if (f.Name == QStringView(WebUpdateSignatureName))
            signatureFile = &f;
        else
            others.emplace(f.Name, &f);
    }
    if (!manifestFile || !signatureFile)
        return Refuse(AReason, QStringLiteral("unsigned update set"));
    TUpdateManifest manifest;
    if (!TUpdateManifest::ParseSigned(manifestFile->Data, signatureFile->Data, APublicKey, manifest, AReason))
        return false;
    // Ties the version the caller expects to the signed one, so a validly signed set of another
    // version is refused.
    if (manifest.Version != AVersion)
        return Refuse(AReason, QStringLiteral("manifest names version \"%1\"").arg(manifest.Version));
    // Names are unique on both sides, so with equal counts, finding every entry also proves there
    // is no extra file. Three entries all found among three files leave none unlisted.
    if (manifest.Entries.size() != others.size())
        return Refuse(AReason, QStringLiteral("files differ from the manifest"));
    bool hasProgram = false;
    for (const TUpdateManifest::TEntry &e : manifest.Entries) {
        const auto it = others.find(e.Name);
        if (it == others.end())
            return Refuse(AReason, QStringLiteral("missing file \"%1\"").arg(e.Name));
        const QByteArray &data = it->second->Data;
        // The size is compared first, which spares hashing data of the wrong length.
        if (data.size() != e.Size || SHA256Hex(data) != e.Sha256)
            return Refuse(AReason, QStringLiteral("file \"%1\" differs from the manifest").arg(e.Name));
        hasProgram = hasProgram || e.Name == AProgramName;
    }
    if (!hasProgram)
        return Refuse(AReason, QStringLiteral("the program \"%1\" is missing").arg(AProgramName));
    return true;
}
