// Dataset entries: schema properties, stored field lists, null maps, value
// encodings and the checks of reading rows into an existing table.

#include "TableStreamTestUtil.h"

#include "RtlCodePage.h"
#include "uDABin2DataStreamer.h"
#include "uDABin2DataStreamerDump.h"
#include "uDAExceptions.h"

#include <gtest/gtest.h>

using namespace tstest;
using fixture::F;

namespace {

// Blanks between the bytes are only for reading and are taken out before the conversion.
QByteArray HexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Writes the tables in the given order into one stream. The bytes are taken only after Finalize,
// because the directory follows the last dataset and the header has to point to it.
QByteArray WriteBriefcase(const std::vector<TDADataTable *> &tables)
{
    Buffer buf;
    TDABin2DataStreamer s;
    s.Initialize(&buf.dev, aiWrite);
    for (TDADataTable *t : tables)
        s.WriteTableIntoBriefcase(t);
    s.Finalize();
    return buf.bytes;
}

// Reads a dataset of the bytes into the destination.
void ReadInto(const QByteArray &bytes, const QString &name, TDADataTable *destination, bool applySchema)
{
    // With applySchema the destination takes over the stored fields; without it the destination's
    // own fields must match the stored ones. An exception from ReadDataset goes straight through
    // to the caller, which the error tests rely on.
    Buffer buf(bytes);
    TDABin2DataStreamer s;
    s.Initialize(&buf.dev, aiRead);
    s.ReadDataset(name, destination, applySchema, true);
    s.Finalize();
}

// The fixed head of a mismatch message. The report lines of the single columns follow after the
// blank line.
const QString kFormat = QStringLiteral("Format of the data in the stream doesn't match the destination table format.\r\n\r\n");

} // namespace

// Names and schema texts are stored as UTF-8, but the values of a datString field as single
// Windows-1250 bytes. The same word therefore has two encodings in one stream, and the test looks
// for both.
TEST(TableStreamRows, CzechNamesAndValues)
{
    auto t = NewTable(QStringLiteral("T"));
    t->Fields().Add(QStringLiteral("Příjmení"), datString, 20)->SetDisplayLabel(QStringLiteral("Příjmení"));
    t->Open();
    // The second value has no character in Windows-1250 and shows what the writer does with such
    // text.
    for (const QString &v : {QStringLiteral("Příjmení"), QStringLiteral("Ω")}) {
        t->Append();
        t->Field(0)->SetAsString(v);
        t->Post();
    }
    t->First();
    const QByteArray bytes = WriteBriefcase({t.get()});

    // The count is in bytes, not characters: 0B is 11 for a word of 8 letters, since three of them
    // take two bytes in UTF-8.
    const QByteArray name = HexBytes("0B 00 00 00 50 C5 99 C3 AD 6A 6D 65 6E C3 AD");
    EXPECT_TRUE(bytes.contains(HexBytes("04 00 00 00") + "Name" + name));
    EXPECT_TRUE(bytes.contains(HexBytes("0C 00 00 00") + "DisplayLabel" + name));
    // A whole row: the null map 00, the count 8 and one byte per letter, with F8 and ED for the
    // accented ones.
    EXPECT_TRUE(bytes.contains(HexBytes("00 08 00 00 00 50 F8 ED 6A 6D 65 6E ED")));
    // The omega was replaced by a question mark (3F); the row is written without an error.
    EXPECT_TRUE(bytes.contains(HexBytes("00 01 00 00 00 3F")));
}

// Fixes the exact bytes of one row with nine fields, then reads the stream back. The memo is left
// unset on purpose, to give the null map a bit to carry.
TEST(TableStreamRows, RowEncoding)
{
    auto t = MakeTable(QStringLiteral("T"), {{QStringLiteral("i"), datInteger},
                                             {QStringLiteral("s"), datString, 10},
                                             {QStringLiteral("m"), datMemo},
                                             {QStringLiteral("f"), datFloat},
                                             {QStringLiteral("d"), datDateTime},
                                             {QStringLiteral("b"), datBoolean},
                                             {QStringLiteral("g"), datGuid, 38},
                                             {QStringLiteral("c"), datCurrency},
                                             {QStringLiteral("w"), datWideString, 10}});
    t->Append();
    t->FieldByName(QStringLiteral("i"))->SetAsInteger(1);
    t->FieldByName(QStringLiteral("s"))->SetAsString(QStringLiteral("Šťastný"));
    t->FieldByName(QStringLiteral("f"))->SetAsFloat(1.5);
    t->FieldByName(QStringLiteral("d"))->SetAsDateTime(36526.5);
    t->FieldByName(QStringLiteral("b"))->SetAsBoolean(true);
    t->FieldByName(QStringLiteral("g"))->SetAsString(QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"));
    t->FieldByName(QStringLiteral("c"))->SetAsCurrency(12.34);
    t->FieldByName(QStringLiteral("w"))->SetAsString(QStringLiteral("Ω"));
    t->Post();
    const QByteArray bytes = WriteBriefcase({t.get()});

    // Nine fields need two null-map bytes. The memo is field 2 counted from 0, so its bit is 04,
    // and no bytes follow for it. The text has a count of 7 bytes. True is FF. The GUID is 36
    // characters without braces and without a count. 12.34 is stored as 123400, which is 1E208 in
    // hex. The wide text counts bytes, so one UTF-16 unit gives 2.
    const QByteArray row = HexBytes("04 00"
                                    "01 00 00 00"
                                    "07 00 00 00 8A 9D 61 73 74 6E FD"
                                    "00 00 00 00 00 00 F8 3F"
                                    "00 00 00 00 D0 D5 E1 40"
                                    "FF") +
                           QByteArray("3F2504E0-4F89-11D3-9A0C-0305E82C3301") +
                           HexBytes("08 E2 01 00 00 00 00 00"
                                    "02 00 00 00 A9 03");
    const qsizetype at = bytes.indexOf(row);
    // Must stop here when the row is not found, as the position is used next. The header is the
    // 8-byte signature and then the Int32 directory position, which is why that is read at offset
    // 8.
    ASSERT_GE(at, 0) << Hex(bytes).toStdString();
    // the row ends where the directory begins
    EXPECT_EQ(at + row.size(), qFromLittleEndian<int32_t>(bytes.constData() + 8));

    auto back = NewTable();
    ReadInto(bytes, QStringLiteral("T"), back.get(), true);
    // The braces left out of the stream are put back on reading.
    EXPECT_EQ(back->FieldByName(QStringLiteral("g"))->AsString(), QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"));
    // An exact comparison works, because 36526.5 has an exact binary form and is stored as the
    // full 8-byte float.
    EXPECT_EQ(back->FieldByName(QStringLiteral("d"))->AsDateTime(), 36526.5);
    EXPECT_TRUE(back->FieldByName(QStringLiteral("m"))->IsNull());
}

// Walks through the schema bytes with a cursor. Each read moves on by what it took, so the reads
// must keep the stream's order.
TEST(TableStreamRows, SchemaPropertiesInStoredOrder)
{
    auto t = NewTable(QStringLiteral("T"));
    TDAField *q = t->Fields().Add(QStringLiteral("q"), datFloat);
    q->SetAlignment(taRightJustify);
    q->SetDisplayLabel(QStringLiteral("Výměra"));
    const QByteArray bytes = WriteBriefcase({t.get()});

    // entry at 12: flag, row block position, field count, properties per field
    TBin2Cursor c(bytes.constData(), bytes.size(), 12);
    // FF says that a schema follows.
    EXPECT_EQ(c.U8(), 0xFF);
    // The row block position is passed over, as its value depends on the length of the schema.
    c.I32();
    EXPECT_EQ(c.I32(), 1);
    // The loop and the reads after it depend on this count, so a wrong one ends the test.
    ASSERT_EQ(c.I32(), 34);
    QStringList pairs;
    for (int i = 0; i < 34; ++i) {
        const QString name = c.Name(TCodePage::Cp1250());
        pairs.append(name + QLatin1Char('=') + c.Text());
    }
    // The properties come in alphabetical order and include those that still have their default,
    // such as Size=0 and Visible=True. A reordered or missing one would change the bytes of stored
    // streams.
    const QStringList expected = {
        "Alignment=taRightJustify", "BlobType=dabtUnknown", "BusinessClassID=", "Calculated=False",
        "CustomAttributes=", "DataType=datFloat", "DecimalPrecision=0", "DecimalScale=0", "DefaultValue=",
        "Description=", "DictionaryEntry=", "DisplayFormat=", "DisplayLabel=Výměra", "DisplayWidth=0",
        "EditFormat=", "EditMask=", "Expression=", "GeneratorName=", "InPrimaryKey=False", "KeyFields=",
        "LogChanges=True", "Lookup=False", "LookupCache=False", "LookupKeyFields=", "LookupResultField=",
        "LookupSource=", "Name=q", "ReadOnly=False", "RegExpression=", "Required=False",
        "ServerAutoRefresh=False", "ServerCalculated=False", "Size=0", "Visible=True"};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(c.I32(), 0);  // parameters
    // The number of properties per parameter is written even when there are no parameters.
    EXPECT_EQ(c.I32(), 11); // properties per parameter
}

// Puts one bad property text into the schema of an otherwise plain field. Unknown enumeration
// names fail as EDAException, while texts that are no boolean or integer fail as EConvertError.
TEST(TableStreamRows, SchemaTextErrors)
{
    struct Case {
        const char *prop;
        const char *value;
        QString message;
        // Chooses the exception class to expect; for the row without an error it makes no
        // difference.
        bool conversion;
    };
    // The last case passes: boolean texts are read without regard to case, and <no error> is what
    // ErrorOf gives when nothing is thrown.
    const std::vector<Case> cases = {
        {"DataType", "datFoo", "Requested value 'datFoo' of \"TDADataType\" type is invalid.", false},
        {"BlobType", "dabtFoo", "Requested value 'dabtFoo' of \"TDABlobType\" type is invalid.", false},
        {"Alignment", "taJustify", "Requested value 'taJustify' of \"TAlignment\" type is invalid.", false},
        {"Required", "Yes", "'Yes' is not a valid boolean value", true},
        {"Size", "1x", "'1x' is not a valid integer value", true},
        {"Required", "tRUE", "<no error>", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        fixture::Dataset ds;
        ds.Name = "T";
        ds.Fields = {F("a", fixture::tInteger, 0, {{c.prop, c.value}})};
        const QByteArray bytes = ToQBytes(fixture::Stream({ds}));
        auto t = NewTable();
        const QString message = c.conversion ? ErrorOf<EConvertError>([&] { ReadInto(bytes, "T", t.get(), true); })
                                             : ErrorOf<EDAException>([&] { ReadInto(bytes, "T", t.get(), true); });
        EXPECT_EQ(message, c.message);
    }
}

// Compares the two ways of writing. A briefcase leaves calculated and lookup fields out of the
// schema as well as the rows; WriteDataset with woSchema keeps them in the schema but still stores
// no values for them.
TEST(TableStreamRows, CalculatedAndLookupFields)
{
    auto t = NewTable(QStringLiteral("T"));
    t->Fields().Add(QStringLiteral("id"), datInteger);
    t->Fields().Add(QStringLiteral("c"), datFloat)->SetCalculated(true);
    t->Fields().Add(QStringLiteral("l"), datString, 10)->SetLookup(true);
    t->Fields().Add(QStringLiteral("n"), datString, 10);
    t->Open();
    t->Append();
    t->Field(0)->SetAsInteger(1);
    t->Post();

    // Returns the field names of the row layout and appends those of the schema to the second
    // argument. Because it appends, the list has to be cleared before the next call.
    auto layout = [](const QByteArray &bytes, QStringList &schema) {
        Buffer buf(bytes);
        TDABin2DataStreamer s;
        s.Initialize(&buf.dev, aiRead);
        TDAFieldCollection fields;
        TDAParamCollection params;
        s.ReadDatasetSchema(QStringLiteral("T"), fields, params);
        for (const TDAField *f : fields)
            schema.append(f->Name());
        QStringList stored;
        for (const TDASmallFieldInfo &f : s.ReadDatasetLayout(QStringLiteral("T")).Fields)
            stored.append(f.Name);
        return stored;
    };
    QStringList schema;
    // This call also fills the schema list, so it has to stand before the check of that list.
    EXPECT_EQ(layout(WriteBriefcase({t.get()}), schema), (QStringList{"id", "n"}));
    EXPECT_EQ(schema, (QStringList{"id", "n"}));

    Buffer buf;
    // Writes straight to the device without Initialize or Finalize around it; the result is still
    // a complete stream that the helper can open.
    TDABin2DataStreamer().WriteDataset(&buf.dev, t.get(), TDAWriteOptions(woRows) | woSchema);
    schema.clear();
    EXPECT_EQ(layout(buf.bytes, schema), (QStringList{"id", "n"}));
    EXPECT_EQ(schema, (QStringList{"id", "c", "l", "n"}));
}

// Reads streams whose fields don't fit the destination, without applying the schema. The report
// must name each kind of mismatch, and the destination must come out unchanged.
TEST(TableStreamRows, FormatReports)
{
    struct Case {
        const char *what;
        std::vector<fixture::Field> stored;
        std::vector<FieldDef> destination;
        QString report;
    };
    using namespace fixture;
    // A stream with fewer fields than the table (2 against 3) is reported as a wrong count. With
    // more fields, the stored names that the table lacks are reported instead. Names are matched
    // without regard to case, so b finds B and only c is missing. Of seven unknown names five are
    // listed and <skip> stands for the rest.
    const std::vector<Case> cases = {
        {"type", {F("q", tFloat, 0)}, {{"q", datInteger}},
         "Data type mismatch for column 'T.q': datInteger expected but datFloat found in stream.\r\n"},
        {"size", {F("s", tString, 50)}, {{"s", datString, 100}},
         "Size mismatch for column 'T.s': 100 expected but 50 found in stream.\r\n"},
        {"count", {F("a", tInteger, 0), F("b", tInteger, 0)}, {{"a", datInteger}, {"b", datInteger}, {"c", datInteger}},
         "Fields count mismatch\r\nFields count mismatch: 3 expected but 2 found in the stream\r\n"},
        {"extra stored", {F("a", tInteger, 0), F("b", tInteger, 0), F("c", tInteger, 0)},
         {{"a", datInteger}, {"B", datInteger}}, "The c field isn't found.\r\n"},
        {"unknown names",
         {F("n1", tInteger, 0), F("n2", tInteger, 0), F("n3", tInteger, 0), F("n4", tInteger, 0), F("n5", tInteger, 0),
          F("n6", tInteger, 0), F("n7", tInteger, 0)},
         {{"a", datInteger}},
         "The n1 field isn't found.\r\nThe n2 field isn't found.\r\nThe n3 field isn't found.\r\n"
         "The n4 field isn't found.\r\nThe n5 field isn't found.\r\n<skip>\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dataset ds;
        ds.Name = "T";
        ds.Fields = c.stored;
        // One row of nulls, so that a read that failed to stop would leave a record behind.
        ds.Rows = {Row(c.stored.size())};
        const QByteArray bytes = ToQBytes(Stream({ds}));
        auto t = MakeTable(QStringLiteral("T"), c.destination);
        t->Close();
        // The flag is set as a marker: a refused read must leave it on.
        t->Field(0)->SetReadOnly(true);
        t->Open();
        EXPECT_EQ(ErrorOf<EDAException>([&] { ReadInto(bytes, "T", t.get(), false); }), kFormat + c.report);
        EXPECT_TRUE(t->Field(0)->ReadOnly());
        EXPECT_EQ(t->RecordCount(), 0);
    }
}

// Reading takes the stored values as they are. The usual limits on entering data don't apply: a
// required field may be null, a text may exceed its size, and a read-only field is filled.
TEST(TableStreamRows, LoadingKeepsWhatIsStored)
{
    using namespace fixture;
    Dataset ds;
    ds.Name = "T";
    ds.Fields = {F("id", tAutoInc, 0, {{"Required", "True"}, {"InPrimaryKey", "True"}}),
                 F("s", tString, 10, {{"Required", "True"}, {"ReadOnly", "True"}})};
    // The text has 12 characters for a size of 10. The second row has nulls in both required
    // fields, and the third an empty text, which must stay different from null. The keys 5 and 1
    // show that automatic numbers are not assigned anew.
    ds.Rows = {{VInt32(5), VAnsi("ABCDEFGHIJKL")}, {std::nullopt, std::nullopt}, {VInt32(1), VAnsi("")}};
    const QByteArray bytes = ToQBytes(Stream({ds}));

    auto t = NewTable(QStringLiteral("T"));
    ReadInto(bytes, "T", t.get(), true);
    EXPECT_EQ(RowsText(*t), (QStringList{"5|ABCDEFGHIJKL", "NULL|NULL", "1|"}));
    EXPECT_TRUE(t->FieldByName(QStringLiteral("s"))->ReadOnly());

    // written back whole
    t->First();
    // The bytes match in full, so the overlong text, the nulls and the schema properties survive
    // both directions.
    EXPECT_EQ(Hex(WriteBriefcase({t.get()})), Hex(bytes));

    // a straight read appends after the rows there, in stream order
    ReadInto(bytes, "T", t.get(), false);
    // The same keys now occur twice, and the read doesn't reject them.
    EXPECT_EQ(RowsText(*t), (QStringList{"5|ABCDEFGHIJKL", "NULL|NULL", "1|", "5|ABCDEFGHIJKL", "NULL|NULL", "1|"}));
}

// The damage is in the second row, so the first one has been read correctly when the error comes.
// Neither row may remain in the table.
TEST(TableStreamRows, FailedReadLeavesRowsAndFlags)
{
    using namespace fixture;
    Dataset ds;
    ds.Name = "T";
    ds.Fields = {F("a", tInteger, 0), F("s", tString, 10)};
    ds.Rows = {{VInt32(1), VAnsi("x")}, {VInt32(2), VAnsi("y")}};
    // The text y occurs in the second row only, so this finds its count of 1. The length 5 is
    // given because the pattern contains zero bytes.
    QByteArray bytes = ToQBytes(Stream({ds}));
    // the second row's text count now points past the end
    const qsizetype at = bytes.lastIndexOf(QByteArray("\x01\x00\x00\x00y", 5));
    ASSERT_GT(at, 0);
    // Changes the count from 1 to 80, more bytes than the rest of the stream has.
    bytes[at] = char(0x50);

    auto t = NewTable(QStringLiteral("T"));
    t->Fields().Add(QStringLiteral("a"), datInteger);
    // One field is read-only and the other is not, so that both settings can be checked after the
    // failure.
    t->Fields().Add(QStringLiteral("s"), datString, 10)->SetReadOnly(true);
    t->Open();
    t->Append();
    t->Field(0)->SetAsInteger(9);
    t->Field(1)->SetAsString(QStringLiteral("old"));
    t->Post();
    // The error names the position of the count itself, not the place where the text would begin
    // or the stream ends.
    EXPECT_EQ(ErrorOf<EDAException>([&] { ReadInto(bytes, "T", t.get(), false); }),
              QStringLiteral("Corrupt or truncated table stream at position %1").arg(at));
    // Only the row from before the read is left; the good first row of the stream was taken back
    // too.
    EXPECT_EQ(RowsText(*t), (QStringList{"9|old"}));
    EXPECT_TRUE(t->Field(1)->ReadOnly());
    EXPECT_FALSE(t->Field(0)->ReadOnly());
}

// Covers null maps of more than one byte and datasets that lack rows or stored fields.
TEST(TableStreamRows, NullMapsAndEdgeValues)
{
    Buffer nulls(ReadDataFile(QStringLiteral("null-maps.bdk")));
    TDABin2DataStreamer s;
    s.Initialize(&nulls.dev, aiRead);
    auto n9 = NewTable();
    s.ReadDataset(QStringLiteral("n9"), n9.get(), true, true);
    const QStringList rows = RowsText(*n9);
    ASSERT_EQ(rows.size(), 5);
    // Only the first field is null: the lowest bit of the first map byte.
    EXPECT_EQ(rows[1], QStringLiteral("NULL|102|r1c3|104|r1c5|106|r1c7|108|r1c9"));
    // Only the ninth field is null. Its bit is the first one of the second map byte, so a reader
    // that used a single byte would miss it.
    EXPECT_EQ(rows[2], QStringLiteral("r2c1|202|r2c3|204|r2c5|206|r2c7|208|NULL"));
    EXPECT_EQ(rows[3], QStringLiteral("NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"));
    // Empty texts and zeros, none of them null. In this text form a null would read NULL.
    EXPECT_EQ(rows[4], QStringLiteral("|0||0||0||0|"));
    {
        // null and "" differ
        TDARowReadGuard last(*n9, 4);
        EXPECT_FALSE(n9->Field(0)->IsNull());
    }

    Buffer edges(ReadDataFile(QStringLiteral("layout-edges.bdk")));
    TDABin2DataStreamer e;
    e.Initialize(&edges.dev, aiRead);
    auto props = NewTable();
    // The count of properties is taken from the stream, so more than the usual 34 must not shift
    // the fields and rows that follow.
    e.ReadDataset(QStringLiteral("Props40"), props.get(), true, true); // 40 properties per field
    EXPECT_EQ(props->FieldByName(QStringLiteral("flag"))->DisplayLabel(), QStringLiteral("Příznak"));
    EXPECT_EQ(RowsText(*props), (QStringList{"7|True", "8|False", "9|True"}));

    auto noRows = NewTable();
    e.ReadDataset(QStringLiteral("NoRows"), noRows.get(), true, true);
    EXPECT_EQ(noRows->FieldCount(), 2);
    // An absent row block gives an open schema with zero records, not an error.
    EXPECT_EQ(noRows->RecordCount(), 0);

    auto onlyCalc = NewTable();
    e.ReadDataset(QStringLiteral("OnlyCalc"), onlyCalc.get(), true, true);
    // The records are counted although they have no stored cells.
    EXPECT_EQ(onlyCalc->RecordCount(), 3);
    EXPECT_EQ(e.ReadDatasetLayout(QStringLiteral("OnlyCalc")).Fields.size(), 0u);

    // a table without fields stores no null map and no values
    const QByteArray written = WriteBriefcase({onlyCalc.get()});
    // The first Int32 is the 3 records; the second is 0, as no field is stored.
    EXPECT_TRUE(written.contains(HexBytes("03 00 00 00 00 00 00 00")));
}

// Row 2 holds the five byte values that Windows-1250 leaves undefined. They must come back as the
// control characters with the same numbers, not as question marks, or a rewrite would lose them.
TEST(TableStreamRows, CodePageRoundTrip)
{
    Buffer buf(ReadDataFile(QStringLiteral("czech-text.bdk")));
    TDABin2DataStreamer s;
    s.Initialize(&buf.dev, aiRead);
    auto t = NewTable();
    s.ReadDataset(s.GetDatasetNames(0), t.get(), true, true);
    TDARowReadGuard third(*t, 2);
    EXPECT_EQ(t->FieldByName(QStringLiteral("Bajty"))->AsString(),
              QString::fromUtf16(u"\u0081\u0083\u0088\u0090\u0098"));
}

// The field accepts the text without a check, so the error comes only when the row is written.
TEST(TableStreamRows, InvalidGuidText)
{
    auto t = MakeTable(QStringLiteral("T"), {{"g", datGuid, 38}});
    t->Append();
    t->Field(0)->SetAsString(QStringLiteral("{123}"));
    t->Post();
    Buffer buf;
    EXPECT_EQ(ErrorOf<EConvertError>([&] { TDABin2DataStreamer().WriteDataset(&buf.dev, t.get(), woRows); }),
              QStringLiteral("Invalid GUID: {123}"));
}

// Writes a table with one parameter of each type, reads its schema back and also checks the
// listing.
TEST(TableStreamRows, ParameterValuesKeepTheirType)
{
    // A parameter's value travels as text and comes back as a value of the
    // parameter's type; the listing shows it bare.
    struct Case {
        TDADataType type;
        Value value;
        const char *listed;
    };
    // The numbers are chosen to show the type: 2^40 does not fit 32 bits, and 123450 / 10000
    // prints as 12.345. The empty text at the end must come back as "" and not as null.
    const Case cases[] = {
        {datInteger, Value(42), "42"},
        {datSmallInt, Value::Int(Value::Kind::Int16, -7), "-7"},
        {datLargeInt, Value::Int(Value::Kind::Int64, int64_t(1) << 40), "1099511627776"},
        {datFloat, Value(2.5), "2.5"},
        {datCurrency, Value::FromCurrencyScaled(123450), "12.345"},
        {datBoolean, Value(true), "True"},
        {datDateTime, Value::FromDate(46373.5), "46373.5@2026-12-17T12:00:00.000"},
        {datString, Value(QStringLiteral("Výměra")), "\"Výměra\""},
        {datString, Value(QString()), "\"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(DataTypeName(c.type).toStdString());
        auto t = NewTable(QStringLiteral("T"));
        t->Fields().Add(QStringLiteral("id"), datInteger);
        TDAParam *p = t->Params().Add();
        p->SetName(QStringLiteral("p"));
        p->SetDataType(c.type);
        p->SetValue(c.value);
        const QByteArray bytes = WriteBriefcase({t.get()});

        Buffer buf(bytes);
        TDABin2DataStreamer s;
        s.Initialize(&buf.dev, aiRead);
        TDAFieldCollection fields;
        TDAParamCollection params;
        // Must hold before the first parameter is fetched below.
        ASSERT_TRUE(s.ReadDatasetSchema(QStringLiteral("T"), fields, params));
        const Value read = params.Params(0)->GetValue();
        // Checked apart from the value, so that a number left as text would not pass as equal.
        EXPECT_EQ(read.kind(), ValueKindOfDataType(c.type));
        EXPECT_TRUE(DASameValue(read, c.value)) << read.ToString().toStdString();

        QStringList lines;
        // A second buffer, so that the listing starts at the beginning and not where the first
        // reader stopped.
        Buffer again(bytes);
        DumpTableStream(&again.dev, [&](const QString &line) { lines << line; });
        // The list is searched for a complete line, so extra text before or after the value would
        // fail.
        EXPECT_TRUE(lines.contains(QStringLiteral("param\tp\t%1\t%2").arg(DataTypeName(c.type), QString::fromUtf8(c.listed))))
            << lines.join(u'\n').toStdString();
    }

    // Text that is no value of the type fails as a field value would.
    using namespace fixture;
    Dataset ds;
    ds.Name = "T";
    ds.Fields = {F("id", tInteger, 0)};
    // An integer parameter whose text is x, which the test's own writer can store unchecked.
    ds.Params = {{"p", tInteger, "x", std::string("x")}};
    Buffer buf(ToQBytes(Stream({ds})));
    TDABin2DataStreamer s;
    s.Initialize(&buf.dev, aiRead);
    TDAFieldCollection fields;
    TDAParamCollection params;
    EXPECT_THROW(s.ReadDatasetSchema(QStringLiteral("T"), fields, params), EConvertError);
}
