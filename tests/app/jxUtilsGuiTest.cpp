// The user-interface routines of jxUtils over the screen service: the message
// box mapping, the cursor stack, form creation, owner chain lookups, the
// active control and interface queries; and the colour and cursor tables.

#include "GuiForms.h"
#include "GuiGraphics.h"
#include "jxClassesPersistent.h"
#include "jxClassesThreads.h"
#include "jxGuiStartup.h"
#include "jxUtils.h"

#include <QApplication>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

// ---------------------------------------------------------------------------
// Interfaces of the queries

class IJxTestEditor {
public:
    virtual ~IJxTestEditor() = default;
    virtual QString EditorName() const = 0;
};
// The string identifies the interface in lookups: Qt casts go by it, and the delegating frame
// below compares a queried name with it.
#define IJxTestEditor_iid "bdsotex.test.IJxTestEditor"
Q_DECLARE_INTERFACE(IJxTestEditor, IJxTestEditor_iid)

namespace {

// ---------------------------------------------------------------------------
// A screen whose answers the test sets and whose message boxes it records.

class TRecordingScreen : public TScreenService {
public:
    // One message box as it was asked for, with every argument and the thread that made the call,
    // so that tests can check where a box would have appeared.
    struct TBox {
        QObject *Owner;
        QString Text, Caption;
        TMsgBoxButtons Buttons;
        int DefaultButton;
        TMsgBoxIcon Icon;
        std::thread::id Thread;
    };

    QObject *ActiveControl() const override { return Active.data(); }
    QObject *ActiveForm() const override { return Form; }
    bool ActiveFormHasWindow() const override { return FormHasWindow; }
    // Opens no window and waits for nobody: it notes the request and returns the preset answer at
    // once.
    TMsgBoxAnswer MessageBox(QObject *owner, const QString &text, const QString &caption, TMsgBoxButtons buttons,
                             int defaultButton, TMsgBoxIcon icon) override
    {
        Boxes.push_back({owner, text, caption, buttons, defaultButton, icon, std::this_thread::get_id()});
        return Answer;
    }

    // Turns null by itself when the control is deleted, so the screen does not hand out a dead
    // object after a test deletes the active control.
    QPointer<QObject> Active;
    QObject *Form = nullptr;
    bool FormHasWindow = false;
    TMsgBoxAnswer Answer = TMsgBoxAnswer::None;
    std::vector<TBox> Boxes;
};

// The dialog routine shows message boxes of the screen service. A test runs
// on the Qt screen service of the test main unless it calls UseRecordingScreen.
class JxUtilsGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service and the dialog handler are global. Both are saved before any test changes
        // them, and the handler is then pointed at the routine that goes through the screen
        // service's MessageBox.
        FSavedScreen = ScreenService();
        FSavedHandler = JxMessageDlgHandler;
        JxMessageDlgHandler = &JxMessageBoxDlg;
    }
    void TearDown() override
    {
        JxMessageDlgHandler = FSavedHandler;
        // The recording screen is a member of this fixture and dies with it, so the global pointer
        // must be set back before that.
        SetScreenService(FSavedScreen);
    }
    void UseRecordingScreen() { SetScreenService(&Screen); }

    TRecordingScreen Screen;

private:
    TScreenService *FSavedScreen = nullptr;
    TJxMessageDlgHandler FSavedHandler = nullptr;
};

// ---------------------------------------------------------------------------
// Forms and components

class TfrmTest : public TForm, public IJxTestEditor {
    Q_OBJECT
    Q_INTERFACES(IJxTestEditor)
public:
    using TForm::TForm;
    QString EditorName() const override { return QStringLiteral("form"); }
};

// Records the cursor shown while it is being created; fails when asked to.
class TfrmCreated : public TForm {
    Q_OBJECT
public:
    // Looks at the cursor during construction, the only time when the creating routine is expected
    // to show the hourglass. The count goes up before the exception, so a failed attempt is
    // counted too.
    TfrmCreated()
    {
        CursorWhileCreated = ScreenService()->Cursor();
        ++Created;
        if (Fail)
            throw std::runtime_error("form failed");
    }
    // Static, because a form whose constructor throws leaves no object to ask. The values outlive
    // a test, so a test has to reset them before it relies on them.
    static inline int CursorWhileCreated = 0;
    static inline int Created = 0;
    static inline bool Fail = false;
};

class TdtmTest : public TDataModule {
    Q_OBJECT
public:
    using TDataModule::TDataModule;
};

class TfraTest : public TFrame {
    Q_OBJECT
public:
    using TFrame::TFrame;
};

// A control that provides the interface itself.
class TEditorControl : public QLineEdit, public IJxTestEditor {
    Q_OBJECT
    Q_INTERFACES(IJxTestEditor)
public:
    using QLineEdit::QLineEdit;
    QString EditorName() const override { return QStringLiteral("control"); }
};

// A frame that answers interface queries through another object (here: the
// one it is told to hand out).
class TfraDelegating : public TFrame, public IJxInterfaceQuery {
    Q_OBJECT
    Q_INTERFACES(IJxInterfaceQuery)
public:
    using TFrame::TFrame;
    // Answers for this one interface and only while a delegate is set. The result is the address
    // of the interface part itself, since the receiver gets a bare pointer and can only cast it
    // back to the interface type.
    void *QueryInterface(const char *iid) override
    {
        return Delegate && qstrcmp(iid, IJxTestEditor_iid) == 0 ? static_cast<IJxTestEditor *>(Delegate) : nullptr;
    }
    // Not owned. The test keeps the object alive for as long as the frame is queried.
    IJxTestEditor *Delegate = nullptr;
};

// A plain object outside any owner chain, so a query can reach it only through a frame that hands
// it out.
class TOwnEditor : public QObject, public IJxTestEditor {
    Q_OBJECT
    Q_INTERFACES(IJxTestEditor)
public:
    QString EditorName() const override { return QStringLiteral("delegate"); }
};

// The ribbon's popup for collapsed groups, declared by its class.
class TRibbonGroupsPopup : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("JxRibbonGroupPopup", "1")
public:
    using QWidget::QWidget;
};

// A colour and a cursor property written by their identifiers.
class TColoured : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Color MEMBER Color)
    Q_PROPERTY(int Cursor MEMBER Cursor)
    Q_CLASSINFO("JxIdents:Color", "TColor")
    Q_CLASSINFO("JxIdents:Cursor", "TCursor")
public:
    // The class infos above name, for each property, the table of identifiers its numbers are
    // written with. Both start at values that have identifiers of their own.
    int Color = clDefault;
    int Cursor = crDefault;
};

// A worker that asks one question.
class TAskingThread : public TJxBaseThread {
public:
    // The thread writes Answer and runs a method of this class, so it has to be finished before
    // the members go away.
    ~TAskingThread() override
    {
        Terminate();
        WaitFor();
    }
    // Empty until the question has been answered, which keeps "no answer yet" apart from a No.
    std::optional<bool> Answer;

protected:
    // Runs on the worker, which stays in JxConfirm until the answer is there.
    void ExecuteThread() override { Answer = JxConfirm(QStringLiteral("Zapsat změny?")); }
};

} // namespace

// ---------------------------------------------------------------------------

TEST_F(JxUtilsGui, MessageBoxMapping)
{
    UseRecordingScreen();
    // The first three fields go into JxMessageDlg, the other three are what the screen service
    // must be asked for.
    struct TCase {
        TMsgDlgButtons Buttons;
        int DefaultButton;
        TMsgDlgType DlgType;
        TMsgBoxButtons Shown;
        int ShownDefault;
        TMsgBoxIcon Icon;
    };
    using L = TMsgBoxButtons;
    using I = TMsgBoxIcon;
    // The default button counts from 1. For a known set of buttons a positive number is passed on
    // as it is, even 4 with two buttons, and 0 becomes 1. Any other set falls back to a single OK
    // with default 1, whatever was asked: {mbNo} with 5 gives OK and 1.
    const TCase cases[] = {
        {{mbOK}, 0, mtWarning, L::Ok, 1, I::Warning},
        {{mbOK, mbCancel}, 1, mtError, L::OkCancel, 1, I::Error},
        {{mbAbort, mbRetry, mbIgnore}, 3, mtInformation, L::AbortRetryIgnore, 3, I::Information},
        {{mbYes, mbNo, mbCancel}, 2, mtConfirmation, L::YesNoCancel, 2, I::Question},
        {{mbYes, mbNo}, 2, mtConfirmation, L::YesNo, 2, I::Question}, // No is the default
        {{mbYes, mbNo}, 0, mtConfirmation, L::YesNo, 1, I::Question},
        {{mbYes, mbNo}, 1, mtConfirmation, L::YesNo, 1, I::Question},
        {{mbRetry, mbCancel}, 4, mtCustom, L::RetryCancel, 4, I::None},
        {{mbYes, mbOK}, 0, mtWarning, L::Ok, 1, I::Warning}, // any other set: one OK
        {{}, 0, mtInformation, L::Ok, 1, I::Information},
        {{mbOK, mbCancel, mbIgnore}, 0, mtError, L::Ok, 1, I::Error},
        {{mbNo}, 5, mtCustom, L::Ok, 1, I::None},
        {{mbCancel}, -1, mtConfirmation, L::Ok, 1, I::Question},
    };
    for (const TCase &c : cases) {
        // Names the failing row of the table, since all cases share the same checks.
        SCOPED_TRACE(testing::Message() << "buttons " << c.Buttons.Bits() << " default " << c.DefaultButton);
        Screen.Boxes.clear();
        JxMessageDlg(QStringLiteral("Zpráva"), c.DlgType, c.Buttons, c.DefaultButton);
        ASSERT_EQ(Screen.Boxes.size(), 1u);
        const TRecordingScreen::TBox &box = Screen.Boxes[0];
        EXPECT_EQ(box.Buttons, c.Shown);
        EXPECT_EQ(box.DefaultButton, c.ShownDefault);
        EXPECT_EQ(box.Icon, c.Icon);
        EXPECT_EQ(box.Text, "Zpráva");
        EXPECT_EQ(box.Caption, TScreenService::ApplicationTitle());
    }
}

TEST_F(JxUtilsGui, MessageBoxAnswersAndOwner)
{
    UseRecordingScreen();
    const std::pair<TMsgBoxAnswer, int> answers[] = {
        {TMsgBoxAnswer::None, mrNone}, {TMsgBoxAnswer::Ok, mrOk},         {TMsgBoxAnswer::Cancel, mrCancel},
        {TMsgBoxAnswer::Abort, mrAbort}, {TMsgBoxAnswer::Retry, mrRetry}, {TMsgBoxAnswer::Ignore, mrIgnore},
        {TMsgBoxAnswer::Yes, mrYes},   {TMsgBoxAnswer::No, mrNo},
    };
    for (const auto &[answer, result] : answers) {
        Screen.Answer = answer;
        // The result depends on the answer alone, so answers such as Abort are translated too,
        // although this question does not offer such a button.
        EXPECT_EQ(JxAskYesNoCancel(QStringLiteral("?")), result);
    }

    const QString savedTitle = TScreenService::ApplicationTitle();
    TScreenService::SetApplicationTitle(QStringLiteral("Aktualizace bdSotex"));
    QObject form;
    Screen.Form = &form;
    Screen.Boxes.clear();
    JxShowInfo(QStringLiteral("a")); // the form has no window yet: the application owns the box
    Screen.FormHasWindow = true;
    JxShowInfo(QStringLiteral("b"));
    // The title belongs to the whole program. It is restored before the assertion, which would
    // otherwise leave the test with the changed title still set.
    TScreenService::SetApplicationTitle(savedTitle);
    ASSERT_EQ(Screen.Boxes.size(), 2u);
    EXPECT_EQ(Screen.Boxes[0].Owner, nullptr);
    EXPECT_EQ(Screen.Boxes[1].Owner, &form);
    EXPECT_EQ(Screen.Boxes[1].Caption, "Aktualizace bdSotex");
}

TEST_F(JxUtilsGui, ConfirmFromWorkerIsAnsweredOnMainThread)
{
    UseRecordingScreen();
    Screen.Answer = TMsgBoxAnswer::Yes;
    auto worker = TJxBaseThread::Create<TAskingThread>(false);
    // The box has to be shown on this thread while it waits here, so WaitFor must serve the
    // worker's request. A wait that merely blocked would leave both threads stuck until the time
    // limit.
    ASSERT_TRUE(worker->WaitFor(120000));
    EXPECT_EQ(worker->Answer, std::optional<bool>(true));
    ASSERT_EQ(Screen.Boxes.size(), 1u);
    // The recorded thread is the one running the test, not the worker that asked.
    EXPECT_EQ(Screen.Boxes[0].Thread, std::this_thread::get_id());
    EXPECT_EQ(Screen.Boxes[0].Text, QStringLiteral("Zapsat změny?"));
    EXPECT_EQ(Screen.Boxes[0].Buttons, TMsgBoxButtons::YesNo);
}

TEST_F(JxUtilsGui, CursorPushesAndPopsNest)
{
    UseRecordingScreen();
    Screen.SetCursor(crIBeam);
    EXPECT_EQ(PopCursor(), crIBeam); // no push: nothing changes
    EXPECT_EQ(Screen.Cursor(), crIBeam);

    PushCursor(crHourGlass);
    EXPECT_EQ(Screen.Cursor(), crHourGlass);
    PushCursor(crSQLWait);
    EXPECT_EQ(Screen.Cursor(), crSQLWait);
    // The result is the cursor now shown again, not the one taken off: after pushing the hourglass
    // and the SQL cursor, the first pop gives the hourglass.
    EXPECT_EQ(PopCursor(), crHourGlass);
    EXPECT_EQ(Screen.Cursor(), crHourGlass);
    EXPECT_EQ(PopCursor(), crIBeam);
    EXPECT_EQ(Screen.Cursor(), crIBeam);
    // One pop more than there were pushes: the stack is empty and the cursor stays.
    EXPECT_EQ(PopCursor(), crIBeam);
    EXPECT_EQ(Screen.Cursor(), crIBeam);

    try {
        // Left through an exception, so it is the guard's destructor that has to bring the old
        // cursor back.
        TJxCursorGuard hourglass;
        EXPECT_EQ(Screen.Cursor(), crHourGlass);
        throw std::runtime_error("x");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(Screen.Cursor(), crIBeam);
    Screen.SetCursor(crDefault);
}

// Form creation through the Qt service: its real cursor.
TEST_F(JxUtilsGui, CreateFormUnderHourglass)
{
    TfrmCreated::Created = 0;
    TfrmCreated::Fail = false;
    TfrmCreated *frm = nullptr;
    ASSERT_EQ(ScreenService()->Cursor(), crDefault);
    EXPECT_TRUE(JxCreateForm(frm));
    ASSERT_NE(frm, nullptr);
    // The form is created without an owner, so the test has to delete it. The plain pointer stays
    // usable for the checks below.
    std::unique_ptr<TfrmCreated> owned(frm);
    EXPECT_EQ(TfrmCreated::CursorWhileCreated, crHourGlass);
    EXPECT_EQ(ScreenService()->Cursor(), crDefault);
    // Qt stacks override cursors. A null pointer shows that the stack is empty again, not merely
    // that the right shape is on top.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(JxGetOwner(frm), nullptr);
    EXPECT_EQ(GetOwnerModule(frm), nullptr);

    // A pointer that is already set counts as success and is left alone, so the constructor does
    // not run a second time.
    EXPECT_TRUE(JxCreateForm(frm)); // already there: nothing created
    EXPECT_EQ(TfrmCreated::Created, 1);

    TfrmCreated::Fail = true;
    TfrmCreated *failed = nullptr;
    // The exception reaches the caller, the pointer stays null and the cursor is restored all the
    // same.
    EXPECT_THROW(JxCreateForm(failed), std::runtime_error);
    TfrmCreated::Fail = false;
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(ScreenService()->Cursor(), crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(JxUtilsGui, OwnerModuleFrameAndPath)
{
    TfrmTest frmMain;
    frmMain.setObjectName("frmMain");
    auto *fraOffer = new TfraTest(&frmMain);
    fraOffer->setObjectName("fraOffer");
    auto *panel = new QWidget(fraOffer); // unnamed: left out of paths
    auto *grdView = new QObject(panel);
    grdView->setObjectName("grdView");
    // The view's parent is the panel but its owner is the frame. Owner and parent are separate
    // relations here, and the lookups below follow the owner first.
    JxSetOwner(grdView, fraOffer);
    auto *edit = new QLineEdit(panel);
    edit->setObjectName("edtPrice");

    EXPECT_EQ(GetOwnerModule(&frmMain), nullptr);
    // Frames do not count as modules, so the search goes on past fraOffer to the form.
    EXPECT_EQ(GetOwnerModule(edit), &frmMain);
    EXPECT_EQ(GetOwnerModule(grdView), &frmMain);
    EXPECT_EQ(GetComponentPath(grdView), "frmMain.fraOffer.grdView");
    EXPECT_EQ(GetComponentPath(edit), "frmMain.fraOffer.edtPrice");
    EXPECT_EQ(GetComponentPath(&frmMain), "frmMain");

    // A control without owner is looked up through its parents.
    JxSetOwner(edit, nullptr);
    EXPECT_EQ(GetOwnerModule(edit), &frmMain);

    // Frames in frames: the outermost one; a control owned by the form has none.
    auto *fraInner = new TfraTest(fraOffer);
    auto *inInner = new QLineEdit(fraInner);
    // The control sits in fraInner, which sits in fraOffer. The search does not stop at the
    // nearest frame.
    EXPECT_EQ(GetOwnerFrame(inInner), fraOffer);
    EXPECT_EQ(GetOwnerFrame(grdView), fraOffer);
    EXPECT_EQ(GetOwnerFrame(panel), fraOffer);
    // A frame is not its own owner frame: directly on a form it has none.
    EXPECT_EQ(GetOwnerFrame(fraOffer), nullptr);
    EXPECT_EQ(GetOwnerFrame(&frmMain), nullptr);
    EXPECT_EQ(GetOwnerFrame(nullptr), nullptr);

    // Data modules are modules too.
    TdtmTest dtm;
    dtm.setObjectName("dtmStyle");
    auto *tbl = new QObject(&dtm);
    tbl->setObjectName("tblItems");
    EXPECT_EQ(GetOwnerModule(tbl), &dtm);
    EXPECT_EQ(GetComponentPath(tbl), "dtmStyle.tblItems");
    EXPECT_EQ(GetOwnerModule(nullptr), nullptr);
    EXPECT_EQ(GetComponentPath(nullptr), "");
}

TEST_F(JxUtilsGui, ActiveControlPassesOverRibbonGroupPopup)
{
    UseRecordingScreen();
    TForm form;
    auto *edit = new QLineEdit(&form);
    auto *popup = new TRibbonGroupsPopup(&form);
    auto *inPopup = new QPushButton(popup);
    auto *other = new QWidget(&form);
    other->setProperty("JxRibbonGroupPopup", true); // declared by a property

    Screen.Active = edit;
    // This call matters for those that follow, because an ordinary control is remembered when it
    // is returned, and that memory is the answer while a popup is active.
    EXPECT_EQ(GetActiveControl(), edit);
    Screen.Active = popup;
    EXPECT_EQ(GetActiveControl(), edit);
    Screen.Active = inPopup;
    // The button has no mark of its own. It is recognised by the popup among its parents.
    EXPECT_EQ(GetActiveControl(), edit);
    Screen.Active = other;
    EXPECT_EQ(GetActiveControl(), edit);

    delete edit; // the remembered control is gone
    Screen.Active = popup;
    EXPECT_EQ(GetActiveControl(), nullptr);

    auto *edit2 = new QLineEdit(&form);
    Screen.Active = edit2;
    EXPECT_EQ(GetActiveControl(), edit2);
    Screen.Active = nullptr; // nothing focused: forgotten
    EXPECT_EQ(GetActiveControl(), nullptr);
    // The popup gives no answer of its own, so this shows that the call with nothing focused has
    // emptied the memory.
    Screen.Active = popup;
    EXPECT_EQ(GetActiveControl(), nullptr);
}

// The Qt service's focus, the way the ribbon sees it.
TEST_F(JxUtilsGui, ActiveControlFollowsQtFocus)
{
    TForm form;
    auto *edit = new QLineEdit(&form);
    auto *popup = new TRibbonGroupsPopup(&form);
    popup->setFocusPolicy(Qt::StrongFocus);
    form.show();
    // Qt gives keyboard focus to a widget only within the active window, so the form is shown and
    // activated before setFocus.
    QApplication::setActiveWindow(&form);
    edit->setFocus();
    QApplication::processEvents();
    // A precondition and not the subject: if the platform did not move the focus, the checks on
    // GetActiveControl would say nothing.
    ASSERT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(GetActiveControl(), edit);
    popup->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), popup);
    EXPECT_EQ(GetActiveControl(), edit);
}

TEST_F(JxUtilsGui, InterfaceQueries)
{
    TfrmTest form;
    auto *frame = new TfraDelegating(&form);
    auto *control = new TEditorControl(frame);
    auto *plain = new QLineEdit(frame);
    TOwnEditor delegate;

    IJxTestEditor *intf = nullptr;
    EXPECT_TRUE(JxGetInterface(control, intf));
    EXPECT_EQ(intf->EditorName(), "control");
    // A failed query also sets the pointer to null, so the interface found before it cannot be
    // used by mistake.
    EXPECT_FALSE(JxGetInterface(plain, intf));
    EXPECT_EQ(intf, nullptr);
    EXPECT_FALSE(JxGetInterface(static_cast<QObject *>(nullptr), intf));
    frame->Delegate = &delegate;
    EXPECT_TRUE(JxGetInterface(frame, intf)); // through the frame's query
    EXPECT_EQ(intf->EditorName(), "delegate");

    // First pass: the owners' own interfaces win over the frame's query.
    EXPECT_TRUE(GetOwnerInterface(control, intf));
    // The control's own interface is not considered, as the search begins with its owner. The
    // frame is nearer and would answer "delegate", but the form provides the interface itself.
    EXPECT_EQ(intf->EditorName(), "form");

    // Second pass, with a form that provides nothing itself.
    TForm bare;
    auto *frame2 = new TfraDelegating(&bare);
    auto *control2 = new TEditorControl(frame2);
    frame2->Delegate = control2; // hands back what the control itself provides: does not count
    // Without this rule a control would find itself through the frame that merely passes it on.
    EXPECT_FALSE(GetOwnerInterface(control2, intf));
    EXPECT_EQ(intf, nullptr);
    frame2->Delegate = &delegate;
    EXPECT_TRUE(GetOwnerInterface(control2, intf));
    EXPECT_EQ(intf->EditorName(), "delegate");

    // A control without owner starts at its parent.
    auto *loose = new QLineEdit(&form);
    // With the owner gone, the form can be reached only through the parent.
    JxSetOwner(loose, nullptr);
    EXPECT_TRUE(GetOwnerInterface(loose, intf));
    EXPECT_EQ(intf->EditorName(), "form");
}

TEST_F(JxUtilsGui, ExtractFileExtNoDot)
{
    // Only a dot in the last part of the path counts, so "dir.x/noext" has no extension. The last
    // dot decides, giving "gz" for "a.tar.gz", and a name that is all extension, ".ini", gives
    // "ini".
    const std::pair<const char *, const char *> cases[] = {
        {"dir.x/noext", ""},   {"nabidka.bdk", "bdk"},       {"a.tar.gz", "gz"},
        {"/home/u/a.b.bdk", "bdk"}, {"noext", ""},           {"name.", ""},
        {".ini", "ini"},       {"", ""},                     {"dir.x/", ""},
    };
    for (const auto &[name, ext] : cases)
        EXPECT_EQ(ExtractFileExtNoDot(QString::fromUtf8(name)), QString::fromUtf8(ext)) << name;
}

TEST_F(JxUtilsGui, ExtractNamedValue)
{
    TStringList list;
    list.SetText(QStringLiteral("a=1\r\nWidth=120\r\nb=2\r\nWidth=5\r\n"));
    // Takes the value out of the list along with its line, and only the first match: "Width=5"
    // stays and would be the next one found.
    EXPECT_EQ(ExtractNamedValue(list, QStringLiteral("Width")), "120");
    EXPECT_EQ(list.Text(), "a=1\r\nb=2\r\nWidth=5\r\n");
    // A missing name gives an empty string and leaves the list as it was, so the count is still 3.
    EXPECT_EQ(ExtractNamedValue(list, QStringLiteral("missing")), "");
    EXPECT_EQ(list.Count(), 3);
}

TEST(GuiStartup, ColourAndCursorIdentifiers)
{
    RegisterGuiIdentTables();
    RegisterGuiIdentTables(); // again: nothing changes
    TColoured object;
    const QMetaProperty prop = object.metaObject()->property(object.metaObject()->indexOfProperty("Color"));
    EXPECT_EQ(JxGetPropText(&object, prop), "clDefault");
    JxSetPropText(&object, prop, QStringLiteral("clBtnFace"));
    // The identifier is stored as its number. The value does not fit a positive int, hence the
    // cast, which gives the same bits as a negative one.
    EXPECT_EQ(object.Color, int(0xFF00000F));
    EXPECT_EQ(JxGetPropText(&object, prop), "clBtnFace");
    object.Color = 0x123456;
    // A colour without an identifier is written as a plain decimal number, here 1193046.
    EXPECT_EQ(JxGetPropText(&object, prop), QString::number(0x123456));
    const QMetaProperty cursor = object.metaObject()->property(object.metaObject()->indexOfProperty("Cursor"));
    JxSetPropText(&object, cursor, QStringLiteral("crHourGlass"));
    EXPECT_EQ(object.Cursor, -11);
    EXPECT_EQ(JxGetPropText(&object, cursor), "crHourGlass");
}

#include "jxUtilsGuiTest.moc"
