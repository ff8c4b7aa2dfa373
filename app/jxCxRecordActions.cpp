// The record actions: inserting a record into the focused grid, deleting the
// marked, selected or focused records with their questions, deleting all.

#include "jxCxRecordActions.h"

#include "cxGridLayoutView.h"
#include "cxGridSite.h"
#include "cxGridTableView.h"
#include "jxCxGridDrawCell.h"
#include "jxUtils.h"
#include "uDADataSource.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

namespace {

// The null test comes first because callers pass source->DataSet() unchecked; a closed table is
// not modifiable either.
bool DataSetModifiable(const TDADataTable *ATable)
{
    return ATable && ATable->Active() && !ATable->ReadOnly();
}

} // namespace

TcxDataInsert::TcxDataInsert(QObject *AOwner) : TjxCustomEditAction(AOwner)
{
    // Called here because a virtual call made in a base constructor would not yet reach this
    // class's GetDefaultCaption.
    InitializeCaption();
}

// The target comes from GetTarget, not from the argument. Both kinds of view need the same: a
// source, an open writable table and the view's Inserting option; with neither kind the action is
// disabled.
void TcxDataInsert::UpdateTarget(QObject *)
{
    const TjxCxTarget target = GetTarget();
    bool enabled = false;
    if (auto *view = target.TableView()) {
        const TDADataSource *source = view->DataController()->DataSource();
        enabled = source && DataSetModifiable(source->DataSet()) && view->OptionsData()->Inserting();
    } else if (auto *layout = target.LayoutView()) {
        const TDADataSource *source = layout->DataSource();
        enabled = source && DataSetModifiable(source->DataSet()) && layout->OptionsData()->Inserting();
    }
    if (enabled && FOnHandlesTarget.Assigned())
        FOnHandlesTarget(this, target.Control, enabled);
    setEnabled(enabled);
}

void TcxDataInsert::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    if (auto *view = ATarget.TableView()) {
        view->DataController()->Insert();
        if (auto *site = view->GridSite())
            site->setFocus();
    }
}

TcxDataEdit::TcxDataEdit(QObject *AOwner) : TjxCustomEditAction(AOwner)
{
    InitializeCaption();
    setEnabled(false);
    setVisible(false);
}

bool TcxDataEdit::HandlesTarget(QObject *)
{
    // no edit-form provider registers in this program
    setVisible(false);
    return false;
}

// --- prompts ---------------------------------------------------------------------------

QString TMultiPromptText::GetText(const QString &ATableName, int ARecordCount, TPromptTextGender &AGender,
                                  bool AConfirm) const
{
    QString text;
    // Czech takes one plural form after 2 to 4 and the genitive after 5 or more. Only the
    // confirming question puts the number before the noun, so with AConfirm 5 gives "položek",
    // without it "položky"; 0 and 1 take the singular.
    if (ARecordCount > 1) {
        if (AConfirm && ARecordCount > 4)
            text = FItemsTextConfirm.isEmpty() ? QStringLiteral("položek") : FItemsTextConfirm;
        else
            text = FItemsText.isEmpty() ? QStringLiteral("položky") : FItemsText;
    } else {
        text = FItemText.isEmpty() ? QStringLiteral("položku") : FItemText;
    }
    AGender = FItemTextGender;
    // The handler runs last and gets text and gender by reference, so its changes reach the
    // caller.
    if (OnGetText.Assigned())
        OnGetText(parent(), ATableName, ARecordCount, AConfirm, text, AGender);
    return text;
}

TjxCustomDataDelete::TjxCustomDataDelete(QObject *AOwner) : TjxCustomEditAction(AOwner) {}

// Also serves TcxDataDeleteAll. A table view is judged by its filtered records, so a filter hiding
// every record disables deletion although the table has rows; a layout view is judged by the table
// itself.
void TjxCustomDataDelete::UpdateTarget(QObject *)
{
    const TjxCxTarget target = GetTarget();
    bool enabled = false;
    if (auto *view = target.TableView()) {
        const TcxGridDataController *dc = view->DataController();
        const TDADataSource *source = dc->DataSource();
        enabled = source && dc->FilteredRecordCount() > 0 && DataSetModifiable(source->DataSet()) &&
                  view->OptionsData()->Deleting();
    } else if (auto *layout = target.LayoutView()) {
        const TDADataSource *source = layout->DataSource();
        enabled = source && source->DataSet() && !source->DataSet()->IsEmpty() &&
                  DataSetModifiable(source->DataSet()) && layout->OptionsData()->Deleting();
    }
    if (enabled && FOnHandlesTarget.Assigned())
        FOnHandlesTarget(this, target.Control, enabled);
    setEnabled(enabled);
}

// Takes the first key field the table knows and stops there, even when its origin names no table.
// With keys "ID;LINE" and "ORDERS.ID" as the origin of ID the result is "ORDERS"; an origin
// without a dot, or starting with one, gives an empty string.
QString TjxCustomDataDelete::GetDeleteTableName(TcxGridDataController *AController)
{
    if (!AController || !AController->DataSet())
        return QString();
    const TDADataTable *table = AController->DataSet();
    for (const QString &name : AController->KeyFieldNames().split(u';', Qt::SkipEmptyParts)) {
        const TDAField *f = table->FindField(name.trimmed());
        if (!f)
            continue;
        // the field's origin ("TABLE.field") names its table
        const QString origin = f->Expression().isEmpty() ? f->Description() : f->Expression();
        const int dot = origin.indexOf(u'.');
        return dot > 0 ? origin.left(dot) : QString();
    }
    return QString();
}

QString TjxCustomDataDelete::GetPromptText(const QString &ATableName, TjxDataDeleteSelectionType ASelection,
                                           const TMultiPromptText *APromptText, int ARecordCount)
{
    TPromptTextGender gender = ptggFeminine;
    const QString item = APromptText ? APromptText->GetText(ATableName, ARecordCount, gender, false)
                                     : (ARecordCount > 1 ? QStringLiteral("položky") : QStringLiteral("položku"));
    // The slots follow the order of TPromptTextGender, but ChooseByGender takes the feminine word
    // first, hence the order 2, 0, 1, 3 in the call below.
    struct TWords {
        const char16_t *One[4]; // masculine animate, masculine inanimate, feminine, neuter
        const char16_t *More[4];
    };
    static const TWords marked{{u"označeného", u"označený", u"označenou", u"označené"},
                               {u"označené", u"označené", u"označené", u"označená"}};
    static const TWords selected{{u"vybraného", u"vybraný", u"vybranou", u"vybrané"},
                                 {u"vybrané", u"vybrané", u"vybrané", u"vybraná"}};
    static const TWords all{{u"vybraného", u"vybraný", u"vybranou", u"vybrané"},
                            {u"všechny", u"všechny", u"všechny", u"všechna"}};
    // ddstFocused has no words of its own and shares those of ddstSelected.
    const TWords &words = ASelection == ddstMarked ? marked : (ASelection == ddstAll ? all : selected);
    const auto &forms = ARecordCount > 1 ? words.More : words.One;
    QString adjective;
    ChooseByGender(gender, QString::fromUtf16(forms[2]), QString::fromUtf16(forms[0]), QString::fromUtf16(forms[1]),
                   QString::fromUtf16(forms[3]), adjective);
    // Three marked records with the default noun give "Opravdu chcete odstranit označené položky?
    // (3)"; one gives "označenou položku" and no number.
    if (ARecordCount > 1)
        return QStringLiteral("Opravdu chcete odstranit %1 %2? (%3)").arg(adjective, item).arg(ARecordCount);
    return QStringLiteral("Opravdu chcete odstranit %1 %2?").arg(adjective, item);
}

TcxDataDelete::TcxDataDelete(QObject *AOwner) : TjxCustomDataDelete(AOwner), FPromptText(new TPromptText(this))
{
    FPromptText->setObjectName(QStringLiteral("PromptText"));
    InitializeCaption();
}

// Returns true when the caller may delete. A no to the first question skips the second. Several
// records are asked about even with PromptBefore off; a single one passes without a question when
// PromptConfirm is off too.
bool TcxDataDelete::ConfirmDelete(QObject *, TcxGridDataController *AController, const std::vector<int> &ARecordList,
                                  TjxDataDeleteSelectionType ASelection)
{
    const int count = int(ARecordList.size());
    QString prompt = GetPromptText(GetDeleteTableName(AController), ASelection, FPromptText, count);
    // The handler may reword the first question, or set handled to take over the request: the
    // answer is then false and the caller deletes nothing.
    if (BeforeDataDelete.Assigned()) {
        bool handled = false;
        BeforeDataDelete(this, AController, ASelection, ARecordList, prompt, handled);
        if (handled)
            return false;
    }
    bool confirmed = true;
    if (FPromptBefore || count > 1)
        confirmed = JxConfirm(prompt);
    if (confirmed && FPromptConfirm && (count > 1 || FPromptConfirmOneItem)) {
        TPromptTextGender gender = ptggFeminine;
        const QString item = FPromptText->GetText(GetDeleteTableName(AController), count, gender, true);
        // The verb agrees with the number: 3 gives "Budou odstraněny 3 položky.", 5 gives "Bude
        // odstraněno 5 položek.". The placeholders are numbered because the count precedes the
        // noun in the sentence but follows it in the argument list.
        if (count <= 1)
            confirmed = JxConfirm(QStringLiteral("Přejete si opravdu provést tuto akci?"));
        else if (count <= 4)
            confirmed = JxConfirmFmt(u"Budou odstraněny %1:d %0:s.\r\nPřejete si opravdu provést tuto akci?",
                                     {Value(item), Value(count)});
        else
            confirmed = JxConfirmFmt(u"Bude odstraněno %1:d %0:s.\r\nPřejete si opravdu provést tuto akci?",
                                     {Value(item), Value(count)});
    }
    return confirmed;
}

// Picks the records by precedence: marks, then two or more selected rows, then the focused row.
// Each branch asks first and ends the method, so refusing to delete the marked records does not
// fall back to the selection.
void TcxDataDelete::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    QObject *control = ATarget.Control;
    TcxCustomGridTableView *view = ATarget.TableView();
    if (!view)
        return;
    TcxGridDataController *dc = view->DataController();
    // the marked records, hidden ones included
    std::vector<int> marked;
    TcxGridColumn *mark = TcxDrawCell::ViewMarkColumn(view);
    // Marks count only while their column is shown; otherwise the selection decides.
    if (mark && mark->Visible()) {
        const int item = view->IndexOfColumn(mark);
        for (int r = 0; r < dc->RecordCount(); ++r) {
            const Value v = dc->GetValue(r, item);
            // A null or a value of another kind is no mark.
            if (v.kind() == Value::Kind::Bool && v.RawInt() != 0)
                marked.push_back(r);
        }
    }
    if (!marked.empty()) {
        if (!ConfirmDelete(control, dc, marked, ddstMarked))
            return;
        TJxCursorGuard cursor(crHourGlass);
        // every marked record is deleted, hidden ones too: no mark outlives its record
        if (TcxDrawCell *drawCell = TcxDrawCell::GetViewDrawCell(view))
            drawCell->UnmarkAll(true);
        DeleteRecordList(dc, marked);
        return;
    }
    // the selected rows (a group row gives the records under it)
    std::vector<int> records = dc->SelectedRecordIndexes();
    // Rows are counted, not records: one selected group row stands for the records under it yet
    // still leads here, where the focused row replaces the selection.
    if (dc->SelectedRowCount() < 2) {
        const TcxRowInfo focused = dc->GetRowInfo(dc->FocusedRowIndex());
        // A new row is let through even with a negative index, so that the code below can cancel
        // it; otherwise a negative index means there is no record to delete.
        if (focused.IsGroup || (focused.RecordIndex < 0 && !focused.IsNewRecord))
            return; // a focused group row alone deletes nothing
        records.assign(1, focused.RecordIndex);
        if (!ConfirmDelete(control, dc, records, ddstFocused))
            return;
        TJxCursorGuard cursor(crHourGlass);
        TDADataTable *table = dc->DataSet();
        const int before = table ? table->RecordCount() : 0;
        // State and count are taken before Cancel, which ends the insert and may remove its row.
        // Returning then keeps the delete from falling on another record that has become the
        // focused one. A plain edit is cancelled and its record is then deleted.
        if (table && table->Editing()) {
            const bool inserting = table->State() == dsInsert;
            table->Cancel();
            if (inserting || table->RecordCount() != before)
                return; // a row being inserted is cancelled, nothing else deleted
        }
        dc->DeleteFocused();
        return;
    }
    if (!ConfirmDelete(control, dc, records, ddstSelected))
        return;
    TJxCursorGuard cursor(crHourGlass);
    // The indexes are already copied into records, so clearing the selection does not lose them.
    dc->ClearSelection();
    DeleteRecordList(dc, records);
}

TcxDataDeleteAll::TcxDataDeleteAll(QObject *AOwner)
    : TjxCustomDataDelete(AOwner), FPromptText(new TMultiPromptText(this))
{
    FPromptText->setObjectName(QStringLiteral("PromptText"));
    InitializeCaption();
}

// Asks a single question, without the BeforeDataDelete event or the second confirmation of
// TcxDataDelete. The records go through the table itself, not through a list of indexes, so marks
// and selection play no part.
void TcxDataDeleteAll::ExecuteOnTarget(const TjxCxTarget &ATarget)
{
    TcxCustomGridTableView *view = ATarget.TableView();
    if (!view)
        return;
    TcxGridDataController *dc = view->DataController();
    const int count = dc->RecordCount();
    const QString prompt = GetPromptText(GetDeleteTableName(dc), ddstAll, FPromptText, count);
    if (!JxConfirm(prompt))
        return;
    TDADataTable *table = dc->DataSet();
    if (!table)
        return;
    TJxCursorGuard cursor(crHourGlass);
    TDAControlsGuard controls(*table);
    table->First();
    while (!table->IsEmpty()) {
        table->First();
        table->Delete();
    }
}

