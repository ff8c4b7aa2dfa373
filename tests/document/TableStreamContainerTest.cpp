// The stream container: header, directory, absolute positions, modes,
// directory names, and what Finalize leaves in the device.

#include "TableStreamTestUtil.h"

#include "uDABin2DataStreamer.h"
#include "uDAExceptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tstest;

namespace {

// Gives rows 1 to the requested number with names r1, r2 and so on, so the text of a row read back
// tells which one it was.
std::shared_ptr<TDADataTable> SmallTable(const QString &name, int rows = 2)
{
    std::vector<std::vector<Value>> data;
    for (int i = 1; i <= rows; ++i)
        data.push_back({Value(i), Value(QStringLiteral("r%1").arg(i))});
    auto t = MakeTable(name, {{QStringLiteral("id"), datInteger}, {QStringLiteral("name"), datString, 10}}, data);
    // Writing a dataset starts at the current row, and filling the table may leave it on another
    // one. Without this step the rows before that would be missing from the stream.
    t->First();
    return t;
}

// Reads four bytes, low byte first, as the stream stores its integers. The caller has to make sure
// that pos + 4 lies within the array.
int32_t Int32At(const QByteArray &b, qint64 pos)
{
    return qFromLittleEndian<int32_t>(b.constData() + pos);
}

} // namespace

TEST(TableStreamContainer, FreshStreamIsSixteenBytes)
{
    Buffer buf;
    TDABin2DataStreamer s;
    s.Initialize(&buf.dev, aiWrite);
    s.Finalize();
    // An eight-byte signature, then the directory position 12, then the directory itself, which is
    // just a count of 0. Even a stream without entries has a directory right after its 12-byte
    // head.
    EXPECT_EQ(Hex(buf.bytes), QStringLiteral("44 41 42 49 4E 32 30 30 0C 00 00 00 00 00 00 00"));
}

TEST(TableStreamContainer, PositionsAreAbsolute)
{
    Buffer buf(QByteArray("12345"));
    // The stream starts behind five foreign bytes, so that absolute positions differ from those
    // counted from the start of the stream.
    buf.dev.seek(5);
    auto doc = SmallTable(QStringLiteral("BDX_DOCUMENT"));
    auto change = SmallTable(QStringLiteral("BDX_CHANGE"));
    TDABin2DataStreamer w;
    w.Initialize(&buf.dev, aiWrite);
    w.WriteTableIntoBriefcase(doc.get());
    w.WriteTableIntoBriefcase(change.get());
    w.Finalize();

    EXPECT_EQ(buf.bytes.left(5), QByteArray("12345"));
    // The directory position follows the eight-byte signature, here at 5 + 8 = 13.
    const int32_t d = Int32At(buf.bytes, 13);
    // directory: count, then kind, name and position of the first entry
    EXPECT_EQ(Int32At(buf.bytes, d), 2);
    EXPECT_EQ(Int32At(buf.bytes, d + 4), 0);
    EXPECT_EQ(Int32At(buf.bytes, d + 8), 12);
    EXPECT_EQ(buf.bytes.mid(d + 12, 12), QByteArray("BDX_DOCUMENT"));
    // The name of 12 bytes begins at d + 12, so the position of the entry follows at d + 24. It is
    // 5 + 12 = 17, counted from the start of the device; counted from the start of the stream it
    // would be 12.
    EXPECT_EQ(Int32At(buf.bytes, d + 24), 17);

    // aiRead takes the stream from the current position, so the device has to stand at 5 again.
    // aiReadFromBeginning further down goes to byte 0, meets the foreign bytes and fails.
    buf.dev.seek(5);
    TDABin2DataStreamer r;
    r.Initialize(&buf.dev, aiRead);
    EXPECT_EQ(r.DatasetCount(), 2);
    EXPECT_EQ(r.FindDatasetIndex(QStringLiteral("bdx_change")), 1);
    EXPECT_EQ(r.DatasetInfo(0).Offset, 17);
    auto back = NewTable();
    r.ReadDataset(QStringLiteral("BDX_CHANGE"), back.get(), true, true);
    EXPECT_EQ(RowsText(*back), (QStringList{"1|r1", "2|r2"}));
    r.Finalize();

    TDABin2DataStreamer fromStart;
    EXPECT_EQ(ErrorOf([&] { fromStart.Initialize(&buf.dev, aiReadFromBeginning); }),
              QStringLiteral("Incompatible binary2 adapter stream"));
}

TEST(TableStreamContainer, InitializeAndModeErrors)
{
    Buffer empty;
    Buffer valid(ToQBytes(fixture::BuildFixture("empty.bdk")));
    Buffer foreign(QByteArray("PK\x03\x04 not a table stream"));
    Buffer shortStream(QByteArray("DABIN2"));
    auto table = SmallTable(QStringLiteral("T"));

    struct Case {
        const char *what;
        std::function<void(TDABin2DataStreamer &)> run;
        QString message;
    };
    // The cases share the device valid, and one that initializes on it may leave it at another
    // position. They therefore use aiReadFromBeginning and don't depend on the order in which they
    // run.
    const std::vector<Case> cases = {
        {"unknown mode", [&](auto &s) { s.Initialize(&valid.dev, aiUnknown); },
         "Invalid DataStreamer initialization parameter."},
        {"no stream", [&](auto &s) { s.Initialize(nullptr, aiRead); }, "Stream parameter must assigned."},
        {"empty stream", [&](auto &s) { s.Initialize(&empty.dev, aiRead); }, "Stream may not me empty for Read mode."},
        {"other format", [&](auto &s) { s.Initialize(&foreign.dev, aiReadFromBeginning); },
         "Incompatible binary2 adapter stream"},
        {"under 8 bytes", [&](auto &s) { s.Initialize(&shortStream.dev, aiReadFromBeginning); },
         "Incompatible binary2 adapter stream"},
        {"busy", [&](auto &s) {
             s.Initialize(&valid.dev, aiReadFromBeginning);
             s.Initialize(&valid.dev, aiReadFromBeginning);
         },
         "Cannot Initialize Streamer that is already in use."},
        {"write while reading", [&](auto &s) {
             s.Initialize(&valid.dev, aiReadFromBeginning);
             s.WriteDataset(table.get(), woRows);
         },
         "Adapter was not initialized for this operation"},
        {"read while writing", [&](auto &s) {
             Buffer out;
             s.Initialize(&out.dev, aiWrite);
             s.ReadDataset(QStringLiteral("T"), table.get());
         },
         "Adapter was not initialized for this operation"},
        {"read before initialize", [&](auto &s) { s.ReadDataset(QStringLiteral("T"), table.get()); },
         "Adapter was not initialized for this operation"},
        {"unknown dataset", [&](auto &s) {
             s.Initialize(&valid.dev, aiReadFromBeginning);
             s.GetDatasetIndex(QStringLiteral("BDX_DOCUMENT"));
         },
         "Unknown dataset BDX_DOCUMENT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a streamer of its own, since one left busy by an earlier case would fail
        // with the wrong message.
        TDABin2DataStreamer s;
        EXPECT_EQ(ErrorOf<EDAException>([&] { c.run(s); }), c.message);
    }
}

TEST(TableStreamContainer, StreamsWithoutEntries)
{
    // never finalized (directory position 0), and a directory position below 12
    QByteArray low = ToQBytes(fixture::BuildFixture("empty.bdk"));
    // The head takes bytes 0 to 11, so no directory can start at 11. Such a position is read as a
    // stream without entries and not as a damaged one, just like position 0.
    qToLittleEndian<int32_t>(11, low.data() + 8);
    for (const QByteArray &bytes : {ToQBytes(fixture::BuildFixture("unfinalized.bdk")), low}) {
        Buffer buf(bytes);
        TDABin2DataStreamer s;
        s.Initialize(&buf.dev, aiRead);
        EXPECT_EQ(s.DatasetCount(), 0);
        EXPECT_EQ(s.DeltaCount(), 0);
        EXPECT_EQ(ErrorOf([&] { s.GetDatasetIndex(QStringLiteral("Pending")); }),
                  QStringLiteral("Unknown dataset Pending"));
    }
}

TEST(TableStreamContainer, DirectoryNamesIgnoreCase)
{
    Buffer dup(ReadDataFile(QStringLiteral("dup-names.bdk")));
    TDABin2DataStreamer r;
    EXPECT_EQ(ErrorOf([&] { r.Initialize(&dup.dev, aiRead); }), QStringLiteral("A dataset called \"TAB\" is already present"));
    // A failed Initialize has to release the streamer, otherwise its next use would be refused as
    // already in use.
    EXPECT_FALSE(r.Busy());

    Buffer out;
    TDABin2DataStreamer w;
    w.Initialize(&out.dev, aiWrite);
    w.WriteTableIntoBriefcase(SmallTable(QStringLiteral("Tab")).get());
    // The name differs from Tab only in case, which is enough to be a duplicate, and the message
    // quotes the new spelling.
    EXPECT_EQ(ErrorOf([&] { w.WriteTableIntoBriefcase(SmallTable(QStringLiteral("TAB")).get()); }),
              QStringLiteral("A dataset called \"TAB\" is already present"));
    w.Finalize();

    // kinds 1 and 2 both count as deltas
    Buffer edges(ReadDataFile(QStringLiteral("layout-edges.bdk")));
    TDABin2DataStreamer e;
    e.Initialize(&edges.dev, aiRead);
    EXPECT_EQ(e.DatasetCount(), 6);
    EXPECT_EQ(e.DeltaCount(), 2);
    // Deltas are numbered apart from datasets, so index 1 is the second delta whatever the number
    // of datasets before it.
    EXPECT_EQ(e.GetDeltaNames(1), QStringLiteral("DeltaTwo"));
    EXPECT_EQ(e.DeltaInfo(1).ElementType, TDAElementType(2));
    EXPECT_EQ(e.FindDeltaIndex(QStringLiteral("deltaone")), 0);
}

TEST(TableStreamContainer, FinalizeLeavesNoStaleTail)
{
    // A stream with 50 rows is overwritten by one with a single row. If the end weren't cut off,
    // the rest of the longer stream would follow the new directory.
    auto big = SmallTable(QStringLiteral("T"), 50);
    auto small = SmallTable(QStringLiteral("T"), 1);
    Buffer expected;
    TDABin2DataStreamer().WriteDataset(&expected.dev, small.get(), TDAWriteOptions(woRows) | woSchema);

    // in a buffer
    Buffer buf;
    TDABin2DataStreamer().WriteDataset(&buf.dev, big.get(), TDAWriteOptions(woRows) | woSchema);
    // Writing starts at the current position. Without going back, the second stream would be put
    // behind the first instead of over it.
    buf.dev.seek(0);
    TDABin2DataStreamer().WriteDataset(&buf.dev, small.get(), TDAWriteOptions(woRows) | woSchema);
    EXPECT_EQ(buf.bytes, expected.bytes);

    // in a file written in place
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("t.bdk")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    TDABin2DataStreamer().WriteDataset(&file, big.get(), TDAWriteOptions(woRows) | woSchema);
    file.seek(0);
    TDABin2DataStreamer().WriteDataset(&file, small.get(), TDAWriteOptions(woRows) | woSchema);
    file.seek(0);
    EXPECT_EQ(file.readAll(), expected.bytes);
}

TEST(TableStreamContainer, RefusedWriteKeepsOnlyWholeEntries)
{
    auto first = SmallTable(QStringLiteral("First"), 3);
    auto second = SmallTable(QStringLiteral("Second"), 3000);
    Buffer probe;
    // This streamer only measures where the first table ends and is never finalized, because a
    // directory isn't needed for that.
    TDABin2DataStreamer p;
    p.Initialize(&probe.dev, aiWrite);
    p.WriteTableIntoBriefcase(first.get());
    const qint64 afterFirst = probe.dev.pos();

    // The 100 spare bytes are far too few for 3000 rows, so the second table fails midway. They
    // are enough for the directory that is still to come: 4 for the count, then 4 + 4 + 5 + 4 for
    // the entry "First", 21 bytes in all.
    RefusingDevice dev(afterFirst + 100);
    TDABin2DataStreamer s;
    s.SetBufferSize(64); // flush often
    s.Initialize(&dev, aiWrite);
    s.WriteTableIntoBriefcase(first.get());
    EXPECT_EQ(ErrorOf<EDAException>([&] { s.WriteTableIntoBriefcase(second.get()); }),
              QStringLiteral("Stream write error"));
    // An entry counts only once it is written whole, so the second table must not be listed.
    EXPECT_EQ(s.DatasetCount(), 1);
    // Still has to write the directory for the first table after the failed write; without it the
    // stream would read as one without entries.
    s.FinalizeQuietly();
    EXPECT_FALSE(s.Busy());

    // The finalized stream holds the first table whole and nothing of the second.
    Buffer written(dev.Data);
    TDABin2DataStreamer r;
    r.Initialize(&written.dev, aiRead);
    ASSERT_EQ(r.DatasetCount(), 1);
    auto back = NewTable();
    r.ReadDataset(QStringLiteral("First"), back.get(), true, true);
    EXPECT_EQ(back->RecordCount(), 3);
}

TEST(TableStreamContainer, WriteDatasetStartsAtTheCurrentRow)
{
    auto t = SmallTable(QStringLiteral("T"), 5);
    // Starting on row 3 of 5 leaves rows 3, 4 and 5, and the returned count is the number of rows
    // written, not the size of the table.
    t->SetRecNo(3);
    Buffer buf;
    EXPECT_EQ(TDABin2DataStreamer().WriteDataset(&buf.dev, t.get(), TDAWriteOptions(woRows) | woSchema), 3);
    Buffer limited;
    // Back to row 1, so that it is the limit of 2 in the next call that ends the write and not the
    // end of the table.
    t->First();
    EXPECT_EQ(TDABin2DataStreamer().WriteDataset(&limited.dev, t.get(), woRows, 2), 2);

    auto back = NewTable();
    TDABin2DataStreamer().ReadDataset(&buf.dev, back.get(), true, QString(), true, true);
    EXPECT_EQ(RowsText(*back), (QStringList{"3|r3", "4|r4", "5|r5"}));
    // The destination was made without a name and takes the stored one.
    EXPECT_EQ(back->LogicalName(), QStringLiteral("T"));
}
