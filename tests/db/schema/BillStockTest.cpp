// Bill stock-in, write-off and recovery through the statements the bill
// windows send, on both backends, with the bill ledger checked after each.
#include "BillCalls.h"
#include "FinanceFixture.h"
#include "QvDbTestSupport.h"
#include "ScriptText.h"
#include "calllayer/QvCallLayer.h"
#include "procedures/QvBillLedger.h"
#include "schema/QvSchema.h"
#include "schema/QvScripts.h"

#include <gmock/gmock.h>
#include <atomic>
#include <thread>

namespace {

using qvdbtest::refusalOf;
using testing::HasSubstr;

// Each test gets a migrated schema on the current backend and the seeded bill kinds. It also gets
// one department holding a cashier, a colleague and a keeper (the keeper created with the extra
// code "07"), plus one host. The stock, ranges, write-offs and recoveries all go through
// BillCalls, which sends the statements the bill windows send.
class BillStockTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // On a skipped backend there is no database to migrate or fill, so setup stops after the
        // base class.
        if (IsSkipped())
            return;
        // The schema must exist before FinanceRows inserts the kinds, employees and host.
        qvdb::Schema::migrate(db());
        qvdbtest::FinanceRows rows(db());
        rows.billKinds();
        const int dept = rows.department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
        cashier = rows.employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
        colleague = rows.employee(QStringLiteral("0102"), QStringLiteral("李强"), dept);
        keeper = rows.employee(QStringLiteral("0701"), QStringLiteral("赵敏"), dept, QStringLiteral("07"));
        host = rows.host(QStringLiteral("SF-01"));
    }

    // Only the receiver is set here. The tests expect the remaining stockPacket defaults to
    // describe kind 2, prefix MZ, numbers 1 to 1000 at length 8, named 门诊发票第一批.
    qvdbtest::StockPaper paper() const
    {
        qvdbtest::StockPaper p;
        p.receiver = keeper;
        return p;
    }

    // 1000 outpatient bills MZ000001-MZ001000 in stock, and MZ000001-MZ000100
    // of them issued to the cashier.
    int stockAndRange()
    {
        // The stock id is kept in the member so that inStock() and deleteStock read this record.
        stock = calls().saveStock(qvdbtest::stockPacket(paper()));
        qvdbtest::IssuedRange r;
        r.first = QStringLiteral("MZ000001");
        r.last = QStringLiteral("MZ000100");
        r.receiver = cashier;
        r.stockId = stock;
        // Returns the new FAA1 id. The 100 bills issued leave 900 in stock, which the delete test
        // checks.
        return calls().issue(qvdbtest::issuePacket(r));
    }

    // A fresh BillCalls is built on each call; it wraps the test's own connection.
    qvdbtest::BillCalls calls() { return qvdbtest::BillCalls(db()); }
    QVariant field(const QString& table, const QString& column, const QString& key, int id)
    {
        // Column, table and key names are spliced into the text with arg and only the id is bound,
        // so callers pass fixed names from the test.
        return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, key), {id});
    }
    qint64 remaining(int range) { return field(QStringLiteral("FAA1"), QStringLiteral("FAA17"), QStringLiteral("FAA01"), range).toLongLong(); }
    // Reads the record held in the stock member, so it is only meaningful after saveStock or
    // stockAndRange has set it.
    qint64 inStock() { return field(QStringLiteral("FAH1"), QStringLiteral("FAH14"), QStringLiteral("FAH01"), stock).toLongLong(); }
    // Counts all FAF1 rows, write-off runs and recoveries together. The refusal test expects 2
    // after one write-off and one recovery.
    int runs() { return scalar(QStringLiteral("SELECT COUNT(*) FROM FAF1")).toInt(); }
    void writeOff(int range, qint64 first, qint64 last)
    {
        // The write-off is always kind 2, by the cashier, on a fixed date. Its bounds are plain
        // integers within the range, not bill strings.
        calls().writeOff(range, 2, cashier, QDateTime(QDate(2026, 12, 20), QTime(10, 0)), first, last);
    }
    void expectBalanced()
    {
        const qvdb::LedgerReport report = qvdb::checkBillLedger(db());
        // The ledger's lines are streamed on failure so that each difference it found shows in the
        // test output.
        EXPECT_TRUE(report.balanced()) << report.lines().join(u'\n').toStdString();
    }

    int cashier = 0;
    int colleague = 0;
    int keeper = 0;
    int host = 0;
    int stock = 0;
};

TEST_P(BillStockTest, StockInDerivesNumbersQuantityAndStockAndListsTheRecord)
{
    qvdbtest::StockPaper p = paper();
    p.keeper = colleague;
    p.first = QStringLiteral("501.0000");   // a currency-style editor value
    // Length 8 holds the two-letter prefix plus six digits, so 501 is stored padded as 000501 and
    // the default end 1000 as 001000.
    p.length = QStringLiteral("8");
    const int id = calls().saveStock(qvdbtest::stockPacket(p));
    ASSERT_GT(id, 0);
    const auto fah = [&](const char* column) { return field(QStringLiteral("FAH1"), QString::fromLatin1(column), QStringLiteral("FAH01"), id); };
    EXPECT_EQ(fah("FAH08").toString(), QStringLiteral("000501"));
    EXPECT_EQ(fah("FAH09").toString(), QStringLiteral("001000"));
    // Quantity and stock both come from the bounds: 1000 - 501 + 1 = 500.
    EXPECT_EQ(fah("FAH12").toLongLong(), 500);
    EXPECT_EQ(fah("FAH14").toLongLong(), 500);
    EXPECT_EQ(fah("BCE03A").toString(), QStringLiteral("赵敏"));
    EXPECT_EQ(fah("BCE03B").toString(), QStringLiteral("李强"));
    // The save generates the FAH02 code and sets FAH15; the test only checks the RK start and that
    // the time is present.
    EXPECT_TRUE(fah("FAH02").toString().startsWith(QStringLiteral("RK")));
    EXPECT_FALSE(fah("FAH15").isNull());

    // The list the window loads for the kind, and the record the editor loads.
    qvdb::CallLayer layer(db());
    QList<qvdb::BoundParam> none;
    // Script 10136 is filled with kind 2, then narrowed by a date lower bound and the receiving
    // keeper, so exactly this record should list.
    qvdb::ResultSet listed = layer.run(qvdbtest::fillPlaceholders(qvdb::scriptText(10136, backend()), {2})
                                           + QStringLiteral(" and FAH15 >= '2000-01-01 00:00:00' and BCE01A = %1").arg(keeper),
                                       none);
    ASSERT_TRUE(listed.next());
    EXPECT_EQ(listed.value(QStringLiteral("FAH06")).toString(), QStringLiteral("门诊发票第一批"));
    EXPECT_FALSE(listed.next());

    // Changing the record keeps its numbers while nothing was issued from it.
    qvdbtest::StockPaper changed = p;
    changed.name = QStringLiteral("门诊发票补充");
    changed.last = QStringLiteral("1200");
    // Saving with the existing id updates the record in place and returns the same id rather than
    // adding a row.
    EXPECT_EQ(calls().saveStock(qvdbtest::stockPacket(changed), id), id);
    EXPECT_EQ(fah("FAH06").toString(), QStringLiteral("门诊发票补充"));
    // With nothing issued, quantity and stock follow the new end: 1200 - 501 + 1 = 700.
    EXPECT_EQ(fah("FAH14").toLongLong(), 700);
    expectBalanced();
}

struct StockOverlapCase {
    const char* name;
    int kind;
    QString prefix;
    QString first;
    QString last;
    QString length;
    bool refused;
};

TEST_P(BillStockTest, StockInNumbersOfAKindAndPrefixNeverOverlap)
{
    // The default record is stored once before the loop. Every case is compared against it and
    // against any case accepted earlier in the loop.
    calls().saveStock(qvdbtest::stockPacket(paper()));   // MZ000001-MZ001000
    // Any shared number is refused, even just the end number 1000. A record starting at 1001 is
    // accepted, and so is a change of prefix, length or kind alone. The accepted cases stay
    // stored, yet they do not collide with each other because each differs from the others in
    // start, prefix, length or kind.
    const QList<StockOverlapCase> cases = {
        {"inside", 2, QStringLiteral("MZ"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("8"), true},
        {"covering", 2, QStringLiteral("MZ"), QStringLiteral("0"), QStringLiteral("5000"), QStringLiteral("8"), true},
        {"last number shared", 2, QStringLiteral("MZ"), QStringLiteral("1000"), QStringLiteral("1500"), QStringLiteral("8"), true},
        {"right after", 2, QStringLiteral("MZ"), QStringLiteral("1001"), QStringLiteral("1500"), QStringLiteral("8"), false},
        {"other prefix", 2, QStringLiteral("MX"), QStringLiteral("1"), QStringLiteral("1000"), QStringLiteral("8"), false},
        {"other length", 2, QStringLiteral("MZ"), QStringLiteral("1"), QStringLiteral("1000"), QStringLiteral("9"), false},
        {"other kind", 4, QStringLiteral("MZ"), QStringLiteral("1"), QStringLiteral("1000"), QStringLiteral("8"), false},
    };
    for (const StockOverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvdbtest::StockPaper p = paper();
        p.kind = c.kind;
        p.prefix = c.prefix;
        p.first = c.first;
        p.last = c.last;
        p.length = c.length;
        // The count is taken before each save so that a refused save can be shown to add no FAH1
        // row.
        const int before = scalar(QStringLiteral("SELECT COUNT(*) FROM FAH1")).toInt();
        const QString message = refusalOf([&] { calls().saveStock(qvdbtest::stockPacket(p)); });
        if (c.refused) {
            EXPECT_THAT(message.toStdString(), HasSubstr("与入库批次[门诊发票第一批]的号码[MZ000001～MZ001000]重叠"));
            EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAH1")).toInt(), before);
        } else {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        }
    }
    expectBalanced();
}

struct BadStockCase {
    const char* name;
    QString xml;
    const char* message;
};

TEST_P(BillStockTest, MalformedStockInPacketsAreRefusedAndChangeNothing)
{
    // Each case starts from the default paper and changes one field through the given lambda
    // before serialising it.
    const auto with = [&](auto change) {
        qvdbtest::StockPaper p = paper();
        change(p);
        return qvdbtest::stockPacket(p);
    };
    const QString good = qvdbtest::stockPacket(paper());
    // Replacing "FAH1>" changes both the opening and the closing tag, so the packet keeps its
    // shape but has no FAH1 rows. For length 5, the prefix MZ plus the four digits of 1000 need 6.
    // The 19-digit end uses length 20 so that the length check cannot fire before the 18-digit
    // limit.
    const QList<BadStockCase> cases = {
        {"document type", QStringLiteral("<!DOCTYPE Root [<!ENTITY x \"MZ\">]>") + good, "不能含有文档类型定义"},
        {"not XML", QStringLiteral("<Root><FAH1><Ie AAK01=\"2\"></FAH1>"), "格式错误"},
        {"two rows", QString(good).replace(QStringLiteral("</FAH1>"), QStringLiteral("<Ie AAK01=\"2\"/></FAH1>")), "实有2条"},
        {"rows under another table", QString(good).replace(QStringLiteral("FAH1>"), QStringLiteral("FAA>")), "实有0条"},
        {"start not a number", with([](auto& p) { p.first = QStringLiteral("1e3"); }), "第1行(RecordID=1)的[FAH10]值[1e3]不是整数"},
        {"fraction in a number", with([](auto& p) { p.last = QStringLiteral("1000.5"); }), "[FAH11]值[1000.5]不是整数"},
        {"start above end", with([](auto& p) { p.first = QStringLiteral("2000"); }), "起始值[2000]不能大于结束值[1000]"},
        {"number too long for the length", with([](auto& p) { p.length = QStringLiteral("5"); }), "长度[5]放不下前缀[MZ]和结束值[1000]"},
        {"length beyond 20", with([](auto& p) { p.length = QStringLiteral("21"); }), "[FAH22]值[21]超出范围[1～20]"},
        {"prefix too long", with([](auto& p) { p.prefix = QStringLiteral("ABCDEFGHIJK"); }), "[FAH07]票据前缀不能超过10个字符"},
        {"no prefix", with([](auto& p) { p.prefix.clear(); }), "前缀不能为空."},
        {"no name", with([](auto& p) { p.name.clear(); }), "名称不能为空."},
        {"unknown kind", with([](auto& p) { p.kind = 9; }), "票据种类[9]不存在"},
        {"unknown keeper", with([](auto& p) { p.keeper = 4242; }), "保管人[4242]不存在"},
        {"value beyond 18 digits", with([](auto& p) { p.last = QStringLiteral("9999999999999999999"); p.length = QStringLiteral("20"); }),
         "[FAH11]值[9999999999999999999]超出范围"},
    };
    for (const BadStockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(refusalOf([&] { calls().saveStock(c.xml); }).toStdString(), HasSubstr(c.message));
        // No save succeeds in this test, so FAH1 must still be empty after every case.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAH1")).toInt(), 0);
    }
}

TEST_P(BillStockTest, ARecordFromWhichARangeWasIssuedCannotBeDeleted)
{
    const int range = stockAndRange();
    // Issuing MZ000001 to MZ000100 took 100 bills from the 1000 in stock.
    EXPECT_EQ(inStock(), 900);
    EXPECT_THAT(refusalOf([&] { calls().deleteStock(stock); }).toStdString(),
                HasSubstr("入库批次[门诊发票第一批]已领用出票据[MZ000001～MZ000100]，不能删除"));
    qvdbtest::StockPaper renumbered = paper();
    renumbered.last = QStringLiteral("900");
    // A record that already has a range issued from it may not be renumbered either, here to a
    // shorter end of 900.
    EXPECT_THAT(refusalOf([&] { calls().saveStock(qvdbtest::stockPacket(renumbered), stock); }).toStdString(),
                HasSubstr("已有领用记录"));

    calls().deleteRange(range);
    // Deleting the range returns its 100 bills to stock. Only after that can the record itself be
    // deleted.
    EXPECT_EQ(inStock(), 1000);
    calls().deleteStock(stock);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAH1")).toInt(), 0);
    // A second delete of the same id is refused, because the record no longer exists.
    EXPECT_THAT(refusalOf([&] { calls().deleteStock(stock); }).toStdString(), HasSubstr("不存在"));
}

// Each issue request overshoots the record's numbers in one way: past end 1000, under another
// prefix, or at 9 characters instead of 8. None of them may take bills from stock or add an FAA1
// row.
TEST_P(BillStockTest, ARangeTakenFromAStockInRecordLiesWithinItsNumbers)
{
    stock = calls().saveStock(qvdbtest::stockPacket(paper()));
    const struct {
        const char* name;
        QString prefix;
        QString first;
        QString last;
    } cases[] = {
        {"beyond the last number", QStringLiteral("MZ"), QStringLiteral("MZ000950"), QStringLiteral("MZ001050")},
        {"other prefix", QStringLiteral("MX"), QStringLiteral("MX000001"), QStringLiteral("MX000010")},
        {"other length", QStringLiteral("MZ"), QStringLiteral("MZ0000001"), QStringLiteral("MZ0000010")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvdbtest::IssuedRange r;
        r.prefix = c.prefix;
        r.first = c.first;
        r.last = c.last;
        r.receiver = cashier;
        r.stockId = stock;
        EXPECT_THAT(refusalOf([&] { calls().issue(qvdbtest::issuePacket(r)); }).toStdString(),
                    HasSubstr("不在入库批次[门诊发票第一批]的号码[MZ000001～MZ001000]内"));
    }
    EXPECT_EQ(inStock(), 1000);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAA1")).toInt(), 0);
}

TEST_P(BillStockTest, WrittenOffBillsAreOneRunAndAreNeverDrawn)
{
    const int range = stockAndRange();
    EXPECT_EQ(calls().draw(2, cashier, host), QStringLiteral("MZ000001"));

    // The write-off dialog's proposal: the next number, taken by nobody.
    EXPECT_EQ(calls().nextBill(range), QStringLiteral("MZ000002"));
    EXPECT_EQ(calls().nextBill(range), QStringLiteral("MZ000002"));
    EXPECT_EQ(remaining(range), 99);

    // Two separate write-offs of 2..2 and 5..60 give two FAF1 runs. They take 1 + 56 = 57 bills,
    // leaving 99 - 57 = 42.
    writeOff(range, 2, 2);
    writeOff(range, 5, 60);
    EXPECT_EQ(runs(), 2);
    EXPECT_EQ(remaining(range), 42);
    // The proposal and the draws skip written-off numbers: 3 and 4 are drawn, then 5 to 60 are
    // passed over to reach 61. Three draws leave 42 - 3 = 39.
    EXPECT_EQ(calls().nextBill(range), QStringLiteral("MZ000003"));
    EXPECT_EQ(calls().draw(2, cashier, host), QStringLiteral("MZ000003"));
    EXPECT_EQ(calls().draw(2, cashier, host), QStringLiteral("MZ000004"));
    EXPECT_EQ(calls().draw(2, cashier, host), QStringLiteral("MZ000061"));
    EXPECT_EQ(remaining(range), 39);

    // The dialog's scripts see the written-off bills as used.
    qvdb::CallLayer layer(db());
    QList<qvdb::BoundParam> none;
    const auto first = [&](int script, const QVariantList& args, const QString& column) {
        qvdb::ResultSet rows = layer.run(qvdbtest::fillPlaceholders(qvdb::scriptText(script, backend()), args), none);
        return rows.next() ? rows.value(column) : QVariant();
    };
    // These script results are checked against the same written-off runs. Script 1221 finds
    // MZ000030 between 30 and 70 but nothing between 70 and 80, which holds only drawable numbers.
    EXPECT_EQ(first(1181, {range}, QStringLiteral("FAB03")).toString(), QStringLiteral("MZ000060"));
    EXPECT_EQ(first(1182, {range}, QStringLiteral("FAB03")).toString(), QStringLiteral("MZ000002"));
    EXPECT_EQ(first(1221, {range, QStringLiteral("MZ000030"), QStringLiteral("MZ000070")}, QStringLiteral("FAB03")).toString(),
              QStringLiteral("MZ000030"));
    EXPECT_FALSE(first(1221, {range, QStringLiteral("MZ000070"), QStringLiteral("MZ000080")}, QStringLiteral("FAB03")).isValid());
    // Script 1230 takes the range id twice, once for each placeholder.
    qvdb::ResultSet stats = layer.run(qvdbtest::fillPlaceholders(qvdb::scriptText(1230, backend()), {range, range}), none);
    int writtenOffTotal = -1;
    while (stats.next()) {
        if (stats.value(QStringLiteral("BCE03")).toString() == QStringLiteral("合计"))
            writtenOffTotal = stats.value(QStringLiteral("sum6")).toInt();
    }
    // The total row's sum6 must count every written-off bill, 1 + 56 = 57.
    EXPECT_EQ(writtenOffTotal, 57);
    expectBalanced();
}

struct WriteOffCase {
    const char* name;
    int kind;
    int employee;   // 0: the cashier
    QDateTime when;
    qint64 first;
    qint64 last;
    const char* message;
};

TEST_P(BillStockTest, ANumberIsWrittenOffOnceOnlyInsideTheRangeAndNeverOnceUsed)
{
    const int range = stockAndRange();
    // Besides the drawn MZ000001, the setup writes off 10..20 and recovers 90..100, so the refusal
    // cases can collide with each kind of earlier use.
    calls().draw(2, cashier, host);                                        // MZ000001 used
    // MZ000040 printed by another path, which takes it from the remaining bills.
    qvdbtest::FinanceRows(db()).billUse(range, QStringLiteral("MZ000040"), 1, cashier);
    // This takes the bill printed through billUse out of FAA17 as well, so the expectBalanced at
    // the end of the test still holds.
    exec(QStringLiteral("UPDATE FAA1 SET FAA17 = FAA17 - 1 WHERE FAA01 = ?"), {range});
    writeOff(range, 10, 20);
    calls().recover(range, QStringLiteral("MZ000090"), QStringLiteral("MZ000100"), QString(), QStringLiteral("赵敏"));
    const QDateTime day(QDate(2026, 12, 20), QTime(10, 0));
    const QList<WriteOffCase> cases = {
        {"below the range", 2, 0, day, 0, 3, "作废的开始号码必须大于领用的开始号码."},
        {"beyond the range", 2, 0, day, 85, 101, "作废的结束号码必须小于领用的结束号码."},
        {"start above end", 2, 0, day, 30, 29, "作废的开始号码不能大于结束号码."},
        {"a drawn number", 2, 0, day, 1, 3, "作废的号码中包含了已经使用的.(票据[MZ000001～MZ000003]中的[MZ000001]已经领取使用)"},
        {"a printed number ahead", 2, 0, day, 35, 45, "作废的号码中包含了已经使用的.(票据[MZ000040]已经使用)"},
        {"written off before", 2, 0, day, 20, 25, "票据[MZ000020～MZ000025]与已经报损的票据[MZ000010～MZ000020]重叠"},
        {"recovered", 2, 0, day, 95, 95, "与已经回收的票据[MZ000090～MZ000100]重叠"},
        {"another kind", 4, 0, day, 30, 30, "票据种类[4]与领用记录[MZ000001～MZ000100]的票据种类[2]不符"},
        {"unknown person", 2, 4242, day, 30, 30, "报损人[4242]不存在"},
        {"before the range was issued", 2, 0, QDateTime(QDate(2026, 11, 30), QTime(9, 0)), 30, 30, "报损日期不能小于票据领用日期."},
        {"no date", 2, 0, QDateTime(), 30, 30, "报损时间不能为空."},
    };
    // The remaining count is taken after the setup, so any refused write-off that changed FAA17
    // would show as a difference.
    const qint64 before = remaining(range);
    for (const WriteOffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = refusalOf(
            [&] { calls().writeOff(range, c.kind, c.employee ? c.employee : cashier, c.when, c.first, c.last); });
        EXPECT_THAT(message.toStdString(), HasSubstr(c.message));
        // Two runs exist, the setup's write-off and recovery. A refused case must add no third.
        EXPECT_EQ(runs(), 2);
        EXPECT_EQ(remaining(range), before);
    }
    // This range id is not in FAA1, so the write-off is refused on the range before any number is
    // checked.
    EXPECT_THAT(refusalOf([&] { calls().writeOff(4242, 2, cashier, day, 30, 30); }).toStdString(), HasSubstr("领用记录[4242]不存在"));
    expectBalanced();
}

TEST_P(BillStockTest, RecoveryTakesBackWhatIsLeftReturnsItToStockAndItCanNoLongerBeDrawn)
{
    const int range = stockAndRange();
    const QString drawn = calls().draw(2, cashier, host);   // MZ000001
    writeOff(range, 50, 59);
    ASSERT_EQ(inStock(), 900);

    // The dialog proposes the current number (used) to the last one: the
    // unused numbers in between are taken back, around the written-off run.
    calls().recover(range, drawn, QStringLiteral("MZ000100"), QStringLiteral("交回"), QStringLiteral("赵敏"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAF1 WHERE FAF02 = 2")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(FAF07) FROM FAF1 WHERE FAF02 = 2")).toLongLong(), 89);
    EXPECT_EQ(remaining(range), 0);
    // The range's FAA16 becomes 2 once it is recovered.
    EXPECT_EQ(field(QStringLiteral("FAA1"), QStringLiteral("FAA16"), QStringLiteral("FAA01"), range).toInt(), 2);
    EXPECT_EQ(inStock(), 989);
    // Once the range is recovered, drawing is refused even though the range still exists.
    EXPECT_THAT(refusalOf([&] { calls().draw(2, cashier, host); }).toStdString(), HasSubstr("请先领用票据"));
    // The refusal names the recovered run MZ000060 to MZ000100, which holds number 70.
    EXPECT_THAT(refusalOf([&] { writeOff(range, 70, 70); }).toStdString(), HasSubstr("已经回收的票据[MZ000060～MZ000100]"));
    EXPECT_THAT(refusalOf([&] { calls().recover(range, QStringLiteral("MZ000002"), QStringLiteral("MZ000100"), QString(),
                                                QStringLiteral("赵敏")); })
                    .toStdString(),
                HasSubstr("票据[MZ000002～MZ000100]中没有可回收的票据"));
    // Reconcile on the recovered range returns 0.
    EXPECT_EQ(calls().reconcile(range), 0);
    // The range has a used bill, so it can no longer be deleted.
    EXPECT_THAT(refusalOf([&] { calls().deleteRange(range); }).toStdString(), HasSubstr("已经使用，不能删除"));
    expectBalanced();
}

TEST_P(BillStockTest, RecoveryOfAMiddlePartLeavesTheRestDrawable)
{
    const int range = stockAndRange();
    // Nothing has been drawn, so numbers 1 to 98 are all recovered, leaving only 99 and 100.
    calls().recover(range, QStringLiteral("MZ000001"), QStringLiteral("MZ000098"), QString(), QStringLiteral("赵敏"));
    EXPECT_EQ(remaining(range), 2);
    // The draw takes MZ000099 and the proposal then moves to MZ000100, leaving one bill. Each
    // refused case must keep that one.
    EXPECT_EQ(calls().draw(2, cashier, host), QStringLiteral("MZ000099"));
    EXPECT_EQ(calls().nextBill(range), QStringLiteral("MZ000100"));
    expectBalanced();

    const struct {
        const char* name;
        QString first;
        QString last;
        const char* message;
    } refused[] = {
        {"empty start", QString(), QStringLiteral("MZ000100"), "回收起始号码不能为空"},
        {"another prefix", QStringLiteral("MX000100"), QStringLiteral("MZ000100"), "回收起始号码[MX000100]不是领用记录[MZ000001～MZ000100]的票据号码"},
        {"digits only", QStringLiteral("000100"), QStringLiteral("MZ000100"), "不是领用记录"},
        {"outside the range", QStringLiteral("MZ000100"), QStringLiteral("MZ000101"), "回收结束号码[MZ000101]不在领用记录[MZ000001～MZ000100]内"},
        {"reversed", QStringLiteral("MZ000100"), QStringLiteral("MZ000099"), "不能大于结束号码"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(refusalOf([&] { calls().recover(range, c.first, c.last, QString(), QStringLiteral("赵敏")); }).toStdString(),
                    HasSubstr(c.message));
        EXPECT_EQ(remaining(range), 1);
    }
}

TEST_P(BillStockTest, TheLedgerNamesEveryDifferenceWithItsRangeAndNumbers)
{
    const int range = stockAndRange();
    // A write-off of 10..19 leaves 100 - 10 = 90 remaining, and the ledger still balances.
    writeOff(range, 10, 19);
    expectBalanced();

    // Three differences are planted. Remaining goes up by 3 to 93. Stock goes down by 5 to 895. A
    // use is written on MZ000015, which is already written off, without taking it from the
    // remaining bills.
    exec(QStringLiteral("UPDATE FAA1 SET FAA17 = FAA17 + 3 WHERE FAA01 = ?"), {range});
    exec(QStringLiteral("UPDATE FAH1 SET FAH14 = FAH14 - 5 WHERE FAH01 = ?"), {stock});
    qvdbtest::FinanceRows(db()).billUse(range, QStringLiteral("MZ000015"), 1, cashier);
    const QStringList lines = qvdb::checkBillLedger(db()).lines();
    const QString all = lines.join(u'\n');
    EXPECT_THAT(all.toStdString(), HasSubstr("领用记录[MZ000001～MZ000100](FAA01="));
    // The range sums to 1 used + 10 written off + 0 recovered + 93 remaining = 104 against 100
    // issued, 4 too many.
    EXPECT_THAT(all.toStdString(), HasSubstr("领用100张 ≠ 已使用1 + 报损10 + 回收0 + 剩余93 = 104张 (多4张)"));
    EXPECT_THAT(all.toStdString(), HasSubstr("已报损的票据[MZ000015]又被使用"));
    // Stock sums to 100 issued + 895 in stock = 995 against 1000 stocked in.
    EXPECT_THAT(all.toStdString(), HasSubstr("入库1000张 ≠ 领用(扣除回收)100 + 库存895 = 995张"));
    EXPECT_THAT(all.toStdString(), HasSubstr("票据种类[2]前缀[MZ]"));

    // The same list through the procedure.
    QList<qvdb::BoundParam> none;
    // The procedure must give one row for each line of checkBillLedger.
    qvdb::ResultSet rows = qvdb::CallLayer(db()).run(QStringLiteral("Exec QVFiacct_Bill_Ledger"), none);
    int listed = 0;
    while (rows.next())
        ++listed;
    EXPECT_EQ(listed, lines.size());
}

// Two workstations at the same moment: overlapping stock-in records and the
// same bills written off twice.  One of each goes through, round after round.
TEST_P(BillStockTest, TwoWorkstationsAtOnceNeverOverlapStockNorWriteOffABillTwice)
{
    constexpr int Rounds = 6;
    const int range = stockAndRange();
    // Each attempt counts as success or overlap. A refusal of any other kind lands in no counter,
    // so the equality checks at the end fail on it.
    std::atomic<int> stored = 0;
    std::atomic<int> overlapping = 0;
    std::atomic<int> writtenOff = 0;
    std::atomic<int> twice = 0;
    const auto stockIn = [&](int round) {
        // Each thread opens its own connection from url(), so the two saves in a round go through
        // separate connections.
        auto connection = qvdb::Connection::open(url());
        qvdbtest::StockPaper p = paper();
        // Round r stocks in 10001 + 100r to 10100 + 100r. Those numbers lie past the default 1 to
        // 1000 and clear of every other round, so the only conflict is the twin thread of the same
        // round.
        p.first = QString::number(10001 + round * 100);
        p.last = QString::number(10100 + round * 100);
        const QString message = refusalOf([&] { qvdbtest::BillCalls(*connection).saveStock(qvdbtest::stockPacket(p)); });
        if (message.isEmpty())
            ++stored;
        else if (message.contains(QStringLiteral("重叠")))
            ++overlapping;
    };
    const auto writeOffOnce = [&](int round) {
        auto connection = qvdb::Connection::open(url());
        const QString message = refusalOf([&] {
            // Round r writes off 10 + 10r to 15 + 10r, six bills. Round 0 takes 10..15 and round 5
            // takes 60..65, all inside the range and clear of each other.
            qvdbtest::BillCalls(*connection).writeOff(range, 2, cashier, QDateTime(QDate(2026, 12, 20), QTime(10, 0)),
                                                      10 + round * 10, 15 + round * 10);
        });
        if (message.isEmpty())
            ++writtenOff;
        else if (message.contains(QStringLiteral("重叠")))
            ++twice;
    };
    for (int round = 0; round < Rounds; ++round) {
        // The stock-in pair is joined before the write-off pair starts, so each race involves only
        // one kind of statement.
        std::thread a(stockIn, round), b(stockIn, round);
        a.join();
        b.join();
        std::thread c(writeOffOnce, round), d(writeOffOnce, round);
        c.join();
        d.join();
    }
    EXPECT_EQ(stored.load(), Rounds);
    EXPECT_EQ(overlapping.load(), Rounds);
    EXPECT_EQ(writtenOff.load(), Rounds);
    EXPECT_EQ(twice.load(), Rounds);
    // The count is the default record plus one stored record per round.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAH1")).toInt(), Rounds + 1);
    // Each round's winning write-off takes 6 bills: 100 - 6 × 6 = 64 remain.
    EXPECT_EQ(remaining(range), 100 - Rounds * 6);
    expectBalanced();
}

QVDB_INSTANTIATE_BACKENDS(BillStockTest);

} // namespace
