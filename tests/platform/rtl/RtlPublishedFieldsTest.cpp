/*
 * Exercises class descriptors that know a class's name, its ancestor and its published pointer
 * fields. Two small modules, one derived from the other, are looked at through base pointers:
 * RtlInstanceOf finds the real class, RtlForEachPublishedField walks the fields and RtlFieldRef
 * gives a reference through which they are set. The second test covers ancestry, casts and
 * creating an object from its descriptor.
 */
#include "RtlPublishedFields.h"

#include "RtlExceptions.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

// A field class that cannot carry the macro gets its descriptor from outside.
struct TPlainField {
    int Id = 0;
};
// A second field class, there to show that a field of another declared type is told apart.
struct TOtherField {};

} // namespace

// The second argument is the ancestor; with void the chain does not lead to QObject.
RTL_DECLARE_CLASS(TPlainField, void)
RTL_DECLARE_CLASS(TOtherField, void)

namespace {

class TBaseModule : public QObject {
    // Expanded inside the class, so it can name the private FHidden as well.
    RTL_PUBLISHED(TBaseModule, QObject, RTL_FIELD(tblDoc_docID), RTL_FIELD(FHidden))
public:
    using QObject::QObject;
    TPlainField *tblDoc_docID = nullptr;
    TPlainField *Hidden() const { return FHidden; }

private:
    TPlainField *FHidden = nullptr;
};

// The walk reaches the fields of every ancestor, private ones included.
class TModule : public TBaseModule {
    // Lists only the fields declared here; the inherited ones are reached through the ancestor
    // named as second argument.
    RTL_PUBLISHED(TModule, TBaseModule, RTL_FIELD(tblItem_q), RTL_FIELD(tblItem_other))
public:
    using TBaseModule::TBaseModule;
    TPlainField *tblItem_q = nullptr;
    TOtherField *tblItem_other = nullptr;
};

TEST(RtlPublishedFields, WalksOwnThenInheritedFieldsAndSetsThem)
{
    TModule module;
    // The base pointer is deliberate: the instance must still carry the descriptor of TModule.
    const TBaseModule *asBase = &module;
    const TRtlInstance instance = RtlInstanceOf(asBase);
    EXPECT_EQ(instance.Class, &RtlClassOf<TModule>());

    // Bind every field declared exactly as TPlainField, as a name binder does.
    TPlainField fields[3];
    QStringList names;
    int next = 0;
    RtlForEachPublishedField(instance, [&](const TRtlPublishedField &AField, void *AInstance) {
        names << AField.FieldName();
        // Descriptors are compared by address. tblItem_other has another class and stays null, so
        // next takes 0, 1 and 2 for tblItem_q, tblDoc_docID and FHidden, just filling the three
        // slots.
        if (&AField.FieldClass() == &RtlClassOf<TPlainField>())
            RtlFieldRef<TPlainField>(AField, AInstance) = &fields[next++];
        return true;
    });
    EXPECT_EQ(names, QStringList({"tblItem_q", "tblItem_other", "tblDoc_docID", "FHidden"}));
    EXPECT_EQ(module.tblItem_q, &fields[0]);
    EXPECT_EQ(module.tblItem_other, nullptr);
    EXPECT_EQ(module.tblDoc_docID, &fields[1]);
    EXPECT_EQ(module.Hidden(), &fields[2]);

    // Stopping early.
    int visited = 0;
    // The first call returns true (1 < 2) and the second false, so the walk ends after two of the
    // four fields.
    RtlForEachPublishedField(instance, [&](const TRtlPublishedField &, void *) { return ++visited < 2; });
    EXPECT_EQ(visited, 2);

    // The typed reference refuses another declared class.
    const TRtlPublishedField &other = RtlClassOf<TModule>().Fields()[1];
    // Index 1 is tblItem_other, following the order in RTL_PUBLISHED. It is declared as
    // TOtherField, so asking for a TPlainField reference throws.
    EXPECT_THROW(RtlFieldRef<TPlainField>(other, RtlCastTo(instance, RtlClassOf<TModule>())), Exception);
}

TEST(RtlPublishedFields, ClassChainAndCasts)
{
    EXPECT_TRUE(RtlClassOf<TModule>().InheritsFrom(RtlClassOf<TBaseModule>()));
    EXPECT_TRUE(RtlClassOf<TModule>().InheritsFrom(RtlClassOf<QObject>()));
    EXPECT_TRUE(RtlClassOf<TModule>().InheritsFrom(RtlObjectClass()));
    EXPECT_FALSE(RtlClassOf<TBaseModule>().InheritsFrom(RtlClassOf<TModule>()));
    EXPECT_FALSE(RtlClassOf<TPlainField>().InheritsFrom(RtlClassOf<QObject>()));
    EXPECT_EQ(RtlClassOf<TModule>().ClassName(), QStringLiteral("TModule"));

    TBaseModule base;
    // A cast to a class the object does not have gives null, and so does a cast of a null
    // instance.
    EXPECT_EQ(RtlCastTo(RtlInstanceOf(&base), RtlClassOf<TModule>()), nullptr);
    EXPECT_EQ(RtlCastTo(RtlInstanceOf(&base), RtlClassOf<TBaseModule>()), &base);
    EXPECT_EQ(RtlCastTo(RtlInstanceOf(static_cast<TBaseModule *>(nullptr)), RtlClassOf<TBaseModule>()), nullptr);

    // A QObject class constructible from an owner has a factory.
    QObject owner;
    ASSERT_TRUE(RtlClassOf<TModule>().CanCreateComponent());
    // The new object is parented to owner and goes away with it.
    QObject *made = RtlClassOf<TModule>().CreateComponent(&owner);
    EXPECT_EQ(made->parent(), &owner);
    EXPECT_EQ(RtlInstanceOf(static_cast<TBaseModule *>(static_cast<TModule *>(made))).Class, &RtlClassOf<TModule>());
    EXPECT_FALSE(RtlClassOf<TPlainField>().CanCreateComponent());
}

} // namespace
