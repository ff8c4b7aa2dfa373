// Differential test of the in-memory table: seeded random operations on a
// source table S, its clone C and a clone D that is a detail of a master M,
// checked after every step against a plain reference model written here.
//
// TABLE_DIFF_SEEDS and TABLE_DIFF_STEPS lengthen a run; TABLE_DIFF_SEED
// replays one seed.

#include "TableTestUtil.h"

#include <QByteArray>
#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

namespace {

// The order matches the field list the rig gives to S, because the run reads columns as Field(f)
// with these numbers; a new column must be added in both places and in kNames.
enum { F_ID, F_GRP, F_NAME, F_Q, F_NOTE, kFields };
const char *const kNames[kFields] = {"id", "grp", "name", "q", "note"};
// A position in this list is also the value index k of a delta change, so field 3 of a log entry
// is q. It has to agree with the SetLogChanges(false) call in the rig.
const int kLogged[] = {F_ID, F_GRP, F_NAME, F_Q}; // note is not logged
constexpr int kLoggedCount = 4;
// Names assigned through a field are expected to be cut to this length, so "toolongname" is stored
// as "toolon".
constexpr int kNameSize = 6;
// The model tests for index 2 to apply the master link and the run treats index 0 as the owner of
// the rows, so the order S, C, D is fixed.
constexpr int kCursors = 3; // S, C, D
const char *const kCursorNames[kCursors] = {"S", "C", "D"};

using TVals = std::array<Value, kFields>;

// --- value rules of the model ------------------------------------------------

bool Same(const Value &a, const Value &b)
{
    // Null equals only null. Without this test first, the Raw getters below would be read on a
    // null value.
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    if (a.kind() == Value::Kind::Double && b.kind() == Value::Kind::Double) {
        const double x = a.RawDouble(), y = b.RawDouble();
        // NaN counts as equal to NaN, unlike plain ==, so a stored NaN can be verified; 0.0 and
        // -0.0 are also equal.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    if (a.kind() == Value::Kind::String && b.kind() == Value::Kind::String)
        return a.RawString() == b.RawString();
    if (a.kind() == Value::Kind::Int32 && b.kind() == Value::Kind::Int32)
        return a.RawInt() == b.RawInt();
    // Values of different kinds are unequal, so an integer 2 returned where the double 2.0 is
    // expected fails the check.
    return false;
}

// Returns -1, 0 or 1. Null sorts before everything, and for doubles NaN comes after null but
// before every number. Only the kind of a is tested, so both cells must come from the same column.
int CmpCell(const Value &a, const Value &b, bool ci)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    if (a.kind() == Value::Kind::Int32)
        return a.RawInt() < b.RawInt() ? -1 : (a.RawInt() > b.RawInt() ? 1 : 0);
    if (a.kind() == Value::Kind::Double) {
        const double x = a.RawDouble(), y = b.RawDouble();
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? -1 : 1);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ci) {
        const int c = a.RawString().compare(b.RawString(), Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Without ci the text is ordered by UTF-16 code unit, with no locale rules: "AB" comes before
    // "a" because 0x41 is less than 0x61.
    const std::u16string x(reinterpret_cast<const char16_t *>(a.RawString().utf16()), size_t(a.RawString().size()));
    const std::u16string y(reinterpret_cast<const char16_t *>(b.RawString().utf16()), size_t(b.RawString().size()));
    return x < y ? -1 : (y < x ? 1 : 0);
}

std::string Show(const Value &v)
{
    if (v.IsNull())
        return "null";
    if (v.kind() == Value::Kind::String)
        return "'" + v.RawString().toStdString() + "'";
    if (v.kind() == Value::Kind::Double) {
        const double d = v.RawDouble();
        if (std::isnan(d))
            return "NaN";
        // Negative zero is printed apart from zero to help when reading a failure, although Same
        // treats the two as equal.
        if (d == 0 && std::signbit(d))
            return "-0";
        return std::to_string(d);
    }
    return v.ToString().toStdString();
}

// --- orders and filters, as the table sees them and as the model sees them --------

struct TKey {
    // One level of a sort order; Ci matters only for text columns.
    int Field;
    bool Desc;
    bool Ci;
};

// The model's side of ApplyOrder: each number must give the same order in both. Order 0 has no
// keys and so leaves the rows in natural order. Order 4 has no id as a second key, so "ab" and
// "AB" tie there and their natural order decides.
std::vector<TKey> OrderKeys(int order)
{
    switch (order) {
    case 1: return {{F_ID, false, false}};
    case 2: return {{F_GRP, false, false}, {F_ID, false, false}};
    case 3: return {{F_Q, true, false}, {F_ID, false, false}};
    case 4: return {{F_NAME, false, true}};
    case 5: return {{F_NAME, true, false}, {F_ID, false, false}};
    default: return {};
    }
}
constexpr int kOrders = 6;

// Reaches the same kind of result by three routes: field name lists, Sort with directions, and the
// named indexes that the rig defines.
void ApplyOrder(TDADataTable &t, int order)
{
    switch (order) {
    case 0: t.SetIndexFieldNames(""); break;
    case 1: t.SetIndexFieldNames("id"); break;
    case 2: t.SetIndexFieldNames("grp;id"); break;
    case 3: t.Sort({"q", "id"}, {sdDescending, sdAscending}); break;
    case 4: t.SetIndexName("ixNameCI"); break;
    case 5: t.SetIndexName("ixNameDesc"); break;
    }
}

// The position of a text here is its case number in FilterPasses, so the two must be extended
// together with kFilterCount.
const char *const kFilters[] = {
    "", "grp = 2", "name IS NULL", "[q] = 1.5", "[id]=3 AND (grp = 1)", "name = 'ab'", "name = 'b''c'",
};
constexpr int kFilterCount = 7;

// Evaluates a filter by hand instead of parsing its text. ci touches only the text comparisons:
// with it on, a row named "AB" passes filter 5, otherwise just "ab" does. Filter 0 passes every
// row.
bool FilterPasses(int filter, const TVals &v, bool ci)
{
    auto eqText = [&](const Value &cell, const char *lit) {
        // A null cell equals no literal; only filter 2 selects null names.
        if (cell.IsNull())
            return false;
        return cell.RawString().compare(QString::fromUtf8(lit), ci ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    };
    switch (filter) {
    case 1: return Same(v[F_GRP], Value(2));
    case 2: return v[F_NAME].IsNull();
    case 3: return Same(v[F_Q], Value(1.5));
    case 4: return Same(v[F_ID], Value(3)) && Same(v[F_GRP], Value(1));
    case 5: return eqText(v[F_NAME], "ab");
    case 6: return eqText(v[F_NAME], "b'c");
    default: return true;
    }
}

// --- the model ------------------------------------------------------------------

struct TRow {
    TVals V;
    // False for a deleted row that is held because its logged delete can still be undone. Such a
    // row is hidden from all cursors but keeps its place in Natural.
    bool Live = true;
};

// The expected form of one log entry. A row has at most one, which later changes to the row
// rewrite instead of adding another.
struct TChangeRef {
    int RecId;
    TDAChangeType Type;
    std::array<Value, kLoggedCount> Old, New;
};

// The settings and position of one cursor. Filter keeps its number while Filtered is off, and the
// current row is kept as a RecID rather than a position, so it survives reordering.
struct TCursorRef {
    bool Active = true;
    int Order = 0;
    int Filter = 0;
    bool Filtered = false;
    bool Ci = false;
    bool Log = true;
    int Cur = -1; // RecID of the current row, -1 for none
};

class TModel {
public:
    std::map<int, TRow> Rows;
    std::vector<int> Natural; // live and held rows
    int NextRecId = 1;
    // Shared by the three cursors. Check compares it entry by entry, so the order in which changes
    // were first logged matters.
    std::vector<TChangeRef> Log;
    TCursorRef Cur[kCursors];
    // Zero-based, while the master ids are 1 to 3; the details shown by D are therefore those with
    // grp equal to MPos + 1.
    int MPos = 0;
    // True while the master's filter hides all of its rows, in which case D shows nothing.
    bool MEmpty = false;

    std::array<Value, kLoggedCount> Logged(const TVals &v) const
    {
        std::array<Value, kLoggedCount> out;
        for (int i = 0; i < kLoggedCount; ++i)
            out[size_t(i)] = v[size_t(kLogged[i])];
        return out;
    }

    // Tells whether cursor c should show a row. The row must exist in Rows, since at() throws
    // otherwise.
    bool Member(int c, int recId) const
    {
        const TRow &r = Rows.at(recId);
        if (!r.Live)
            return false;
        if (c == 2) {
            if (MEmpty)
                return false;
            // A row with a null grp fails this test too, so it never shows up in D.
            if (!Same(r.V[F_GRP], Value(MPos + 1)))
                return false;
        }
        if (Cur[c].Filtered && !FilterPasses(Cur[c].Filter, r.V, Cur[c].Ci))
            return false;
        return true;
    }

    // Works the view out from scratch on each call, with no cached state that could drift from
    // Rows: filter first, then sort.
    std::vector<int> Visible(int c) const
    {
        std::vector<int> out;
        if (!Cur[c].Active)
            return out;
        for (int id : Natural)
            if (Member(c, id))
                out.push_back(id);
        const std::vector<TKey> keys = OrderKeys(Cur[c].Order);
        // The sort has to be stable, because rows that tie on all keys are expected in natural
        // order. Desc reverses the whole comparison, nulls included: under order 3 the numbers
        // fall, then come NaN and last the nulls.
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            for (const TKey &k : keys) {
                const int x = CmpCell(Rows.at(a).V[size_t(k.Field)], Rows.at(b).V[size_t(k.Field)], k.Ci);
                if (x != 0)
                    return k.Desc ? x > 0 : x < 0;
            }
            return false;
        });
        return out;
    }

    static int PosOf(const std::vector<int> &vis, int recId)
    {
        for (size_t i = 0; i < vis.size(); ++i)
            if (vis[i] == recId)
                return int(i);
        return -1;
    }

    // Gives -1 both for no current row and for a current row that the cursor does not show.
    int CurPos(int c) const { return Cur[c].Cur < 0 ? -1 : PosOf(Visible(c), Cur[c].Cur); }

    // After a change of row x: the positions rule of every cursor.
    void Settle(const std::array<std::vector<int>, kCursors> &before, int x, int actor, bool actorFollows)
    {
        // The lists in before must be taken ahead of the change, and the model's rows must already
        // hold the new state, because the rule compares the two.
        for (int c = 0; c < kCursors; ++c) {
            if (!Cur[c].Active)
                continue;
            const std::vector<int> now = Visible(c);
            const int n = int(now.size());
            int &cur = Cur[c].Cur;
            const int oldCurPos = PosOf(before[size_t(c)], cur);
            // The acting cursor goes to the row it posted, and any cursor already on x stays with
            // it even if the sort moved it.
            const bool follow = (c == actor && actorFollows) || cur == x;
            if (follow && PosOf(now, x) >= 0) {
                cur = x;
            } else if (cur == x) {
                const int oldPos = PosOf(before[size_t(c)], x);
                // When x has left the view, its cursor takes the row now at the old position, or
                // the last one. With 4, 7, 9 visible, deleting 7 leads to 9, while deleting 9
                // gives min(2, 1) = 1 and leads to 7.
                int p = std::min(oldPos >= 0 ? oldPos : oldCurPos, n - 1);
                cur = n > 0 ? now[size_t(std::max(p, 0))] : -1;
            } else if (cur >= 0) {
                if (PosOf(now, cur) < 0) {
                    const int p = std::min(oldCurPos, n - 1);
                    cur = n > 0 ? now[size_t(std::max(p, 0))] : -1;
                }
            } else {
                // A cursor that had no row lands on the first one as soon as its view has any.
                cur = n > 0 ? now[0] : -1;
            }
        }
    }

    // Has to be called before the model is changed, as Settle needs the old positions.
    std::array<std::vector<int>, kCursors> Snapshot() const
    {
        std::array<std::vector<int>, kCursors> s;
        for (int c = 0; c < kCursors; ++c)
            s[size_t(c)] = Visible(c);
        return s;
    }

    // The pointer leads into the Log vector, so it must not be used after an entry is added or
    // erased.
    TChangeRef *FindChange(int recId)
    {
        for (auto &c : Log)
            if (c.RecId == recId)
                return &c;
        return nullptr;
    }

    void EraseChange(int recId)
    {
        for (auto it = Log.begin(); it != Log.end(); ++it)
            if (it->RecId == recId) {
                Log.erase(it);
                // Erasing makes the iterator invalid, so the loop must end here; one entry per row
                // makes that enough.
                return;
            }
    }

    // Removes a row for good, unlike clearing Live. The row must be present in Natural, as erasing
    // the end iterator is undefined. A log entry for the row is left to the caller.
    void Kill(int recId)
    {
        Rows.erase(recId);
        Natural.erase(std::find(Natural.begin(), Natural.end(), recId));
    }

    void FirstOf(int c)
    {
        const std::vector<int> v = Visible(c);
        Cur[c].Cur = v.empty() ? -1 : v[0];
    }
};

// --- the run -------------------------------------------------------------------------

class TFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tables under test, set up to match a fresh TModel. Members are destroyed in reverse order,
// so the data source and the clones go before S and M, which they refer to.
struct TRig {
    std::unique_ptr<TDAMemDataTable> M = MakeTable("M", {{"id", datInteger, 0}});
    std::unique_ptr<TDAMemDataTable> S;
    TDAMemDataTable C, D;
    TDADataSource MS;
    TDADataTable *T[kCursors];

    TRig()
    {
        S = MakeTable("S", {{"id", datInteger, 0}, {"grp", datInteger, 0}, {"name", datString, kNameSize},
                            {"q", datFloat, 0}, {"note", datString, 10}});
        S->FieldByName("note")->SetLogChanges(false);
        S->FieldByName("id")->SetInPrimaryKey(true);
        S->IndexDefs().Add("ixNameCI", "name", ixCaseInsensitive);
        TIndexDef *desc = S->IndexDefs().Add("ixNameDesc", "name;id");
        // Only name is descending and id stays ascending, which is what OrderKeys gives for order
        // 5.
        desc->DescFields = "name";
        MS.SetDataSet(M.get());
        M->Open();
        // The three master rows cover each non-null grp that RandomValue can produce.
        for (int i = 1; i <= 3; ++i)
            AppendRow(*M, {{"id", i}});
        M->First();
        S->Open();
        C.CloneCursor(S.get());
        D.CloneCursor(S.get());
        // Links D to the master so that its grp must equal the id of the master's current row.
        D.SetMasterSource(&MS);
        D.SetMasterFields("id");
        D.SetDetailFields("grp");
        T[0] = S.get();
        T[1] = &C;
        T[2] = &D;
    }
};

class TRunner {
public:
    TRunner(uint32_t seed) : m_rng(seed) {}

    // Gives 0 to n - 1; n must be above zero. Every random choice draws from this one generator,
    // so adding or moving a draw changes what a given seed replays.
    int Rand(int n) { return int(m_rng() % uint32_t(n)); }
    bool Chance(int percent) { return Rand(100) < percent; }

    // The ranges are kept small so that duplicates, sort ties, filter hits and edits that change
    // nothing come up often.
    Value RandomValue(int f)
    {
        switch (f) {
        case F_ID: return Chance(10) ? Value::Null() : Value(1 + Rand(5));
        case F_GRP: return Chance(15) ? Value::Null() : Value(1 + Rand(3));
        case F_NAME: {
            // The names cover an empty string, a pair differing only in case, a quote that the
            // filter must escape, and one longer than the field.
            const char *names[] = {"", "a", "ab", "AB", "b'c", "toolongname"};
            return Chance(15) ? Value::Null() : Value(QString::fromUtf8(names[Rand(6)]));
        }
        case F_Q: {
            const double qs[] = {0.0, -0.0, 1.5, std::numeric_limits<double>::quiet_NaN(), 2.0, -1.0};
            return Chance(15) ? Value::Null() : Value(qs[Rand(6)]);
        }
        default: {
            const char *notes[] = {"n1", "n2"};
            return Chance(30) ? Value::Null() : Value(QString::fromUtf8(notes[Rand(2)]));
        }
        }
    }

    // 1 to 3 random assignments, as (field, value); later ones win.
    std::vector<std::pair<int, Value>> RandomAssignments()
    {
        std::vector<std::pair<int, Value>> a;
        const int n = 1 + Rand(3);
        for (int i = 0; i < n; ++i) {
            const int f = Rand(kFields);
            a.emplace_back(f, RandomValue(f));
        }
        return a;
    }

    // Gives the value a field is expected to hold after an assignment; only text in name that is
    // over the limit changes.
    static Value Stored(int f, const Value &v, bool truncate)
    {
        if (truncate && f == F_NAME && !v.IsNull() && v.RawString().size() > kNameSize)
            return Value(v.RawString().left(kNameSize));
        return v;
    }

    // Does one random operation on both the table and the model, filling what before it calls the
    // table so that an exception is reported with its operation. A step that does not apply, such
    // as an edit without a current row, returns with nothing done.
    void Step(TRig &rig, TModel &m, std::string &what);
    void Check(TRig &rig, TModel &m);

private:
    std::mt19937 m_rng;
};

// Throws instead of recording a gtest failure, because once table and model differ the later steps
// would only report consequences.
void Expect(bool ok, const std::string &message)
{
    if (!ok)
        throw TFailure(message);
}

void TRunner::Check(TRig &rig, TModel &m)
{
    for (int c = 0; c < kCursors; ++c) {
        TDADataTable &t = *rig.T[c];
        const std::string name = kCursorNames[c];
        // For a closed cursor this flag is all that is compared.
        Expect(t.Active() == m.Cur[c].Active, name + ": active");
        if (!t.Active())
            continue;
        const std::vector<int> vis = m.Visible(c);
        const QList<int> got = t.RecIDs(rsVisible);
        std::string msg = name + ": visible rows, expected";
        for (int id : vis)
            msg += " " + std::to_string(id);
        msg += ", got";
        for (int id : got)
            msg += " " + std::to_string(id);
        // The lists are compared as sequences, so a wrong order fails as well as a missing or
        // extra row.
        Expect(std::vector<int>(got.begin(), got.end()) == vis, msg);
        Expect(t.RecordCount() == int(vis.size()), name + ": RecordCount");
        // Every step ends with its edit posted or cancelled, so no cursor may be left in an edit
        // state.
        Expect(t.State() == dsBrowse, name + ": state");
        const int pos = m.CurPos(c);
        // RecNo counts from 1 and is 0 without a current row, which fits CurPos returning -1.
        Expect(t.RecNo() == pos + 1,
               name + ": RecNo expected " + std::to_string(pos + 1) + " got " + std::to_string(t.RecNo()));
        // The table reports 0 when there is no current row, while the model keeps -1; real RecIDs
        // begin at 1.
        Expect(t.GetRowRecIDValue() == std::max(m.Cur[c].Cur, 0), name + ": current RecID");
        if (m.Cur[c].Cur >= 0) {
            const TVals &v = m.Rows.at(m.Cur[c].Cur).V;
            for (int f = 0; f < kFields; ++f) {
                const Value got = t.Field(f)->AsVariant();
                Expect(Same(got, v[size_t(f)]), name + ": current " + kNames[f] + " expected " + Show(v[size_t(f)]) +
                                                    " got " + Show(got));
            }
        }
    }
    // Beyond the views, the whole store is compared through S, including rows that no cursor
    // shows. Held rows must not appear in it.
    if (rig.S->Active()) {
        std::vector<int> live;
        for (int id : m.Natural)
            if (m.Rows.at(id).Live)
                live.push_back(id);
        const QList<int> all = rig.S->RecIDs(rsAllRows);
        Expect(std::vector<int>(all.begin(), all.end()) == live, "store rows");
        for (int id : live) {
            // While the guard lives, the fields of S read from row id rather than from the current
            // row.
            TDARowReadGuard g = TDARowReadGuard::ByRecID(*rig.S, id);
            for (int f = 0; f < kFields; ++f)
                Expect(Same(rig.S->Field(f)->AsVariant(), m.Rows.at(id).V[size_t(f)]),
                       "store row " + std::to_string(id) + " field " + kNames[f]);
        }
        IDADelta *d = rig.S->GetDelta();
        Expect(d->Count() == int(m.Log.size()),
               "log count expected " + std::to_string(m.Log.size()) + " got " + std::to_string(d->Count()));
        for (size_t i = 0; i < m.Log.size(); ++i) {
            const TChangeRef &r = m.Log[i];
            // Fetched by position, so an entry in the wrong place fails even if the contents of
            // the log are right.
            TDADeltaChange *ch = d->Changes(int(i));
            const std::string at = "log[" + std::to_string(i) + "]";
            Expect(ch->RecID() == r.RecId, at + " RecID");
            Expect(ch->ChangeType() == r.Type, at + " type");
            for (int k = 0; k < kLoggedCount; ++k) {
                Expect(Same(ch->OldValue(k), r.Old[size_t(k)]), at + " old " + kNames[kLogged[k]] + " expected " +
                                                                              Show(r.Old[size_t(k)]) + " got " +
                                                                              Show(ch->OldValue(k)));
                Expect(Same(ch->NewValue(k), r.New[size_t(k)]), at + " new " + kNames[kLogged[k]] + " expected " +
                                                                              Show(r.New[size_t(k)]) + " got " +
                                                                              Show(ch->NewValue(k)));
            }
        }
    }
    Expect(rig.M->RecNo() == (m.MEmpty ? 0 : m.MPos + 1), "master RecNo");
}

// Lists the assignments in the order they were made, so a field set twice appears twice.
std::string Describe(const std::vector<std::pair<int, Value>> &a)
{
    std::string s;
    for (const auto &[f, v] : a)
        s += std::string(" ") + kNames[f] + "=" + Show(v);
    return s;
}

// The op ranges act as weights: appends and inserts take 14 in 100, edits 16, and navigation the
// last 15. Each branch calls the table, repeats the effect on the model, and lets Settle or
// FirstOf place the cursors.
void TRunner::Step(TRig &rig, TModel &m, std::string &what)
{
    const int c = Rand(kCursors);
    TDADataTable &t = *rig.T[c];
    TCursorRef &cr = m.Cur[c];
    const std::string cn = kCursorNames[c];

    // A closed cursor can do nothing but open, on its first row. Its order, filter and logging
    // settings are expected to have survived the close.
    if (!cr.Active) {
        what = cn + ".Open";
        t.Open();
        cr.Active = true;
        m.FirstOf(c);
        return;
    }
    const int op = Rand(100);
    // The view and position before the operation; locate and navigation work out their results
    // from these.
    const std::vector<int> vis = m.Visible(c);
    const int n = int(vis.size());
    const int pos = m.CurPos(c);

    if (op < 14) { // append or insert, then post
        const bool insert = Chance(40);
        const auto asg = RandomAssignments();
        what = cn + (insert ? ".Insert" : ".Append") + Describe(asg);
        const auto before = m.Snapshot();
        // An insert goes in front of the current row in natural order. Without a current row it
        // goes to the end, like an append.
        const int beforeRecId = insert ? cr.Cur : -1;
        if (insert)
            t.Insert();
        else
            t.Append();
        for (const auto &[f, v] : asg)
            t.Field(f)->SetAsVariant(v);
        t.Post();
        TVals vals;
        vals.fill(Value::Null());
        // A row added through D starts with the master's id in grp. This comes before the
        // assignments, so an explicit grp replaces it and the new row may then not be visible in
        // D.
        if (c == 2 && !m.MEmpty)
            vals[F_GRP] = Value(m.MPos + 1);
        for (const auto &[f, v] : asg)
            vals[size_t(f)] = Stored(f, v, true);
        const int recId = m.NextRecId++;
        m.Rows[recId] = TRow{vals, true};
        if (beforeRecId >= 0)
            m.Natural.insert(std::find(m.Natural.begin(), m.Natural.end(), beforeRecId), recId);
        else
            m.Natural.push_back(recId);
        // Logging is a setting of the cursor that makes the change, so the same insert may be
        // logged through S and not through C.
        if (cr.Log) {
            TChangeRef ch{recId, ctInsert, {}, m.Logged(vals)};
            ch.Old.fill(Value::Null());
            m.Log.push_back(ch);
        }
        m.Settle(before, recId, c, true);
    } else if (op < 30) { // edit and post
        if (cr.Cur < 0)
            return;
        const auto asg = RandomAssignments();
        what = cn + ".Edit" + Describe(asg) + " of " + std::to_string(cr.Cur);
        const auto before = m.Snapshot();
        t.Edit();
        for (const auto &[f, v] : asg)
            t.Field(f)->SetAsVariant(v);
        t.Post();
        TRow &row = m.Rows.at(cr.Cur);
        TVals now = row.V;
        for (const auto &[f, v] : asg)
            now[size_t(f)] = Stored(f, v, true);
        bool changed = false, loggedChanged = false;
        for (int f = 0; f < kFields; ++f)
            if (!Same(now[size_t(f)], row.V[size_t(f)])) {
                changed = true;
                loggedChanged = loggedChanged || f != F_NOTE;
            }
        // Posting values equal to the old ones counts as no change: nothing is logged and no
        // cursor moves.
        if (!changed)
            return;
        // Taken before the row is overwritten, as a new update entry needs the values from before
        // this edit.
        const auto oldLogged = m.Logged(row.V);
        row.V = now;
        const int x = cr.Cur;
        if (cr.Log) {
            if (TChangeRef *ch = m.FindChange(x)) {
                // A row already in the log keeps its type and old values, and only New is
                // refreshed, so an inserted row that is edited remains one insert.
                ch->New = m.Logged(now);
                bool same = true;
                for (int k = 0; k < kLoggedCount; ++k)
                    same = same && Same(ch->Old[size_t(k)], ch->New[size_t(k)]);
                // An update that returns to its old values disappears: grp going from 1 to 2 and
                // back to 1 leaves no entry. An insert always stays.
                if (ch->Type == ctUpdate && same)
                    m.EraseChange(x);
            } else if (loggedChanged) {
                // An edit that touches only note changes the row but adds no entry.
                m.Log.push_back(TChangeRef{x, ctUpdate, oldLogged, m.Logged(now)});
            }
        }
        m.Settle(before, x, c, true);
    } else if (op < 34) { // a pending edit or insert that is cancelled
        const bool insert = Chance(50) || cr.Cur < 0;
        const auto asg = RandomAssignments();
        what = cn + (insert ? ".Insert+Cancel" : ".Edit+Cancel") + Describe(asg);
        if (insert)
            t.Insert();
        else
            t.Edit();
        for (const auto &[f, v] : asg)
            t.Field(f)->SetAsVariant(v);
        // The model is left alone, so the next check demands that the rows, log and position are
        // as before and, with the next insert, that no RecID was used up.
        t.Cancel();
    } else if (op < 44) { // delete
        if (cr.Cur < 0)
            return;
        const int x = cr.Cur;
        what = cn + ".Delete " + std::to_string(x);
        const auto before = m.Snapshot();
        t.Delete();
        bool held = false;
        if (cr.Log) {
            TChangeRef *ch = m.FindChange(x);
            if (ch && ch->Type == ctInsert) {
                // Deleting a row whose insert is still in the log cancels both, so neither an
                // entry nor a held row remains.
                m.EraseChange(x);
            } else if (ch) {
                // The update entry turns into a delete in place. Old still has the values from
                // before the first logged edit, while New has those at the time of deletion.
                ch->Type = ctDelete;
                ch->New = m.Logged(m.Rows.at(x).V);
                held = true;
            } else {
                m.Log.push_back(TChangeRef{x, ctDelete, m.Logged(m.Rows.at(x).V), m.Logged(m.Rows.at(x).V)});
                held = true;
            }
        }
        if (held)
            m.Rows.at(x).Live = false;
        else
            m.Kill(x);
        // With logging off the row is gone at once, but an earlier log entry for it stays behind,
        // which matters later for undo.
        m.Settle(before, x, c, false);
    } else if (op < 50) { // locate
        const bool byRecId = Chance(30);
        int found = -1;
        bool result;
        if (byRecId) {
            // Gives 1 to NextRecId. The last is not in use yet and others may be deleted or
            // hidden, so misses are covered too.
            const int r = 1 + Rand(std::max(1, m.NextRecId));
            what = cn + ".Locate RecID " + std::to_string(r);
            for (int id : vis)
                if (id == r)
                    found = id;
            result = t.Locate("RecID", r);
        } else {
            const Value v = RandomValue(F_ID);
            what = cn + ".Locate id " + Show(v);
            // The first match in the cursor's own order wins, and a null searches for the first
            // null id.
            for (int id : vis)
                if (found < 0 && Same(m.Rows.at(id).V[F_ID], v))
                    found = id;
            result = t.Locate("id", v);
        }
        Expect(result == (found >= 0), "Locate result");
        // A failed search leaves the current row where it was.
        if (found >= 0)
            cr.Cur = found;
    } else if (op < 55) { // order
        const int o = Rand(kOrders);
        what = cn + ".Order " + std::to_string(o);
        ApplyOrder(t, o);
        cr.Order = o;
        // Changing the order keeps the current row, whose position may differ afterwards.
        if (cr.Cur < 0)
            m.FirstOf(c);
    } else if (op < 61) { // filter
        const int kind = Rand(3);
        if (kind == 0) {
            const int f = Rand(kFilterCount);
            what = cn + ".Filter \"" + kFilters[f] + "\"";
            t.SetFilter(QString::fromUtf8(kFilters[f]));
            cr.Filter = f;
            // New filter text matters at once only while filtering is on; otherwise the cursor
            // must not move.
            if (cr.Filtered)
                m.FirstOf(c);
        } else if (kind == 1) {
            what = cn + ".Filtered " + (cr.Filtered ? "off" : "on");
            t.SetFiltered(!cr.Filtered);
            cr.Filtered = !cr.Filtered;
            // Switching filtering either way goes to the first row, even if the former row is
            // still visible.
            m.FirstOf(c);
        } else {
            what = cn + ".FilterOptions ci " + (cr.Ci ? "off" : "on");
            cr.Ci = !cr.Ci;
            t.SetFilterOptions(cr.Ci ? TFilterOptions(foCaseInsensitive) : TFilterOptions());
            if (cr.Filtered)
                m.FirstOf(c);
        }
    } else if (op < 67) { // the master moves
        const int kind = Rand(4);
        int newPos = m.MPos;
        if (kind == 3) {
            what = std::string("M.Filtered ") + (m.MEmpty ? "off" : "on");
            // MEmpty still has its old value here, so the filter goes on when the master has rows
            // and off when it has none. Either way the master restarts at its first row.
            rig.M->SetFiltered(!m.MEmpty);
            m.MEmpty = !m.MEmpty;
            m.MPos = 0;
            if (m.Cur[2].Active)
                m.FirstOf(2);
            return;
        }
        if (m.MEmpty) {
            what = "M.First (empty)";
            rig.M->First();
            return;
        }
        if (kind == 0) {
            what = "M.First";
            rig.M->First();
            newPos = 0;
        } else if (kind == 1) {
            what = "M.Next";
            rig.M->Next();
            newPos = std::min(m.MPos + 1, 2);
        } else {
            what = "M.Prior";
            rig.M->Prior();
            newPos = std::max(m.MPos - 1, 0);
        }
        // D goes to its first row only if the master really moved. Next on the last master row
        // gives min(3, 2) = 2, so D keeps its place.
        if (newPos != m.MPos) {
            m.MPos = newPos;
            if (m.Cur[2].Active)
                m.FirstOf(2);
        }
    } else if (op < 70) { // logging switch
        what = cn + ".LogChanges " + (cr.Log ? "off" : "on");
        // Entries already in the log stay; only later changes by this cursor are affected.
        cr.Log = !cr.Log;
        t.SetLogChanges(cr.Log);
    } else if (op < 76) { // undo one change
        if (m.Log.empty())
            return;
        const int i = Rand(int(m.Log.size()));
        // A copy, because the entry is erased from the model's log before its old values are last
        // used. The index i fits both logs since the previous check found them equal.
        const TChangeRef ch = m.Log[size_t(i)];
        what = cn + ".CancelUpdateChange " + std::to_string(ch.RecId) + " kind " + std::to_string(int(ch.Type));
        TDADeltaChange *real = t.GetDelta()->Changes(i);
        const auto before = m.Snapshot();
        auto it = m.Rows.find(ch.RecId);
        const bool exists = it != m.Rows.end();
        switch (ch.Type) {
        case ctInsert:
            t.CancelUpdateChange(real);
            m.EraseChange(ch.RecId);
            if (exists && it->second.Live) {
                m.Kill(ch.RecId);
                m.Settle(before, ch.RecId, c, false);
            }
            break;
        case ctUpdate:
            // The row can be missing if it was deleted by a cursor with logging off. The undo must
            // then raise, and the entry must stay in the log.
            if (!exists || !it->second.Live) {
                bool thrown = false;
                try {
                    t.CancelUpdateChange(real);
                } catch (const EDAException &) {
                    thrown = true;
                }
                Expect(thrown, "undo of an update whose row is gone raises");
                break;
            }
            t.CancelUpdateChange(real);
            // Only logged fields go back; note keeps its present value, as the log knows nothing
            // of it.
            for (int k = 0; k < kLoggedCount; ++k)
                it->second.V[size_t(kLogged[k])] = ch.Old[size_t(k)];
            m.EraseChange(ch.RecId);
            m.Settle(before, ch.RecId, c, false);
            break;
        case ctDelete:
            t.CancelUpdateChange(real);
            m.EraseChange(ch.RecId);
            // The held row returns under its old RecID and at its old natural place. Its values
            // come from Old, so a row whose grp went from 1 to 2 before the delete comes back with
            // grp 1.
            if (exists && !it->second.Live) {
                for (int k = 0; k < kLoggedCount; ++k)
                    it->second.V[size_t(kLogged[k])] = ch.Old[size_t(k)];
                it->second.Live = true;
                m.Settle(before, ch.RecId, c, false);
            }
            break;
        }
    } else if (op < 78) { // merge
        what = cn + ".MergeDelta";
        t.MergeDelta();
        // Held rows can no longer be undone once the log is gone, so they are dropped now, before
        // the log is cleared. No cursor showed them, so none has to move.
        for (const TChangeRef &ch : m.Log)
            if (ch.Type == ctDelete)
                m.Kill(ch.RecId);
        m.Log.clear();
    } else if (op < 83) { // batch
        const int k = Rand(5);
        const bool abort = Chance(20);
        what = cn + ".Batch " + std::to_string(k) + (abort ? " aborted" : "");
        std::vector<TVals> rows;
        {
            TDABatch b(t);
            for (int r = 0; r < k; ++r) {
                TVals v;
                for (int f = 0; f < kFields; ++f)
                    v[size_t(f)] = RandomValue(f);
                rows.push_back(v);
                b.AppendRow(std::vector<Value>(v.begin(), v.end()));
            }
            if (abort)
                b.Abort();
            else
                b.Commit();
        }
        // An aborted batch must leave no rows and use up no RecIDs.
        if (abort)
            return;
        for (const TVals &v : rows) {
            const int recId = m.NextRecId++;
            // Batch rows differ from posted ones: they are not logged whatever the cursor's
            // setting, long names stay whole, and D does not fill in grp.
            m.Rows[recId] = TRow{v, true};
            m.Natural.push_back(recId);
        }
        // A batch moves no cursor that has a row; only those without one go to their first.
        for (int x = 0; x < kCursors; ++x)
            if (m.Cur[x].Active && m.Cur[x].Cur < 0)
                m.FirstOf(x);
    } else if (op < 85) { // close and open
        if (c == 0) {
            what = "S.Close+Open";
            rig.S->Close();
            rig.S->Open();
            // Closing S discards the rows and the log, restarts RecIDs at 1 and closes both
            // clones, which are reopened one by one in later steps. Cursor settings are kept.
            m.Rows.clear();
            m.Natural.clear();
            m.Log.clear();
            m.NextRecId = 1;
            for (int x = 0; x < kCursors; ++x) {
                m.Cur[x].Cur = -1;
                m.Cur[x].Active = x == 0;
            }
        } else {
            what = cn + ".Close";
            // Closing a clone affects only that cursor; the shared rows and log stay.
            t.Close();
            cr.Active = false;
            cr.Cur = -1;
        }
    } else { // navigation
        const int kind = Rand(6);
        int to = pos;
        switch (kind) {
        case 0:
            what = cn + ".First";
            t.First();
            to = n > 0 ? 0 : -1;
            break;
        case 1:
            what = cn + ".Last";
            t.Last();
            to = n - 1;
            break;
        case 2:
        case 3: {
            const int dist = kind == 2 ? 1 : -1;
            what = cn + (kind == 2 ? ".Next" : ".Prior");
            if (kind == 2)
                t.Next();
            else
                t.Prior();
            if (n > 0)
                to = std::clamp(std::max(pos, 0) + dist, 0, n - 1);
            break;
        }
        case 4: {
            const int dist = Rand(7) - 3;
            what = cn + ".MoveBy " + std::to_string(dist);
            t.MoveBy(dist);
            // A move stops at either end: with 5 rows, position 3 and a distance of 3, 6 is
            // clamped to 4. In an empty view the position remains -1.
            if (n > 0)
                to = std::clamp(std::max(pos, 0) + dist, 0, n - 1);
            break;
        }
        default: {
            // Gives 0 to n + 1, one past each end, so the clamping of SetRecNo is covered.
            const int r = Rand(n + 2);
            what = cn + ".RecNo " + std::to_string(r);
            t.SetRecNo(r);
            if (n > 0)
                to = std::clamp(r, 1, n) - 1;
        }
        }
        // The view from the start of the step is still valid, since navigation changes no rows.
        cr.Cur = to >= 0 ? vis[size_t(to)] : -1;
    }
}

// An unset, non-numeric, zero or negative variable gives the fallback.
int EnvInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

} // namespace

TEST(TableDifferential, RandomOperationsMatchTheModel)
{
    const int seeds = EnvInt("TABLE_DIFF_SEEDS", 30);
    const int steps = EnvInt("TABLE_DIFF_STEPS", 400);
    std::vector<uint32_t> list;
    // Replaces the whole seed list with one seed; TABLE_DIFF_STEPS still sets its length.
    if (qEnvironmentVariableIsSet("TABLE_DIFF_SEED"))
        list.push_back(uint32_t(qEnvironmentVariableIntValue("TABLE_DIFF_SEED")));
    else
        for (int i = 1; i <= seeds; ++i)
            list.push_back(uint32_t(i));
    int ran = 0;
    long long stepsRun = 0;
    for (uint32_t seed : list) {
        TRig rig;
        // Matches none of the master ids 1 to 3, so turning filtering on empties the master. Here
        // the text is only set, and the rows stay visible.
        rig.M->SetFilter("id = 99");
        TModel m;
        TRunner runner(seed);
        int step = 0;
        std::string what = "setup";
        try {
            // Checks the starting state as step 0, so a faulty setup is not blamed on the first
            // operation.
            runner.Check(rig, m);
            for (step = 1; step <= steps; ++step) {
                what.clear();
                runner.Step(rig, m, what);
                runner.Check(rig, m);
                ++stepsRun;
            }
        } catch (const TFailure &f) {
            ADD_FAILURE() << "seed " << seed << ", step " << step << " (" << what << "): " << f.what();
            break;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "seed " << seed << ", step " << step << " (" << what << "): unexpected exception "
                          << e.what();
            break;
        }
        ++ran;
    }
    // The first number counts only seeds that finished, while the steps include those a failing
    // seed completed.
    std::printf("TableDifferential: %d seeds, %lld steps\n", ran, stepsRun);
}
