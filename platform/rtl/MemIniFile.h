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
    // Whether there is no line at all (GetStrings would be empty).
    bool IsEmpty() const { return m_prelude.isEmpty() && m_sections.empty(); }
    // Writes what EncodeText(GetStrings(), encoding) gives, a line at a time
    // (lines read from UTF-8 text go out as their bytes where they can):
    // the whole text is never made. False when the device takes less than
    // it is given.
    bool WriteText(QIODevice *device, TIniEncoding &encoding) const;
    void SetStrings(const QStringList &lines);
    void GetStrings(TStringList &lines) const;
    void SetStrings(const TStringList &lines);
    // Replaces everything with the lines of a file's bytes (from the
    // device's position to its end), decoded as DecodeText does. UTF-8 text
    // is read once and its sections keep their lines where they are in it;
    // any other text is decoded a piece at a time. Neither a second copy of
    // the text nor a list of lines is made. The device must be able to seek.
    void Load(QIODevice *device, TIniEncoding &found);
    // The same for bytes in memory; UTF-8 bytes are shared, not copied.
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
    // A section read from text keeps its lines as they came, packed: a
    // UTF-8 block of lines and the start of each line. The block is either
    // the UTF-8 text that was read, shared by all its sections (lines end at
    // CR, LF or the end of the text), or one built for the section from
    // decoded text (each line ended by LF; a long line is a block of its
    // own). Names and values are taken from a line when it is read, and the
    // keys are indexed when one is first looked up, so that a section of a
    // million lines (a large stored layout) costs little beyond its text. A
    // section written to turns into lines of their own (Lines), which are
    // edited in place.
    struct Section {
        QString Name;
        QByteArray Text;
        std::vector<quint32> Starts; // offset in Text, or LongLine | index in Long
        std::vector<QByteArray> Long;
        bool Packed = true;
        // A deque: a section of many lines grows without copying what it holds.
        std::deque<Line> Lines;
        mutable QHash<QString, int> KeyIndex; // first line of each key
        mutable bool IndexValid = true;

        static constexpr quint32 LongLine = 0x80000000u;
        size_t Count() const { return Packed ? Starts.size() : Lines.size(); }
        QByteArrayView Raw(size_t i) const;
        Line At(size_t i) const;
        // Into Lines; the line numbered `replaced` (a key line) keeps only
        // its name.
        void Unpack(int replaced = -1);
    };

    static QString FoldName(const QString &name) { return name.toCaseFolded(); }
    // Each line of the text form (GetStrings) in turn: as text, or, for a
    // line read from text that is its own text form, as its UTF-8 bytes.
    void ForEachTextLine(const std::function<void(const QString &)> &text,
                         const std::function<void(QByteArrayView)> &bytes) const;
    class LineFeeder;
    // raw: UTF-8; whole: the line itself, which may be taken over.
    void AddLine(QByteArrayView raw, int &current, QByteArray *whole = nullptr);
    // Reads UTF-8 text from `start` on, keeping the lines where they are.
    void LoadShared(const QByteArray &text, qsizetype start);
    void AddText(const QString &raw, int &current);
    const Section *FindSection(const QString &name) const;
    Section *FindSection(const QString &name);
    Section &AddSection(const QString &name);
    static int FindKey(const Section &section, const QString &ident);
    void RebuildSectionIndex() const;
    void SqueezeSections();

    QStringList m_prelude; // lines before the first section
    std::vector<Section> m_sections;
    const QByteArray *m_shared = nullptr; // while LoadShared reads
    mutable QHash<QString, int> m_sectionIndex;
    mutable bool m_sectionIndexValid = true;
    TIniEncoding m_encoding = TIniEncoding::Utf8;
};
