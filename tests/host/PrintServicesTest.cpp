// The host's printing-side services without a database: the bill
// configuration document's reader, the card terminal client over the
// simulated terminal (and its fault setting), the simulated card reader, the
// report definition reader and the conditions' defaults.
#include "TestPrinters.h"

#include "ConditionDialog.h"
#include "invoice/BillPrinting.h"
#include "tools/IdCardReader.h"
#include "tools/PosClient.h"

#include <gtest/gtest.h>

namespace {

using namespace qvhost;

// Runs body and returns the text of a HostError it throws, or an empty string when it returns
// normally; other exception types pass through to the test. Checking contains on the result fails
// the case when nothing was thrown, since the empty string contains none of the expected
// fragments.
QString hostErrorOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const HostError& e) {
        return e.text();
    }
    return QString();
}

TEST(BillDocument, ValuesComeByElementNameWithTheirEscapesUndone)
{
    // The document is flat: Root, then Config, then one element per value, and each element's name
    // becomes the key.
    const QMap<QString, QString> values = readBillDocument(
        QStringLiteral("<Root><Config><PrintMode>1</PrintMode><BillNO>MZ0001</BillNO><FAB14>a&lt;b &amp; c</FAB14>"
                       "<FAC08></FAC08><ReportCode>HIS.S.000004</ReportCode></Config></Root>"));
    EXPECT_EQ(values.value(QStringLiteral("PrintMode")), QStringLiteral("1"));
    EXPECT_EQ(values.value(QStringLiteral("BillNO")), QStringLiteral("MZ0001"));
    // The escapes &lt; and &amp; are undone, so the value holds the plain characters.
    EXPECT_EQ(values.value(QStringLiteral("FAB14")), QStringLiteral("a<b & c"));
    // An empty element still yields its key with an empty value, so callers can tell it apart from
    // a key that was never given.
    EXPECT_TRUE(values.contains(QStringLiteral("FAC08")));
    EXPECT_EQ(values.value(QStringLiteral("ReportCode")), QStringLiteral("HIS.S.000004"));
}

TEST(BillDocument, AnythingButTheFlatConfigDocumentIsRefused)
{
    // Each pair is a document and a fragment the HostError text must contain: malformed XML, a DTD
    // with an entity, a wrong root, a nested element, an attribute, text outside a value element,
    // and a value of 70000 characters.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("<Root><Config><FAB14>a<b</FAB14></Config></Root>"), QStringLiteral("票据配置文档无效")},
        {QStringLiteral("<!DOCTYPE Root [<!ENTITY x \"y\">]><Root><Config><A>&x;</A></Config></Root>"), QStringLiteral("不允许 DTD")},
        {QStringLiteral("<Bill><Config/></Bill>"), QStringLiteral("元素<Bill>不在它应在的位置")},
        {QStringLiteral("<Root><Config><A><B>1</B></A></Config></Root>"), QStringLiteral("元素<B>不在它应在的位置")},
        {QStringLiteral("<Root><Config><A x=\"1\">1</A></Config></Root>"), QStringLiteral("元素<A>不能有属性")},
        {QStringLiteral("<Root>text<Config/></Root>"), QStringLiteral("文本不在值元素里")},
        {QStringLiteral("<Root><Config><A>") + QString(70000, u'x') + QStringLiteral("</A></Config></Root>"),
         QStringLiteral("票据配置文档太长")},
    };
    for (const auto& [document, expected] : cases)
        EXPECT_TRUE(hostErrorOf([&] { readBillDocument(document); }).contains(expected)) << expected.toStdString();
}

class PosClientTest : public testing::Test {
protected:
    // Builds a fresh service over the fixture's terminal; the fault is read through a lambda
    // capturing this, so changing fault after the client exists still changes what the next
    // SelectDevice sees. The interface is asked for by name, then IQVPOSClient is queried from the
    // returned IUnknown.
    QvPtr<IQVPOSClient> client()
    {
        auto service = makeObject<PosClientService>(terminal, [this] { return fault; });
        QvPtr<IUnknown> found;
        int32_t given = 0;
        EXPECT_EQ(service->GetInterface(found.out(), 1, QvWide(QStringLiteral("IQVPOSClient")).in(), &given), S_OK);
        return found.query<IQVPOSClient>(IID_IQVPOSClient);
    }
    // The text is both input, such as an amount, and output, the terminal's answer; result starts
    // at -1 so an unwritten result cannot pass as 0 or 1.
    std::pair<int32_t, QString> transact(IQVPOSClient* pos, int32_t command, const QString& text = QString())
    {
        QvWide inout(text);
        int32_t result = -1;
        EXPECT_EQ(pos->Transact(command, inout.inout(), &result), S_OK);
        return {result, inout.toQString()};
    }

    // Shared with each service the fixture builds, so a test can check the terminal's sign-in
    // state directly.
    std::shared_ptr<SimulatedCardTerminal> terminal = std::make_shared<SimulatedCardTerminal>();
    CardTerminalFault fault = CardTerminalFault::None;
};

TEST_F(PosClientTest, OpeningTheDeviceSignsInAndSettlementAnswersTheSlipOfTheBatch)
{
    QvPtr<IQVPOSClient> pos = client();
    ASSERT_TRUE(pos);
    // Selecting the device opens it and signs in to the terminal; the name is matched without
    // regard to case, since "UnionPayPOS" is accepted in the next test.
    EXPECT_EQ(pos->SelectDevice(QvWide(QStringLiteral("unionpaypos")).in()), S_OK);
    WordBool open = QvFalse;
    int32_t status = 0;
    EXPECT_EQ(pos->GetIsOpen(&open), S_OK);
    EXPECT_EQ(pos->GetStatus(&status), S_OK);
    EXPECT_TRUE(open);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(terminal->isSignedIn());
    EXPECT_EQ(transact(pos.get(), PosClientObject::Sale, QStringLiteral("12.30")).first, 1);
    EXPECT_EQ(transact(pos.get(), PosClientObject::Sale, QStringLiteral("0.70")).first, 1);
    // Settlement answers a slip of seven CRLF-separated lines; 12.30 plus 0.70 gives a count of 2
    // and a total of 13.00 for batch 000001.
    const auto [result, slip] = transact(pos.get(), PosClientObject::Settle);
    EXPECT_EQ(result, 1);
    const QStringList lines = slip.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("银联POS结算单"));
    EXPECT_EQ(lines[2], QStringLiteral("批次号：000001"));
    EXPECT_EQ(lines[3], QStringLiteral("笔数：2"));
    EXPECT_EQ(lines[4], QStringLiteral("金额：13.00"));
    EXPECT_EQ(lines[6], QStringLiteral("结算成功"));
    // The batch is closed: a second settlement has nothing to settle.
    const auto again = transact(pos.get(), PosClientObject::Settle);
    EXPECT_EQ(again.first, 0);
    EXPECT_EQ(again.second, QStringLiteral("终端未签到"));
    // An unknown command code still returns S_OK from Transact, with the refusal carried in the
    // text.
    EXPECT_EQ(transact(pos.get(), 99).second, QStringLiteral("终端不支持交易命令[99]"));
}

TEST_F(PosClientTest, AnOfflineDeviceNeverOpensAndADecliningOneRefusesEveryTransaction)
{
    // Offline is set before the client is built; open and status start at the opposite values so
    // the checks prove the getters wrote them.
    fault = CardTerminalFault::Offline;
    QvPtr<IQVPOSClient> pos = client();
    EXPECT_EQ(pos->SelectDevice(QvWide(QStringLiteral("UnionPayPOS")).in()), S_OK);
    WordBool open = QvTrue;
    int32_t status = 1;
    pos->GetIsOpen(&open);
    pos->GetStatus(&status);
    EXPECT_FALSE(open);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(terminal->isSignedIn());
    QvWide text;
    int32_t result = 0;
    // A device that never opened fails Transact at the interface level with E_FAIL, not with a
    // result of 0.
    EXPECT_EQ(pos->Transact(6, text.inout(), &result), E_FAIL);

    // Selecting again under Decline reopens the device and signs in, but every transaction is
    // refused with the simulated communication fault text.
    fault = CardTerminalFault::Decline;
    EXPECT_EQ(pos->SelectDevice(QvWide(QStringLiteral("UnionPayPOS")).in()), S_OK);
    const auto [declined, answer] = transact(pos.get(), PosClientObject::Settle);
    EXPECT_EQ(declined, 0);
    EXPECT_EQ(answer, QStringLiteral("交易失败：终端通讯故障（模拟）"));
    EXPECT_TRUE(terminal->isSignedIn());
    // Any device name other than the UnionPay one is refused with E_INVALIDARG.
    EXPECT_EQ(pos->SelectDevice(QvWide(QStringLiteral("OtherPOS")).in()), E_INVALIDARG);
    // Fault names are parsed after trimming and without regard to case; unknown text falls back to
    // None.
    EXPECT_EQ(cardTerminalFaultFromText(QStringLiteral(" Offline ")), CardTerminalFault::Offline);
    EXPECT_EQ(cardTerminalFaultFromText(QStringLiteral("decline")), CardTerminalFault::Decline);
    EXPECT_EQ(cardTerminalFaultFromText(QStringLiteral("maybe")), CardTerminalFault::None);
}

TEST(IdCard, AReadGivesThePatientOfTheConfiguredCardAndNoCardGivesNothing)
{
    QString configured = QStringLiteral("P0007");
    QStringList looked;
    // The first lambda stands for the card on the reader and the second for the patient lookup,
    // which records each number it is asked for; only P0007 has a record.
    auto service = makeObject<IdCardService>([&configured] { return configured; }, [&looked](const QString& number) {
        looked << number;
        return number == QLatin1String("P0007")
                   ? std::optional(QMap<QString, QString>{{QStringLiteral("VAA01"), QStringLiteral("7")},
                                                          {QStringLiteral("VAA05"), QStringLiteral("张三")}})
                   : std::nullopt;
    });
    QvPtr<IUnknown> found;
    int32_t given = 0;
    ASSERT_EQ(service->GetInterface(found.out(), 0, QvWide(QStringLiteral("IQVIDCard")).in(), &given), S_OK);
    QvPtr<IQVIDCard> card = found.query<IQVIDCard>(IID_IQVIDCard);
    ASSERT_TRUE(card);
    int32_t read = 0;
    // Read before Start answers E_UNEXPECTED, and SetKind accepts CustomerCard but not BankCard.
    EXPECT_EQ(card->Read(-1, &read), E_UNEXPECTED);  // not started
    EXPECT_EQ(card->SetKind(QvWide(QStringLiteral("BankCard")).in()), E_INVALIDARG);
    ASSERT_EQ(card->SetKind(QvWide(QStringLiteral("CustomerCard")).in()), S_OK);
    ASSERT_EQ(card->Start(), S_OK);
    ASSERT_EQ(card->Read(-1, &read), S_OK);
    EXPECT_EQ(read, 1);
    int32_t count = 0;
    card->GetRecordCount(&count);
    EXPECT_EQ(count, 1);
    QvWide name;
    EXPECT_EQ(card->GetField(QvWide(QStringLiteral("VAA05")).in(), name.out()), S_OK);
    EXPECT_EQ(name.toQString(), QStringLiteral("张三"));
    QvWide missing;
    EXPECT_EQ(card->GetField(QvWide(QStringLiteral("VAA99")).in(), missing.out()), E_INVALIDARG);

    configured = QStringLiteral("P9999");  // a card nobody has: read, no record
    card->Read(-1, &read);
    card->GetRecordCount(&count);
    EXPECT_EQ(read, 1);
    // A card with no patient still counts as read (1) but leaves zero records.
    EXPECT_EQ(count, 0);
    configured.clear();  // no card on the reader
    card->Read(-1, &read);
    // An empty number means no card: read is 0 and the lookup is not called, which is why looked
    // ends with only two numbers.
    EXPECT_EQ(read, 0);
    EXPECT_EQ(card->Stop(), S_OK);
    EXPECT_EQ(looked, (QStringList{QStringLiteral("P0007"), QStringLiteral("P9999")}));
}

TEST(ReportDefinition, ConditionsAndTheFirstSourceAreRead)
{
    // Each Ie under Params becomes a condition unless it has no Name, which drops the second one;
    // only the first Sql under DTS is kept, with its escapes undone.
    const ReportDefinition definition = readReportDefinition(QStringLiteral(
        "<Root NoDialog=\"0\"><Params>"
        "<Ie Name=\"AType\" Alias=\"欠款方类型\" Style=\"6\" NotNull=\"1\">0=病人\n1=单位</Ie>"
        "<Ie Alias=\"没有名字\" Style=\"0\"/>"
        "<Ie Name=\"BDate\" Style=\"5\" DefaultValue=\"2 08:30:00\" Privilege=\"3\"/>"
        "<Ie Name=\"Odd\" Style=\"15\" Privilege=\"1\"/>"
        "</Params><DTS><Ie><Sql>SELECT 1 WHERE 2 &lt; 3</Sql></Ie><Ie><Sql>SELECT 2</Sql></Ie></DTS></Root>"));
    ASSERT_EQ(definition.conditions.size(), 3);
    EXPECT_EQ(definition.conditions[0].caption, QStringLiteral("欠款方类型"));
    EXPECT_EQ(definition.conditions[0].style, 6);
    EXPECT_TRUE(definition.conditions[0].required);
    EXPECT_EQ(definition.conditions[0].itemsText, QStringLiteral("0=病人\n1=单位"));
    // With no Alias the caption falls back to the name, and Privilege 3 marks the condition
    // hidden.
    EXPECT_TRUE(definition.conditions[1].hidden);
    EXPECT_EQ(definition.conditions[1].caption, QStringLiteral("BDate"));
    // An unknown style such as 15 becomes 0, and Privilege 1 makes the condition read-only.
    EXPECT_EQ(definition.conditions[2].style, 0);
    EXPECT_TRUE(definition.conditions[2].readOnly);
    EXPECT_EQ(definition.sql, QStringLiteral("SELECT 1 WHERE 2 < 3"));
    // A root other than Root and any DTD are both refused with a HostError.
    EXPECT_TRUE(hostErrorOf([] { readReportDefinition(QStringLiteral("<Other/>")); }).contains(QStringLiteral("根元素")));
    EXPECT_TRUE(hostErrorOf([] { readReportDefinition(QStringLiteral("<!DOCTYPE Root><Root/>")); }).contains(QStringLiteral("DTD")));
}

TEST(ReportDefinition, RequestLinesGiveTheFirstValueOfAName)
{
    // Lines split on CRLF and at the first '=', so "B=x=y" keeps "x=y"; a repeated name keeps its
    // first value, an empty name is dropped, and names starting with '#' stay ordinary keys,
    // leaving four entries.
    const QMap<QString, QString> values =
        readValueLines(QStringLiteral("A=1\r\nB=x=y\r\nA=2\r\n#B=shown\r\n=nothing\r\n##NoDialog=1"));
    EXPECT_EQ(values.value(QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(values.value(QStringLiteral("B")), QStringLiteral("x=y"));
    EXPECT_EQ(values.value(QStringLiteral("#B")), QStringLiteral("shown"));
    EXPECT_EQ(values.value(QStringLiteral("##NoDialog")), QStringLiteral("1"));
    EXPECT_EQ(values.size(), 4);
}

TEST(ReportDefinition, DefaultsFollowTheLoginValuesAndTheDateRules)
{
    ConditionServices services;
    // EmpId answers 12 and any other key echoes itself with a question mark, so each expected
    // value shows which login key a default asked for.
    services.loginValue = [](const QString& key) { return key == QLatin1String("EmpId") ? QStringLiteral("12") : key + u'?'; };
    const ConditionDefaults defaults(services);
    // A fixed moment keeps the date rules repeatable.
    const QDateTime now(QDate(2026, 5, 20), QTime(14, 15, 16));
    struct Case {
        int style;
        QString defaultValue;
        QString expected;
    };
    // Default 1 gives the EmpId login value and 6 the DeptNo one; other text gives nothing. Style
    // 8 gives 0 for text and style 9 keeps a trimmed number, else 0. For styles 4 and 5 a leading
    // code picks a date rule: 2 gives the month's first day at the given time, 1 the current
    // moment whatever time is given, 6 today's midnight, 3 the month's last second, 5 the year's
    // last day, 9 a day two days earlier with 7:05 padded to 07:05:00; 0 or empty gives nothing.
    const QList<Case> cases = {
        {0, QStringLiteral("1"), QStringLiteral("12")},
        {1, QStringLiteral("6"), QStringLiteral("DeptNo?")},
        {0, QStringLiteral("abc"), QString()},
        {8, QStringLiteral("x"), QStringLiteral("0")},
        {9, QStringLiteral("2.5"), QStringLiteral("2.5")},
        {9, QStringLiteral(" 1234567.8901 "), QStringLiteral("1234567.8901")},
        {9, QStringLiteral("十"), QStringLiteral("0")},
        {2, QStringLiteral("甲"), QStringLiteral("甲")},
        {5, QStringLiteral("2 08:30:00"), QStringLiteral("2026-05-01 08:30:00")},
        {5, QStringLiteral("1 00:00:00"), QStringLiteral("2026-05-20 14:15:16")},
        {5, QStringLiteral("6"), QStringLiteral("2026-05-20 00:00:00")},
        {5, QStringLiteral("3"), QStringLiteral("2026-05-31 23:59:59")},
        {4, QStringLiteral("5"), QStringLiteral("2026-12-31")},
        {5, QStringLiteral("9 7:05"), QStringLiteral("2026-05-18 07:05:00")},
        {4, QStringLiteral("0"), QString()},
        {4, QString(), QString()},
    };
    for (const Case& c : cases) {
        ReportCondition condition;
        condition.name = QStringLiteral("X");
        condition.style = c.style;
        condition.defaultValue = c.defaultValue;
        // The streamed style and default identify the failing case.
        EXPECT_EQ(defaults.defaultOf(condition, now), c.expected) << c.style << " " << c.defaultValue.toStdString();
    }
}

} // namespace
