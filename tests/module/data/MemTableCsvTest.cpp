/*
 * Checks TMemTableCsv, which turns a table's visible rows into CSV bytes and reads such bytes back
 * into lists of strings. The writer puts a header of field names first and ends every line with
 * CRLF. A value holding a comma, quote or line break is quoted, with inner quotes doubled. An
 * empty text is written as "" and a null as nothing. Money gets four decimals, date-times get
 * milliseconds, booleans become True and blobs become hex. The reader undoes the quoting, giving
 * an empty but non-null string for "" and a null string for a missing value.
 */
#include "MemTableFixture.h"
#include "data/uMemTableCsv.h"

namespace {

// Six rows with ids 1 to 6: a plain text, a comma, quotes, a CRLF, an empty text and an all-null
// row. Day gets the same text as At, and only row 1 has Paid and Raw.
TMemTable& FillAwkwardTexts(TMemTable& table)
{
    table.AddField(QStringLiteral("Id"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("Text"), TFieldType::ftMemo);
    table.AddField(QStringLiteral("Amount"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("At"), TFieldType::ftDateTime);
    table.AddField(QStringLiteral("Day"), TFieldType::ftDate);
    table.AddField(QStringLiteral("Paid"), TFieldType::ftBoolean);
    table.AddField(QStringLiteral("Raw"), TFieldType::ftBlob);
    table.Open();
    struct TRow {
        const char* Text;
        const char* Amount;
        const char* At;
    };
    const TRow rows[] = {
        {"plain", "1.5", "2024-03-05 08:30:00.007"},
        {"a,b", "-0.0001", nullptr},
        {"say \"hi\"", nullptr, "1899-12-30 00:00:00"},
        {"two\r\nlines", "123456789.1234", "2024-12-31 23:59:59.999"},
        {"", "0", nullptr},
        {nullptr, nullptr, nullptr},
    };
    int id = 0;
    for (const TRow& row : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("Id")).SetAsInteger(++id);
        if (row.Text)
            table.FieldByName(QStringLiteral("Text")).SetAsString(QString::fromUtf8(row.Text));
        if (row.Amount)
            table.FieldByName(QStringLiteral("Amount")).SetAsString(QString::fromLatin1(row.Amount));
        if (row.At) {
            table.FieldByName(QStringLiteral("At")).SetAsString(QString::fromLatin1(row.At));
            table.FieldByName(QStringLiteral("Day")).SetAsString(QString::fromLatin1(row.At));
        }
        if (id == 1) {
            table.FieldByName(QStringLiteral("Paid")).SetAsBoolean(true);
            table.FieldByName(QStringLiteral("Raw")).SetAsBytes(QByteArray("\x01\xAB", 2));
        }
        table.Post();
    }
    return table;
}

} // namespace

TEST(MemTableCsv, WritesQuotesNullsMoneyAndDatesExactly)
{
    TMemTable table;
    // Day keeps only the date and shows midnight, -0.0001 keeps its sign, and the 1899-12-30 date
    // is written like any other date.
    const QByteArray csv = TMemTableCsv::ToBytes(FillAwkwardTexts(table));
    EXPECT_EQ(csv.toStdString(),
              "Id,Text,Amount,At,Day,Paid,Raw\r\n"
              "1,plain,1.5000,2024-03-05 08:30:00.007,2024-03-05 00:00:00.000,True,01AB\r\n"
              "2,\"a,b\",-0.0001,,,,\r\n"
              "3,\"say \"\"hi\"\"\",,1899-12-30 00:00:00.000,1899-12-30 00:00:00.000,,\r\n"
              "4,\"two\r\nlines\",123456789.1234,2024-12-31 23:59:59.999,2024-12-31 00:00:00.000,,\r\n"
              "5,\"\",0.0000,,,,\r\n"
              "6,,,,,,\r\n");
}

TEST(MemTableCsv, ReaderGivesBackEveryFieldAndTellsNullFromEmpty)
{
    TMemTable table;
    // A header plus six rows; the line break inside row 4's quoted text does not start a new
    // record.
    const QList<QStringList> records = TMemTableCsv::Read(TMemTableCsv::ToBytes(FillAwkwardTexts(table)));
    ASSERT_EQ(records.size(), 7);
    EXPECT_EQ(records[0], (QStringList{"Id", "Text", "Amount", "At", "Day", "Paid", "Raw"}));
    EXPECT_EQ(records[2][1], QStringLiteral("a,b"));
    EXPECT_EQ(records[3][1], QStringLiteral("say \"hi\""));
    EXPECT_EQ(records[4][1], QStringLiteral("two\r\nlines"));
    EXPECT_TRUE(records[5][1].isEmpty());
    EXPECT_FALSE(records[5][1].isNull());
    EXPECT_TRUE(records[6][1].isNull());
    for (const QStringList& record : records)
        EXPECT_EQ(record.size(), 7);
    // A quoted field left open at the end of the input raises.
    EXPECT_THROW(TMemTableCsv::Read("a,\"open\r\n"), EDatabaseError);
}

TEST_F(RangeTableTest, FilteredTableStreamsOnlyItsRowsAndHandsBackItsFilter)
{
    // The print package's way: filter on, copy the visible rows, filter off
    // and the former filter text back.
    const QString former = QStringLiteral("FAA01 > 0");
    table.SetFilter(former);
    // The second SetFilter replaces the first text, so only rows 2 and 5 are copied.
    table.SetFilter(QStringLiteral("FAA02 = '住院'"));
    table.SetFiltered(true);
    TMemTable copy;
    copy.CopyFrom(table);
    table.SetFiltered(false);
    table.SetFilter(former);

    const QList<QStringList> direct = TMemTableCsv::Read(TMemTableCsv::ToBytes(copy));
    ASSERT_EQ(direct.size(), 3);
    EXPECT_EQ(direct[1], (QStringList{"2", "住院", "20.0000", "2024-03-02 09:30:00.000"}));
    EXPECT_EQ(direct[2], (QStringList{"5", "住院", "-7.2500", "2024-03-05 23:59:59.000"}));
    EXPECT_FALSE(table.Filtered());
    EXPECT_EQ(table.Filter(), former);
    // Unfiltered again, all five rows are streamed, plus the header.
    EXPECT_EQ(TMemTableCsv::Read(TMemTableCsv::ToBytes(table)).size(), 6);

    table.SetFiltered(true);
    // The new text applies at once while Filtered is on. It leaves row 3, whose null amount is
    // written as an empty field.
    table.SetFilter(QStringLiteral("FAA06 is null"));
    EXPECT_EQ(TMemTableCsv::ToBytes(table).toStdString(),
              "FAA01,FAA02,FAA06,FAA12\r\n3,门诊,,2024-03-03 10:00:00.000\r\n");
}
