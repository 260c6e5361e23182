// Issuing, changing, deleting and recounting issue ranges through the
// statements the bill windows send.
#include "FinanceFixture.h"
#include "procedures/QvBillNumbers.h"
#include "calllayer/QvCallLayer.h"
#include "QvDbTestSupport.h"
#include "demo/QvDemoData.h"
#include "schema/QvSchema.h"
#include "schema/QvScripts.h"
#include "ScriptText.h"

#include <gmock/gmock.h>
#include <atomic>
#include <thread>

namespace {

using qvdb::ParamDirection;
using testing::HasSubstr;

// Text fields of one issue-range row, as the editor sends them. The defaults describe a new range
// of kind 2 from MZ0001 to MZ0100; receiver stays empty until row() fills in the cashier.
struct RangeRow {
    // -1 makes the update insert a new range; an existing id modifies that range, and an unknown
    // id is refused, as the malformed-packet cases show.
    QString id = QStringLiteral("-1");
    QString kind = QStringLiteral("2");
    QString prefix = QStringLiteral("MZ");
    QString first = QStringLiteral("MZ0001");
    QString last = QStringLiteral("MZ0100");
    QString receiver;
    // Checked by the server: a value with a letter in it, "01x00", is refused.
    QString places = QStringLiteral("01000");
    // When empty, FAH01 is left out of the packet; tests that check the stock count set this to
    // the fixture's stock row.
    QString stock;
    // Only the digits after the prefix: "0150" moves the end MZ0100 to MZ0150.
    QString newEnd;     // FAA09A, mode "Modify" only
};

// The packet as the issue editor writes it: every non-null field of the row
// as an attribute, dates with milliseconds after a colon, no OperInfo.
QString packetOf(const RangeRow& r)
{
    // FAA08, FAA09, FAA17 and the FAA23 text stay at the 1-to-100 defaults whatever first and last
    // hold. Ranges such as MZ0101 to MZ0200 still get their own stored numbers, which the overlap
    // checks on FAA08 and FAA09 depend on. %4 and %5 appear twice, and arg fills both places.
    QString attributes = QStringLiteral(
                             "RecordID=\"1\" FAA01=\"%1\" AAK01=\"%2\" FAA05=\"%3\" FAA06=\"%4\" FAA07=\"%5\" FAA08=\"1\""
                             " FAA09=\"0100\" FAA10=\"6\" FAA11=\"0\" FAA12=\"2026-12-01 00:00:00:000\" FAA17=\"100\""
                             " FAA18=\"3\" FAA23=\"开始号码：%4;结束号码：%5;票据总数：100\" FAA25=\"0\" FAA28=\"%6\""
                             " FAA29=\"144001\" BCE01=\"%7\" BCE03A=\"王芳\" BCE03B=\"管理员\"")
                             .arg(r.id, r.kind, r.prefix, r.first, r.last, r.places, r.receiver);
    // Optional attributes are added only when set, following the rule that only non-null fields
    // are written.
    if (!r.stock.isEmpty())
        attributes += QStringLiteral(" FAH01=\"%1\"").arg(r.stock);
    if (!r.newEnd.isEmpty())
        attributes += QStringLiteral(" FAA09A=\"%1\"").arg(r.newEnd);
    // One Ie element inside FAA inside Root; the malformed-packet cases break each of these
    // levels.
    return QStringLiteral("<Root><FAA><Ie %1/></FAA></Root>").arg(attributes);
}

// Each test starts from a migrated schema with the bill kinds, one department with two employees,
// a host, and a kind-2 stock row numbered MZ0001 to MZ1000 with 1000 on hand.
class IssueRangeTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        qvdb::Schema::migrate(db());
        qvdbtest::FinanceRows rows(db());
        rows.billKinds();
        const int dept = rows.department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
        cashier = rows.employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
        colleague = rows.employee(QStringLiteral("0102"), QStringLiteral("李强"), dept);
        host = rows.host(QStringLiteral("SF-01"));
        // Inserted directly. FAH14 is the count stockLeft reads, so taking a range of 100 from
        // this row leaves 900.
        exec(QStringLiteral("INSERT INTO FAH1 (FAH02, AAK01, FAH06, FAH07, FAH08, FAH09, FAH10, FAH11, FAH12, FAH14, FAH15,"
                            " FAH22, BCE01A, BCE03A) VALUES ('RK1', 2, '门诊第一批', 'MZ', '0001', '1000', 1, 1000, 1000,"
                            " 1000, '2026-11-30 09:00:00.000', 6, ?, '王芳')"),
             {cashier});
        // The new stock id is read back through its FAH02 code.
        stock = scalar(QStringLiteral("SELECT FAH01 FROM FAH1 WHERE FAH02 = 'RK1'")).toInt();
    }

    // A default row with the cashier as receiver; tests change fields from here.
    RangeRow row() const
    {
        RangeRow r;
        r.receiver = QString::number(cashier);
        return r;
    }

    // The editor's three-line batch; returns the FAA01 it selects.
    int save(const RangeRow& r) { return saveXml(packetOf(r)); }

    // Runs the editor's three-statement batch: declare the output variable, execute the update
    // into it, then select it back, so the new or modified id arrives as a result row. A refusal
    // surfaces as a thrown DbError.
    int saveXml(const QString& xml)
    {
        qvdb::CallLayer calls(db());
        QList<qvdb::BoundParam> params = {{QStringLiteral("XML"), xml, ParamDirection::Input}};
        qvdb::ResultSet result = calls.run(QStringLiteral("Declare @FAA01 int \n"
                                                          "Exec QVRate_FAA1_Update :XML,@FAA01 out \n"
                                                          "Select @FAA01 as FAA01 "),
                                           params);
        EXPECT_TRUE(result.next());
        return result.value(QStringLiteral("FAA01")).toInt();
    }

    // Deletes through the window's delete statement; a refusal throws DbError, which refusal()
    // turns into text.
    void remove(int rangeId)
    {
        qvdb::CallLayer calls(db());
        QList<qvdb::BoundParam> params = {{QStringLiteral("FAA01"), rangeId, ParamDirection::Input}};
        calls.run(QStringLiteral("QVRate_FAA1_Delete :FAA01 "), params, false);
    }

    // FAA17 is bound as an output with no starting value. After the call, params[1] holds the
    // recounted remainder, and the reconcile test checks that the same value is stored on the row.
    int reconcile(int rangeId)
    {
        qvdb::CallLayer calls(db());
        QList<qvdb::BoundParam> params = {{QStringLiteral("FAA01"), rangeId, ParamDirection::Input},
                                          {QStringLiteral("FAA17"), QVariant(), ParamDirection::Output}};
        calls.run(QStringLiteral("Exec QVFiacct_FAA1_SynQua :FAA01 , :FAA17 out "), params, false);
        return params[1].value.toInt();
    }

    // The column name is pasted into the SQL and the range id is bound; a NULL column comes back
    // as a null variant, which the FAA15 check relies on.
    QVariant field(int rangeId, const QString& column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM FAA1 WHERE FAA01 = ?").arg(column), {rangeId});
    }

    int stockLeft() { return scalar(QStringLiteral("SELECT FAH14 FROM FAH1 WHERE FAH01 = ?"), {stock}).toInt(); }
    int rangeCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM FAA1")).toInt(); }

    // The text of the refusal, or an empty text when the call went through.
    template <class Call>
    QString refusal(Call call)
    {
        // Catches only DbError, so any other exception still fails the test; an empty result means
        // the call raised nothing.
        try {
            call();
        } catch (const qvdb::DbError& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // Ids that SetUp fills in: the two receivers, the host that draws numbers, and the FAH01 of
    // the stock row.
    int cashier = 0;
    int colleague = 0;
    int host = 0;
    int stock = 0;
};

// A range of 100 taken from the stock is stored with 1 and 100 as its numbers, 6 as the length of
// MZ0001, and no used number yet (FAA15 is NULL). The stock drops from 1000 to 900.
TEST_P(IssueRangeTest, IssuedRangeIsStoredWithServerDerivedCountsAndLeavesTheStock)
{
    RangeRow r = row();
    r.stock = QString::number(stock);
    const int id = save(r);

    ASSERT_GT(id, 0);
    EXPECT_EQ(field(id, QStringLiteral("FAA06")).toString(), QStringLiteral("MZ0001"));
    EXPECT_EQ(field(id, QStringLiteral("FAA07")).toString(), QStringLiteral("MZ0100"));
    EXPECT_EQ(field(id, QStringLiteral("FAA08")).toLongLong(), 1);
    EXPECT_EQ(field(id, QStringLiteral("FAA09")).toLongLong(), 100);
    EXPECT_EQ(field(id, QStringLiteral("FAA10")).toInt(), 6);
    EXPECT_EQ(field(id, QStringLiteral("FAA17")).toInt(), 100);
    EXPECT_TRUE(field(id, QStringLiteral("FAA15")).isNull());
    // The packet's ":000" millisecond form is accepted; only the date part is compared.
    EXPECT_EQ(field(id, QStringLiteral("FAA12")).toString().left(10), QStringLiteral("2026-12-01"));
    EXPECT_EQ(field(id, QStringLiteral("FAA28")).toString(), QStringLiteral("01000"));
    EXPECT_EQ(field(id, QStringLiteral("FAA29")).toString(), QStringLiteral("144001"));
    EXPECT_EQ(field(id, QStringLiteral("BCE03B")).toString(), QStringLiteral("管理员"));
    EXPECT_EQ(stockLeft(), 900);

    // The issued range serves the cashier's next bill.
    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, host).number, QStringLiteral("MZ0001"));
}

TEST_P(IssueRangeTest, OperInfoNamesTheRegistrar)
{
    // Adds an OperInfo element naming the colleague and removes the row's BCE03B attribute, so the
    // stored registrar id and name can only come from OperInfo.
    QString xml = packetOf(row()).replace(
        QStringLiteral("</Root>"),
        QStringLiteral("<OperInfo UserId=\"1\" EmpId=\"%1\" EmpName=\"李强\"/></Root>").arg(colleague));
    const int id = saveXml(xml.replace(QStringLiteral(" BCE03B=\"管理员\""), QString()));
    EXPECT_EQ(field(id, QStringLiteral("BCE01B")).toInt(), colleague);
    EXPECT_EQ(field(id, QStringLiteral("BCE03B")).toString(), QStringLiteral("李强"));
}

// One overlap case: a name for the trace, the row's kind, prefix and numbers, and whether the save
// must be refused.
struct OverlapCase {
    const char* name;
    QString kind;
    QString prefix;
    QString first;
    QString last;
    bool refused;
};

// Checked against the stored range MZ0001 to MZ0100 of kind 2. A new range clashes only with the
// same kind, prefix and number width: sharing even MZ0100 is refused, while MZ0101 onward, a
// five-digit width or another kind is accepted.
TEST_P(IssueRangeTest, NoTwoRangesOfAKindAndPrefixShareANumber)
{
    save(row());   // MZ0001 ~ MZ0100 of kind 2
    const QList<OverlapCase> cases = {
        {"inside", QStringLiteral("2"), QStringLiteral("MZ"), QStringLiteral("MZ0050"), QStringLiteral("MZ0060"), true},
        {"covering", QStringLiteral("2"), QStringLiteral("MZ"), QStringLiteral("MZ0000"), QStringLiteral("MZ0200"), true},
        {"last number shared", QStringLiteral("2"), QStringLiteral("MZ"), QStringLiteral("MZ0100"), QStringLiteral("MZ0150"), true},
        {"right after", QStringLiteral("2"), QStringLiteral("MZ"), QStringLiteral("MZ0101"), QStringLiteral("MZ0150"), false},
        {"other prefix", QStringLiteral("2"), QStringLiteral("MX"), QStringLiteral("MX0001"), QStringLiteral("MX0100"), false},
        {"other width", QStringLiteral("2"), QStringLiteral("MZ"), QStringLiteral("MZ00001"), QStringLiteral("MZ00100"), false},
        {"other kind", QStringLiteral("4"), QStringLiteral("MZ"), QStringLiteral("MZ0001"), QStringLiteral("MZ0100"), false},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        RangeRow r = row();
        // Each case issues to the colleague, so the refusal names the cashier as holder of the
        // existing range.
        r.receiver = QString::number(colleague);
        r.kind = c.kind;
        r.prefix = c.prefix;
        r.first = c.first;
        r.last = c.last;
        // Counted before each case, because accepted cases add ranges that stay in place for the
        // cases after them.
        const int before = rangeCount();
        const QString message = refusal([&] { save(r); });
        if (c.refused) {
            EXPECT_THAT(message.toStdString(), HasSubstr("王芳已领用的范围[MZ0001～MZ0100]重叠"));
            EXPECT_EQ(rangeCount(), before);
        } else {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_EQ(rangeCount(), before + 1);
        }
    }
}

struct BadPacketCase {
    const char* name;
    QString xml;
    const char* message;
};

// Every case must fail with its message and leave no range and the full stock of 1000, so a
// refused packet writes nothing at all.
TEST_P(IssueRangeTest, MalformedPacketsAreRefusedAndChangeNothing)
{
    RangeRow valid = row();
    valid.stock = QString::number(stock);
    const QString good = packetOf(valid);
    // Builds a packet from a changed row with the stock attached, just as good has it.
    const auto with = [&](RangeRow r) {
        r.stock = QString::number(stock);
        return packetOf(r);
    };
    RangeRow badDigits = row();
    badDigits.last = QStringLiteral("MZ01A0");
    RangeRow reversed = row();
    reversed.first = QStringLiteral("MZ0100");
    reversed.last = QStringLiteral("MZ0001");
    RangeRow tooLong = row();
    tooLong.prefix = QStringLiteral("ABCDEFGHIJ");
    tooLong.first = QStringLiteral("ABCDEFGHIJ00000000001");
    tooLong.last = QStringLiteral("ABCDEFGHIJ00000000002");
    RangeRow widths = row();
    widths.last = QStringLiteral("MZ100");
    RangeRow foreignPrefix = row();
    foreignPrefix.first = QStringLiteral("MX0001");
    RangeRow noKind = row();
    noKind.kind = QStringLiteral("9");
    RangeRow noReceiver = row();
    noReceiver.receiver = QStringLiteral("99999");
    RangeRow places = row();
    places.places = QStringLiteral("01x00");
    RangeRow missingRow = row();
    missingRow.id = QStringLiteral("424242");
    // Nineteen digits after the prefix. 9999999999999999999 is beyond the largest 64-bit integer,
    // 9223372036854775807, so the number must be refused as out of range.
    RangeRow hugeNumber = row();
    hugeNumber.prefix = QStringLiteral("A");
    hugeNumber.first = QStringLiteral("A9999999999999999998");
    hugeNumber.last = QStringLiteral("A9999999999999999999");
    // MZ0001 to MZ2000 asks for 2000 numbers from a stock that holds 1000.
    RangeRow tooMuchStock = row();
    tooMuchStock.last = QStringLiteral("MZ2000");

    // The raw-XML cases cover parsing, a DOCTYPE declaring an entity, an undeclared entity, the
    // root name, row counts, and a missing or non-integer attribute. The remaining cases each
    // change one field of an otherwise valid row.
    const QList<BadPacketCase> cases = {
        {"not XML", QStringLiteral("<Root><FAA><Ie FAA01=\"-1\"></FAA>"), "格式错误"},
        {"document type", QStringLiteral("<!DOCTYPE Root [<!ENTITY x \"MZ\">]>") + good, "文档类型定义"},
        {"undeclared entity", QString(good).replace(QStringLiteral("王芳"), QStringLiteral("&x;")), "格式错误"},
        {"other root", QString(good).replace(QStringLiteral("Root>"), QStringLiteral("Data>")), "根元素应为Root"},
        {"no row", QStringLiteral("<Root><FAA/></Root>"), "实有0条"},
        {"two rows", QString(good).replace(QStringLiteral("</FAA>"), QStringLiteral("<Ie FAA01=\"-1\"/></FAA>")), "实有2条"},
        {"missing first number", QString(good).replace(QStringLiteral("FAA06="), QStringLiteral("X06=")), "缺少[FAA06]"},
        {"receiver not a number", QString(good).replace(QStringLiteral("BCE01=\"%1\"").arg(cashier), QStringLiteral("BCE01=\"1 OR 1=1\"")), "不是整数"},
        {"letters in the number", with(badDigits), "必须是数字"},
        {"start above end", with(reversed), "开始号码不能大于终止号码！"},
        {"longer than 20", with(tooLong), "票据长度不能超过20位."},
        {"different widths", with(widths), "起始号码长度要与终止号码长度一致."},
        {"number without the prefix", with(foreignPrefix), "与前缀[MZ]不符"},
        {"unknown kind", with(noKind), "票据种类[9]不存在"},
        {"unknown receiver", with(noReceiver), "领用人[99999]不存在"},
        {"bad apply places", with(places), "应用场合[01x00]无效"},
        {"modify a missing range", with(missingRow), "领用记录[424242]不存在"},
        {"number beyond an integer", with(hugeNumber), "超出可管理的范围"},
        {"more than the stock holds", with(tooMuchStock), "库存不足"},
    };
    for (const BadPacketCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = refusal([&] { saveXml(c.xml); });
        EXPECT_THAT(message.toStdString(), HasSubstr(c.message));
        EXPECT_EQ(rangeCount(), 0);
        EXPECT_EQ(stockLeft(), 1000);
    }
}

// Three numbers are drawn and recorded first, so MZ0003 is the last used number. Extending the end
// to 0150 leaves 150 - 3 = 147 remaining and takes 50 more from stock (850 left). Shrinking to
// 0003 leaves 0 remaining and puts stock at 1000 - 3 = 997.
TEST_P(IssueRangeTest, ModifyChangesTheReceiverAndMovesTheEndWithinWhatWasUsed)
{
    RangeRow r = row();
    r.stock = QString::number(stock);
    const int id = save(r);
    for (int i = 0; i < 3; ++i)
        qvdbtest::FinanceRows(db()).billUse(id, qvdb::drawNextBill(db(), 2, cashier, host).number, 1, cashier);

    RangeRow changed = r;
    changed.id = QString::number(id);
    changed.receiver = QString::number(colleague);
    changed.newEnd = QStringLiteral("0150");
    EXPECT_EQ(save(changed), id);
    EXPECT_EQ(field(id, QStringLiteral("BCE01")).toInt(), colleague);
    EXPECT_EQ(field(id, QStringLiteral("FAA07")).toString(), QStringLiteral("MZ0150"));
    EXPECT_EQ(field(id, QStringLiteral("FAA09")).toLongLong(), 150);
    EXPECT_EQ(field(id, QStringLiteral("FAA17")).toInt(), 147);
    EXPECT_EQ(field(id, QStringLiteral("FAA15")).toString(), QStringLiteral("MZ0003"));
    EXPECT_EQ(stockLeft(), 850);

    // An end below the last used number MZ0003 is refused; an end equal to it is accepted.
    changed.newEnd = QStringLiteral("0002");
    EXPECT_THAT(refusal([&] { save(changed); }).toStdString(), HasSubstr("不能小于已经使用的号码[MZ0003]"));
    changed.newEnd = QStringLiteral("0003");
    save(changed);
    EXPECT_EQ(field(id, QStringLiteral("FAA17")).toInt(), 0);
    EXPECT_EQ(field(id, QStringLiteral("FAA16")).toInt(), 1);
    EXPECT_EQ(stockLeft(), 997);

    // Changing an existing range's first number is refused.
    RangeRow otherStart = changed;
    otherStart.first = QStringLiteral("MZ0002");
    EXPECT_THAT(refusal([&] { save(otherStart); }).toStdString(), HasSubstr("开始号码不能修改"));
}

// The colleague's range starts right after this one, so moving this end to 0101 would share
// MZ0101. The save is refused and FAA07 stays MZ0100.
TEST_P(IssueRangeTest, ModifiedEndMayNotReachIntoAnotherRange)
{
    const int id = save(row());
    RangeRow next = row();
    next.receiver = QString::number(colleague);
    next.first = QStringLiteral("MZ0101");
    next.last = QStringLiteral("MZ0200");
    save(next);

    RangeRow changed = row();
    changed.id = QString::number(id);
    changed.newEnd = QStringLiteral("0101");
    EXPECT_THAT(refusal([&] { save(changed); }).toStdString(), HasSubstr("李强已领用的范围[MZ0101～MZ0200]重叠"));
    EXPECT_EQ(field(id, QStringLiteral("FAA07")).toString(), QStringLiteral("MZ0100"));
}

// Deleting an unused range returns its 100 numbers to stock (back to 1000). A single draw or a
// single write-off in a range blocks its deletion, and an unknown id is refused.
TEST_P(IssueRangeTest, OnlyAnUnusedRangeCanBeDeleted)
{
    RangeRow r = row();
    r.stock = QString::number(stock);
    const int unused = save(r);
    remove(unused);
    EXPECT_EQ(rangeCount(), 0);
    EXPECT_EQ(stockLeft(), 1000);

    const int drawnFrom = save(r);
    qvdb::drawNextBill(db(), 2, cashier, host);
    EXPECT_THAT(refusal([&] { remove(drawnFrom); }).toStdString(), HasSubstr("[MZ0001～MZ0100]已经使用，不能删除"));

    RangeRow other = row();
    other.first = QStringLiteral("MZ0201");
    other.last = QStringLiteral("MZ0300");
    const int writtenOff = save(other);
    qvdbtest::FinanceRows(db()).writeOff(writtenOff, 250, 250, cashier);
    EXPECT_THAT(refusal([&] { remove(writtenOff); }).toStdString(), HasSubstr("已经使用，不能删除"));

    EXPECT_THAT(refusal([&] { remove(777777); }).toStdString(), HasSubstr("领用记录[777777]不存在"));
    // The drawn-from and written-off ranges both remain.
    EXPECT_EQ(rangeCount(), 2);
}

TEST_P(IssueRangeTest, ReconcileRecountsFromTheRecordedUses)
{
    const int id = save(row());
    qvdbtest::FinanceRows rows(db());
    for (int i = 0; i < 4; ++i)
        rows.billUse(id, qvdb::drawNextBill(db(), 2, cashier, host).number, 1, cashier);
    rows.billUse(id, QStringLiteral("MZ0002"), 2, cashier);   // a returned bill stays used
    rows.writeOff(id, 50, 50, cashier);                       // written off ahead
    rows.billUse(id, QStringLiteral("MZ0006"), 1, cashier);   // recorded by another path
    // A wrong stored count, so the recount must come from the recorded uses rather than from
    // FAA17.
    exec(QStringLiteral("UPDATE FAA1 SET FAA17 = 999 WHERE FAA01 = ?"), {id});

    // What the drawer can still hand out: MZ0007-MZ0100 without MZ0050.
    // MZ0005, passed over by the recorded use of MZ0006, is no longer counted.
    EXPECT_EQ(reconcile(id), 93);
    // MZ0007 to MZ0100 is 94 numbers; without the written-off MZ0050 that leaves 93, which is also
    // stored into FAA17.
    EXPECT_EQ(field(id, QStringLiteral("FAA17")).toInt(), 93);
    // The last used number becomes MZ0006, the highest recorded use.
    EXPECT_EQ(field(id, QStringLiteral("FAA15")).toString(), QStringLiteral("MZ0006"));
    EXPECT_EQ(field(id, QStringLiteral("FAA16")).toInt(), 0);
    // Recounting an unknown id is refused.
    EXPECT_THAT(refusal([&] { reconcile(31337); }).toStdString(), HasSubstr("领用记录[31337]不存在"));
}

// Two workstations issuing the same numbers at the same moment: one range is
// stored, the other refused, round after round.
TEST_P(IssueRangeTest, ConcurrentOverlappingIssuesStoreOneRange)
{
    // Each round, two threads open their own connections and issue the same hundred numbers to
    // different receivers. Every round must end with one store and one overlap refusal, with no
    // overlapping pair left.
    constexpr int Rounds = 8;
    std::atomic<int> stored = 0;
    std::atomic<int> refused = 0;
    // Errors without the overlap text count as neither stored nor refused, which makes the totals
    // fail.
    const auto issue = [&](int receiver, int round) {
        auto connection = qvdb::Connection::open(url());
        RangeRow r;
        r.receiver = QString::number(receiver);
        // Round 3, for example, gives MZ0301 to MZ0400, padded to four digits, so rounds never
        // clash with one another.
        r.first = QStringLiteral("MZ%1").arg(round * 100 + 1, 4, 10, QChar(u'0'));
        r.last = QStringLiteral("MZ%1").arg(round * 100 + 100, 4, 10, QChar(u'0'));
        qvdb::CallLayer calls(*connection);
        QList<qvdb::BoundParam> params = {{QStringLiteral("XML"), packetOf(r), ParamDirection::Input}};
        try {
            calls.run(QStringLiteral("Declare @FAA01 int \nExec QVRate_FAA1_Update :XML,@FAA01 out \nSelect @FAA01 as FAA01 "),
                      params);
            ++stored;
        } catch (const qvdb::DbError& e) {
            if (QString::fromUtf8(e.what()).contains(QStringLiteral("重叠")))
                ++refused;
        }
    };
    for (int round = 0; round < Rounds; ++round) {
        std::thread first(issue, cashier, round);
        std::thread second(issue, colleague, round);
        first.join();
        second.join();
    }
    EXPECT_EQ(stored.load(), Rounds);
    EXPECT_EQ(refused.load(), Rounds);
    EXPECT_EQ(rangeCount(), Rounds);
    // A pair overlaps when each range starts no later than the other ends, within the same kind
    // and prefix.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAA1 a JOIN FAA1 b ON a.FAA01 < b.FAA01 AND a.AAK01 = b.AAK01"
                                    " AND a.FAA05 = b.FAA05 AND a.FAA08 <= b.FAA09 AND b.FAA08 <= a.FAA09")).toInt(),
              0);
}

// The list the window loads: script 358 with the filter texts the window and
// its query dialog append; a range registered on the last day is listed.
TEST_P(IssueRangeTest, RangeListFilterIncludesTheWholeEndDay)
{
    // Three ranges: the cashier's, dated on the filter's end day; the colleague's, keeping the
    // packet's date; and a third, dated one day before the filter's start.
    RangeRow mine = row();
    const int onEndDay = save(mine);
    exec(QStringLiteral("UPDATE FAA1 SET FAA12 = ? WHERE FAA01 = ?"), {QDate(2026, 12, 13), onEndDay});
    RangeRow theirs = row();
    theirs.receiver = QString::number(colleague);
    theirs.first = QStringLiteral("MZ0101");
    theirs.last = QStringLiteral("MZ0200");
    save(theirs);
    RangeRow early = row();
    early.first = QStringLiteral("MZ0201");
    early.last = QStringLiteral("MZ0300");
    const int tooEarly = save(early);
    exec(QStringLiteral("UPDATE FAA1 SET FAA12 = ? WHERE FAA01 = ?"), {QDate(2026, 11, 12), tooEarly});

    const auto listed = [&](const QString& filter) {
        qvdb::CallLayer calls(db());
        QList<qvdb::BoundParam> none;
        // Script 358 for this backend with its placeholder filled by kind 2, then the window's
        // filter appended. Each row shows as its first number and stock name, and the name is
        // empty because no stock was attached. Sorting makes the comparison independent of row
        // order.
        qvdb::ResultSet rows = calls.run(qvdbtest::fillPlaceholders(qvdb::scriptText(358, backend()), {2}) + filter, none);
        QStringList firsts;
        while (rows.next())
            firsts << rows.value(QStringLiteral("FAA06")).toString() + u'/' + rows.value(QStringLiteral("FAH06")).toString();
        firsts.sort();
        return firsts;
    };
    // The end bound carries 23:59:59, so anything stamped later on 2026-12-13 still falls inside.
    const QString span = QStringLiteral(" and FAA12 between '2026-11-13' and '2026-12-13 23:59:59'");
    EXPECT_EQ(listed(span + QStringLiteral(" and BCE01=%1").arg(cashier)), QStringList{QStringLiteral("MZ0001/")});
    EXPECT_EQ(listed(span), (QStringList{QStringLiteral("MZ0001/"), QStringLiteral("MZ0101/")}));
    // Dated at midnight of 2026-12-13, the cashier's range also falls within a bare end date.
    EXPECT_EQ(listed(QStringLiteral(" and FAA12 between '2026-11-13' and '2026-12-13' and BCE01=%1").arg(cashier)),
              QStringList{QStringLiteral("MZ0001/")});
}

QVDB_INSTANTIATE_BACKENDS(IssueRangeTest);

// The demo opens the bill window on ranges: the bill keeper's own spare
// ranges under the default filter, and cashiers' ranges partly used.
class DemoRangesTest : public qvdbtest::BackendTest {};

// Seeds a three-day demo. For each kind 1 to 5, the list under the default filter for pjgl's
// employee must start with an unused range (no FAA15) that has 500 remaining and a named stock
// row.
TEST_P(DemoRangesTest, BillKeeperSeesOwnSpareRangesAndCashiersHoldPartlyUsedOnes)
{
    // This fixture has no SetUp of its own, so the test migrates the schema itself.
    qvdb::Schema::migrate(db());
    qvdb::DemoOptions options;
    options.days = 3;
    options.lastDay = QDate(2026, 12, 13);
    options.password = QStringLiteral("demo-ranges");
    options.passwordIterations = 1000;
    qvdb::DemoData::seed(db(), options);

    const int keeper = scalar(QStringLiteral("SELECT BCE01 FROM SysUser WHERE UserCode = 'pjgl'")).toInt();
    qvdb::CallLayer calls(db());
    QList<qvdb::BoundParam> none;
    for (int kind = 1; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        const QString filter = QStringLiteral(" and FAA12 between '2026-11-13' and '2026-12-13' and BCE01=%1").arg(keeper);
        qvdb::ResultSet rows = calls.run(qvdbtest::fillPlaceholders(qvdb::scriptText(358, backend()), {kind}) + filter, none);
        ASSERT_TRUE(rows.next());
        EXPECT_TRUE(rows.value(QStringLiteral("FAA15")).toString().isEmpty());
        EXPECT_EQ(rows.value(QStringLiteral("FAA17")).toInt(), 500);
        EXPECT_FALSE(rows.value(QStringLiteral("FAH06")).toString().isEmpty());
    }
    // More than three ranges held by others must be partly used, with a last used number set and
    // some numbers still remaining.
    EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM FAA1 WHERE FAA15 IS NOT NULL AND FAA17 > 0 AND BCE01 <> ?"), {keeper}).toInt(), 3);
    // Each stock row's FAH14 must equal FAH12, less the sizes of ranges taken from it, plus the
    // FAF07 of its runs with FAF02 = 2. For example, 1000 with one range of 500 and such runs
    // totalling 20 leaves 520.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAH1 h WHERE FAH14 <> FAH12 -"
                                    " COALESCE((SELECT SUM(FAA09 - FAA08 + 1) FROM FAA1 a WHERE a.FAH01 = h.FAH01), 0)"
                                    " + COALESCE((SELECT SUM(f.FAF07) FROM FAF1 f JOIN FAA1 a ON a.FAA01 = f.FAA01"
                                    "            WHERE a.FAH01 = h.FAH01 AND f.FAF02 = 2), 0)")).toInt(),
              0);
}

QVDB_INSTANTIATE_BACKENDS(DemoRangesTest);

} // namespace
