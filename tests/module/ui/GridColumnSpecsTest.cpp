// A grid's column specs and its life beside its table: the window kit's
// grids show the columns a window names, keep them when the table is
// rebuilt, and let go of a table that goes first.
#include "GridTestFixture.h"

#include "ui/uQvGrid.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

#include <memory>

using namespace gridtest;

namespace {

// Lists the field names of visible columns in on-screen order. For each visual position it scans
// every column for the one placed there, so hidden columns keep their positions but add nothing,
// and the result can be compared straight against the spec order.
QStringList ShownFields(const TQvGrid& grid)
{
    QStringList shown;
    for (int position = 0; position < grid.ColumnCount(); ++position)
        for (int column = 0; column < grid.ColumnCount(); ++column)
            if (grid.ColumnPosition(column) == position && grid.ColumnOptions(column).Visible)
                shown << grid.ColumnFieldName(column);
    return shown;
}

// Four specs: one names a field the standard table lacks, one sets a width of 120 and one carries
// an editor. The third value is -1 here; it is the slot the export fixture fills with a band
// index.
std::vector<TQvColumnSpec> Specs()
{
    TQvEditorProperties kinds;
    kinds.Kind = TQvEditorKind::ekImageCombo;
    kinds.ReadOnly = true;
    // Keys 0 and 1 are what the KIND cells hold. The grid is expected to show the item text, so a
    // cell holding 1 reads 共用.
    kinds.EditItems = {{0, QStringLiteral("个人")}, {1, QStringLiteral("共用")}};
    return {{"NAME", QStringLiteral("姓名")},
            {"MISSING", QStringLiteral("没有的字段")},
            {"AMOUNT", QStringLiteral("金额"), -1, 120},
            {"KIND", QStringLiteral("方式"), -1, 0, kinds}};
}

} // namespace

TEST(GridColumnSpecs, ShowOnlyTheNamedColumnsInOrderWithCaptionsWidthsAndEditors)
{
    TMemTable table;
    FillStandard(table);
    TQvGrid grid;
    // Specs go on before the table is bound. The rebuild case binds first, so both orders are
    // covered.
    grid.SetColumnSpecs(Specs());
    grid.SetDataSet(&table);
    ShowOffscreen(grid, QSize(600, 300));

    EXPECT_EQ(ShownFields(grid), (QStringList{QStringLiteral("NAME"), QStringLiteral("AMOUNT"), QStringLiteral("KIND")}))
        << "a field the table lacks is passed over, every other column hidden";
    EXPECT_EQ(grid.ColumnOptions(grid.ColumnOfField(QStringLiteral("AMOUNT"))).Caption, QStringLiteral("金额"));
    EXPECT_EQ(grid.ColumnOptions(grid.ColumnOfField(QStringLiteral("AMOUNT"))).Width, 120);
    // A table field left out of the specs still has a column, only hidden, so ColumnOfField finds
    // it.
    EXPECT_FALSE(grid.ColumnOptions(grid.ColumnOfField(QStringLiteral("ID"))).Visible);
    const int kind = grid.ColumnOfField(QStringLiteral("KIND"));
    ASSERT_NE(grid.ColumnEditor(kind), nullptr);
    // The model's display data goes through the column's editor, giving the item text rather than
    // the stored key.
    EXPECT_EQ(grid.Model()->index(1, kind).data().toString(), QStringLiteral("共用")) << "the editor shows the value";
}

TEST(GridColumnSpecs, ARebuiltTableGetsTheColumnsAgainEvenWithItsFieldsInAnotherOrder)
{
    TMemTable table;
    FillStandard(table);
    TQvGrid grid;
    grid.SetDataSet(&table);
    grid.SetColumnSpecs(Specs());
    ShowOffscreen(grid, QSize(600, 300));

    // Closing, clearing and re-adding the fields rebuilds the table with AMOUNT ahead of NAME, a
    // new EXTRA field and no KIND. The grid must reapply the same specs to the new columns.
    table.Close();
    table.ClearFields();
    table.AddField(QStringLiteral("AMOUNT"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("EXTRA"), TFieldType::ftString, 10);
    table.AddField(QStringLiteral("NAME"), TFieldType::ftString, 20);
    table.Open();
    table.Append();
    table.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("孙八"));
    table.Post();
    // Lets the grid handle posted events from the reopen before the checks.
    QApplication::processEvents();

    // Order follows the specs, not the table, so NAME comes before AMOUNT. EXTRA is hidden and
    // KIND is simply gone.
    EXPECT_EQ(ShownFields(grid), (QStringList{QStringLiteral("NAME"), QStringLiteral("AMOUNT")}));
    EXPECT_EQ(grid.ColumnOptions(grid.ColumnOfField(QStringLiteral("NAME"))).Caption, QStringLiteral("姓名"));
}

// A list loaded later (the collection editor's lines come once a debtor is
// picked) shows the captions of its named columns meanwhile.
TEST(GridColumnSpecs, BeforeItsTableIsBoundTheGridShowsTheNamedCaptions)
{
    TQvGrid grid;
    grid.SetColumnSpecs({{"NAME", QStringLiteral("姓名")}, {"AMOUNT", QStringLiteral("金额")}});
    ShowOffscreen(grid, QSize(600, 300));
    // Reads captions from the view's own model rather than the grid's columns, since no table is
    // bound. A null model yields an empty list.
    const auto captions = [&grid] {
        QStringList shown;
        const QAbstractItemModel* model = grid.View()->model();
        for (int column = 0; model && column < model->columnCount(); ++column)
            shown << model->headerData(column, Qt::Horizontal).toString();
        return shown;
    };
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("姓名"), QStringLiteral("金额")}));
    EXPECT_EQ(grid.View()->model()->rowCount(), 0);

    TMemTable table;
    FillStandard(table);
    grid.SetDataSet(&table);
    EXPECT_EQ(ShownFields(grid), (QStringList{QStringLiteral("NAME"), QStringLiteral("AMOUNT")})) << "the table's own columns then";
    // Unbinding returns to the spec captions instead of an empty header.
    grid.SetDataSet(nullptr);
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("姓名"), QStringLiteral("金额")})) << "and the captions again without it";

    TMemTable notLoaded;  // bound before its first load: no fields yet
    // A table with no fields yet is treated like no table: the placeholder captions stay.
    grid.SetDataSet(&notLoaded);
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("姓名"), QStringLiteral("金额")}));
    FillStandard(notLoaded);
    QApplication::processEvents();
    EXPECT_EQ(ShownFields(grid), (QStringList{QStringLiteral("NAME"), QStringLiteral("AMOUNT")}));
    EXPECT_EQ(grid.View()->model()->rowCount(), notLoaded.RecordCount()) << "the loaded rows show";
    // Row 1 chosen in the view must become the table's current row, so the late-loaded binding
    // still drives the table.
    grid.View()->setCurrentIndex(grid.View()->model()->index(1, 0));
    EXPECT_EQ(grid.CurrentSourceRow(), 1) << "the view's current row still leads the table";
}

TEST(GridLifetime, AGridWhoseTableGoesFirstShowsNothingAndStaysUsable)
{
    // Held in a unique_ptr so the table can be destroyed while the grid lives on.
    auto table = std::make_unique<TMemTable>();
    FillStandard(*table);
    TQvGrid grid;
    TQvGridViewOptions options;
    options.Footer = true;
    options.Indicator = true;
    grid.SetViewOptions(options);
    grid.SetDataSet(table.get());
    // Footer summary, indicator and grouping are all set up before the table goes, so each must
    // cope with its loss.
    grid.AddFooterSummary(0, TQvSummaryKind::skCount);
    grid.GroupByColumn(2, 0);
    ShowOffscreen(grid, QSize(600, 300));
    // Paints once with the table present, so the later paint runs over state built from it.
    grid.grab();

    // Destroys the table under the grid. Once posted events have run, the grid must have dropped
    // its pointer, its columns and its current row.
    table.reset();
    QApplication::processEvents();
    grid.grab();  // paints without the table

    EXPECT_EQ(grid.DataSet(), nullptr);
    EXPECT_EQ(grid.ColumnCount(), 0);
    EXPECT_EQ(grid.CurrentSourceRow(), -1);

    TMemTable another;
    FillStandard(another);
    grid.SetDataSet(&another);
    EXPECT_EQ(grid.View()->model()->rowCount() > 0, true) << "the grid takes another table afterwards";
}

TEST(GridPopup, TheWindowsActionsComeFirstThenTheEntriesEveryGridHas)
{
    TQvGrid grid;
    QAction add(QStringLiteral("领用"));
    QAction edit(QStringLiteral("编辑"));
    // The kit's own entries, present even on a grid with no table and no window actions.
    const QList<QAction*> own = grid.GridMenu()->actions();
    ASSERT_FALSE(own.isEmpty()) << "the kit gives every grid its entries";
    // PopupMenu returns a menu the caller deletes. With no window actions it holds exactly the
    // kit's entries.
    std::unique_ptr<QMenu> bare(grid.PopupMenu(nullptr));
    EXPECT_EQ(bare->actions(), own);

    grid.SetPopupActions({&add, &edit});
    std::unique_ptr<QMenu> menu(grid.PopupMenu(nullptr));
    const QList<QAction*> items = menu->actions();
    // Two window actions, one separator, then the kit's entries: 3 + own.size().
    ASSERT_EQ(items.size(), 3 + own.size());
    EXPECT_EQ(items.at(0), &add);
    EXPECT_EQ(items.at(1), &edit);
    EXPECT_TRUE(items.at(2)->isSeparator());
    EXPECT_EQ(items.mid(3), own);

    // With the kit's entries cleared, the separator is dropped too, leaving just the two window
    // actions.
    grid.GridMenu()->clear();
    std::unique_ptr<QMenu> windowsOnly(grid.PopupMenu(nullptr));
    EXPECT_EQ(windowsOnly->actions(), (QList<QAction*>{&add, &edit})) << "no separator before nothing";
}
