/*
 * Checks the Windows-1252 and ISO 8859-2 code pages byte by byte and as whole strings, in both
 * directions, and that looking a page up by its number gives back the same object.
 */
#include "RtlCodePage.h"

#include <gtest/gtest.h>

TEST(RtlCodePage, WesternAndCentralEuropeanTables)
{
    struct Case {
        const TCodePage *Page;
        unsigned char Byte;
        char16_t Char;
    };
    const TCodePage *cp1252 = &TCodePage::Cp1252();
    const TCodePage *iso = &TCodePage::Iso8859_2();
    const Case cases[] = {
        {cp1252, 0x80, u'€'}, {cp1252, 0x8A, u'Š'},    {cp1252, 0x9F, u'Ÿ'}, {cp1252, 0x81, 0x0081},
        {cp1252, 0x9D, 0x009D}, {cp1252, 0xE8, u'è'},  {cp1252, 0xFF, u'ÿ'},
        {iso, 0x80, 0x0080},    {iso, 0xA9, u'Š'},     {iso, 0xB9, u'š'},    {iso, 0xE8, u'č'},
        {iso, 0xF8, u'ř'},      {iso, 0xFF, 0x02D9},   {iso, 0xA4, u'¤'},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.Page->DecodeByte(c.Byte).unicode(), c.Char) << c.Page->Number() << " " << int(c.Byte);
        EXPECT_EQ(static_cast<unsigned char>(c.Page->EncodeChar(c.Char)), c.Byte) << c.Page->Number();
    }
    for (const TCodePage *page : {cp1252, iso}) {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        EXPECT_EQ(page->Encode(page->Decode(all)), all) << page->Number();
        // '€' is byte 0x80 in cp1252 but has no place in iso, and 'Ж' is in neither, so each
        // character without a byte becomes one '?'.
        EXPECT_EQ(page->Encode(u"€Ж"), page == iso ? QByteArray("??") : QByteArray("\x80?"));
        EXPECT_EQ(TCodePage::ByNumber(page->Number()), page);
    }
}
