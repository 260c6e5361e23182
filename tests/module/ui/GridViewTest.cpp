// The table view over a memory table, driven offscreen with keys and clicks:
// serial indicator, footer, grouping, check and image-combo columns, editing
// through the table's post, cursor sync, bands, custom drawing, and a
// million-row table.
#include "GridTestFixture.h"

#include "ui/uQvGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <set>

using namespace gridtest;

namespace {

// A flat 16×16 square of one colour, so a test can read the icon's centre pixel back and know
// which image was chosen.
QIcon SolidIcon(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Turns KIND into an image combo. Kind 0 shows "个人" and kind 1 shows "共用", each with the image at
// its own position; the image-combo test reads dark green back for kind 1.
TQvEditorProperties UseKindCombo()
{
    TQvEditorProperties properties;
    properties.Kind = TQvEditorKind::ekImageCombo;
    properties.Images = {SolidIcon(Qt::blue), SolidIcon(Qt::darkGreen)};
    properties.EditItems = {{0, QStringLiteral("个人"), 0}, {1, QStringLiteral("共用"), 1}};
    return properties;
}

} // namespace

class GridViewTest : public ::testing::Test {
protected:
    // The table is filled and opened before the grid binds to it, and the grid is shown last.
    // Every test therefore starts with laid-out rows and the cursor on record 1.
    void SetUp() override
    {
        FillStandard(table);
        grid.SetDataSet(&table);
        ShowOffscreen(grid, {720, 320});
    }
    // Column numbers follow the field order from AddFields until a test moves columns.
    int Col(const char* field) const { return grid.ColumnOfField(QString::fromLatin1(field)); }
    // Maps a 0-based source row (record number minus one) to its model index. The same row is
    // found whether the model is flat, sorted or grouped.
    QModelIndex Cell(int row, const char* field) const { return grid.Model()->IndexOfSourceRow(row, Col(field)); }
    QTreeView* View() const { return grid.View(); }
    void ClickCell(const QModelIndex& index)
    {
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(index).center());
    }
    // Builds the style option the view would paint with, so the click hits the check indicator
    // inside the cell. A click in the cell's middle would only select the cell.
    void ClickCheck(const QModelIndex& index)
    {
        QStyleOptionViewItem option;
        option.initFrom(View());
        option.rect = View()->visualRect(index);
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect check = View()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, View());
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, check.center());
    }
    // Opens the editor of a cell with F2 and answers it.
    TQvEditor* OpenEditor(const QModelIndex& index)
    {
        // F2 edits the current index. If editing is off for the cell or for the grid, no index
        // widget appears and the cast answers null.
        View()->setCurrentIndex(index);
        QTest::keyClick(View(), Qt::Key_F2);
        return qobject_cast<TQvEditor*>(View()->indexWidget(index));
    }
    void Type(TQvEditor* editor, const QString& text)
    {
        auto* line = qobject_cast<QLineEdit*>(editor->FocusWidget());
        ASSERT_NE(line, nullptr);
        // Selecting everything first makes the typed text replace the cell's value rather than be
        // inserted into it.
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        QApplication::processEvents();  // the view commits an editor's value after its key
    }
    // Copies the current options, changes them and sets them back, so one test's change leaves the
    // other switches as they were.
    void SetOptions(const std::function<void(TQvGridViewOptions&)>& change)
    {
        TQvGridViewOptions options = grid.ViewOptions();
        change(options);
        grid.SetViewOptions(options);
        QApplication::processEvents();
    }

    TMemTable table;
    TQvGrid grid;
};

TEST_F(GridViewTest, SerialIndicatorNumbersTheRowsAndWidensToFit)
{
    // With default options the indicator takes no width. Turning it on gives it width but no text
    // until IndicatorSerial is also set.
    EXPECT_EQ(grid.IndicatorWidth(), 0);
    SetOptions([](TQvGridViewOptions& o) { o.Indicator = true; });
    EXPECT_EQ(grid.IndicatorText(Cell(0, "ID")), QString());
    EXPECT_GT(grid.IndicatorWidth(), 0);

    SetOptions([](TQvGridViewOptions& o) { o.IndicatorSerial = true; });
    EXPECT_EQ(grid.IndicatorText(Cell(0, "ID")), QStringLiteral("1"));
    EXPECT_EQ(grid.IndicatorText(Cell(4, "ID")), QStringLiteral("5"));
    const int narrow = grid.IndicatorWidth();
    // The viewport is shifted right by at least the indicator's width, so the numbers never lie
    // under the cells.
    EXPECT_GE(View()->viewport()->x(), narrow);

    // Bulk-appends 100000 rows after the five standard ones, with only ID filled, making 100005
    // rows. The last one, model row 100004, shows "100005", and six digits need a wider strip than
    // one digit.
    table.BeginBulkLoad(100000);
    for (int i = 0; i < 100000; ++i) {
        table.BulkAppendInt(0, i);
        for (int field = 1; field < table.FieldCount(); ++field)
            table.BulkAppendNull(field);
        table.BulkEndRow();
    }
    table.EndBulkLoad();
    QApplication::processEvents();
    EXPECT_GT(grid.IndicatorWidth(), narrow);
    EXPECT_GE(View()->viewport()->x(), grid.IndicatorWidth());
    EXPECT_EQ(grid.IndicatorText(grid.Model()->index(100004, 0)), QStringLiteral("100005"));
}

// The indicator numbers each row beside it, also with the first column
// hidden (the windows hide their tables' first fields).
TEST_F(GridViewTest, SerialIndicatorNumbersEveryRowWithTheFirstColumnHidden)
{
    grid.SetColumnVisible(Col("ID"), false);
    SetOptions([](TQvGridViewOptions& o) { o.IndicatorSerial = true; });
    const QImage image = SavePicture(grid, QStringLiteral("indicator_first_column_hidden.png"));
    const QColor background = grid.Styles().Indicator.Color;
    for (int row = 0; row < 5; ++row) {
        const QRect cell = View()->visualRect(Cell(row, "NAME"));
        int marked = 0;
        // Scans the indicator strip beside each row, a few pixels in from each edge, for any pixel
        // that differs from the indicator background, that is, any drawn digit.
        for (int x = 2; x < grid.IndicatorWidth() - 4; ++x)
            for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y) {
                // The strip lies just left of the viewport. The point is therefore placed relative
                // to the viewport's offset and mapped to grid coordinates to index the grabbed
                // image.
                const QPoint inView(View()->viewport()->x() - grid.IndicatorWidth() + x, View()->viewport()->y() + y);
                marked += image.pixelColor(View()->mapTo(&grid, inView)) != background;
            }
        EXPECT_GT(marked, 0) << "no number beside row " << row;
    }
}

TEST_F(GridViewTest, FooterShowsSummariesOnlyOnceShownAndFollowsEdits)
{
    grid.AddFooterSummary(Col("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("合计:0.00"));
    grid.AddFooterSummary(Col("AMOUNT"), TQvSummaryKind::skCount, QStringLiteral("共(0)条"));
    // grab paints the grid. With the footer off, painting must not run the summaries at all.
    grid.grab();
    EXPECT_EQ(grid.FooterSummaries()->ComputeCount(), 0);  // no footer, no pass over the rows

    SetOptions([](TQvGridViewOptions& o) { o.Footer = true; });
    grid.grab();
    EXPECT_EQ(grid.FooterSummaries()->ComputeCount(), 1);
    // The sum skips the null amount: 100.5 + 20 + 0.0001 − 7.25 = 113.2501, which "0.00" shows as
    // 113.25. The count skips it too, giving 4 of 5 rows. Columns without summaries have no footer
    // text.
    EXPECT_EQ(grid.FooterTexts(Col("AMOUNT")), QStringList({QStringLiteral("合计:113.25"), QStringLiteral("共(4)条")}));
    EXPECT_TRUE(grid.FooterTexts(Col("NAME")).isEmpty());

    // Source row 2 (王五) has the null amount. Setting it to 1000.1 makes the sum 1113.35 and the
    // count 5. The pass count staying at 1 shows the totals follow the edit without another pass
    // over the rows.
    Type(OpenEditor(Cell(2, "AMOUNT")), QStringLiteral("1000.1"));
    EXPECT_EQ(Text(table, 3, "AMOUNT"), QStringLiteral("1000.1"));
    EXPECT_EQ(grid.FooterTexts(Col("AMOUNT")), QStringList({QStringLiteral("合计:1113.35"), QStringLiteral("共(5)条")}));
    EXPECT_EQ(grid.FooterSummaries()->ComputeCount(), 1);

    // With a single footer row, only the first summary added is shown.
    SetOptions([](TQvGridViewOptions& o) { o.MultiRowFooter = false; });
    EXPECT_EQ(grid.FooterTexts(Col("AMOUNT")), QStringList({QStringLiteral("合计:1113.35")}));
}

TEST_F(GridViewTest, GroupingExpandsCollapsesAndFollowsGroupsShow)
{
    // The combo editor is set first, so the group captions show the kind's description rather than
    // its number.
    grid.SetColumnEditor(Col("KIND"), UseKindCombo());
    grid.SetColumnGroupIndex(Col("KIND"), 0);
    TQvGridModel* model = grid.Model();
    ASSERT_EQ(model->rowCount(), 2);
    const QModelIndex personal = model->index(0, 0);
    const QModelIndex shared = model->index(1, 0);
    EXPECT_TRUE(model->IsGroupRow(personal));
    // Personal holds source rows 0, 2 and 4, and shared holds 1 and 3, so the shared group's
    // second child is source row 3.
    EXPECT_EQ(model->data(personal).toString(), QStringLiteral("KIND : 个人"));
    EXPECT_EQ(model->rowCount(personal), 3);
    EXPECT_EQ(model->rowCount(shared), 2);
    EXPECT_EQ(model->SourceRow(model->index(1, 0, shared)), 3);
    EXPECT_TRUE(View()->isExpanded(personal));
    EXPECT_TRUE(View()->isExpanded(shared));

    // With GroupsShow at 2 both groups collapse. Setting it to 1 further down expands the first
    // group again.
    grid.SetGroupsShow(2);
    EXPECT_FALSE(View()->isExpanded(personal));
    EXPECT_FALSE(View()->isExpanded(shared));

    View()->setCurrentIndex(personal);
    QTest::keyClick(View(), Qt::Key_Right);
    EXPECT_TRUE(View()->isExpanded(personal));
    QTest::keyClick(View(), Qt::Key_Left);
    EXPECT_FALSE(View()->isExpanded(personal));
    // A single click on a group row only selects it. A double click toggles it, here from
    // collapsed to expanded.
    const QPoint sharedPoint = View()->visualRect(shared).center();
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, sharedPoint);
    EXPECT_FALSE(View()->isExpanded(shared));
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, sharedPoint);
    EXPECT_TRUE(View()->isExpanded(shared));

    // A row changing its group rebuilds the groups; each group keeps its state.
    table.SetRecNo(1);
    table.Edit();
    table.FieldByName(QStringLiteral("KIND")).SetAsInteger(1);
    table.Post();
    // After record 1 (张三) moves to kind 1, personal has 2 rows and shared has 3. Personal stays
    // collapsed and shared stays expanded, as the keys and clicks above left them.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->rowCount(model->index(1, 0)), 3);
    EXPECT_FALSE(View()->isExpanded(model->index(0, 0)));
    EXPECT_TRUE(View()->isExpanded(model->index(1, 0)));

    grid.SetGroupsShow(1);
    EXPECT_TRUE(View()->isExpanded(model->index(0, 0)));

    // Two levels, then none.
    grid.SetColumnGroupIndex(Col("selected"), 1);
    // Group index 1 nests selected inside KIND, so the first child of the first group is itself a
    // group row.
    EXPECT_EQ(model->GroupColumns(), std::vector<int>({Col("KIND"), Col("selected")}));
    EXPECT_TRUE(model->IsGroupRow(model->index(0, 0, model->index(0, 0))));
    // Setting group index -1 on both columns removes grouping, and the model goes back to the five
    // source rows.
    grid.SetColumnGroupIndex(Col("KIND"), -1);
    grid.SetColumnGroupIndex(Col("selected"), -1);
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_FALSE(model->IsGroupRow(model->index(0, 0)));
}

TEST_F(GridViewTest, GroupSummariesCountTheirOwnRows)
{
    grid.SetColumnGroupIndex(Col("KIND"), 0);
    grid.AddGroupSummary(Col("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("合计:0.####"));
    grid.AddGroupSummary(Col("ID"), TQvSummaryKind::skCount, QStringLiteral("共(0)条"));
    TQvGridModel* model = grid.Model();
    // Personal gives 100.5 + null − 7.25 = 93.25 with 3 IDs; shared gives 20 + 0.0001 = 20.0001
    // with 2 IDs. "0.####" keeps up to four decimals and no trailing zeros, as 93.25 shows.
    EXPECT_EQ(grid.GroupSummaryTexts(model->index(0, 0)),
              QStringList({QStringLiteral("合计:93.25"), QStringLiteral("共(3)条")}));
    EXPECT_EQ(grid.GroupSummaryTexts(model->index(1, 0)),
              QStringList({QStringLiteral("合计:20.0001"), QStringLiteral("共(2)条")}));
    // An edit that keeps the row in its group is counted too.
    table.SetRecNo(2);
    // Record 2 (李四) is in the shared group. Its 20 becomes 30, so the group sum becomes 30 +
    // 0.0001 = 30.0001.
    table.Edit();
    table.FieldByName(QStringLiteral("AMOUNT")).SetAsString(QStringLiteral("30"));
    table.Post();
    EXPECT_EQ(grid.GroupSummaryTexts(model->index(1, 0)).front(), QStringLiteral("合计:30.0001"));
    // Two levels: the outer group counts every row below it.
    grid.SetColumnGroupIndex(Col("selected"), 1);
    // The personal rows have selected values 0, 0 and 1. Its inner group for 0 counts 2 rows,
    // while the outer group still counts all 3.
    EXPECT_EQ(grid.GroupSummaryTexts(model->index(0, 0)).back(), QStringLiteral("共(3)条"));
    EXPECT_EQ(grid.GroupSummaryTexts(model->index(0, 0, model->index(0, 0))).back(), QStringLiteral("共(2)条"));
    SetOptions([](TQvGridViewOptions& o) { o.GroupSummaryAligned = true; });
    EXPECT_FALSE(SavePicture(grid, QStringLiteral("group_summaries.png")).isNull());
}

TEST_F(GridViewTest, CheckBoxColumnPostsOneAndZero)
{
    // The check column shows the integer field as a check state: 0 is unchecked and 1 is checked.
    grid.SetCheckColumn(QStringLiteral("selected"));
    EXPECT_EQ(Cell(0, "selected").data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(Cell(1, "selected").data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // Row 0 (record 1) starts at 0. The first click posts 1 and the second posts 0 back.
    ClickCheck(Cell(0, "selected"));
    EXPECT_EQ(Text(table, 1, "selected"), QStringLiteral("1"));
    ClickCheck(Cell(0, "selected"));
    EXPECT_EQ(Text(table, 1, "selected"), QStringLiteral("0"));

    // With editing off for the column, a click on the indicator leaves the value at 0.
    grid.SetColumnEditing(Col("selected"), false);
    ClickCheck(Cell(0, "selected"));
    EXPECT_EQ(Text(table, 1, "selected"), QStringLiteral("0"));
}

TEST_F(GridViewTest, ImageComboColumnShowsDescriptionAndPicture)
{
    grid.SetColumnEditor(Col("KIND"), UseKindCombo());
    // The cell's display text is the item's description, not the stored 0 or 1.
    EXPECT_EQ(Cell(0, "KIND").data().toString(), QStringLiteral("个人"));
    EXPECT_EQ(Cell(1, "KIND").data().toString(), QStringLiteral("共用"));
    const QIcon icon = Cell(1, "KIND").data(Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::darkGreen));

    // Picking the other item in the cell's editor stores its value.
    TQvEditor* editor = OpenEditor(Cell(0, "KIND"));
    ASSERT_NE(editor, nullptr);
    auto* combo = static_cast<TQvComboEdit*>(editor)->Combo();
    EXPECT_EQ(combo->currentText(), QStringLiteral("个人"));
    // Choosing the second item and pressing Return commits its value, so record 1 stores 1.
    combo->setCurrentIndex(1);
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Text(table, 1, "KIND"), QStringLiteral("1"));
}

TEST_F(GridViewTest, EditingACellPostsThroughTheTable)
{
    TQvEditor* editor = OpenEditor(Cell(1, "NAME"));
    ASSERT_NE(editor, nullptr);
    // The editor opens holding the cell's current text.
    EXPECT_EQ(editor->Text(), QStringLiteral("李四"));
    Type(editor, QStringLiteral("Sun Ba"));
    // After the commit the table is back in browse state and the editor is gone. The value was
    // posted, not left pending.
    EXPECT_EQ(Text(table, 2, "NAME"), QStringLiteral("Sun Ba"));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(View()->indexWidget(Cell(1, "NAME")), nullptr);

    // Money goes in exactly, dates in their own pattern.
    Type(OpenEditor(Cell(3, "AMOUNT")), QStringLiteral("12345678901.2345"));
    EXPECT_EQ(Text(table, 4, "AMOUNT"), QStringLiteral("12345678901.2345"));
    Type(OpenEditor(Cell(3, "DAY")), QStringLiteral("2024-12-31 18:30:05"));
    EXPECT_EQ(Text(table, 4, "DAY"), QStringLiteral("2024-12-31 18:30:05"));

    // Turning off editing for one column, or for the whole grid, each stops F2 from opening an
    // editor.
    grid.SetColumnEditing(Col("NAME"), false);
    EXPECT_EQ(OpenEditor(Cell(1, "NAME")), nullptr);
    SetOptions([](TQvGridViewOptions& o) { o.Editing = false; });
    EXPECT_EQ(OpenEditor(Cell(1, "AMOUNT")), nullptr);
}

TEST_F(GridViewTest, EnterPostsAndMovesToTheNextEditableCell)
{
    // With this option, Return after typing posts the value and opens an editor on the next
    // editable cell to the right.
    SetOptions([](TQvGridViewOptions& o) { o.EnterMovesToNextCell = true; });
    grid.SetColumnEditing(Col("KIND"), false);
    Type(OpenEditor(Cell(0, "NAME")), QStringLiteral("A"));
    EXPECT_EQ(Text(table, 1, "NAME"), QStringLiteral("A"));
    // The read-only kind column is passed over.
    EXPECT_EQ(View()->currentIndex(), Cell(0, "AMOUNT"));
    auto* editor = qobject_cast<TQvEditor*>(View()->indexWidget(Cell(0, "AMOUNT")));
    ASSERT_NE(editor, nullptr);
    Type(editor, QStringLiteral("7"));
    EXPECT_EQ(Text(table, 1, "AMOUNT"), QStringLiteral("7"));
    // The column after AMOUNT, selected, is editable, so the cursor stops there.
    EXPECT_EQ(View()->currentIndex(), Cell(0, "selected"));

    // From the last column it goes on to the next row.
    View()->setCurrentIndex(Cell(0, "DAY"));
    // DAY is the last column, so Return wraps to the first column of the next row and opens its
    // editor.
    QTest::keyClick(View(), Qt::Key_Return);
    EXPECT_EQ(View()->currentIndex(), Cell(1, "ID"));
    EXPECT_NE(View()->indexWidget(Cell(1, "ID")), nullptr);
}

TEST_F(GridViewTest, RefusedPostKeepsTheTypedValueAndShowsTheError)
{
    const QString refusal = QStringLiteral("姓名不能为Bad.");
    // The throw must not escape the key press. The grid reports it through PostFailed and
    // LastPostError instead.
    table.Events().BeforePost = [&](TMemTable& t) {
        if (t.FieldByName(QStringLiteral("NAME")).AsString() == QStringLiteral("Bad"))
            throw EDatabaseError(refusal);
    };
    QString signalled;
    QObject::connect(&grid, &TQvGrid::PostFailed, [&](const QString& message) { signalled = message; });

    TQvEditor* editor = OpenEditor(Cell(1, "NAME"));
    ASSERT_NE(editor, nullptr);
    Type(editor, QStringLiteral("Bad"));
    EXPECT_EQ(signalled, refusal);
    EXPECT_EQ(grid.LastPostError(), refusal);
    // The editor stays open on the cell with the refused text. Meanwhile the table is back in
    // browse state and record 2 keeps 李四.
    EXPECT_EQ(View()->indexWidget(Cell(1, "NAME")), editor);
    EXPECT_EQ(editor->Text(), QStringLiteral("Bad"));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Text(table, 2, "NAME"), QStringLiteral("李四"));
    bool shown = false;
    // Some visible label among the grid's children must carry the exact message.
    for (QLabel* label : grid.findChildren<QLabel*>())
        shown = shown || (label->isVisible() && label->text() == refusal);
    EXPECT_TRUE(shown);

    // Correcting the value posts it.
    Type(editor, QStringLiteral("Good"));
    // Type reuses the still-open editor. "Good" passes BeforePost, so it posts and the editor
    // closes.
    EXPECT_EQ(Text(table, 2, "NAME"), QStringLiteral("Good"));
    EXPECT_EQ(View()->indexWidget(Cell(1, "NAME")), nullptr);
}

TEST_F(GridViewTest, CurrentRowFollowsTheTableCursorBothWays)
{
    table.SetRecNo(4);
    // Record numbers are 1-based and view rows 0-based, so record 4 is row 3. Clicking row 1 gives
    // record 2, and Down gives 3.
    EXPECT_EQ(View()->currentIndex().row(), 3);
    EXPECT_EQ(grid.CurrentSourceRow(), 3);
    ClickCell(Cell(1, "NAME"));
    EXPECT_EQ(table.RecNo(), 2);
    QTest::keyClick(View(), Qt::Key_Down);
    EXPECT_EQ(table.RecNo(), 3);

    grid.SetColumnGroupIndex(Col("KIND"), 0);
    table.SetRecNo(4);  // the second row of the shared kind
    const QModelIndex current = View()->currentIndex();
    // Shared holds source rows 1 and 3, so source row 3 is row 1 under the second group.
    EXPECT_EQ(current.parent(), grid.Model()->index(1, 0));
    EXPECT_EQ(current.row(), 1);
    // Cell maps source row 4 through the groups, and clicking it sets the cursor to record 5.
    ClickCell(Cell(4, "NAME"));
    EXPECT_EQ(table.RecNo(), 5);
}

TEST_F(GridViewTest, FollowingTheCursorStartsAtTheLeftmostColumnAndNeverScrollsSideways)
{
    // The first field is moved to the end and the columns overflow the grid.
    grid.MoveColumn(Col("ID"), grid.ColumnCount() - 1);
    // Six 200-pixel columns are wider than the 720-pixel grid, so there is a horizontal scroll
    // range that must stay at 0.
    for (int column = 0; column < grid.ColumnCount(); ++column)
        grid.SetColumnWidth(column, 200);
    View()->selectionModel()->clearCurrentIndex();  // as when the grid opens
    table.Last();
    QApplication::processEvents();
    ASSERT_GT(View()->horizontalScrollBar()->maximum(), 0);
    // With ID moved to the end, NAME is the leftmost column and becomes current. Jumping to the
    // last row must not scroll sideways.
    EXPECT_EQ(View()->currentIndex().column(), Col("NAME"));
    EXPECT_EQ(View()->horizontalScrollBar()->value(), 0);
    table.First();
    QApplication::processEvents();
    EXPECT_EQ(View()->horizontalScrollBar()->value(), 0);
}

TEST_F(GridViewTest, ColumnSwitchesAndSorting)
{
    const int name = Col("NAME");
    TQvGridColumnOptions options = grid.ColumnOptions(name);
    options.Caption = QStringLiteral("姓名");
    options.Width = 140;
    // Turning sizing off makes the header section fixed.
    options.Sizing = false;
    grid.SetColumnOptions(name, options);
    EXPECT_EQ(grid.ColumnOptions(name).Caption, QStringLiteral("姓名"));
    EXPECT_EQ(grid.Model()->headerData(name, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(grid.ColumnOptions(name).Width, 140);
    EXPECT_EQ(View()->header()->sectionResizeMode(name), QHeaderView::Fixed);

    grid.SetColumnVisible(Col("DAY"), false);
    EXPECT_TRUE(View()->isColumnHidden(Col("DAY")));
    EXPECT_FALSE(grid.ColumnOptions(Col("DAY")).Visible);

    // Hiding the header caption blanks the header text but keeps the stored caption.
    options.HeaderCaptionShown = false;
    grid.SetColumnOptions(name, options);
    EXPECT_EQ(grid.Model()->headerData(name, Qt::Horizontal).toString(), QString());
    EXPECT_EQ(grid.ColumnOptions(name).Caption, QStringLiteral("姓名"));

    // A click on a header sorts by it; a second click turns the order round.
    QHeaderView* header = View()->header();
    // Ascending by amount gives null (source row 2), −7.25 (4), 0.0001 (3), 20 (1), 100.5 (0). The
    // second click reverses this, putting 100.5 first.
    const QPoint amountHeader(header->sectionViewportPosition(Col("AMOUNT")) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, amountHeader);
    EXPECT_EQ(grid.Model()->SourceRow(grid.Model()->index(0, 0)), 2);  // null amount first
    EXPECT_EQ(grid.Model()->SourceRow(grid.Model()->index(4, 0)), 0);  // 100.5 last
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, amountHeader);
    EXPECT_EQ(grid.Model()->SourceRow(grid.Model()->index(0, 0)), 0);
    // Sorted rows stay in step with the table's cursor.
    table.SetRecNo(5);
    EXPECT_EQ(grid.CurrentSourceRow(), 4);

    TQvGridColumnOptions idOptions = grid.ColumnOptions(Col("ID"));
    idOptions.Sorting = false;
    idOptions.Moving = false;
    // With Sorting off, a click on the ID header keeps AMOUNT as the sort column. With Moving off,
    // a header drag leaves ID at position 0, yet MoveColumn still moves it, as the last check
    // shows.
    grid.SetColumnOptions(Col("ID"), idOptions);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(Col("ID")) + 10, 5));
    EXPECT_EQ(grid.Model()->SortColumn(), Col("AMOUNT"));
    header->moveSection(header->visualIndex(Col("ID")), 3);
    EXPECT_EQ(grid.ColumnPosition(Col("ID")), 0);
    header->moveSection(header->visualIndex(name), 0);
    EXPECT_EQ(grid.ColumnPosition(name), 0);
    grid.MoveColumn(Col("ID"), 2);
    EXPECT_EQ(grid.ColumnPosition(Col("ID")), 2);
}

TEST_F(GridViewTest, MergedCellsHideRepeatsOfTheCellAbove)
{
    TQvGridColumnOptions options = grid.ColumnOptions(Col("KIND"));
    options.CellMerging = true;
    grid.SetColumnOptions(Col("KIND"), options);
    // Sorted by kind, the rows read 0, 0, 0, 1, 1. Each row whose kind equals the one above is
    // merged, giving false, true, true, false, true. NAME does not merge, so no NAME cell is
    // merged.
    grid.Model()->SetSortColumn(Col("KIND"));  // kinds 0, 0, 0, 1, 1
    const TQvGridModel* model = grid.Model();
    const std::vector<bool> merged = {false, true, true, false, true};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(grid.CellMergedWithAbove(model->index(row, Col("KIND"))), merged[static_cast<size_t>(row)]) << row;
        EXPECT_FALSE(grid.CellMergedWithAbove(model->index(row, Col("NAME")))) << row;
    }
}

TEST_F(GridViewTest, BandsSpanTheirColumnsAndHideWhenEmpty)
{
    const int first = grid.AddBand({});
    // The third value names the parent band, so 明细 is placed under 使用; -1 gives no parent.
    const int used = grid.AddBand({QStringLiteral("使用"), true, -1});
    const int detail = grid.AddBand({QStringLiteral("明细"), true, used});
    auto join = [&](const char* field, int band) {
        TQvGridColumnOptions options = grid.ColumnOptions(Col(field));
        options.Band = band;
        grid.SetColumnOptions(Col(field), options);
    };
    join("ID", first);
    join("NAME", used);
    join("AMOUNT", detail);
    join("selected", detail);
    // A band's width covers its own columns and those of its child bands, so 使用 spans NAME, AMOUNT
    // and selected.
    const int widths = grid.ColumnOptions(Col("NAME")).Width + grid.ColumnOptions(Col("AMOUNT")).Width +
                       grid.ColumnOptions(Col("selected")).Width;
    EXPECT_EQ(grid.BandWidth(used), widths);
    // Setting the band's width shares the 333 pixels among those three columns.
    grid.SetBandWidth(used, 333);
    EXPECT_EQ(grid.BandWidth(used), 333);
    EXPECT_EQ(grid.ColumnOptions(Col("NAME")).Width + grid.ColumnOptions(Col("AMOUNT")).Width +
                  grid.ColumnOptions(Col("selected")).Width,
              333);

    // A band hides only once neither its columns nor its child bands show anything. The parent
    // follows its child, and the first band is left alone.
    grid.SetColumnVisible(Col("NAME"), false);
    EXPECT_TRUE(grid.Band(used).Visible);  // its child band still shows columns
    grid.SetColumnVisible(Col("AMOUNT"), false);
    grid.SetColumnVisible(Col("selected"), false);
    EXPECT_FALSE(grid.Band(detail).Visible);
    EXPECT_FALSE(grid.Band(used).Visible);
    EXPECT_TRUE(grid.Band(first).Visible);
}

TEST_F(GridViewTest, CustomDrawingColoursRowsByState)
{
    const int kind = table.FieldIndex(QStringLiteral("KIND"));
    // The callback reads the kind straight from the table by source row and recolours only
    // unselected cells.
    grid.SetOnCustomDrawCell([&](TQvGrid&, TQvCustomDrawCell& cell) {
        if (table.CellAt(cell.SourceRow, kind).toInt() == 1 && !cell.Selected) {
            cell.Background = QColor(Qt::green);
            cell.TextColor = QColor(Qt::red);
        }
    });
    // Record 3 is source row 2, so none of rows 0, 1, 3 and 4 sampled below is selected.
    table.SetRecNo(3);  // keep the selection away from the rows looked at
    const QImage image = SavePicture(grid, QStringLiteral("custom_draw.png"));
    auto pixelAt = [&](int row) {
        const QRect cell = View()->visualRect(Cell(row, "NAME"));
        // Samples near the cell's right edge, clear of the text, so the pixel is background.
        return image.pixelColor(View()->viewport()->mapTo(&grid, QPoint(cell.right() - 4, cell.center().y())));
    };
    EXPECT_EQ(pixelAt(1), QColor(Qt::green));
    EXPECT_EQ(pixelAt(3), QColor(Qt::green));
    // Rows 1 and 3 have kind 1 and turn green. Rows 0 and 4 are even rows of kind 0 and keep the
    // even-row colour.
    EXPECT_EQ(pixelAt(0), grid.Styles().ContentEven.Color);
    EXPECT_EQ(pixelAt(4), grid.Styles().ContentEven.Color);
}

TEST_F(GridViewTest, ARowTextColourIsToldByTheModelAndDrawnOnEveryRowButTheSelectedOne)
{
    const int kind = table.FieldIndex(QStringLiteral("KIND"));
    // An invalid QColor stands for no colour on that row.
    grid.SetRowTextColor([&](int row) { return table.CellAt(row, kind).toInt() == 1 ? QColor(Qt::red) : QColor(); });
    table.SetRecNo(2);  // 李四, a shared row, selected
    const QImage image = grid.grab().toImage();
    const auto reddish = [&](int row) {
        const QRect cell = View()->visualRect(Cell(row, "NAME"));
        int count = 0;
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                const QColor pixel = image.pixelColor(View()->viewport()->mapTo(&grid, QPoint(x, y)));
                // Counts pixels that are strongly red and weak in both green and blue.
                count += pixel.red() > 160 && pixel.green() < 90 && pixel.blue() < 90;
            }
        return count;
    };
    struct Row {
        int row;
        bool red;
        const char* why;
    };
    const Row rows[] = {
        {0, false, "a personal row keeps the grid's colour"},
        {1, false, "the selected row is drawn in the selection's colours"},
        {3, true, "a shared row is red"},
    };
    for (const Row& row : rows) {
        const QVariant foreground = grid.Model()->data(Cell(row.row, "NAME"), Qt::ForegroundRole);
        // The model answers red for both shared rows, 1 and 3, including the selected one. Only
        // the drawing of row 1 leaves the red out.
        const bool shared = row.row == 1 || row.row == 3;
        EXPECT_EQ(foreground.isValid(), shared) << row.why;
        if (shared) {
            EXPECT_EQ(foreground.value<QBrush>().color(), QColor(Qt::red)) << row.why;
        }
        EXPECT_EQ(reddish(row.row) > 0, row.red) << row.why;
    }
}

namespace {

// Counts every data() call, so the million-row test can show how few cells the grid reads through
// the model.
class CountingModel : public TMemTableModel {
public:
    using TMemTableModel::TMemTableModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        ++Calls;
        return TMemTableModel::data(index, role);
    }
    // Declared mutable because data() is const.
    mutable qint64 Calls = 0;
};

} // namespace

TEST(GridMillionRows, OpensAndScrollsToTheEndWithoutTouchingEveryRow)
{
    constexpr int kRows = 1000000;
    TMemTable table;
    table.AddField(QStringLiteral("ID"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("AMOUNT"), TFieldType::ftCurrency);
    table.BeginBulkLoad(kRows);
    for (int i = 0; i < kRows; ++i) {
        table.BulkAppendInt(0, i);
        // The raw currency values 0 through 999999 sum to 499999500000. The footer's expected
        // "49999950" reads that total at four decimal places.
        table.BulkAppendCurrency(1, Currency::fromRaw(i));
        table.BulkEndRow();
    }
    table.EndBulkLoad();

    CountingModel model(&table);
    TQvGrid grid;
    grid.SetSourceModel(&model);
    TQvGridViewOptions options;
    options.IndicatorSerial = true;
    options.Footer = true;
    grid.SetViewOptions(options);
    grid.AddFooterSummary(1, TQvSummaryKind::skSum, QStringLiteral("0.####"));
    ShowOffscreen(grid, {500, 400});
    grid.grab();
    // Ctrl+End moves to the last row. Its record number 1000000 is also its serial number.
    QTest::keyClick(grid.View(), Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    grid.grab();

    EXPECT_EQ(table.RecNo(), kRows);
    EXPECT_EQ(grid.IndicatorText(grid.View()->currentIndex()), QStringLiteral("1000000"));
    // Fewer than 20000 data() calls for a million rows shows that painting and jumping to the end
    // reach only a small part of the rows through the model.
    EXPECT_LT(model.Calls, 20000);
    // The footer's one pass reads the table, not the model, and is exact.
    EXPECT_EQ(grid.FooterTexts(1), QStringList({QStringLiteral("49999950")}));
    EXPECT_EQ(grid.FooterSummaries()->ComputeCount(), 1);
}

// Rows without grouping are laid out by the grid's view itself: far down a
// long table the rows painted, hit by the mouse and reached by the keys are
// the ones in sight, and grouping on and off again keeps that.
TEST(GridLongTable, RowsInSightArePaintedClickedAndReachedByKeys)
{
    constexpr int kRows = 100000;
    TMemTable table;
    table.AddField(QStringLiteral("ID"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("KIND"), TFieldType::ftInteger);
    table.BeginBulkLoad(kRows);
    for (int i = 0; i < kRows; ++i) {
        table.BulkAppendInt(0, i);
        // KIND alternates 0 and 1, so grouping on it later makes exactly two groups.
        table.BulkAppendInt(1, i % 2);
        table.BulkEndRow();
    }
    table.EndBulkLoad();
    TQvGrid grid;
    grid.SetDataSet(&table);
    std::set<int> painted;
    // Records each source row drawn. paintedNow clears the set and grabs, collecting the rows of a
    // single paint.
    grid.SetOnCustomDrawCell([&](TQvGrid&, TQvCustomDrawCell& cell) { painted.insert(cell.SourceRow); });
    ShowOffscreen(grid, {400, 300});
    QTreeView* view = grid.View();
    const auto paintedNow = [&] {
        painted.clear();
        grid.grab();
        return painted;
    };

    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(table.RecNo(), kRows);
    const std::set<int> atEnd = paintedNow();
    ASSERT_FALSE(atEnd.empty());
    EXPECT_EQ(*atEnd.rbegin(), kRows - 1);
    const int shown = static_cast<int>(atEnd.size());
    // The painted rows end at the last row and start no further back than their own count, so they
    // are the rows in sight. Fewer than 30 shows no extra rows were drawn.
    EXPECT_GE(*atEnd.begin(), kRows - shown) << "only rows in sight are painted";
    EXPECT_LT(shown, 30);

    // PageUp then Up moves above the last two rows while the cursor follows (record = row + 1).
    // The current row's rectangle must lie in the viewport and hit-test back to itself.
    QTest::keyClick(view, Qt::Key_PageUp);
    QTest::keyClick(view, Qt::Key_Up);
    const QModelIndex current = view->currentIndex();
    EXPECT_LT(current.row(), kRows - 2);
    EXPECT_EQ(table.RecNo(), current.row() + 1);
    const QRect rect = view->visualRect(current);
    EXPECT_TRUE(view->viewport()->rect().contains(rect.center()));
    EXPECT_EQ(view->indexAt(rect.center()), current);

    // Moving up keeps the current row in sight at the top; a click two
    // rows under it picks that row.
    EXPECT_EQ(rect.top(), 0);
    const QModelIndex below = current.siblingAtRow(current.row() + 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(below).center());
    EXPECT_EQ(table.RecNo(), below.row() + 1);
    EXPECT_EQ(grid.CurrentSourceRow(), below.row());

    // Grouped, the tree lays the rows out; ungrouped again, the grid does.
    grid.SetColumnGroupIndex(grid.ColumnOfField(QStringLiteral("KIND")), 0);
    EXPECT_EQ(grid.Model()->rowCount(), 2);
    EXPECT_TRUE(view->isExpanded(grid.Model()->index(0, 0)));
    grid.SetColumnGroupIndex(grid.ColumnOfField(QStringLiteral("KIND")), -1);
    EXPECT_EQ(grid.Model()->rowCount(), kRows);
    // Record 50001 is row 50000, far down the table once it is ungrouped again. That row must be
    // placed, hit-tested and painted where it shows, and Down moves the cursor to record 50002.
    table.SetRecNo(50001);
    QApplication::processEvents();
    const QModelIndex middle = view->currentIndex();
    EXPECT_EQ(middle.row(), 50000);
    EXPECT_EQ(view->indexAt(view->visualRect(middle).center()), middle);
    EXPECT_TRUE(paintedNow().count(50000));
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(table.RecNo(), 50002);
}

TEST_F(GridViewTest, SamplePicture)
{
    grid.SetColumnEditor(Col("KIND"), UseKindCombo());
    grid.SetCheckColumn(QStringLiteral("selected"));
    grid.SetColumnCaption(Col("ID"), QStringLiteral("序号"));
    grid.SetColumnCaption(Col("NAME"), QStringLiteral("收费员"));
    grid.SetColumnCaption(Col("KIND"), QStringLiteral("使用方式"));
    grid.SetColumnCaption(Col("AMOUNT"), QStringLiteral("结算金额"));
    grid.SetColumnCaption(Col("selected"), QStringLiteral("选择"));
    grid.SetColumnCaption(Col("DAY"), QStringLiteral("缴款日期"));
    grid.SetColumnWidth(Col("DAY"), 150);
    // Two top-level bands: 缴款 over ID, NAME and KIND, and 其他 over the remaining three columns.
    const int band = grid.AddBand({QStringLiteral("缴款")});
    const int other = grid.AddBand({QStringLiteral("其他")});
    for (const char* field : {"ID", "NAME", "KIND"}) {
        TQvGridColumnOptions options = grid.ColumnOptions(Col(field));
        options.Band = band;
        grid.SetColumnOptions(Col(field), options);
    }
    for (const char* field : {"AMOUNT", "selected", "DAY"}) {
        TQvGridColumnOptions options = grid.ColumnOptions(Col(field));
        options.Band = other;
        grid.SetColumnOptions(Col(field), options);
    }
    SetOptions([](TQvGridViewOptions& o) {
        o.IndicatorSerial = true;
        o.Footer = true;
    });
    grid.AddFooterSummary(Col("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("合计:0.00"));
    grid.AddFooterSummary(Col("ID"), TQvSummaryKind::skCount, QStringLiteral("共(0)条"));
    grid.SetColumnGroupIndex(Col("KIND"), 0);
    // Record 2 (李四) is current, so the picture shows a selected row inside a group.
    table.SetRecNo(2);
    const QImage image = SavePicture(grid, QStringLiteral("sample_grid.png"));
    EXPECT_FALSE(image.isNull());
    // grab renders at the device pixel ratio, so the image is the widget's size times that ratio.
    EXPECT_EQ(image.size(), grid.size() * grid.devicePixelRatio());
}
