/*
 * Maps the five stored parameter texts to switches and back. A value of "1" is on and anything
 * else is off, and an empty places value means every place. Values emits its pairs by position in
 * the order of Parameters.
 */
#include "bills/UQVFiacct_ParamRules.h"

namespace {

QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

const QList<TBillParameter>& TBillParamRules::Parameters()
{
    // The list is built on the first call and shared afterwards; its order is the save order and
    // matches the positions Values indexes.
    static const QList<TBillParameter> parameters = {
        {SharedBillsItem, QStringLiteral("启用共用票据")},
        {ApplyPlacesItem, QStringLiteral("票据管理应用场合")},
        {CheckRemainingItem, QStringLiteral("允许收费员使用票据时校对剩余数量")},
        {RangeFromStockItem, QStringLiteral("票据领用时领用范围默认票据入库领用范围")},
        {RemindRemainingItem, QStringLiteral("缴款时提示剩余票据数量")}};
    return parameters;
}

TBillSwitches TBillParamRules::FromValues(const QHash<int, QString>& values)
{
    TBillSwitches switches;
    // A missing item reads as an empty string, so the switch is off.
    switches.sharedBills = IsOn(values.value(SharedBillsItem));
    switches.applyPlaces = values.value(ApplyPlacesItem);
    if (switches.applyPlaces.isEmpty())
        switches.applyPlaces = AllPlaces();
    switches.checkRemaining = IsOn(values.value(CheckRemainingItem));
    switches.rangeFromStock = IsOn(values.value(RangeFromStockItem));
    switches.remindRemaining = IsOn(values.value(RemindRemainingItem));
    return switches;
}

TBillSwitches TBillParamRules::WithDefaults(TBillSwitches switches)
{
    // remindRemaining is left as it was passed in.
    switches.sharedBills = false;
    switches.checkRemaining = false;
    switches.rangeFromStock = false;
    switches.applyPlaces = AllPlaces();
    return switches;
}

QList<TParameterValue> TBillParamRules::Values(const TBillSwitches& switches)
{
    const QList<TBillParameter>& p = Parameters();
    // The entries are positional: p[0] to p[4] must stay in the same order as the list in
    // Parameters.
    return {{p[0], Flag(switches.sharedBills)},
            {p[1], switches.applyPlaces},
            {p[2], Flag(switches.checkRemaining)},
            {p[3], Flag(switches.rangeFromStock)},
            {p[4], Flag(switches.remindRemaining)}};
}
