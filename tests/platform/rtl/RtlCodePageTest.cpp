#include "RtlCodePage.h"

#include <gtest/gtest.h>

TEST(RtlCodePage, CzechPangramEncodesToKnownBytes)
{
    const QString text = QStringLiteral(u"Příliš žluťoučký kůň");
    const QByteArray expected = QByteArray::fromHex("50f8ed6c699a209e6c759d6f75e86bfd206bf9f2");
    EXPECT_EQ(TCodePage::Cp1250().Encode(text), expected);
    EXPECT_EQ(TCodePage::Cp1250().Decode(expected), text);
}

TEST(RtlCodePage, CharactersOutsideBecomeQuestionMarks)
{
    EXPECT_EQ(TCodePage::Cp1250().Encode(QStringLiteral(u"€Ж")), QByteArray::fromHex("803f"));
    // A character outside the basic plane is one character: one '?'.
    EXPECT_EQ(TCodePage::Cp1250().Encode(QStringLiteral(u"a😀b")), QByteArray("a?b"));
    // A lone surrogate is a character of its own.
    const QChar lone[] = {QChar(0xD800), QChar(u'x')};
    EXPECT_EQ(TCodePage::Cp1250().Encode(QString(lone, 2)), QByteArray("?x"));
}

TEST(RtlCodePage, EveryByteRoundTrips)
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = TCodePage::Cp1250().Decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(TCodePage::Cp1250().Encode(text), all);
    // The unassigned bytes read as the code point of the same number.
    for (int b : {0x81, 0x83, 0x88, 0x90, 0x98})
        EXPECT_EQ(text[b].unicode(), b) << b;
    EXPECT_EQ(text[0x80].unicode(), 0x20AC);
    EXPECT_EQ(text[0xA0].unicode(), 0x00A0);
}

TEST(RtlCodePage, LookupByNumber)
{
    EXPECT_EQ(TCodePage::ByNumber(1250), &TCodePage::Cp1250());
    EXPECT_EQ(TCodePage::ByNumber(12345), nullptr);
}
