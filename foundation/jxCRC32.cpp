// CRC-32 of the settings file component and the compressed container,
// computed by zlib (the same polynomial, start and final inversion).

#include "jxCRC32.h"

#include <zlib.h>

quint32 UpdateCRC32(quint32 crc, const void *buffer, qint64 length)
{
    if (length <= 0 || buffer == nullptr)
        return crc;
    return quint32(crc32_z(uLong(crc), static_cast<const Bytef *>(buffer), z_size_t(length)));
}
