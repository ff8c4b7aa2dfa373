/*
 * Builds in-memory tables from short field lists, fills and reads them, and supplies receivers for
 * their events. A test makes a closed table with NewTable, sets its options, opens it and adds
 * rows through AddRow. Results are then read back as plain vectors that can be compared in one
 * step. The handlers and the link only store what arrives, so the test checks them afterwards.
 * TMasterDetail joins two such tables and sees to the order in which they are opened and
 * destroyed.
 */
#pragma once
// Helpers of the jxDAClasses tests: table builders, handler objects for the
// method-pointer events and a data link that records what it receives.

#include "jxDAClasses.h"

#include <functional>
#include <memory>
#include <vector>

namespace jxdatest {

// The defaults let a test leave off the tail: {"a", datInteger} is a field of size 0 outside the
// key.
struct TFieldDef {
    QString Name;
    TDADataType Type = datInteger;
    int Size = 0;
    bool Key = false;
};

inline std::unique_ptr<TJxDAMemDataTable> NewTable(const QString &AName, const std::vector<TFieldDef> &AFields)
{
    auto table = std::make_unique<TJxDAMemDataTable>();
    table->setObjectName(AName);
    table->SetLogicalName(AName);
    for (const TFieldDef &def : AFields)
        table->Fields().Add(def.Name, def.Type, def.Size)->SetInPrimaryKey(def.Key);
    return table;
}

// Fields that are not named keep what Append gave them, such as a linked docID. An error from Post
// passes to the caller without a Cancel, so the row stays pending.
inline void AddRow(TDADataTable &ATable, const std::vector<std::pair<QString, Value>> &AValues)
{
    ATable.Append();
    for (const auto &[name, value] : AValues)
        ATable.FieldByName(name)->SetValue(value);
    ATable.Post();
}

// The values of a field over the visible rows, without moving the cursor.
inline std::vector<Value> Column(TDADataTable &ATable, const QString &AField)
{
    std::vector<Value> values;
    TDAField *field = ATable.FieldByName(AField);
    for (int i = 0; i < ATable.RecordCount(); ++i) {
        // The guard lives for one turn of the loop, so the field reads row i and the position is
        // given back before the next turn.
        TDARowReadGuard row(ATable, i);
        values.push_back(field->AsVariant());
    }
    return values;
}

// A null becomes -999, so tests should not use that number as real data.
inline std::vector<int> Ints(TDADataTable &ATable, const QString &AField)
{
    std::vector<int> out;
    for (const Value &v : Column(ATable, AField))
        out.push_back(v.IsNull() ? -999 : int(v.ToInt64()));
    return out;
}

inline std::vector<QString> Texts(TDADataTable &ATable, const QString &AField)
{
    std::vector<QString> out;
    for (const Value &v : Column(ATable, AField))
        out.push_back(v.IsNull() ? QStringLiteral("<null>") : v.ToString());
    return out;
}

// Calls goes up even when no function is set, so an empty handler works as a plain counter. Method
// binds the address of this object, which therefore must not move or die while the event can still
// fire.
struct TTableHandler {
    std::function<void(TDADataTable *)> Fn;
    int Calls = 0;
    void Call(TDADataTable *ATable)
    {
        ++Calls;
        if (Fn)
            Fn(ATable);
    }
    TDADataTableNotifyEvent Method() { return TDADataTableNotifyEvent(this, &TTableHandler::Call); }
};

struct TGetTextHandler {
    QString Text;
    void Call(TDAField *, QString &AText, bool) { AText = Text; }
    TDAFieldGetTextEvent Method() { return TDAFieldGetTextEvent(this, &TGetTextHandler::Call); }
};

class TRecordingLink : public TDADataLink {
public:
    std::vector<TJxDataEventRecord> Events;
    int Count(TDataEvent AEvent) const
    {
        int n = 0;
        for (const auto &e : Events)
            n += e.Event == AEvent;
        return n;
    }
    void Clear() { Events.clear(); }

protected:
    void DataEvent(TDataEvent AEvent, const TDADataEventInfo &AInfo) override { Events.push_back({AEvent, AInfo}); }
};

// A master table "M" (docID key) and a detail "D" (itemID key, docID linked).
struct TMasterDetail {
    std::unique_ptr<TJxDAMemDataTable> Master = NewTable(QStringLiteral("M"), {{QStringLiteral("docID"), datInteger, 0, true}});
    std::unique_ptr<TJxDAMemDataTable> Detail =
        NewTable(QStringLiteral("D"), {{QStringLiteral("itemID"), datInteger, 0, true},
                                      {QStringLiteral("docID"), datInteger},
                                      {QStringLiteral("name"), datString, 20}});
    TDADataSource Source;

    TMasterDetail()
    {
        Source.SetDataSet(Master.get());
        Detail->SetMasterSource(&Source);
        Detail->SetMasterFields(QStringLiteral("docID"));
        Detail->SetDetailFields(QStringLiteral("docID"));
    }
    // Detail points to Source, and Source would be destroyed first as the last declared member.
    // Detail is therefore released by hand, then Source lets go of Master.
    ~TMasterDetail()
    {
        Detail.reset();
        Source.SetDataSet(nullptr);
    }
    void Open()
    {
        // The master opens first, so the detail finds an open table to follow.
        Master->Open();
        Detail->Open();
    }
};

} // namespace jxdatest
