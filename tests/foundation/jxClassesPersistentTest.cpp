/*
 * Tests two ways of moving property values by name: Assign, which copies from one
 * TJxPersistentProperty to another, and TJxStringsFiler, which keeps values as Name=Value lines in
 * a string list. Both work on the two option classes declared here, whose Q_PROPERTY lists decide
 * what can be copied or converted. Filled builds the source object for the Assign and property
 * text tests, and its values differ from the member defaults, so a property that was skipped can
 * be seen. The moc include at the end is needed because the Q_OBJECT classes live in this source
 * file.
 */
#include "jxClassesPersistent.h"
#include "jxClassesStrings.h"

#include "jxIniFiles.h"
#include "RtlExceptions.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

// Covers one property for each kind of conversion, plus two that Assign has to treat specially:
// Fixed has no WRITE, and Transient is marked STORED false. The class info entry ties Color to the
// identifier table registered as "TestColor", so its text form is a name such as clRed, while the
// plain int Count is written as digits.
class SourceOptions : public TJxPersistentProperty {
    Q_OBJECT
public:
    enum TMode { mdFirst, mdSecond, mdThird };
    Q_ENUM(TMode)
    enum TPart { ptLeft = 0x1, ptRight = 0x2, ptTop = 0x4 };
    // The parts are single bits, so a set is their sum: ptLeft and ptTop give 0x1 + 0x4 = 5,
    // written as [ptLeft,ptTop].
    Q_DECLARE_FLAGS(TParts, TPart)
    Q_FLAG(TParts)

    Q_PROPERTY(int Count MEMBER Count)
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(bool Visible MEMBER Visible)
    Q_PROPERTY(TMode Mode MEMBER Mode)
    Q_PROPERTY(TParts Parts READ GetParts WRITE SetParts)
    Q_PROPERTY(int Color MEMBER Color)
    Q_PROPERTY(int Width MEMBER Width)
    Q_PROPERTY(int Fixed READ GetFixed)
    Q_PROPERTY(int Transient MEMBER Transient STORED false)
    Q_CLASSINFO("JxIdents:Color", "TestColor")

public:
    // Q_INVOKABLE puts the constructor into the meta-object. Without it
    // staticMetaObject.newInstance would return null.
    Q_INVOKABLE explicit SourceOptions(QObject *owner = nullptr) : TJxPersistentProperty(owner) {}
    int GetFixed() const { return 42; }
    TParts GetParts() const { return Parts; }
    void SetParts(TParts value) { Parts = value; }

    int Count = 0;
    QString Caption;
    double Ratio = 0;
    bool Visible = false;
    TMode Mode = mdFirst;
    TParts Parts;
    int Color = 0;
    int Width = 0;
    int Transient = 0;
};

// Lets ptLeft | ptTop yield a TParts. With the built-in operator the result would be an int, which
// can't be assigned to the flags type.
Q_DECLARE_OPERATORS_FOR_FLAGS(SourceOptions::TParts)

// Another class with partly matching properties: Caption and Width differ in
// kind, Mode is another enumeration with one identifier in common.
class OtherOptions : public TJxPersistentProperty {
    Q_OBJECT
public:
    enum TOtherMode { mdZero, mdSecond };
    Q_ENUM(TOtherMode)

    Q_PROPERTY(int Count MEMBER Count)
    Q_PROPERTY(int Caption MEMBER Caption)
    Q_PROPERTY(TOtherMode Mode MEMBER Mode)
    Q_PROPERTY(QString Width MEMBER Width)
    Q_PROPERTY(int Transient MEMBER Transient)
    Q_PROPERTY(int Extra MEMBER Extra)

public:
    explicit OtherOptions(QObject *owner = nullptr) : TJxPersistentProperty(owner) {}

    // The starting values here differ from what Filled sets, so a member that Assign left alone
    // can be told from one it copied.
    int Count = -1;
    int Caption = -1;
    TOtherMode Mode = mdZero;
    QString Width = QStringLiteral("keep");
    int Transient = -1;
    int Extra = -1;
};

// Links 0x0000FF with clRed and 0 with clBlack under the name used in SourceOptions' class info.
// It has to run before Color is written or read as an identifier.
void RegisterTestColors()
{
    JxRegisterIntIdents(QStringLiteral("TestColor"), {{0x0000FF, QStringLiteral("clRed")}, {0, QStringLiteral("clBlack")}});
}

// The result belongs to owner, which deletes it as its QObject child, so callers must not delete
// it and must keep owner alive while they use it.
SourceOptions *Filled(QObject *owner)
{
    auto *s = new SourceOptions(owner);
    s->Count = 7;
    s->Caption = QStringLiteral("Černošice");
    s->Ratio = 0.25;
    s->Visible = true;
    s->Mode = SourceOptions::mdSecond;
    s->Parts = SourceOptions::ptLeft | SourceOptions::ptTop;
    s->Color = 0x0000FF;
    s->Width = 120;
    s->Transient = 9;
    return s;
}

} // namespace

TEST(PersistentProperty, AssignBetweenObjectsOfTheSameClassCopiesStoredWritableProperties)
{
    QObject owner;
    SourceOptions *source = Filled(&owner);
    // Declared after owner so that it is destroyed first and leaves owner's child list. In the
    // reverse order owner would try to delete an object on the stack.
    SourceOptions dest(&owner);
    EXPECT_EQ(dest.GetOwner(), &owner);
    dest.setObjectName(QStringLiteral("dest"));
    dest.Assign(source);
    EXPECT_EQ(dest.Count, 7);
    EXPECT_EQ(dest.Caption, QStringLiteral("Černošice"));
    EXPECT_EQ(dest.Ratio, 0.25);
    EXPECT_TRUE(dest.Visible);
    EXPECT_EQ(dest.Mode, SourceOptions::mdSecond);
    EXPECT_EQ(dest.Parts, SourceOptions::ptLeft | SourceOptions::ptTop);
    EXPECT_EQ(dest.Width, 120);
    EXPECT_EQ(dest.Transient, 0);                       // not stored
    EXPECT_EQ(dest.objectName(), QStringLiteral("dest")); // not a published property

    dest.Assign(nullptr); // nothing happens
    EXPECT_EQ(dest.Count, 7);
}

TEST(PersistentProperty, AssignBetweenClassesCopiesOnlyMatchingNamesAndKinds)
{
    QObject owner;
    SourceOptions *source = Filled(&owner);
    OtherOptions dest;
    // Count is an int on both sides and is copied. Caption and Width pair a QString with an int,
    // so they are skipped without an error, and Extra has no counterpart in the source.
    dest.Assign(source);
    EXPECT_EQ(dest.Count, 7);
    EXPECT_EQ(dest.Caption, -1);
    EXPECT_EQ(dest.Mode, OtherOptions::mdSecond); // by identifier
    EXPECT_EQ(dest.Width, QStringLiteral("keep"));
    // The destination's declaration decides: the source marks Transient as not stored, yet its 9
    // arrives because OtherOptions has no such mark.
    EXPECT_EQ(dest.Transient, 9); // stored here
    EXPECT_EQ(dest.Extra, -1);
}

TEST(PersistentProperty, OptionObjectsCanBeCreatedFromTheirClass)
{
    QObject owner;
    // newInstance matches arguments by type name, so the Q_ARG type must be exactly the
    // constructor's QObject *, even though the argument is a plain &owner.
    QObject *created = SourceOptions::staticMetaObject.newInstance(Q_ARG(QObject *, &owner));
    ASSERT_NE(created, nullptr);
    auto *options = qobject_cast<SourceOptions *>(created);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->GetOwner(), &owner);
    EXPECT_EQ(options->parent(), &owner);
}

TEST(StringsFiler, FloatsUseTheFilersOwnDecimalSeparator)
{
    // With a null list the filer supplies its own, reached through Strings().
    TJxStringsFiler filer(nullptr, u'.');
    ASSERT_NE(dynamic_cast<TJxHashedStringList *>(filer.Strings()), nullptr);
    filer.WriteFloat(QStringLiteral("W"), 1.5);
    EXPECT_EQ(filer.Strings()->Values(QStringLiteral("W")), QStringLiteral("1.5"));
    EXPECT_EQ(filer.ReadFloat(QStringLiteral("W"), 9), 1.5);
    // Num_Add and Num_Subtract return the new value and also store it: 1.5 + 1.25 = 2.75, then
    // 2.75 - 0.75 = 2, kept as "2" without a decimal part.
    EXPECT_EQ(filer.Num_Add(QStringLiteral("W"), 1.25), 2.75);
    EXPECT_EQ(filer.Num_Subtract(QStringLiteral("W"), 0.75), 2.0);
    EXPECT_EQ(filer.Strings()->Values(QStringLiteral("W")), QStringLiteral("2"));
    filer.Set_Num_Value(QStringLiteral("V"), -0.5);
    EXPECT_EQ(filer.Get_Num_Value(QStringLiteral("V")), -0.5);

    TStringList list;
    list.Add(QStringLiteral("W=1,5"));
    TJxStringsFiler comma(&list, u',');
    EXPECT_EQ(comma.ReadFloat(QStringLiteral("W"), 0), 1.5);
    // Both filers share one list, so only the separator differs. "1,5" is a conversion error for
    // the dot filer, neither cut to 1 nor replaced by the default.
    TJxStringsFiler dot(&list, u'.');
    EXPECT_THROW(dot.ReadFloat(QStringLiteral("W"), 0), EConvertError);
}

TEST(StringsFiler, ZeroAndAbsentValuesReadAsTheDefault)
{
    TStringList list;
    list.SetText(QStringLiteral("W=0\r\nF=0.0\r\nx=abc\r\nN=12\r\nE=\r\n"));
    TJxStringsFiler filer(&list, u'.');
    // A stored zero counts as no value, so W=0 gives the default 5. The same goes for 0.0 and for
    // the empty string in E, while text that isn't a number raises an error even though a default
    // is given.
    EXPECT_EQ(filer.ReadInteger(QStringLiteral("W"), 5), 5);
    EXPECT_EQ(filer.ReadFloat(QStringLiteral("F"), 2.5), 2.5);
    EXPECT_EQ(filer.ReadInteger(QStringLiteral("absent"), 3), 3);
    EXPECT_EQ(filer.ReadInteger(QStringLiteral("N"), 3), 12);
    EXPECT_EQ(filer.ReadString(QStringLiteral("E"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_THROW(filer.ReadInteger(QStringLiteral("x"), 0), EConvertError);
    EXPECT_THROW(filer.ReadFloat(QStringLiteral("x"), 0), EConvertError);
    EXPECT_EQ(filer.Num_Inc(QStringLiteral("N")), 13);
    // Counts from the stored 0 to -1 and writes that back.
    EXPECT_EQ(filer.Num_Dec(QStringLiteral("W")), -1);
    EXPECT_EQ(list.Values(QStringLiteral("W")), QStringLiteral("-1"));
}

TEST(StringsFiler, Booleans)
{
    TStringList list;
    TJxStringsFiler filer(&list, u'.');
    const struct {
        const char *value;
        bool expected;
    } cases[] = {{"yes", true}, {"n", false}, {"1", true}, {"0", false}, {"true", true}, {"False", false}, {"x", false}};
    for (const auto &c : cases) {
        list.SetValue(QStringLiteral("B"), QString::fromLatin1(c.value));
        // The default passed is the opposite of the expected result, so falling back to it would
        // fail the check. That also shows that the unrecognised "x" reads as false and not as the
        // default.
        EXPECT_EQ(filer.ReadBoolean(QStringLiteral("B"), !c.expected), c.expected) << c.value;
    }
    EXPECT_TRUE(filer.ReadBoolean(QStringLiteral("absent"), true));
    EXPECT_FALSE(filer.ReadBoolean(QStringLiteral("absent"), false));
    filer.WriteBoolean(QStringLiteral("B"), true);
    EXPECT_EQ(list.Values(QStringLiteral("B")), QStringLiteral("1"));
    filer.WriteBoolean(QStringLiteral("B"), false);
    EXPECT_EQ(list.Values(QStringLiteral("B")), QStringLiteral("0"));
}

TEST(StringsFiler, PropertyValuesAsText)
{
    RegisterTestColors();
    QObject owner;
    SourceOptions *source = Filled(&owner);
    TStringList list;
    TJxStringsFiler filer(&list, u'.');
    // "Unknown" is no property of the object: it adds no line and raises nothing. The other lines
    // appear in the order of the calls.
    for (const char *name : {"Count", "Caption", "Ratio", "Visible", "Mode", "Parts", "Color", "Unknown"})
        filer.WritePropValue(source, QString::fromLatin1(name));
    EXPECT_EQ(list.ToQStringList(), QStringList({"Count=7", "Caption=Černošice", "Ratio=0.25", "Visible=True",
                                                 "Mode=mdSecond", "Parts=[ptLeft,ptTop]", "Color=clRed"}));

    SourceOptions dest;
    // Identifiers are matched without regard to case, so MDTHIRD is read as mdThird.
    list.SetValue(QStringLiteral("Mode"), QStringLiteral("MDTHIRD"));
    // A leading $ marks a hexadecimal number, so $10 is read as 16.
    list.Add(QStringLiteral("Width=$10"));
    for (const char *name : {"Count", "Caption", "Ratio", "Visible", "Mode", "Parts", "Color", "Width", "Unknown"})
        filer.ReadPropValue(&dest, QString::fromLatin1(name));
    EXPECT_EQ(dest.Count, 7);
    EXPECT_EQ(dest.Caption, QStringLiteral("Černošice"));
    EXPECT_EQ(dest.Ratio, 0.25);
    EXPECT_TRUE(dest.Visible);
    EXPECT_EQ(dest.Mode, SourceOptions::mdThird);
    EXPECT_EQ(dest.Parts, SourceOptions::ptLeft | SourceOptions::ptTop);
    EXPECT_EQ(dest.Color, 0x0000FF);
    EXPECT_EQ(dest.Width, 16);
    // A property with an identifier table still accepts a plain number.
    list.SetValue(QStringLiteral("Color"), QStringLiteral("255"));
    filer.ReadPropValue(&dest, QStringLiteral("Color"));
    EXPECT_EQ(dest.Color, 255);

    // Unlike an absent line, a line whose text can't be converted raises an error.
    list.SetValue(QStringLiteral("Mode"), QStringLiteral("mdNone"));
    EXPECT_THROW(filer.ReadPropValue(&dest, QStringLiteral("Mode")), EConvertError);
    list.SetValue(QStringLiteral("Visible"), QStringLiteral("maybe"));
    EXPECT_THROW(filer.ReadPropValue(&dest, QStringLiteral("Visible")), EConvertError);
}

TEST(StringsFiler, AbsentLinesZeroNumbersAndKeepTheRest)
{
    QObject owner;
    SourceOptions *object = Filled(&owner);
    TStringList empty;
    TJxStringsFiler filer(&empty, u'.');
    // With no line to read, the numbers Count and Ratio drop from 7 and 0.25 to 0, while the
    // string, enumeration, boolean and flags keep what Filled gave them.
    for (const char *name : {"Count", "Ratio", "Caption", "Mode", "Visible", "Parts"})
        filer.ReadPropValue(object, QString::fromLatin1(name));
    EXPECT_EQ(object->Count, 0);
    EXPECT_EQ(object->Ratio, 0.0);
    EXPECT_EQ(object->Caption, QStringLiteral("Černošice"));
    EXPECT_EQ(object->Mode, SourceOptions::mdSecond);
    EXPECT_TRUE(object->Visible);
    EXPECT_EQ(object->Parts, SourceOptions::ptLeft | SourceOptions::ptTop);
}

#include "jxClassesPersistentTest.moc"
