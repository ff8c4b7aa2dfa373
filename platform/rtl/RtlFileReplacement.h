#pragma once
// The one way every writer of the program and its tools replaces a file:
// the new content goes into a temporary file beside the target, which is
// flushed, checked, synced to the disk and only then renamed over the
// target. On any failure the old file stays byte for byte and the temporary
// file is removed; the failure is an EFileError saying, in Czech, why:
//
//   Soubor "<file>" nelze uložit: <reason>.
//
// A target that exists must be a regular file that may be written (one
// whose permissions grant nobody writing counts as read-only, whatever the
// process's rights), in a folder that may take a new file; otherwise the
// target is refused before anything is written (FileReplaceRefusal). A
// symbolic link is followed: the file it names is replaced. The temporary
// file is created exclusively (no other file is ever reused or truncated)
// and takes the old file's permissions. Where the system allows, it has no
// name until the commit, so that a process killed while it writes leaves
// nothing beside the target.

#include "RtlFileErrors.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <memory>

class TFileReplacement {
public:
    // Checks the target and creates the temporary file; raises EFileError
    // (nothing written, nothing left) when the target cannot be replaced.
    explicit TFileReplacement(const QString &AFileName);
    // Without Commit the temporary file goes and the target stays.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement &) = delete;
    TFileReplacement &operator=(const TFileReplacement &) = delete;

    // The name as given, and the file that is replaced (what a link names).
    const QString &FileName() const noexcept { return FFileName; }
    const QString &TargetPath() const noexcept { return FTargetPath; }
    // The temporary file, for a writer that writes by name (it must leave
    // the file in place; an unnamed file is reached through /proc); empty
    // once the replacement ended.
    const QString &TemporaryPath() const noexcept { return FTemporaryPath; }
    // The folder the temporary file is in: the target's.
    const QString &Folder() const noexcept { return FFolder; }
    // The temporary file open for writing (buffered); nullptr once ended.
    // A write it takes only in part, or refuses, makes the commit fail even
    // when the writer did not look at what the write returned.
    QFile *Device() const noexcept;

    // Writes to the device; a refused write raises EFileError (after which
    // the temporary file is gone).
    void Write(QByteArrayView ABytes);
    // Flushes the device, checks that everything reached the file, syncs it
    // to the disk, closes it and renames it over the target. A failure on
    // the way raises EFileError with the reason; the target stays as it was.
    void Commit();
    // Ends without replacing: the temporary file goes.
    void Cancel() noexcept;
    // Raises the EFileError of a failed write to the device: AErrno is errno
    // right after the failed call (0 when unknown). The temporary file goes.
    [[noreturn]] void RaiseWriteError(int AErrno);

    // The message of a file that cannot be saved.
    static QString FailureMessage(const QString &AFileName, const QString &AReason);

private:
    [[noreturn]] void Raise(const QString &AReason, int AErrno);
    // A new hidden name beside the target.
    QString HiddenName() const;
    // Creates a hidden file beside the target exclusively, its name in APath.
    int CreateHiddenFile(QString &APath);

    QString FFileName;
    QString FTargetPath;
    QString FTemporaryPath;
    QString FFolder;
    bool FUnnamed = false; // the temporary file has no name in the folder yet
    class TDevice;
    std::unique_ptr<TDevice> FFile;
    bool FCommitted = false;
};

// The whole new content of a file at once, through a TFileReplacement.
void ReplaceFileContent(const QString &AFileName, QByteArrayView ABytes);
