// The module state on a form: when it restores and saves, the dispatcher of
// the form's events, and what a failed restore leaves.

#include "StateTestUtil.h"

#include <gtest/gtest.h>

using namespace statetest;

namespace {

// Drives a test form through create, show, close and destroy and checks when its module state
// restores and saves. The form works against the fixture's in-memory storage S and the filer P,
// and the recorder R notes the form's own handlers and the state's events in one list, so their
// order can be compared. JxCreateComponent returns a form whose create event has already run;
// tests that must first adjust the state construct the form themselves and then call
// JxAfterConstruction. The later tests put a faulty layout into S beforehand and look at what
// remains stored.
class ModuleState : public ::testing::Test {
protected:
    void SetUp() override { EnsureRegistrations(); }

    // A layout of the test form's view, as the storage keeps it.
    void StoreLayout(const QByteArray &AText)
    {
        QBuffer buffer;
        // The data has to be set before opening, since QBuffer ignores setData while it is open.
        buffer.setData(AText);
        buffer.open(QIODevice::ReadOnly);
        S.Storage.WriteStream("TfrmAdmin\\Components", "fraOffer.grdView", &buffer);
    }
    QByteArray SavedLayout()
    {
        QObject frame;
        TcxGridDBBandedTableView *view = MakeView(&frame, {"A", "B", "C"});
        // The footer marks this layout: a test can tell from it whether the layout was applied.
        view->OptionsView()->SetFooter(true);
        return P.Save(view);
    }
    // Reads the encoded text past the stream decoding, so a damaged value can be compared too; a
    // missing one gives an empty string.
    QString StoredValue() { return S.File()->ReadString("TfrmAdmin\\Components", "fraOffer.grdView", ""); }

    // The forms keep pointers to these members. A form local to a test body is gone before the
    // fixture is destroyed, so a save during its destruction still finds them.
    TMemoryStorage S;
    TProgramFiler P;
    TRecorder R;
};

} // namespace

TEST_F(ModuleState, RestoresAfterOwnCreateAndSavesBeforeOwnDestroy)
{
    // A plain pointer, because the delete below is the step under test.
    TTestAdmin *form = JxCreateComponent<TTestAdmin>(&S.Storage, &P.Filer, &R);
    EXPECT_EQ(R.Events, (QStringList{"own create", "restore"}));
    R.Events.clear();
    delete form;
    EXPECT_EQ(R.Events, (QStringList{"save", "own destroy"}));
    EXPECT_TRUE(S.File()->SectionExists("TfrmAdmin\\Components"));
}

TEST_F(ModuleState, ShowAndCloseQueryHooks)
{
    std::unique_ptr<TTestAdmin> form(new TTestAdmin(&S.Storage, &P.Filer, &R));
    // Must precede JxAfterConstruction, otherwise the create event would already restore.
    form->ModuleState->SetHookedEvents(TJxModuleState::jxheOnShow | TJxModuleState::jxheOnCloseQuery);
    JxAfterConstruction(form.get());
    EXPECT_EQ(R.Events, QStringList{"own create"});

    form->show();
    form->hide();
    form->show();
    // Only the first show restores, and it does so before the form's own handler; the second show
    // runs that handler alone.
    EXPECT_EQ(R.Events, (QStringList{"own create", "restore", "own show", "own show"}));

    R.Events.clear();
    R.CanClose = false;
    EXPECT_FALSE(form->close());
    // The form's handler is asked first, and its refusal prevents the save.
    EXPECT_EQ(R.Events, QStringList{"own close query"});
    EXPECT_FALSE(S.File()->SectionExists("TfrmAdmin\\Components"));

    R.Events.clear();
    R.CanClose = true;
    EXPECT_TRUE(form->close());
    EXPECT_EQ(R.Events, (QStringList{"own close query", "save"}));

    R.Events.clear();
    form.reset();
    // With close query hooked, destruction does not save a second time.
    EXPECT_EQ(R.Events, QStringList{"own destroy"});
}

TEST_F(ModuleState, LastStateGoneOwnHandlersRunAlone)
{
    std::unique_ptr<TTestAdmin> form(JxCreateComponent<TTestAdmin>(&S.Storage, &P.Filer, &R));
    // While a state exists, the form's event does not point to the recorder directly; deleting the
    // last state puts the original handlers back.
    EXPECT_FALSE(form->ModuleEvents().OnShow == TNotifyEvent(&R, &TRecorder::OnShow));
    delete form->ModuleState;
    EXPECT_TRUE(form->ModuleEvents().OnShow == TNotifyEvent(&R, &TRecorder::OnShow));
    EXPECT_TRUE(form->ModuleEvents().OnCreate == TNotifyEvent(&R, &TRecorder::OnCreate));
    EXPECT_TRUE(form->ModuleEvents().OnDestroy == TNotifyEvent(&R, &TRecorder::OnDestroy));
    R.Events.clear();
    form->show();
    form.reset();
    EXPECT_EQ(R.Events, (QStringList{"own show", "own destroy"}));
}

TEST_F(ModuleState, TwoStatesShareOneDispatcherInTheirOrder)
{
    std::unique_ptr<TTestAdmin> form(new TTestAdmin(&S.Storage, &P.Filer, &R));
    auto *second = new TJxModuleState(form.get());
    second->SetStorage(&S.Storage);
    // A separate section keeps the two states from writing to the same place.
    second->SetSection(QStringLiteral("Second"));
    TRecorder other;
    second->BeforeRestore = TNotifyEvent(&other, &TRecorder::BeforeRestore);
    JxAfterConstruction(form.get());
    // The form's own handler runs once, although two states listen to the event.
    EXPECT_EQ(R.Events, (QStringList{"own create", "restore"}));
    EXPECT_EQ(other.Events, QStringList{"restore"});
    int dispatchers = 0;
    for (QObject *c : JxComponents(form.get()))
        dispatchers += c->objectName() == TJxModuleEventDispatcher::DispatcherName;
    EXPECT_EQ(dispatchers, 1);
    std::vector<QObject *> clients;
    TJxModuleEventDispatcher::Of(form.get(), false)->GetClientList(clients);
    EXPECT_EQ(clients, (std::vector<QObject *>{form->ModuleState, second}));
}

TEST_F(ModuleState, StateOnAFrameFindsItsForm)
{
    std::unique_ptr<TTestAdmin> form(new TTestAdmin(&S.Storage, nullptr));
    auto *state = new TJxModuleState(form->fraOffer);
    JxAfterConstruction(form.get());
    // The state is owned by the frame, yet its module is the form, and the default section takes
    // the form's name.
    EXPECT_EQ(state->Module(), form.get());
    EXPECT_EQ(state->GetSection(), "TfrmAdmin");
}

TEST_F(ModuleState, InactiveStateNeverTouchesTheStorage)
{
    std::unique_ptr<TTestAdmin> form(new TTestAdmin(&S.Storage, &P.Filer));
    form->ModuleState->SetActive(false);
    JxAfterConstruction(form.get());
    form.reset();
    // No section at all may exist after a full create and destroy.
    TStringList sections;
    S.File()->ReadSections(sections);
    EXPECT_EQ(sections.Count(), 0);
}

TEST_F(ModuleState, FailedRestoreNeverSaves)
{
    QByteArray text = SavedLayout();
    text.replace("$Childs=2,3,4", "$Childs=2,3,4,9");
    text.append("[Component9]\r\n$ClassName=TFoo\r\n$Name=grdViewX\r\n\r\n");
    StoreLayout(text);
    const QString stored = StoredValue();

    TExceptionLog log;
    std::unique_ptr<TTestAdmin> form(JxCreateComponent<TTestAdmin>(&S.Storage, &P.Filer));
    ASSERT_TRUE(form);
    // The exception does not escape from the creation of the form; it arrives in the log.
    EXPECT_EQ(TExceptionLog::Messages(), QStringList{"Class TFoo not found"});
    // The failed restore switches the state off, so closing and destroying the form leave the
    // stored layout as it was.
    EXPECT_FALSE(form->ModuleState->Active());
    form->show();
    form->close();
    form.reset();
    EXPECT_EQ(StoredValue(), stored);
    EXPECT_FALSE(S.File()->SectionExists("TfrmAdmin\\Form"));
    EXPECT_EQ(TExceptionLog::Messages().size(), 1);
}

TEST_F(ModuleState, DamagedValueCountsAsMissing)
{
    StoreLayout(SavedLayout());
    const QString good = StoredValue();
    QString badCrc = good;
    // The value is text with two hex digits per byte, so byte 17 starts at character 34.
    const int crc = (9 + 8) * 2; // the container's CRC-32 behind the 9-byte header
    badCrc[crc] = badCrc[crc] == u'0' ? u'1' : u'0';
    QString oversized = good; // a claimed size of 2 GiB, above what a value may decode to
    // Eight characters are four bytes, from character 26 on. FF FF FF 7F with the low byte first
    // is 0x7FFFFFFF, one less than 2 GiB.
    oversized.replace((9 + 4) * 2, 8, QStringLiteral("FFFFFF7F"));
    // The other two cases are text that is not hex and a value short of its last three bytes.
    for (const QString &damaged : {badCrc, QStringLiteral("ZZ00"), good.left(good.size() - 6), oversized}) {
        SCOPED_TRACE(damaged.left(40).toStdString());
        S.File()->WriteString("TfrmAdmin\\Components", "fraOffer.grdView", damaged);
        {
            QBuffer probe;
            probe.open(QIODevice::ReadWrite);
            // Read directly, the value raises; the form below has to carry on as if nothing were
            // stored, without a logged message.
            EXPECT_ANY_THROW(S.Storage.ReadStream("TfrmAdmin\\Components", "fraOffer.grdView", &probe));
        }
        TExceptionLog log;
        std::unique_ptr<TTestAdmin> form(new TTestAdmin(&S.Storage, &P.Filer));
        // Both start opposite to the outcome to be ruled out: Navigator must fall back to its
        // default, and Footer would turn on if the stored layout were applied.
        form->grdView->OptionsView()->SetNavigator(true);
        form->grdView->OptionsView()->SetFooter(false);
        JxAfterConstruction(form.get());
        EXPECT_TRUE(TExceptionLog::Messages().isEmpty());
        EXPECT_TRUE(form->ModuleState->Active());
        EXPECT_FALSE(form->grdView->OptionsView()->Navigator()); // the defaults
        EXPECT_FALSE(form->grdView->OptionsView()->Footer());    // not the damaged layout
        // Unlike after a failed restore, the state is still active here, so destruction replaces
        // the damaged value.
        form.reset();
        EXPECT_TRUE(StoredValue().startsWith("6A7873746731313023"));
        EXPECT_NE(StoredValue(), damaged);
        // The value written instead reads back.
        std::unique_ptr<TTestAdmin> again(JxCreateComponent<TTestAdmin>(&S.Storage, &P.Filer));
        EXPECT_TRUE(TExceptionLog::Messages().isEmpty());
    }
}
