/*
 * Tests how a document moves between bytes and a module: probing its type and version, loading it,
 * finding its class, and saving it through a replacement file. Inputs come from Sample and Edge
 * and are read from a QBuffer or from a file in a QTemporaryDir; most failing cases compare the
 * whole message, so a changed wording shows up here. The tests of failed saves put an old file in
 * place, make the save fail, then check that file and what lies beside it. The current folder, the
 * file size limit and the commit hook belong to the whole process and are put back before the test
 * goes on.
 */
#include "DocumentTestUtil.h"

#include "RtlFileErrors.h"
#include "RtlFileReplacement.h"
#include "uDAExceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace doctest;

namespace {

// The second part of a load error that names its file: path, colon, space, carriage return, this
// line, then the reason. The break is a bare \r, so a text built with \n would not compare equal.
const QString LoadErrorLine = QStringLiteral("Chyba při načítání BDK dokumentu.\r");

// No document at all and a document without a type both give an empty type and version -1; only
// the result tells them apart. The type comes back in the letter case it is stored in, as
// BD4.DEMAND for type-caps shows.
TEST(BDXStreamer, ProbesDocumentTypeAndVersion)
{
    struct Case {
        QByteArray bytes;
        bool document;
        QString type;
        int version;
    };
    const Case cases[] = {
        {Sample(u"demand"_qs), true, u"bd4.demand"_qs, 7},
        {Sample(u"pump"_qs), true, u"bd4.pump"_qs, 7},
        {Edge(u"lowercase-names"_qs), true, u"bd4.demand"_qs, 7},
        {Edge(u"type-caps"_qs), true, u"BD4.DEMAND"_qs, 7},
        {Edge(u"version-8"_qs), true, u"bd4.demand"_qs, 8},
        {Edge(u"no-document"_qs), false, QString(), -1},
        {Edge(u"empty-document"_qs), true, QString(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        // Both start with values that no case expects, so a probe that leaves them untouched
        // fails, also when it returns the right result.
        QString type = u"x"_qs;
        int version = 0;
        EXPECT_EQ(TBDXStreamer::IsBDXDocument(&buffer, type, version), c.document);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(version, c.version);
    }
}

// The class that loads is chosen by the case, not by the file, which gives type mismatches in both
// directions. The type is matched here without regard to letter case: type-caps loads into
// TdtmBDX_Demand, while ReadNewDocument finds no class for the same bytes.
TEST(BDXStreamer, LoadChecksTypeVersionAndTables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QString file;
        QByteArray bytes;
        TdtmBDX_Class moduleClass;
        QString error; // "" when the document loads
    };
    // Only the errors about the structure and about missing tables carry the path; those about
    // type and version come bare. The path is known only inside the loop, so the text holds %1
    // until then.
    const QString prefix = QStringLiteral(": \r") + LoadErrorLine;
    const Case cases[] = {
        {u"no-document.bdk"_qs, Edge(u"no-document"_qs), TdtmBDX_Demand::StaticClass(),
         u"%1"_qs + prefix + u"vstupní data neodpovídají struktuře dokumentu BDK"_qs},
        {u"pump.bdk"_qs, Sample(u"pump"_qs), TdtmBDX_Demand::StaticClass(),
         u"vstupní data jsou určena pro jiný typ dokumentu BDK,\rnalezeno \"bd4.pump\", očekáváno \"bd4.demand\""_qs},
        {u"demand.bdk"_qs, Sample(u"demand"_qs), TdtmBDX_Pump::StaticClass(),
         u"vstupní data jsou určena pro jiný typ dokumentu BDK,\rnalezeno \"bd4.demand\", očekáváno \"bd4.pump\""_qs},
        {u"empty-document.bdk"_qs, Edge(u"empty-document"_qs), TdtmBDX_Demand::StaticClass(),
         u"vstupní data jsou určena pro jiný typ dokumentu BDK,\rnalezeno \"\", očekáváno \"bd4.demand\""_qs},
        {u"version-8.bdk"_qs, Edge(u"version-8"_qs), TdtmBDX_Demand::StaticClass(),
         u"verze vstupních dat (8) je vyšší, než nejvyšší podporovaná (7)"_qs},
        {u"missing-tables.bdk"_qs, Edge(u"missing-tables"_qs), TdtmBDX_Demand::StaticClass(),
         u"%1"_qs + prefix + u"Nekompletní sada dat, chybí datová tabulka \"BDX_PROFIRM\""_qs},
        {u"version-6.bdk"_qs, Edge(u"version-6"_qs), TdtmBDX_Demand::StaticClass(), QString()},
        {u"type-caps.bdk"_qs, Edge(u"type-caps"_qs), TdtmBDX_Demand::StaticClass(), QString()},
        {u"lowercase-names.bdk"_qs, Edge(u"lowercase-names"_qs), TdtmBDX_Demand::StaticClass(), QString()},
        {u"stale-tail.bdk"_qs, Edge(u"stale-tail"_qs), TdtmBDX_Demand::StaticClass(), QString()},
        {u"tolerant-item.bdk"_qs, Edge(u"tolerant-item"_qs), TdtmBDX_Pump::StaticClass(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString path = dir.filePath(c.file);
        WriteFile(path, c.bytes);
        // A new module for each case, so nothing left by a refused load can reach the next one.
        std::unique_ptr<TdtmBDX> module = c.moduleClass->Create();
        const QString error = MessageOf<EDAException>([&] { module->LoadFromFile(path); });
        // QString::arg warns about a text without a place marker, so only texts holding %1 are
        // filled in. For no-document.bdk the marker becomes the full path in the temporary folder,
        // because that is what LoadFromFile was given.
        EXPECT_EQ(error, c.error.contains(u"%1"_qs) ? c.error.arg(path) : c.error);
        if (c.error.isEmpty()) {
            // A document just loaded counts as neither modified nor unsaved. This holds for
            // version-6 too, so whatever loading does to an older document must not set these
            // flags.
            EXPECT_FALSE(module->Modified());
            EXPECT_FALSE(module->UnsavedChanges());
            EXPECT_FALSE(module->tblItem->IsEmpty());
        }
    }
}

// The message has to repeat the relative path as passed, not an absolute one made from it.
TEST(BDXStreamer, LoadErrorNamesTheFileAsGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"dir"_qs));
    WriteFile(dir.filePath(u"dir/a.bdk"_qs), Edge(u"no-document"_qs));
    // The current folder belongs to the process. It is put back right after the load, before any
    // check, because the temporary folder is deleted at the end and later relative paths would
    // lead nowhere.
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    TdtmBDX_Demand module;
    const QString error = MessageOf<EDAException>([&] { module.LoadFromFile(u"dir/a.bdk"_qs); });
    QDir::setCurrent(current);
    EXPECT_EQ(error, u"dir/a.bdk: \rChyba při načítání BDK dokumentu.\rvstupní data neodpovídají struktuře dokumentu BDK"_qs);
}

// One form of CanLoadDocument returns false and hands out the text with the exception's class name
// in front; the form with a bool lets the exception through.
TEST(BDXStreamer, CanLoadDocumentGivesTheErrorText)
{
    QBuffer buffer;
    buffer.setData(Sample(u"pump"_qs));
    buffer.open(QIODevice::ReadOnly);
    QString error = u"x"_qs;
    EXPECT_FALSE(TdtmBDX_Demand::StaticClass()->CanLoadDocument(&buffer, error));
    EXPECT_EQ(error, u"EDAException: vstupní data jsou určena pro jiný typ dokumentu BDK,\rnalezeno \"bd4.pump\", "
                     u"očekáváno \"bd4.demand\""_qs);
    // Each call has to find the document at the start of the stream, so the position is set back
    // before the next one.
    buffer.seek(0);
    EXPECT_TRUE(TdtmBDX_Pump::StaticClass()->CanLoadDocument(&buffer, error));
    // A successful check clears the text left by the failed one before it.
    EXPECT_EQ(error, QString());
    buffer.seek(0);
    EXPECT_THROW(TdtmBDX_Demand::StaticClass()->CanLoadDocument(&buffer, false), EDAException);
}

// A stream whose type belongs to no class is a normal outcome here: the result is null and nothing
// is raised. Damaged streams are different and raise an exception, see
// CutFilesRaiseTheFormatError.
TEST(BDXStreamer, ReadNewDocumentFindsTheClassByExactType)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        TdtmBDX_Class expected; // nullptr: no module
    };
    const Case cases[] = {
        {"demand", Sample(u"demand"_qs), TdtmBDX_Demand::StaticClass()},
        {"pump", Sample(u"pump"_qs), TdtmBDX_Pump::StaticClass()},
        {"type-caps", Edge(u"type-caps"_qs), nullptr},
        {"no-document", Edge(u"no-document"_qs), nullptr},
        {"empty-document", Edge(u"empty-document"_qs), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        const std::unique_ptr<TdtmBDX> module = TBDXStreamer::ReadNewDocument(&buffer);
        // Comparing the class, and not only whether there is a module, also catches a document
        // read into the wrong class.
        EXPECT_EQ(module ? module->ClassType() : nullptr, c.expected);
        if (module) {
            EXPECT_FALSE(module->tblItem->IsEmpty());
            EXPECT_FALSE(module->Modified());
        }
    }
}

// Where a stream is cut: the signature, the directory position, inside the
// item schema, inside the item rows, inside the directory and at the last byte.
std::vector<qsizetype> CutPoints(const QByteArray &ABytes)
{
    QBuffer buffer;
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    TDABin2DataStreamer streamer;
    // The streamer serves only to look up where the datasets begin; the cuts are then made on the
    // raw bytes.
    streamer.Initialize(&buffer, aiRead);
    const int item = streamer.FindDatasetIndex(u"BDX_ITEM"_qs);
    const int itemHsc = streamer.FindDatasetIndex(u"BDX_ITEMHSC"_qs);
    const qsizetype itemStart = streamer.DatasetInfo(item).Offset;
    // The end of the items is taken as the start of BDX_ITEMHSC, which supposes that this dataset
    // follows BDX_ITEM directly in the file.
    const qsizetype itemEnd = streamer.DatasetInfo(itemHsc).Offset;
    streamer.Finalize();
    // The directory position is a little-endian 32-bit number in bytes 8 to 11; the conversion
    // keeps the result right on a machine of either byte order.
    const qsizetype directory = qFromLittleEndian<qint32>(ABytes.constData() + 8);
    // Each value is the number of bytes kept: 8 ends before the directory position, 12 just after
    // it. The distances 40, 12 and 6 suppose an item schema longer than 40 bytes, more than 12
    // bytes of rows and a directory longer than 6 bytes.
    return {0, 8, 12, itemStart + 40, itemEnd - 12, directory + 6, ABytes.size() - 1};
}

TEST(BDXStreamer, CutFilesRaiseTheFormatError)
{
    for (const char *type : {"demand", "pump"}) {
        const QByteArray bytes = Sample(QString::fromLatin1(type));
        for (const qsizetype cut : CutPoints(bytes)) {
            SCOPED_TRACE(std::string(type) + " cut at " + std::to_string(cut));
            QBuffer buffer;
            buffer.setData(bytes.left(cut));
            buffer.open(QIODevice::ReadOnly);
            // Declared outside the lambda so that it can be checked after the exception: when
            // reading raises, the assignment never happens and the pointer stays null.
            std::unique_ptr<TdtmBDX> module;
            const QString error = MessageOf<EDAException>([&] { module = TBDXStreamer::ReadNewDocument(&buffer); });
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(module, nullptr);
            // Only the empty stream has its exact text checked; for the other cuts some message is
            // enough, since the place of the cut decides what is noticed first.
            if (cut == 0) {
                EXPECT_EQ(error, u"Stream may not me empty for Read mode."_qs);
            }
        }
    }
}

// A path that cannot be read as a file gives EStreamError, while an existing empty file opens well
// and fails in the format check with EDAException. One module takes all three attempts.
TEST(BDXStreamer, UnreadableFilesRaiseFileErrors)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"chybí.bdk"_qs);
    TdtmBDX_Demand module;
    const QString error = MessageOf<EStreamError>([&] { module.LoadFromFile(missing); });
    EXPECT_EQ(error, u"Soubor \""_qs + QDir::toNativeSeparators(missing) + u"\" nelze otevřít: soubor nebo složka neexistuje."_qs)
        << error.toStdString();

    const QString empty = dir.filePath(u"empty.bdk"_qs);
    WriteFile(empty, QByteArray());
    EXPECT_EQ(MessageOf<EDAException>([&] { module.LoadFromFile(empty); }), u"Stream may not me empty for Read mode."_qs);
    EXPECT_TRUE(QFile::remove(empty));

    // A folder given as the file; only the exception's class and a non-empty message are required.
    EXPECT_FALSE(MessageOf<EStreamError>([&] { module.LoadFromFile(dir.path()); }).isEmpty());
}

TEST(BDXStreamer, FailedSaveKeepsTheFileAndTheEdits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"nabídka.bdk"_qs);
    WriteFile(path, Sample(u"demand"_qs));
    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
    // The price is edited through the view and reaches the tables only with ApplyViewChanges.
    // Without a real unsaved change the checks after each failure would prove nothing, hence the
    // ASSERT.
    module->OpenView();
    module->qryView->Edit();
    module->qryView_unitPrice->SetAsFloat(99.5);
    module->qryView->Post();
    module->ApplyViewChanges();
    ASSERT_TRUE(module->UnsavedChanges());
    // The bytes of the edited module before any failed save. Each failure must leave the module
    // giving the same bytes, so a save that fails may not leave traces of its own in the tables.
    const QByteArray tables = Save(*module);

    struct Case {
        const char *name;
        QString target;
        bool failCommit;
    };
    const Case cases[] = {
        {"commit fails", path, true},
        {"missing folder", dir.filePath(u"není/nabídka.bdk"_qs), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With the hook the save gets as far as the commit and fails there; the missing folder
        // makes it fail without any hook.
        if (c.failCommit)
            TBDXStreamer::SetCommitHookForTesting([](TFileReplacement &) { return false; });
        EXPECT_THROW(module->SaveToFile(c.target), EStreamError);
        // The hook is static and would make every later save fail, including the successful one at
        // the end.
        TBDXStreamer::SetCommitHookForTesting({});
        EXPECT_EQ(ReadFile(path), Sample(u"demand"_qs));
        // Hidden entries are listed as well, so a leftover temporary file with a leading dot would
        // be noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{u"nabídka.bdk"_qs});
        EXPECT_TRUE(module->UnsavedChanges());
        EXPECT_EQ(Save(*module), tables);
    }

    // The two flags part here: a successful save ends UnsavedChanges, but Modified stays true.
    module->SaveToFile(path);
    EXPECT_FALSE(module->UnsavedChanges());
    EXPECT_TRUE(module->Modified());
    EXPECT_EQ(ReadFile(path), tables);
}

// A save that fails says why in Czech, the real reason first: a read-only
// file, a missing folder, a full disk (/dev/full refuses every write with
// ENOSPC); the file that was there stays as it was.
TEST(BDXStreamer, FailedSaveNamesTheReasonInCzech)
{
    QTemporaryDir dir;
    const QString readOnly = dir.filePath(u"jen pro čtení.bdk"_qs);
    WriteFile(readOnly, Sample(u"demand"_qs));
    // The folder stays writable, so the system itself would let a new file take this one's place.
    // The refusal has to come from looking at the file's own permissions.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QString missingFolder = dir.filePath(u"není"_qs);
    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));

    struct Case {
        const char *name;
        // Run later, inside MessageOf. The lambdas refer to locals of this test, so the table must
        // not outlive it.
        std::function<void()> save;
        QString message;
    };
    const Case cases[] = {
        {"read-only file", [&] { module->SaveToFile(readOnly); },
         u"Soubor \""_qs + QDir::toNativeSeparators(readOnly) + u"\" nelze uložit: soubor je jen pro čtení."_qs},
        {"missing folder", [&] { module->SaveToFile(missingFolder + u"/a.bdk"_qs); },
         u"Soubor \""_qs + QDir::toNativeSeparators(missingFolder + u"/a.bdk"_qs) + u"\" nelze uložit: složka "_qs +
             QDir::toNativeSeparators(missingFolder) + u" neexistuje."_qs},
        {"full disk",
         [&] {
             // Opening /dev/full succeeds and only writing fails, so the reason has to be carried
             // from the device into the exception. If it cannot be opened, the other text makes
             // the comparison fail instead of hiding the problem.
             QFile full(u"/dev/full"_qs);
             if (!full.open(QIODevice::WriteOnly))
                 throw EStreamError(u"/dev/full missing"_qs);
             module->SaveToStream(&full);
         },
         u"Soubor \"/dev/full\" nelze uložit: na disku není dost místa."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageOf<EStreamError>(c.save), c.message);
    }
    EXPECT_EQ(ReadFile(readOnly), Sample(u"demand"_qs));
}

// A write the disk refuses (here the system's limit on a file's size) says
// why in Czech, as a refusal before the write does: whether it comes while
// the document is written or only when its last bytes go to the disk before
// the file is replaced. The file that was there stays as it was, and no
// temporary file is left.
TEST(BDXStreamer, SaveFailingDuringTheWriteNamesTheReasonInCzech)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"nabídka.bdk"_qs);
    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));
    const qint64 size = Save(*module).size();
    // Past the limit the system sends SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with EFBIG, the reason the message then gives as a file too large.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);

    // A document of 10000 bytes, say, would get limits of 9900 and 5000: the first lets nearly
    // everything through, the second stops the write halfway.
    const std::pair<const char *, qint64> limits[] = {
        {"all but its last bytes", size - 100},
        {"half of the document", size / 2},
    };
    for (const auto &[name, limit] : limits) {
        SCOPED_TRACE(name);
        WriteFile(path, QByteArray("old"));
        struct rlimit lower = saved;
        // Only the soft limit is lowered; with the hard limit unchanged, the process may raise it
        // again without special rights.
        lower.rlim_cur = rlim_t(limit);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lower), 0);
        // The limit holds for every file this process writes, so it is lifted straight after the
        // save, before the checks can report anything.
        const QString message = MessageOf<Exception>([&] { module->SaveDocument(path, true); });
        ::setrlimit(RLIMIT_FSIZE, &saved);

        EXPECT_EQ(message.toStdString(),
                  (u"Soubor \""_qs + QDir::toNativeSeparators(path) + u"\" nelze uložit: soubor je příliš velký."_qs)
                      .toStdString());
        EXPECT_EQ(ReadFile(path), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{u"nabídka.bdk"_qs});
    }
}

// Only a regular file is replaced: a target that is a pipe or a folder, or a
// file in a folder that grants nobody writing (refused even to a user the
// system would let through), is refused with the reason before anything is
// written, and stays what it was.
TEST(BDXStreamer, SaveRefusesTargetsThatAreNoRegularFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"roura.bdk"_qs);
    // Opening a pipe for writing waits for a reader, so a save that did not refuse it beforehand
    // could hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString folder = dir.filePath(u"složka.bdk"_qs);
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString locked = dir.filePath(u"zamčená"_qs);
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString inLocked = locked + u"/nabídka.bdk"_qs;
    WriteFile(inLocked, QByteArray("old"));
    // Set only after the file inside has been written, since nothing can be created there
    // afterwards. It is put back after the loop so that the temporary folder can be removed.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    std::unique_ptr<TdtmBDX_Demand> module = Load<TdtmBDX_Demand>(Sample(u"demand"_qs));

    const auto native = [](const QString &APath) { return QDir::toNativeSeparators(APath); };
    const std::pair<QString, QString> cases[] = {
        {fifo, u"není to obyčejný soubor"_qs},
        {folder, u"je to složka"_qs},
        {inLocked, u"nemáte oprávnění zapisovat do složky "_qs + native(locked)},
    };
    for (const auto &[target, reason] : cases) {
        SCOPED_TRACE(target.toStdString());
        // The reason is asked for directly and then expected inside the save's message with a full
        // stop added, which ties the two texts together.
        EXPECT_EQ(FileReplaceRefusal(target).toStdString(), reason.toStdString());
        // A lambda cannot capture a structured binding before C++20, hence the plain reference.
        const QString &path = target;
        EXPECT_EQ(MessageOf<Exception>([&] { module->SaveToFile(path); }).toStdString(),
                  (u"Soubor \""_qs + native(target) + u"\" nelze uložit: "_qs + reason + u"."_qs).toStdString());
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(ReadFile(inLocked), QByteArray("old"));
    EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{u"nabídka.bdk"_qs});
    // Without QDir::System, Qt leaves the pipe out of the listing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{u"roura.bdk"_qs, u"složka.bdk"_qs, u"zamčená"_qs}));
    // A device is no regular file either (only asked, never written).
    EXPECT_EQ(FileReplaceRefusal(u"/dev/null"_qs), u"není to obyčejný soubor"_qs);
}

TEST(BDXStreamer, SaveLeavesExactlyTheNewContent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"stale.bdk"_qs);
    WriteFile(path, Edge(u"stale-tail"_qs));
    // Unlike both 0600 and 0644, so the equality at the end shows that the old file's permissions
    // were carried over to the new one.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    // Read back rather than taken from the line above, because Qt adds the flags of the current
    // user to those that were set.
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    std::unique_ptr<TdtmBDX_Demand> module = std::make_unique<TdtmBDX_Demand>();
    module->LoadFromFile(path);
    module->SaveToFile(path);
    const QByteArray saved = ReadFile(path);
    EXPECT_EQ(saved, Save(*module));
    EXPECT_FALSE(saved.contains(QStringLiteral("STARÁ DATA").toUtf8()));
    EXPECT_EQ(QFile::permissions(path), permissions);
}

TEST(BDXStreamer, WriteWithoutCommitTouchesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"new.bdk"_qs);
    std::unique_ptr<TdtmBDX_Pump> module = Load<TdtmBDX_Pump>(Sample(u"pump"_qs));
    {
        // The block ends the streamer's life before the check: destroyed without Commit, it must
        // leave nothing at the path. The second block takes the same steps with Commit and gives
        // the same bytes as Save.
        TBDXStreamer streamer(path, true);
        streamer.WriteDocument(module.get());
    }
    EXPECT_FALSE(QFile::exists(path));
    {
        TBDXStreamer streamer(path, true);
        streamer.WriteDocument(module.get());
        streamer.Commit();
    }
    EXPECT_EQ(ReadFile(path), Save(*module));
}

} // namespace
