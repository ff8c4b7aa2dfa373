#pragma once
// CRC-32 (the zlib / ISO-HDLC variant) in running form.

#include <QtGlobal>

// Continues the CRC-32 `crc` over `length` bytes of `buffer`. Starting with 0
// gives the CRC of the data; feeding the result of one piece as the start of
// the next gives the CRC of the concatenation. A length of 0 (or less) returns
// `crc` unchanged.
quint32 UpdateCRC32(quint32 crc, const void *buffer, qint64 length);
