/*
 * Checks TMemTableModel, the Qt item model that shows a TMemTable in a view. Each visible field
 * becomes a column headed by its display label. Cells give display text, edit text, alignment and,
 * for a chosen field, a check state. setData writes through the table and reports refusals by
 * EditFailed and LastError. Inserts, removals, edits and filter changes on the table arrive as row
 * and reset signals. BindSelection keeps the view's current row and the table cursor together, and
 * the model reports nothing once its table is destroyed. TCountingModel records data() calls to
 * show that a large grid reads only the rows it shows.
 */
#include "MemTableFixture.h"
#include "data/uMemTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace {

// Counts how often the view asks for cell data.
class TCountingModel : public TMemTableModel {
public:
    using TMemTableModel::TMemTableModel;
    // Counts every data() request and widens the range of rows seen before answering as the base
    // model does; the counters are mutable because data() is const.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        ++Calls;
        MaxRow = std::max(MaxRow, index.row());
        MinRow = std::min(MinRow, index.row());
        return TMemTableModel::data(index, role);
    }
    // MaxRow -1 and MinRow INT_MAX mean no row has been seen yet, so the first call sets both.
    void ResetCounts()
    {
        Calls = 0;
        MaxRow = -1;
        MinRow = INT_MAX;
    }
    mutable long Calls = 0;
    mutable int MaxRow = -1;
    mutable int MinRow = INT_MAX;
};

} // namespace

class RangeModelTest : public RangeTableTest {
protected:
    // The label is set before the model is built. The model, a member of the derived fixture, is
    // destroyed before the base fixture's table it points to.
    void SetUp() override
    {
        RangeTableTest::SetUp();
        table.FieldByName(QStringLiteral("FAA06")).SetDisplayLabel(QStringLiteral("金额"));
        model = std::make_unique<TMemTableModel>(&table);
    }
    QString Display(int row, int column) { return model->data(model->index(row, column)).toString(); }
    std::unique_ptr<TMemTableModel> model;
};

TEST_F(RangeModelTest, ShowsVisibleFieldsWithLabelsAndDisplayTexts)
{
    // Column 0 has no label, so its header falls back to the field name. The vertical header is
    // the 1-based record number, so row 4 shows 5.
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(model->columnCount(), 4);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("金额"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("FAA01"));
    EXPECT_EQ(model->headerData(4, Qt::Vertical).toInt(), 5);
    // Display text rounds currency to two places, so 0.0001 shows as 0.00, while EditRole gives
    // the full value. A null shows as an empty string, and money is right-aligned.
    EXPECT_EQ(Display(0, 2), QStringLiteral("100.50"));
    EXPECT_EQ(Display(3, 2), QStringLiteral("0.00"));
    EXPECT_EQ(model->data(model->index(3, 2), Qt::EditRole).toString(), QStringLiteral("0.0001"));
    EXPECT_EQ(Display(2, 2), QString());
    EXPECT_EQ(Display(4, 3), QStringLiteral("2024-03-05 23:59:59"));
    EXPECT_EQ(model->data(model->index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    // With FAA02 hidden, three columns remain and column 1 maps to field index 2 (FAA06); Close
    // and Open empty the rows.
    table.Close();
    table.FieldByName(QStringLiteral("FAA02")).SetVisible(false);
    table.Open();
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->FieldOfColumn(1), 2);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(RangeModelTest, LabelVisibilityAndFormatChangesReachTheView)
{
    int resets = 0;
    QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Each of the three field changes (format, label and visibility) resets the model once. In the
    // format, nn stands for minutes.
    table.FieldByName(QStringLiteral("FAA12")).SetDisplayFormat(QStringLiteral("yyyy-mm-dd hh:nn"));
    EXPECT_EQ(Display(4, 3), QStringLiteral("2024-03-05 23:59"));
    table.FieldByName(QStringLiteral("FAA01")).SetDisplayLabel(QStringLiteral("编号"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("编号"));
    table.FieldByName(QStringLiteral("FAA02")).SetVisible(false);
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(resets, 3);
}

// Destroying the table leaves the model answering empty: no rows, no columns and invalid data.
TEST(MemTableModel, OutlivesItsTable)
{
    auto table = std::make_unique<TMemTable>();
    AddRangeFields(*table);
    table->Open();
    AppendRange(*table, StandardRanges().front());
    TMemTableModel model(table.get());
    EXPECT_EQ(model.rowCount(), 1);
    table.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

TEST_F(RangeModelTest, EditsGoThroughTheTableAndRefusalsAreReported)
{
    // Model row 1 is record 2, since RecNo counts from 1. 33.3333 is stored as raw 333333, and
    // setData posts, which leaves the table in browse state.
    ASSERT_TRUE(model->setData(model->index(1, 2), QStringLiteral("33.3333")));
    table.SetRecNo(2);
    EXPECT_EQ(table.FieldByName(QStringLiteral("FAA06")).AsCurrency().raw(), 333333);
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);

    QString reported;
    QObject::connect(model.get(), &TMemTableModel::EditFailed, [&](const QString& message) { reported = message; });
    // Text that is not an integer is refused, the reported message names the field, and the table
    // is back in browse state.
    EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("abc")));
    EXPECT_TRUE(reported.contains(QStringLiteral("FAA01")));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);

    // A read-only field loses the editable flag, and setData on it fails with the read-only
    // message in LastError, while other fields stay editable.
    table.FieldByName(QStringLiteral("FAA02")).SetReadOnly(true);
    EXPECT_FALSE(model->flags(model->index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model->setData(model->index(0, 1), QStringLiteral("x")));
    EXPECT_TRUE(model->LastError().contains(QStringLiteral("只读")));
    EXPECT_TRUE(model->flags(model->index(0, 2)).testFlag(Qt::ItemIsEditable));
}

// A selected value of 1 shows as checked and 0 as unchecked. The check column gives no display
// data, and setting a check state writes 1 or 0 to the field.
TEST(MemTableModel, CheckColumnShowsAndSetsItsValues)
{
    TMemTable lines;
    lines.AddField(QStringLiteral("selected"), TFieldType::ftInteger);
    lines.AddField(QStringLiteral("VDF04"), TFieldType::ftCurrency);
    lines.Open();
    for (int selected : {1, 0}) {
        lines.Append();
        lines.FieldByName(QStringLiteral("selected")).SetAsInteger(selected);
        lines.Post();
    }
    TMemTableModel model(&lines);
    model.SetCheckColumn(QStringLiteral("selected"));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    ASSERT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    lines.SetRecNo(2);
    EXPECT_EQ(lines.FieldByName(QStringLiteral("selected")).AsInteger(), 1);
    ASSERT_TRUE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    lines.First();
    EXPECT_EQ(lines.FieldByName(QStringLiteral("selected")).AsInteger(), 0);
}

TEST_F(RangeModelTest, RowInsertsRemovalsAndChangesAreSignalled)
{
    QStringList heard;
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int) { heard << QStringLiteral("inserted %1").arg(first); });
    QObject::connect(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&](const QModelIndex&, int first, int) { heard << QStringLiteral("removing %1 of %2").arg(first).arg(model->rowCount()); });
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) { heard << QStringLiteral("changed %1").arg(from.row()); });
    QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&] { heard << QStringLiteral("reset"); });

    // Inserting before record 2 appears as model row 1. Deleting the new row is announced while
    // the count is still 6. The edit of the row that moves up to row 1 signals that row as changed
    // twice. The filter then resets the model, leaving ids 8, 4 and 5.
    table.SetRecNo(2);
    table.Insert();
    table.Post();
    table.Delete();
    table.Edit();
    table.FieldByName(QStringLiteral("FAA01")).SetAsInteger(8);
    table.Post();
    table.SetFilter(QStringLiteral("FAA01 > 3"));
    table.SetFiltered(true);
    EXPECT_EQ(heard, (QStringList{"inserted 1", "removing 1 of 6", "changed 1", "changed 1", "reset"}));
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(RangeModelTest, CurrentRowFollowsTheViewAndTheTable)
{
    QTableView view;
    view.setModel(model.get());
    // Once bound, the view's current index follows Locate on the table, and setting the view's
    // current index moves the table to that record.
    model->BindSelection(view.selectionModel());
    EXPECT_EQ(view.currentIndex().row(), 0);

    table.Locate(QStringLiteral("FAA01"), 4);
    EXPECT_EQ(view.currentIndex().row(), 3);

    view.setCurrentIndex(model->index(1, 2));
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(CurrentId(), 2);
}

// A million rows are loaded in bulk. The view is painted offscreen through grab, so the data()
// calls can be counted for the first screen and again after scrolling to the bottom.
TEST(MemTableModel, MillionRowGridOpensAndScrollsToTheEndTouchingOnlyVisibleRows)
{
    TMemTable table;
    table.AddField(QStringLiteral("VBL01"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("VBL14"), TFieldType::ftString, 20);
    table.AddField(QStringLiteral("VBL13"), TFieldType::ftCurrency);
    table.Open();
    constexpr int Rows = 1000000;
    table.BeginBulkLoad(Rows);
    for (int row = 0; row < Rows; ++row) {
        table.BulkAppendInt(0, row);
        table.BulkAppendBytes(1, "现金");
        table.BulkAppendCurrency(2, Currency::fromRaw(row));
        table.BulkEndRow();
    }
    table.EndBulkLoad();

    TCountingModel model(&table);
    QTableView view;
    view.resize(640, 480);
    view.setModel(&model);
    model.BindSelection(view.selectionModel());
    view.show();
    view.grab();
    QApplication::processEvents();
    const long openCalls = model.Calls;
    EXPECT_GT(openCalls, 0);
    // Only rows near the top are asked for when the grid first shows.
    EXPECT_LT(model.MaxRow, 100);

    model.ResetCounts();
    // table.Last moves the view's current index through the bound selection, and after scrolling
    // the view reads only rows among the last hundred.
    table.Last();
    view.scrollToBottom();
    view.grab();
    QApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_EQ(model.MaxRow, Rows - 1);
    EXPECT_GT(model.MinRow, Rows - 100);
    // A few dozen visible rows, three columns and a handful of roles each.
    EXPECT_LT(model.Calls, 10000);
    EXPECT_EQ(view.currentIndex().row(), Rows - 1);
    // The last row's amount is raw 999999, that is 99.9999, which shows as 100.00 at two decimals.
    EXPECT_EQ(model.data(model.index(Rows - 1, 2)).toString(), QStringLiteral("100.00"));
}

int main(int argc, char** argv)
{
    // Test discovery runs the binary without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before any test builds a QTableView, so it is created
    // ahead of the gtest setup.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
