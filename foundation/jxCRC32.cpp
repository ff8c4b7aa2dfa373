#include "jxCRC32.h"

#include <array>

namespace {

constexpr std::array<quint32, 256> MakeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> CrcTable = MakeCrcTable();

} // namespace

quint32 UpdateCRC32(quint32 crc, const void *buffer, qint64 length)
{
    if (length <= 0 || buffer == nullptr)
        return crc;
    const auto *p = static_cast<const unsigned char *>(buffer);
    quint32 c = ~crc;
    for (qint64 i = 0; i < length; ++i)
        c = CrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}
