// The grid view actions: expanding and collapsing groups and details, and
// clearing the column sort, on the banded table view of the focused grid.

#include "jxCxViewActions.h"

#include "cxGrid.h"
#include "cxGridTableView.h"
#include "jxUtils.h"

// Runs menu actions against the view that the target names. SupportsTarget decides from the banded
// view whether an action applies: grouping for the expand family, child levels for the detail
// family, a view alone for clearing the sort. ExecuteOnTarget then fetches the table view afresh
// and does nothing when there is none, so it does not rely on an earlier SupportsTarget call. The
// work itself goes to the view's data controller or its columns.
bool TjxCxExpandAction::SupportsTarget(const TjxCxTarget &ATarget)
{
    const TcxGridDBBandedTableView *view = ATarget.BandedView();
    return view && view->DataController()->GroupingItemCount() > 0;
}

TcxExpandAll::TcxExpandAll(QObject *AOwner) : TjxCxExpandAction(AOwner) { InitializeCaption(); }
void TcxExpandAll::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    if (auto *view = ATarget.TableView()) {
        TJxCursorGuard cursor(crHourGlass);
        view->DataController()->FullExpand();
    }
}

TcxCollapseAll::TcxCollapseAll(QObject *AOwner) : TjxCxExpandAction(AOwner) { InitializeCaption(); }
void TcxCollapseAll::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    if (auto *view = ATarget.TableView()) {
        TJxCursorGuard cursor(crHourGlass);
        view->DataController()->FullCollapse();
    }
}

TcxExpandLevel::TcxExpandLevel(QObject *AOwner) : TjxCxExpandAction(AOwner) { InitializeCaption(); }

QString TcxExpandLevel::GetDefaultCaption() const
{
    return QStringLiteral("na %1.úroveň").arg(FLevel);
}

void TcxExpandLevel::SetLevel(int ALevel)
{
    if (FLevel == ALevel)
        return;
    // Taken while FLevel still holds the old level, since the tests below compare against the old
    // default. Going from 1 to 2, a caption "na 1.úroveň" becomes "na 2.úroveň", while a custom
    // one stays.
    const QString oldCaption = GetDefaultCaption();
    const bool captionFollows = text() == oldCaption || text().isEmpty();
    const bool hintFollows = toolTip() == oldCaption || toolTip().isEmpty() || toolTip() == text();
    FLevel = ALevel;
    if (captionFollows)
        setText(GetDefaultCaption());
    // Copies the current caption rather than the default, so an empty hint beside a custom caption
    // takes the custom text.
    if (hintFollows)
        setToolTip(text());
}

void TcxExpandLevel::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    // Level 0 is the initial value, so the action does nothing until SetLevel gives a positive
    // one.
    if (FLevel <= 0)
        return;
    if (auto *view = ATarget.TableView()) {
        TJxCursorGuard cursor(crHourGlass);
        // collapsed, then every group row of a level below Level opened
        view->DataController()->ExpandToLevel(FLevel);
    }
}

bool TjxCxDetailAction::SupportsTarget(const TjxCxTarget &ATarget)
{
    const TcxGridDBBandedTableView *view = ATarget.BandedView();
    return view && view->Level() && view->Level()->Count() > 0;
}

TcxCollapseDetails::TcxCollapseDetails(QObject *AOwner) : TjxCxDetailAction(AOwner) { InitializeCaption(); }
TcxExpandDetails::TcxExpandDetails(QObject *AOwner) : TjxCxDetailAction(AOwner) { InitializeCaption(); }

TcxClearColumnSort::TcxClearColumnSort(QObject *AOwner) : TjxCustomCxAction(AOwner) { InitializeCaption(); }

bool TcxClearColumnSort::SupportsTarget(const TjxCxTarget &ATarget)
{
    return ATarget.BandedView() != nullptr;
}

void TcxClearColumnSort::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    auto *view = ATarget.TableView();
    if (!view || !JxConfirm(QStringLiteral("Opravdu zrušit třídění všech sloupců?")))
        return;
    // Created after the confirmation, so the guard is not held while the question is open.
    TcxDataControllerUpdateGuard update(view->DataController());
    for (int i = 0; i < view->ColumnCount(); ++i)
        view->Columns(i)->SetSortOrder(Cx::soNone);
}

