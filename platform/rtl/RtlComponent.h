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

#include <QObject>
#include <QString>

// A component operation the model does not allow.
class EComponentError : public Exception { using Exception::Exception; };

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

// Base of the data modules: a non-visual container of components.
class TDataModule : public QObject {
    Q_OBJECT
public:
    explicit TDataModule(QObject *owner = nullptr);
    ~TDataModule() override;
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
