/*
 * Checks the pure rules behind the bill parameters. FromValues turns item-number and text pairs
 * into a TBillSwitches, WithDefaults resets one, and Values turns one back into the named
 * parameter values to be saved. Only the text "1" turns a switch on, and a missing place list
 * becomes the full list ";0,1,2,3".
 */
#include "TestPrinters.h"
#include "bills/UQVFiacct_ParamRules.h"

#include <gtest/gtest.h>

namespace {

TEST(BillParamRules, SwitchesAreOnOnlyForOneAndAnEmptyPlaceListMeansEveryPlace)
{
    // Item 53 is given "true", which does not count as on. Item 51 is absent, so the full place
    // list is used.
    const TBillSwitches read = TBillParamRules::FromValues({{50, QStringLiteral("1")}, {52, QStringLiteral("0")},
                                                            {53, QStringLiteral("true")}, {55, QStringLiteral("1")}});
    EXPECT_TRUE(read.sharedBills);
    EXPECT_FALSE(read.checkRemaining);
    EXPECT_FALSE(read.rangeFromStock);
    EXPECT_TRUE(read.remindRemaining);
    EXPECT_EQ(read.applyPlaces, QStringLiteral(";0,1,2,3"));
    // A place list that is present is taken as it stands.
    EXPECT_EQ(TBillParamRules::FromValues({{51, QStringLiteral(";1,3")}}).applyPlaces, QStringLiteral(";1,3"));
}

TEST(BillParamRules, DefaultsClearThreeSwitchesAndKeepTheRemittanceReminder)
{
    // Every switch is on and the place list is narrowed, so the reset shows on each field.
    TBillSwitches switches{true, QStringLiteral(";1"), true, true, true};
    const TBillSwitches reset = TBillParamRules::WithDefaults(switches);
    EXPECT_FALSE(reset.sharedBills);
    EXPECT_FALSE(reset.checkRemaining);
    EXPECT_FALSE(reset.rangeFromStock);
    EXPECT_TRUE(reset.remindRemaining);
    EXPECT_EQ(reset.applyPlaces, QStringLiteral(";0,1,2,3"));
}

TEST(BillParamRules, ValuesAreSavedInItemOrderWithTheirNames)
{
    const QList<TParameterValue> values =
        TBillParamRules::Values(TBillParamRules::FromValues({{50, QStringLiteral("1")}, {53, QStringLiteral("1")}}));
    // Five values even though only two items were given: absent switches are filled in as "0" and
    // the places as the full list, and item 54 never appears.
    ASSERT_EQ(values.size(), 5);
    const QList<int> items = {50, 51, 52, 53, 55};
    const QStringList texts = {QStringLiteral("1"), QStringLiteral(";0,1,2,3"), QStringLiteral("0"), QStringLiteral("1"),
                               QStringLiteral("0")};
    const QStringList names = {QStringLiteral("启用共用票据"), QStringLiteral("票据管理应用场合"),
                               QStringLiteral("允许收费员使用票据时校对剩余数量"),
                               QStringLiteral("票据领用时领用范围默认票据入库领用范围"), QStringLiteral("缴款时提示剩余票据数量")};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(values[i].parameter.item, items[i]);
        EXPECT_EQ(values[i].parameter.name, names[i]);
        EXPECT_EQ(values[i].value, texts[i]);
    }
    EXPECT_EQ(TBillParamRules::ProductId, 100);
    EXPECT_EQ(TBillParamRules::ProgramId, 101001);
}

} // namespace
