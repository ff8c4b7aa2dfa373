// Damaged and crafted streams: every count, length and position is checked
// against the bytes that remain, and reading fails with the position where
// the failing read starts (or where a stored position points).

#include "TableStreamExercise.h"
#include "TableStreamTestUtil.h"

#include "uDABin2DataStreamer.h"

#include <gtest/gtest.h>
#include <QSet>
#include <optional>

using namespace tstest;
using fixture::F;

namespace {

QString Corrupt(qint64 pos)
{
    return QStringLiteral("Corrupt or truncated table stream at position %1").arg(pos);
}

// Reads every dataset as the dump tool does, then every delta; the first
// data-access error's message, or "" when everything reads.
QString ReadEverything(const QByteArray &bytes)
{
    Buffer buf(bytes);
    try {
        TDABin2DataStreamer s;
        s.Initialize(&buf.dev, aiRead);
        for (int i = 0; i < s.DatasetCount(); ++i)
            ReadStoredDataset(s, s.GetDatasetNames(i));
        for (int i = 0; i < s.DeltaCount(); ++i)
            s.ReadDelta(s.GetDeltaNames(i));
        s.Finalize();
    } catch (const EDAException &e) {
        return e.Message();
    }
    return QString();
}

// A stream with a schema (parameters included), one without, and a delta;
// marks tell where each kind of count and position was written.
fixture::Bytes CorruptionBase()
{
    using namespace fixture;
    Bytes out;
    const size_t info = WriteHeader(out);
    Dataset main;
    main.Name = "Main";
    main.Fields = {F("id", tInteger, 0), F("s", tString, 10), F("w", tWideString, 10), F("b", tBlob, 0),
                   F("g", tGuid, 38)};
    main.Params = {{"pBlob", tBlob, "", std::string("\x01\x02", 2)}, {"pText", tString, "abc", std::string("abc")}};
    main.Rows = {{VInt32(1), VAnsi("x"), VWide(u"y"), VBlob("z"), VGuid("3F2504E0-4F89-11D3-9A0C-0305E82C3301")},
                 {VInt32(2), VAnsi("xx"), VWide(u"yy"), VBlob("zz"), VGuid("3F2504E0-4F89-11D3-9A0C-0305E82C3302")}};
    Dataset plain;
    plain.Name = "Plain";
    plain.WithSchema = false;
    plain.Fields = {F("n", tInteger, 0), F("t", tString, 10)};
    plain.Rows = {{VInt32(7), VAnsi("t")}};
    Delta delta;
    delta.Name = "Changes";
    delta.Fields = {{"id", tInteger}, {"s", tString}};
    delta.Keys = {"id"};
    delta.Changes = {{1, 5, 0, "msg", {VInt32(5), VAnsi("old")}, {VInt32(5), VAnsi("new")}}};
    std::vector<DirEntry> dir;
    dir.push_back({0, main.Name, WriteDataset(out, main)});
    dir.push_back({0, plain.Name, WriteDataset(out, plain)});
    dir.push_back({1, delta.Name, WriteDelta(out, delta)});
    WriteDirectory(out, info, dir);
    return out;
}

// The same stream with its directory moved in front of the entries (the
// directory position may point anywhere after the head), so that a stream cut
// short loses the end of an entry, not the directory. The positions the
// directory and the dataset entries hold move with the entries. Sets
// entriesAt to the position of the first entry and stored to the positions
// the stream holds.
QByteArray DirectoryFirst(const QByteArray &stream, qint64 &entriesAt, QSet<qint64> &stored)
{
    const qint64 dir = qFromLittleEndian<int32_t>(stream.constData() + 8);
    QByteArray entries = stream.mid(12, dir - 12);
    const qint64 shift = stream.size() - dir; // the directory's length
    QByteArray moved = stream.mid(dir);
    auto shifted = [&](char *at) {
        const int32_t position = qFromLittleEndian<int32_t>(at);
        if (position > 0) {
            qToLittleEndian<int32_t>(int32_t(position + shift), at);
            stored.insert(position + shift);
        }
    };
    const int32_t count = qFromLittleEndian<int32_t>(moved.constData());
    qint64 at = 4;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t kind = qFromLittleEndian<int32_t>(moved.constData() + at);
        at += 4;
        at += 4 + qFromLittleEndian<int32_t>(moved.constData() + at); // name
        const int32_t position = qFromLittleEndian<int32_t>(moved.constData() + at);
        if (kind == 0) // a dataset: its row block position, after the schema flag
            shifted(entries.data() + (position - 12) + 1);
        shifted(moved.data() + at);
        at += 4;
    }
    QByteArray out = stream.left(12) + moved + entries;
    qToLittleEndian<int32_t>(12, out.data() + 8);
    entriesAt = 12 + shift;
    return out;
}

} // namespace

TEST(TableStreamBadInput, EveryCutInsideTheEntriesGivesItsPosition)
{
    // A schema with parameters, rows, a dataset without a schema and a
    // delta, cut after every byte of their entries: reading fails with the
    // position of a read that starts inside the entries, at or before the
    // cut, or with a stored position the cut left outside the stream.
    qint64 entriesAt = 0;
    QSet<qint64> stored;
    const QByteArray full = DirectoryFirst(ToQBytes(CorruptionBase().b), entriesAt, stored);
    ASSERT_EQ(ReadEverything(full), QString());
    const QString prefix = QStringLiteral("Corrupt or truncated table stream at position ");
    for (qint64 cut = entriesAt; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        const QString error = ReadEverything(full.left(cut));
        ASSERT_TRUE(error.startsWith(prefix)) << error.toStdString();
        const qint64 at = error.mid(prefix.size()).toLongLong();
        EXPECT_GE(at, entriesAt);
        EXPECT_TRUE(at <= cut || stored.contains(at)) << at;
    }
}

TEST(TableStreamBadInput, EveryPrefixGivesItsMessage)
{
    const QByteArray full = ReadDataFile(QStringLiteral("all-types.bdk"));
    ASSERT_FALSE(full.isEmpty());
    const qint64 d = qFromLittleEndian<int32_t>(full.constData() + 8);
    const qint64 nameLength = 8; // "AllTypes"
    ASSERT_EQ(full.size(), d + 4 + 4 + 4 + nameLength + 4);
    auto expected = [&](qint64 length) -> QString {
        if (length == 0)
            return QStringLiteral("Stream may not me empty for Read mode.");
        if (length < 8)
            return QStringLiteral("Incompatible binary2 adapter stream");
        if (length < 12)
            return Corrupt(8);
        if (length < d + 16) // the directory, or its count, or room for one entry
            return Corrupt(d);
        if (length < d + 12 + nameLength)
            return Corrupt(d + 8); // the name
        return Corrupt(d + 12 + nameLength); // the entry's position
    };
    for (qint64 length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        Buffer buf(full.left(length));
        TDABin2DataStreamer s;
        EXPECT_EQ(ErrorOf([&] { s.Initialize(&buf.dev, aiRead); }), expected(length));
    }
    EXPECT_EQ(ReadEverything(full), QString());

    // cut to 14 bytes / directory position 32 in a 16-byte stream
    QByteArray empty = ReadDataFile(QStringLiteral("empty.bdk"));
    EXPECT_EQ(ReadEverything(empty.left(14)), Corrupt(12));
    empty[8] = char(0x20);
    EXPECT_EQ(ReadEverything(empty), Corrupt(32));
}

TEST(TableStreamBadInput, CorruptedCountsAndPositions)
{
    const fixture::Bytes base = CorruptionBase();
    const QByteArray clean = ToQBytes(base.b);
    ASSERT_EQ(ReadEverything(clean), QString());
    auto mark = [&](const std::string &label) -> qint64 {
        for (const auto &m : base.Marks)
            if (m.first == label)
                return qint64(m.second);
        ADD_FAILURE() << "no mark " << label;
        return 0;
    };
    const qint64 big = 0x7FFFFFFF;
    struct Case {
        std::string label;
        qint64 value;
        std::optional<qint64> errorAt; // nullopt: reads cleanly; -1: any data-access error
        bool byte = false;
    };
    const std::vector<Case> cases = {
        {"header.directoryPosition", big, big},
        {"header.directoryPosition", -2, std::nullopt},
        {"directory.count", big, 0},
        {"directory.count", -2, 0},
        {"directory.name", big, 0},
        {"directory.position", big, big},
        {"directory.position", -2, -2},
        {"entry.rowBlockPosition", big, big},
        {"entry.rowBlockPosition", -2, -1},
        {"schema.fieldCount", big, 0},
        {"schema.fieldCount", -2, 0},
        {"schema.perField", big, 0},
        {"schema.perField", -2, 0},
        {"schema.propertyName", big, 0},
        {"schema.propertyValue", big, 0},
        {"schema.paramCount", big, 0},
        {"schema.paramCount", -2, 0},
        {"schema.perParam", big, 0},
        {"param.value", big, 0},
        {"param.value", -2, 0},
        {"param.blobValue", big, 0},
        {"param.blobValue", -2, 0},
        {"rows.count", big, 0},
        {"rows.count", -2, 0},
        {"rows.fieldCount", big, 0},
        {"rows.fieldCount", -2, 0},
        {"rows.fieldName", big, 0},
        {"rows.fieldType", 27, 0, true},
        {"value.datString", big, 0},
        {"value.datString", -2, 0},
        {"value.datWideString", big, 0},
        {"value.datWideString", 3, 0},
        {"value.datWideString", -2, 0},
        {"value.datBlob", big, 0},
        {"value.datBlob", -2, 0},
        {"delta.changeCount", -2, 0},
        {"delta.changeCount", big, -1},
        {"delta.fieldCount", big, 0},
        {"delta.fieldType", 27, 0, true},
        {"delta.keyCount", big, 0},
        {"delta.changeCountAgain", big, 0},
        {"delta.kind", 7, 0},
        {"delta.status", -1, 0},
        {"delta.message", big, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label + " = " + std::to_string(c.value));
        const qint64 at = mark(c.label);
        QByteArray bytes = clean;
        if (c.byte)
            bytes[at] = char(c.value);
        else
            qToLittleEndian<int32_t>(int32_t(c.value), bytes.data() + at);
        const QString error = ReadEverything(bytes);
        if (!c.errorAt)
            EXPECT_EQ(error, QString());
        else if (*c.errorAt == -1)
            EXPECT_FALSE(error.isEmpty());
        else
            EXPECT_EQ(error, Corrupt(*c.errorAt == 0 ? at : *c.errorAt));
        EXPECT_NO_THROW(ExerciseTableStream(bytes));
    }
}

TEST(TableStreamBadInput, EveryByteDamagedReadsOrFails)
{
    // Each Int32 of the stream overwritten with the largest count, then with
    // -2: the stream reads, or fails with a data-access error.
    const QByteArray clean = ToQBytes(CorruptionBase().b);
    for (qsizetype at = 0; at + 4 <= clean.size(); ++at) {
        for (int32_t value : {int32_t(0x7FFFFFFF), int32_t(-2)}) {
            SCOPED_TRACE(at);
            QByteArray bytes = clean;
            qToLittleEndian<int32_t>(value, bytes.data() + at);
            EXPECT_NO_THROW(ExerciseTableStream(bytes));
        }
    }
}

TEST(TableStreamBadInput, FixturesReadWithoutSurprises)
{
    for (const std::string &name : fixture::FixtureNames()) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(ExerciseTableStream(ReadDataFile(QString::fromStdString(name))));
    }
}
