#pragma once
// The value encodings of the 27 data types, shared by rows and deltas.
//
//   string, fixed char, memo   Int32 byte count + single-byte text
//   blob                       Int32 byte count + bytes
//   date-time, float           8-byte double (the raw day count for date-times)
//   currency                   Int64, the amount times 10 000
//   auto-inc, integer          Int32
//   large int, large auto-inc  Int64
//   Boolean                    one byte, 0xFF / 0x00 (any non-zero reads true)
//   wide string, wide memo,
//   XML, fixed wide char       Int32 byte count (even) + UTF-16LE
//   byte / short int           1 byte unsigned / signed
//   word / small int           2 bytes unsigned / signed
//   cardinal, large uint       4 / 8 bytes unsigned
//   GUID                       the 36 characters between the braces
//   decimal                    lo, mid, hi, flags (scale in bits 16-23, sign in bit 31)
//   single float               4-byte float
//   unknown, cursor            nothing

#include "uDABin2DataStreamerIO.h"
#include "uDATypes.h"

#include "RtlCodePage.h"
#include "Value.h"

// A blob value as bytes: a byte array or single-byte text as its bytes, UTF-16
// text as its UTF-16LE bytes, Empty as no bytes; any other kind raises
// EConvertError "Invalid variant type (%d) for Blob.".
QByteArray BlobValueBytes(const Value &v);

// Writes a non-null value of the data type. A GUID whose text is not 38
// characters long raises EConvertError "Invalid GUID: %s".
void EncodeStreamValue(TBin2Writer &out, TDADataType type, const Value &v, const TCodePage &codePage);

// Reads one value of the data type and hands it to the sink (Int, UInt64,
// Double, Date, Single, Currency, Bool, String, Bytes, Decimal, Empty).
template <typename Sink>
void DecodeStreamValue(TBin2Cursor &in, TDADataType type, const TCodePage &codePage, Sink &&sink)
{
    switch (type) {
    case datString:
    case datFixedChar:
    case datMemo: {
        int32_t n;
        const char *p = in.Counted(n);
        if constexpr (requires { sink.SingleByteText(p, n, codePage); })
            sink.SingleByteText(p, n, codePage); // a sink that decodes for itself
        else
            sink.String(codePage.Decode(p, n));
        break;
    }
    case datBlob: {
        int32_t n;
        const char *p = in.Counted(n);
        sink.Bytes(QByteArray(p, n));
        break;
    }
    case datDateTime: sink.Date(in.F64()); break;
    case datFloat: sink.Double(in.F64()); break;
    case datCurrency: sink.Currency(in.I64()); break;
    case datAutoInc:
    case datInteger: sink.Int(in.I32()); break;
    case datLargeInt:
    case datLargeAutoInc: sink.Int(in.I64()); break;
    case datBoolean: sink.Bool(in.U8() != 0); break;
    case datWideString:
    case datWideMemo:
    case datXml:
    case datFixedWideChar: {
        const qint64 at = in.Pos();
        int32_t n;
        const char *p = in.Counted(n);
        if (n & 1)
            RaiseCorruptStream(at);
        QString s(n / 2, Qt::Uninitialized);
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(s.data(), p, size_t(n));
        } else {
            for (int32_t i = 0; i < n / 2; ++i)
                s[i] = QChar(qFromLittleEndian<uint16_t>(p + 2 * i));
        }
        sink.String(std::move(s));
        break;
    }
    case datByte: sink.Int(in.U8()); break;
    case datShortInt: sink.Int(int8_t(in.U8())); break;
    case datWord: sink.Int(in.Fixed<uint16_t>()); break;
    case datSmallInt: sink.Int(in.Fixed<int16_t>()); break;
    case datCardinal: sink.Int(in.Fixed<uint32_t>()); break;
    case datLargeUInt: sink.UInt64(in.Fixed<uint64_t>()); break;
    case datGuid: {
        const char *p = in.Take(36);
        QString s(38, Qt::Uninitialized);
        QChar *d = s.data();
        d[0] = u'{';
        for (int i = 0; i < 36; ++i)
            d[i + 1] = QChar(uchar(p[i]));
        d[37] = u'}';
        sink.String(std::move(s));
        break;
    }
    case datDecimal: {
        TDecimal16 dec;
        dec.Lo = in.Fixed<uint32_t>();
        dec.Mid = in.Fixed<uint32_t>();
        dec.Hi = in.Fixed<uint32_t>();
        dec.Flags = in.Fixed<uint32_t>();
        sink.Decimal(dec);
        break;
    }
    case datSingleFloat: sink.Single(in.F32()); break;
    case datUnknown:
    case datCursor: sink.Empty(); break;
    }
}

// One value as a Value of the data type's kind.
Value DecodeStreamValue(TBin2Cursor &in, TDADataType type, const TCodePage &codePage);
