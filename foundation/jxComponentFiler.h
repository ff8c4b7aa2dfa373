#pragma once
// The component filer: a component and its child components as settings-file
// text (sections of Name=Value lines) and back, through their published
// properties (Q_PROPERTY).
//
// Text: "Component<N>" per component (N = 1 for the root, then in saving
// order, each component before its children) with "$ClassName", "$Name",
// "$Childs" (the children's numbers joined by ",") and one key per property
// path ("OptionsView.Footer"); "Collection<N>" per collection with "Count"
// and "Item<i>.<path>" keys; "Strings<N>" per string list in
// cfsmSeparateSection. A stream holds the text as UTF-8 without a mark, lines
// ended by CR LF; floats use '.' as decimal separator.
//
// What a property is, by its Q_PROPERTY:
// - a CONSTANT (not writable) pointer to an object implementing IJxCollection:
//   a collection;
// - a CONSTANT pointer to any other object: an option sub-object, whose
//   properties appear under dotted paths;
// - a writable pointer to a QObject: a component reference (a bare name for
//   a component of the root or of the root's owner, else a dotted path from a
//   form or data module registered by name);
// - a QStringList: a string list; a QChar: a character ("'A'", "#32");
//   a QVariant: a variant; anything else: the text forms of JxGetPropText.
//
// Which properties: a class repository's Config list for the class when it
// has one; else every published property with a setter (collections and
// sub-objects count as having one) declared by the system's own classes (not
// by Qt's). Restoring applies only lines that name such a property, and
// creates only classes of the class registry whose objects their parent takes
// as children, so a hand-edited settings file cannot reach anything else.

#include "jxClassRepository.h"
#include "MemIniFile.h"
#include "RtlComponent.h"
#include "RtlMethod.h"
#include "jxClassesPersistent.h"

#include <QHash>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;
class TStringList;

// A component serves as a component filer when dynamic_cast to
// IjxComponentFiler succeeds.
class IjxComponentFiler {
public:
    virtual ~IjxComponentFiler() = default;
    virtual bool CanProcess(QObject *AComponent) = 0;
    virtual void SaveComponent(QObject *AComponent, QIODevice *AStream) = 0;
    virtual void RestoreComponent(QObject *AComponent, QIODevice *AStream) = 0;
};

using TJxComponentFilerEvent = TMethod<void(QObject *Sender, QObject *AComponent, QIODevice *AStream)>;

class TJxCustomComponentFiler : public QObject, public IjxComponentFiler {
    Q_OBJECT
    Q_PROPERTY(QObject *ClassRepository READ ClassRepository WRITE SetClassRepository)
public:
    explicit TJxCustomComponentFiler(QObject *AOwner = nullptr);
    ~TJxCustomComponentFiler() override;

    // A component implementing IjxClassRepository, or nullptr; anything else
    // raises EPropertyError "Invalid property value".
    QObject *ClassRepository() const { return FRepositoryObject; }
    void SetClassRepository(QObject *Value);
    IjxClassRepository *Repository() const;

    bool CanProcess(QObject *AComponent) override;
    // Fire BeforeSave/BeforeRestore, do the work, then AfterSave/AfterRestore
    // also when the work raised (the exception then goes on).
    void SaveComponent(QObject *AComponent, QIODevice *AStream) override;
    void RestoreComponent(QObject *AComponent, QIODevice *AStream) override;

    TJxComponentFilerEvent BeforeSave;
    TJxComponentFilerEvent AfterSave;
    TJxComponentFilerEvent BeforeRestore;
    TJxComponentFilerEvent AfterRestore;

protected:
    virtual void DoBeforeSave();
    virtual void DoAfterSave();
    virtual void DoBeforeRestore();
    virtual void DoAfterRestore();
    virtual void DoSaveComponent() = 0;
    virtual void DoRestoreComponent() = 0;

    QObject *FComponent = nullptr;
    QIODevice *FStream = nullptr;

private:
    QPointer<QObject> FRepositoryObject;
};

class TJxComponentFilerOptionsSave : public TJxPersistentProperty {
    Q_OBJECT
    Q_PROPERTY(bool SaveDefaultValues READ SaveDefaultValues WRITE SetSaveDefaultValues)
    Q_PROPERTY(bool SaveChilds READ SaveChilds WRITE SetSaveChilds)
    Q_PROPERTY(bool SaveNonStored READ SaveNonStored WRITE SetSaveNonStored)
public:
    Q_INVOKABLE explicit TJxComponentFilerOptionsSave(QObject *AOwner = nullptr) : TJxPersistentProperty(AOwner) {}
    // Off: a property equal to its declared default (Q_CLASSINFO("JxDefault:<property>", "<text>")) is not written.
    bool SaveDefaultValues() const { return FSaveDefaultValues; }
    void SetSaveDefaultValues(bool v) { FSaveDefaultValues = v; }
    bool SaveChilds() const { return FSaveChilds; }
    void SetSaveChilds(bool v) { FSaveChilds = v; }
    bool SaveNonStored() const { return FSaveNonStored; }
    void SetSaveNonStored(bool v) { FSaveNonStored = v; }

private:
    bool FSaveDefaultValues = true;
    bool FSaveChilds = true;
    bool FSaveNonStored = false;
};

class TJxComponentFilerOptionsRestore : public TJxPersistentProperty {
    Q_OBJECT
    Q_PROPERTY(bool CreateChilds READ CreateChilds WRITE SetCreateChilds)
    Q_PROPERTY(bool DeleteChilds READ DeleteChilds WRITE SetDeleteChilds)
    Q_PROPERTY(bool ChildsBeforeProps READ ChildsBeforeProps WRITE SetChildsBeforeProps)
public:
    Q_INVOKABLE explicit TJxComponentFilerOptionsRestore(QObject *AOwner = nullptr) : TJxPersistentProperty(AOwner) {}
    bool CreateChilds() const { return FCreateChilds; }
    void SetCreateChilds(bool v) { FCreateChilds = v; }
    bool DeleteChilds() const { return FDeleteChilds; }
    void SetDeleteChilds(bool v) { FDeleteChilds = v; }
    bool ChildsBeforeProps() const { return FChildsBeforeProps; }
    void SetChildsBeforeProps(bool v) { FChildsBeforeProps = v; }
    // Kept for the option set's completeness; nothing reads it.
    bool AssignCleanInstance = false;

private:
    bool FCreateChilds = false;
    bool FDeleteChilds = false;
    bool FChildsBeforeProps = true;
};

// One property of a map: the object that has it and the property.
struct TPropertyMapItem {
    enum TKind { pkText, pkFloat, pkChar, pkReference, pkCollection, pkSubObject, pkStrings, pkVariant };
    QObject *FObject = nullptr;
    QMetaProperty FPropInfo;
    TKind FKind = pkText;
};
using PPropertyMapItem = const TPropertyMapItem *;

// May replace (AValue) or suppress (AProcessed) one value.
using TJxOnFilerProcessProperty =
    TMethod<void(QObject *Sender, PPropertyMapItem APropInfo, QString &AValue, bool &AProcessed)>;
using TJxCreateChildEvent = TMethod<void(QObject *Sender, const QString &AClassName, QObject *&AChild)>;
using TJxSetChildOrderEvent = TMethod<void(QObject *AComponent, QObject *AChild, int AOrder)>;

class TJxComponentFiler : public TJxCustomComponentFiler {
    Q_OBJECT
    Q_PROPERTY(TJxComponentFilerOptionsSave *OptionsSave READ OptionsSave CONSTANT)
    Q_PROPERTY(TJxComponentFilerOptionsRestore *OptionsRestore READ OptionsRestore CONSTANT)
    Q_PROPERTY(TJxComponentFilerStringsMode StringsMode READ StringsMode WRITE SetStringsMode)
public:
    enum TJxComponentFilerStringsMode { cfsmSeparateSection, cfsmSameSection, cfsmBinaryItem };
    Q_ENUM(TJxComponentFilerStringsMode)

    explicit TJxComponentFiler(QObject *AOwner = nullptr);
    ~TJxComponentFiler() override;

    TJxComponentFilerOptionsSave *OptionsSave() const { return FOptionsSave; }
    void SetOptionsSave(const TJxComponentFilerOptionsSave *Value) { FOptionsSave->Assign(Value); }
    TJxComponentFilerOptionsRestore *OptionsRestore() const { return FOptionsRestore; }
    void SetOptionsRestore(const TJxComponentFilerOptionsRestore *Value) { FOptionsRestore->Assign(Value); }
    TJxComponentFilerStringsMode StringsMode() const { return FStringsMode; }
    void SetStringsMode(TJxComponentFilerStringsMode Value) { FStringsMode = Value; }

    // The text being written or read during an operation; nullptr otherwise.
    TMemIniFile *IniFile() const { return FIniFile; }

    // Save into, or restore from, a settings file the caller provides
    // (nothing for nullptr), with the Before/After events.
    void ComponentToMemIniFile(QObject *AComponent, TMemIniFile *AMemIniFile);
    void ComponentFromIniFile(QObject *AComponent, TMemIniFile *AMemIniFile);

    TJxCreateChildEvent OnCreateChild;
    TJxSetChildOrderEvent OnSetChildOrder;
    TJxOnFilerProcessProperty OnStoreProperty;
    TJxOnFilerProcessProperty OnRestoreProperty;

protected:
    void DoSaveComponent() override;
    void DoRestoreComponent() override;

    // The children stored with a component (IJxChildComponents), none without.
    virtual void GetChildList(QObject *AComponent, std::vector<QObject *> &AList);
    // The component named AName owned by the root or by the root's owner.
    virtual QObject *FindChild(QObject *AComponent, const QString &AName, const QString &AClassName);
    virtual void SetChildOrder(QObject *AComponent, QObject *AChild, int AOrder);
    virtual void DoAfterSaveProperties(const QString &ASection, QObject *AObject, const QString &APrefix);
    virtual void DoBeforeRestoreProperties(QObject *AObject, TStringList &AValues);
    // Applies Name=Value lines to an object: the repository's defaults of its
    // class, then the lines its Config list keeps (all of them without one)
    // that name one of its properties, in their order.
    virtual void RestoreProperties(QObject *AObject, TStringList &AValues);

private:
    struct TPropertyMap;
    struct TUnresolvedLink {
        QString Path;
        QPointer<QObject> Object;
        QMetaProperty Property;
    };
    // The components of one owner by name (case folded; the first of a
    // name), made once a restore first looks a child up, so that a layout of
    // many children finds each without a pass over all the others.
    struct TNameIndex {
        QPointer<QObject> Owner;
        QHash<QString, QPointer<QObject>> Names;
        bool Built = false;
    };

    // A property path from the object: inner segments are object properties
    // or owned components by name, the last one a property.
    bool ResolvePath(QObject *AObject, const QString &APath, TPropertyMapItem &AItem);
    void BuildPropertyMap(QObject *AObject, TPropertyMap &AMap);
    void ListAllProperties(QObject *AObject, const QString &APrefix, TPropertyMap &AMap, int ADepth);
    int SaveOneComponent(QObject *AComponent);
    void WriteProperties(const QString &ASection, QObject *AObject, const QString &APrefix);
    void WriteEntry(const QString &ASection, const QString &AKey, const TPropertyMapItem &AItem);
    int WriteCollection(QObject *ACollection);
    QObject *RestoreSection(int ANumber, QObject *AComponent, QObject *AParent, bool AProperties, bool ACreate);
    void ApplyLine(const QString &AName, const QString &AText, const TPropertyMapItem &AItem, QObject *ARestored);
    void RestoreCollection(QObject *ACollection, const QString &ANumber);
    QStringList ReadStrings(const QString &AKey, const QString &AValue);
    QObject *ResolveReference(const QString &AText) const;
    void ResolveQueue();
    QString ReferenceText(const QObject *AReferenced) const;
    void RunRestore(QObject *AComponent);
    QObject *IndexedComponent(TNameIndex &AIndex, QObject *AOwner, const QString &AName);
    void NoteCreated(QObject *AComponent);

    TJxComponentFilerOptionsSave *FOptionsSave;
    TJxComponentFilerOptionsRestore *FOptionsRestore;
    TJxComponentFilerStringsMode FStringsMode = cfsmSeparateSection;
    TMemIniFile *FIniFile = nullptr;
    QObject *FRoot = nullptr;
    int FComponentCount = 0;
    int FCollectionCount = 0;
    int FStringsCount = 0;
    QSet<int> FRestoring; // sections being restored, outermost first
    TNameIndex FRootNames, FOwnerNames; // the root's and its owner's components, during a restore
    std::vector<TUnresolvedLink> FUnresolvedLinks;
    TStringList *FCurrentValues = nullptr; // the lines RestoreProperties applies
};
