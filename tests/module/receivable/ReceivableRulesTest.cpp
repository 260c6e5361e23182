// What the receivables window and its dialogs decide, without widgets.
#include "receivable/QVRate_VCI_Rules.h"

#include <gtest/gtest.h>

namespace {

TEST(ReceivableFilter, TheDefaultIsTodayAndTheSignedInEmployee)
{
    const TCollectionFilter filter = TVCIRules::DefaultFilter(QDate(2026, 12, 13), QStringLiteral("孙收"));
    EXPECT_EQ(filter.operatorName, QStringLiteral("孙收"));
    EXPECT_EQ(filter.start, QDateTime(QDate(2026, 12, 13), QTime(0, 0, 0, 1)));
    EXPECT_EQ(filter.end, QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59, 999)));
}

TEST(ReceivableFilter, LinesAreReadByTheirFirstNameAndWrittenInPlace)
{
    QStringList lines = {QStringLiteral("BCE03=甲"), QStringLiteral("BDate=2026-12-01 00:00:00"), QStringLiteral("BCE03=乙")};
    EXPECT_EQ(TVCIRules::FilterValue(lines, QStringLiteral("BCE03")), QStringLiteral("甲"));
    EXPECT_EQ(TVCIRules::FilterValue(lines, QStringLiteral("EDate")), QString());
    TVCIRules::SetFilterValue(lines, QStringLiteral("BCE03"), QString());
    TVCIRules::SetFilterValue(lines, QStringLiteral("EDate"), QStringLiteral("2026-12-02 23:59:59"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("BCE03="), QStringLiteral("BDate=2026-12-01 00:00:00"), QStringLiteral("BCE03=乙"),
                                  QStringLiteral("EDate=2026-12-02 23:59:59")}));

    QStringList written;
    TVCIRules::WriteFilter(written, TVCIRules::DefaultFilter(QDate(2026, 12, 13), QStringLiteral("孙收")));
    EXPECT_EQ(written, (QStringList{QStringLiteral("BCE03=孙收"), QStringLiteral("BDate=2026-12-13 00:00:00"),
                                    QStringLiteral("EDate=2026-12-13 23:59:59")}));
    const TCollectionFilter read = TVCIRules::ReadFilter(written);
    EXPECT_EQ(read.operatorName, QStringLiteral("孙收"));
    EXPECT_EQ(read.start, QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    EXPECT_EQ(read.end, QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59)));
    EXPECT_FALSE(TVCIRules::ReadFilter({QStringLiteral("BDate=昨天")}).start.isValid());
}

TEST(ReceivableFilter, TheConditionCoversWholeSecondsAndQuotesTheOperator)
{
    TCollectionFilter filter{QStringLiteral("O'Neil"), QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0, 1)),
                             QDateTime(QDate(2026, 12, 13), QTime(17, 30, 15, 999))};
    EXPECT_EQ(TVCIRules::CollectionsCondition(filter),
              QStringLiteral(" where VCI10 between '2026-12-13 08:00:00.000' and '2026-12-13 17:30:15.999' and BCE03A = 'O''Neil' "));
    filter.operatorName = QStringLiteral("  ");
    EXPECT_EQ(TVCIRules::CollectionsCondition(filter),
              QStringLiteral(" where VCI10 between '2026-12-13 08:00:00.000' and '2026-12-13 17:30:15.999' "));
}

TEST(ReceivableWindow, OnlyAnUnauditedCollectionMayBeCancelled)
{
    EXPECT_FALSE(TVCIRules::CancelRefusal(QString()));
    EXPECT_FALSE(TVCIRules::CancelRefusal(QStringLiteral(" ")));
    EXPECT_EQ(TVCIRules::CancelRefusal(QStringLiteral("钱审")).value_or(QString()), QStringLiteral("已审核记录不允许取消."));
}

TEST(ReceivableFilterDialog, BothDatesAreNeededTheStartFirst)
{
    EXPECT_EQ(TVCIRules::FindRefusal(QStringLiteral(" "), QString()).value_or(QString()), QStringLiteral("开始日期不能为空."));
    EXPECT_EQ(TVCIRules::FindRefusal(QStringLiteral("2026-12-13 00:00:00"), QString()).value_or(QString()),
              QStringLiteral("结束日期不能为空."));
    EXPECT_FALSE(TVCIRules::FindRefusal(QStringLiteral("2026-12-13 00:00:00"), QStringLiteral("2026-12-13 23:59:59")));
}

TEST(ReceivableSettings, StoredTextsAreReadAsTheEditorReadsThem)
{
    EXPECT_EQ(TVCIParamRules::PrintModeOf(QString()), 1);
    EXPECT_EQ(TVCIParamRules::PrintModeOf(QStringLiteral("x")), 1);
    EXPECT_EQ(TVCIParamRules::PrintModeOf(QStringLiteral("2")), 2);
    EXPECT_EQ(TVCIParamRules::PrintModeOf(QStringLiteral("0")), 0);
    EXPECT_FALSE(TVCIParamRules::FlagOf(QString()));
    EXPECT_FALSE(TVCIParamRules::FlagOf(QStringLiteral("2")));
    EXPECT_TRUE(TVCIParamRules::FlagOf(QStringLiteral(" 1")));
}

TEST(ReceivableSettings, TheFiveAreSavedInOrderUnderTheirStoredNames)
{
    TReceivableSettings settings;
    settings.printMode = 2;
    settings.payerIsDebtor = true;
    const QList<TReceivableParameterValue> values = TVCIParamRules::Values(settings);
    ASSERT_EQ(values.size(), 5);
    QStringList saved;
    for (const TReceivableParameterValue& value : values)
        saved << QStringLiteral("%1 %2=%3").arg(value.parameter.number).arg(value.parameter.name, value.value);
    EXPECT_EQ(saved, (QStringList{QStringLiteral("1 收款后打印=2"), QStringLiteral("2 还款金额允许大于应收金额=0"),
                                  QStringLiteral("3 病人为团检单位时，还款人默认为团检单位=0"), QStringLiteral("4 付款人默认为待还款人=1"),
                                  QStringLiteral("5 付款金额默认为选中金额=0")}));
    EXPECT_EQ(values[0].parameter.description, QStringLiteral("0=自动打印，1=不打印，2=选择打印"));
    EXPECT_EQ(values[3].parameter.caption, QStringLiteral("付款人默认为还款人")) << "the box reads otherwise than the stored name";
}

} // namespace
