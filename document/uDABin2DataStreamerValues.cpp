// The stored encodings of the 27 data types, shared by the rows and the
// deltas of the binary table stream.

#include "uDABin2DataStreamerValues.h"

#include "RtlExceptions.h"

namespace {

// The variant type numbers the platform names in "Invalid variant type".
int VariantTypeNumber(Value::Kind k)
{
    switch (k) {
    case Value::Kind::Empty: return 0;
    case Value::Kind::Null: return 1;
    case Value::Kind::Int16: return 2;
    case Value::Kind::Int32: return 3;
    case Value::Kind::Single: return 4;
    case Value::Kind::Double: return 5;
    case Value::Kind::Currency: return 6;
    case Value::Kind::Date: return 7;
    case Value::Kind::String: return 8;
    case Value::Kind::Bool: return 11;
    case Value::Kind::Decimal: return 14;
    case Value::Kind::Int8: return 16;
    case Value::Kind::UInt8: return 17;
    case Value::Kind::UInt16: return 18;
    case Value::Kind::UInt32: return 19;
    case Value::Kind::Int64: return 20;
    case Value::Kind::UInt64: return 21;
    case Value::Kind::AnsiString: return 0x100;
    case Value::Kind::Bytes: return 0x2011;
    case Value::Kind::Array: return 0x200C;
    }
    // Reached only by a kind outside the cases above. Without a default label, compilers that
    // check enum switches can point out a kind added later.
    return 0;
}

// The integer to store for a signed type. A UInt64 keeps its bit pattern, so 2^64 - 1 becomes -1
// and has the same 8 bytes as an Int64.
int64_t IntOf(const Value &v)
{
    if (v.IsInteger())
        return v.kind() == Value::Kind::UInt64 ? int64_t(v.RawUInt()) : v.RawInt();
    return v.ToInt64();
}

uint64_t UIntOf(const Value &v)
{
    // The range test relies on the unsigned kinds standing next to each other in Value::Kind, from
    // UInt8 to UInt64. A signed value is converted modulo 2^64: -1 gives 2^64 - 1, which a datByte
    // field stores as 255.
    if (v.IsInteger())
        return v.kind() >= Value::Kind::UInt8 && v.kind() <= Value::Kind::UInt64 ? v.RawUInt() : uint64_t(v.RawInt());
    return v.ToUInt64();
}

double DoubleOf(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Double:
    case Value::Kind::Date: return v.RawDouble();
    case Value::Kind::Single: return double(v.RawSingle());
    default: return v.ToDouble();
    }
}

// Turns a decoded value into a Value. Integers arrive through Int as 64-bit numbers whatever their
// stored width, so Kind has to say which integer kind to build; UInt64 has its own method because
// values from 2^63 on do not fit an int64_t.
struct TValueSink {
    Value &Out;
    Value::Kind Kind;
    void Int(int64_t v)
    {
        Out = Kind >= Value::Kind::UInt8 && Kind <= Value::Kind::UInt64 ? Value::UInt(Kind, uint64_t(v))
                                                                         : Value::Int(Kind, v);
    }
    void UInt64(uint64_t v) { Out = Value::UInt(Value::Kind::UInt64, v); }
    void Double(double v) { Out = Value(v); }
    void Date(double v) { Out = Value::FromDate(v); }
    void Single(float v) { Out = Value(v); }
    void Currency(int64_t v) { Out = Value::FromCurrencyScaled(v); }
    void Bool(bool v) { Out = Value(v); }
    void String(QString &&v) { Out = Value(std::move(v)); }
    void Bytes(QByteArray &&v) { Out = Value::FromBytes(v); }
    void Decimal(const TDecimal16 &v) { Out = Value::FromDecimal(v); }
    void Empty() { Out = Value(); }
};

} // namespace

QByteArray BlobValueBytes(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Empty: return QByteArray();
    case Value::Kind::Bytes:
    case Value::Kind::AnsiString: return v.RawBytes();
    // Text becomes its UTF-16LE bytes without a terminator, on big-endian hosts too: "AB" gives 41
    // 00 42 00.
    case Value::Kind::String: {
        const QString &s = v.RawString();
        QByteArray b(s.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < s.size(); ++i)
            qToLittleEndian<uint16_t>(s[i].unicode(), b.data() + 2 * i);
        return b;
    }
    default: break;
    }
    // Null ends here as well, as "Invalid variant type (1) for Blob.", so callers have to sort out
    // nulls first.
    throw EConvertError(QStringLiteral("Invalid variant type (%1) for Blob.").arg(VariantTypeNumber(v.kind())));
}

// Appends one value in the form of the stored type, with no mark for null: the caller records
// nulls itself, as the row writer does in its bitmap. Raw accessors are used when the value
// already has the fitting kind, conversions otherwise.
void EncodeStreamValue(TBin2Writer &out, TDADataType type, const Value &v, const TCodePage &codePage)
{
    switch (type) {
    case datString:
    case datFixedChar:
    case datMemo:
        if (v.kind() == Value::Kind::String)
            out.Ansi(v.RawString(), codePage);
        else if (v.kind() == Value::Kind::AnsiString) {
            // Bytes of an AnsiString are written as they are, without passing through codePage.
            out.I32(int32_t(v.RawBytes().size()));
            out.Bytes(v.RawBytes().constData(), v.RawBytes().size());
        } else
            out.Ansi(v.ToString(), codePage);
        break;
    case datBlob: {
        if (v.kind() == Value::Kind::Bytes) {
            out.I32(int32_t(v.RawBytes().size()));
            out.Bytes(v.RawBytes().constData(), v.RawBytes().size());
        } else {
            const QByteArray b = BlobValueBytes(v);
            out.I32(int32_t(b.size()));
            out.Bytes(b.constData(), b.size());
        }
        break;
    }
    case datDateTime:
    case datFloat: out.F64(DoubleOf(v)); break;
    case datCurrency: out.I64(v.kind() == Value::Kind::Currency ? v.RawInt() : v.ToCurrencyScaled()); break;
    case datAutoInc:
    case datInteger: out.I32(int32_t(IntOf(v))); break;
    case datLargeInt:
    case datLargeAutoInc: out.I64(IntOf(v)); break;
    case datBoolean: out.Flag(v.ToBool()); break;
    case datWideString:
    case datWideMemo:
    case datXml:
    case datFixedWideChar:
        if (v.kind() == Value::Kind::String)
            out.Wide(v.RawString());
        else
            out.Wide(v.ToString());
        break;
    case datByte: out.U8(uint8_t(UIntOf(v))); break;
    // Goes through int8_t to keep the two's complement byte: -1 is stored as 0xFF.
    case datShortInt: out.U8(uint8_t(int8_t(IntOf(v)))); break;
    case datWord: out.Fixed<uint16_t>(uint16_t(UIntOf(v))); break;
    case datSmallInt: out.Fixed<int16_t>(int16_t(IntOf(v))); break;
    case datCardinal: out.Fixed<uint32_t>(uint32_t(UIntOf(v))); break;
    case datLargeUInt: out.Fixed<uint64_t>(UIntOf(v)); break;
    case datGuid: {
        const QString text = v.ToString();
        // 38 characters are 36 and the enclosing braces. Only the 36 inside are stored, without a
        // count because their length is fixed.
        if (text.size() != 38)
            throw EConvertError(QStringLiteral("Invalid GUID: %1").arg(text));
        const QByteArray chars = text.mid(1, 36).toLatin1();
        out.Bytes(chars.constData(), 36);
        break;
    }
    case datDecimal: {
        const TDecimal16 d =
            v.kind() == Value::Kind::Decimal ? v.RawDecimal() : ConvertToDataType(v, datDecimal).RawDecimal();
        // Always 16 bytes, written member by member, so that neither the struct's layout nor the
        // host's byte order affects the stream.
        out.Fixed<uint32_t>(d.Lo);
        out.Fixed<uint32_t>(d.Mid);
        out.Fixed<uint32_t>(d.Hi);
        out.Fixed<uint32_t>(d.Flags);
        break;
    }
    case datSingleFloat: out.F32(v.kind() == Value::Kind::Single ? v.RawSingle() : float(DoubleOf(v))); break;
    case datUnknown:
    // These types put nothing into the stream.
    case datCursor: break;
    }
}

// Runs the sink-based decoder with a sink that refers to the local v. The keyed row reader uses
// this form, as it needs whole values for its key look-up before it knows which row they belong
// to.
Value DecodeStreamValue(TBin2Cursor &in, TDADataType type, const TCodePage &codePage)
{
    Value v;
    DecodeStreamValue(in, type, codePage, TValueSink{v, ValueKindOfDataType(type)});
    return v;
}
