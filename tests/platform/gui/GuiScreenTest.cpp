// The Qt screen service, the form bases and the colour and cursor helpers.

#include "GuiForms.h"
#include "GuiGraphics.h"
#include "GuiScreen.h"
#include "ModalTestUtil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Checks the Qt screen service against live widgets (cursor, active form, message boxes,
// monitors), then how forms treat Escape and how colours and cursors are looked up. The service is
// shared by the whole process, so a test that changes it has to undo that: captions are cleared,
// the cursor returns to crDefault and the Qt service is installed again. A message box blocks its
// caller, so the callback that inspects and answers it is registered before MessageBox is called.
TEST(QtScreenService, InstallingReplacesTheServiceWithTheOneQtService)
{
    // whatever was installed (here the headless service), installing puts
    // the Qt service in its place; a second call installs the same one again
    TScreenService *const qtService = ScreenService();
    SetScreenService(nullptr);
    // The cast gives null both for no service and for one of another type, so either result of the
    // reset passes.
    ASSERT_EQ(dynamic_cast<TQtScreenService *>(ScreenService()), nullptr);
    TQtScreenService *installed = InstallQtScreenService();
    EXPECT_EQ(ScreenService(), installed);
    SetScreenService(nullptr);
    EXPECT_EQ(InstallQtScreenService(), installed);
    EXPECT_EQ(ScreenService(), installed);
    // qtService was read before the first reset, so this holds only if the Qt service was already
    // installed when the test began.
    EXPECT_EQ(ScreenService(), qtService);
}

TEST(QtScreenService, ButtonCaptionsReplaceQtsUntilCleared)
{
    auto *screen = InstallQtScreenService();
    TForm owner;
    owner.show();
    // Opens a Yes/No/Cancel box and returns its captions in that order, so index 1 is No. The
    // Cancel click ends the modal loop; without it MessageBox would not return.
    auto buttonTexts = [&] {
        QStringList texts;
        WhenModalShows<QMessageBox>([&](QMessageBox *box) {
            for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                texts << (box->button(b) ? box->button(b)->text() : QString());
            box->button(QMessageBox::Cancel)->click();
        });
        EXPECT_EQ(screen->MessageBox(&owner, "Zpráva", "Titulek", TMsgBoxButtons::YesNoCancel, 1,
                                     TMsgBoxIcon::Question),
                  TMsgBoxAnswer::Cancel);
        return texts;
    };
    // Qt's own captions vary with style and translation, so they are read here as the reference
    // instead of being written out.
    const QStringList qtOwn = buttonTexts();
    screen->SetButtonCaption(TMsgBoxAnswer::Yes, QStringLiteral("&Ano"));
    screen->SetButtonCaption(TMsgBoxAnswer::Cancel, QStringLiteral("Storno"));
    // Captions are kept per answer: No was not set and still shows Qt's text.
    EXPECT_EQ(buttonTexts(), (QStringList{QStringLiteral("&Ano"), qtOwn[1], QStringLiteral("Storno")}));
    screen->SetButtonCaption(TMsgBoxAnswer::Yes, QString());
    screen->SetButtonCaption(TMsgBoxAnswer::Cancel, QString());
    EXPECT_EQ(buttonTexts(), qtOwn);
}

TEST(QtScreenService, CursorUsesOneOverrideEntry)
{
    TScreenService *screen = ScreenService();
    // The checks below count on a clean start, since an override left by an earlier test would
    // still be there after the reset to crDefault.
    ASSERT_EQ(screen->Cursor(), crDefault);
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    screen->SetCursor(crHourGlass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Changing from one cursor to another must replace the override entry. Pushing a second one
    // would leave the hourglass underneath once crDefault removes the top.
    screen->SetCursor(crIBeam);
    EXPECT_EQ(screen->Cursor(), crIBeam);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::IBeamCursor);
    screen->SetCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // one entry, gone again
    EXPECT_EQ(screen->Cursor(), crDefault);
}

TEST(QtScreenService, ActiveFormAndControl)
{
    TScreenService *screen = ScreenService();
    TForm form;
    auto *edit = new QLineEdit(&form);
    form.show();
    QApplication::setActiveWindow(&form);
    edit->setFocus();
    // Activation and focus changes may arrive as events, so they are processed before the service
    // is asked.
    QApplication::processEvents();
    EXPECT_EQ(screen->ActiveForm(), &form);
    EXPECT_TRUE(screen->ActiveFormHasWindow());
    EXPECT_EQ(screen->ActiveControl(), edit);

    QWidget plain; // an active window that is no form
    plain.show();
    QApplication::setActiveWindow(&plain);
    QApplication::processEvents();
    EXPECT_EQ(screen->ActiveForm(), nullptr);
}

TEST(QtScreenService, MessageBoxButtonsDefaultAndAnswer)
{
    // One call and its expected box. Default is the 1-based position among the buttons: 2 in
    // Yes/No/Cancel means No. Click is the button the callback presses, and Answer is what
    // MessageBox must then return.
    struct TCase {
        TMsgBoxButtons Buttons;
        int Default;
        TMsgBoxIcon Icon;
        QList<QMessageBox::StandardButton> Shown;
        QMessageBox::StandardButton ExpectedDefault;
        QMessageBox::Icon ExpectedIcon;
        QMessageBox::StandardButton Click;
        TMsgBoxAnswer Answer;
    };
    using B = QMessageBox;
    // The second row asks for default 4 in a box with a single button, and the out-of-range
    // position falls back to Ok.
    const TCase cases[] = {
        {TMsgBoxButtons::Ok, 1, TMsgBoxIcon::Information, {B::Ok}, B::Ok, B::Information, B::Ok, TMsgBoxAnswer::Ok},
        {TMsgBoxButtons::Ok, 4, TMsgBoxIcon::None, {B::Ok}, B::Ok, B::NoIcon, B::Ok, TMsgBoxAnswer::Ok},
        {TMsgBoxButtons::OkCancel, 2, TMsgBoxIcon::Warning, {B::Ok, B::Cancel}, B::Cancel, B::Warning, B::Cancel,
         TMsgBoxAnswer::Cancel},
        {TMsgBoxButtons::AbortRetryIgnore, 3, TMsgBoxIcon::Error, {B::Abort, B::Retry, B::Ignore}, B::Ignore,
         B::Critical, B::Retry, TMsgBoxAnswer::Retry},
        {TMsgBoxButtons::YesNoCancel, 2, TMsgBoxIcon::Question, {B::Yes, B::No, B::Cancel}, B::No, B::Question,
         B::Yes, TMsgBoxAnswer::Yes},
        {TMsgBoxButtons::YesNo, 2, TMsgBoxIcon::Question, {B::Yes, B::No}, B::No, B::Question, B::No,
         TMsgBoxAnswer::No},
        {TMsgBoxButtons::RetryCancel, 1, TMsgBoxIcon::Warning, {B::Retry, B::Cancel}, B::Retry, B::Warning,
         B::Abort /* closed otherwise */, TMsgBoxAnswer::None},
    };
    TForm owner;
    // Passed as the parent of the box, which must still come out parented to the top-level form
    // and not to this child.
    auto *inner = new QWidget(&owner);
    owner.show();
    for (const TCase &c : cases) {
        SCOPED_TRACE(int(c.Buttons));
        // Proves that the callback ran; otherwise its checks could be skipped unnoticed.
        bool inspected = false;
        WhenModalShows<QMessageBox>([&](QMessageBox *box) {
            inspected = true;
            EXPECT_EQ(box->windowTitle(), "Titulek");
            EXPECT_EQ(box->text(), "Zpráva");
            EXPECT_EQ(box->parentWidget(), &owner);
            EXPECT_EQ(box->icon(), c.ExpectedIcon);
            QList<QMessageBox::StandardButton> shown;
            for (QAbstractButton *b : box->buttons())
                shown << box->standardButton(b);
            // The order of buttons() depends on the platform's layout, so both lists are sorted
            // and only the set of buttons is compared.
            std::sort(shown.begin(), shown.end());
            QList<QMessageBox::StandardButton> expected = c.Shown;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(box->defaultButton(), box->button(c.ExpectedDefault));
            // The RetryCancel row names Abort, which that box lacks, so button() returns null and
            // done(-1) closes the box with no button pressed; the answer is then None.
            if (QAbstractButton *b = box->button(c.Click))
                b->click();
            else
                box->done(-1);
        });
        EXPECT_EQ(ScreenService()->MessageBox(inner, "Zpráva", "Titulek", c.Buttons, c.Default, c.Icon), c.Answer);
        EXPECT_TRUE(inspected);
    }
}

TEST(QtScreenService, Monitors)
{
    TScreenService *screen = ScreenService();
    ASSERT_GE(screen->MonitorCount(), 1);
    const int primary = screen->PrimaryMonitorIndex();
    EXPECT_GE(primary, 0);
    EXPECT_LT(primary, screen->MonitorCount());
    EXPECT_FALSE(screen->MonitorBounds(primary).isEmpty());
    // Valid indexes end at MonitorCount() - 1, so this one is just past the end and gives a null
    // rectangle.
    EXPECT_TRUE(screen->MonitorBounds(screen->MonitorCount()).isNull());
    EXPECT_GT(screen->PixelsPerInch(), 0);
}

TEST(GuiForms, MainWindowIgnoresEscape)
{
    for (bool closeOnEscape : {true, false}) {
        TForm form(nullptr, Qt::Window);
        form.SetCloseOnEscape(closeOnEscape);
        form.show();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so visibility can be checked at once. The
        // form closes with the option on and stays up with it off.
        QApplication::sendEvent(&form, &esc);
        EXPECT_EQ(form.isVisible(), !closeOnEscape) << closeOnEscape;
    }
    TFrame frame;
    EXPECT_TRUE(frame.inherits("TFrame"));
    EXPECT_FALSE(frame.inherits("TForm"));
}

TEST(GuiGraphics, ColorToQColor)
{
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(clNavy), QColor(0, 0, 128));
    // The lowest byte is red and the third is blue, the reverse of Qt's usual RGB notation:
    // 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    EXPECT_EQ(ColorToQColor(0x00336699), QColor(0x99, 0x66, 0x33));
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
    EXPECT_FALSE(ColorToQColor(clDefault).isValid());
    // System colours are looked up in the application palette's Active group, so the expected
    // value follows the current theme.
    EXPECT_EQ(ColorToQColor(clBtnFace), QGuiApplication::palette().color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(ColorToQColor(clHighlightText), QGuiApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
    // An index with no system colour behind it gives an invalid colour, just as clNone and
    // clDefault do.
    EXPECT_FALSE(ColorToQColor(SystemColor(200)).isValid());
    EXPECT_EQ(clBtnFace, int(0xFF00000F));
}

TEST(GuiGraphics, IdentTablesAndCursorShapes)
{
    // Returns the first name with the value, so table order decides between names that share one;
    // an unknown value gives a null string.
    auto name = [](std::span<const TGuiIdent> table, int value) -> QString {
        for (const TGuiIdent &i : table)
            if (i.Value == value)
                return QString::fromLatin1(i.Name);
        return {};
    };
    EXPECT_EQ(name(ColorIdents(), clDefault), "clDefault");
    EXPECT_EQ(name(ColorIdents(), clSilver), "clSilver"); // clLtGray shares the value, clSilver is written
    EXPECT_EQ(name(ColorIdents(), int(0xFF000018)), "clInfoBk");
    EXPECT_EQ(name(CursorIdents(), -11), "crHourGlass");
    EXPECT_EQ(name(CursorIdents(), crSizeAll), "crSizeAll");
    EXPECT_EQ(CursorIdents().size(), 22u);
    EXPECT_EQ(CursorToQtShape(crHourGlass), Qt::WaitCursor);
    EXPECT_EQ(CursorToQtShape(crHandPoint), Qt::PointingHandCursor);
    // A cursor number with no known shape falls back to the arrow.
    EXPECT_EQ(CursorToQtShape(12345), Qt::ArrowCursor);
}
