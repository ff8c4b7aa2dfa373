#include "RtlComponent.h"

#include <QMetaClassInfo>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>

namespace {

// The dynamic property that holds a set owner; its absence means "the parent".
constexpr char OwnerProperty[] = "_jx_owner";

} // namespace

QObject *JxGetOwner(const QObject *obj)
{
    if (!obj)
        return nullptr;
    const QVariant v = obj->property(OwnerProperty);
    if (v.isValid())
        return v.value<QPointer<QObject>>().data();
    return obj->parent();
}

void JxSetOwner(QObject *obj, QObject *owner)
{
    if (!obj)
        return;
    int depth = 0;
    for (QObject *o = owner; o && depth < JxMaxOwnerDepth; o = JxGetOwner(o), ++depth)
        if (o == obj)
            throw EComponentError(QStringLiteral("A component cannot be owned by itself or by a component it owns"));
    if (owner && owner == obj->parent())
        obj->setProperty(OwnerProperty, QVariant());
    else
        obj->setProperty(OwnerProperty, QVariant::fromValue(QPointer<QObject>(owner)));
}

QString JxClassName(const QMetaObject *metaObject)
{
    if (!metaObject)
        return {};
    const int info = metaObject->indexOfClassInfo("JxClassName");
    if (info >= metaObject->classInfoOffset())
        return QString::fromLatin1(metaObject->classInfo(info).value());
    const QString name = QString::fromLatin1(metaObject->className());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

QString JxClassName(const QObject *obj)
{
    return obj ? JxClassName(obj->metaObject()) : QString();
}

TDataModule::TDataModule(QObject *owner) : QObject(owner) {}

TDataModule::~TDataModule() = default;
