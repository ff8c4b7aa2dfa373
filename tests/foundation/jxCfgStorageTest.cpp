/*
 * Exercises a configuration storage that keeps strings and streams as text in an in-memory ini
 * file. The fixture joins a storage to that file; a test writes through the storage, looks at the
 * raw text in the file, then reads the value back, or it plants raw text and lets the storage
 * decode it. Encoded values start with a nine-character marker, "jxstg", three digits and "#": the
 * second digit stands for compression and the third for encryption. Streams are kept as
 * hexadecimal text. Generated values and a counting destination check the 64 MiB limit on a
 * decoded value without holding the output in memory.
 */
#include "jxCfgStorage.h"

#include "jxClassesStreams.h"
#include "RtlStringList.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

const QString S = QStringLiteral("TfrmAdmin\\Components");
const QString K = QStringLiteral("fraOffer.grdView");

// An empty result alone can't tell a missing value from an empty one. The optional count can:
// ReadStream gives -1 for a missing value and 0 for an empty one.
QByteArray ReadValue(IjxCfgStorage &storage, const QString &section, const QString &ident, int *count = nullptr)
{
    QBuffer dest;
    dest.open(QIODevice::ReadWrite);
    const int n = storage.ReadStream(section, ident, &dest);
    if (count)
        *count = n;
    return dest.data();
}

void WriteValue(IjxCfgStorage &storage, const QString &section, const QString &ident, const QByteArray &bytes)
{
    // The data is set before the buffer is opened, because QBuffer ignores setData on an open
    // buffer. Opening leaves the position at 0, so the storage reads from the first byte.
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    storage.WriteStream(section, ident, &source);
}

// Gives the same bytes on each run, so a failure can be repeated. The i / 5 term keeps the pattern
// from starting again after 256 bytes: index 0 gives 0, while index 256 gives (3328 + 51) & 0xFF =
// 51. A lost or swapped block of 4096 bytes therefore changes the data.
QByteArray Data(int size)
{
    QByteArray data;
    for (int i = 0; i < size; ++i)
        data.append(char((i * 13 + i / 5) & 0xFF));
    return data;
}

// A compressed value of ASize zero bytes as the storage keeps it: the value
// header, then the container.
QByteArray CompressedZeros(qint64 ASize)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    out.write("jxstg110#");
    TZipStream zip(&out, TCompressionLevel::clMax);
    static const char zeros[65536] = {};
    // Feeds the zeros in pieces of at most 64 KiB, so the input is never held whole. For 64 MiB
    // and one byte more this makes 1024 full pieces and a last one of 1 byte.
    for (qint64 left = ASize; left > 0;) {
        const qint32 n = qint32(std::min<qint64>(left, sizeof zeros));
        zip.Write(zeros, n);
        left -= n;
    }
    // The container has to be finished before its bytes are taken from the buffer, or the value
    // could be returned incomplete.
    zip.Finish();
    return out.data();
}

// A destination that keeps nothing and counts what it is given.
class TCountingSink : public QIODevice {
public:
    // Total of bytes accepted so far. Tests use a new sink for each case, so the count starts at 0
    // and also shows how much arrived before an exception.
    qint64 Written = 0;
    // Opens itself, since QIODevice refuses writes to a device that is not open.
    TCountingSink() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 ACount) override
    {
        Written += ACount;
        return ACount;
    }
};

// A stored value produced on demand, so that one of 64 MiB and more takes
// no memory: the value header, then ASize bytes of filler.
class TGeneratedValue : public QIODevice {
public:
    TGeneratedValue(const QByteArray &AHeader, qint64 ASize) : FHeader(AHeader), FSize(ASize)
    {
        open(QIODevice::ReadOnly);
    }
    // Reports the header and the filler together. QIODevice's own size() knows nothing of the
    // generated content, and readData relies on this one to find the end.
    qint64 size() const override { return FHeader.size() + FSize; }

protected:
    qint64 readData(char *AData, qint64 AMax) override
    {
        // Cuts the request down to what is left, so reading at the end gives 0 bytes.
        const qint64 n = std::min(AMax, size() - pos());
        for (qint64 i = 0; i < n; ++i) {
            // Each byte depends only on its position in the whole value, so going back and reading
            // again gives the same data. The position counts the header too: behind a 9-byte
            // header the filler starts at 9, which is 'J', and without a header it starts with
            // 'A'.
            const qint64 at = pos() + i;
            AData[i] = at < FHeader.size() ? FHeader[at] : char('A' + at % 26);
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FHeader;
    qint64 FSize;
};

// A storage that records its hooks.
class RecordingStorage : public TJxCfgStorageIni {
public:
    // Hook calls in the order they ran. Tests compare the whole list, so an extra, missing or
    // misplaced call fails; a test clears it between its stages.
    QStringList calls;

protected:
    void DoBeforeModify() override { calls.append(QStringLiteral("modify")); }
    void DoBeforeAdd(const QString &section, const QString &ident) override
    {
        calls.append(QStringLiteral("add %1/%2").arg(section, ident));
    }
    void DoAfterWrite() override { calls.append(QStringLiteral("after")); }
};

// Connects the storage to the file before each test. The file is declared first, so it is
// destroyed last and outlives the storage that refers to it.
class CfgStorage : public ::testing::Test {
protected:
    CfgStorage() { storage.SetIniFile(&mif); }
    QString Raw(const QString &section, const QString &ident) const
    {
        // Goes around the storage to show the text exactly as the file holds it. The default
        // "<absent>" keeps a missing key apart from a key with an empty value.
        return mif.IniFile()->ReadString(section, ident, QStringLiteral("<absent>"));
    }

    TJxMemIniFile mif;
    RecordingStorage storage;
};

} // namespace

TEST_F(CfgStorage, DefaultOptions)
{
    const TJxCfgStorageOptions &o = *storage.Options();
    EXPECT_TRUE(o.Compression());
    EXPECT_FALSE(o.Encryption());
    EXPECT_TRUE(o.CanClose());
    EXPECT_TRUE(o.DeleteEmptyValues());
    // Looks at the storage through a plain QObject pointer, so the cast below has to find the
    // interface at run time, from the object's real class.
    QObject *component = &storage;
    EXPECT_NE(dynamic_cast<IjxCfgStorage *>(component), nullptr);
    EXPECT_TRUE(storage.Active());
}

TEST_F(CfgStorage, CompressedStreamValueLayout)
{
    WriteValue(storage, S, K, QByteArray("\x01\x02\x03", 3));
    const QString hex = Raw(S, K);
    // These 18 hexadecimal digits are the nine characters "jxstg110#". The check is fatal because
    // the offsets used below count from the end of this marker.
    ASSERT_TRUE(hex.startsWith(QStringLiteral("6A7873746731313023"))) << hex.toStdString();
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    // The container begins right after the 9-byte marker with its compressed size, little-endian.
    // Its fixed part takes 16 bytes, so the compressed data must fill all that remains.
    const qint32 compSize = qFromLittleEndian<qint32>(bytes.constData() + 9);
    EXPECT_EQ(compSize, bytes.size() - 9 - 16);
    // Skips 18 digits of marker and 8 of compressed size, then compares the next 12 bytes. They
    // begin with the uncompressed size, 3 as 03000000, followed by the checksum.
    EXPECT_EQ(hex.mid(18 + 8, 24), QStringLiteral("030000001D80BC5510000000"));
    EXPECT_EQ(hex, hex.toUpper());

    int count = 0;
    EXPECT_EQ(ReadValue(storage, S, K, &count), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(count, 3);
}

TEST_F(CfgStorage, PlainValues)
{
    // Text without a marker is taken as plain hexadecimal bytes, so 414243 typed into the file
    // reads as "ABC". Reading takes digits in either case, while the storage writes capitals.
    mif.IniFile()->WriteString(S, QStringLiteral("byHand"), QStringLiteral("414243"));
    int count = 0;
    EXPECT_EQ(ReadValue(storage, S, QStringLiteral("byHand"), &count), QByteArray("ABC"));
    EXPECT_EQ(count, 3);
    mif.IniFile()->WriteString(S, QStringLiteral("lower"), QStringLiteral("6a78"));
    EXPECT_EQ(ReadValue(storage, S, QStringLiteral("lower")), QByteArray("jx"));

    storage.Options()->SetCompression(false);
    WriteValue(storage, S, K, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(Raw(S, K), QStringLiteral("010203"));
    EXPECT_EQ(ReadValue(storage, S, K), QByteArray("\x01\x02\x03", 3));
}

// Plain data that begins like an encoded value would be decoded by mistake if it were stored as it
// is. Such data is compressed even with compression off: the outer marker "jxstg110#" is then the
// one that reading removes, and the inner one comes back as data.
TEST_F(CfgStorage, PlainDataThatLooksEncodedIsStoredCompressed)
{
    storage.Options()->SetCompression(false);
    for (const char *data : {"jxstg110#payload", "jxstg101#payload", "jxstg111#"}) {
        WriteValue(storage, S, K, QByteArray(data));
        EXPECT_TRUE(Raw(S, K).startsWith(QStringLiteral("6A7873746731313023"))) << data;
        EXPECT_EQ(ReadValue(storage, S, K), QByteArray(data)) << data;
    }
    // A header with neither flag is no header for streams: stored and read as it is.
    WriteValue(storage, S, K, QByteArray("jxstg100#plain"));
    EXPECT_EQ(Raw(S, K), QString::fromLatin1(QByteArray("jxstg100#plain").toHex().toUpper()));
    EXPECT_EQ(ReadValue(storage, S, K), QByteArray("jxstg100#plain"));
}

TEST_F(CfgStorage, StringsThatLookEncodedKeepTheirText)
{
    // For strings a marker is recognised by its shape, "jxstg", three digits and "#". Text of that
    // shape gets "jxstg100#" in front, and reading takes off just that one marker. "jxstg12#" has
    // only two digits, so it is stored unchanged.
    struct Case {
        const char *value;
        const char *stored;
    };
    const Case cases[] = {
        {"jxstg123#abc", "jxstg100#jxstg123#abc"},
        {"jxstg101#eA==", "jxstg100#jxstg101#eA=="},
        {"jxstg12#", "jxstg12#"},
        {"plain", "plain"},
    };
    for (const Case &c : cases) {
        storage.WriteString(S, QStringLiteral("s"), QString::fromLatin1(c.value));
        EXPECT_EQ(Raw(S, QStringLiteral("s")), QString::fromLatin1(c.stored));
        EXPECT_EQ(storage.ReadString(S, QStringLiteral("s"), QString()), QString::fromLatin1(c.value));
    }
}

TEST_F(CfgStorage, ObfuscatedValues)
{
    storage.Options()->SetCompression(false);
    storage.Options()->SetEncryption(true);

    // After the marker a string is kept as Base64, which leaves plain ASCII in the file even for
    // text with accents. A stream keeps its bytes there instead, written as hexadecimal.
    storage.WriteString(S, QStringLiteral("s"), QStringLiteral("Černošice"));
    EXPECT_EQ(Raw(S, QStringLiteral("s")), QStringLiteral("jxstg101#xIxlcm5vxaFpY2U="));
    EXPECT_EQ(storage.ReadString(S, QStringLiteral("s"), QString()), QStringLiteral("Černošice"));

    // The sizes cover a single byte, a few bytes, exactly one block of 4096 and a length that ends
    // inside a block (2 * 4096 + 1808). The encoding adds nothing but the 9-byte marker.
    for (int size : {1, 3, 4096, 10000}) {
        const QByteArray data = Data(size);
        WriteValue(storage, S, K, data);
        const QByteArray stored = QByteArray::fromHex(Raw(S, K).toLatin1());
        EXPECT_TRUE(stored.startsWith("jxstg101#")) << size;
        EXPECT_EQ(stored.size(), 9 + size);
        EXPECT_NE(stored.mid(9), data) << size;
        EXPECT_EQ(ReadValue(storage, S, K), data) << size;
    }

    // With both options on, both digits of the marker are set, and reading has to undo the two
    // steps in the reverse order.
    storage.Options()->SetCompression(true);
    const QByteArray data = Data(10000);
    WriteValue(storage, S, K, data);
    EXPECT_TRUE(Raw(S, K).startsWith(QStringLiteral("6A7873746731313123"))); // "jxstg111#"
    EXPECT_EQ(ReadValue(storage, S, K), data);
}

TEST_F(CfgStorage, EmptyValuesAndHooks)
{
    storage.WriteString(S, QStringLiteral("s"), QStringLiteral("x"));
    storage.WriteString(S, QStringLiteral("s"), QStringLiteral("y"));
    WriteValue(storage, S, K, QByteArray("abc"));
    // The first write of a key announces an addition and a later write a modification. In both
    // cases the after hook follows the write.
    EXPECT_EQ(storage.calls, QStringList({"add " + S + "/s", "after", "modify", "after", "add " + S + "/" + K, "after"}));

    // Deleting empty values: existing keys go, absent ones stay absent, no hooks run.
    storage.calls.clear();
    storage.WriteString(S, QStringLiteral("s"), QString());
    WriteValue(storage, S, K, QByteArray());
    storage.WriteString(S, QStringLiteral("never"), QString());
    WriteValue(storage, S, QStringLiteral("neverStream"), QByteArray());
    EXPECT_TRUE(storage.calls.isEmpty());
    for (const QString &key : {QStringLiteral("s"), K, QStringLiteral("never"), QStringLiteral("neverStream")})
        EXPECT_FALSE(storage.ValueExists(S, key)) << key.toStdString();

    // Keeping them: both are written as empty values.
    storage.Options()->SetDeleteEmptyValues(false);
    // The keys were deleted above, so writing them again counts as adding, and the hooks run this
    // time.
    storage.WriteString(S, QStringLiteral("s"), QString());
    WriteValue(storage, S, K, QByteArray());
    EXPECT_EQ(Raw(S, QStringLiteral("s")), QString());
    EXPECT_EQ(Raw(S, K), QString());
    EXPECT_EQ(storage.calls, QStringList({"add " + S + "/s", "after", "add " + S + "/" + K, "after"}));
    // Starts from a number that ReadStream returns for neither outcome, so the 0 below must have
    // come from the call.
    int count = -5;
    EXPECT_EQ(ReadValue(storage, S, K, &count), QByteArray());
    EXPECT_EQ(count, 0);
}

TEST_F(CfgStorage, MissingValues)
{
    QBuffer dest;
    // The destination starts with content so that the test can tell "left alone" from "emptied". A
    // missing value must change neither its bytes nor its position.
    dest.setData("untouched");
    dest.open(QIODevice::ReadWrite);
    EXPECT_EQ(storage.ReadStream(S, QStringLiteral("missing"), &dest), -1);
    EXPECT_EQ(dest.data(), QByteArray("untouched"));
    EXPECT_EQ(dest.pos(), 0);
    EXPECT_EQ(storage.ReadString(S, QStringLiteral("missing"), QStringLiteral("def")), QStringLiteral("def"));
}

TEST_F(CfgStorage, StorageWithoutAFileReadsEmptyAndIgnoresWrites)
{
    // Puts a real value under the same section and key in the fixture's file. The storage below
    // has no file, so it must not find this value.
    mif.IniFile()->WriteString(S, QStringLiteral("s"), QStringLiteral("x"));
    TJxCfgStorageIni inactive;
    EXPECT_FALSE(inactive.Active());
    inactive.WriteString(S, QStringLiteral("t"), QStringLiteral("y"));
    WriteValue(inactive, S, K, QByteArray("abc"));
    EXPECT_EQ(inactive.ReadString(S, QStringLiteral("s"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(ReadValue(inactive, S, QStringLiteral("s")), QByteArray());
    int count = 0;
    ReadValue(inactive, S, QStringLiteral("s"), &count);
    EXPECT_EQ(count, -1);
    EXPECT_FALSE(inactive.SectionExists(S));
    EXPECT_FALSE(inactive.ValueExists(S, QStringLiteral("s")));
    EXPECT_FALSE(inactive.DeleteKey(S, QStringLiteral("s")));
    EXPECT_FALSE(inactive.EraseSection(S));
    TStringList values;
    // An entry put in beforehand shows that reading a section without a file leaves the caller's
    // list as it was, rather than clearing it.
    values.Add(QStringLiteral("kept"));
    inactive.ReadSectionValues(S, &values);
    EXPECT_EQ(values.ToQStringList(), QStringList({"kept"}));
}

TEST_F(CfgStorage, FileReferenceClearsWhenTheFileComponentGoes)
{
    // Declared outside the inner block so that it outlives the file component. When that goes, the
    // storage must drop its pointer, or later calls would use a destroyed object.
    TJxCfgStorageIni stg;
    {
        TJxMemIniFile temporary;
        stg.SetIniFile(&temporary);
        EXPECT_TRUE(stg.Active());
        stg.SetActive(false); // activity follows IniFile only
        EXPECT_TRUE(stg.Active());
    }
    EXPECT_EQ(stg.IniFile(), nullptr);
    EXPECT_FALSE(stg.Active());
}

TEST_F(CfgStorage, SectionOperations)
{
    storage.WriteString(S, QStringLiteral("a"), QStringLiteral("1"));
    storage.WriteString(S, QStringLiteral("b"), QStringLiteral("jxstg123#x"));
    TStringList values;
    storage.ReadSectionValues(S, &values);
    // Section values come straight from the file without decoding, so the caller sees the
    // "jxstg100#" marker that ReadString would remove.
    EXPECT_EQ(values.ToQStringList(), QStringList({"a=1", "b=jxstg100#jxstg123#x"})); // raw
    EXPECT_TRUE(storage.SectionExists(S));
    EXPECT_TRUE(storage.DeleteKey(S, QStringLiteral("a")));
    EXPECT_FALSE(storage.ValueExists(S, QStringLiteral("a")));
    // The section still holds key b here, so erasing it has something to remove and reports true.
    EXPECT_TRUE(storage.EraseSection(S));
    EXPECT_FALSE(storage.SectionExists(S));
}

TEST_F(CfgStorage, DamagedValuesRaiseAndLeaveNoStateBehind)
{
    const struct {
        const char *name;
        const char *text;
    } hexCases[] = {{"odd length", "41424"}, {"not hexadecimal", "41GG"}, {"blank inside", "41 42"}};
    // QByteArray::fromHex skips characters that aren't hexadecimal digits, so these texts would
    // pass as shorter data without an error. The storage has to refuse them itself. Its state must
    // return to 0 although the read ends in an exception.
    for (const auto &c : hexCases) {
        mif.IniFile()->WriteString(S, K, QString::fromLatin1(c.text));
        QBuffer dest;
        dest.open(QIODevice::ReadWrite);
        EXPECT_THROW(storage.ReadStream(S, K, &dest), EJxCfgStorageError) << c.name;
        EXPECT_EQ(storage.StorageState(), 0u) << c.name;
    }

    for (const char *text : {"jxstg101#@@@@", "jxstg111#YQ=", "jxstg101#/w=="}) { // bad Base64, bad UTF-8
        mif.IniFile()->WriteString(S, QStringLiteral("s"), QString::fromLatin1(text));
        EXPECT_THROW(storage.ReadString(S, QStringLiteral("s"), QString()), EJxCfgStorageError) << text;
        EXPECT_EQ(storage.StorageState(), 0u);
    }

    WriteValue(storage, S, K, Data(5000));
    QByteArray stored = QByteArray::fromHex(Raw(S, K).toLatin1());
    // The offset is 9 bytes of marker plus two 4-byte sizes. One flipped bit in the checksum
    // leaves the compressed data intact, so only comparing the checksum can reveal the damage.
    stored[9 + 8] = char(stored[9 + 8] ^ 1); // the container's CRC
    mif.IniFile()->WriteString(S, K, QString::fromLatin1(stored.toHex().toUpper()));
    QBuffer dest;
    dest.open(QIODevice::ReadWrite);
    EXPECT_THROW(storage.ReadStream(S, K, &dest), EZipStreamError);
    EXPECT_EQ(storage.StorageState(), 0u);
}

TEST_F(CfgStorage, ValuesDecodingBeyond64MiBAreDamagedAndNeverDecodedThatFar)
{
    // The largest decoded size that is accepted. The value of exactly this size must pass, and one
    // byte more must fail.
    constexpr qint64 bound = 64 * 1024 * 1024;
    const QByteArray atBound = CompressedZeros(bound);
    const QByteArray aboveBound = CompressedZeros(bound + 1);
    ASSERT_LT(aboveBound.size(), 200 * 1024); // a small value in the file
    // Takes the value by copy and overwrites the size the container claims: 9 bytes of marker,
    // then 4 of compressed size. The claim and the real content can thus disagree in either
    // direction.
    const auto withSize = [](QByteArray AValue, qint32 ASize) {
        qToLittleEndian<qint32>(ASize, AValue.data() + 9 + 4); // the container's uncompressed size
        return AValue;
    };
    const struct {
        const char *name;
        QByteArray value;
        bool damaged;
        // Upper limit for the bytes that may reach the destination, even when the read fails. With
        // a claimed size of 1000 and far more data behind it, decoding must stop by 1000.
        qint64 mostWritten;
    } cases[] = {
        {"64 MiB exactly", atBound, false, bound},
        {"one byte more", aboveBound, true, 0},
        {"a size of 2 GiB claimed for a small stream", withSize(CompressedZeros(1000), 0x7FFFFFFF), true, 0},
        {"a small size claimed for a stream of more", withSize(aboveBound, 1000), true, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mif.IniFile()->WriteString(S, K, QString::fromLatin1(c.value.toHex().toUpper()));
        TCountingSink sink;
        if (c.damaged) {
            EXPECT_ANY_THROW(storage.ReadStream(S, K, &sink));
            EXPECT_EQ(storage.StorageState(), 0u);
        } else {
            EXPECT_EQ(storage.ReadStream(S, K, &sink), bound);
        }
        EXPECT_LE(sink.Written, c.mostWritten);
    }
    // The header's size alone decides, before anything is inflated.
    mif.IniFile()->WriteString(S, K, QString::fromLatin1(aboveBound.toHex().toUpper()));
    TCountingSink sink;
    // The type matters: a container whose content is damaged raises EZipStreamError, as the
    // checksum test shows, while this refusal comes from the storage's own limit.
    EXPECT_THROW(storage.ReadStream(S, K, &sink), EJxCfgStorageError);
}

// Without compression nothing in the value states its size: only the running
// count of decoded bytes stops a value that goes on past the bound.
TEST(CfgStorageBound, UncompressedValuesPastTheBoundAreDamagedAndStopAtIt)
{
    constexpr qint64 bound = 64 * 1024 * 1024;
    const struct {
        const char *name;
        QByteArray header;
        qint64 size;
        bool damaged;
    } cases[] = {
        {"shifted, 64 MiB exactly", "jxstg101#", bound, false},
        {"shifted, one byte more", "jxstg101#", bound + 1, true},
        {"shifted, a block more", "jxstg101#", bound + 4096, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TGeneratedValue value(c.header, c.size);
        TCountingSink sink;
        if (c.damaged) {
            // Caught by hand, since EXPECT_THROW would not show the message. ADD_FAILURE doesn't
            // end the test, so the byte count below is checked as well.
            try {
                TJxCfgCustomStorage::DecodeStream(&value, &sink);
                ADD_FAILURE() << "decoded without an error";
            } catch (const EJxCfgStorageError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Invalid stream format"));
            }
        } else {
            EXPECT_EQ(TJxCfgCustomStorage::DecodeStream(&value, &sink), bound);
        }
        // Holds for the damaged cases too: data up to the bound may already have been passed on
        // when the error is raised, but nothing past it.
        EXPECT_LE(sink.Written, bound);
    }
}

// A plain value (stored without a header, as it is) has its size in the
// file: one over the bound is damaged, as a compressed one that would decode
// to more is, and nothing of it reaches the destination.
TEST_F(CfgStorage, PlainValuesOverTheBoundAreDamaged)
{
    constexpr qint64 bound = 64 * 1024 * 1024;
    for (const qint64 size : {bound, bound + 1}) {
        SCOPED_TRACE(size);
        {
            // An empty header makes the value plain. Its filler starts with "ABC", so it can't be
            // mistaken for a marker. It is written directly to the file, not through the storage.
            TGeneratedValue value(QByteArray(), size);
            mif.IniFile()->WriteBinaryStream(S, K, &value);
        }
        TCountingSink sink;
        if (size > bound) {
            try {
                storage.ReadStream(S, K, &sink);
                ADD_FAILURE() << "read without an error";
            } catch (const EJxCfgStorageError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Invalid stream format"));
            }
            EXPECT_EQ(storage.StorageState(), 0u);
            EXPECT_EQ(sink.Written, 0);
        } else {
            EXPECT_EQ(storage.ReadStream(S, K, &sink), bound);
            EXPECT_EQ(sink.Written, bound);
        }
        // Removes the value before the next round; as hexadecimal text it takes two characters for
        // each byte.
        mif.IniFile()->DeleteKey(S, K);
    }
}

TEST_F(CfgStorage, EncodingRoutinesWorkInPlace)
{
    const QByteArray data = Data(9000);
    QBuffer stream;
    stream.setData(data);
    stream.open(QIODevice::ReadWrite);
    // The form with one stream replaces the stream's content and goes back to position 0, so the
    // decoding below can start at once. This call follows the storage's options, while the static
    // one further down is given its flags.
    storage.EncodeStream(&stream);
    EXPECT_TRUE(stream.data().startsWith("jxstg110#"));
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(TJxCfgCustomStorage::DecodeStream(&stream), 9000);
    EXPECT_EQ(stream.data(), data);
    EXPECT_EQ(stream.pos(), 0);

    TJxCfgCustomStorage::EncodeStream(&stream, false, true);
    EXPECT_TRUE(stream.data().startsWith("jxstg101#"));
    EXPECT_EQ(TJxCfgCustomStorage::DecodeStream(&stream), 9000);
    EXPECT_EQ(stream.data(), data);

    QBuffer empty, dest;
    empty.open(QIODevice::ReadWrite);
    dest.setData("old");
    dest.open(QIODevice::ReadWrite);
    // Empty input gives empty output without a marker, even with both flags set, and the old
    // content of the destination must be gone.
    TJxCfgCustomStorage::EncodeStream(&empty, &dest, true, true);
    EXPECT_TRUE(dest.data().isEmpty());
}

TEST(CfgStorageFile, StoresSavesReloadsAndReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("prog.ini"));
    const QByteArray layout = Data(3000);
    // Line breaks and a line shaped like a section heading would break up a line-based ini file if
    // they were written as they are. The accented letters also test the file's encoding.
    const QString memo = QStringLiteral("řádek 1\r\nřádek 2\r\n[bdSotex]");
    {
        // The first file and storage are gone before the second pair is made, so what is read
        // below can only have come from the disk.
        TJxMemIniFile mif;
        TJxCfgStorageIni storage;
        storage.SetIniFile(&mif);
        WriteValue(storage, S, K, layout);
        storage.WriteString(QStringLiteral("Supplier.Info"), QStringLiteral("comment"), memo);
        mif.SaveToFile(file);
    }
    TJxMemIniFile mif;
    mif.LoadFromFile(file);
    TJxCfgStorageIni storage;
    storage.SetIniFile(&mif);
    EXPECT_EQ(ReadValue(storage, S, K), layout);
    EXPECT_EQ(storage.ReadString(QStringLiteral("Supplier.Info"), QStringLiteral("comment"), QString()), memo);
    TStringList sections;
    mif.IniFile()->ReadSections(sections);
    // Exactly two sections, in the order they were written: the bracketed line inside the memo
    // must not have become a third.
    EXPECT_EQ(sections.ToQStringList(), QStringList({S, "Supplier.Info"}));
}
