// Path selection with bracketed filters.
//
// The language looks like XPath but is its own: steps separated by "/", ".."
// and ".", "//" searching the whole document, and filters of conditions
// joined by "and"/"or" from left to right. Operands split at their first
// arithmetic operator, so operators group to the right without precedence.

#include "jxXMLParser.h"

#include "jxParseUtils.h"
#include "jxXMLParserPrivate.h"

#include "RtlExceptions.h"
#include "RtlSysUtils.h"
#include "Value.h"

#include <cmath>
#include <unordered_set>

using jxXMLPrivate::SameNameAscii;

namespace {

const QString &NotSupported()
{
    static const QString text = QStringLiteral("not supported");
    return text;
}

const QString &InvalidFilterValue()
{
    static const QString text = QStringLiteral("Invalid XML filter value");
    return text;
}

// CompileCondition maps the written operators onto these codes, and both "<>" and "!=" give
// xfoNotEqual.
enum TjxXMLFilterOperator : uint8_t {
    xfoEqual,
    xfoNotEqual,
    xfoGreater,
    xfoGreaterOrEqual,
    xfoLessOrEqual,
    xfoLess
};

// ---------------------------------------------------------------------------
// Variant arithmetic and comparison as the filters use them: Null spreads
// through arithmetic; equality is the platform's (Value::Equals, which never
// raises); two texts add by concatenation and order by code unit; otherwise
// both sides are numbers, and a text that is not one raises the conversion
// error.

bool IsIntegral(const Value &v)
{
    return v.IsInteger();
}

// The op codes are '+', '-', '*', '/' for div and '%' for mod. The order of the tests below
// decides the result type: Null first, then text, then integers, and double for what remains.
Value Arithmetic(const Value &a, const Value &b, char op)
{
    if (a.IsNull() || b.IsNull())
        return Value::Null();
    // Two texts are joined even when both look like numbers, so '1'+'2' gives the text 12.
    if (op == '+' && a.IsText() && b.IsText())
        return Value(a.ToString() + b.ToString());
    // The remainder is taken on integers and keeps the sign of the left side, so -7 mod 3 gives
    // -1.
    if (op == '%') {
        const int64_t y = b.ToInt64();
        if (y == 0)
            throw Exception(QStringLiteral("Division by zero"));
        return Value(static_cast<long long>(a.ToInt64() % y));
    }
    // Division is kept out of the integer branch so that 1 div 2 gives 0.5 and not 0.
    if (op != '/' && IsIntegral(a) && IsIntegral(b)) {
        const long long x = a.ToInt64();
        const long long y = b.ToInt64();
        long long r = 0;
        const bool overflow = op == '+' ? __builtin_add_overflow(x, y, &r)
                              : op == '-' ? __builtin_sub_overflow(x, y, &r)
                                          : __builtin_mul_overflow(x, y, &r);
        // A sum, difference or product that does not fit 64 bits falls through and is computed
        // again as a double, giving up exactness instead of wrapping.
        if (!overflow)
            return Value(r);
    }
    const double x = a.ToDouble();
    const double y = b.ToDouble();
    switch (op) {
    case '+': return Value(x + y);
    case '-': return Value(x - y);
    case '*': return Value(x * y);
    default:
        if (y == 0)
            throw Exception(QStringLiteral("Division by zero"));
        return Value(x / y);
    }
}

// Both sides have already been evaluated for the item under test; this only picks how they
// compare.
bool CompareValues(const Value &a, TjxXMLFilterOperator op, const Value &b)
{
    // Equality never raises: a text that is no number differs from a number.
    if (op == xfoEqual)
        return a.Equals(b);
    if (op == xfoNotEqual)
        return !a.Equals(b);
    // Null has no order, so even >= and <= are false when a side is Null. Equality has been
    // answered above and does not reach this test.
    if (a.IsNull() || b.IsNull())
        return false;
    int c;
    if (a.IsText() && b.IsText()) {
        c = a.ToString().compare(b.ToString());
    } else if (IsIntegral(a) && IsIntegral(b)) {
        // Integers are compared directly because a double cannot tell apart all values beyond
        // 2^53.
        const int64_t x = a.ToInt64();
        const int64_t y = b.ToInt64();
        c = x < y ? -1 : x > y ? 1 : 0;
    } else {
        const double x = a.ToDouble();
        const double y = b.ToDouble();
        c = x < y ? -1 : x > y ? 1 : 0;
    }
    switch (op) {
    case xfoGreater: return c > 0;
    case xfoGreaterOrEqual: return c >= 0;
    case xfoLessOrEqual: return c <= 0;
    case xfoLess: return c < 0;
    default: return false;
    }
}

// Builds all six operators from == and < alone, so one template serves the positions, the integers
// and the texts of the filters.
template <typename T>
bool CompareOrdered(const T &x, TjxXMLFilterOperator op, const T &y)
{
    switch (op) {
    case xfoEqual: return x == y;
    case xfoNotEqual: return !(x == y);
    case xfoGreater: return y < x;
    case xfoGreaterOrEqual: return !(x < y);
    case xfoLessOrEqual: return !(y < x);
    case xfoLess: return x < y;
    }
    return false;
}

// Counts the siblings that share the item's name, the item included unless upToItem stops the
// count before it. For children a, b, a and the second a, upToItem gives 1, hence position 2,
// while the full count gives 2. The item must have a parent. Positions thus refer to the siblings
// in the document, not to the items a path has selected so far.
int SamePositionCount(const TjxXMLItem *item, bool upToItem)
{
    const TjxXMLItem *parent = item->Parent();
    int count = 0;
    for (int i = 0; i < parent->ItemCount(); ++i) {
        const TjxXMLItem *sibling = parent->Items(i);
        if (upToItem && sibling == item)
            break;
        if (SameNameAscii(sibling->Name(), item->Name()))
            ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Filter values

class TjxXMLFilterValue {
public:
    virtual ~TjxXMLFilterValue() = default;
    // Called once for each item a filter tests, so an operand is compiled once and evaluated many
    // times. The item must not be null.
    virtual Value GetValue(const TjxXMLItem *item) const = 0;
};
using ValuePtr = std::unique_ptr<TjxXMLFilterValue>;

class TjxXMLFilterPositionValue final : public TjxXMLFilterValue {
public:
    Value GetValue(const TjxXMLItem *item) const override
    {
        // An item without a parent counts as the first.
        return Value(item->Parent() ? SamePositionCount(item, true) + 1 : 1);
    }
};

class TjxXMLFilterLastPositionValue final : public TjxXMLFilterValue {
public:
    Value GetValue(const TjxXMLItem *item) const override
    {
        // Without a parent the result is 0, whereas position() gives 1, so position()=last() does
        // not hold for such an item.
        return Value(item->Parent() ? SamePositionCount(item, false) : 0);
    }
};

// Yields the inner value of the first child with the name, or Null if there is none. When it is
// the whole left side of a comparison, CompileCondition replaces it with
// TjxXMLFilterChildValueItem, which looks at more than the first child.
class TjxXMLFilterChildItemValue final : public TjxXMLFilterValue {
public:
    explicit TjxXMLFilterChildItemValue(QString name) : m_name(std::move(name)) {}
    Value GetValue(const TjxXMLItem *item) const override
    {
        for (int i = 0; i < item->ItemCount(); ++i)
            if (SameNameAscii(item->Items(i)->Name(), m_name))
                return Value(item->Items(i)->InnerValue());
        return Value::Null();
    }

private:
    QString m_name;
};

class TjxXMLFilterAttributeValue final : public TjxXMLFilterValue {
public:
    explicit TjxXMLFilterAttributeValue(QString name) : m_name(std::move(name)) {}
    Value GetValue(const TjxXMLItem *item) const override { return Value(item->GetValue(m_name)); }

private:
    QString m_name;
};

class TjxXMLFilterConstantValue final : public TjxXMLFilterValue {
public:
    explicit TjxXMLFilterConstantValue(Value value) : m_value(std::move(value)) {}
    Value GetValue(const TjxXMLItem *) const override { return m_value; }

private:
    Value m_value;
};

// + - * div mod
class TjxXMLFilterValueOperator final : public TjxXMLFilterValue {
public:
    // Both operands must be non-null; ParseOperand checks this before it builds the node. Nodes
    // own their operands, so an expression is a tree freed from its root.
    TjxXMLFilterValueOperator(ValuePtr value1, ValuePtr value2, char op)
        : m_value1(std::move(value1)), m_value2(std::move(value2)), m_op(op)
    {
    }
    Value GetValue(const TjxXMLItem *item) const override
    {
        return Arithmetic(m_value1->GetValue(item), m_value2->GetValue(item), m_op);
    }

private:
    ValuePtr m_value1;
    ValuePtr m_value2;
    char m_op;
};

} // namespace

// ---------------------------------------------------------------------------
// Filter items

class TjxXMLFilterItem {
public:
    // One compiled condition. It stands outside the unnamed namespace because TjxXMLFilter,
    // declared in a header, keeps a list of these.
    virtual ~TjxXMLFilterItem() = default;
    virtual bool Validate(const TjxXMLItem *item) const = 0;
};

namespace {

class TjxXMLFilterOperatorItem final : public TjxXMLFilterItem {
public:
    TjxXMLFilterOperatorItem(ValuePtr left, ValuePtr right, TjxXMLFilterOperator op)
        : m_left(std::move(left)), m_right(std::move(right)), m_operator(op)
    {
    }
    bool Validate(const TjxXMLItem *item) const override
    {
        return CompareValues(m_left->GetValue(item), m_operator, m_right->GetValue(item));
    }

private:
    ValuePtr m_left;
    ValuePtr m_right;
    TjxXMLFilterOperator m_operator;
};

// Compares the item's position with a computed number. It serves conditions without an operator,
// such as [3] or [last()].
class TjxXMLFilterPositionItem final : public TjxXMLFilterItem {
public:
    TjxXMLFilterPositionItem(ValuePtr position, TjxXMLFilterOperator op) : m_position(std::move(position)), m_operator(op) {}
    bool Validate(const TjxXMLItem *item) const override
    {
        // An item without a parent fails here, although position() would give it 1: [1] rejects
        // such an item and [position()=1] accepts it.
        if (!item->Parent())
            return false;
        const int position = SamePositionCount(item, true) + 1;
        return CompareOrdered(position, m_operator, m_position->GetValue(item).ToInt32());
    }

private:
    ValuePtr m_position;
    TjxXMLFilterOperator m_operator;
};

// Holds as soon as one child with the name satisfies the comparison. With b children 1 and 2, both
// [b=1] and [b<>1] are true; without a b child both are false.
class TjxXMLFilterChildValueItem final : public TjxXMLFilterItem {
public:
    TjxXMLFilterChildValueItem(QString name, ValuePtr value, TjxXMLFilterOperator op)
        : m_name(std::move(name)), m_value(std::move(value)), m_operator(op)
    {
    }
    bool Validate(const TjxXMLItem *item) const override
    {
        // The value does not depend on the child, so it is computed and classified once before the
        // loop.
        QString valueText = VarToStr(m_value->GetValue(item));
        const bool valueIsInt = TryIntText(valueText);
        for (int i = 0; i < item->ItemCount(); ++i) {
            const TjxXMLItem *child = item->Items(i);
            if (!SameNameAscii(child->Name(), m_name))
                continue;
            QString childText = child->InnerValue();
            bool result;
            // Numbers are compared as such only if both sides are integer texts: 10 > 9 holds,
            // though as text "10" sorts before "9". Any other pair is ordered as text, so a child
            // 9.5 counts as greater than 10.
            if (valueIsInt && TryIntText(childText))
                result = CompareOrdered(childText.toLongLong(), m_operator, valueText.toLongLong());
            else
                result = CompareOrdered(childText, m_operator, valueText);
            if (result)
                return true;
        }
        return false;
    }

private:
    QString m_name;
    ValuePtr m_value;
    TjxXMLFilterOperator m_operator;
};

// ---------------------------------------------------------------------------
// Compilation

QString AsciiLowerCopy(const QString &text)
{
    QString lower = text;
    for (QChar &c : lower)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return lower;
}

// Walks `text` outside quotes and calls `match(i)` at each position there;
// returns the first position where it gives a length > 0 (the length in `size`).
template <typename F>
qsizetype ScanOutsideQuotes(const QString &text, F &&match, qsizetype &size)
{
    // A null character means "outside quotes". A quote is closed by its own kind only, so "it's"
    // is one text, and an unclosed quote hides the rest from the scan.
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        size = match(i);
        if (size > 0)
            return i;
    }
    return -1;
}

// Turns operand text into a value tree by splitting at the first operator and recursing. 2*3+4
// becomes 2*(3+4) = 14, and 10-4-3 becomes 10-(4-3) = 9. Empty text gives nullptr, which the
// callers turn into an error. bareIsChild decides whether an unquoted word is a child name or a
// text constant.
ValuePtr ParseOperand(const QString &text, bool bareIsChild)
{
    if (text.isEmpty())
        return nullptr;
    // Keywords are matched in the lowered copy; names and texts are cut from the original to keep
    // their case.
    const QString lower = AsciiLowerCopy(text);
    static const char *const operators[] = {"+", "-", "*", "div", "mod"};
    // Parallel to operators: index k must mean the same operation in both arrays, and the loop
    // bound must match their length.
    static const char codes[] = {'+', '-', '*', '/', '%'};
    int which = -1;
    qsizetype size = 0;
    const qsizetype at = ScanOutsideQuotes(
        lower,
        [&](qsizetype i) -> qsizetype {
            for (int k = 0; k < 5; ++k) {
                const QLatin1StringView op(operators[k]);
                if (QStringView(lower).mid(i).startsWith(op)) {
                    which = k;
                    return op.size();
                }
            }
            return 0;
        },
        size);
    if (at >= 0) {
        // Both sides pass false, so a bare word inside arithmetic is a text constant and not a
        // child name. An empty side, as in "2*", comes back as nullptr and raises.
        ValuePtr left = ParseOperand(text.left(at), false);
        ValuePtr right = left ? ParseOperand(text.mid(at + size), false) : nullptr;
        if (!left || !right)
            throw Exception(InvalidFilterValue());
        return std::make_unique<TjxXMLFilterValueOperator>(std::move(left), std::move(right), codes[which]);
    }
    // Any other name ending in "()" raises. A quoted text ends in its quote and so passes this
    // test by.
    if (lower.endsWith(QLatin1String("()"))) {
        if (lower == QLatin1String("position()"))
            return std::make_unique<TjxXMLFilterPositionValue>();
        if (lower == QLatin1String("last()"))
            return std::make_unique<TjxXMLFilterLastPositionValue>();
        throw Exception(NotSupported());
    }
    if (text.startsWith(u'@'))
        return std::make_unique<TjxXMLFilterAttributeValue>(text.mid(1));
    // The size test keeps a lone quote character from counting as both opening and closing quote.
    if (text.size() > 1 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        return std::make_unique<TjxXMLFilterConstantValue>(Value(text.mid(1, text.size() - 2)));
    QString number = lower;
    if (TryIntText(number)) {
        const int64_t v = StrToInt64(number);
        // A whole number outside the 32-bit range raises instead of being tried as a float, so
        // 3000000000 is an error.
        if (v < INT32_MIN || v > INT32_MAX)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(number));
        return std::make_unique<TjxXMLFilterConstantValue>(Value(int(v)));
    }
    // Starts again from the lowered text, so nothing the integer attempt did to the copy carries
    // over.
    number = lower;
    if (TryFloatText(number))
        return std::make_unique<TjxXMLFilterConstantValue>(Value(StrToFloat(number)));
    // Numbers have been ruled out by now, so the remaining word is a name or plain text, as the
    // caller asked.
    if (bareIsChild)
        return std::make_unique<TjxXMLFilterChildItemValue>(text);
    return std::make_unique<TjxXMLFilterConstantValue>(Value(text));
}

// Compiles one condition, the text between two "and"/"or" joins. It splits at the first comparison
// outside quotes; a later one stays part of the right operand.
std::unique_ptr<TjxXMLFilterItem> CompileCondition(const QString &piece)
{
    struct Op {
        const char *Text;
        TjxXMLFilterOperator Code;
    };
    // "<>", "<=" and ">=" must come before "<" and ">", since the first entry that fits wins.
    // Otherwise "a<=5" would split at "<" and leave "=5" as the right operand.
    static const Op ops[] = {{"=", xfoEqual},         {"<>", xfoNotEqual}, {"<=", xfoLessOrEqual},
                             {">=", xfoGreaterOrEqual}, {"<", xfoLess},      {">", xfoGreater},
                             {"!=", xfoNotEqual}};
    const Op *found = nullptr;
    qsizetype size = 0;
    const qsizetype at = ScanOutsideQuotes(
        piece,
        [&](qsizetype i) -> qsizetype {
            for (const Op &op : ops) {
                const QLatin1StringView t(op.Text);
                if (QStringView(piece).mid(i).startsWith(t)) {
                    found = &op;
                    return t.size();
                }
            }
            return 0;
        },
        size);
    if (at < 0) {
        ValuePtr operand = ParseOperand(piece, true);
        if (!operand)
            throw Exception(InvalidFilterValue());
        // A lone attribute is a test on its value, compiled as "<>" against empty text. Any other
        // lone operand is compared with the position, so [b] matches the item whose position
        // equals the value of its first b child.
        if (dynamic_cast<TjxXMLFilterAttributeValue *>(operand.get()))
            return std::make_unique<TjxXMLFilterOperatorItem>(
                std::move(operand), std::make_unique<TjxXMLFilterConstantValue>(Value(QString())), xfoNotEqual);
        return std::make_unique<TjxXMLFilterPositionItem>(std::move(operand), xfoEqual);
    }
    const QString leftText = piece.left(at);
    ValuePtr left = ParseOperand(leftText, true);
    // Bare words are child names on the left and texts on the right: [b=abc] compares child b with
    // the text abc.
    ValuePtr right = ParseOperand(piece.mid(at + size), false);
    if (!left || !right)
        throw Exception(InvalidFilterValue());
    // A child value is returned only when the entire left text is a bare name, so leftText can
    // serve as that name and the parsed node is dropped.
    if (dynamic_cast<TjxXMLFilterChildItemValue *>(left.get()))
        return std::make_unique<TjxXMLFilterChildValueItem>(leftText, std::move(right), found->Code);
    return std::make_unique<TjxXMLFilterOperatorItem>(std::move(left), std::move(right), found->Code);
}

} // namespace

// Cuts the definition at each " and " or " or " outside quotes and compiles the pieces.
// m_operatorList[i] joins conditions i and i+1. An empty definition leaves both lists empty, and a
// malformed piece raises from here.
TjxXMLFilter::TjxXMLFilter(const QString &filterDef)
{
    const QString lower = AsciiLowerCopy(filterDef);
    qsizetype pos = 0;
    while (pos < filterDef.size()) {
        const QString rest = lower.mid(pos);
        bool isAnd = false;
        qsizetype size = 0;
        const qsizetype at = ScanOutsideQuotes(
            rest,
            [&](qsizetype i) -> qsizetype {
                const QStringView view = QStringView(rest).mid(i);
                if (view.startsWith(QLatin1String(" and "))) {
                    // The joining words need a space on each side, and the returned length
                    // includes both. In "@a=1 and @b=2" the match is at 4 with length 5, so the
                    // next piece starts at 9.
                    isAnd = true;
                    return 5;
                }
                if (view.startsWith(QLatin1String(" or ")))
                    return 4;
                return 0;
            },
            size);
        // The scan ran on the text after pos, so its index is shifted back to the full definition.
        const qsizetype end = at < 0 ? filterDef.size() : pos + at;
        m_itemList.push_back(CompileCondition(filterDef.mid(pos, end - pos)));
        if (at < 0)
            break;
        m_operatorList.push_back(isAnd ? xfioAnd : xfioOr);
        pos = end + size;
    }
}

// Defined here, where TjxXMLFilterItem is complete, so that the conditions it owns can be deleted.
TjxXMLFilter::~TjxXMLFilter() = default;

bool TjxXMLFilter::Validate(const TjxXMLItem *item) const
{
    // A step without a filter accepts every item.
    if (m_itemList.empty())
        return true;
    bool result = m_itemList[0]->Validate(item);
    for (size_t i = 1; i < m_itemList.size(); ++i) {
        if (i - 1 >= m_operatorList.size())
            break;
        // The next condition runs only if it can still change the result: after "and" when the
        // result is true, after "or" when it is false. Since there is no precedence, "a or b and
        // c" means (a or b) and c. A skipped condition is not evaluated and so cannot raise.
        if (m_operatorList[i - 1] == xfioAnd ? result : !result)
            result = m_itemList[i]->Validate(item);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Select

namespace {

// Entries are elements; nullptr stands for the document itself.
using EntryList = std::vector<TjxXMLItem *>;

// Declared ahead because SelectPath and DescendantSearch call each other.
void SelectPath(TjxXMLDocument &document, QString path, EntryList &list, TjxXMLItem *context);

// Applies rest first from the document and then from each element in turn. Each SelectPath call
// parses the path and compiles its filters again, so the cost grows with the number of elements.
void DescendantSearch(TjxXMLDocument &document, const QString &rest, EntryList &list)
{
    // The leading slash anchors rest at the document, which covers matches among the top-level
    // elements. The call also clears list, so it has to come before anything is appended.
    SelectPath(document, QLatin1Char('/') + rest, list, nullptr);
    // Seeded with the first results, since an element can be reached again from another starting
    // point and must be listed once.
    std::unordered_set<TjxXMLItem *> seen(list.begin(), list.end());
    EntryList scratch;
    std::vector<TjxXMLItem *> pending;
    // Pushed in reverse so that the stack hands elements out in document order, parents before
    // children. The explicit stack also keeps the walk from recursing on deep documents.
    for (int i = document.Count(); i-- > 0;)
        pending.push_back(document.GetItem(i));
    while (!pending.empty()) {
        TjxXMLItem *x = pending.back();
        pending.pop_back();
        SelectPath(document, rest, scratch, x);
        for (TjxXMLItem *found : scratch)
            if (seen.insert(found).second)
                list.push_back(found);
        for (int i = x->ItemCount(); i-- > 0;)
            pending.push_back(x->Items(i));
    }
}

// Consumes path one step at a time; list holds the result of the steps so far and is the context
// for the next one. A null context means the document.
void SelectPath(TjxXMLDocument &document, QString path, EntryList &list, TjxXMLItem *context)
{
    list.clear();
    list.push_back(context);
    while (!path.isEmpty()) {
        qsizetype slash = -1;
        // A slash inside brackets belongs to the filter, so "a[@p='x/y']/b" splits after the
        // closing bracket.
        int depth = 0;
        for (qsizetype i = 0; i < path.size(); ++i) {
            const QChar c = path[i];
            if (c == u'[')
                ++depth;
            else if (c == u']')
                --depth;
            else if (c == u'/' && depth == 0) {
                slash = i;
                break;
            }
        }
        // A leading slash discards the current context. A double slash passes all that follows to
        // DescendantSearch, which finishes the path; a single one restarts from the document.
        if (slash == 0) {
            list.clear();
            if (path.size() > 1 && path[1] == u'/') {
                DescendantSearch(document, path.mid(2), list);
                break;
            }
            list.push_back(nullptr);
            path.remove(0, 1);
            continue;
        }
        const QString step = slash < 0 ? path : path.left(slash);
        path = slash < 0 ? QString() : path.mid(slash + 1);
        QString name = step;
        QString filterText;
        const qsizetype open = step.lastIndexOf(u'[');
        const qsizetype close = step.lastIndexOf(u']');
        if (open >= 0 && close > open) {
            filterText = step.mid(open + 1, close - open - 1);
            name = step.left(open);
        }
        // Compiled before any entry is visited, so a malformed filter raises even when the context
        // is empty.
        const TjxXMLFilter filter(filterText);
        const EntryList contextList = std::move(list);
        // The list was moved from, so it is cleared to put it in a known state before the results
        // are collected.
        list.clear();
        std::unordered_set<TjxXMLItem *> added;
        // Needed for "..", where several entries may share one parent. The callers look in added
        // first so that the filter does not run again for an item already taken.
        auto addOnce = [&](TjxXMLItem *item) {
            if (added.insert(item).second)
                list.push_back(item);
        };
        const bool parentStep = name == QLatin1String("..");
        const bool selfStep = name == QLatin1String(".");
        for (TjxXMLItem *entry : contextList) {
            if (entry) {
                if (parentStep) {
                    TjxXMLItem *parent = entry->Parent();
                    if (parent && !added.count(parent) && filter.Validate(parent))
                        addOnce(parent);
                } else if (selfStep) {
                    if (!added.count(entry) && filter.Validate(entry))
                        addOnce(entry);
                } else {
                    // Children are appended without a duplicate check, because the context entries
                    // are distinct and each brings in its own children.
                    for (int i = 0; i < entry->ItemCount(); ++i) {
                        TjxXMLItem *child = entry->Items(i);
                        if (SameNameAscii(child->Name(), name) && filter.Validate(child)) {
                            added.insert(child);
                            list.push_back(child);
                        }
                    }
                }
            } else if (!parentStep && !selfStep) {
                for (int i = 0; i < document.Count(); ++i) {
                    TjxXMLItem *top = document.GetItem(i);
                    if (SameNameAscii(top->Name(), name) && filter.Validate(top)) {
                        added.insert(top);
                        list.push_back(top);
                    }
                }
            }
        }
        // The step took one slash with it. If another follows, the path was like "a//b" and now
        // reads "/b"; putting the slash back makes the next round see "//b" and search the whole
        // document instead of restarting at the top level.
        if (path.startsWith(u'/'))
            path.prepend(u'/');
    }
    // The document marker is no element. It is left over for an empty path without a context or
    // for "/", which both give an empty result.
    std::erase(list, nullptr);
}

} // namespace

// Replaces the contents of list and returns its size. Relative paths start at item, or at the
// document if item is null; a path with a leading slash ignores item. Filter errors pass through
// to the caller, and list may then hold a partial result.
int TjxXMLDocument::Select(const QString &path, std::vector<TjxXMLItem *> &list, TjxXMLItem *item)
{
    SelectPath(*this, path, list, item);
    return int(list.size());
}
