#pragma once
// Published fields: the object references a class lists once, by name, so that
// code can find, read and fill them by name at run time (the table, field and
// component references of the data modules, the per-period view fields).
//
// A class describes itself with RTL_PUBLISHED, first in its body:
//
//     class TOrderModule : public TBaseModule {
//         RTL_PUBLISHED(TOrderModule, TBaseModule,
//                       RTL_FIELD(tblOrder_orderID), RTL_FIELD(FSpare))
//     public:
//         TDAField *tblOrder_orderID = nullptr;
//     private:
//         TDAField *FSpare = nullptr;
//     };
//
// - The second argument is the parent class (void for a class without one). A
//   class lists only the members it declares itself; those of its parents
//   come from their own lists. Private members may be listed.
// - Every listed member is a raw pointer to a class that has a descriptor:
//   one that carries RTL_PUBLISHED itself, or one declared once, at namespace
//   scope and before its first use, with RTL_DECLARE_CLASS(TDAField, void).
// - RTL_PUBLISHED leaves the access at private, adds the static
//   RtlStaticClass() and a virtual RtlInstance() (so an object seen through a
//   base pointer still tells its class); the class becomes polymorphic.
//
// A descriptor (TRtlClass) is the class reference: name, parent, the class's
// own published fields and, for a QObject class constructible from an owner,
// a factory (the component constructor). Descriptors are compared by address.

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <span>
#include <type_traits>

class TRtlClass;

template <class T>
struct TRtlClassOf {
    static const TRtlClass &Get() { return T::RtlStaticClass(); }
};

// The descriptor of T; void gives the root descriptor "TObject".
template <class T>
const TRtlClass &RtlClassOf()
{
    return TRtlClassOf<std::remove_cv_t<T>>::Get();
}

// One published field of a class.
struct TRtlPublishedField {
    const char *Name;
    const TRtlClass &(*FieldClassFn)();
    const TRtlClass &(*DeclaringClassFn)();
    // The member's storage inside an instance of the declaring class.
    void *(*Address)(void *AInstance);
    bool (*Assigned)(const void *AInstance);
    // Stores a component created for the field; nullptr when the declared
    // class is not a QObject class.
    void (*StoreComponent)(void *AInstance, QObject *AComponent);

    QString FieldName() const { return QString::fromLatin1(Name); }
    // The declared class of the member (the class it points to).
    const TRtlClass &FieldClass() const { return FieldClassFn(); }
    // The class that declares the member.
    const TRtlClass &DeclaringClass() const { return DeclaringClassFn(); }
};

class TRtlClass {
public:
    using TToParent = void *(*)(void *AInstance);
    using TFactory = QObject *(*)(QObject *AOwner);

    TRtlClass(const char *AName, const TRtlClass *AParent, TToParent AToParent, TFactory AFactory,
              std::span<const TRtlPublishedField> AFields) noexcept
        : FName(AName), FParent(AParent), FToParent(AToParent), FFactory(AFactory), FFields(AFields)
    {
    }
    TRtlClass(const TRtlClass &) = delete;
    TRtlClass &operator=(const TRtlClass &) = delete;

    const char *Name() const noexcept { return FName; }
    QString ClassName() const { return QString::fromLatin1(FName); }
    const TRtlClass *Parent() const noexcept { return FParent; }
    // The fields this class declares itself, in declaration order.
    std::span<const TRtlPublishedField> Fields() const noexcept { return FFields; }

    // True when this class is AClass or descends from it.
    bool InheritsFrom(const TRtlClass &AClass) const noexcept;

    bool CanCreateComponent() const noexcept { return FFactory != nullptr; }
    // A new instance owned by AOwner; nullptr when the class has no factory.
    QObject *CreateComponent(QObject *AOwner) const { return FFactory ? FFactory(AOwner) : nullptr; }

    // An instance pointer of this class as a pointer to its parent class.
    void *ToParent(void *AInstance) const noexcept { return FToParent ? FToParent(AInstance) : AInstance; }

private:
    const char *FName;
    const TRtlClass *FParent;
    TToParent FToParent;
    TFactory FFactory;
    std::span<const TRtlPublishedField> FFields;
};

// The root of every descriptor chain.
const TRtlClass &RtlObjectClass();

template <>
struct TRtlClassOf<void> {
    static const TRtlClass &Get() { return RtlObjectClass(); }
};

// An object together with its class: Ptr points to the object as an instance
// of Class (so it can be passed to the accessors of Class's fields).
struct TRtlInstance {
    void *Ptr = nullptr;
    const TRtlClass *Class = nullptr;
    explicit operator bool() const noexcept { return Ptr != nullptr; }
};

template <class T>
TRtlInstance RtlInstanceOf(const T *AObject)
{
    if (!AObject)
        return {};
    if constexpr (requires(const T *t) { t->RtlInstance(); })
        return AObject->RtlInstance();
    else
        return TRtlInstance{const_cast<T *>(AObject), &RtlClassOf<T>()};
}

// AInstance as a pointer to AClass; nullptr when it is null or its class does
// not descend from AClass.
void *RtlCastTo(const TRtlInstance &AInstance, const TRtlClass &AClass) noexcept;

// Walks the published fields of the object's class, then those of each
// ancestor, each class in declaration order. AProc gets the field and the
// object as an instance of the declaring class; it returns false to stop.
using TRtlFieldProc = std::function<bool(const TRtlPublishedField &AField, void *ADeclaringInstance)>;
void RtlForEachPublishedField(const TRtlInstance &AInstance, const TRtlFieldProc &AProc);

// The reference itself, for a field declared exactly as F *. Raises Exception
// when the field is declared with another class.
[[noreturn]] void RtlFieldClassMismatch(const TRtlPublishedField &AField, const TRtlClass &AExpected);

template <class F>
F *&RtlFieldRef(const TRtlPublishedField &AField, void *ADeclaringInstance)
{
    if (&AField.FieldClass() != &RtlClassOf<F>())
        RtlFieldClassMismatch(AField, RtlClassOf<F>());
    return *static_cast<F **>(AField.Address(ADeclaringInstance));
}

// ---------------------------------------------------------------------------
// Building blocks of the macros.

template <class T>
struct TRtlMemberTraits;
template <class C, class P>
struct TRtlMemberTraits<P C::*> {
    using Class = C;
    using Pointer = P;
};

template <auto M>
TRtlPublishedField RtlPublishedFieldOf(const char *AName)
{
    using C = typename TRtlMemberTraits<decltype(M)>::Class;
    using P = typename TRtlMemberTraits<decltype(M)>::Pointer;
    static_assert(std::is_pointer_v<P>, "a published field is a raw pointer to an object");
    using F = std::remove_cv_t<std::remove_pointer_t<P>>;
    TRtlPublishedField field{};
    field.Name = AName;
    field.FieldClassFn = &RtlClassOf<F>;
    field.DeclaringClassFn = &RtlClassOf<C>;
    field.Address = [](void *AInstance) -> void * { return &(static_cast<C *>(AInstance)->*M); };
    field.Assigned = [](const void *AInstance) { return static_cast<const C *>(AInstance)->*M != nullptr; };
    if constexpr (std::is_base_of_v<QObject, F>)
        field.StoreComponent = [](void *AInstance, QObject *AComponent) {
            static_cast<C *>(AInstance)->*M = static_cast<F *>(AComponent);
        };
    else
        field.StoreComponent = nullptr;
    return field;
}

template <class... TFields>
std::array<TRtlPublishedField, sizeof...(TFields)> RtlFieldTable(TFields... AFields)
{
    return {AFields...};
}

template <class T, class TParent>
TRtlClass::TToParent RtlUpCast()
{
    if constexpr (std::is_void_v<TParent>) {
        return nullptr;
    } else {
        static_assert(std::is_base_of_v<TParent, T>, "the parent class must be a base of the class");
        return [](void *AInstance) -> void * { return static_cast<TParent *>(static_cast<T *>(AInstance)); };
    }
}

template <class T>
TRtlClass::TFactory RtlComponentFactory()
{
    if constexpr (std::is_base_of_v<QObject, T> && std::is_constructible_v<T, QObject *>)
        return [](QObject *AOwner) -> QObject * { return new T(AOwner); };
    else
        return nullptr;
}

#define RTL_FIELD(name) ::RtlPublishedFieldOf<&TRtlSelf::name>(#name)

// The same RtlInstance() is declared at every level, with or without a base
// that has one, so clang's check for a missing 'override' does not apply.
#if defined(__clang__)
#define RTL_OVERRIDE_CHECK_OFF                                                                           \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Winconsistent-missing-override\"")
#define RTL_OVERRIDE_CHECK_ON _Pragma("clang diagnostic pop")
#else
#define RTL_OVERRIDE_CHECK_OFF
#define RTL_OVERRIDE_CHECK_ON
#endif

#define RTL_PUBLISHED(Self, Parent, ...)                                                                 \
public:                                                                                                  \
    static const ::TRtlClass &RtlStaticClass()                                                           \
    {                                                                                                    \
        using TRtlSelf [[maybe_unused]] = Self;                                                          \
        static const auto fields = ::RtlFieldTable(__VA_ARGS__);                                         \
        static const ::TRtlClass cls(#Self, &::RtlClassOf<Parent>(), ::RtlUpCast<Self, Parent>(),        \
                                     ::RtlComponentFactory<Self>(), fields);                             \
        return cls;                                                                                      \
    }                                                                                                    \
    RTL_OVERRIDE_CHECK_OFF                                                                               \
    virtual ::TRtlInstance RtlInstance() const                                                           \
    {                                                                                                    \
        return ::TRtlInstance{const_cast<Self *>(this), &RtlStaticClass()};                             \
    }                                                                                                    \
    RTL_OVERRIDE_CHECK_ON                                                                                \
                                                                                                         \
private:

// A descriptor for a class that cannot carry RTL_PUBLISHED (it has no
// published fields of its own).
#define RTL_DECLARE_CLASS(Type, Parent)                                                                  \
    template <>                                                                                          \
    struct TRtlClassOf<Type> {                                                                           \
        static const ::TRtlClass &Get()                                                                  \
        {                                                                                                \
            static const ::TRtlClass cls(#Type, &::RtlClassOf<Parent>(), ::RtlUpCast<Type, Parent>(),   \
                                         ::RtlComponentFactory<Type>(), {});                             \
            return cls;                                                                                  \
        }                                                                                                \
    };

// QObject is the component class: owner and name.
RTL_DECLARE_CLASS(QObject, void)
