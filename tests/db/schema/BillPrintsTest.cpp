// The record of printed bills: which numbers a print may use, what a first
// print, a reprint under the same number and a reissue under a new number
// leave in FAC1 and FAB1, and that the bill ledger stays balanced.
#include "FinanceFixture.h"
#include "QvDbTestSupport.h"
#include "../engine/EngineTestPrinters.h"

#include "procedures/QvBillLedger.h"
#include "procedures/QvBillNumbers.h"
#include "procedures/QvBillPrints.h"

#include <QSqlQuery>

namespace {

using qvdb::BillPrint;
using qvdb::BillReprint;
using Range = qvdbtest::FinanceRows::Range;

class BillPrintsTest : public qvdbtest::FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        if (IsSkipped())
            return;
        rows().billKinds();
        const int dept = rows().department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
        cashier = rows().employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
        host = rows().host(QStringLiteral("SF-01"));
        Range outpatient;
        outpatient.employeeId = cashier;
        outpatient.first = QStringLiteral("000001");
        outpatient.last = QStringLiteral("000020");
        range = rows().range(outpatient);
    }

    QString draw() { return qvdb::drawNextBill(db(), 2, cashier, host).number; }

    BillPrint print(const QString& number, BillReprint reprint = BillReprint::None, int key = 41)
    {
        BillPrint bill;
        bill.kind = 2;
        bill.reprint = reprint;
        bill.number = number;
        bill.key = key;
        bill.title = QStringLiteral("某某公司");
        bill.remark = QStringLiteral("备注<1>");
        bill.employeeId = cashier;
        bill.employeeName = QStringLiteral("王芳");
        bill.hostId = host;
        bill.when = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
        return bill;
    }

    // "number:reason" of every use, in order.
    QStringList uses()
    {
        QStringList result;
        QSqlQuery query = qvdb::runBound(db(), QStringLiteral("SELECT FAB03, FAB04 FROM FAB1 ORDER BY FAB01"), {});
        while (query.next())
            result << query.value(0).toString() + u':' + query.value(1).toString();
        return result;
    }

    QString refusal(const BillPrint& bill)
    {
        try {
            qvdb::recordBillPrint(db(), bill);
        } catch (const qvdb::DbError& e) {
            return e.message();
        }
        return QString();
    }

    int cashier = 0;
    int host = 0;
    int range = 0;
};

// A first print of MZ000001 records one FAC1 row. A same-number reprint follows, then a reissue
// under MZ000002 that takes MZ000001 back, then a second reissue under MZ000003. After the second
// reissue the ledger must still balance.
TEST_P(BillPrintsTest, AFirstPrintReprintAndReissueLeaveTheirUsesAndTheLedgerBalances)
{
    const QString first = draw();
    // Nothing has been drawn yet in this test, so the first draw must give the lowest number of
    // the range, prefixed.
    ASSERT_EQ(first, QStringLiteral("MZ000001"));
    // recordBillPrint reports which range the number fell in and, for a reissue only, the number
    // it took back; a first print takes nothing back.
    const qvdb::RecordedPrint printed = qvdb::recordBillPrint(db(), print(first));
    EXPECT_EQ(printed.rangeId, range);
    EXPECT_TRUE(printed.recoveredNumber.isEmpty());
    // The FAC1 row is read back by the id recordBillPrint returned, so this checks exactly the row
    // this print wrote.
    QSqlQuery record = qvdb::runBound(db(), QStringLiteral("SELECT AAK01, FAC02, FAC04, FAC05, FAC04S, BCE01 FROM FAC1 WHERE FAC01 = ?"),
                                      {printed.printId});
    ASSERT_TRUE(record.next());
    EXPECT_EQ(record.value(0).toInt(), 2);
    EXPECT_EQ(record.value(1).toString(), first);
    EXPECT_EQ(record.value(2).toInt(), 41);
    EXPECT_EQ(record.value(3).toString(), QStringLiteral("某某公司"));
    // FAC04S stays null on a first print.
    EXPECT_TRUE(record.value(4).isNull());
    EXPECT_EQ(record.value(5).toInt(), cashier);

    qvdb::recordBillPrint(db(), print(first, BillReprint::SameNumber));
    const QString second = draw();
    // The reissue carries the newly drawn number, and the number it takes back is the one printed
    // earlier with the same key (41 by default).
    const qvdb::RecordedPrint reissued = qvdb::recordBillPrint(db(), print(second, BillReprint::NewNumber));
    EXPECT_EQ(reissued.recoveredNumber, first);
    // Expected FAB1 uses in insertion order: the first print writes reason 1 and the same-number
    // reprint adds reason 3 to the same number. The reissue writes two uses, reason 5 on the old
    // number and reason 4 on the new one, so four uses come from three prints.
    EXPECT_EQ(uses(), (QStringList{QStringLiteral("MZ000001:1"), QStringLiteral("MZ000001:3"), QStringLiteral("MZ000001:5"),
                                   QStringLiteral("MZ000002:4")}));
    // A second reissue takes back the number printed last, not the first again.
    const QString third = draw();
    EXPECT_EQ(qvdb::recordBillPrint(db(), print(third, BillReprint::NewNumber)).recoveredNumber, second);
    const qvdb::LedgerReport ledger = qvdb::checkBillLedger(db());
    EXPECT_TRUE(ledger.balanced()) << ledger.lines().join(u'\n').toStdString();
}

// Every refusal below must leave no trace: no FAB1 use and no FAC1 row beyond the one first print.
TEST_P(BillPrintsTest, APrintIsRefusedForNumbersItMayNotUseAndLeavesNothingBehind)
{
    const QString drawn = draw();
    qvdb::recordBillPrint(db(), print(drawn));
    // Numbers 5 to 6 of the range are written off here, so the MZ000005 case below is refused as
    // written off rather than as not yet drawn.
    rows().writeOff(range, 5, 6, cashier);
    struct Case {
        QString number;
        BillReprint reprint;
        QString refusal;
    };
    // Only MZ000001 has been drawn. MZ000003 is therefore refused as not yet drawn, and MZ000002
    // cannot be reprinted because it was never printed. MZ000001 is refused as already used both
    // as a first print and as a reissue. Both ZY000001 (a different prefix) and MZ0000011 (seven
    // digits) fall in no range, and an empty number is refused before any range lookup.
    const QList<Case> cases = {
        {QStringLiteral("MZ000003"), BillReprint::None, QStringLiteral("票据号[MZ000003]还没有取号，请先取下一个票据号")},
        {drawn, BillReprint::None, QStringLiteral("票据号[MZ000001]已经使用过，请取新的票据号")},
        {drawn, BillReprint::NewNumber, QStringLiteral("票据号[MZ000001]已经使用过，请取新的票据号")},
        {QStringLiteral("MZ000002"), BillReprint::SameNumber, QStringLiteral("票据号[MZ000002]还没有打印过，不能重打")},
        {QStringLiteral("MZ000005"), BillReprint::None, QStringLiteral("票据号[MZ000005]已报损，不能打印")},
        {QStringLiteral("ZY000001"), BillReprint::None, QStringLiteral("票据号[ZY000001]不属于任何门诊发票领用记录")},
        {QStringLiteral("MZ0000011"), BillReprint::None, QStringLiteral("票据号[MZ0000011]不属于任何门诊发票领用记录")},
        {QString(), BillReprint::None, QStringLiteral("票据号不能为空")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(print(c.number, c.reprint)), c.refusal) << c.number.toStdString();
    // This is a same-number reprint of a printed number, which would otherwise pass, so the only
    // cause of refusal left is the employee id 0.
    BillPrint nobody = print(drawn, BillReprint::SameNumber);
    nobody.employeeId = 0;
    EXPECT_EQ(refusal(nobody), QStringLiteral("没有登录的职员[0]，不能记录票据的使用"));
    EXPECT_EQ(uses(), QStringList{QStringLiteral("MZ000001:1")});
    QSqlQuery records = qvdb::runBound(db(), QStringLiteral("SELECT COUNT(*) FROM FAC1"), {});
    ASSERT_TRUE(records.next());
    EXPECT_EQ(records.value(0).toInt(), 1);
}

// Both prints use key 0. The reissue still writes reason 4 on MZ000002, but it finds no earlier
// print to take back, so MZ000001 keeps only its first use.
TEST_P(BillPrintsTest, AReissueWithoutARecordKeyTakesNothingBack)
{
    qvdb::recordBillPrint(db(), print(draw(), BillReprint::None, 0));
    const qvdb::RecordedPrint reissued = qvdb::recordBillPrint(db(), print(draw(), BillReprint::NewNumber, 0));
    EXPECT_TRUE(reissued.recoveredNumber.isEmpty());
    EXPECT_EQ(uses(), (QStringList{QStringLiteral("MZ000001:1"), QStringLiteral("MZ000002:4")}));
}

QVDB_INSTANTIATE_BACKENDS(BillPrintsTest);

} // namespace
