// A readable listing of a table stream, one TAB-separated line per dataset,
// field, parameter, row and delta change.

#include "uDABin2DataStreamerDump.h"

#include "RtlScope.h"

#include "jxDAClassesStream.h"
#include "uDABin2DataStreamer.h"
#include "uDAMemDataTable.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Turns a table stream into text lines that can be compared or split at TABs. DumpTableStream
// opens the stream, loads each dataset into a table and emits its fields, parameters and rows,
// followed by the delta names. Values go through DumpValue, which picks a format by data type, and
// free text goes through DumpEscape, so no value can break a line or add a column. The helpers
// format numbers without regard to the locale.
QString Quoted(const QString &text)
{
    return QLatin1Char('"') + DumpEscape(text) + QLatin1Char('"');
}

// Without a precision, to_chars gives the fewest digits that read back as the same value of that
// type. The type matters: 0.1f prints as 0.1, but widened to double it would print as
// 0.10000000149011612.
template <typename T>
QString Shortest(T v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// Days since 1970-01-01 to a civil date.
void CivilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    // Moves day 0 to 0000-03-01, so that a leap day is the last day of its year. Day 0 of 1970
    // becomes 719468, which gives era 4, day 135080 of the era, year 369 and day 306 of that year,
    // hence month index 10 and 1970-01-01.
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first: -1 must fall in era -1,
    // not 0.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and five of them in a row span 153 days.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so the civil year is one higher.
    if (m <= 2)
        ++y;
}

QString DateTimeText(double v)
{
    QString text = Shortest(v);
    // Written as a negation so that NaN also returns here. The upper bound is the day number of
    // 10000-01-01, which keeps the year at four digits; outside the range only the number is
    // shown.
    if (!(v >= 0 && v < 2958466))
        return text;
    int64_t days = int64_t(std::floor(v));
    int64_t ms = std::llround((v - double(days)) * 86400000.0);
    // Rounding can reach a full day: 1.9999999999 rounds to 86400000 ms, which becomes day 2 at
    // 00:00 instead of an hour of 24.
    if (ms >= 86400000) {
        ++days;
        ms -= 86400000;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(days - 25569, y, m, d); // 1899-12-30 is 25569 days before 1970-01-01
    char buf[64];
    // The number stays in front of the readable form, so 1.5 gives 1.5@1899-12-31T12:00:00.000.
    std::snprintf(buf, sizeof buf, "@%04lld-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<long long>(y), m, d,
                  int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000));
    return text + QLatin1String(buf);
}

QString CurrencyText(int64_t scaled)
{
    const bool negative = scaled < 0;
    // Negated as unsigned, because the smallest int64_t has no positive counterpart. For -12500
    // the magnitude is 12500, giving 1 and a fraction of 2500, printed as -1.25.
    const uint64_t a = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    QString text = QString::number(a / 10000);
    if (const uint64_t frac = a % 10000) {
        // Padded to four digits before trailing zeros are cut; a fraction of 5 stands for 0.0005,
        // not 0.5.
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(u'0'))
            f.chop(1);
        text += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + text : text;
}

QString DecimalText(const TDecimal16 &dec)
{
    uint32_t w[3] = {dec.Hi, dec.Mid, dec.Lo};
    QString digits;
    while (w[0] || w[1] || w[2]) {
        uint64_t rem = 0;
        // Long division of the 96-bit number by 10, highest word first. The remainder stays below
        // 10, so each partial quotient fits in 32 bits, and every pass yields the next digit from
        // the right.
        for (uint32_t &word : w) {
            const uint64_t cur = (rem << 32) | word;
            word = uint32_t(cur / 10);
            rem = cur % 10;
        }
        digits.prepend(QChar(u'0' + int(rem)));
    }
    if (digits.isEmpty())
        digits = QStringLiteral("0");
    const int scale = dec.Scale();
    if (scale > 0) {
        // Leaves at least one digit before the point: 5 with scale 2 becomes 005 and then 0.05.
        // Trailing zeros stay, so 150 with scale 2 gives 1.50.
        if (digits.size() <= scale)
            digits.prepend(QString(scale + 1 - digits.size(), u'0'));
        digits.insert(digits.size() - scale, u'.');
    }
    return dec.Negative() ? QLatin1Char('-') + digits : digits;
}

QString BlobText(const QByteArray &bytes)
{
    return QLatin1String("0x") + QString::fromLatin1(bytes.toHex());
}

QString FieldLine(const TDAField &f)
{
    QString line = QLatin1String("field\t") + DumpEscape(f.Name()) + QLatin1Char('\t') + DataTypeName(f.DataType()) +
                   QLatin1Char('\t') + QString::number(f.Size());
    for (const TDAFieldProperty &p : FieldProperties()) {
        if (!p.DefaultText)
            continue; // in the line's head, or never listed
        const QString value = p.Get(f);
        // Properties at their default are left out, so a line shows only what sets the field
        // apart.
        if (value == QLatin1String(p.DefaultText))
            continue;
        line += QLatin1Char('\t') + QLatin1String(p.Name) + QLatin1Char('=') + (p.FreeText ? Quoted(value) : DumpEscape(value));
    }
    return line;
}

QString ParamValueText(const TDAParam &p)
{
    const Value v = p.GetValue();
    // Goes by the kind the value really has, since a parameter can hold Null, Empty or plain text
    // whatever its data type; the remaining kinds are formatted by that type.
    switch (v.kind()) {
    case Value::Kind::Null: return QStringLiteral("NULL");
    case Value::Kind::Empty: return QStringLiteral("EMPTY");
    case Value::Kind::Bytes: return BlobText(v.RawBytes());
    case Value::Kind::String: return Quoted(v.RawString());
    case Value::Kind::AnsiString: return Quoted(v.ToString());
    default: return DumpValue(p.DataType(), v);
    }
}

} // namespace

QString DumpEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\\': out += QLatin1String("\\\\"); continue;
        case u'"': out += QLatin1String("\\\""); continue;
        case u'\t': out += QLatin1String("\\t"); continue;
        case u'\r': out += QLatin1String("\\r"); continue;
        case u'\n': out += QLatin1String("\\n"); continue;
        default: break;
        }
        bool escape = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        // A valid surrogate pair is copied whole. Half a pair is escaped, as it could not be
        // encoded when the line is written out.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                out += text[i];
                out += text[i + 1];
                ++i;
                continue;
            }
            escape = true;
        } else if (QChar::isLowSurrogate(c)) {
            escape = true;
        }
        if (escape)
            out += QLatin1String("\\u") + QStringLiteral("%1").arg(unsigned(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += QChar(c);
    }
    return out;
}

QString DumpValue(TDADataType type, const Value &v)
{
    if (v.IsNull())
        return QStringLiteral("NULL");
    // The integer types share the default branch. datLargeUInt has its own, because values above
    // the int64_t maximum do not fit the signed conversion.
    switch (type) {
    case datString:
    case datFixedChar:
    case datMemo:
    case datWideString:
    case datWideMemo:
    case datXml:
    case datFixedWideChar: return Quoted(v.ToString());
    case datGuid: return DumpEscape(v.ToString());
    case datBlob: return BlobText(v.ToBytes());
    case datFloat: return Shortest(v.ToDouble());
    // A stored single is taken as it is, any other kind is narrowed to float first, so both print
    // with float digits.
    case datSingleFloat: return Shortest(v.kind() == Value::Kind::Single ? v.RawSingle() : float(v.ToDouble()));
    case datDateTime: return DateTimeText(v.kind() == Value::Kind::Date ? v.RawDouble() : v.ToDate());
    case datCurrency: return CurrencyText(v.ToCurrencyScaled());
    case datDecimal:
        if (v.kind() == Value::Kind::Decimal)
            return DecimalText(v.RawDecimal());
        return DumpEscape(v.ToString());
    case datBoolean: return v.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    case datLargeUInt: return QString::number(v.ToUInt64());
    // These types print EMPTY for any value that is not null.
    case datUnknown:
    case datCursor: return QStringLiteral("EMPTY");
    default: return QString::number(v.ToInt64());
    }
}

void DumpTableStream(QIODevice *stream, const std::function<void(const QString &line)> &emitLine)
{
    TDABin2DataStreamer s;
    s.Initialize(stream, aiRead);
    {
        // Covers failures while reading as well as those thrown by emitLine. The block ends before
        // the normal Finalize, so an error raised there does not finalize a second time.
        const TScopeFailure finalize([&] { s.FinalizeQuietly(); });
        emitLine(QStringLiteral("stream\tDABIN200\tdatasets=%1\tdeltas=%2").arg(s.DatasetCount()).arg(s.DeltaCount()));
        for (int i = 0; i < s.DatasetCount(); ++i) {
            const QString name = s.GetDatasetNames(i);
            TDADatasetLayout layout;
            // The layout comes back along with the table because the table alone cannot tell
            // whether a schema was stored or rows were left out; the latter prints as rows=-1.
            std::shared_ptr<TDADataTable> table = ReadStoredDataset(s, name, &layout);
            emitLine(QStringLiteral("dataset\t%1\tschema=%2\trows=%3")
                         .arg(DumpEscape(name), layout.HasSchema ? QStringLiteral("yes") : QStringLiteral("no"))
                         .arg(layout.RowCount));
            for (const TDAField *f : table->Fields())
                emitLine(FieldLine(*f));
            TDAParamCollection &params = table->Params();
            for (int p = 0; p < params.Count(); ++p) {
                const TDAParam &param = *params.Params(p);
                emitLine(QLatin1String("param\t") + DumpEscape(param.Name()) + QLatin1Char('\t') +
                         DataTypeName(param.DataType()) + QLatin1Char('\t') + ParamValueText(param));
            }
            // Chosen once per dataset, so every row lists the same columns in the order of the
            // field lines.
            std::vector<TDAField *> stored;
            for (TDAField *f : table->Fields())
                if (f->IsDataField())
                    stored.push_back(f);
            const int rows = table->RecordCount();
            for (int r = 0; r < rows; ++r) {
                TDARowReadGuard at(*table, r);
                QString line = QStringLiteral("row");
                for (TDAField *f : stored)
                    line += QLatin1Char('\t') + DumpValue(f->DataType(), f->AsVariant());
                emitLine(line);
            }
        }
        // Only the names are listed; the changes of a delta are not read.
        for (int i = 0; i < s.DeltaCount(); ++i)
            emitLine(QLatin1String("delta\t") + DumpEscape(s.GetDeltaNames(i)));
    }
    s.Finalize();
    // Emitted only after everything was read and finalized, so a listing without this line is
    // incomplete.
    emitLine(QStringLiteral("end"));
}
