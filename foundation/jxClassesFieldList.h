#pragma once
// Published-field lists and name masks:
//  - TjxMultiMask, a list of file-name style masks ("*", "?"), letter case
//    ignored;
//  - TJxClassFieldList, the published fields a class declares itself,
//    filtered by declared class and by name masks, and TJxClassFieldInfo,
//    one such field with a checked accessor into an instance.
// Classes describe their fields with RTL_PUBLISHED (RtlPublishedFields.h).

#include "RtlPublishedFields.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TStringList;

// ---------------------------------------------------------------------------
// TjxMultiMask

class TjxMultiMask {
public:
    explicit TjxMultiMask(const QStringList &AMasks);

    // True when one of the masks matches the whole of AName; a list without
    // masks matches nothing. "*" stands for any run of characters, "?" for
    // one character; letter case is ignored.
    bool Matches(const QString &AName) const;

    // Delete the lines whose text, name part or value part (split at the
    // list's name/value separator) does not match.
    void Filter(TStringList &AList) const;
    void FilterNames(TStringList &AList) const;
    void FilterValues(TStringList &AList) const;

    int Count() const { return int(FMasks.size()); }

private:
    std::vector<QString> FMasks; // case-folded
};

// ---------------------------------------------------------------------------
// TJxClassFieldList

class TJxClassFieldList;

class TJxClassFieldInfo {
public:
    TJxClassFieldInfo(const TRtlPublishedField &AField, TJxClassFieldList *ACollection = nullptr);

    QString FieldName() const { return FField->FieldName(); }
    // The declared class of the field.
    const TRtlClass &FieldClass() const { return FField->FieldClass(); }
    const TRtlPublishedField &Field() const { return *FField; }
    // The class of the owning list; nullptr when the item is in no list.
    const TRtlClass *InspectedClass() const;

    // The storage of the field inside AInstance. Raises Exception
    // "TJxClassFieldInfo.GetFieldAddr: ..." when AInstance is null or not of
    // the inspected class (or a descendant).
    void *GetFieldAddr(const TRtlInstance &AInstance) const;
    template <class T>
    void *GetFieldAddr(const T *AInstance) const
    {
        return GetFieldAddr(RtlInstanceOf(AInstance));
    }

    // The reference itself, for a field declared exactly as F *; the checks
    // of GetFieldAddr apply.
    template <class F, class T>
    F *&FieldRef(const T *AInstance) const
    {
        return RtlFieldRef<F>(*FField, DeclaringInstance(RtlInstanceOf(AInstance)));
    }

private:
    // AInstance as an instance of the declaring class, after the checks.
    void *DeclaringInstance(const TRtlInstance &AInstance) const;

    const TRtlPublishedField *FField;
    TJxClassFieldList *FCollection;
};

class TJxClassFieldList {
public:
    using TJxEnumFieldEntriesProc = std::function<bool(const TRtlPublishedField &AEntry, void *AData)>;
    using TBeforeSetField = std::function<bool(const TJxClassFieldInfo &AFieldInfo)>;
    using TAfterSetField = std::function<void(QObject *AComponent)>;

    // The fields AClass declares itself whose declared class is one of
    // AClassMasks or descends from one, and whose name matches ANameMasks.
    TJxClassFieldList(const TRtlClass &AClass, std::initializer_list<const TRtlClass *> AClassMasks,
                      const QStringList &ANameMasks);
    // Every field AClass declares itself.
    explicit TJxClassFieldList(const TRtlClass &AClass);

    TJxClassFieldList(const TJxClassFieldList &) = delete;
    TJxClassFieldList &operator=(const TJxClassFieldList &) = delete;

    const TRtlClass &InspectedClass() const { return *FInspectedClass; }
    int Count() const { return int(FItems.size()); }
    TJxClassFieldInfo &GetFieldInfo(int AIndex) const;
    TJxClassFieldInfo &operator[](int AIndex) const { return GetFieldInfo(AIndex); }

    // The first field whose name equals AName ignoring case, or nullptr.
    TJxClassFieldInfo *FindField(const QString &AName) const;
    // As FindField; raises Exception when the class declares no such field.
    TJxClassFieldInfo &FieldByName(const QString &AName) const;

    // Calls AEnumProc for each field AClass declares itself (not those of
    // its ancestors), in declaration order, until it returns false.
    static void EnumClassFieldEntries(const TRtlClass &AClass, const TJxEnumFieldEntriesProc &AEnumProc,
                                      void *AData);

    // Creates the missing components of AComponent: for each field of its
    // class that is empty and declared with a component class (QObject), and
    // that ABeforeSetField (when given) accepts, a new instance of the
    // declared class owned by AComponent and named after the field is stored
    // in the field and handed to AAfterSetField (when given). A declared class
    // that cannot be constructed from an owner is left alone.
    template <class T>
    static void ArrangeComponent(T *AComponent, const TBeforeSetField &ABeforeSetField = {},
                                 const TAfterSetField &AAfterSetField = {})
    {
        static_assert(std::is_base_of_v<QObject, T>, "ArrangeComponent needs a component");
        ArrangeComponent(RtlInstanceOf(AComponent), AComponent, ABeforeSetField, AAfterSetField);
    }
    static void ArrangeComponent(const TRtlInstance &AInstance, QObject *AOwner,
                                 const TBeforeSetField &ABeforeSetField, const TAfterSetField &AAfterSetField);

private:
    const TRtlClass *FInspectedClass;
    std::vector<std::unique_ptr<TJxClassFieldInfo>> FItems;
};
