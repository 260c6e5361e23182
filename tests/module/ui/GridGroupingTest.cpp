// Grouping as a user does it and what it shows: group footers with each
// group's summaries, the group-by box fed by dragging column headers with
// the mouse, and column filters picked from the header's drop-down.
#include "GridTestFixture.h"

#include "ui/uQvGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace gridtest;

namespace {

// Image combo for KIND, mapping 0 and 1 to the texts that the filter entries show.
TQvEditorProperties UseKindCombo()
{
    TQvEditorProperties properties;
    properties.Kind = TQvEditorKind::ekImageCombo;
    properties.EditItems = {{0, QStringLiteral("个人"), -1}, {1, QStringLiteral("共用"), -1}};
    return properties;
}

} // namespace

class GridGroupingTest : public ::testing::Test {
protected:
    // Each case starts from the standard table bound to a grid with an image combo on KIND. The
    // grid is shown off screen at 760 x 420 so the headers and the group-by box have real geometry
    // for mouse drags.
    void SetUp() override
    {
        FillStandard(table);
        grid.SetDataSet(&table);
        grid.SetColumnEditor(Col("KIND"), UseKindCombo());
        ShowOffscreen(grid, {760, 420});
    }
    int Col(const char* field) const { return grid.ColumnOfField(QString::fromLatin1(field)); }
    TQvGridModel* Model() const { return grid.Model(); }
    QTreeView* View() const { return grid.View(); }
    QHeaderView* Header() const { return View()->header(); }
    // Copies the whole option set, lets the caller change it and writes it back. It then runs
    // posted events so the new layout is in place before the checks.
    void SetOptions(const std::function<void(TQvGridViewOptions&)>& change)
    {
        TQvGridViewOptions options = grid.ViewOptions();
        change(options);
        grid.SetViewOptions(options);
        QApplication::processEvents();
    }
    // Edits one record's amount through the table, so the grid must follow a change it did not
    // make. As the checks bear out, RecNo 4 is source row 3.
    void SetAmount(int recNo, const char* amount)
    {
        table.SetRecNo(recNo);
        table.Edit();
        table.FieldByName(QStringLiteral("AMOUNT")).SetAsString(QString::fromLatin1(amount));
        table.Post();
    }
    QString FooterText(const QModelIndex& footer, const char* field) const
    {
        return Model()->GroupFooterText(footer, Col(field));
    }

    // Mouse events go through the window, as the platform delivers them:
    // the widget pressed keeps the mouse until the button is released.
    QPoint InWindow(QWidget* widget, QPoint point) const { return widget->mapTo(grid.window(), point); }
    // A point a third of the way into a header section and at half its height, in header-viewport
    // coordinates. A section at x 100 with width 90 gives x 130.
    QPoint HeaderPoint(int column) const
    {
        return {Header()->sectionViewportPosition(column) + Header()->sectionSize(column) / 3, Header()->height() / 2};
    }
    // Press, eight evenly spaced moves and a release, all sent to the window handle. With integer
    // steps of an eighth, the last move lands exactly on the end point.
    void Drag(QWidget* from, QPoint start, QWidget* to, QPoint end)
    {
        QWindow* window = grid.window()->windowHandle();
        const QPoint first = InWindow(from, start);
        const QPoint last = InWindow(to, end);
        QTest::mousePress(window, Qt::LeftButton, {}, first);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(window, first + (last - first) * step / 8);
        QTest::mouseRelease(window, Qt::LeftButton, {}, last);
        QApplication::processEvents();
    }
    void DragHeaderToBox(int column, int boxX)
    {
        Drag(Header()->viewport(), HeaderPoint(column), grid.GroupByBox(), {boxX, grid.GroupByBox()->height() / 2});
    }
    // Clicks the centre of the column's filter button and returns whatever drop-down the grid then
    // holds, or null when none opened.
    TQvFilterDropDown* ClickFilterButton(int column)
    {
        QTest::mouseClick(grid.window()->windowHandle(), Qt::LeftButton, {},
                          InWindow(Header()->viewport(), grid.FilterButtonRect(column).center()));
        QApplication::processEvents();
        return grid.FilterDropDown();
    }
    static QStringList Entries(TQvFilterDropDown* dropDown) { return dropDown->Entries(); }
    // An unknown text records a failure and returns instead of aborting, so later checks still
    // run. The row is scrolled into view first because the click needs a visible rect.
    static void Pick(TQvFilterDropDown* dropDown, const QString& text)
    {
        const int row = static_cast<int>(dropDown->Entries().indexOf(text));
        if (row < 0) {
            ADD_FAILURE() << "no entry " << text.toStdString();
            return;
        }
        QListView* list = dropDown->List();
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        QApplication::processEvents();
    }

    // The table is declared first, so the grid is destroyed before it.
    TMemTable table;
    TQvGrid grid;
};

// --- group footers ---------------------------------------------------------------------------

TEST_F(GridGroupingTest, FooterUnderEachExpandedGroupShowsItsSummariesUnderTheColumns)
{
    // Grouping by KIND gives two groups. The AMOUNT sum uses the format 0.####, which drops
    // trailing zeros.
    grid.SetColumnGroupIndex(Col("KIND"), 0);
    grid.AddGroupSummary(Col("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("0.####"));
    grid.AddGroupSummary(Col("ID"), TQvSummaryKind::skCount);
    grid.AddGroupSummary(Col("DAY"), TQvSummaryKind::skMax);
    const QModelIndex personal = Model()->index(0, 0);
    // Before footers are switched on, the personal group holds only its three rows, yet its
    // summary text is already 93.25.
    ASSERT_EQ(Model()->rowCount(personal), 3);  // no footers yet
    EXPECT_EQ(grid.GroupSummaryTexts(personal).front(), QStringLiteral("93.25"));

    SetOptions([](TQvGridViewOptions& o) { o.GroupFooters = TQvGroupFooters::gfVisibleWhenExpanded; });
    ASSERT_TRUE(grid.GroupFootersShown());
    ASSERT_EQ(Model()->rowCount(), 2);
    // With footers visible when expanded, the footer is a fourth child of the group, after its
    // three rows.
    ASSERT_EQ(Model()->rowCount(Model()->index(0, 0)), 4);
    const QModelIndex footer = Model()->index(3, 0, Model()->index(0, 0));
    EXPECT_TRUE(Model()->IsGroupFooterRow(footer));
    // The footer row maps to no table row and takes no flags, so it cannot be selected or edited;
    // it has no indicator text either.
    EXPECT_EQ(Model()->SourceRow(footer), -1);
    EXPECT_EQ(Model()->flags(footer), Qt::NoItemFlags);
    EXPECT_EQ(grid.IndicatorText(footer), QString());
    EXPECT_EQ(FooterText(footer, "AMOUNT"), QStringLiteral("93.25"));
    EXPECT_EQ(FooterText(footer, "ID"), QStringLiteral("3"));
    // Each summary appears under its own column; NAME has none and shows nothing.
    EXPECT_EQ(FooterText(footer, "DAY"), QStringLiteral("2024-03-05 23:59:59"));
    EXPECT_EQ(FooterText(footer, "NAME"), QString());
    EXPECT_EQ(Model()->data(footer.siblingAtColumn(Col("AMOUNT"))).toString(), QStringLiteral("93.25"));
    // Money sums stay exact.
    const QVariant sum = Model()->GroupSummaryValue(footer, grid.GroupSummaries().front());
    ASSERT_EQ(sum.metaType(), QMetaType::fromType<Currency>());
    EXPECT_EQ(sum.value<Currency>(), *Currency::parse("93.25"));
    const QModelIndex sharedFooter = Model()->index(2, 0, Model()->index(1, 0));
    // The shared group has two rows, so its footer is child 2, summing 20 and 0.0001.
    EXPECT_EQ(FooterText(sharedFooter, "AMOUNT"), QStringLiteral("20.0001"));

    // Shown while the group is expanded only; the keyboard passes over it.
    EXPECT_TRUE(View()->visualRect(footer).isValid());
    // From the personal group's last row, Down skips the footer at row 3 and lands on the next
    // group row, top-level row 1.
    View()->setCurrentIndex(Model()->index(2, 0, Model()->index(0, 0)));
    QTest::keyClick(View(), Qt::Key_Down);
    EXPECT_EQ(View()->currentIndex().row(), 1);
    EXPECT_TRUE(Model()->IsGroupRow(View()->currentIndex()));
    View()->collapse(Model()->index(0, 0));
    // Once the group is collapsed, its footer has no rect.
    EXPECT_FALSE(View()->visualRect(Model()->index(3, 0, Model()->index(0, 0))).isValid());
}

TEST_F(GridGroupingTest, FootersAlwaysShownFollowTheRowsAndShowNothingForNull)
{
    // A sixth row in a new KIND 2 with a null amount, so one group sums to null.
    TRow extra{6, "孙八", 2, nullptr, 0, nullptr};
    AppendRow(table, extra);
    grid.SetColumnGroupIndex(Col("KIND"), 0);
    // Without group summaries the footer summaries are shown per group.
    grid.AddFooterSummary(Col("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("合计:0.####"));
    grid.AddFooterSummary(Col("ID"), TQvSummaryKind::skCount, QStringLiteral("共(0)条"));
    SetOptions([](TQvGridViewOptions& o) {
        o.GroupFooters = TQvGroupFooters::gfAlwaysVisible;
        o.GroupsShow = 2;
    });
    // Group, footer, group, footer, group, footer: shown also while folded.
    ASSERT_EQ(Model()->rowCount(), 6);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(Model()->IsGroupFooterRow(Model()->index(row, 0)), row % 2 == 1) << row;
    EXPECT_FALSE(View()->isExpanded(Model()->index(0, 0)));
    EXPECT_TRUE(View()->visualRect(Model()->index(1, 0)).isValid());
    EXPECT_EQ(Model()->rowCount(Model()->index(0, 0)), 3);
    EXPECT_EQ(FooterText(Model()->index(1, 0), "AMOUNT"), QStringLiteral("合计:93.25"));
    // The KIND 2 group's only amount is null, so the sum is null and the text is empty rather than
    // 合计:0. Its count is still 1.
    EXPECT_EQ(FooterText(Model()->index(5, 0), "AMOUNT"), QString());  // a null sum shows nothing
    EXPECT_EQ(FooterText(Model()->index(5, 0), "ID"), QStringLiteral("共(1)条"));
    // Parent mapping holds with footers interleaved: a child of top-level row 2 reports row 2 as
    // its parent.
    EXPECT_EQ(Model()->parent(Model()->index(0, 0, Model()->index(2, 0))), Model()->index(2, 0));
    View()->expand(Model()->index(2, 0));
    EXPECT_FALSE(SavePicture(grid, QStringLiteral("group_footers_always.png")).isNull());

    // An edit inside a group repaints its footer with the new sum.
    QSignalSpy changed(Model(), &QAbstractItemModel::dataChanged);
    // Record 2's amount goes from 20 to 30. Some dataChanged signal must name a footer row, so the
    // shared group's footer repaints with 30.0001.
    SetAmount(2, "30");
    bool footerRepainted = false;
    for (const QList<QVariant>& signal : changed)
        footerRepainted = footerRepainted || Model()->IsGroupFooterRow(signal[0].toModelIndex());
    EXPECT_TRUE(footerRepainted);
    EXPECT_EQ(FooterText(Model()->index(3, 0), "AMOUNT"), QStringLiteral("合计:30.0001"));
    // A new row and a removed row are counted in their group.
    AppendRow(table, {7, "周九", 1, "0.0009", 0, nullptr});
    EXPECT_EQ(FooterText(Model()->index(3, 0), "AMOUNT"), QStringLiteral("合计:30.001"));
    EXPECT_EQ(FooterText(Model()->index(3, 0), "ID"), QStringLiteral("共(3)条"));
    table.SetRecNo(1);
    // Deleting record 1 drops the personal sum from 93.25 to -7.25, so that record carried 100.5.
    table.Delete();
    EXPECT_EQ(FooterText(Model()->index(1, 0), "AMOUNT"), QStringLiteral("合计:-7.25"));

    // Back to no footers: the groups hold only their rows again.
    SetOptions([](TQvGridViewOptions& o) { o.GroupFooters = TQvGroupFooters::gfInvisible; });
    // Without footers, only the three group rows remain at top level.
    EXPECT_EQ(Model()->rowCount(), 3);
}

// --- the group-by box ------------------------------------------------------------------------

TEST_F(GridGroupingTest, HeadersDraggedIntoTheBoxGroupAndDraggedOutUngroup)
{
    SetOptions([](TQvGridViewOptions& o) { o.GroupByBox = true; });
    // Positions 0 to 5, which drags into the box must leave untouched.
    const std::vector<int> order{0, 1, 2, 3, 4, 5};
    auto positions = [&] {
        std::vector<int> visual;
        for (int column = 0; column < grid.ColumnCount(); ++column)
            visual.push_back(grid.ColumnPosition(column));
        return visual;
    };

    // The drag starts on the header, so it also moves the section there. Dropping in the box must
    // group by KIND, leave the sort off and end the drag.
    DragHeaderToBox(Col("KIND"), 40);
    ASSERT_EQ(Model()->GroupColumns(), std::vector<int>({Col("KIND")}));
    EXPECT_EQ(Model()->rowCount(), 2);
    EXPECT_EQ(positions(), order);        // the header's own move went back
    EXPECT_EQ(Model()->SortColumn(), -1);  // and nothing was sorted
    EXPECT_FALSE(grid.ColumnDragging());

    // Dropped left of the first grouping column: it groups first.
    DragHeaderToBox(Col("selected"), grid.GroupByBoxButtonRect(0).left() + 2);
    EXPECT_EQ(Model()->GroupColumns(), std::vector<int>({Col("selected"), Col("KIND")}));
    // Within the box: moved behind the other.
    Drag(grid.GroupByBox(), grid.GroupByBoxButtonRect(0).center(), grid.GroupByBox(),
         {grid.GroupByBoxButtonRect(1).right() + 20, grid.GroupByBox()->height() / 2});
    EXPECT_EQ(Model()->GroupColumns(), std::vector<int>({Col("KIND"), Col("selected")}));

    // Out of the box onto the header: ungrouped and placed where it fell.
    Drag(grid.GroupByBox(), grid.GroupByBoxButtonRect(1).center(), Header()->viewport(), HeaderPoint(Col("ID")));
    EXPECT_EQ(Model()->GroupColumns(), std::vector<int>({Col("KIND")}));
    EXPECT_EQ(grid.ColumnPosition(Col("selected")), 0);
    EXPECT_EQ(grid.ColumnOptions(Col("selected")).GroupIndex, -1);
    // Out of the box anywhere else: ungrouped.
    Drag(grid.GroupByBox(), grid.GroupByBoxButtonRect(0).center(), View()->viewport(), {200, 150});
    EXPECT_TRUE(Model()->GroupColumns().empty());
    EXPECT_EQ(Model()->rowCount(), 5);

    // A move along the header still moves the column as before.
    const int idPosition = grid.ColumnPosition(Col("ID"));
    Drag(Header()->viewport(), HeaderPoint(Col("AMOUNT")), Header()->viewport(), HeaderPoint(Col("ID")));
    EXPECT_TRUE(Model()->GroupColumns().empty());
    EXPECT_EQ(grid.ColumnPosition(Col("AMOUNT")), idPosition);

    // Without the box nothing groups.
    SetOptions([](TQvGridViewOptions& o) { o.GroupByBox = false; });
    // With the box off, even a drag to where the box would be, above the rows, groups nothing.
    Drag(Header()->viewport(), HeaderPoint(Col("NAME")), View()->viewport(), {200, -40});
    EXPECT_TRUE(Model()->GroupColumns().empty());
}

// --- column filters --------------------------------------------------------------------------

TEST_F(GridGroupingTest, TheFilterDropDownShowsOnlyTheRowsOfTheValuePicked)
{
    SetOptions([](TQvGridViewOptions& o) { o.Footer = true; });
    grid.AddFooterSummary(Col("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("0.####"));
    grid.AddFooterSummary(Col("ID"), TQvSummaryKind::skCount);
    ASSERT_TRUE(grid.FilterButtonShown(Col("KIND")));

    // Clicking the button opens the drop-down listing (全部) and the KIND values as the editor shows
    // them, without sorting by the column.
    TQvFilterDropDown* dropDown = ClickFilterButton(Col("KIND"));
    ASSERT_NE(dropDown, nullptr);
    EXPECT_TRUE(dropDown->isVisible());
    EXPECT_EQ(Entries(dropDown), QStringList({QStringLiteral("(全部)"), QStringLiteral("个人"), QStringLiteral("共用")}));
    EXPECT_EQ(Model()->SortColumn(), -1);  // the button does not sort
    // Picking 共用 leaves two rows, the second being source row 3. The table still holds five
    // records, and the footer covers only the shown rows.
    Pick(dropDown, QStringLiteral("共用"));
    ASSERT_EQ(Model()->rowCount(), 2);
    EXPECT_EQ(Model()->SourceRow(Model()->index(1, 0)), 3);
    EXPECT_EQ(table.RecordCount(), 5);  // the table keeps its rows
    EXPECT_EQ(grid.FooterTexts(Col("AMOUNT")), QStringList({QStringLiteral("20.0001")}));
    EXPECT_EQ(grid.FooterTexts(Col("ID")), QStringList({QStringLiteral("2")}));

    // Another column offers the values of the rows still shown; empty cells
    // have an entry of their own.
    SetAmount(4, "20");
    dropDown = ClickFilterButton(Col("AMOUNT"));
    ASSERT_NE(dropDown, nullptr);
    EXPECT_EQ(Entries(dropDown), QStringList({QStringLiteral("(全部)"), QStringLiteral("20.00")}));
    dropDown->close();
    QApplication::processEvents();
    // (全部) clears the KIND filter, so AMOUNT's list again covers all rows, including the null
    // amount listed as (空白) right after (全部).
    Pick(ClickFilterButton(Col("KIND")), QStringLiteral("(全部)"));
    dropDown = ClickFilterButton(Col("AMOUNT"));
    EXPECT_EQ(Entries(dropDown).mid(0, 2), QStringList({QStringLiteral("(全部)"), QStringLiteral("(空白)")}));
    Pick(dropDown, QStringLiteral("(空白)"));
    // Only source row 2 has a null amount; the footer sum over it is null and shows empty.
    ASSERT_EQ(Model()->rowCount(), 1);
    EXPECT_EQ(Model()->SourceRow(Model()->index(0, 0)), 2);
    EXPECT_EQ(grid.FooterTexts(Col("AMOUNT")), QStringList({QString()}));
    Pick(ClickFilterButton(Col("AMOUNT")), QStringLiteral("(全部)"));

    // Edits follow the filter: a row leaving the value leaves the rows shown
    // and the footer.
    grid.SetColumnFilter(Col("KIND"), QVariant(1));
    table.SetRecNo(2);
    table.Edit();
    table.FieldByName(QStringLiteral("KIND")).SetAsInteger(0);
    table.Post();
    EXPECT_EQ(Model()->rowCount(), 1);
    EXPECT_EQ(grid.FooterTexts(Col("AMOUNT")), QStringList({QStringLiteral("20")}));
    AppendRow(table, {6, "孙八", 1, "5.0001", 0, nullptr});
    EXPECT_EQ(Model()->rowCount(), 2);
    EXPECT_EQ(grid.FooterTexts(Col("AMOUNT")), QStringList({QStringLiteral("25.0001")}));
    // Grouped and filtered together.
    grid.SetColumnGroupIndex(Col("selected"), 0);
    EXPECT_EQ(Model()->rowCount(), 1);
    grid.SetColumnGroupIndex(Col("selected"), -1);

    // A column whose filtering is off has no button; the view switch takes
    // every filter away.
    TQvGridColumnOptions options = grid.ColumnOptions(Col("NAME"));
    options.Filtering = false;
    grid.SetColumnOptions(Col("NAME"), options);
    EXPECT_FALSE(grid.FilterButtonShown(Col("NAME")));
    // With filtering off for NAME, setting a filter there is ignored.
    grid.SetColumnFilter(Col("NAME"), QVariant(QStringLiteral("张三")));
    EXPECT_FALSE(grid.ColumnFilter(Col("NAME")).has_value());
    // Turning column filtering off for the view clears the KIND filter and shows all six rows; the
    // button click then opens nothing.
    SetOptions([](TQvGridViewOptions& o) { o.ColumnFiltering = false; });
    EXPECT_FALSE(grid.ColumnFilter(Col("KIND")).has_value());
    EXPECT_EQ(Model()->rowCount(), 6);
    EXPECT_EQ(grid.FooterTexts(Col("ID")), QStringList({QStringLiteral("6")}));
    EXPECT_EQ(ClickFilterButton(Col("KIND")), nullptr);
}

TEST_F(GridGroupingTest, TheFilterDropDownClosesWhenTheTableRowsChange)
{
    // Its values name table rows; a row added or taken away closes it.
    TQvFilterDropDown* dropDown = ClickFilterButton(Col("NAME"));
    ASSERT_NE(dropDown, nullptr);
    // The drop-down is closed through a deferred delete; delivering the posted deletions lets the
    // check see it gone.
    AppendRow(table, {6, "孙八", 1, "5", 0, nullptr});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(grid.FilterDropDown(), nullptr);

    dropDown = ClickFilterButton(Col("NAME"));
    ASSERT_NE(dropDown, nullptr);
    // (全部) plus the six distinct names.
    EXPECT_EQ(Entries(dropDown).size(), 7);
    table.SetRecNo(1);
    table.Delete();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(grid.FilterDropDown(), nullptr);
    // Closing it this way sets no filter.
    EXPECT_FALSE(grid.ColumnFilter(Col("NAME")).has_value());
}

TEST_F(GridGroupingTest, AnOpenFilterDropDownClosesWhenTheGridTakesAnotherTable)
{
    // Its values name the rows of the model the grid lets go.
    ASSERT_NE(ClickFilterButton(Col("NAME")), nullptr);
    TMemTable other;
    FillStandard(other);
    grid.SetDataSet(&other);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(grid.FilterDropDown(), nullptr);
    // Rebinds the fixture's table before the local one is destroyed.
    grid.SetDataSet(&table);
}

TEST_F(GridGroupingTest, AFilterHidingTheCurrentRowMovesItToTheFirstRowShown)
{
    // The window's actions work on the table's current row: it is never one
    // the user cannot see.
    table.SetRecNo(4);
    grid.SetColumnFilter(Col("KIND"), QVariant(1));
    // Record 4 is shared and stays shown, so the current record is kept.
    EXPECT_EQ(table.RecNo(), 4);  // still shown
    grid.SetColumnFilter(Col("KIND"), std::nullopt);
    table.SetRecNo(1);
    grid.SetColumnGroupIndex(Col("selected"), 0);
    // Record 1 is personal and hidden by the filter. The current record moves to record 4, source
    // row 3, the first row shown.
    grid.SetColumnFilter(Col("KIND"), QVariant(1));
    EXPECT_EQ(table.RecNo(), 4);  // the first group holds the rows not selected
    EXPECT_EQ(grid.CurrentSourceRow(), 3);
}

TEST_F(GridGroupingTest, EmptyTextsAndNullsAreTheOneBlankEntry)
{
    table.SetRecNo(2);
    table.Edit();
    // Record 2 gets an empty string and record 3 a null; both must fall under the single (空白)
    // entry.
    table.FieldByName(QStringLiteral("NAME")).SetAsString(QString());
    table.Post();
    table.SetRecNo(3);
    table.Edit();
    table.FieldByName(QStringLiteral("NAME")).Clear();
    table.Post();
    TQvFilterDropDown* dropDown = ClickFilterButton(Col("NAME"));
    ASSERT_NE(dropDown, nullptr);
    EXPECT_EQ(Entries(dropDown), QStringList({QStringLiteral("(全部)"), QStringLiteral("(空白)"), QStringLiteral("张三"),
                                              QStringLiteral("赵六"), QStringLiteral("钱七")}));
    Pick(dropDown, QStringLiteral("(空白)"));
    ASSERT_EQ(Model()->rowCount(), 2);
    // Picking (空白) shows source rows 1 and 2, which are records 2 and 3.
    EXPECT_EQ(Model()->SourceRow(Model()->index(0, 0)), 1);
    EXPECT_EQ(Model()->SourceRow(Model()->index(1, 0)), 2);
}

// A column of a hundred thousand distinct values: the drop-down opens with
// a list that makes the texts of the rows in sight only, narrows as the user
// types and picks with the keyboard.
TEST(GridFilterDropDownTest, AColumnOfAHundredThousandValuesOpensNarrowsAndPicks)
{
    constexpr int kValues = 100000;
    TMemTable table;
    table.AddField(QStringLiteral("N"), TFieldType::ftInteger);
    table.Open();
    // Values run from 100000 down to 1, so the drop-down's ascending list must reorder them: value
    // n lands on row n, after (全部) on row 0.
    for (int i = 0; i < kValues; ++i) {  // stored backwards, listed in order
        table.Append();
        table.FieldByName(QStringLiteral("N")).SetAsInteger(kValues - i);
        table.Post();
    }
    TQvGrid grid;
    grid.SetDataSet(&table);
    ShowOffscreen(grid, {400, 300});

    TQvFilterDropDown* dropDown = grid.OpenFilterDropDown(0);
    ASSERT_NE(dropDown, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(dropDown->isVisible());
    TQvFilterValueModel* values = dropDown->Values();
    ASSERT_EQ(values->rowCount(), kValues + 1);
    // TextsMade counts the texts built; at most 40 means only rows in sight were made. The child
    // count shows no widget is made per value.
    EXPECT_LE(values->TextsMade(), 40) << "texts only for the rows in sight";
    EXPECT_LE(dropDown->findChildren<QObject*>().size(), 40) << "nothing is made per value";
    EXPECT_EQ(values->index(0).data().toString(), QStringLiteral("(全部)"));
    EXPECT_EQ(values->index(1).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(dropDown->List()->currentIndex().row(), 0) << "no filter yet: every row";
    dropDown->List()->scrollToBottom();
    SavePicture(*dropDown, QStringLiteral("filter_dropdown_100000_end.png"));
    EXPECT_EQ(values->index(kValues).data().toString(), QStringLiteral("100000"));
    // After scrolling to the end, the count grows only by the newly visible rows, staying within
    // 80.
    EXPECT_LE(values->TextsMade(), 80);

    // Typing narrows to the values containing the text; Down and Enter pick.
    QTest::keyClicks(dropDown->SearchBox(), QStringLiteral("9999"));
    QStringList expected{QStringLiteral("(全部)")};
    // Builds the expected narrowed list independently: 9999, 19999 and so on to 89999, then 99990
    // to 99999.
    for (int n = 1; n <= kValues; ++n)
        if (QString::number(n).contains(QStringLiteral("9999")))
            expected << QString::number(n);
    ASSERT_EQ(dropDown->Entries(), expected);
    SavePicture(*dropDown, QStringLiteral("filter_dropdown_100000_narrowed.png"));
    // The first match, 9999, becomes current. Down moves to 19999, and Return picks it as an int
    // filter, leaving one row.
    EXPECT_EQ(dropDown->List()->currentIndex().row(), 1) << "the first value found";
    QTest::keyClick(dropDown->SearchBox(), Qt::Key_Down);
    QTest::keyClick(dropDown->SearchBox(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(grid.FilterDropDown(), nullptr) << "picking closes it";
    ASSERT_EQ(grid.ColumnFilter(0), std::optional<QVariant>(QVariant(expected[2].toInt())));
    ASSERT_EQ(grid.Model()->rowCount(), 1);
    EXPECT_EQ(grid.Model()->DisplayText(grid.Model()->index(0, 0)), expected[2]);

    // Opened again, the value picked is the current row and in sight; Esc
    // leaves the filter as it was.
    dropDown = grid.OpenFilterDropDown(0);
    ASSERT_NE(dropDown, nullptr);
    QApplication::processEvents();
    values = dropDown->Values();
    const int pickedRow = expected[2].toInt();
    // Reopened, the list is full again, so 19999 sits on row 19999; it is current and scrolled
    // into view, with texts made only near it.
    EXPECT_EQ(dropDown->List()->currentIndex().row(), pickedRow);
    EXPECT_TRUE(dropDown->List()->viewport()->rect().contains(dropDown->List()->visualRect(values->index(pickedRow))));
    EXPECT_LE(values->TextsMade(), 40);
    // Escape closes without changing the filter, so one row remains.
    QTest::keyClick(dropDown->SearchBox(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(grid.FilterDropDown(), nullptr);
    EXPECT_EQ(grid.Model()->rowCount(), 1);
}

// --- picture ---------------------------------------------------------------------------------

TEST_F(GridGroupingTest, SamplePicture)
{
    grid.SetColumnCaption(Col("ID"), QStringLiteral("序号"));
    grid.SetColumnCaption(Col("NAME"), QStringLiteral("收费员"));
    grid.SetColumnCaption(Col("KIND"), QStringLiteral("使用方式"));
    grid.SetColumnCaption(Col("AMOUNT"), QStringLiteral("结算金额"));
    grid.SetColumnCaption(Col("selected"), QStringLiteral("选择"));
    grid.SetColumnCaption(Col("DAY"), QStringLiteral("缴款日期"));
    grid.SetColumnWidth(Col("DAY"), 160);
    grid.SetColumnWidth(Col("AMOUNT"), 110);
    SetOptions([](TQvGridViewOptions& o) {
        o.GroupByBox = true;
        o.IndicatorSerial = true;
        o.Footer = true;
        o.GroupFooters = TQvGroupFooters::gfVisibleWhenExpanded;
        o.GroupSummaryAligned = true;
    });
    grid.AddFooterSummary(Col("AMOUNT"), TQvSummaryKind::skSum, QStringLiteral("合计:0.00"));
    grid.AddFooterSummary(Col("ID"), TQvSummaryKind::skCount, QStringLiteral("共(0)条"));
    DragHeaderToBox(Col("KIND"), 40);
    ASSERT_EQ(Model()->GroupColumns(), std::vector<int>({Col("KIND")}));
    TQvFilterDropDown* dropDown = ClickFilterButton(Col("NAME"));
    ASSERT_NE(dropDown, nullptr);

    // The drop-down is its own window, so the grid grab misses it; it is painted over the grab at
    // its offset from the grid.
    QImage picture = grid.grab().toImage();
    QPainter painter(&picture);
    painter.drawPixmap(dropDown->mapToGlobal(QPoint(0, 0)) - grid.mapToGlobal(QPoint(0, 0)), dropDown->grab());
    painter.end();
    // Creates the folder named by QV_GRID_OUTPUT_DIR before saving into it.
    QDir().mkpath(QStringLiteral(QV_GRID_OUTPUT_DIR));
    ASSERT_TRUE(picture.save(QStringLiteral(QV_GRID_OUTPUT_DIR "/grouped_grid_with_filter.png")));
    dropDown->close();
}
