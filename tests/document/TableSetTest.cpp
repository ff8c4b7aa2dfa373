// Sets of tables: writing with detached details, the tolerant read into
// existing tables, the class-level forms on a stream of their own, saving to
// a file; plus one round trip each of deltas and of the keyed append mode.

#include "TableStreamTestUtil.h"

#include "jxDAClassesStream.h"
#include "uDADataSource.h"
#include "uDADelta.h"
#include "uROClasses.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tstest;
using fixture::F;

namespace {

// Counts the rows a table posts, which tells a read that copies row by row from one that fills the
// table directly. The event is given the counter's address, so the counter has to live as long as
// the table may still post.
struct PostCounter {
    int Count = 0;
    void OnBeforePost(TDADataTable *) { ++Count; }
};

// Master rows 1, 2, 3; detail rows (id, masterId) 1-1, 2-1, 3-2, 4-2, 5-2, 6-3.
struct MasterDetail {
    std::shared_ptr<TDADataTable> master, detail;
    TDADataSource source;
    MasterDetail()
    {
        master = MakeTable(QStringLiteral("Master"), {{"id", datInteger}}, {{Value(1)}, {Value(2)}, {Value(3)}});
        detail = MakeTable(QStringLiteral("Detail"), {{"id", datInteger}, {"masterId", datInteger}},
                           {{Value(1), Value(1)}, {Value(2), Value(1)}, {Value(3), Value(2)},
                            {Value(4), Value(2)}, {Value(5), Value(2)}, {Value(6), Value(3)}});
        source.SetDataSet(master.get());
        detail->SetMasterFields(QStringLiteral("id"));
        detail->SetDetailFields(QStringLiteral("masterId"));
        detail->SetMasterSource(&source);
        // The master moves first because it decides which details are visible. Master row 2 shows
        // details 3, 4 and 5, so record 2 of the detail is the row with id 4.
        master->SetRecNo(2);
        detail->SetRecNo(2);
    }
    // Checks that the link, both cursors and the enabled controls are as the constructor left
    // them. A detail count of 3 proves that the link filters again, since a detached detail would
    // show all 6 rows.
    void ExpectRestored()
    {
        EXPECT_EQ(detail->MasterSource(), &source);
        EXPECT_EQ(master->RecNo(), 2);
        EXPECT_EQ(detail->RecNo(), 2);
        EXPECT_EQ(detail->RecordCount(), 3);
        EXPECT_EQ(detail->FieldByName(QStringLiteral("id"))->AsInteger(), 4);
        EXPECT_FALSE(master->ControlsDisabled());
        EXPECT_FALSE(detail->ControlsDisabled());
    }
};

// Lets a test state the stored fields and values directly, including forms such as an entry
// without a schema or without rows.
QByteArray StreamOf(const std::vector<fixture::Dataset> &datasets)
{
    return ToQBytes(fixture::Stream(datasets));
}

void ReadTables(const QByteArray &bytes, const TDADataTableArray &tables)
{
    Buffer buf(bytes);
    TDABin2DataStreamer_Helper::ReadDataTables(&buf.dev, tables);
}

} // namespace

TEST(TableSet, WritingDetachesDetails)
{
    MasterDetail md;
    Buffer buf;
    TDABin2DataStreamer_Helper::WriteDataTables(&buf.dev, {md.master.get(), md.detail.get()}, true);
    md.ExpectRestored();

    buf.dev.seek(0);
    const TDASharedTableArray back = TDABin2DataStreamer_Helper::ReadDataSets(&buf.dev);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->RecordCount(), 3);
    // All six detail rows have to be in the stream. With the link still in place during the write,
    // only the three rows of master row 2 would have been visible.
    EXPECT_EQ(RowsText(*back[1]), (QStringList{"1|1", "2|1", "3|2", "4|2", "5|2", "6|3"}));

    // a device that refuses the second table: the error reaches the caller,
    // the tables are restored, and the stream holds the first table whole
    Buffer probe;
    TDABin2DataStreamer p;
    p.Initialize(&probe.dev, aiWrite);
    // The probe measures how many bytes the whole first table takes, so it starts from row 1. Its
    // end position then becomes the limit of the refusing device, which makes the second table the
    // one that fails.
    md.master->First();
    p.WriteTableIntoBriefcase(md.master.get());
    // Puts back the positions that ExpectRestored looks for. The detail is set again after the
    // master, because its record numbers count within the rows of the current master.
    md.master->SetRecNo(2);
    md.detail->SetRecNo(2);
    RefusingDevice dev(probe.dev.pos());
    EXPECT_EQ(ErrorOf<EDAException>([&] {
                  TDABin2DataStreamer_Helper::WriteDataTables(&dev, {md.master.get(), md.detail.get()}, true);
              }),
              QStringLiteral("Stream write error"));
    md.ExpectRestored();
}

TEST(TableSet, TolerantRead)
{
    using namespace fixture;
    Dataset stored;
    stored.Name = "T";
    stored.Fields = {F("id", tInteger, 0), F("descr", tString, 50), F("extra", tString, 10)};
    // The second row has no descr value, so both ways of reading below also show that a stored
    // null arrives as null and not as empty text.
    stored.Rows = {{VInt32(1), VAnsi("one"), VAnsi("x")}, {VInt32(2), std::nullopt, VAnsi("y")}};
    const QByteArray bytes = StreamOf({stored});

    // copy by name: the extra column is dropped, descr (50 against 100) keeps its values
    auto t = MakeTable(QStringLiteral("T"), {{"descr", datString, 100}, {"id", datInteger}, {"mine", datInteger}},
                       {{Value("old"), Value(9), Value(9)}});
    PostCounter copied;
    t->BeforePost().Attach(TDADataTableNotifyEvent(&copied, &PostCounter::OnBeforePost));
    ReadTables(bytes, {t.get()});
    // The old row 9 is gone, so reading replaces the content instead of adding to it. The column
    // mine has no stored counterpart and ends up null in each row.
    EXPECT_EQ(RowsText(*t), (QStringList{"one|1|NULL", "NULL|2|NULL"}));
    EXPECT_EQ(copied.Count, 2);
    // The cursor is back on the first row although two rows were appended one after the other.
    EXPECT_EQ(t->RecNo(), 1);

    // identical schemas: the rows are read straight, no row is posted
    auto same = MakeTable(QStringLiteral("t"), {{"id", datInteger}, {"descr", datString, 50}, {"extra", datString, 10}},
                          {{Value(5), Value("five"), Value("z")}});
    PostCounter straight;
    same->BeforePost().Attach(TDADataTableNotifyEvent(&straight, &PostCounter::OnBeforePost));
    ReadTables(bytes, {same.get()});
    // The table is called t and the dataset T, so the dataset is found without regard to case.
    EXPECT_EQ(RowsText(*same), (QStringList{"1|one|x", "2|NULL|y"}));
    EXPECT_EQ(straight.Count, 0);

    // a destination without fields takes the stored schema and keeps its name
    auto empty = NewTable(QStringLiteral("T"));
    ReadTables(bytes, {empty.get()});
    EXPECT_EQ(empty->LogicalName(), QStringLiteral("T"));
    // All three stored fields are taken over, extra included, because there is no existing field
    // list to match them against.
    EXPECT_EQ(empty->FieldCount(), 3);
    EXPECT_EQ(empty->RecordCount(), 2);
}

TEST(TableSet, EntryWithoutSchema)
{
    using namespace fixture;
    Dataset plain;
    plain.Name = "T";
    // Without a schema the entry carries just the field names and types of its row block, so the
    // destination table has to supply the fields.
    plain.WithSchema = false;
    plain.Fields = {F("id", tInteger, 0), F("Flag", tBoolean, 0)};
    plain.Rows = {{VInt32(1), VBool(0xFF)}};
    const QByteArray bytes = StreamOf({plain});

    auto fits = MakeTable(QStringLiteral("T"), {{"ID", datInteger}, {"flag", datBoolean}});
    ReadTables(bytes, {fits.get()});
    // Field names match without regard to case (id with ID, Flag with flag), and the stored byte
    // 0xFF reads as True just as 1 would.
    EXPECT_EQ(RowsText(*fits), (QStringList{"1|True"}));

    // A stored column the table lacks is an error here, whereas TolerantRead drops it when a
    // schema is stored. The message names the stored Flag; the table's own extra field, name,
    // isn't reported.
    auto other = MakeTable(QStringLiteral("T"), {{"id", datInteger}, {"name", datString, 10}});
    EXPECT_EQ(ErrorOf<EDAException>([&] { ReadTables(bytes, {other.get()}); }),
              QStringLiteral("Format of the data in the stream doesn't match the destination table format.\r\n\r\n"
                             "The Flag field isn't found.\r\n"));
}

TEST(TableSet, MissingDatasetAndEntryWithoutRows)
{
    using namespace fixture;
    Dataset noRows;
    noRows.Name = "T";
    noRows.Fields = {F("id", tInteger, 0)};
    noRows.WithRows = false;
    const QByteArray bytes = StreamOf({noRows});

    auto missing = MakeTable(QStringLiteral("Other"), {{"id", datInteger}}, {{Value(1)}, {Value(2)}, {Value(3)}});
    // Row 2 is neither the first nor the last, so a table that was closed, reopened or moved by
    // the failed lookup would show it in the checks below.
    missing->SetRecNo(2);
    EXPECT_EQ(ErrorOf<EDAException>([&] { ReadTables(bytes, {missing.get()}); }), QStringLiteral("Unknown dataset Other"));
    EXPECT_TRUE(missing->Active());
    EXPECT_EQ(missing->RecordCount(), 3);
    EXPECT_EQ(missing->RecNo(), 2);

    // Both start states have to end alike: open, with no rows and with the one stored field. The
    // first table loses its row 7, and the second, which had no fields, gets id from the schema.
    for (auto t : {MakeTable(QStringLiteral("T"), {{"id", datInteger}}, {{Value(7)}}), NewTable(QStringLiteral("T"))}) {
        ReadTables(bytes, {t.get()});
        EXPECT_TRUE(t->Active());
        EXPECT_EQ(t->RecordCount(), 0);
        EXPECT_EQ(t->FieldCount(), 1);
    }
}

TEST(TableSet, ClassFormsFinalizeOnFailure)
{
    auto good = MakeTable(QStringLiteral("Good"), {{"id", datInteger}}, {{Value(1)}});
    // The text is only found to be no GUID when it is converted for writing. By then the table
    // before it is complete in the stream.
    auto bad = MakeTable(QStringLiteral("Bad"), {{"g", datGuid, 38}}, {{Value("{not a guid}")}});
    Buffer buf(QByteArray(200, 'x')); // an older, longer content
    EXPECT_EQ(ErrorOf<EConvertError>([&] {
                  TDABin2DataStreamer_Helper::WriteDataTables(&buf.dev, {good.get(), bad.get()}, true);
              }),
              QStringLiteral("Invalid GUID: {not a guid}"));
    // finalized: the directory lists the whole first table, and nothing old is left
    buf.dev.seek(0);
    TDABin2DataStreamer s;
    s.Initialize(&buf.dev, aiRead);
    // The size check below reads the directory position from byte 8 and adds 4 bytes each for the
    // count, the kind, the name length, the letters of "Good" and the entry position. The stream
    // must therefore end exactly 20 bytes after the directory starts, with nothing left of the 200
    // bytes that were there before.
    EXPECT_EQ(s.DatasetCount(), 1);
    // directory: count, then kind, name "Good" and position of the one entry
    EXPECT_EQ(buf.bytes.size(), qFromLittleEndian<int32_t>(buf.bytes.constData() + 8) + 4 + 4 + 4 + 4 + 4);
    s.Finalize();

    // the read forms: the streamer's error reaches the caller
    auto other = NewTable(QStringLiteral("Nope"));
    buf.dev.seek(0);
    EXPECT_EQ(ErrorOf<EDAException>([&] { TDABin2DataStreamer_Helper::ReadDataTables(&buf.dev, {other.get()}); }),
              QStringLiteral("Unknown dataset Nope"));
}

TEST(TableSet, SaveToFileReplacesWholeOrNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("doc.bdk"));
    const QByteArray edges = ReadDataFile(QStringLiteral("layout-edges.bdk")); // has a stale tail
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(edges);
    }
    // read the file's tables, save them over the same file
    TDASharedTableArray tables;
    {
        // The file object lives in this block alone, so the file is closed before the save below
        // replaces it. The rows are in memory by then.
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        TDABin2DataStreamer s;
        s.Initialize(&in, aiRead);
        for (int i = 0; i < s.DatasetCount(); ++i)
            tables.push_back(ReadStoredDataset(s, s.GetDatasetNames(i)));
        s.Finalize();
    }
    // The list holds plain pointers, and the shared pointers in tables keep the objects alive, so
    // tables must outlast it.
    TDADataTableArray list;
    for (const auto &t : tables)
        list.push_back(t.get());
    SaveDataTablesToFile(path, list);
    Buffer expected;
    TDABin2DataStreamer_Helper::WriteDataTables(&expected.dev, list, true);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file has to equal, byte for byte, what the same tables give in a fresh buffer. A
    // stale tail carried over from the old file would make it longer.
    EXPECT_EQ(saved.readAll(), expected.bytes);
    // Closed so that the next save can replace the file, and opened again afterwards to read what
    // is really there.
    saved.close();

    // a failing save leaves the file as it was
    auto bad = MakeTable(QStringLiteral("Bad"), {{"g", datGuid, 38}}, {{Value("{x}")}});
    // The bad table goes last, so the save fails after all the good ones were written. That is
    // when a save made directly into the target would already have damaged it.
    list.push_back(bad.get());
    EXPECT_EQ(ErrorOf<EConvertError>([&] { SaveDataTablesToFile(path, list); }), QStringLiteral("Invalid GUID: {x}"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), expected.bytes);
}

TEST(TableSet, NamesSchemasAndNewTables)
{
    // The case of the names is mixed on purpose: plain character order would put beta last, while
    // order without regard to case gives Alpha, beta, GAMMA.
    auto a = MakeTable(QStringLiteral("beta"), {{"id", datInteger}}, {{Value(1)}});
    auto b = MakeTable(QStringLiteral("Alpha"), {{"id", datInteger}, {"s", datString, 5}}, {{Value(2), Value("x")}});
    auto c = MakeTable(QStringLiteral("GAMMA"), {{"id", datInteger}});
    Buffer buf;
    TDABin2DataStreamer_Helper::WriteDataTables(&buf.dev, {a.get(), b.get(), c.get()}, false);

    buf.dev.seek(0);
    TDABin2DataStreamer s;
    s.Initialize(&buf.dev, aiRead);
    EXPECT_EQ(TDABin2DataStreamer_Helper::GetDataSetNames(s)->Strings().ToQStringList(),
              (QStringList{"Alpha", "beta", "GAMMA"}));
    // The lookup ignores case, and the result has the fields but is not open, so it can be
    // inspected or changed before any rows exist.
    std::shared_ptr<TDADataTable> schema = TDABin2DataStreamer_Helper::ReadSchema(s, QStringLiteral("alpha"));
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->FieldCount(), 2);
    EXPECT_EQ(schema->Field(1)->Size(), 5);
    EXPECT_FALSE(schema->Active());
    EXPECT_EQ(ErrorOf<EDAException>([&] { TDABin2DataStreamer_Helper::WriteDataTables(s, {a.get()}, true); }),
              QStringLiteral("Adapter was not initialized for this operation"));

    // The tables made below become children of this object and are deleted with it. The array
    // holds plain pointers, valid only while the owner lives.
    QObject owner;
    const TDADataTableArray made = TDABin2DataStreamer_Helper::ReadDataTables(s, nullptr, &owner);
    ASSERT_EQ(made.size(), 3u);
    // The tables come in the order they were written (beta, Alpha, GAMMA), not in the sorted order
    // of GetDataSetNames, so index 1 is Alpha.
    EXPECT_EQ(made[1]->LogicalName(), QStringLiteral("Alpha"));
    EXPECT_EQ(made[1]->parent(), &owner);
    EXPECT_EQ(RowsText(*made[1]), (QStringList{"2|x"}));
    // GAMMA has no rows but still has to come back open, not merely defined.
    EXPECT_TRUE(made[2]->Active());
    s.Finalize();
}

TEST(TableSet, DeltaRoundTrip)
{
    auto t = NewTable(QStringLiteral("T"));
    t->Fields().Add(QStringLiteral("id"), datInteger)->SetInPrimaryKey(true);
    t->Fields().Add(QStringLiteral("s"), datString, 10);
    t->Fields().Add(QStringLiteral("d"), datDateTime);
    t->Open();
    // Logging starts before the first rows are added, so these two inserts are in the delta until
    // MergeDelta below empties it.
    t->SetLogChanges(true);
    for (int id : {1, 2}) {
        t->Append();
        t->Field(0)->SetAsInteger(id);
        t->Field(1)->SetAsString(QStringLiteral("Šťastný"));
        t->Field(2)->SetAsDateTime(36526.5);
        t->Post();
    }
    // Accepts the two inserts as the starting state. Only what follows is left in the delta: the
    // edit of row 1, the delete of row 2 and the insert of row 3, which makes the 3 changes
    // expected below.
    t->MergeDelta();
    t->First();
    t->Edit();
    t->Field(1)->SetAsString(QStringLiteral("x"));
    t->Post();
    t->Last();
    t->Delete();
    t->Append();
    t->Field(0)->SetAsInteger(3);
    t->Post();
    IDADelta *delta = t->GetDelta();
    ASSERT_TRUE(delta);
    ASSERT_EQ(delta->Count(), 3);

    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        Buffer buf;
        TDABin2DataStreamer w;
        w.SetSendReducedDelta(reduced);
        w.Initialize(&buf.dev, aiWrite);
        w.WriteDelta(t.get());
        w.Finalize();

        buf.dev.seek(0);
        TDABin2DataStreamer r;
        r.Initialize(&buf.dev, aiRead);
        ASSERT_EQ(r.DeltaCount(), 1);
        // The delta was stored under the table's name T and is found as t, so delta names ignore
        // case as well.
        std::shared_ptr<IDADelta> back = r.ReadDelta(QStringLiteral("t"));
        EXPECT_EQ(r.HasReducedDelta(), reduced);
        ASSERT_EQ(back->Count(), delta->Count());
        EXPECT_EQ(back->LoggedFieldCount(), 3);
        EXPECT_EQ(back->KeyFieldNames(), QStringList{"id"});
        for (int i = 0; i < delta->Count(); ++i) {
            const TDADeltaChange *a = delta->Changes(i);
            const TDADeltaChange *b = back->Changes(i);
            EXPECT_EQ(a->ChangeType(), b->ChangeType());
            EXPECT_EQ(a->RecID(), b->RecID());
            // Field 0 is the key and is compared in both forms. In the edit of row 1 only s
            // changed, so the reduced pass compares id and s but skips d, where the two sides may
            // differ.
            for (int f = 0; f < 3; ++f) {
                // the reduced form leaves out unchanged non-key values
                if (reduced && f != 0 && !a->IsFieldChanged(f))
                    continue;
                EXPECT_TRUE(DASameValue(a->NewValue(f), b->NewValue(f))) << i << " " << f;
                EXPECT_TRUE(DASameValue(a->OldValue(f), b->OldValue(f))) << i << " " << f;
            }
        }
        r.Finalize();
    }
}

TEST(TableSet, AppendModeUpdatesByKey)
{
    using namespace fixture;
    Dataset ds;
    ds.Name = "T";
    // The stored id is marked as the key as well, matching the primary key of the table it is read
    // into.
    ds.Fields = {F("id", tInteger, 0, {{"InPrimaryKey", "True"}}), F("s", tString, 10)};
    ds.Rows = {{VInt32(2), VAnsi("B")}, {VInt32(3), VAnsi("c")}};
    const QByteArray bytes = StreamOf({ds});

    auto t = NewTable(QStringLiteral("T"));
    t->Fields().Add(QStringLiteral("id"), datInteger)->SetInPrimaryKey(true);
    t->Fields().Add(QStringLiteral("s"), datString, 10);
    t->Open();
    for (const auto &row : std::vector<std::pair<int, const char *>>{{1, "a"}, {2, "b"}}) {
        t->Append();
        t->Field(0)->SetAsInteger(row.first);
        t->Field(1)->SetAsString(QString::fromLatin1(row.second));
        t->Post();
    }
    Buffer buf(bytes);
    TDABin2DataStreamer s;
    s.Initialize(&buf.dev, aiRead);
    // The last argument turns on append mode, in which existing rows stay and stored ones are
    // matched by key. Row 1 isn't in the stream and is kept, row 2 is found and its b becomes B,
    // and row 3 is new and is added.
    s.ReadDataset(QStringLiteral("T"), t.get(), false, true, true);
    EXPECT_EQ(RowsText(*t), (QStringList{"1|a", "2|B", "3|c"}));
}
