// A bill printed again under a new number, end to end in-process: quorvia's
// own start-up on a fresh demo database, logged in as an outpatient cashier,
// with the real QVFiacct plug-in and the host's report engine printing into
// PDF files.  The cashier finds a bill printed today in the usage window
// (command 23), re-issues it ("补打") under the next number, sees both uses
// listed, and the range's statistics (script 1230) move by one each.
#include "../host/TestPrinters.h"
#include "QuorviaInProcess.h"

#include "ModalAnswerer.h"
#include "PdfText.h"
#include "app/LedgerCheck.h"

#include "calllayer/QvCallLayer.h"
#include "schema/QvMoney.h"
#include "schema/QvScripts.h"

#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using namespace qvhost;
using namespace qvdrive;

// Builds a demo database and takes the first bill of its kind printed since midnight, with its
// cashier and range, then signs that cashier in with reports and bills printed into files. The
// single test reads the range's statistics through script 1230 before and after printing. Between
// the two reads it refreshes the usage window, clicks the bill's row, switches to reissue, prints,
// and then checks the PDF text, the grid and the statistics. UseRows flattens the grouped usage
// tree into "number reason" strings for both listing and clicking. grouped turns an amount into
// the text the printed bill carries.
class BillUseInQuorvia : public InProcessQuorvia {
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE ends SetUp when the helper fails an assertion, so no query runs
        // on a half-built database.
        ASSERT_NO_FATAL_FAILURE(makeDemoDatabase(1));
        // The first outpatient bill printed today, by the cashier who printed it.
        QSqlQuery first = qvdb::runBound(*db, QStringLiteral("SELECT u.UserCode, b.FAB03, b.FAA01 FROM FAB1 b"
                                                             " JOIN SysUser u ON u.BCE01 = b.BCE01"
                                                             " WHERE b.AAK01 = 2 AND b.FAB04 = 1 AND b.FAB08 >= ?"
                                                             " ORDER BY b.FAB01"),
                                         {QDateTime(QDate::currentDate(), QTime(0, 0))});
        // When no matching bill was printed from today's midnight onward, the fixture stops here,
        // so the demo data must contain one.
        ASSERT_TRUE(first.next());
        cashierCode = first.value(0).toString();
        bill = first.value(1).toString();
        // The range number is put into script 1230 by statistics(), which ties the compared counts
        // to this bill's range.
        range = first.value(2).toInt();
        signIn(cashierCode, Printing::ReportsAndBillsIntoFiles);
    }

    // The range's statistics as the bill window reads them: the total row's
    // normal, returned, reprinted, reissued and taken-back counts.
    QStringList statistics()
    {
        // Every "%d" in the script text is replaced with the same range number, so the query takes
        // no bound parameters.
        const QString text = qvdb::scriptText(1230, db->backend()).replace(QLatin1String("%d"), QString::number(range));
        QList<qvdb::BoundParam> none;
        qvdb::ResultSet rows = qvdb::CallLayer(*db).run(text, none, true);
        // Only the row whose BCE03 reads "合计" counts, and its columns 1 to 5 come back in that
        // order.
        while (rows.next())
            if (rows.value(QStringLiteral("BCE03")).toString() == QStringLiteral("合计"))
                return {rows.value(1).toString(), rows.value(2).toString(), rows.value(3).toString(),
                        rows.value(4).toString(), rows.value(5).toString()};
        // With no total row the list is empty, which the size checks in the test catch.
        return {};
    }

    QString cashierCode;
    QString bill;
    int range = 0;
};

// An amount as "#,##0.00" prints it.
QString grouped(Currency amount)
{
    // Two decimals, e.g. "-1234567.50", so the dot is always present for the loop below.
    QString text = QString::fromStdString(amount.toString(2));
    // Commas go in from the dot leftwards, so earlier inserts never shift later positions:
    // "1234567.50" becomes "1234,567.50", then "1,234,567.50". The lower bound skips a leading
    // minus, so "-123.00" gets no comma.
    for (qsizetype at = text.indexOf(u'.') - 3; at > (text.startsWith(u'-') ? 1 : 0); at -= 3)
        text.insert(at, u',');
    return text;
}

// The usage grid's rows (inside their groups) as "number reason".
class UseRows {
public:
    explicit UseRows(QWidget* window)
    {
        QWidget* grid = window->findChild<QWidget*>(QStringLiteral("UseGrid"));
        // The view is the grid's first QTreeView child; when it is missing the failure is recorded
        // and values() returns an empty list.
        m_view = grid ? grid->findChild<QTreeView*>() : nullptr;
        EXPECT_TRUE(m_view);
    }

    QStringList values() const
    {
        QStringList rows;
        if (m_view)
            collect(QModelIndex(), rows, nullptr, QString());
        return rows;
    }

    // It uses the same walk as values(), so the text must match a listed row exactly. When several
    // leaves match, the last one is clicked.
    void click(const QString& row)
    {
        QModelIndex found;
        collect(QModelIndex(), m_ignored, &found, row);
        ASSERT_TRUE(found.isValid()) << row.toStdString();
        m_view->scrollTo(found);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(found).center());
    }

private:
    int column(const QString& caption) const
    {
        const QAbstractItemModel* model = m_view->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        // -1 means no column has that caption.
        return -1;
    }

    void collect(const QModelIndex& parent, QStringList& rows, QModelIndex* found, const QString& wanted) const
    {
        const QAbstractItemModel* model = m_view->model();
        const int number = column(QStringLiteral("票据号码"));
        const int reason = column(QStringLiteral("使用原因"));
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            // A row with children is a group heading: its leaves are listed and the heading itself
            // never is.
            if (model->rowCount(index) > 0) {
                collect(index, rows, found, wanted);
                continue;
            }
            // One space joins number and reason, matching the strings the test builds such as bill
            // + " 正常".
            const QString text = model->index(row, number, parent).data().toString() + u' '
                                 + model->index(row, reason, parent).data().toString();
            rows << text;
            if (found && text == wanted)
                *found = model->index(row, number, parent);
        }
    }

    QTreeView* m_view = nullptr;
    // Mutable because collect appends to it on every click; its contents are never read.
    mutable QStringList m_ignored;
};

TEST_F(BillUseInQuorvia, APrintedBillReissuedUnderANewNumberIsListedTwiceAndCounted)
{
    // Read before the window opens, so the later comparison counts only this reissue.
    const QStringList before = statistics();
    ASSERT_EQ(before.size(), 5);
    QWidget* window = open(23, "Tfrm_Bill_Use");
    ASSERT_TRUE(window);
    activate(frame.get());
    // F5 reloads the usage grid. The frame is activated first so that the key reaches the window.
    QTest::keyClick(window, Qt::Key_F5);
    settle();
    UseRows uses(window);
    const QStringList listed = uses.values();
    ASSERT_TRUE(listed.contains(bill + QStringLiteral(" 正常"))) << listed.join(u',').toStdString();

    uses.click(bill + QStringLiteral(" 正常"));
    auto* reissue = named<QRadioButton>(window, "rb_Invoicing");
    // Reissue must be enabled once the normal row is selected.
    ASSERT_TRUE(reissue && reissue->isEnabled());
    QTest::mouseClick(reissue, Qt::LeftButton);
    auto* number = named<QWidget>(window, "edt_BillNo")->findChild<QLineEdit*>();
    ASSERT_TRUE(number);
    // After choosing reissue, the number field already holds the next number. It must be non-empty
    // and differ from the old bill's.
    const QString next = number->text();
    ASSERT_FALSE(next.isEmpty());
    ASSERT_NE(next, bill);
    qvtest::TModalAnswerer answers(&session->host());
    clickToolButton(window, "Act_Print");
    settle();
    EXPECT_EQ(answers.Pending(), 0);

    // The bill as printed: its title, the new number, the settlement's
    // patient or unit and its total.
    ASSERT_EQ(printed.size(), 1);
    const qvreporttest::PdfText pdf = qvreporttest::readPdf(printed[0]);
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("门诊收费票据"))) << pdf.all().toStdString();
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("票据号：") + next)) << pdf.all().toStdString();
    // The total sums VAJ13 over the settlement's lines. The LEFT JOIN with coalesce gives the
    // unit's name when the patient has one and the patient's name otherwise.
    QSqlQuery settlement = qvdb::runBound(*db, QStringLiteral("SELECT SUM(j.VAJ13), MAX(coalesce(u.BAQ03, p.VAA05)) FROM FAB1 b"
                                                              " JOIN FAC1 c ON c.FAC01 = b.FAC01 JOIN VAK1 k ON k.VAK01 = c.FAC04"
                                                              " JOIN VAJ1 j ON j.VAK01 = k.VAK01 JOIN VAA1 p ON p.VAA01 = k.VAA01"
                                                              " LEFT JOIN BAQ1 u ON u.BAQ01 = p.BAQ01"
                                                              " WHERE b.FAB03 = ? AND b.FAB04 = 1"),
                                          {bill});
    ASSERT_TRUE(settlement.next());
    // The sum is converted per backend, then grouped() formats it the way the PDF prints it.
    const Currency total = qvdb::moneyFromDb(settlement.value(0), db->backend());
    EXPECT_TRUE(pdf.all().contains(grouped(total))) << grouped(total).toStdString() << '\n' << pdf.all().toStdString();
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("抬头：") + settlement.value(1).toString())) << pdf.all().toStdString();
    const QStringList after = uses.values();
    // Exactly two new rows appear: the old number taken back and the new number reissued.
    EXPECT_EQ(after.size(), listed.size() + 2);
    EXPECT_TRUE(after.contains(bill + QStringLiteral(" 补打回收"))) << after.join(u',').toStdString();
    EXPECT_TRUE(after.contains(next + QStringLiteral(" 补打"))) << after.join(u',').toStdString();
    const QStringList moved = statistics();
    ASSERT_EQ(moved.size(), 5);
    // Normal and reprinted counts stay the same, while reissued and taken-back rise by one. The
    // returned count at index 1 is not compared.
    EXPECT_EQ(moved[0], before[0]);
    EXPECT_EQ(moved[2], before[2]);
    EXPECT_EQ(moved[3].toInt(), before[3].toInt() + 1);
    EXPECT_EQ(moved[4].toInt(), before[4].toInt() + 1);
    EXPECT_EQ(checkLedger(url), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // The platform must be set before QApplication is constructed, so the windows open with no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
