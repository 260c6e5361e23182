// Bill management end to end, in-process: quorvia's own start-up (database,
// login as the bill keeper, the real QVFiacct plug-in loaded by the host's
// PluginLibrary, the frame) opens command 4 as `quorvia --command 4` does;
// the test then drives the real windows with keys and the mouse: "领用"
// opens the issue editor, the stock-in record and the receiver come from the
// host's search window, the saved range shows in the range grid, "删除"
// removes it.  The database is checked at every step.
#include "../host/TestPrinters.h"

#include "ModalAnswerer.h"
#include "QuorviaInProcess.h"

#include "DataPickerDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using namespace qvhost;
using namespace qvdrive;

class BillManagementInQuorvia : public InProcessQuorvia {
protected:
    void SetUp() override
    {
        // A failure while making the demo database stops SetUp here, before the sign-in.
        ASSERT_NO_FATAL_FAILURE(makeDemoDatabase(1));
        signIn(QStringLiteral("pjgl"));
    }

    // Opens command 4 and answers the bill window.
    QWidget* openBillManagement()
    {
        QWidget* window = open(4, "TFrmQVFiacct_FAA1");
        // The title is checked only when a window came back; callers assert on null themselves.
        if (window) {
            EXPECT_EQ(window->windowTitle(), QStringLiteral("票据管理"));
        }
        return window;
    }
};

// The range grid's rows as its "开始号码" column shows them.
class RangeGridReader {
public:
    explicit RangeGridReader(QWidget* window)
    {
        // Lookup failures are recorded with EXPECT so the constructor still finishes; m_view stays
        // null then.
        QWidget* grid = window->findChild<QWidget*>(QStringLiteral("RangeGrid"));
        EXPECT_TRUE(grid);
        m_view = grid ? grid->findChild<QTreeView*>() : nullptr;
        EXPECT_TRUE(m_view);
    }

    // The column is found by its header text, so it does not depend on column order; -1 when no
    // header matches.
    int startColumn() const
    {
        const QAbstractItemModel* model = m_view->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("开始号码"))
                return c;
        return -1;
    }

    QStringList starts() const
    {
        QStringList shown;
        const int column = startColumn();
        // A missing column (-1) ends the loop at once and yields an empty list.
        for (int row = 0; column >= 0 && row < m_view->model()->rowCount(); ++row)
            shown << m_view->model()->index(row, column).data().toString();
        return shown;
    }

    // 0 means the grid shows its leftmost column.
    int scrolledRight() const { return m_view->horizontalScrollBar()->value(); }

    void clickRow(const QString& start)
    {
        // Takes the first row with that start; indexOf gives -1 when none matches, and the
        // assertion then leaves clickRow early.
        const int row = static_cast<int>(starts().indexOf(start));
        ASSERT_GE(row, 0) << start.toStdString();
        const QModelIndex cell = m_view->model()->index(row, startColumn());
        // Scrolling first keeps visualRect inside the viewport, so the click lands on the cell.
        m_view->scrollTo(cell);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(cell).center());
    }

private:
    QTreeView* m_view = nullptr;
};

// Reads the keeper, a cashier, a kind-1 stock-in record and the range count from the demo data,
// then adds a range through the editor and deletes it through the grid, comparing tables and grid
// after each step.
TEST_F(BillManagementInQuorvia, IssueARangeThroughTheEditorSeeItListedAndDeleteIt)
{
    const int keeper = stored(QStringLiteral("SELECT BCE01 FROM SysUser WHERE UserCode = ?"), {QStringLiteral("pjgl")}).toInt();
    // The cashier is the owner of the lowest-numbered kind-1 range that is not the keeper's.
    const int cashier = stored(QStringLiteral("SELECT BCE01 FROM FAA1 WHERE AAK01 = 1 AND BCE01 <> ? ORDER BY FAA01"),
                               {keeper}).toInt();
    const QString cashierName = stored(QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {cashier}).toString();
    const QString cashierCode = stored(QStringLiteral("SELECT BCE02 FROM BCE1 WHERE BCE01 = ?"), {cashier}).toString();
    const int stock = stored(QStringLiteral("SELECT FAH01 FROM FAH1 WHERE AAK01 = 1")).toInt();
    const QString stockName = stored(QStringLiteral("SELECT FAH06 FROM FAH1 WHERE FAH01 = ?"), {stock}).toString();
    // The stock left before the test; it must fall by 100 on issue and come back on delete.
    const qint64 stockLeft = stored(QStringLiteral("SELECT FAH14 FROM FAH1 WHERE FAH01 = ?"), {stock}).toLongLong();
    const int rangesBefore = stored(QStringLiteral("SELECT COUNT(*) FROM FAA1")).toInt();
    ASSERT_GT(keeper, 0);
    ASSERT_GT(cashier, 0);
    ASSERT_FALSE(cashierName.isEmpty());
    ASSERT_FALSE(cashierCode.isEmpty());

    QWidget* window = openBillManagement();
    ASSERT_TRUE(window);
    RangeGridReader grid(window);
    // Snapshot of the grid before the add, used to check both the appended row and the state after
    // the delete.
    const QStringList listedAtStart = grid.starts();
    ASSERT_FALSE(listedAtStart.isEmpty()) << "the demo keeps a spare range of the keeper's in the last 30 days";
    EXPECT_EQ(grid.scrolledRight(), 0) << "the range grid opens at its first column";

    // The prefix "GH" plus the start typed below.
    const QString first = QStringLiteral("GH00019001");
    Picked stockPick;
    Picked receiverPick;
    QStringList boxes;
    qvtest::TModalAnswerer answers;
    // The handlers are queued in the order the modal windows are expected: the editor, the
    // stock-in search opened by the ellipsis, the receiver search opened by Enter, and the message
    // box after OK.
    answers
        .Then([&](QWidget* editor) {
            EXPECT_EQ(editor->windowTitle(), QStringLiteral("编辑"));
            // The stock-in record through the ellipsis button, the receiver by
            // typing the cashier's code and Enter.
            auto* stockEdit = named<QWidget>(editor, "btn_StockIn");
            QAbstractButton* ellipsis = stockEdit ? stockEdit->findChild<QAbstractButton*>() : nullptr;
            ASSERT_TRUE(ellipsis);
            QTest::mouseClick(ellipsis, Qt::LeftButton);
            auto* receiver = named<QWidget>(editor, "btn_Receiver");
            auto* receiverText = receiver ? receiver->findChild<QLineEdit*>() : nullptr;
            ASSERT_TRUE(receiverText);
            receiverText->setFocus();
            QTest::keyClicks(receiverText, cashierCode);
            QTest::keyClick(receiverText, Qt::Key_Return);
            auto* start = named<QLineEdit>(editor, "edt_Start");
            auto* end = named<QLineEdit>(editor, "edt_End");
            ASSERT_TRUE(start && end);
            // A picked stock-in record may fill in its whole span: type over
            // it, in the editor active again after the search windows.
            QApplication::setActiveWindow(editor);
            // The search windows took the activation, so the editor is made active again before
            // typing into it.
            ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
            start->setFocus();
            // Ctrl+A selects what is already there, so the typed text replaces it.
            QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(start, QStringLiteral("00019001"));
            end->setFocus();
            QTest::keyClick(end, Qt::Key_A, Qt::ControlModifier);
            // Only five digits are typed; leaving the field pads them to the eight of the start,
            // "19100" becoming "00019100".
            QTest::keyClicks(end, QStringLiteral("19100"));
            QTest::keyClick(end, Qt::Key_Tab);
            EXPECT_EQ(end->text(), QStringLiteral("00019100")) << "the shorter end is padded on leaving it";
            if (auto* prefix = named<QLineEdit>(editor, "edt_Prefix")) {
                EXPECT_EQ(prefix->text(), QStringLiteral("GH")) << "the prefix comes from the stock-in record";
            }
            QTest::mouseClick(named<QPushButton>(editor, "btn_OK"), Qt::LeftButton);
        })
        .Then([&](QWidget* dialog) { pickRow(dialog, QStringLiteral("FAH06"), stockName, stockPick); })
        .Then([&](QWidget* dialog) { pickRow(dialog, QStringLiteral("BCE03"), cashierName, receiverPick); })
        .Then([&](QWidget* box) {
            boxes << boxText(box);
            clickButton(box, QStringLiteral("确定"));
        });
    // Add opens the editor, so every queued handler runs from here; settle lets the remaining
    // events finish.
    clickToolButton(window, "Action_Add");
    settle();

    // Every queued handler must have been used.
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(stockPick.found) << stockPick.columns.join(',').toStdString();
    EXPECT_TRUE(stockPick.columns.contains(QStringLiteral("FAH07")));
    EXPECT_TRUE(receiverPick.found);
    // Filter holds what was typed in the receiver field, the cashier's code.
    EXPECT_EQ(receiverPick.filter, cashierCode) << "the search starts from the typed text";
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("保存成功."))) << boxes[0].toStdString();

    // Stored: one row for the cashier from the stock-in record, its bills
    // taken from the record's stock.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAA1")).toInt(), rangesBefore + 1);
    // The new row is found by its full start number, prefix included.
    const int issued = stored(QStringLiteral("SELECT FAA01 FROM FAA1 WHERE FAA06 = ?"), {first}).toInt();
    ASSERT_GT(issued, 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT FAA07 FROM FAA1 WHERE FAA01 = ?"), {issued}).toString(), QStringLiteral("GH00019100"));
    EXPECT_EQ(stored(QStringLiteral("SELECT BCE01 FROM FAA1 WHERE FAA01 = ?"), {issued}).toInt(), cashier);
    EXPECT_EQ(stored(QStringLiteral("SELECT FAH01 FROM FAA1 WHERE FAA01 = ?"), {issued}).toInt(), stock);
    // 19001..19100 counted inclusively is 100 bills.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAA17 FROM FAA1 WHERE FAA01 = ?"), {issued}).toInt(), 100);
    // Only the first of the five place flags is set, that of kind 1.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAA28 FROM FAA1 WHERE FAA01 = ?"), {issued}).toString(), QStringLiteral("10000"));
    EXPECT_EQ(stored(QStringLiteral("SELECT FAH14 FROM FAH1 WHERE FAH01 = ?"), {stock}).toLongLong(), stockLeft - 100);
    // The saved row is appended at the end of the grid.
    EXPECT_EQ(grid.starts(), listedAtStart + QStringList{first}) << "the editor hands the saved row to the list";

    // Delete it: the row chosen with the mouse is the one "删除" asks about;
    // No keeps the keeper's range, Yes removes the new one.
    const auto deleteClicked = [&](const QString& start, const QString& answer) {
        grid.clickRow(start);
        // Each delete queues one handler for its confirmation box before clicking Delete.
        answers.Then([&](QWidget* box) {
            boxes << boxText(box);
            clickButton(box, answer);
        });
        clickToolButton(window, "Action_Delete");
        settle();
    };
    // "否" on the keeper's range comes first, so the second box shows that the selection follows
    // the click.
    deleteClicked(listedAtStart.first(), QStringLiteral("否"));
    deleteClicked(first, QStringLiteral("是"));

    EXPECT_EQ(answers.Pending(), 0);
    // The save message plus the two confirmations.
    ASSERT_EQ(boxes.size(), 3);
    // Only the start is checked here, since the test does not read the end of that range.
    EXPECT_TRUE(boxes[1].contains(QStringLiteral("你确定删除范围在[%1～").arg(listedAtStart.first())))
        << boxes[1].toStdString();
    EXPECT_TRUE(boxes[2].contains(QStringLiteral("你确定删除范围在[GH00019001～GH00019100]的领用票据吗？")))
        << boxes[2].toStdString();
    EXPECT_EQ(grid.starts(), listedAtStart);
    // An invalid QVariant means the query found no row.
    EXPECT_FALSE(stored(QStringLiteral("SELECT FAA01 FROM FAA1 WHERE FAA01 = ?"), {issued}).isValid());
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAA1")).toInt(), rangesBefore);
    EXPECT_EQ(stored(QStringLiteral("SELECT FAH14 FROM FAH1 WHERE FAH01 = ?"), {stock}).toLongLong(), stockLeft)
        << "the bills of a deleted range go back to the stock-in record";
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
