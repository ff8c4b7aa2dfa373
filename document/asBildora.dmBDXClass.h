#pragma once
// The class reference of the document modules: what the document streamer
// and the document-class registry know of a module class without an
// instance (its document type, version and vendor, and its constructor).

#include <QString>

class QIODevice;
class QObject;
class TdtmBDX;

struct TdtmBDXClassInfo {
    const char *Name;                 // "TdtmBDX_Demand"
    const TdtmBDXClassInfo *Parent;   // nullptr for TdtmBDX
    QString (*TypeFn)();
    int (*VersionFn)();
    QString (*VendorFn)();
    TdtmBDX *(*NewFn)(QObject *AOwner); // the bare constructor

    QString ClassName() const { return QString::fromLatin1(Name); }
    QString BDX_Type() const { return TypeFn(); }
    int BDX_Version() const { return VersionFn(); }
    QString BDX_Vendor() const { return VendorFn(); }
    bool InheritsFrom(const TdtmBDXClassInfo *AClass) const;

    // The virtual constructors. The module belongs to AOwner, or to the
    // caller when AOwner is null; a constructor that fails frees the module.
    TdtmBDX *Create(QObject *AOwner) const;
    TdtmBDX *CreateDocument(QObject *AOwner, const QString &ADescription, const QString &AComment) const;
    TdtmBDX *CreateFromStream(QObject *AOwner, QIODevice *AStream) const;
    TdtmBDX *CreateFromFile(QObject *AOwner, const QString &AFileName) const;

    // Whether the stream or file holds a document of this class (a
    // read-mode streamer asked CanLoadDocument). With AShowError a refusal
    // is shown to the user; without it the error passes on.
    bool CanLoadDocument(QIODevice *AStream, bool AShowError) const;
    bool CanLoadDocument(QIODevice *AStream, QString &AError) const;
    bool CanLoadDocument(const QString &AFileName, bool AShowError) const;
    bool CanLoadDocument(const QString &AFileName, QString &AError) const;
};

// TdtmBDX_Class: a module class, as TdtmBDX::StaticClass() and the
// subclasses' StaticClass() give it.
using TdtmBDX_Class = const TdtmBDXClassInfo *;
