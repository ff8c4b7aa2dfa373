#include "jxCRC32.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <zlib.h>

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

TEST(Crc32, AgreesWithZlibOnEveryByteValueAndLength)
{
    QByteArray data;
    for (int i = 0; i < 1000; ++i)
        data.append(char((i * 7 + i / 3) & 0xFF));
    for (int len : {1, 2, 3, 255, 256, 257, 1000}) {
        const auto *p = reinterpret_cast<const Bytef *>(data.constData());
        EXPECT_EQ(UpdateCRC32(0, data.constData(), len), quint32(crc32(0, p, uInt(len)))) << "length " << len;
        EXPECT_EQ(UpdateCRC32(0xDEADBEEF, data.constData(), len), quint32(crc32(0xDEADBEEF, p, uInt(len))))
            << "length " << len;
    }
}
