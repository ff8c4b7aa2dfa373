// The checked-in fixtures are the output of the independent writer; setting
// TABLESTREAM_WRITE_FIXTURES=1 rewrites them instead of comparing.

#include "TableStreamTestUtil.h"

#include "jxDAClassesStream.h"
#include "uDABin2DataStreamerDump.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tstest;

// Builds each file named by FixtureNames in memory, then either stores it or compares it. A
// rewriting run compares nothing, so only a later run without the variable checks the new files.
TEST(TableStreamFixtures, RegenerateByteForByte)
{
    // An unset variable, or one that holds no number, reads as 0, so the test compares unless the
    // value is exactly 1.
    const bool write = qEnvironmentVariableIntValue("TABLESTREAM_WRITE_FIXTURES") == 1;
    for (const std::string &name : fixture::FixtureNames()) {
        SCOPED_TRACE(name);
        const QByteArray built = ToQBytes(fixture::BuildFixture(name));
        const QString path = DataDir() + QLatin1Char('/') + QString::fromStdString(name);
        if (write) {
            QDir().mkpath(DataDir());
            QFile f(path);
            // WriteOnly empties an existing file first, so a shorter fixture leaves no tail of the
            // old one. A failed ASSERT ends the whole test, not just this name.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(built);
            continue;
        }
        const QByteArray stored = ReadDataFile(QString::fromStdString(name));
        ASSERT_FALSE(stored.isEmpty()) << "missing " << path.toStdString();
        // Compared as hex text, so that a failure prints readable bytes instead of raw binary.
        EXPECT_EQ(Hex(stored), Hex(built));
    }
}

namespace {

QByteArray WriteAll(const TDASharedTableArray &tables)
{
    Buffer out;
    TDABin2DataStreamer_Helper::WriteDataSets(&out.dev, tables, true);
    return out.bytes;
}

// Collects the listing line by line through the callback, so the lines delivered before an
// exception are still returned. The error text is written only when an Exception is caught: a
// successful run leaves the caller's string as it was, which is why callers clear it before using
// it again.
QStringList DumpLines(const QByteArray &bytes, QString *error = nullptr)
{
    Buffer buf(bytes);
    QStringList lines;
    try {
        DumpTableStream(&buf.dev, [&](const QString &line) { lines.append(line); });
    } catch (const Exception &e) {
        if (error)
            *error = e.Message();
    }
    return lines;
}

} // namespace

// Reads each fixture along two paths and expects the writer to give back the same bytes from both.
// A property, null or text changed on the way in or out shows up as a difference.
TEST(TableStreamFixtures, ReadAndWrittenBackIdentically)
{
    for (const char *name : {"all-types.bdk", "czech-text.bdk", "null-maps.bdk"}) {
        SCOPED_TRACE(name);
        const QByteArray original = ReadDataFile(QString::fromLatin1(name));
        ASSERT_FALSE(original.isEmpty());

        // into new tables with their stored schemas
        Buffer in(original);
        const TDASharedTableArray tables = TDABin2DataStreamer_Helper::ReadDataSets(&in.dev);
        EXPECT_EQ(Hex(WriteAll(tables)), Hex(original));

        // as the copy tool reads them
        Buffer again(original);
        // This path opens the stream once and fetches the datasets by the directory's order. That
        // order must be kept in the array, because the rewritten stream is compared as a whole.
        TDABin2DataStreamer s;
        s.Initialize(&again.dev, aiRead);
        TDASharedTableArray stored;
        for (int i = 0; i < s.DatasetCount(); ++i)
            stored.push_back(ReadStoredDataset(s, s.GetDatasetNames(i)));
        s.Finalize();
        EXPECT_EQ(Hex(WriteAll(stored)), Hex(original));
    }
}

TEST(TableStreamFixtures, DumpListing)
{
    QString error;
    const QStringList all = DumpLines(ReadDataFile(QStringLiteral("all-types.bdk")), &error);
    EXPECT_EQ(error, QString());
    // 33 lines are 1 stream line, 1 dataset line, 27 fields, 3 rows and the end. The fields follow
    // the type numbers, so type n stands at index n + 2: datFloat (3) at 5, datInteger (6) at 8.
    // The rows are 29 to 31.
    ASSERT_EQ(all.size(), 33);
    EXPECT_EQ(all[0], QStringLiteral("stream\tDABIN200\tdatasets=1\tdeltas=0"));
    EXPECT_EQ(all[1], QStringLiteral("dataset\tAllTypes\tschema=yes\trows=3"));
    EXPECT_EQ(all[5], QStringLiteral("field\tfFloat\tdatFloat\t0\tAlignment=taRightJustify\tDecimalPrecision=15\t"
                                     "DisplayFormat=\",0.000\""));
    EXPECT_EQ(all[8], QStringLiteral("field\tfInteger\tdatInteger\t0\tInPrimaryKey=True\tRequired=True"));
    // Splitting at the tabs compares cell by cell. The date cell shows the raw day number and then
    // its calendar form: 36526 days after 1899-12-30 is 2000-01-01, and .5 is noon. EMPTY marks a
    // cell that is not null but has no value to show, here for the first and the last type.
    EXPECT_EQ(all[29].split(u'\t'),
              QStringLiteral("row\tEMPTY\t\"Šťastný\"\t36526.5@2000-01-01T12:00:00.000\t1.5\t12.34\t1\t-42\t"
                             "1234567890123\tTrue\t\"Řádek 1\\r\\nŘádek 2\"\t0x0001feff\t\"Ω\"\t\"Žluťoučký kůň\"\t"
                             "5000000000\t200\t127\t60000\t32767\t4000000000\t18000000000000000000\t"
                             "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}\t\"<a>ž</a>\"\t123.4500\t0.1\t\"ABC\"\t\"Ωmega\"\tEMPTY")
                  .split(u'\t'));
    // A null prints as NULL whatever the type, also for the two types that printed EMPTY in the
    // row before.
    EXPECT_EQ(all[30], QStringLiteral("row") + QStringLiteral("\tNULL").repeated(27));
    // The limits of the types. The currency is the smallest Int64 divided by 10000, and the
    // decimal is 2^96 - 1 with 28 decimals and a minus. A complete surrogate pair prints as its
    // character, a lone half as an escape. The GUID keeps its lower case.
    EXPECT_EQ(all[31].split(u'\t'),
              QStringLiteral("row\tEMPTY\t\"\"\t-1.25\t-0\t-922337203685477.5808\t2147483647\t-2147483648\t"
                             "-9223372036854775808\tFalse\t\"\"\t0x\t\"\U0001F600\"\t\"\\uD800\"\t9223372036854775807\t"
                             "255\t-128\t65535\t-32768\t4294967295\t18446744073709551615\t"
                             "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}\t\"\"\t-7.9228162514264337593543950335\t"
                             "3.4028235e+38\t\"\"\t\"\"\tNULL")
                  .split(u'\t'));
    EXPECT_EQ(all[32], QStringLiteral("end"));

    const QStringList czech = DumpLines(ReadDataFile(QStringLiteral("czech-text.bdk")));
    ASSERT_EQ(czech.size(), 11);
    // Line breaks, tabs and quotes inside a property are escaped, so a field stays on one line and
    // can still be split at its tabs.
    EXPECT_EQ(czech[5], QStringLiteral("field\tVýměra\tdatFloat\t0\tAlignment=taRightJustify\t"
                                       "CustomAttributes=\"Jednotka=m²\\r\\nPřesnost=3\\r\\n\"\t"
                                       "Description=\"Plocha \\\"hrubá\\\"\\tv m²\"\tDisplayFormat=\",0.000 m²\"\t"
                                       "DisplayLabel=\"Výměra\""));
    // The third cell starts with the bytes 80 to 83. Windows-1250 has characters for 80 and 82 but
    // none for 81 and 83; those two become the control characters of the same number and print as
    // escapes.
    EXPECT_TRUE(czech[7].startsWith(QStringLiteral("row\t\"Příjmení\"\t\"Řádek 1\\r\\nŘádek 2\"\t\"€\\u0081‚\\u0083")));
    EXPECT_EQ(czech[9], QStringLiteral("row\t\"ěščřžýáíé ĚŠČŘŽÝÁÍÉ ůú ŮÚ ďťň ĎŤŇ\"\tNULL\t"
                                       "\"\\u0081\\u0083\\u0088\\u0090\\u0098\"\tNULL\tNULL"));

    const QStringList edges = DumpLines(ReadDataFile(QStringLiteral("layout-edges.bdk")));
    // NoSchema still lists its fields, from the layout stored with the rows. NoRows shows -1, not
    // 0, for an absent row block. Calculated and lookup fields appear as fields but have no cell
    // in a row, so OnlyCalc prints three bare rows. Deltas are listed by name only.
    const QStringList expectedEdges = {
        "stream\tDABIN200\tdatasets=6\tdeltas=2",
        "dataset\tNoSchema\tschema=no\trows=2",
        "field\tid\tdatInteger\t0",
        "field\tname\tdatString\t20",
        "row\t1\t\"one\"",
        "row\t2\tNULL",
        "dataset\tNoRows\tschema=yes\trows=-1",
        "field\tid\tdatInteger\t0",
        "field\tname\tdatString\t20",
        "dataset\tProps40\tschema=yes\trows=3",
        "field\tid\tdatInteger\t0",
        "field\tflag\tdatBoolean\t0\tDisplayLabel=\"Příznak\"",
        "row\t7\tTrue",
        "row\t8\tFalse",
        "row\t9\tTrue",
        "dataset\tCalcLookup\tschema=yes\trows=2",
        "field\tid\tdatInteger\t0",
        "field\ttotal\tdatFloat\t0\tCalculated=True",
        "field\tkind\tdatString\t20\tKeyFields=\"kindID\"\tLookup=True\tLookupKeyFields=\"id\"\tLookupResultField=\"name\"",
        "field\tname\tdatString\t10",
        "row\t1\t\"a\"",
        "row\t2\t\"b\"",
        "dataset\tOnlyCalc\tschema=yes\trows=3",
        "field\ttotal\tdatFloat\t0\tCalculated=True",
        "row",
        "row",
        "row",
        "dataset\tParams\tschema=yes\trows=1",
        "field\tid\tdatInteger\t0",
        "param\tpBlob\tdatBlob\t0x010203",
        "param\tpNull\tdatInteger\tNULL",
        "param\tpText\tdatString\t\"Výměra\"",
        "row\t1",
        "delta\tDeltaOne",
        "delta\tDeltaTwo",
        "end",
    };
    EXPECT_EQ(edges, expectedEdges);

    // an error ends the listing: the lines printed so far stay, "end" does not come
    error.clear();
    EXPECT_EQ(DumpLines(ReadDataFile(QStringLiteral("empty.bdk")), &error),
              (QStringList{"stream\tDABIN200\tdatasets=0\tdeltas=0", "end"}));
    EXPECT_EQ(DumpLines(ReadDataFile(QStringLiteral("unfinalized.bdk"))).size(), 2);
    // Not even the stream line is printed, so the repeated name is found before the listing
    // starts.
    EXPECT_TRUE(DumpLines(ReadDataFile(QStringLiteral("dup-names.bdk")), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("A dataset called \"TAB\" is already present"));
    EXPECT_TRUE(DumpLines(ReadDataFile(QStringLiteral("bad-signature.bdk")), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Incompatible binary2 adapter stream"));

    // the third dataset's row block position now points past the end
    QByteArray broken = ReadDataFile(QStringLiteral("layout-edges.bdk"));
    Buffer probe(broken);
    TDABin2DataStreamer s;
    s.Initialize(&probe.dev, aiRead);
    // The index counts from 0, so 2 is Props40. Its entry begins with a one-byte schema flag, and
    // the Int32 row block position follows; hence the + 1 in the write below.
    const int32_t at = s.DatasetInfo(2).Offset;
    s.Finalize();
    qToLittleEndian<int32_t>(0x7FFFFFF0, broken.data() + at + 1);
    error.clear();
    const QStringList partial = DumpLines(broken, &error);
    // The first 9 lines are the stream line, the 6 - 1 lines of NoSchema and the 3 of NoRows.
    // Props40 adds nothing, not even its dataset line, because the bad position is met first.
    EXPECT_EQ(partial, expectedEdges.mid(0, 9));
    EXPECT_EQ(error, QStringLiteral("Corrupt or truncated table stream at position %1").arg(0x7FFFFFF0));
}

TEST(TableStreamFixtures, DumpValueForms)
{
    struct Case {
        TDADataType type;
        Value value;
        QString text;
    };
    // The top bit of the flags is the sign and the bits from 16 up are the scale, so this is zero
    // with two decimals and a minus.
    const TDecimal16 zeroScaled{0, 0, 0, 0x80000000u | (2u << 16)};
    // Currency drops trailing zeros (123400 / 10000 gives 12.34), while a decimal keeps its scale
    // (1234500 with scale 4 gives 123.4500). A time just short of midnight rounds to the next day
    // in the calendar part, but the raw number stays exact. Day 2958466 is one past 9999-12-31 and
    // prints without a calendar part, as does -0.5.
    const std::vector<Case> cases = {
        {datFloat, Value(1e20), "1e+20"},
        {datFloat, Value(-0.0), "-0"},
        {datSingleFloat, Value(0.1f), "0.1"},
        {datDateTime, Value::FromDate(36526.5), "36526.5@2000-01-01T12:00:00.000"},
        {datDateTime, Value::FromDate(0.99999999999), "0.99999999999@1899-12-31T00:00:00.000"},
        {datDateTime, Value::FromDate(2958466), "2958466"},
        {datDateTime, Value::FromDate(-0.5), "-0.5"},
        {datCurrency, Value::FromCurrencyScaled(123400), "12.34"},
        {datCurrency, Value::FromCurrencyScaled(-5), "-0.0005"},
        {datCurrency, Value::FromCurrencyScaled(70000), "7"},
        {datDecimal, Value::FromDecimal({1234500, 0, 0, 0x80000000u | (4u << 16)}), "-123.4500"},
        {datDecimal, Value::FromDecimal(zeroScaled), "-0.00"},
        {datDecimal, Value::FromDecimal({5, 0, 0, 3u << 16}), "0.005"},
        {datString, Value(QStringLiteral("a\\b\"c\td\re\nf\x01g\x7fh")), "\"a\\\\b\\\"c\\td\\re\\nf\\u0001g\\u007Fh\""},
        {datWideString, Value(QString(QChar(0xDC00)) + QChar(0x9F)), "\"\\uDC00\\u009F\""},
        {datBlob, Value::FromBytes(QByteArray("\xAB\x01", 2)), "0xab01"},
        {datLargeUInt, Value(uint64_t(18446744073709551615ull)), "18446744073709551615"},
        {datBoolean, Value(false), "False"},
        {datCursor, Value(), "EMPTY"},
        {datInteger, Value::Null(), "NULL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(DumpValue(c.type, c.value), c.text);
    }
}
