#pragma once
// The ribbon of the main window: an application button, a row of tabs, and
// under the active tab its groups of buttons (large and small buttons,
// toggles, split buttons with a drop-down menu, submenus, separators), and
// the ribbon's popup menus.
//
// Buttons share their QAction (caption, image, enabling, checked state) and
// never take the focus: a click acts on the control that had it. The
// ribbon's popups declare themselves ("JxRibbonGroupPopup"), so the active
// control stays the one focused before they opened.

#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTabBar;
class TdxRibbon;
class TdxRibbonTab;

// A popup menu of the ribbon. An action with the property "KeepMenuOpen"
// set runs without closing the menu.
// A switch (a checkable item) shows its state as a check box, without its
// image: an image of a checked item would only be framed.
class TdxRibbonPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TdxRibbonPopupMenu(QWidget *AParent = nullptr);
    // A split item: a click runs AAction and closes the menus, its arrow
    // opens AMenu. The item follows the action's caption, image and enabling.
    QAction *AddSplitItem(QAction *AAction, QMenu *AMenu);

protected:
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void initStyleOption(QStyleOptionMenuItem *AOption, const QAction *AAction) const override;
};

// A button of a ribbon group, bound to an action. Its caption may differ
// from the action's (SetCaption).
class TdxBarButton : public QToolButton {
    Q_OBJECT
public:
    enum TKind { bkLarge, bkSmall };
    TdxBarButton(QAction *AAction, TKind AKind, QWidget *AParent = nullptr);
    // A caption of the button's own; empty follows the action.
    void SetCaption(const QString &ACaption);
    QString Caption() const { return FCaption; }

protected:
    void actionEvent(QActionEvent *AEvent) override;

private:
    void Sync();
    QString FCaption;
};

class TdxRibbonGroup : public QWidget {
    Q_OBJECT
public:
    TdxRibbonGroup(const QString &ACaption, QWidget *AParent = nullptr);
    QString Caption() const { return FCaption; }
    TdxBarButton *AddLargeButton(QAction *AAction);
    TdxBarButton *AddSmallButton(QAction *AAction);
    // A large button that runs its action and drops a menu down.
    TdxBarButton *AddSplitButton(QAction *AAction, QMenu *AMenu);
    // A large button that opens a menu.
    QToolButton *AddSubMenu(const QString &ACaption, const QIcon &AIcon, QMenu *AMenu);
    void AddSeparator();
    // Adds a button made elsewhere (a button shared by several groups is one action, one button each).
    void AddWidget(QWidget *AWidget);
    const std::vector<QWidget *> &Items() const { return FItems; }

private:
    void Place(QWidget *AWidget, bool ASmall);
    QString FCaption;
    QHBoxLayout *FLayout;
    QWidget *FSmallColumn = nullptr;
    int FSmallCount = 0;
    std::vector<QWidget *> FItems;
};

class TdxRibbonTab : public QObject {
    Q_OBJECT
public:
    TdxRibbonTab(TdxRibbon *ARibbon, const QString &ACaption);
    QString Caption() const { return FCaption; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool AVisible);
    bool Active() const;
    void SetActive();
    TdxRibbonGroup *AddGroup(const QString &ACaption);
    const std::vector<TdxRibbonGroup *> &Groups() const { return FGroups; }
    QWidget *Page() const { return FPage; }

private:
    friend class TdxRibbon;
    TdxRibbon *FRibbon;
    QString FCaption;
    bool FVisible = true;
    QWidget *FPage;
    std::vector<TdxRibbonGroup *> FGroups;
};

class TdxRibbon : public QWidget {
    Q_OBJECT
public:
    explicit TdxRibbon(QWidget *AParent = nullptr);
    TdxRibbonTab *AddTab(const QString &ACaption);
    int TabCount() const { return int(FTabs.size()); }
    TdxRibbonTab *Tabs(int AIndex) const { return FTabs[size_t(AIndex)]; }
    TdxRibbonTab *ActiveTab() const;
    void SetActiveTab(TdxRibbonTab *ATab);
    // The visible tabs' captions, in order.
    QStringList VisibleTabCaptions() const;
    QToolButton *ApplicationButton() const { return FApplicationButton; }

signals:
    void ActiveTabChanged(TdxRibbonTab *ATab);

private:
    friend class TdxRibbonTab;
    void RebuildTabBar();
    QTabBar *FTabBar;
    QStackedWidget *FPages;
    QToolButton *FApplicationButton;
    std::vector<TdxRibbonTab *> FTabs;
    QPointer<TdxRibbonTab> FActive;
    bool FRebuilding = false;
};

// The ribbon's status bar: one simple panel of text.
class TdxRibbonStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TdxRibbonStatusBar(QWidget *AParent = nullptr);
    QString PanelText() const;
    void SetPanelText(const QString &AText);

private:
    QLabel *FPanel;
};
