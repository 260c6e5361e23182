/*
 * Parses and evaluates report expressions. tokenize turns the text into tokens, Parser builds an
 * immutable tree of ExpressionNode objects by recursive descent, and Expression::evaluate walks
 * that tree against an EvalContext. The context supplies field and variable values, aggregate
 * results, amount-in-words text and the current time. Failures in tokenizing, parsing or
 * evaluating all throw ReportError, and positions in the messages are 1-based character indexes.
 * Nodes keep no evaluation state, so one parsed expression can be evaluated again and again, and
 * names() lists the field references it uses.
 */
#include "report/Expression.h"

#include "report/ValueFormat.h"

#include <QHash>

#include <functional>

namespace qvreport {

// Base of every tree node. evaluate is const and the nodes hold only their parsed parts, so any
// per-row state lives in the EvalContext. The default collectNames adds nothing, which suits
// literals.
class ExpressionNode {
public:
    virtual ~ExpressionNode() = default;
    virtual Value evaluate(EvalContext& context) const = 0;
    virtual void collectNames(QList<const NameRef*>&) const {}
};

namespace {

using NodePtr = std::shared_ptr<const ExpressionNode>;

// The single exit for every error in this file. It is marked noreturn so that callers can end a
// value-returning path with it.
[[noreturn]] void fail(const QString& text)
{
    throw ReportError(text);
}

// Converts an operand to a number for arithmetic. Blank values count as zero, so an empty field
// adds nothing. Text that is not a number throws, and the message quotes the value and the
// operation's wording.
Currency numberOf(const Value& value, const char* operation)
{
    if (value.isBlank())
        return Currency();
    if (const std::optional<Currency> number = value.toNumber())
        return *number;
    fail(QStringLiteral("“%1”不是数字，不能%2").arg(value.toText(), QString::fromUtf8(operation)));
}

// ---------------------------------------------------------------------------
// Tokens

enum class TokenKind { End, Number, String, Name, QuotedName, Operator };

// position is the 0-based index of the token's first character. The error messages add 1 to it.
struct Token {
    TokenKind kind = TokenKind::End;
    QString text;
    qsizetype position = 0;
};

// QChar::isLetter also accepts non-Latin letters such as CJK ideographs, so such field names need
// no braces.
bool startsName(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$';
}

// '#' may appear inside a name but cannot start one.
bool continuesName(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// Scans the whole text before any parsing happens, so an unknown character fails even if it comes
// after a complete expression. The result always ends with one End token.
QList<Token> tokenize(const QString& text)
{
    static const QStringList twoCharacter = {QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>"),
                                             QStringLiteral("!="), QStringLiteral("=="), QStringLiteral("&&"),
                                             QStringLiteral("||")};
    // '.' separates a data set from a field, as in Orders.Total, and ',' separates call arguments.
    static const QString single = QStringLiteral("()+-*/&=<>!,.");
    QList<Token> tokens;
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text.at(at);
        if (c.isSpace()) {
            ++at;
            continue;
        }
        Token token;
        token.position = at;
        // Only ASCII digits start a number, because isDigit would also accept full-width and other
        // Unicode digits. A number must begin with a digit, so ".5" tokenizes as "." followed by
        // 5.
        if (c.isDigit() && c.unicode() < 128) {
            qsizetype end = at;
            // Any run of digits and dots is taken as one token, so "1.2.3" becomes a single Number
            // token and parsePrimary rejects it.
            while (end < text.size() && ((text.at(end).isDigit() && text.at(end).unicode() < 128) || text.at(end) == u'.'))
                ++end;
            token.kind = TokenKind::Number;
            token.text = text.mid(at, end - at);
            at = end;
        } else if (c == u'\'' || c == u'"') {
            QString value;
            qsizetype end = at + 1;
            bool closed = false;
            while (end < text.size()) {
                if (text.at(end) == c) {
                    if (end + 1 < text.size() && text.at(end + 1) == c) {
                        value += c;
                        end += 2;
                        continue;
                    }
                    closed = true;
                    ++end;
                    break;
                }
                value += text.at(end++);
            }
            // A string still open at the end of the text is an error, and the message points at
            // its opening quote.
            if (!closed)
                fail(QStringLiteral("第%1个字符开始的文字没有结束引号").arg(at + 1));
            token.kind = TokenKind::String;
            token.text = value;
            at = end;
        } else if (c == u'{') {
            const qsizetype close = text.indexOf(u'}', at + 1);
            if (close < 0)
                fail(QStringLiteral("第%1个字符的 { 没有配对的 }").arg(at + 1));
            token.kind = TokenKind::QuotedName;
            token.text = text.mid(at + 1, close - at - 1);
            // A name with only blanks is rejected. Otherwise the text between the braces is kept
            // with its spaces, untrimmed.
            if (token.text.trimmed().isEmpty())
                fail(QStringLiteral("第%1个字符的 {} 中没有名称").arg(at + 1));
            at = close + 1;
        } else if (startsName(c)) {
            qsizetype end = at + 1;
            while (end < text.size() && continuesName(text.at(end)))
                ++end;
            token.kind = TokenKind::Name;
            token.text = text.mid(at, end - at);
            at = end;
        } else if (at + 1 < text.size() && twoCharacter.contains(text.mid(at, 2))) {
            token.kind = TokenKind::Operator;
            token.text = text.mid(at, 2);
            at += 2;
        } else if (single.contains(c)) {
            token.kind = TokenKind::Operator;
            token.text = c;
            ++at;
        } else {
            fail(QStringLiteral("第%1个字符“%2”不能用在表达式中").arg(at + 1).arg(c));
        }
        tokens.append(token);
    }
    // The End sentinel sits at position text.size(). It lets current() always read a valid token
    // and gives "incomplete" errors a position.
    Token end;
    end.position = text.size();
    tokens.append(end);
    return tokens;
}

// ---------------------------------------------------------------------------
// Nodes

class LiteralNode : public ExpressionNode {
public:
    explicit LiteralNode(Value value) : m_value(std::move(value)) {}
    // Returns the value stored when the literal was parsed.
    Value evaluate(EvalContext&) const override { return m_value; }

private:
    Value m_value;
};

class NameNode : public ExpressionNode {
public:
    explicit NameNode(NameRef ref) : m_ref(std::move(ref)) {}
    // How a name is resolved (field, variable, or a data set's field) is left to the context.
    Value evaluate(EvalContext& context) const override { return context.name(m_ref); }
    // Hands out the address of its own NameRef, which stays valid only as long as this node does.
    void collectNames(QList<const NameRef*>& names) const override { names.append(&m_ref); }

private:
    NameRef m_ref;
};

class NegateNode : public ExpressionNode {
public:
    explicit NegateNode(NodePtr operand) : m_operand(std::move(operand)) {}
    Value evaluate(EvalContext& context) const override
    {
        const Value v = m_operand->evaluate(context);
        // A null operand stays null. A blank but non-null value becomes zero through numberOf, and
        // negating it gives zero.
        if (v.isNull())
            return v;
        return Value::number(subtractAmounts(Currency(), numberOf(v, "取负")));
    }
    void collectNames(QList<const NameRef*>& names) const override { m_operand->collectNames(names); }

private:
    NodePtr m_operand;
};

class NotNode : public ExpressionNode {
public:
    explicit NotNode(NodePtr operand) : m_operand(std::move(operand)) {}
    // The result is always a boolean. How null or text turns into true or false is decided by
    // Value::toBool.
    Value evaluate(EvalContext& context) const override { return Value::boolean(!m_operand->evaluate(context).toBool()); }
    void collectNames(QList<const NameRef*>& names) const override { m_operand->collectNames(names); }

private:
    NodePtr m_operand;
};

enum class BinaryOp { Add, Subtract, Multiply, Divide, Join, Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, And, Or };

// Holds every infix operator. The parser builds left-deep chains, so 10 - 3 - 2 is (10 - 3) - 2 =
// 5.
class BinaryNode : public ExpressionNode {
public:
    BinaryNode(BinaryOp op, NodePtr left, NodePtr right) : m_op(op), m_left(std::move(left)), m_right(std::move(right)) {}

    Value evaluate(EvalContext& context) const override
    {
        // The built-in && and || skip the right side when the left already decides the result. A
        // right side that would throw or run an aggregate is then never evaluated.
        if (m_op == BinaryOp::And)
            return Value::boolean(m_left->evaluate(context).toBool() && m_right->evaluate(context).toBool());
        if (m_op == BinaryOp::Or)
            return Value::boolean(m_left->evaluate(context).toBool() || m_right->evaluate(context).toBool());
        const Value a = m_left->evaluate(context);
        const Value b = m_right->evaluate(context);
        switch (m_op) {
        case BinaryOp::Add: {
            // '+' adds when both sides are numbers and concatenates otherwise. Two nulls give
            // null. A single blank side counts as zero, so null + 5 is 5. Two blanks, or a
            // non-numeric side as in 'ab' + 1, fall through to text concatenation.
            if (a.isNull() && b.isNull())
                return Value();
            const std::optional<Currency> x = a.isBlank() ? Currency() : a.toNumber();
            const std::optional<Currency> y = b.isBlank() ? Currency() : b.toNumber();
            if (x && y && !(a.isBlank() && b.isBlank()))
                return Value::number(addAmounts(*x, *y));
            return Value::text(a.toText() + b.toText());
        }
        case BinaryOp::Subtract:
            // Unlike '+', the arithmetic operators never fall back to text. A non-numeric operand
            // throws through numberOf.
            return Value::number(subtractAmounts(numberOf(a, "相减"), numberOf(b, "相减")));
        case BinaryOp::Multiply:
            return Value::number(multiplyAmounts(numberOf(a, "相乘"), numberOf(b, "相乘")));
        case BinaryOp::Divide:
            return Value::number(divideAmounts(numberOf(a, "相除"), numberOf(b, "相除")));
        // '&' always joins the two texts, even when both sides are numbers.
        case BinaryOp::Join:
            return Value::text(a.toText() + b.toText());
        case BinaryOp::Equal:
            // How mixed types, blanks and nulls compare is decided by Value::compare. Each
            // operator only tests the sign of its result.
            return Value::boolean(Value::compare(a, b) == 0);
        case BinaryOp::NotEqual:
            return Value::boolean(Value::compare(a, b) != 0);
        case BinaryOp::Less:
            return Value::boolean(Value::compare(a, b) < 0);
        case BinaryOp::Greater:
            return Value::boolean(Value::compare(a, b) > 0);
        case BinaryOp::LessEqual:
            return Value::boolean(Value::compare(a, b) <= 0);
        case BinaryOp::GreaterEqual:
            return Value::boolean(Value::compare(a, b) >= 0);
        // And and Or return before this switch. They are listed only so that it names every
        // BinaryOp.
        case BinaryOp::And:
        case BinaryOp::Or:
            break;
        }
        return Value();
    }
    void collectNames(QList<const NameRef*>& names) const override
    {
        m_left->collectNames(names);
        m_right->collectNames(names);
    }

private:
    BinaryOp m_op;
    NodePtr m_left;
    NodePtr m_right;
};

// Calls the context for sum, count, avg, min or max. The context decides which rows and which
// scope to aggregate over.
class AggregateNode : public ExpressionNode {
public:
    explicit AggregateNode(AggregateCall call) : m_call(std::move(call)) {}
    Value evaluate(EvalContext& context) const override { return context.aggregate(m_call); }
    // Gives out the names collected once at parse time. They point into nodes owned by
    // m_call.argument, which this node keeps alive.
    void collectNames(QList<const NameRef*>& names) const override { names.append(m_call.names); }

private:
    AggregateCall m_call;
};

// A function of plain values; `arguments` are evaluated lazily by the body.
class FunctionNode : public ExpressionNode {
public:
    using Body = std::function<Value(EvalContext&, const QList<NodePtr>&)>;
    FunctionNode(Body body, QList<NodePtr> arguments) : m_body(std::move(body)), m_arguments(std::move(arguments)) {}
    // The body receives the unevaluated argument nodes. Each function decides which arguments to
    // evaluate and when, so iif runs only one branch.
    Value evaluate(EvalContext& context) const override { return m_body(context, m_arguments); }
    void collectNames(QList<const NameRef*>& names) const override
    {
        for (const NodePtr& argument : m_arguments)
            argument->collectNames(names);
    }

private:
    Body m_body;
    QList<NodePtr> m_arguments;
};

// ---------------------------------------------------------------------------
// Functions

struct FunctionSpec {
    // The parser checks the argument count against this inclusive range before it builds a node,
    // so bodies may index arguments up to maxArguments - 1 without checking. Only the optional
    // ones need a size check.
    int minArguments;
    int maxArguments;
    FunctionNode::Body body;
};

// An argument past the end reads as null. This lets optional arguments share code with required
// ones.
Value argumentValue(EvalContext& context, const QList<NodePtr>& arguments, int index)
{
    return index < arguments.size() ? arguments.at(index)->evaluate(context) : Value();
}

// Takes the whole part of a numeric argument, truncating toward zero by integer division, with
// blank counting as 0. The result is clamped to ±1000000 before narrowing to int, so huge values
// cannot overflow.
int integerArgument(EvalContext& context, const QList<NodePtr>& arguments, int index, const char* function)
{
    const Currency n = numberOf(argumentValue(context, arguments, index), function);
    const int64_t whole = n.raw() / Currency::Scale;
    return static_cast<int>(std::clamp<int64_t>(whole, -1000000, 1000000));
}

// A blank argument gives an invalid QDateTime rather than an error. Callers such as the year,
// month and day functions turn that into null.
QDateTime dateArgument(EvalContext& context, const QList<NodePtr>& arguments, int index)
{
    const Value v = argumentValue(context, arguments, index);
    if (const std::optional<QDateTime> when = v.toDateTime())
        return *when;
    if (v.isBlank())
        return QDateTime();
    fail(QStringLiteral("“%1”不是日期").arg(v.toText()));
}

// Wraps a text-to-text function so that a null argument passes through as null. Any other value
// goes through toText first.
template <class F>
FunctionNode::Body onText(F f)
{
    return [f](EvalContext& context, const QList<NodePtr>& arguments) {
        const Value v = argumentValue(context, arguments, 0);
        return v.isNull() ? v : Value::text(f(v.toText()));
    };
}

// Built once, on the first call, as a function-local static, so later lookups share one table.
// Keys are lowercase, and parseCall looks up the lowercased call name, which makes function names
// case-insensitive.
const QHash<QString, FunctionSpec>& functions()
{
    static const QHash<QString, FunctionSpec> table = [] {
        QHash<QString, FunctionSpec> t;
        t.insert(QStringLiteral("iif"), {3, 3, [](EvalContext& c, const QList<NodePtr>& a) {
                     return a.at(0)->evaluate(c).toBool() ? a.at(1)->evaluate(c) : a.at(2)->evaluate(c);
                 }});
        t.insert(QStringLiteral("isnull"), {2, 2, [](EvalContext& c, const QList<NodePtr>& a) {
                     const Value v = a.at(0)->evaluate(c);
                     // Returns the second argument when the first is blank. The second argument is
                     // evaluated only in that case.
                     return v.isBlank() ? a.at(1)->evaluate(c) : v;
                 }});
        // A blank amount is spelled as zero. The wording itself comes from the context's
        // amountInWords, which may differ from one site to another.
        const FunctionNode::Body capital = [](EvalContext& c, const QList<NodePtr>& a) {
            const Value v = a.at(0)->evaluate(c);
            if (v.isBlank())
                return Value::text(c.amountInWords(Currency()));
            return Value::text(c.amountInWords(numberOf(v, "转成大写金额")));
        };
        t.insert(QStringLiteral("capital"), {1, 1, capital});
        t.insert(QStringLiteral("amountinwords"), {1, 1, capital});
        t.insert(QStringLiteral("format"), {2, 2, [](EvalContext& c, const QList<NodePtr>& a) {
                     return Value::text(formatValue(a.at(0)->evaluate(c), a.at(1)->evaluate(c).toText()));
                 }});
        t.insert(QStringLiteral("upper"), {1, 1, onText([](const QString& s) { return s.toUpper(); })});
        t.insert(QStringLiteral("lower"), {1, 1, onText([](const QString& s) { return s.toLower(); })});
        t.insert(QStringLiteral("trim"), {1, 1, onText([](const QString& s) { return s.trimmed(); })});
        t.insert(QStringLiteral("len"), {1, 1, [](EvalContext& c, const QList<NodePtr>& a) {
                     // Counts QString characters, which are UTF-16 code units, in the argument's
                     // text form.
                     return Value::number(Currency::fromUnits(a.at(0)->evaluate(c).toText().size()));
                 }});
        t.insert(QStringLiteral("left"), {2, 2, [](EvalContext& c, const QList<NodePtr>& a) {
                     const QString s = a.at(0)->evaluate(c).toText();
                     return Value::text(s.left(std::max(0, integerArgument(c, a, 1, "取左边"))));
                 }});
        t.insert(QStringLiteral("right"), {2, 2, [](EvalContext& c, const QList<NodePtr>& a) {
                     const QString s = a.at(0)->evaluate(c).toText();
                     return Value::text(s.right(std::max(0, integerArgument(c, a, 1, "取右边"))));
                 }});
        t.insert(QStringLiteral("substr"), {2, 3, [](EvalContext& c, const QList<NodePtr>& a) {
                     const QString s = a.at(0)->evaluate(c).toText();
                     // The start is 1-based, and anything below 1 is treated as 1. A length of -1
                     // tells QString::mid to take the rest. For example, substr('abcdef', 2, 3)
                     // computes mid(1, 3) = "bcd".
                     const int start = std::max(1, integerArgument(c, a, 1, "取子串")) - 1;
                     const int length = a.size() > 2 ? std::max(0, integerArgument(c, a, 2, "取子串")) : -1;
                     return Value::text(s.mid(start, length));
                 }});
        t.insert(QStringLiteral("replace"), {3, 3, [](EvalContext& c, const QList<NodePtr>& a) {
                     QString s = a.at(0)->evaluate(c).toText();
                     const QString from = a.at(1)->evaluate(c).toText();
                     // An empty search text leaves the string unchanged. In that case the
                     // replacement argument is never evaluated.
                     if (!from.isEmpty())
                         s.replace(from, a.at(2)->evaluate(c).toText());
                     return Value::text(s);
                 }});
        t.insert(QStringLiteral("round"), {1, 2, [](EvalContext& c, const QList<NodePtr>& a) {
                     const Value v = a.at(0)->evaluate(c);
                     if (v.isNull())
                         return v;
                     // Rounds to whole units when the decimal count is omitted. A null value stays
                     // null.
                     const int decimals = a.size() > 1 ? integerArgument(c, a, 1, "舍入") : 0;
                     return Value::number(roundAmount(numberOf(v, "舍入"), decimals));
                 }});
        t.insert(QStringLiteral("abs"), {1, 1, [](EvalContext& c, const QList<NodePtr>& a) {
                     const Value v = a.at(0)->evaluate(c);
                     if (v.isNull())
                         return v;
                     const Currency n = numberOf(v, "取绝对值");
                     // Negative amounts are negated by subtracting them from zero, the same way
                     // NegateNode does.
                     return Value::number(n.raw() < 0 ? subtractAmounts(Currency(), n) : n);
                 }});
        t.insert(QStringLiteral("int"), {1, 1, [](EvalContext& c, const QList<NodePtr>& a) {
                     const Value v = a.at(0)->evaluate(c);
                     if (v.isNull())
                         return v;
                     const Currency n = numberOf(v, "取整");
                     // Integer division of the raw amount by Scale drops the fraction toward zero,
                     // so a negative fraction moves up toward zero, not down.
                     return Value::number(Currency::fromRaw(n.raw() / Currency::Scale * Currency::Scale));
                 }});
        t.insert(QStringLiteral("str"), {1, 1, [](EvalContext& c, const QList<NodePtr>& a) {
                     return Value::text(a.at(0)->evaluate(c).toText());
                 }});
        t.insert(QStringLiteral("num"), {1, 1, [](EvalContext& c, const QList<NodePtr>& a) {
                     const Value v = a.at(0)->evaluate(c);
                     // Blank input gives null rather than zero. Text that is not a number throws.
                     return v.isBlank() ? Value() : Value::number(numberOf(v, "转成数字"));
                 }});
        t.insert(QStringLiteral("date"), {1, 1, [](EvalContext& c, const QList<NodePtr>& a) {
                     return Value::dateTime(dateArgument(c, a, 0));
                 }});
        t.insert(QStringLiteral("today"), {0, 0, [](EvalContext& c, const QList<NodePtr>&) {
                     // Midnight at the start of the context's current date. Going through the
                     // context lets callers fix the clock.
                     return Value::dateTime(QDateTime(c.now().date(), QTime(0, 0)));
                 }});
        t.insert(QStringLiteral("now"), {0, 0, [](EvalContext& c, const QList<NodePtr>&) { return Value::dateTime(c.now()); }});
        // Builds one body per QDate accessor through a member-function pointer. An invalid or
        // blank date gives null instead of a number.
        const auto datePart = [](int (QDate::*part)() const) {
            return [part](EvalContext& c, const QList<NodePtr>& a) {
                const QDateTime when = dateArgument(c, a, 0);
                return when.isValid() ? Value::number(Currency::fromUnits((when.date().*part)())) : Value();
            };
        };
        t.insert(QStringLiteral("year"), {1, 1, datePart(&QDate::year)});
        t.insert(QStringLiteral("month"), {1, 1, datePart(&QDate::month)});
        t.insert(QStringLiteral("day"), {1, 1, datePart(&QDate::day)});
        return t;
    }();
    return table;
}

// Takes the already lowercased name. Only these five names become AggregateNode; every other call
// goes to the function table.
std::optional<AggregateKind> aggregateKind(const QString& lowerName)
{
    if (lowerName == QLatin1String("sum"))
        return AggregateKind::Sum;
    if (lowerName == QLatin1String("count"))
        return AggregateKind::Count;
    if (lowerName == QLatin1String("avg"))
        return AggregateKind::Avg;
    if (lowerName == QLatin1String("min"))
        return AggregateKind::Min;
    if (lowerName == QLatin1String("max"))
        return AggregateKind::Max;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Parser

class Parser {
public:
    // Tokenizes in the constructor, so lexical errors are thrown before any parsing starts.
    explicit Parser(const QString& text) : m_tokens(tokenize(text)) {}

    // Parses one whole expression. Leftover tokens, such as a second comparison in a = b = c, are
    // reported as extra text.
    NodePtr parseAll()
    {
        NodePtr node = parseOr();
        if (current().kind != TokenKind::End)
            failAt(QStringLiteral("多余的“%1”").arg(current().text));
        return node;
    }

private:
    const Token& current() const { return m_tokens.at(m_at); }
    bool isOperator(const char* op) const
    {
        return current().kind == TokenKind::Operator && current().text == QLatin1String(op);
    }
    bool isKeyword(const char* word) const
    {
        // Word operators (and, or, not) match case-insensitively, and only unquoted names count,
        // so {or} remains a field name.
        return current().kind == TokenKind::Name && current().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    // Reports the position of the current token, which is usually the first token that did not
    // fit.
    [[noreturn]] void failAt(const QString& text) const
    {
        fail(QStringLiteral("第%1个字符处%2").arg(current().position + 1).arg(text));
    }
    void expectOperator(const char* op)
    {
        if (!isOperator(op))
            failAt(current().kind == TokenKind::End ? QStringLiteral("缺少“%1”").arg(QLatin1String(op))
                                                     : QStringLiteral("应为“%1”而不是“%2”").arg(QLatin1String(op), current().text));
        ++m_at;
    }

    // Counts nesting at the three points where parsing re-enters itself: parseOr (reached again
    // through parentheses and arguments), parseNot and parseUnary. If the constructor throws, the
    // count is not undone, but the whole parse is abandoned at that point.
    struct DepthGuard {
        explicit DepthGuard(Parser& parser) : m_parser(parser)
        {
            if (++m_parser.m_depth > Expression::MaxDepth)
                m_parser.failAt(QStringLiteral("表达式嵌套太深"));
        }
        ~DepthGuard() { --m_parser.m_depth; }
        Parser& m_parser;
    };

    // Lowest precedence first: or, and, not, comparison, &, + and -, * and /, unary sign, primary.
    // Each level parses the next tighter one for its operands.
    NodePtr parseOr()
    {
        DepthGuard guard(*this);
        NodePtr left = parseAnd();
        while (isOperator("||") || isKeyword("or")) {
            ++m_at;
            left = std::make_shared<BinaryNode>(BinaryOp::Or, left, parseAnd());
        }
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (isOperator("&&") || isKeyword("and")) {
            ++m_at;
            left = std::make_shared<BinaryNode>(BinaryOp::And, left, parseNot());
        }
        return left;
    }

    // not binds looser than comparisons, so "not a = b" means not (a = b). It may repeat, as in
    // "not not x".
    NodePtr parseNot()
    {
        DepthGuard guard(*this);
        if (isOperator("!") || isKeyword("not")) {
            ++m_at;
            return std::make_shared<NotNode>(parseNot());
        }
        return parseComparison();
    }

    // Comparisons do not chain. At most one comparison operator is consumed, and a second is left
    // for parseAll to reject.
    NodePtr parseComparison()
    {
        NodePtr left = parseJoin();
        static const QList<std::pair<QString, BinaryOp>> ops = {
            {QStringLiteral("="), BinaryOp::Equal},      {QStringLiteral("=="), BinaryOp::Equal},
            {QStringLiteral("<>"), BinaryOp::NotEqual},  {QStringLiteral("!="), BinaryOp::NotEqual},
            {QStringLiteral("<"), BinaryOp::Less},       {QStringLiteral(">"), BinaryOp::Greater},
            {QStringLiteral("<="), BinaryOp::LessEqual}, {QStringLiteral(">="), BinaryOp::GreaterEqual}};
        if (current().kind != TokenKind::Operator)
            return left;
        for (const auto& [text, op] : ops) {
            if (current().text == text) {
                ++m_at;
                return std::make_shared<BinaryNode>(op, left, parseJoin());
            }
        }
        return left;
    }

    // '&' binds looser than '+', so 1 + 2 & 3 joins the sum 3 with 3.
    NodePtr parseJoin()
    {
        NodePtr left = parseAdditive();
        while (isOperator("&")) {
            ++m_at;
            left = std::make_shared<BinaryNode>(BinaryOp::Join, left, parseAdditive());
        }
        return left;
    }

    // Both operators share one level and group to the left.
    NodePtr parseAdditive()
    {
        NodePtr left = parseMultiplicative();
        while (isOperator("+") || isOperator("-")) {
            const BinaryOp op = isOperator("+") ? BinaryOp::Add : BinaryOp::Subtract;
            ++m_at;
            left = std::make_shared<BinaryNode>(op, left, parseMultiplicative());
        }
        return left;
    }

    NodePtr parseMultiplicative()
    {
        NodePtr left = parseUnary();
        while (isOperator("*") || isOperator("/")) {
            const BinaryOp op = isOperator("*") ? BinaryOp::Multiply : BinaryOp::Divide;
            ++m_at;
            left = std::make_shared<BinaryNode>(op, left, parseUnary());
        }
        return left;
    }

    // A leading '+' is dropped, and '-' may repeat, so --5 negates twice and gives 5.
    NodePtr parseUnary()
    {
        DepthGuard guard(*this);
        if (isOperator("-")) {
            ++m_at;
            return std::make_shared<NegateNode>(parseUnary());
        }
        if (isOperator("+")) {
            ++m_at;
            return parseUnary();
        }
        return parsePrimary();
    }

    NodePtr parsePrimary()
    {
        // The token is copied because advancing m_at happens before it is used.
        const Token token = current();
        switch (token.kind) {
        case TokenKind::Number: {
            ++m_at;
            const std::optional<Currency> n = Currency::parse(token.text.toStdString());
            // The dot count check catches tokens such as "1.2.3" that the tokenizer let through.
            if (!n || token.text.count(u'.') > 1)
                fail(QStringLiteral("第%1个字符处的数字“%2”无效").arg(token.position + 1).arg(token.text));
            return std::make_shared<LiteralNode>(Value::number(*n));
        }
        case TokenKind::String:
            ++m_at;
            // A pair of empty quotes never appends to value, so its QString is null. It is turned
            // into empty non-null text so that '' is an empty string and not null.
            return std::make_shared<LiteralNode>(Value::text(token.text.isNull() ? QStringLiteral("") : token.text));
        case TokenKind::Name:
        case TokenKind::QuotedName:
            return parseNameOrCall();
        case TokenKind::Operator:
            if (token.text == QLatin1String("(")) {
                ++m_at;
                NodePtr inner = parseOr();
                expectOperator(")");
                return inner;
            }
            // failAt never returns, so control never falls into the End case.
            failAt(QStringLiteral("不应出现“%1”").arg(token.text));
        case TokenKind::End:
            break;
        }
        failAt(QStringLiteral("表达式不完整"));
    }

    NodePtr parseNameOrCall()
    {
        const Token first = current();
        ++m_at;
        if (first.kind == TokenKind::Name) {
            const QString lower = first.text.toLower();
            // true, false and null are keywords only when unquoted. {null} still names a field.
            if (lower == QLatin1String("true") || lower == QLatin1String("false"))
                return std::make_shared<LiteralNode>(Value::boolean(lower == QLatin1String("true")));
            if (lower == QLatin1String("null"))
                return std::make_shared<LiteralNode>(Value());
            if (isOperator("("))
                return parseCall(first, lower);
        }
        NameRef ref;
        ref.name = first.text;
        // A dot makes the first part the data set name and the next token the field, as in
        // Orders.{Unit price}. A third part is rejected.
        if (isOperator(".")) {
            ++m_at;
            if (current().kind != TokenKind::Name && current().kind != TokenKind::QuotedName)
                failAt(QStringLiteral("“.”后应为字段名"));
            ref.dataSet = first.text;
            ref.name = current().text;
            ++m_at;
            if (isOperator("."))
                failAt(QStringLiteral("名称最多两段（数据集.字段）"));
        }
        return std::make_shared<NameNode>(ref);
    }

    QList<NodePtr> parseArguments()
    {
        expectOperator("(");
        QList<NodePtr> arguments;
        // An empty list is allowed here. The arity check in parseCall decides whether that is
        // acceptable.
        if (isOperator(")")) {
            ++m_at;
            return arguments;
        }
        while (true) {
            arguments.append(parseOr());
            // Checked after each append, so the 17th argument is the first one rejected.
            if (arguments.size() > 16)
                failAt(QStringLiteral("参数太多"));
            if (isOperator(")")) {
                ++m_at;
                return arguments;
            }
            expectOperator(",");
        }
    }

    NodePtr parseCall(const Token& name, const QString& lower)
    {
        if (const std::optional<AggregateKind> kind = aggregateKind(lower)) {
            // The flag covers the whole argument list. This rejects sum(max(x)) even when the
            // inner aggregate is nested inside other functions.
            if (m_inAggregate)
                failAt(QStringLiteral("聚合函数 %1 不能嵌套在另一个聚合函数中").arg(name.text));
            m_inAggregate = true;
            const QList<NodePtr> arguments = parseArguments();
            m_inAggregate = false;
            return makeAggregate(name, *kind, arguments);
        }
        // The lookup happens before the arguments are parsed, so an unknown name is reported at
        // the name's own position.
        const auto spec = functions().constFind(lower);
        if (spec == functions().constEnd())
            fail(QStringLiteral("第%1个字符处：未知的函数 %2").arg(name.position + 1).arg(name.text));
        const QList<NodePtr> arguments = parseArguments();
        // The count is checked only after all arguments are parsed, so syntax errors inside them
        // are reported first.
        if (arguments.size() < spec->minArguments || arguments.size() > spec->maxArguments)
            fail(QStringLiteral("函数 %1 需要 %2 个参数").arg(name.text)
                     .arg(spec->minArguments == spec->maxArguments ? QString::number(spec->minArguments)
                                                                    : QStringLiteral("%1 到 %2").arg(spec->minArguments).arg(spec->maxArguments)));
        return std::make_shared<FunctionNode>(spec->body, arguments);
    }

    NodePtr makeAggregate(const Token& name, AggregateKind kind, const QList<NodePtr>& arguments)
    {
        AggregateCall call;
        call.kind = kind;
        // count alone may have no argument. Each row then contributes the constant 1 from
        // evaluateArgument.
        if (arguments.isEmpty() && kind != AggregateKind::Count)
            fail(QStringLiteral("函数 %1 需要一个要汇总的表达式").arg(name.text));
        if (arguments.size() > 2)
            fail(QStringLiteral("函数 %1 最多两个参数：表达式和范围").arg(name.text));
        if (!arguments.isEmpty())
            call.argument = arguments.at(0);
        if (arguments.size() == 2) {
            // The scope is a literal text; evaluating it needs no context.
            class NoContext : public EvalContext {
            public:
                Value name(const NameRef& ref) override { fail(QStringLiteral("汇总范围必须是文字，不能引用 %1").arg(ref.display())); }
                Value aggregate(const AggregateCall&) override { fail(QStringLiteral("汇总范围必须是文字")); }
                QString amountInWords(Currency) override { return QString(); }
                QDateTime now() override { return QDateTime(); }
            } none;
            // Trimmed and lowercased before matching, so ' Group ' is accepted.
            const QString scope = arguments.at(1)->evaluate(none).toText().trimmed().toLower();
            if (scope == QLatin1String("group"))
                call.scope = AggregateScope::Group;
            else if (scope == QLatin1String("report"))
                call.scope = AggregateScope::Report;
            else if (scope == QLatin1String("page"))
                call.scope = AggregateScope::Page;
            else
                fail(QStringLiteral("函数 %1 的范围“%2”无效，应为 'group'、'report' 或 'page'").arg(name.text, scope));
        }
        // Collected once here so that AggregateNode::collectNames needs no walk of the tree. The
        // pointers stay valid because call.argument keeps those nodes alive.
        if (call.argument)
            call.argument->collectNames(call.names);
        return std::make_shared<AggregateNode>(std::move(call));
    }

    QList<Token> m_tokens;
    qsizetype m_at = 0;
    int m_depth = 0;
    bool m_inAggregate = false;
};

} // namespace

Value AggregateCall::evaluateArgument(EvalContext& context) const
{
    // With no argument (count()) each evaluation yields 1.
    return argument ? argument->evaluate(context) : Value::number(Currency::fromUnits(1));
}

// The lowercase name that aggregateKind accepts for each kind. An unlisted value gives empty text.
QString AggregateCall::kindName() const
{
    switch (kind) {
    case AggregateKind::Sum:
        return QStringLiteral("sum");
    case AggregateKind::Count:
        return QStringLiteral("count");
    case AggregateKind::Avg:
        return QStringLiteral("avg");
    case AggregateKind::Min:
        return QStringLiteral("min");
    case AggregateKind::Max:
        return QStringLiteral("max");
    }
    return QString();
}

Expression Expression::parse(const QString& text)
{
    // The length limit is checked before tokenizing, so an overlong text fails without any further
    // work.
    if (text.size() > MaxLength)
        fail(QStringLiteral("表达式太长（最多 %1 个字符）").arg(MaxLength));
    Expression expression;
    expression.m_text = text;
    // Blank or whitespace-only text keeps no root. It evaluates to null and lists no names, but
    // the original text is still stored.
    if (text.trimmed().isEmpty())
        return expression;
    expression.m_root = Parser(text).parseAll();
    return expression;
}

Value Expression::evaluate(EvalContext& context) const
{
    // An empty expression yields null, the same as a null literal.
    return m_root ? m_root->evaluate(context) : Value();
}

// Returns pointers into this expression's node tree. They stay valid only while that tree is
// alive, and a name used twice appears twice.
QList<const NameRef*> Expression::names() const
{
    QList<const NameRef*> names;
    if (m_root)
        m_root->collectNames(names);
    return names;
}

} // namespace qvreport
