#pragma once
// The drawdown frame: a contractor records the drawdown of a contract
// (document type "bd4.pump"): one band per billing period with the period's
// quantity, percentage, price, weight and rubbish, the totals and the rests;
// drawing the rest of marked items in one period ("Dočerpat") and a
// percentage for marked items ("Procentuální čerpání").

#include "Sotex.frBase.h"

class TdtmBDX_Pump;
class TcxStyle;

class TfraPumper : public TfraBase {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "TfraPumper")
public:
    explicit TfraPumper(QWidget *AParent = nullptr);
    ~TfraPumper() override;

    TdtmBDX_Class ModuleClass() const override;

    // The drawdown module of the open contract, or nullptr.
    TdtmBDX_Pump *Module() const;

    // --- components ------------------------------------------------------------------
    QAction *actPumperCard = nullptr;
    QAction *actPumpAll = nullptr;
    QAction *actPumpPercent = nullptr;
    QAction *actPumperSupplier = nullptr;
    QAction *actNewItem = nullptr;
    QAction *actEditItem = nullptr;
    QAction *actDeleteItem = nullptr;

    // --- operations ----------------------------------------------------------------------
    void BuildPeriodColumns(TcxGridDBBandedTableView *AView);
    void RemovePeriodColumns(TcxGridDBBandedTableView *AView);
    // A footer sum and a group-footer sum of a column (the weight format when none).
    void AddSumSummary(TcxGridColumn *AColumn, const QString &AFormat = QString());
    // The perID of the one visible period band, or -1.
    int GetSingleVisiblePeriod() const;

    // --- handlers ----------------------------------------------------------------------
    void actPumperCardExecute();
    void actPumpAllExecute();
    void actPumpPercentExecute();
    void actPumperSupplierExecute();
    void actEditItemExecute();
    void grdViewEditing(TcxCustomGridTableView *ASender, TcxGridColumn *AItem, bool &AAllow);
    void grdViewDblClick(QObject *ASender);

protected:
    void DoOpenDocument(const QString &AFileName) override;
    void RemoveDocumentColumns() override;

private:
    // The number of marked items for "Dočerpat" and the percentage, with an
    // open cell edit finished first; 0 (after the warning) without marks.
    int MarksToDraw();
    // One item per visible period band (caption and perID).
    void FillPeriodChoice(class Tfrm2btnPumperAll *ADialog) const;
};
