#pragma once
// A settings file held in memory: sections of Name=Value lines.
//
// Sections and keys keep their order; names are looked up without regard to
// case and kept exactly as written (a backslash is part of a name, not a
// separator). Lines that are not Name=Value (comments) stay where they were.
// Of two equal keys the first is read and replaced.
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
#include <deque>
#include <functional>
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
    TMemIniFile() = default;

    // The whole content as lines; setting it replaces everything.
    QStringList GetStrings() const;
    void SetStrings(const QStringList &lines);
    void GetStrings(TStringList &lines) const;
    void SetStrings(const TStringList &lines);
    // Replaces everything with the lines of a file's bytes (from the
    // device's position to its end), decoded as DecodeText does, a piece at
    // a time: neither the whole text nor a list of lines is made. The device
    // must be able to seek.
    void Load(QIODevice *device, TIniEncoding &found);
    void LoadBytes(const QByteArray &bytes, TIniEncoding &found);
    void Clear();

    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &ident, const QString &value);
    bool ValueExists(const QString &section, const QString &ident) const;
    bool SectionExists(const QString &section) const;
    void DeleteKey(const QString &section, const QString &ident);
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
    // and returns their count (0 for a missing value). A value of odd length or
    // with a character that is not a hexadecimal digit raises EReadError.
    int ReadBinaryStream(const QString &section, const QString &ident, QIODevice *stream) const;

    // The encoding the text came in, used when it is written out again.
    TIniEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TIniEncoding encoding) { m_encoding = encoding; }

    // File bytes to lines: a byte-order mark selects the encoding; without one
    // the text is UTF-8 when all of it is valid UTF-8, else code page 1250.
    // Lines end at CR LF, LF or CR.
    static QStringList DecodeText(const QByteArray &bytes, TIniEncoding &found);
    // The same as one text.
    static QString DecodeBytes(const QByteArray &bytes, TIniEncoding &found);
    // Lines to file bytes, each line ended by CR LF, with the byte-order mark of
    // the encoding. Text that code page 1250 cannot hold is written as UTF-8
    // with a mark instead; `encoding` tells which was used.
    static QByteArray EncodeText(const QStringList &lines, TIniEncoding &encoding);

private:
    struct Line {
        QString Name;  // the key; empty for a line without '='
        QString Value; // the value; the whole line for a line without '='
        bool IsKey = false;
    };
    struct Section {
        QString Name;
        // A deque: a section of a million lines (a large stored layout)
        // grows without copying what it holds.
        std::deque<Line> Lines;
        mutable QHash<QString, int> KeyIndex; // first line of each key
        mutable bool IndexValid = true;
    };

    static QString FoldName(const QString &name) { return name.toCaseFolded(); }
    class LineFeeder;
    // whole: the line itself, which may be taken over.
    void AddLine(QStringView raw, int &current, QString *whole = nullptr);
    const Section *FindSection(const QString &name) const;
    Section *FindSection(const QString &name);
    Section &AddSection(const QString &name);
    static int FindKey(const Section &section, const QString &ident);
    void RebuildSectionIndex() const;

    QStringList m_prelude; // lines before the first section
    std::vector<Section> m_sections;
    mutable QHash<QString, int> m_sectionIndex;
    mutable bool m_sectionIndexValid = true;
    TIniEncoding m_encoding = TIniEncoding::Utf8;
};
