// Grid views over a document's flat view for the developer tool, the tests
// and the benchmarks.

#include "BdkGrid.h"

#include "RtlExceptions.h"
#include "asBildora.dmBDX.h"
#include "jxClassesPersistent.h"
#include "cxGridTableView.h"
#include "uDAFields.h"

namespace {

// Swaps each tab, carriage return and line feed for one space, so that a text cannot split a
// tab-separated output line. The length stays the same: a CR LF pair becomes two spaces.
QString Clean(QString AText)
{
    for (QChar &c : AText)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return AText;
}

// Raises for an unknown field instead of returning null, so callers use the result unchecked.
TcxGridColumn *ColumnOf(TcxGridDBBandedTableView *AView, const QString &AField)
{
    TcxGridColumn *c = AView->ColumnByFieldName(AField);
    if (!c)
        throw Exception(QStringLiteral("Unknown field \"%1\"").arg(AField));
    return c;
}

} // namespace

TcxGridDBBandedTableView *BdkCreateViewGrid(QObject *AOwner, TdtmBDX &AModule)
{
    auto *view = new TcxGridDBBandedTableView(AOwner);
    view->setObjectName(QStringLiteral("grdView"));
    // The guard belongs to the whole function, so the update bracket closes only after the
    // columns, the key field and the data source are set.
    TcxDataControllerUpdateGuard update(view->DataController());
    view->Bands()->Add();
    for (const TDAField *f : AModule.qryView->Fields()) {
        TcxGridColumn *c = view->CreateColumn();
        c->setObjectName(QStringLiteral("grdView") + f->Name());
        c->DataBinding()->SetFieldName(f->Name());
        c->SetCaption(f->DisplayName());
        // Widths go by type. A string of size 1 to 15 gets 80, a longer one or one without a size
        // 160: size 15 gives 80, sizes 16 and 0 give 160. Floats and currency get 90, other types
        // keep 64.
        int width = 64;
        if (IsStringType(f->DataType()))
            width = f->Size() > 0 && f->Size() <= 15 ? 80 : 160;
        else if (IsFloatType(f->DataType()) || f->DataType() == datCurrency)
            width = 90;
        c->SetWidth(width);
    }
    view->OptionsView()->SetBandHeaders(false);
    view->DataControllerProps()->SetKeyFieldNames(QStringLiteral("recID"));
    view->SetDataSource(AModule.dtsView);
    return view;
}

// Grouping, sorting, columns, summaries and search text are set inside the update bracket, the
// expansion after it. Nothing is rolled back: when a field name or the Expand text raises, the
// options applied before it stay on the view.
void BdkApplyGridOptions(TcxGridDBBandedTableView *AView, const TBdkGridOptions &AOptions)
{
    TcxGridDataController *dc = AView->DataController();
    {
        TcxDataControllerUpdateGuard update(dc);
        // A stored grouping is dropped only when a new one replaces it; otherwise its columns
        // would stay grouped beside those set below. Sorting follows the same rule.
        if (AOptions.KeepLayout && !AOptions.Group.isEmpty())
            AView->ClearGrouping();
        if (AOptions.KeepLayout && !AOptions.Sort.empty())
            AView->ClearSorting();
        // The position in the list becomes the group index, so the first name is the outermost
        // group.
        for (int i = 0; i < AOptions.Group.size(); ++i)
            ColumnOf(AView, AOptions.Group[i])->SetGroupIndex(i);
        for (size_t i = 0; i < AOptions.Sort.size(); ++i) {
            TcxGridColumn *c = ColumnOf(AView, AOptions.Sort[i].first);
            c->SetSortIndex(int(i));
            c->SetSortOrder(AOptions.Sort[i].second ? Cx::soDescending : Cx::soAscending);
        }
        if (!AOptions.Columns.isEmpty()) {
            // Hides the columns first, then shows the named ones and moves each to its place in
            // the list. Going upwards keeps the places already filled: with columns A, B, C and
            // the list C, B, moving C to 0 gives C, A, B and moving B to 1 gives C, B, A, with A
            // hidden.
            for (int i = 0; i < AView->ColumnCount(); ++i)
                AView->Columns(i)->SetVisible(false);
            for (int i = 0; i < AOptions.Columns.size(); ++i) {
                TcxGridColumn *c = ColumnOf(AView, AOptions.Columns[i]);
                c->SetVisible(true);
                AView->MoveColumn(c, i);
            }
        } else if (!AOptions.KeepLayout) {
            // A group index below 0 means not grouped. This relies on the group indices set above,
            // so it has to come after them.
            for (int i = 0; i < AView->ColumnCount(); ++i)
                AView->Columns(i)->SetVisible(AView->Columns(i)->GroupIndex() < 0);
        }
        for (const TBdkGridSummary &s : AOptions.Summaries) {
            TcxGridColumn *c = ColumnOf(AView, s.Field);
            const Cx::TcxSummaryKind kind = s.Count ? Cx::skCount : Cx::skSum;
            // The same column, kind and format go to the footer and to the group rows, in the
            // order of the options. Items are added to those the view already has.
            AView->Summary()->FooterSummaryItems()->Add(c, kind, s.Format, Cx::spFooter);
            AView->Summary()->DefaultGroupSummaryItems()->Add(c, kind, s.Format, Cx::spGroup);
        }
        if (!AOptions.Summaries.empty())
            AView->OptionsView()->SetFooter(true);
        if (!AOptions.Find.isEmpty()) {
            AView->FindPanel()->SetVisible(true);
            dc->SetFindText(AOptions.Find);
        }
    }
    // Expansion waits until the block above has released the guard, so that it acts on the groups
    // formed by the new grouping.
    if (AOptions.Expand == QLatin1String("all")) {
        dc->FullExpand();
    } else if (AOptions.Expand == QLatin1String("none")) {
        dc->FullCollapse();
    } else {
        bool ok = false;
        const int level = AOptions.Expand.toInt(&ok);
        // The words are compared with case, so "All" lands here and raises, as do an empty text
        // and a negative number; "2" expands to level 2.
        if (!ok || level < 0)
            throw Exception(QStringLiteral("Bad --expand \"%1\"").arg(AOptions.Expand));
        dc->ExpandToLevel(level);
    }
}

void BdkPrintGrid(TcxGridDBBandedTableView *AView, const std::function<void(const QString &)> &AEmit)
{
    const TcxGridDataController *dc = AView->DataController();
    const std::vector<TcxGridColumn *> columns = AView->VisibleColumns();
    const TcxGridTableSummaryItems *groupItems = AView->Summary()->DefaultGroupSummaryItems();
    // A summary item without a column gets an empty name, so its part of the line starts with "=".
    auto summaryName = [](const TcxGridTableSummaryItem *AItem) {
        return AItem->Column() ? AItem->Column()->DataBinding()->FieldName() : QString();
    };
    for (int r = 0; r < dc->RowCount(); ++r) {
        const TcxRowInfo info = dc->GetRowInfo(r);
        QStringList parts;
        if (info.IsGroup) {
            const TcxDataGroupInfo &g = dc->Group(info.GroupIndex);
            parts << QStringLiteral("G") << QString::number(info.Level) << Clean(g.DisplayText)
                  << Clean(AView->GroupRowCaption(info.GroupIndex));
            // The index of the item among the default group summaries also selects its text, so
            // both must be read in the same order.
            for (int i = 0; i < groupItems->Count(); ++i)
                parts << summaryName(groupItems->Items(i)) + u'=' + Clean(dc->GroupSummaryText(info.GroupIndex, i));
        } else {
            // A row with no record behind it prints 0 as its id.
            parts << QStringLiteral("R") << QString::number(info.Level)
                  << QString::number(info.RecordIndex >= 0 ? dc->GetRecordId(info.RecordIndex) : 0);
            for (TcxGridColumn *c : columns)
                parts << Clean(AView->CellText(info.RecordIndex, c));
        }
        AEmit(parts.join(u'\t'));
    }
    // The "F" line is written even without footer items and is then just "F".
    QStringList footer{QStringLiteral("F")};
    const TcxGridTableSummaryItems *footerItems = AView->Summary()->FooterSummaryItems();
    for (int i = 0; i < footerItems->Count(); ++i)
        footer << summaryName(footerItems->Items(i)) + u'=' + Clean(dc->FooterSummaryText(i));
    AEmit(footer.join(u'\t'));
}

void BdkPrintLayout(TcxGridDBBandedTableView *AView, const std::function<void(const QString &)> &AEmit)
{
    // Reads a property by name as text through the object's meta object, so the names passed below
    // must be those of published properties.
    auto text = [](const QObject *AObject, const char *AProperty) {
        return Clean(JxGetPropText(AObject, JxFindPublishedProperty(AObject->metaObject(), AProperty)));
    };
    for (int i = 0; i < AView->ColumnCount(); ++i) {
        const TcxGridColumn *c = AView->Columns(i);
        // A column that is not banded leaves the BandIndex place empty, which keeps the later
        // values at their positions in the line.
        const auto *banded = qobject_cast<const TcxGridBandedColumn *>(c);
        QStringList parts{QStringLiteral("C"), Clean(c->objectName()), text(c, "Caption"), text(c, "Visible"),
                          text(c, "Width"), banded ? text(banded->Position(), "BandIndex") : QString(),
                          text(c, "GroupIndex"), text(c, "SortIndex")};
        AEmit(parts.join(u'\t'));
    }
    for (int i = 0; i < AView->Bands()->Count(); ++i)
        AEmit(QStringList{QStringLiteral("B"), QString::number(i), text(AView->Bands()->Items(i), "Caption")}.join(u'\t'));
}

// Returns false with AError set when an option lacks its value. AArgs is then unchanged, but
// AOptions keeps what was parsed before the failure.
bool BdkParseGridOptions(QStringList &AArgs, TBdkGridOptions &AOptions, QString &AError)
{
    QStringList rest;
    for (int i = 0; i < AArgs.size(); ++i) {
        const QString &a = AArgs[i];
        // Captures i by reference, so taking a value also moves the loop past it. The next
        // argument is taken whatever it looks like: "--group --sort" groups by a field named
        // "--sort". The reference a stays on the option itself, so the message names the right
        // one.
        auto value = [&](QString &AOut) {
            if (i + 1 >= AArgs.size()) {
                AError = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            AOut = AArgs[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--group")) {
            if (!value(v))
                return false;
            AOptions.Group = v.split(u',', Qt::SkipEmptyParts);
        } else if (a == QLatin1String("--sort")) {
            if (!value(v))
                return false;
            for (const QString &part : v.split(u',', Qt::SkipEmptyParts)) {
                const bool desc = part.endsWith(QLatin1String(":desc"));
                // ":desc" is five characters: "Price:desc" gives Price descending. Otherwise the
                // text before the first colon counts, so "Price:asc" and "Price" both give Price
                // ascending. A repeated --sort adds fields, whereas a repeated --group replaces
                // the list.
                AOptions.Sort.emplace_back(desc ? part.left(part.size() - 5) : part.section(u':', 0, 0), desc);
            }
        } else if (a == QLatin1String("--columns")) {
            if (!value(v))
                return false;
            AOptions.Columns = v.split(u',', Qt::SkipEmptyParts);
        } else if (a == QLatin1String("--sum") || a == QLatin1String("--count")) {
            if (!value(v))
                return false;
            // Only the first "=" separates: "q=0.00" gives field q and format "0.00", and later
            // "=" signs stay in the format. Without one the format is empty.
            const int eq = v.indexOf(u'=');
            TBdkGridSummary s;
            s.Field = eq < 0 ? v : v.left(eq);
            s.Format = eq < 0 ? QString() : v.mid(eq + 1);
            s.Count = a == QLatin1String("--count");
            AOptions.Summaries.push_back(s);
        } else if (a == QLatin1String("--expand")) {
            if (!value(AOptions.Expand))
                return false;
        } else if (a == QLatin1String("--find")) {
            if (!value(AOptions.Find))
                return false;
        } else {
            // Arguments not known here, misspelt options included, are kept in their order for the
            // caller to judge.
            rest << a;
        }
    }
    AArgs = rest;
    return true;
}
