// Footer summaries over a memory table: exact money, formats, kinds a field
// type cannot take, money handed over as text, and keeping up with edits
// without new passes.
#include "GridTestFixture.h"

#include "ui/uQvGrid.h"
#include "ui/uQvGridSummary.h"

using namespace gridtest;

namespace {

// Shows `table` in a grid with footers; the column of `field`.
int ShowWithFooter(TQvGrid& grid, TMemTable& table, const QString& field)
{
    // Footers are switched on before the data set is bound; callers check that the returned column
    // index is not negative before they use it.
    TQvGridViewOptions options;
    options.Footer = true;
    grid.SetViewOptions(options);
    grid.SetDataSet(&table);
    return grid.ColumnOfField(field);
}

} // namespace

// Parse splits a format at its number pattern. For example, "共(0)条" gives prefix "共(", pattern "0"
// and suffix ")条". A format without pattern characters is all prefix, and the comma in "#,##0.00"
// stays inside the pattern.
TEST(GridSummaryFormat, SplitsPatternFromTexts)
{
    struct TCase {
        const char* Format;
        const char* Prefix;
        const char* Pattern;
        const char* Suffix;
    };
    const TCase cases[] = {
        {"合计:0.00", "合计:", "0.00", ""},
        {"合计(0.######)", "合计(", "0.######", ")"},
        {"共(0)条", "共(", "0", ")条"},
        {"#,##0.00", "", "#,##0.00", ""},
        {"合计", "合计", "", ""},
        {"", "", "", ""},
    };
    for (const TCase& c : cases) {
        const TQvSummaryFormat parts = TQvSummaryFormat::Parse(QString::fromUtf8(c.Format));
        EXPECT_EQ(parts.Prefix, QString::fromUtf8(c.Prefix)) << c.Format;
        EXPECT_EQ(parts.Pattern, QString::fromUtf8(c.Pattern)) << c.Format;
        EXPECT_EQ(parts.Suffix, QString::fromUtf8(c.Suffix)) << c.Format;
    }
}

// Text fields may be summed and counted but not given a max, date-times take a max but no sum, and
// booleans take no min.
TEST(GridSummaryKinds, FieldTypesDecideWhatCanBeSummed)
{
    EXPECT_TRUE(SummaryKindAllowed(TQvSummaryKind::skSum, TFieldType::ftCurrency));
    EXPECT_TRUE(SummaryKindAllowed(TQvSummaryKind::skAverage, TFieldType::ftLargeint));
    EXPECT_TRUE(SummaryKindAllowed(TQvSummaryKind::skSum, TFieldType::ftString));  // money handed over as text
    EXPECT_FALSE(SummaryKindAllowed(TQvSummaryKind::skMax, TFieldType::ftString));
    EXPECT_FALSE(SummaryKindAllowed(TQvSummaryKind::skSum, TFieldType::ftDateTime));
    EXPECT_TRUE(SummaryKindAllowed(TQvSummaryKind::skMax, TFieldType::ftDateTime));
    EXPECT_FALSE(SummaryKindAllowed(TQvSummaryKind::skMin, TFieldType::ftBoolean));
    EXPECT_TRUE(SummaryKindAllowed(TQvSummaryKind::skCount, TFieldType::ftString));
}

// The summaries are attached straight to the table with no grid, so these tests see the
// computation alone.
class GridSummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillStandard(table);
        summaries.SetTable(&table);
    }
    // Each call adds a new item and asks for its text at once.
    QString Show(const char* field, TQvSummaryKind kind, const char* format)
    {
        const int item = summaries.Add({QString::fromLatin1(field), kind, QString::fromUtf8(format)});
        return summaries.DisplayText(item);
    }

    TMemTable table;
    TQvGridSummaries summaries;
};

TEST_F(GridSummaryTest, EveryKindInItsFormat)
{
    // Amounts 100.5, 20, null, 0.0001, -7.25.
    struct TCase {
        const char* Field;
        TQvSummaryKind Kind;
        const char* Format;
        const char* Expected;
    };
    // Worked values: the sum is 100.5 + 20 + 0.0001 - 7.25 = 113.2501, shown as 113.25 under
    // "0.00". The count skips the null, giving 4 against 5 IDs. The average is 113.2501 / 4 =
    // 28.312525, cut to 28.3125 by "0.####". For DAY, the date-time text replaces the pattern and
    // the prefix is kept.
    const TCase cases[] = {
        {"AMOUNT", TQvSummaryKind::skSum, "合计:0.00", "合计:113.25"},
        {"AMOUNT", TQvSummaryKind::skSum, "合计(0.######)", "合计(113.2501)"},
        {"AMOUNT", TQvSummaryKind::skSum, "", "113.2501"},
        {"AMOUNT", TQvSummaryKind::skMin, "最小值(0.######)", "最小值(-7.25)"},
        {"AMOUNT", TQvSummaryKind::skMax, "0.####", "100.5"},
        {"AMOUNT", TQvSummaryKind::skCount, "共(0)条", "共(4)条"},
        {"ID", TQvSummaryKind::skCount, "共(0)条", "共(5)条"},
        {"AMOUNT", TQvSummaryKind::skAverage, "0.####", "28.3125"},
        {"ID", TQvSummaryKind::skSum, "", "15"},
        {"ID", TQvSummaryKind::skAverage, "0.##", "3"},
        {"DAY", TQvSummaryKind::skMax, "", "2024-03-05 23:59:59"},
        {"DAY", TQvSummaryKind::skMin, "最早:0", "最早:2024-03-01 08:00:00"},
        // A kind the field cannot take shows its format text itself.
        {"DAY", TQvSummaryKind::skSum, "合计(0.######)", "合计(0.######)"},
        // Texts that are no amounts have no sum.
        {"NAME", TQvSummaryKind::skSum, "合计(0.######)", ""},
        {"NAME", TQvSummaryKind::skSum, "", ""},
        {"NO_SUCH_FIELD", TQvSummaryKind::skSum, "", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Show(c.Field, c.Kind, c.Format), QString::fromUtf8(c.Expected)) << c.Field << " " << c.Format;
    // Each Show asks for text right after its Add, so every case costs one pass: 16 cases, 16
    // passes. In EditsInsertsAndDeletesNeedNoNewPass, by contrast, two items added before the
    // first text share one pass.
    EXPECT_EQ(summaries.ComputeCount(), static_cast<int>(std::size(cases)));
}

TEST_F(GridSummaryTest, MoneySumsStayExactWhereDoublesDrift)
{
    table.EmptyDataSet();
    // 900000000000 plus ten times 0.0001 is exactly 900000000000.001; at that magnitude a double
    // cannot hold each 0.0001 exactly, so the running double sum does not come out at
    // 900000000000.0010.
    const char* amounts[] = {"900000000000", "0.0001", "0.0001", "0.0001", "0.0001", "0.0001",
                             "0.0001", "0.0001", "0.0001", "0.0001", "0.0001"};
    double drifting = 0;
    for (const char* amount : amounts) {
        AppendRow(table, {1, "x", 0, amount, 0, nullptr});
        drifting += QString::fromLatin1(amount).toDouble();
    }
    const int item = summaries.Add({QStringLiteral("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("0.####")});
    // "0.####" drops the trailing zero of .0010, which leaves .001.
    EXPECT_EQ(summaries.DisplayText(item), QStringLiteral("900000000000.001"));
    EXPECT_EQ(summaries.Value(item).value<Currency>(), *Currency::parse("900000000000.001"));
    EXPECT_NE(QString::number(drifting, 'f', 4), QStringLiteral("900000000000.0010"));
}

TEST_F(GridSummaryTest, AverageOfMoneyRoundsHalfAwayFromZero)
{
    table.EmptyDataSet();
    for (const char* amount : {"0.0001", "0.0002"})
        AppendRow(table, {1, "x", 0, amount, 0, nullptr});
    const int positive = summaries.Add({QStringLiteral("AMOUNT"), TQvSummaryKind::skAverage, QString()});
    // Raw amounts 1 and 2 average to 1.5 units and round to 2. After every row is negated, -1.5
    // must round to -2, away from zero, and not up to -1.
    EXPECT_EQ(summaries.Value(positive).value<Currency>().raw(), 2);  // 1.5 units of 1/10000
    table.First();
    while (!table.Eof()) {
        table.Edit();
        table.FieldByName(QStringLiteral("AMOUNT")).SetAsCurrency(-table.FieldByName(QStringLiteral("AMOUNT")).AsCurrency());
        table.Post();
        table.Next();
    }
    EXPECT_EQ(summaries.Value(positive).value<Currency>().raw(), -2);
}

TEST_F(GridSummaryTest, EditsInsertsAndDeletesNeedNoNewPass)
{
    const int sum = summaries.Add({QStringLiteral("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("0.####")});
    const int count = summaries.Add({QStringLiteral("ID"), TQvSummaryKind::skCount, QStringLiteral("共(0)条")});
    ASSERT_EQ(summaries.DisplayText(sum), QStringLiteral("113.2501"));
    // Both items were added before the first text, so one pass computed both, and the count must
    // still be 1 at the end.
    ASSERT_EQ(summaries.ComputeCount(), 1);

    // SetRecNo is 1-based, and record 2 holds 20, so the sum grows by 5.5 to 118.7501 while the
    // edit is still unposted.
    table.SetRecNo(2);  // 20 -> 25.5
    table.Edit();
    table.FieldByName(QStringLiteral("AMOUNT")).SetAsString(QStringLiteral("25.5"));
    EXPECT_EQ(summaries.DisplayText(sum), QStringLiteral("118.7501"));  // the row being edited counts
    table.Post();
    EXPECT_EQ(summaries.DisplayText(sum), QStringLiteral("118.7501"));

    table.SetRecNo(3);  // an edit given up brings the old amount back
    table.Edit();
    table.FieldByName(QStringLiteral("AMOUNT")).SetAsString(QStringLiteral("1000"));
    table.Cancel();
    EXPECT_EQ(summaries.DisplayText(sum), QStringLiteral("118.7501"));

    // Appending 1.25 gives 120.0001 and a sixth ID; deleting record 1, the 100.5, then leaves
    // 19.5001 and five IDs.
    AppendRow(table, {6, "孙八", 0, "1.25", 0, nullptr});
    EXPECT_EQ(summaries.DisplayText(sum), QStringLiteral("120.0001"));
    EXPECT_EQ(summaries.DisplayText(count), QStringLiteral("共(6)条"));

    table.SetRecNo(1);
    table.Delete();
    EXPECT_EQ(summaries.DisplayText(sum), QStringLiteral("19.5001"));
    EXPECT_EQ(summaries.DisplayText(count), QStringLiteral("共(5)条"));
    EXPECT_EQ(summaries.ComputeCount(), 1);
}

TEST_F(GridSummaryTest, LosingTheMinimumTakesOneNewPass)
{
    const int minimum = summaries.Add({QStringLiteral("AMOUNT"), TQvSummaryKind::skMin, QStringLiteral("0.####")});
    ASSERT_EQ(summaries.DisplayText(minimum), QStringLiteral("-7.25"));
    // Record 5 holds the minimum, -7.25. A deletion cannot reveal the next minimum from the
    // removed value, so one more pass finds 0.0001 and ComputeCount becomes 2.
    table.SetRecNo(5);
    table.Delete();
    EXPECT_EQ(summaries.DisplayText(minimum), QStringLiteral("0.0001"));
    EXPECT_EQ(summaries.ComputeCount(), 2);
    // A new smaller value is taken in place.
    AppendRow(table, {7, "y", 0, "-1", 0, nullptr});
    EXPECT_EQ(summaries.DisplayText(minimum), QStringLiteral("-1"));
    EXPECT_EQ(summaries.ComputeCount(), 2);
}

TEST_F(GridSummaryTest, FilterAndReloadCountOnlyVisibleRows)
{
    const int sum = summaries.Add({QStringLiteral("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("0.####")});
    // Only visible rows count: the KIND = 1 rows sum to 20.0001. After the table is emptied there
    // is no sum at all, which means an empty text and an invalid value rather than 0.
    table.SetFilter(QStringLiteral("KIND = 1"));
    table.SetFiltered(true);
    EXPECT_EQ(summaries.DisplayText(sum), QStringLiteral("20.0001"));
    table.SetFiltered(false);
    table.EmptyDataSet();
    EXPECT_EQ(summaries.DisplayText(sum), QString());
    EXPECT_FALSE(summaries.Value(sum).isValid());
}

// A money column the database handed over as text (SQLite does so for some
// computed amounts): the footer sums its cells exactly, as money.
TEST(GridSummaryOfTextMoney, TheFooterSumsTheTextsExactlyAndFollowsEdits)
{
    TMemTable table;
    table.AddField(QStringLiteral("VBL14"), TFieldType::ftString, 20);
    table.AddField(QStringLiteral("VBL13"), TFieldType::ftString, 30);
    table.Open();
    // A null amount leaves the cell null; other texts are set as given.
    const auto append = [&table](const char* kind, const char* amount) {
        table.Append();
        table.FieldByName(QStringLiteral("VBL14")).SetAsString(QString::fromUtf8(kind));
        if (amount)
            table.FieldByName(QStringLiteral("VBL13")).SetAsString(QString::fromLatin1(amount));
        table.Post();
    };
    append("现金", "900000000000");
    for (int i = 0; i < 10; ++i)
        append("银联卡", "0.0001");
    append("医保", nullptr);
    // A blank text counts as nothing in the sum, like the null.
    append("支票", " ");
    append("退款", "-0.5");
    // The column really is text, so the footer must read each cell as money.
    ASSERT_EQ(table.FieldByName(QStringLiteral("VBL13")).DataType(), TFieldType::ftString);

    TQvGrid grid;
    const int column = ShowWithFooter(grid, table, QStringLiteral("VBL13"));
    ASSERT_GE(column, 0);
    grid.AddFooterSummary(column, TQvSummaryKind::skSum);
    TQvGridSummaries& sums = *grid.FooterSummaries();
    // Worked sum: 900000000000 + 10 × 0.0001 - 0.5 = 899999999999.501, with the null and the blank
    // adding nothing; the value keeps the Currency type even though the field is text.
    const QVariant sum = sums.Value(0);
    ASSERT_EQ(sum.metaType(), QMetaType::fromType<Currency>());
    EXPECT_EQ(sum.value<Currency>(), *Currency::parse("899999999999.501"));
    EXPECT_EQ(grid.FooterTexts(column), QStringList{QStringLiteral("899999999999.501")});

    struct Edit {
        int row;
        const char* amount;
        const char* footer;
        const char* why;
    };
    // Rows are 0-based here, so SetRecNo takes row + 1. Row 1, one of the 0.0001 amounts, becomes
    // 12.3456 and adds 12.3455. Row 11 was the null, so 7 adds 7. Row 12 was the blank.
    const Edit edits[] = {
        {1, "12.3456", "900000000011.8465", "an amount changed"},
        {11, "7", "900000000018.8465", "a null becomes an amount"},
        {12, "现金", "", "a text that is no amount leaves no sum"},
        {12, "", "900000000018.8465", "blank again, it counts as nothing"},
    };
    for (const Edit& edit : edits) {
        table.SetRecNo(edit.row + 1);
        table.Edit();
        table.FieldByName(QStringLiteral("VBL13")).SetAsString(QString::fromUtf8(edit.amount));
        table.Post();
        EXPECT_EQ(grid.FooterTexts(column), QStringList{QString::fromUtf8(edit.footer)}) << edit.why;
    }
    // Deleting record 1 removes the 900000000000 and leaves 18.8465.
    table.SetRecNo(1);
    table.Delete();
    EXPECT_EQ(sums.DisplayText(0), QStringLiteral("18.8465"));
    EXPECT_EQ(sums.ComputeCount(), 1) << "kept up to date without a new pass";
}

// A window loads its table again and again into the same grid: an empty
// first load on SQLite types a money column as text, the next one as money
// (and a script may reorder its columns).  The footer follows each load.
TEST(GridSummaryOfReloadedTable, TheFooterFollowsTheFieldsOfEachLoad)
{
    TMemTable table;
    // The first load types VCI05 as text and has no rows, so the footer has nothing to sum.
    table.AddField(QStringLiteral("VCI02"), TFieldType::ftString, 20);
    table.AddField(QStringLiteral("VCI05"), TFieldType::ftString, 30);
    table.Open();
    TQvGrid grid;
    const int column = ShowWithFooter(grid, table, QStringLiteral("VCI05"));
    ASSERT_GE(column, 0);
    grid.AddFooterSummary(column, TQvSummaryKind::skSum, QStringLiteral("0.####"));
    EXPECT_EQ(grid.FooterTexts(column), QStringList{QString()}) << "nothing to sum yet";

    // The reload turns VCI05 into money and puts it first, so its column may differ from column;
    // the footer is looked up again by field name below.
    table.Close();
    table.ClearFields();
    table.AddField(QStringLiteral("VCI05"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("VCI02"), TFieldType::ftString, 20);
    table.Open();
    for (const char* amount : {"690.83", "400"}) {
        table.Append();
        table.FieldByName(QStringLiteral("VCI05")).SetAsCurrency(*Currency::parse(amount));
        table.FieldByName(QStringLiteral("VCI02")).SetAsString(QStringLiteral("SK1"));
        table.Post();
    }
    // 690.83 + 400 = 1090.83, summed as money, and "0.####" shows it without trailing zeros.
    EXPECT_EQ(grid.FooterSummaries()->Value(0).value<Currency>(), *Currency::parse("1090.83"));
    EXPECT_EQ(grid.FooterTexts(grid.ColumnOfField(QStringLiteral("VCI05"))), QStringList{QStringLiteral("1090.83")});
}
