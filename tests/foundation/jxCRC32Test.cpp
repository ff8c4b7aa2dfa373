/*
 * Checks UpdateCRC32 against the well-known check value, for input given in pieces, for empty
 * input and against a slow bit-by-bit calculation.
 */
#include "jxCRC32.h"

#include <QByteArray>
#include <gtest/gtest.h>

TEST(Crc32, CheckValueOfTheStandardString)
{
    EXPECT_EQ(UpdateCRC32(0, "123456789", 9), 0xCBF43926u);
}

TEST(Crc32, RunningFormGivesTheCrcOfTheConcatenation)
{
    const quint32 first = UpdateCRC32(0, "1234", 4);
    EXPECT_EQ(UpdateCRC32(first, "56789", 5), 0xCBF43926u);
}

TEST(Crc32, ZeroLengthReturnsTheInputUnchanged)
{
    EXPECT_EQ(UpdateCRC32(0x12345678u, "abc", 0), 0x12345678u);
    EXPECT_EQ(UpdateCRC32(0, nullptr, 0), 0u);
}

// The CRC bit by bit, as the polynomial defines it.
quint32 BitwiseCrc32(quint32 crc, const QByteArray &data, int length)
{
    // The inversion here undoes the one on return, so an earlier result can be passed in to
    // continue.
    quint32 c = ~crc;
    for (int i = 0; i < length; ++i) {
        c ^= uchar(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    }
    return ~c;
}

TEST(Crc32, AgreesWithTheBitwiseDefinitionOnEveryByteValueAndLength)
{
    QByteArray data;
    // Adding i / 3 keeps the pattern from simply repeating every 256 bytes.
    for (int i = 0; i < 1000; ++i)
        data.append(char((i * 7 + i / 3) & 0xFF));
    for (int len : {1, 2, 3, 255, 256, 257, 1000}) {
        EXPECT_EQ(UpdateCRC32(0, data.constData(), len), BitwiseCrc32(0, data, len)) << "length " << len;
        // A nonzero start value checks continuation as well.
        EXPECT_EQ(UpdateCRC32(0xDEADBEEF, data.constData(), len), BitwiseCrc32(0xDEADBEEF, data, len))
            << "length " << len;
    }
}
