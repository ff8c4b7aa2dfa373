#pragma once
// Stored values: the storage through which state components keep their values
// in the settings file, with the "jxstg" value encoding (optional compression
// through TZipStream and an optional keyless byte shift, "Encryption", which
// is obfuscation only and never protects anything).

#include "jxClassesIniFile.h"
#include "jxClassesPersistent.h"
#include "RtlExceptions.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>

class TStringList;

// A stored value that cannot be decoded (bad hexadecimal or Base64 text), or
// an empty value that could not be deleted. Callers that restore remembered
// state treat a damaged value like a missing one.
class EJxCfgStorageError : public Exception {
    using Exception::Exception;
};

// The operations through which state components use a storage. A component
// supports it when dynamic_cast to IjxCfgStorage succeeds.
class IjxCfgStorage {
public:
    virtual ~IjxCfgStorage() = default;
    virtual bool GetActive() = 0;
    virtual void SetActive(bool Value) = 0;
    virtual QString ReadString(const QString &Section, const QString &Ident, const QString &Default) = 0;
    // The number of bytes written to Dest, or -1 (Dest untouched) when the
    // storage is not active or the value does not exist.
    virtual int ReadStream(const QString &Section, const QString &Ident, QIODevice *Dest) = 0;
    virtual void WriteString(const QString &Section, const QString &Ident, const QString &Value) = 0;
    virtual void WriteStream(const QString &Section, const QString &Ident, QIODevice *Stream) = 0;
    virtual bool SectionExists(const QString &Section) = 0;
    virtual bool EraseSection(const QString &Section) = 0;
    virtual bool ValueExists(const QString &Section, const QString &Ident) = 0;
    virtual bool DeleteKey(const QString &Section, const QString &Ident) = 0;
    virtual void ReadSectionValues(const QString &Section, TStringList *Strings) = 0;
};

class TJxCfgStorageOptions : public TJxPersistentProperty {
    Q_OBJECT
    Q_PROPERTY(bool Compression READ Compression WRITE SetCompression)
    Q_PROPERTY(bool Encryption READ Encryption WRITE SetEncryption)
    Q_PROPERTY(bool CanClose READ CanClose WRITE SetCanClose)
    Q_PROPERTY(bool DeleteEmptyValues READ DeleteEmptyValues WRITE SetDeleteEmptyValues)
public:
    Q_INVOKABLE explicit TJxCfgStorageOptions(QObject *AOwner = nullptr) : TJxPersistentProperty(AOwner) {}

    bool Compression() const { return FCompression; }
    void SetCompression(bool v) { FCompression = v; }
    // Obfuscation of stream values and Base64 of string values; not secret.
    bool Encryption() const { return FEncryption; }
    void SetEncryption(bool v) { FEncryption = v; }
    bool CanClose() const { return FCanClose; }
    void SetCanClose(bool v) { FCanClose = v; }
    bool DeleteEmptyValues() const { return FDeleteEmptyValues; }
    void SetDeleteEmptyValues(bool v) { FDeleteEmptyValues = v; }

private:
    bool FCompression = true;
    bool FEncryption = false;
    bool FCanClose = true;
    bool FDeleteEmptyValues = true;
};

enum TJxCfgStorageStateItem { stgsReading = 0x1, stgsWriting = 0x2 };
using TJxCfgStorageState = unsigned; // a set of TJxCfgStorageStateItem

class TJxCfgCustomStorage : public QObject, public IjxCfgStorage {
    Q_OBJECT
public:
    explicit TJxCfgCustomStorage(QObject *AOwner = nullptr);
    ~TJxCfgCustomStorage() override;

    TJxCfgStorageOptions *Options() const { return FOptions; }
    void SetOptions(const TJxCfgStorageOptions *Value) { FOptions->Assign(Value); }
    TJxCfgStorageState StorageState() const { return FStorageState; }
    bool Active() { return GetActive(); }

    // --- value encoding -----------------------------------------------------
    // Streams are read from their current position (the plain copy takes the
    // whole source); the destination is rewound.
    static void EncodeStream(QIODevice *ASource, QIODevice *ADest, bool ACompression, bool AEncryption);
    static void EncodeStream(QIODevice *AStream, bool ACompression, bool AEncryption);
    void EncodeStream(QIODevice *ASource, QIODevice *ADest);
    void EncodeStream(QIODevice *AStream);
    // Returns the number of bytes written to ADest. A compressed or scrambled
    // value that would decode to more than 64 MiB is damaged
    // (EJxCfgStorageError): decoding stops before it writes more.
    static int DecodeStream(QIODevice *ASource, QIODevice *ADest);
    static int DecodeStream(QIODevice *AStream);
    // The text handed to the storage for a string value, and back.
    static QString EncodeString(const QString &AValue, bool AEncryption);
    static QString DecodeString(const QString &AValue);

protected:
    virtual void DoWriteStream(const QString &Section, const QString &Ident, QIODevice *Stream) = 0;
    virtual void DoWriteString(const QString &Section, const QString &Ident, const QString &Value) = 0;
    virtual void DoReadStream(const QString &Section, const QString &Ident, QIODevice *Stream) = 0;
    virtual void DoReadString(const QString &Section, const QString &Ident, QString &Value) = 0;
    virtual void DoBeforeModify() {}
    virtual void DoBeforeAdd(const QString & /*Section*/, const QString & /*Ident*/) {}
    virtual void DoAfterWrite() {}

public:
    bool ValueExists(const QString &Section, const QString &Ident) override;
    bool DeleteKey(const QString &Section, const QString &Ident) override;
    bool SectionExists(const QString &Section) override;
    bool GetActive() override;
    void SetActive(bool Value) override;
    bool EraseSection(const QString &Section) override;
    void ReadSectionValues(const QString &Section, TStringList *Strings) override;
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) override;
    int ReadStream(const QString &Section, const QString &Ident, QIODevice *Dest) override;
    void WriteString(const QString &Section, const QString &Ident, const QString &Value) override;
    void WriteStream(const QString &Section, const QString &Ident, QIODevice *Stream) override;

private:
    class StateScope;

    TJxCfgStorageOptions *FOptions;
    TJxCfgStorageState FStorageState = 0;
};

// Keeps values in the in-memory file of a TJxMemIniFile (not owned; the
// reference clears itself when that component is destroyed). Active exactly
// while IniFile is assigned.
class TJxCfgStorageIni : public TJxCfgCustomStorage {
    Q_OBJECT
    Q_PROPERTY(TJxMemIniFile *IniFile READ IniFile WRITE SetIniFile)
public:
    explicit TJxCfgStorageIni(QObject *AOwner = nullptr);
    ~TJxCfgStorageIni() override;

    TJxMemIniFile *IniFile() const;
    void SetIniFile(TJxMemIniFile *Value);

    bool GetActive() override;
    bool ValueExists(const QString &Section, const QString &Ident) override;
    bool DeleteKey(const QString &Section, const QString &Ident) override;
    bool SectionExists(const QString &Section) override;
    bool EraseSection(const QString &Section) override;
    void ReadSectionValues(const QString &Section, TStringList *Strings) override;

protected:
    void DoWriteStream(const QString &Section, const QString &Ident, QIODevice *Stream) override;
    void DoWriteString(const QString &Section, const QString &Ident, const QString &Value) override;
    void DoReadStream(const QString &Section, const QString &Ident, QIODevice *Stream) override;
    void DoReadString(const QString &Section, const QString &Ident, QString &Value) override;

private:
    QPointer<TJxMemIniFile> FIniFile;
};
