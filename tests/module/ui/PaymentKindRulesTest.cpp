// What the payment table decides from the kinds alone: the kind-11 switch,
// which editors a kind opens, the default, cash and "98" roles, and the
// spread of a total with one kind taking the remainder.
#include "ui/uRateCommonExRules.h"

#include <gtest/gtest.h>

namespace {

Currency yuan(const char* text)
{
    return *Currency::parse(text);
}

TPaymentKind kind(int id, const char* code, const char* name, bool isDefault = false, int tag = 0, int setting09 = 0)
{
    TPaymentKind k;
    k.Id = id;
    k.Code = QString::fromLatin1(code);
    k.Name = QString::fromUtf8(name);
    k.IsDefault = isDefault;
    k.Tag = tag;
    k.Setting09 = setting09;
    return k;
}

TEST(PaymentKindRules, FieldNamesJoinCodeAndId)
{
    const TPaymentKind cash = kind(12, "01", "现金");
    EXPECT_EQ(TPaymentKindRules::AmountFieldName(cash), QStringLiteral("AAO_0112"));
    EXPECT_EQ(TPaymentKindRules::NumberFieldName(cash), QStringLiteral("AAO_0112_No"));
    EXPECT_EQ(TPaymentKindRules::PayInfoFieldName(cash), QStringLiteral("AAO_0112_PayInfo"));
}

TEST(PaymentKindRules, Kind11FlagFromParameterText)
{
    struct Case {
        const char* text;
        const char* name;
        bool previous;
        bool expected;
    } cases[] = {
        {"A,x,1;B,y,0;", "A", false, true},
        {"A,x,1;B,y,0;", "B", true, false},
        {"A,x,1;B,y,1", "B", false, false},   // the last item is not closed by ";"
        {"A,x,1;B,y,1", "B", true, true},     //   and leaves the flag as it was
        {"A,x,1;A,x,0;", "A", true, false},   // the last item of the name decides
        {"A,x;", "A", true, true},            // fewer than three parts: no item
        {"A,x,yes;", "A", true, false},       // not a number counts 0
        {"", "A", true, true},
        {"AB,x,1;", "A", false, false},       // names compare whole
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPaymentKindRules::Kind11Flag(QString::fromUtf8(c.text), QString::fromUtf8(c.name), c.previous), c.expected)
            << c.text << " / " << c.name;
}

TEST(PaymentKindRules, WhichEditorsAKindOpens)
{
    struct Case {
        TPaymentKind kind;
        bool flag11;
        int crm;
        bool amount;
        bool number;
    } cases[] = {
        {kind(1, "03", "银行卡"), false, 0, true, true},            // plain kind
        {kind(1, "03", "银行卡", true), false, 0, false, false},    // the default kind keeps the remainder
        {kind(1, "03", "银行卡", true, 0, 1), false, 0, false, true},
        {kind(1, "06", "单位记账", true), false, 0, true, true},    // "06" stays editable as default
        {kind(1, "04", "医保"), false, 0, false, false},            // special kinds
        {kind(1, "04", "医保", false, 0, 2), false, 0, false, true},
        {kind(1, "98", "优惠"), false, 0, false, false},
        {kind(1, "03", "银行卡", false, 5), false, 0, false, false}, // a tag makes a kind special
        {kind(1, "11", "会员卡"), false, 0, true, true},            // kind 11 open while its switch is off
        {kind(1, "11", "会员卡"), true, 0, false, false},
        {kind(1, "42", "积分"), false, 0, true, true},              // kind 42 open without CRM
        {kind(1, "42", "积分"), false, 1, false, false},
    };
    for (const Case& c : cases) {
        const TPaymentKindEditing editing = TPaymentKindRules::Editing(c.kind, c.flag11, c.crm);
        EXPECT_EQ(editing.AmountEditable, c.amount) << c.kind.Code.toStdString() << " default " << c.kind.IsDefault;
        EXPECT_EQ(editing.NumberEditable, c.number) << c.kind.Code.toStdString() << " default " << c.kind.IsDefault;
    }
}

TEST(PaymentKindRules, RolesWithADefaultKind)
{
    const std::vector<TPaymentKind> kinds = {kind(1, "01", "现金"), kind(2, "03", "银行卡", true), kind(3, "98", "优惠"),
                                             kind(4, "01", "现金2"), kind(5, "98", "减免")};
    const TPaymentRoles roles = TPaymentKindRules::Roles(kinds);
    EXPECT_EQ(roles.Balancing, 1);
    EXPECT_EQ(roles.DefaultName, QStringLiteral("银行卡"));
    EXPECT_EQ(roles.Cash, 3);  // the last cash kind
    EXPECT_EQ(roles.CashName, QStringLiteral("现金2"));
    EXPECT_EQ(roles.Code98, 4);
    EXPECT_TRUE(roles.Locked.empty());
}

TEST(PaymentKindRules, WithoutDefaultTheLastCashKindBalancesAndEveryCashKindIsLocked)
{
    const std::vector<TPaymentKind> kinds = {kind(1, "01", "现金"), kind(2, "03", "银行卡"), kind(3, "01", "零钱")};
    const TPaymentRoles roles = TPaymentKindRules::Roles(kinds);
    EXPECT_EQ(roles.Balancing, 2);
    EXPECT_EQ(roles.DefaultName, QStringLiteral("零钱"));
    EXPECT_EQ(roles.Cash, 2);
    EXPECT_EQ(roles.Locked, (std::vector<int>{0, 2}));
    EXPECT_EQ(roles.Code98, -1);
}

TEST(PaymentKindRules, WithoutCashKindTheDefaultIsCash)
{
    const TPaymentRoles withDefault = TPaymentKindRules::Roles({kind(1, "03", "银行卡"), kind(2, "05", "支票", true)});
    EXPECT_EQ(withDefault.Cash, 1);
    EXPECT_EQ(withDefault.CashName, QStringLiteral("支票"));
    const TPaymentRoles none = TPaymentKindRules::Roles({kind(1, "03", "银行卡")});
    EXPECT_EQ(none.Balancing, -1);
    EXPECT_EQ(none.Cash, -1);
}

TEST(PaymentKindRules, SpreadGivesTheExactRemainderAndRefusesANegativeOne)
{
    const std::vector<TPaymentKind> kinds = {kind(1, "01", "现金", true), kind(2, "03", "银行卡"), kind(3, "98", "优惠"),
                                             kind(4, "05", "支票")};
    const auto spread = [&](const char* card, const char* discount, const char* cheque, const char* total) {
        return TPaymentKindRules::Spread(kinds, {yuan("999"), yuan(card), yuan(discount), yuan(cheque)}, 0, yuan(total));
    };
    TPaymentSpread s = spread("33.3333", "50", "33.3334", "100.0001");
    EXPECT_TRUE(s.Accepted);
    EXPECT_EQ(s.Remainder, yuan("33.3334"));  // "98" does not reduce it, the old balance is ignored
    s = spread("60", "0", "40", "100");
    EXPECT_TRUE(s.Accepted);
    EXPECT_EQ(s.Remainder, Currency());
    s = spread("60", "0", "40.0001", "100");
    EXPECT_FALSE(s.Accepted);  // one ten-thousandth too much is refused
    EXPECT_FALSE(TPaymentKindRules::Spread(kinds, {yuan("0"), yuan("0"), yuan("0"), yuan("0")}, -1, yuan("1")).Accepted);
}

} // namespace
