// The main window's ribbon: the application button, tabs, groups of buttons
// sharing their actions, and the ribbon's popup menus.

#include "dxRibbon.h"

#include <QAction>
#include <QApplication>
#include <QActionEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionMenuItem>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// The mark is a dynamic property set on the ribbon's own popup menus and on each menu handed to
// the functions below, which therefore must not be null.
void MarkAsRibbonPopup(QWidget *AWidget)
{
    AWidget->setProperty("JxRibbonGroupPopup", true);
}

// The group's caption under its buttons, and a line on its right.
class TGroupFrame : public QWidget {
public:
    using QWidget::QWidget;
};

} // namespace

// ---------------------------------------------------------------------------

TdxRibbonPopupMenu::TdxRibbonPopupMenu(QWidget *AParent) : QMenu(AParent)
{
    MarkAsRibbonPopup(this);
}

QAction *TdxRibbonPopupMenu::AddSplitItem(QAction *AAction, QMenu *AMenu)
{
    auto *item = new QAction(this);
    item->setObjectName(AAction->objectName() + QStringLiteral("Split"));
    item->setMenu(AMenu);
    item->setProperty("SplitAction", QVariant::fromValue(static_cast<QObject *>(AAction)));
    MarkAsRibbonPopup(AMenu);
    // Only these four values are copied; a check mark, shortcut or tool tip of the action does not
    // reach the item.
    const auto sync = [item, AAction] {
        item->setText(AAction->text());
        item->setIcon(AAction->icon());
        item->setEnabled(AAction->isEnabled());
        item->setVisible(AAction->isVisible());
    };
    sync();
    // changed reports later changes only, hence the direct call before it. With the item as
    // context the connection ends when the item is deleted, so the lambda never uses a dead item.
    connect(AAction, &QAction::changed, item, sync);
    addAction(item);
    return item;
}

void TdxRibbonPopupMenu::initStyleOption(QStyleOptionMenuItem *AOption, const QAction *AAction) const
{
    QMenu::initStyleOption(AOption, AAction);
    // Without the icon its place is free for the check mark. Only the drawing option is changed,
    // so ribbon buttons sharing the action keep the icon.
    if (AAction && AAction->isCheckable())
        AOption->icon = QIcon();
}

// Handles two kinds of item itself and leaves the rest to QMenu, whose handler would close the
// menu after a trigger and would not run an item that has a submenu.
void TdxRibbonPopupMenu::mouseReleaseEvent(QMouseEvent *AEvent)
{
    QAction *action = actionAt(AEvent->position().toPoint());
    if (action && action->isEnabled() && action->property("KeepMenuOpen").toBool()) {
        action->trigger(); // the menu stays open
        return;
    }
    if (action && action->isEnabled() && AEvent->button() == Qt::LeftButton) {
        // A submenu inside a menu takes two rounds of the loop below. The limit of 16 ends it even
        // if a popup refuses to close.
        if (auto *split = qobject_cast<QAction *>(action->property("SplitAction").value<QObject *>())) {
            // the item itself runs its action; the menus close first, so the
            // action finds the control that had the focus
            for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i)
                QApplication::activePopupWidget()->close();
            // The test is made on the real action and after the closing, since handlers that run
            // while the menus close may have disabled it.
            if (split->isEnabled())
                split->trigger();
            return;
        }
    }
    QMenu::mouseReleaseEvent(AEvent);
}

// ---------------------------------------------------------------------------

TdxBarButton::TdxBarButton(QAction *AAction, TKind AKind, QWidget *AParent) : QToolButton(AParent)
{
    // A click must leave the focus where it was, so that the action works on the control the user
    // was in.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    // This also adds the action to the button, which is what brings its changes to actionEvent.
    setDefaultAction(AAction);
    if (AKind == bkLarge) {
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setIconSize(QSize(32, 32));
        setMinimumWidth(56);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setIconSize(QSize(16, 16));
    }
    setObjectName(QStringLiteral("btn") + AAction->objectName());
    // Sync may show the button, so the parent has to be given in the constructor; a widget without
    // one would appear as a window of its own. FCaption is still empty here, so only the
    // visibility is set.
    Sync();
}

// A caption that is not empty replaces the action's text on this button alone; other buttons and
// menus of the action keep theirs.
void TdxBarButton::SetCaption(const QString &ACaption)
{
    FCaption = ACaption;
    Sync();
}

void TdxBarButton::actionEvent(QActionEvent *AEvent)
{
    // The base class comes first because it copies the action's text to the button again; Sync
    // then puts the button's own caption back.
    QToolButton::actionEvent(AEvent);
    if (AEvent->type() == QEvent::ActionChanged)
        Sync();
}

void TdxBarButton::Sync()
{
    if (!FCaption.isEmpty())
        setText(FCaption);
    // a hidden action hides its button
    if (QAction *a = defaultAction())
        setVisible(a->isVisible());
}

// ---------------------------------------------------------------------------

TdxRibbonGroup::TdxRibbonGroup(const QString &ACaption, QWidget *AParent) : QWidget(AParent), FCaption(ACaption)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(0);
    auto *buttons = new QWidget(this);
    FLayout = new QHBoxLayout(buttons);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(2);
    outer->addWidget(buttons, 1);
    auto *caption = new QLabel(ACaption, this);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QPalette pal = caption->palette();
    // The caption is drawn in the disabled text colour while the label stays enabled, so it looks
    // quieter than the buttons.
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Disabled, QPalette::WindowText));
    caption->setPalette(pal);
    outer->addWidget(caption);
    // The name is the caption without spaces: Quick Print gives grpQuickPrint. The copy is needed
    // because remove changes the string it is called on.
    setObjectName(QStringLiteral("grp") + QString(ACaption).remove(u' '));
}

// Puts the widget to the right of the earlier ones. Five small buttons in a row make columns of
// three and two; small, large, small makes two columns of one with the large button between them.
void TdxRibbonGroup::Place(QWidget *AWidget, bool ASmall)
{
    FItems.push_back(AWidget);
    if (!ASmall) {
        // Ends the current column, so the next small button starts a new one to the right of this
        // widget and the order of the calls is kept.
        FSmallColumn = nullptr;
        FLayout->addWidget(AWidget);
        return;
    }
    // small buttons stack three to a column
    if (!FSmallColumn || FSmallCount >= 3) {
        FSmallColumn = new QWidget(this);
        auto *column = new QVBoxLayout(FSmallColumn);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The stretch stays last and takes the free height, which holds one or two buttons at the
        // top.
        column->addStretch(1);
        FLayout->addWidget(FSmallColumn);
        FSmallCount = 0;
    }
    auto *column = static_cast<QVBoxLayout *>(FSmallColumn->layout());
    // Inserts before the stretch: the first button finds a count of 1 and goes to index 0, the
    // second finds 2 and goes to index 1.
    column->insertWidget(column->count() - 1, AWidget);
    ++FSmallCount;
}

TdxBarButton *TdxRibbonGroup::AddLargeButton(QAction *AAction)
{
    auto *b = new TdxBarButton(AAction, TdxBarButton::bkLarge, this);
    Place(b, false);
    return b;
}

TdxBarButton *TdxRibbonGroup::AddSmallButton(QAction *AAction)
{
    auto *b = new TdxBarButton(AAction, TdxBarButton::bkSmall, this);
    Place(b, true);
    return b;
}

TdxBarButton *TdxRibbonGroup::AddSplitButton(QAction *AAction, QMenu *AMenu)
{
    auto *b = new TdxBarButton(AAction, TdxBarButton::bkLarge, this);
    b->setMenu(AMenu);
    // The button's main part runs the action and its arrow opens the menu. setMenu does not take
    // ownership, so the caller must keep the menu alive.
    b->setPopupMode(QToolButton::MenuButtonPopup);
    MarkAsRibbonPopup(AMenu);
    Place(b, false);
    return b;
}

QToolButton *TdxRibbonGroup::AddSubMenu(const QString &ACaption, const QIcon &AIcon, QMenu *AMenu)
{
    // A plain tool button, since TdxBarButton needs an action. It has the look of a large button,
    // but its text and icon stay as given here, and a press anywhere on it opens the menu.
    auto *b = new QToolButton(this);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    b->setText(ACaption);
    b->setIcon(AIcon);
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setMenu(AMenu);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    MarkAsRibbonPopup(AMenu);
    Place(b, false);
    return b;
}

void TdxRibbonGroup::AddSeparator()
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    // Placed as a large item, so a separator also ends a column of small buttons.
    Place(line, false);
}

void TdxRibbonGroup::AddWidget(QWidget *AWidget)
{
    // The group becomes the owner of the widget and deletes it with itself.
    AWidget->setParent(this);
    Place(AWidget, false);
}

// ---------------------------------------------------------------------------

TdxRibbonTab::TdxRibbonTab(TdxRibbon *ARibbon, const QString &ACaption)
    : QObject(ARibbon), FRibbon(ARibbon), FCaption(ACaption), FPage(new QWidget)
{
    auto *layout = new QHBoxLayout(FPage);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    // The stretch keeps the groups at the left; AddGroup relies on it being the last item.
    layout->addStretch(1);
}

void TdxRibbonTab::SetVisible(bool AVisible)
{
    if (FVisible == AVisible)
        return;
    FVisible = AVisible;
    // The rebuild also picks another active tab if this one was active and is now hidden.
    FRibbon->RebuildTabBar();
}

bool TdxRibbonTab::Active() const
{
    return FRibbon->ActiveTab() == this;
}

void TdxRibbonTab::SetActive()
{
    FRibbon->SetActiveTab(this);
}

TdxRibbonGroup *TdxRibbonTab::AddGroup(const QString &ACaption)
{
    auto *group = new TdxRibbonGroup(ACaption, FPage);
    auto *layout = static_cast<QHBoxLayout *>(FPage->layout());
    // Both inserts go before the stretch, so two groups give group, line, group, line, stretch.
    layout->insertWidget(layout->count() - 1, group);
    auto *line = new QFrame(FPage);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->insertWidget(layout->count() - 1, line);
    FGroups.push_back(group);
    return group;
}

// ---------------------------------------------------------------------------

TdxRibbon::TdxRibbon(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("Ribbon"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    FApplicationButton = new QToolButton(this);
    FApplicationButton->setObjectName(QStringLiteral("ApplicationButton"));
    FApplicationButton->setFocusPolicy(Qt::NoFocus);
    FApplicationButton->setAutoRaise(false);
    top->addWidget(FApplicationButton);
    FTabBar = new QTabBar(this);
    FTabBar->setFocusPolicy(Qt::NoFocus);
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    top->addWidget(FTabBar, 1);
    layout->addLayout(top);
    FPages = new QStackedWidget(this);
    FPages->setMinimumHeight(96);
    FPages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(FPages);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    // Handles a tab chosen by the user. Changes the ribbon makes to the bar itself send the same
    // signal and are skipped through FRebuilding; an index of -1 means the bar is empty.
    connect(FTabBar, &QTabBar::currentChanged, this, [this](int AIndex) {
        if (FRebuilding || AIndex < 0)
            return;
        const QVariant v = FTabBar->tabData(AIndex);
        // The tab data holds the address of the tab as a number. The tabs are children of the
        // ribbon, so it stays valid as long as no tab is deleted on its own.
        auto *tab = reinterpret_cast<TdxRibbonTab *>(v.value<quintptr>());
        SetActiveTab(tab);
    });
}

TdxRibbonTab *TdxRibbon::AddTab(const QString &ACaption)
{
    auto *tab = new TdxRibbonTab(this, ACaption);
    FTabs.push_back(tab);
    // The page must be in the stack before the rebuild, which may make the tab active and show its
    // page. For the first visible tab ActiveTabChanged therefore goes out before AddTab returns.
    FPages->addWidget(tab->FPage);
    RebuildTabBar();
    if (!FActive)
        SetActiveTab(tab);
    return tab;
}

TdxRibbonTab *TdxRibbon::ActiveTab() const
{
    return FActive.data();
}

void TdxRibbon::SetActiveTab(TdxRibbonTab *ATab)
{
    // A hidden tab has no entry in the bar to select, so the request is ignored and the active tab
    // stays.
    if (!ATab || !ATab->Visible())
        return;
    // Only the signal depends on this. The page and the bar are set even for the same tab, because
    // RebuildTabBar calls here to restore the selection in a refilled bar.
    const bool changed = FActive != ATab;
    FActive = ATab;
    FPages->setCurrentWidget(ATab->FPage);
    // setCurrentIndex sends currentChanged, which would call this method again. The flag is down
    // before ActiveTabChanged goes out, so tab changes made by a listener are handled normally.
    FRebuilding = true;
    for (int i = 0; i < FTabBar->count(); ++i)
        if (FTabBar->tabData(i).value<quintptr>() == quintptr(ATab))
            FTabBar->setCurrentIndex(i);
    FRebuilding = false;
    if (changed)
        emit ActiveTabChanged(ATab);
}

void TdxRibbon::RebuildTabBar()
{
    // Removing and adding tabs moves the bar's current index; without the flag each step would
    // activate some tab and send ActiveTabChanged.
    FRebuilding = true;
    while (FTabBar->count() > 0)
        FTabBar->removeTab(0);
    for (TdxRibbonTab *tab : FTabs) {
        if (!tab->Visible())
            continue;
        // The index in the bar differs from the one in FTabs once a tab is hidden: with the second
        // of three hidden, the third has index 1. That is why tabs are matched by their data.
        const int i = FTabBar->addTab(tab->Caption());
        FTabBar->setTabData(i, QVariant::fromValue(quintptr(tab)));
    }
    FRebuilding = false;
    if (!FActive || !FActive->Visible()) {
        // The first visible tab takes over. If there is none, no tab is active and no signal goes
        // out.
        FActive = nullptr;
        for (TdxRibbonTab *tab : FTabs)
            if (tab->Visible()) {
                SetActiveTab(tab);
                return;
            }
    } else {
        // The refilled bar has selected its first tab by itself; this selects the active one
        // again, without a signal as the tab is the same.
        SetActiveTab(FActive);
    }
}

QStringList TdxRibbon::VisibleTabCaptions() const
{
    QStringList captions;
    for (const TdxRibbonTab *tab : FTabs)
        if (tab->Visible())
            captions << tab->Caption();
    return captions;
}

// ---------------------------------------------------------------------------

TdxRibbonStatusBar::TdxRibbonStatusBar(QWidget *AParent) : QStatusBar(AParent), FPanel(new QLabel(this))
{
    FPanel->setObjectName(QStringLiteral("StatusPanel"));
    FPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A widget added this way is covered while the status bar shows a temporary message; PanelText
    // still returns the panel's own text then.
    addWidget(FPanel, 1);
    setSizeGripEnabled(true);
}

QString TdxRibbonStatusBar::PanelText() const
{
    return FPanel->text();
}

void TdxRibbonStatusBar::SetPanelText(const QString &AText)
{
    FPanel->setText(AText);
}
