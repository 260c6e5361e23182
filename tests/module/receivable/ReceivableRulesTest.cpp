// What the receivables window and its dialogs decide, without widgets.
#include "receivable/QVRate_VCI_Rules.h"

#include <gtest/gtest.h>

namespace {

TEST(ReceivableFilter, TheDefaultIsTodayAndTheSignedInEmployee)
{
    // The start is one millisecond past midnight and the end the last millisecond of the day.
    const TCollectionFilter filter = TVCIRules::DefaultFilter(QDate(2026, 12, 13), QStringLiteral("孙收"));
    EXPECT_EQ(filter.operatorName, QStringLiteral("孙收"));
    EXPECT_EQ(filter.start, QDateTime(QDate(2026, 12, 13), QTime(0, 0, 0, 1)));
    EXPECT_EQ(filter.end, QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59, 999)));
}

TEST(ReceivableFilter, LinesAreReadByTheirFirstNameAndWrittenInPlace)
{
    // Only the first line with a name counts: BCE03 reads 甲 although 乙 follows, and a name with no
    // line reads as a null QString.
    QStringList lines = {QStringLiteral("BCE03=甲"), QStringLiteral("BDate=2026-12-01 00:00:00"), QStringLiteral("BCE03=乙")};
    EXPECT_EQ(TVCIRules::FilterValue(lines, QStringLiteral("BCE03")), QStringLiteral("甲"));
    EXPECT_EQ(TVCIRules::FilterValue(lines, QStringLiteral("EDate")), QString());
    // SetFilterValue rewrites the first matching line in place, even to an empty value, and
    // appends a line for a name not yet present, as the expected list shows.
    TVCIRules::SetFilterValue(lines, QStringLiteral("BCE03"), QString());
    TVCIRules::SetFilterValue(lines, QStringLiteral("EDate"), QStringLiteral("2026-12-02 23:59:59"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("BCE03="), QStringLiteral("BDate=2026-12-01 00:00:00"), QStringLiteral("BCE03=乙"),
                                  QStringLiteral("EDate=2026-12-02 23:59:59")}));

    QStringList written;
    // Into an empty list WriteFilter appends three lines in the order BCE03, BDate, EDate, with
    // times written to the second.
    TVCIRules::WriteFilter(written, TVCIRules::DefaultFilter(QDate(2026, 12, 13), QStringLiteral("孙收")));
    EXPECT_EQ(written, (QStringList{QStringLiteral("BCE03=孙收"), QStringLiteral("BDate=2026-12-13 00:00:00"),
                                    QStringLiteral("EDate=2026-12-13 23:59:59")}));
    // Read back, the times have lost their milliseconds: 00:00:00.001 returns as 00:00:00 and
    // 23:59:59.999 as 23:59:59.
    const TCollectionFilter read = TVCIRules::ReadFilter(written);
    EXPECT_EQ(read.operatorName, QStringLiteral("孙收"));
    EXPECT_EQ(read.start, QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    EXPECT_EQ(read.end, QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59)));
    // A date that does not parse leaves the start invalid rather than failing the read.
    EXPECT_FALSE(TVCIRules::ReadFilter({QStringLiteral("BDate=昨天")}).start.isValid());
}

TEST(ReceivableFilter, TheConditionCoversWholeSecondsAndQuotesTheOperator)
{
    TCollectionFilter filter{QStringLiteral("O'Neil"), QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0, 1)),
                             QDateTime(QDate(2026, 12, 13), QTime(17, 30, 15, 999))};
    // The start is cut to its whole second and the end carried to that second's last millisecond:
    // 08:00:00.001 becomes .000 and 17:30:15.999 stays, so any moment of either end second is
    // caught. The quote in O'Neil is doubled.
    EXPECT_EQ(TVCIRules::CollectionsCondition(filter),
              QStringLiteral(" where VCI10 between '2026-12-13 08:00:00.000' and '2026-12-13 17:30:15.999' and BCE03A = 'O''Neil' "));
    // An operator of only spaces drops the operator clause, leaving just the time range.
    filter.operatorName = QStringLiteral("  ");
    EXPECT_EQ(TVCIRules::CollectionsCondition(filter),
              QStringLiteral(" where VCI10 between '2026-12-13 08:00:00.000' and '2026-12-13 17:30:15.999' "));
}

TEST(ReceivableWindow, OnlyAnUnauditedCollectionMayBeCancelled)
{
    // Empty or blank text means no refusal; any other text, such as a name, gives the refusal
    // message.
    EXPECT_FALSE(TVCIRules::CancelRefusal(QString()));
    EXPECT_FALSE(TVCIRules::CancelRefusal(QStringLiteral(" ")));
    EXPECT_EQ(TVCIRules::CancelRefusal(QStringLiteral("钱审")).value_or(QString()), QStringLiteral("已审核记录不允许取消."));
}

TEST(ReceivableFilterDialog, BothDatesAreNeededTheStartFirst)
{
    // The start is checked first: a blank start is refused even when the end is empty too; only
    // with both filled is there no refusal.
    EXPECT_EQ(TVCIRules::FindRefusal(QStringLiteral(" "), QString()).value_or(QString()), QStringLiteral("开始日期不能为空."));
    EXPECT_EQ(TVCIRules::FindRefusal(QStringLiteral("2026-12-13 00:00:00"), QString()).value_or(QString()),
              QStringLiteral("结束日期不能为空."));
    EXPECT_FALSE(TVCIRules::FindRefusal(QStringLiteral("2026-12-13 00:00:00"), QStringLiteral("2026-12-13 23:59:59")));
}

TEST(ReceivableSettings, StoredTextsAreReadAsTheEditorReadsThem)
{
    // Empty or non-numeric text reads as mode 1; digits read as their value.
    EXPECT_EQ(TVCIParamRules::PrintModeOf(QString()), 1);
    EXPECT_EQ(TVCIParamRules::PrintModeOf(QStringLiteral("x")), 1);
    EXPECT_EQ(TVCIParamRules::PrintModeOf(QStringLiteral("2")), 2);
    EXPECT_EQ(TVCIParamRules::PrintModeOf(QStringLiteral("0")), 0);
    // A flag is set only by text reading 1, leading spaces allowed; "2" does not set it.
    EXPECT_FALSE(TVCIParamRules::FlagOf(QString()));
    EXPECT_FALSE(TVCIParamRules::FlagOf(QStringLiteral("2")));
    EXPECT_TRUE(TVCIParamRules::FlagOf(QStringLiteral(" 1")));
}

TEST(ReceivableSettings, TheFiveAreSavedInOrderUnderTheirStoredNames)
{
    // Only two fields are set; the other three keep their defaults and are saved as 0.
    TReceivableSettings settings;
    settings.printMode = 2;
    settings.payerIsDebtor = true;
    // Values yields one entry per setting, numbered 1 to 5, each with its stored name and value as
    // text: printMode 2 gives "2" at number 1 and payerIsDebtor gives "1" at number 4.
    const QList<TReceivableParameterValue> values = TVCIParamRules::Values(settings);
    ASSERT_EQ(values.size(), 5);
    QStringList saved;
    for (const TReceivableParameterValue& value : values)
        saved << QStringLiteral("%1 %2=%3").arg(value.parameter.number).arg(value.parameter.name, value.value);
    EXPECT_EQ(saved, (QStringList{QStringLiteral("1 收款后打印=2"), QStringLiteral("2 还款金额允许大于应收金额=0"),
                                  QStringLiteral("3 病人为团检单位时，还款人默认为团检单位=0"), QStringLiteral("4 付款人默认为待还款人=1"),
                                  QStringLiteral("5 付款金额默认为选中金额=0")}));
    EXPECT_EQ(values[0].parameter.description, QStringLiteral("0=自动打印，1=不打印，2=选择打印"));
    // Setting 4's caption differs from its stored name, so the two must not be taken for one
    // another.
    EXPECT_EQ(values[3].parameter.caption, QStringLiteral("付款人默认为还款人")) << "the box reads otherwise than the stored name";
}

// Lines as "due/paid/chosen" texts, e.g. "60/0/1".
std::vector<TDueLine> DueLines(const QStringList& specs)
{
    // Each spec is split on '/' into due, paid and a '1' for chosen; the amounts are dereferenced
    // after parsing, so a spec must hold valid numbers.
    std::vector<TDueLine> lines;
    for (const QString& spec : specs) {
        const QStringList parts = spec.split(u'/');
        lines.push_back({*Currency::parse(parts[0].toStdString()), *Currency::parse(parts[1].toStdString()), parts[2] == u'1'});
    }
    return lines;
}

QStringList PaidOf(const std::vector<TDueLine>& lines)
{
    QStringList paid;
    for (const TDueLine& line : lines)
        paid << TVCISpreadRules::AmountText(line.paid);
    return paid;
}

TEST(CollectionSpread, TheAmountFillsTheChosenLinesInOrderAndLandsExactly)
{
    struct Case {
        const char* amount;
        QStringList lines;
        QStringList paid;
        const char* why;
    };
    // Spread walks the lines in order: an unchosen line keeps its paid amount, a chosen line's
    // paid is replaced by the lesser of its due and what remains, and the last chosen line takes
    // whatever remains. For 50 over 60/7/0, 30/0/1, 40/9/1, 20/5/1: 7 stays, 30 leaves 20, the
    // third line's 9 becomes 20, and the last line's 5 becomes 0.
    const QList<Case> cases = {
        {"100", {"60/0/1", "60/0/1"}, {"60", "40"}, "the first in full, the remainder on the second"},
        {"150", {"60/0/1", "60/0/1"}, {"60", "90"}, "an overpayment lands on the last chosen line"},
        {"100.0001", {"33.3333/0/1", "33.3333/0/1", "33.3334/0/1", "10/0/1"}, {"33.3333", "33.3333", "33.3334", "0.0001"},
         "an amount that does not divide evenly, to the 1/10000"},
        {"50", {"60/7/0", "30/0/1", "40/9/1", "20/5/1"}, {"7", "30", "20", "0"},
         "unchosen lines keep what they had, chosen lines after the stopping line get nothing"},
        {"50", {"60/60/1", "60/60/1", "60/60/1"}, {"50", "0", "0"}, "a smaller amount after a larger one leaves nothing behind"},
        {"90", {"60/0/1", "10/0/0", "30/0/1"}, {"60", "0", "30"}, "paid exactly: nothing added"},
        {"0", {"60/3/1"}, {"0"}, "nothing paid"},
    };
    for (const Case& c : cases) {
        std::vector<TDueLine> lines = DueLines(c.lines);
        // A successful spread returns nullopt; any text would be a refusal.
        EXPECT_EQ(TVCISpreadRules::Spread(lines, *Currency::parse(c.amount)), std::nullopt) << c.why;
        EXPECT_EQ(PaidOf(lines), c.paid) << c.why;
    }
}

TEST(CollectionSpread, NoLinesOrNoChosenLineIsRefusedAndChangesNothing)
{
    std::vector<TDueLine> none;
    // With no lines, or none chosen, Spread returns a refusal text instead, and the unchosen paid
    // amounts 5 and 0 are left as they were.
    EXPECT_EQ(TVCISpreadRules::Spread(none, Currency::fromUnits(10)), QStringLiteral("没有应收款记录。"));
    std::vector<TDueLine> unchosen = DueLines({"60/5/0", "30/0/0"});
    EXPECT_EQ(TVCISpreadRules::Spread(unchosen, Currency::fromUnits(10)), QStringLiteral("请选择应收款记录。"));
    EXPECT_EQ(PaidOf(unchosen), (QStringList{QStringLiteral("5"), QStringLiteral("0")}));
}

TEST(CollectionSpread, SumsAndTheLabelCountOnlyTheChosenLines)
{
    const std::vector<TDueLine> lines = DueLines({"60.5/10/1", "30/30/0", "0.0001/0.0001/1"});
    // The 30 line is unchosen, so the sums are 60.5 + 0.0001 = 60.5001 due and 10 + 0.0001 =
    // 10.0001 paid.
    EXPECT_EQ(TVCISpreadRules::SelectedDue(lines), *Currency::parse("60.5001"));
    EXPECT_EQ(TVCISpreadRules::SelectedPaid(lines), *Currency::parse("10.0001"));
    // The label trims trailing zeros too, zero showing as 0 and 120.50 as 120.5; AmountText keeps
    // the sign, -3.0400 giving -3.04.
    EXPECT_EQ(TVCISpreadRules::SelectedLabel(Currency()), QStringLiteral("选中金额合计：0"));
    EXPECT_EQ(TVCISpreadRules::SelectedLabel(*Currency::parse("120.50")), QStringLiteral("选中金额合计：120.5"));
    EXPECT_EQ(TVCISpreadRules::AmountText(*Currency::parse("-3.0400")), QStringLiteral("-3.04"));
}

} // namespace
