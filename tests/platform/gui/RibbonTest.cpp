// The ribbon (tabs, groups, buttons that never take the focus, popups that
// stay open for marked actions) and the alert windows.

#include "dxAlertWindow.h"
#include "dxRibbon.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// One window serves the whole test, and the tab checks run in order: each starts from the tabs
// that the previous one left visible.
TEST(Ribbon, TabsGroupsAndButtons)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *ribbon = new TdxRibbon(&window);
    auto *edit = new QLineEdit(&window);
    layout->addWidget(ribbon);
    layout->addWidget(edit);
    TdxRibbonTab *file = ribbon->AddTab(QStringLiteral("Soubor"));
    TdxRibbonTab *offer = ribbon->AddTab(QStringLiteral("Nabídka"));
    TdxRibbonTab *view = ribbon->AddTab(QStringLiteral("Zobrazení"));
    QAction open(QStringLiteral("Otevřít"), &window);
    int opened = 0;
    QObject::connect(&open, &QAction::triggered, [&] { ++opened; });
    TdxBarButton *button = file->AddGroup(QStringLiteral("Soubor"))->AddLargeButton(&open);
    QAction preview(QStringLiteral("Náhled"), &window);
    preview.setCheckable(true);
    TdxBarButton *toggle = offer->AddGroup(QStringLiteral("Položky"))->AddLargeButton(&preview);
    toggle->SetCaption(QStringLiteral("Zobrazení výkazu výměr"));
    // Qt reports a focus widget only in an active window, so the window is shown and activated
    // before the edit gets the focus that the click must not take.
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QApplication::processEvents();

    // No tab was chosen yet; the first one added is active by itself.
    EXPECT_EQ(ribbon->ActiveTab(), file);
    offer->SetVisible(false);
    EXPECT_EQ(ribbon->VisibleTabCaptions(), QStringList({QStringLiteral("Soubor"), QStringLiteral("Zobrazení")}));
    view->SetActive();
    EXPECT_TRUE(view->Active());
    // Hiding the active tab has to move the activity to a visible one. With offer hidden already,
    // file is the only candidate.
    view->SetVisible(false);
    EXPECT_EQ(ribbon->ActiveTab(), file);

    // a click acts and leaves the focus where it was
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // a caption of its own survives changes of the action
    preview.setText(QStringLiteral("Jiný"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Zobrazení výkazu výměr"));
    // The button follows the enabled state of its action, though a caption set on the button wins
    // over the action's text.
    open.setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
}

TEST(Ribbon, PopupMenuKeepsOpenForMarkedActions)
{
    TdxRibbonPopupMenu menu;
    EXPECT_TRUE(menu.property("JxRibbonGroupPopup").toBool());
    QAction *level = menu.addAction(QStringLiteral("na 1.úroveň"));
    // The mark is a dynamic property on the action; the other action goes without it and closes
    // the menu.
    level->setProperty("KeepMenuOpen", true);
    QAction *close = menu.addAction(QStringLiteral("Sbalit vše"));
    int levels = 0, closes = 0;
    QObject::connect(level, &QAction::triggered, [&] { ++levels; });
    QObject::connect(close, &QAction::triggered, [&] { ++closes; });
    // popup() returns at once, unlike exec(), so the test can go on and click.
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    // The click goes to the menu at the middle of the action's rectangle. Calling trigger() would
    // bypass the mouse handling that decides whether the menu closes.
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(level).center());
    EXPECT_EQ(levels, 1);
    EXPECT_TRUE(menu.isVisible());
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(close).center());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(menu.isVisible());
}

TEST(AlertWindow, ShowClickCloseAndDisplayTime)
{
    TdxAlertWindowManager manager;
    manager.SetDisplayTime(100);
    // The spies are connected before Show, since AlertShown is expected by the time Show returns.
    QSignalSpy shown(&manager, &TdxAlertWindowManager::AlertShown);
    QSignalSpy closed(&manager, &TdxAlertWindowManager::AlertClosed);
    QSignalSpy clicked(&manager, &TdxAlertWindowManager::AlertClicked);
    TdxAlertWindow *alert = manager.Show(QStringLiteral("Aktualizace bdSotex 1.2.0.0"),
                                         QStringLiteral("Stažení aktualizace se nezdařilo."), 1);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_GE(alert->width(), 360);
    EXPECT_EQ(alert->Tag(), 1);
    // A right click must neither close the alert nor count as a click: the count below is 1 after
    // both clicks.
    QTest::mouseClick(alert, Qt::RightButton, Qt::NoModifier, QPoint(100, 40));
    EXPECT_TRUE(alert->isVisible());
    QTest::mouseClick(alert, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
    EXPECT_EQ(clicked.count(), 1);
    // wait() counts only signals that arrive after it starts, so the alert has to close from the
    // event loop and not inside the click. From here on only the manager is used, not the alert
    // pointer.
    EXPECT_TRUE(closed.wait(2000));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(manager.Alerts().empty());
}
