// Value, the project-wide variant: construction, conversions between kinds,
// arrays, and the equality that tells Empty from Null.

#include "Value.h"

#include "RtlCodePage.h"
#include "RtlDateTime.h"
#include "RtlExceptions.h"
#include "RtlSysUtils.h"

#include <cmath>
#include <cstring>
#include <limits>

static_assert(sizeof(Value) <= 32, "Value should stay small");

namespace {

// The range test relies on the integer kinds standing together in the enum, from Int8 to UInt64
// with the unsigned ones last. A kind inserted among them would count as an integer.
bool IsIntKind(Value::Kind k)
{
    return k >= Value::Kind::Int8 && k <= Value::Kind::UInt64;
}

bool IsUnsignedKind(Value::Kind k)
{
    return k >= Value::Kind::UInt8 && k <= Value::Kind::UInt64;
}

} // namespace

// Cuts v to the width of the kind and stores it widened again, so 300 as Int8 is kept as 44.
// Unsigned kinds go to UInt, which handles them directly, and a kind that is no integer becomes
// Int64.
Value Value::Int(Kind kind, int64_t v)
{
    Value r;
    r.m_kind = kind;
    switch (kind) {
    case Kind::Int8: r.m_u.i = int8_t(v); break;
    case Kind::Int16: r.m_u.i = int16_t(v); break;
    case Kind::Int32: r.m_u.i = int32_t(v); break;
    case Kind::Int64: r.m_u.i = v; break;
    default:
        if (IsUnsignedKind(kind))
            return UInt(kind, uint64_t(v));
        // Replaces the kind set above. A kind such as String left here would label a slot in which
        // no QString was ever built.
        r.m_kind = Kind::Int64;
        r.m_u.i = v;
    }
    return r;
}

// The unsigned twin of Int: -1 handed over by Int for UInt8 arrives as the largest uint64_t and is
// cut to 255.
Value Value::UInt(Kind kind, uint64_t v)
{
    Value r;
    r.m_kind = kind;
    switch (kind) {
    case Kind::UInt8: r.m_u.u = uint8_t(v); break;
    case Kind::UInt16: r.m_u.u = uint16_t(v); break;
    case Kind::UInt32: r.m_u.u = uint32_t(v); break;
    case Kind::UInt64: r.m_u.u = v; break;
    default:
        if (IsIntKind(kind))
            return Int(kind, int64_t(v));
        r.m_kind = Kind::UInt64;
        r.m_u.u = v;
    }
    return r;
}

Value Value::FromCurrency(double amount)
{
    // Up to this limit the amount times 10000 still fits in int64_t, which ends at
    // 9223372036854775807.
    if (!std::isfinite(amount) || std::fabs(amount) >= 922337203685477.0)
        throw EConvertError(QStringLiteral("Invalid floating point operation"));
    // llround takes halves away from zero, so a scaled 12.5 becomes 13, where RoundHalfEven would
    // give 12.
    return FromCurrencyScaled(std::llround(amount * 10000.0));
}

Value Value::FromAnsi(const QByteArray &bytes)
{
    Value r;
    r.m_kind = Kind::AnsiString;
    // Placement new is required because no QByteArray lives in the union yet; a plain assignment
    // would act on an object that does not exist.
    new (&r.m_u.a) QByteArray(bytes);
    return r;
}

// Uses the same union member as FromAnsi; only the kind tells raw bytes from text.
Value Value::FromBytes(const QByteArray &bytes)
{
    Value r;
    r.m_kind = Kind::Bytes;
    new (&r.m_u.a) QByteArray(bytes);
    return r;
}

// The items go into one shared, constant array, so copies of the value point to it instead of
// duplicating it. elementKind is recorded as given and not checked against the items.
Value Value::FromArray(int lowBound, std::vector<Value> items, Kind elementKind)
{
    auto arr = std::make_shared<ValueArray>();
    arr->LowBound = lowBound;
    arr->ElementKind = elementKind;
    arr->Items = std::move(items);
    Value r;
    r.m_kind = Kind::Array;
    new (&r.m_u.arr) std::shared_ptr<const ValueArray>(std::move(arr));
    return r;
}

// The shared kinds but String, which the copy constructor copies itself.
void Value::CopyShared(const Value &other)
{
    // Switches on this object's own kind, so m_kind must already match other's and the slot must
    // hold no live object. Anything but AnsiString and Bytes is taken for an array.
    switch (m_kind) {
    case Kind::AnsiString:
    case Kind::Bytes: new (&m_u.a) QByteArray(other.m_u.a); break;
    default: new (&m_u.arr) std::shared_ptr<const ValueArray>(other.m_u.arr); break;
    }
}

// Needs the same preparation as CopyShared. The member in other is moved from but stays
// constructed, so it still has to be destroyed.
void Value::MoveShared(Value &&other) noexcept
{
    switch (m_kind) {
    case Kind::String: new (&m_u.s) QString(std::move(other.m_u.s)); break;
    case Kind::AnsiString:
    case Kind::Bytes: new (&m_u.a) QByteArray(std::move(other.m_u.a)); break;
    default: new (&m_u.arr) std::shared_ptr<const ValueArray>(std::move(other.m_u.arr)); break;
    }
}

Value &Value::AssignShared(const Value &other)
{
    if (this != &other) {
        // The copy is made before the old content goes. The source may be an element of this
        // value's own array, which would otherwise vanish together with the array while being
        // read.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Ends the member's life but leaves m_kind as it was. The caller must set a new kind or be done
// with the object, or a second release would destroy the member twice.
void Value::ReleaseShared() noexcept
{
    switch (m_kind) {
    case Kind::String: m_u.s.~QString(); break;
    case Kind::AnsiString:
    case Kind::Bytes: m_u.a.~QByteArray(); break;
    default: m_u.arr.~shared_ptr(); break;
    }
}

bool Value::IsOrdinal() const noexcept
{
    return m_kind == Kind::Bool || IsIntKind(m_kind);
}

bool Value::IsInteger() const noexcept
{
    return IsIntKind(m_kind);
}

// Bool and Date are left out, so callers that also take dates test for that kind themselves.
bool Value::IsNumeric() const noexcept
{
    return IsIntKind(m_kind) || IsFloat() || m_kind == Kind::Currency || m_kind == Kind::Decimal;
}

const char *Value::KindName(Kind kind) noexcept
{
    switch (kind) {
    case Kind::Empty: return "Empty";
    case Kind::Null: return "Null";
    case Kind::Bool: return "Boolean";
    case Kind::Int8: return "ShortInt";
    case Kind::Int16: return "SmallInt";
    case Kind::Int32: return "Integer";
    case Kind::Int64: return "Int64";
    case Kind::UInt8: return "Byte";
    case Kind::UInt16: return "Word";
    case Kind::UInt32: return "LongWord";
    case Kind::UInt64: return "UInt64";
    case Kind::Single: return "Single";
    case Kind::Double: return "Double";
    case Kind::Currency: return "Currency";
    case Kind::Date: return "Date";
    case Kind::String: return "UnicodeString";
    case Kind::AnsiString: return "String";
    case Kind::Bytes: return "Array Byte";
    case Kind::Array: return "Array Variant";
    case Kind::Decimal: return "Decimal";
    }
    return "Unknown";
}

// Always throws. The conversions rely on this, as their failing branches end here without a return
// value.
void Value::CastError(const char *target) const
{
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(QLatin1String(KindName(m_kind)), QLatin1String(target)));
}

namespace {

// The caller must have made sure that v is text, because every kind but AnsiString is read as a
// QString.
QString TextOf(const Value &v)
{
    return v.kind() == Value::Kind::AnsiString ? AnsiToString(v.RawBytes()) : v.RawString();
}

} // namespace

// Null, Bytes and Array have no truth value and raise. Text may be True or False in any case, or a
// number, so "0" is false and "2" is true.
bool Value::ToBool() const
{
    switch (m_kind) {
    case Kind::Empty: return false;
    case Kind::Bool: return m_u.b;
    case Kind::Single: return m_u.f != 0;
    case Kind::Double:
    case Kind::Date: return m_u.d != 0;
    case Kind::Currency: return m_u.i != 0;
    // Only the magnitude counts, so a zero is false whatever its sign or scale.
    case Kind::Decimal: return (m_u.dec.Lo | m_u.dec.Mid | m_u.dec.Hi) != 0;
    case Kind::String:
    case Kind::AnsiString: {
        const QString t = TextOf(*this).trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        double d;
        if (TryStrToFloat(t, d))
            return d != 0;
        CastError("Boolean");
    }
    default:
        if (IsIntKind(m_kind))
            return m_u.i != 0;
        CastError("Boolean");
    }
}

// Fractions round half to even, so 2.5 gives 2 and 3.5 gives 4. True reads as -1.
int64_t Value::ToInt64() const
{
    switch (m_kind) {
    case Kind::Empty: return 0;
    case Kind::Bool: return m_u.b ? -1 : 0;
    case Kind::Single:
    case Kind::Double:
    case Kind::Date: {
        const double d = m_kind == Kind::Single ? double(m_u.f) : m_u.d;
        // Checked ahead of RoundHalfEven so that the error names the two types and not a floating
        // point operation.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            CastError("Int64");
        return RoundHalfEven(d);
    }
    case Kind::Currency: return RoundHalfEven(double(m_u.i) / 10000.0);
    case Kind::Decimal: {
        const double d = DecimalToDouble(m_u.dec);
        if (d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            CastError("Int64");
        return RoundHalfEven(d);
    }
    case Kind::String:
    case Kind::AnsiString: {
        const QString t = TextOf(*this);
        int64_t v;
        // Integer text is tried first because a double would lose digits: 9007199254740993 would
        // come back as 9007199254740992. This step also admits the "$" and "0x" forms, which the
        // float parser rejects.
        if (TryStrToInt64(t, v))
            return v;
        double d;
        if (TryStrToFloat(t, d) && d < 9223372036854775808.0 && d >= -9223372036854775808.0)
            return RoundHalfEven(d);
        CastError("Int64");
    }
    case Kind::UInt64:
        if (m_u.u > uint64_t(std::numeric_limits<int64_t>::max()))
            CastError("Int64");
        return int64_t(m_u.u);
    default:
        if (IsIntKind(m_kind))
            return IsUnsignedKind(m_kind) ? int64_t(m_u.u) : m_u.i;
        CastError("Int64");
    }
}

int32_t Value::ToInt32() const
{
    // Rounding comes before the range check, so 2147483647.4 still fits.
    const int64_t v = ToInt64();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        CastError("Integer");
    return int32_t(v);
}

uint64_t Value::ToUInt64() const
{
    // Taken directly, since ToInt64 refuses the upper half of the unsigned range.
    if (m_kind == Kind::UInt64)
        return m_u.u;
    const int64_t v = ToInt64();
    if (v < 0)
        CastError("UInt64");
    return uint64_t(v);
}

double Value::ToDouble() const
{
    switch (m_kind) {
    case Kind::Empty: return 0;
    case Kind::Bool: return m_u.b ? -1 : 0;
    case Kind::Single: return m_u.f;
    case Kind::Double:
    case Kind::Date: return m_u.d;
    case Kind::Currency: return double(m_u.i) / 10000.0;
    case Kind::Decimal: return DecimalToDouble(m_u.dec);
    case Kind::String:
    case Kind::AnsiString: {
        double d;
        if (TryStrToFloat(TextOf(*this), d))
            return d;
        CastError("Double");
    }
    default:
        // Must precede the test below, because IsIntKind is true for unsigned kinds as well and
        // would read the wrong union member.
        if (IsUnsignedKind(m_kind))
            return double(m_u.u);
        if (IsIntKind(m_kind))
            return double(m_u.i);
        CastError("Double");
    }
}

int64_t Value::ToCurrencyScaled() const
{
    if (m_kind == Kind::Currency)
        return m_u.i;
    if (IsIntKind(m_kind)) {
        const int64_t v = ToInt64();
        // Keeps the multiplication from overflowing: the largest whole amount is 922337203685477.
        // Integers take this path to stay exact instead of passing through a double.
        if (v > std::numeric_limits<int64_t>::max() / 10000 || v < std::numeric_limits<int64_t>::min() / 10000)
            CastError("Currency");
        return v * 10000;
    }
    const double d = ToDouble();
    if (!std::isfinite(d) || std::fabs(d) >= 922337203685477.0)
        CastError("Currency");
    return std::llround(d * 10000.0);
}

double Value::ToDate() const
{
    if (m_kind == Kind::String || m_kind == Kind::AnsiString) {
        // Czech date text: d.M.yyyy [h:mm[:ss]]
        const QString t = TextOf(*this).trimmed();
        // Skipping empty parts allows several blanks between date and time, but blanks inside the
        // date make too many parts or too few fields and fail.
        const QStringList parts = t.split(u' ', Qt::SkipEmptyParts);
        if (!parts.isEmpty() && parts.size() <= 2) {
            const QStringList d = parts[0].split(FormatSettings().DateSeparator);
            TDateTime date = 0, time = 0;
            bool ok = d.size() == 3;
            int y = 0, m = 0, day = 0;
            // The size test in ok guards the indexing. The text gives day, month, year, while
            // TryEncodeDate takes the year first. A plain number as text, such as "45000", has one
            // field and is no date.
            if (ok)
                ok = TryStrToInt(d[0], day) && TryStrToInt(d[1], m) && TryStrToInt(d[2], y) &&
                     TryEncodeDate(y, m, day, date);
            if (ok && parts.size() == 2) {
                const QStringList tm = parts[1].split(FormatSettings().TimeSeparator);
                int h = 0, mi = 0, s = 0;
                // The size is tested before the fields are read, and the third one is read only
                // when seconds are given.
                ok = (tm.size() == 2 || tm.size() == 3) && TryStrToInt(tm[0], h) && TryStrToInt(tm[1], mi) &&
                     (tm.size() == 2 || TryStrToInt(tm[2], s)) && TryEncodeTime(h, mi, s, 0, time);
            }
            // In a date before day zero the fraction still counts forward as time of day, so it is
            // subtracted: day -1 at 6:00 is -1.25, not -0.75.
            if (ok)
                return date >= 0 ? date + time : date - time;
        }
        CastError("Date");
    }
    // Numbers pass as day counts and Empty as day zero; Bool and Null raise.
    if (m_kind == Kind::Empty || IsNumeric() || m_kind == Kind::Date)
        return ToDouble();
    CastError("Date");
}

// Null and Array raise here. Numbers use the separators of the current format settings.
QString Value::ToString() const
{
    switch (m_kind) {
    case Kind::Empty: return QString();
    case Kind::Bool: return m_u.b ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Single: return FloatToStr(double(m_u.f));
    case Kind::Double: return FloatToStr(m_u.d);
    case Kind::Currency: return CurrToStr(m_u.i);
    case Kind::Decimal: return DecimalToStr(m_u.dec);
    case Kind::Date: return DateTimeToStr(m_u.d);
    case Kind::String: return m_u.s;
    case Kind::AnsiString: return AnsiToString(m_u.a);
    case Kind::Bytes: return AnsiToString(m_u.a);
    default:
        if (IsUnsignedKind(m_kind))
            return QString::number(m_u.u);
        if (IsIntKind(m_kind))
            return QString::number(m_u.i);
        CastError("UnicodeString");
    }
}

// Text held as AnsiString and raw bytes come back unchanged, while a Unicode string goes through
// StringToAnsi.
QByteArray Value::ToBytes() const
{
    switch (m_kind) {
    case Kind::Empty: return QByteArray();
    case Kind::AnsiString:
    case Kind::Bytes: return m_u.a;
    case Kind::String: return StringToAnsi(m_u.s);
    case Kind::Array: {
        QByteArray out;
        out.reserve(qsizetype(m_u.arr->Items.size()));
        for (const Value &v : m_u.arr->Items) {
            // Elements must be integers from 0 to 255. Text or Bool elements raise even if they
            // could be converted.
            if (!v.IsInteger())
                CastError("Array Byte");
            const int64_t b = v.ToInt64();
            if (b < 0 || b > 255)
                CastError("Array Byte");
            out.append(char(b));
        }
        return out;
    }
    default: CastError("Array Byte");
    }
}

// ArrayItems counts from zero, so an index under this bound needs the bound subtracted: with a low
// bound of 1, index 3 is item 2.
int Value::ArrayLowBound() const
{
    if (m_kind != Kind::Array)
        CastError("Array");
    return m_u.arr->LowBound;
}

Value::Kind Value::ArrayElementKind() const
{
    if (m_kind != Kind::Array)
        CastError("Array");
    return m_u.arr->ElementKind;
}

// The reference points into the shared array and is valid only while some value still holds that
// array.
const std::vector<Value> &Value::ArrayItems() const
{
    if (m_kind != Kind::Array)
        CastError("Array");
    return m_u.arr->Items;
}

namespace {

enum class NumClass { Signed, Unsigned, Floating };

// Whatever is neither floating nor unsigned counts as signed, so callers pass only numbers and
// dates.
NumClass ClassOf(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Single:
    case Value::Kind::Double:
    case Value::Kind::Currency:
    case Value::Kind::Decimal:
    case Value::Kind::Date: return NumClass::Floating;
    default: return IsUnsignedKind(v.kind()) ? NumClass::Unsigned : NumClass::Signed;
    }
}

// Both numeric (integers, floats, currency, date).
bool NumbersEqual(const Value &a, const Value &b)
{
    const NumClass ca = ClassOf(a), cb = ClassOf(b);
    if (ca == NumClass::Floating || cb == NumClass::Floating) {
        // Currency against currency compares exactly.
        if (a.kind() == Value::Kind::Currency && b.kind() == Value::Kind::Currency)
            return a.RawInt() == b.RawInt();
        return a.ToDouble() == b.ToDouble();
    }
    if (ca == NumClass::Unsigned && cb == NumClass::Unsigned)
        return a.RawUInt() == b.RawUInt();
    if (ca == NumClass::Signed && cb == NumClass::Signed)
        return a.RawInt() == b.RawInt();
    // One side is signed and the other unsigned. Without the sign test, -1 would turn into the
    // largest uint64_t on the cast and equal it.
    const Value &s = ca == NumClass::Signed ? a : b;
    const Value &u = ca == NumClass::Signed ? b : a;
    return s.RawInt() >= 0 && uint64_t(s.RawInt()) == u.RawUInt();
}

bool IsNumberLike(const Value &v)
{
    return v.IsNumeric() || v.kind() == Value::Kind::Date;
}

// A text against a number: equal when the text converts to that number.
bool TextEqualsNumber(const Value &text, const Value &number)
{
    const QString t = TextOf(text);
    // Against an integer, "$10" equals 16 and large values compare without loss. Other text falls
    // through to the float comparison, so "16,0" equals 16 under a comma separator.
    if (number.IsInteger()) {
        int64_t i;
        if (TryStrToInt64(t, i))
            return NumbersEqual(Value(static_cast<long long>(i)), number);
    }
    double d;
    if (!TryStrToFloat(t, d))
        return false;
    return d == number.ToDouble();
}

} // namespace

// The order of the tests matters, as each block settles its kinds before the next one runs. The
// relation is not transitive: Empty equals both empty text and 0, yet empty text does not equal 0.
bool Value::Equals(const Value &other) const noexcept
{
    const Value &a = *this;
    const Value &b = other;
    const Kind ka = a.m_kind, kb = b.m_kind;
    if (ka == Kind::Null || kb == Kind::Null)
        return ka == kb;
    if (ka == Kind::Empty || kb == Kind::Empty) {
        // If both are Empty, o is b and the first case answers true.
        const Value &o = ka == Kind::Empty ? b : a;
        switch (o.m_kind) {
        case Kind::Empty: return true;
        case Kind::String: return o.m_u.s.isEmpty();
        case Kind::AnsiString: return o.m_u.a.isEmpty();
        case Kind::Bool: return false;
        default:
            if (IsNumberLike(o))
                return o.ToDouble() == 0;
            return false;
        }
    }
    // A Bool equals only a Bool, so True differs from -1 although it converts to that.
    if (ka == Kind::Bool || kb == Kind::Bool)
        return ka == kb && a.m_u.b == b.m_u.b;
    if (ka == Kind::Array || kb == Kind::Array || ka == Kind::Bytes || kb == Kind::Bytes) {
        if (ka == kb && ka == Kind::Bytes)
            return a.m_u.a == b.m_u.a;
        if (ka == kb && ka == Kind::Array) {
            // Only the items are compared, in order and by these same rules; low bounds and
            // element kinds are ignored.
            const ValueArray &x = *a.m_u.arr, &y = *b.m_u.arr;
            if (x.Items.size() != y.Items.size())
                return false;
            for (size_t i = 0; i < x.Items.size(); ++i)
                if (!x.Items[i].Equals(y.Items[i]))
                    return false;
            return true;
        }
        return false;
    }
    // The conversions below may raise, and an exception leaving a noexcept function would end the
    // program.
    try {
        if (IsNumberLike(a) && IsNumberLike(b))
            return NumbersEqual(a, b);
        if (a.IsText() && b.IsText()) {
            if (ka == kb && ka == Kind::AnsiString)
                return a.m_u.a == b.m_u.a;
            return TextOf(a) == TextOf(b);
        }
        if (a.IsText() && IsNumberLike(b))
            return TextEqualsNumber(a, b);
        if (b.IsText() && IsNumberLike(a))
            return TextEqualsNumber(b, a);
    } catch (...) {
        return false;
    }
    return false;
}

// Null gives empty text here, where ToString raises.
QString VarToStr(const Value &v)
{
    if (v.IsEmptyOrNull())
        return QString();
    return v.ToString();
}

// Decimals: the magnitude as a 128-bit integer, scaled by 10^scale.

namespace {

unsigned __int128 DecimalMagnitude(const TDecimal16 &d)
{
    // Lo fills the lowest 32 bits, Mid the next and Hi the top ones. The casts come first because
    // shifting a 32-bit value by 32 or more is undefined.
    return (static_cast<unsigned __int128>(d.Hi) << 64) | (static_cast<unsigned __int128>(d.Mid) << 32) | d.Lo;
}

} // namespace

double DecimalToDouble(const TDecimal16 &d)
{
    long double v = static_cast<long double>(DecimalMagnitude(d));
    for (int i = 0; i < d.Scale(); ++i)
        v /= 10.0L;
    return double(d.Negative() ? -v : v);
}

QString DecimalToStr(const TDecimal16 &d, QChar decimalSeparator)
{
    unsigned __int128 m = DecimalMagnitude(d);
    QString digits;
    // The loop runs at least once, so zero gives "0" and not empty text.
    do {
        digits.prepend(QChar(u'0' + int(m % 10)));
        m /= 10;
    } while (m != 0);
    const int scale = d.Scale();
    if (scale > 0) {
        // Leaves at least one digit before the separator: magnitude 5 with scale 2 is padded to
        // "005" and becomes "0,05". Trailing zeros stay, so 1200 with scale 2 is "12,00".
        while (digits.size() <= scale)
            digits.prepend(u'0');
        digits.insert(digits.size() - scale, decimalSeparator);
    }
    if (d.Negative())
        digits.prepend(u'-');
    return digits;
}

// Reads plain digits with one optional separator and no exponent. result is written only on
// success.
bool TryStrToDecimal(QStringView text, TDecimal16 &result, QChar decimalSeparator)
{
    QStringView t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t[0] == u'-' || t[0] == u'+')) {
        negative = t[0] == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty())
        return false;
    unsigned __int128 m = 0;
    const unsigned __int128 limit = (static_cast<unsigned __int128>(1) << 96) - 1;
    int scale = 0;
    bool seenSeparator = false, seenDigit = false;
    for (QChar c : t) {
        if (c == decimalSeparator && !seenSeparator) {
            seenSeparator = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        seenDigit = true;
        // m is at most 96 bits wide before this step, so ten times it plus a digit fits in 128
        // bits and the check can follow the arithmetic.
        m = m * 10 + unsigned(c.unicode() - u'0');
        if (m > limit)
            return false;
        // Trailing zeros count toward the 28 decimals too.
        if (seenSeparator && ++scale > 28)
            return false;
    }
    if (!seenDigit)
        return false;
    result.Lo = uint32_t(m);
    result.Mid = uint32_t(m >> 32);
    result.Hi = uint32_t(m >> 64);
    // The scale sits from bit 16 up and the sign in the top bit: "-12,34" gives magnitude 1234,
    // scale 2 and Flags 0x80020000.
    result.Flags = (uint32_t(scale) << 16) | (negative ? 0x80000000u : 0u);
    return true;
}
