#pragma once
// TBDXStreamer reads and writes one document file (or stream) as a table
// stream: it recognizes a document by its BDX_DOCUMENT dataset, reads the
// document type and version from it, checks that a document can be loaded
// into a module class, reads all document tables into a module, creates a
// module of the registered class for a stream, and writes all document
// tables of a module.
//
// Over a file, a read-mode streamer takes the whole file into memory and
// closes it at once. A write-mode streamer writes a temporary file in the
// same folder; Commit finalizes it and puts it in the file's place, so the
// file is either the complete new document or left as it was. The destructor
// never writes, commits or throws: a write-mode streamer freed without Commit
// removes its temporary file and leaves the file (or the caller's stream)
// untouched beyond what was written into it.

#include "asBildora.dmBDXClass.h"
#include "jxDAClassesStream.h"
#include "uDAExceptions.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QFileDevice;
class TFileReplacement;
class TDADataTable;
class TdtmBDX;

// What the open road (TBDXStreamer::ReadNewDocument with a probe) found in a file.
struct TBDXProbe {
    bool Readable = false; // read, a table stream, and its document header readable
    bool Document = false; // holds a document (BDX_DOCUMENT)
    QString DocType;       // "" and -1 without a document or its header row
    int Version = -1;
    std::exception_ptr Failure; // why the file could not be read (Readable false)
};

// A file holds nothing to open: it is no table stream that can be read (a
// folder, a device, a missing, empty, truncated or foreign file), holds no
// document, or a document of a type no module class is registered for. The
// message says which.
class EBDXNoDocument : public EDAException {
public:
    using EDAException::EDAException;
};

class TBDXStreamer : public TDABin2DataStreamer {
public:
    // Over a stream: read mode starts reading at the stream's position.
    TBDXStreamer(QIODevice *AStream, bool AWriteMode, bool AOwnsStream);
    // Over a file. Read mode raises "Soubor ... nelze otevřít: ..." for a file
    // that cannot be read and "Stream may not me empty for Read mode." for an
    // empty one; write mode raises "Soubor ... nelze uložit: <reason>." when
    // the file may not be replaced (FileReplaceRefusal: a folder, a device or
    // a pipe, a read-only file, a folder that takes no new file) or the
    // temporary file cannot be created, and touches the file only in Commit.
    TBDXStreamer(const QString &AFileName, bool AWriteMode);
    ~TBDXStreamer() override;

    bool OwnsStream() const noexcept { return FOwnsStream; }
    QString FileName() const { return FFileName; }
    bool WriteMode() const noexcept { return FWriteMode; }

    // Write mode over a memory buffer: room for ABytes, so that a large
    // document is not copied again and again while it grows.
    void ReserveOutput(qint64 ABytes);
    // Write mode: writes the directory; over a file, then replaces the file.
    // Raises on every failure, leaving an existing file byte-identical (a
    // failed write of the file raises "Soubor ... nelze uložit: ...").
    void Commit();
    // After Commit: the size of the stream written (of the device, from its
    // start), or -1 for a sequential device.
    qint64 StreamEnd() const noexcept { return FStreamEnd; }

    // --- queries (read mode) ------------------------------------------------
    bool IsBDXDocument();
    // Not a document: false, "" and -1. A document without a header row
    // has the type "" and the version -1.
    bool IsBDXDocument(QString &ADocType, int &AVersion);
    QString DocumentType();
    int DocumentVersion();
    // BDX_DOCUMENT and BDX_CHANGE, read on first use into standalone tables
    // with their stored schema; "Unknown dataset %s" when absent.
    std::shared_ptr<TDADataTable> DocumentInfo();
    std::shared_ptr<TDADataTable> ChangeLog();

    // Raises the load errors: not a document, another document type
    // (compared without regard to case), a version above the class's.
    void CheckCanLoad(TdtmBDX_Class AClass);
    // CheckCanLoad as a question. With AShowError a refusal is shown to the
    // user as "<error class>: <message>"; without it the error passes on.
    // The other form gives the refusal as that text, and "" on success.
    bool CanLoadDocument(TdtmBDX_Class AClass, bool AShowError);
    bool CanLoadDocument(TdtmBDX_Class AClass, QString &AError);

    // The stored dataset names, sorted without regard to letter case.
    QStringList GetDataSetNames();

    // --- documents -----------------------------------------------------------
    // Checks, then reads every document table of the module; the module's
    // tables hold exactly the stored rows afterwards.
    void ReadDocument(TdtmBDX *AModule);
    // A module of the class registered under the stream's document type
    // (exact), read from the stream; nullptr when the stream holds no
    // document or no class is registered for its type. A failed read frees
    // the module and passes the error on.
    std::unique_ptr<TdtmBDX> ReadNewDocument();
    // Writes every document table of the module, with its schema and rows.
    void WriteDocument(TdtmBDX *AModule);

    // --- table sets ------------------------------------------------------------
    std::shared_ptr<TDADataTable> ReadSchema(const QString &ALogicalName);
    void ReadSchema(const QString &ALogicalName, TDADataTable *ADestination);
    void WriteDataSets(const TDASharedTableArray &ADataSets, bool ABriefcaseMode);
    void WriteDataTables(const TDADataTableArray &ATables, bool ABriefcaseMode);
    void ReadDataSets(const TDASharedTableArray &ADataSets);
    TDASharedTableArray ReadDataSets();
    void ReadDataTables(const TDADataTableArray &ATables);

    // --- class-level forms: a read-mode streamer of their own ----------------
    static bool IsBDXDocument(QIODevice *AStream);
    static bool IsBDXDocument(QIODevice *AStream, QString &ADocType, int &AVersion);
    static bool IsBDXDocument(const QString &AFileName);
    static bool IsBDXDocument(const QString &AFileName, QString &ADocType, int &AVersion);
    static std::unique_ptr<TdtmBDX> ReadNewDocument(QIODevice *AStream);
    static std::unique_ptr<TdtmBDX> ReadNewDocument(const QString &AFileName);
    // The open road of a document file: the file is read once, its bytes
    // probed and, for a document type with a registered module class, loaded
    // into a new module. Only a regular file is read (a folder, a FIFO or a
    // device is not). A file that cannot be read, or that is no table stream
    // or has no readable document header, gives nullptr without an error
    // (AProbe.Readable false, the error in AProbe.Failure); a stream without a
    // document, or of a type no class is registered for, gives nullptr; a
    // load error passes on.
    static std::unique_ptr<TdtmBDX> ReadNewDocument(const QString &AFileName, TBDXProbe &AProbe);
    // The same with the checks every opener makes: a file that gives no
    // module raises EBDXNoDocument, saying why (the read error, the load
    // error "... vstupní data neodpovídají struktuře dokumentu BDK" of a
    // stream without a document, or the type no class is registered for).
    static std::unique_ptr<TdtmBDX> ReadDocumentFile(const QString &AFileName, TBDXProbe &AProbe);
    static std::unique_ptr<TdtmBDX> ReadDocumentFile(const QString &AFileName);
    static std::shared_ptr<TDADataTable> ReadDocumentInfo(QIODevice *AStream);
    static std::shared_ptr<TDADataTable> ReadDocumentInfo(const QString &AFileName);

    // A seam for tests of failed saves: called with the file's replacement
    // after the content was written and before its commit; returning false
    // makes the save fail as a failed write would.
    using TCommitHook = std::function<bool(TFileReplacement &AFile)>;
    static void SetCommitHookForTesting(TCommitHook AHook);

private:
    void Open(QIODevice *AStream, bool AWriteMode, bool AOwnsStream);
    // The one load check behind both CanLoadDocument forms: with AError the
    // refusal goes there, else it is shown (AShowError) or passes on.
    bool CanLoad(TdtmBDX_Class AClass, bool AShowError, QString *AError);
    void FreeOwnStream() noexcept;
    // The load error: "<file>: \r" (over a file), "Chyba při načítání BDK
    // dokumentu.\r", then the detail.
    [[noreturn]] void RaiseLoadError(const QString &ADetail) const;
    static QString LoadErrorText(const QString &AFileName, const QString &ADetail);
    // "Soubor "<file>" nelze uložit: <reason>." with the system's reason
    // (AErrno, 0 when the device tells none) or the file's state.
    [[noreturn]] void RaiseCreateError(const QFileDevice &AFile, int AErrno) const;
    // Runs a write; over a file, a write the file refused raises the file error.
    void Writing(const std::function<void()> &AWrite);
    QString HeaderText(const char *AFieldName);

    bool FOwnsStream = false;
    bool FWriteMode = false;
    bool FCommitted = false;
    QIODevice *FStream = nullptr;
    std::unique_ptr<TFileReplacement> FReplacement; // FStream's file, when writing a file
    qint64 FStreamEnd = -1;
    QString FFileName;
    std::shared_ptr<TDADataTable> FChangeLog;
    std::shared_ptr<TDADataTable> FDocumentInfo;
};
