// The bill management switches: system parameters of product 100, program
// 101001, one text value per item, as the parameters dialog reads, resets
// and stores them.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

struct TBillParameter {
    int item;
    QString name;
};

struct TBillSwitches {
    bool sharedBills = false;        // 50: use style "共用" offered
    QString applyPlaces;             // 51: index list of the managed places, e.g. ";0,1,2,3"
    bool checkRemaining = false;     // 52
    bool rangeFromStock = false;     // 53: a picked stock-in record fills start and end
    bool remindRemaining = false;    // 55: remittance shows the bills left
};

struct TParameterValue {
    TBillParameter parameter;
    QString value;
};

class TBillParamRules {
public:
    static constexpr int ProductId = 100;
    static constexpr int ProgramId = 101001;
    static constexpr int SharedBillsItem = 50;
    static constexpr int ApplyPlacesItem = 51;
    static constexpr int CheckRemainingItem = 52;
    static constexpr int RangeFromStockItem = 53;
    static constexpr int RemindRemainingItem = 55;

    // Items 50, 51, 52, 53, 55 with their names, in the order they are saved.
    static const QList<TBillParameter>& Parameters();
    static QString AllPlaces() { return QStringLiteral(";0,1,2,3"); }
    static bool IsOn(const QString& value) { return value == QLatin1String("1"); }

    // From the stored values by item; an empty item 51 means every place.
    static TBillSwitches FromValues(const QHash<int, QString>& values);
    // "缺省": 50, 52 and 53 off and every place managed; 55 kept.
    static TBillSwitches WithDefaults(TBillSwitches switches);
    static QList<TParameterValue> Values(const TBillSwitches& switches);
};
