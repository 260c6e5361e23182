// What the usage window and the invoice dialog decide, without widgets.
#include "bills/QVFiacct_Bill_UseRules.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

// Parses a decimal literal such as "40.4999" into a Currency; every call in this file passes a
// well-formed number.
Currency Yuan(const char* text)
{
    return *Currency::parse(text);
}

// Each reason code is checked against both predicates. Reasons 1, 3 and 4 allow both actions.
// Reason 5 allows only a reissue. Reasons 2 and 6, and 0, allow neither. The reason is streamed
// into each failure message so the failing row can be told apart.
TEST(BillUseRulesTest, AReturnedBillIsNeitherReprintedNorReissuedAndATakenBackNumberOnlyReissued)
{
    struct Case {
        int reason;
        bool reprint;
        bool reissue;
    };
    for (const Case& c : {Case{1, true, true}, Case{2, false, false}, Case{3, true, true}, Case{4, true, true},
                          Case{5, false, true}, Case{6, false, false}, Case{0, false, false}}) {
        EXPECT_EQ(TBillUseRules::ReprintAllowed(c.reason), c.reprint) << c.reason;
        EXPECT_EQ(TBillUseRules::ReissueAllowed(c.reason), c.reissue) << c.reason;
    }
}

// The first argument is the reprint button's state and the second the reissue button's. Reprint
// gives mode 3 and reissue gives mode 4, which are the same codes the window records for a
// reprinted and a reissued use.
TEST(BillUseRulesTest, ReprintModeFollowsTheCheckedButtonAndIsZeroWithNone)
{
    EXPECT_EQ(TBillUseRules::ReprintMode(false, false), 0);
    EXPECT_EQ(TBillUseRules::ReprintMode(true, false), 3);
    EXPECT_EQ(TBillUseRules::ReprintMode(false, true), 4);
}

// PrintProblem returns the list message when nothing is listed, whatever the formats are.
// Otherwise, for kinds 1 to 4, it returns that kind's message when the kind's own entry in the
// four formats is zero.
TEST(BillUseRulesTest, APrintNeedsAListedUseAndTheFormatOfItsKindOnly)
{
    const TBillUseRules::TFormats none{};
    EXPECT_EQ(TBillUseRules::PrintProblem(false, 2, {1, 2, 3, 4}), QStringLiteral("请查询需要处理的票据记录。"));
    EXPECT_EQ(TBillUseRules::PrintProblem(true, 1, none), QStringLiteral("请选择挂号票据打印格式。"));
    EXPECT_EQ(TBillUseRules::PrintProblem(true, 2, none), QStringLiteral("请选择门诊票据打印格式。"));
    EXPECT_EQ(TBillUseRules::PrintProblem(true, 3, none), QStringLiteral("请选择预交款打印格式。"));
    EXPECT_EQ(TBillUseRules::PrintProblem(true, 4, none), QStringLiteral("请选择住院票据打印格式。"));
    // The other kinds' formats do not matter; kinds beyond 1–4 pass with none.
    EXPECT_EQ(TBillUseRules::PrintProblem(true, 2, {0, 7, 0, 0}), std::nullopt);
    // The first three formats are set, but the fourth, which belongs to kind 4, is zero, so the
    // inpatient message still comes back.
    EXPECT_EQ(TBillUseRules::PrintProblem(true, 4, {5, 6, 7, 0}), QStringLiteral("请选择住院票据打印格式。"));
    EXPECT_EQ(TBillUseRules::PrintProblem(true, 5, none), std::nullopt);
    EXPECT_EQ(TBillUseRules::PrintProblem(true, 0, none), std::nullopt);
    // FormatOf picks the entry at position kind − 1, so kind 3 in {5, 6, 7, 8} gives 7. A kind
    // outside 1 to 4 has no entry and gives 0.
    EXPECT_EQ(TBillUseRules::FormatOf(3, {5, 6, 7, 8}), 7);
    EXPECT_EQ(TBillUseRules::FormatOf(5, {5, 6, 7, 8}), 0);
}

// HasDocument holds when the key is nonzero, negative keys included, or when a title is recorded.
// Title trims the new text and falls back to the recorded title when the trimmed text is empty.
// Look maps the reason text "2" to Returned, "5" to TakenBack and anything else to Plain.
TEST(BillUseRulesTest, OnlyARecordOfSomethingIsPrintedAndAnEmptyTitleTakesTheRecordedOne)
{
    EXPECT_FALSE(TBillUseRules::HasDocument(0, QString()));
    EXPECT_TRUE(TBillUseRules::HasDocument(12, QString()));
    EXPECT_TRUE(TBillUseRules::HasDocument(0, QStringLiteral("JS2026")));
    EXPECT_TRUE(TBillUseRules::HasDocument(-1, QString()));
    EXPECT_EQ(TBillUseRules::Title(QStringLiteral("  新抬头 "), QStringLiteral("旧")), QStringLiteral("新抬头"));
    EXPECT_EQ(TBillUseRules::Title(QStringLiteral("   "), QStringLiteral("旧")), QStringLiteral("旧"));
    EXPECT_EQ(TBillUseRules::Look(QStringLiteral("2")), TBillUseLook::Returned);
    EXPECT_EQ(TBillUseRules::Look(QStringLiteral("5")), TBillUseLook::TakenBack);
    EXPECT_EQ(TBillUseRules::Look(QStringLiteral("4")), TBillUseLook::Plain);
}

// Halves round away from zero in both signs. At the top value, the raw amount is the largest unit
// count times 10000 plus a fraction of 0.4999. It must round down to the unit count without
// overflowing.
TEST(MakeInvoiceRulesTest, AmountsAreTakenToWholeUnitsHalvesAwayFromZero)
{
    EXPECT_EQ(TMakeInvoiceRules::Whole(Yuan("40.4999")), Yuan("40"));
    EXPECT_EQ(TMakeInvoiceRules::Whole(Yuan("40.5")), Yuan("41"));
    EXPECT_EQ(TMakeInvoiceRules::Whole(Yuan("-40.5")), Yuan("-41"));
    EXPECT_EQ(TMakeInvoiceRules::Whole(Yuan("-0.4")), Yuan("0"));
    EXPECT_EQ(TMakeInvoiceRules::Whole(Currency::fromRaw(922337203685477LL * 10000 + 4999)),
              Currency::fromUnits(922337203685477LL));
}

// The arguments are: new amount, the cell's old amount, invoice total, current fee sum. A value is
// accepted when sum − old + new ≤ total. With a sum of 60, entering 40 gives 100, which fits,
// while 41 gives 101, which does not.
TEST(MakeInvoiceRulesTest, AFeeAmountNeverTakesTheFeeSumAboveTheTotal)
{
    // total 100, fee items 60 and 40: the second cell from 0 to 40 fits, to 41 not.
    EXPECT_TRUE(TMakeInvoiceRules::FeeAccepted(Yuan("60"), Yuan("0"), Yuan("100"), Yuan("0")));
    EXPECT_TRUE(TMakeInvoiceRules::FeeAccepted(Yuan("40"), Yuan("0"), Yuan("100"), Yuan("60")));
    EXPECT_FALSE(TMakeInvoiceRules::FeeAccepted(Yuan("41"), Yuan("0"), Yuan("100"), Yuan("60")));
    // Changing a cell counts its own old value out of the sum.
    EXPECT_TRUE(TMakeInvoiceRules::FeeAccepted(Yuan("30"), Yuan("40"), Yuan("100"), Yuan("100")));
    // The sum is 90 − 40 + 50 = 100, which equals the total. Raising the same cell to 41 from a
    // sum of 100 gives 101 and is refused.
    EXPECT_TRUE(TMakeInvoiceRules::FeeAccepted(Yuan("50"), Yuan("40"), Yuan("100"), Yuan("90")));
    EXPECT_FALSE(TMakeInvoiceRules::FeeAccepted(Yuan("41"), Yuan("40"), Yuan("100"), Yuan("100")));
    // A single amount above the total, and any amount without a total.
    EXPECT_FALSE(TMakeInvoiceRules::FeeAccepted(Yuan("101"), Yuan("0"), Yuan("100"), Yuan("0")));
    // With a total of zero, only a zero amount passes.
    EXPECT_FALSE(TMakeInvoiceRules::FeeAccepted(Yuan("1"), Yuan("0"), Yuan("0"), Yuan("0")));
    EXPECT_TRUE(TMakeInvoiceRules::FeeAccepted(Yuan("0"), Yuan("0"), Yuan("0"), Yuan("0")));
    // Whole units: 40.4 is 40 and fits, 40.5 is 41 and does not.
    EXPECT_TRUE(TMakeInvoiceRules::FeeAccepted(Yuan("40.4"), Yuan("0"), Yuan("100"), Yuan("60")));
    EXPECT_FALSE(TMakeInvoiceRules::FeeAccepted(Yuan("40.5"), Yuan("0"), Yuan("100"), Yuan("60")));
}

// A format of zero or below is refused first, even when the amounts agree. A fee sum of zero
// passes any total. Otherwise both amounts are compared in whole units: 100.4 and 99.6 both round
// to 100.
TEST(MakeInvoiceRulesTest, IssuingNeedsAFormatAndFeeItemsEqualToTheTotalWhenAnyIsGiven)
{
    EXPECT_EQ(TMakeInvoiceRules::IssueProblem(0, Yuan("100"), Yuan("100")), QStringLiteral("请选择票据打印格式。"));
    EXPECT_EQ(TMakeInvoiceRules::IssueProblem(-1, Yuan("0"), Yuan("0")), QStringLiteral("请选择票据打印格式。"));
    EXPECT_EQ(TMakeInvoiceRules::IssueProblem(3, Yuan("0"), Yuan("12345")), std::nullopt);
    EXPECT_EQ(TMakeInvoiceRules::IssueProblem(3, Yuan("100"), Yuan("100")), std::nullopt);
    EXPECT_EQ(TMakeInvoiceRules::IssueProblem(3, Yuan("99"), Yuan("100")), QStringLiteral("票据费目合计与发票金额不等。"));
    EXPECT_EQ(TMakeInvoiceRules::IssueProblem(3, Yuan("100.4"), Yuan("99.6")), std::nullopt);
}

} // namespace
