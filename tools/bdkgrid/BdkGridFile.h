#pragma once
// Grid files: a table stream with two datasets, GRID (iteCode, descr, q,
// unitPrice, Price, Weight, comment: the drawdown view's fields, stored with
// their labels, formats and alignment; HSC_1, HSC_2) and GROUPTEXT (field,
// value, descr), and the fixture grid built from one as the document frames
// build theirs: a frame "fraGrid" with the grid "cgrView" showing "grdView"
// with the frames' own columns of the fields the file has (TfraBase::
// DocumentColumns), headed, formatted and aligned as the drawdown's view
// heads its fields whatever labels the file stores (Kód, Popis, Výměra,
// J.cena, Cena, Hmotnost, Komentář),
// the classification columns hidden and grouped in their order, expanded,
// the frames' summaries and a DrawCell whose group text is value + ": " +
// descr when GROUPTEXT has one.

#include "GuiForms.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class TDADataSource;
class TDADataTable;
class TcxDrawCell;
class TcxGrid;
class TcxGridDBBandedTableView;
class TcxGridColumn;
class Value;

struct TBdkGridRow {
    QString Code;
    QString Descr;
    std::optional<double> Q, UnitPrice, Price, Weight;
    QString Comment;
    QString Hsc1, Hsc2; // empty: null
};

struct TBdkGroupText {
    QString Field; // "HSC_1" or "HSC_2"
    QString Value;
    QString Descr;
};

// Writes a grid file (through a temporary file).
void BdkWriteGridFile(const QString &AFileName, const std::vector<TBdkGridRow> &ARows,
                      const std::vector<TBdkGroupText> &AGroupTexts);

class TBdkFixtureGrid : public TFrame {
    Q_OBJECT
public:
    // Reads the file; ADrawCell: with the frames' DrawCell.
    explicit TBdkFixtureGrid(const QString &AFileName, bool ADrawCell = true, QWidget *AParent = nullptr);
    ~TBdkFixtureGrid() override;

    TDADataTable *Table() const { return FGrid.get(); }
    TcxGridDBBandedTableView *View() const { return FView; }
    TcxGrid *Grid() const { return FGridControl; }
    TcxDrawCell *DrawCell() const { return FDrawCell; }
    TcxGridColumn *Column(const QString &AName) const; // "grdViewCode"...

private:
    void GetGroupText(QObject *ASender, class TcxCustomGridTableView *AView, const Value &AValue,
                      TcxGridColumn *AGroupedColumn, QString &AText);
    std::shared_ptr<TDADataTable> FGrid, FGroupText;
    TDADataSource *FSource = nullptr;
    TcxGridDBBandedTableView *FView = nullptr;
    TcxGrid *FGridControl = nullptr;
    TcxDrawCell *FDrawCell = nullptr;
};
