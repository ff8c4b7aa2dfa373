// Data types and the other enumerations of the table platform with their
// stream names, and the conversion of a value to a field's data type.

#include "uDATypes.h"

#include "RtlDateTime.h"
#include "RtlExceptions.h"
#include "RtlSysUtils.h"

#include <cmath>
#include <limits>

namespace {

// Indexed by the TDADataType number, so the order must follow the enumeration: entry 9 is
// "datMemo". A new type needs its name here and a higher DADataTypeCount together, because a list
// that is too short would end in null pointers.
const char *const kDataTypeNames[DADataTypeCount] = {
    "datUnknown",  "datString",  "datDateTime",     "datFloat",   "datCurrency",  "datAutoInc",
    "datInteger",  "datLargeInt", "datBoolean",     "datMemo",    "datBlob",      "datWideString",
    "datWideMemo", "datLargeAutoInc", "datByte",    "datShortInt", "datWord",     "datSmallInt",
    "datCardinal", "datLargeUInt", "datGuid",       "datXml",     "datDecimal",   "datSingleFloat",
    "datFixedChar", "datFixedWideChar", "datCursor",
};

const char *const kBlobTypeNames[DABlobTypeCount] = {
    "dabtUnknown", "dabtBlob", "dabtMemo", "dabtOraBlob", "dabtOraClob", "dabtGraphic", "dabtTypedBinary", "dabtTimestamp",
};

const char *const kAlignmentNames[AlignmentCount] = {"taLeftJustify", "taRightJustify", "taCenter"};

const char *const kParamTypeNames[DAParamTypeCount] = {"daptUnknown", "daptInput", "daptOutput", "daptInputOutput",
                                                       "daptResult"};

// Linear search whose index becomes the enumerator, which is why each name table must stand in
// enumeration order. N is deduced from the table, so one body serves all four. On an unknown name,
// out keeps the value it had.
template <typename E, int N>
bool FromName(const char *const (&names)[N], const QString &name, E &out)
{
    for (int i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i])) {
            out = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

// Being noreturn, it can end a branch of a function that returns a Value. The message names the
// kind of the source and the target type, not the value itself.
[[noreturn]] void ConvertFailed(const Value &v, TDADataType t)
{
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(QLatin1String(Value::KindName(v.kind())), DataTypeName(t)));
}

// Counterpart of ConvertFailed for invariant text: here the offending text itself goes into the
// message.
[[noreturn]] void InvariantFailed(const QString &text, TDADataType t)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(text, DataTypeName(t)));
}

// Narrows v to the given kind after a range check; src serves only the error message. For example
// 200 passes as UInt8 (0 to 255) but raises as Int8 (-128 to 127). A kind without a case comes
// back as Int64, unchecked.
Value IntOfKind(Value::Kind kind, int64_t v, const Value &src, TDADataType t)
{
    int64_t lo = 0, hi = 0;
    switch (kind) {
    case Value::Kind::Int8: lo = INT8_MIN; hi = INT8_MAX; break;
    case Value::Kind::Int16: lo = INT16_MIN; hi = INT16_MAX; break;
    case Value::Kind::Int32: lo = INT32_MIN; hi = INT32_MAX; break;
    case Value::Kind::UInt8: lo = 0; hi = UINT8_MAX; break;
    case Value::Kind::UInt16: lo = 0; hi = UINT16_MAX; break;
    case Value::Kind::UInt32: lo = 0; hi = UINT32_MAX; break;
    default: return Value::Int(Value::Kind::Int64, v);
    }
    if (v < lo || v > hi)
        ConvertFailed(src, t);
    // Relies on Value::Kind listing the signed kinds up to Int64 ahead of the unsigned ones. The
    // cast to uint64_t loses nothing, since the lower bound of the unsigned kinds is 0.
    return kind <= Value::Kind::Int64 ? Value::Int(kind, v) : Value::UInt(kind, uint64_t(v));
}

// Brings every source to text and lets TryStrToDecimal parse it. The separator argument matters
// only for text values: currency and float texts are produced here with a period, so those
// branches switch the separator to match.
Value DecimalFromValue(const Value &v, TDADataType t, QChar separator)
{
    if (v.kind() == Value::Kind::Decimal)
        return v;
    TDecimal16 d;
    QString text;
    if (v.kind() == Value::Kind::Currency) {
        text = CurrToStr(v.RawInt(), QChar(u'.'));
        separator = QChar(u'.');
    } else if (v.IsInteger()) {
        text = v.kind() == Value::Kind::UInt64 ? QString::number(v.RawUInt()) : QString::number(v.ToInt64());
    } else if (v.IsFloat()) {
        const double x = v.ToDouble();
        // Infinity and NaN have no decimal form, so they raise before any text is made.
        if (!std::isfinite(x))
            ConvertFailed(v, t);
        text = FloatToStr(x, QChar(u'.'));
        separator = QChar(u'.');
        if (text.contains(u'E')) {
            // scientific text: go through fixed notation with enough digits
            text = QString::number(x, 'f', 15);
            // Drops the padding zeros and then the period: "0.000000250000000" becomes
            // "0.00000025". Once the period is gone the loop stops, so the zeros of a whole number
            // such as "100" stay.
            while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
                text.chop(1);
        }
    } else if (v.IsText()) {
        text = v.ToString();
    } else {
        ConvertFailed(v, t);
    }
    if (!TryStrToDecimal(text, d, separator))
        ConvertFailed(v, t);
    return Value::FromDecimal(d);
}

} // namespace

// A number beyond the table gives its digits, so 40 yields "40" instead of reading past the array.
// DataTypeFromName does not accept such digits back.
QString DataTypeName(TDADataType t)
{
    return int(t) < DADataTypeCount ? QLatin1String(kDataTypeNames[t]) : QString::number(int(t));
}

bool DataTypeFromName(const QString &name, TDADataType &t)
{
    return FromName(kDataTypeNames, name, t);
}

QString BlobTypeName(TDABlobType t)
{
    return int(t) < DABlobTypeCount ? QLatin1String(kBlobTypeNames[t]) : QString::number(int(t));
}

bool BlobTypeFromName(const QString &name, TDABlobType &t)
{
    return FromName(kBlobTypeNames, name, t);
}

QString AlignmentName(TAlignment a)
{
    return int(a) < AlignmentCount ? QLatin1String(kAlignmentNames[a]) : QString::number(int(a));
}

bool AlignmentFromName(const QString &name, TAlignment &a)
{
    return FromName(kAlignmentNames, name, a);
}

QString ParamTypeName(TDAParamType t)
{
    return int(t) < DAParamTypeCount ? QLatin1String(kParamTypeNames[t]) : QString::number(int(t));
}

bool ParamTypeFromName(const QString &name, TDAParamType &t)
{
    return FromName(kParamTypeNames, name, t);
}

// Derived from the value kind, so a type newly mapped to String in ValueKindOfDataType joins this
// group by itself, while IsSizedStringType and IsIntegerType are lists to extend by hand.
bool IsStringType(TDADataType t)
{
    return ValueKindOfDataType(t) == Value::Kind::String;
}

bool IsSizedStringType(TDADataType t)
{
    return t == datString || t == datWideString || t == datFixedChar || t == datFixedWideChar;
}

bool IsIntegerType(TDADataType t)
{
    switch (t) {
    case datAutoInc:
    case datInteger:
    case datLargeInt:
    case datLargeAutoInc:
    case datByte:
    case datShortInt:
    case datWord:
    case datSmallInt:
    case datCardinal:
    case datLargeUInt: return true;
    default: return false;
    }
}

bool IsFloatType(TDADataType t)
{
    return t == datFloat || t == datSingleFloat;
}

bool IsNumericType(TDADataType t)
{
    return IsIntegerType(t) || IsFloatType(t) || t == datCurrency || t == datDecimal;
}

// Memo types are not included, because their values are strings rather than bytes.
bool IsBlobType(TDADataType t)
{
    return t == datBlob;
}

Value ConvertToDataType(const Value &v, TDADataType t)
{
    // Must precede the kind comparison: for datUnknown an Empty value would match the target kind
    // and come back as Empty instead of Null.
    if (v.IsEmptyOrNull())
        return Value::Null();
    const Value::Kind target = ValueKindOfDataType(t);
    // A value already of the target kind is returned without further checks, so limits such as a
    // string field's Size are not applied here.
    if (v.kind() == target)
        return v;
    if (v.IsArray())
        ConvertFailed(v, t);
    switch (target) {
    case Value::Kind::String:
        if (v.kind() == Value::Kind::Bytes)
            return Value(v.ToString());
        return Value(v.ToString());
    case Value::Kind::Bytes: return Value::FromBytes(v.ToBytes());
    case Value::Kind::Date: return Value::FromDate(v.ToDate());
    case Value::Kind::Double: {
        // Widening is exact: a Single 0.1 becomes about 0.10000000149, not the Double 0.1.
        if (v.kind() == Value::Kind::Single)
            return Value(double(v.RawSingle()));
        return Value(v.ToDouble());
    }
    case Value::Kind::Single: {
        const double d = v.ToDouble();
        // Only finite values are tested, so infinity and NaN carry over to Single. A finite 1e39
        // exceeds the float maximum of about 3.4e38 and raises, as the cast below would be
        // undefined for it.
        if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
            ConvertFailed(v, t);
        return Value(float(d));
    }
    case Value::Kind::Currency: return Value::FromCurrencyScaled(v.ToCurrencyScaled());
    // The comma applies to text sources only, so "12,5" is read as 12.5.
    case Value::Kind::Decimal: return DecimalFromValue(v, t, QChar(u','));
    case Value::Kind::Bool: return Value(v.ToBool());
    case Value::Kind::UInt64: return Value::UInt(Value::Kind::UInt64, v.ToUInt64());
    case Value::Kind::Int64: return Value::Int(Value::Kind::Int64, v.ToInt64());
    case Value::Kind::Int8:
    case Value::Kind::Int16:
    case Value::Kind::Int32:
    case Value::Kind::UInt8:
    case Value::Kind::UInt16:
    case Value::Kind::UInt32: {
        // IntOfKind works on int64_t, so a larger unsigned value is refused before the conversion.
        // None of the target kinds here could hold it anyway.
        if (v.kind() == Value::Kind::UInt64 && v.RawUInt() > uint64_t(INT64_MAX))
            ConvertFailed(v, t);
        return IntOfKind(target, v.ToInt64(), v, t);
    }
    // datUnknown and datCursor hold no data: the value is dropped without an error.
    case Value::Kind::Empty: return Value();
    default: ConvertFailed(v, t);
    }
}

namespace {

// Reads by fixed positions and accepts a date (10 characters), a time to the minute (16), to the
// second (19), or with a fraction (21 or more). Anything after that shape, such as a zone suffix,
// makes it fail. out is set only on success.
bool TryIsoDateTime(const QString &text, double &out)
{
    const QString s = text.trimmed();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    // The length test comes first because the index accesses after it need those characters to
    // exist.
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-')
        return false;
    bool ok1, ok2, ok3;
    y = s.mid(0, 4).toInt(&ok1);
    mo = s.mid(5, 2).toInt(&ok2);
    d = s.mid(8, 2).toInt(&ok3);
    if (!ok1 || !ok2 || !ok3)
        return false;
    if (s.size() > 10) {
        if ((s[10] != u'T' && s[10] != u' ') || s.size() < 16 || s[13] != u':')
            return false;
        h = s.mid(11, 2).toInt(&ok1);
        mi = s.mid(14, 2).toInt(&ok2);
        if (!ok1 || !ok2)
            return false;
        if (s.size() > 16) {
            if (s.size() < 19 || s[16] != u':')
                return false;
            sec = s.mid(17, 2).toInt(&ok1);
            if (!ok1)
                return false;
            if (s.size() > 19) {
                if (s[19] != u'.' || s.size() < 21)
                    return false;
                const QString frac = s.mid(20);
                for (QChar c : frac)
                    if (!c.isDigit())
                        return false;
                // Padding makes the fraction at least three digits: ".5" becomes "500", thus 500
                // ms. Further digits are cut, not rounded, so ".1239" gives 123 ms.
                ms = (frac + QStringLiteral("00")).left(3).toInt();
            }
        }
    }
    double date = 0, time = 0;
    if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, sec, ms, time))
        return false;
    // In a TDateTime the fraction is the time of day regardless of sign, so before day 0
    // (1899-12-30) it is subtracted: date -1 with time 0.25 is -1.25, which means 1899-12-29
    // 06:00.
    out = date >= 0 ? date + time : date - time;
    return true;
}

} // namespace

// Parses the text here and passes only typed values on to ConvertToDataType, which then does the
// range checks. Handing over the text itself would have it read under the Czech settings. Empty
// text gives an empty string for string types, not Null.
Value ConvertInvariantText(const QString &text, TDADataType t)
{
    const Value::Kind target = ValueKindOfDataType(t);
    switch (target) {
    case Value::Kind::String: return Value(text);
    case Value::Kind::Bytes: return Value::FromBytes(text.toUtf8());
    case Value::Kind::Empty: return Value();
    case Value::Kind::Bool: {
        const QString s = text.trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == u"1")
            return Value(true);
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || s == u"0")
            return Value(false);
        InvariantFailed(text, t);
    }
    case Value::Kind::Date: {
        double d;
        // ISO form is tried first, then a plain day number with a period: "36526.5" is noon on
        // 2000-01-01.
        if (TryIsoDateTime(text, d) || TryStrToFloat(text, d, QChar(u'.')))
            return Value::FromDate(d);
        InvariantFailed(text, t);
    }
    case Value::Kind::Double:
    case Value::Kind::Single: {
        double d;
        if (!TryStrToFloat(text, d, QChar(u'.')))
            InvariantFailed(text, t);
        return ConvertToDataType(Value(d), t);
    }
    case Value::Kind::Currency:
    case Value::Kind::Decimal: {
        TDecimal16 d;
        // The decimal parse comes first to keep the digits exact. Text it refuses gets a second
        // try as a float and then has only the precision of a double.
        if (!TryStrToDecimal(text, d, QChar(u'.'))) {
            double x;
            if (!TryStrToFloat(text, x, QChar(u'.')))
                InvariantFailed(text, t);
            return ConvertToDataType(Value(x), t);
        }
        if (target == Value::Kind::Decimal)
            return Value::FromDecimal(d);
        // Currency counts ten-thousandths, so the mantissa is scaled up to four decimals: 12.5
        // held as 125 with scale 1 becomes 125000. More than four decimals raise instead of being
        // rounded. With Hi zero the mantissa fits 64 bits, so the 128-bit product cannot overflow.
        if (d.Scale() <= 4 && d.Hi == 0) {
            unsigned __int128 m = (static_cast<unsigned __int128>(d.Mid) << 32) | d.Lo;
            for (int i = d.Scale(); i < 4; ++i)
                m *= 10;
            // Checking the magnitude before the cast keeps both the cast and the negation within
            // int64_t.
            if (m <= static_cast<unsigned __int128>(INT64_MAX))
                return Value::FromCurrencyScaled(d.Negative() ? -int64_t(m) : int64_t(m));
        }
        InvariantFailed(text, t);
    }
    default: {
        // integer kinds: whole numbers only
        const QString s = text.trimmed();
        // Parsed on its own because the upper half of the unsigned range does not fit the signed
        // parse below.
        if (target == Value::Kind::UInt64) {
            bool ok = false;
            const qulonglong u = s.toULongLong(&ok, 10);
            if (!ok)
                InvariantFailed(text, t);
            return Value::UInt(Value::Kind::UInt64, u);
        }
        bool ok = false;
        const qlonglong i = s.toLongLong(&ok, 10);
        if (!ok)
            InvariantFailed(text, t);
        // The range check for narrower kinds happens in there: "300" parses fine but raises for
        // datByte.
        return ConvertToDataType(Value(static_cast<long long>(i)), t);
    }
    }
}

bool DASameValue(const Value &a, const Value &b)
{
    const bool na = a.IsNull(), nb = b.IsNull();
    if (na || nb)
        return na && nb;
    // Dates count as floats here, so a Date equals a Double holding the same day number.
    const bool fa = a.IsFloat() || a.kind() == Value::Kind::Date;
    const bool fb = b.IsFloat() || b.kind() == Value::Kind::Date;
    if (fa && fb) {
        // A Single is widened from its own storage, so Single 0.1 and Double 0.1 are different
        // values.
        const double x = a.kind() == Value::Kind::Single ? double(a.RawSingle()) : a.RawDouble();
        const double y = b.kind() == Value::Kind::Single ? double(b.RawSingle()) : b.RawDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    // Decimals of equal amount but different scale, such as 1.0 and 1.00, count as different.
    if (a.kind() == Value::Kind::Decimal && b.kind() == Value::Kind::Decimal)
        return a.RawDecimal() == b.RawDecimal();
    // Text never equals a non-text value, so "1" and 1 differ. Two text values of different kinds
    // still go on to Equals.
    if (a.kind() != b.kind() && (a.IsText() || b.IsText()) && !(a.IsText() && b.IsText()))
        return false;
    return a.Equals(b);
}
