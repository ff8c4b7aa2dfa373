// Ordering, equality and hashing of values for lists and dictionaries keyed
// by values, texts optionally in Czech collation.

#include "jxClassesVariants.h"

#include "RtlCodePage.h"
#include "RtlExceptions.h"
#include "jxUtils.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>

using Kind = Value::Kind;

namespace {

// ---------------------------------------------------------------------------
// Bob Jenkins' lookup3 hash (hashlittle), read byte by byte so that the result
// does not depend on alignment.

inline uint32_t Rot(uint32_t x, int k)
{
    // k must lie between 1 and 31, as a shift by 32 is undefined; the callers use 4 to 25.
    return (x << k) | (x >> (32 - k));
}

// Stirs the state between two 12-byte blocks. The order of the steps and the rotation counts
// define the hash; changing either changes the result.
inline void Mix(uint32_t &a, uint32_t &b, uint32_t &c)
{
    a -= c; a ^= Rot(c, 4);  c += b;
    b -= a; b ^= Rot(a, 6);  a += c;
    c -= b; c ^= Rot(b, 8);  b += a;
    a -= c; a ^= Rot(c, 16); c += b;
    b -= a; b ^= Rot(a, 19); a += c;
    c -= b; c ^= Rot(b, 4);  b += a;
}

inline void Final(uint32_t &a, uint32_t &b, uint32_t &c)
{
    c ^= b; c -= Rot(b, 14);
    a ^= c; a -= Rot(c, 11);
    b ^= a; b -= Rot(a, 25);
    c ^= b; c -= Rot(b, 16);
    a ^= c; a -= Rot(c, 4);
    b ^= a; b -= Rot(a, 14);
    c ^= b; c -= Rot(b, 24);
}

// Builds the word with the lowest byte first on every platform, from at most 4 bytes: the bytes 01
// 02 give 0x0201.
inline uint32_t Word(const uint8_t *k, size_t n)
{
    uint32_t w = 0;
    for (size_t i = 0; i < n; ++i)
        w |= uint32_t(k[i]) << (8 * i);
    return w;
}

uint32_t HashLittle(const void *AKey, size_t ALength, uint32_t AInitVal = 0)
{
    const auto *k = static_cast<const uint8_t *>(AKey);
    uint32_t a, b, c;
    // The length is part of the seed, so inputs that differ only in trailing zero bytes start from
    // different states.
    a = b = c = 0xdeadbeefu + uint32_t(ALength) + AInitVal;
    // Strictly greater, so that a last block of exactly 12 bytes is left for Final and not for
    // Mix.
    while (ALength > 12) {
        a += Word(k, 4);
        b += Word(k + 4, 4);
        c += Word(k + 8, 4);
        Mix(a, b, c);
        ALength -= 12;
        k += 12;
    }
    // Reached only for empty input, because the loop leaves 1 to 12 bytes of anything longer.
    if (ALength == 0)
        return c;
    // The rest is spread over the three words: with 7 bytes left, a takes 4, b takes 3 and c stays
    // as it is.
    a += Word(k, std::min<size_t>(ALength, 4));
    if (ALength > 4)
        b += Word(k + 4, std::min<size_t>(ALength - 4, 4));
    if (ALength > 8)
        c += Word(k + 8, ALength - 8);
    Final(a, b, c);
    return c;
}

// Hashes the object's raw bytes, so T must be trivially copyable and without padding, whose
// content is undefined.
template <class T>
uint32_t HashBytesOf(const T &AValue)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &AValue, sizeof(T));
    return HashLittle(bytes, sizeof(T));
}

// ---------------------------------------------------------------------------
// Normal form of a key.

enum TKeyKind : uint8_t { kkAny, kkNumber, kkText, kkDate, kkArray };

// Sorts a key into the group that GetHashCode checks. Null and Bool are kkAny and mix with every
// group, while Empty counts as a number and hashes like 0.
TKeyKind KeyKindOf(const Value &V)
{
    switch (V.kind()) {
    case Kind::Null:
    case Kind::Bool: return kkAny;
    case Kind::String:
    case Kind::AnsiString: return kkText;
    case Kind::Date: return kkDate;
    case Kind::Array:
    case Kind::Bytes: return kkArray;
    default: return kkNumber; // Empty, integers, floats, currency, decimal
    }
}

QString KeyKindName(uint8_t AKind)
{
    switch (AKind) {
    case kkNumber: return QStringLiteral("číslo");
    case kkText: return QStringLiteral("text");
    case kkDate: return QStringLiteral("datum");
    case kkArray: return QStringLiteral("pole");
    default: return QString();
    }
}

// Brings both string kinds to one QString form, so the same text hashes and compares alike
// whichever kind holds it.
QString TextOf(const Value &V)
{
    return V.kind() == Kind::AnsiString ? AnsiToString(V.RawBytes()) : V.RawString();
}

// Gives equal numbers one hash whatever their type: integer 5 and float 5.0 both hash as int64 5,
// while 2.5 hashes the bytes of the double.
uint32_t HashNumber(double ADouble)
{
    constexpr double TwoTo63 = 9223372036854775808.0;
    // The upper bound is exclusive because 2^63 does not fit int64_t and the cast would be
    // undefined; -2^63 does fit. Infinities and NaN fail isfinite and hash as doubles.
    if (std::isfinite(ADouble) && ADouble == std::trunc(ADouble) && ADouble >= -TwoTo63 && ADouble < TwoTo63)
        return HashBytesOf(int64_t(ADouble)); // also makes -0.0 and 0.0 one key
    return HashBytesOf(ADouble);
}

int ArrayCount(const Value &V)
{
    return V.kind() == Kind::Bytes ? int(V.RawBytes().size()) : int(V.ArrayItems().size());
}

Value ArrayItem(const Value &V, int AIndex)
{
    // The cast to uint8_t keeps bytes from 0x80 up positive. As a UInt8 value, a byte hashes like
    // the same number in an ordinary array.
    if (V.kind() == Kind::Bytes)
        return Value::UInt(Kind::UInt8, uint8_t(V.RawBytes()[AIndex]));
    return V.ArrayItems()[size_t(AIndex)];
}

int ArrayLow(const Value &V)
{
    return V.kind() == Kind::Bytes ? 0 : V.ArrayLowBound();
}

uint32_t NormalHash(const Value &V)
{
    switch (V.kind()) {
    case Kind::Null: return HashBytesOf(uint16_t(1));
    case Kind::Empty: return HashBytesOf(int64_t(0));
    case Kind::Bool: return HashBytesOf(uint64_t(V.ToBool() ? 0xFFFF : 0));
    // Dates equal within a millisecond: no hash finer than "a date" can agree.
    case Kind::Date: return HashBytesOf(uint16_t(7));
    case Kind::String:
    case Kind::AnsiString: {
        const QString text = TextOf(V);
        return HashLittle(text.utf16(), size_t(text.size()) * sizeof(char16_t));
    }
    case Kind::Array:
    case Kind::Bytes: {
        // An array's hash is the hash of its items' hashes, with nested arrays handled by
        // recursion. Low bounds do not enter it, so arrays that differ only in bounds share a
        // hash.
        const int count = ArrayCount(V);
        std::vector<uint32_t> hashes;
        hashes.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            hashes.push_back(NormalHash(ArrayItem(V, i)));
        return HashLittle(hashes.data(), hashes.size() * sizeof(uint32_t));
    }
    default: return HashNumber(V.ToDouble());
    }
}

// ---------------------------------------------------------------------------
// Ordering.

int Sign(qint64 x)
{
    return x < 0 ? -1 : (x > 0 ? 1 : 0);
}

// Needs only operator<. When neither side is less the answer is 0, which is also what a NaN gives
// against any number.
template <class T>
int ThreeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsNumberLike(const Value &V)
{
    return V.IsNumeric() || V.IsOrdinal() || V.kind() == Kind::Date;
}

bool IsUnsigned(Kind k)
{
    return k == Kind::UInt8 || k == Kind::UInt16 || k == Kind::UInt32 || k == Kind::UInt64;
}

// Compares without going through double, which would merge large 64-bit values that lie close
// together.
int CompareIntegers(const Value &L, const Value &R)
{
    const bool lu = IsUnsigned(L.kind()), ru = IsUnsigned(R.kind());
    if (lu && ru)
        return ThreeWay(L.RawUInt(), R.RawUInt());
    if (!lu && !ru)
        return ThreeWay(L.RawInt(), R.RawInt());
    // With mixed signedness a negative value is decided first. Cast to uint64_t, -1 would become
    // the largest value and sort above 1; once it is known not to be negative, the cast is exact.
    if (lu)
        return R.RawInt() < 0 ? 1 : ThreeWay(L.RawUInt(), uint64_t(R.RawInt()));
    return L.RawInt() < 0 ? -1 : ThreeWay(uint64_t(L.RawInt()), R.RawUInt());
}

// A text against a number: the text read as a date when the number is one,
// else as a number. Raises EConvertError when it does not convert.
double TextAsNumber(const Value &AText, const Value &ANumber)
{
    return ANumber.kind() == Kind::Date ? AText.ToDate() : AText.ToDouble();
}

[[noreturn]] void RaiseMixedKeys(uint8_t AHave, uint8_t AGot)
{
    throw EListError(
        QStringLiteral("Slovník s klíči typu %1 nepřijme klíč typu %2.").arg(KeyKindName(AHave), KeyKindName(AGot)));
}

} // namespace

// ---------------------------------------------------------------------------
// TJxVariantComparer

TJxVariantComparer::TJxVariantComparer(bool AStringsCompare) : FStringsCompare(AStringsCompare)
{
    // The collator exists only in this mode, so FCollator may be used only after testing
    // FStringsCompare.
    if (FStringsCompare) {
        auto collator = std::make_shared<QCollator>(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        collator->setCaseSensitivity(Qt::CaseSensitive);
        FCollator = std::move(collator);
    }
}

int TJxVariantComparer::CompareScalars(const Value &L, const Value &R) const
{
    const bool ln = IsNumberLike(L), rn = IsNumberLike(R);
    if (ln && rn) {
        // Two integers take the exact path; an integer against a float or a date is compared as
        // double.
        if (L.IsInteger() && R.IsInteger())
            return CompareIntegers(L, R);
        return ThreeWay(L.ToDouble(), R.ToDouble());
    }
    if (L.IsText() && R.IsText())
        return Sign(TextOf(L).compare(TextOf(R), Qt::CaseSensitive));
    // A conversion failure here is not handled locally: the exception reaches Compare, which then
    // falls back to comparing both sides as text.
    if (L.IsText() && rn)
        return ThreeWay(TextAsNumber(L, R), R.ToDouble());
    if (ln && R.IsText())
        return ThreeWay(L.ToDouble(), TextAsNumber(R, L));
    return ThreeWay(L.ToDouble(), R.ToDouble());
}

// Orders scalars first, then Null, then Empty, then arrays. Callers may rely on the sign only,
// since arrays can return a difference larger than 1.
int TJxVariantComparer::Compare(const Value &L, const Value &R) const
{
    const bool la = L.kind() == Kind::Array || L.kind() == Kind::Bytes;
    const bool ra = R.kind() == Kind::Array || R.kind() == Kind::Bytes;
    if (la || ra) {
        if (!(la && ra))
            return la ? 1 : -1;
        const int lc = ArrayCount(L), rc = ArrayCount(R);
        // Upper bounds are compared before any item: three bytes end at index 2, an array of three
        // items with low bound 1 ends at 3, so the bytes come first, whatever they contain.
        const int lHigh = ArrayLow(L) + lc - 1, rHigh = ArrayLow(R) + rc - 1;
        if (lHigh != rHigh)
            return lHigh - rHigh;
        const int n = std::min(lc, rc);
        for (int i = 0; i < n; ++i)
            if (const int c = Compare(ArrayItem(L, i), ArrayItem(R, i)))
                return c;
        return 0;
    }
    try {
        // Empty is settled before ==, so it never reaches the numeric comparison, where it could
        // pass for 0.
        if (L.IsEmpty())
            return R.IsEmpty() ? 0 : 1;
        if (R.IsEmpty())
            return -1;
        if (L == R)
            return 0;
        if (L.IsNull())
            return 1;
        if (R.IsNull())
            return -1;
        if (FStringsCompare && L.IsText() && R.IsText())
            return Sign(FCollator->compare(TextOf(L), TextOf(R)));
        // Equality was already decided by == above, so a 0 from CompareScalars is turned into 1.
        // Only the collator branch can still answer 0 for two scalars that == told apart.
        return CompareScalars(L, R) < 0 ? -1 : 1;
    } catch (const EConvertError &) {
    } catch (const EVariantError &) {
    }
    // Reached when the values have no common type. For "abc" against 5 the number conversion
    // raises, so the texts "abc" and "5" are compared, and "abc" is the greater.
    try {
        return Sign(L.ToString().compare(R.ToString(), Qt::CaseSensitive));
    } catch (const EConvertError &) {
    } catch (const EVariantError &) {
    }
    // Not even a text form exists; a fixed answer ends the comparison without an exception.
    return -1;
}

// ---------------------------------------------------------------------------
// TJxVariantEqualityComparer

bool TJxVariantEqualityComparer::Equals(const Value &L, const Value &R) const
{
    return VarEquals(L, R);
}

// While FKeyKind is kkAny, the first key of a definite kind sets it, and a key of another kind
// then raises EListError. After the key 5, a text key raises but Null still passes. Lookups that
// hash their key are checked in the same way.
uint32_t TJxVariantEqualityComparer::GetHashCode(const Value &V) const
{
    const uint8_t kind = KeyKindOf(V);
    if (kind != kkAny) {
        uint8_t have = FKeyKind.load(std::memory_order_relaxed);
        // If another thread sets the kind first, the exchange fails and its choice is reloaded for
        // the check below. On success have stays kkAny, which skips the check. Relaxed order is
        // enough, as no other data is published through this byte.
        if (have == kkAny && !FKeyKind.compare_exchange_strong(have, kind, std::memory_order_relaxed))
            have = FKeyKind.load(std::memory_order_relaxed);
        if (have != kkAny && have != kind)
            RaiseMixedKeys(have, kind);
    }
    return NormalHash(V);
}

// ---------------------------------------------------------------------------
// TJxVariantList

int TJxVariantList::Add(const Value &AValue)
{
    FItems.push_back(AValue);
    return Count() - 1;
}

void TJxVariantList::Insert(int AIndex, const Value &AValue)
{
    // AIndex equal to Count() is allowed and appends.
    if (AIndex < 0 || AIndex > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    FItems.insert(FItems.begin() + AIndex, AValue);
}

void TJxVariantList::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    FItems.erase(FItems.begin() + AIndex);
}

// Scans from the front and returns the first match, so the list need not be sorted. A match means
// Compare gives 0, so in Czech mode the collator decides for texts.
int TJxVariantList::IndexOf(const Value &AValue) const
{
    for (int i = 0; i < Count(); ++i)
        if (FComparer.Compare(FItems[size_t(i)], AValue) == 0)
            return i;
    return -1;
}

void TJxVariantList::Sort()
{
    // Bottom-up merge sort: each pass merges neighbouring runs; a right item
    // moves before a left one only when it compares less, so equal items keep
    // their order. Every index stays in range whatever Compare answers.
    const size_t n = FItems.size();
    if (n < 2)
        return;
    // The target gets its full size at once because the merge writes by index.
    std::vector<Value> from = std::move(FItems), to(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Both bounds are clipped to n. With 5 items and width 2, the last run has lo 4 and
            // mid and hi 5: its right half is empty and the item is just copied across.
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                to[k++] = FComparer.Compare(from[j], from[i]) < 0 ? std::move(from[j++]) : std::move(from[i++]);
            while (i < mid)
                to[k++] = std::move(from[i++]);
            while (j < hi)
                to[k++] = std::move(from[j++]);
        }
        // The merged pass becomes the source of the next one. The moved-from values now in the
        // other vector are overwritten there before being read.
        std::swap(from, to);
    }
    FItems = std::move(from);
}

// Requires the list to be sorted by this same comparer; Add and Insert do not keep that order
// themselves.
bool TJxVariantList::BinarySearch(const Value &AValue, int &AIndex) const
{
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = FComparer.Compare(FItems[size_t(mid)], AValue);
        if (c < 0) {
            lo = mid + 1;
        } else {
            // A hit does not stop the search but continues to the left, so that among equal items
            // the first one is found.
            hi = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    // The first item not less than AValue, or the place to insert it. In 1, 3, 3, 5 a search for 3
    // gives index 1 and True, a search for 4 gives 3 and False. An empty list gives 0 and False.
    AIndex = lo;
    return found;
}
