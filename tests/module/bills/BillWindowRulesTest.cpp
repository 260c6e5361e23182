/*
 * Checks the widget-free rules behind the bill window by calling static functions of
 * TFAA1WindowRules and comparing the strings, flags and numbers they return. It covers the default
 * date-and-employee filter, which range actions are enabled for a current number and a remaining
 * count, the two-way nature switch, the confirmation texts, the wheel step and the recount report.
 * No database or window is involved, so each expectation pins one rule on its own.
 */
#include "bills/QVFiacct_FAA1_Rules.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(BillWindowRules, DefaultFilterCoversTheLast30DaysWithTodayAndTheCurrentEmployee)
{
    // Thirty days back from 2026-12-13 is 2026-11-13; both dates go into an inclusive BETWEEN, and
    // the employee id is appended as BCE01.
    EXPECT_EQ(TFAA1WindowRules::DefaultFilter(QDate(2026, 12, 13), 42),
              QStringLiteral(" and FAA12 between '2026-11-13' and '2026-12-13' and BCE01=42"));
    // March 1 minus 30 days crosses a 28-day February: 28 days reach Feb 1, two more reach Jan 30.
    // So the rule counts days, not one calendar month, which would give Feb 1.
    EXPECT_EQ(TFAA1WindowRules::DefaultFilter(QDate(2026, 3, 1), 7),
              QStringLiteral(" and FAA12 between '2026-01-30' and '2026-03-01' and BCE01=7"));
}

// One row of the action table: a current number and a remaining count, with the enable states
// expected for them; write-off and recover share one expectation.
struct ActionCase {
    const char* name;
    QString current;
    qint64 remaining;
    bool canDelete;
    bool canWriteOffAndRecover;
};

TEST(BillWindowRules, RangeActionsFollowTheCurrentNumberAndWhatIsLeft)
{
    // Delete follows only whether a current number is set: the last case has nothing left and can
    // still be deleted. Write-off and recover need a remaining count above zero.
    const QList<ActionCase> cases = {
        {"untouched", QString(), 100, true, true},
        {"in use", QStringLiteral("MZ0003"), 97, false, true},
        {"used up", QStringLiteral("MZ0100"), 0, false, false},
        {"nothing used, nothing left", QString(), 0, true, false},
    };
    for (const ActionCase& c : cases) {
        // Tags any failure inside the loop with the case name, so a broken row can be told apart
        // from the others.
        SCOPED_TRACE(c.name);
        const TRangeActions actions = TFAA1WindowRules::ActionsFor(c.current, c.remaining);
        EXPECT_EQ(actions.deleteEnabled, c.canDelete);
        EXPECT_EQ(actions.writeOffEnabled, c.canWriteOffAndRecover);
        EXPECT_EQ(actions.recoverEnabled, c.canWriteOffAndRecover);
    }
    // Zero recoverable bills gives a refusal text; one bill gives no value, which callers read as
    // going ahead.
    EXPECT_EQ(TFAA1WindowRules::RecoverRefusal(0), QStringLiteral("当前选择领用批次没有可回收的票据。"));
    EXPECT_FALSE(TFAA1WindowRules::RecoverRefusal(1).has_value());
}

TEST(BillWindowRules, SwitchingTheNatureTwiceAsksTheOppositeQuestion)
{
    // Nature 0 toggles to 1 and back. The question names the current nature first and the new one
    // second, so the second call's text is the first one mirrored.
    const std::optional<TNatureSwitch> first = TFAA1WindowRules::NatureSwitch(0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->question, QStringLiteral("当前领用记录性质为[普通]，要调整为[收据]吗？"));
    EXPECT_EQ(first->newNature, 1);
    EXPECT_EQ(first->newNatureText, QStringLiteral("收据"));

    const std::optional<TNatureSwitch> second = TFAA1WindowRules::NatureSwitch(first->newNature);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->question, QStringLiteral("当前领用记录性质为[收据]，要调整为[普通]吗？"));
    EXPECT_EQ(second->newNature, 0);
    EXPECT_EQ(second->newNatureText, QStringLiteral("普通"));

    // Only 0 and 1 have a switch; any other stored nature, negative included, yields no question.
    EXPECT_FALSE(TFAA1WindowRules::NatureSwitch(2).has_value());
    EXPECT_FALSE(TFAA1WindowRules::NatureSwitch(-1).has_value());
}

TEST(BillWindowRules, QuestionsAndWheel)
{
    EXPECT_EQ(TFAA1WindowRules::DeleteQuestion(QStringLiteral("MZ0001"), QStringLiteral("MZ0100")),
              QStringLiteral("你确定删除范围在[MZ0001～MZ0100]的领用票据吗？"));
    EXPECT_EQ(TFAA1WindowRules::ReconcileQuestion(), QStringLiteral("确认校对当前批次票据剩余数量？"));
    // One notch up (+120) moves one row back and one notch down moves one row forward; a zero
    // delta is treated like a move forward.
    EXPECT_EQ(TFAA1WindowRules::WheelRowStep(120), -1);
    EXPECT_EQ(TFAA1WindowRules::WheelRowStep(-120), 1);
    EXPECT_EQ(TFAA1WindowRules::WheelRowStep(0), 1);
}

TEST(BillWindowRules, TheRecountReportsWhatItChanged)
{
    // Both changes get their own line, and an empty current number is reported with a placeholder
    // word rather than an empty bracket.
    EXPECT_EQ(TFAA1WindowRules::ReconcileReport(100, 98, QString(), QStringLiteral("GH0002")),
              QStringLiteral("剩余数量由[100]校对为[98].\n当前号码由[无]改为[GH0002]."));
    // With equal counts the report is a single no-change sentence; the current numbers are equal
    // here as well.
    EXPECT_EQ(TFAA1WindowRules::ReconcileReport(100, 100, QStringLiteral("GH0002"), QStringLiteral("GH0002")),
              QStringLiteral("剩余数量[100]无误，没有改变."));
    // The count may rise (0 to 3) and the current number move back; the report only shows old and
    // new values and does not judge the direction.
    EXPECT_EQ(TFAA1WindowRules::ReconcileReport(0, 3, QStringLiteral("GH0010"), QStringLiteral("GH0007")),
              QStringLiteral("剩余数量由[0]校对为[3].\n当前号码由[GH0010]改为[GH0007]."));
}

} // namespace
