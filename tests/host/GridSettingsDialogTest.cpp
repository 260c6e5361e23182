// The grid layout document and the host's grid-settings dialog, driven
// offscreen with keys and the mouse: reading refuses what is no layout
// document, the dialog changes order, captions, widths, visibility,
// grouping, summaries and view switches, and writes back untouched values
// exactly as they came.
#include "GridLayout.h"
#include "GridSettingsDialog.h"
#include "QvComObject.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QTest>

using namespace qvhost;

namespace {

// As the module describes a grid: a field column per Ie with its five
// summaries, and a column not bound to a field (IsNum).
const QString Described = QStringLiteral(
    "<Root Indicator=\"1\" Indicator_Serial=\"0\" Footer=\"0\" GroupBox=\"0\" Fixed=\"1\" ReadOnly=\"0\" GroupsShow=\"1\">"
    "<CustomFilter>a &lt; b &amp; c</CustomFilter>"
    "<Ie ByBox=\"-1\" Name=\"FAA06\" Caption=\"开始号码\" Visible=\"1\" Editing=\"0\" Sizing=\"1\" Width=\"90\" Filter=\"1\""
    " Sort=\"1\" Move=\"1\" CellMerg=\"0\" F_Sum=\"0\" F_Average=\"0\" F_Max=\"0\" F_Min=\"0\" F_Count=\"0\"/>"
    "<Ie ByBox=\"-1\" Name=\"FAA07\" Caption=\"终止号码\" Visible=\"\" Editing=\"0\" Sizing=\"1\" Width=\"80\" Filter=\"1\""
    " Sort=\"1\" Move=\"1\" CellMerg=\"0\" F_Sum=\"0\" F_Average=\"0\" F_Max=\"0\" F_Min=\"0\" F_Count=\"0\"/>"
    "<Ie ByBox=\"0\" Name=\"FAA17\" Caption=\"剩余数量\" Visible=\"0\" Editing=\"0\" Sizing=\"1\" Width=\"70\" Filter=\"1\""
    " Sort=\"1\" Move=\"1\" CellMerg=\"0\" F_Sum=\"1\" F_Average=\"0\" F_Max=\"0\" F_Min=\"0\" F_Count=\"0\"/>"
    "<Ie ByBox=\"-1\" Name=\"Col_3\" Caption=\"说明\" Visible=\"1\" Editing=\"0\" Sizing=\"1\" Width=\"60\" Filter=\"1\""
    " Sort=\"1\" Move=\"1\" CellMerg=\"0\" IsNum=\"0\"/>"
    "</Root>");

// Lists the Name attribute of each column in document order; a column without one contributes an
// empty string.
QStringList names(const GridLayout& layout)
{
    QStringList result;
    for (const GridLayoutColumn& column : layout.columns)
        result << column.attributes.value(QStringLiteral("Name"));
    return result;
}

// Throws instead of returning a dummy, so a missing column ends the test as an unexpected
// exception; the reference points into layout, which must outlive it.
const GridLayoutColumn& columnNamed(const GridLayout& layout, const QString& name)
{
    for (const GridLayoutColumn& column : layout.columns)
        if (column.attributes.value(QStringLiteral("Name")) == name)
            return column;
    throw std::runtime_error("no column " + name.toStdString());
}

TEST(GridLayoutDocument, ReadsAndWritesAttributesInDocumentOrder)
{
    // CustomFilter's text comes back with its entities decoded, so "&lt;" and "&amp;" read as "<"
    // and "&".
    const GridLayout layout = GridLayout::parse(Described);
    EXPECT_EQ(layout.customFilter, QStringLiteral("a < b & c"));
    EXPECT_EQ(names(layout), QStringList({"FAA06", "FAA07", "FAA17", "Col_3"}));
    // The root's seven attributes keep document order: Indicator, Indicator_Serial, Footer,
    // GroupBox, Fixed, so index 4 is Fixed.
    ASSERT_EQ(layout.root.items().size(), 7);
    EXPECT_EQ(layout.root.items()[4].first, QStringLiteral("Fixed"));
    // Visible="" is kept as present with an empty value, which is distinct from an absent
    // attribute such as Col_3's F_Sum.
    EXPECT_TRUE(layout.columns[1].attributes.has(QStringLiteral("Visible")));
    EXPECT_EQ(layout.columns[1].attributes.value(QStringLiteral("Visible")), QString());
    EXPECT_FALSE(layout.columns[3].attributes.has(QStringLiteral("F_Sum")));

    // Written and read again, nothing changes.
    const QString written = layout.toXml();
    const GridLayout again = GridLayout::parse(written);
    EXPECT_EQ(again.toXml(), written);
    EXPECT_EQ(again.customFilter, layout.customFilter);
    EXPECT_EQ(again.columns[2].attributes.items(), layout.columns[2].attributes.items());
}

TEST(GridLayoutDocument, RefusesWhatIsNoLayoutDocument)
{
    // Nested entity expansion, refused because any entity declared in a DTD is refused, not just
    // large ones.
    const QString laughs = QStringLiteral(
        "<!DOCTYPE Root [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<Root><CustomFilter>&b;</CustomFilter></Root>");
    const QString external = QStringLiteral(
        "<!DOCTYPE Root [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><Root><CustomFilter>&x;</CustomFilter></Root>");
    const struct {
        QString text;
        const char* reason;
    } cases[] = {
        {QString(), "empty text"},
        {QStringLiteral("not xml at all"), "not XML"},
        {QStringLiteral("<Root><Ie Name=\"A\"></Root>"), "not well-formed"},
        {QStringLiteral("<Layout><Ie Name=\"A\"/></Layout>"), "another root element"},
        {laughs, "entities declared in a DTD"},
        {external, "an external entity"},
        {QStringLiteral("<Root><CustomFilter>&nbsp;</CustomFilter></Root>"), "an undeclared entity"},
        {QStringLiteral("<Root>") + QString(GridLayout::MaxTextLength, u' ') + QStringLiteral("</Root>"), "too long"},
    };
    // Every case must throw HostError with the common prefix; any other exception type escapes the
    // catch and fails the test.
    for (const auto& refused : cases) {
        try {
            GridLayout::parse(refused.text);
            ADD_FAILURE() << "read: " << refused.reason;
        } catch (const HostError& error) {
            EXPECT_TRUE(error.text().startsWith(QStringLiteral("表格设置不是有效的布局文档: "))) << refused.reason;
        }
    }
}

class GridSettingsDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The dialog is shown and events processed so rows have geometry before the click helpers
        // ask for visualItemRect.
        dialog = std::make_unique<GridSettingsDialog>(GridLayout::parse(Described));
        dialog->show();
        QApplication::processEvents();
    }

    QTableWidget* table() const { return dialog->table(); }
    QTableWidgetItem* cell(int row, int column) const { return table()->item(row, column); }

    void clickCell(int row, int column)
    {
        // visualItemRect is in viewport coordinates, so the click goes to the viewport, not the
        // table widget.
        const QRect rect = table()->visualItemRect(cell(row, column));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Clicks a view switch on its box.
    void clickSwitch(const char* attribute)
    {
        // The click lands on the indicator rectangle from the box's own style, so it hits the box
        // itself.
        QCheckBox* box = dialog->viewSwitch(QString::fromLatin1(attribute));
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    }

    void clickCheck(int row, int column)
    {
        QStyleOptionViewItem option;
        option.initFrom(table());
        option.rect = table()->visualItemRect(cell(row, column));
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect check = table()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table());
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, check.center());
    }

    // Opens the cell's editor with F2, types the text and confirms it.
    template <typename Editor>
    void type(int row, int column, const QString& text)
    {
        table()->setCurrentCell(row, column);
        QTest::keyClick(table(), Qt::Key_F2);
        // Editor is QLineEdit for text cells and QSpinBox for numbers; ASSERT here ends only this
        // helper.
        auto* editor = qobject_cast<Editor*>(table()->indexWidget(table()->model()->index(row, column)));
        ASSERT_NE(editor, nullptr) << "no editor in row " << row << " column " << column;
        // A spin box edits through a child QLineEdit; a QLineEdit editor has no such child, so the
        // editor itself is used.
        QLineEdit* line = editor->template findChild<QLineEdit*>();
        if (!line)
            line = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(line, nullptr);
        line->selectAll();
        // Chinese text arrives as an input method's commit.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(line, &commit);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    std::unique_ptr<GridSettingsDialog> dialog;
};

TEST_F(GridSettingsDialogTest, ShowsTheDescribedColumnsAndViewSwitches)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("表格设置"));
    ASSERT_EQ(table()->rowCount(), 4);
    EXPECT_EQ(cell(0, GridSettingsDialog::NameColumn)->text(), QStringLiteral("FAA06"));
    EXPECT_EQ(cell(2, GridSettingsDialog::CaptionColumn)->text(), QStringLiteral("剩余数量"));
    // Width is stored as a number in the edit role, so the spin-box editor gets an int, not text.
    EXPECT_EQ(cell(0, GridSettingsDialog::WidthColumn)->data(Qt::EditRole), QVariant(90));
    EXPECT_EQ(cell(0, GridSettingsDialog::VisibleColumn)->checkState(), Qt::Checked);
    // Visible="0" shows unchecked; the ByBox value 0 shows in the group column.
    EXPECT_EQ(cell(2, GridSettingsDialog::VisibleColumn)->checkState(), Qt::Unchecked);
    EXPECT_EQ(cell(2, GridSettingsDialog::SumColumn)->checkState(), Qt::Checked);
    EXPECT_EQ(cell(2, GridSettingsDialog::GroupColumn)->data(Qt::EditRole), QVariant(0));
    // A column not bound to a field offers no summaries.
    EXPECT_FALSE(cell(3, GridSettingsDialog::SumColumn)->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(cell(0, GridSettingsDialog::NameColumn)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(dialog->viewSwitch(QStringLiteral("Indicator"))->isChecked());
    EXPECT_FALSE(dialog->viewSwitch(QStringLiteral("Footer"))->isChecked());
    // Index 0 stands for GroupsShow="1"; one step down later writes "2".
    EXPECT_EQ(dialog->groupsShowBox()->currentIndex(), 0);
    // Merging of a column counts only with the view's switch on.
    EXPECT_FALSE(cell(0, GridSettingsDialog::MergeColumn)->flags() & Qt::ItemIsEnabled);
    clickSwitch("CellMerg");
    EXPECT_TRUE(cell(0, GridSettingsDialog::MergeColumn)->flags() & Qt::ItemIsEnabled);
}

TEST_F(GridSettingsDialogTest, MovesColumnsByKeyboardAndButtons)
{
    clickCell(2, GridSettingsDialog::CaptionColumn);
    // Ctrl+Up moves the current row up and the current row follows it, so a second press moves
    // FAA17 again.
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(names(dialog->layout()), QStringList({"FAA06", "FAA17", "FAA07", "Col_3"}));
    EXPECT_EQ(table()->currentRow(), 1);
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(names(dialog->layout()), QStringList({"FAA17", "FAA06", "FAA07", "Col_3"}));
    // At the top Move Up is disabled and a further Ctrl+Up changes nothing.
    EXPECT_FALSE(dialog->moveUpButton()->isEnabled());
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);  // already first
    EXPECT_EQ(names(dialog->layout()), QStringList({"FAA17", "FAA06", "FAA07", "Col_3"}));

    // After the moves row 1 is FAA06; two Move Down clicks take it to the last row, which disables
    // Move Down.
    clickCell(1, GridSettingsDialog::NameColumn);
    QTest::mouseClick(dialog->moveDownButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->moveDownButton(), Qt::LeftButton);
    EXPECT_EQ(names(dialog->layout()), QStringList({"FAA17", "FAA07", "Col_3", "FAA06"}));
    EXPECT_FALSE(dialog->moveDownButton()->isEnabled());
    EXPECT_TRUE(dialog->moveUpButton()->isEnabled());
    // A moved column keeps its own values.
    EXPECT_EQ(columnNamed(dialog->layout(), QStringLiteral("FAA06")).attributes.items(),
              GridLayout::parse(Described).columns[0].attributes.items());
}

TEST_F(GridSettingsDialogTest, WritesWhatTheUserChangedAndKeepsTheRestAsItCame)
{
    type<QLineEdit>(0, GridSettingsDialog::CaptionColumn, QStringLiteral("起始号"));
    type<QSpinBox>(0, GridSettingsDialog::WidthColumn, QStringLiteral("135"));
    // Group numbers are typed into ByBox: FAA07 gets 1 and FAA17, which came with 0, gets -1.
    type<QSpinBox>(1, GridSettingsDialog::GroupColumn, QStringLiteral("1"));
    type<QSpinBox>(2, GridSettingsDialog::GroupColumn, QStringLiteral("-1"));
    // Select the cell, then Space toggles its check, turning FAA17 from hidden to shown.
    clickCell(2, GridSettingsDialog::VisibleColumn);
    QTest::keyClick(table(), Qt::Key_Space);      // hidden -> shown
    clickCheck(0, GridSettingsDialog::SumColumn);  // sum on
    clickCheck(0, GridSettingsDialog::CountColumn);
    clickCheck(2, GridSettingsDialog::SumColumn);  // sum off
    // Col_3's sum cell is disabled, so the click changes nothing and its attributes stay as they
    // came.
    clickCheck(3, GridSettingsDialog::SumColumn);  // no summaries here: nothing happens
    clickSwitch("Footer");
    // FooterFormat is absent from Described; switching it on adds it as "1".
    clickSwitch("FooterFormat");
    clickSwitch("Indicator");
    dialog->groupsShowBox()->setFocus();
    // One step down moves GroupsShow from index 0 to 1, written as "2".
    QTest::keyClick(dialog->groupsShowBox(), Qt::Key_Down);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    const GridLayout edited = dialog->layout();
    const XmlAttributeList& first = columnNamed(edited, QStringLiteral("FAA06")).attributes;
    EXPECT_EQ(first.value(QStringLiteral("Caption")), QStringLiteral("起始号"));
    EXPECT_EQ(first.value(QStringLiteral("Width")), QStringLiteral("135"));
    EXPECT_EQ(first.value(QStringLiteral("F_Sum")), QStringLiteral("1"));
    EXPECT_EQ(first.value(QStringLiteral("F_Count")), QStringLiteral("1"));
    EXPECT_EQ(first.value(QStringLiteral("F_Max")), QStringLiteral("0"));
    const XmlAttributeList& second = columnNamed(edited, QStringLiteral("FAA07")).attributes;
    EXPECT_EQ(second.value(QStringLiteral("ByBox")), QStringLiteral("1"));
    EXPECT_TRUE(second.has(QStringLiteral("Visible")));
    // An empty Visible is kept as it came, not turned into "0" or "1".
    EXPECT_EQ(second.value(QStringLiteral("Visible")), QString());  // untouched: still "keep the grid's"
    const XmlAttributeList& third = columnNamed(edited, QStringLiteral("FAA17")).attributes;
    EXPECT_EQ(third.value(QStringLiteral("ByBox")), QStringLiteral("-1"));
    EXPECT_EQ(third.value(QStringLiteral("Visible")), QStringLiteral("1"));
    EXPECT_EQ(third.value(QStringLiteral("F_Sum")), QStringLiteral("0"));
    const XmlAttributeList& unbound = columnNamed(edited, QStringLiteral("Col_3")).attributes;
    EXPECT_EQ(unbound.items(), GridLayout::parse(Described).columns[3].attributes.items());

    EXPECT_EQ(edited.root.value(QStringLiteral("Footer")), QStringLiteral("1"));
    EXPECT_EQ(edited.root.value(QStringLiteral("FooterFormat")), QStringLiteral("1"));
    EXPECT_EQ(edited.root.value(QStringLiteral("Indicator")), QStringLiteral("0"));
    EXPECT_EQ(edited.root.value(QStringLiteral("GroupsShow")), QStringLiteral("2"));
    // Switches the user left alone stay as they came (AutoWidth: not there).
    EXPECT_FALSE(edited.root.has(QStringLiteral("AutoWidth")));
    EXPECT_FALSE(edited.root.has(QStringLiteral("CellMerg")));
    EXPECT_EQ(edited.root.value(QStringLiteral("Fixed")), QStringLiteral("1"));
    EXPECT_EQ(edited.customFilter, QStringLiteral("a < b & c"));
}

TEST_F(GridSettingsDialogTest, NothingTouchedWritesTheSameDocument)
{
    // Clicking only selects a cell, so the written document equals the parsed input exactly.
    clickCell(1, GridSettingsDialog::CaptionColumn);
    EXPECT_EQ(dialog->layout().toXml(), GridLayout::parse(Described).toXml());
}

} // namespace
