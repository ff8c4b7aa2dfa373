// TBDXQuantity: decimals of 15 significant digits, added and multiplied
// exactly and rounded once.

#include "BDXQuantity.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

using UInt128 = unsigned __int128;

constexpr int kDigits = 15;

constexpr std::array<UInt128, 39> MakePowers()
{
    std::array<UInt128, 39> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<UInt128, 39> kPow10 = MakePowers();

// The powers of ten a double holds exactly.
constexpr std::array<double, 23> kExactPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

int DigitCount(UInt128 AValue)
{
    int n = 1;
    while (n < int(kPow10.size()) && AValue >= kPow10[size_t(n)])
        ++n;
    return n;
}

} // namespace

TBDXQuantity TBDXQuantity::Of(double AValue)
{
    if (AValue == 0 || !std::isfinite(AValue))
        return {};
    // Most quantities: scaled by an exact power of ten to 15 integer digits,
    // the product is so near an integer that it is the 15 digits a correctly
    // rounded conversion gives (the product's own error is at most 1/16).
    const double magnitude = std::fabs(AValue);
    if (magnitude >= 1e-7 && magnitude < 1e14) {
        int exponent = 0; // 10^exponent <= magnitude < 10^(exponent + 1)
        if (magnitude >= 1) {
            while (exponent < 13 && magnitude >= kExactPow10[size_t(exponent + 1)])
                ++exponent;
        } else {
            while (exponent > -7 && magnitude < 1.0 / kExactPow10[size_t(-exponent)])
                --exponent;
        }
        const int scale = kDigits - 1 - exponent; // 1 ... 21
        const double scaled = magnitude * kExactPow10[size_t(scale)];
        const double integer = std::nearbyint(scaled);
        if (std::fabs(scaled - integer) < 0.4 && integer >= 1e14 && integer < 1e15) {
            TBDXQuantity q;
            q.FMantissa = AValue < 0 ? -int64_t(integer) : int64_t(integer);
            q.FExponent = -scale;
            return q;
        }
    }
    // "[-]d.dddddddddddddde[+-]x": the 15 significant digits, correctly rounded
    char buf[40];
    const std::to_chars_result res = std::to_chars(buf, buf + sizeof buf, AValue, std::chars_format::scientific,
                                                   kDigits - 1);
    const char *p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int64_t mantissa = *p++ - '0';
    ++p; // the point
    for (int i = 1; i < kDigits; ++i)
        mantissa = mantissa * 10 + (*p++ - '0');
    ++p; // 'e'
    if (*p == '+')
        ++p;
    int exponent = 0;
    std::from_chars(p, res.ptr, exponent);
    TBDXQuantity q;
    q.FMantissa = negative ? -mantissa : mantissa;
    q.FExponent = exponent - (kDigits - 1);
    return q;
}

double TBDXQuantity::ToDouble() const
{
    if (FMantissa == 0)
        return 0.0;
    // The mantissa is below 2^53 and the power of ten exact: one correctly
    // rounded operation gives the nearest double.
    if (FExponent >= -22 && FExponent <= 22) {
        const double m = double(FMantissa);
        return FExponent >= 0 ? m * kExactPow10[size_t(FExponent)] : m / kExactPow10[size_t(-FExponent)];
    }
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, "%llde%d", static_cast<long long>(FMantissa), FExponent);
    double value = 0;
    std::from_chars(buf, buf + n, value);
    return value;
}

TBDXQuantity TBDXQuantity::operator-() const
{
    TBDXQuantity q = *this;
    q.FMantissa = -q.FMantissa;
    return q;
}

TBDXQuantity TBDXQuantity::Rounded(__int128 AValue, int AExponent, TRounding ARounding)
{
    if (AValue == 0)
        return {};
    const bool negative = AValue < 0;
    UInt128 magnitude = negative ? UInt128(0) - UInt128(AValue) : UInt128(AValue);
    const int digits = DigitCount(magnitude);
    if (digits > kDigits) {
        const int drop = digits - kDigits;
        const UInt128 divisor = kPow10[size_t(drop)];
        const UInt128 rest = magnitude % divisor;
        magnitude /= divisor;
        AExponent += drop;
        bool up = false;
        switch (ARounding) {
        case TRounding::HalfAwayFromZero:
            up = rest >= divisor - rest;
            break;
        case TRounding::Down:
            up = negative && rest != 0;
            break;
        case TRounding::Up:
            up = !negative && rest != 0;
            break;
        }
        if (up && ++magnitude == kPow10[kDigits]) {
            magnitude /= 10;
            ++AExponent;
        }
    } else if (digits < kDigits) {
        magnitude *= kPow10[size_t(kDigits - digits)];
        AExponent -= kDigits - digits;
    }
    TBDXQuantity q;
    q.FMantissa = negative ? -int64_t(magnitude) : int64_t(magnitude);
    q.FExponent = AExponent;
    return q;
}

TBDXQuantity TBDXQuantity::Sum(const TBDXQuantity &A, const TBDXQuantity &B, TRounding ARounding)
{
    if (A.IsZero())
        return B;
    if (B.IsZero())
        return A;
    const TBDXQuantity &high = A.FExponent >= B.FExponent ? A : B;
    const TBDXQuantity &low = A.FExponent >= B.FExponent ? B : A;
    const int shift = high.FExponent - low.FExponent;
    if (shift <= 18)
        return Rounded(__int128(high.FMantissa) * __int128(kPow10[size_t(shift)]) + low.FMantissa, low.FExponent,
                       ARounding);
    // The smaller one is below 10^-4 of a unit in the larger one's last place:
    // all that counts is its sign (a directed rounding steps by it).
    return Rounded(__int128(high.FMantissa) * 100000 + low.Sign(), high.FExponent - 5, ARounding);
}

TBDXQuantity TBDXQuantity::PercentOf(const TBDXQuantity &AQuantity, const TBDXQuantity &APercent)
{
    return Rounded(__int128(AQuantity.FMantissa) * APercent.FMantissa, AQuantity.FExponent + APercent.FExponent - 2,
                   TRounding::HalfAwayFromZero);
}
