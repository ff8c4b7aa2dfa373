#pragma once
// Value: the project-wide variant, used at API edges and in edit buffers, never
// as table storage. Unlike QVariant it tells Empty from Null and has a currency
// and a date kind of its own.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class Value;

struct ValueArray;

// A decimal as the table stream stores it: the 96-bit magnitude in three
// 32-bit words and a flags word with the scale (digits after the point) in
// bits 16-23 and the sign in bit 31. Kept bit-exact.
struct TDecimal16 {
    uint32_t Lo = 0, Mid = 0, Hi = 0, Flags = 0;
    int Scale() const noexcept { return int((Flags >> 16) & 0xFF); }
    bool Negative() const noexcept { return (Flags & 0x80000000u) != 0; }
    friend bool operator==(const TDecimal16 &a, const TDecimal16 &b) noexcept
    {
        return a.Lo == b.Lo && a.Mid == b.Mid && a.Hi == b.Hi && a.Flags == b.Flags;
    }
};

class Value {
public:
    enum class Kind : uint8_t {
        Empty,
        Null,
        Bool,
        Int8,
        Int16,
        Int32,
        Int64,
        UInt8,
        UInt16,
        UInt32,
        UInt64,
        Single,
        Double,
        Currency,   // int64 scaled by 10,000
        Date,       // days since 1899-12-30, bit-exact
        String,     // QString
        AnsiString, // code page 1250 bytes
        Bytes,      // a one-dimensional array of bytes (blob values)
        Array,      // one-dimensional, with a lower bound
        Decimal,    // TDecimal16, bit-exact
    };

    Value() noexcept : m_kind(Kind::Empty) { m_u.i = 0; }
    Value(bool v) noexcept : m_kind(Kind::Bool) { m_u.b = v; }
    Value(int v) noexcept : m_kind(Kind::Int32) { m_u.i = v; }
    Value(long v) noexcept : m_kind(Kind::Int64) { m_u.i = v; }
    Value(long long v) noexcept : m_kind(Kind::Int64) { m_u.i = v; }
    Value(unsigned v) noexcept : m_kind(Kind::UInt32) { m_u.u = v; }
    Value(unsigned long v) noexcept : m_kind(Kind::UInt64) { m_u.u = v; }
    Value(unsigned long long v) noexcept : m_kind(Kind::UInt64) { m_u.u = v; }
    Value(float v) noexcept : m_kind(Kind::Single) { m_u.f = v; }
    Value(double v) noexcept : m_kind(Kind::Double) { m_u.d = v; }
    Value(const QString &v) : m_kind(Kind::String) { new (&m_u.s) QString(v); }
    Value(QString &&v) noexcept : m_kind(Kind::String) { new (&m_u.s) QString(std::move(v)); }
    Value(const char16_t *v) : Value(QString::fromUtf16(v)) {}
    Value(const char *utf8) : Value(QString::fromUtf8(utf8)) {}
    Value(const char8_t *utf8) : Value(QString::fromUtf8(utf8)) {}

    static Value Null() noexcept { Value v; v.m_kind = Kind::Null; return v; }
    static Value Int(Kind kind, int64_t v);          // Int8..Int64 (truncated to the width)
    static Value UInt(Kind kind, uint64_t v);        // UInt8..UInt64 (truncated to the width)
    static Value FromDate(double days) noexcept { Value r; r.m_kind = Kind::Date; r.m_u.d = days; return r; }
    static Value FromCurrencyScaled(int64_t scaled) noexcept { Value r; r.m_kind = Kind::Currency; r.m_u.i = scaled; return r; }
    static Value FromCurrency(double amount);        // rounds to 4 decimals
    static Value FromAnsi(const QByteArray &bytes);
    static Value FromBytes(const QByteArray &bytes);
    static Value FromDecimal(const TDecimal16 &d) noexcept { Value r; r.m_kind = Kind::Decimal; r.m_u.dec = d; return r; }
    // elementKind Empty means an array of variants.
    static Value FromArray(int lowBound, std::vector<Value> items, Kind elementKind = Kind::Empty);

    // Values without a shared payload (numbers, dates, decimals...) copy as
    // plain bytes; texts, bytes and arrays share theirs.
    Value(const Value &other) : m_kind(other.m_kind)
    {
        if (m_kind == Kind::String)
            new (&m_u.s) QString(other.m_u.s);
        else if (HoldsShared(m_kind))
            CopyShared(other);
        else
            CopyPlain(other);
    }
    Value(Value &&other) noexcept : m_kind(other.m_kind)
    {
        if (HoldsShared(m_kind))
            MoveShared(std::move(other));
        else
            CopyPlain(other);
    }
    Value &operator=(const Value &other)
    {
        // plain payloads and text over text without the generic path
        if (!HoldsShared(m_kind) && !HoldsShared(other.m_kind)) {
            if (this != &other) {
                m_kind = other.m_kind;
                CopyPlain(other);
            }
            return *this;
        }
        if (other.m_kind == Kind::String) {
            if (m_kind == Kind::String) {
                m_u.s = other.m_u.s;
                return *this;
            }
            if (!HoldsShared(m_kind)) {
                new (&m_u.s) QString(other.m_u.s);
                m_kind = Kind::String;
                return *this;
            }
        }
        return AssignShared(other);
    }
    Value &operator=(Value &&other) noexcept
    {
        if (this != &other) {
            Reset();
            new (this) Value(std::move(other));
        }
        return *this;
    }
    ~Value()
    {
        if (m_kind == Kind::String)
            m_u.s.~QString();
        else if (HoldsShared(m_kind))
            ReleaseShared();
    }

    Kind kind() const noexcept { return m_kind; }
    bool IsEmpty() const noexcept { return m_kind == Kind::Empty; }
    bool IsNull() const noexcept { return m_kind == Kind::Null; }
    bool IsEmptyOrNull() const noexcept { return m_kind == Kind::Empty || m_kind == Kind::Null; }
    bool IsArray() const noexcept { return m_kind == Kind::Array; }
    bool IsOrdinal() const noexcept;   // Bool and the integer kinds
    bool IsInteger() const noexcept;   // the integer kinds
    bool IsFloat() const noexcept { return m_kind == Kind::Single || m_kind == Kind::Double; }
    // Whether the value is a number: integers, floats, currency and decimals.
    // The one test of "a number" for cells on screen, in exports and in print.
    bool IsNumeric() const noexcept;
    bool IsText() const noexcept { return m_kind == Kind::String || m_kind == Kind::AnsiString; }

    // Conversions raise EConvertError when the value cannot be converted.
    // Null converts to nothing; Empty converts to 0, False or "".
    bool ToBool() const;
    int64_t ToInt64() const;   // floats round half to even, as the platform does
    int32_t ToInt32() const;   // ERangeError... no: EConvertError when out of range
    uint64_t ToUInt64() const;
    double ToDouble() const;
    int64_t ToCurrencyScaled() const;
    double ToDate() const;
    QString ToString() const;  // numbers and dates under the Czech settings
    QByteArray ToBytes() const; // Bytes, AnsiString, a byte array; text as code page 1250

    // Raw access for the caller that checked the kind.
    int64_t RawInt() const noexcept { return m_u.i; }
    uint64_t RawUInt() const noexcept { return m_u.u; }
    double RawDouble() const noexcept { return m_u.d; }
    float RawSingle() const noexcept { return m_u.f; }
    const QString &RawString() const noexcept { return m_u.s; }
    const QByteArray &RawBytes() const noexcept { return m_u.a; }   // AnsiString and Bytes
    const TDecimal16 &RawDecimal() const noexcept { return m_u.dec; }
    // Moves the text of a String value out and leaves the value Null.
    QString TakeString() noexcept
    {
        QString s(std::move(m_u.s));
        m_u.s.~QString();
        m_kind = Kind::Null;
        m_u.i = 0;
        return s;
    }
    // Makes the value Null, releasing what it holds.
    void SetNull() noexcept
    {
        Reset();
        m_kind = Kind::Null;
    }
    // Arrays.
    int ArrayLowBound() const;
    Kind ArrayElementKind() const;
    const std::vector<Value> &ArrayItems() const;

    // The platform's equality: Null equals only Null; Empty equals Empty, ""
    // and 0; numbers by value across kinds; texts by code unit; a text equals a
    // number it converts to; Bool equals only Bool. Never raises.
    bool Equals(const Value &other) const noexcept;
    friend bool operator==(const Value &a, const Value &b) noexcept { return a.Equals(b); }

    // The kind's name as the platform spells it in messages ("String", "Double"...).
    static const char *KindName(Kind kind) noexcept;

private:
    static constexpr bool HoldsShared(Kind kind) noexcept
    {
        return kind == Kind::String || kind == Kind::AnsiString || kind == Kind::Bytes || kind == Kind::Array;
    }
    void Reset() noexcept
    {
        if (HoldsShared(m_kind))
            ReleaseShared();
        m_kind = Kind::Empty;
        m_u.i = 0;
    }
    // The payload of a value without a shared one: a decimal is the only one
    // wider than 8 bytes, and copying just the bytes a constructor wrote lets
    // the copy of a value made a moment ago read them straight back.
    void CopyPlain(const Value &other) noexcept
    {
        if (other.m_kind == Kind::Decimal)
            std::memcpy(static_cast<void *>(&m_u), &other.m_u, sizeof(TDecimal16));
        else
            std::memcpy(static_cast<void *>(&m_u), &other.m_u, sizeof(int64_t));
    }
    void CopyShared(const Value &other);
    Value &AssignShared(const Value &other);
    void MoveShared(Value &&other) noexcept;
    void ReleaseShared() noexcept;
    [[noreturn]] void CastError(const char *target) const;

    Kind m_kind;
    union U {
        U() {}
        ~U() {}
        bool b;
        int64_t i;
        uint64_t u;
        float f;
        double d;
        TDecimal16 dec;
        QString s;
        QByteArray a;
        std::shared_ptr<const ValueArray> arr;
    } m_u;
};

struct ValueArray {
    int LowBound = 0;
    Value::Kind ElementKind = Value::Kind::Empty;
    std::vector<Value> Items;
};

// Decimal text: digits with an optional sign and decimal separator, at most
// 28 decimals and a 96-bit magnitude; the scale is the number of decimals written.
double DecimalToDouble(const TDecimal16 &d);
QString DecimalToStr(const TDecimal16 &d, QChar decimalSeparator = QChar(u','));
bool TryStrToDecimal(QStringView text, TDecimal16 &result, QChar decimalSeparator = QChar(u','));

// Null and Empty give "", anything else ToString().
QString VarToStr(const Value &v);
