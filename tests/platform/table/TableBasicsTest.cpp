// Fields, values, order and posting: the basic behaviour of the in-memory table.

#include "TableTestUtil.h"

#include <QBuffer>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The index is only defined here, not selected: rows stay in natural order until a test calls
// SetIndexName or SetIndexFieldNames. The table is returned closed, so each caller opens it.
std::unique_ptr<TDAMemDataTable> KeyTable()
{
    auto t = MakeTable("T", {{"key", datInteger, 0}, {"name", datString, 10}});
    t->IndexDefs().Add("ixKey", "key");
    return t;
}

} // namespace

TEST(TableOrder, KeyIndexOrdersAndPostedRowMovesWithCursor)
{
    auto t = KeyTable();
    t->Open();
    t->SetIndexName("ixKey");
    AppendRow(*t, {{"key", 3}, {"name", "c"}});
    AppendRow(*t, {{"key", 1}, {"name", "a1"}});
    AppendRow(*t, {{"key", 2}, {"name", "b"}});
    AppendRow(*t, {{"key", 1}, {"name", "a2"}});
    // IntColumn reads in the order of the active index, so 3, 1, 2, 1 comes back sorted.
    EXPECT_EQ(IntColumn(*t, "key"), (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(StrColumn(*t, "name"), (std::vector<QString>{"a1", "a2", "b", "c"})); // equal keys keep append order
    t->First();
    ASSERT_EQ(t->FieldByName("name")->AsString(), "a1");
    t->Edit();
    // Changing key 1 to 9 sends the row from first place to last when it is posted. The cursor
    // follows the row, not the position, hence RecNo 4 and still "a1".
    t->FieldByName("key")->SetAsInteger(9);
    t->Post();
    EXPECT_EQ(IntColumn(*t, "key"), (std::vector<int>{1, 2, 3, 9}));
    EXPECT_EQ(t->RecNo(), 4);
    EXPECT_EQ(t->FieldByName("name")->AsString(), "a1");
}

TEST(TableOrder, InsertGoesBeforeCurrentAppendGoesLast)
{
    auto t = KeyTable();
    t->Open();
    AppendRow(*t, {{"key", 1}});
    AppendRow(*t, {{"key", 2}});
    t->First();
    t->Next(); // on 2
    // With no index active, Insert puts the new row ahead of the current one: standing on 2 gives
    // 1, 7, 2. RecNo counts from 1, and reading it after IntColumn also relies on that helper
    // leaving the cursor where it was.
    t->Insert();
    t->FieldByName("key")->SetAsInteger(7);
    t->Post();
    EXPECT_EQ(IntColumn(*t, "key"), (std::vector<int>{1, 7, 2}));
    EXPECT_EQ(t->RecNo(), 2);
    // with an index, a tie is placed by the natural order
    t->SetIndexFieldNames("key");
    EXPECT_EQ(IntColumn(*t, "key"), (std::vector<int>{1, 2, 7}));
    t->First();
    // The cursor is on key 1, so the new row comes first in natural order, ahead of the old row
    // with key 2. The index then sorts by key and breaks the tie by natural order: 1, new 2, old
    // 2, 7. That is why "before" shows up second.
    t->Insert();
    t->FieldByName("key")->SetAsInteger(2);
    t->FieldByName("name")->SetAsString("before");
    t->Post();
    EXPECT_EQ(StrColumn(*t, "name"), (std::vector<QString>{"<null>", "before", "<null>", "<null>"}));
}

TEST(TableOrder, NullsFirstNanNextSignedZeroEqual)
{
    auto t = MakeTable("T", {{"q", datFloat, 0}, {"id", datInteger, 0}});
    t->Open();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    AppendRow(*t, {{"q", 1.0}, {"id", 1}});
    AppendRow(*t, {{"q", nan}, {"id", 2}});
    AppendRow(*t, {{"q", Value::Null()}, {"id", 3}});
    AppendRow(*t, {{"q", -0.0}, {"id", 4}});
    AppendRow(*t, {{"q", 0.0}, {"id", 5}});
    AppendRow(*t, {{"q", -1.0}, {"id", 6}});
    t->SetIndexFieldNames("q");
    // Ascending order is null, NaN, -1, the two zeros, 1. Ids 4 and 5 hold -0.0 and 0.0, which
    // count as equal and so stay in append order.
    EXPECT_EQ(IntColumn(*t, "id"), (std::vector<int>{3, 2, 6, 4, 5, 1}));
    // A search for 0.0 stops at id 4, which holds -0.0, because Locate treats the two zeros as the
    // same value and takes the first match.
    EXPECT_TRUE(t->Locate("q", 0.0));
    EXPECT_EQ(t->FieldByName("id")->AsInteger(), 4);
    // By the usual floating-point rule NaN equals nothing, itself included. The table has to
    // compare in its own way for this search to succeed.
    EXPECT_TRUE(t->Locate("q", nan));
    EXPECT_EQ(t->FieldByName("id")->AsInteger(), 2);
    // Descending reverses the values but not the ties: 4 still precedes 5, while NaN and null move
    // to the end with null last.
    t->Sort({"q"}, {sdDescending});
    EXPECT_EQ(IntColumn(*t, "id"), (std::vector<int>{1, 4, 5, 6, 2, 3}));
}

TEST(TableOrder, TextOrderByCodeUnitsOrCaseFolding)
{
    auto t = MakeTable("T", {{"s", datString, 0}});
    t->IndexDefs().Add("cs", "s");
    t->IndexDefs().Add("ci", "s", ixCaseInsensitive);
    t->Open();
    for (const char *s : {"b", "B", "a", "A", "Č"})
        AppendRow(*t, {{"s", QString::fromUtf8(s)}});
    t->SetIndexName("cs");
    // Comparing by code unit puts all capitals before the small letters (A is 0x41, a is 0x61),
    // and Č, U+010C, after both.
    EXPECT_EQ(StrColumn(*t, "s"), (std::vector<QString>{"A", "B", "a", "b", QString::fromUtf8("Č")}));
    t->SetIndexName("ci");
    // With case ignored, "b" and "B" are equal and append order decides between them. The small
    // letter was added first in both pairs, so it leads.
    EXPECT_EQ(StrColumn(*t, "s"), (std::vector<QString>{"a", "A", "b", "B", QString::fromUtf8("Č")}));
    // An unknown index name must throw before the active index is touched; the table stays on
    // "ci".
    EXPECT_THROW(t->SetIndexName("nope"), EDatabaseError);
    EXPECT_EQ(t->IndexName(), "ci");
}

TEST(TableFields, NullsSizesAndExactValues)
{
    auto t = MakeTable("T", {{"s", datString, 10},
                             {"u", datLargeUInt, 0},
                             {"f", datSingleFloat, 0},
                             {"c", datCurrency, 0},
                             {"d", datDecimal, 0},
                             {"b", datBlob, 0}});
    t->Open();
    t->Append();
    // Twelve characters go into a field of size 10. Setting the field cuts the text to the first
    // ten without an error.
    t->FieldByName("s")->SetAsString("ABCDEFGHIJKL");
    // The largest unsigned 64-bit value does not fit a signed one, so it is written and read as an
    // unsigned variant.
    t->FieldByName("u")->SetAsVariant(Value::UInt(Value::Kind::UInt64, std::numeric_limits<uint64_t>::max()));
    // 0.1f widened to double is not 0.1. Reading the raw single back shows that the field stores
    // single precision and does not convert on the way.
    t->FieldByName("f")->SetAsVariant(Value(0.1f));
    t->FieldByName("c")->SetAsCurrency(12.34);
    TDecimal16 dec;
    // The text is parsed with a point as separator, but AsString later writes a comma. The
    // trailing zeros in "-123,4500" show that the number of decimals is kept with the value.
    ASSERT_TRUE(TryStrToDecimal(u"-123.4500", dec, QChar(u'.')));
    t->FieldByName("d")->SetAsVariant(Value::FromDecimal(dec));
    // The length is given because the data begins with a zero byte, which would end an ordinary C
    // string at once.
    t->FieldByName("b")->SetAsBytes(QByteArray("\x00\x01\xff", 3));
    t->Post();
    EXPECT_EQ(t->FieldByName("s")->AsString(), "ABCDEFGHIJ");
    EXPECT_EQ(t->FieldByName("u")->AsVariant().RawUInt(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(t->FieldByName("f")->AsVariant().RawSingle(), 0.1f);
    // The scaled form counts ten-thousandths: 12.34 * 10000 = 123400.
    EXPECT_EQ(t->FieldByName("c")->AsCurrencyScaled(), 123400);
    EXPECT_TRUE(t->FieldByName("d")->AsVariant().RawDecimal() == dec);
    EXPECT_EQ(t->FieldByName("d")->AsString(), "-123,4500");
    EXPECT_EQ(t->FieldByName("b")->AsBytes(), QByteArray("\x00\x01\xff", 3));

    // null against ""
    t->Append();
    t->FieldByName("s")->SetAsString("");
    t->Post();
    EXPECT_FALSE(t->FieldByName("s")->IsNull());
    EXPECT_TRUE(t->FieldByName("u")->IsNull());
    // A null reads as 0 here, so only IsNull can tell it from a stored zero.
    EXPECT_EQ(t->FieldByName("u")->AsLargeInt(), 0);

    // the same values through a batch
    TDABatch batch(*t);
    batch.AddRow();
    // Batch setters take the column's position in the MakeTable list: 0 is "s", 1 is "u" and so
    // on. No value is given for column 5, the blob.
    batch.SetUInt64(1, std::numeric_limits<uint64_t>::max());
    batch.SetSingle(2, 0.1f);
    batch.SetCurrencyScaled(3, 123400);
    batch.SetDecimal(4, dec);
    batch.SetString(0, "ABCDEFGHIJKL"); // a batch keeps file values whole
    batch.Commit();
    // The cursor was left on the row posted before the batch. The checks below need the batch row,
    // which is the last one.
    t->Last();
    EXPECT_EQ(t->FieldByName("u")->AsVariant().RawUInt(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(t->FieldByName("f")->AsVariant().RawSingle(), 0.1f);
    EXPECT_EQ(t->FieldByName("c")->AsCurrency(), 12.34);
    EXPECT_TRUE(t->FieldByName("d")->AsVariant().RawDecimal() == dec);
    EXPECT_EQ(t->FieldByName("s")->AsString(), "ABCDEFGHIJKL");
}

TEST(TableFields, TextCellsKeepTheirValuesThroughSparseFillsClearsAndRewrites)
{
    // Three blocks of cells and more: a sparse stretch, a full one and a
    // nearly empty one, then edits in any order that clear texts, fill empty
    // cells and reuse the room of cleared ones; a null cell and an empty
    // text stay apart.
    constexpr int kRows = 10000;
    auto t = MakeTable("T", {{"n", datInteger, 0}, {"s", datString, 20}});
    t->Open();
    // The model holds what StrColumn should return for each row, with "<null>" standing for a null
    // cell. An empty string in it therefore means a real empty text.
    std::vector<QString> model(kRows, QStringLiteral("<null>"));
    {
        TDABatch batch(*t);
        batch.Reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            batch.AddRow();
            batch.SetInt(0, i);
            // Rows 0 to 4095 get a text at every 37th row, 111 in all; rows 4096 to 8191 all get
            // one; after that only row 9999 does.
            const bool text = i < 4096 ? i % 37 == 0 : (i < 8192 ? true : i == kRows - 1);
            if (text) {
                // Every text whose row number divides by 5 is empty, such as rows 0 and 185, so
                // empty texts and nulls lie side by side in the sparse and full stretches.
                model[size_t(i)] = i % 5 == 0 ? QString(u""_qs) : QStringLiteral("t%1").arg(i);
                batch.SetString(1, model[size_t(i)]);
            }
        }
        batch.Commit();
    }
    ASSERT_EQ(StrColumn(*t, "s"), model);

    // Writes one cell through the normal edit path and repeats the change in the model. The row
    // counts from 0 and RecNo from 1, hence the + 1. This works only while no index or filter
    // changes the positions.
    auto set = [&](int row, const Value &value) {
        t->SetRecNo(row + 1);
        t->Edit();
        t->FieldByName("s")->SetAsVariant(value);
        t->Post();
        model[size_t(row)] = value.IsNull() ? QStringLiteral("<null>") : value.ToString();
    };
    // All six rows hold a text at this point. Row 9999 has the only one beyond row 8191, so
    // clearing it leaves that stretch with none.
    for (int row : {5000, 37, 8191, 4096, 74, 9999})
        set(row, Value::Null());
    // The list mixes three cases: cells that never had a text (4000, 1, 2, 8500, 3), cells just
    // cleared (5000, 37, 74) and one that still has its text (6000).
    for (int row : {4000, 1, 5000, 2, 37, 74, 8500, 6000, 3})
        set(row, Value(QStringLiteral("e%1").arg(row)));
    // Runs 4095, 4092 down to 0, which is 1366 rows. Some were null, some held a first text such
    // as row 111, and row 3 was already rewritten above.
    for (int row = 4095; row >= 0; row -= 3) // a sparse block filled backwards
        set(row, Value(QStringLiteral("b%1").arg(row)));
    EXPECT_EQ(StrColumn(*t, "s"), model);
    // The cursor rests on row 0, the last one written, so IsNull is compared with the model for
    // that very row.
    EXPECT_EQ(t->FieldByName("s")->IsNull(), model[size_t(t->RecNo() - 1)] == u"<null>"_qs);
}

TEST(TableFields, LookupAndErrors)
{
    auto t = MakeTable("T", {{"docType", datString, 50}, {"n", datInteger, 0}, {"q", datFloat, 0}});
    EXPECT_EQ(t->FindField("DOCTYPE"), t->FieldByName("docType"));
    try {
        t->FieldByName("nope");
        // Reached only when nothing was thrown. FAIL returns from the test, so a missing exception
        // cannot pass unnoticed.
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), "Field 'nope' not found");
    }
    EXPECT_THROW(t->Fields().Add("DocType", datString, 5), EDatabaseError); // names ignore case
    // Three fields have the positions 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(t->Fields().Fields(3), EListError);
    t->Open();
    EXPECT_THROW(t->Fields().Add("x", datInteger), EDatabaseError); // fields change only while closed
    // 1e20 is far beyond an int, and "n" stays null. Both facts are used below. AppendRow also
    // posts, which leaves the table outside edit mode for the next check.
    AppendRow(*t, {{"q", 1e20}});
    try {
        t->FieldByName("n")->SetAsInteger(1);
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), "Dataset not in edit or insert mode");
    }
    // A value out of range must raise an error rather than be cut to some int.
    EXPECT_THROW(t->FieldByName("q")->AsInteger(), EConvertError);
    t->Edit();
    // A failed conversion must leave the old value, here null, and keep the edit open for the next
    // attempt.
    EXPECT_THROW(t->FieldByName("n")->SetAsString("abc"), EConvertError);
    EXPECT_TRUE(t->FieldByName("n")->IsNull());
    // The cast comes first because shifting a plain int by 40 bits is undefined. The result needs
    // more than 32 bits, so the field refuses it.
    EXPECT_THROW(t->FieldByName("n")->SetAsLargeInt(int64_t(1) << 40), EConvertError);
    t->Cancel();
}

TEST(TableFields, TextUsesCzechSettingsAndGetTextWins)
{
    auto t = MakeTable("T", {{"q", datFloat, 0}, {"d", datDateTime, 0}, {"b", datBoolean, 0}});
    t->FieldByName("q")->SetDisplayFormat(",0.000");
    t->FieldByName("q")->SetEditFormat("0.000");
    t->Open();
    // Day 36526 is 1 January 2000 and the half is noon.
    AppendRow(*t, {{"q", 1234.5}, {"d", Value::FromDate(36526.5)}, {"b", true}});
    TDAField *q = t->FieldByName("q");
    // In the format, the comma asks for digit grouping and the point marks the decimals. The Czech
    // settings turn them into a no-break space and a comma. Text uses the edit format, AsString
    // neither of the two.
    EXPECT_EQ(q->DisplayText(), QString::fromUtf8("1\u00a0234,500"));
    EXPECT_EQ(q->Text(), "1234,500");
    EXPECT_EQ(q->AsString(), "1234,5");
    EXPECT_EQ(t->FieldByName("d")->DisplayText(), "1.1.2000 12:00:00");
    EXPECT_EQ(t->FieldByName("b")->AsString(), "True");
    struct TGetText {
        void Call(TDAField *, QString &text, bool display) { text = display ? "shown" : "edited"; }
    } handler;
    // The event refers to the local handler object, which must live as long as the field may call
    // it. Once set, its text replaces both formats, and the flag tells display from editing.
    q->OnGetText = TDAFieldGetTextEvent(&handler, &TGetText::Call);
    EXPECT_EQ(q->DisplayText(), "shown");
    EXPECT_EQ(q->Text(), "edited");
    t->Edit();
    // The handler changes only what is read. SetText still parses the typed text, with a comma as
    // the decimal separator.
    q->SetText("2,5");
    EXPECT_EQ(q->AsFloat(), 2.5);
    t->Cancel();
}

TEST(TableFields, AssignCopiesAllButTheTag)
{
    TDAFieldCollection source;
    TDAField *f = source.Add("q", datFloat);
    f->SetDisplayLabel("Výměra");
    f->SetAlignment(taRightJustify);
    f->SetRequired(true);
    f->SetCustomAttributes({"a=1"});
    f->SetTag(-333);
    TFieldHandler h;
    // The body is empty because the event is only compared after the copy, not fired.
    h.Fn = [](TDAField *) {};
    f->OnChange = h.Method();
    TDAFieldCollection dest;
    TDAField *g = dest.Add();
    g->Assign(*f);
    EXPECT_EQ(g->Name(), "q");
    EXPECT_EQ(g->DisplayLabel(), QString::fromUtf8("Výměra"));
    EXPECT_EQ(g->Alignment(), taRightJustify);
    EXPECT_TRUE(g->Required());
    EXPECT_EQ(g->CustomAttributes(), QStringList{"a=1"});
    EXPECT_TRUE(g->OnChange == f->OnChange);
    EXPECT_EQ(g->Tag(), 0);
    // The source did not set these three, so the values checked here are the defaults, and Assign
    // must leave them so.
    EXPECT_TRUE(g->LogChanges());
    EXPECT_TRUE(g->Visible());
    EXPECT_EQ(g->BlobType(), dabtUnknown);
}

TEST(TableFields, BlobStreams)
{
    auto t = MakeTable("T", {{"b", datBlob, 0}, {"s", datString, 0}});
    t->Open();
    t->Append();
    QBuffer in;
    in.setData(QByteArray("ABCDE"));
    in.open(QIODevice::ReadOnly);
    // The stream stands at 3, yet the field later holds all five bytes: loading starts from the
    // beginning and leaves the position at the end, 5.
    in.seek(3);
    t->FieldByName("b")->LoadFromStream(in);
    EXPECT_EQ(in.pos(), 5);
    t->FieldByName("s")->LoadFromStream(in); // not a blob: nothing
    t->Post();
    EXPECT_EQ(t->FieldByName("b")->AsBytes(), QByteArray("ABCDE"));
    EXPECT_TRUE(t->FieldByName("s")->IsNull());
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // Saving, unlike loading, does not rewind. The blob goes in after the two bytes already
    // written.
    out.write("xy");
    t->FieldByName("b")->SaveToStream(out);
    EXPECT_EQ(out.data(), QByteArray("xyABCDE"));
}

TEST(TablePost, RequiredChecksRunAfterBeforePost)
{
    auto t = MakeTable("T", {{"key", datInteger, 0}, {"x", datString, 10}});
    t->FieldByName("key")->SetRequired(true);
    t->FieldByName("key")->SetInPrimaryKey(true);
    t->Open();
    // The key is required and still null when Post begins, so the post succeeds only if this
    // handler runs before the check. The row being inserted is not yet in RecordCount: 0 + 1 gives
    // key 1.
    TTableHandler fill([](TDADataTable *tb) {
        if (tb->FieldByName("key")->IsNull())
            tb->FieldByName("key")->SetAsInteger(tb->RecordCount() + 1);
    });
    t->BeforePost().Handler = fill.Method();
    AppendRow(*t, {{"x", "a"}});
    EXPECT_EQ(t->FieldByName("key")->AsInteger(), 1);

    t->BeforePost().Handler = {};
    t->FieldByName("x")->SetRequired(true);
    t->Append();
    t->FieldByName("key")->SetAsInteger(5);
    try {
        t->Post();
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), "Field 'x' must have a value");
    }
    // A refused post keeps the row in insert mode, so the missing value can be filled in and Post
    // called again.
    EXPECT_EQ(t->State(), dsInsert);
    t->FieldByName("x")->SetAsString("");
    t->Post(); // "" is a value
    EXPECT_EQ(t->RecordCount(), 2);
}

TEST(TablePost, DuplicateKeyCheck)
{
    auto t = MakeTable("T", {{"key", datInteger, 0}, {"x", datString, 10}});
    t->FieldByName("key")->SetInPrimaryKey(true);
    t->SetDetectPKDuplicates(true);
    t->Open();
    AppendRow(*t, {{"key", 1}, {"x", "a"}});
    AppendRow(*t, {{"key", 10}, {"x", "b"}});
    t->Append();
    // Key 1 is already taken by the first row. The check runs at Post, not when the field is set.
    t->FieldByName("key")->SetAsInteger(1);
    try {
        t->Post();
        FAIL();
    } catch (const EDAException &e) {
        EXPECT_EQ(e.Message(), "Primary key violation is detected");
    }
    EXPECT_EQ(t->State(), dsInsert);
    t->Cancel();
    t->First();
    // The key is unchanged here, so the duplicate check must not count the edited row as its own
    // double.
    t->Edit();
    t->FieldByName("x")->SetAsString("changed");
    t->Post();
    EXPECT_EQ(t->FieldByName("x")->AsString(), "changed");
}

TEST(TablePost, ErrorClassesStayApart)
{
    auto t = MakeTable("T", {{"key", datInteger, 0}});
    t->Open();
    struct TThrow {
        void Call(TDADataTable *) { throw EDAException("from before-post"); }
    } thrower;
    t->BeforePost().Handler = TDADataTableNotifyEvent(&thrower, &TThrow::Call);
    t->Append();
    bool caughtDatabase = false, caughtDA = false;
    // The inner catch gets the first chance. Were EDAException derived from EDatabaseError, it
    // would stop there; both flags together show that code catching database errors lets this one
    // through.
    try {
        try {
            t->Post();
        } catch (const EDatabaseError &) {
            caughtDatabase = true;
        }
    } catch (const EDAException &) {
        caughtDA = true;
    }
    EXPECT_FALSE(caughtDatabase);
    EXPECT_TRUE(caughtDA);
}

TEST(TablePost, ClosedAndReadOnlyTables)
{
    auto t = MakeTable("T", {{"key", datInteger, 0}});
    EXPECT_THROW(t->Append(), EDatabaseError);
    EXPECT_THROW(t->First(), EDatabaseError);
    t->Open();
    t->SetReadOnly(true);
    try {
        // The refusal comes at Append itself, before any value is entered.
        t->Append();
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), "Cannot modify a read-only dataset");
    }
}

TEST(TablePost, RecIdsAndCounter)
{
    auto t = MakeTable("T", {{"key", datInteger, 0}});
    t->Open();
    t->Append();
    // A new row has RecID 0 until Post gives it one from the counter.
    EXPECT_EQ(t->GetRowRecIDValue(), 0);
    t->Post();
    EXPECT_EQ(t->GetRowRecIDValue(), 1);
    // Moving the counter back to 1 makes the next post ask for a RecID in use. That post fails but
    // the row stays in insert mode, so the same row is posted once the counter is 42.
    t->SetCurrentRecIdValue(1);
    t->Append();
    EXPECT_THROW(t->Post(), EDAException); // RecID 1 is live
    t->SetCurrentRecIdValue(42);
    t->Post();
    EXPECT_EQ(t->GetRowRecIDValue(), 42);
    EXPECT_EQ(t->GetCurrentRecIdValue(), 43);
    // The largest int can still be given out, so this append succeeds. The one after it finds the
    // counter used up.
    t->SetCurrentRecIdValue(std::numeric_limits<int>::max());
    AppendRow(*t, {{"key", 1}});
    t->Append();
    EXPECT_THROW(t->Post(), EDAException); // no RecID left
    t->Cancel();
    t->First();
    // RecID can be searched like a field, in any letter case. The rows hold RecIDs 1, 42 and the
    // largest int, so 42 is the second.
    EXPECT_TRUE(t->Locate("recid", 42));
    EXPECT_EQ(t->RecNo(), 2);
    // closing drops rows and counter
    t->Close();
    t->Open();
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(t->GetCurrentRecIdValue(), 1);
}
