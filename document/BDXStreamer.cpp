// TBDXStreamer: construction over a stream or a file, the document queries
// and the table-set operations. The document operations are in
// BDXStreamerDocument.cpp.

#include "BDXStreamer.h"

#include "jxDAClassesStream.h"

#include "OsSystem.h"
#include "RtlExceptions.h"
#include "RtlFileErrors.h"
#include "RtlFileReplacement.h"
#include "RtlScope.h"
#include "RtlSysUtils.h"
#include "uDABin2DataStreamerIO.h"
#include "uDAExceptions.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace {

// Guards commitHook, which a test may set on one thread while another commits. Commit copies the
// hook under this lock and calls the copy after releasing it, so a hook may itself call
// SetCommitHookForTesting without a deadlock.
std::mutex commitHookLock;
TBDXStreamer::TCommitHook commitHook;

QString NativeName(const QString &AFileName)
{
    return QDir::toNativeSeparators(AFileName);
}

} // namespace

void TBDXStreamer::SetCommitHookForTesting(TCommitHook AHook)
{
    std::lock_guard guard(commitHookLock);
    commitHook = std::move(AHook);
}

TBDXStreamer::TBDXStreamer(QIODevice *AStream, bool AWriteMode, bool AOwnsStream)
{
    // FFileName stays empty here, so load errors carry no file prefix and a write error takes its
    // name from the device instead.
    Open(AStream, AWriteMode, AOwnsStream);
}

TBDXStreamer::TBDXStreamer(const QString &AFileName, bool AWriteMode) : FFileName(AFileName)
{
    if (AWriteMode) {
        // The document goes into a temporary file beside the target, which
        // Commit puts in the target's place: only a regular file is replaced
        // (never a device, a pipe or a folder), and only where a file may be
        // made; that is known before anything is written.
        FReplacement = std::make_unique<TFileReplacement>(AFileName);
        // The device belongs to FReplacement, so it is passed as not owned; otherwise
        // FreeOwnStream would delete it and the replacement would then be left with a dangling
        // device.
        Open(FReplacement->Device(), true, false);
        return;
    }
    auto buffer = std::make_unique<QBuffer>();
    {
        // The whole file at once: it is closed before anything is parsed.
        QByteArray bytes;
        QString reason;
        // OsReadFile supplies the reason. It is replaced below in two cases: a missing file gives
        // the ENOENT text, and an existing file without read permission the EACCES text. A folder
        // keeps the reason it came with.
        if (!OsReadFile(AFileName, bytes, reason)) {
            const QFileInfo info(AFileName);
            if (!info.exists())
                reason = SysErrorReason(ENOENT);
            else if (!info.isDir() && !info.isReadable())
                reason = SysErrorReason(EACCES);
            throw EStreamError(QStringLiteral("Soubor \"%1\" nelze otevřít: %2.").arg(NativeName(AFileName), reason));
        }
        // The data has to be set before the buffer is opened, since QBuffer ignores setData while
        // it is open.
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
    }
    // From here the raw pointer is owned through FOwnsStream; Open records that before anything in
    // it can throw, so a failing Initialize does not leak the buffer.
    Open(buffer.release(), AWriteMode, true);
}

void TBDXStreamer::Open(QIODevice *AStream, bool AWriteMode, bool AOwnsStream)
{
    // The fields are set before the guard is made, because FreeOwnStream reads them. The guard is
    // needed since Open runs inside a constructor: when Initialize throws, the destructor does not
    // run and the raw FStream would leak.
    FStream = AStream;
    FOwnsStream = AOwnsStream;
    FWriteMode = AWriteMode;
    const TScopeFailure free([this] { FreeOwnStream(); });
    Initialize(AStream, AWriteMode ? aiWrite : aiRead);
}

TBDXStreamer::~TBDXStreamer()
{
    // A read session only lets go of its bytes; an unfinished write session
    // is dropped, never completed.
    if (!FWriteMode)
        FinalizeQuietly();
    FDocumentInfo.reset();
    FChangeLog.reset();
    FreeOwnStream();
}

// May run more than once, as it clears what it frees. A stream that is not owned is merely
// forgotten; when a file is written, FStream points into FReplacement, so it is cleared before the
// replacement goes.
void TBDXStreamer::FreeOwnStream() noexcept
{
    if (FOwnsStream)
        delete FStream;
    FStream = nullptr;
    FOwnsStream = false;
    // An uncommitted temporary file goes with its replacement.
    FReplacement.reset();
}

// Does nothing in read mode, over a stream other than a QBuffer, when the room is already there,
// or from 2 GiB (2^31 bytes) up. It is a matter of speed alone: the buffer's size and content stay
// the same. The address for the huge page advice is taken after reserve, which may move the bytes,
// and covers just the unused tail: with 1 MB written and a capacity of 300 MB, the last 299 MB.
void TBDXStreamer::ReserveOutput(qint64 ABytes)
{
    auto *buffer = qobject_cast<QBuffer *>(FStream);
    if (FWriteMode && buffer && ABytes > buffer->buffer().capacity() && ABytes < (qint64(1) << 31)) {
        QByteArray &bytes = buffer->buffer();
        bytes.reserve(qsizetype(ABytes));
        OsAdviseHugePages(bytes.data() + bytes.size(), size_t(bytes.capacity() - bytes.size()));
    }
}

void TBDXStreamer::RaiseCreateError(const QFileDevice &AFile, int AErrno) const
{
    // the device reports a full disk as a resource error
    if (AErrno == 0 && AFile.error() == QFileDevice::ResourceError)
        AErrno = ENOSPC;
    const QString name = FFileName.isEmpty() ? AFile.fileName() : FFileName;
    throw EStreamError(QStringLiteral("Soubor \"%1\" nelze uložit: %2.")
                           .arg(NativeName(name), FileWriteReason(name, AErrno, DeviceWriteReason(AFile, AErrno))));
}

// Only an EDAException is looked at; other exceptions pass straight through. It becomes a file
// error when the stream is a file device and either an errno was recorded or the device reports an
// error. Otherwise, as over a memory buffer, the original exception is rethrown unchanged.
void TBDXStreamer::Writing(const std::function<void()> &AWrite)
{
    try {
        AWrite();
    } catch (const EDAException &) {
        // a write the file refused reads as the file error it is, with the
        // system's reason
        const int code = LastStreamWriteErrno();
        if (auto *file = qobject_cast<QFileDevice *>(FStream);
            file && (code != 0 || file->error() != QFileDevice::NoError)) {
            if (FReplacement)
                FReplacement->RaiseWriteError(code);
            RaiseCreateError(*file, code);
        }
        throw;
    }
}

void TBDXStreamer::Commit()
{
    if (!FWriteMode || FCommitted)
        return;
    // Set before the work starts, so there is one attempt: a second call returns at once, even
    // when the first one raised, and the directory is not written twice.
    FCommitted = true;
    Writing([this] { Finalize(); });
    // Taken after Finalize so that the directory is counted, and before the replacement is
    // committed. Bytes already on the device count too: 100 bytes in front of a 400 byte document
    // give 500.
    FStreamEnd = FStream && !FStream->isSequential() ? FStream->size() : -1;
    if (!FReplacement)
        return;
    TCommitHook hook;
    {
        std::lock_guard guard(commitHookLock);
        hook = commitHook;
    }
    // A refusing hook takes the same way out as a failed write, with 0 because there is no system
    // error to report. The target file has not been touched at this point.
    if (hook && !hook(*FReplacement))
        FReplacement->RaiseWriteError(0);
    // Flushed, checked and synced before the file is replaced: a disk that
    // fills up now is reported with its reason.
    FReplacement->Commit();
}

// ---------------------------------------------------------------------------
// Queries

bool TBDXStreamer::IsBDXDocument()
{
    // Looks the name up among the datasets without reading any rows, so it is cheap and does not
    // fill FDocumentInfo.
    return FindDatasetIndex(QStringLiteral("BDX_DOCUMENT")) >= 0;
}

bool TBDXStreamer::IsBDXDocument(QString &ADocType, int &AVersion)
{
    // Both results are set first, so they are defined when the answer is false.
    ADocType.clear();
    AVersion = -1;
    if (!IsBDXDocument())
        return false;
    ADocType = DocumentType();
    AVersion = DocumentVersion();
    return true;
}

std::shared_ptr<TDADataTable> TBDXStreamer::DocumentInfo()
{
    // Each caller gets the same cached table, including its current row, so moving through it is
    // seen by the others. If the read raises, nothing is cached and the next call tries again.
    if (!FDocumentInfo)
        FDocumentInfo = ReadStoredDataset(*this, QStringLiteral("BDX_DOCUMENT"));
    return FDocumentInfo;
}

std::shared_ptr<TDADataTable> TBDXStreamer::ChangeLog()
{
    if (!FChangeLog)
        FChangeLog = ReadStoredDataset(*this, QStringLiteral("BDX_CHANGE"));
    return FChangeLog;
}

// Gives "" when the column or the row is missing, but a stream without BDX_DOCUMENT raises from
// DocumentInfo. Callers that cannot be sure ask IsBDXDocument first.
QString TBDXStreamer::HeaderText(const char *AFieldName)
{
    const std::shared_ptr<TDADataTable> info = DocumentInfo();
    const TDAField *field = info->FindField(QString::fromLatin1(AFieldName));
    if (!field || info->IsEmpty())
        return QString();
    // The table is shared, so another user may have left it on a different row.
    info->First();
    return field->AsString();
}

QString TBDXStreamer::DocumentType()
{
    return HeaderText("DOCTYPE");
}

// A missing column, a missing row and a NULL value all give -1, so a stored version of 0 remains
// distinct from no version.
int TBDXStreamer::DocumentVersion()
{
    const std::shared_ptr<TDADataTable> info = DocumentInfo();
    const TDAField *field = info->FindField(QStringLiteral("DOCVERSION"));
    if (!field || info->IsEmpty())
        return -1;
    info->First();
    return field->IsNull() ? -1 : field->AsInteger();
}

QStringList TBDXStreamer::GetDataSetNames()
{
    QStringList names;
    for (int i = 0; i < DatasetCount(); ++i)
        names << GetDatasetNames(i);
    // Stable, so names that differ only in case, such as "Items" and "ITEMS", keep their stored
    // order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    return names;
}

// Static, so the text can also be built without a streamer. The parts are separated by a carriage
// return alone, and the prefix is left out for an empty file name.
QString TBDXStreamer::LoadErrorText(const QString &AFileName, const QString &ADetail)
{
    QString text;
    if (!AFileName.isEmpty())
        text = AFileName + QStringLiteral(": \r");
    return text + QStringLiteral("Chyba při načítání BDK dokumentu.\r") + ADetail;
}

void TBDXStreamer::RaiseLoadError(const QString &ADetail) const
{
    throw EDAException(LoadErrorText(FFileName, ADetail));
}

// ---------------------------------------------------------------------------
// Table sets

std::shared_ptr<TDADataTable> TBDXStreamer::ReadSchema(const QString &ALogicalName)
{
    return TDABin2DataStreamer_Helper::ReadSchema(*this, ALogicalName);
}

void TBDXStreamer::ReadSchema(const QString &ALogicalName, TDADataTable *ADestination)
{
    TDABin2DataStreamer_Helper::ReadSchema(*this, ALogicalName, ADestination);
}

void TBDXStreamer::WriteDataSets(const TDASharedTableArray &ADataSets, bool ABriefcaseMode)
{
    // Capturing by reference is fine because Writing runs the function before it returns.
    Writing([&] { TDABin2DataStreamer_Helper::WriteDataSets(*this, ADataSets, ABriefcaseMode); });
}

void TBDXStreamer::WriteDataTables(const TDADataTableArray &ATables, bool ABriefcaseMode)
{
    Writing([&] { TDABin2DataStreamer_Helper::WriteDataTables(*this, ATables, ABriefcaseMode); });
}

// Reads do not go through Writing: their errors reach the caller as they were raised.
void TBDXStreamer::ReadDataSets(const TDASharedTableArray &ADataSets)
{
    TDABin2DataStreamer_Helper::ReadDataSets(*this, ADataSets);
}

TDASharedTableArray TBDXStreamer::ReadDataSets()
{
    return TDABin2DataStreamer_Helper::ReadDataSets(*this);
}

void TBDXStreamer::ReadDataTables(const TDADataTableArray &ATables)
{
    TDABin2DataStreamer_Helper::ReadDataTables(*this, ATables);
}

// ---------------------------------------------------------------------------
// Class-level forms

bool TBDXStreamer::IsBDXDocument(QIODevice *AStream)
{
    // The caller keeps the stream; the temporary streamer does not delete it.
    TBDXStreamer streamer(AStream, false, false);
    return streamer.IsBDXDocument();
}

bool TBDXStreamer::IsBDXDocument(QIODevice *AStream, QString &ADocType, int &AVersion)
{
    TBDXStreamer streamer(AStream, false, false);
    return streamer.IsBDXDocument(ADocType, AVersion);
}

bool TBDXStreamer::IsBDXDocument(const QString &AFileName)
{
    // Reads the whole file to answer, and a file that cannot be opened raises EStreamError instead
    // of giving false.
    TBDXStreamer streamer(AFileName, false);
    return streamer.IsBDXDocument();
}

bool TBDXStreamer::IsBDXDocument(const QString &AFileName, QString &ADocType, int &AVersion)
{
    TBDXStreamer streamer(AFileName, false);
    return streamer.IsBDXDocument(ADocType, AVersion);
}

std::shared_ptr<TDADataTable> TBDXStreamer::ReadDocumentInfo(QIODevice *AStream)
{
    TBDXStreamer streamer(AStream, false, false);
    // The shared pointer keeps the table alive after the temporary streamer and its cache are
    // gone.
    return streamer.DocumentInfo();
}

std::shared_ptr<TDADataTable> TBDXStreamer::ReadDocumentInfo(const QString &AFileName)
{
    TBDXStreamer streamer(AFileName, false);
    return streamer.DocumentInfo();
}
