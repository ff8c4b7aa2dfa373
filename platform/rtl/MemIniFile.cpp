// A settings file held in memory: ordered sections of Name=Value lines, looked
// up without regard to case, and their text form with encoded multi-line values.

#include "MemIniFile.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"
#include "RtlStringList.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QString EncodedPrefix = QStringLiteral("jxstg101#");

bool NeedsEncoding(const QString &value);

// The value behind an encoded text, when the text is exactly what writing
// that value produces; otherwise the text is a value of its own.
bool TryDecodeValue(const QString &text, QString &value)
{
    if (!text.startsWith(EncodedPrefix))
        return false;
    const QStringView b64 = QStringView(text).mid(EncodedPrefix.size());
    for (const QChar c : b64)
        if (c.unicode() > 0x7F)
            return false;
    const QByteArray encoded = b64.toLatin1();
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString candidate = utf8(*decoded);
    if (utf8.hasError() || candidate.toUtf8().toBase64() != encoded || !NeedsEncoding(candidate))
        return false;
    value = std::move(candidate);
    return true;
}

bool NeedsEncoding(const QString &value)
{
    if (value.contains(u'\r') || value.contains(u'\n'))
        return true;
    QString ignored;
    return TryDecodeValue(value, ignored);
}

QString EncodeValue(const QString &value)
{
    if (!NeedsEncoding(value))
        return value;
    return EncodedPrefix + QString::fromLatin1(value.toUtf8().toBase64());
}

QString DecodeValue(const QString &text)
{
    QString value;
    return TryDecodeValue(text, value) ? value : text;
}


bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace

// ---------------------------------------------------------------------------
// Sections and keys

void TMemIniFile::RebuildSectionIndex() const
{
    m_sectionIndex.clear();
    for (int i = 0; i < int(m_sections.size()); ++i)
        m_sectionIndex.insert(FoldName(m_sections[size_t(i)].Name), i);
    m_sectionIndexValid = true;
}

const TMemIniFile::Section *TMemIniFile::FindSection(const QString &name) const
{
    if (!m_sectionIndexValid)
        RebuildSectionIndex();
    const auto it = m_sectionIndex.constFind(FoldName(name));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[size_t(*it)];
}

TMemIniFile::Section *TMemIniFile::FindSection(const QString &name)
{
    return const_cast<Section *>(std::as_const(*this).FindSection(name));
}

TMemIniFile::Section &TMemIniFile::AddSection(const QString &name)
{
    if (!m_sectionIndexValid)
        RebuildSectionIndex();
    m_sections.push_back(Section{name, {}, {}, true});
    m_sectionIndex.insert(FoldName(name), int(m_sections.size()) - 1);
    return m_sections.back();
}

int TMemIniFile::FindKey(const Section &section, const QString &ident)
{
    if (!section.IndexValid) {
        section.KeyIndex.clear();
        for (int i = 0; i < int(section.Lines.size()); ++i) {
            const Line &line = section.Lines[size_t(i)];
            if (line.IsKey)
                {
                const QString key = FoldName(line.Name);
                if (!section.KeyIndex.contains(key))
                    section.KeyIndex.insert(key, i);
            }
        }
        section.IndexValid = true;
    }
    return section.KeyIndex.value(FoldName(ident), -1);
}

void TMemIniFile::Clear()
{
    m_prelude.clear();
    m_sections.clear();
    m_sectionIndex.clear();
    m_sectionIndexValid = true;
}

QString TMemIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    if (const Section *s = FindSection(section)) {
        const int i = FindKey(*s, ident);
        if (i >= 0)
            return s->Lines[size_t(i)].Value;
    }
    return defaultValue;
}

void TMemIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    Section *s = FindSection(section);
    if (!s)
        s = &AddSection(section);
    const int i = FindKey(*s, ident);
    if (i >= 0) {
        s->Lines[size_t(i)].Value = value;
        return;
    }
    s->Lines.push_back(Line{ident, value, true});
    if (s->IndexValid)
        s->KeyIndex.insert(FoldName(ident), int(s->Lines.size()) - 1);
}

bool TMemIniFile::ValueExists(const QString &section, const QString &ident) const
{
    const Section *s = FindSection(section);
    return s && FindKey(*s, ident) >= 0;
}

bool TMemIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

void TMemIniFile::DeleteKey(const QString &section, const QString &ident)
{
    Section *s = FindSection(section);
    if (!s)
        return;
    const int i = FindKey(*s, ident);
    if (i < 0)
        return;
    s->Lines.erase(s->Lines.begin() + i);
    s->IndexValid = false;
}

void TMemIniFile::EraseSection(const QString &section)
{
    if (const Section *s = FindSection(section)) {
        m_sections.erase(m_sections.begin() + (s - m_sections.data()));
        m_sectionIndexValid = false;
    }
}

void TMemIniFile::ReadSection(const QString &section, TStringList &strings) const
{
    const TStringListUpdate update(strings);
    strings.Clear();
    if (const Section *s = FindSection(section))
        for (const Line &line : s->Lines)
            if (line.IsKey)
                strings.Add(line.Name);
}

void TMemIniFile::ReadSections(TStringList &strings) const
{
    const TStringListUpdate update(strings);
    strings.Clear();
    for (const Section &s : m_sections)
        strings.Add(s.Name);
}

void TMemIniFile::ReadSectionValues(const QString &section, TStringList &strings) const
{
    const TStringListUpdate update(strings);
    strings.Clear();
    if (const Section *s = FindSection(section))
        for (const Line &line : s->Lines)
            if (line.IsKey)
                strings.Add(line.Name + u'=' + line.Value);
}

void TMemIniFile::WriteBinaryStream(const QString &section, const QString &ident, QIODevice *stream)
{
    const QByteArray bytes = stream->readAll();
    WriteString(section, ident, QString::fromLatin1(bytes.toHex().toUpper()));
}

int TMemIniFile::ReadBinaryStream(const QString &section, const QString &ident, QIODevice *stream) const
{
    const QString text = ReadString(section, ident, QString());
    if (text.isEmpty())
        return 0;
    bool valid = text.size() % 2 == 0;
    for (qsizetype i = 0; valid && i < text.size(); ++i)
        valid = text[i].unicode() < 0x80 && IsHexDigit(char(text[i].unicode()));
    if (!valid)
        throw EReadError(QStringLiteral("Invalid stream format"));
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (stream->write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("Stream write error"));
    return int(bytes.size());
}

// ---------------------------------------------------------------------------
// Text form

QStringList TMemIniFile::GetStrings() const
{
    QStringList out = m_prelude;
    for (const Section &s : m_sections) {
        out.append(u'[' + s.Name + u']');
        for (const Line &line : s.Lines)
            out.append(line.IsKey ? line.Name + u'=' + EncodeValue(line.Value) : line.Value);
        out.append(QString());
    }
    return out;
}

void TMemIniFile::SetStrings(const QStringList &lines)
{
    Clear();
    int current = -1;
    for (const QString &raw : lines) {
        const QString trimmed = raw.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.size() >= 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2);
            const Section *s = FindSection(name);
            current = s ? int(s - m_sections.data()) : (AddSection(name), int(m_sections.size()) - 1);
            continue;
        }
        if (current < 0) {
            m_prelude.append(raw);
            continue;
        }
        Section &s = m_sections[size_t(current)];
        const qsizetype eq = raw.indexOf(u'=');
        if (eq < 0) {
            s.Lines.push_back(Line{QString(), raw, false});
            continue;
        }
        const QString name = raw.left(eq).trimmed();
        s.Lines.push_back(Line{name, DecodeValue(raw.mid(eq + 1)), true});
        const QString key = FoldName(name);
        if (!s.KeyIndex.contains(key))
            s.KeyIndex.insert(key, int(s.Lines.size()) - 1);
    }
}

void TMemIniFile::GetStrings(TStringList &lines) const
{
    lines.SetQStringList(GetStrings());
}

void TMemIniFile::SetStrings(const TStringList &lines)
{
    SetStrings(lines.ToQStringList());
}

QStringList TMemIniFile::DecodeText(const QByteArray &bytes, TIniEncoding &found)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        found = TIniEncoding::Utf8Bom;
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        found = TIniEncoding::Utf16LE;
        QStringDecoder dec(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = dec(QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        found = TIniEncoding::Utf16BE;
        QStringDecoder dec(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        text = dec(QByteArrayView(bytes).sliced(2));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError()) {
            found = TIniEncoding::Cp1250;
            text = TCodePage::Cp1250().Decode(bytes);
        } else {
            found = TIniEncoding::Utf8;
        }
    }
    return SplitLines(text);
}

QByteArray TMemIniFile::EncodeText(const QStringList &lines, TIniEncoding &encoding)
{
    QString text;
    qsizetype total = 0;
    for (const QString &line : lines)
        total += line.size() + 2;
    text.reserve(total);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }

    if (encoding == TIniEncoding::Cp1250) {
        const TCodePage &cp = TCodePage::Cp1250();
        for (const QChar c : std::as_const(text))
            if (!cp.CanEncode(c.unicode())) {
                encoding = TIniEncoding::Utf8Bom; // never lose a character to '?'
                break;
            }
        if (encoding == TIniEncoding::Cp1250)
            return cp.Encode(text);
    }
    switch (encoding) {
    case TIniEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TIniEncoding::Utf16LE: {
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless);
        return QByteArray("\xFF\xFE") + QByteArray(enc(text));
    }
    case TIniEncoding::Utf16BE: {
        QStringEncoder enc(QStringEncoder::Utf16BE, QStringEncoder::Flag::Stateless);
        return QByteArray("\xFE\xFF") + QByteArray(enc(text));
    }
    case TIniEncoding::Utf8:
    case TIniEncoding::Cp1250:
        break;
    }
    return text.toUtf8();
}
