// Collections against receivables through the statements the receivables
// windows send, on both backends: saving spreads exactly, refusals change
// nothing, cancelling gives back what was taken, auditing once, and two
// collections saved at once never settle a line beyond what it owes.
#include "BillCalls.h"
#include "FinanceFixture.h"
#include "QvDbTestSupport.h"
#include "ScriptText.h"
#include "calllayer/QvCallLayer.h"
#include "schema/QvMoney.h"
#include "schema/QvSchema.h"
#include "schema/QvScripts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gmock/gmock.h>

#include <functional>

#include <mutex>
#include <thread>

namespace {

using qvdb::BoundParam;
using qvdb::ParamDirection;
using testing::HasSubstr;

// Dereferences the parse result, so only text that parses as an amount may be passed.
Currency money(const char* text)
{
    return *Currency::parse(text);
}

// Four decimals, the precision the snapshot and the server's messages use.
QString shown(Currency amount)
{
    return QString::fromStdString(amount.toString(4));
}

struct LineEntry {
    int id = 0;
    bool selected = true;
    // The amount put on this line, as text. It may carry any number of decimals, so refusals for
    // precision can be triggered.
    QString paid;   // VDF05 as the editor writes it
};

struct PaymentEntry {
    QString amount;
    QString kind;
    QString kindClass;
};

struct CollectionEntry {
    QString paid = QStringLiteral("0");
    QString payer = QStringLiteral("付款人");
    QString unit;
    // Inserted into the header element exactly as written. This lets a case add BAQ01 for another
    // debtor.
    QString extraHeader;   // further header attributes, written as they are
    QList<LineEntry> lines;
    QList<PaymentEntry> payments;
    int collector = 0;
    // UserId goes to OperInfo UserId. collector goes to EmpId, which the server resolves to the
    // collector's name.
    int userId = 1;
};

// The collection editor's document: header, every line, the payment kinds.
QString collectionPacket(const CollectionEntry& entry)
{
    // Lines are numbered from 1 in list order. Every line is marked as a patient debt, with VDF04
    // 0 and selected as 1 or 0.
    QString lines;
    int record = 0;
    for (const LineEntry& line : entry.lines)
        lines += QStringLiteral("<Ie RecordID=\"%1\" VBL01=\"%2\" selected=\"%3\" Type=\"病人欠费\" VDF04=\"0\" VDF05=\"%4\"/>")
                     .arg(++record)
                     .arg(line.id)
                     .arg(line.selected ? 1 : 0)
                     .arg(line.paid);
    QString payments;
    for (const PaymentEntry& payment : entry.payments)
        payments += QStringLiteral("<Ie VBL13=\"%1\" VBL14=\"%2\" VBL15=\"%3\"/>").arg(payment.amount, payment.kind, payment.kindClass);
    // The header always has VCI01 -1, with the unit name in BAQ03, the paid amount in VCI05 and
    // the payer in VCI06. Header and payment values are inserted without escaping.
    return QStringLiteral("<Root><VCI><Ie RecordID=\"1\" VCI01=\"-1\" BAQ03=\"%1\" VCI04=\"0\" VCI05=\"%2\" VCI06=\"%3\""
                          " BCE03A=\"收款员\" VCI07=\"备注\" %4/></VCI><VBL>%5</VBL><PayMents>%6</PayMents>"
                          "<OperInfo UserId=\"%7\" UserCode=\"cw\" UserName=\"财务\" EmpId=\"%8\" EmpName=\"财务\" HostId=\"1\"/></Root>")
        .arg(entry.unit, entry.paid, entry.payer, entry.extraHeader, lines, payments)
        .arg(entry.userId)
        .arg(entry.collector);
}

int saveCollection(qvdb::Connection& connection, const QString& xml, const QString& attributes = {}, int id = 0)
{
    // VCI01 is passed in and out. 0 asks for a new collection, and the procedure writes the saved
    // id back into the parameter.
    QList<BoundParam> params = {{QStringLiteral("XML"), xml, ParamDirection::Input},
                                {QStringLiteral("VCI01"), id, ParamDirection::InputOutput},
                                {QStringLiteral("ATTRS"), attributes, ParamDirection::Input}};
    qvdb::CallLayer(connection).run(QStringLiteral("Exec QVRate_VCI1_Update :XML , :VCI01 out , :ATTRS"), params, false);
    // Reads the id the call layer wrote back into the parameter list after the run.
    return params[1].value.toInt();
}

void cancelCollection(qvdb::Connection& connection, int id, int employee)
{
    // The canceller's number and name are passed as fixed text. Only the employee id varies
    // between calls.
    QList<BoundParam> params = {{QStringLiteral("VCI01"), id}, {QStringLiteral("EmpId"), employee},
                                {QStringLiteral("EmpNo"), QStringLiteral("0702")}, {QStringLiteral("EmpName"), QStringLiteral("钱审")}};
    qvdb::CallLayer(connection).run(QStringLiteral("Exec QVFiacct_VCI1_Delete :VCI01 , :EmpId , :EmpNo , :EmpName "), params, false);
}

// Ticks the given collections and runs the audit. It returns the procedure's result, which the
// tests compare with the number ticked, or -1 if no row comes back.
int auditCollections(qvdb::Connection& connection, const QList<QPair<int, bool>>& rows, int employee)
{
    QString items;
    int record = 0;
    for (const auto& [id, selected] : rows)
        items += QStringLiteral("<Ie RecordID=\"%1\" selected=\"%2\" VCI01=\"%3\" VCI08=\"未审核\"/>").arg(++record).arg(selected ? 1 : 0).arg(id);
    QList<BoundParam> params = {{QStringLiteral("XML"),
                                 QStringLiteral("<Root><VCI>%1</VCI><OperInfo UserId=\"1\" EmpId=\"%2\" EmpName=\"审核\"/></Root>")
                                     .arg(items)
                                     .arg(employee)}};
    qvdb::ResultSet result = qvdb::CallLayer(connection).run(
        QStringLiteral("Declare @Result int \nExec QVRate_VCI1_Check :XML , @Result out \nselect @Result Result "), params);
    return result.next() ? result.value(QStringLiteral("Result")).toInt() : -1;
}

// Fixture for the collection tests. It provides a collector, an auditor, payment classes and
// kinds, two debtor units, and extension field definitions for the collection header.
class CollectionTest : public qvdbtest::FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        if (IsSkipped())
            return;
        const int dept = rows().department(QStringLiteral("07"), QStringLiteral("财务科"));
        collector = rows().employee(QStringLiteral("0701"), QStringLiteral("孙收"), dept, QStringLiteral("07"));
        auditor = rows().employee(QStringLiteral("0702"), QStringLiteral("钱审"), dept, QStringLiteral("07"));
        // Payment classes 01, 02 and 98, and one kind of each. A payment names its kind and its
        // class, and they must match.
        exec(QStringLiteral("INSERT INTO ACF1 (ACF01, ACF02) VALUES (1, '门诊'), (2, '住院')"));
        exec(QStringLiteral("INSERT INTO AAO1 (AAO01, AAO02) VALUES ('01', '现金'), ('02', '银行卡'), ('98', '优惠')"));
        exec(QStringLiteral("INSERT INTO BBP1 (BBP02, AAO01) VALUES ('现金', '01'), ('银行卡', '02'), ('优惠', '98')"));
        exec(QStringLiteral("INSERT INTO BAQ1 (BAQ02, BAQ03) VALUES ('U01', '东方机械厂'), ('U02', '西城小学')"));
        // The first unit is the default debtor. The other lets cases test lines and headers that
        // belong to a different debtor.
        unit = scalar(QStringLiteral("SELECT BAQ01 FROM BAQ1 WHERE BAQ02 = 'U01'")).toInt();
        otherUnit = scalar(QStringLiteral("SELECT BAQ01 FROM BAQ1 WHERE BAQ02 = 'U02'")).toInt();
        // The refusal cases rely on these definitions. InvoiceNo is limited to 200 characters and
        // Note to 2000. PaidOn must be a date. PayWay takes a listed value, Bank takes a listed
        // key, and Checks takes ';'-separated keys. Agent accepts an Agent_ID companion key; Note
        // does not.
        exec(QStringLiteral("INSERT INTO BPO1 (TableCode, GroupName, FieldOrder, FieldName, FieldCaption, FieldShow, BPO02) VALUES"
                            " ('VCI1', '基本信息', 1, 'InvoiceNo', '发票号', 0, ''),"
                            " ('VCI1', '基本信息', 2, 'Note', '说明', 1, ''),"
                            " ('VCI1', '基本信息', 3, 'PaidOn', '到账日期', 2, ''),"
                            " ('VCI1', '基本信息', 4, 'PayWay', '付款途径', 3,"
                            "  '{\"DataList\":[{\"key\":\"1\",\"value\":\"柜台\"},{\"key\":\"2\",\"value\":\"转账\"}]}'),"
                            " ('VCI1', '基本信息', 5, 'Bank', '银行', 4,"
                            "  '{\"DataList\":[{\"key\":\"B1\",\"value\":\"工商银行\"},{\"key\":\"B2\",\"value\":\"农业银行\"}]}'),"
                            " ('VCI1', '基本信息', 6, 'Agent', '经办人', 5, ''),"
                            " ('VCI1', '其他', 1, 'Checks', '核对项', 7,"
                            "  '{\"DataList\":[{\"key\":\"A\",\"value\":\"A\"},{\"key\":\"B\",\"value\":\"B\"},{\"key\":\"C\",\"value\":\"C\"}]}')"));
    }

    // Inserts one receivable owing due for the given unit, or the default unit when 0 is passed.
    // It returns the highest VDF01, taken to be the line just inserted.
    int line(const char* due, int debtorUnit = 0)
    {
        exec(QStringLiteral("INSERT INTO VDF1 (BAQ01, VDF03, VDF04, VDF07, BCE01) VALUES (?, '单位记账', ?, '2026-12-01 10:00:00.000', ?)"),
             {debtorUnit > 0 ? debtorUnit : unit, qvdb::moneyToDb(money(due), backend()), collector});
        return scalar(QStringLiteral("SELECT MAX(VDF01) FROM VDF1")).toInt();
    }

    Currency amount(const QString& sql, const QVariantList& values = {})
    {
        return qvdb::moneyFromDb(scalar(sql, values), backend());
    }
    // The amount paid so far on a receivable.
    Currency paidOn(int lineId) { return amount(QStringLiteral("SELECT VDF05 FROM VDF1 WHERE VDF01 = ?"), {lineId}); }
    // 1 once a receivable is fully paid, 0 before that.
    int settled(int lineId) { return scalar(QStringLiteral("SELECT VDF06 FROM VDF1 WHERE VDF01 = ?"), {lineId}).toInt(); }
    int count(const char* table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(); }

    // What a refused call must leave as it was.
    QString snapshot()
    {
        // Collections, line rows and payment rows counted, plus total paid across all receivables
        // and the sum of the status column. Any write by a refused call shows up as a difference.
        return QStringLiteral("%1/%2/%3/%4/%5")
            .arg(count("VCI1"))
            .arg(count("VCK1"))
            .arg(count("VBL1"))
            .arg(shown(amount(QStringLiteral("SELECT COALESCE(SUM(VDF05), 0) FROM VDF1"))))
            .arg(scalar(QStringLiteral("SELECT COALESCE(SUM(VCI08), 0) FROM VCI1")).toInt());
    }

    // Pays in cash by default: one payment of the whole amount when no payment kinds are given.
    CollectionEntry entry(const QString& paid, QList<LineEntry> lines, QList<PaymentEntry> payments = {})
    {
        CollectionEntry e;
        e.paid = paid;
        e.unit = QStringLiteral("东方机械厂");
        e.lines = std::move(lines);
        e.payments = payments.isEmpty() ? QList<PaymentEntry>{{paid, QStringLiteral("现金"), QStringLiteral("01")}} : payments;
        e.collector = collector;
        return e;
    }

    int collector = 0;
    int auditor = 0;
    int unit = 0;
    int otherUnit = 0;
};

// Three selected lines owe 60, 60 and 50.0001 and get 60, 60 and 10.0001, for 130.0001 in total.
// That equals the cash 100 plus the card 30.0001. The discount of 5 is recorded as a kind but does
// not count toward the amount paid.
TEST_P(CollectionTest, SaveSettlesTheSelectedLinesAndRecordsThePaymentKinds)
{
    const int a = line("60");
    const int b = line("60");
    const int c = line("50.0001");
    const int unselected = line("80");
    CollectionEntry e = entry(QStringLiteral("130.0001"),
                              {{a, true, QStringLiteral("60")}, {b, true, QStringLiteral("60.0000")},
                               {c, true, QStringLiteral("10.0001")}, {unselected, false, QStringLiteral("80")}},
                              {{QStringLiteral("100"), QStringLiteral("现金"), QStringLiteral("01")},
                               {QStringLiteral("30.0001"), QStringLiteral("银行卡"), QStringLiteral("02")},
                               {QStringLiteral("5"), QStringLiteral("优惠"), QStringLiteral("98")}});
    // Agent_ID is a companion key of the Agent field and is stored alongside its value.
    const QString attributes = QStringLiteral(R"({"InvoiceNo":"FP001","PayWay":"转账","Agent":"张三","Agent_ID":"12","Checks":"A;C"})");
    const int id = saveCollection(db(), collectionPacket(e), attributes);
    ASSERT_GT(id, 0);

    EXPECT_EQ(paidOn(a), money("60"));
    EXPECT_EQ(paidOn(b), money("60"));
    EXPECT_EQ(paidOn(c), money("10.0001"));
    // The unselected line takes nothing, even though its packet row carries 80.
    EXPECT_EQ(paidOn(unselected), Currency());
    // The first line is fully paid and marked settled. The third still owes 40, so it stays open.
    EXPECT_EQ(settled(a), 1);
    EXPECT_EQ(settled(c), 0);
    // VCI04 is the total owed on the selected lines: 60 + 60 + 50.0001 = 170.0001. The unselected
    // 80 is not included.
    EXPECT_EQ(amount(QStringLiteral("SELECT VCI04 FROM VCI1 WHERE VCI01 = ?"), {id}), money("170.0001"));
    EXPECT_EQ(amount(QStringLiteral("SELECT VCI05 FROM VCI1 WHERE VCI01 = ?"), {id}), money("130.0001"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT BAQ01 FROM VCI1 WHERE VCI01 = ?"), {id}).toInt(), unit);
    // The stored name is taken from the collector's employee row, not from the BCE03A attribute in
    // the packet.
    EXPECT_EQ(scalar(QStringLiteral("SELECT BCE03A FROM VCI1 WHERE VCI01 = ?"), {id}).toString(), QStringLiteral("孙收"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT VCI08 FROM VCI1 WHERE VCI01 = ?"), {id}).toInt(), 0);
    // New collections are numbered with an SK prefix.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT VCI02 FROM VCI1 WHERE VCI01 = ?"), {id}).toString().startsWith(QStringLiteral("SK")));
    const QJsonObject stored =
        QJsonDocument::fromJson(scalar(QStringLiteral("SELECT ATTRS FROM VCI1 WHERE VCI01 = ?"), {id}).toString().toUtf8()).object();
    EXPECT_EQ(stored.value(QStringLiteral("PayWay")).toString(), QStringLiteral("转账"));
    EXPECT_EQ(stored.value(QStringLiteral("Agent_ID")).toString(), QStringLiteral("12"));

    // The receivables window's lists of the collection.
    qvdb::CallLayer layer(db());
    QList<BoundParam> none;
    // Script 16747 lists the lines this collection paid. Only the three selected lines appear, and
    // their amounts add up to the amount paid.
    qvdb::ResultSet settledLines = layer.run(qvdbtest::fillPlaceholders(qvdb::scriptText(16747, backend()), {id}), none);
    Currency linesTotal;
    int lineCount = 0;
    while (settledLines.next()) {
        linesTotal += *Currency::parse(settledLines.value(QStringLiteral("VDF05")).toString().toStdString());
        ++lineCount;
    }
    EXPECT_EQ(lineCount, 3);
    EXPECT_EQ(linesTotal, money("130.0001"));
    // Script 18856 lists the payment kinds in the order they were sent, discount included.
    qvdb::ResultSet kinds = layer.run(qvdbtest::fillPlaceholders(qvdb::scriptText(18856, backend()), {id}), none);
    QStringList kindNames;
    while (kinds.next())
        kindNames << kinds.value(QStringLiteral("VBL14")).toString();
    EXPECT_EQ(kindNames, (QStringList{QStringLiteral("现金"), QStringLiteral("银行卡"), QStringLiteral("优惠")}));
}

struct RefusalCase {
    const char* name;
    // A case may edit the entry, the extension JSON, or the id passed as VCI01.
    std::function<void(CollectionEntry&, QString&, int&)> change;
    const char* message;
};

// Each case starts from a valid save of 100 over lines owing 60 and 60, paying 60 and 40. It
// breaks one rule and expects the message substring. The snapshot must not move.
TEST_P(CollectionTest, RefusedCollectionsNameTheReasonAndChangeNothing)
{
    const int a = line("60");
    const int b = line("60");
    const int foreign = line("30", otherUnit);
    const QString before = snapshot();
    // Each message is matched as a substring, so a case fixes only the part of the refusal that
    // names its reason.
    const QList<RefusalCase> cases = {
        {"lines add up to less than paid", [&](CollectionEntry& e, QString&, int&) { e.lines[1].paid = QStringLiteral("39.9999"); },
         "分配到应收款明细的金额合计99.9999与付款金额100.0000不符"},
        {"payment kinds add up to more than paid",
         [&](CollectionEntry& e, QString&, int&) { e.payments[0].amount = QStringLiteral("100.0001"); },
         "各支付方式的金额合计100.0001与付款金额100.0000不符"},
        {"a discount does not pay",
         [&](CollectionEntry& e, QString&, int&) {
             // Cash 90 plus discount 10. Only the 90 counts, so it falls short of the 100 paid.
             e.payments = {{QStringLiteral("90"), QStringLiteral("现金"), QStringLiteral("01")},
                           {QStringLiteral("10"), QStringLiteral("优惠"), QStringLiteral("98")}};
         },
         "各支付方式的金额合计90.0000与付款金额100.0000不符"},
        {"a line paid beyond what it owes",
         [&](CollectionEntry& e, QString&, int&) {
             // The lines still add up to 100, but the first line gets 60.0001 against 60 owed.
             e.lines[0].paid = QStringLiteral("60.0001");
             e.lines[1].paid = QStringLiteral("39.9999");
         },
         "尚欠60.0000，本次付款60.0001超出了欠款"},
        {"a line of another debtor",
         [&](CollectionEntry& e, QString&, int&) {
             // The amounts still add up to 100, so only the debtor check can refuse.
             e.lines[1].id = foreign;
             e.lines[1].paid = QStringLiteral("30");
             e.lines[0].paid = QStringLiteral("70");
         },
         "不属于同一欠款人"},
        {"a line that does not exist", [&](CollectionEntry& e, QString&, int&) { e.lines[1].id = 99999; }, "应收款[99999]不存在"},
        {"the same line twice", [&](CollectionEntry& e, QString&, int&) { e.lines[1].id = a; }, "重复"},
        {"nothing selected",
         [&](CollectionEntry& e, QString&, int&) { e.lines[0].selected = e.lines[1].selected = false; }, "请选择应收款记录。"},
        {"nothing paid", [&](CollectionEntry& e, QString&, int&) { e.paid = QStringLiteral("0"); }, "付款金额必须大于0."},
        {"an amount with five decimals", [&](CollectionEntry& e, QString&, int&) { e.paid = QStringLiteral("100.00001"); }, "VCI05"},
        {"an amount beyond any hospital's", [&](CollectionEntry& e, QString&, int&) { e.paid = QStringLiteral("1000000000.0001"); },
         "超出范围"},
        {"no payer and no unit",
         [&](CollectionEntry& e, QString&, int&) {
             // Both payer and unit are cleared; the refusal is about the payer.
             e.payer.clear();
             e.unit.clear();
         },
         "付款人不能为空."},
        {"an unknown payment kind", [&](CollectionEntry& e, QString&, int&) { e.payments[0].kind = QStringLiteral("支票"); },
         "支付方式[支票]不存在"},
        {"a kind of another class", [&](CollectionEntry& e, QString&, int&) { e.payments[0].kindClass = QStringLiteral("98"); },
         "类别应为[01]"},
        {"an unknown collector", [&](CollectionEntry& e, QString&, int&) { e.collector = 99999; }, "收款人[99999]不存在"},
        {"a header of another debtor",
         [&](CollectionEntry& e, QString&, int&) { e.extraHeader = QStringLiteral("BAQ01=\"%1\"").arg(otherUnit); },
         "不属于本次收款的欠款人"},
        {"an id of a saved collection", [&](CollectionEntry&, QString&, int& id) { id = 5; }, "不能修改"},
        {"an undefined extension field",
         [&](CollectionEntry&, QString& attributes, int&) { attributes = QStringLiteral(R"({"Colour":"红"})"); }, "扩展字段[Colour]未定义"},
        {"a key of a field that is no search",
         [&](CollectionEntry&, QString& attributes, int&) { attributes = QStringLiteral(R"({"Note_ID":"1"})"); }, "扩展字段[Note_ID]未定义"},
        {"an extension value that is no text",
         [&](CollectionEntry&, QString& attributes, int&) { attributes = QStringLiteral(R"({"InvoiceNo":12})"); }, "的值应为文本"},
        {"an over-long extension text",
         [&](CollectionEntry&, QString& attributes, int&) {
             // 201 characters, one over the InvoiceNo limit. The message names the field by its
             // caption.
             attributes = QStringLiteral(R"({"InvoiceNo":"%1"})").arg(QString(201, u'x'));
         },
         "扩展字段[发票号]的内容超过200个字符"},
        {"an over-long memo",
         [&](CollectionEntry&, QString& attributes, int&) { attributes = QStringLiteral(R"({"Note":"%1"})").arg(QString(2001, u'x')); },
         "扩展字段[说明]的内容超过2000个字符"},
        {"no date in a date field",
         [&](CollectionEntry&, QString& attributes, int&) { attributes = QStringLiteral(R"({"PaidOn":"明天"})"); }, "不是日期"},
        {"no choice of the list", [&](CollectionEntry&, QString& attributes, int&) { attributes = QStringLiteral(R"({"PayWay":"现金"})"); },
         "不是可选项"},
        {"an image combo value is its key",
         [&](CollectionEntry&, QString& attributes, int&) { attributes = QStringLiteral(R"({"Bank":"工商银行"})"); }, "不是可选项"},
        {"a ticked box that is none", [&](CollectionEntry&, QString& attributes, int&) { attributes = QStringLiteral(R"({"Checks":"A;D"})"); },
         "[D]不是可选项"},
        {"extension values that are no JSON object",
         [&](CollectionEntry&, QString& attributes, int&) { attributes = QStringLiteral(R"(["InvoiceNo"])"); }, "不是JSON对象"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built fresh for each case, so no edit carries over to the next case.
        CollectionEntry e = entry(QStringLiteral("100"), {{a, true, QStringLiteral("60")}, {b, true, QStringLiteral("40")}});
        QString attributes;
        int id = 0;
        c.change(e, attributes, id);
        // refusalOf runs the save and returns the refusal message it raises.
        const QString refusal = qvdbtest::refusalOf([&] { saveCollection(db(), collectionPacket(e), attributes, id); });
        EXPECT_THAT(refusal.toStdString(), HasSubstr(c.message));
        EXPECT_EQ(snapshot(), before);
    }

    // Malformed documents.
    for (const QString& xml : {QString(), QStringLiteral("<Root><VCI><Ie"), QStringLiteral("<!DOCTYPE x><Root/>"),
                               QStringLiteral("<Root><VBL/></Root>")}) {
        SCOPED_TRACE(xml.toStdString());
        // An empty string, a truncated document, a DOCTYPE, and a document with no header: each
        // must be refused without writing anything.
        EXPECT_FALSE(qvdbtest::refusalOf([&] { saveCollection(db(), xml); }).isEmpty());
        EXPECT_EQ(snapshot(), before);
    }
}

// Paying 150 over two lines owing 60 each is refused until the system parameter row is inserted.
// After that, the extra is kept on the collection's line row, while the receivable itself is
// credited only up to what it owes.
TEST_P(CollectionTest, OverpaymentIsKeptOnlyWhereAllowedAndNeverSettlesMoreThanOwed)
{
    const int a = line("60");
    const int b = line("60");
    // The editor's spread of 150 over 60 and 60 with overpay allowed: 60 and 90.
    const CollectionEntry e = entry(QStringLiteral("150"), {{a, true, QStringLiteral("60")}, {b, true, QStringLiteral("90")}});
    // Without the parameter row, the 90 on a line owing 60 is refused.
    EXPECT_THAT(qvdbtest::refusalOf([&] { saveCollection(db(), collectionPacket(e)); }).toStdString(), HasSubstr("超出了欠款"));

    // Once this parameter row exists, the same packet is accepted.
    exec(QStringLiteral("INSERT INTO SysParameter (ProductID, ProgramID, ParamNo, Kind, PName, PValue, PDescrip)"
                        " VALUES (100, 103021, 2, 1, '还款金额允许大于应收金额', '1', '还款金额允许大于应收金额')"));
    const int id = saveCollection(db(), collectionPacket(e));
    // Each receivable is credited at most its 60, not the 90 sent for the second one.
    EXPECT_EQ(paidOn(a), money("60"));
    EXPECT_EQ(paidOn(b), money("60"));
    EXPECT_EQ(settled(b), 1);
    // On the collection's line row, VCK05 keeps the 90 that was paid and VCK06 the 60 that was
    // applied to the debt.
    EXPECT_EQ(amount(QStringLiteral("SELECT VCK05 FROM VCK1 WHERE VCI01 = ? AND VDF01 = ?"), {id, b}), money("90"));
    EXPECT_EQ(amount(QStringLiteral("SELECT VCK06 FROM VCK1 WHERE VCI01 = ? AND VDF01 = ?"), {id, b}), money("60"));

    // A settled line takes nothing more, overpay or not.
    const CollectionEntry again = entry(QStringLiteral("10"), {{b, true, QStringLiteral("10")}});
    // A settled receivable refuses any further payment, with or without the parameter.
    EXPECT_THAT(qvdbtest::refusalOf([&] { saveCollection(db(), collectionPacket(again)); }).toStdString(), HasSubstr("已还清"));

    // Cancelling returns both receivables to nothing paid and reopens the second.
    cancelCollection(db(), id, auditor);
    EXPECT_EQ(paidOn(a), Currency());
    EXPECT_EQ(paidOn(b), Currency());
    EXPECT_EQ(settled(b), 0);
}

// Two partial collections on one line. Cancelling one removes exactly its amount and its payment
// rows. Repeated cancels, unknown records, unknown cancellers, handed-in money and audited records
// are all refused with no change.
TEST_P(CollectionTest, CancellingGivesBackExactlyWhatWasTakenAndOnlyBeforeAudit)
{
    const int a = line("100");
    // 33.3333 + 33.3334 = 66.6667, so a cancel that returned the wrong amount would show in the
    // fourth decimal.
    const int first = saveCollection(db(), collectionPacket(entry(QStringLiteral("33.3333"), {{a, true, QStringLiteral("33.3333")}})));
    const int second = saveCollection(db(), collectionPacket(entry(QStringLiteral("33.3334"), {{a, true, QStringLiteral("33.3334")}})));
    EXPECT_EQ(paidOn(a), money("66.6667"));
    EXPECT_NE(scalar(QStringLiteral("SELECT VCI02 FROM VCI1 WHERE VCI01 = ?"), {first}),
              scalar(QStringLiteral("SELECT VCI02 FROM VCI1 WHERE VCI01 = ?"), {second}));

    // Cancelling the first returns its 33.3333, leaving the second's 33.3334.
    cancelCollection(db(), first, auditor);
    EXPECT_EQ(paidOn(a), money("33.3334"));
    // A cancel does not delete the collection. It sets the status to 2 and records the canceller's
    // name.
    EXPECT_EQ(scalar(QStringLiteral("SELECT VCI08 FROM VCI1 WHERE VCI01 = ?"), {first}).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT BCE03C FROM VCI1 WHERE VCI01 = ?"), {first}).toString(), QStringLiteral("钱审"));
    // The cancelled collection's payment rows are removed, while the other collection keeps its
    // own.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE VCI01 = ?"), {first}).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE VCI01 = ?"), {second}).toInt(), 1);

    const QString afterCancel = snapshot();
    // Each of these refusals must leave the snapshot as it was after the cancel.
    EXPECT_THAT(qvdbtest::refusalOf([&] { cancelCollection(db(), first, auditor); }).toStdString(), HasSubstr("已取消"));
    EXPECT_THAT(qvdbtest::refusalOf([&] { cancelCollection(db(), 99999, auditor); }).toStdString(), HasSubstr("收款记录[99999]不存在"));
    EXPECT_THAT(qvdbtest::refusalOf([&] { cancelCollection(db(), second, 99999); }).toStdString(), HasSubstr("取消人[99999]不存在"));
    EXPECT_EQ(snapshot(), afterCancel);

    // A collection whose money was already handed in stays (a remittance
    // is never undone, so this one is of a line of its own).
    const int b = line("100");
    // This collection uses a line of its own, so the amounts on the first line stay as asserted at
    // the end.
    const int remitted = saveCollection(db(), collectionPacket(entry(QStringLiteral("10"), {{b, true, QStringLiteral("10")}})));
    // Setting VBL17 on its payment row marks the money as handed in. A cancel is then refused and
    // the line keeps its 10.
    exec(QStringLiteral("UPDATE VBL1 SET VBL17 = 7 WHERE VCI01 = ?"), {remitted});
    EXPECT_THAT(qvdbtest::refusalOf([&] { cancelCollection(db(), remitted, auditor); }).toStdString(), HasSubstr("已缴款"));
    EXPECT_EQ(paidOn(b), money("10"));

    EXPECT_EQ(auditCollections(db(), {{second, true}}, auditor), 1);
    const QString afterAudit = snapshot();
    // The exact message is expected. The audited collection and its 33.3334 on the first line stay
    // in place.
    EXPECT_EQ(qvdbtest::refusalOf([&] { cancelCollection(db(), second, auditor); }), QStringLiteral("已审核记录不允许取消."));
    EXPECT_EQ(snapshot(), afterAudit);
    EXPECT_EQ(paidOn(a), money("33.3334"));
}

// Auditing takes only ticked collections and returns how many it took. A batch that includes an
// already audited collection is refused as a whole.
TEST_P(CollectionTest, AuditingTakesTheTickedCollectionsOnceAndAllOrNothing)
{
    const int a = line("100");
    QList<int> ids;
    for (int i = 0; i < 3; ++i)
        ids << saveCollection(db(), collectionPacket(entry(QStringLiteral("10"), {{a, true, QStringLiteral("10")}})));

    // The first and third are ticked, so the result is 2 and the middle one stays unaudited.
    EXPECT_EQ(auditCollections(db(), {{ids[0], true}, {ids[1], false}, {ids[2], true}}, auditor), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT VCI08 FROM VCI1 WHERE VCI01 = ?"), {ids[1]}).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT BCE03B FROM VCI1 WHERE VCI01 = ?"), {ids[0]}).toString(), QStringLiteral("钱审"));
    // An audited collection carries the auditor's name and a VCI13 value.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT VCI13 FROM VCI1 WHERE VCI01 = ?"), {ids[2]}).isNull());

    // The unaudited one goes with one audited again: the batch is refused whole.
    const QString before = snapshot();
    // The second is already audited, so the unaudited first one in the same batch is not audited
    // either.
    EXPECT_THAT(qvdbtest::refusalOf([&] { auditCollections(db(), {{ids[1], true}, {ids[2], true}}, auditor); }).toStdString(),
                HasSubstr("已审核，不能重复审核."));
    EXPECT_EQ(snapshot(), before);
    // A batch with nothing ticked is refused with this exact message.
    EXPECT_EQ(qvdbtest::refusalOf([&] { auditCollections(db(), {{ids[1], false}}, auditor); }),
              QStringLiteral("未选择待审核的应收款收款记录."));
    EXPECT_THAT(qvdbtest::refusalOf([&] { auditCollections(db(), {{ids[1], true}}, 99999); }).toStdString(), HasSubstr("审核人[99999]不存在"));
    EXPECT_EQ(snapshot(), before);

    // A cancelled collection can no longer be audited.
    cancelCollection(db(), ids[1], auditor);
    EXPECT_THAT(qvdbtest::refusalOf([&] { auditCollections(db(), {{ids[1], true}}, auditor); }).toStdString(), HasSubstr("已取消，不能审核."));
}

// Two threads, each on its own connection, save 70 against one line owing 100. Exactly one must
// succeed. The other must be refused as exceeding the 30 left, and the line ends at 70 paid.
TEST_P(CollectionTest, TwoCollectionsSavedAtOnceNeverSettleALineBeyondWhatItOwes)
{
    // Several rounds, each on a fresh line, because the two saves interleave differently from run
    // to run.
    constexpr int Rounds = 4;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        const int shared = line("100");
        const QString xml = collectionPacket(entry(QStringLiteral("70"), {{shared, true, QStringLiteral("70")}}));
        // Guards the success count and the refusal list, which both threads write to.
        std::mutex lock;
        QStringList refusals;
        int saved = 0;
        const auto collect = [&] {
            try {
                // Each thread opens its own connection, so the two saves run as separate sessions.
                auto connection = openConnection();
                saveCollection(*connection, xml);
                std::lock_guard guard(lock);
                ++saved;
            } catch (const qvdb::DbError& error) {
                std::lock_guard guard(lock);
                refusals << error.message();
            }
        };
        // Both threads run the same packet. Which one wins is not fixed; only the outcome is
        // checked.
        std::thread one(collect), two(collect);
        one.join();
        two.join();
        EXPECT_EQ(saved, 1);
        ASSERT_EQ(refusals.size(), 1);
        // The loser sees the 30 still owed after the winner's 70, not the original 100.
        EXPECT_THAT(refusals.first().toStdString(), HasSubstr("尚欠30.0000，本次付款70.0000超出了欠款"));
        EXPECT_EQ(paidOn(shared), money("70"));
    }
}

QVDB_INSTANTIATE_BACKENDS(CollectionTest);

} // namespace
