// Small system, file and value routines: temporary and unique file names,
// folder removal, file versions, array values and version-text comparison.

#include "jxUtils.h"

#include "OsSystem.h"
#include "RtlDateTime.h"
#include "RtlExceptions.h"
#include "RtlSysUtils.h"

#include <QFile>
#include <QRandomGenerator>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// System and files

QString GetTempDir()
{
    // GetUniqueFileName appends its prefix directly to the path it is given, so the slash is added
    // here when it is missing.
    QString path = OsTempPath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString GetComputerNameStr()
{
    return OsComputerName();
}

QString GetUserNameStr()
{
    return OsUserName();
}

namespace {

// True when a directory entry of that name exists (a dangling link counts);
// a name that cannot be checked counts as taken.
bool EntryExists(const QString &name)
{
    struct stat st;
    // errno is meaningful only after lstat has failed, which the order of the two tests ensures.
    // Only ENOENT means a free name; a folder that denies access makes every name look taken.
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0 || errno != ENOENT;
}

// There are only 65536 possible names, so this is about six draws for each. If a single name were
// still free, the loop would miss it in roughly 0.2 % of cases.
constexpr int kMaxUniqueNameDraws = 400000;

} // namespace

QString GetUniqueFileName(const QString &path, const QString &prefix, const QString &ext, QRandomGenerator *random)
{
    QString extension = ext;
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    // An explicit null generator is accepted too and means the global one.
    if (!random)
        random = QRandomGenerator::global();
    for (int draw = 0; draw < kMaxUniqueNameDraws; ++draw) {
        // The bound is exclusive and the number is not padded: 10 gives "a" and 65535 gives
        // "ffff".
        QString name = path + prefix + QString::number(random->bounded(65536u), 16);
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
        if (!EntryExists(name))
            return name;
    }
    // Also reached when no name in the folder could be checked, since EntryExists then reports
    // each one as taken.
    throw Exception(Format(u"Nelze vytvořit jedinečný název souboru ve složce \"%s\".", path));
}

namespace {

// Works depth first, because a folder can be removed only once it is empty. All calls take an
// error code instead of throwing, so one failure does not stop the rest.
void DeleteTree(const fs::path &dir)
{
    std::error_code ec;
    // Owner rwx first, so that a read-only folder can be listed and emptied.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);

    // Collect the entries before removing any, so removal does not disturb
    // the enumeration.
    std::vector<fs::path> entries;
    // Creating the iterator sets ec anew, so a failed permission change alone does not prevent the
    // listing. An error while advancing ends the loop, and the entries found so far are still
    // removed.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());

    for (const fs::path &entry : entries) {
        const fs::file_status status = fs::symlink_status(entry, ec);
        if (ec)
            continue;
        if (fs::is_directory(status))
            DeleteTree(entry);
        else
            fs::remove(entry, ec); // files, links (never followed) and the rest
    }
    // If an entry could not be removed, this fails as well and the folder stays.
    fs::remove(dir, ec);
}

} // namespace

void DeleteDirectory(const QString &path)
{
    QString p = path;
    // With a trailing slash the system would resolve a link to its target folder, and the link
    // check below would not see the link.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p.isEmpty())
        return;
    const fs::path dir(QFile::encodeName(p).toStdString());
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(dir, ec);
    if (ec)
        return;
    // A path that names a plain file matches neither branch and is left alone.
    if (fs::is_symlink(status))
        fs::remove(dir, ec);
    else if (fs::is_directory(status))
        DeleteTree(dir);
}

QString GetFileVersionStr(const QString &fileName)
{
    return OsFileVersion(fileName);
}

// ---------------------------------------------------------------------------
// Values

namespace {

using Kind = Value::Kind;

bool IsArrayLike(const Value &v)
{
    return v.kind() == Kind::Array || v.kind() == Kind::Bytes;
}

// Bytes, or an array whose element kind is UInt8.
bool IsByteArray(const Value &v)
{
    return v.kind() == Kind::Bytes || (v.kind() == Kind::Array && v.ArrayElementKind() == Kind::UInt8);
}

// Together with ElementCount and ElementAt this lets Bytes pass for an array of UInt8, so
// ArraysEqual can compare the two storage forms with each other.
Kind ElementKind(const Value &v)
{
    return v.kind() == Kind::Bytes ? Kind::UInt8 : v.ArrayElementKind();
}

size_t ElementCount(const Value &v)
{
    return v.kind() == Kind::Bytes ? size_t(v.RawBytes().size()) : v.ArrayItems().size();
}

Value ElementAt(const Value &v, size_t i)
{
    // The cast to quint8 keeps bytes above 127 positive: 0xFF becomes 255, not -1. The index must
    // be below ElementCount.
    if (v.kind() == Kind::Bytes)
        return Value::UInt(Kind::UInt8, quint8(v.RawBytes().at(qsizetype(i))));
    return v.ArrayItems()[i];
}

// Element kinds whose arrays compare by their raw memory.
bool IsRawComparable(Kind k)
{
    switch (k) {
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::UInt8:
    case Kind::UInt16:
    case Kind::UInt32:
    case Kind::Single:
    case Kind::Double:
    case Kind::Currency:
    case Kind::Date:
    case Kind::Bool:
        return true;
    // Arrays of the remaining kinds go through the pairwise VarEquals loop in ArraysEqual.
    default:
        return false;
    }
}

// The raw bits of an element of kind `k`; false when the element is of
// another kind.
bool RawBits(const Value &e, Kind k, uint64_t &bits)
{
    if (e.kind() != k)
        return false;
    // Comparing bits tells 0.0 from -0.0 and makes a NaN equal to a NaN with the same bits, which
    // a floating-point comparison would not.
    switch (k) {
    case Kind::Single: bits = std::bit_cast<uint32_t>(e.RawSingle()); return true;
    case Kind::Double:
    case Kind::Date: bits = std::bit_cast<uint64_t>(e.RawDouble()); return true;
    case Kind::Bool: bits = e.ToBool() ? 1 : 0; return true;
    default: bits = e.RawUInt(); return true;
    }
}

// Both values are arrays (Array or Bytes).
bool ArraysEqual(const Value &a, const Value &b)
{
    const size_t count = ElementCount(a);
    if (count != ElementCount(b))
        return false;
    if (a.kind() == Kind::Bytes && b.kind() == Kind::Bytes)
        return a.RawBytes() == b.RawBytes();
    const Kind ka = ElementKind(a);
    if (ka == ElementKind(b) && IsRawComparable(ka)) {
        bool raw = true;
        bool equal = true;
        // Stops at the first difference or at the first element whose kind is not the declared
        // one. In the second case `equal` means nothing and the comparison starts again by value.
        for (size_t i = 0; i < count && raw && equal; ++i) {
            uint64_t x = 0, y = 0;
            raw = RawBits(ElementAt(a, i), ka, x) && RawBits(ElementAt(b, i), ka, y);
            equal = x == y;
        }
        if (raw)
            return equal;
        // Elements of another kind than the array declares: compare by value.
    }
    // VarEquals comes back here for nested arrays. Two empty arrays are equal whatever their
    // element kinds, as no pair is compared.
    for (size_t i = 0; i < count; ++i)
        if (!VarEquals(ElementAt(a, i), ElementAt(b, i)))
            return false;
    return true;
}

} // namespace

bool VarEquals(const Value &a, const Value &b) noexcept
{
    // The function is noexcept, so an exception from a conversion would end the program if it were
    // not caught here.
    try {
        if (IsArrayLike(a) || IsArrayLike(b)) {
            if (a.IsNull() || b.IsNull())
                return false;
            if (IsArrayLike(a) && IsArrayLike(b))
                return ArraysEqual(a, b);
            // Sorting out which side is the array makes the result independent of the argument
            // order.
            const Value &array = IsArrayLike(a) ? a : b;
            const Value &other = IsArrayLike(a) ? b : a;
            return IsByteArray(array) && other.kind() == Kind::AnsiString && array.ToBytes() == other.RawBytes();
        }
        if (a.kind() == Kind::Date || b.kind() == Kind::Date) {
            if (a.IsNull() || b.IsNull())
                return false;
            // The comparison is strict, so dates a full millisecond apart are different.
            return std::fabs(a.ToDate() - b.ToDate()) < OneMillisecond;
        }
        return a == b;
    } catch (...) {
        return false;
    }
}

double VarToFloatDef(const Value &v, double defaultValue)
{
    if (v.IsNull())
        return defaultValue;
    return v.ToDouble();
}

namespace {

char16_t AsciiFold(char16_t c)
{
    // Folding to upper case affects the order too: "_" (0x5F) sorts after every ASCII letter.
    // Accented letters are not folded.
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// Compares by UTF-16 code unit with the ASCII letters folded to upper case.
int CompareTextIgnoringAsciiCase(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = AsciiFold(a[i].unicode());
        const char16_t y = AsciiFold(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsAllDigits(QStringView s)
{
    // An empty part, as in "1..2", is not a number and is therefore compared as text.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Two digit strings by value: leading zeros stripped, then length, then text.
int CompareDigitStrings(QStringView a, QStringView b)
{
    // The last digit is kept, so "000" becomes "0". With the zeros gone, the longer string is the
    // larger number: "0010" against "9" gives 1. No conversion to an integer takes place, so no
    // length can overflow.
    while (a.size() > 1 && a[0] == u'0')
        a = a.sliced(1);
    while (b.size() > 1 && b[0] == u'0')
        b = b.sliced(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QList<QStringView> VersionParts(const QString &text)
{
    // Splitting an empty text would give one empty part, and CompareVersionText relies on an empty
    // list. The parts are views into `text`, which must outlive them.
    if (text.isEmpty())
        return {};
    return QStringView(text).split(u'.');
}

} // namespace

int CompareVersionText(const QString &a, const QString &b)
{
    const int whole = CompareTextIgnoringAsciiCase(a, b);
    if (whole == 0)
        return 0;
    const QList<QStringView> partsA = VersionParts(a);
    const QList<QStringView> partsB = VersionParts(b);
    // The whole texts differ at this point, so an empty B means that A is not empty.
    if (partsB.isEmpty())
        return 1;
    if (partsA.isEmpty())
        return whole;
    const QStringView zero = u"0";
    const qsizetype count = std::max(partsA.size(), partsB.size());
    // "1.10" against "1.9" gives 1 because 10 exceeds 9 by value, and "1.2" against "1.2.0" gives
    // 0 through the added zero. In "1.2b" against "1.10" the second parts compare as text, and
    // "2b" is the greater.
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView x = i < partsA.size() ? partsA[i] : zero;
        const QStringView y = i < partsB.size() ? partsB[i] : zero;
        const int r = IsAllDigits(x) && IsAllDigits(y) ? CompareDigitStrings(x, y)
                                                       : CompareTextIgnoringAsciiCase(x, y);
        if (r != 0)
            return r;
    }
    return 0;
}

void JoinStrings(QString &text, const QStringList &parts, const QString &separator)
{
    for (const QString &part : parts) {
        // Empty parts at the start leave no separator, but later ones do: {"", "a", "", "b"} with
        // "," gives "a,,b" when `text` is empty.
        if (!text.isEmpty())
            text += separator;
        text += part;
    }
}

int RoundAwayFromZero(double x)
{
    // NaN would pass the range check below, since its comparisons are all false.
    if (!std::isfinite(x))
        throw ERangeError(QStringLiteral("Range check error"));
    const double whole = std::trunc(x);
    const double fraction = x - whole;
    const double result = whole + (fraction > 0 ? 1.0 : (fraction < 0 ? -1.0 : 0.0));
    // Checked after the rounding step, because that step can leave the range: 2147483647.5 becomes
    // 2147483648 and raises.
    if (result < -2147483648.0 || result > 2147483647.0)
        throw ERangeError(QStringLiteral("Range check error"));
    return int(result);
}
