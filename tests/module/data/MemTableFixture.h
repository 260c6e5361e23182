// A small bill-range table shared by the memory-table tests.
#pragma once

#include "data/uMemTable.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <tuple>
#include <vector>

// One range row. A null Amount or Issued leaves that field null; otherwise the field parses the
// text.
struct TRangeRow {
    int Id;
    QString Kind;
    const char* Amount;
    const char* Issued;
};

// Must run on a closed table, before Open.
inline void AddRangeFields(TMemTable& table)
{
    table.AddField(QStringLiteral("FAA01"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("FAA02"), TFieldType::ftString, 20);
    table.AddField(QStringLiteral("FAA06"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("FAA12"), TFieldType::ftDateTime);
}

// Appends and posts one row, leaving the cursor on it.
inline void AppendRange(TMemTable& table, const TRangeRow& row)
{
    table.Append();
    table.FieldByName(QStringLiteral("FAA01")).SetAsInteger(row.Id);
    table.FieldByName(QStringLiteral("FAA02")).SetAsString(row.Kind);
    if (row.Amount)
        table.FieldByName(QStringLiteral("FAA06")).SetAsString(QString::fromLatin1(row.Amount));
    if (row.Issued)
        table.FieldByName(QStringLiteral("FAA12")).SetAsString(QString::fromLatin1(row.Issued));
    table.Post();
}

// Five rows in id order. Row 3 has no amount and row 4 no issue date. In raw units of 0.0001 the
// amounts are 1005000, 200000, null, 1 and -72500.
inline std::vector<TRangeRow> StandardRanges()
{
    return {
        {1, QStringLiteral("门诊"), "100.5", "2024-03-01 08:00:00"},
        {2, QStringLiteral("住院"), "20", "2024-03-02 09:30:00"},
        {3, QStringLiteral("门诊"), nullptr, "2024-03-03 10:00:00"},
        {4, QStringLiteral("挂号"), "0.0001", nullptr},
        {5, QStringLiteral("住院"), "-7.25", "2024-03-05 23:59:59"},
    };
}

class RangeTableTest : public ::testing::Test {
protected:
    // Ends on the first row, so each test starts with the cursor at RecNo 1.
    void SetUp() override
    {
        table.setObjectName(QStringLiteral("Ranges"));
        AddRangeFields(table);
        table.Open();
        for (const TRangeRow& row : StandardRanges())
            AppendRange(table, row);
        table.First();
    }

    // FAA01 of every visible row, in order; the cursor ends on the first row.
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (table.First(); !table.Eof(); table.Next())
            ids.push_back(table.FieldByName(QStringLiteral("FAA01")).AsInteger());
        table.First();
        return ids;
    }

    int CurrentId() { return table.FieldByName(QStringLiteral("FAA01")).AsInteger(); }

    TMemTable table;
};
