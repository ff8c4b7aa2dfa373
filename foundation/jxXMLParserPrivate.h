#pragma once
// Helpers shared by the files of the XML module; not for other modules.

#include <QByteArray>
#include <QStringView>

namespace jxXMLPrivate {

inline char16_t AsciiLower(char16_t c) noexcept
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Equal texts when ASCII letters are compared without case (element names).
inline bool SameNameAscii(QStringView a, QStringView b) noexcept
{
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    if (pa == pb)
        return true;
    for (qsizetype i = 0; i < n; ++i)
        if (pa[i] != pb[i] && AsciiLower(pa[i]) != AsciiLower(pb[i]))
            return false;
    return true;
}

inline bool IsXmlSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace jxXMLPrivate
