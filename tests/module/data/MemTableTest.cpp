/*
 * Unit tests for TMemTable on the shared five-row range table and on small local tables. They
 * cover cursor movement with Bof, Eof and RecNo, and edit, insert and post states with their
 * refusals. Exact currency and date-time values, the ISO date-time parser, Locate and bookmarks
 * are checked too. So are text and callback filters, handler order, bulk loading, disabled
 * controls and structure changes. MessageOf turns a thrown EDatabaseError into its message, so the
 * table-driven refusal cases can look for a message part. Each parameterised suite runs one case
 * per fresh fixture.
 */
#include "MemTableFixture.h"

#include <QSqlField>
#include <QSqlRecord>

#include <functional>

namespace {

// Runs the action and returns the message of the EDatabaseError it throws, or the text <no error>
// when it throws none; other exception types pass through.
QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDatabaseError& error) {
        return error.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// ---------------------------------------------------------------- navigation

TEST_F(RangeTableTest, NavigatesVisibleRowsWithBofAndEof)
{
    // Ids leaves the cursor back on the first row, so Bof holds and RecNo is 1.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(table.RecordCount(), 5);
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(table.RecNo(), 1);

    bool eofInHandler = false;
    // The AfterScroll handler runs after Last has set Eof, so it sees true.
    table.Events().AfterScroll = [&](TMemTable& t) { eofInHandler = t.Eof(); };
    table.Last();
    EXPECT_TRUE(eofInHandler);
    table.Events().AfterScroll = nullptr;
    EXPECT_EQ(CurrentId(), 5);
    EXPECT_TRUE(table.Eof());
    // Next at the end stays on row 5 and keeps Eof.
    table.Next();
    EXPECT_EQ(CurrentId(), 5);
    EXPECT_TRUE(table.Eof());
    table.Prior();
    EXPECT_EQ(CurrentId(), 4);
    EXPECT_FALSE(table.Eof());
    EXPECT_FALSE(table.Bof());

    // From row 4 only three steps back exist, so MoveBy returns -3, the number of steps actually
    // taken, and ends at Bof.
    EXPECT_EQ(table.MoveBy(-10), -3);
    EXPECT_EQ(CurrentId(), 1);
    EXPECT_TRUE(table.Bof());
    // From row 1, two steps forward land on row 3.
    EXPECT_EQ(table.MoveBy(2), 2);
    EXPECT_EQ(CurrentId(), 3);
    table.SetRecNo(4);
    EXPECT_EQ(CurrentId(), 4);
    EXPECT_EQ(table.RecNo(), 4);
}

// An open table with no rows is at both ends with RecNo 0. Its fields read null, currency reads
// zero, and MoveBy moves nothing.
TEST(MemTable, EmptyTableIsAtBothEndsAndReadsNull)
{
    TMemTable table;
    AddRangeFields(table);
    table.Open();
    table.First();
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_TRUE(table.FieldByName(QStringLiteral("FAA02")).IsNull());
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAA06")).AsCurrency(), Currency());
    EXPECT_EQ(table.MoveBy(1), 0);
}

// ---------------------------------------------------------------- editing

TEST_F(RangeTableTest, CancelDropsEditsAndPostKeepsThem)
{
    // Field lookup ignores case, and the reference keeps reading whatever row is current.
    TField& kind = table.FieldByName(QStringLiteral("faa02"));
    table.Edit();
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    kind.SetAsString(QStringLiteral("作废"));
    EXPECT_EQ(kind.AsString(), QStringLiteral("作废"));
    // Cancel drops the unposted value and returns to browse.
    table.Cancel();
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(kind.AsString(), QStringLiteral("门诊"));

    table.Edit();
    kind.SetAsString(QStringLiteral("作废"));
    table.Post();
    EXPECT_EQ(kind.AsString(), QStringLiteral("作废"));

    // Moving on posts a pending edit.
    table.Edit();
    kind.SetAsString(QStringLiteral("再次"));
    // Scrolling away posts the pending edit before moving.
    table.Next();
    table.Prior();
    EXPECT_EQ(kind.AsString(), QStringLiteral("再次"));
}

TEST_F(RangeTableTest, InsertGoesBeforeCurrentRowAndAppendToTheEnd)
{
    // RecNo is 0 while inserting. After Post the new row takes position 3, pushing the old third
    // row to 4.
    table.SetRecNo(3);
    table.Insert();
    EXPECT_EQ(table.RecNo(), 0);
    table.FieldByName(QStringLiteral("FAA01")).SetAsInteger(10);
    table.Post();
    EXPECT_EQ(CurrentId(), 10);
    EXPECT_EQ(table.RecNo(), 3);

    // Append adds at the end wherever the cursor is: five rows plus two gives RecNo 7.
    table.Append();
    table.FieldByName(QStringLiteral("FAA01")).SetAsInteger(11);
    table.Post();
    EXPECT_EQ(table.RecNo(), 7);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 10, 3, 4, 5, 11}));

    // An Insert followed by Cancel adds no row.
    table.Insert();
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 7);
}

TEST_F(RangeTableTest, DeleteRemovesCurrentRowAndMovesToTheNext)
{
    // Deleting record 2 moves to the row after it, id 3. Deleting the last row moves to the new
    // last row, id 4.
    table.SetRecNo(2);
    table.Delete();
    EXPECT_EQ(CurrentId(), 3);
    table.Last();
    table.Delete();
    EXPECT_EQ(CurrentId(), 4);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4}));
}

TEST(MemTable, EditOnAnEmptyTableInsertsAndDeleteRefuses)
{
    TMemTable table;
    AddRangeFields(table);
    table.Open();
    // Delete on an empty table raises; this is checked by the message not being the no-error text.
    EXPECT_FALSE(MessageOf([&] { table.Delete(); }).startsWith(QStringLiteral("<no")));
    // Edit on an empty table turns into an insert, so the posted value makes the first row.
    table.Edit();
    EXPECT_EQ(table.State(), TDataSetState::dsInsert);
    table.FieldByName(QStringLiteral("FAA01")).SetAsInteger(7);
    table.Post();
    EXPECT_EQ(table.RecordCount(), 1);
}

// One refusal case: a test name, the action to run, and a part of the message expected in the
// raised error.
struct TRefusal {
    const char* Name;
    std::function<void(TMemTable&)> Action;
    const char* MessagePart;
};

class RefusedEdits : public RangeTableTest, public ::testing::WithParamInterface<TRefusal> {};

// Each case runs on a fresh fixture. After the refused action, Cancel leaves any edit state, and
// FAA02 and the row count must be unchanged.
TEST_P(RefusedEdits, RaiseAClearErrorAndChangeNothing)
{
    const TRefusal& refusal = GetParam();
    const QString before = table.FieldByName(QStringLiteral("FAA02")).AsString();
    const QString message = MessageOf([&] { refusal.Action(table); });
    EXPECT_TRUE(message.contains(QString::fromUtf8(refusal.MessagePart))) << message.toStdString();
    table.Cancel();
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAA02")).AsString(), before);
    EXPECT_EQ(table.RecordCount(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    MemTable, RefusedEdits,
    ::testing::Values(
        TRefusal{"BrowseState", [](TMemTable& t) { t.FieldByName(QStringLiteral("FAA02")).SetAsString(QStringLiteral("x")); },
                 "不在编辑或插入状态"},
        TRefusal{"ReadOnlyField",
                 [](TMemTable& t) {
                     t.FieldByName(QStringLiteral("FAA02")).SetReadOnly(true);
                     t.Edit();
                     t.FieldByName(QStringLiteral("FAA02")).SetAsString(QStringLiteral("x"));
                 },
                 "字段[FAA02]是只读的"},
        TRefusal{"TooLong",
                 [](TMemTable& t) {
                     t.Edit();
                     // FAA02 holds at most 20 characters, so 21 are refused.
                     t.FieldByName(QStringLiteral("FAA02")).SetAsString(QString(21, QLatin1Char('x')));
                 },
                 "超过了长度20"},
        TRefusal{"NotANumber",
                 [](TMemTable& t) {
                     t.Edit();
                     // A trailing letter makes the integer text invalid.
                     t.FieldByName(QStringLiteral("FAA01")).SetAsString(QStringLiteral("12a"));
                 },
                 "不是字段[FAA01]的有效Integer值"},
        TRefusal{"NotMoney",
                 [](TMemTable& t) {
                     t.Edit();
                     // A comma is not taken as the decimal separator for money.
                     t.FieldByName(QStringLiteral("FAA06")).SetAsString(QStringLiteral("1,5"));
                 },
                 "FAA06"},
        TRefusal{"RequiredMissing",
                 [](TMemTable& t) {
                     t.FieldByName(QStringLiteral("FAA02")).SetRequired(true);
                     t.Edit();
                     // Clearing a required field is allowed; the refusal comes at Post.
                     t.FieldByName(QStringLiteral("FAA02")).Clear();
                     t.Post();
                 },
                 "字段[FAA02]必须有值"},
        TRefusal{"ReadOnlyTable",
                 [](TMemTable& t) {
                     // On a read-only table, Edit itself is refused.
                     t.SetReadOnly(true);
                     t.Edit();
                 },
                 "是只读的"},
        TRefusal{"UnknownField", [](TMemTable& t) { t.FieldByName(QStringLiteral("FAA99")); }, "字段[FAA99]不存在"}),
    [](const ::testing::TestParamInfo<TRefusal>& info) { return std::string(info.param.Name); });

// Row 3 has no amount, so with FAA06 required the Post is refused and the row stays in edit until
// the value is supplied. AsString of 3 units shows no decimals.
TEST_F(RangeTableTest, RequiredFieldFailureKeepsTheEdit)
{
    table.FieldByName(QStringLiteral("FAA06")).SetRequired(true);
    table.SetRecNo(3);
    table.Edit();
    EXPECT_THROW(table.Post(), EDatabaseError);
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    table.FieldByName(QStringLiteral("FAA06")).SetAsCurrency(Currency::fromUnits(3));
    table.Post();
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAA06")).AsString(), QStringLiteral("3"));
}

// ---------------------------------------------------------------- values

TEST_F(RangeTableTest, MoneyStaysExactThroughEveryAccessor)
{
    // Money is held as a count of 0.0001 units, so 100.5 is raw 1005000. AsString trims trailing
    // zeros, while DisplayText shows two places.
    TField& amount = table.FieldByName(QStringLiteral("FAA06"));
    EXPECT_EQ(amount.AsCurrency().raw(), 1005000);
    EXPECT_EQ(amount.AsString(), QStringLiteral("100.5"));
    EXPECT_EQ(amount.DisplayText(), QStringLiteral("100.50"));
    EXPECT_DOUBLE_EQ(amount.AsFloat(), 100.5);
    EXPECT_EQ(amount.Value().value<Currency>().raw(), 1005000);

    table.Edit();
    // 0.1 + 0.2 as a double lies just above 0.3 and rounds to raw 3000.
    amount.SetAsFloat(0.1 + 0.2);
    EXPECT_EQ(amount.AsCurrency().raw(), 3000);
    amount.SetAsString(QStringLiteral("1234567.89"));
    // With #,##0.00 the display groups thousands; with 0.#### trailing zeros are dropped, so
    // 12.3400 shows as 12.34.
    amount.SetDisplayFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(amount.DisplayText(), QStringLiteral("1,234,567.89"));
    amount.SetAsString(QStringLiteral("12.3400"));
    amount.SetDisplayFormat(QStringLiteral("0.####"));
    EXPECT_EQ(amount.DisplayText(), QStringLiteral("12.34"));
    // -0.00005 is half a raw unit and is stored as -1.
    amount.SetAsString(QStringLiteral("-0.00005"));
    EXPECT_EQ(amount.AsCurrency().raw(), -1);
    table.Post();

    // Row 1 now holds -1 and row 3 is null and adds nothing; the others keep 200000, 1 and -72500.
    Currency sum;
    for (table.First(); !table.Eof(); table.Next())
        sum += amount.AsCurrency();
    EXPECT_EQ(sum.raw(), -1 + 200000 + 1 - 72500);
}

TEST_F(RangeTableTest, FieldSumsAreExactOverVisibleRowsAndSeeTheRowBeingEdited)
{
    // SumCurrency adds visible rows exactly and skips nulls. On the integer field FAA01 it gives 1
    // + 2 + 3 + 4 + 5 = 15 units.
    EXPECT_EQ(table.SumCurrency(QStringLiteral("FAA06")).raw(), 1005000 + 200000 + 1 - 72500);
    EXPECT_EQ(table.SumCurrency(QStringLiteral("FAA01")), Currency::fromUnits(15));
    table.Edit();
    table.FieldByName(QStringLiteral("FAA06")).SetAsString(QStringLiteral("0.5"));
    // The unposted 0.5 on row 1 (raw 5000) is used in place of the stored 100.5.
    EXPECT_EQ(table.SumCurrency(QStringLiteral("FAA06")).raw(), 5000 + 200000 + 1 - 72500);
    table.Cancel();
    table.SetFilter(QStringLiteral("FAA02 = '住院'"));
    table.SetFiltered(true);
    // Under the filter only rows 2 and 5 count. A text field cannot be summed, and with two
    // visible rows CellAt(2, 0) is refused.
    EXPECT_EQ(table.SumCurrency(QStringLiteral("FAA06")).raw(), 200000 - 72500);
    EXPECT_THROW(table.SumCurrency(QStringLiteral("FAA02")), EDatabaseError);
    EXPECT_THROW(table.CellAt(2, 0), EDatabaseError);
}

TEST_F(RangeTableTest, DateTimesKeepTheirTypeAndTexts)
{
    // AsString shows a date-time without milliseconds.
    TField& issued = table.FieldByName(QStringLiteral("FAA12"));
    EXPECT_EQ(issued.AsString(), QStringLiteral("2024-03-01 08:00:00"));
    EXPECT_EQ(issued.AsDateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    table.Edit();
    // A date-time before 1899-12-30 keeps its milliseconds through Post.
    issued.SetAsDateTime(QDateTime(QDate(1899, 12, 29), QTime(23, 59, 59, 999)));
    table.Post();
    EXPECT_EQ(issued.AsDateTime(), QDateTime(QDate(1899, 12, 29), QTime(23, 59, 59, 999)));

    TMemTable days;
    days.AddField(QStringLiteral("D"), TFieldType::ftDate);
    days.AddField(QStringLiteral("T"), TFieldType::ftTime);
    days.AddField(QStringLiteral("B"), TFieldType::ftBoolean);
    days.Open();
    days.Append();
    // A date field drops the time part of the text, and a time field reads back on 1899-12-30. A
    // boolean set from true reads as True and as integer 1.
    days.FieldByName(QStringLiteral("D")).SetAsString(QStringLiteral("2014-03-05 08:30:00"));
    days.FieldByName(QStringLiteral("T")).SetAsString(QStringLiteral("08:30:15.250"));
    days.FieldByName(QStringLiteral("B")).SetAsString(QStringLiteral("true"));
    days.Post();
    EXPECT_EQ(days.FieldByName(QStringLiteral("D")).AsString(), QStringLiteral("2014-03-05"));
    EXPECT_EQ(days.FieldByName(QStringLiteral("D")).AsDateTime().time(), QTime(0, 0));
    EXPECT_EQ(days.FieldByName(QStringLiteral("T")).AsDateTime(), QDateTime(QDate(1899, 12, 30), QTime(8, 30, 15, 250)));
    EXPECT_EQ(days.FieldByName(QStringLiteral("B")).AsString(), QStringLiteral("True"));
    EXPECT_EQ(days.FieldByName(QStringLiteral("B")).AsInteger(), 1);
}

TEST(MemTable, EditingATextManyTimesKeepsEveryValue)
{
    TMemTable table;
    table.AddField(QStringLiteral("N"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("S"), TFieldType::ftMemo);
    table.Open();
    for (int i = 0; i < 50; ++i) {
        table.Append();
        table.FieldByName(QStringLiteral("N")).SetAsInteger(i);
        table.FieldByName(QStringLiteral("S")).SetAsString(QStringLiteral("row %1").arg(i));
        table.Post();
    }
    // Growing texts move to the arena's end; the arena compacts on the way.
    for (int round = 0; round < 20; ++round) {
        for (table.First(); !table.Eof(); table.Next()) {
            table.Edit();
            table.FieldByName(QStringLiteral("S")).SetAsString(
                QStringLiteral("row %1 round %2 %3").arg(table.RecNo()).arg(round).arg(QString(round * 10, QLatin1Char('x'))));
            table.Post();
        }
    }
    // Record 17 holds row 17, last edited in round 19 with 190 x characters.
    table.SetRecNo(17);
    EXPECT_EQ(table.FieldByName(QStringLiteral("S")).AsString(),
              QStringLiteral("row 17 round 19 %1").arg(QString(190, QLatin1Char('x'))));
}

// One text for ParseIsoDateTime and the calendar instant it must give.
struct TStoredDateTime {
    const char* Text;
    QDateTime Expected;  // invalid: refused
};

class StoredDateTimes : public ::testing::TestWithParam<TStoredDateTime> {};

// ParseIsoDateTime reports success and fills msecs, and DateTimeFromMSecs turns that back into a
// QDateTime that must equal the expected one. A refused text must pair with an invalid
// expectation.
TEST_P(StoredDateTimes, ParseToTheSameInstantAsTheCalendar)
{
    int64_t msecs = 0;
    const bool parsed = ParseIsoDateTime(GetParam().Text, msecs);
    EXPECT_EQ(parsed, GetParam().Expected.isValid()) << GetParam().Text;
    if (parsed) {
        EXPECT_EQ(DateTimeFromMSecs(msecs), GetParam().Expected) << GetParam().Text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MemTable, StoredDateTimes,
    ::testing::Values(TStoredDateTime{"2024-02-29 23:59:59.999", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))},
                      TStoredDateTime{"1899-12-30", QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
                      TStoredDateTime{"1899-12-29 12:00:00", QDateTime(QDate(1899, 12, 29), QTime(12, 0))},
                      TStoredDateTime{"2000-03-01T00:00:01", QDateTime(QDate(2000, 3, 1), QTime(0, 0, 1))},
                      TStoredDateTime{"2014-03-05 08:30:00:000", QDateTime(QDate(2014, 3, 5), QTime(8, 30))},
                      TStoredDateTime{"1600-01-01 00:00:00.001", QDateTime(QDate(1600, 1, 1), QTime(0, 0, 0, 1))},
                      // Fractions as PostgreSQL writes them, rounded to the millisecond.
                      TStoredDateTime{"2024-03-01 08:00:00.5", QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 500))},
                      TStoredDateTime{"2024-03-01 08:00:00.1235", QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 124))},
                      TStoredDateTime{"2024-03-01 08:00:00.123456", QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 123))},
                      TStoredDateTime{"2024-03-01 23:59:59.9996", QDateTime(QDate(2024, 3, 2), QTime(0, 0))},
                      TStoredDateTime{"2024-03-01 08:00:00.", QDateTime()},
                      TStoredDateTime{"2024-03-01 08:00:00:12", QDateTime()},
                      TStoredDateTime{"2024-03-01 08:00:00.12a", QDateTime()},
                      TStoredDateTime{"2024-03-01 08:00:00+08", QDateTime()},
                      TStoredDateTime{"2023-02-29", QDateTime()}, TStoredDateTime{"2024-13-01", QDateTime()},
                      TStoredDateTime{"2024-01-01 24:00:00", QDateTime()}, TStoredDateTime{"2024-1-01", QDateTime()},
                      TStoredDateTime{"", QDateTime()}));

// ---------------------------------------------------------------- locate

TEST_F(RangeTableTest, LocateFindsByOneOrMoreFieldsAndKeepsTheCursorWhenNotFound)
{
    // Several fields are joined by semicolons, with one value each. A null QVariant finds the row
    // whose amount is null, and a Currency finds raw 200000 (20). Text is converted to the field's
    // type.
    EXPECT_TRUE(table.Locate(QStringLiteral("FAA01"), 4));
    EXPECT_EQ(CurrentId(), 4);
    EXPECT_TRUE(table.Locate(QStringLiteral("FAA02;FAA01"), {QStringLiteral("住院"), 5}));
    EXPECT_EQ(CurrentId(), 5);
    EXPECT_TRUE(table.Locate(QStringLiteral("FAA06"), QVariant()));
    EXPECT_EQ(CurrentId(), 3);
    EXPECT_TRUE(table.Locate(QStringLiteral("FAA06"), QVariant::fromValue(Currency::fromRaw(200000))));
    EXPECT_EQ(CurrentId(), 2);
    EXPECT_TRUE(table.Locate(QStringLiteral("FAA06"), QStringLiteral("-7.25")));
    EXPECT_EQ(CurrentId(), 5);
    // A miss leaves the cursor where it was, and a field list longer than the value list raises.
    EXPECT_FALSE(table.Locate(QStringLiteral("FAA01"), 99));
    EXPECT_EQ(CurrentId(), 5);
    EXPECT_THROW(table.Locate(QStringLiteral("FAA01;FAA02"), QVariantList{1}), EDatabaseError);

    TMemTable names;
    names.AddField(QStringLiteral("BCE03"), TFieldType::ftString, 30);
    names.Open();
    for (const char* name : {"Zhang San", "zhao liu", "Li Si"}) {
        names.Append();
        names.FieldByName(QStringLiteral("BCE03")).SetAsString(QString::fromLatin1(name));
        names.Post();
    }
    // Without PartialKey the whole value must match, so the search fails even when case is
    // ignored. With both options it matches the start of the second name, record 2.
    EXPECT_FALSE(names.Locate(QStringLiteral("BCE03"), QStringLiteral("ZHAO")));
    EXPECT_FALSE(names.Locate(QStringLiteral("BCE03"), QStringLiteral("ZHAO"), {.CaseInsensitive = true}));
    EXPECT_TRUE(names.Locate(QStringLiteral("BCE03"), QStringLiteral("ZHAO"), {.CaseInsensitive = true, .PartialKey = true}));
    EXPECT_EQ(names.RecNo(), 2);
}

// ---------------------------------------------------------------- bookmarks

TEST_F(RangeTableTest, BookmarkSurvivesInsertsAndDeletesElsewhere)
{
    // The bookmark stays on id 4 through an insert before it, a delete of another row and an
    // append. It fails only once its own row is deleted.
    table.SetRecNo(4);
    const TBookmark mark = table.GetBookmark();
    table.First();
    table.Insert();
    table.FieldByName(QStringLiteral("FAA01")).SetAsInteger(20);
    table.Post();
    table.Locate(QStringLiteral("FAA01"), 2);
    table.Delete();
    AppendRange(table, {21, QStringLiteral("x"), "1", nullptr});
    ASSERT_TRUE(table.BookmarkValid(mark));
    table.GotoBookmark(mark);
    EXPECT_EQ(CurrentId(), 4);

    table.Delete();
    EXPECT_FALSE(table.BookmarkValid(mark));
    EXPECT_THROW(table.GotoBookmark(mark), EDatabaseError);
}

TEST_F(RangeTableTest, BookmarkOfAFilteredOutRowOrAnEmptiedTableFails)
{
    // A bookmark to a row the filter hides cannot be reached until the filter is off, and
    // EmptyDataSet invalidates it.
    table.SetRecNo(2);
    const TBookmark mark = table.GetBookmark();
    table.SetFilter(QStringLiteral("FAA01 <> 2"));
    table.SetFiltered(true);
    EXPECT_THROW(table.GotoBookmark(mark), EDatabaseError);
    table.SetFiltered(false);
    table.GotoBookmark(mark);
    EXPECT_EQ(CurrentId(), 2);
    table.EmptyDataSet();
    EXPECT_FALSE(table.BookmarkValid(mark));
}

// ---------------------------------------------------------------- filters

struct TFilterCase {
    const char* Text;
    std::vector<int> Ids;
};

class FilterTexts : public RangeTableTest, public ::testing::WithParamInterface<TFilterCase> {};

// The filter text applies once Filtered is on; Ids walks the visible rows and RecordCount counts
// only them.
TEST_P(FilterTexts, ShowOnlyMatchingRows)
{
    table.SetFilter(QString::fromUtf8(GetParam().Text));
    table.SetFiltered(true);
    EXPECT_EQ(Ids(), GetParam().Ids);
    EXPECT_EQ(table.RecordCount(), static_cast<int>(GetParam().Ids.size()));
}

// A comparison with null never matches, so row 3 is left out of FAA06 > 10, and row 4 out of the
// date comparisons unless is null is asked for. Dates compare with quoted text, and field names
// may be bracketed or in any case. A doubled quote stands for one quote. One field may be compared
// with another (4 > 0.0001, 5 > -7.25), and a blank text shows every row.
INSTANTIATE_TEST_SUITE_P(
    MemTable, FilterTexts,
    ::testing::Values(TFilterCase{"FAA02 = '门诊'", {1, 3}}, TFilterCase{"FAA06 > 10", {1, 2}},
                      TFilterCase{"FAA06 is null", {3}}, TFilterCase{"FAA06 IS NOT NULL and FAA06 < 1", {4, 5}},
                      TFilterCase{"not FAA06 is null and FAA06 <= 0.0001", {4, 5}},
                      TFilterCase{"FAA02 <> '住院' and (FAA01 >= 3 or FAA06 = 100.5)", {1, 3, 4}},
                      TFilterCase{"FAA12 < '2024-03-02'", {1}},
                      TFilterCase{"FAA12 >= '2024-03-03' or FAA12 is null", {3, 4, 5}},
                      TFilterCase{"FAA06 = -7.25", {5}}, TFilterCase{"[FAA01] = 2 or FAA01=4", {2, 4}},
                      TFilterCase{"faa02 = 'X''Y'", {}}, TFilterCase{"FAA01 > FAA06", {4, 5}},
                      TFilterCase{"   ", {1, 2, 3, 4, 5}}));

class BadFilterTexts : public RangeTableTest, public ::testing::WithParamInterface<const char*> {};

// A filter naming an unknown field, lacking an operand, leaving a parenthesis or quote open,
// comparing an integer with text, using an unknown operator, having a stray trailing word or
// putting a value after is raises on SetFiltered(true), and Filtered stays false.
TEST_P(BadFilterTexts, AreRefusedAndLeaveTheTableUnfiltered)
{
    table.SetFilter(QString::fromUtf8(GetParam()));
    EXPECT_THROW(table.SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(table.Filtered());
    EXPECT_EQ(table.RecordCount(), 5);
}

INSTANTIATE_TEST_SUITE_P(MemTable, BadFilterTexts,
                         ::testing::Values("FAA99 = 1", "FAA01 =", "(FAA01 = 1", "FAA01 = 'abc'", "FAA01 ~ 1",
                                           "FAA02 = 'open", "FAA01 = 1 FAA02", "FAA01 is 1"));

TEST_F(RangeTableTest, FilterSwitchedOffKeepsItsText)
{
    const QString text = QStringLiteral("FAA02 = '住院'");
    table.SetFilter(text);
    table.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 5}));
    // Switching the filter off keeps its text and shows all five rows.
    table.SetFiltered(false);
    EXPECT_EQ(table.Filter(), text);
    EXPECT_EQ(table.RecordCount(), 5);
    table.SetFilter(QStringLiteral("FAA01 = 3"));
    EXPECT_EQ(table.RecordCount(), 5);  // a text alone filters nothing
}

TEST_F(RangeTableTest, FilterCallbackReadsTheRowUnderTestAndCombinesWithTheText)
{
    // The callback reads the row under test through FieldByName. It and the text must both pass,
    // so the even ids {2, 4} meet the text's rows {2, 5} in {2}.
    table.SetOnFilterRecord([](TMemTable& t) { return t.FieldByName(QStringLiteral("FAA01")).AsInteger() % 2 == 0; });
    table.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));
    // Changing the text while Filtered is on refilters at once.
    table.SetFilter(QStringLiteral("FAA02 = '住院'"));
    EXPECT_EQ(Ids(), (std::vector<int>{2}));
    // Outside the filter the fields read the current row again.
    EXPECT_EQ(CurrentId(), 2);
}

TEST_F(RangeTableTest, InsertAndDeleteUnderAFilterKeepTheTableOrder)
{
    // The insert goes before the current visible row, id 2, which is also before that row in the
    // full table. Deleting the last visible row, id 5, leaves the rest of the table order
    // untouched.
    table.SetFilter(QStringLiteral("FAA02 = '住院'"));
    table.SetFiltered(true);
    table.Insert();
    table.FieldByName(QStringLiteral("FAA01")).SetAsInteger(40);
    table.FieldByName(QStringLiteral("FAA02")).SetAsString(QStringLiteral("住院"));
    table.Post();
    EXPECT_EQ(Ids(), (std::vector<int>{40, 2, 5}));
    table.Last();
    table.Delete();
    EXPECT_EQ(Ids(), (std::vector<int>{40, 2}));
    table.SetFiltered(false);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 40, 2, 3, 4}));
}

TEST_F(RangeTableTest, FilteredRowsFollowEditsAppendsAndCaseOption)
{
    table.SetFilter(QStringLiteral("FAA02 = '门诊'"));
    table.SetFiltered(true);
    // Row 1, edited out of the filter's set, vanishes from the visible rows; an appended row shows
    // only if it passes.
    table.Edit();
    table.FieldByName(QStringLiteral("FAA02")).SetAsString(QStringLiteral("住院"));
    table.Post();
    EXPECT_EQ(Ids(), (std::vector<int>{3}));
    AppendRange(table, {30, QStringLiteral("住院"), "1", nullptr});
    AppendRange(table, {31, QStringLiteral("门诊"), "1", nullptr});
    EXPECT_EQ(Ids(), (std::vector<int>{3, 31}));
    table.SetFiltered(false);
    EXPECT_EQ(table.RecordCount(), 7);

    TMemTable codes;
    codes.AddField(QStringLiteral("C"), TFieldType::ftString, 10);
    codes.Open();
    for (const char* code : {"ab", "AB", "cd"}) {
        codes.Append();
        codes.FieldByName(QStringLiteral("C")).SetAsString(QString::fromLatin1(code));
        codes.Post();
    }
    codes.SetFilter(QStringLiteral("C = 'ab'"));
    codes.SetFiltered(true);
    EXPECT_EQ(codes.RecordCount(), 1);
    // Switching the comparison to ignore case refilters, so AB now matches too.
    codes.SetFilterCaseInsensitive(true);
    EXPECT_EQ(codes.RecordCount(), 2);
}

// ---------------------------------------------------------------- events

class EventLog : public RangeTableTest {
protected:
    void SetUp() override
    {
        RangeTableTest::SetUp();
        // Builds a handler that appends the event's name to log, so each case can compare the
        // whole sequence.
        auto logger = [this](const char* name) { return [this, name](TMemTable&) { log << QString::fromLatin1(name); }; };
        TDataSetEvents& events = table.Events();
        events.BeforeScroll = logger("BeforeScroll");
        events.AfterScroll = logger("AfterScroll");
        events.BeforePost = logger("BeforePost");
        events.AfterPost = logger("AfterPost");
        events.BeforeDelete = logger("BeforeDelete");
        events.AfterDelete = logger("AfterDelete");
        events.BeforeInsert = logger("BeforeInsert");
        events.AfterInsert = logger("AfterInsert");
        events.OnNewRecord = logger("OnNewRecord");
    }
    QStringList log;
};

// One action and the handler names it must fire, in order.
struct TEventCase {
    const char* Name;
    std::function<void(TMemTable&)> Action;
    QStringList Expected;
};

class EventOrder : public EventLog, public ::testing::WithParamInterface<TEventCase> {};

TEST_P(EventOrder, FiresHandlersInOrder)
{
    GetParam().Action(table);
    EXPECT_EQ(log, GetParam().Expected) << log.join(QLatin1Char(' ')).toStdString();
}

// A Locate that finds nothing fires nothing. Append fires its insert and scroll events around
// OnNewRecord, and Post then adds its pair. An edit left pending is posted before Next scrolls.
// Delete fires BeforeScroll ahead of AfterDelete and AfterScroll after it.
INSTANTIATE_TEST_SUITE_P(
    MemTable, EventOrder,
    ::testing::Values(
        TEventCase{"Next", [](TMemTable& t) { t.Next(); }, {"BeforeScroll", "AfterScroll"}},
        TEventCase{"Locate", [](TMemTable& t) { t.Locate(QStringLiteral("FAA01"), 3); }, {"BeforeScroll", "AfterScroll"}},
        TEventCase{"LocateMiss", [](TMemTable& t) { t.Locate(QStringLiteral("FAA01"), 30); }, {}},
        TEventCase{"EditPost",
                   [](TMemTable& t) {
                       t.Edit();
                       t.FieldByName(QStringLiteral("FAA02")).SetAsString(QStringLiteral("x"));
                       t.Post();
                   },
                   {"BeforePost", "AfterPost"}},
        TEventCase{"AppendPost",
                   [](TMemTable& t) {
                       t.Append();
                       t.Post();
                   },
                   {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost",
                    "AfterPost"}},
        TEventCase{"EditThenScroll",
                   [](TMemTable& t) {
                       t.Edit();
                       t.Next();
                   },
                   {"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
        TEventCase{"Delete", [](TMemTable& t) { t.Delete(); },
                   {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}}),
    [](const ::testing::TestParamInfo<TEventCase>& info) { return std::string(info.param.Name); });

TEST_F(EventLog, AbortingBeforePostKeepsTheRowUnposted)
{
    // An exception from BeforePost aborts the post and keeps insert state, so Cancel still
    // discards the row.
    table.Events().BeforePost = [](TMemTable&) { throw EDatabaseError(QStringLiteral("不能保存")); };
    table.Append();
    table.FieldByName(QStringLiteral("FAA01")).SetAsInteger(9);
    EXPECT_THROW(table.Post(), EDatabaseError);
    EXPECT_EQ(table.State(), TDataSetState::dsInsert);
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 5);
}

TEST_F(EventLog, NewRecordHandlerFillsDefaultsAndBeforePostDerivedFields)
{
    // OnNewRecord fills a default when the row is started, and BeforePost derives FAA06 from
    // FAA01, so id 12 stores 12 units.
    table.Events().OnNewRecord = [](TMemTable& t) { t.FieldByName(QStringLiteral("FAA02")).SetAsString(QStringLiteral("挂号")); };
    table.Events().BeforePost = [](TMemTable& t) {
        t.FieldByName(QStringLiteral("FAA06")).SetAsCurrency(Currency::fromUnits(t.FieldByName(QStringLiteral("FAA01")).AsInteger()));
    };
    table.Append();
    table.FieldByName(QStringLiteral("FAA01")).SetAsInteger(12);
    table.Post();
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAA02")).AsString(), QStringLiteral("挂号"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAA06")).AsCurrency(), Currency::fromUnits(12));
}

TEST_F(EventLog, HandlersCanBeSavedClearedAndPutBack)
{
    // Events() gives the handler set by reference, and it can be copied, cleared with {} and put
    // back.
    const TDataSetEvents saved = table.Events();
    table.Events() = {};
    table.Next();
    // With no handlers, Next and Delete log nothing.
    table.Delete();
    EXPECT_TRUE(log.isEmpty());
    table.Events() = saved;
    table.Next();
    EXPECT_EQ(log, (QStringList{"BeforeScroll", "AfterScroll"}));
}

// ---------------------------------------------------------------- bulk load and controls

TEST_F(EventLog, BulkLoadIsQuietAndEndsOnTheFirstRow)
{
    // Bulk loading addresses fields by index: 0 to 3 in field order FAA01, FAA02, FAA06, FAA12. It
    // runs no handlers, and counting from EmptyDataSet's end the load emits one DataReset and one
    // CurrentChanged in all. It leaves the cursor on record 1.
    int resets = 0, currents = 0;
    QObject::connect(&table, &TMemTable::DataReset, [&] { ++resets; });
    QObject::connect(&table, &TMemTable::CurrentChanged, [&] { ++currents; });
    table.EmptyDataSet();
    resets = currents = 0;
    table.BeginBulkLoad(3);
    for (int i = 0; i < 3; ++i) {
        table.BulkAppendInt(0, 100 + i);
        table.BulkAppendBytes(1, "批量");
        table.BulkAppendCurrency(2, Currency::fromRaw(12345 * i));
        if (i == 1)
            table.BulkAppendNull(3);
        else
            table.BulkAppendDateTime(3, QDateTime(QDate(2024, 1, 1 + i), QTime(12, 0)));
        table.BulkEndRow();
    }
    // A row missing a value is refused and dropped; loading goes on.
    table.BulkAppendInt(0, 999);
    EXPECT_THROW(table.BulkEndRow(), EDatabaseError);
    // BulkAppendValue converts each value to its field's type: text to an integer and to a
    // date-time, and 2.5 to raw 25000.
    table.BulkAppendValue(0, QStringLiteral("103"));
    table.BulkAppendValue(1, QStringLiteral("值"));
    table.BulkAppendValue(2, 2.5);
    table.BulkAppendValue(3, QStringLiteral("2024-02-01 00:00:00.001"));
    table.BulkEndRow();
    EXPECT_TRUE(log.isEmpty());
    table.EndBulkLoad();

    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(currents, 1);
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(Ids(), (std::vector<int>{100, 101, 102, 103}));
    // Record 2 (i = 1) has a null date and raw 12345.
    table.SetRecNo(2);
    EXPECT_TRUE(table.FieldByName(QStringLiteral("FAA12")).IsNull());
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAA06")).AsCurrency().raw(), 12345);
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAA02")).AsString(), QStringLiteral("批量"));
    table.Last();
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAA06")).AsCurrency(), Currency::fromRaw(25000));
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAA12")).AsDateTime().time().msec(), 1);
    // The handlers are back.
    EXPECT_FALSE(log.isEmpty());
}

TEST_F(RangeTableTest, DisabledControlsHearNothingUntilTheLastEnable)
{
    int resets = 0, changes = 0, currents = 0;
    QObject::connect(&table, &TMemTable::DataReset, [&] { ++resets; });
    QObject::connect(&table, &TMemTable::RowChanged, [&] { ++changes; });
    QObject::connect(&table, &TMemTable::CurrentChanged, [&] { ++currents; });
    // Disabling nests. The first Enable after two Disables signals nothing, and the second sends
    // one DataReset in place of per-row changes; an extra Enable is ignored.
    table.DisableControls();
    table.DisableControls();
    for (table.First(); !table.Eof(); table.Next()) {
        table.Edit();
        // Each id is multiplied by 10, giving 10 to 50.
        table.FieldByName(QStringLiteral("FAA01")).SetAsInteger(table.FieldByName(QStringLiteral("FAA01")).AsInteger() * 10);
        table.Post();
    }
    table.EnableControls();
    EXPECT_EQ(resets + changes + currents, 0);
    table.EnableControls();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(table.ControlsDisabled());
    table.EnableControls();  // one too many does no harm
    EXPECT_EQ(Ids(), (std::vector<int>{10, 20, 30, 40, 50}));
}

// ---------------------------------------------------------------- structure

TEST_F(RangeTableTest, CopyTakesStructureAndVisibleRows)
{
    // CopyFrom takes every field with its label but only the rows the filter shows, 2 and 5; -7.25
    // is raw -72500.
    table.FieldByName(QStringLiteral("FAA06")).SetDisplayLabel(QStringLiteral("金额"));
    table.SetFilter(QStringLiteral("FAA02 = '住院'"));
    table.SetFiltered(true);
    TMemTable copy;
    copy.CopyFrom(table);
    EXPECT_EQ(copy.FieldCount(), 4);
    EXPECT_EQ(copy.FieldByName(QStringLiteral("FAA06")).DisplayLabel(), QStringLiteral("金额"));
    ASSERT_EQ(copy.RecordCount(), 2);
    copy.Last();
    EXPECT_EQ(copy.FieldByName(QStringLiteral("FAA06")).AsCurrency(), Currency::fromRaw(-72500));
}

TEST_F(RangeTableTest, StructureChangesNeedAClosedTable)
{
    // An open table refuses structure changes, and a closed one refuses navigation. A second field
    // whose name differs only in case is refused, and a table with no fields cannot open.
    EXPECT_THROW(table.ClearFields(), EDatabaseError);
    EXPECT_THROW(table.AddField(QStringLiteral("X"), TFieldType::ftInteger), EDatabaseError);
    table.Close();
    EXPECT_FALSE(table.Active());
    EXPECT_THROW(table.First(), EDatabaseError);
    EXPECT_THROW(table.AddField(QStringLiteral("faa01"), TFieldType::ftInteger), EDatabaseError);
    table.ClearFields();
    EXPECT_EQ(table.FieldCount(), 0);
    EXPECT_THROW(table.Open(), EDatabaseError);

    QSqlRecord record;
    record.append(QSqlField(QStringLiteral("FAH01"), QMetaType(QMetaType::Int)));
    record.append(QSqlField(QStringLiteral("FAH02"), QMetaType(QMetaType::QString)));
    record.append(QSqlField(QStringLiteral("FAH15"), QMetaType(QMetaType::QDateTime)));
    record.append(QSqlField(QStringLiteral("FAH08"), QMetaType(QMetaType::Double)));
    QSqlField amount(QStringLiteral("FAD08"), QMetaType(QMetaType::QString));
    amount.setLength(18);
    amount.setPrecision(4);
    record.append(amount);
    // Field definitions come from a QSqlRecord: int, text, date-time and double map to their own
    // types, and a text field with precision 4 maps to currency.
    table.SetFieldDefsFromRecord(record);
    table.Open();
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAH01")).DataType(), TFieldType::ftInteger);
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAH02")).DataType(), TFieldType::ftString);
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAH15")).DataType(), TFieldType::ftDateTime);
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAH08")).DataType(), TFieldType::ftFloat);
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAD08")).DataType(), TFieldType::ftCurrency);
    EXPECT_TRUE(table.IsEmpty());
}
