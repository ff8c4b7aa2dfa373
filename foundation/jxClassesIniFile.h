#pragma once
// The settings file component: a whole settings file in memory, loaded once
// its owner has set it up and written back when it is destroyed.

#include "MemIniFile.h"
#include "RtlComponent.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The executable's full path; tests may put another in its place (an empty
// text restores the real one).
QString JxExeFileName();
void JxSetExeFileName(const QString &fileName);
// The path with the extension of its file name replaced ("/opt/x.y/prog" and
// "/opt/x.y/prog.bin" both give "/opt/x.y/prog.ini" for ".ini").
QString JxChangeFileExt(const QString &fileName, const QString &extension);

class TJxMemIniFile : public QObject, public IJxLoaded {
    Q_OBJECT
    Q_INTERFACES(IJxLoaded)
    Q_PROPERTY(QStringList Items READ GetItems WRITE SetItems)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(bool StoreItems READ StoreItems WRITE SetStoreItems)
    Q_PROPERTY(bool AutoLoad READ AutoLoad WRITE SetAutoLoad)
    Q_PROPERTY(bool AutoSave READ AutoSave WRITE SetAutoSave)
    Q_PROPERTY(bool AutoName READ AutoName WRITE SetAutoName)

public:
    // May change the resolved name; called only when no name was given.
    using TJxGetFileNameEvent = std::function<void(QObject *Sender, QString &AFileName)>;

    explicit TJxMemIniFile(QObject *AOwner = nullptr);
    // Saves when AutoSave is set (FileName first, see SaveToFile); an error is
    // logged, never thrown. Owners that can show errors call SaveToFile first.
    ~TJxMemIniFile() override;

    // The owner calls this once the properties are set: initial content from
    // Items (with StoreItems), then the file (with AutoLoad).
    void loaded();
    // The same step when the owning module is built (JxAfterConstruction).
    void Loaded() override { loaded(); }

    // The largest settings file that is read; a larger one is refused
    // unread (a settings file of the program holds some kilobytes).
    static constexpr qint64 MaxFileSize = qint64(256) << 20;

    // An empty name means: the executable's name with ".ini" when AutoName is
    // set, else FileName; then OnGetFileName may change it. A missing file
    // changes nothing; a file that cannot be read, or one over MaxFileSize,
    // raises EFileError "Soubor \"%s\" nelze načíst: <reason>." and leaves
    // the content as it was (the file is then UnreadableFile).
    void LoadFromFile(const QString &AFileName = QString());
    // Writes the whole content, creating missing folders, through a
    // replacement of the file (RtlFileReplacement.h); a failure raises
    // EFileError "Soubor \"%s\" nelze uložit: <reason>." and leaves the old
    // file as it was.
    void SaveToFile(const QString &AFileName = QString());

    TMemIniFile *IniFile() const { return FIniFile.get(); }
    // The full name of a file that exists but could not be read, "" when
    // none: saving without being asked must not replace it.
    QString UnreadableFile() const { return FUnreadableFile; }

    // Before loaded(): the initial content; afterwards the whole content.
    QStringList GetItems() const;
    void SetItems(const QStringList &Value);

    QString FileName() const { return FFileName; }
    void SetFileName(const QString &value) { FFileName = value; }
    bool StoreItems() const { return FStoreItems; }
    void SetStoreItems(bool value) { FStoreItems = value; }
    bool AutoLoad() const { return FAutoLoad; }
    void SetAutoLoad(bool value) { FAutoLoad = value; }
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool value) { FAutoSave = value; }
    bool AutoName() const { return FAutoName; }
    void SetAutoName(bool value) { FAutoName = value; }

    TJxGetFileNameEvent OnGetFileName;

private:
    QString ResolveFileName(const QString &AFileName);

    std::unique_ptr<TMemIniFile> FIniFile;
    QStringList FItems;
    QString FFileName;
    bool FStoreItems = false;
    bool FAutoLoad = false;
    bool FAutoSave = false;
    bool FAutoName = false;
    bool FLoading = true;
    QString FUnreadableFile; // a file that exists but could not be read: never saved over automatically
};
