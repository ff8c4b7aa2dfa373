// Name masks and lists of the published fields a class declares, filtered by
// class and name, and the creation of a form's published components.

#include "jxClassesFieldList.h"

#include "RtlExceptions.h"
#include "RtlStringList.h"

namespace {

// Matches the whole of AText against AMask ("*" any run, "?" one character);
// both are case-folded already. Greedy with one back-track point, so the cost
// stays linear in practice and never recurses.
bool MaskMatches(QStringView AMask, QStringView AText)
{
    qsizetype m = 0, t = 0;
    // starMask is the position of the latest star in the mask, or -1 while none was met. starText
    // is where the text after that star's run starts on the current try.
    qsizetype starMask = -1, starText = 0;
    while (t < AText.size()) {
        // A star in the mask must not be taken as a plain character even when the text holds a
        // star too, or it would match just that one character.
        if (m < AMask.size() && (AMask[m] == u'?' || (AMask[m] != u'*' && AMask[m] == AText[t]))) {
            ++m;
            ++t;
        } else if (m < AMask.size() && AMask[m] == u'*') {
            starMask = m++;
            starText = t;
        } else if (starMask >= 0) {
            // The latest star takes one character more and the rest of the mask is tried again.
            // With "a*bc" on "abxbc", the first "b" matches but "x" is not "c", so the star grows
            // to "b", then to "bx", and "bc" matches the end.
            m = starMask + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the mask must be able to match nothing: "ab*"
    // matches "ab", but "ab?" does not.
    while (m < AMask.size() && AMask[m] == u'*')
        ++m;
    return m == AMask.size();
}

enum class TFilterPart { Text, Name, Value };

// Keeps the lines whose chosen part matches AMask. A mask object without masks therefore empties
// the list, because Matches is then false for every line.
void FilterList(const TjxMultiMask &AMask, TStringList &AList, TFilterPart APart)
{
    // Runs from the last line to the first, so a deletion moves only lines that were already
    // tested.
    for (int i = AList.Count() - 1; i >= 0; --i) {
        QString text;
        switch (APart) {
        case TFilterPart::Text: text = AList.Get(i); break;
        case TFilterPart::Name: text = AList.Names(i); break;
        case TFilterPart::Value: text = AList.ValueFromIndex(i); break;
        }
        if (!AMask.Matches(text))
            AList.Delete(i);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TjxMultiMask

TjxMultiMask::TjxMultiMask(const QStringList &AMasks)
{
    FMasks.reserve(AMasks.size());
    for (const QString &mask : AMasks)
        FMasks.push_back(mask.toCaseFolded());
}

bool TjxMultiMask::Matches(const QString &AName) const
{
    if (FMasks.empty())
        return false;
    // Folded the same way as the masks were in the constructor, since MaskMatches compares
    // characters exactly.
    const QString name = AName.toCaseFolded();
    for (const QString &mask : FMasks)
        if (MaskMatches(mask, name))
            return true;
    return false;
}

void TjxMultiMask::Filter(TStringList &AList) const
{
    FilterList(*this, AList, TFilterPart::Text);
}

void TjxMultiMask::FilterNames(TStringList &AList) const
{
    FilterList(*this, AList, TFilterPart::Name);
}

void TjxMultiMask::FilterValues(TStringList &AList) const
{
    FilterList(*this, AList, TFilterPart::Value);
}

// ---------------------------------------------------------------------------
// TJxClassFieldInfo

TJxClassFieldInfo::TJxClassFieldInfo(const TRtlPublishedField &AField, TJxClassFieldList *ACollection)
    : FField(&AField), FCollection(ACollection)
{
}

// An item made without a list has no inspected class, and DeclaringInstance then raises for
// whatever instance it is given.
const TRtlClass *TJxClassFieldInfo::InspectedClass() const
{
    return FCollection ? &FCollection->InspectedClass() : nullptr;
}

// The instance is checked against the inspected class, but the pointer returned is the one for the
// class that declares the field, since that is what the field's Address expects.
void *TJxClassFieldInfo::DeclaringInstance(const TRtlInstance &AInstance) const
{
    auto raise = [](const char16_t *detail) {
        throw Exception(QStringLiteral("%1.GetFieldAddr: %2")
                            .arg(QStringLiteral("TJxClassFieldInfo"), QString::fromUtf16(detail)));
    };
    if (!AInstance)
        raise(u"Prázdná instance objektu (NIL)");
    const TRtlClass *inspected = InspectedClass();
    // The null test comes first because the cast needs a class to refer to.
    if (!inspected || !RtlCastTo(AInstance, *inspected))
        raise(u"Nesprávná nebo nekompatibilní třída objektu");
    return RtlCastTo(AInstance, FField->DeclaringClass());
}

void *TJxClassFieldInfo::GetFieldAddr(const TRtlInstance &AInstance) const
{
    return FField->Address(DeclaringInstance(AInstance));
}

// ---------------------------------------------------------------------------
// TJxClassFieldList

TJxClassFieldList::TJxClassFieldList(const TRtlClass &AClass, std::initializer_list<const TRtlClass *> AClassMasks,
                                     const QStringList &ANameMasks)
    : FInspectedClass(&AClass)
{
    const std::vector<const TRtlClass *> classMasks(AClassMasks);
    const TjxMultiMask nameMasks(ANameMasks);
    EnumClassFieldEntries(
        AClass,
        [&](const TRtlPublishedField &AEntry, void *) {
            const TRtlClass &fieldClass = AEntry.FieldClass();
            bool classMatches = false;
            // A null entry among the class masks is skipped. The first mask that fits decides, so
            // a field fitting several masks is still added once.
            for (const TRtlClass *mask : classMasks)
                if (mask && fieldClass.InheritsFrom(*mask)) {
                    classMatches = true;
                    break;
                }
            // The item keeps the addresses of both AEntry and this list, so it must not outlive
            // either of them.
            if (classMatches && nameMasks.Matches(AEntry.FieldName()))
                FItems.push_back(std::make_unique<TJxClassFieldInfo>(AEntry, this));
            // True keeps the enumeration going; false for a rejected field would drop the fields
            // after it.
            return true;
        },
        nullptr);
}

// The root class and "*" have to be given explicitly, because an empty list of class masks or of
// name masks selects no field.
TJxClassFieldList::TJxClassFieldList(const TRtlClass &AClass)
    : TJxClassFieldList(AClass, {&RtlObjectClass()}, QStringList{QStringLiteral("*")})
{
}

TJxClassFieldInfo &TJxClassFieldList::GetFieldInfo(int AIndex) const
{
    // The index is checked while still signed; a negative one would turn into a huge number in the
    // cast to size_t.
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return *FItems[size_t(AIndex)];
}

// The list keeps ownership of the item returned, so the pointer is good only as long as the list
// is.
TJxClassFieldInfo *TJxClassFieldList::FindField(const QString &AName) const
{
    for (const auto &item : FItems)
        if (item->FieldName().compare(AName, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TJxClassFieldInfo &TJxClassFieldList::FieldByName(const QString &AName) const
{
    if (TJxClassFieldInfo *info = FindField(AName))
        return *info;
    throw Exception(QStringLiteral("V sekci \"published\" třídy \"%1\" není deklarována proměnná \"%2\"")
                        .arg(FInspectedClass->ClassName(), AName));
}

void TJxClassFieldList::EnumClassFieldEntries(const TRtlClass &AClass, const TJxEnumFieldEntriesProc &AEnumProc,
                                              void *AData)
{
    for (const TRtlPublishedField &entry : AClass.Fields())
        if (!AEnumProc(entry, AData))
            return;
}

void TJxClassFieldList::ArrangeComponent(const TRtlInstance &AInstance, QObject *AOwner,
                                         const TBeforeSetField &ABeforeSetField, const TAfterSetField &AAfterSetField)
{
    if (!AInstance)
        return;
    // Only fields declared by the class recorded in AInstance are looked at; components declared
    // by an ancestor need a call with that class. The list is local, so callbacks must not keep
    // the field info they receive.
    const TJxClassFieldList list(*AInstance.Class);
    void *instance = AInstance.Ptr;
    const TRtlClass &componentClass = RtlClassOf<QObject>();
    for (const auto &info : list.FItems) {
        const TRtlPublishedField &field = info->Field();
        const TRtlClass &fieldClass = field.FieldClass();
        // A field that already holds a component is left alone, so repeating the call does not
        // replace what an earlier one created. StoreComponent may be empty and is called below,
        // hence its test here.
        if (field.Assigned(instance) || !fieldClass.InheritsFrom(componentClass) || !field.StoreComponent)
            continue;
        // Asked before anything is created, so a refusal leaves nothing to undo.
        if (ABeforeSetField && !ABeforeSetField(*info))
            continue;
        QObject *component = fieldClass.CreateComponent(AOwner);
        if (!component)
            continue;
        // The component is named and then stored before AAfterSetField runs, so that callback can
        // rely on both the name and the filled field.
        component->setObjectName(field.FieldName());
        field.StoreComponent(instance, component);
        if (AAfterSetField)
            AAfterSetField(component);
    }
}
