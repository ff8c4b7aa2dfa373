// The filter expressions of the in-memory table:
//   expr   := term { AND term }
//   term   := '(' expr ')' | name '=' literal | name IS NULL
//   name   := identifier | '[' any text without ']' ']'
//   literal:= '...' | "..." (the quote doubled inside) | invariant number
// Keywords ignore letter case. There are no wildcards: a literal matches the
// whole value.

#include "uDATablePrivate.h"

namespace {

// Recursive descent over a single cursor, m_pos, which each parse method leaves just past what it
// consumed. AND is the only connective, so nesting needs no tree: terms go into one flat list in
// text order. An instance serves one Parse call, because the list is moved out at the end.
class TFilterParser {
public:
    TFilterParser(const QString &text, const TDAFieldCollection &fields) : m_text(text), m_fields(fields) {}

    std::vector<TDAFilterTerm> Parse()
    {
        // Blank text is valid and gives an empty list; the grammar itself needs at least one term.
        SkipBlanks();
        if (AtEnd())
            return {};
        ParseExpr();
        SkipBlanks();
        // ParseExpr stops quietly where no AND follows, so leftovers are caught here. "A=1 B=2"
        // stops at index 4 and is reported as position 5.
        if (!AtEnd())
            Fail(QStringLiteral("AND or the end expected"));
        return std::move(m_terms);
    }

private:
    [[noreturn]] void Fail(const QString &what) const
    {
        // The last two texts go through one arg call, so a "%1" typed in the filter is not taken
        // for a placeholder.
        throw EDatabaseError(QStringLiteral("Filter expression error at position %1: %2 in \"%3\"")
                                 .arg(m_pos + 1)
                                 .arg(what, m_text));
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Yields a null character at the end, which equals no delimiter, so callers can compare
    // without a bounds check.
    QChar Peek() const { return AtEnd() ? QChar() : m_text[m_pos]; }

    void SkipBlanks()
    {
        while (!AtEnd() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    static bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'$' || c == u'#' || c == u'.'; }

    // A keyword at the current position, followed by a non-name character.
    bool TryKeyword(const char *kw)
    {
        const QString k = QLatin1String(kw);
        if (m_text.mid(m_pos, k.size()).compare(k, Qt::CaseInsensitive) != 0)
            return false;
        // The whole word must match: "ANDY" is not AND, while "AND(" and "AND[" are accepted. The
        // cursor moves only on success.
        const qsizetype end = m_pos + k.size();
        if (end < m_text.size() && IsNameChar(m_text[end]))
            return false;
        m_pos = end;
        return true;
    }

    void ParseExpr()
    {
        ParseTerm();
        for (;;) {
            SkipBlanks();
            const qsizetype save = m_pos;
            if (!TryKeyword("AND")) {
                m_pos = save;
                return;
            }
            // After AND a term is mandatory, so a trailing "A=1 AND" fails in ParseName.
            ParseTerm();
        }
    }

    void ParseTerm()
    {
        SkipBlanks();
        // Parentheses only group: "(A=1 AND B=2) AND C=3" yields the three terms A, B, C. "()"
        // fails because a name is expected inside.
        if (Peek() == u'(') {
            ++m_pos;
            ParseExpr();
            SkipBlanks();
            if (Peek() != u')')
                Fail(QStringLiteral("')' expected"));
            ++m_pos;
            return;
        }
        const QString name = ParseName();
        TDAField *field = m_fields.FieldByName(name);
        TDAFilterTerm term;
        term.Field = field;
        SkipBlanks();
        if (Peek() == u'=') {
            ++m_pos;
            SkipBlanks();
            const QString literal = ParseLiteral();
            // The literal is converted to the field's type once, at compile time, not for each
            // row. If the result is null, the term becomes a null test and so matches null cells.
            term.Literal = ConvertInvariantText(literal, field->DataType());
            if (term.Literal.IsNull())
                term.IsNullTest = true;
        } else if (TryKeyword("IS")) {
            SkipBlanks();
            if (!TryKeyword("NULL"))
                Fail(QStringLiteral("NULL expected"));
            term.IsNullTest = true;
        } else {
            Fail(QStringLiteral("'=' or IS NULL expected"));
        }
        m_terms.push_back(std::move(term));
    }

    QString ParseName()
    {
        // Brackets admit names with blanks or other non-name characters. For "[Order Date]" close
        // is 11, so ten characters from index 1 are taken.
        if (Peek() == u'[') {
            const qsizetype close = m_text.indexOf(u']', m_pos + 1);
            if (close < 0)
                Fail(QStringLiteral("']' expected"));
            const QString name = m_text.mid(m_pos + 1, close - m_pos - 1);
            if (name.isEmpty())
                Fail(QStringLiteral("field name expected"));
            m_pos = close + 1;
            return name;
        }
        const qsizetype start = m_pos;
        while (!AtEnd() && IsNameChar(m_text[m_pos]))
            ++m_pos;
        if (m_pos == start)
            Fail(QStringLiteral("field name expected"));
        return m_text.mid(start, m_pos - start);
    }

    QString ParseLiteral()
    {
        const QChar q = Peek();
        if (q == u'\'' || q == u'"') {
            QString out;
            ++m_pos;
            for (;;) {
                if (AtEnd())
                    Fail(QStringLiteral("closing quote expected"));
                const QChar c = m_text[m_pos++];
                if (c == q) {
                    // A doubled quote adds one quote and the text goes on: 'it''s' gives it's. The
                    // other quote kind is an ordinary character.
                    if (Peek() == q) {
                        out += q;
                        ++m_pos;
                        continue;
                    }
                    return out;
                }
                out += c;
            }
        }
        // invariant number: [+-]digits[.digits][(e|E)[+-]digits]
        const qsizetype start = m_pos;
        if (Peek() == u'+' || Peek() == u'-')
            ++m_pos;
        qsizetype digits = 0;
        // isDigit also accepts non-ASCII digits, hence the limit of 128. The count spans both
        // sides of the point, so "5." and ".5" pass but "." and "+" fail.
        while (!AtEnd() && m_text[m_pos].isDigit() && m_text[m_pos].unicode() < 128) {
            ++m_pos;
            ++digits;
        }
        if (Peek() == u'.') {
            ++m_pos;
            while (!AtEnd() && m_text[m_pos].isDigit() && m_text[m_pos].unicode() < 128) {
                ++m_pos;
                ++digits;
            }
        }
        if (digits == 0)
            Fail(QStringLiteral("literal expected"));
        if (Peek() == u'e' || Peek() == u'E') {
            ++m_pos;
            if (Peek() == u'+' || Peek() == u'-')
                ++m_pos;
            qsizetype exp = 0;
            while (!AtEnd() && m_text[m_pos].isDigit() && m_text[m_pos].unicode() < 128) {
                ++m_pos;
                ++exp;
            }
            if (exp == 0)
                Fail(QStringLiteral("exponent expected"));
        }
        // A number must not run into a name character: "12abc", "1.2.3" and "1AND" are all
        // rejected.
        if (!AtEnd() && IsNameChar(m_text[m_pos]))
            Fail(QStringLiteral("malformed number"));
        return m_text.mid(start, m_pos - start);
    }

    // Both references are borrowed, so the text and the field collection must outlive the parser.
    const QString &m_text;
    const TDAFieldCollection &m_fields;
    qsizetype m_pos = 0;
    std::vector<TDAFilterTerm> m_terms;
};

} // namespace

// The returned terms hold plain field pointers and are usable only as long as those fields exist.
std::vector<TDAFilterTerm> TDATablePrivate::CompileFilter(const QString &text) const
{
    TFilterParser parser(text, Fields);
    return parser.Parse();
}

// Tests one term against one slot; joining the terms with AND is left to the caller.
bool TDATablePrivate::TermMatches(const TDAFilterTerm &term, int slot)
{
    const TDAField *f = term.Field;
    const bool ci = FilterOpts.testFlag(foCaseInsensitive);
    if (f->FieldKind() == fkData && f->m_column >= 0) {
        // Stored data fields are compared directly in their column, without building a Value for
        // the cell.
        const TDAColumn &col = *Store->Columns[size_t(f->m_column)];
        if (term.IsNullTest)
            return col.IsNull(slot);
        // The null check comes first, so a null cell never equals a literal. Case is ignored only
        // for string types.
        return !col.IsNull(slot) && col.CompareValue(slot, term.Literal, ci && IsStringType(f->DataType()), false) == 0;
    }
    // calculated and other fields: through their values
    const Value v = ReadCellAtSlot(f, slot);
    if (term.IsNullTest)
        return v.IsNull();
    // Case-insensitive comparison needs text on both sides; other pairs go to DASameValue.
    if (ci && v.IsText() && term.Literal.IsText())
        return v.ToString().compare(term.Literal.ToString(), Qt::CaseInsensitive) == 0;
    return DASameValue(v, term.Literal);
}

Value TDATablePrivate::ReadCellAtSlot(const TDAField *field, int slot)
{
    // ReadCell takes no slot, so this object supplies it. It must be a named local to stay alive
    // until the call has finished.
    const TReadScope at(*this, slot, false, State);
    return ReadCell(field);
}
