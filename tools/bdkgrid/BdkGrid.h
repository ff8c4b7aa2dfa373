#pragma once
// Grid views over a document's flat view, for bdktool, the tests and the
// benchmarks: a view with one column per view field, the options of
// `bdktool grid`, and the text form of what a view shows. The document
// frames' own grid comes from the frames (Sotex.frDocument.h).

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QObject;
class TdtmBDX;
class TcxGridDBBandedTableView;

struct TBdkGridSummary {
    QString Field;
    bool Count = false;
    QString Format;
};

struct TBdkGridOptions {
    QStringList Group;                         // field names, outermost first
    std::vector<std::pair<QString, bool>> Sort; // field, descending
    QStringList Columns;                       // the visible columns in order; empty: all but the grouped
    std::vector<TBdkGridSummary> Summaries;    // each a footer and a group summary
    QString Expand = QStringLiteral("all");    // "all", "none" or a level number
    QString Find;
    // The view's layout came from a stored layout: grouping, sorting and the
    // visible columns change only where an option is given.
    bool KeepLayout = false;
};

// A banded view owned by AOwner over the module's view: one band, one column
// per view field ("grdView" + field name, caption the display label), key
// field "recID".
TcxGridDBBandedTableView *BdkCreateViewGrid(QObject *AOwner, TdtmBDX &AModule);
// Applies the options in one update bracket of the view's data controller.
// Raises for an unknown field.
void BdkApplyGridOptions(TcxGridDBBandedTableView *AView, const TBdkGridOptions &AOptions);
// The lines of `bdktool grid`: "G", level, value, caption, then "F=TEXT" per
// group summary; "R", level, RecID, the visible columns' texts; last "F" and
// the footer items. Tabs and line breaks become spaces.
void BdkPrintGrid(TcxGridDBBandedTableView *AView, const std::function<void(const QString &)> &AEmit);
// The layout lines of `bdktool grid --layout`: per column in the view's
// order "C", name, Caption, Visible, Width, Position.BandIndex, GroupIndex,
// SortIndex; then per band "B", index, Caption (tab-separated, the stored
// layout's text forms).
void BdkPrintLayout(TcxGridDBBandedTableView *AView, const std::function<void(const QString &)> &AEmit);
// Parses the options of `bdktool grid` that shape the view; the rest stays in AArgs.
bool BdkParseGridOptions(QStringList &AArgs, TBdkGridOptions &AOptions, QString &AError);
