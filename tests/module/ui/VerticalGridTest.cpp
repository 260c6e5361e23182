// The property grid: rows bound to a table follow its cursor and post their
// edits, refused posts keep the typed value, required captions are red,
// several editors share a row, categories fold, and the keys move between
// rows.
#include "GridTestFixture.h"

#include "ui/uQvVerticalGrid.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace gridtest;

namespace {

// Gives editor properties that differ from the defaults only in their kind; callers then set any
// further fields a row needs, as the sample picture does with EditItems and Columns.
TQvEditorProperties Kind(TQvEditorKind kind)
{
    TQvEditorProperties properties;
    properties.Kind = kind;
    return properties;
}

// Returns the line edit the chosen editor of a row takes focus with. It is null when that focus
// widget is no QLineEdit, so callers use it only on line-based kinds. The index defaults to the
// first editor.
QLineEdit* LineOf(TQvEditorRow* row, int editor = 0)
{
    return qobject_cast<QLineEdit*>(row->Editor(editor)->FocusWidget());
}

// Selecting all before typing makes the keystrokes replace the old text rather than append to it.
// The closing Return ends the edit, and in these tests that is what makes a bound row post.
void TypeInto(QLineEdit* line, const QString& text)
{
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
}

// Counts strongly red pixels (red above 200, green and blue below 80) in the area, both edges
// included, since QRect's right() and bottom() are the last column and row. The area has to lie
// inside the image.
int RedPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The test gives a bool, which adds 1 or 0.
            count += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    return count;
}

} // namespace

// A grid bound to a filled table, under two categories; remark is given no field name, so it is
// the one unbound row.
class VerticalGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillStandard(table);
        // Rows go in under their category in this order; the key tests rely on name, amount,
        // selected and day following one another.
        info = grid.AddCategory(QStringLiteral("缴款信息"));
        name = grid.AddEditorRow(QStringLiteral("姓名"), Kind(TQvEditorKind::ekText), info, QStringLiteral("NAME"));
        amount = grid.AddEditorRow(QStringLiteral("金额"), Kind(TQvEditorKind::ekCurrency), info, QStringLiteral("AMOUNT"));
        TQvEditorProperties check = Kind(TQvEditorKind::ekCheckBox);
        selected = grid.AddEditorRow(QStringLiteral("选择"), check, info, QStringLiteral("selected"));
        day = grid.AddEditorRow(QStringLiteral("日期"), Kind(TQvEditorKind::ekDateTime), info, QStringLiteral("DAY"));
        other = grid.AddCategory(QStringLiteral("其他"));
        remark = grid.AddEditorRow(QStringLiteral("备注"), Kind(TQvEditorKind::ekText), other);
        // Binding after the rows exist still shows the current record at once: the first test
        // reads the first record through the rows without moving the cursor.
        grid.SetDataSet(&table);
        // As a top-level window the grid can be shown and made active by itself, which the focus
        // and key tests need.
        grid.setWindowFlags(Qt::Window);
        ShowOffscreen(grid, {360, 320});
        grid.activateWindow();
        // Makes the grid active at once instead of waiting for the platform to do it.
        QApplication::setActiveWindow(&grid);
    }

    TMemTable table;
    TQvVerticalGrid grid;
    TQvCategoryRow* info = nullptr;
    TQvCategoryRow* other = nullptr;
    TQvEditorRow* name = nullptr;
    TQvEditorRow* amount = nullptr;
    TQvEditorRow* selected = nullptr;
    TQvEditorRow* day = nullptr;
    TQvEditorRow* remark = nullptr;
};

TEST_F(VerticalGridTest, BoundRowsFollowTheCursorAndPost)
{
    EXPECT_EQ(name->Value(), QVariant(QStringLiteral("张三")));
    // Record 2 holds the values checked next; record 4 has an empty date and is the record the
    // edits below go to.
    table.SetRecNo(2);
    EXPECT_EQ(name->Value(), QVariant(QStringLiteral("李四")));
    EXPECT_EQ(amount->Value().value<Currency>(), Currency::fromUnits(20));
    EXPECT_EQ(selected->Value(), QVariant(1));
    EXPECT_EQ(day->Editor()->Text(), QStringLiteral("2024-03-02 09:30:00"));
    table.SetRecNo(4);
    EXPECT_TRUE(day->Editor()->IsNull());

    QSignalSpy changed(&grid, &TQvVerticalGrid::ValueChanged);
    // Eleven integer digits and four decimals; the field is compared as text, so any rounding or
    // cut on the way would show.
    TypeInto(LineOf(amount), QStringLiteral("98765432109.8765"));
    EXPECT_EQ(Text(table, 4, "AMOUNT"), QStringLiteral("98765432109.8765"));
    // Browse state after Return means the edit was posted, not left open, and the spy counts one
    // ValueChanged for that one edit.
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(changed.count(), 1);

    // Two clicks on the indicator switch it on and then off, and each click posts on its own: the
    // field reads 1, then 0.
    ClickIndicator(static_cast<TQvCheckEdit*>(selected->Editor())->CheckBox());
    EXPECT_EQ(Text(table, 4, "selected"), QStringLiteral("1"));
    ClickIndicator(static_cast<TQvCheckEdit*>(selected->Editor())->CheckBox());
    EXPECT_EQ(Text(table, 4, "selected"), QStringLiteral("0"));

    // An unbound row keeps its own value and leaves the table alone.
    TypeInto(LineOf(remark), QStringLiteral("note"));
    EXPECT_EQ(remark->Value(), QVariant(QStringLiteral("note")));
    // Moving the cursor does not reset the unbound row either.
    table.SetRecNo(1);
    EXPECT_EQ(remark->Value(), QVariant(QStringLiteral("note")));

    // Setting a bound row's value from code posts it too.
    name->SetValue(QStringLiteral("周九"));
    // The cursor is on record 1 since the SetRecNo above, so the value lands there.
    EXPECT_EQ(Text(table, 1, "NAME"), QStringLiteral("周九"));
}

TEST_F(VerticalGridTest, RefusedPostKeepsTheTypedValue)
{
    // Refuses any negative amount by throwing; the test shows the message reaches both PostFailed
    // and LastPostError.
    table.Events().BeforePost = [](TMemTable& t) {
        if (t.FieldByName(QStringLiteral("AMOUNT")).AsCurrency() < Currency())
            throw EDatabaseError(QStringLiteral("金额不能小于0."));
    };
    QSignalSpy failed(&grid, &TQvVerticalGrid::PostFailed);
    table.SetRecNo(2);
    TypeInto(LineOf(amount), QStringLiteral("-5"));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("金额不能小于0."));
    EXPECT_EQ(grid.LastPostError(), QStringLiteral("金额不能小于0."));
    // The row keeps showing -5 while the field still holds 20 and the table is back in browse: the
    // table dropped the edit, the editor did not.
    EXPECT_EQ(amount->Value().value<Currency>(), Currency::fromUnits(-5));
    EXPECT_EQ(Text(table, 2, "AMOUNT"), QStringLiteral("20"));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
}

TEST_F(VerticalGridTest, PostEditorEndsTheEditTypedInTheFocusedRow)
{
    table.SetRecNo(1);
    QLineEdit* line = LineOf(name);
    line->setFocus();
    line->selectAll();
    // Typing without Return leaves the edit unended, so nothing is posted yet.
    QTest::keyClicks(line, QStringLiteral("Wang"));
    ASSERT_EQ(grid.FocusedRow(), name);
    EXPECT_EQ(Text(table, 1, "NAME"), QStringLiteral("张三")) << "typing alone posts nothing";
    // Posts the focused row's typed text and clears its Modified mark.
    grid.PostEditor();
    EXPECT_EQ(Text(table, 1, "NAME"), QStringLiteral("Wang"));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(name->Editor()->Modified());

    // An unchanged row posts nothing.
    table.Events().BeforePost = [](TMemTable&) { ADD_FAILURE() << "posted without a change"; };
    // The editor is unchanged now, so the handler above fails the test if this call posts.
    grid.PostEditor();
}

TEST_F(VerticalGridTest, RequiredCaptionsAreRed)
{
    // The header is the caption strip at the left of the row, RowHeaderWidth wide.
    const QRect header(0, 0, grid.RowHeaderWidth(), name->height());
    EXPECT_EQ(RedPixels(name->grab().toImage(), header), 0);
    name->SetRequired(true);
    const QImage image = name->grab().toImage();
    EXPECT_GT(RedPixels(image, header), 10);
    // The value area starts 2 pixels past the header, so only the caption may turn red, never the
    // editor side.
    EXPECT_EQ(RedPixels(image, QRect(grid.RowHeaderWidth() + 2, 0, name->width() - grid.RowHeaderWidth() - 2, name->height())), 0);
}

TEST_F(VerticalGridTest, SeveralEditorsShareARow)
{
    TQvEditorProperties number = Kind(TQvEditorKind::ekButton);
    // Each part gives properties, caption, field name and width; the test shows the part given 120
    // gets exactly that width and sits to the right of the part given 0.
    TQvRowEditorDef amountPart{Kind(TQvEditorKind::ekCurrency), QStringLiteral("现金"), QStringLiteral("AMOUNT"), 0};
    TQvRowEditorDef numberPart{number, QString(), QStringLiteral("NAME"), 120};
    TQvEditorRow* payment = grid.AddMultiEditorRow({amountPart, numberPart}, info);
    // Lets the row lay out its editors before their geometry is read.
    QApplication::processEvents();
    ASSERT_EQ(payment->EditorCount(), 2);
    const QRect left = payment->Editor(0)->geometry();
    const QRect right = payment->Editor(1)->geometry();
    EXPECT_LE(left.right(), right.left());
    EXPECT_EQ(left.top(), right.top());
    EXPECT_EQ(right.width(), 120);
    EXPECT_GE(left.left(), grid.RowHeaderWidth());

    table.SetRecNo(2);
    EXPECT_EQ(payment->Value(0).value<Currency>(), Currency::fromUnits(20));
    EXPECT_EQ(payment->Value(1), QVariant(QStringLiteral("李四")));
    // Typing into the second editor posts only its own field: NAME changes, AMOUNT keeps 20.
    TypeInto(LineOf(payment, 1), QStringLiteral("No.123"));
    EXPECT_EQ(Text(table, 2, "NAME"), QStringLiteral("No.123"));
    EXPECT_EQ(Text(table, 2, "AMOUNT"), QStringLiteral("20"));
    // Read-only is set per editor; its neighbour in the row stays editable.
    payment->SetEditorReadOnly(0, true);
    EXPECT_TRUE(LineOf(payment, 0)->isReadOnly());
    EXPECT_FALSE(LineOf(payment, 1)->isReadOnly());
}

// A payment kind's name is the only caption of its row (its number editor
// has none): the name gets the whole header, not half of it.
TEST_F(VerticalGridTest, TheOnlyCaptionOfARowOfSeveralEditorsGetsTheWholeHeader)
{
    TQvRowEditorDef amountPart{Kind(TQvEditorKind::ekCurrency), QStringLiteral("团检单位记账"), QStringLiteral("AMOUNT"), 0};
    TQvRowEditorDef numberPart{Kind(TQvEditorKind::ekButton), QString(), QStringLiteral("NAME"), 120};
    TQvEditorRow* payment = grid.AddMultiEditorRow({amountPart, numberPart}, info);
    payment->SetRequired(true);  // red, to find the caption's pixels
    QApplication::processEvents();
    // With a 120-pixel header, half is 60, and the assert needs the caption wider than 63 pixels,
    // so confining it to half the header would cut it.
    const int half = grid.RowHeaderWidth() / 2;
    ASSERT_GT(QFontMetrics(payment->font()).horizontalAdvance(QStringLiteral("团检单位记账")) + 5, half + 8)
        << "the caption is longer than half the header";
    const QImage image = payment->grab().toImage();
    // With a 120-pixel header and half at 60, the strip runs from x 62 to 117, the header's right
    // half less a small margin.
    EXPECT_GT(RedPixels(image, QRect(half + 2, 0, grid.RowHeaderWidth() - half - 4, payment->height())), 5)
        << "the caption goes on past the middle of the header";
}

TEST_F(VerticalGridTest, CategoriesFoldAndKeysMoveBetweenShownRows)
{
    EXPECT_EQ(grid.FindCategory(QStringLiteral("其他")), other);
    EXPECT_EQ(grid.FindCategory(QStringLiteral("no such")), nullptr);
    // Rows added later under a category go after its rows.
    TQvEditorRow* late = grid.AddEditorRow(QStringLiteral("补充"), Kind(TQvEditorKind::ekText), info);
    // A row added later under info goes right after day and stays before the other category.
    EXPECT_EQ(grid.IndexOfRow(late), grid.IndexOfRow(day) + 1);
    EXPECT_LT(grid.IndexOfRow(late), grid.IndexOfRow(other));

    // Each click on the category header flips its fold; the rows under it hide and show with it.
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_FALSE(info->Expanded());
    EXPECT_FALSE(name->isVisible());
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_TRUE(name->isVisible());

    QSignalSpy moved(&grid, &TQvVerticalGrid::FocusedRowChanged);
    // x 10 at mid-height is on the caption, not on the editor; a click there still focuses the
    // row.
    QTest::mouseClick(day, Qt::LeftButton, {}, QPoint(10, day->height() / 2));  // on the caption
    EXPECT_EQ(grid.FocusedRow(), day);
    grid.SetFocusedRow(name);
    EXPECT_EQ(grid.FocusedRow(), name);
    // Down and Up move one row. Return moves too, and the check after it shows it also puts
    // keyboard focus in the next row's editor.
    QTest::keyClick(LineOf(name), Qt::Key_Down);
    EXPECT_EQ(grid.FocusedRow(), amount);
    QTest::keyClick(LineOf(amount), Qt::Key_Return);
    EXPECT_EQ(grid.FocusedRow(), selected);
    EXPECT_TRUE(QApplication::focusWidget() == selected->Editor()->FocusWidget());
    QTest::keyClick(selected->Editor()->FocusWidget(), Qt::Key_Up);
    EXPECT_EQ(grid.FocusedRow(), amount);

    // Hidden rows and folded categories are skipped.
    selected->SetRowVisible(false);
    day->SetRowVisible(false);
    late->SetRowVisible(false);
    QTest::keyClick(LineOf(amount), Qt::Key_Down);
    EXPECT_EQ(grid.FocusedRow(), remark);
    // Folding other hides remark, which leaves amount the last shown row, so Down keeps the focus
    // where it is.
    other->SetExpanded(false);
    grid.SetFocusedRow(amount);
    QTest::keyClick(LineOf(amount), Qt::Key_Down);
    EXPECT_EQ(grid.FocusedRow(), amount);
    // Only a lower bound is fixed: at least five of the moves above have to signal.
    EXPECT_GE(moved.count(), 5);

    // A locked row shows its value and takes no typing.
    name->SetReadOnly(true);
    EXPECT_TRUE(LineOf(name)->isReadOnly());
}

TEST_F(VerticalGridTest, RowHeightFitsTheFont)
{
    // Row height is the bounding height of "Wg", which reaches above and below the baseline, plus
    // 10: a text height of 17 gives 27.
    EXPECT_EQ(grid.RowHeight(), grid.fontMetrics().boundingRect(QStringLiteral("Wg")).height() + 10);
    EXPECT_GE(name->height(), grid.RowHeight());
    // After layout runs, a header widened to 131 pushes every editor to x 131 or further right.
    grid.SetRowHeaderWidth(131);
    QApplication::processEvents();
    EXPECT_GE(name->Editor()->geometry().left(), 131);
}

TEST_F(VerticalGridTest, SamplePicture)
{
    TQvCategoryRow* more = grid.AddCategory(QStringLiteral("开票信息"));
    TQvEditorProperties radio = Kind(TQvEditorKind::ekRadioGroup);
    radio.EditItems = {{2, QStringLiteral("门诊")}, {4, QStringLiteral("住院")}, {3, QStringLiteral("预交款")}};
    radio.Columns = 3;
    grid.AddEditorRow(QStringLiteral("票据类型"), radio, more)->SetValue(2);
    TQvEditorProperties places = Kind(TQvEditorKind::ekCheckGroup);
    places.EditItems = {{1, QStringLiteral("挂号")}, {2, QStringLiteral("门诊")}, {3, QStringLiteral("预交款")},
                        {4, QStringLiteral("住院")}, {5, QStringLiteral("会员卡")}};
    places.Columns = 3;
    grid.AddEditorRow(QStringLiteral("应用场合"), places, more)->SetValue(QStringLiteral("10100"));
    TQvEditorProperties lookup = Kind(TQvEditorKind::ekButton);
    lookup.Buttons = {{TQvButtonKind::bkText, QStringLiteral("√")}};
    lookup.EmptyText = QStringLiteral("此处输入金额后，点击对勾按钮可自动分配到明细");
    lookup.EmptyTextColor = Qt::red;
    // A required row gets a red caption in the picture.
    grid.AddEditorRow(QStringLiteral("付款金额"), lookup, more)->SetRequired(true);
    TQvEditorProperties images = Kind(TQvEditorKind::ekImageCombo);
    images.EditItems = {{0, QStringLiteral("个人")}, {1, QStringLiteral("共用")}};
    grid.AddEditorRow(QStringLiteral("使用方式"), images, more)->SetValue(1);
    grid.AddEditorRow(QStringLiteral("数量"), Kind(TQvEditorKind::ekSpin), more)->SetValue(3);
    TQvEditorProperties memo = Kind(TQvEditorKind::ekMemo);
    memo.MemoLines = 2;
    grid.AddEditorRow(QStringLiteral("备注信息"), memo, more)->SetValue(QStringLiteral("第一行\n第二行"));
    name->SetRequired(true);
    grid.resize(420, 640);
    QApplication::processEvents();
    // Writes the picture to the build output for checking by eye; the test itself asks only that
    // an image came back.
    const QImage image = SavePicture(grid, QStringLiteral("sample_property_grid.png"));
    EXPECT_FALSE(image.isNull());
}
