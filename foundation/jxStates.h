#pragma once
// Remembered state of forms and data modules: a TJxModuleState placed on a
// module restores its child states when the module is created (or first
// shown) and saves them when it closes or goes, through a configuration
// storage (IjxCfgStorage), without code of the module's own.
//
// Child states (owned by the module state's holder "ChildStates"):
// - Components (TJxComponentState): each linked component, through its
//   component filer, as one stream value under the component's path;
// - Properties (TJxPropertyState): chosen published properties of the module;
// - Values (TJxValueState): nothing of its own;
// - Form (TJxFormState): window state, position, size, colour and default
//   monitor of a form (IJxFormPlacement), per monitor.
//
// Sections: the module's class name, followed by "\" and the child's name
// when the child's NameInSection is on ("TfrmAdmin\Components").
//
// The module's life-cycle events (IJxModule) are taken over by one hidden
// dispatcher per module ("__JXMODULEEVENTDISPATCHER__"), which calls the
// module's own handlers and every registered state. When its last state
// goes, it puts the module's own handlers back and leaves.

#include "jxComponentFiler.h"
#include "RtlClasses.h"
#include "RtlComponent.h"
#include "RtlStringList.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class IjxCfgStorage;

// ---------------------------------------------------------------------------
// Optional interfaces of a module

// A form whose maximised state returns to bounds of its own.
class IjxFormNormalBounds {
public:
    virtual ~IjxFormNormalBounds() = default;
    virtual void GetNormalBounds(QRect &ARect) = 0;
    virtual void SetNormalBounds(const QRect &ARect) = 0;
};

// A module that replaces or suppresses values of its property state.
class IjxPropertyStateEvents {
public:
    virtual ~IjxPropertyStateEvents() = default;
    virtual TJxOnFilerProcessProperty GetStorePropertyHandler() = 0;
    virtual TJxOnFilerProcessProperty GetRestorePropertyHandler() = 0;
};

// ---------------------------------------------------------------------------
// Base of the states

class TJxCustomState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QObject *Storage READ Storage WRITE SetStorage)
    Q_PROPERTY(QString Section READ Section WRITE SetSection)
public:
    explicit TJxCustomState(QObject *AOwner = nullptr);
    ~TJxCustomState() override;

    // When False, SaveState and RestoreState do nothing.
    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }
    // A component implementing IjxCfgStorage, or nullptr; anything else raises
    // EPropertyError "Invalid property value". Cleared when it is destroyed.
    QObject *Storage() const { return FStorage; }
    void SetStorage(QObject *Value);
    QString Section() const { return GetSection(); }
    void SetSection(const QString &Value) { FSection = Value; }
    bool IsRestoring() const { return FRestoring; }
    bool IsSaving() const { return FSaving; }

    virtual QString GetSection() const { return FSection; }
    virtual QObject *GetStorage() const { return FStorage; }
    // Run only when Active and not already running; errors go to the caller.
    virtual void SaveState();
    virtual void RestoreState();

protected:
    virtual void DoRestoreState() = 0;
    virtual void DoSaveState() = 0;

    QString FSection;

private:
    // Runs AWork while AFlag is set, when active and not running already.
    void Guarded(bool &AFlag, void (TJxCustomState::*AWork)());
    bool FActive = true;
    QPointer<QObject> FStorage;
    bool FRestoring = false;
    bool FSaving = false;
};

// Base of the child states.
class TJxCustomChildState : public TJxCustomState {
    Q_OBJECT
    Q_PROPERTY(bool NameInSection READ NameInSection WRITE SetNameInSection)
public:
    enum TJxStateStorageMode { ssmValueList, ssmSingleString, ssmBinaryData };
    Q_ENUM(TJxStateStorageMode)

    explicit TJxCustomChildState(QObject *AOwner = nullptr);
    ~TJxCustomChildState() override;

    // The key of the single-value modes: its own, else "$" + Name.
    QString SingleKeyName() const;
    void SetSingleKeyName(const QString &Value) { FSingleKeyName = Value; }
    TJxStateStorageMode StorageMode() const { return FStorageMode; }
    void SetStorageMode(TJxStateStorageMode Value) { FStorageMode = Value; }
    bool SaveAsBinary() const { return FStorageMode == ssmBinaryData; }
    void SetSaveAsBinary(bool Value) { FStorageMode = Value ? ssmBinaryData : ssmValueList; }
    bool NameInSection() const { return FNameInSection; }
    void SetNameInSection(bool Value) { FNameInSection = Value; }

    // The own Section, else the module state's followed by "\" + Name with NameInSection.
    QString GetSection() const override;
    // The own Storage, else the module state's.
    QObject *GetStorage() const override;
    // The nearest state among the owners (the module state), or nullptr.
    TJxCustomState *ModuleStateOf() const;

protected:
    void DoSaveState() override;
    void DoRestoreState() override;
    virtual void SaveValues() {}
    virtual void RestoreValues() {}
    // The storage during one save or restore.
    IjxCfgStorage *FStorageIntf = nullptr;

private:
    // Runs SaveValues or RestoreValues with the storage active.
    void WithStorage(void (TJxCustomChildState::*AValues)());

private:
    QString FSingleKeyName;
    TJxStateStorageMode FStorageMode = ssmValueList;
    bool FNameInSection = false;
};

// ---------------------------------------------------------------------------
// Component state

class TJxComponentFilerLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *Component READ Component WRITE SetComponent)
    Q_PROPERTY(QObject *Filer READ Filer WRITE SetFiler)
public:
    Q_INVOKABLE explicit TJxComponentFilerLink(QObject *ACollection = nullptr);
    ~TJxComponentFilerLink() override;

    QObject *Component() const { return FComponent; }
    // A pair the filer cannot process (CanProcess) clears the other side.
    void SetComponent(QObject *Value);
    QObject *Filer() const { return FFiler; }
    // A component implementing IjxComponentFiler, else EPropertyError.
    void SetFiler(QObject *Value);
    IjxComponentFiler *FilerIntf() const;
    void Assign(const TJxComponentFilerLink *Source);
    // "grdView => ComponentFiler", "=> ComponentFiler", or the class name and index.
    QString DisplayName() const;

private:
    void Watch(QMetaObject::Connection &AConnection, QObject *AObject);
    QPointer<QObject> FComponent;
    QPointer<QObject> FFiler;
    QMetaObject::Connection FComponentWatch;
    QMetaObject::Connection FFilerWatch;
};

// The links of a component state. A link whose component or filer is
// destroyed is freed.
class TJxComponentFilerLinks : public TJxCollection {
    Q_OBJECT
public:
    explicit TJxComponentFilerLinks(QObject *AState = nullptr);
    ~TJxComponentFilerLinks() override;

    TJxComponentFilerLink *GetLink(int I) const { return static_cast<TJxComponentFilerLink *>(Item(I)); }
    TJxComponentFilerLink *AddLink(QObject *AComponent, QObject *AFiler);
    TJxComponentFilerLink *LinkByComponent(const QObject *AComponent) const;
    TJxComponentFilerLink *LinkByFiler(const QObject *AFiler) const;
    QString CollectionItemClassName() const override { return QStringLiteral("TJxComponentFilerLink"); }

protected:
    QObject *CreateItem() override { return new TJxComponentFilerLink(this); }
};

class TJxComponentState : public TJxCustomChildState {
    Q_OBJECT
    Q_PROPERTY(TJxComponentFilerLinks *Links READ Links CONSTANT)
public:
    explicit TJxComponentState(QObject *AOwner = nullptr);
    ~TJxComponentState() override;

    TJxComponentFilerLinks *Links() const { return FLinks; }
    // The key of a link's value: the component's name when the module owns
    // it, else its path without the module's name ("fraOffer.grdView").
    QString LinkKey(const QObject *AComponent) const;

protected:
    void SaveValues() override;
    // A stored value that cannot be read (bad hexadecimal, a damaged
    // container) counts as missing: the filer gets an empty stream.
    void RestoreValues() override;

private:
    TJxComponentFilerLinks *FLinks;
};

// ---------------------------------------------------------------------------
// Form state and its placement rule

// A form as the placement rule sees it.
struct TJxFormGeometry {
    QRect Bounds;         // frame position and client size, screen coordinates
    bool Maximized = false;
    bool Sizeable = true; // BorderStyle bsSizeable or bsSizeToolWin
    int PixelsPerInch = 96;
};

// What positions and sizes are measured against.
struct TJxPlacementReference {
    QPoint Origin;      // the screen point positions are relative to
    QSize Size;         // the reference width and height
    QString MonitorKey; // "Primary" or a monitor number
};

// The placement rule, without any form: lists of the eight names
// "FmsVer", "WindowState", "Top", "Left", "Height", "Width", "Color",
// "DefaultMonitor" and the geometry they stand for. FmsVer "2": fractions of
// the reference size; "3": per monitor, "key:value" pairs joined by "|";
// absent: integer positions and sizes in inches.
namespace JxFormPlacement {
// The eight names, in the order they are written.
const QStringList &Names();
// The monitor with the largest overlap with ARect, else the nearest; -1 without monitors.
int NearestMonitor(const std::vector<QRect> &AMonitors, const QRect &ARect);
// "Primary" for the primary monitor, else the monitor's number.
QString MonitorKey(int AMonitor, int APrimary);
// The "2" list of a form; the three texts are the values written for
// WindowState, Color and DefaultMonitor.
void BuildList(TStringList &AList, const TJxFormGeometry &AForm, const TJxPlacementReference &ARef,
               const QString &AWindowState, const QString &AColor, const QString &ADefaultMonitor);
// Merges the "2" list AList into the stored list for the monitor AKey; AList
// becomes the "3" list that keeps the pairs of other monitors.
void MergePerMonitor(TStringList &AList, const TStringList &AStored, const QString &AKey);
// A "3" list reduced to the values of the monitor AKey ("Primary" when it has
// none, else the first pair), marked "2". Other lists stay as they are.
void ReducePerMonitor(TStringList &AList, const QString &AKey);
// The bounds a list gives a form: the position, and the size of a sizeable
// form (the current size otherwise); a stored 0 keeps the current value.
QRect RestoredBounds(const TStringList &AList, const TJxFormGeometry &AForm, const TJxPlacementReference &ARef);
} // namespace JxFormPlacement

class TJxFormState : public TJxCustomChildState {
    Q_OBJECT
    Q_PROPERTY(TJxStateStorageMode StorageMode READ StorageMode WRITE SetStorageMode)
    Q_PROPERTY(QString SingleKeyName READ SingleKeyName WRITE SetSingleKeyName)
    Q_PROPERTY(bool PositionPerMonitor READ PositionPerMonitor WRITE SetPositionPerMonitor)
public:
    explicit TJxFormState(QObject *AOwner = nullptr);
    ~TJxFormState() override;

    bool PositionPerMonitor() const { return FPositionPerMonitor; }
    void SetPositionPerMonitor(bool Value) { FPositionPerMonitor = Value; }

    // The reference of a form, from the screen service: the main form's
    // monitor (the form's own when it is the main form or there is none)
    // when saving, the monitor nearest the main form (the primary one
    // without a main form) when restoring; positions relative to the main
    // form's client area, or to that monitor's origin for the main form
    // itself and while there is none.
    TJxPlacementReference Reference(QObject *AForm, bool ASaving) const;

protected:
    void SaveValues() override;
    void RestoreValues() override;

private:
    void ReadStoredList(TStringList &AList);
    bool FPositionPerMonitor = true;
};

// ---------------------------------------------------------------------------
// Property and value states

class TJxPropertyState : public TJxCustomChildState {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(QString SingleKeyName READ SingleKeyName WRITE SetSingleKeyName)
    Q_PROPERTY(bool SaveAsBinary READ SaveAsBinary WRITE SetSaveAsBinary)
public:
    explicit TJxPropertyState(QObject *AOwner = nullptr);
    ~TJxPropertyState() override;

    // Property paths relative to the module ("grdView.OptionsView.Footer").
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList &Value) { FItems = Value; }

protected:
    void SaveValues() override;
    // Takes, for each item, the stored lines named the item or the item
    // followed by "."; only the items' paths are set.
    void RestoreValues() override;

private:
    QStringList FItems;
};

class TJxValueState : public TJxCustomChildState {
    Q_OBJECT
    Q_PROPERTY(QString SingleKeyName READ SingleKeyName WRITE SetSingleKeyName)
    Q_PROPERTY(bool SaveAsBinary READ SaveAsBinary WRITE SetSaveAsBinary)
public:
    explicit TJxValueState(QObject *AOwner = nullptr) : TJxCustomChildState(AOwner) {}
};

// ---------------------------------------------------------------------------
// Module state

class TJxModuleChildStates : public QObject {
    Q_OBJECT
    Q_PROPERTY(TJxComponentState *Components READ Components CONSTANT)
    Q_PROPERTY(TJxFormState *Form READ Form CONSTANT)
    Q_PROPERTY(TJxPropertyState *Properties READ Properties CONSTANT)
public:
    explicit TJxModuleChildStates(QObject *AOwner = nullptr);
    ~TJxModuleChildStates() override;

    TJxComponentState *Components() const { return FCompState; }
    TJxFormState *Form() const { return FFormState; }
    TJxPropertyState *Properties() const { return FPropState; }
    TJxValueState *Values() const { return FValueState; }
    // Components, Properties, Values, Form.
    std::vector<TJxCustomChildState *> Children() const;

private:
    TJxComponentState *FCompState;
    TJxPropertyState *FPropState;
    TJxValueState *FValueState;
    TJxFormState *FFormState;
};

// What a module's dispatcher calls on each registered state.
class IJxModuleEventSubscriber {
public:
    virtual ~IJxModuleEventSubscriber() = default;
    virtual void ModuleCreate(QObject *Sender) = 0;
    virtual void ModuleDestroy(QObject *Sender) = 0;
    virtual void FormShow(QObject *Sender) = 0;
    virtual void FormCloseQuery(QObject *Sender, bool &CanClose) = 0;
    virtual void FormClose(QObject *Sender, TCloseAction &Action) = 0;
};

class TJxModuleEventDispatcher : public QObject {
    Q_OBJECT
public:
    // Takes over the module's events: all five of a form, OnCreate and
    // OnDestroy of a data module, none of anything else.
    explicit TJxModuleEventDispatcher(QObject *AOwner);
    ~TJxModuleEventDispatcher() override;

    // Only components implementing IJxModuleEventSubscriber, each once.
    void RegisterClient(QObject *AClient);
    // When no client remains, the module gets its own handlers back and the
    // dispatcher leaves (at once invisible to lookups, freed later).
    void UnRegisterClient(QObject *AClient);
    void GetClientList(std::vector<QObject *> &AList) const;

    // The module's dispatcher; a new one when it has none and ACreate.
    static TJxModuleEventDispatcher *Of(QObject *AModule, bool ACreate);
    static const QString DispatcherName;

private:
    void ModuleCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    void FormCloseQuery(QObject *Sender, bool &CanClose);
    void FormClose(QObject *Sender, TCloseAction &Action);
    void ModuleDestroy(QObject *Sender);
    void Unhook();
    std::vector<IJxModuleEventSubscriber *> Subscribers() const;
    template <class F>
    void ForEachClient(F AProc);

    QPointer<QObject> FModule;
    std::vector<QPointer<QObject>> FClients;
    bool FHooked = false;
    bool FFormEvents = false;
    TNotifyEvent FOrigOnCreate;
    TNotifyEvent FOrigOnShow;
    TNotifyEvent FOrigOnDestroy;
    TCloseEvent FOrigOnClose;
    TCloseQueryEvent FOrigOnCloseQuery;
};

class TJxModuleState : public TJxCustomState, public IJxModuleEventSubscriber, public IJxLoaded {
    Q_OBJECT
    Q_INTERFACES(IJxLoaded)
    Q_PROPERTY(TJxModuleChildStates *ChildStates READ ChildStates CONSTANT)
    Q_PROPERTY(TJxHookedModuleEvents HookedEvents READ HookedEvents WRITE SetHookedEvents)
public:
    enum TJxHookedModuleEvent { jxheOnCreate = 0x1, jxheOnShow = 0x2, jxheOnCloseQuery = 0x4, jxheOnDestroy = 0x8 };
    Q_DECLARE_FLAGS(TJxHookedModuleEvents, TJxHookedModuleEvent)
    Q_FLAG(TJxHookedModuleEvents)

    explicit TJxModuleState(QObject *AOwner = nullptr);
    ~TJxModuleState() override;

    // The module whose events are hooked; setting it moves the registration.
    QObject *Module() const { return FModule; }
    void SetModule(QObject *Value);
    TJxModuleChildStates *ChildStates() const { return FChildStates; }
    TJxHookedModuleEvents HookedEvents() const { return FHookedEvents; }
    void SetHookedEvents(TJxHookedModuleEvents Value) { FHookedEvents = Value; }
    bool StateSaved() const { return FStateSaved; }
    bool StateRestored() const { return FStateRestored; }

    // Finds the module (the owning form or data module, else the outermost
    // owning frame) and registers with its dispatcher.
    void Loaded() override;
    // Section, else the module's class name, else the owner's.
    QString GetSection() const override;

    TNotifyEvent BeforeSave;
    TNotifyEvent AfterSave;
    TNotifyEvent BeforeRestore;
    TNotifyEvent AfterRestore;

    // IJxModuleEventSubscriber
    void ModuleCreate(QObject *Sender) override;
    void ModuleDestroy(QObject *Sender) override;
    void FormShow(QObject *Sender) override;
    void FormCloseQuery(QObject *Sender, bool &CanClose) override;
    void FormClose(QObject *Sender, TCloseAction &Action) override;

protected:
    void DoRestoreState() override;
    void DoSaveState() override;

private:
    template <class F>
    void WithStorages(F AWork);
    void Register();
    void UnRegister();

    QPointer<QObject> FModule;
    // Taken when the module is set: while a form's base class saves it, the
    // form reports the base's class name.
    QString FModuleClassName;
    TJxModuleChildStates *FChildStates;
    TJxHookedModuleEvents FHookedEvents = TJxHookedModuleEvents(jxheOnCreate | jxheOnDestroy);
    bool FStateSaved = false;
    bool FStateRestored = false;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TJxModuleState::TJxHookedModuleEvents)
