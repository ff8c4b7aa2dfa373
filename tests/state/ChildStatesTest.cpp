// What the child states write into the settings and how they read it back.

#include "StateTestUtil.h"

#include "GuiGraphics.h"

#include <gtest/gtest.h>

using namespace statetest;

namespace {

// Runs a test form or data module against a settings store in memory and checks the sections that
// its child states write, and what they restore from them. The usual path is to create the form
// with the store, change it, call SaveState, change it again and restore, so that a value seen at
// the end must come from the store. Sections and SectionValues read the store directly, past the
// states. The store and the filer are members of the fixture and so outlive the forms, which are
// local to the tests and are given pointers to them.
class ChildStates : public ::testing::Test {
protected:
    // Runs before each test, ahead of any form being created.
    void SetUp() override { EnsureRegistrations(); }

    QStringList Sections()
    {
        TStringList list;
        S.File()->ReadSections(list);
        return list.ToQStringList();
    }
    QStringList SectionValues(const QString &ASection)
    {
        TStringList list;
        S.File()->ReadSectionValues(ASection, list);
        return list.ToQStringList();
    }

    TMemoryStorage S;
    TProgramFiler P;
};

} // namespace

TEST_F(ChildStates, MainFormSections)
{
    std::unique_ptr<TTestAdmin> form(JxCreateComponent<TTestAdmin>(&S.Storage, &P.Filer));
    // The key is the path from the form down to the grid, by way of the frame that holds it.
    EXPECT_EQ(form->ModuleState->ChildStates()->Components()->LinkKey(form->grdView), "fraOffer.grdView");
    form->ModuleState->SaveState();

    EXPECT_EQ(Sections(), (QStringList{"TfrmAdmin\\Components", "TfrmAdmin\\Form"}));
    const QStringList components = SectionValues("TfrmAdmin\\Components");
    // Guards the access to components[0] below.
    ASSERT_EQ(components.size(), 1);
    EXPECT_TRUE(components[0].startsWith("fraOffer.grdView=6A7873746731313023")) << components[0].toStdString();

    const QStringList formValues = SectionValues("TfrmAdmin\\Form");
    EXPECT_EQ(Keys(formValues), (QStringList{"FmsVer", "WindowState", "Top", "Left", "Height", "Width", "Color",
                                             "DefaultMonitor"}));
    EXPECT_EQ(formValues[0], "FmsVer=3");
    // FmsVer is the first line and has no "Primary:" before its value, so the check starts at the
    // second. section gives all that follows the first equals sign.
    for (const QString &line : formValues.mid(1))
        EXPECT_TRUE(line.section(u'=', 1).startsWith("Primary:")) << line.toStdString();
    EXPECT_TRUE(formValues.contains("Color=Primary:clBtnFace"));
    EXPECT_TRUE(formValues.contains("WindowState=Primary:wsNormal"));
    EXPECT_TRUE(formValues.contains("DefaultMonitor=Primary:dmActiveForm"));
}

TEST_F(ChildStates, FormStateWithoutOwnSectionErasesTheModuleSection)
{
    std::unique_ptr<TTestAdmin> form(JxCreateComponent<TTestAdmin>(&S.Storage, nullptr));
    // The form state now writes straight into TfrmAdmin and not into a Form section below it.
    form->ModuleState->ChildStates()->Form()->SetNameInSection(false);
    S.File()->WriteString("TfrmAdmin", "Stale", "1");
    form->ModuleState->SaveState();
    // Saving clears the section before writing, so a value that is no longer saved does not
    // linger.
    EXPECT_FALSE(S.File()->ValueExists("TfrmAdmin", "Stale"));
    EXPECT_EQ(S.File()->ReadString("TfrmAdmin", "FmsVer", ""), "3");
}

TEST_F(ChildStates, DataModuleHasNoFormPlacement)
{
    TDataModule module;
    auto *state = new TJxModuleState(&module);
    state->SetStorage(&S.Storage);
    S.File()->WriteString("TDataModule", "Stale", "1");
    state->SaveState();
    // The old value is erased and nothing is written in its place, so the section itself is gone.
    EXPECT_FALSE(S.File()->SectionExists("TDataModule"));
}

TEST_F(ChildStates, PlacementComesBackInEveryMode)
{
    for (auto mode : {TJxCustomChildState::ssmValueList, TJxCustomChildState::ssmSingleString,
                      TJxCustomChildState::ssmBinaryData}) {
        SCOPED_TRACE(int(mode));
        // Starts each mode with an empty store, so it cannot read back what the mode before it
        // wrote.
        S.File()->Clear();
        // Created with plain new, so that the storage mode is set before JxAfterConstruction runs.
        std::unique_ptr<TTestAdmin> form(new TTestAdmin(&S.Storage, nullptr));
        form->ModuleState->ChildStates()->Form()->SetStorageMode(mode);
        JxAfterConstruction(form.get());
        form->SetPlacementBounds(QRect(100, 120, 500, 400));
        form->SetColor(clRed);
        form->ModuleState->SaveState();
        // Bounds and colour are moved away from the saved ones, or the checks would pass without
        // any restoring.
        form->SetPlacementBounds(QRect(10, 10, 200, 100));
        form->SetColor(clBtnFace);
        form->ModuleState->ChildStates()->Form()->RestoreState();
        EXPECT_EQ(form->PlacementBounds(), QRect(100, 120, 500, 400));
        EXPECT_EQ(form->Color(), int(clRed));
        EXPECT_EQ(form->Position(), TForm::poDesigned);
    }
}

TEST_F(ChildStates, FixedBorderKeepsItsSize)
{
    std::unique_ptr<TTestAdmin> form(JxCreateComponent<TTestAdmin>(&S.Storage, nullptr));
    form->SetPlacementBounds(QRect(100, 120, 500, 400));
    form->ModuleState->SaveState();
    // The border changes only after saving, so the store holds the full bounds, 500 by 400.
    form->SetBorderStyle(TForm::bsDialog);
    form->SetPlacementBounds(QRect(10, 10, 200, 100));
    form->ModuleState->ChildStates()->Form()->RestoreState();
    // The position 100, 120 comes from the store, while the size stays at the 200 by 100 the form
    // has now.
    EXPECT_EQ(form->PlacementBounds(), QRect(100, 120, 200, 100));
}

TEST_F(ChildStates, PropertyStateKeepsItsItemsOnly)
{
    std::unique_ptr<TTestAdmin> form(JxCreateComponent<TTestAdmin>(&S.Storage, nullptr));
    TJxPropertyState *props = form->ModuleState->ChildStates()->Properties();
    // An item is a property name, or a dotted path that leads through child components and nested
    // option objects.
    props->SetItems({"Color", "fraOffer.grdView.OptionsView.Footer"});
    form->SetColor(clRed);
    form->grdView->OptionsView()->SetFooter(true);
    form->ModuleState->SaveState();
    // The comparison is with the whole section, so a property outside the items would show up
    // here.
    EXPECT_EQ(SectionValues("TfrmAdmin\\Properties"),
              (QStringList{"Color=clRed", "fraOffer.grdView.OptionsView.Footer=True"}));

    form->SetColor(clBtnFace);
    form->grdView->OptionsView()->SetFooter(false);
    // BorderStyle is no item, so it has to keep this value through the restore, even with a line
    // of that name in the section.
    form->SetBorderStyle(TForm::bsDialog);
    // A line named like an item's beginning is not the item; a line of no item sets nothing.
    S.File()->WriteString("TfrmAdmin\\Properties", "ColorX", "clBlue");
    S.File()->WriteString("TfrmAdmin\\Properties", "BorderStyle", "bsNone");
    props->RestoreState();
    EXPECT_EQ(form->Color(), int(clRed));
    EXPECT_TRUE(form->grdView->OptionsView()->Footer());
    EXPECT_EQ(form->BorderStyle(), TForm::bsDialog);

    // Binary mode holds the same lines in one value.
    props->SetSaveAsBinary(true);
    form->ModuleState->SaveState();
    // The lines are now packed into the single value "$Properties".
    EXPECT_TRUE(S.File()->ValueExists("TfrmAdmin\\Properties", "$Properties"));
    form->SetColor(clBtnFace);
    props->RestoreState();
    EXPECT_EQ(form->Color(), int(clRed));
}

TEST_F(ChildStates, AbsentLayoutStillGetsTheDefaults)
{
    // The store is empty and a filer is given, so there is a link to restore but no layout for it.
    std::unique_ptr<TTestAdmin> form(new TTestAdmin(&S.Storage, &P.Filer));
    // Set before the restore, so that the default has something to undo.
    form->grdView->OptionsView()->SetNavigator(true);
    JxAfterConstruction(form.get());
    // A restore that finds nothing stored still counts as done.
    EXPECT_TRUE(form->ModuleState->StateRestored());
    EXPECT_FALSE(form->grdView->OptionsView()->Navigator());
}

TEST_F(ChildStates, LinksGoWithTheirComponents)
{
    std::unique_ptr<TTestAdmin> form(JxCreateComponent<TTestAdmin>(&S.Storage, &P.Filer));
    TJxComponentFilerLinks *links = form->ModuleState->ChildStates()->Components()->Links();
    // Creating the form with a filer has already made the link for its grid.
    ASSERT_EQ(links->Count(), 1);
    // The display name uses the object name of the filer, so it needs one first.
    P.Filer.setObjectName(QStringLiteral("ComponentFiler"));
    EXPECT_EQ(links->GetLink(0)->DisplayName(), "grdView => ComponentFiler");
    delete form->grdView;
    // Deleting the grid takes its link out of the list, so no link is left pointing to a dead
    // component.
    EXPECT_EQ(links->Count(), 0);
    EXPECT_THROW(links->AddLink(nullptr, form.get()), EPropertyError); // a form is no filer
}
