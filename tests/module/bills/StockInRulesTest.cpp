// The stock-in window's filter, its filter dialog, the record editor's
// checks and the recovery dialog's proposal and checks, without widgets.
#include "bills/QVFiaccct_Recover_BillRules.h"
#include "bills/UQVFiacct_FAH1_Rules.h"
#include "bills/UQVRate_FAH1_EditRules.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(StockInRules, TheDefaultSpanIsTheLastMonthUpToTomorrowAtMidnight)
{
    // From 2026-12-13 the span starts one month earlier at midnight and ends at the next day's
    // midnight, so the whole current day is inside, and the person id adds a BCE01A clause.
    const TStockInFilter filter = TFAH1Rules::DefaultFilter(QDate(2026, 12, 13), 42, QStringLiteral("票据员"));
    EXPECT_EQ(TFAH1Rules::FilterText(filter),
              QStringLiteral(" and FAH15 >= '2026-11-13 00:00:00' and FAH15 <= '2026-12-14 00:00:00' and BCE01A = 42"));
    EXPECT_EQ(filter.personName, QStringLiteral("票据员"));
    EXPECT_EQ(TFAH1Rules::FilterText(TFAH1Rules::DefaultFilter(QDate(2026, 3, 31), 7, QString())),
              QStringLiteral(" and FAH15 >= '2026-02-28 00:00:00' and FAH15 <= '2026-04-01 00:00:00' and BCE01A = 7"))
        << "a month back from the 31st is the last day of the shorter month";
}

TEST(StockInRules, ConfirmingTheDialogUnchangedKeepsTheSpan)
{
    const TStockInFilter start = TFAH1Rules::DefaultFilter(QDate(2026, 12, 13), 42, QStringLiteral("票据员"));
    // FindStateOf shows the stored end, 12-14 at midnight, as 12-13; FilterOf adds that day back,
    // so a round trip keeps begin and end equal.
    const TStockInFindState shown = TFAH1Rules::FindStateOf(start);
    EXPECT_EQ(shown.begin, QDate(2026, 11, 13));
    EXPECT_EQ(shown.end, QDate(2026, 12, 13)) << "the dialog shows the last day included";
    EXPECT_EQ(shown.personId, 42);
    EXPECT_EQ(shown.personText, QStringLiteral("票据员"));

    const TStockInFilter again = TFAH1Rules::FilterOf(shown);
    EXPECT_EQ(again.begin, start.begin);
    EXPECT_EQ(again.end, start.end);
    EXPECT_EQ(TFAH1Rules::FilterText(again),
              QStringLiteral(" and FAH15 >= '2026-11-13' and FAH15 <= '2026-12-14' and BCE01A = 42"))
        << "after the dialog the bounds are written as dates";
    EXPECT_EQ(TFAH1Rules::FindStateOf(again).end, shown.end);
}

TEST(StockInRules, AnEmptyPersonListsEverybody)
{
    // The state carries id 42 but no person text; FilterOf goes by the text, clears the id and
    // name, and leaves out the BCE01A clause.
    TStockInFindState state{QDate(2026, 1, 1), QDate(2026, 1, 31), 42, QString()};
    TStockInFilter filter = TFAH1Rules::FilterOf(state);
    EXPECT_EQ(filter.personId, 0);
    EXPECT_TRUE(filter.personName.isEmpty());
    EXPECT_EQ(TFAH1Rules::FilterText(filter), QStringLiteral(" and FAH15 >= '2026-01-01' and FAH15 <= '2026-02-01'"));

    // Once text is present the id is taken as given.
    state.personText = QStringLiteral("收费员乙");
    state.personId = 9;
    filter = TFAH1Rules::FilterOf(state);
    EXPECT_TRUE(TFAH1Rules::FilterText(filter).endsWith(QStringLiteral(" and BCE01A = 9")));
}

TEST(StockInRules, TheDialogNeedsBothDatesAndItsDefaultIsTheLastMonth)
{
    // The dialog defaults to the same month back, with today shown as the last day.
    const TStockInFindState defaults = TFAH1Rules::FindDefaults(QDate(2026, 12, 13), 5, QStringLiteral("票据员"));
    EXPECT_EQ(defaults.begin, QDate(2026, 11, 13));
    EXPECT_EQ(defaults.end, QDate(2026, 12, 13));
    EXPECT_EQ(defaults.personId, 5);
    EXPECT_FALSE(TFAH1Rules::ValidateFind(defaults).has_value());

    // With both dates empty the begin date is checked first, so only its message appears.
    TStockInFindState noBegin = defaults;
    noBegin.begin = QDate();
    noBegin.end = QDate();
    const auto first = TFAH1Rules::ValidateFind(noBegin);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->message, QStringLiteral("开始时间不能为空."));
    EXPECT_EQ(first->focus, TStockInFindField::BeginDate);

    // With only the end empty the end date check is reached and focuses the end control.
    TStockInFindState noEnd = defaults;
    noEnd.end = QDate();
    const auto second = TFAH1Rules::ValidateFind(noEnd);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->message, QStringLiteral("结束时间不能为空."));
    EXPECT_EQ(second->focus, TStockInFindField::EndDate);
}

TEST(StockInRules, DeleteQuestionAndFailureNameTheRecordAndTheServersText)
{
    // The question wraps the record name in brackets; the failure appends the server's text after
    // a fixed prefix.
    EXPECT_EQ(TFAH1Rules::DeleteQuestion(QStringLiteral("GH第一批")), QStringLiteral("确定要删除入库记录[GH第一批]吗？"));
    EXPECT_EQ(TFAH1Rules::DeleteFailure(QStringLiteral("不能删除")), QStringLiteral("操作失败.不能删除"));
}

TEST(StockInEditorRules, ChecksRunInTheirFixedOrder)
{
    // A filled record passes; the table lists the fields in check order, each with the focus and
    // message it must produce.
    const TStockInInput complete{QStringLiteral("1"), QStringLiteral("第一批"), QStringLiteral("GH"),
                                 QStringLiteral("1"), QStringLiteral("1000")};
    EXPECT_FALSE(TFAH1EditRules::Validate(complete).has_value());
    const struct {
        QString TStockInInput::*field;
        TStockInField focus;
        const char* message;
    } order[] = {
        {&TStockInInput::kind, TStockInField::Kind, "票据种类不能为空."},
        {&TStockInInput::name, TStockInField::Name, "名称不能为空."},
        {&TStockInInput::prefix, TStockInField::Prefix, "前缀不能为空."},
        {&TStockInInput::start, TStockInField::Start, "起始值不能为空."},
        {&TStockInInput::end, TStockInField::End, "结束值不能为空."},
    };
    // Emptying the fields from the last to the first: each time the
    // earliest empty one is named.
    TStockInInput input = complete;
    for (int i = 4; i >= 0; --i) {
        // Two spaces count as empty, so the text is trimmed before each check.
        input.*order[i].field = QStringLiteral("  ");
        const std::optional<TStockInProblem> problem = TFAH1EditRules::Validate(input);
        ASSERT_TRUE(problem.has_value()) << i;
        EXPECT_EQ(problem->focus, order[i].focus);
        EXPECT_EQ(problem->message, QString::fromUtf8(order[i].message));
    }
}

TEST(StockInEditorRules, TheSaveBatchCarriesOnlyTheRecordIdAsNumber)
{
    // The batch declares an output variable, seeds it with the record id, runs the update with the
    // :Xml parameter and selects the id back, so zero and negative ids appear as plain numbers.
    EXPECT_EQ(TFAH1EditRules::SaveBatch(0), QStringLiteral("Declare @FAH01 int \nSET @FAH01 = 0\n"
                                                           "Exec QVFiacct_FAH1_Update :Xml , @FAH01 out \n"
                                                           "SELECT @FAH01 FAH01 "));
    EXPECT_TRUE(TFAH1EditRules::SaveBatch(-1).contains(QStringLiteral("SET @FAH01 = -1\n")));
}

TEST(RecoveryRules, ProposesFromTheCurrentNumberOrTheRangesFirst)
{
    // An empty current number falls back to the range's first number; a non-empty one is proposed
    // as is.
    EXPECT_EQ(TRecoverBillRules::ProposedStart(QString(), QStringLiteral("GH0001")), QStringLiteral("GH0001"));
    EXPECT_EQ(TRecoverBillRules::ProposedStart(QStringLiteral("GH0042"), QStringLiteral("GH0001")),
              QStringLiteral("GH0042"));
}

TEST(RecoveryRules, BothNumbersAreNeededStartFirst)
{
    EXPECT_FALSE(TRecoverBillRules::Validate(QStringLiteral("GH0001"), QStringLiteral("GH0100")).has_value());
    // With both empty only the start is reported; a whitespace-only end counts as empty too.
    const auto noStart = TRecoverBillRules::Validate(QString(), QString());
    ASSERT_TRUE(noStart.has_value());
    EXPECT_EQ(noStart->focus, TRecoverField::Start);
    EXPECT_EQ(noStart->message, QStringLiteral("请选择回收票据起始号段。"));
    const auto noEnd = TRecoverBillRules::Validate(QStringLiteral("GH0001"), QStringLiteral(" "));
    ASSERT_TRUE(noEnd.has_value());
    EXPECT_EQ(noEnd->focus, TRecoverField::End);
    EXPECT_EQ(noEnd->message, QStringLiteral("请选择回收结束票据号段。"));
}

} // namespace
