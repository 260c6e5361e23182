// The remittance, batch audit and loan procedures through the call layer,
// with the statements the windows send, on SQLite and PostgreSQL: what a
// remittance takes in, the refusals that leave nothing written, two
// workstations remitting the same cashier at once, audits and loans.
#include "QvDbTestSupport.h"

#include "calllayer/QvCallLayer.h"
#include "connection/QvBoundQuery.h"
#include "schema/QvMoney.h"
#include "schema/QvSchema.h"

#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

using qvdb::BoundParam;
using qvdb::ParamDirection;

// Seeds a migrated schema with a department, three staff, ranges, payment kinds, two items and a
// patient, then writes settlements and payment lines straight into the tables. The procedures are
// reached only through the call layer, with XML packets and the statement text the windows send.
// Each refusal is checked against the fingerprint from state(), so a refused call is shown to
// leave nothing written. yuan dereferences the parse result unchecked, so it must only be given
// well-formed literals such as "12.34".
Currency yuan(const char* text)
{
    return *Currency::parse(text);
}

// The remittance editor's packet.
struct Remittance {
    // The default span runs from the earliest date to the close of the day the tests settle on. A
    // remittance built without dates therefore takes in every open line up to that day's end, but
    // not the next morning's.
    Remittance(int operatorId, int cashierId, const QString& total, const QString& from = QStringLiteral("1900-01-01 00:00:00.001 "),
               const QString& to = QStringLiteral("2026-03-10 23:59:59.999"))
        : operatorId(operatorId), cashierId(cashierId), total(total), from(from), to(to)
    {
    }
    int operatorId;
    int cashierId;
    QString total;
    QString from;
    QString to;
    // Loan handed in and balance kept are text, not Currency, so a case can send an amount the
    // server must refuse, such as "-1" or "500.01".
    QString loan = QStringLiteral("0");
    QString balance = QStringLiteral("0");
    QString remark;
};

// Fills %1 twice (operator in the row and in OperInfo) and %2 with the cashier. The six-argument
// arg then fills %3 to %8 in order: total to FAD08, remark to FAD09, span to BDate/EDate, loan to
// BackMoney, balance to RemainMoney. Values go in as written, so a bad value reaches the server
// unchanged.
QString packetOf(const Remittance& r)
{
    return QStringLiteral("<Root><FAD1><Ie EmpId=\"%1\" EmpNo=\"F1\" EmpName=\"财务\" CEmpId=\"%2\" CEmpNo=\"C1\" CEmpName=\"收费员\""
                          " CDeptId=\"0\" FAD08=\"%3\" FAD09=\"%4\" BDate=\"%5\" EDate=\"%6\" BackMoney=\"%7\" RemainMoney=\"%8\"/>"
                          "</FAD1><OperInfo UserId=\"1\" EmpId=\"%1\"/></Root>")
        .arg(r.operatorId)
        .arg(r.cashierId)
        .arg(r.total, r.remark, r.from, r.to, r.loan, r.balance);
}

// gtest builds a new fixture for every test, so the settlements counter starts at zero each time
// and a test's first settlement is always JS1.
class RemittanceTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // Returns before touching the database when the base class skipped this backend.
        if (IsSkipped())
            return;
        // The schema must exist before any seed row below is inserted.
        qvdb::Schema::migrate(db());
        exec(QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', '门诊收费处')"));
        // The department just inserted is the highest key; every employee below belongs to it.
        department = scalar(QStringLiteral("SELECT MAX(BCK01) FROM BCK1")).toInt();
        cashier = employee(QStringLiteral("C1"), QStringLiteral("收费员甲"), QStringLiteral("04"));
        // A second cashier whose lines lie inside the same span, so tests can show that remitting
        // one cashier leaves the other's lines alone.
        other = employee(QStringLiteral("C2"), QStringLiteral("收费员乙"), QStringLiteral("04"));
        finance = employee(QStringLiteral("F1"), QStringLiteral("财务员"), QStringLiteral("07"));
        // Range 3 is the one remit uses by default and, per the range test, covers both outpatient
        // (1) and inpatient (2) lines.
        for (const auto& [id, name] : {std::pair(1, "门诊"), std::pair(2, "住院"), std::pair(3, "门诊住院")})
            exec(QStringLiteral("INSERT INTO ACF1 (ACF01, ACF02) VALUES (?, ?)"), {id, QString::fromUtf8(name)});
        for (const auto& [code, name] : {std::pair("01", "现金"), std::pair("03", "银行卡"), std::pair("04", "医保"), std::pair("99", "预交款")})
            exec(QStringLiteral("INSERT INTO AAO1 (AAO01, AAO02) VALUES (?, ?)"), {QString::fromLatin1(code), QString::fromUtf8(name)});
        // kinds maps each kind code to the BBP01 key that line() writes. The "[冲预交款]" kind carries
        // code 99, the prepayment class.
        for (const auto& [name, code] : {std::pair("现金", "01"), std::pair("银联卡", "03"), std::pair("医保统筹", "04"),
                                         std::pair("[冲预交款]", "99")})
            kinds.insert(QString::fromLatin1(code),
                         insertKey(QStringLiteral("INSERT INTO BBP1 (BBP02, AAO01) VALUES (?, ?) RETURNING BBP01"),
                                   {QString::fromUtf8(name), QString::fromLatin1(code)}));
        exec(QStringLiteral("INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (2, '门诊发票', '门诊')"));
        exec(QStringLiteral("INSERT INTO ABF1 (ABF02) VALUES ('西药费')"));
        for (const char* item : {"西药费", "检查费"})
            items << insertKey(QStringLiteral("INSERT INTO BAX1 (BAX02, BAX03, ABF01) VALUES (?, ?, 1) RETURNING BAX01"),
                               {QString::fromUtf8(item), QString::fromUtf8(item)});
        // The patient every settlement and line refers to.
        patient = insertKey(QStringLiteral("INSERT INTO VAA1 (VAA03, VAA05, VAA07, VAA10, ABW01) VALUES ('P1', '病人', 1, 30, NULL)"
                                           " RETURNING VAA01"),
                            {});
    }

    // Returns the single key from RETURNING, or 0 when the statement produced no row.
    int insertKey(const QString& sql, const QVariantList& values)
    {
        QSqlQuery query = qvdb::runBound(db(), sql, values);
        return query.next() ? query.value(0).toInt() : 0;
    }

    int employee(const QString& code, const QString& name, const QString& duty)
    {
        return insertKey(QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES (?, ?, ?, ?) RETURNING BCE01"),
                         {code, name, department, duty});
    }

    // Converts through the backend's own money representation, so the same amount compares equal
    // on both backends.
    QVariant money(const char* amount) { return qvdb::moneyToDb(yuan(amount), backend()); }
    Currency moneyOf(const QString& sql, const QVariantList& values = {})
    {
        return qvdb::moneyFromDb(scalar(sql, values), backend());
    }

    // A settlement of `by` at `at` paid by the lines (kind code, amount),
    // its income split over the two items (the first takes any cent left).
    int settle(int by, const QString& at, const QList<std::pair<const char*, const char*>>& lines, int range = 1)
    {
        // The settlement's amount is the sum of its payment lines, so the header and lines always
        // agree.
        Currency total;
        for (const auto& line : lines)
            total += yuan(line.second);
        // Numbers are JS1, JS2 and so on in call order. The refusal that names a settlement relies
        // on this.
        const int id = insertKey(QStringLiteral("INSERT INTO VAK1 (VAK02, VAK03, VAA01, VAK04, VAK10, ACF01, BCE01)"
                                                " VALUES (?, 2, ?, ?, ?, ?, ?) RETURNING VAK01"),
                                 {QStringLiteral("JS%1").arg(++settlements), patient, qvdb::moneyToDb(total, backend()), at, range, by});
        // Integer division leaves the remainder with the first item. For a raw total of 10, the
        // second item gets 3 and the first gets 7, so the two VAJ13 rows always add back to the
        // total.
        const Currency second = Currency::fromRaw(total.raw() / 3);
        exec(QStringLiteral("INSERT INTO VAJ1 (VAK01, BAX01, VAJ13) VALUES (?, ?, ?), (?, ?, ?)"),
             {id, items[0], qvdb::moneyToDb(total - second, backend()), id, items[1], qvdb::moneyToDb(second, backend())});
        // Every payment line is type 1 and shares the settlement's time, range and cashier.
        for (const auto& [code, amount] : lines)
            line(1, id, by, at, code, amount, range);
        return id;
    }

    // Type 1 is a settlement payment and type 2 a prepayment. VBL14 copies the kind's name and
    // VBL15 its code, and both VBL18 and VBL19 take the same time.
    int line(int type, int settlement, int by, const QString& at, const char* code, const char* amount, int range = 1)
    {
        const QString kindCode = QString::fromLatin1(code);
        const QString name = scalar(QStringLiteral("SELECT BBP02 FROM BBP1 WHERE BBP01 = ?"), {kinds.value(kindCode)}).toString();
        // A settlement key of 0 or less is written as a typed NULL, which is how prepayment lines
        // carry no settlement.
        return insertKey(QStringLiteral("INSERT INTO VBL1 (VBL02, VAK01, VAA01, BBP01, VBL13, VBL14, VBL15, VBL18, VBL19, ACF01, BCE01)"
                                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING VBL01"),
                         {type, settlement > 0 ? QVariant(settlement) : QVariant(QMetaType::fromType<int>()), patient,
                          kinds.value(kindCode), money(amount), name, kindCode, at, at, range, by});
    }

    // Prepayments are always written with range 2, so only an inpatient or combined remittance
    // takes them in.
    int prepay(int by, const QString& at, const char* code, const char* amount) { return line(2, 0, by, at, code, amount, 2); }

    int remit(qvdb::Connection& connection, const Remittance& r, int range = 3)
    {
        // Parameter names match the markers in the statement text, including the mixed-case XMl
        // the window sends.
        QList<BoundParam> params = {{QStringLiteral("XMl"), packetOf(r), ParamDirection::Input},
                                    {QStringLiteral("Id"), QVariant(), ParamDirection::Output},
                                    {QStringLiteral("ACF01"), range, ParamDirection::Input}};
        qvdb::CallLayer(connection).run(QStringLiteral("Exec QVRate_Contributions_Entry :XMl, :Id out , :ACF01 "), params, false);
        // The new FAD01 comes back in the output parameter. It becomes 0 if nothing was written to
        // it.
        return params[1].value.toInt();
    }
    // Uses the fixture's own connection. The concurrency test passes its second connections
    // explicitly.
    int remit(const Remittance& r, int range = 3) { return remit(db(), r, range); }

    // The refusal's text; empty when the call went through.
    template <class Call>
    QString refusal(Call call)
    {
        // Only DbError counts as a refusal. Any other exception still fails the test.
        try {
            call();
        } catch (const qvdb::DbError& e) {
            return e.message();
        }
        return {};
    }

    // rows is a string of <Ie> elements, one per remittance with its tick and summary. The auditor
    // goes in as OperInfo EmpId.
    int audit(const QString& rows, int auditor)
    {
        QList<BoundParam> params = {
            {QStringLiteral("XML"), QStringLiteral("<Root><FAD>%1</FAD><OperInfo EmpId=\"%2\"/></Root>").arg(rows).arg(auditor),
             ParamDirection::Input},
            {QStringLiteral("Result"), QVariant(), ParamDirection::Output}};
        qvdb::CallLayer(db()).run(QStringLiteral("Exec QVRate_Batch_Check :XML , :Result out "), params, false);
        return params[1].value.toInt();
    }

    // The row is always RecordID 1, which is why loan refusals name "第1行(RecordID=1)".
    int lend(const QString& row, int recorder)
    {
        QList<BoundParam> params = {
            {QStringLiteral("XML"), QStringLiteral("<Root><FAK1><Ie RecordID=\"1\" %1/></FAK1><OperInfo EmpId=\"%2\"/></Root>").arg(row).arg(recorder),
             ParamDirection::Input}};
        // Sent in the window's own dialect with a declared variable. The new key is read from the
        // trailing select by column name.
        qvdb::ResultSet result = qvdb::CallLayer(db()).run(
            QStringLiteral("Declare @FAK01 int \nExec QVFiacct_FAK1_Update :XML , @FAK01 out \nselect @FAK01 FAK01 "), params);
        return result.next() ? result.value(QStringLiteral("FAK01")).toInt() : 0;
    }

    // What the database holds of remittances: rows of FAD1, stamped lines,
    // stamped settlements and open loan records.
    QString state()
    {
        // Counts remittances, stamped lines, stamped settlements and open loan records. Equal
        // strings before and after a refused call show that none of these changed.
        return QStringLiteral("FAD1=%1 VBL17=%2 VAK1=%3 FAK1=%4")
            .arg(scalar(QStringLiteral("SELECT COUNT(*) FROM FAD1")).toInt())
            .arg(scalar(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE VBL17 > 0")).toInt())
            .arg(scalar(QStringLiteral("SELECT COUNT(*) FROM VAK1 WHERE FAD01 IS NOT NULL")).toInt())
            .arg(scalar(QStringLiteral("SELECT COUNT(*) FROM FAK1 WHERE FAD01A = 0")).toInt());
    }

    int department = 0;
    int cashier = 0;
    int other = 0;
    int finance = 0;
    int patient = 0;
    // Only used to number settlements JS1, JS2 and so on.
    int settlements = 0;
    QHash<QString, int> kinds;
    // The two BAX01 keys that settle() splits income over.
    QList<int> items;
};

TEST_P(RemittanceTest, TakesInEveryOpenLineOfTheSpanOnceAndAddsUpToItsKindsAndItsIncome)
{
    // 12.34 + 100 = 112.34 on two lines.
    const int first = settle(cashier, QStringLiteral("2026-03-10 09:00:00.000"), {{"01", "12.34"}, {"03", "100.00"}});
    // 40.0001 + 9.9999 = 50.00, so four-decimal amounts must add up exactly.
    const int second = settle(cashier, QStringLiteral("2026-03-10 10:00:00.000"), {{"04", "40.0001"}, {"01", "9.9999"}});
    // Inpatient prepayment of 500, taken in because range 3 covers both.
    prepay(cashier, QStringLiteral("2026-03-10 11:00:00.000"), "01", "500");
    // Paid from a prepayment: the settlement line and the prepayment used up.
    settle(cashier, QStringLiteral("2026-03-10 12:00:00.000"), {{"99", "300"}}, 2);
    // The used-up prepayment cancels the 300 settlement line, leaving the total unchanged.
    prepay(cashier, QStringLiteral("2026-03-10 12:00:00.000"), "99", "-300");
    // Next morning, outside the span, so it stays open.
    const int later = settle(cashier, QStringLiteral("2026-03-11 08:00:00.000"), {{"01", "1"}});
    const int othersLine = settle(other, QStringLiteral("2026-03-10 09:30:00.000"), {{"01", "7"}});
    // An open balance record of 50 from before the span, which the new balance must replace.
    exec(QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, FAK04, FAK06, FAK10, BCE01, BCE03) VALUES (?, '收费员甲', 2, ?, ?, ?, '财务员')"),
         {cashier, money("50"), QStringLiteral("2026-03-09 17:30:00.000"), finance});

    // 112.34 + 50 + 500 + 300 − 300 = 662.34, the only total the server accepts for this span.
    Remittance r{finance, cashier, QStringLiteral("662.3400")};
    r.balance = QStringLiteral("100");
    r.remark = QStringLiteral("日结");
    const int id = remit(r);
    ASSERT_GT(id, 0);

    EXPECT_EQ(moneyOf(QStringLiteral("SELECT FAD08 FROM FAD1 WHERE FAD01 = ?"), {id}), yuan("662.34"));
    EXPECT_EQ(moneyOf(QStringLiteral("SELECT SUM(VBL13) FROM VBL1 WHERE VBL17 = ?"), {id}), yuan("662.34"));
    // Seven lines: two, two, the prepayment, the 300 settlement line and its −300 offset.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE VBL17 = ?"), {id}).toInt(), 7);
    // Income equals only type-1 lines: 112.34 + 50 + 300 = 462.34 on both sides.
    EXPECT_EQ(moneyOf(QStringLiteral("SELECT SUM(j.VAJ13) FROM VAJ1 j JOIN VAK1 k ON k.VAK01 = j.VAK01 WHERE k.FAD01 = ?"), {id}),
              moneyOf(QStringLiteral("SELECT SUM(VBL13) FROM VBL1 WHERE VBL17 = ? AND VBL02 = 1"), {id}));
    // Three settlements are stamped: the two cash ones and the one paid from the prepayment.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VAK1 WHERE FAD01 = ?"), {id}).toInt(), 3);
    for (int untouched : {later, othersLine})
        EXPECT_TRUE(scalar(QStringLiteral("SELECT FAD01 FROM VAK1 WHERE VAK01 = ?"), {untouched}).isNull()) << untouched;
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAD01 FROM VAK1 WHERE VAK01 = ?"), {first}).toInt(), id);
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAD01 FROM VAK1 WHERE VAK01 = ?"), {second}).toInt(), id);

    QSqlQuery stored = qvdb::runBound(db(), QStringLiteral("SELECT FAD02, FAD04, ACF01, FAD09, FAD16, FAD10, BCE01A, BCE03A, FAD18, BCK01"
                                                           " FROM FAD1 WHERE FAD01 = ?"), {id});
    ASSERT_TRUE(stored.next());
    EXPECT_TRUE(stored.value(0).toString().startsWith(QStringLiteral("JK"))) << stored.value(0).toString().toStdString();
    EXPECT_EQ(stored.value(1).toInt(), cashier);
    EXPECT_EQ(stored.value(2).toInt(), 3);
    EXPECT_EQ(stored.value(3).toString(), QStringLiteral("日结"));
    // FAD16 is the time of the earliest line taken in, not the span start sent in the packet.
    EXPECT_EQ(stored.value(4).toDateTime(), QDateTime(QDate(2026, 3, 10), QTime(9, 0)));   // the first line taken in
    // FAD10 keeps the span end sent in the packet.
    EXPECT_EQ(stored.value(5).toDateTime(), QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 999)));
    EXPECT_EQ(stored.value(6).toInt(), finance);
    EXPECT_EQ(stored.value(7).toString(), QStringLiteral("财务员"));
    EXPECT_EQ(qvdb::moneyFromDb(stored.value(8), backend()), yuan("100"));
    EXPECT_EQ(stored.value(9).toInt(), department);
    // The balance kept replaces the one carried so far.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAK1 WHERE BCE01A = ? AND FAK04 = 2 AND FAD01A = 0"), {cashier}).toInt(), 1);
    // The carried balance is now the 100 just kept, not the old 50.
    EXPECT_EQ(moneyOf(QStringLiteral("SELECT FAK06 FROM FAK1 WHERE BCE01A = ? AND FAK04 = 2 AND FAD01A = 0"), {cashier}), yuan("100"));

    // The same span again finds nothing left.
    EXPECT_EQ(refusal([&] { remit({finance, cashier, QStringLiteral("0")}); }), QStringLiteral("没有要缴款的金额."));
}

TEST_P(RemittanceTest, TheRangeTakesInOnlyItsOutpatientOrInpatientLines)
{
    // An outpatient settlement of 10.
    settle(cashier, QStringLiteral("2026-03-10 09:00:00.000"), {{"01", "10"}}, 1);
    // An inpatient settlement of 20.
    settle(cashier, QStringLiteral("2026-03-10 09:10:00.000"), {{"01", "20"}}, 2);
    prepay(cashier, QStringLiteral("2026-03-10 09:20:00.000"), "01", "300");

    // Range 1 takes only the outpatient 10.
    const int outpatient = remit({finance, cashier, QStringLiteral("10")}, 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE VBL17 = ?"), {outpatient}).toInt(), 1);
    // Range 2 takes the inpatient 20 plus the range-2 prepayment of 300, giving 320 on two lines.
    const int inpatient = remit({finance, cashier, QStringLiteral("320")}, 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE VBL17 = ?"), {inpatient}).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ACF01 FROM FAD1 WHERE FAD01 = ?"), {inpatient}).toInt(), 2);
    // Each remittance gets its own FAD02 number, even for the same cashier.
    EXPECT_NE(scalar(QStringLiteral("SELECT FAD02 FROM FAD1 WHERE FAD01 = ?"), {outpatient}),
              scalar(QStringLiteral("SELECT FAD02 FROM FAD1 WHERE FAD01 = ?"), {inpatient}));
}

TEST_P(RemittanceTest, RefusalsLeaveNothingWritten)
{
    // Open total is 80 + 20 = 100, which matches the base case's total.
    settle(cashier, QStringLiteral("2026-03-10 09:00:00.000"), {{"01", "80"}, {"03", "20"}});
    // An open loan of 500 that the hand-in case tries to exceed by one cent.
    exec(QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, FAK04, FAK06, FAK10, BCE01, BCE03) VALUES (?, '收费员甲', 1, ?, ?, ?, '财务员')"),
         {cashier, money("500"), QStringLiteral("2026-03-01 07:50:00.000"), finance});
    const QString before = state();

    struct Case {
        const char* what;
        std::function<void(Remittance&)> change;
        int range;
        QString refusal;   // the start of the text
    };
    // Each case changes one field of an otherwise valid remittance, so the expected text pins down
    // which check fired. 100.0001 is just above the total, 500.01 just above the loan, and
    // 100.00001 has five decimals.
    const QList<Case> cases = {
        {"total differs from the lines", [](Remittance& r) { r.total = QStringLiteral("99.99"); }, 3,
         QStringLiteral("缴款合计[99.99]与收费员[收费员甲]未缴收款合计[100.00]不符")},
        {"balance above the total", [](Remittance& r) { r.balance = QStringLiteral("100.0001"); }, 3,
         QStringLiteral("本期余额不能大于本次缴款合计")},
        {"hand-in above the loan", [](Remittance& r) { r.loan = QStringLiteral("500.01"); }, 3,
         QStringLiteral("借款上缴[500.01]超过收费员[收费员甲]未还的借款[500.00]")},
        {"negative balance", [](Remittance& r) { r.balance = QStringLiteral("-1"); }, 3, QStringLiteral("缴款数据包第1行的[RemainMoney]")},
        {"no such cashier", [this](Remittance& r) { r.cashierId = finance + 100; }, 3, QStringLiteral("缴款人[")},
        {"no employee behind the user", [](Remittance& r) { r.operatorId = 0; }, 3,
         QStringLiteral("当前用户没有对应的职工，不能登记缴款")},
        {"end before start", [](Remittance& r) { r.from = QStringLiteral("2026-03-11 00:00:00.001"); }, 3,
         QStringLiteral("缴款开始时间[2026-03-11 00:00:00.001]晚于截止时间")},
        {"unknown range", [](Remittance&) {}, 4, QStringLiteral("缴款范围[4]无效")},
        {"amount finer than 1/10000", [](Remittance& r) { r.total = QStringLiteral("100.00001"); }, 3,
         QStringLiteral("缴款数据包第1行的[FAD08]")},
        {"date that is none", [](Remittance& r) { r.to = QStringLiteral("2026-02-30 23:59:59.999"); }, 3,
         QStringLiteral("缴款数据包第1行的[EDate]")},
        {"text for a number", [](Remittance& r) { r.total = QStringLiteral("一百"); }, 3,
         QStringLiteral("缴款数据包第1行的[FAD08]")},
    };
    // state() is compared after every case, so a check that wrote before refusing would show up
    // here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Remittance r{finance, cashier, QStringLiteral("100")};
        c.change(r);
        const QString text = refusal([&] { remit(r, c.range); });
        EXPECT_TRUE(text.startsWith(c.refusal)) << text.toStdString();
        EXPECT_EQ(state(), before);
    }

    // An unclosed row, a DTD with an entity, two rows and no row. Each must be refused without a
    // write.
    for (const QString& malformed : {QStringLiteral("<Root><FAD1><Ie CEmpId=\"1\"></FAD1></Root>"),
                                     QStringLiteral("<!DOCTYPE x [<!ENTITY a \"b\">]><Root><FAD1><Ie CEmpId=\"&a;\"/></FAD1></Root>"),
                                     QStringLiteral("<Root><FAD1><Ie CEmpId=\"1\"/><Ie CEmpId=\"1\"/></FAD1></Root>"),
                                     QStringLiteral("<Root/>")}) {
        QList<BoundParam> params = {{QStringLiteral("XMl"), malformed, ParamDirection::Input},
                                    {QStringLiteral("Id"), QVariant(), ParamDirection::Output},
                                    {QStringLiteral("ACF01"), 3, ParamDirection::Input}};
        EXPECT_FALSE(refusal([&] {
                         qvdb::CallLayer(db()).run(QStringLiteral("Exec QVRate_Contributions_Entry :XMl, :Id out , :ACF01 "), params, false);
                     }).isEmpty())
            << malformed.toStdString();
        EXPECT_EQ(state(), before);
    }
}

TEST_P(RemittanceTest, ASettlementIsTakenInWholeOrNotAtAll)
{
    // One payment of the settlement lies after the cut-off.
    const int split = settle(cashier, QStringLiteral("2026-03-10 09:00:00.000"), {{"01", "10"}});
    // A second payment of JS1 after the cutoff, so JS1 lies only partly inside the span.
    line(1, split, cashier, QStringLiteral("2026-03-11 09:00:00.000"), "03", "5");
    const QString before = state();
    const QString text = refusal([&] { remit({finance, cashier, QStringLiteral("10")}); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("结算单[JS1]的支付不全在本次缴款的时间和范围内"))) << text.toStdString();
    EXPECT_EQ(state(), before);

    // A "[冲预交款]" payment of another class than prepayment is no money taken in.
    line(1, settle(cashier, QStringLiteral("2026-03-09 09:00:00.000"), {{"01", "1"}}), cashier, QStringLiteral("2026-03-09 09:00:00.000"), "01",
         "0");
    // The only line with amount 0 is the one just added, so only it gets the prepayment-offset
    // name while keeping kind code 01.
    exec(QStringLiteral("UPDATE VBL1 SET VBL14 = '[冲预交款]' WHERE VBL13 = 0"));
    // The span ends the day before, so only JS2 and its lines are considered. The odd line is
    // found there.
    const QString odd = refusal([&] { remit({finance, cashier, QStringLiteral("1"), QStringLiteral("1900-01-01 00:00:00.001"),
                                                      QStringLiteral("2026-03-09 23:59:59.999")}); });
    EXPECT_TRUE(odd.contains(QStringLiteral("类别却不是预交款"))) << odd.toStdString();
    // The added lines carry no VBL17, so state() still matches while nothing is stamped.
    EXPECT_EQ(state(), before);
}

TEST_P(RemittanceTest, TwoWorkstationsRemittingTheSameCashierAtOnceGiveOneRemittance)
{
    // 60 + 40 + 200 = 300 on three lines.
    settle(cashier, QStringLiteral("2026-03-10 09:00:00.000"), {{"01", "60"}, {"03", "40"}});
    prepay(cashier, QStringLiteral("2026-03-10 09:30:00.000"), "01", "200");
    const Remittance r{finance, cashier, QStringLiteral("300")};

    // The first holds its transaction open while the second starts.
    db().beginWrite();
    // Runs inside the open transaction, so its stamps are not yet committed.
    const int winner = remit(db(), r);
    QString loserText;
    // The racer opens its own connection, since one connection cannot serve two threads.
    QThread* racer = QThread::create([&] {
        auto second = openConnection();
        loserText = refusal([&] { remit(*second, r); });
    });
    racer->start();
    // Gives the racer time to issue its call while the first transaction is still open.
    QThread::msleep(300);
    db().commit();
    racer->wait();
    delete racer;
    EXPECT_GT(winner, 0);
    // The loser counts an open total of 0.00, so it saw the winner's committed stamps, not the
    // lines as they were before.
    EXPECT_TRUE(loserText.startsWith(QStringLiteral("缴款合计[300.00]与收费员[收费员甲]未缴收款合计[0.00]不符"))) << loserText.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAD1")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE VBL17 = ?"), {winner}).toInt(), 3);

    // Several at once from threads: exactly one goes through.
    settle(cashier, QStringLiteral("2026-03-10 13:00:00.000"), {{"01", "25"}});
    const Remittance again{finance, cashier, QStringLiteral("25")};
    // Incremented under the mutex like refusals, and read only after every thread has been waited
    // on.
    std::atomic<int> succeeded = 0;
    std::mutex mutex;
    QStringList refusals;
    QList<QThread*> threads;
    // Four callers remit the same 25 at once.
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([&] {
            auto connection = openConnection();
            const QString text = refusal([&] { remit(*connection, again); });
            const std::lock_guard lock(mutex);
            if (text.isEmpty())
                ++succeeded;
            else
                refusals << text;
        });
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(succeeded.load(), 1);
    ASSERT_EQ(refusals.size(), 3);
    for (const QString& text : refusals)
        EXPECT_TRUE(text.contains(QStringLiteral("已由他人缴款"))) << text.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAD1")).toInt(), 2);
    // Both remittances together, 300 + 25, equal every line written, so no line was taken twice or
    // left out.
    EXPECT_EQ(moneyOf(QStringLiteral("SELECT SUM(FAD08) FROM FAD1")), moneyOf(QStringLiteral("SELECT SUM(VBL13) FROM VBL1")));
}

TEST_P(RemittanceTest, AnAuditedRemittanceIsNeverChangedOrAuditedAgain)
{
    settle(cashier, QStringLiteral("2026-03-10 09:00:00.000"), {{"01", "10"}});
    // The span ends at noon, so the first remittance takes only the 09:00 settlement and the
    // second the 13:00 one.
    const int first = remit({finance, cashier, QStringLiteral("10"), QStringLiteral("1900-01-01 00:00:00.001 "),
                             QStringLiteral("2026-03-10 12:00:00.999")});
    settle(cashier, QStringLiteral("2026-03-10 13:00:00.000"), {{"01", "20"}});
    const int second = remit({finance, cashier, QStringLiteral("20")});

    // The ticked one is audited with its summary; the other keeps its new summary only.
    EXPECT_EQ(audit(QStringLiteral("<Ie FAD01=\"%1\" selected=\"1\" FAD09=\"已核\"/><Ie FAD01=\"%2\" selected=\"0\" FAD09=\"待核\"/>")
                        .arg(first)
                        .arg(second),
                    finance),
              1);
    QSqlQuery audited = qvdb::runBound(db(), QStringLiteral("SELECT BCE01B, BCE03B, FAD15, FAD09 FROM FAD1 WHERE FAD01 = ?"), {first});
    ASSERT_TRUE(audited.next());
    EXPECT_EQ(audited.value(0).toInt(), finance);
    EXPECT_EQ(audited.value(1).toString(), QStringLiteral("财务员"));
    // The audit time is set.
    EXPECT_FALSE(audited.value(2).isNull());
    EXPECT_EQ(audited.value(3).toString(), QStringLiteral("已核"));
    // The unticked row gets the new summary but no auditor.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT BCE01B FROM FAD1 WHERE FAD01 = ?"), {second}).isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAD09 FROM FAD1 WHERE FAD01 = ?"), {second}).toString(), QStringLiteral("待核"));

    // Auditing it again refuses the whole batch, the other one included.
    const QString again = refusal([&] {
        audit(QStringLiteral("<Ie FAD01=\"%1\" selected=\"1\"/><Ie FAD01=\"%2\" selected=\"1\"/>").arg(second).arg(first), finance);
    });
    EXPECT_TRUE(again.startsWith(QStringLiteral("缴款单[")) && again.contains(QStringLiteral("已由财务员审核，不能再次审核")))
        << again.toStdString();
    EXPECT_TRUE(scalar(QStringLiteral("SELECT BCE01B FROM FAD1 WHERE FAD01 = ?"), {second}).isNull());
    // Its summary cannot change through the audit, nor any of it directly.
    EXPECT_TRUE(refusal([&] { audit(QStringLiteral("<Ie FAD01=\"%1\" selected=\"1\"/><Ie FAD01=\"%2\" selected=\"0\" FAD09=\"改\"/>")
                                        .arg(second)
                                        .arg(first),
                                    finance); })
                    .contains(QStringLiteral("已经审核，摘要不能修改")));
    // Direct updates and deletes of an audited row are refused by the database itself, not only by
    // the procedure.
    EXPECT_FALSE(refusal([&] { exec(QStringLiteral("UPDATE FAD1 SET FAD08 = FAD08 + 1 WHERE FAD01 = ?"), {first}); }).isEmpty());
    EXPECT_FALSE(refusal([&] { exec(QStringLiteral("DELETE FROM FAD1 WHERE FAD01 = ?"), {first}); }).isEmpty());
    // Its lines stay with it.
    EXPECT_FALSE(refusal([&] { exec(QStringLiteral("UPDATE VBL1 SET VBL17 = NULL WHERE VBL17 = ?"), {first}); }).isEmpty());
    // Moving the audited remittance's settlements to another remittance is refused too.
    EXPECT_FALSE(refusal([&] { exec(QStringLiteral("UPDATE VAK1 SET FAD01 = ? WHERE FAD01 = ?"), {second, first}); }).isEmpty());

    // Nothing ticked, or no employee behind the auditor: refused.
    EXPECT_EQ(refusal([&] { audit(QStringLiteral("<Ie FAD01=\"%1\" selected=\"0\"/>").arg(second), finance); }),
              QStringLiteral("没有需要审核的缴款数据..."));
    EXPECT_EQ(refusal([&] { audit(QStringLiteral("<Ie FAD01=\"%1\" selected=\"1\"/>").arg(second), 0); }),
              QStringLiteral("当前用户没有对应的职工，不能登记审核"));
    // A tick value other than 0 or 1 is refused.
    EXPECT_FALSE(refusal([&] { audit(QStringLiteral("<Ie FAD01=\"%1\" selected=\"2\"/>").arg(second), finance); }).isEmpty());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT BCE01B FROM FAD1 WHERE FAD01 = ?"), {second}).isNull());
}

TEST_P(RemittanceTest, ALoanHandInSettlesTheOldestLoansAndNeverExceedsWhatIsOnLoan)
{
    // BCE03O is sent as "x", but the stored name below comes from the staff list.
    const int older = lend(QStringLiteral("BCE01A=\"%1\" BCE03O=\"x\" FAK06=\"300\" FAK19=\"备用金\" FAK04=\"1\" FAK07=\"0\" FAK15=\"0\" FAD01A=\"0\"")
                               .arg(cashier),
                           finance);
    ASSERT_GT(older, 0);
    // Only the borrower, amount and kind. The server fills in the rest.
    const int newer = lend(QStringLiteral("BCE01A=\"%1\" FAK06=\"200\" FAK04=\"1\"").arg(cashier), finance);
    QSqlQuery loan = qvdb::runBound(db(), QStringLiteral("SELECT BCE03O, BCK01A, FAK04, FAD01A, BCE01, FAK19 FROM FAK1 WHERE FAK01 = ?"), {older});
    ASSERT_TRUE(loan.next());
    EXPECT_EQ(loan.value(0).toString(), QStringLiteral("收费员甲"));   // the borrower's name from the staff list
    EXPECT_EQ(loan.value(1).toInt(), department);
    EXPECT_EQ(loan.value(2).toInt(), 1);
    EXPECT_EQ(loan.value(3).toInt(), 0);
    EXPECT_EQ(loan.value(4).toInt(), finance);
    EXPECT_EQ(loan.value(5).toString(), QStringLiteral("备用金"));

    settle(cashier, QStringLiteral("2026-03-10 09:00:00.000"), {{"01", "1000"}});
    Remittance r{finance, cashier, QStringLiteral("1000")};
    // 400 covers the older 300 in full and takes 100 of the newer 200.
    r.loan = QStringLiteral("400");
    const int id = remit(r);
    EXPECT_EQ(moneyOf(QStringLiteral("SELECT FAD17 FROM FAD1 WHERE FAD01 = ?"), {id}), yuan("400"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAD01A FROM FAK1 WHERE FAK01 = ?"), {older}).toInt(), id);
    // Both loans are stamped, including the one only partly repaid.
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAD01A FROM FAK1 WHERE FAK01 = ?"), {newer}).toInt(), id);
    // What is left of the newer loan is on loan still.
    EXPECT_EQ(moneyOf(QStringLiteral("SELECT SUM(FAK06) FROM FAK1 WHERE BCE01A = ? AND FAK04 = 1 AND FAD01A = 0"), {cashier}), yuan("100"));
    // Once stamped, a loan can no longer be edited.
    EXPECT_EQ(refusal([&] { lend(QStringLiteral("FAK01=\"%1\" BCE01A=\"%2\" FAK06=\"1\" FAK04=\"1\"").arg(newer).arg(cashier), finance); }),
              QStringLiteral("借款[%1]已经上缴，不能修改").arg(newer));

    // The dialog checks nothing; the server refuses what no loan can be.
    const QString before = state();
    // Each row omits or breaks one field. A non-positive amount is refused whether or not FAK04 is
    // given, and the borrower key 9999 does not exist.
    for (const auto& [row, text] : QList<std::pair<QString, QString>>{
             {QStringLiteral("FAK06=\"100\" FAK04=\"1\""), QStringLiteral("借款人不能为空.")},
             {QStringLiteral("BCE01A=\"%1\" FAK04=\"1\"").arg(cashier), QStringLiteral("借款金额不能为空.")},
             {QStringLiteral("BCE01A=\"%1\" FAK06=\"0\" FAK04=\"1\"").arg(cashier), QStringLiteral("借款金额必须大于0.")},
             {QStringLiteral("BCE01A=\"%1\" FAK06=\"-5\"").arg(cashier), QStringLiteral("借款金额必须大于0.")},
             {QStringLiteral("BCE01A=\"%1\" FAK06=\"5\" FAK04=\"2\"").arg(cashier), QStringLiteral("借款数据包第1行(RecordID=1)的[FAK04]")},
             {QStringLiteral("BCE01A=\"9999\" FAK06=\"5\""), QStringLiteral("借款人[9999]不存在")}}) {
        const QString refused = refusal([&] { lend(row, finance); });
        EXPECT_TRUE(refused.startsWith(text)) << refused.toStdString();
        EXPECT_EQ(state(), before);
    }
}

// Runs every test once per configured backend.
QVDB_INSTANTIATE_BACKENDS(RemittanceTest);

} // namespace
