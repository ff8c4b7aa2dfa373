/*
 * Lets tests write table events as lambdas and compare table contents as plain vectors. A handler
 * object wraps a std::function and hands out a method pointer bound to its own address, so it has
 * to stay in place while the table can fire the event. Tables are built closed, filled through the
 * normal Append and Post, and read back column by column.
 */
#pragma once
// Helpers of the table platform tests: handler objects for the method-pointer
// events, a data link that records what it receives, and table builders.

#include "uDADataSource.h"
#include "uDAMemDataTable.h"
#include "uDATableRules.h"

#include <functional>
#include <memory>
#include <vector>

// A table event handler backed by a std::function.
struct TTableHandler {
    std::function<void(TDADataTable *)> Fn;
    explicit TTableHandler(std::function<void(TDADataTable *)> fn = {}) : Fn(std::move(fn)) {}
    void Call(TDADataTable *t)
    {
        // An empty function is allowed here and does nothing.
        if (Fn)
            Fn(t);
    }
    TDADataTableNotifyEvent Method() { return TDADataTableNotifyEvent(this, &TTableHandler::Call); }
};

struct TFilterHandler {
    std::function<bool(TDADataTable *)> Fn;
    // Unlike the table handler, this one needs Fn to be set: calling an empty std::function
    // throws.
    void Call(TDADataTable *t, bool &accept) { accept = Fn(t); }
    TDAFilterRecordEvent Method() { return TDAFilterRecordEvent(this, &TFilterHandler::Call); }
};

struct TFieldHandler {
    std::function<void(TDAField *)> Fn;
    void Call(TDAField *f) { Fn(f); }
    TDAFieldChangeEvent Method() { return TDAFieldChangeEvent(this, &TFieldHandler::Call); }
};

class TRecordingLink : public TDADataLink {
public:
    struct TEntry {
        TDataEvent Event;
        TDADataEventInfo Info;
    };
    std::vector<TEntry> Events;
    int Count(TDataEvent e) const
    {
        int n = 0;
        for (const auto &x : Events)
            n += x.Event == e;
        return n;
    }
    void Clear() { Events.clear(); }

protected:
    // Events are kept in order of arrival, until Clear().
    void DataEvent(TDataEvent event, const TDADataEventInfo &info) override { Events.push_back({event, info}); }
};

inline std::unique_ptr<TDAMemDataTable> MakeTable(const QString &name,
                                                 const std::vector<std::tuple<QString, TDADataType, int>> &fields)
{
    auto t = std::make_unique<TDAMemDataTable>();
    t->setObjectName(name);
    t->SetLogicalName(name);
    // The third value is the field size, given as 0 for the numeric types.
    for (const auto &[n, type, size] : fields)
        t->Fields().Add(n, type, size);
    return t;
}

inline void AppendRow(TDADataTable &t, const std::vector<std::pair<QString, Value>> &values)
{
    t.Append();
    // Fields not named keep what Append gave them, null unless a link or a handler set them.
    for (const auto &[n, v] : values)
        t.FieldByName(n)->SetAsVariant(v);
    t.Post();
}

// The values of one field over the visible rows, without moving the cursor.
inline std::vector<Value> Column(TDADataTable &t, const QString &field)
{
    std::vector<Value> out;
    TDAField *f = t.FieldByName(field);
    for (int i = 0; i < t.RecordCount(); ++i) {
        // The guard makes field reads refer to row i for one pass of the loop.
        TDARowReadGuard g(t, i);
        out.push_back(f->AsVariant());
    }
    return out;
}

inline std::vector<int> IntColumn(TDADataTable &t, const QString &field)
{
    std::vector<int> out;
    // Null becomes -999, so test data should not use that number as a value.
    for (const Value &v : Column(t, field))
        out.push_back(v.IsNull() ? -999 : int(v.ToInt64()));
    return out;
}

inline std::vector<QString> StrColumn(TDADataTable &t, const QString &field)
{
    std::vector<QString> out;
    for (const Value &v : Column(t, field))
        out.push_back(v.IsNull() ? QStringLiteral("<null>") : v.ToString());
    return out;
}
