#pragma once
// The component model on QObject: owners, class names, data modules and
// interface queries.
//
// Owner: a component's owner is its QObject parent unless JxSetOwner gave it
// another one (a control placed on a frame is parented by the frame's widget
// but may be owned by the form). A set owner is held weakly: once that owner
// is deleted the component has no owner. Deleting stays the QObject parent's
// business.
//
// Class name: JxClassName is the class's own Q_CLASSINFO("JxClassName") when
// the most derived class declares one, else the meta-object's class name
// without namespace. A class deriving from one that declares a name but not
// declaring its own reports its C++ name.

#include "RtlExceptions.h"
#include "RtlMethod.h"

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

// A component operation the model does not allow.
class EComponentError : public Exception { using Exception::Exception; };
// A class name that the class registry does not know ("Class %s not found").
class EClassNotFound : public Exception { using Exception::Exception; };
// A value a published property refuses ("Invalid property value").
class EPropertyError : public Exception { using Exception::Exception; };

// Sets the owner of obj. An owner equal to obj's QObject parent drops the
// override, so the owner follows the parent again; nullptr makes obj ownerless
// even while it has a parent. Refuses (EComponentError) an owner that is obj
// itself or that obj owns, directly or through other owners.
void JxSetOwner(QObject *obj, QObject *owner);
// The owner of obj (see above); nullptr for nullptr.
QObject *JxGetOwner(const QObject *obj);

// Owner chains are walked at most this many steps: a chain that loops through
// QObject parents set later ends there instead of running for ever.
constexpr int JxMaxOwnerDepth = 1000;

QString JxClassName(const QMetaObject *metaObject);
QString JxClassName(const QObject *obj); // "" for nullptr

// ---------------------------------------------------------------------------
// Owned components and lookups by name (main thread only)

// The components owned by AOwner: its QObject children that have no other
// owner, in child order, then the components given AOwner as owner by
// JxSetOwner, in the order they got it.
std::vector<QObject *> JxComponents(const QObject *AOwner);
// The first of those whose name is AName (ignoring case); nullptr for an
// empty name or none.
QObject *JxFindComponent(const QObject *AOwner, const QString &AName);

// Forms and data modules register themselves while they live, so that a
// stored reference "dtmStyle.cxStyle1" finds them by name.
void JxRegisterModule(QObject *AModule);
void JxUnRegisterModule(QObject *AModule);
// The registered module of that name (ignoring case), or nullptr.
QObject *JxFindGlobalComponent(const QString &AName);
// The component a dotted path names inside ARoot ("pnl.grdView": the
// component "pnl" owned by ARoot, then "grdView" owned by that); nullptr
// when a segment is not found.
QObject *JxFindNestedComponent(const QObject *ARoot, const QString &APath);

// ---------------------------------------------------------------------------
// Life cycle of forms and data modules
//
// A module is created in two steps: its constructor builds it and its
// components; JxAfterConstruction then calls Loaded on every component it
// owns (depth first, a component before those it owns) and fires OnCreate.
// OnDestroy fires once, first thing when the module goes: a module whose
// handler uses members of a derived class calls JxBeforeDestruction first in
// that class's destructor, the base destructor calls it otherwise.
// Exceptions of Loaded, OnCreate and OnDestroy go to the application's
// exception handler: the module comes up (or goes) all the same.

using TNotifyEvent = TMethod<void(QObject *Sender)>;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = TMethod<void(QObject *Sender, TCloseAction &Action)>;
using TCloseQueryEvent = TMethod<void(QObject *Sender, bool &CanClose)>;

// The replaceable handler slots of a module.
struct TJxModuleEvents {
    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    TNotifyEvent OnDestroy;
};

// A form or data module. Forms fire all five events; data modules only
// OnCreate and OnDestroy.
class IJxModule {
public:
    virtual TJxModuleEvents &ModuleEvents() = 0;
    virtual bool ModuleHasFormEvents() const = 0;

protected:
    ~IJxModule() = default;
};
#define IJxModule_iid "bdsotex.IJxModule"
Q_DECLARE_INTERFACE(IJxModule, IJxModule_iid)

// A component that finishes its set-up once its module is built (the
// settings file loads, a state finds its module).
class IJxLoaded {
public:
    virtual void Loaded() = 0;

protected:
    ~IJxLoaded() = default;
};
#define IJxLoaded_iid "bdsotex.IJxLoaded"
Q_DECLARE_INTERFACE(IJxLoaded, IJxLoaded_iid)

void JxAfterConstruction(QObject *AModule);
void JxBeforeDestruction(QObject *AModule) noexcept;
// True from JxBeforeDestruction on.
bool JxIsDestroying(const QObject *AComponent);

// Builds a module or component in both steps.
template <class T, class... TArgs>
T *JxCreateComponent(TArgs &&...AArgs)
{
    T *component = new T(std::forward<TArgs>(AArgs)...);
    JxAfterConstruction(component);
    return component;
}

// Base of the data modules: a non-visual container of components.
class TDataModule : public QObject, public IJxModule {
    Q_OBJECT
    Q_INTERFACES(IJxModule)
public:
    explicit TDataModule(QObject *owner = nullptr);
    ~TDataModule() override;

    TJxModuleEvents &ModuleEvents() override { return FEvents; }
    bool ModuleHasFormEvents() const override { return false; }

private:
    TJxModuleEvents FEvents;
};

// A component that hands out interfaces other than those of its own class
// (through an inner object, for example) implements this interface and lists
// it with Q_INTERFACES. It stands for the platform's general interface query;
// the class's own interfaces are those of Q_INTERFACES (qt_metacast).
class IJxInterfaceQuery {
public:
    // The interface with that identifier (the Q_DECLARE_INTERFACE string), or nullptr.
    virtual void *QueryInterface(const char *iid) = 0;

protected:
    ~IJxInterfaceQuery() = default;
};
#define IJxInterfaceQuery_iid "bdsotex.IJxInterfaceQuery"
Q_DECLARE_INTERFACE(IJxInterfaceQuery, IJxInterfaceQuery_iid)
