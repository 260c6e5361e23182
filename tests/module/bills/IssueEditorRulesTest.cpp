/*
 * Checks the bill-issue editor's rules in TFAA1EditRules without any widgets. It covers Validate's
 * ordered checks and the control each failure focuses, and LeaveEnd's zero padding and its refusal
 * of an end below the start. It also covers the range count and memo lines built from prefix and
 * numbers, use styles, the prefix and start-length limits, each kind's default apply places, and
 * the fields of an appended row. The table tests copy Complete() and change one or two fields, so
 * each row reaches exactly the check it names; SCOPED_TRACE labels the failing row.
 */
#include "bills/QVFiacct_FAA1_EditRules.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

// Returns an input that passes every check, as the "complete" row expects no problem; its numbers
// 0001 and 0100 have equal width and give a count of 100, far under the limit.
TIssueInput Complete()
{
    return {QStringLiteral("门诊发票"), QStringLiteral("MZ"), QStringLiteral("王芳"), QStringLiteral("0001"),
            QStringLiteral("0100"), QStringLiteral("01000")};
}

struct ValidationCase {
    const char* name;
    TIssueInput input;
    // Empty when Validate must return no problem; otherwise the control the problem must focus,
    // with message holding the expected text.
    std::optional<TIssueField> focus;
    QString message;
};

TEST(IssueEditorRules, ChecksRunInTheirFixedOrderAndNameTheControlToFocus)
{
    // Builds a row from Complete() with only the given change applied, so every other check passes
    // and the row fails on the changed field alone.
    const auto with = [](auto change) {
        TIssueInput input = Complete();
        change(input);
        return input;
    };
    // The rows show kind checked before everything, prefix before receiver, and apply places
    // before the bill-count limit; whitespace-only text counts as missing, and a missing start or
    // end both focus Start.
    const QList<ValidationCase> cases = {
        {"complete", Complete(), std::nullopt, {}},
        {"no kind, nothing else either", {QString(), QString(), QString(), QString(), QString(), QStringLiteral("00000")},
         TIssueField::Kind, QStringLiteral("请选择票据种类.")},
        {"blank prefix before missing receiver",
         with([](TIssueInput& i) { i.prefix = QStringLiteral("  "); i.receiverText.clear(); }), TIssueField::Prefix,
         QStringLiteral("请输入票据前缀.")},
        {"no receiver", with([](TIssueInput& i) { i.receiverText.clear(); }), TIssueField::Receiver,
         QStringLiteral("请选择领票人.")},
        {"no end", with([](TIssueInput& i) { i.end.clear(); }), TIssueField::Start, QStringLiteral("票据范围输入不完整.")},
        {"no start", with([](TIssueInput& i) { i.start = QStringLiteral(" "); }), TIssueField::Start,
         QStringLiteral("票据范围输入不完整.")},
        {"widths differ", with([](TIssueInput& i) { i.end = QStringLiteral("100"); }), TIssueField::Start,
         QStringLiteral("起始号码长度要与终止号码长度一致.")},
        {"21 characters", with([](TIssueInput& i) {
             // A 10-character prefix plus an 11-digit start makes 21 characters, one over the 20
             // limit, reported on Start.
             i.prefix = QStringLiteral("ABCDEFGHIJ");
             i.start = QStringLiteral("00000000001");
             i.end = QStringLiteral("00000000009");
         }),
         TIssueField::Start, QStringLiteral("票据长度不能超过20位.")},
        {"20 characters pass", with([](TIssueInput& i) {
             // 10 + 10 = 20 characters, exactly at the limit, so no problem is expected.
             i.prefix = QStringLiteral("ABCDEFGHIJ");
             i.start = QStringLiteral("0000000001");
             i.end = QStringLiteral("0000000009");
         }),
         std::nullopt, {}},
        {"ten digits: more bills than one range may hold", with([](TIssueInput& i) {
             // 1 to 9999999999 inclusive is 9999999999 bills, above 2147483647, so End is focused.
             i.start = QStringLiteral("0000000001");
             i.end = QStringLiteral("9999999999");
         }),
         TIssueField::End, QStringLiteral("一次领用的票据不能超过2147483647张")},
        {"2147483647 bills pass", with([](TIssueInput& i) {
             // 1 to 2147483647 inclusive counts exactly 2147483647, the largest count accepted.
             i.start = QStringLiteral("0000000001");
             i.end = QStringLiteral("2147483647");
         }),
         std::nullopt, {}},
        {"the limit comes after the apply places", with([](TIssueInput& i) {
             // Same range as the 2147483648-bill row, which is over the limit, but with no apply
             // place set the apply-places message is the one returned.
             i.start = QStringLiteral("0000000000");
             i.end = QStringLiteral("2147483647");
             i.applyPlaces = QStringLiteral("00000");
         }),
         TIssueField::ApplyPlaces, QStringLiteral("应用场合不能为空.")},
        {"2147483648 bills", with([](TIssueInput& i) {
             // 0 to 2147483647 inclusive is 2147483648 bills, one over the limit.
             i.start = QStringLiteral("0000000000");
             i.end = QStringLiteral("2147483647");
         }),
         TIssueField::End, QStringLiteral("一次领用的票据不能超过2147483647张")},
        {"no apply place though all else is filled", with([](TIssueInput& i) { i.applyPlaces = QStringLiteral("00000"); }),
         TIssueField::ApplyPlaces, QStringLiteral("应用场合不能为空.")},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TIssueProblem> problem = TFAA1EditRules::Validate(c.input);
        // Asserting presence first ends the row before *c.focus is read when no problem was
        // expected.
        ASSERT_EQ(problem.has_value(), c.focus.has_value());
        if (problem) {
            EXPECT_EQ(problem->focus, *c.focus);
            EXPECT_EQ(problem->message, c.message);
        }
    }
}

// paddedStart and paddedEnd are the texts LeaveEnd must hand back; in refused rows they equal the
// inputs unchanged.
struct EndCase {
    const char* name;
    QString start;
    QString end;
    QString paddedStart;
    QString paddedEnd;
    bool refused;
};

TEST(IssueEditorRules, LeavingTheEndPadsTheShorterNumberOrRefusesAnEndBelowTheStart)
{
    // The shorter number gets leading zeros up to the other's width, but the rows show at most
    // nine: 1 against a 14-digit end becomes 0000000001. Numbers past 32 bits compare correctly,
    // and an empty end reads as 0, so any positive start refuses it.
    const QList<EndCase> cases = {
        {"1 and 100", QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("001"), QStringLiteral("100"), false},
        {"end shorter", QStringLiteral("0005"), QStringLiteral("7"), QStringLiteral("0005"), QStringLiteral("0007"), false},
        {"same width", QStringLiteral("0001"), QStringLiteral("0009"), QStringLiteral("0001"), QStringLiteral("0009"), false},
        {"nine zeros at most", QStringLiteral("1"), QStringLiteral("10000000000000"), QStringLiteral("0000000001"),
         QStringLiteral("10000000000000"), false},
        {"end below start", QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("1"), true},
        {"beyond 32 bits", QStringLiteral("99999999999"), QStringLiteral("100000000000"), QStringLiteral("099999999999"),
         QStringLiteral("100000000000"), false},
        {"beyond 32 bits, end below", QStringLiteral("100000000000"), QStringLiteral("99999999999"),
         QStringLiteral("100000000000"), QStringLiteral("99999999999"), true},
        {"empty end reads as 0", QStringLiteral("5"), QString(), QStringLiteral("5"), QString(), true},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TEndLeft left = TFAA1EditRules::LeaveEnd(c.start, c.end);
        EXPECT_EQ(left.problem.has_value(), c.refused);
        if (left.problem) {
            // Every refusal carries the same message and sends focus back to Start.
            EXPECT_EQ(left.problem->message, QStringLiteral("开始号码不能大于终止号码！"));
            EXPECT_EQ(left.problem->focus, TIssueField::Start);
        }
        EXPECT_EQ(left.start, c.paddedStart);
        EXPECT_EQ(left.end, c.paddedEnd);
    }
}

TEST(IssueEditorRules, CountsAndDetailLines)
{
    // The count is inclusive: 100 - 1 + 1 = 100 for 001 to 100.
    EXPECT_EQ(TFAA1EditRules::Count(QStringLiteral("001"), QStringLiteral("100")), 100);
    EXPECT_EQ(TFAA1EditRules::Count(QStringLiteral("1"), QStringLiteral("10000000")), 10000000);
    // Counts past the 32-bit range come back whole as 64-bit values.
    EXPECT_EQ(TFAA1EditRules::Count(QStringLiteral("1"), QStringLiteral("9999999999")), 9999999999LL);
    // A 20-digit end does not fit a signed 64-bit value; this row pins the returned result as -9.
    EXPECT_EQ(TFAA1EditRules::Count(QStringLiteral("10"), QStringLiteral("99999999999999999999")), -9);

    EXPECT_EQ(TFAA1EditRules::StartLine(QStringLiteral("MZ"), QStringLiteral("001")), QStringLiteral("开始号码：MZ001"));
    EXPECT_EQ(TFAA1EditRules::EndLine(QStringLiteral("MZ"), QStringLiteral("100")), QStringLiteral("结束号码：MZ100"));
    // The count line carries Count's value; a blank end leaves the number out.
    EXPECT_EQ(TFAA1EditRules::CountLine(QStringLiteral("001"), QStringLiteral("100")), QStringLiteral("票据总数：100"));
    EXPECT_EQ(TFAA1EditRules::CountLine(QStringLiteral("001"), QStringLiteral(" ")), QStringLiteral("票据总数："));

    // Splits on ';' and drops the empty pieces, both the one between the doubled separators and
    // the trailing one.
    EXPECT_EQ(TFAA1EditRules::DetailLines(QStringLiteral("开始号码：MZ001;;结束号码：MZ100;")),
              (QStringList{QStringLiteral("开始号码：MZ001"), QStringLiteral("结束号码：MZ100")}));
    // With no used numbers there are no lines; otherwise a blank line comes first, then the
    // smallest and the largest used number.
    EXPECT_TRUE(TFAA1EditRules::UsedNumberLines(QString(), QString()).isEmpty());
    EXPECT_EQ(TFAA1EditRules::UsedNumberLines(QStringLiteral("MZ003"), QStringLiteral("MZ009")),
              (QStringList{QString(), QStringLiteral("已经使用的最小号码: MZ003"), QStringLiteral("已经使用的最大号码: MZ009")}));
    // Strips the prefix from a stored full number, leaving its digits with their leading zeros.
    EXPECT_EQ(TFAA1EditRules::StoredDigits(QStringLiteral("MZ000123"), QStringLiteral("MZ"), 8), QStringLiteral("000123"));
}

TEST(IssueEditorRules, MemoLinesFollowPrefixAndNumbers)
{
    // After a prefix change the start and end lines are rebuilt and the count line is left without
    // a number.
    EXPECT_EQ(TFAA1EditRules::PrefixChangedLines(QStringLiteral("MZ"), QStringLiteral("001"), QStringLiteral("100")),
              (QStringList{QStringLiteral("开始号码：MZ001"), QStringLiteral("结束号码：MZ100"), QStringLiteral("票据总数：")}));
    const QStringList memo = {QStringLiteral("开始号码：MZ"), QStringLiteral("结束号码：MZ"), QStringLiteral("票据总数：5"),
                              QString(), QStringLiteral("已经使用的最小号码: MZ003")};
    // With an empty end only the start line is rewritten; the rest of the memo, including the
    // blank line and the used-number line, stays as given.
    EXPECT_EQ(TFAA1EditRules::NumbersChangedLines(memo, QStringLiteral("MZ"), QStringLiteral("001"), QString()),
              (QStringList{QStringLiteral("开始号码：MZ001"), QStringLiteral("结束号码：MZ"), QStringLiteral("票据总数：5"),
                           QString(), QStringLiteral("已经使用的最小号码: MZ003")}));
    // From an empty memo with both numbers all three lines are built, with the count 100 filled
    // in.
    EXPECT_EQ(TFAA1EditRules::NumbersChangedLines({}, QStringLiteral("MZ"), QStringLiteral("001"), QStringLiteral("100")),
              (QStringList{QStringLiteral("开始号码：MZ001"), QStringLiteral("结束号码：MZ100"), QStringLiteral("票据总数：100")}));
}

TEST(IssueEditorRules, SharedBillsOffOffersOnlyPersonalUse)
{
    // With shared bills off only the personal style, value 0, is offered; with them on a second,
    // shared style with value 1 follows it.
    const QList<TUseStyle> personal = TFAA1EditRules::UseStyles(false);
    ASSERT_EQ(personal.size(), 1);
    EXPECT_EQ(personal[0].value, 0);
    EXPECT_EQ(personal[0].text, QStringLiteral("个人"));
    const QList<TUseStyle> both = TFAA1EditRules::UseStyles(true);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[1].value, 1);
    EXPECT_EQ(both[1].text, QStringLiteral("共用"));
    // Typed prefixes are upper-cased while their digits stay as typed.
    EXPECT_EQ(TFAA1EditRules::TypedPrefix(QStringLiteral("mz1a")), QStringLiteral("MZ1A"));
}

TEST(IssueEditorRules, PrefixLimitsTheStartAndKindsGiveTheirDefaultPlaces)
{
    // The start may use whatever the 20-character total leaves after the prefix: 20 - 10 = 10, or
    // all 20 with no prefix.
    EXPECT_EQ(TFAA1EditRules::StartMaxLength(QStringLiteral("ABCDEFGHIJ")), 10);
    EXPECT_EQ(TFAA1EditRules::StartMaxLength(QString()), 20);
    // Kinds 1 to 5 each set a single place, at position kind - 1; kind 0, kind 6 and the
    // out-of-range -1 set none.
    const QStringList places = {QStringLiteral("00000"), QStringLiteral("10000"), QStringLiteral("01000"),
                                QStringLiteral("00100"), QStringLiteral("00010"), QStringLiteral("00001"),
                                QStringLiteral("00000")};
    for (int kind = 0; kind <= 6; ++kind)
        EXPECT_EQ(TFAA1EditRules::DefaultApplyPlaces(kind), places[kind]) << "kind " << kind;
    EXPECT_EQ(TFAA1EditRules::DefaultApplyPlaces(-1), QStringLiteral("00000"));
    // 999999 is the largest count that needs no question.
    EXPECT_FALSE(TFAA1EditRules::AsksLargeRange(999999));
    EXPECT_TRUE(TFAA1EditRules::AsksLargeRange(1000000)) << "the question comes when the count reaches the threshold";
    // The next batch is one past the given number, returned as text.
    EXPECT_EQ(TFAA1EditRules::NextBatch(4), QStringLiteral("5"));
    EXPECT_TRUE(TFAA1EditRules::IsDigitKey(u'7'));
    EXPECT_FALSE(TFAA1EditRules::IsDigitKey(u'a'));
    // Only digits pass; a minus sign is refused just like a letter.
    EXPECT_FALSE(TFAA1EditRules::IsDigitKey(u'-'));
}

TEST(IssueEditorRules, AppendFieldsAreDerivedFromTheTrimmedTexts)
{
    // The memo lines carry stray spaces and two lines beyond the three detail lines.
    const QStringList memo = {QStringLiteral(" 开始号码：MZ0001 "), QStringLiteral("结束号码：MZ0100"),
                              QStringLiteral("票据总数：100 "), QString(), QStringLiteral("extra")};
    const TIssueRowFields row = TFAA1EditRules::AppendFields(12, QStringLiteral(" 王芳 "), QStringLiteral(" MZ "),
                                                             QStringLiteral(" 0001"), QStringLiteral("0100 "), memo);
    // Each text is trimmed first: FAA06 and FAA07 join the prefix with a number, FAA08 is the
    // start's value 1, FAA09 keeps the end's leading zeros, FAA10 equals the length of MZ0001, and
    // FAA17 is the inclusive count 100.
    EXPECT_EQ(row.BCE01, 12);
    EXPECT_EQ(row.BCE03A, QStringLiteral("王芳"));
    EXPECT_EQ(row.FAA05, QStringLiteral("MZ"));
    EXPECT_EQ(row.FAA06, QStringLiteral("MZ0001"));
    EXPECT_EQ(row.FAA07, QStringLiteral("MZ0100"));
    EXPECT_EQ(row.FAA08, 1);
    EXPECT_EQ(row.FAA09, QStringLiteral("0100"));
    EXPECT_EQ(row.FAA10, 6);
    EXPECT_EQ(row.FAA17, 100);
    // Only the three leading memo lines, trimmed, are joined with ';'; the blank line and the
    // fifth line are left out.
    EXPECT_EQ(row.FAA23, QStringLiteral("开始号码：MZ0001;结束号码：MZ0100;票据总数：100"));
}

} // namespace
