// TdtmBDX_Pump, the drawdown's document module: one set of view columns per
// billing period, their sums and rests, and the write-back of drawn quantities.

#include "asBildora.dmBDX_Pump.h"

#include "RtlScope.h"

#include "jxClassesFieldList.h"

#include <algorithm>
#include <cmath>

// Finite input is subtracted as decimals: 0.3 less 0.1 gives 0.2, where plain doubles would give
// 0.19999999999999998. The double difference stays in use for infinite or NaN input.
double BDXQuantityRest(double AQuantity, double ADrawnSum)
{
    double rest = AQuantity - ADrawnSum;
    if (std::isfinite(AQuantity) && std::isfinite(ADrawnSum))
        rest = (TBDXQuantity::Of(AQuantity) - TBDXQuantity::Of(ADrawnSum)).ToDouble();
    // Returning an exact 0 here lets callers test the rest with == 0, as qryViewCalcFields does.
    return BDXIsZero(rest) ? 0.0 : rest;
}

double BDXQuantityWithRest(double APeriodQuantity, double ARest)
{
    if (!std::isfinite(APeriodQuantity) || !std::isfinite(ARest))
        return APeriodQuantity + ARest;
    using TRounding = TBDXQuantity::TRounding;
    // A positive rest puts the sum above the period's quantity, so Down leads back toward it; a
    // negative rest puts it below, so Up does. An overdrawn item therefore loses no more than its
    // excess.
    return TBDXQuantity::Sum(TBDXQuantity::Of(APeriodQuantity), TBDXQuantity::Of(ARest),
                             ARest < 0 ? TRounding::Up : TRounding::Down)
        .ToDouble();
}

double BDXQuantityPercent(double AQuantity, double APercent)
{
    if (!std::isfinite(AQuantity) || !std::isfinite(APercent))
        return AQuantity * (APercent / 100);
    return TBDXQuantity::PercentOf(TBDXQuantity::Of(AQuantity), TBDXQuantity::Of(APercent)).ToDouble();
}

TdtmBDX_Pump::TdtmBDX_Pump(QObject *AOwner) : TdtmBDX(AOwner, BDXPumpTables)
{
    setObjectName(QStringLiteral("dtmBDX_Pump"));
    // BindModule must run before the next lines: qryPeriodFields is still nullptr until it has
    // bound the references.
    BindModule();
    // The handlers go on the template fields before a period column is copied from them. One
    // handler can serve several periods because it finds its period through the tag of the changed
    // field.
    qryPeriodFields->FieldByName(QStringLiteral("pumQ"))->OnChange =
        TDAFieldChangeEvent(this, &TdtmBDX_Pump::qryView_pumQChange);
    qryPeriodFields->FieldByName(QStringLiteral("pumPercent"))->OnChange =
        TDAFieldChangeEvent(this, &TdtmBDX_Pump::qryView_pumPercentChange);
}

TdtmBDX_Pump::~TdtmBDX_Pump()
{
    // The view's columns point at the period objects: the view goes first.
    qryView->Close();
    FreePeriods();
}

TdtmBDX_Class TdtmBDX_Pump::StaticClass()
{
    // The static is built once, on the first call, so the returned pointer stays the same and can
    // stand for the class.
    static const TdtmBDXClassInfo info = TdtmBDXClassInfo::Of<TdtmBDX_Pump>("TdtmBDX_Pump", TdtmBDX::StaticClass());
    return &info;
}

// The dictionary holds plain pointers, so the period objects are deleted here before it is
// dropped. The reset makes a second call harmless, which matters because both the destructor and
// UnPrepareViewStructure come here.
void TdtmBDX_Pump::FreePeriods() noexcept
{
    if (!FViewPeriodFields)
        return;
    for (const auto &[perID, period] : *FViewPeriodFields)
        delete period;
    FViewPeriodFields.reset();
}

// The quantity and percentage handlers write each other's column through this. With the handlers
// attached, setting pumQ would set pumPercent, which would compute pumQ again, and so on.
void TdtmBDX_Pump::RunWithoutOnChange(TDAField *AField, const std::function<void()> &AAction)
{
    const TDAFieldChangeEvent handler = AField->OnChange;
    AField->OnChange = {};
    const TScopeExit restore([&] { AField->OnChange = handler; });
    AAction();
}

void TdtmBDX_Pump::SetField(TDAField *AField, double AValue)
{
    RunWithoutOnChange(AField, [&] { AField->SetAsFloat(AValue); });
}

void TdtmBDX_Pump::ClearField(TDAField *AField)
{
    RunWithoutOnChange(AField, [&] { AField->Clear(); });
}

// ---------------------------------------------------------------------------
// View structure

void TdtmBDX_Pump::PrepareViewStructure()
{
    TdtmBDX::PrepareViewStructure();
    FViewPeriodFields = std::make_unique<TBDXViewPeriodDictionary>();
    // The mask selects the field references of the period class that begin with the view's object
    // name and an underscore; a new reference named that way becomes a further column per period
    // and needs a template field of the matching name.
    const TJxClassFieldList references(TPumpPeriodViewFields::RtlStaticClass(), {&RtlClassOf<TDAField>()},
                                       {qryView->objectName() + QStringLiteral("_*")});
    tblPeriod->First();
    while (!tblPeriod->Eof()) {
        // The unique_ptr keeps the period until the dictionary has taken it; an exception before
        // release() frees it instead of leaking it. After release() FreePeriods is responsible for
        // it.
        auto period = std::make_unique<TPumpPeriodViewFields>();
        period->perID = tblPeriod_perID->AsInteger();
        period->perGUID = tblPeriod_perGUID->AsString();
        period->perOrder = tblPeriod_perOrder->AsInteger();
        period->begDate = tblPeriod_begDate->AsDateTime();
        period->endDate = tblPeriod_endDate->AsDateTime();
        period->descr = tblPeriod_descr->AsString();
        AddPeriodViewFields(period.get(), references);
        FViewPeriodFields->Add(period->perID, period.get());
        period.release();
        tblPeriod->Next();
    }
}

void TdtmBDX_Pump::AddPeriodViewFields(TPumpPeriodViewFields *APeriod, const TJxClassFieldList &AReferences)
{
    for (int i = 0; i < AReferences.Count(); ++i) {
        const TJxClassFieldInfo &info = AReferences[i];
        const QString name = info.FieldName();
        // Cuts the name behind the first underscore: "qryView_pumQ" gives "pumQ", which names the
        // template field and, with perID 12, the column "pumQ_12".
        const QString templateName = name.mid(name.indexOf(u'_') + 1);
        TDAField *field = qryView->Fields().Add();
        field->Assign(*qryPeriodFields->FieldByName(templateName));
        // Name and tag are set after Assign, so they hold whatever the copy brought along. The
        // perID suffix keeps the names of different periods apart.
        field->SetName(templateName + QLatin1Char('_') + QString::number(APeriod->perID));
        field->SetTagObject(APeriod);
        info.FieldRef<TDAField>(APeriod) = field;
    }
}

void TdtmBDX_Pump::UnPrepareViewStructure()
{
    // From here on the dictionary is nullptr, which the calculation, the editable names and the
    // drawing methods test before they use the periods.
    FreePeriods();
    TdtmBDX::UnPrepareViewStructure();
}

QStringList TdtmBDX_Pump::GetEditableViewFields()
{
    QStringList names = TdtmBDX::GetEditableViewFields();
    if (FViewPeriodFields)
        for (const auto &[perID, period] : *FViewPeriodFields)
            names << period->qryView_pumQ->Name() << period->qryView_pumPercent->Name();
    return names;
}

// ---------------------------------------------------------------------------
// Rows and calculated fields

void TdtmBDX_Pump::AddViewRecord(TBDXViewRow &ARow)
{
    TdtmBDX::AddViewRecord(ARow);
    // The quantity is read from the row the inherited call has just filled, so that call has to
    // come first.
    const double q = ARow.AsFloat(qryView_q);
    ForEachItemDetailRow(tblPump, [&] {
        // Rows of an unknown period, and empty ones, show nothing.
        TPumpPeriodViewFields *period = FViewPeriodFields->Find(tblPump_perID->AsInteger());
        const double drawn = tblPump_q->AsFloat();
        // Write-back stores 0 for a cleared column, and this test turns such a row into an empty
        // column again. For a quantity of 80, a drawn 20 shows 25 percent; with a zero quantity
        // the percentage stays empty.
        if (period && drawn != 0.0) {
            ARow.Set(period->qryView_pumQ, drawn);
            if (!BDXIsZero(q))
                ARow.Set(period->qryView_pumPercent, drawn / q * 100);
        }
    });
}

// Works out the period columns first and then the totals from them. With quantity 10, unit price
// 5, a price of 50 and periods of 4 and 3, the sums are 7, 70 percent and 35, and the rests are 3
// and 15.
void TdtmBDX_Pump::qryViewCalcFields(TDADataTable *ATable)
{
    TdtmBDX::qryViewCalcFields(ATable);
    if (FOpeningView || FFetchingView || !FViewPeriodFields)
        return;
    const double unitPrice = qryView_unitPrice->AsFloat();
    const double unitWeight = qryView_unitWeight->AsFloat();
    const double unitRubbish = qryView_unitRubbish->AsFloat();
    // Added as doubles, ten periods of 0.1 would give 0.9999999999999999 and leave a false rest of
    // a quantity of 1.
    TBDXQuantity drawnSum; // the drawn quantities added as decimals
    bool finiteSum = true;
    double sumQ = 0;
    double sumPrice = 0;
    for (const auto &[perID, period] : *FViewPeriodFields) {
        const double drawn = period->qryView_pumQ->AsFloat();
        if (drawn != 0.0) {
            period->qryView_pumPrice->SetAsFloat(drawn * unitPrice);
            period->qryView_pumWeight->SetAsFloat(drawn * unitWeight);
            period->qryView_pumRubbish->SetAsFloat(drawn * unitRubbish);
            sumPrice += drawn * unitPrice;
        } else {
            period->qryView_pumPrice->Clear();
            period->qryView_pumWeight->Clear();
            period->qryView_pumRubbish->Clear();
        }
        sumQ += drawn;
        if (drawn != 0.0) {
            finiteSum = finiteSum && std::isfinite(drawn);
            drawnSum = drawnSum + TBDXQuantity::Of(drawn);
        }
    }
    // One infinite or NaN quantity makes the whole sum fall back to the one added as doubles.
    if (finiteSum)
        sumQ = drawnSum.ToDouble();
    const double q = qryView_q->AsFloat();
    // Also reached when periods cancel out, such as 5 and -5: the sums are then empty although the
    // two period columns are not.
    if (BDXIsZero(sumQ)) {
        qryView_pumSumQ->Clear();
        qryView_pumSumQPercent->Clear();
        qryView_pumSumPrice->Clear();
    } else {
        qryView_pumSumQ->SetAsFloat(sumQ);
        if (!BDXIsZero(q))
            qryView_pumSumQPercent->SetAsFloat(sumQ / q * 100);
        qryView_pumSumPrice->SetAsFloat(sumPrice);
    }
    // an item drawn whole has none, not even the noise of the doubles
    const double restQ = BDXQuantityRest(q, sumQ);
    // A negative rest is shown too: 12 drawn of 10 gives -2.
    if (restQ == 0)
        qryView_pumRestQ->Clear();
    else
        qryView_pumRestQ->SetAsFloat(restQ);
    const double price = qryView_Price->AsFloat();
    // Prices are subtracted as plain doubles, so this test is what keeps rounding noise from
    // showing as a rest.
    if (BDXIsZero(price - sumPrice))
        qryView_pumRestPrice->Clear();
    else
        qryView_pumRestPrice->SetAsFloat(price - sumPrice);
}

void TdtmBDX_Pump::qryView_pumQChange(TDAField *AField)
{
    if (FOpeningView || FFetchingView)
        return;
    TPumpPeriodViewFields *period = AField->TagAs<TPumpPeriodViewFields>();
    // A field without a period in its tag has no partner column to update.
    if (!period)
        return;
    const double q = qryView_q->AsFloat();
    // For a quantity of 40, entering 10 sets 25 percent. Without a quantity there is nothing to
    // divide by, so the percentage is emptied.
    if (BDXIsZero(q))
        ClearField(period->qryView_pumPercent);
    else
        SetField(period->qryView_pumPercent, AField->AsFloat() / q * 100);
}

void TdtmBDX_Pump::qryView_pumPercentChange(TDAField *AField)
{
    if (FOpeningView || FFetchingView)
        return;
    TPumpPeriodViewFields *period = AField->TagAs<TPumpPeriodViewFields>();
    if (!period)
        return;
    const double q = qryView_q->AsFloat();
    // No percentage can be drawn of a zero quantity, so the entry itself is emptied along with the
    // drawn quantity. ClearField keeps that from calling this handler again.
    if (BDXIsZero(q)) {
        ClearField(period->qryView_pumQ);
        ClearField(AField);
    } else {
        SetField(period->qryView_pumQ, BDXQuantityPercent(q, AField->AsFloat()));
    }
}

// ---------------------------------------------------------------------------
// Write-back

void TdtmBDX_Pump::ApplyRecordChange(TDADeltaChange *AChange)
{
    switch (AChange->ChangeType()) {
    case ctInsert:
        // A new view row has no item to draw on; it stays in the log and
        // keeps the document from being saved.
        return;
    case ctUpdate: {
        // Returning before SetStatus leaves the change unresolved when its item cannot be found.
        if (!LocateViewItem())
            return;
        const Value iteID = qryView->FieldByName(QStringLiteral("iteID"))->AsVariant();
        for (const auto &[perID, period] : *FViewPeriodFields) {
            TDAField *column = period->qryView_pumQ;
            // Looking at pumQ is enough: an entered percentage has already been turned into a
            // quantity by its change handler, and the percentage itself is not stored.
            if (!AChange->IsFieldChanged(column->Name()))
                continue;
            const TDAEditGuard edit(*tblPump);
            // An existing row of this item and period is reused, so drawing again replaces the
            // quantity instead of adding a second row that would compete for the same column.
            if (LocateByFields(tblPump, {QStringLiteral("ITEID"), QStringLiteral("PERID")}, {iteID, Value(perID)})) {
                tblPump->Edit();
            } else {
                tblPump->Append();
                tblPump_perID->SetAsInteger(perID);
            }
            tblPump_q->SetAsFloat(column->AsFloat()); // a cleared column writes 0
            tblPump->Post();
        }
        AChange->SetStatus(csResolved);
        return;
    }
    case ctDelete:
        if (!LocateDeltaItem(AChange))
            return;
        // The detail rows go first, while the located item is still the current one; after
        // tblItem->Delete() it no longer is.
        DeleteDetailRows(tblItemHsc);
        DeleteDetailRows(tblPump);
        tblItem->Delete();
        AChange->SetStatus(csResolved);
        return;
    }
}

// ---------------------------------------------------------------------------
// The drawdown's rules

namespace {

double NumberOrZero(const TDAField *AField)
{
    return !AField || AField->IsNull() ? 0.0 : AField->AsFloat();
}

} // namespace

std::vector<const TPumpPeriodViewFields *> TdtmBDX_Pump::PeriodsInOrder() const
{
    std::vector<std::pair<Value, const TPumpPeriodViewFields *>> periods;
    if (!FViewPeriodFields || !tblPeriod->Active())
        return {};
    for (int r = 0; r < tblPeriod->RecordCount(); ++r) {
        const TDARowReadGuard row(*tblPeriod, r);
        // The order is taken as a variant from the table because the period object's perOrder is
        // an int and cannot tell a missing order from 0.
        if (const TPumpPeriodViewFields *fields = FViewPeriodFields->Find(tblPeriod_perID->AsInteger()))
            periods.emplace_back(tblPeriod_perOrder->AsVariant(), fields);
    }
    // Two missing orders compare as equal, which the sort needs for a consistent order. Rows A to
    // D with orders 2, null, 1, null come out as B, D, C, A.
    std::stable_sort(periods.begin(), periods.end(), [](const auto &A, const auto &B) {
        if (A.first.IsNull() || B.first.IsNull())
            return A.first.IsNull() && !B.first.IsNull();
        return A.first.ToDouble() < B.first.ToDouble();
    });
    std::vector<const TPumpPeriodViewFields *> ordered;
    ordered.reserve(periods.size());
    for (const auto &period : periods)
        ordered.push_back(period.second);
    return ordered;
}

bool TdtmBDX_Pump::CanDrawItem(int ARecId) const
{
    TDAField *lock = qryView ? qryView->FindField(QStringLiteral("pumLock")) : nullptr;
    return !IsLockValue(ViewItemValue(ARecId, lock));
}

int TdtmBDX_Pump::EditDrawableItems(const std::vector<int> &ARecIds, int APerID,
                                    const std::function<bool(const TPumpPeriodViewFields &)> &AEdit)
{
    const TPumpPeriodViewFields *period = FViewPeriodFields ? FViewPeriodFields->Find(APerID) : nullptr;
    if (!period)
        return 0;
    const TDAField *lock = qryView->FindField(QStringLiteral("pumLock"));
    // The lock field is looked up once but read anew for each item. A locked item gives false
    // before AEdit runs, so it is neither edited nor counted; a view without pumLock locks
    // nothing.
    return EditViewItems(ARecIds, [&] { return !(lock && IsLockValue(lock->AsVariant())) && AEdit(*period); });
}

int TdtmBDX_Pump::DrawRest(const std::vector<int> &ARecIds, int APerID)
{
    return EditDrawableItems(ARecIds, APerID, [this](const TPumpPeriodViewFields &APeriod) {
        // The rest is read before the period's quantity changes, since it depends on it. With 4
        // drawn elsewhere and 3 here of a quantity of 10, the rest 3 makes this period 6; a rest
        // of -2 would lower it to 1.
        const double rest = NumberOrZero(qryView_pumRestQ);
        if (rest == 0)
            return false;
        const double quantity = NumberOrZero(APeriod.qryView_pumQ);
        qryView->Edit();
        APeriod.qryView_pumQ->SetAsFloat(BDXQuantityWithRest(quantity, rest));
        return true;
    });
}

int TdtmBDX_Pump::DrawPercent(const std::vector<int> &ARecIds, int APerID, double APercent)
{
    return EditDrawableItems(ARecIds, APerID, [this, APercent](const TPumpPeriodViewFields &APeriod) {
        qryView->Edit();
        // Replaces what the period had drawn and does not look at the rest, so the item can end up
        // overdrawn. The field's change handler sets pumQ: 25 percent of 40 becomes 10.
        APeriod.qryView_pumPercent->SetAsFloat(APercent);
        return true;
    });
}
