// What a grid hands to the exporter: its shown columns in the order shown,
// the rows its filters, grouping and sorting leave, typed cells and shown
// texts, band rows and footer summaries; and the files written from it.
#include "XlsxReader.h"

#include "data/uMemTable.h"
#include "data/uMemTableCsv.h"
#include "ui/uQvGrid.h"
#include "ui/uQvGridExport.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// One remit row for the fixture. A null pointer in Amount, Day or Places leaves that field null.
struct TRemit {
    int Id;
    const char* BillNo;
    const char* Name;
    int Kind;  // image combo: 0 个人, 1 共用
    const char* Amount;
    int Selected;
    const char* Day;
    const char* Places;  // check group states
};

// The rows hit the cases the checks look for: bill numbers with leading zeros stay text, "=0126"
// gets a quote prefix in CSV, 0.0001 checks four decimals, and nulls sit in each nullable field.
const TRemit Remits[] = {
    {1, "0000123", "张三", 0, "100.5", 0, "2024-03-01", "10100"},
    {2, "0000124", "李四", 1, "20", 1, "2024-03-02", "01000"},
    {3, "0000125", "王五", 0, nullptr, 0, "2024-03-03", "00000"},
    {4, "0010000", "赵六", 1, "0.0001", 0, nullptr, "11111"},
    {5, "=0126", "钱七", 0, "-7.25", 1, "1999-12-31", nullptr},
};

// Builds the fields, appends every row and moves back to the first. The lower-case "selected"
// field later becomes the grid's check column.
void FillRemits(TMemTable& table)
{
    table.AddField(QStringLiteral("ID"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("BILLNO"), TFieldType::ftString, 20);
    table.AddField(QStringLiteral("NAME"), TFieldType::ftString, 20);
    table.AddField(QStringLiteral("KIND"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("AMOUNT"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("selected"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("DAY"), TFieldType::ftDate);
    table.AddField(QStringLiteral("PLACES"), TFieldType::ftString, 5);
    table.Open();
    for (const TRemit& remit : Remits) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(remit.Id);
        table.FieldByName(QStringLiteral("BILLNO")).SetAsString(QString::fromLatin1(remit.BillNo));
        table.FieldByName(QStringLiteral("NAME")).SetAsString(QString::fromUtf8(remit.Name));
        table.FieldByName(QStringLiteral("KIND")).SetAsInteger(remit.Kind);
        // Setting the field only when a value is given keeps it null, which the export shows as
        // "-".
        if (remit.Amount)
            table.FieldByName(QStringLiteral("AMOUNT")).SetAsString(QString::fromLatin1(remit.Amount));
        table.FieldByName(QStringLiteral("selected")).SetAsInteger(remit.Selected);
        if (remit.Day)
            table.FieldByName(QStringLiteral("DAY")).SetAsString(QString::fromLatin1(remit.Day));
        if (remit.Places)
            table.FieldByName(QStringLiteral("PLACES")).SetAsString(QString::fromLatin1(remit.Places));
        table.Post();
    }
    table.First();
}

// Maps KIND 0 and 1 to texts, so the export writes text:个人 or text:共用 instead of the number.
TQvEditorProperties UseEditor()
{
    TQvEditorProperties editor;
    editor.Kind = TQvEditorKind::ekImageCombo;
    editor.EditItems = {{0, QStringLiteral("个人")}, {1, QStringLiteral("共用")}};
    return editor;
}

// Check-group items in index order. The PLACES string "10100" ticks items 0 and 2 and exports as
// 挂号;住院, while "00000" and null both export as an empty cell.
TQvEditorProperties PlacesEditor()
{
    TQvEditorProperties editor;
    editor.Kind = TQvEditorKind::ekCheckGroup;
    editor.EditItems = {{0, QStringLiteral("挂号")}, {1, QStringLiteral("门诊")}, {2, QStringLiteral("住院")},
                        {3, QStringLiteral("预交款")}, {4, QStringLiteral("会员卡")}};
    return editor;
}

// A cell as "kind:value".
QString Describe(const TQvExportCell& cell)
{
    using K = TQvExportCell::TKind;
    // Number holds the raw Currency for money and a millisecond value for dates and times, as
    // Currency::fromRaw and DateTimeFromMSecs read it. Money is shown with four decimals.
    switch (cell.Kind) {
    case K::Empty: return QStringLiteral("-");
    case K::Text: return QStringLiteral("text:") + cell.Text;
    case K::Integer: return QStringLiteral("int:%1").arg(cell.Number);
    case K::Money: return QStringLiteral("money:") + QString::fromStdString(Currency::fromRaw(cell.Number).toString(4));
    case K::Float: return QStringLiteral("float:%1").arg(cell.Float);
    case K::Boolean: return cell.Number ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
    case K::Date: return QStringLiteral("date:") + DateTimeFromMSecs(cell.Number).toString(QStringLiteral("yyyy-MM-dd"));
    case K::DateTime:
        return QStringLiteral("datetime:") + DateTimeFromMSecs(cell.Number).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case K::Time: return QStringLiteral("time:") + DateTimeFromMSecs(cell.Number).toString(QStringLiteral("HH:mm:ss"));
    }
    // Reached only if Kind holds a value outside the listed cases.
    return {};
}

// One row buffer sized to the columns is reused; ReadRow refills it for each row index below
// RowCount.
std::vector<QStringList> Rows(const TQvExportTable& table)
{
    std::vector<QStringList> rows;
    TQvExportRow cells(table.Columns.size());
    for (int row = 0; row < table.RowCount; ++row) {
        table.ReadRow(row, cells);
        QStringList described;
        for (const TQvExportCell& cell : cells)
            described << Describe(cell);
        rows.push_back(described);
    }
    return rows;
}

QStringList Captions(const TQvExportTable& table)
{
    QStringList captions;
    for (const TQvExportColumn& column : table.Columns)
        captions << column.Caption;
    return captions;
}

// Picks one column out of every described row, by its index among the exported columns.
QStringList Column(const TQvExportTable& table, int column)
{
    QStringList values;
    for (const QStringList& row : Rows(table))
        values << row.at(column);
    return values;
}

class GridExportTest : public ::testing::Test {
protected:
    // The window title becomes the export title and, with the grid's object name, the file name.
    // ID is left out of the specs, so it stays hidden.
    void SetUp() override
    {
        FillRemits(remits);
        window.setWindowTitle(QStringLiteral("汇款管理"));
        // The window parents the grid and deletes it, so a raw pointer suffices.
        grid = new TQvGrid(&window);
        grid->setObjectName(QStringLiteral("RemitGrid"));
        grid->SetColumnSpecs({{"BILLNO", QStringLiteral("票据号")},
                              {"NAME", QStringLiteral("姓名")},
                              {"KIND", QStringLiteral("方式"), -1, 0, UseEditor()},
                              {"AMOUNT", QStringLiteral("金额")},
                              {"selected", QStringLiteral("选中")},
                              {"DAY", QStringLiteral("日期")},
                              {"PLACES", QStringLiteral("场合"), -1, 0, PlacesEditor()}});
        grid->SetDataSet(&remits);
        // Marks "selected" as the check column, which makes its cells export as booleans.
        grid->SetCheckColumn(QStringLiteral("selected"));
    }

    int Col(const char* field) const { return grid->ColumnOfField(QString::fromLatin1(field)); }

    // Members are destroyed in reverse order: the window and its grid go before the table they
    // show.
    TMemTable remits;
    QWidget window;
    TQvGrid* grid = nullptr;
};

TEST_F(GridExportTest, ShownColumnsInTheOrderShownWithTypedCellsAndTheTextsEditorsShow)
{
    // Moving AMOUNT to the front changes the exported order, since columns follow their shown
    // positions.
    grid->MoveColumn(Col("AMOUNT"), 0);
    const TQvExportTable table = GridExportTable(*grid);
    EXPECT_EQ(table.Title, QStringLiteral("汇款管理"));
    EXPECT_EQ(Captions(table), (QStringList{"金额", "票据号", "姓名", "方式", "选中", "日期", "场合"}))
        << "ID is not shown; the amount was moved to the front";
    EXPECT_TRUE(table.Bands.empty());
    EXPECT_TRUE(table.FooterRows.empty()) << "the grid shows no footer";
    // Cells keep their types: money to four decimals, dates as dates, the check column as
    // booleans, and editor columns as the texts shown. Empty and null cells become "-".
    const std::vector<QStringList> expected = {
        {"money:100.5000", "text:0000123", "text:张三", "text:个人", "bool:false", "date:2024-03-01", "text:挂号;住院"},
        {"money:20.0000", "text:0000124", "text:李四", "text:共用", "bool:true", "date:2024-03-02", "text:门诊"},
        {"-", "text:0000125", "text:王五", "text:个人", "bool:false", "date:2024-03-03", "-"},
        {"money:0.0001", "text:0010000", "text:赵六", "text:共用", "bool:false", "-", "text:挂号;门诊;住院;预交款;会员卡"},
        {"money:-7.2500", "text:=0126", "text:钱七", "text:个人", "bool:true", "date:1999-12-31", "-"},
    };
    EXPECT_EQ(Rows(table), expected);
}

TEST_F(GridExportTest, RowsAreTheOnesTheFiltersLeaveInTheOrderShownGroupByGroup)
{
    // Filtering KIND to 0 leaves 张三, 王五 and 钱七. Column 1 is NAME because ID is hidden.
    grid->SetColumnFilter(Col("KIND"), QVariant(0));
    EXPECT_EQ(Column(GridExportTable(*grid), 1), (QStringList{"text:张三", "text:王五", "text:钱七"}))
        << "the column filter";
    // The table's own filter stacks on the column filter, removing 王五 as well.
    remits.SetFilter(QStringLiteral("ID <> 3"));
    remits.SetFiltered(true);
    EXPECT_EQ(Column(GridExportTable(*grid), 1), (QStringList{"text:张三", "text:钱七"})) << "and the table's filter";
    remits.SetFiltered(false);
    grid->SetColumnFilter(Col("KIND"), std::nullopt);

    // Grouped by kind, groups folded, amounts falling within each group.
    grid->GroupByColumn(Col("KIND"), 0);
    grid->SetGroupsShow(2);
    grid->Model()->SetSortColumn(Col("AMOUNT"), Qt::DescendingOrder);
    const TQvExportTable grouped = GridExportTable(*grid);
    EXPECT_EQ(Column(grouped, 1), (QStringList{"text:张三", "text:钱七", "text:王五", "text:李四", "text:赵六"}));
    EXPECT_EQ(Column(grouped, 2), (QStringList{"text:个人", "text:个人", "text:个人", "text:共用", "text:共用"}))
        << "each row carries its group's value";
}

TEST_F(GridExportTest, FooterSummariesAreTheLastRowsTypedAndOverTheRowsShown)
{
    grid->SetColumnSpecs({{"ID", QStringLiteral("序号")}, {"NAME", QStringLiteral("姓名")},
                          {"AMOUNT", QStringLiteral("金额")}, {"DAY", QStringLiteral("日期")}});
    // Two summaries on ID need two footer rows. The format string does not reach the export, where
    // the sum stays typed money.
    grid->AddFooterSummary(Col("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("合计:0.00"));
    grid->AddFooterSummary(Col("ID"), TQvSummaryKind::skCount);
    grid->AddFooterSummary(Col("ID"), TQvSummaryKind::skMax);
    grid->AddFooterSummary(Col("DAY"), TQvSummaryKind::skMax);
    // Summaries alone write no footer rows; the footer must be shown.
    EXPECT_TRUE(GridExportTable(*grid).FooterRows.empty()) << "no footer shown, none written";

    TQvGridViewOptions options = grid->ViewOptions();
    options.Footer = true;
    grid->SetViewOptions(options);
    const auto footer = [this] {
        std::vector<QStringList> rows;
        for (const TQvExportRow& row : GridExportTable(*grid).FooterRows) {
            QStringList described;
            for (const TQvExportCell& cell : row)
                described << Describe(cell);
            rows.push_back(described);
        }
        return rows;
    };
    // Over all five rows: count 5; sum 100.5 + 20 + 0.0001 - 7.25 = 113.2501; latest day
    // 2024-03-03, with the null skipped. The second row holds max ID 5.
    EXPECT_EQ(footer(), (std::vector<QStringList>{{"int:5", "-", "money:113.2501", "date:2024-03-03"},
                                                  {"int:5", "-", "-", "-"}}));
    // With only KIND 1 shown (李四 and 赵六): count 2, sum 20.0001, latest day 2024-03-02, max ID 4.
    grid->SetColumnFilter(Col("KIND"), QVariant(1));
    EXPECT_EQ(footer(), (std::vector<QStringList>{{"int:2", "-", "money:20.0001", "date:2024-03-02"},
                                                  {"int:4", "-", "-", "-"}}));
}

TEST_F(GridExportTest, BandedGridsWriteTheirBandsAboveTheCaptionsMergedInAWorkbook)
{
    // Two bands; the third value in each spec places the column under band 0 or 1.
    grid->AddBand({QStringLiteral("票据")});
    grid->AddBand({QStringLiteral("金额")});
    grid->SetColumnSpecs({{"BILLNO", QStringLiteral("票据号"), 0},
                          {"NAME", QStringLiteral("姓名"), 0},
                          {"AMOUNT", QStringLiteral("金额"), 1},
                          {"DAY", QStringLiteral("日期"), 1}});
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("remits.xlsx"));
    ExportGrid(*grid, TQvExportFormat::efXlsx, file);
    const qvtest::TXlsxSheet sheet = qvtest::ReadFirstSheet(file);
    // Each band caption sits over its two columns, merged A1:B1 and C1:D1 on the first sheet row.
    EXPECT_EQ(sheet.Merges, (QStringList{"A1:B1", "C1:D1"}));
    EXPECT_EQ(sheet.RowValues(0, 4), (QStringList{"票据", "", "金额", ""}));
    EXPECT_EQ(sheet.RowValues(1, 4), (QStringList{"票据号", "姓名", "金额", "日期"}));
    // Money is written as a number with the format 0.0000, and the date as a number with a
    // yyyy-mm-dd format. The sheet has two header rows plus five data rows.
    EXPECT_EQ(sheet.RowValues(2, 4), (QStringList{"0000123", "张三", "100.5", "45352"}));
    EXPECT_EQ(sheet.At(2, 2).NumberFormat, QStringLiteral("0.0000"));
    EXPECT_EQ(sheet.At(2, 3).NumberFormat, QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(sheet.RowCount, 2 + 5);

    const QString csv = folder.filePath(QStringLiteral("remits.csv"));
    ExportGrid(*grid, TQvExportFormat::efCsv, csv);
    QFile read(csv);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    // Skips the first three bytes of the file before parsing.
    const QList<QStringList> records = TMemTableCsv::Read(read.readAll().mid(3));
    ASSERT_EQ(records.size(), 7);
    EXPECT_EQ(records[0], (QStringList{"票据", "", "金额", ""}));
    // In CSV the bill number starting with '=' gets a leading apostrophe, money keeps four
    // decimals, and the band row leads the records.
    EXPECT_EQ(records[6], (QStringList{"'=0126", "钱七", "-7.2500", "1999-12-31"}));
}

TEST_F(GridExportTest, EveryGridOffersBothFormatsUnderANameFromTheWindowAndTheGrid)
{
    TQvGrid bare;
    // Both a configured grid and a bare one must carry the two export actions.
    for (TQvGrid* g : {grid, &bare}) {
        QStringList texts;
        for (QAction* action : g->GridMenu()->actions())
            texts << action->objectName() + u'=' + action->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Grid_ExportCsv=导出为 CSV..."))) << texts.join(u',').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Grid_ExportExcel=导出为 Excel...")));
    }
    // The file name is the window title, '-', then the grid's object name. In the second title,
    // '/', ':' and '*' each become '_'.
    EXPECT_EQ(GridExportFileName(*grid, TQvExportFormat::efXlsx), QStringLiteral("汇款管理-RemitGrid.xlsx"));
    window.setWindowTitle(QStringLiteral("汇款/对账: 3月*"));
    EXPECT_EQ(GridExportFileName(*grid, TQvExportFormat::efCsv), QStringLiteral("汇款_对账_ 3月_-RemitGrid.csv"));
    // With neither a title nor an object name a default name is used, and with no table no rows
    // are exported.
    EXPECT_EQ(GridExportFileName(bare, TQvExportFormat::efCsv), QStringLiteral("导出.csv"));
    EXPECT_EQ(GridExportTable(bare).RowCount, 0) << "a grid without a table exports nothing";
}

} // namespace
