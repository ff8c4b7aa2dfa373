// The print preview window: the report's pages on the preview's printer, a
// tool bar of Czech commands, the page counter and the zoom.

#include "cxPrintPreview.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Zooming in multiplies by this step and zooming out divides by it, so one of each cancels out:
// 100 % becomes 125 %, and 125 % times 0.8 is 100 % again, unless a limit cut one of the two.
constexpr double kZoomStep = 1.25;
// Zoom() clamps to these two limits and UpdateState() greys the zoom commands at them. The fit
// commands do not go through Zoom(), so the preview itself decides how far they go.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;

// The tool bar's pictures: the platform's own, as its print dialogs show them.
QIcon PreviewIcon(const char *AName)
{
    const QString prefix = QStringLiteral(":/qt-project.org/dialogs/qprintpreviewdialog/images/") +
                           QString::fromLatin1(AName);
    QIcon icon;
    // Both files go into one icon, which then picks the picture nearest to the size asked for; the
    // 24 pixel tool bar below takes the first.
    icon.addFile(prefix + QStringLiteral("-24.png"), QSize(24, 24));
    icon.addFile(prefix + QStringLiteral("-32.png"), QSize(32, 32));
    return icon;
}

} // namespace

// The action pointers have no value until the body fills them, so UpdateState(), which touches
// most of them, may run only after they are created. That is why the connections and the first
// call of UpdateState() stand at the end. The widgets and actions get the dialog as their parent
// and are deleted with it.
TdxPrintPreviewDialog::TdxPrintPreviewDialog(QPrinter *APrinter, QWidget *AParent)
    : QDialog(AParent), FPreview(new QPrintPreviewWidget(APrinter, this)), FToolBar(new QToolBar(this)),
      FPageLabel(new QLabel(this)), FZoomLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("dxPrintPreview"));
    setWindowTitle(QStringLiteral("Náhled tisku"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    FPreview->setObjectName(QStringLiteral("Preview"));
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setIconSize(QSize(24, 24));
    FToolBar->setFloatable(false);
    FToolBar->setMovable(false);
    FPageLabel->setObjectName(QStringLiteral("lblPage"));
    FZoomLabel->setObjectName(QStringLiteral("lblZoom"));
    for (QLabel *label : {FPageLabel, FZoomLabel})
        label->setContentsMargins(8, 0, 8, 0);

    // Takes the member by reference and fills it, so the creation, name, tool tip and shortcut of
    // a command stay in one place.
    const auto command = [this](QAction *&AAction, const char *AName, const QString &AText, const char *AIcon,
                                const QKeySequence &AShortcut = QKeySequence()) {
        AAction = new QAction(PreviewIcon(AIcon), AText, this);
        AAction->setObjectName(QString::fromLatin1(AName));
        AAction->setToolTip(AText);
        if (!AShortcut.isEmpty()) {
            AAction->setShortcut(AShortcut);
            AAction->setShortcutContext(Qt::WindowShortcut);
        }
        // The action belongs to the dialog as well as to the tool bar, so its shortcut does not
        // depend on the bar being visible.
        addAction(AAction);
    };
    command(actPrint, "actPrint", QStringLiteral("Tisk"), "printer", QKeySequence(Qt::CTRL | Qt::Key_P));
    command(actFirstPage, "actFirstPage", QStringLiteral("První strana"), "go-first",
            QKeySequence(Qt::CTRL | Qt::Key_Home));
    command(actPreviousPage, "actPreviousPage", QStringLiteral("Předchozí strana"), "go-previous",
            QKeySequence(Qt::Key_PageUp));
    command(actNextPage, "actNextPage", QStringLiteral("Další strana"), "go-next", QKeySequence(Qt::Key_PageDown));
    command(actLastPage, "actLastPage", QStringLiteral("Poslední strana"), "go-last",
            QKeySequence(Qt::CTRL | Qt::Key_End));
    command(actZoomOut, "actZoomOut", QStringLiteral("Zmenšit"), "zoom-out", QKeySequence(Qt::CTRL | Qt::Key_Minus));
    command(actZoomIn, "actZoomIn", QStringLiteral("Zvětšit"), "zoom-in", QKeySequence(Qt::CTRL | Qt::Key_Plus));
    command(actFitWidth, "actFitWidth", QStringLiteral("Přizpůsobit šířce"), "zoom-fit-width");
    command(actFitPage, "actFitPage", QStringLiteral("Celá strana"), "zoom-fit-page");
    // Closing has no picture and no shortcut of its own; QDialog already answers Escape with
    // reject(), the slot this action is connected to as well.
    actClose = new QAction(QStringLiteral("Zavřít"), this);
    actClose->setObjectName(QStringLiteral("actClose"));
    actClose->setToolTip(actClose->text());

    FToolBar->addAction(actPrint);
    FToolBar->addSeparator();
    FToolBar->addAction(actFirstPage);
    FToolBar->addAction(actPreviousPage);
    FToolBar->addWidget(FPageLabel);
    FToolBar->addAction(actNextPage);
    FToolBar->addAction(actLastPage);
    FToolBar->addSeparator();
    FToolBar->addAction(actZoomOut);
    FToolBar->addWidget(FZoomLabel);
    FToolBar->addAction(actZoomIn);
    FToolBar->addAction(actFitWidth);
    FToolBar->addAction(actFitPage);
    FToolBar->addSeparator();
    FToolBar->addAction(actClose);
    // the two commands the user looks for first carry their words
    for (QAction *a : {actPrint, actClose})
        if (auto *button = qobject_cast<QToolButton *>(FToolBar->widgetForAction(a))) {
            button->setToolButtonStyle(a == actClose ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
            // The name without its "act" gives the button's: actPrint becomes btnPrint.
            button->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));
        }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FToolBar);
    // The stretch of 1 gives the preview all the height the tool bar leaves over.
    layout->addWidget(FPreview, 1);

    connect(FPreview, &QPrintPreviewWidget::paintRequested, this, &TdxPrintPreviewDialog::paintRequested);
    connect(FPreview, &QPrintPreviewWidget::previewChanged, this, &TdxPrintPreviewDialog::UpdateState);
    connect(actPrint, &QAction::triggered, this, &TdxPrintPreviewDialog::printRequested);
    connect(actFirstPage, &QAction::triggered, this, [this] { ShowPage(1); });
    // The neighbouring page may lie outside the report; ShowPage() clamps it, so 0 becomes 1.
    connect(actPreviousPage, &QAction::triggered, this, [this] { ShowPage(CurrentPage() - 1); });
    connect(actNextPage, &QAction::triggered, this, [this] { ShowPage(CurrentPage() + 1); });
    connect(actLastPage, &QAction::triggered, this, [this] { ShowPage(PageCount()); });
    connect(actZoomIn, &QAction::triggered, this, [this] { Zoom(kZoomStep); });
    connect(actZoomOut, &QAction::triggered, this, [this] { Zoom(1 / kZoomStep); });
    connect(actFitWidth, &QAction::triggered, this, [this] {
        FPreview->fitToWidth();
        // The fit has changed the factor without passing through Zoom(), so the percentage and the
        // zoom commands are refreshed here.
        UpdateState();
    });
    connect(actFitPage, &QAction::triggered, this, [this] {
        FPreview->fitInView();
        UpdateState();
    });
    connect(actClose, &QAction::triggered, this, &QDialog::reject);

    // the pages at the width of the window, the window most of the screen
    FPreview->fitToWidth();
    const QScreen *screen = AParent ? AParent->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    // A screen of 1920 x 1080 gives a window of 1440 x 972. The minimum of 640 x 480 wins even
    // where the screen is smaller than that.
    resize(std::max(640, available.width() * 3 / 4), std::max(480, available.height() * 9 / 10));
    UpdateState();
}

TdxPrintPreviewDialog::~TdxPrintPreviewDialog() = default;

int TdxPrintPreviewDialog::PageCount() const
{
    return FPreview->pageCount();
}

int TdxPrintPreviewDialog::CurrentPage() const
{
    return FPreview->currentPage();
}

QString TdxPrintPreviewDialog::PageText() const
{
    const int count = PageCount();
    // The test for pages comes first because std::clamp needs an upper bound no lower than its
    // lower one; with no pages the range would be 1 to 0.
    return count > 0 ? QStringLiteral("Strana %1 z %2").arg(std::clamp(CurrentPage(), 1, count)).arg(count)
                     : QStringLiteral("Strana 0 z 0");
}

QString TdxPrintPreviewDialog::ZoomText() const
{
    // A factor of 1.25 reads "125 %". The second percent sign has no digit after it, so arg()
    // leaves it in the text.
    return QStringLiteral("%1 %").arg(QLocale().toString(std::lround(FPreview->zoomFactor() * 100)));
}

void TdxPrintPreviewDialog::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    // a fitted page follows the window once the view has its new size
    QTimer::singleShot(0, this, &TdxPrintPreviewDialog::UpdateState);
}

void TdxPrintPreviewDialog::ShowPage(int APage)
{
    const int count = PageCount();
    if (count <= 0)
        return;
    // A number past either end lands on the first or the last page, which lets the callers pass
    // the current page plus or minus one unchecked.
    FPreview->setCurrentPage(std::clamp(APage, 1, count));
    UpdateState();
}

void TdxPrintPreviewDialog::Zoom(double AFactor)
{
    // From 7.0 a step in would give 8.75 and is cut to 8.0.
    const double zoom = std::clamp(FPreview->zoomFactor() * AFactor, kMinZoom, kMaxZoom);
    // Setting a factor ends the fit to width or page, so later changes of the window's size leave
    // this zoom alone.
    FPreview->setZoomFactor(zoom);
    UpdateState();
}

void TdxPrintPreviewDialog::UpdateState()
{
    const int count = PageCount();
    const int page = CurrentPage();
    FPageLabel->setText(PageText());
    actFirstPage->setEnabled(count > 0 && page > 1);
    actPreviousPage->setEnabled(count > 0 && page > 1);
    actNextPage->setEnabled(count > 0 && page < count);
    actLastPage->setEnabled(count > 0 && page < count);
    const double zoom = FPreview->zoomFactor();
    // The margin of a thousandth absorbs rounding: a factor of 7.9999 already counts as the upper
    // limit, so the command does not stay enabled with nothing left to do.
    actZoomIn->setEnabled(zoom < kMaxZoom * 0.999);
    actZoomOut->setEnabled(zoom > kMinZoom * 1.001);
    actPrint->setEnabled(count > 0);
    FZoomLabel->setText(ZoomText());
}
