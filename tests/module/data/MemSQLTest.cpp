/*
 * Checks TMemSQL, which runs SQL text against TMemTable objects registered under table names, and
 * how results and writes pass between the two. Reads come back through Scalar, ScalarCurrency or
 * Open into a result table. Execute writes back into the registered table and returns the affected
 * row count. Before each statement the engine sees the table's current rows, including a pending
 * edit and only the rows a filter leaves visible. After a write the table emits one DataReset and
 * keeps its cursor, failing statements raise EDatabaseError, and named parameters are bound as
 * values.
 */
#include "data/uMemSQL.h"

#include <gtest/gtest.h>

namespace {

// One settlement row: a kind text, an amount in decimal text and a pay code; a null Amount leaves
// the amount field null, so sum() passes over it.
struct TSettlement {
    const char* Kind;
    const char* Amount;
    const char* Code;
};

// Builds the four-field settlement layout with the amount field named by the caller, so one helper
// fills both the EndMoney and the FirstMoney table. Fields are added before Open because an open
// table refuses structure changes. Each row is appended and posted, so the cursor ends on the last
// row.
void FillSettlements(TMemTable& table, const char* amountField, const std::vector<TSettlement>& rows)
{
    table.AddField(QStringLiteral("VBL14"), TFieldType::ftString, 30);
    table.AddField(QString::fromLatin1(amountField), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("PayCode"), TFieldType::ftString, 30);
    table.AddField(QStringLiteral("VBL15"), TFieldType::ftString, 4);
    table.Open();
    for (const TSettlement& row : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("VBL14")).SetAsString(QString::fromUtf8(row.Kind));
        if (row.Amount)
            table.FieldByName(QString::fromLatin1(amountField)).SetAsString(QString::fromLatin1(row.Amount));
        table.FieldByName(QStringLiteral("VBL15")).SetAsString(QString::fromLatin1(row.Code));
        table.Post();
    }
}

// One receivable line: its VBL01 id, the selected flag as 0 or 1, and the due amount as decimal
// text.
struct TLine {
    int Id;
    int Selected;
    const char* Due;
};

// Registers a three-line table as VBLInfo: ids 11 and 13 are selected with 60 due each, id 12 is
// unselected with 25.5 due, and every paid amount starts at zero.
class ReceivableLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        lines.AddField(QStringLiteral("VBL01"), TFieldType::ftInteger);
        lines.AddField(QStringLiteral("selected"), TFieldType::ftInteger);
        lines.AddField(QStringLiteral("VDF04"), TFieldType::ftCurrency);
        lines.AddField(QStringLiteral("VDF05"), TFieldType::ftCurrency);
        lines.AddField(QStringLiteral("VBL18"), TFieldType::ftDateTime);
        lines.Open();
        for (const TLine& line : std::vector<TLine>{{11, 1, "60"}, {12, 0, "25.5"}, {13, 1, "60"}}) {
            lines.Append();
            lines.FieldByName(QStringLiteral("VBL01")).SetAsInteger(line.Id);
            lines.FieldByName(QStringLiteral("selected")).SetAsInteger(line.Selected);
            lines.FieldByName(QStringLiteral("VDF04")).SetAsString(QString::fromLatin1(line.Due));
            lines.FieldByName(QStringLiteral("VDF05")).SetAsInteger(0);
            // Id - 10 gives the day digit, so VBL18 becomes 2024-05-01, -02 and -03 at 10:00 for
            // ids 11, 12 and 13.
            lines.FieldByName(QStringLiteral("VBL18")).SetAsString(QStringLiteral("2024-05-0%1 10:00:00").arg(line.Id - 10));
            lines.Post();
        }
        engine.RegisterTable(QStringLiteral("VBLInfo"), &lines);
    }

    // Moves the table cursor with Locate, records a failure if the id is missing, and then reads
    // VDF05 of whatever row is current.
    Currency PaidOf(int id)
    {
        EXPECT_TRUE(lines.Locate(QStringLiteral("VBL01"), id));
        return lines.FieldByName(QStringLiteral("VDF05")).AsCurrency();
    }

    // Spreads an amount over the selected lines the way the collection
    // editor does, through statements over the registered table.
    void Spread(Currency amount)
    {
        TMemTable selected;
        engine.Open(QStringLiteral("select * from VBLInfo where selected = 1;"), selected);
        Currency remaining = amount;
        int lastId = 0;
        for (selected.First(); !selected.Eof(); selected.Next()) {
            const Currency due = selected.FieldByName(QStringLiteral("VDF04")).AsCurrency();
            lastId = selected.FieldByName(QStringLiteral("VBL01")).AsInteger();
            const Currency paid = due > remaining ? remaining : due;
            engine.Execute(QStringLiteral("Update VBLInfo Set VDF05 = :amount where VBL01 = :id;"),
                           {{QStringLiteral("amount"), QVariant::fromValue(paid)}, {QStringLiteral("id"), lastId}});
            // remaining drops by the full due, so it goes negative once a line is only partly
            // paid; the early return below keeps that negative value from being used.
            remaining -= due;
            if (due > paid)
                return;
        }
        if (remaining > Currency())
            engine.Execute(QStringLiteral("Update VBLInfo Set VDF05 = VDF05 + :rest where VBL01 = :id;"),
                           {{QStringLiteral("rest"), QVariant::fromValue(remaining)}, {QStringLiteral("id"), lastId}});
    }

    TMemTable lines;
    // Declared after lines, so it is destroyed first and does not outlive the table it has
    // registered.
    TMemSQL engine;
};

} // namespace

// Adds cash (pay code 01) from both tables in raw units of 0.0001. From settlements, 0.1, 0.2 and
// -100.0001 give 1000 + 2000 - 1000001, and the null amount adds nothing. From prepayments,
// 1000.0001 gives 10000001, for 9003000 in all. Rows with codes 03, 99 and 02 are left out.
TEST(MemSQL, CashSumsOverTwoRegisteredTablesAreExact)
{
    TMemTable settlements, prepayments;
    FillSettlements(settlements, "EndMoney",
                    {{"现金", "0.1", "01"}, {"现金", "0.2", "01"}, {"[冲预交款]", "-100.0001", "01"},
                     {"银联", "500", "03"}, {"现金", nullptr, "01"}, {"预交", "33.3333", "99"}});
    FillSettlements(prepayments, "FirstMoney", {{"现金", "1000.0001", "01"}, {"支票", "7", "02"}});
    TMemSQL engine;
    engine.RegisterTable(QStringLiteral("VBLInfo"), &settlements);
    engine.RegisterTable(QStringLiteral("VBL2Info"), &prepayments);

    const Currency cash =
        engine.ScalarCurrency(QStringLiteral("select sum(EndMoney) AS CashMoney from VBLInfo where VBL15 in('01');"))
        + engine.ScalarCurrency(QStringLiteral("select sum(FirstMoney) AS CashMoney from VBL2Info where VBL15 in('01');"));
    EXPECT_EQ(cash.raw(), 1000 + 2000 - 1000001 + 10000001);

    // With no matching rows, ScalarCurrency yields a zero Currency, while plain Scalar shows sum()
    // as null and total() as 0.0. count(*) counts all six rows, the null-amount row included.
    EXPECT_EQ(engine.ScalarCurrency(QStringLiteral("select sum(EndMoney) from VBLInfo where VBL15 in('77')")), Currency());
    EXPECT_TRUE(engine.Scalar(QStringLiteral("select sum(EndMoney) from VBLInfo where VBL15 = '77'")).isNull());
    EXPECT_EQ(engine.Scalar(QStringLiteral("select total(EndMoney) from VBLInfo where VBL15 = '77'")).toDouble(), 0.0);
    EXPECT_EQ(engine.Scalar(QStringLiteral("select count(*) from VBLInfo")).toInt(), 6);
}

// Thirty thousand amounts of 0.1 (raw 1000) must total exactly 3000, both through the aggregate
// and through a window sum.
TEST(MemSQL, ManySmallAmountsAddUpWithoutDrift)
{
    TMemTable table;
    table.AddField(QStringLiteral("Amount"), TFieldType::ftCurrency);
    table.Open();
    // Bulk loading addresses fields by index, so 0 is Amount, the only field.
    table.BeginBulkLoad(30000);
    for (int i = 0; i < 30000; ++i) {
        table.BulkAppendCurrency(0, Currency::fromRaw(1000));  // 0.1
        table.BulkEndRow();
    }
    table.EndBulkLoad();
    TMemSQL engine;
    engine.RegisterTable(QStringLiteral("T"), &table);
    EXPECT_EQ(engine.ScalarCurrency(QStringLiteral("select sum(Amount) from T")), Currency::fromUnits(3000));
    EXPECT_EQ(engine.ScalarCurrency(QStringLiteral("select sum(Amount) over () from T limit 1")), Currency::fromUnits(3000));
}

TEST_F(ReceivableLines, SumsOfSelectedLinesAndResultTablesKeepFieldTypes)
{
    EXPECT_EQ(engine.ScalarCurrency(QStringLiteral("select sum(VDF04) VCI04 from VBLInfo where selected = 1 ")),
              Currency::fromUnits(120));

    TMemTable result;
    // Result fields take the types of their source fields. The computed VDF04 * 2 comes back as
    // currency (60 * 2 = 120 on the last row), and the literal comes back as text.
    engine.Open(QStringLiteral("select VBL01, VDF04, VBL18, VDF04 * 2 as Twice, 'x' as Note from VBLInfo where selected = 1;"), result);
    ASSERT_EQ(result.RecordCount(), 2);
    EXPECT_EQ(result.FieldByName(QStringLiteral("VBL01")).DataType(), TFieldType::ftInteger);
    EXPECT_EQ(result.FieldByName(QStringLiteral("VDF04")).DataType(), TFieldType::ftCurrency);
    EXPECT_EQ(result.FieldByName(QStringLiteral("VBL18")).DataType(), TFieldType::ftDateTime);
    EXPECT_EQ(result.FieldByName(QStringLiteral("Note")).AsString(), QStringLiteral("x"));
    result.Last();
    EXPECT_EQ(result.FieldByName(QStringLiteral("VBL01")).AsInteger(), 13);
    // The last selected line is 13, whose VBL18 was set to day 3.
    EXPECT_EQ(result.FieldByName(QStringLiteral("VBL18")).AsDateTime(), QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
    EXPECT_EQ(result.FieldByName(QStringLiteral("Twice")).AsCurrency(), Currency::fromUnits(120));
}

TEST_F(ReceivableLines, SpreadingFillsLinesInOrderAndStops)
{
    Spread(Currency::fromUnits(100));
    EXPECT_EQ(PaidOf(11), Currency::fromUnits(60));
    EXPECT_EQ(PaidOf(12), Currency());
    EXPECT_EQ(PaidOf(13), Currency::fromUnits(40));
}

TEST_F(ReceivableLines, OverpaymentGoesToTheLastSelectedLine)
{
    Spread(Currency::fromRaw(1500001));
    EXPECT_EQ(PaidOf(11), Currency::fromUnits(60));
    EXPECT_EQ(PaidOf(13), Currency::fromRaw(900001));
    EXPECT_EQ(engine.ScalarCurrency(QStringLiteral("select sum(VDF05) VCI05 from VBLInfo where selected = 1")),
              Currency::fromRaw(1500001));
}

TEST_F(ReceivableLines, UpdatesReachTheTableAndTableEditsReachTheEngine)
{
    int resets = 0;
    QObject::connect(&lines, &TMemTable::DataReset, [&] { ++resets; });
    lines.Locate(QStringLiteral("VBL01"), 12);
    EXPECT_EQ(engine.Execute(QStringLiteral("update VBLInfo set selected = 1 - selected")), 3);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(lines.FieldByName(QStringLiteral("VBL01")).AsInteger(), 12);  // cursor kept
    EXPECT_EQ(lines.FieldByName(QStringLiteral("selected")).AsInteger(), 1);

    // A pending edit is posted before the statement sees the table.
    lines.Edit();
    lines.FieldByName(QStringLiteral("VDF04")).SetAsString(QStringLiteral("0.0001"));
    EXPECT_EQ(engine.ScalarCurrency(QStringLiteral("select sum(VDF04) from VBLInfo where selected = 1")),
              Currency::fromRaw(1));
    EXPECT_EQ(lines.State(), TDataSetState::dsBrowse);
}

TEST_F(ReceivableLines, DeletesAndInsertsReachTheTable)
{
    EXPECT_EQ(engine.Execute(QStringLiteral("delete from VBLInfo where VBL01 = :id"), {{QStringLiteral("id"), 12}}), 1);
    EXPECT_EQ(lines.RecordCount(), 2);
    EXPECT_FALSE(lines.Locate(QStringLiteral("VBL01"), 12));
    // VDF05 is not among the inserted fields, so it stays null on the new row, which lands at the
    // end of the table.
    engine.Execute(QStringLiteral("insert into VBLInfo (VBL01, selected, VDF04) values (:id, 0, :due)"),
                   {{QStringLiteral("id"), 14}, {QStringLiteral("due"), QVariant::fromValue(Currency::fromRaw(55))}});
    ASSERT_EQ(lines.RecordCount(), 3);
    lines.Last();
    EXPECT_EQ(lines.FieldByName(QStringLiteral("VBL01")).AsInteger(), 14);
    EXPECT_EQ(lines.FieldByName(QStringLiteral("VDF04")).AsCurrency().raw(), 55);
    EXPECT_TRUE(lines.FieldByName(QStringLiteral("VDF05")).IsNull());
    // The new row is mirrored again before the next statement.
    EXPECT_EQ(engine.Execute(QStringLiteral("update VBLInfo set VDF05 = 1 where VBL01 = 14")), 1);
    EXPECT_EQ(lines.FieldByName(QStringLiteral("VDF05")).AsCurrency(), Currency::fromUnits(1));
}

TEST_F(ReceivableLines, ParametersAreValuesNeverStatementText)
{
    // Close and then Open empty lines, which then gets a single row with id 1 before the Names
    // table is registered beside it.
    lines.Close();
    lines.Open();
    lines.Append();
    lines.FieldByName(QStringLiteral("VBL01")).SetAsInteger(1);
    lines.Post();
    TMemTable names;
    names.AddField(QStringLiteral("BCE03"), TFieldType::ftString, 40);
    names.Open();
    names.Append();
    names.FieldByName(QStringLiteral("BCE03")).SetAsString(QStringLiteral("O'Brien"));
    names.Post();
    engine.RegisterTable(QStringLiteral("Names"), &names);
    // The quote-laden text is bound as one value, so it matches no name and counts 0, while a name
    // containing a quote matches exactly. A parameter with no bound value raises.
    const QString hostile = QStringLiteral("x' or '1'='1");
    EXPECT_EQ(engine.Scalar(QStringLiteral("select count(*) from Names where BCE03 = :name"), {{QStringLiteral("name"), hostile}}).toInt(), 0);
    EXPECT_EQ(engine.Scalar(QStringLiteral("select count(*) from Names where BCE03 = :name"),
                            {{QStringLiteral("name"), QStringLiteral("O'Brien")}}).toInt(), 1);
    EXPECT_THROW(engine.Scalar(QStringLiteral("select count(*) from Names where BCE03 = :missing")), EDatabaseError);
}

// Refused here: an unknown column, an unknown table, a write through Open, a write through Scalar,
// text with no statement, and a date column given text that is no date.
TEST_F(ReceivableLines, FailingStatementsRaiseAndLeaveRowsAsTheyWere)
{
    EXPECT_THROW(engine.Scalar(QStringLiteral("select nothing from VBLInfo")), EDatabaseError);
    EXPECT_THROW(engine.Execute(QStringLiteral("update NoSuchTable set a = 1")), EDatabaseError);
    TMemTable result;
    EXPECT_THROW(engine.Open(QStringLiteral("update VBLInfo set VDF05 = 9"), result), EDatabaseError);
    EXPECT_THROW(engine.Scalar(QStringLiteral("delete from VBLInfo")), EDatabaseError);
    EXPECT_THROW(engine.Scalar(QStringLiteral("  ;")), EDatabaseError);
    EXPECT_THROW(engine.Execute(QStringLiteral("update VBLInfo set VBL18 = 'not a date'")), EDatabaseError);
    // The refused write-back changed nothing; the engine mirrors afresh.
    EXPECT_EQ(PaidOf(11), Currency());
    // VBL18 is compared as text here, and all three stored dates still begin with 2024-05-0.
    EXPECT_EQ(engine.Scalar(QStringLiteral("select count(*) from VBLInfo where VBL18 like '2024-05-0%'")).toInt(), 3);
    // After UnregisterTable the name is unknown to the engine again.
    engine.UnregisterTable(QStringLiteral("VBLInfo"));
    EXPECT_THROW(engine.Scalar(QStringLiteral("select count(*) from VBLInfo")), EDatabaseError);
}

TEST_F(ReceivableLines, FilteredTableShowsOnlyItsVisibleRows)
{
    lines.SetFilter(QStringLiteral("selected = 1"));
    lines.SetFiltered(true);
    EXPECT_EQ(engine.Scalar(QStringLiteral("select count(*) from VBLInfo")).toInt(), 2);
    engine.Execute(QStringLiteral("update VBLInfo set selected = 0 where VBL01 = 11"));
    EXPECT_EQ(lines.RecordCount(), 1);
    lines.SetFiltered(false);
    EXPECT_EQ(engine.Scalar(QStringLiteral("select count(*) from VBLInfo where selected = 0")).toInt(), 2);
}
