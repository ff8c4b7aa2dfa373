/*
 * Tests TZipStream, which compresses data into a container inside a parent QIODevice and reads it
 * back, and JxSaveToFile with the errors it raises. A container is a 16-byte header of four
 * little-endian 32-bit fields, namely compressed size, uncompressed size, CRC-32 of the
 * uncompressed data and offset of the payload, followed by a zlib stream. The constructor starts a
 * container for writing and Finish completes it; Open reads one from the parent's current
 * position. Most tests build a good container with MakeContainer, change bytes or header fields,
 * and check what reading it gives or which message it raises.
 */
#include "jxClassesStreams.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <functional>

namespace {

// The messages are compared in full, so a change of wording in the stream classes has to be
// repeated here.
const QString SeekError = QStringLiteral("Stream nepodporuje operaci Seek");
const QString CrcError = QStringLiteral("Stream je poškozen - chybný kontrolní součet (CRC)");
const QString InvalidFormat = QStringLiteral("Invalid stream format");

// Gives the same bytes on each run, so expected data can be rebuilt at will. Byte 10 is (310 + 1)
// & 0xFF = 55. The i / 7 term keeps the pattern from repeating every 256 bytes.
QByteArray TestData(int size)
{
    QByteArray data;
    data.reserve(size);
    for (int i = 0; i < size; ++i)
        data.append(char((i * 31 + i / 7) & 0xFF));
    return data;
}

// A start other than zero shows that the container is located by the parent's position and not by
// the beginning of the device.
constexpr int Prefix = 7;

// A parent holding 7 prefix bytes and then a container of `data`.
QByteArray MakeContainer(const QByteArray &data, int prefix = Prefix)
{
    QBuffer parent;
    parent.open(QIODevice::ReadWrite);
    parent.write(QByteArray(prefix, 'P'));
    TZipStream zs(&parent, TCompressionLevel::clDefault);
    if (!data.isEmpty())
        zs.Write(data.constData(), qint32(data.size()));
    // Finish has to come before parent.data() is taken: zs is still alive at the return, so its
    // destructor would complete the container too late for the returned copy.
    zs.Finish();
    return parent.data();
}

// Reads a header field as signed. Callers that want the CRC cast it to quint32.
qint32 Field(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

// Overwrites four bytes in place, so offset + 4 must lie within the array. Negative sizes are
// passed as their unsigned bit pattern.
void SetField(QByteArray &bytes, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

quint32 ZlibCrc(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// Reads the container at `offset` in pieces of `piece` bytes until a read
// comes back short.
QByteArray ReadAll(QByteArray bytes, int piece, int offset = Prefix)
{
    // The buffer works on the by-value copy of bytes, so the caller's container stays as it was.
    QBuffer parent(&bytes);
    parent.open(QIODevice::ReadOnly);
    parent.seek(offset);
    auto zs = TZipStream::Open(&parent);
    QByteArray out;
    QByteArray buf(piece, '\0');
    for (;;) {
        const qint32 n = zs->Read(buf.data(), piece);
        out.append(buf.constData(), n);
        // A short read means the end. When the size is a multiple of piece, one more read is
        // needed: 5000 bytes in pieces of 5000 give 5000 and then 0.
        if (n < piece)
            break;
    }
    return out;
}

// Runs f and returns the message of an exception of type E, or a marker text when nothing was
// thrown. An exception of another type passes through and fails the test, so the check covers the
// type as well as the wording.
template <typename E>
QString MessageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const E &e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace

TEST(ZipStream, WrittenContainerHasItsHeaderAndAZlibPayload)
{
    const QByteArray data = TestData(5000);
    const QByteArray bytes = MakeContainer(data);
    // Whatever follows the 7 prefix bytes and the 16 header bytes is the payload, and the first
    // field must equal that length.
    const int payload = int(bytes.size()) - Prefix - 16;
    EXPECT_EQ(Field(bytes, Prefix), payload);
    EXPECT_EQ(Field(bytes, Prefix + 4), 5000);
    EXPECT_EQ(quint32(Field(bytes, Prefix + 8)), ZlibCrc(data));
    EXPECT_EQ(Field(bytes, Prefix + 12), 16);

    QByteArray out(5000, '\0');
    // uncompress takes the room available in outLen and replaces it with the length produced.
    // Decoding with zlib directly checks the payload without relying on TZipStream's own reader.
    uLongf outLen = uLongf(out.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(out.data()), &outLen,
                         reinterpret_cast<const Bytef *>(bytes.constData() + Prefix + 16), uLong(payload)),
              Z_OK);
    EXPECT_EQ(out, data);
}

TEST(ZipStream, EmptyContainerIsJustTheHeader)
{
    const QByteArray bytes = MakeContainer(QByteArray(), 0);
    // Without data there isn't even an empty zlib stream: both sizes and the CRC are 0, and only
    // the payload offset is set.
    ASSERT_EQ(bytes.size(), 16);
    EXPECT_EQ(Field(bytes, 0), 0);
    EXPECT_EQ(Field(bytes, 4), 0);
    EXPECT_EQ(Field(bytes, 8), 0);
    EXPECT_EQ(Field(bytes, 12), 16);
    EXPECT_EQ(ReadAll(bytes, 100, 0), QByteArray());
}

TEST(ZipStream, ReadingInPiecesOfAnySizeGivesTheData)
{
    const QByteArray data = TestData(5000);
    const QByteArray bytes = MakeContainer(data);
    // The sizes cover single bytes, pieces that don't divide 5000 evenly, exactly the whole data
    // and more than there is.
    for (int piece : {1, 7, 4096, 5000, 9000})
        EXPECT_EQ(ReadAll(bytes, piece), data) << "piece " << piece;
}

TEST(ZipStream, SizeQueryDoesNotDisturbReading)
{
    const QByteArray data = TestData(5000);
    QByteArray bytes = MakeContainer(data);
    QBuffer parent(&bytes);
    parent.open(QIODevice::ReadOnly);
    parent.seek(Prefix);
    auto zs = TZipStream::Open(&parent);
    QByteArray out(5000, '\0');
    ASSERT_EQ(zs->Read(out.data(), 1234), 1234);
    // Asked for in the middle of reading, the size must leave both the position and the
    // decompression state alone, or the second read would not continue at byte 1234.
    EXPECT_EQ(zs->Size(), 5000);
    EXPECT_EQ(zs->Position(), 1234);
    ASSERT_EQ(zs->Read(out.data() + 1234, 5000 - 1234), 5000 - 1234);
    EXPECT_EQ(out, data);
}

TEST(ZipStream, SeekFromTheEndCountsBackwards)
{
    QByteArray bytes = MakeContainer(TestData(5000));
    QBuffer parent(&bytes);
    parent.open(QIODevice::ReadOnly);
    parent.seek(Prefix);
    auto zs = TZipStream::Open(&parent);
    // The offset from the end is given as a positive distance backwards: 5000 - 100 = 4900.
    // QIODevice has no such origin, and a negative offset would be the usual convention elsewhere.
    EXPECT_EQ(zs->Seek(100, TSeekOrigin::soEnd), 4900);
    EXPECT_EQ(zs->Seek(0, TSeekOrigin::soCurrent), 4900);
}

TEST(ZipStream, ReadAfterASeekElsewhereFails)
{
    QByteArray bytes = MakeContainer(TestData(5000));
    QBuffer parent(&bytes);
    parent.open(QIODevice::ReadOnly);
    parent.seek(Prefix);
    auto zs = TZipStream::Open(&parent);
    // The seek itself succeeds and reports 100. Only the next Read fails, since the compressed
    // data can't be entered in the middle.
    EXPECT_EQ(zs->Seek(100, TSeekOrigin::soBeginning), 100);
    char buf[10];
    EXPECT_EQ(MessageOf<EZipStreamError>([&] { zs->Read(buf, 10); }), SeekError);
}

TEST(ZipStream, RewindToZeroReadsFromTheStartAgain)
{
    const QByteArray data = TestData(5000);
    QByteArray bytes = MakeContainer(data);
    QBuffer parent(&bytes);
    parent.open(QIODevice::ReadOnly);
    parent.seek(Prefix);
    auto zs = TZipStream::Open(&parent);
    QByteArray out(5000, '\0');
    ASSERT_EQ(zs->Read(out.data(), 3000), 3000);
    zs->Seek(0, TSeekOrigin::soBeginning);
    // Clears the 3000 bytes of the first pass, so they can't be mistaken for the result of the
    // second.
    out.fill('\0');
    ASSERT_EQ(zs->Read(out.data(), 5000), 5000);
    EXPECT_EQ(out, data);
}

TEST(ZipStream, WrongDirectionAndSeekBeforeWriteFail)
{
    QByteArray bytes = MakeContainer(TestData(100));
    QBuffer parent(&bytes);
    parent.open(QIODevice::ReadWrite);
    parent.seek(Prefix);
    // The direction is fixed by how the stream is made: Open gives one that only reads, the
    // constructor one that only writes, even though both parents are open for reading and writing.
    auto reader = TZipStream::Open(&parent);
    char buf[4] = {};
    EXPECT_EQ(MessageOf<EZipStreamError>([&] { reader->Write(buf, 4); }),
              QStringLiteral("Stream je určen pouze pro čtení"));

    QBuffer other;
    other.open(QIODevice::ReadWrite);
    TZipStream writer(&other, TCompressionLevel::clFastest);
    EXPECT_EQ(MessageOf<EZipStreamError>([&] { writer.Read(buf, 4); }),
              QStringLiteral("Stream je určen pouze pro zápis"));
    // As with reading, the seek is accepted and the error comes with the next Write.
    writer.Seek(5, TSeekOrigin::soBeginning);
    EXPECT_EQ(MessageOf<EZipStreamError>([&] { writer.Write(buf, 4); }), SeekError);
}

// Damaged containers never read as a success, short or long.
TEST(ZipStream, CrcMismatchIsRaisedAtTheReadThatReachesTheEnd)
{
    QByteArray bytes = MakeContainer(TestData(5000));
    // Flipping one bit of the stored CRC leaves the zlib data intact, so everything decompresses
    // and only the final comparison can fail.
    SetField(bytes, Prefix + 8, quint32(Field(bytes, Prefix + 8)) ^ 1u);
    QBuffer parent(&bytes);
    parent.open(QIODevice::ReadOnly);
    parent.seek(Prefix);
    auto zs = TZipStream::Open(&parent);
    QByteArray buf(1000, '\0');
    // Four reads give 4000 good bytes. The fifth would reach byte 5000, where the CRC is compared,
    // so it raises instead of returning its 1000 bytes.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(zs->Read(buf.data(), 1000), 1000) << "read " << i;
    EXPECT_EQ(MessageOf<EZipStreamError>([&] { zs->Read(buf.data(), 1000); }), CrcError);
}

TEST(ZipStream, DamagedContainersFailWithTheCrcMessage)
{
    const QByteArray data = TestData(5000);
    const QByteArray good = MakeContainer(data);
    const int payload = Field(good, Prefix);

    struct Case {
        const char *name;
        std::function<void(QByteArray &)> damage;
    };
    // Where bytes are cut off or added, the compressed size in the header is changed to match.
    // Otherwise a shortened container would already be refused by Open as an invalid format, and
    // the extra bytes would lie outside the payload.
    const Case cases[] = {
        {"payload cut by 10 bytes",
         [&](QByteArray &b) {
             b.chop(10);
             SetField(b, Prefix, quint32(payload - 10));
         }},
        {"zlib check value cut off",
         [&](QByteArray &b) {
             b.chop(4);
             SetField(b, Prefix, quint32(payload - 4));
         }},
        {"data runs past the uncompressed size",
         [&](QByteArray &b) {
             SetField(b, Prefix + 4, 4000);
             // The CRC is made right for the first 4000 bytes, so the checksum agrees and only the
             // data left over in the zlib stream shows the damage.
             SetField(b, Prefix + 8, ZlibCrc(data.left(4000)));
         }},
        {"uncompressed size beyond the data", [&](QByteArray &b) { SetField(b, Prefix + 4, 6000); }},
        {"bytes after the zlib stream",
         [&](QByteArray &b) {
             b.append("trail");
             SetField(b, Prefix, quint32(payload + 5));
         }},
    };
    for (const Case &c : cases) {
        QByteArray bytes = good;
        c.damage(bytes);
        // Each damage must be noticed whether the end is reached byte by byte, in several reads or
        // in a single read larger than the data.
        for (int piece : {1, 4096, 8192}) {
            EXPECT_EQ(MessageOf<EZipStreamError>([&] { ReadAll(bytes, piece); }), CrcError)
                << c.name << ", piece " << piece;
        }
    }
}

TEST(ZipStream, CorruptZlibDataRaisesZlibsMessage)
{
    QByteArray bytes = MakeContainer(TestData(5000));
    bytes[Prefix + 16] = char(0x00); // breaks the zlib header
    // The wording comes from zlib, so the test only requires that an EZipStreamError was raised
    // and that it isn't the CRC message.
    const QString message = MessageOf<EZipStreamError>([&] { ReadAll(bytes, 4096); });
    EXPECT_NE(message, QStringLiteral("<no exception>"));
    EXPECT_NE(message, CrcError);
}

TEST(ZipStream, BadHeadersAreAnInvalidStreamFormat)
{
    // Built without a prefix, so the header fields are at offsets 0, 4, 8 and 12.
    const QByteArray good = MakeContainer(TestData(500), 0);
    struct Case {
        const char *name;
        std::function<void(QByteArray &)> damage;
    };
    // The limits are tested one step beyond what is valid: 15 bytes of header, offset 15, and a
    // payload one byte longer than the parent holds.
    const Case cases[] = {
        {"header shorter than 16 bytes", [](QByteArray &b) { b.truncate(15); }},
        {"data offset below 16", [](QByteArray &b) { SetField(b, 12, 15); }},
        {"negative compressed size", [](QByteArray &b) { SetField(b, 0, quint32(-1)); }},
        {"negative uncompressed size", [](QByteArray &b) { SetField(b, 4, quint32(-5)); }},
        {"payload past the parent's end", [](QByteArray &b) { SetField(b, 0, quint32(Field(b, 0) + 1)); }},
    };
    for (const Case &c : cases) {
        QByteArray bytes = good;
        c.damage(bytes);
        QBuffer parent(&bytes);
        parent.open(QIODevice::ReadOnly);
        // The header is checked in Open itself, before anything is read from the stream.
        EXPECT_EQ(MessageOf<EZipStreamError>([&] { TZipStream::Open(&parent); }), InvalidFormat) << c.name;
    }
}

namespace {
// A memory device whose writes can be made to fail.
class FailingDevice : public QBuffer {
public:
    bool fail = false;

protected:
    // Returning -1 is how a QIODevice reports a failed write to its caller.
    qint64 writeData(const char *data, qint64 len) override { return fail ? -1 : QBuffer::writeData(data, len); }
};
} // namespace

TEST(ZipStream, FinishReportsAFailureAndTheDestructorOnlyLogsIt)
{
    const QByteArray data = TestData(100);
    {
        FailingDevice parent;
        parent.open(QIODevice::ReadWrite);
        TZipStream zs(&parent, TCompressionLevel::clDefault);
        zs.Write(data.constData(), qint32(data.size()));
        // Switched on only after Write, so the failure falls on what Finish still has to send to
        // the parent.
        parent.fail = true;
        EXPECT_THROW(zs.Finish(), EStreamError);
    }
    {
        FailingDevice parent;
        parent.open(QIODevice::ReadWrite);
        // Held by pointer so that reset() runs the destructor inside the check. The container is
        // still unfinished then, and an exception leaving a destructor would normally end the
        // program.
        auto zs = std::make_unique<TZipStream>(&parent, TCompressionLevel::clDefault);
        zs->Write(data.constData(), qint32(data.size()));
        parent.fail = true;
        EXPECT_NO_THROW(zs.reset());
    }
}

TEST(ZipStream, SaveToFileWritesTheDataAndKeepsTheOldFileOnFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("out.bin"));
    const QByteArray data = TestData(70000);

    QByteArray bytes = MakeContainer(data, 0);
    {
        QBuffer parent(&bytes);
        parent.open(QIODevice::ReadOnly);
        TZipStream::Open(&parent)->JxSaveToFile(target);
    }
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), data);
    // Closed so that the same QFile can be opened again after the second save.
    file.close();

    // The wrong CRC is noticed only once the data has been read to its end, so the target may be
    // replaced only after the whole stream was read successfully. The old content must still be
    // there afterwards.
    SetField(bytes, 8, quint32(Field(bytes, 8)) ^ 1u);
    QBuffer parent(&bytes);
    parent.open(QIODevice::ReadOnly);
    EXPECT_THROW(TZipStream::Open(&parent)->JxSaveToFile(target), EZipStreamError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), data);
}

TEST(ZipStream, SaveToFileOfAnyStream)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray data = TestData(150000);
    QBuffer memory;
    memory.setData(data);
    memory.open(QIODevice::ReadOnly);
    memory.seek(500); // the whole stream is saved, whatever its position
    const QString target = dir.filePath(QStringLiteral("mem.bin"));
    JxSaveToFile(&memory, target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), data);

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/x.bin"));
    try {
        JxSaveToFile(&memory, missing);
        FAIL() << "no exception";
    } catch (const EJxStreamError &e) {
        // The message names both the file and the folder that doesn't exist, each as a full path.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Cannot create file \"%1\". složka %2 neexistuje")
                      .arg(missing, QFileInfo(missing).absolutePath()));
    }
}

// The system's error is worded in Czech, by the one routine that words
// system errors for the user.
TEST(ZipStream, StreamErrorCarriesTheSystemMessage)
{
    // Code 0 means that no system error is known and gives a general text, while errno values such
    // as ENOENT and ENOSPC give their own.
    EXPECT_EQ(EJxStreamError(QStringLiteral("x"), 0).SysErrorMessage(), QStringLiteral("Neznámá chyba streamu"));
    const EJxStreamError e(QStringLiteral("x"), ENOENT);
    EXPECT_EQ(e.SysErrorCode(), ENOENT);
    EXPECT_EQ(e.SysErrorMessage(), QStringLiteral("soubor nebo složka neexistuje"));
    EXPECT_EQ(EJxStreamError(QStringLiteral("x"), ENOSPC).SysErrorMessage(), QStringLiteral("na disku není dost místa"));
}
