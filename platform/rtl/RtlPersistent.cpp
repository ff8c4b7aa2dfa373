// TPersistent, the option sub-objects a component owns: copying their
// published values from another sub-object.

#include "RtlPersistent.h"

#include <QMetaProperty>

// Matches properties by name through the two meta-objects, so the classes may differ; starting
// past QObject's own properties leaves objectName alone.
void TPersistent::Assign(const QObject *ASource)
{
    if (!ASource)
        return;
    const QMetaObject *src = ASource->metaObject();
    const QMetaObject *dst = metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < dst->propertyCount(); ++i) {
        const QMetaProperty p = dst->property(i);
        if (!p.isWritable() || !p.isStored())
            continue;
        const int si = src->indexOfProperty(p.name());
        // A name the source lacks gives -1, which this test catches along with QObject's own
        // properties.
        if (si < QObject::staticMetaObject.propertyCount())
            continue;
        const QMetaProperty sp = src->property(si);
        if (!sp.isReadable())
            continue;
        p.write(this, sp.read(ASource));
    }
}
