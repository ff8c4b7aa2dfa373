#pragma once
// TdtmBDX_Pump: the document module of a contract drawdown ("bd4.pump").
// The project's billing periods (BDX_PERIOD) and the quantities drawn per
// item and period (BDX_PUMP) become one set of view columns per period, with
// the period sums and the rests; changed period quantities are written back.

#include "BDXQuantity.h"
#include "asBildora.dmBDX.h"

#include <functional>

// The view columns and the data of one period. The columns are copies of
// the template fields named after the part of the reference's name behind
// "qryView_", followed by "_" and the perID (pumQ_4 ... for perID 4); each
// carries this object as its tag.
class TPumpPeriodViewFields {
    RTL_PUBLISHED(TPumpPeriodViewFields, void, RTL_FIELD(qryView_pumQ), RTL_FIELD(qryView_pumPrice),
                  RTL_FIELD(qryView_pumPercent), RTL_FIELD(qryView_pumWeight), RTL_FIELD(qryView_pumRubbish))

public:
    TPumpPeriodViewFields() = default;
    virtual ~TPumpPeriodViewFields() = default;
    TPumpPeriodViewFields(const TPumpPeriodViewFields &) = delete;
    TPumpPeriodViewFields &operator=(const TPumpPeriodViewFields &) = delete;

    TDAField *qryView_pumQ = nullptr;       // drawn quantity (editable)
    TDAField *qryView_pumPrice = nullptr;   // drawn price (calculated)
    TDAField *qryView_pumPercent = nullptr; // drawn percentage (editable)
    TDAField *qryView_pumWeight = nullptr;  // drawn weight (calculated)
    TDAField *qryView_pumRubbish = nullptr; // drawn rubbish (calculated)

    int perID = 0;
    QString perGUID;
    int perOrder = 0;
    double begDate = 0; // null dates read 0
    double endDate = 0;
    QString descr;
};

using TBDXViewPeriodDictionary = TBDXOrderedDictionary<int, TPumpPeriodViewFields *>;

// Drawn quantities are computed as the decimals they stand for (BDXQuantity.h):
// exactly, with only the binary noise of the doubles removed, so that what
// is stored is what was meant (45.2 - 30 is 15.2, 33 % of 8.15 is 2.6895)
// and no digit of an item's quantity is lost. A value that is not finite is
// computed as a double.
//
// The rest of an item: its quantity less the sum of its drawn quantities;
// 0 (none) when that counts as zero (BDXIsZero), so also when the drawn
// quantities add up to the quantity.
double BDXQuantityRest(double AQuantity, double ADrawnSum);
// "Dočerpat": a period's drawn quantity with the item's rest added. When
// the sum needs more than 15 significant digits it is rounded toward the
// period's quantity: never more than the rest is drawn.
double BDXQuantityWithRest(double APeriodQuantity, double ARest);
// A percentage of an item's quantity: AQuantity x APercent / 100.
double BDXQuantityPercent(double AQuantity, double APercent);

#define BDX_PUMP_FIELD_REFERENCES(X)                                                                            \
    X(tblPeriod_proID) X(tblPeriod_perID) X(tblPeriod_perGUID) X(tblPeriod_perOrder) X(tblPeriod_begDate)         \
    X(tblPeriod_endDate) X(tblPeriod_descr) X(tblPeriod_genID)                                                    \
    X(tblPump_iteID) X(tblPump_perID) X(tblPump_q) X(tblPump_comment)                                             \
    X(qryView_pumSumQ) X(qryView_pumSumQPercent) X(qryView_pumSumPrice) X(qryView_pumRestQ)

class TdtmBDX_Pump : public TdtmBDX {
    RTL_PUBLISHED(TdtmBDX_Pump, TdtmBDX, RTL_FIELD(tblPeriod), RTL_FIELD(tblPump), RTL_FIELD(qryPeriodFields),
                  BDX_PUMP_FIELD_REFERENCES(BDX_PUBLISH_FIELD_REFERENCE) RTL_FIELD(qryView_pumRestPrice))

public:
    explicit TdtmBDX_Pump(QObject *AOwner = nullptr);
    ~TdtmBDX_Pump() override;

    static TdtmBDX_Class StaticClass();
    TdtmBDX_Class ClassType() const override { return StaticClass(); }
    static QString BDX_Type() { return QStringLiteral("bd4.pump"); }

    TJxDAMemDataTable *tblPeriod = nullptr;
    TJxDAMemDataTable *tblPump = nullptr;
    // The template of one period's columns; never stored.
    TJxDAMemDataTable *qryPeriodFields = nullptr;

    BDX_PUMP_FIELD_REFERENCES(BDX_DECLARE_FIELD_REFERENCE)
    TDAField *qryView_pumRestPrice = nullptr;

    // perID -> the period's columns, in BDX_PERIOD row order; nullptr while
    // the view is not built.
    const TBDXViewPeriodDictionary *ViewPeriodFields() const { return FViewPeriodFields.get(); }
    // The periods of the view in the contract's order: by perOrder, a period
    // without one first, periods of equal order in BDX_PERIOD row order.
    std::vector<const TPumpPeriodViewFields *> PeriodsInOrder() const;

    // Runs AAction with the field's change handler detached, and puts the
    // handler back afterwards, also on failure.
    static void RunWithoutOnChange(TDAField *AField, const std::function<void()> &AAction);
    static void SetField(TDAField *AField, double AValue);
    static void ClearField(TDAField *AField);

    // --- the drawdown's rules ----------------------------------------------------------
    // The view's item of that RecID may be drawn (its pumLock is not "T").
    bool CanDrawItem(int ARecId) const;
    // "Dočerpat": adds the rest of each listed item that may be drawn and has
    // a rest to its quantity drawn in the period APerID (BDXQuantityWithRest).
    // Gives the number of items changed (0 for a period the view has no
    // columns for).
    int DrawRest(const std::vector<int> &ARecIds, int APerID);
    // Sets the percentage drawn in the period APerID of each listed item that
    // may be drawn (the change rule makes it a quantity, BDXQuantityPercent).
    // Gives the number of items changed.
    int DrawPercent(const std::vector<int> &ARecIds, int APerID, double APercent);

protected:
    void AddViewRecord(TBDXViewRow &ARow) override;
    void ApplyRecordChange(TDADeltaChange *AChange) override;
    void PrepareViewStructure() override;
    void UnPrepareViewStructure() override;
    QStringList GetEditableViewFields() override;
    void qryViewCalcFields(TDADataTable *ATable) override;

    // The period columns: one copy of the template field per listed
    // reference of APeriod's class.
    void AddPeriodViewFields(TPumpPeriodViewFields *APeriod, const class TJxClassFieldList &AReferences);

    void qryView_pumQChange(TDAField *AField);
    void qryView_pumPercentChange(TDAField *AField);

private:
    void FreePeriods() noexcept;
    // EditViewItems over the listed items that may be drawn, with the
    // columns of the period APerID (nothing for a period without columns).
    int EditDrawableItems(const std::vector<int> &ARecIds, int APerID,
                          const std::function<bool(const TPumpPeriodViewFields &)> &AEdit);

    std::unique_ptr<TBDXViewPeriodDictionary> FViewPeriodFields; // owns its values
};
