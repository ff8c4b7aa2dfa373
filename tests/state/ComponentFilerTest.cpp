// The component filer on the real banded view, with the program's class
// repository.

#include "StateTestUtil.h"

#include "GuiGraphics.h"
#include "jxClassesPersistent.h"

#include <gtest/gtest.h>

using namespace statetest;

namespace {

// Saves a banded view to sectioned text, often edits that text, restores it onto a view and
// compares the result. In the text Component1 is the root, its $Childs line lists the numbers of
// the column sections, and a collection property holds the number of its Collection section. P
// carries the repository and the filer, and since each test gets its own fixture object, options
// or handlers set on the filer do not reach the next test. The last test leaves P aside and runs a
// filer without a repository on a small class of its own.
class ComponentFiler : public ::testing::Test {
protected:
    void SetUp() override { EnsureRegistrations(); }

    // The view with columns A, B, C and two bands, laid out.
    TcxGridDBBandedTableView *LaidOutView(QObject *AOwner)
    {
        // Each column gets its own width (111, 122, 133), so a section applied to the wrong column
        // shows up. A stays in band 0 while B and C move to band 1.
        TcxGridDBBandedTableView *view = MakeView(AOwner, {"A", "B", "C"}, 2);
        view->Bands()->Items(0)->SetCaption(QStringLiteral("Položky"));
        view->Bands()->Items(1)->SetCaption(QStringLiteral("Ceny"));
        view->Bands()->Items(1)->SetWidth(240);
        Column(view, "A")->SetWidth(111);
        Column(view, "A")->SetCaption(QStringLiteral("Sloupec A"));
        Column(view, "B")->SetWidth(122);
        Column(view, "B")->SetVisible(false);
        Column(view, "B")->Position()->SetBandIndex(1);
        Column(view, "C")->SetWidth(133);
        Column(view, "C")->SetCaption(QStringLiteral("Sloupec C"));
        Column(view, "C")->Position()->SetBandIndex(1);
        view->OptionsView()->SetFooter(true);
        return view;
    }

    TProgramFiler P;
};

// The Config paths of the view that name a value (object paths and
// "Columns" write nothing).
QStringList ViewValuePaths(TJxClassRepository &ARepository)
{
    TStringList config;
    ARepository.GetConfigProperties(QStringLiteral("TcxGridDBBandedTableView"), config);
    QStringList paths;
    for (int i = 0; i < config.Count(); ++i) {
        const QString path = config[i];
        // The dot decides: "OptionsView.Footer" names a value inside an object and is kept, while
        // a path without a dot is skipped. "Bands" is the exception, because it writes the number
        // of its collection section.
        if (path == QLatin1String("Columns") || (!path.contains(u'.') && path != QLatin1String("Bands")))
            continue;
        paths.append(path);
    }
    return paths;
}

} // namespace

TEST_F(ComponentFiler, BandedViewSectionsAndOrder)
{
    QObject frame;
    TcxGridDBBandedTableView *view = LaidOutView(&frame);
    const QByteArray text = P.Save(view);

    // Collections follow all the components, even though the root already refers to them.
    EXPECT_EQ(SectionNames(text), (QStringList{"Component1", "Component2", "Component3", "Component4", "Collection1"}));
    const QStringList root = SectionLines(text, "Component1");
    ASSERT_GE(root.size(), 3);
    EXPECT_EQ(root.mid(0, 3), (QStringList{"$ClassName=TcxGridDBBandedTableView", "$Name=grdView", "$Childs=2,3,4"}));
    // The first three lines are the $ header. The remaining keys must match the Config paths in
    // number and in order, not just as a set.
    EXPECT_EQ(Keys(root.mid(3)), ViewValuePaths(P.Repository));
    // The 1 points to section Collection1, not to a count of bands; the count of 2 stands in that
    // section.
    EXPECT_TRUE(root.contains("Bands=1"));
    EXPECT_TRUE(root.contains("OptionsView.Footer=True"));
    // Sections follow the column order: 2 is A, 3 is B, 4 is C.
    EXPECT_EQ(SectionLines(text, "Component3").mid(0, 2),
              (QStringList{"$ClassName=TcxGridDBBandedColumn", "$Name=grdViewB"}));
    const QStringList bands = SectionLines(text, "Collection1");
    ASSERT_FALSE(bands.isEmpty());
    EXPECT_EQ(bands.first(), "Count=2");
    // Items are numbered from 0, so Item1 is the second band.
    EXPECT_TRUE(bands.contains("Item1.Caption=Ceny"));
    EXPECT_TRUE(bands.contains("Item1.Width=240"));

    // Restoring onto C, A, B gives A, B, C with the saved layout.
    QObject other;
    // The target differs in column order and has one band instead of two, so the restore has to
    // reorder the columns and add a band.
    TcxGridDBBandedTableView *target = MakeView(&other, {"C", "A", "B"}, 1);
    P.Restore(target, text);
    EXPECT_EQ(ColumnNames(target), (QStringList{"grdViewA", "grdViewB", "grdViewC"}));
    EXPECT_EQ(Column(target, "A")->Width(), 111);
    EXPECT_EQ(Column(target, "B")->Width(), 122);
    EXPECT_EQ(Column(target, "C")->Width(), 133);
    EXPECT_FALSE(Column(target, "B")->Visible());
    EXPECT_EQ(Column(target, "A")->Caption(), "Sloupec A");
    EXPECT_EQ(Column(target, "C")->Caption(), "Sloupec C");
    EXPECT_EQ(Column(target, "A")->Position()->BandIndex(), 0);
    EXPECT_EQ(Column(target, "C")->Position()->BandIndex(), 1);
    // Fatal on a mismatch, because Items(1) below needs the second band.
    ASSERT_EQ(target->Bands()->Count(), 2);
    EXPECT_EQ(target->Bands()->Items(1)->Caption(), "Ceny");
    EXPECT_TRUE(target->OptionsView()->Footer());
}

TEST_F(ComponentFiler, MissingColumnIsCreatedAgain)
{
    QObject frame;
    const QByteArray text = P.Save(LaidOutView(&frame));
    QObject other;
    TcxGridDBBandedTableView *target = MakeView(&other, {"C", "A"}, 1);
    P.Restore(target, text);
    EXPECT_EQ(ColumnNames(target), (QStringList{"grdViewA", "grdViewB", "grdViewC"}));
    ASSERT_NE(Column(target, "B"), nullptr);
    // A created column has to be attached to the target view, not merely exist under the right
    // name.
    EXPECT_EQ(Column(target, "B")->GridView(), target);
    // Nothing in this test sets a field name on the new B, so the value has to come from its
    // section.
    EXPECT_EQ(Column(target, "B")->DataBinding()->FieldName(), "B");
    EXPECT_EQ(Column(target, "B")->Width(), 122);
}

TEST_F(ComponentFiler, EachStoredNameIsOneChild)
{
    // an existing column named in another case, and a new column named by
    // two sections: the column is made once and both sections apply to it
    QObject frame;
    QByteArray text = P.Save(LaidOutView(&frame));
    // Changes the name in the section of column A only. The restore must still match the existing
    // column, which keeps its own spelling in the list checked below.
    text.replace("$Name=grdViewA", "$Name=GRDVIEWA");
    // Section numbers need not be consecutive: 9 and 10 follow 4 directly.
    text.replace("$Childs=2,3,4", "$Childs=2,3,4,9,10");
    text.append("[Component9]\r\n$ClassName=TcxGridDBBandedColumn\r\n$Name=grdViewX\r\nWidth=77\r\n\r\n"
                "[Component10]\r\n$ClassName=TcxGridDBBandedColumn\r\n$Name=grdviewx\r\nCaption=Sloupec X\r\n\r\n");
    QObject other;
    TcxGridDBBandedTableView *target = MakeView(&other, {"C", "A", "B"}, 1);
    P.Restore(target, text);
    // Four columns, not five. The new one takes the spelling of Component9, the first of its two
    // sections, and gets Width from that section and Caption from Component10.
    EXPECT_EQ(ColumnNames(target), (QStringList{"grdViewA", "grdViewB", "grdViewC", "grdViewX"}));
    EXPECT_EQ(Column(target, "A")->Width(), 111);
    ASSERT_NE(Column(target, "X"), nullptr);
    EXPECT_EQ(Column(target, "X")->Width(), 77);
    EXPECT_EQ(Column(target, "X")->Caption(), "Sloupec X");
}

TEST_F(ComponentFiler, UnknownClassRaisesAndAfterRestoreRuns)
{
    QObject frame;
    QByteArray text = P.Save(LaidOutView(&frame));
    // Adds a fourth child whose section names a class the filer cannot find.
    text.replace("$Childs=2,3,4", "$Childs=2,3,4,9");
    text.append("[Component9]\r\n$ClassName=TFoo\r\n$Name=grdViewX\r\n\r\n");
    TRecorder recorder;
    P.Filer.AfterRestore = TJxComponentFilerEvent(&recorder, &TRecorder::FilerEvent);
    QObject other;
    TcxGridDBBandedTableView *target = MakeView(&other, {"A", "B", "C"});
    try {
        P.Restore(target, text);
        // Reached only if Restore returns normally; FAIL then leaves the test at once.
        FAIL() << "no exception";
    } catch (const EClassNotFound &e) {
        EXPECT_EQ(e.Message(), "Class TFoo not found");
    }
    // Checked after the catch: the event has to run even though the exception left Restore.
    EXPECT_EQ(recorder.Events, QStringList{"after restore"});
}

TEST_F(ComponentFiler, EmptyStreamAppliesTheDefaults)
{
    QObject frame;
    TcxGridDBBandedTableView *view = MakeView(&frame, {"A"});
    // What the form's code set: the stored defaults win.
    view->OptionsView()->SetNavigator(true);
    view->OptionsView()->SetNavigatorOffset(50);
    view->OptionsSelection()->SetMultiSelect(false);
    view->OptionsBehavior()->SetIncSearch(false);
    Column(view, "A")->SetMinWidth(5);
    // An empty stream is no error; the root still receives its Default lines.
    P.Restore(view, QByteArray());

    // Every Default line that names a property holds.
    TStringList defaults;
    P.Repository.GetDefaultValues(QStringLiteral("TcxGridDBBandedTableView"), defaults);
    int checked = 0;
    for (int i = 0; i < defaults.Count(); ++i) {
        // Names(i) is the part before "=". "OptionsView.Navigator" splits into two steps: the loop
        // follows OptionsView to its object, and the last step is looked up there as a published
        // property.
        const QStringList path = defaults.Names(i).split(u'.');
        QObject *object = view;
        for (int s = 0; s + 1 < path.size(); ++s)
            object = object->property(path[s].toLatin1().constData()).value<QObject *>();
        ASSERT_NE(object, nullptr) << defaults[i].toStdString();
        const QMetaProperty prop = JxFindPublishedProperty(object->metaObject(), path.last().toLatin1().constData());
        ASSERT_TRUE(prop.isValid()) << defaults[i].toStdString();
        // Both sides are compared as text, the form in which the repository holds its defaults.
        EXPECT_EQ(JxGetPropText(object, prop), defaults.ValueFromIndex(i)) << defaults[i].toStdString();
        ++checked;
    }
    // Guards against a loop that passes because the list was empty; 45 is also the count the
    // repository test expects for this class.
    EXPECT_EQ(checked, 45);
    EXPECT_FALSE(view->OptionsView()->Navigator());
    // The columns get nothing without their sections.
    EXPECT_EQ(Column(view, "A")->MinWidth(), 5);
}

TEST_F(ComponentFiler, ConversionErrorNamesTheProperty)
{
    QObject frame;
    QByteArray text = P.Save(LaidOutView(&frame));
    // Only column A has the width 111, so the error must name grdViewA.
    text.replace("Width=111", "Width=abc");
    QObject other;
    TcxGridDBBandedTableView *target = MakeView(&other, {"A", "B", "C"});
    try {
        P.Restore(target, text);
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        // The message puts the component and property in front of the converter's own text,
        // separated by a line break.
        EXPECT_EQ(e.Message(), QStringLiteral("Chyba při konverzi vlastnosti \"grdViewA.Width\". Chybové hlášení: \r\n"
                                              "'abc' is not a valid integer value"));
    }
}

TEST_F(ComponentFiler, StoredLineOutsideConfigIsDropped)
{
    QObject frame;
    QByteArray text = P.Save(LaidOutView(&frame));
    // Both lines go into the root section right after Bands. The view's default for Navigator is
    // off, so True would show if the line were applied.
    text.replace("Bands=1", "Bands=1\r\nOptionsView.Navigator=True\r\nobjectName=hijacked");
    QObject other;
    TcxGridDBBandedTableView *target = MakeView(&other, {"A", "B", "C"});
    P.Restore(target, text);
    EXPECT_FALSE(target->OptionsView()->Navigator());
    EXPECT_EQ(target->objectName(), "grdView");
}

TEST_F(ComponentFiler, ReferencesByNameAndByModulePath)
{
    // Declared before the owners of the views, so the module and its style are destroyed after the
    // views that refer to them.
    TDataModule styles;
    styles.setObjectName(QStringLiteral("dtmStyleTest"));
    TcxStyleRepository repository(&styles);
    TcxStyle *header = repository.CreateStyle(QStringLiteral("cxStyle1_header"));
    // The reference is written as owner name, dot, style name, so the style has to belong to the
    // named module.
    JxSetOwner(header, &styles);

    QObject frame;
    TcxGridDBBandedTableView *view = MakeView(&frame, {"A", "B"});
    view->Styles()->SetHeader(header);
    view->Preview()->SetColumn(Column(view, "B"));
    const QByteArray text = P.Save(view);
    const QStringList root = SectionLines(text, "Component1");
    EXPECT_TRUE(root.contains("Styles.Header=dtmStyleTest.cxStyle1_header"));
    // A column of the saved view itself is written by its bare name, without a module in front.
    EXPECT_TRUE(root.contains("Preview.Column=grdViewB"));

    QObject other;
    TcxGridDBBandedTableView *target = MakeView(&other, {"A", "B"});
    P.Restore(target, text);
    EXPECT_EQ(target->Styles()->Header(), header);
    // The name is resolved within the target, giving its own column B and not the one of the view
    // that was saved.
    EXPECT_EQ(target->Preview()->Column(), Column(target, "B"));

    // A reference that names nothing leaves the property empty.
    QByteArray unknown = text;
    unknown.replace("dtmStyleTest.cxStyle1_header", "dtmNothing.cxStyle1_header");
    // Set again so that the null below shows the restore clearing the property, not one that was
    // never filled.
    target->Styles()->SetHeader(header);
    P.Restore(target, unknown);
    EXPECT_EQ(target->Styles()->Header(), nullptr);
}

TEST_F(ComponentFiler, RegisteredClassOfAnotherKindIsNotMadeAChild)
{
    QObject frame;
    TcxGridDBBandedTableView *view = MakeView(&frame, {"A"});
    QByteArray text = P.Save(view);
    text.replace("$Childs=2", "$Childs=2,7");
    // Unlike TFoo above, this class is known, so nothing is raised; the section is passed over
    // because a view cannot be a column.
    text.append("[Component7]\r\n$ClassName=TcxGridDBBandedTableView\r\n$Name=grdNested\r\n\r\n");
    P.Restore(view, text);
    EXPECT_EQ(ColumnNames(view), QStringList{"grdViewA"});
    EXPECT_EQ(JxFindComponent(view, QStringLiteral("grdNested")), nullptr);
}

namespace {

// A component of the system's own with the kinds the grid does not have.
class TFilerSample : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(QChar Mark READ Mark WRITE SetMark)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
public:
    using QObject::QObject;
    double Ratio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }
    QChar Mark() const { return FMark; }
    void SetMark(QChar v) { FMark = v; }
    QStringList Lines() const { return FLines; }
    void SetLines(const QStringList &v) { FLines = v; }

private:
    // The initial values (0, a null character, an empty list) differ from what the test saves, so
    // a property that was not restored shows in the copy.
    double FRatio = 0;
    QChar FMark;
    QStringList FLines;
};

} // namespace

TEST_F(ComponentFiler, TextFormsOfOwnClassesWithoutConfig)
{
    TJxComponentFiler filer; // no repository: every own published property
    TFilerSample sample;
    sample.setObjectName(QStringLiteral("sample"));
    sample.SetRatio(1.5);
    sample.SetMark(u' ');
    TMemIniFile ini;
    filer.ComponentToMemIniFile(&sample, &ini);
    EXPECT_EQ(ini.ReadString("Component1", "Ratio", "?"), "1.5"); // '.' whatever the program's separator
    // A space is written as its decimal character code, 32; the letter A further down is written
    // in quotes.
    EXPECT_EQ(ini.ReadString("Component1", "Mark", "?"), "#32");
    EXPECT_FALSE(ini.ValueExists("Component1", "Lines")); // an empty list writes nothing here
    EXPECT_FALSE(ini.ValueExists("Component1", "objectName"));

    sample.SetMark(u'A');
    // The second entry contains a line break, to show that entries are not split at line ends.
    sample.SetLines({"a", "b\r\nc"});
    filer.ComponentToMemIniFile(&sample, &ini);
    EXPECT_EQ(ini.ReadString("Component1", "Mark", "?"), "'A'");
    // This is the number of section Strings1, not a count; the count of 2 stands in that section.
    EXPECT_EQ(ini.ReadString("Component1", "Lines", "?"), "1");
    EXPECT_EQ(ini.ReadString("Strings1", "Count", "?"), "2");

    TFilerSample copy;
    filer.ComponentFromIniFile(&copy, &ini);
    EXPECT_EQ(copy.Ratio(), 1.5);
    EXPECT_EQ(copy.Mark(), QChar(u'A'));
    EXPECT_EQ(copy.Lines(), (QStringList{"a", "b\r\nc"}));

    // Same section: the count, then the lines beside it; an empty list writes 0 and clears.
    filer.SetStringsMode(TJxComponentFiler::cfsmSameSection);
    filer.ComponentToMemIniFile(&sample, &ini);
    // Entries are numbered from 0, so Item1 is the second one, with its line break kept.
    EXPECT_EQ(ini.ReadString("Component1", "Lines.Item1", "?"), "b\r\nc");
    sample.SetLines({});
    filer.ComponentToMemIniFile(&sample, &ini);
    EXPECT_EQ(ini.ReadString("Component1", "Lines", "?"), "0");
    filer.ComponentFromIniFile(&copy, &ini);
    // The copy still held two lines from the restore above, so an empty list proves that the
    // stored 0 clears it.
    EXPECT_TRUE(copy.Lines().isEmpty());
}

#include "ComponentFilerTest.moc"
