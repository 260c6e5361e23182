/*
 * Decides, from the payment kinds alone, each kind's field names, which of its editors are open,
 * the kind-11 switch, the roles of the kinds and the balancing kind's share of a total. Every
 * function is static and keeps no state. Roles and Spread take indexes into the same kinds list,
 * and Spread expects Amounts in that list's order.
 */
#include "ui/uRateCommonExRules.h"

#include <QStringList>

QString TPaymentKindRules::AmountFieldName(const TPaymentKind& Kind)
{
    return QStringLiteral("AAO_") + Kind.Code + QString::number(Kind.Id);
}

bool TPaymentKindRules::Kind11Flag(const QString& ParameterText, const QString& Name, bool Previous)
{
    bool flag = Previous;
    QStringList items = ParameterText.split(u';');
    // Example: "A,x,1;B,y,0" keeps only "A,x,1", so a kind named B keeps Previous. An empty text
    // splits into one empty item, which this drops, leaving nothing to match.
    items.removeLast();  // what follows the last ";" is not an item
    for (const QString& item : items) {
        const QStringList parts = item.split(u',');
        if (parts.size() >= 3 && parts.at(0) == Name) {
            bool number = false;
            const int value = parts.at(2).toInt(&number);
            // A later matching item overrides an earlier one, and a third part that is no number
            // turns the switch off rather than keeping Previous.
            flag = number && value == 1;
        }
    }
    return flag;
}

bool TPaymentKindRules::IsSpecial(const TPaymentKind& Kind)
{
    static const QStringList specialCodes = {QStringLiteral("98"), QStringLiteral("42"), QStringLiteral("04"),
                                             QStringLiteral("11")};
    return Kind.Tag != 0 || specialCodes.contains(Kind.Code);
}

TPaymentKindEditing TPaymentKindRules::Editing(const TPaymentKind& Kind, bool Kind11Flag, int CrmMode)
{
    const bool openKind = !IsSpecial(Kind) || (Kind.Code == QStringLiteral("11") && !Kind11Flag)
                          || (Kind.Code == QStringLiteral("42") && CrmMode == 0);
    // A default kind never passes here. Only code "06" reopens the default kind and the special
    // kinds; every other case locks the amount and opens the number only when Setting09 is above
    // 0.
    if (openKind && !Kind.IsDefault)
        return {true, true};
    if (Kind.Code == QStringLiteral("06"))
        return {true, true};
    return {false, Kind.Setting09 > 0};
}

TPaymentRoles TPaymentKindRules::Roles(const std::vector<TPaymentKind>& Kinds)
{
    TPaymentRoles roles;
    int defaultKind = -1;
    for (int i = 0; i < static_cast<int>(Kinds.size()); ++i) {
        const TPaymentKind& kind = Kinds[static_cast<size_t>(i)];
        if (kind.IsDefault)
            defaultKind = i;
        if (kind.Code == QStringLiteral("01"))
            roles.Cash = i;
        if (kind.Code == QStringLiteral("98"))
            roles.Code98 = i;
    }
    if (defaultKind >= 0) {
        roles.Balancing = defaultKind;
        roles.DefaultName = Kinds[static_cast<size_t>(defaultKind)].Name;
    } else {
        // Without a default kind the cash kind balances. Each later "01" overwrites Cash, so the
        // last one balances, while every "01" is listed as locked.
        for (int i = 0; i < static_cast<int>(Kinds.size()); ++i)
            if (Kinds[static_cast<size_t>(i)].Code == QStringLiteral("01"))
                roles.Locked.push_back(i);
        roles.Balancing = roles.Cash;
        if (roles.Cash >= 0)
            roles.DefaultName = Kinds[static_cast<size_t>(roles.Cash)].Name;
    }
    if (roles.Cash >= 0) {
        roles.CashName = Kinds[static_cast<size_t>(roles.Cash)].Name;
    } else {
        // With neither a default kind nor an "01" kind, Cash and Balancing both stay -1.
        roles.Cash = roles.Balancing;
        roles.CashName = roles.DefaultName;
    }
    return roles;
}

TPaymentSpread TPaymentKindRules::Spread(const std::vector<TPaymentKind>& Kinds, const std::vector<Currency>& Amounts,
                                         int Balancing, Currency Total)
{
    Currency others;
    for (size_t i = 0; i < Kinds.size() && i < Amounts.size(); ++i)
        if (static_cast<int>(i) != Balancing && Kinds[i].Code != QStringLiteral("98"))
            others += Amounts[i];
    // Example: Total 100 with others of 30 and 80 gives 110 > 100, so it is refused; others of 30
    // alone give a remainder of 70. The "98" kinds count on neither side, and a missing balancing
    // kind is always refused.
    if (Balancing < 0 || others > Total)
        return {false, Currency()};
    return {true, Total - others};
}
