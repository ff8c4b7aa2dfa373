// The component model on QObject: owners held weakly, class names, global
// data modules, component lookup by name and path, and the construction hook.

#include "RtlComponent.h"

#include "RtlApplication.h"

#include <QList>
#include <QMetaClassInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QVariant>

namespace {

// The dynamic property that holds a set owner; its absence means "the parent".
constexpr char OwnerProperty[] = "_jx_owner";
// On an owner: the components given to it by JxSetOwner, in that order.
constexpr char AdoptedProperty[] = "_jx_adopted";
// Set once a module's destruction has begun.
constexpr char DestroyingProperty[] = "_jx_destroying";

using TAdopted = QList<QPointer<QObject>>;

// Returns a copy of the list; a change takes effect once it is written back with SetAdopted.
// Entries of deleted components read as null.
TAdopted Adopted(const QObject *AOwner)
{
    return AOwner ? AOwner->property(AdoptedProperty).value<TAdopted>() : TAdopted();
}

void SetAdopted(QObject *AOwner, TAdopted AList)
{
    // Null entries left by deleted components are dropped on each write. An invalid QVariant
    // removes the dynamic property, so an owner with an empty list carries none.
    AList.removeAll(QPointer<QObject>());
    AOwner->setProperty(AdoptedProperty, AList.isEmpty() ? QVariant() : QVariant::fromValue(AList));
}

// The owner set by JxSetOwner, or nullptr when the component follows its parent.
QObject *SetOwnerOf(const QObject *obj)
{
    // nullptr has three causes here: no override, an override set to nullptr, or an owner deleted
    // since. JxGetOwner has to tell the first from the others and therefore tests isValid itself.
    const QVariant v = obj->property(OwnerProperty);
    return v.isValid() ? v.value<QPointer<QObject>>().data() : nullptr;
}

QList<QPointer<QObject>> &Modules()
{
    static QList<QPointer<QObject>> modules;
    return modules;
}

} // namespace

QObject *JxGetOwner(const QObject *obj)
{
    if (!obj)
        return nullptr;
    // A stored null pointer still counts as an override, so an ownerless component does not fall
    // back to its parent.
    const QVariant v = obj->property(OwnerProperty);
    if (v.isValid())
        return v.value<QPointer<QObject>>().data();
    return obj->parent();
}

void JxSetOwner(QObject *obj, QObject *owner)
{
    if (!obj)
        return;
    // Climbs from the new owner towards the root; meeting obj on the way means the chain would
    // close on itself. If A owns B, JxSetOwner(A, B) visits B, then A, and throws. The check comes
    // before any change, so a refused call leaves both owners as they were.
    int depth = 0;
    for (QObject *o = owner; o && depth < JxMaxOwnerDepth; o = JxGetOwner(o), ++depth)
        if (o == obj)
            throw EComponentError(QStringLiteral("A component cannot be owned by itself or by a component it owns"));
    // Takes obj off its former owner's list. Setting the same owner again therefore moves obj to
    // the end of that list.
    if (QObject *previous = SetOwnerOf(obj)) {
        TAdopted list = Adopted(previous);
        list.removeAll(QPointer<QObject>(obj));
        SetAdopted(previous, list);
    }
    // The children list already covers this case, so no adopted entry is made. A null owner does
    // not enter this branch, even for an obj without a parent, and is stored as an override below.
    if (owner && owner == obj->parent()) {
        obj->setProperty(OwnerProperty, QVariant());
        return;
    }
    obj->setProperty(OwnerProperty, QVariant::fromValue(QPointer<QObject>(owner)));
    if (owner) {
        TAdopted list = Adopted(owner);
        list.append(obj);
        SetAdopted(owner, list);
    }
}

std::vector<QObject *> JxComponents(const QObject *AOwner)
{
    std::vector<QObject *> result;
    if (!AOwner)
        return result;
    // A child that was given another owner is left out here and appears under that owner instead.
    for (QObject *child : AOwner->children())
        if (JxGetOwner(child) == AOwner)
            result.push_back(child);
    // The stored list can be out of date, so each entry is checked again. The parent test keeps a
    // component that was adopted first and reparented to AOwner later from appearing twice.
    for (const QPointer<QObject> &p : Adopted(AOwner))
        if (p && JxGetOwner(p) == AOwner && p->parent() != AOwner)
            result.push_back(p.data());
    return result;
}

QObject *JxFindComponent(const QObject *AOwner, const QString &AName)
{
    if (AName.isEmpty())
        return nullptr;
    for (QObject *c : JxComponents(AOwner))
        if (c->objectName().compare(AName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void JxRegisterModule(QObject *AModule)
{
    if (AModule && !Modules().contains(QPointer<QObject>(AModule)))
        Modules().append(AModule);
}

void JxUnRegisterModule(QObject *AModule)
{
    Modules().removeAll(QPointer<QObject>(AModule));
    // Also clears entries of modules that were deleted without unregistering.
    Modules().removeAll(QPointer<QObject>());
}

QObject *JxFindGlobalComponent(const QString &AName)
{
    if (AName.isEmpty())
        return nullptr;
    // A module whose destruction has begun is passed over, so a name does not resolve to it while
    // its OnDestroy runs.
    for (const QPointer<QObject> &m : Modules())
        if (m && !JxIsDestroying(m) && m->objectName().compare(AName, Qt::CaseInsensitive) == 0)
            return m.data();
    return nullptr;
}

QObject *JxFindNestedComponent(const QObject *ARoot, const QString &APath)
{
    // Each segment is searched among the components owned by the previous match. An empty path
    // splits into one empty segment, which JxFindComponent rejects, so "" and "pnl..grdView" both
    // give nullptr.
    const QObject *current = ARoot;
    for (const QString &segment : APath.split(u'.')) {
        current = JxFindComponent(current, segment);
        if (!current)
            return nullptr;
    }
    return current == ARoot ? nullptr : const_cast<QObject *>(current);
}

// ---------------------------------------------------------------------------

namespace {

// Calls Loaded on a component before descending into what it owns. AVisited stops a second call
// when ownership loops back, and ADepth bounds the recursion.
void LoadTree(QObject *AOwner, QSet<QObject *> &AVisited, int ADepth)
{
    if (ADepth >= JxMaxOwnerDepth)
        return;
    for (QObject *c : JxComponents(AOwner)) {
        if (AVisited.contains(c))
            continue;
        AVisited.insert(c);
        // Loaded may delete its own component; guard then reads null and the descent into it is
        // skipped.
        QPointer<QObject> guard(c);
        if (auto *loaded = qobject_cast<IJxLoaded *>(c))
            JxCallHandler([loaded] { loaded->Loaded(); });
        if (guard)
            LoadTree(c, AVisited, ADepth + 1);
    }
}

} // namespace

void JxAfterConstruction(QObject *AModule)
{
    if (!AModule)
        return;
    // The module counts as visited from the start: it gets OnCreate, not a Loaded call from here.
    QSet<QObject *> visited{AModule};
    LoadTree(AModule, visited, 0);
    // Calls a copy of the handler, so one that reassigns OnCreate while running does not replace
    // the object being executed.
    if (auto *module = qobject_cast<IJxModule *>(AModule))
        JxCallHandler(TNotifyEvent(module->ModuleEvents().OnCreate), AModule);
}

void JxBeforeDestruction(QObject *AModule) noexcept
{
    if (!AModule || JxIsDestroying(AModule))
        return;
    // Set before the handler runs, so the later call from the base destructor, or one made by the
    // handler itself, returns at once.
    AModule->setProperty(DestroyingProperty, true);
    if (auto *module = qobject_cast<IJxModule *>(AModule))
        JxCallHandler(TNotifyEvent(module->ModuleEvents().OnDestroy), AModule);
}

bool JxIsDestroying(const QObject *AComponent)
{
    return AComponent && AComponent->property(DestroyingProperty).toBool();
}

QString JxClassName(const QMetaObject *metaObject)
{
    if (!metaObject)
        return {};
    const int info = metaObject->indexOfClassInfo("JxClassName");
    // indexOfClassInfo also searches base classes. An index below classInfoOffset is an inherited
    // name, and -1 means none; both fall through to the C++ name.
    if (info >= metaObject->classInfoOffset())
        return QString::fromLatin1(metaObject->classInfo(info).value());
    const QString name = QString::fromLatin1(metaObject->className());
    // For "ns::TFoo" the last "::" is at 2, and mid(4) leaves "TFoo".
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

QString JxClassName(const QObject *obj)
{
    return obj ? JxClassName(obj->metaObject()) : QString();
}

TDataModule::TDataModule(QObject *owner) : QObject(owner)
{
    JxRegisterModule(this);
}

TDataModule::~TDataModule()
{
    // OnDestroy has to fire while FEvents still exists and the owned child objects are still
    // alive; QObject's destructor deletes the children afterwards.
    JxBeforeDestruction(this);
    JxUnRegisterModule(this);
}
