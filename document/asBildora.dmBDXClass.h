#pragma once
// The class reference of the document modules: what the document streamer
// and the document-class registry know of a module class without an
// instance (its document type, version and vendor, and its constructor).

#include <QString>

#include <memory>

class QIODevice;
class TdtmBDX;

struct TdtmBDXClassInfo {
    const char *Name;                 // "TdtmBDX_Demand"
    const TdtmBDXClassInfo *Parent;   // nullptr for TdtmBDX
    QString (*TypeFn)();
    int (*VersionFn)();
    QString (*VendorFn)();
    std::unique_ptr<TdtmBDX> (*NewFn)(); // the bare constructor

    // The class reference of module class T (a TdtmBDX), with T's document
    // type, version and vendor and T's constructor.
    template <class T>
    static constexpr TdtmBDXClassInfo Of(const char *AName, const TdtmBDXClassInfo *AParent)
    {
        return {AName, AParent, &T::BDX_Type, &T::BDX_Version, &T::BDX_Vendor,
                []() -> std::unique_ptr<TdtmBDX> { return std::make_unique<T>(); }};
    }

    QString ClassName() const { return QString::fromLatin1(Name); }
    QString BDX_Type() const { return TypeFn(); }
    int BDX_Version() const { return VersionFn(); }
    QString BDX_Vendor() const { return VendorFn(); }
    bool InheritsFrom(const TdtmBDXClassInfo *AClass) const;

    // The virtual constructors: a new module of this class, the caller's; a
    // constructor that fails frees the module.
    std::unique_ptr<TdtmBDX> Create() const;
    // A new document: the header row (a new GUID, the class's version and
    // type, the description cut to its field) and a change record.
    std::unique_ptr<TdtmBDX> CreateDocument(const QString &ADescription, const QString &AComment) const;

    // Whether the stream holds a document of this class, from the stream's
    // position (TBDXStreamer::CanLoadDocument). With AShowError a refusal is
    // shown to the user; without it the error passes on. The other form
    // gives the refusal as "<error class>: <message>", and "" on success.
    bool CanLoadDocument(QIODevice *AStream, bool AShowError) const;
    bool CanLoadDocument(QIODevice *AStream, QString &AError) const;
};

// TdtmBDX_Class: a module class, as TdtmBDX::StaticClass() and the
// subclasses' StaticClass() give it.
using TdtmBDX_Class = const TdtmBDXClassInfo *;
