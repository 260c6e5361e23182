/*
 * Parses a filter text into a tree of expression objects that tests one physical row of a memory
 * table at a time. Tokenize turns the text into a flat token list that ends in an End token.
 * TParser walks that list by recursive descent, turning field names into field indexes and
 * building TLogical, TNot, TIsNull and TComparison nodes. A constant compared with a field is
 * converted once, at parse time, to that field's type, while field values are read per row in
 * Matches. The tree keeps field indexes rather than the table, so the table given to Matches needs
 * the same field layout as the one given to Parse.
 */
#include "data/uMemFilter.h"

#include "data/uMemTable.h"

#include <optional>
#include <vector>

namespace {

// Keywords such as and, or, not, is and null have no kind of their own: they arrive as Name tokens
// and are recognised by TToken::Is.
enum class TTokenKind { Name, Text, Number, Operator, LeftParen, RightParen, End };

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    QString Text;
    bool Is(const char* keyword) const
    {
        // Only a Name token can be a keyword, so a quoted 'and' stays a text literal. The test
        // ignores case, so AND, And and and all match.
        return Kind == TTokenKind::Name && Text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    }
};

// Builds the error raised for every tokenizer and parser failure, quoting the whole filter text
// together with the reason.
EDatabaseError FilterError(const QString& text, const QString& why)
{
    return EDatabaseError(QStringLiteral("过滤条件[%1]错误: %2").arg(text, why));
}

std::vector<TToken> Tokenize(const QString& text)
{
    std::vector<TToken> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // A minus sign starts a negative number only where no operand precedes it. After a name, text,
    // number or closing parenthesis it is not a number, and since no other token begins with '-',
    // the scan then fails. Example: in "x >= -2" the '-' follows an operator and yields Number
    // "-2".
    auto previousIsOperand = [&tokens] {
        return !tokens.empty()
            && (tokens.back().Kind == TTokenKind::Name || tokens.back().Kind == TTokenKind::Text
                || tokens.back().Kind == TTokenKind::Number || tokens.back().Kind == TTokenKind::RightParen);
    };
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Either quote character may delimit a text, and the same quote doubled inside it
            // stands for one quote: 'it''s' yields it's. Reaching the end of the filter before the
            // closing quote raises an error.
            QString value;
            ++i;
            for (;;) {
                if (i >= n)
                    throw FilterError(text, QStringLiteral("引号不匹配"));
                if (text[i] == c) {
                    if (i + 1 < n && text[i + 1] == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            tokens.push_back({TTokenKind::Text, value});
        } else if (c == QLatin1Char('[')) {
            // A bracketed name takes everything up to the next ']' as it stands, so [my field]
            // names a field containing a space. No escape exists for ']' itself.
            const qsizetype close = text.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                throw FilterError(text, QStringLiteral("方括号不匹配"));
            tokens.push_back({TTokenKind::Name, text.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && text[i + 1].isDigit())
                   || (c == QLatin1Char('-') && !previousIsOperand() && i + 1 < n
                       && (text[i + 1].isDigit() || text[i + 1] == QLatin1Char('.')))) {
            // A number may start with a digit, with a '.' followed by a digit, or with an allowed
            // minus sign. The run then takes any further digits and dots, and the text is kept for
            // conversion later.
            const qsizetype start = i++;
            while (i < n && (text[i].isDigit() || text[i] == QLatin1Char('.')))
                ++i;
            tokens.push_back({TTokenKind::Number, text.mid(start, i - start)});
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            // Names start with a letter or underscore and continue with letters, digits and
            // underscores.
            const qsizetype start = i;
            while (i < n && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_')))
                ++i;
            tokens.push_back({TTokenKind::Name, text.mid(start, i - start)});
        } else if (c == QLatin1Char('(')) {
            tokens.push_back({TTokenKind::LeftParen, QStringLiteral("(")});
            ++i;
        } else if (c == QLatin1Char(')')) {
            tokens.push_back({TTokenKind::RightParen, QStringLiteral(")")});
            ++i;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('=')) {
            // Only < and > take a second character, forming "<=", ">=" or "<>"; '=' always stands
            // alone. So "a == 1" gives two '=' operators, and the parser then fails for lack of a
            // value.
            QString op(c);
            if (i + 1 < n && c != QLatin1Char('=')
                && (text[i + 1] == QLatin1Char('=') || (c == QLatin1Char('<') && text[i + 1] == QLatin1Char('>'))))
                op += text[i + 1];
            i += op.size();
            tokens.push_back({TTokenKind::Operator, op});
        } else {
            throw FilterError(text, QStringLiteral("无法识别的字符'%1'").arg(c));
        }
    }
    // The End sentinel lets the parser Peek one token ahead without a bounds test.
    tokens.push_back({TTokenKind::End, {}});
    return tokens;
}

// One side of a comparison: a field or a constant text/number.
struct TOperand {
    // -1 marks a constant held in Literal; otherwise this is the field index. LiteralIsNumber
    // tells an unquoted number from quoted text.
    int Field = -1;
    QString Literal;
    bool LiteralIsNumber = false;
};

class TLogical : public TFilterExpression {
public:
    enum TKind { And, Or };
    TLogical(TKind kind, std::unique_ptr<TFilterExpression> left, std::unique_ptr<TFilterExpression> right)
        : m_kind(kind), m_left(std::move(left)), m_right(std::move(right))
    {
    }
    bool Matches(const TMemTable& table, uint32_t row, bool ci) const override
    {
        // And and Or evaluate the right side only when the left side leaves the result open.
        const bool left = m_left->Matches(table, row, ci);
        if (m_kind == And)
            return left && m_right->Matches(table, row, ci);
        return left || m_right->Matches(table, row, ci);
    }

private:
    TKind m_kind;
    std::unique_ptr<TFilterExpression> m_left, m_right;
};

class TNot : public TFilterExpression {
public:
    explicit TNot(std::unique_ptr<TFilterExpression> inner) : m_inner(std::move(inner)) {}
    bool Matches(const TMemTable& table, uint32_t row, bool ci) const override
    {
        return !m_inner->Matches(table, row, ci);
    }

private:
    std::unique_ptr<TFilterExpression> m_inner;
};

class TIsNull : public TFilterExpression {
public:
    TIsNull(int field, bool negated) : m_field(field), m_negated(negated) {}
    bool Matches(const TMemTable& table, uint32_t row, bool) const override
    {
        // Comparing with m_negated flips the test for "is not null".
        return table.IsNullAt(row, m_field) != m_negated;
    }

private:
    int m_field;
    bool m_negated;
};

// A compared value: a number (money and date-times on their own scales are
// brought to a common double), or a text.
struct TComparable {
    // IsNull starts true, so a default TComparable counts as null and makes any comparison with it
    // false.
    bool IsNull = true;
    bool IsNumber = false;
    double Number = 0;
    QString Text;
};

class TComparison : public TFilterExpression {
public:
    TComparison(const TMemTable& table, TOperand left, QString op, TOperand right)
        : m_op(std::move(op)), m_left(Prepare(table, left, right)), m_right(Prepare(table, right, left)),
          m_leftField(left.Field), m_rightField(right.Field)
    {
    }

    bool Matches(const TMemTable& table, uint32_t row, bool ci) const override
    {
        const TComparable left = m_leftField >= 0 ? FieldValue(table, row, m_leftField) : m_left;
        const TComparable right = m_rightField >= 0 ? FieldValue(table, row, m_rightField) : m_right;
        // A null on either side makes every operator false, including "<>", so "X <> 'a'" skips
        // rows where X is null.
        if (left.IsNull || right.IsNull)
            return false;
        int order;
        // Two numbers compare by value. Any other mix compares as text, with a number written to
        // 17 significant digits. Example: a text field holding '10' against the literal 9 compares
        // "10" with "9" and comes out smaller.
        if (left.IsNumber && right.IsNumber)
            order = left.Number < right.Number ? -1 : left.Number > right.Number ? 1 : 0;
        else
            order = QString::compare(left.IsNumber ? QString::number(left.Number, 'g', 17) : left.Text,
                                     right.IsNumber ? QString::number(right.Number, 'g', 17) : right.Text,
                                     ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
        // The tokenizer yields only six operators, so the final return handles ">=".
        if (m_op == QLatin1String("="))
            return order == 0;
        if (m_op == QLatin1String("<>"))
            return order != 0;
        if (m_op == QLatin1String("<"))
            return order < 0;
        if (m_op == QLatin1String(">"))
            return order > 0;
        if (m_op == QLatin1String("<="))
            return order <= 0;
        return order >= 0;
    }

private:
    static bool IsNumeric(TFieldType type)
    {
        // Dates, times, Booleans, money and integers all count as numeric; only string, memo and
        // blob fields compare as text.
        return type != TFieldType::ftString && type != TFieldType::ftMemo && type != TFieldType::ftBlob;
    }

    static TComparable FromCell(TFieldType type, const QVariant& cell)
    {
        TComparable value;
        if (cell.isNull())
            return value;
        value.IsNull = false;
        if (!IsNumeric(type)) {
            value.Text = type == TFieldType::ftBlob ? QString::fromLatin1(cell.toByteArray()) : cell.toString();
            return value;
        }
        value.IsNumber = true;
        // Money is divided by Currency::Scale so that its raw 1/10000 units compare with plain
        // numbers. A Boolean becomes 1 or 0, and date-times stay in their milliseconds. Blob bytes
        // are read as Latin-1, one character per byte.
        if (type == TFieldType::ftCurrency)
            value.Number = static_cast<double>(cell.toLongLong()) / Currency::Scale;
        else if (type == TFieldType::ftBoolean)
            value.Number = cell.toBool() ? 1 : 0;
        else
            value.Number = cell.toDouble();
        return value;
    }

    static TComparable FieldValue(const TMemTable& table, uint32_t row, int field)
    {
        // Reads the cell by physical row, the same numbering that Matches receives.
        return FromCell(table.Fields(field).DataType(), table.CellAtPhysical(row, field));
    }

    // A constant compared with a field takes the field's type, so that
    // '2024-01-31' compares as a date and '1' as a Boolean.
    static TComparable Prepare(const TMemTable& table, const TOperand& self, const TOperand& other)
    {
        TComparable value;
        // A field side needs no prepared value.
        if (self.Field >= 0)
            return value;
        // Against a numeric field, the literal goes through the field's own text conversion and
        // then FromCell, which puts it on the same scale FieldValue gives that field per row.
        // Against a text field or another constant, an unquoted number stays a number and quoted
        // text stays text.
        if (other.Field >= 0) {
            const TField& field = table.Fields(other.Field);
            if (IsNumeric(field.DataType()))
                return FromCell(field.DataType(), MemCell::FromText(field.DataType(), self.Literal, field.FieldName()));
        }
        value.IsNull = false;
        if (self.LiteralIsNumber) {
            value.IsNumber = true;
            value.Number = self.Literal.toDouble();
        } else {
            value.Text = self.Literal;
        }
        return value;
    }

    QString m_op;
    TComparable m_left, m_right;
    int m_leftField, m_rightField;
};

// Precedence from loosest to tightest: or, then and, then a unary level holding not, parentheses
// and single comparisons. Both and and or group to the left.
class TParser {
public:
    TParser(const QString& text, const TMemTable& table) : m_text(text), m_table(table), m_tokens(Tokenize(text)) {}

    std::unique_ptr<TFilterExpression> Parse()
    {
        auto expression = ParseOr();
        // Any token left over after a full expression, such as a stray ')', raises an error that
        // names it.
        if (Peek().Kind != TTokenKind::End)
            throw FilterError(m_text, QStringLiteral("多余的'%1'").arg(Peek().Text));
        return expression;
    }

private:
    const TToken& Peek() const { return m_tokens[m_pos]; }
    TToken Take() { return m_tokens[m_pos++]; }

    std::unique_ptr<TFilterExpression> ParseOr()
    {
        auto left = ParseAnd();
        while (Peek().Is("or")) {
            Take();
            left = std::make_unique<TLogical>(TLogical::Or, std::move(left), ParseAnd());
        }
        return left;
    }

    std::unique_ptr<TFilterExpression> ParseAnd()
    {
        auto left = ParseUnary();
        while (Peek().Is("and")) {
            Take();
            left = std::make_unique<TLogical>(TLogical::And, std::move(left), ParseUnary());
        }
        return left;
    }

    std::unique_ptr<TFilterExpression> ParseUnary()
    {
        // not applies only to the next unary term, so "not A = 1 and B = 2" means (not A = 1) and
        // B = 2.
        if (Peek().Is("not")) {
            Take();
            return std::make_unique<TNot>(ParseUnary());
        }
        if (Peek().Kind == TTokenKind::LeftParen) {
            Take();
            auto inner = ParseOr();
            // This Take consumes the closing parenthesis; any other token, End included, means the
            // parenthesis is missing.
            if (Take().Kind != TTokenKind::RightParen)
                throw FilterError(m_text, QStringLiteral("缺少')'"));
            return inner;
        }
        // Without not or a parenthesis, the term must be a comparison or an is-null test that
        // starts with an operand.
        const TOperand left = ParseOperand();
        if (Peek().Is("is")) {
            Take();
            const bool negated = Peek().Is("not");
            if (negated)
                Take();
            if (!Take().Is("null"))
                throw FilterError(m_text, QStringLiteral("is 之后应为 null"));
            // is null needs a field on its left; a constant there raises an error.
            if (left.Field < 0)
                throw FilterError(m_text, QStringLiteral("is null 之前应为字段名"));
            return std::make_unique<TIsNull>(left.Field, negated);
        }
        if (Peek().Kind != TTokenKind::Operator)
            throw FilterError(m_text, QStringLiteral("缺少比较运算符"));
        const QString op = Take().Text;
        const TOperand right = ParseOperand();
        return std::make_unique<TComparison>(m_table, left, op, right);
    }

    TOperand ParseOperand()
    {
        const TToken token = Take();
        TOperand operand;
        switch (token.Kind) {
        case TTokenKind::Name:
            // A Name token always refers to a field. There is no null literal, so "X = null" looks
            // up a field named null and fails if the table has none.
            operand.Field = m_table.FieldIndex(token.Text);
            if (operand.Field < 0)
                throw FilterError(m_text, QStringLiteral("字段[%1]不存在").arg(token.Text));
            return operand;
        case TTokenKind::Text:
            operand.Literal = token.Text;
            return operand;
        case TTokenKind::Number:
            operand.Literal = token.Text;
            operand.LiteralIsNumber = true;
            return operand;
        default:
            throw FilterError(m_text, QStringLiteral("缺少比较的值"));
        }
    }

    // Refers to the caller's string. A TParser exists only inside TFilterExpression::Parse, while
    // that string is alive.
    const QString& m_text;
    const TMemTable& m_table;
    std::vector<TToken> m_tokens;
    size_t m_pos = 0;
};

} // namespace

std::unique_ptr<TFilterExpression> TFilterExpression::Parse(const QString& text, const TMemTable& table)
{
    return TParser(text, table).Parse();
}
