// Alert windows: small corner notices closed after their display time or by
// their close button, and the manager that shows them.

#include "dxAlertWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// Both fonts come from functions because the constructor measures with them and paintEvent draws
// with them. Different fonts in the two places would make the computed height wrong.
QFont CaptionFont()
{
    QFont f(QStringLiteral("Arial"), 10);
    f.setBold(true);
    return f;
}

QFont TextFont()
{
    return QFont(QStringLiteral("Arial"), 9);
}

constexpr int kMargin = 10;

} // namespace

TdxAlertWindow::TdxAlertWindow(TdxAlertWindowManager *AManager, const QString &ACaption, const QString &AText, int ATag)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FManager(AManager),
      FCaption(ACaption), FText(AText), FTag(ATag)
{
    // Closing also deletes the window, a little later from the event loop, so whoever keeps the
    // pointer returned by Show needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("AlertWindow"));
    setWindowTitle(ACaption);
    // the width (360 at least) and the height the texts need
    const int width = std::max(360, AManager->Width());
    const QFontMetrics captionMetrics(CaptionFont()), textMetrics(TextFont());
    const int textWidth = width - 2 * kMargin;
    // The 10000 only gives the text room to wrap downwards; the result has the height the wrapped
    // lines take. A window 360 wide leaves lines of 340.
    const QRect text = textMetrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, AText);
    // With a caption 16 high and a text 30 high this is 10 + 16 + 8 + 30 + 10 = 74. paintEvent
    // repeats these distances, so both must change together.
    const int height = kMargin + captionMetrics.height() + 8 + text.height() + kMargin;
    setFixedSize(width, height);
    FCloseButton = QRect(width - kMargin - 12, kMargin, 12, 12);
    setCursor(Qt::PointingHandCursor);
}

void TdxAlertWindow::CloseAlert()
{
    close();
}

void TdxAlertWindow::mousePressEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return; // a right click does not close the alert
    if (FCloseButton.adjusted(-3, -3, 3, 3).contains(AEvent->position().toPoint())) {
        close();
        return;
    }
    emit FManager->AlertClicked(this);
}

void TdxAlertWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.setFont(CaptionFont());
    const int captionHeight = QFontMetrics(CaptionFont()).height();
    // The caption ends 10 pixels before the close button: in a window 360 wide it is 318 wide and
    // runs from 10 to 328, and the button starts at 338.
    p.drawText(QRect(kMargin, kMargin, width() - 3 * kMargin - 12, captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
               FCaption);
    p.setFont(TextFont());
    p.drawText(QRect(kMargin, kMargin + captionHeight + 8, width() - 2 * kMargin, height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FText);
    // the close button
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawLine(FCloseButton.topLeft(), FCloseButton.bottomRight());
    p.drawLine(FCloseButton.topRight(), FCloseButton.bottomLeft());
}

void TdxAlertWindow::closeEvent(QCloseEvent *AEvent)
{
    // The flag lets AlertClosed go out once per window, even if it is closed again before it is
    // deleted. The window is hidden only after this event, so a listener that calls Alerts still
    // finds it there.
    if (!FClosed) {
        FClosed = true;
        emit FManager->AlertClosed(this);
    }
    AEvent->accept();
}

TdxAlertWindowManager::TdxAlertWindowManager(QObject *AOwner) : QObject(AOwner)
{
    setObjectName(QStringLiteral("AlertWindowManager"));
}

TdxAlertWindowManager::~TdxAlertWindowManager()
{
    // The windows have no parent widget, so nothing else would delete those still open, and their
    // FManager would point to a dead manager.
    for (const QPointer<TdxAlertWindow> &w : FAlerts)
        if (w) {
            disconnect(w, nullptr, this, nullptr);
            delete w.data();
        }
}

TdxAlertWindow *TdxAlertWindowManager::Show(const QString &ACaption, const QString &AText, int ATag)
{
    auto *window = new TdxAlertWindow(this, ACaption, AText, ATag);
    // Entries of deleted windows have become null; dropping them here keeps the list from growing
    // with each alert.
    FAlerts.erase(std::remove_if(FAlerts.begin(), FAlerts.end(), [](const QPointer<TdxAlertWindow> &w) { return !w; }),
                  FAlerts.end());
    FAlerts.emplace_back(window);
    // the bottom right corner of the primary screen's available area
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.right() - window->width() - 8, area.bottom() - window->height() - 8);
    }
    window->show();
    // The window is the timer's context, so an alert closed and deleted early gets no late call. A
    // later SetDisplayTime does not change alerts already shown.
    QTimer::singleShot(FDisplayTime, window, &TdxAlertWindow::CloseAlert);
    emit AlertShown(window);
    return window;
}

std::vector<TdxAlertWindow *> TdxAlertWindowManager::Alerts() const
{
    // A closed window can exist until the event loop deletes it, so a live pointer is not enough
    // and visibility is tested too.
    std::vector<TdxAlertWindow *> result;
    for (const QPointer<TdxAlertWindow> &w : FAlerts)
        if (w && w->isVisible())
            result.push_back(w);
    return result;
}
