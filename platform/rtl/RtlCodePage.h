#pragma once
// Single-byte code pages. Text that has no declared encoding travels as code
// page 1250 throughout the program; a character the code page lacks becomes '?'.
// Unassigned bytes map to the code point of the same number and back, so every
// byte round-trips.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>

class TCodePage {
public:
    // high: the code points of bytes 0x80..0xFF.
    TCodePage(int number, const char16_t (&high)[128]);

    int Number() const noexcept { return m_number; }

    QChar DecodeByte(unsigned char b) const noexcept { return QChar(m_toUnicode[b]); }
    // '?' for a character outside the code page.
    char EncodeChar(char16_t c) const noexcept { return static_cast<char>(m_fromUnicode[c]); }
    bool CanEncode(char16_t c) const noexcept { return c == u'?' || m_fromUnicode[c] != '?'; }

    QString Decode(const char *data, qsizetype size) const;
    QString Decode(const QByteArray &bytes) const { return Decode(bytes.constData(), bytes.size()); }
    // One '?' per character outside the code page (a surrogate pair is one character).
    QByteArray Encode(QStringView text) const;
    // The same into out, which has room for text.size() bytes; returns the bytes written.
    qsizetype EncodeTo(QStringView text, char *out) const;

    // The code pages the program knows, by number (1250, ...); nullptr when unknown.
    static const TCodePage *ByNumber(int number);
    static const TCodePage &Cp1250();
    // Windows-1252 and ISO 8859-2 (number 28592), in RtlCodePageTables.cpp.
    static const TCodePage &Cp1252();
    static const TCodePage &Iso8859_2();

private:
    int m_number;
    std::array<char16_t, 256> m_toUnicode{};
    std::unique_ptr<unsigned char[]> m_fromUnicode; // 65536 entries
};

// Makes a code page known to ByNumber; the page must live for the whole run.
void RegisterCodePage(const TCodePage *page);

// Shorthands for the program-wide default code page (1250).
inline QString AnsiToString(const QByteArray &bytes) { return TCodePage::Cp1250().Decode(bytes); }
inline QByteArray StringToAnsi(QStringView text) { return TCodePage::Cp1250().Encode(text); }
