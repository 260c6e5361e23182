// The write-off dialog's arithmetic, memo and checks without widgets.
#include "bills/QVFiacct_FAB1_EditRules.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

// The range of issued numbers every validation below checks against. The tests treat 101 and 200
// as inclusive bounds that pass, and 100 and 201 as the first values outside.
const TWriteOffRange Range{101, 200};

// How many times Validate called each lookup callback. This lets a test prove that a check failing
// early never reaches the database questions.
struct Asked {
    int usedNumbers = 0;
    int issueDate = 0;
};

// Validates with a span that holds a used number or not and an issue date,
// counting what the checks asked the database.
std::optional<TWriteOffProblem> Check(const TWriteOffInput& input, Asked& asked, bool spanUsed = false,
                                      QDate issued = QDate(2026, 12, 1))
{
    // Each lambda counts its call before answering. The default issue date 2026-12-01 falls before
    // the default write-off date 2026-12-13, so the date check passes unless a case overrides it.
    return TFAB1WriteOffRules::Validate(
        input, Range,
        [&] {
            ++asked.usedNumbers;
            return spanUsed;
        },
        [&] {
            ++asked.issueDate;
            return issued;
        });
}

// Builds the dialog's input from start text, end text, the single-number flag and the write-off
// date-time. The default date-time is 2026-12-13 09:30.
TWriteOffInput Input(const char* start, const char* end, bool single = false,
                     QDateTime date = QDateTime(QDate(2026, 12, 13), QTime(9, 30)))
{
    return {QString::fromLatin1(start), QString::fromLatin1(end), single, date};
}

// DigitCount is the stored length minus the prefix length: 10 - 2 = 8 and 6 - 0 = 6, while 2 - 3
// gives 0 rather than a negative count. ProposedStart keeps the trailing digits, so "MZ00000123"
// keeps its last 8, and a text shorter than the count comes back whole.
TEST(WriteOffRules, ProposesTheRangesDigitsOfTheNextNumber)
{
    EXPECT_EQ(TFAB1WriteOffRules::DigitCount(10, QStringLiteral("MZ")), 8);
    EXPECT_EQ(TFAB1WriteOffRules::DigitCount(6, QString()), 6);
    EXPECT_EQ(TFAB1WriteOffRules::DigitCount(2, QStringLiteral("ABC")), 0) << "a stored length shorter than its prefix";
    EXPECT_EQ(TFAB1WriteOffRules::ProposedStart(QStringLiteral("MZ00000123"), 8), QStringLiteral("00000123"));
    EXPECT_EQ(TFAB1WriteOffRules::ProposedStart(QStringLiteral("123"), 8), QStringLiteral("123"));
}

// Outer spaces are ignored, as " 42 " gives 42. Empty text, any non-digit, and a minus sign all
// give 0. Up to 18 digits read as their value, while a 19-digit or 20-digit text gives 0.
TEST(WriteOffRules, NumbersReadAs64BitValuesAndBadTextAsZero)
{
    const struct {
        const char* text;
        qint64 value;
    } cases[] = {
        {"00000123", 123},
        {" 42 ", 42},
        {"", 0},
        {"12a", 0},
        {"-5", 0},
        {"4294967296", 4294967296LL},            // beyond 32 bits: still its value
        {"999999999999999999", 999999999999999999LL},
        {"1000000000000000000", 0},              // more than a bill number's 18 digits
        {"99999999999999999999", 0},
    };
    // The streamed text names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(TFAB1WriteOffRules::NumberValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Padded adds leading zeros up to the digit count, and an empty field becomes all zeros. A text
// already longer than the count, such as 6 digits against 4, is kept without truncation.
TEST(WriteOffRules, AFieldLeftShortIsPaddedToTheDigitCount)
{
    EXPECT_EQ(TFAB1WriteOffRules::Padded(QStringLiteral("5"), 8), QStringLiteral("00000005"));
    EXPECT_EQ(TFAB1WriteOffRules::Padded(QStringLiteral("00000005"), 8), QStringLiteral("00000005"));
    EXPECT_EQ(TFAB1WriteOffRules::Padded(QString(), 4), QStringLiteral("0000"));
    EXPECT_EQ(TFAB1WriteOffRules::Padded(QStringLiteral("123456"), 4), QStringLiteral("123456"));
}

// The arguments map onto the memo as follows: the first argument fills both the write-off start
// and end lines with a count of 1, a blank fourth line follows, then the range start, range end,
// smallest used and largest used numbers. There are always 8 lines, and an empty used number
// leaves its own line empty without shifting the others.
TEST(WriteOffRules, TheMemoHasEightLinesWithTheUsedNumbersOnlyWhenKnown)
{
    const QStringList full = TFAB1WriteOffRules::OpeningMemo(QStringLiteral("0103"), QStringLiteral("MZ0101"),
                                                             QStringLiteral("MZ0200"), QStringLiteral("MZ0101"),
                                                             QStringLiteral("MZ0102"));
    EXPECT_EQ(full, (QStringList{QStringLiteral("作废的开始号码: 0103"), QStringLiteral("作废的结束号码: 0103"),
                                 QStringLiteral("作废的票据总数: 1"), QString(), QStringLiteral("领用的开始号码: MZ0101"),
                                 QStringLiteral("领用的结束号码: MZ0200"), QStringLiteral("已经使用的最小号码: MZ0101"),
                                 QStringLiteral("已经使用的最大号码: MZ0102")}));

    const QStringList fresh = TFAB1WriteOffRules::OpeningMemo(QStringLiteral("0101"), QStringLiteral("MZ0101"),
                                                              QStringLiteral("MZ0200"), QString(), QString());
    ASSERT_EQ(fresh.size(), 8);
    EXPECT_TRUE(fresh[6].isEmpty());
    EXPECT_TRUE(fresh[7].isEmpty());

    const QStringList onlyLargest = TFAB1WriteOffRules::OpeningMemo(QStringLiteral("0101"), QStringLiteral("MZ0101"),
                                                                    QStringLiteral("MZ0200"), QString(),
                                                                    QStringLiteral("MZ0150"));
    EXPECT_TRUE(onlyLargest[6].isEmpty()) << "each line keeps its place";
    EXPECT_EQ(onlyLargest[7], QStringLiteral("已经使用的最大号码: MZ0150"));
}

TEST(WriteOffRules, LeavingANumberRenewsTheFirstThreeLinesOnly)
{
    const QStringList memo = TFAB1WriteOffRules::OpeningMemo(QStringLiteral("0103"), QStringLiteral("MZ0101"),
                                                             QStringLiteral("MZ0200"), QString(), QStringLiteral("MZ0102"));
    const QStringList lines = TFAB1WriteOffRules::WithSpan(memo, QStringLiteral("110"), QStringLiteral("0119"));
    EXPECT_EQ(lines[0], QStringLiteral("作废的开始号码: 110")) << "the memo shows the field as left, before padding";
    EXPECT_EQ(lines[1], QStringLiteral("作废的结束号码: 0119"));
    EXPECT_EQ(lines[2], QStringLiteral("作废的票据总数: 10"));
    EXPECT_EQ(lines.mid(3), memo.mid(3));
    EXPECT_EQ(TFAB1WriteOffRules::WithSpan(memo, QStringLiteral("abc"), QStringLiteral("5"))[2],
              QStringLiteral("作废的票据总数: 6"))
        << "bad text counts as 0";
    EXPECT_EQ(TFAB1WriteOffRules::WithSpan({}, QStringLiteral("1"), QStringLiteral("1")).size(), 8);
}

// Both ends of the range are inclusive. The number 101 passes as a single number, while 100 fails
// with the focus put on the start field.
TEST(WriteOffRules, TheFirstNumberOfTheRangeMayBeWrittenOffButNotTheOneBelow)
{
    Asked asked;
    EXPECT_FALSE(Check(Input("101", "101", true), asked).has_value());
    const std::optional<TWriteOffProblem> below = Check(Input("100", "100", true), asked);
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(below->message, QStringLiteral("作废的开始号码必须大于领用的开始号码."));
    EXPECT_EQ(below->focus, TWriteOffField::Start);
    EXPECT_FALSE(Check(Input("200", "200"), asked).has_value()) << "and the last one";
}

// The rows follow the check order: start below, end above, used numbers in the span, missing date,
// date before issue. The call counts show that the used-number lookup runs only after both range
// checks pass, and the issue-date lookup only once a date is present. A single number reports
// end-above on the start field.
TEST(WriteOffRules, ChecksStopAtTheFirstProblemInTheirOrder)
{
    const QDateTime noDate;
    const struct {
        const char* name;
        TWriteOffInput input;
        bool spanUsed;
        QDate issued;
        const char* message;   // null: accepted
        TWriteOffField focus;
        int usedAsked;
        int issueAsked;
    } cases[] = {
        {"start below, end above", Input("1", "999"), true, QDate(2027, 1, 1), "作废的开始号码必须大于领用的开始号码.",
         TWriteOffField::Start, 0, 0},
        {"end above, multiple", Input("150", "201"), true, QDate(2027, 1, 1), "作废的结束号码必须小于领用的结束号码.",
         TWriteOffField::End, 0, 0},
        {"end above, single", Input("201", "201", true), false, QDate(), "作废的结束号码必须小于领用的结束号码.",
         TWriteOffField::Start, 0, 0},
        {"a used number in the span", Input("150", "160"), true, QDate(2027, 1, 1), "作废的号码中包含了已经使用的.",
         TWriteOffField::Start, 1, 0},
        {"no date", Input("150", "160", false, noDate), false, QDate(2027, 1, 1), "报损时间不能为空.",
         TWriteOffField::Date, 1, 0},
        {"before the issue", Input("150", "160"), false, QDate(2026, 12, 14), "报损日期不能小于票据领用日期.",
         TWriteOffField::Date, 1, 1},
        {"on the issue day", Input("150", "160"), false, QDate(2026, 12, 13), nullptr, TWriteOffField::Start, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Asked asked;
        const std::optional<TWriteOffProblem> problem = Check(c.input, asked, c.spanUsed, c.issued);
        // Accepted cases have no problem, so their focus column is not compared.
        if (!c.message) {
            EXPECT_FALSE(problem.has_value());
        } else {
            ASSERT_TRUE(problem.has_value());
            EXPECT_EQ(problem->message, QString::fromUtf8(c.message));
            EXPECT_EQ(problem->focus, c.focus);
        }
        // The lookup counts are checked for every row, refused or accepted.
        EXPECT_EQ(asked.usedNumbers, c.usedAsked);
        EXPECT_EQ(asked.issueDate, c.issueAsked);
    }
}

// Bounds above 32 bits are compared as 64-bit values. 3000000000 sits one below the range start
// and 3000000101 one above its end, so each of those spans is refused.
TEST(WriteOffRules, NumbersBeyond32BitsCompareByValue)
{
    const TWriteOffRange wide{3000000001LL, 3000000100LL};
    const auto check = [&](const char* start, const char* end) {
        return TFAB1WriteOffRules::Validate(Input(start, end), wide, [] { return false; },
                                            [] { return QDate(2026, 1, 1); });
    };
    EXPECT_FALSE(check("3000000001", "3000000100").has_value());
    EXPECT_TRUE(check("3000000000", "3000000001").has_value());
    EXPECT_TRUE(check("3000000100", "3000000101").has_value());
}

} // namespace
