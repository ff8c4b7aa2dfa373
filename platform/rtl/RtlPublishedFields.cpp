// Published fields: the class descriptors' root, inheritance and casts, and
// the walk over a class's published references and those of its ancestors.

#include "RtlPublishedFields.h"

#include "RtlExceptions.h"

// Descriptors form a chain from a class up to the root, and the walks here climb it, converting
// the object pointer at each step because a base part may lie at another address.
const TRtlClass &RtlObjectClass()
{
    static const TRtlClass cls("TObject", nullptr, nullptr, nullptr, {});
    return cls;
}

bool TRtlClass::InheritsFrom(const TRtlClass &AClass) const noexcept
{
    for (const TRtlClass *c = this; c; c = c->FParent)
        if (c == &AClass)
            return true;
    return false;
}

void *RtlCastTo(const TRtlInstance &AInstance, const TRtlClass &AClass) noexcept
{
    void *p = AInstance.Ptr;
    if (!p)
        return nullptr;
    for (const TRtlClass *c = AInstance.Class; c; c = c->Parent()) {
        if (c == &AClass)
            return p;
        // A class with parent void has no conversion, so p passes unchanged and a cast to the root
        // succeeds.
        p = c->ToParent(p);
    }
    return nullptr;
}

void RtlForEachPublishedField(const TRtlInstance &AInstance, const TRtlFieldProc &AProc)
{
    void *p = AInstance.Ptr;
    if (!p)
        return;
    for (const TRtlClass *c = AInstance.Class; c; c = c->Parent()) {
        // A false from AProc ends the whole walk, ancestors included.
        for (const TRtlPublishedField &field : c->Fields())
            if (!AProc(field, p))
                return;
        // Only after c's fields are done, since their accessors cast p to the class declaring
        // them.
        p = c->ToParent(p);
    }
}

void RtlFieldClassMismatch(const TRtlPublishedField &AField, const TRtlClass &AExpected)
{
    throw Exception(QStringLiteral("Field %1 is declared as %2, not as %3")
                        .arg(AField.FieldName(), AField.FieldClass().ClassName(), AExpected.ClassName()));
}
