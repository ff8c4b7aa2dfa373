/*
 * Checks a list that describes the fields a class publishes, and the wildcard masks that select
 * among them. The sample classes publish pointer fields through macros; the tests build lists from
 * them, filter by field class and name, and look fields up. They then use an entry to reach the
 * field inside a live object, and let ArrangeComponent fill empty component fields of a form.
 */
#include "jxClassesFieldList.h"

#include "RtlExceptions.h"
#include "RtlStringList.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

// A field class and a descendant, as the view fields of a table.
class TTestField {
    // The macro names the class, then its parent or void for none, then the published fields. A
    // field that is left out of the macro can't be found by the list.
    RTL_PUBLISHED(TTestField, void)
public:
    virtual ~TTestField() = default;
};

class TTestCalcField : public TTestField {
    RTL_PUBLISHED(TTestCalcField, TTestField)
};

// Unrelated to TTestField, so it serves both as a field class that the filter must reject and as
// an object of the wrong class.
class TTestOther {
    RTL_PUBLISHED(TTestOther, void)
public:
    virtual ~TTestOther() = default;
};

// The view columns of one period, with references that the view-field mask
// must leave out: another name, another class.
class TPeriodFields {
    // Seven fields, and lists return them in this order. One of them is private, since publishing
    // does not depend on C++ access.
    RTL_PUBLISHED(TPeriodFields, void, RTL_FIELD(qryView_pumQ), RTL_FIELD(qryView_pumPrice),
                  RTL_FIELD(qryView_pumPercent), RTL_FIELD(tblPump_q), RTL_FIELD(qryView_pumWeight),
                  RTL_FIELD(qryView_other), RTL_FIELD(qryView_pumRubbish))
public:
    virtual ~TPeriodFields() = default;
    TTestField *qryView_pumQ = nullptr;
    TTestCalcField *qryView_pumPrice = nullptr;
    TTestField *qryView_pumPercent = nullptr;
    TTestField *tblPump_q = nullptr;
    TTestField *qryView_pumWeight = nullptr;
    TTestOther *qryView_other = nullptr;

    // Lets a test read the private field after writing it through its field entry.
    TTestField *Rubbish() const { return qryView_pumRubbish; }

private:
    TTestField *qryView_pumRubbish = nullptr;
};

// Publishes no field of its own, which tells a class's own fields from inherited ones, and also
// stands in for a descendant object.
class TPeriodFieldsEx : public TPeriodFields {
    RTL_PUBLISHED(TPeriodFieldsEx, TPeriodFields)
};

QStringList Names(const TJxClassFieldList &AList)
{
    QStringList names;
    for (int i = 0; i < AList.Count(); ++i)
        names << AList[i].FieldName();
    return names;
}

// Returns the message of the exception the action raises, or a fixed text when there is none, so a
// comparison fails with something readable. Exceptions of other types pass through to the test
// framework.
QString MessageOf(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

TEST(ClassFieldList, ListsOwnFieldsByClassAndNameMask)
{
    // A field must pass both filters. tblPump_q has the right class but the wrong name, and
    // qryView_other the reverse, so five of the seven remain. The mask in capitals shows that case
    // is ignored.
    const TJxClassFieldList viewFields(RtlClassOf<TPeriodFields>(), {&RtlClassOf<TTestField>()},
                                       {QStringLiteral("QRYVIEW_*")});
    EXPECT_EQ(Names(viewFields),
              QStringList({"qryView_pumQ", "qryView_pumPrice", "qryView_pumPercent", "qryView_pumWeight",
                           "qryView_pumRubbish"}));
    // The entry reports the class the field was declared with. It passes the filter for TTestField
    // because it descends from it.
    EXPECT_EQ(&viewFields[1].FieldClass(), &RtlClassOf<TTestCalcField>());
    EXPECT_EQ(viewFields[0].InspectedClass(), &RtlClassOf<TPeriodFields>());

    // A subclass that declares nothing lists nothing, although its parent does.
    const TJxClassFieldList subclass(RtlClassOf<TPeriodFieldsEx>(), {&RtlClassOf<TTestField>()},
                                     {QStringLiteral("qryView_*")});
    EXPECT_EQ(subclass.Count(), 0);
    EXPECT_EQ(TJxClassFieldList(RtlClassOf<TPeriodFieldsEx>()).Count(), 0);

    // Without masks every own field is listed; with no name mask none is.
    EXPECT_EQ(TJxClassFieldList(RtlClassOf<TPeriodFields>()).Count(), 7);
    // An empty list of name masks is not the same as leaving the argument out: it matches no name,
    // so nothing is listed.
    EXPECT_EQ(TJxClassFieldList(RtlClassOf<TPeriodFields>(), {&RtlClassOf<TTestField>()}, {}).Count(), 0);
}

TEST(ClassFieldList, FindFieldIgnoresCaseAndFieldByNameRaises)
{
    const TJxClassFieldList list(RtlClassOf<TPeriodFields>());
    ASSERT_NE(list.FindField(QStringLiteral("QRYVIEW_PUMQ")), nullptr);
    EXPECT_EQ(list.FindField(QStringLiteral("QRYVIEW_PUMQ"))->FieldName(), QStringLiteral("qryView_pumQ"));
    // The whole name has to match, so a mere beginning of one finds nothing. FindField answers
    // with a null pointer, where FieldByName raises an exception naming the class and the field.
    EXPECT_EQ(list.FindField(QStringLiteral("qryView_pum")), nullptr);
    EXPECT_EQ(&list.FieldByName(QStringLiteral("tblpump_Q")), list.FindField(QStringLiteral("tblPump_q")));
    EXPECT_EQ(MessageOf([&] { list.FieldByName(QStringLiteral("nope")); }),
              QStringLiteral("V sekci \"published\" třídy \"TPeriodFields\" není deklarována proměnná \"nope\""));
}

// An entry turns an object into the address of one of its fields, so it first refuses a null
// object and one of an unrelated class. The typed form also compares the field's declared class: a
// TTestCalcField pointer must not be handed out as a TTestField reference, through which a plain
// TTestField could be stored.
TEST(ClassFieldList, FieldAddressIsChecked)
{
    const TJxClassFieldList list(RtlClassOf<TPeriodFields>());
    const TJxClassFieldInfo &pumQ = list.FieldByName(QStringLiteral("qryView_pumQ"));
    const TJxClassFieldInfo &rubbish = list.FieldByName(QStringLiteral("qryView_pumRubbish"));
    TTestField field, other;

    // A descendant seen through a base pointer is accepted; private fields too.
    TPeriodFieldsEx ex;
    const TPeriodFields *asBase = &ex;
    pumQ.FieldRef<TTestField>(asBase) = &field;
    *static_cast<TTestField **>(rubbish.GetFieldAddr(asBase)) = &other;
    EXPECT_EQ(ex.qryView_pumQ, &field);
    EXPECT_EQ(ex.Rubbish(), &other);

    const QString nilText = QStringLiteral("TJxClassFieldInfo.GetFieldAddr: Prázdná instance objektu (NIL)");
    const QString classText =
        QStringLiteral("TJxClassFieldInfo.GetFieldAddr: Nesprávná nebo nekompatibilní třída objektu");
    const TPeriodFields *none = nullptr;
    TTestOther stranger;
    EXPECT_EQ(MessageOf([&] { pumQ.GetFieldAddr(none); }), nilText);
    EXPECT_EQ(MessageOf([&] { pumQ.GetFieldAddr(&stranger); }), classText);
    // An item outside a list has no inspected class.
    const TJxClassFieldInfo loose(pumQ.Field());
    EXPECT_EQ(loose.InspectedClass(), nullptr);
    EXPECT_EQ(MessageOf([&] { loose.GetFieldAddr(&ex); }), classText);
    // The typed reference needs the declared class exactly.
    EXPECT_NE(MessageOf([&] { list.FieldByName(QStringLiteral("qryView_pumPrice")).FieldRef<TTestField>(&ex); }),
              QStringLiteral("<no exception>"));
}

class TTestPart : public QObject {
    RTL_PUBLISHED(TTestPart, QObject)
public:
    explicit TTestPart(QObject *AOwner = nullptr) : QObject(AOwner) {}
};

class TTestForm : public QObject {
    RTL_PUBLISHED(TTestForm, QObject, RTL_FIELD(partA), RTL_FIELD(partB), RTL_FIELD(partC), RTL_FIELD(plain),
                  RTL_FIELD(partD))
public:
    TTestPart *partA = nullptr;
    TTestPart *partB = nullptr;
    TTestPart *partC = nullptr;
    // Not a QObject, so it must be passed over. partD comes after it to show that the walk goes
    // on.
    TTestField *plain = nullptr;
    TTestPart *partD = nullptr;
};

TEST(ClassFieldList, ArrangeComponentCreatesOnlyMissingComponents)
{
    TTestForm form;
    // Lives on the stack and has no parent, standing for a component that was assigned beforehand.
    // It must be neither replaced nor renamed.
    TTestPart preset;
    preset.setObjectName(QStringLiteral("kept"));
    form.partB = &preset;

    QStringList asked;
    std::vector<QObject *> created;
    TJxClassFieldList::ArrangeComponent(
        &form,
        [&](const TJxClassFieldInfo &AInfo) {
            // Records which fields the approval callback is asked about: only empty component
            // fields. Refusing partC leaves it null although it was asked about.
            asked << AInfo.FieldName();
            return AInfo.FieldName() != QStringLiteral("partC");
        },
        [&](QObject *AComponent) { created.push_back(AComponent); });

    EXPECT_EQ(asked, QStringList({"partA", "partC", "partD"}));
    ASSERT_NE(form.partA, nullptr);
    ASSERT_NE(form.partD, nullptr);
    // The second callback gets just the components really created, in field order. Each is named
    // after its field and has the form as parent, so the form deletes them and the test doesn't.
    EXPECT_EQ(created, std::vector<QObject *>({form.partA, form.partD}));
    EXPECT_EQ(form.partA->objectName(), QStringLiteral("partA"));
    EXPECT_EQ(form.partA->parent(), &form);
    EXPECT_EQ(form.partD->objectName(), QStringLiteral("partD"));
    EXPECT_EQ(form.partB, &preset);
    EXPECT_EQ(preset.objectName(), QStringLiteral("kept"));
    EXPECT_EQ(form.partC, nullptr);
    EXPECT_EQ(form.plain, nullptr);
    form.partB = nullptr; // preset is not owned by the form
}

// A name matches when one of the masks covers all of it, ignoring case. "*" stands for any run of
// characters, even an empty one, and "?" for exactly one; brackets are ordinary characters. For
// "*b" and "abcb" the star must reach past the first b, since a match there would leave "cb" over.
TEST(ClassFieldList, NameMasks)
{
    struct Case {
        QStringList masks;
        const char16_t *name;
        bool matches;
    };
    const Case cases[] = {
        {{}, u"x", false},
        {{}, u"", false},
        {{"*"}, u"", true},
        {{"*"}, u"anything", true},
        {{"qryView_*"}, u"QRYVIEW_pumQ", true},
        {{"qryView_*"}, u"tblView_pumQ", false},
        {{"a?c"}, u"abc", true},
        {{"a?c"}, u"ac", false},
        {{"a?c"}, u"abbc", false},
        {{"*b"}, u"abcb", true},
        {{"a*b*c"}, u"aXbYbZc", true},
        {{"a*b*c"}, u"aXbYbZ", false},
        {{"x", "a*"}, u"abc", true},
        {{"[a]"}, u"[A]", true},
        {{"[a]"}, u"a", false},
        {{"č*"}, u"ČAS", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TjxMultiMask(c.masks).Matches(QString::fromUtf16(c.name)), c.matches)
            << c.masks.join(u'|').toStdString() << " / " << QString::fromUtf16(c.name).toStdString();
}

TEST(ClassFieldList, MaskFiltersStringLists)
{
    const TjxMultiMask mask({QStringLiteral("a*")});
    // The filters remove entries from the list they are given, so each one starts from a fresh
    // copy.
    auto make = [] {
        auto list = std::make_unique<TStringList>();
        list->SetQStringList({"a=1", "b=a2", "abc", "A=x"});
        return list;
    };
    auto list = make();
    mask.Filter(*list);
    EXPECT_EQ(list->ToQStringList(), QStringList({"a=1", "abc", "A=x"}));
    list = make();
    // Tests only the part before "=", and entries without "=" are dropped: "abc" goes, although
    // the whole-line filter kept it. FilterValues tests the part after "=", so only "b=a2" stays.
    mask.FilterNames(*list);
    EXPECT_EQ(list->ToQStringList(), QStringList({"a=1", "A=x"}));
    list = make();
    mask.FilterValues(*list);
    EXPECT_EQ(list->ToQStringList(), QStringList({"b=a2"}));
}

} // namespace
