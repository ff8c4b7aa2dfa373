// Code page 1250, the single-byte encoding of text without a declared
// encoding: conversion both ways, every byte round-tripping.

#include "RtlCodePage.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Converts between bytes and UTF-16 by table lookup in both directions: 256 entries for decoding
// and 65536 for encoding, both filled by the constructor. Entry i of this array belongs to byte
// 0x80 + i, so entry 0x0A, U+0160, is byte 0x8A. Encode reserves one byte per UTF-16 unit and cuts
// the result when surrogate pairs made it shorter. ByNumber answers for the built-in pages itself
// and then searches the registered ones under a mutex.
const char16_t kCp1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Further code pages register here (see RegisterCodePage).
std::mutex g_registryMutex;
std::vector<const TCodePage *> &Registry()
{
    // Built on first use, so a page can be registered during static initialisation.
    static std::vector<const TCodePage *> list;
    return list;
}

} // namespace

TCodePage::TCodePage(int number, const char16_t (&high)[128])
    : m_number(number), m_fromUnicode(new unsigned char[65536])
{
    // Whatever the two loops below do not overwrite stays '?'. The genuine '?' maps to the same
    // value, which is why CanEncode tests for it separately.
    std::memset(m_fromUnicode.get(), '?', 65536);
    for (int b = 0; b < 128; ++b) {
        m_toUnicode[b] = static_cast<char16_t>(b);
        m_fromUnicode[b] = static_cast<unsigned char>(b);
    }
    for (int i = 0; i < 128; ++i) {
        const char16_t c = high[i];
        // For i = 10 in code page 1250 this stores U+0160 under byte 138 and 138 under U+0160. If
        // a table listed a code point twice, the later byte would win for encoding.
        m_toUnicode[128 + i] = c;
        m_fromUnicode[c] = static_cast<unsigned char>(128 + i);
    }
}

QString TCodePage::Decode(const char *data, qsizetype size) const
{
    QString result(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    // Bytes from 0x80 up would give a negative index where char is signed.
    const unsigned char *in = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = m_toUnicode[in[i]];
    return result;
}

qsizetype TCodePage::EncodeTo(QStringView text, char *out) const
{
    const qsizetype n = text.size();
    const char16_t *in = text.utf16();
    // one byte per character up to the first surrogate (most texts have none)
    qsizetype i = 0;
    for (; i < n && !QChar::isSurrogate(in[i]); ++i)
        out[i] = static_cast<char>(m_fromUnicode[in[i]]);
    // Until the first surrogate, input and output positions agree; from here on they can drift
    // apart.
    qsizetype o = i;
    for (; i < n; ++i) {
        const char16_t c = in[i];
        // A pair takes two units but yields one '?': "a", a pair and "b" are four units and become
        // the three bytes "a?b". A lone surrogate goes through the table like other characters.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            out[o++] = '?';
            ++i;
            continue;
        }
        out[o++] = static_cast<char>(m_fromUnicode[c]);
    }
    return o;
}

QByteArray TCodePage::Encode(QStringView text) const
{
    QByteArray result(text.size(), Qt::Uninitialized);
    const qsizetype o = EncodeTo(text, result.data());
    if (o != text.size())
        result.truncate(o);
    return result;
}

const TCodePage &TCodePage::Cp1250()
{
    static const TCodePage cp(1250, kCp1250High);
    return cp;
}

void RegisterCodePage(const TCodePage *page)
{
    // The list stores the bare pointer and takes no ownership. ByNumber dereferences it, so the
    // page must not be null.
    std::lock_guard lock(g_registryMutex);
    Registry().push_back(page);
}

const TCodePage *TCodePage::ByNumber(int number)
{
    // The built-in numbers are answered before the list is searched, so a page registered under
    // one of them is not found here. Among registered pages with equal numbers, the first one
    // registered wins.
    if (number == 1250)
        return &Cp1250();
    if (number == 1252)
        return &Cp1252();
    if (number == 28592)
        return &Iso8859_2();
    std::lock_guard lock(g_registryMutex);
    for (const TCodePage *p : Registry())
        if (p->Number() == number)
            return p;
    return nullptr;
}
