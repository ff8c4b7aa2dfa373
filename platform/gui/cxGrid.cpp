// The grid control and its levels: the grid shows its first level's view
// through that view's site.

#include "cxGrid.h"

#include "cxGridSite.h"
#include "cxGridTableView.h"

#include <QFocusEvent>
#include <QVBoxLayout>

TcxGridLevel::TcxGridLevel(QObject *AOwner) : QObject(AOwner) {}

TcxGridLevel::~TcxGridLevel()
{
    // the nested levels, our children, go after this body: they forget us
    for (TcxGridLevel *item : FItems) {
        item->FParent = nullptr;
        item->FControl = nullptr;
    }
    if (FParent) {
        auto &items = FParent->FItems;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    } else if (FControl) {
        auto &levels = FControl->FLevels;
        levels.erase(std::remove(levels.begin(), levels.end(), this), levels.end());
    }
}

TcxCustomGridView *TcxGridLevel::GridView() const
{
    return qobject_cast<TcxCustomGridView *>(FGridView.data());
}

QObject *TcxGridLevel::GridViewObject() const
{
    return FGridView.data();
}

void TcxGridLevel::SetGridViewObject(QObject *AView)
{
    SetGridView(qobject_cast<TcxCustomGridView *>(AView));
}

void TcxGridLevel::SetGridView(TcxCustomGridView *AView)
{
    if (FGridView == AView)
        return;
    if (TcxCustomGridView *old = GridView()) {
        old->FLevel = nullptr;
        old->FControl = nullptr;
    }
    FGridView = AView;
    if (AView) {
        AView->FLevel = this;
        AView->FControl = FControl;
    }
    if (FControl && !FParent)
        FControl->LevelViewChanged(this);
}

TcxGridLevel *TcxGridLevel::Add()
{
    auto *level = new TcxGridLevel(this);
    level->FParent = this;
    level->FControl = FControl;
    FItems.push_back(level);
    return level;
}

TcxGrid::TcxGrid(QWidget *AParent) : QWidget(AParent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
}

TcxGrid::~TcxGrid()
{
    // the site is our child widget; the view outlives it when owned elsewhere.
    // The levels, our children, go after this body, when the grid is no
    // longer one: they forget it now (a nested level reaches it through its
    // parent)
    for (TcxGridLevel *level : FLevels) {
        if (TcxCustomGridView *view = level->GridView())
            view->FControl = nullptr;
        level->FControl = nullptr;
    }
    FLevels.clear();
}

TcxGridLevel *TcxGrid::AddLevel()
{
    auto *level = new TcxGridLevel(this);
    level->FControl = this;
    FLevels.push_back(level);
    return level;
}

TcxCustomGridView *TcxGrid::ActiveView() const
{
    return FLevels.empty() ? nullptr : FLevels.front()->GridView();
}

void TcxGrid::BeginUpdate()
{
    if (auto *view = qobject_cast<TcxCustomGridTableView *>(ActiveView()))
        view->DataController()->BeginUpdate();
}

void TcxGrid::EndUpdate()
{
    if (auto *view = qobject_cast<TcxCustomGridTableView *>(ActiveView()))
        view->DataController()->EndUpdate();
}

void TcxGrid::LevelViewChanged(TcxGridLevel *ALevel)
{
    if (!FLevels.empty() && FLevels.front() == ALevel)
        ShowView(ALevel->GridView());
}

void TcxGrid::ShowView(TcxCustomGridView *AView)
{
    if (FSite) {
        layout()->removeWidget(FSite);
        delete FSite.data();
    }
    if (!AView)
        return;
    AView->FControl = this;
    QWidget *site = nullptr;
    if (auto *table = qobject_cast<TcxCustomGridTableView *>(AView))
        site = new TcxGridSite(table, this);
    else
        site = AView->CreateSite(this);
    if (!site)
        return;
    FSite = site;
    layout()->addWidget(site);
    setFocusProxy(site);
}

void TcxGrid::focusInEvent(QFocusEvent *AEvent)
{
    QWidget::focusInEvent(AEvent);
    if (FSite)
        FSite->setFocus(AEvent->reason());
}
