#pragma once
// Drawn quantities as the decimal numbers they stand for.
//
// A double holds every decimal of up to 15 significant digits closely enough
// to give it back, and no more: its first 15 significant digits are the
// number that was typed or stored, and what lies beyond them is the binary
// noise of arithmetic (45.2 - 30 is 15.200000000000003 in binary, 33 % of
// 8.15 is 2.6894999999999998). TBDXQuantity is that decimal: a signed
// mantissa of 15 digits and a power of ten. Sums, differences and products
// are computed exactly in decimal and then rounded to 15 significant digits,
// half away from zero; that is the only rounding, so a result keeps every
// digit its operands carry (1.23456 stays 1.23456, 33 % of 0.008 is 0.00264).
// ToDouble gives the double nearest to the decimal.

#include <cstdint>

class TBDXQuantity {
public:
    // How a result that needs more than 15 significant digits is rounded.
    enum class TRounding {
        HalfAwayFromZero,
        Down, // toward minus infinity
        Up,   // toward plus infinity
    };

    TBDXQuantity() = default;
    // The decimal of a finite double's 15 significant digits (a value that
    // is not finite gives zero: callers keep such values to themselves).
    static TBDXQuantity Of(double AValue);

    double ToDouble() const;
    bool IsZero() const { return FMantissa == 0; }
    int Sign() const { return FMantissa > 0 ? 1 : FMantissa < 0 ? -1 : 0; }

    static TBDXQuantity Sum(const TBDXQuantity &A, const TBDXQuantity &B,
                            TRounding ARounding = TRounding::HalfAwayFromZero);
    // APercent per cent of AQuantity: AQuantity x APercent / 100.
    static TBDXQuantity PercentOf(const TBDXQuantity &AQuantity, const TBDXQuantity &APercent);

    TBDXQuantity operator-() const;
    friend TBDXQuantity operator+(const TBDXQuantity &A, const TBDXQuantity &B) { return Sum(A, B); }
    friend TBDXQuantity operator-(const TBDXQuantity &A, const TBDXQuantity &B) { return Sum(A, -B); }
    friend bool operator==(const TBDXQuantity &A, const TBDXQuantity &B)
    {
        return A.FMantissa == B.FMantissa && A.FExponent == B.FExponent;
    }

    // value = Mantissa x 10^Exponent; a value other than zero has exactly 15
    // digits in its mantissa, so each value has one form.
    int64_t Mantissa() const { return FMantissa; }
    int Exponent() const { return FExponent; }

private:
    // AValue x 10^AExponent rounded to 15 significant digits.
    static TBDXQuantity Rounded(__int128 AValue, int AExponent, TRounding ARounding);

    int64_t FMantissa = 0;
    int FExponent = 0;
};
