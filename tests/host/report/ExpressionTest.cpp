// The expression language, text templates and display formats.
#include "report/Expression.h"
#include "report/TextTemplate.h"
#include "report/ValueFormat.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace qvreport;

namespace {

// Names from a table; sum() adds a list of values.
class TableContext : public EvalContext {
public:
    // Keys are the display form of a name, so the braced reference {Data 1}.{x y} is looked up as
    // "Data 1.x y" and a dotted one as "支付.VBL13".
    QHash<QString, Value> values;
    // The values that aggregate() walks; each one is bound to the name x in turn.
    QList<Value> rows;
    // Counts calls to aggregate(), so a test can see how often the evaluator hands an aggregate to
    // the context.
    int aggregateCalls = 0;

    // Resolves every plain or dotted name from the values table; an unknown name throws, and its
    // message is the one the evaluation-error test expects for "missing + 1".
    Value name(const NameRef& ref) override
    {
        const auto found = values.constFind(ref.display());
        if (found == values.constEnd())
            throw ReportError(QStringLiteral("未知的字段或变量[%1]").arg(ref.display()));
        return *found;
    }
    // Ignores the function and scope of the call and always adds: for each row it rebinds x and
    // evaluates the call's argument against this context. For sum(x * 10) over 0.1, 0.2 and 0.7
    // that is 1 + 2 + 7 = 10. After the loop, x keeps the last row's value.
    Value aggregate(const AggregateCall& call) override
    {
        ++aggregateCalls;
        Currency total;
        for (const Value& row : std::as_const(rows)) {
            values.insert(QStringLiteral("x"), row);
            // addAmounts works on the fixed-point Currency, so the running total has no
            // binary-fraction error.
            total = addAmounts(total, *call.evaluateArgument(*this).toNumber());
        }
        return Value::number(total);
    }
    // Puts a visible prefix before the plain amount text, so a test can see that capital() reached
    // the context: capital(a + b) gives "大写0.3".
    QString amountInWords(Currency amount) override { return QStringLiteral("大写") + amountText(amount); }
    // A fixed clock, so today(), now() and the date functions built on them give the same result
    // on every run.
    QDateTime now() override { return QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)); }
};

// Parses, evaluates and converts to text in one step; every case in the operator test compares
// this text.
QString eval(const QString& text, TableContext& context)
{
    return Expression::parse(text).evaluate(context).toText();
}

} // namespace

// Operands arrive as text and are read as numbers where an operator needs them. Quotients come out
// with four decimals, rounded half away from zero.
TEST(ExpressionTest, EvaluatesOperatorsExactly)
{
    TableContext c;
    // a and b are text, not numbers. a + b gives exactly 0.3 because text that reads as a number
    // is added as a fixed-point amount.
    c.values.insert(QStringLiteral("a"), Value::text(QStringLiteral("0.1")));
    c.values.insert(QStringLiteral("b"), Value::text(QStringLiteral("0.2")));
    c.values.insert(QStringLiteral("名称"), Value::text(QStringLiteral("门诊")));
    c.values.insert(QStringLiteral("支付.VBL13"), Value::text(QStringLiteral("12.5000")));
    c.values.insert(QStringLiteral("Data 1.x y"), Value::text(QStringLiteral("7")));
    // A null Value. It counts as zero in "+", equals null, and is not equal to the empty string
    // under <>.
    c.values.insert(QStringLiteral("empty"), Value());
    // Worked cases: 2 + 3 * 4 - (1 - 2) is 2 + 12 + 1 = 15, so * binds tighter than + and -.
    // len('票据号') + round(2.5) + abs(-1) + int(3.9) is 3 + 3 + 1 + 3 = 10, so round takes .5 away
    // from zero and int truncates. substr is 1-based: substr('abcdef', 2, 3) is "bcd". The year
    // comes from the date literal, while month and day come from the context's fixed now().
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("a + b"), QStringLiteral("0.3")},           // exact, no binary fractions
        {QStringLiteral("a + b = 0.3"), QStringLiteral("True")},
        {QStringLiteral("10 / 3"), QStringLiteral("3.3333")},
        {QStringLiteral("-10 / 3"), QStringLiteral("-3.3333")},
        {QStringLiteral("2 / 3"), QStringLiteral("0.6667")},         // half away from zero
        {QStringLiteral("1.25 * 1.5"), QStringLiteral("1.875")},
        {QStringLiteral("2 + 3 * 4 - (1 - 2)"), QStringLiteral("15")},
        {QStringLiteral("名称 & '票据'"), QStringLiteral("门诊票据")},
        {QStringLiteral("名称 + 1"), QStringLiteral("门诊1")},       // + joins when a side is no number
        {QStringLiteral("支付.VBL13 * 2"), QStringLiteral("25")},
        {QStringLiteral("{Data 1}.{x y} + 1"), QStringLiteral("8")},
        {QStringLiteral("empty + 2"), QStringLiteral("2")},
        {QStringLiteral("empty = null"), QStringLiteral("True")},
        {QStringLiteral("empty <> ''"), QStringLiteral("False")},
        {QStringLiteral("'10' > '9'"), QStringLiteral("True")},      // numbers compare as numbers
        {QStringLiteral("'b' > 'a' and not (1 = 2) or false"), QStringLiteral("True")},
        {QStringLiteral("iif(a > b, 'x', 'y')"), QStringLiteral("y")},
        {QStringLiteral("isnull(empty, '无')"), QStringLiteral("无")},
        {QStringLiteral("capital(a + b)"), QStringLiteral("大写0.3")},
        {QStringLiteral("format(1234.5, '#,##0.00')"), QStringLiteral("1,234.50")},
        {QStringLiteral("substr('abcdef', 2, 3) & left('xyz', 1) & right('xyz', 1) & upper('q')"), QStringLiteral("bcdxzQ")},
        {QStringLiteral("len('票据号') + round(2.5) + abs(-1) + int(3.9)"), QStringLiteral("10")},
        {QStringLiteral("round(1.2345, 3)"), QStringLiteral("1.235")},
        {QStringLiteral("year(date('2023-12-31 08:00:00')) & '-' & month(today()) & '-' & day(now())"), QStringLiteral("2023-3-5")},
        {QStringLiteral("replace(trim('  a-b '), '-', '/')"), QStringLiteral("a/b")},
        {QStringLiteral("str(num(' 007 '))"), QStringLiteral("7")},
    };
    // The expression text is streamed after each check, so a failure names the case that broke.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(eval(text, c), expected) << text.toStdString();
}

// sum() hands its whole argument expression to the context once, rather than evaluating it first
// and passing a value.
TEST(ExpressionTest, AggregatesCallTheContextWithTheirArgument)
{
    TableContext c;
    c.rows = {Value::text(QStringLiteral("0.1")), Value::text(QStringLiteral("0.2")), Value::text(QStringLiteral("0.7"))};
    // 0.1, 0.2 and 0.7 times 10 give 1 + 2 + 7 = 10, and + 1 gives 11. A single aggregate call
    // shows the per-row loop runs inside the context.
    EXPECT_EQ(eval(QStringLiteral("sum(x * 10) + 1"), c), QStringLiteral("11"));
    EXPECT_EQ(c.aggregateCalls, 1);
    // Parsed only, with no context. names() holds two entries here, VBL13 and a. The scope
    // literals are not counted as names, and the argument-less count() adds none. The scope
    // 'REPORT' in capitals parses, while 'week' is refused in the next test.
    const Expression scoped = Expression::parse(QStringLiteral("sum(VBL13, 'page') + count() + max(a, 'REPORT')"));
    EXPECT_EQ(scoped.names().size(), 2);
}

// Each text must fail while it is being parsed, with a ReportError whose text contains the
// fragment; parse returning normally is a failure.
TEST(ExpressionTest, RefusesMalformedTextsWithClearErrors)
{
    // The last three cases test limits. A 5000-character text is too long. Two hundred nested
    // parentheses are too deep, and so are one hundred chained unary minus signs, so unary minus
    // counts as nesting too. The aggregate cases show that nested aggregates, unknown scopes and a
    // non-literal scope are all rejected at parse time.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("1 +"), QStringLiteral("表达式不完整")},
        {QStringLiteral("(1 + 2"), QStringLiteral("缺少“)”")},
        {QStringLiteral("'open"), QStringLiteral("没有结束引号")},
        {QStringLiteral("foo(1)"), QStringLiteral("未知的函数 foo")},
        {QStringLiteral("sum(sum(x))"), QStringLiteral("不能嵌套")},
        {QStringLiteral("sum(x, 'week')"), QStringLiteral("范围“week”无效")},
        {QStringLiteral("sum(x, y)"), QStringLiteral("必须是文字")},
        {QStringLiteral("iif(1, 2)"), QStringLiteral("需要 3 个参数")},
        {QStringLiteral("a.b.c"), QStringLiteral("最多两段")},
        {QStringLiteral("1 ; 2"), QStringLiteral("“;”不能用在表达式中")},
        {QStringLiteral("1 2"), QStringLiteral("多余的“2”")},
        {QStringLiteral("1.2.3"), QStringLiteral("无效")},
        {QString(5000, u'1'), QStringLiteral("太长")},
        {QString(200, u'(') + u'1' + QString(200, u')'), QStringLiteral("嵌套太深")},
        {QString(100, u'-') + u'1', QStringLiteral("嵌套太深")},
    };
    for (const auto& [text, fragment] : cases) {
        try {
            Expression::parse(text);
            // text.left(40) keeps the 5000-character case from flooding the failure output.
            ADD_FAILURE() << "accepted: " << text.left(40).toStdString();
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.text().contains(fragment)) << text.left(40).toStdString() << " → " << e.text().toStdString();
        }
    }
}

// Each of these texts parses cleanly and fails only in evaluate(); the error text must name the
// offending value or name.
TEST(ExpressionTest, EvaluationErrorsNameTheValue)
{
    TableContext c;
    c.values.insert(QStringLiteral("t"), Value::text(QStringLiteral("abc")));
    // Currency holds ten-thousandths in its raw value (-3.25 reads as raw -32500 in the Value
    // test). 922337203685478 × 10000 is past the largest signed 64-bit integer, so the sum
    // overflows the range and throws instead of wrapping.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("t * 2"), QStringLiteral("“abc”不是数字")},
        {QStringLiteral("1 / 0"), QStringLiteral("除数为零")},
        {QStringLiteral("missing + 1"), QStringLiteral("未知的字段或变量[missing]")},
        {QStringLiteral("922337203685477 + 1"), QStringLiteral("超出范围")},
        {QStringLiteral("year('not a date')"), QStringLiteral("不是日期")},
    };
    for (const auto& [text, fragment] : cases) {
        try {
            Expression::parse(text).evaluate(c);
            ADD_FAILURE() << "evaluated: " << text.toStdString();
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.text().contains(fragment)) << text.toStdString() << " → " << e.text().toStdString();
        }
    }
}

// Brackets hold an expression with an optional ":format". A colon inside quotes does not start a
// format, and "[[" and "]]" print literal brackets. The second argument of evaluate() is a default
// format for fields that have none.
TEST(TextTemplateTest, MixesLiteralsExpressionsAndInlineFormats)
{
    TableContext c;
    c.values.insert(QStringLiteral("Page"), Value::number(Currency::fromUnits(2)));
    c.values.insert(QStringLiteral("TotalPages"), Value::number(Currency::fromUnits(9)));
    c.values.insert(QStringLiteral("FAD08"), Value::text(QStringLiteral("1234.5000")));
    c.values.insert(QStringLiteral("FAD10"), Value::text(QStringLiteral("2024-01-02 17:30:00.999")));
    // "[FAD08]" with the default "0.00" prints 1234.50. The same default leaves a template with no
    // fields unchanged.
    const QList<std::tuple<QString, QString, QString>> cases = {
        {QStringLiteral("第[Page]页 共[TotalPages]页"), QString(), QStringLiteral("第2页 共9页")},
        {QStringLiteral("合计：[FAD08:#,##0.00]元"), QString(), QStringLiteral("合计：1,234.50元")},
        {QStringLiteral("[FAD08]"), QStringLiteral("0.00"), QStringLiteral("1234.50")},
        {QStringLiteral("[FAD10:yyyy年MM月dd日 HH:mm]"), QString(), QStringLiteral("2024年01月02日 17:30")},
        {QStringLiteral("[iif(FAD08 > 1000, 'a:b', 'c')]"), QString(), QStringLiteral("a:b")},   // ':' in quotes
        {QStringLiteral("[[x]] ['a]b']"), QString(), QStringLiteral("[x] a]b")},
        {QStringLiteral("no fields"), QStringLiteral("0.00"), QStringLiteral("no fields")},
    };
    for (const auto& [text, format, expected] : cases)
        EXPECT_EQ(TextTemplate::parse(text).evaluate(c, format), expected) << text.toStdString();
    // A template of only literal text, escaped brackets included, is constant; one bracketed name
    // makes it non-constant.
    EXPECT_TRUE(TextTemplate::parse(QStringLiteral("a [[b]]")).isConstant());
    EXPECT_FALSE(TextTemplate::parse(QStringLiteral("[Page]")).isConstant());
    // An unclosed bracket, empty brackets and a broken expression inside brackets all fail when
    // the template is parsed, not when it is evaluated.
    for (const QString& bad : {QStringLiteral("[Page"), QStringLiteral("a [] b"), QStringLiteral("[1 +]")})
        EXPECT_THROW(TextTemplate::parse(bad), ReportError) << bad.toStdString();
}

TEST(ValueFormatTest, FormatsNumbersAndDates)
{
    // Builds text values, so each case also checks that formatValue reads numbers out of text.
    const auto number = [](const char* text) { return Value::text(QString::fromLatin1(text)); };
    const QList<std::tuple<Value, QString, QString>> cases = {
        {number("1234.5"), QStringLiteral("#,##0.00"), QStringLiteral("1,234.50")},
        {number("-1234567.125"), QStringLiteral("#,##0.00"), QStringLiteral("-1,234,567.13")},
        {number("0.125"), QStringLiteral("0.00"), QStringLiteral("0.13")},
        {number("-0.004"), QStringLiteral("0.00"), QStringLiteral("0.00")},        // no "-0.00"
        {number("12.3400"), QStringLiteral("0.####"), QStringLiteral("12.34")},
        {number("12"), QStringLiteral("0.####"), QStringLiteral("12")},
        {number("0.5"), QStringLiteral("#.##"), QStringLiteral(".5")},
        {number("0"), QStringLiteral("#.##"), QStringLiteral("0")},
        {number("88"), QStringLiteral("¥#,##0.00元"), QStringLiteral("¥88.00元")},
        {number("-5"), QStringLiteral("0.00;(0.00);零"), QStringLiteral("(5.00)")},
        {number("0"), QStringLiteral("0.00;(0.00);零"), QStringLiteral("零")},
        {number("7"), QStringLiteral("000"), QStringLiteral("007")},
        {number("1.5"), QStringLiteral("0.000000"), QStringLiteral("1.500000")},
        {Value::text(QStringLiteral("abc")), QStringLiteral("0.00"), QStringLiteral("abc")},
        {Value::text(QStringLiteral("2024-02-29 08:05:09.120")), QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("2024-02-29 08:05:09")},
        {Value::text(QStringLiteral("2024-02-29T08:05")), QStringLiteral("yyyy年M月d日"), QStringLiteral("2024年2月29日")},
        {Value::text(QStringLiteral("2024-02-30")), QStringLiteral("yyyy"), QStringLiteral("2024-02-30")},  // no such day
        {Value(), QStringLiteral("0.00"), QString()},
    };
    for (const auto& [value, pattern, expected] : cases)
        EXPECT_EQ(formatValue(value, pattern), expected) << value.toText().toStdString() << " / " << pattern.toStdString();
    // isNumberPattern decides whether a pattern is treated as a number format or a date format.
    EXPECT_TRUE(isNumberPattern(QStringLiteral("#,##0.00")));
    EXPECT_FALSE(isNumberPattern(QStringLiteral("yyyy-MM-dd")));
}

TEST(ValueTest, ReadsNumbersDatesAndCompares)
{
    // Surrounding spaces are trimmed, and the raw value is in ten-thousandths: -3.25 becomes
    // -32500. A comma as decimal mark is not a number.
    EXPECT_EQ(Value::text(QStringLiteral(" -3.25 ")).toNumber()->raw(), -32500);
    EXPECT_FALSE(Value::text(QStringLiteral("3,25")).toNumber());
    // Hour 25 is refused as a date. A single fractional digit .9 is read as 900 ms, not 9.
    EXPECT_FALSE(Value::text(QStringLiteral("2024-01-01 25:00")).toDateTime());
    EXPECT_EQ(Value::text(QStringLiteral("2024-01-01 23:59:59.9")).toDateTime()->time().msec(), 900);
    // Raw 12345 prints as 1.2345. A date-time at midnight prints with the date only.
    EXPECT_EQ(Value::number(Currency::fromRaw(12345)).toText(), QStringLiteral("1.2345"));
    EXPECT_EQ(Value::dateTime(QDateTime(QDate(2024, 1, 2), QTime(0, 0))).toText(), QStringLiteral("2024-01-02"));
    // Ordering rules: null and empty text compare equal, and null sorts before "0". Text that
    // reads as numbers compares numerically (2 < 10); anything else compares as text, so "b" sorts
    // after "a10".
    EXPECT_EQ(Value::compare(Value(), Value::text(QStringLiteral(""))), 0);   // both blank
    EXPECT_LT(Value::compare(Value(), Value::text(QStringLiteral("0"))), 0);
    EXPECT_LT(Value::compare(Value::text(QStringLiteral("2")), Value::text(QStringLiteral("10"))), 0);
    EXPECT_GT(Value::compare(Value::text(QStringLiteral("b")), Value::text(QStringLiteral("a10"))), 0);
    EXPECT_EQ(multiplyAmounts(Currency::fromRaw(3), Currency::fromRaw(5000)).raw(), 2);   // 0.0003 × 0.5 = 0.00015 → 0.0002
    // 900000000000 × 100000 is 9×10^16, beyond the Currency range, so multiplication throws rather
    // than overflowing silently.
    EXPECT_THROW(multiplyAmounts(Currency::fromUnits(900000000000), Currency::fromUnits(100000)), ReportError);
}
