#pragma once
// A settings file held in memory: sections of Name=Value lines.
//
// Sections and keys keep their order; names are looked up without regard to
// case and kept exactly as written (a backslash is part of a name, not a
// separator). Lines that are not Name=Value (comments) stay where they were.
// Of two equal keys the first is read and replaced; sections named alike
// are one, under the first name.
//
// In the text form, a value that holds a line break, or that would otherwise
// be read back as this encoded form, is written as "jxstg101#" followed by the
// Base64 of its UTF-8 bytes; every other value is written as it is.

#include "RtlStringList.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <unordered_map>
#include <vector>

// The text encoding of a settings file.
enum class TIniEncoding {
    Utf8,    // no byte-order mark
    Utf8Bom,
    Utf16LE, // with byte-order mark
    Utf16BE, // with byte-order mark
    Cp1250,
};

class TMemIniFile {
public:
    TMemIniFile();

    // The whole content as lines; setting it replaces everything.
    QStringList GetStrings() const;
    // Whether there is no line at all (GetStrings would be empty).
    bool IsEmpty() const { return m_sections.size() == 1 && m_lines.empty(); }
    // Writes what EncodeText(GetStrings(), encoding) gives, a line at a time
    // (lines as read from UTF-8 text go out as their bytes where they can):
    // the whole text is never made. False when the device takes less than
    // it is given.
    bool WriteText(QIODevice *device, TIniEncoding &encoding) const;
    void SetStrings(const QStringList &lines);
    void GetStrings(TStringList &lines) const;
    void SetStrings(const TStringList &lines);
    // Replaces everything with the lines of a file's bytes (from the
    // device's position to its end), decoded as DecodeText does. UTF-8 text
    // is read once and kept as it is; any other text is decoded into UTF-8 a
    // piece at a time. Neither a second copy of the text nor a list of
    // lines is made. The device must be able to seek.
    void Load(QIODevice *device, TIniEncoding &found);
    // The same for bytes in memory; UTF-8 bytes are shared, not copied.
    void LoadBytes(const QByteArray &bytes, TIniEncoding &found);
    void Clear();

    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    // The value when it has at most `maxLength` characters, else the
    // default: a value too long to be what the caller reads (a version, a
    // number) is never made into text.
    QString ReadShortString(const QString &section, const QString &ident, const QString &defaultValue,
                            qsizetype maxLength) const;
    void WriteString(const QString &section, const QString &ident, const QString &value);
    bool ValueExists(const QString &section, const QString &ident) const;
    bool SectionExists(const QString &section) const;
    void DeleteKey(const QString &section, const QString &ident);
    // Gives the first line of `ident` the name `newIdent`, its value and its
    // place kept (the value is not made into text on the way).
    void RenameKey(const QString &section, const QString &ident, const QString &newIdent);
    void EraseSection(const QString &section);

    // The key names, the section names, or the Name=Value lines; the list is cleared first.
    void ReadSection(const QString &section, TStringList &strings) const;
    void ReadSections(TStringList &strings) const;
    void ReadSectionValues(const QString &section, TStringList &strings) const;
    // Calls visit with each key and value of a section, in order, without
    // copying the section.
    void ForEachValue(const QString &section, const std::function<void(const QString &, const QString &)> &visit) const;

    // The bytes from the stream's position to its end, as upper-case hexadecimal text.
    void WriteBinaryStream(const QString &section, const QString &ident, QIODevice *stream);
    // Writes the bytes of the hexadecimal value to the stream at its position
    // and returns their count (0 for a missing value). A value of odd length,
    // with a character that is not a hexadecimal digit, or (with maxBytes
    // 0 or more) of more than maxBytes bytes raises EReadError; nothing is
    // written then.
    int ReadBinaryStream(const QString &section, const QString &ident, QIODevice *stream,
                         qint64 maxBytes = -1) const;

    // The encoding the text came in, used when it is written out again.
    TIniEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TIniEncoding encoding) { m_encoding = encoding; }

    // File bytes to lines: a byte-order mark selects the encoding; without one
    // the text is UTF-8 when all of it is valid UTF-8, else code page 1250.
    // Lines end at CR LF, LF or CR.
    static QStringList DecodeText(const QByteArray &bytes, TIniEncoding &found);
    // Lines to file bytes, each line ended by CR LF, with the byte-order mark of
    // the encoding. Text that code page 1250 cannot hold is written as UTF-8
    // with a mark instead; `encoding` tells which was used.
    static QByteArray EncodeText(const QStringList &lines, TIniEncoding &encoding);

private:
    // Every line is a 32-bit reference: an offset into m_text (the text as
    // read: UTF-8, each line ending at CR, LF or the end of the text), an
    // own line (m_own: a line written, in its text form, UTF-8, whole) or a
    // line as text (m_odd: one that UTF-8 cannot hold, a lone surrogate).
    // The lines of all sections are one list, section after section; a
    // section is its header line and the number of its first line. So a
    // file read costs its text and four bytes a line (a section eight), and
    // an index is made only where a name is looked up. Writes replace a
    // line's reference or add one; nothing read is ever decoded for it.
    using TRef = quint32;
    static constexpr TRef OwnLine = 0x80000000u;
    static constexpr TRef OddLine = 0xC0000000u;
    static constexpr TRef KindBits = 0xC0000000u;
    static constexpr TRef NoLine = 0xFFFFFFFFu; // a deleted line; the prelude's header

    struct Section {
        TRef Header;
        quint32 First;
    };
    // The text of a line: UTF-8 bytes, or (an odd line) text.
    struct LineText {
        QByteArrayView Bytes;
        const QString *Text = nullptr;
    };
    // A name as it stands in a line (trimmed), compared and hashed as its
    // case-folded code points without being made into text.
    struct NameView {
        QByteArrayView Bytes; // UTF-8
        QStringView Text;     // when IsText
        bool IsText = false;
    };
    // Numbers (of sections, or of lines in a section) found by the hash of
    // their names: an open-addressing table of four bytes a slot, each
    // holding a number and bits of its name's hash.
    class SlotIndex {
    public:
        void Clear();
        // Room for `count` numbers, none above `largest`, at once (an empty table only).
        void Reserve(quint32 count, quint32 largest);
        // The number whose name `matches` accepts among those of that hash, or -1.
        template <class TMatch>
        qint64 Find(quint32 hash, const TMatch &matches) const;
        // `hashOf` gives the hash of a number already in (to grow the table).
        template <class THashOf>
        void Insert(quint32 hash, quint32 number, const THashOf &hashOf);

    private:
        std::vector<quint32> m_slots; // 0 is a free slot
        quint32 m_count = 0;
        int m_bits = 0; // m_slots has 2^m_bits slots
    };
    class Builder;

    LineText TextOf(TRef ref) const;
    quint32 Count(size_t section) const;
    bool KeyNameOf(TRef ref, NameView &name) const;
    // Calls visit with each key line of a section and its name, in order.
    void ForEachKeyLine(const QString &section, const std::function<void(TRef, const NameView &)> &visit) const;
    // The name of a section in its header line.
    NameView HeaderName(TRef header) const;
    quint32 SectionHash(size_t section) const;
    qint64 FindSection(const QString &name) const;
    void RebuildSectionIndex() const;
    qint64 FindKey(size_t section, const QString &ident) const;
    size_t SectionForWrite(const QString &name);
    TRef NewLine(const QString &text);
    void ReleaseLine(TRef ref);
    void InsertLine(size_t section, TRef ref);
    // Sets the first line of `ident` (added at the section's end when there
    // is none) to what `makeLine` makes of the key's name.
    void PutKey(const QString &section, const QString &ident, const std::function<TRef(const QString &)> &makeLine);
    // The value of a key line (the text after the first '=').
    QString ValueOf(TRef ref) const;
    void Decode(QIODevice *device, qint64 start, TIniEncoding &found);
    void Scan(qsizetype start, bool wtf8);
    // Each line of the text form (GetStrings) in turn: as text, or as UTF-8
    // bytes in one or two parts.
    void ForEachTextLine(const std::function<void(const QString &)> &text,
                         const std::function<void(QByteArrayView, QByteArrayView)> &bytes) const;

    QByteArray m_text;
    std::vector<QByteArray> m_own;
    std::vector<QString> m_odd;
    std::vector<TRef> m_lines;
    std::vector<Section> m_sections; // [0] the lines before the first section
    mutable SlotIndex m_sectionIndex;
    mutable bool m_sectionIndexValid = true;
    mutable std::unordered_map<quint32, SlotIndex> m_keyIndex; // by section
    TIniEncoding m_encoding = TIniEncoding::Utf8;
};
