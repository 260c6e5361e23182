// The receivables window end to end, in-process: quorvia's own start-up on a
// fresh demo database, logged in as the finance employee who took the demo's
// collections, with the real QVFiacct plug-in and the host's report engine
// printing into PDF files.  Command 36 lists today's collections; one is
// audited in the batch audit and then refused cancellation, another is
// cancelled and gives its lines back; a group-examination unit's lines are
// collected in two payment kinds, the receipt printed and read back.
#include "QuorviaInProcess.h"

#include "AmountInWords.h"
#include "ModalAnswerer.h"
#include "PdfText.h"
#include "report/ReportValue.h"
#include "report/ValueFormat.h"

#include "schema/QvMoney.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace qvhost;
using namespace qvdrive;

class ReceivablesInQuorvia : public InProcessQuorvia {
protected:
    // SetUp runs in this order because stored() needs the connection makeDemoDatabase opens.
    // ASSERT_NO_FATAL_FAILURE is there because an ASSERT inside the void helper only returns from
    // the helper, so without it SetUp would go on against a missing database.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(makeDemoDatabase(1));
        // MIN over VCI1 picks the lowest employee id that recorded a collection. On an empty table
        // MIN answers NULL, toInt gives 0, and the check below stops the test.
        collector = stored(QStringLiteral("SELECT MIN(BCE01A) FROM VCI1")).toInt();
        ASSERT_GT(collector, 0) << "the demo records collections";
        // The user code is looked up from that employee id, so the session is the collector's own.
        // ReportsIntoFiles routes every print into the numbered PDFs collected in `printed`, which
        // the receipt checks read back in order.
        signIn(stored(QStringLiteral("SELECT UserCode FROM SysUser WHERE BCE01 = ?"), {collector}).toString(),
               Printing::ReportsIntoFiles);
    }

    // The view of a window's grid named `name`.
    static QTreeView* gridView(QWidget* window, const char* name)
    {
        // The named widget only wraps the grid, so the tree view is searched among its
        // descendants. Null comes back when either widget is missing, and every caller asserts on
        // it.
        QWidget* grid = window->findChild<QWidget*>(QString::fromLatin1(name));
        return grid ? grid->findChild<QTreeView*>() : nullptr;
    }

    // Focuses the collection with that number in a window's grid.
    void focus(QWidget* window, const char* gridName, const QString& number)
    {
        // Every cell is compared rather than one known column, so the number matches in whatever
        // column the grid shows it. The first hit in row-major order is taken.
        QTreeView* grid = gridView(window, gridName);
        ASSERT_TRUE(grid) << gridName;
        QAbstractItemModel* model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (model->index(row, column).data().toString() == number) {
                    grid->setCurrentIndex(model->index(row, column));
                    // Settling lets the window react to the new current row before the caller
                    // triggers an action that reads it.
                    settle();
                    return;
                }
        // This is a non-fatal failure, so the test goes on with whatever row was focused before.
        ADD_FAILURE() << "no collection " << number.toStdString();
    }

    // Clicks the tick of the collection with that number in the audit grid.
    void tick(QWidget* dialog, const QString& number)
    {
        QTreeView* grid = gridView(dialog, "AuditGrid");
        ASSERT_TRUE(grid);
        QAbstractItemModel* model = grid->model();
        // The tick column is found by its caption. If two headers carry it, the last one wins; if
        // none does, tickColumn stays -1 and the assertion stops here.
        int tickColumn = -1;
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->headerData(column, Qt::Horizontal).toString() == QStringLiteral("选择"))
                tickColumn = column;
        ASSERT_GE(tickColumn, 0);
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (model->index(row, column).data().toString() == number) {
                    const QModelIndex cell = model->index(row, tickColumn);
                    // Scrolling comes first because visualRect answers an empty rectangle for a
                    // cell outside the viewport, which would put the click at the wrong spot.
                    grid->scrollTo(cell);
                    // The click goes where the view's style draws the check box inside the cell,
                    // so the tick passes through the view's own mouse handling as a user's would,
                    // not through setData on the model.
                    QStyleOptionViewItem option;
                    option.initFrom(grid);
                    option.rect = grid->visualRect(cell);
                    option.features = QStyleOptionViewItem::HasCheckIndicator;
                    const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
                    // The point is in viewport coordinates, matching visualRect, so the click is
                    // sent to the viewport rather than to the tree view.
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
                    settle();
                    return;
                }
        ADD_FAILURE() << "no collection " << number.toStdString();
    }

    // The first QAction with that object name anywhere under the window is triggered. A modal
    // dialog it opens runs inside trigger(), so queued answerer handlers act on it before this
    // call returns.
    void trigger(QWidget* window, const char* action)
    {
        for (QAction* a : window->findChildren<QAction*>())
            if (a->objectName() == QLatin1String(action)) {
                a->trigger();
                settle();
                return;
            }
        ADD_FAILURE() << "no action " << action;
    }

    Currency money(const QString& sql, const QVariantList& values = {})
    {
        // The first column of the first row answered, converted from the way SQLite stores money.
        return qvdb::moneyFromDb(stored(sql, values), qvdb::Backend::SQLite);
    }

    // Types into the editor a window's vertical grid names by its caption,
    // and commits it.
    static void typeInto(QWidget* window, const char* gridName, const QString& caption, const QString& text)
    {
        // Each editor of the vertical grid is matched by its accessible name. Only editors holding
        // a QLineEdit count, and the last match wins.
        QWidget* grid = window->findChild<QWidget*>(QString::fromLatin1(gridName));
        ASSERT_TRUE(grid) << gridName;
        QLineEdit* line = nullptr;
        for (QWidget* editor : grid->findChildren<QWidget*>())
            if (editor->accessibleName() == caption && editor->findChild<QLineEdit*>())
                line = editor->findChild<QLineEdit*>();
        ASSERT_TRUE(line) << caption.toStdString();
        line->setFocus();
        // Selecting everything first makes the typed text replace the editor's old value instead
        // of being appended to it.
        line->selectAll();
        typeText(line, text);
        // Return commits the edit; the settle after it lets the grid recompute before the next
        // step reads it.
        QTest::keyClick(line, Qt::Key_Return);
        settle();
    }

    // The employee id (BCE01) behind the signed-in user, set in SetUp; it stays 0 until then.
    int collector = 0;
};

TEST_F(ReceivablesInQuorvia, TodaysCollectionsAreAuditedOrCancelledThroughTheWindow)
{
    // The row count here is compared with the window's grid below, which is expected to list every
    // collection of the collector in a one-day demo.
    const int listedInDb = stored(QStringLiteral("SELECT COUNT(*) FROM VCI1 WHERE BCE01A = ?"), {collector}).toInt();
    // The lowest and highest unaudited ids differ only when there are at least two. The lower one
    // is the collection to cancel, the higher one the collection to audit, so the two steps never
    // touch the same row.
    const int unaudited = stored(QStringLiteral("SELECT MIN(VCI01) FROM VCI1 WHERE BCE01A = ? AND VCI08 = 0"), {collector}).toInt();
    const int toAudit = stored(QStringLiteral("SELECT MAX(VCI01) FROM VCI1 WHERE BCE01A = ? AND VCI08 = 0"), {collector}).toInt();
    ASSERT_GT(listedInDb, 0);
    ASSERT_GT(toAudit, unaudited) << "the demo leaves at least two collections to audit";
    // The grids show these numbers (VCI02), not the ids, so rows are found by them.
    const QString auditNumber = stored(QStringLiteral("SELECT VCI02 FROM VCI1 WHERE VCI01 = ?"), {toAudit}).toString();
    const QString cancelNumber = stored(QStringLiteral("SELECT VCI02 FROM VCI1 WHERE VCI01 = ?"), {unaudited}).toString();
    // A lambda so that it can be evaluated again after the cancellation. It sums what is still
    // owed (VDF04 minus VDF05) on the lines the collection settled through VCK1. Example: a line
    // of 200 with 150 settled owes 50; the collection settled 150, so after cancelling it the line
    // should owe 50 + 150 = 200.
    const auto owedOfCancelled = [&] {
        return qvdb::moneyFromDb(stored(QStringLiteral("SELECT SUM(d.VDF04 - d.VDF05) FROM VDF1 d JOIN VCK1 c ON c.VDF01 = d.VDF01"
                                                       " WHERE c.VCI01 = ?"),
                                        {unaudited}),
                                 qvdb::Backend::SQLite);
    };
    // Both figures are taken before the window opens, so nothing the window does has touched them
    // yet.
    const Currency owedBefore = owedOfCancelled();
    const Currency settled = qvdb::moneyFromDb(stored(QStringLiteral("SELECT SUM(VCK06) FROM VCK1 WHERE VCI01 = ?"), {unaudited}),
                                               qvdb::Backend::SQLite);

    ASSERT_TRUE(frame->openCommand(36));
    settle();
    QWidget* window = frame->tabs()->currentWidget();
    // The class is checked with an ASSERT so that a wrong window stops the test before its grid is
    // searched.
    ASSERT_TRUE(window && QByteArray(window->metaObject()->className()) == "TfrmQVRate_VCI");
    QTreeView* grid = gridView(window, "CollectionGrid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->model()->rowCount(), listedInDb) << "today's collections of the signed-in employee";
    const QString shot = QDir(QStringLiteral(QV_E2E_OUTPUT_DIR)).filePath(QStringLiteral("receivables.png"));
    // The directory is created first because QImage::save does not create missing folders.
    QDir().mkpath(QStringLiteral(QV_E2E_OUTPUT_DIR));
    EXPECT_TRUE(frame->grab().save(shot));

    // The batch audit: everything unticked, then the one collection ticked.
    qvtest::TModalAnswerer answers(&session->host());
    // The answerer queues one step for each modal dialog in turn. The handler drives the audit
    // dialog, and Answer(1) answers the box that follows its save.
    answers
        .Then([&](QWidget* dialog) {
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("批量审核"));
            trigger(dialog, "Action_SelectAll");
            trigger(dialog, "Action_Invert");
            tick(dialog, auditNumber);
            trigger(dialog, "Action_Save");
            if (dialog->isVisible()) {   // the save failed: end the test's dialog
                ADD_FAILURE() << "the audit did not close";
                // Rejecting ends the dialog's modal loop, so trigger() returns instead of blocking
                // the run.
                static_cast<QDialog*>(dialog)->reject();
            }
        })
        .Answer(1);
    trigger(window, "Act_Check");
    // Pending() is 0 only when every queued step was taken, meaning the expected dialogs and boxes
    // did appear.
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT VCI08 FROM VCI1 WHERE VCI01 = ?"), {toAudit}).toInt(), 1);
    // The lower collection must stay unaudited, which shows the audit took only the ticked row.
    EXPECT_EQ(stored(QStringLiteral("SELECT VCI08 FROM VCI1 WHERE VCI01 = ?"), {unaudited}).toInt(), 0);

    // The audited one is refused cancellation before any question.
    answers.Answer(1);
    // Focus decides which collection Act_Cancel acts on.
    focus(window, "CollectionGrid", auditNumber);
    trigger(window, "Act_Cancel");
    EXPECT_EQ(answers.Pending(), 0);
    // Seen().last() is the text of the latest box answered; the full list is printed if it does
    // not match.
    EXPECT_TRUE(answers.Seen().last().contains(QStringLiteral("已审核记录不允许取消."))) << answers.Seen().join(u'\n').toStdString();
    EXPECT_EQ(stored(QStringLiteral("SELECT VCI08 FROM VCI1 WHERE VCI01 = ?"), {toAudit}).toInt(), 1);

    // The unaudited one is cancelled on Yes and gives its lines back.
    answers.Answer(6);
    focus(window, "CollectionGrid", cancelNumber);
    trigger(window, "Act_Cancel");
    EXPECT_EQ(answers.Pending(), 0);
    // VCI08 moves from 0 to 2 on cancellation, which sets it apart from the audited value 1.
    EXPECT_EQ(stored(QStringLiteral("SELECT VCI08 FROM VCI1 WHERE VCI01 = ?"), {unaudited}).toInt(), 2);
    EXPECT_EQ(owedOfCancelled(), owedBefore + settled);
}

// A collection recorded through the editor: a unit owing on one open line
// (so the whole payment lands on it) picked in the host's search window, its lines loaded through the report's
// condition dialog, the paid amount spread and saved, and the new collection
// listed in the window.
TEST_F(ReceivablesInQuorvia, ACollectionRecordedInTheEditorIsSavedAndListed)
{
    // The lowest-numbered unit with exactly one open line (VDF06 = 0). Its owed sum is that single
    // line's outstanding amount.
    QSqlQuery debtor = qvdb::runBound(*db, QStringLiteral("SELECT u.BAQ03, SUM(d.VDF04 - d.VDF05) FROM VDF1 d JOIN BAQ1 u ON u.BAQ01 = d.BAQ01"
                                                          " WHERE d.VDF06 = 0 GROUP BY u.BAQ01, u.BAQ03 HAVING COUNT(*) = 1 ORDER BY u.BAQ01 LIMIT 1"),
                                      {});
    ASSERT_TRUE(debtor.next()) << "the demo leaves a unit owing on one line";
    const QString unitName = debtor.value(0).toString();
    const Currency owed = qvdb::moneyFromDb(debtor.value(1), qvdb::Backend::SQLite);
    debtor.finish();   // no snapshot held over what the window saves
    // Owing more than one unit means paying one leaves the line partly open, and the whole payment
    // must land on that line.
    ASSERT_GT(owed, Currency::fromUnits(1));
    const Currency paid = Currency::fromUnits(1);
    // No receipt printing in this run: the collector's print setting is "no printing".
    qvdb::runBound(*db, QStringLiteral("DELETE FROM UserParameters WHERE ProductID = 100 AND ProgramID = 103021 AND ParamNo = 1"), {});
    // One row is inserted for each SysUser row, which covers the signed-in collector without
    // looking up its UserID. The DELETE before it keeps each user to a single row.
    qvdb::runBound(*db, QStringLiteral("INSERT INTO UserParameters (ProductID, ProgramID, ParamNo, UserID, PName, PValue, ModifiedAt)"
                                       " SELECT 100, 103021, 1, UserID, '收款后打印', '1', '2026-12-01 00:00:00.000' FROM SysUser"),
                   {});
    const int before = stored(QStringLiteral("SELECT COUNT(*) FROM VCI1")).toInt();

    ASSERT_TRUE(frame->openCommand(36));
    settle();
    QWidget* window = frame->tabs()->currentWidget();
    ASSERT_TRUE(window);
    // Rows listed before adding, so that the new collection shows as exactly one more.
    const int listed = gridView(window, "CollectionGrid")->model()->rowCount();

    qvtest::TModalAnswerer answers(&session->host());
    // The editor's handler queues two more steps: the search window and then the condition dialog.
    // Both open from the unit editor's button, so they must be queued before that click.
    answers.Then([&](QWidget* editor) {
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("收款"));
        answers
            .Then([&](QWidget* search) {
                ASSERT_TRUE(search);
                auto* view = search->findChild<QTableView*>();
                ASSERT_TRUE(view);
                QAbstractItemModel* model = view->model();
                // Each cell holding the unit name becomes current, so the last match wins. Return
                // then accepts the search with that row.
                for (int row = 0; row < model->rowCount(); ++row)
                    for (int column = 0; column < model->columnCount(); ++column)
                        if (model->index(row, column).data().toString() == unitName)
                            view->setCurrentIndex(model->index(row, column));
                QTest::keyClick(view, Qt::Key_Return);
            })
            .Then([](QWidget* conditions) {
                ASSERT_TRUE(conditions);
                static_cast<QDialog*>(conditions)->accept();
            });
        QWidget* unitEditor = editor->findChild<QWidget*>(QStringLiteral("UnitEditor"));
        ASSERT_TRUE(unitEditor);
        // The unit editor's first button opens the host's search window.
        QTest::mouseClick(unitEditor->findChildren<QAbstractButton*>().first(), Qt::LeftButton);
        settle();
        QWidget* paidEditor = editor->findChild<QWidget*>(QStringLiteral("PaidEditor"));
        ASSERT_TRUE(paidEditor);
        // The amount is written with four decimals; the paid editor's button then spreads it over
        // the loaded lines.
        paidEditor->findChild<QLineEdit*>()->setText(QString::fromStdString(paid.toString(4)));
        QTest::mouseClick(paidEditor->findChildren<QAbstractButton*>().first(), Qt::LeftButton);
        // This answer is queued before the save so that it meets the box the save raises.
        answers.Answer(1);   // "操作成功."
        trigger(editor, "Act_Save");
        if (editor->isVisible()) {
            ADD_FAILURE() << "the editor did not close: " << answers.Seen().join(u'\n').toStdString();
            static_cast<QDialog*>(editor)->reject();
        }
    });
    // Act_Add opens the editor modally, so every queued step runs inside this call.
    trigger(window, "Act_Add");
    EXPECT_EQ(answers.Pending(), 0) << answers.Seen().join(u'\n').toStdString();
    ASSERT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM VCI1")).toInt(), before + 1) << answers.Seen().join(u'\n').toStdString();
    const int saved = stored(QStringLiteral("SELECT MAX(VCI01) FROM VCI1")).toInt();
    // VCI06 must be filled in by the save, whatever its value.
    EXPECT_EQ(stored(QStringLiteral("SELECT VCI06 FROM VCI1 WHERE VCI01 = ?"), {saved}).toString().isEmpty(), false);
    EXPECT_EQ(qvdb::moneyFromDb(stored(QStringLiteral("SELECT VCI05 FROM VCI1 WHERE VCI01 = ?"), {saved}), qvdb::Backend::SQLite), paid);
    EXPECT_EQ(qvdb::moneyFromDb(stored(QStringLiteral("SELECT SUM(VCK06) FROM VCK1 WHERE VCI01 = ?"), {saved}), qvdb::Backend::SQLite),
              paid);
    // The window's grid must grow by exactly the one saved collection.
    EXPECT_EQ(gridView(window, "CollectionGrid")->model()->rowCount(), listed + 1) << "listed after OK";
    focus(window, "CollectionGrid", stored(QStringLiteral("SELECT VCI02 FROM VCI1 WHERE VCI01 = ?"), {saved}).toString());
}

// A group-examination unit pays its three open lines in full, part by bank
// transfer and the rest in cash, with the site's invoice number filled in;
// the receipt printed on saving names the unit and the amount in figures
// and in words.  Audited, the collection can no longer be cancelled, and
// the window prints its receipt again with the auditor.
TEST_F(ReceivablesInQuorvia, AGroupExaminationUnitPaysThreeLinesInTwoKindsAndTheAuditedCollectionCannotBeCancelled)
{
    // A unit with exactly three open lines and nothing yet paid on them (VDF05 = 0), so owed is
    // simply the sum of VDF04.
    QSqlQuery debtor = qvdb::runBound(*db, QStringLiteral("SELECT u.BAQ01, u.BAQ03 FROM VDF1 d JOIN BAQ1 u ON u.BAQ01 = d.BAQ01"
                                                          " WHERE d.VDF06 = 0 AND d.VDF05 = 0 GROUP BY u.BAQ01, u.BAQ03"
                                                          " HAVING COUNT(*) = 3 ORDER BY u.BAQ01 LIMIT 1"),
                                      {});
    ASSERT_TRUE(debtor.next()) << "the demo leaves a group-examination unit owing on three lines";
    const int unit = debtor.value(0).toInt();
    const QString unitName = debtor.value(1).toString();
    debtor.finish();
    const Currency owed = money(QStringLiteral("SELECT SUM(VDF04) FROM VDF1 WHERE BAQ01 = ? AND VDF06 = 0"), {unit});
    const Currency transfer = Currency::fromUnits(100);
    // Owed must exceed the transfer so that the cash part is positive. Example: owing 350 leaves
    // 350 - 100 = 250 in cash.
    ASSERT_GT(owed, transfer);
    const Currency cash = owed - transfer;
    // The invoice field typed below sits in the extension grid, which the window shows only under
    // this site parameter.
    EXPECT_EQ(stored(QStringLiteral("SELECT PValue FROM SysParameter WHERE ProductID = 9999 AND ProgramID = 9999 AND ParamNo = 114")),
              QStringLiteral("1"))
        << "the demo site shows its extension fields";
    // The receipt is printed on saving: the print setting of every user is "print".
    qvdb::runBound(*db, QStringLiteral("DELETE FROM UserParameters WHERE ProductID = 100 AND ProgramID = 103021 AND ParamNo = 1"), {});
    qvdb::runBound(*db, QStringLiteral("INSERT INTO UserParameters (ProductID, ProgramID, ParamNo, UserID, PName, PValue, ModifiedAt)"
                                       " SELECT 100, 103021, 1, UserID, '收款后打印', '0', '2026-12-01 00:00:00.000' FROM SysUser"),
                   {});
    const QString invoiceNo = QStringLiteral("FP-20261213-07");

    ASSERT_TRUE(frame->openCommand(36));
    settle();
    QWidget* window = frame->tabs()->currentWidget();
    ASSERT_TRUE(window && QByteArray(window->metaObject()->className()) == "TfrmQVRate_VCI");

    qvtest::TModalAnswerer answers(&session->host());
    answers.Then([&](QWidget* editor) {
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("收款"));
        // pickRow records in `seen` whether the unit was found and which columns the search
        // showed; the columns are printed if it was not found.
        Picked seen;
        answers
            .Then([&](QWidget* search) { pickRow(search, QStringLiteral("BAQ03"), unitName, seen); })
            .Then([](QWidget* conditions) {
                ASSERT_TRUE(conditions);
                static_cast<QDialog*>(conditions)->accept();
            });
        QWidget* unitEditor = editor->findChild<QWidget*>(QStringLiteral("UnitEditor"));
        ASSERT_TRUE(unitEditor);
        QTest::mouseClick(unitEditor->findChildren<QAbstractButton*>().first(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(seen.found) << seen.columns.join(u',').toStdString();
        // The editor's line grid must list the unit's three open lines after the condition dialog
        // is accepted.
        EXPECT_EQ(GridReader(editor, "LineGrid", QStringLiteral("应付金额")).values().size(), 3) << "the unit's open lines";

        QWidget* paidEditor = editor->findChild<QWidget*>(QStringLiteral("PaidEditor"));
        ASSERT_TRUE(paidEditor);
        paidEditor->findChild<QLineEdit*>()->setText(QString::fromStdString(owed.toString(2)));
        QTest::mouseClick(paidEditor->findChildren<QAbstractButton*>().first(), Qt::LeftButton);
        settle();
        // Only the transfer is typed. The checks further down expect the rest of the amount to be
        // saved as cash.
        typeInto(editor, "grd_Payments", QStringLiteral("银行转账"), QString::fromStdString(transfer.toString(2)));
        typeInto(editor, "grd_Attributes", QStringLiteral("发票号"), invoiceNo);
        answers.Answer(1);   // "操作成功."
        trigger(editor, "Act_Save");
        if (editor->isVisible()) {
            ADD_FAILURE() << "the editor did not close: " << answers.Seen().join(u'\n').toStdString();
            static_cast<QDialog*>(editor)->reject();
        }
    });
    trigger(window, "Act_Add");
    EXPECT_EQ(answers.Pending(), 0) << answers.Seen().join(u'\n').toStdString();
    // The unit's newest collection. This is 0 when none was saved, which the assertion after it
    // catches.
    const int saved = stored(QStringLiteral("SELECT MAX(VCI01) FROM VCI1 WHERE BAQ01 = ?"), {unit}).toInt();
    ASSERT_GT(saved, 0) << answers.Seen().join(u'\n').toStdString();
    const QString number = stored(QStringLiteral("SELECT VCI02 FROM VCI1 WHERE VCI01 = ?"), {saved}).toString();

    // What was saved: the paid amount, the extension value, every line
    // settled in full and the two kinds adding up to the amount paid.
    EXPECT_EQ(money(QStringLiteral("SELECT VCI05 FROM VCI1 WHERE VCI01 = ?"), {saved}), owed);
    const QString attributes = stored(QStringLiteral("SELECT ATTRS FROM VCI1 WHERE VCI01 = ?"), {saved}).toString();
    EXPECT_TRUE(attributes.contains(QStringLiteral("InvoiceNo")) && attributes.contains(invoiceNo)) << attributes.toStdString();
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM VCK1 WHERE VCI01 = ?"), {saved}).toInt(), 3);
    EXPECT_EQ(money(QStringLiteral("SELECT SUM(VCK06) FROM VCK1 WHERE VCI01 = ?"), {saved}), owed);
    // No line of the unit may stay open or be only partly settled once the full amount is paid.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM VDF1 WHERE BAQ01 = ? AND (VDF06 = 0 OR VDF05 <> VDF04)"), {unit}).toInt(), 0);
    // Two payment rows are expected, one for each kind of payment.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE VCI01 = ?"), {saved}).toInt(), 2);
    EXPECT_EQ(money(QStringLiteral("SELECT SUM(VBL13) FROM VBL1 WHERE VCI01 = ? AND VBL14 = '银行转账'"), {saved}), transfer);
    EXPECT_EQ(money(QStringLiteral("SELECT SUM(VBL13) FROM VBL1 WHERE VCI01 = ? AND VBL14 = '现金'"), {saved}), cash);
    EXPECT_EQ(money(QStringLiteral("SELECT SUM(VBL13) FROM VBL1 WHERE VCI01 = ?"), {saved}), owed);

    // The receipt printed on saving.
    ASSERT_EQ(printed.size(), 1);
    // The expected figures use thousands separators and two decimals. For example, 1234.5 would
    // read 1,234.50.
    const QString figures = qvreport::formatValue(qvreport::Value::number(owed), QStringLiteral("#,##0.00"));
    const QString receipt = qvreporttest::readPdf(printed[0]).all();
    EXPECT_TRUE(receipt.contains(QStringLiteral("收据号：") + number)) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("付款人：") + unitName)) << receipt.toStdString();
    // The figures are escaped because the '.' and ',' they contain are not meant as pattern
    // syntax. \s+ allows whatever whitespace the PDF text extraction puts between the figures and
    // the words.
    EXPECT_TRUE(receipt.contains(QRegularExpression(QStringLiteral("实收金额：¥%1\\s+大写：%2")
                                                        .arg(QRegularExpression::escape(figures), qvhost::amountInWords(owed)))))
        << receipt.toStdString();

    // The batch audit takes the new collection only.
    answers
        .Then([&](QWidget* dialog) {
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("批量审核"));
            trigger(dialog, "Action_SelectAll");
            trigger(dialog, "Action_Invert");
            tick(dialog, number);
            trigger(dialog, "Action_Save");
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the audit did not close";
                static_cast<QDialog*>(dialog)->reject();
            }
        })
        .Answer(1);
    // The handler queued above runs inside this trigger, just as in the first test.
    trigger(window, "Act_Check");
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT VCI08 FROM VCI1 WHERE VCI01 = ?"), {saved}).toInt(), 1);
    // The auditor's name is kept for the reprinted receipt, which must show it.
    const QString auditor = stored(QStringLiteral("SELECT BCE03B FROM VCI1 WHERE VCI01 = ?"), {saved}).toString();
    EXPECT_FALSE(auditor.isEmpty());

    // Cancelling is refused before any question, and nothing changes.
    answers.Answer(1);
    focus(window, "CollectionGrid", number);
    trigger(window, "Act_Cancel");
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(answers.Seen().last().contains(QStringLiteral("已审核记录不允许取消."))) << answers.Seen().join(u'\n').toStdString();
    EXPECT_EQ(stored(QStringLiteral("SELECT VCI08 FROM VCI1 WHERE VCI01 = ?"), {saved}).toInt(), 1);
    // Paid on the lines still equals the whole amount, so the refused cancellation gave nothing
    // back.
    EXPECT_EQ(money(QStringLiteral("SELECT SUM(VDF05) FROM VDF1 WHERE BAQ01 = ?"), {unit}), owed);

    // The window's 打印 prints the focused collection's receipt, audited now.
    trigger(window, "Act_Print");
    // The reprint lands in the second numbered file.
    ASSERT_EQ(printed.size(), 2);
    const QString again = qvreporttest::readPdf(printed[1]).all();
    EXPECT_TRUE(again.contains(QStringLiteral("收据号：") + number)) << again.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral("审核人：") + auditor)) << again.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen before QApplication exists, so the windows render offscreen without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is built before the tests run because every test creates widgets.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
