// The bases of forms and frames: a form's registration for lookups by name
// and its life-cycle events (create, show, close query, close, destroy).

#include "GuiForms.h"

#include "GuiGraphics.h"
#include "RtlApplication.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

namespace {

// A window manager's title font is about this much larger than the font of
// the window's controls (and bold).
constexpr double kTitleFontScale = 1.2;
// The room, in pixels at 96 dpi, of the title bar's icon, its three buttons
// and its margins.
constexpr int kTitleBarRoom = 128;

// A font sized in pixels reports a point size of -1, so its pixel size is converted at 96 dpi: 16
// pixels give 12 points. A font with neither size counts as 9 points, so the result is above zero,
// as setPointSizeF() requires.
double PointSizeOf(const QFont &AFont)
{
    if (AFont.pointSizeF() > 0)
        return AFont.pointSizeF();
    return AFont.pixelSize() > 0 ? AFont.pixelSize() * 72.0 / 96.0 : 9;
}

} // namespace

int WindowTitleWidth(const QWidget *AWindow)
{
    if (AWindow->windowTitle().isEmpty())
        return 0;
    QFont title = AWindow->font();
    title.setBold(true);
    title.setPointSizeF(PointSizeOf(title) * kTitleFontScale);
    const int text = QFontMetrics(title, AWindow).horizontalAdvance(AWindow->windowTitle());
    // The room grows with the window's dpi: at 144 dpi the 128 pixels become 192. Multiplying
    // before dividing keeps the integer result from losing the scale.
    return text + kTitleBarRoom * AWindow->logicalDpiX() / 96;
}

TForm::TForm(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), FColor(clBtnFace), FPixelsPerInch(ScreenService()->PixelsPerInch())
{
    JxRegisterModule(this);
}

TForm::~TForm()
{
    // Both calls run in the destructor's body, while FEvents and the QDialog part still exist.
    JxBeforeDestruction(this);
    JxUnRegisterModule(this);
}

void TForm::SetBorderStyle(TFormBorderStyle AValue)
{
    FBorderStyle = AValue;
}

void TForm::SetColor(int AValue)
{
    FColor = AValue;
    const QColor color = ColorToQColor(AValue);
    QPalette pal = palette();
    // clNone, clDefault and unknown system colours convert to an invalid QColor; the application's
    // window colour then stands in, while FColor keeps the value as given.
    pal.setColor(QPalette::Window, color.isValid() ? color : QGuiApplication::palette().color(QPalette::Window));
    setPalette(pal);
}

void TForm::SetPixelsPerInch(int AValue)
{
    if (AValue > 0)
        FPixelsPerInch = AValue;
}

TForm::TWindowState TForm::WindowState() const
{
    const Qt::WindowStates state = windowState();
    // Tested first because Qt can hold both flags: a maximized form that is then minimized reports
    // wsMinimized.
    if (state & Qt::WindowMinimized)
        return wsMinimized;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState AValue)
{
    // Only the three size states are cleared, so that other bits, such as Qt::WindowActive,
    // survive.
    Qt::WindowStates state = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (AValue == wsMinimized)
        state |= Qt::WindowMinimized;
    else if (AValue == wsMaximized)
        state |= Qt::WindowMaximized;
    setWindowState(state);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    return JxCallHandler(TCloseQueryEvent(FEvents.OnCloseQuery), this, canClose) && canClose;
}

// QDialog leads accept(), reject() and the closing of a visible dialog here. An early return
// leaves the form visible, which is how QDialog's close handling knows to ignore the close.
void TForm::done(int r)
{
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    if (!JxCallHandler(TCloseEvent(FEvents.OnClose), this, action) || action == caNone)
        return;
    // QDialog::done() is skipped here, so the form is not hidden, finished() is not emitted and a
    // running exec() goes on.
    if (action == caMinimize) {
        setResult(r);
        showMinimized();
        return;
    }
    QDialog::done(r);
    // Deletion waits for the event loop, because callers still on the stack may use the form.
    if (action == caFree)
        deleteLater();
}

QRect TForm::PlacementBounds() const
{
    // pos() includes the window frame and size() does not; move() and resize() in
    // SetPlacementBounds take the same pair, so bounds read here can be put back unchanged.
    return QRect(pos(), size());
}

void TForm::SetPlacementBounds(const QRect &ABounds)
{
    move(ABounds.topLeft());
    resize(ABounds.size());
}

bool TForm::PlacementMaximized() const
{
    return WindowState() == wsMaximized;
}

bool TForm::PlacementSizeable() const
{
    return FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
}

QPoint TForm::PlacementClientOrigin() const
{
    return mapToGlobal(QPoint(0, 0));
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    if (!FCloseOnEscape && event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm::FitTitle()
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return false;
    int need = TitleWidth();
    if (const QScreen *s = screen())
        need = std::min(need, s->availableGeometry().width());
    if (width() >= need)
        return false;
    resize(need, height());
    return true;
}

void TForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimized form,
    // and must not fire OnShow again.
    if (event->spontaneous())
        return;
    // Widening comes before centring, so that the centre is worked out from the final width.
    FitTitle();
    bool centred = false;
    if (!FShownOnce) {
        FShownOnce = true;
        QRect area;
        if (FPosition == poScreenCenter || FPosition == poDesktopCenter) {
            TScreenService *screen = ScreenService();
            area = screen->MonitorBounds(screen->PrimaryMonitorIndex());
        } else if (FPosition == poMainFormCenter || FPosition == poOwnerFormCenter) {
            QObject *main = ScreenService()->MainForm();
            if (main && main != this && main->isWidgetType())
                area = static_cast<QWidget *>(main)->frameGeometry();
        }
        // The area stays invalid when no centring applies or no other main form exists; the form
        // then keeps its place.
        if (area.isValid()) {
            QRect frame = frameGeometry();
            frame.moveCenter(area.center());
            move(frame.topLeft());
            centred = true;
        }
    }
    JxCallHandler(TNotifyEvent(FEvents.OnShow), this);
    // a handler that sized the form may have made it narrower than its title
    const int before = width();
    // Half of the added width goes to the left: widening from 400 to 500 moves the form 50 pixels
    // left and keeps its centre.
    if (FitTitle() && centred)
        move(x() - (width() - before) / 2, y());
}

TFrame::TFrame(QWidget *parent) : QWidget(parent) {}

TFrame::~TFrame() = default;
