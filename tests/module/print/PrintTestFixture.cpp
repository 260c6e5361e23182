/*
 * Builds on the finance window fixture: SetUp registers the host's report, bill printing,
 * condition, card terminal and card reader services for each test, and TearDown unregisters them.
 * The report service's printer hook prints into numbered PDFs in a temporary folder and appends
 * each file to printed, which printedText reads back. The bill module is given the same report
 * services object, so bill printing and plain printing share one engine setup. TCountingModule
 * forwards a module's calls and counts interfaces by the name requested, and the layouts supply
 * the report text stored with addFormat.
 */
#include "PrintTestFixture.h"

#include "connection/QvBoundQuery.h"
#include "report/ReportFormatStore.h"

#include "PrintIntoPdfs.h"

#include <QDateTime>
#include <QSqlQuery>

namespace qvtest {

QvPtr<TCountingModule> TCountingModule::create(IQVExtention* target)
{
    // The constructor is private, so every instance is created here. adopt takes over the new
    // object's first reference.
    return QvPtr<TCountingModule>::adopt(new TCountingModule(target));
}

TCountingModule::TCountingModule(IQVExtention* target)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVExtention}), m_target(target)
{
    m_target->AddRef();
}

HRESULT TCountingModule::GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result)
{
    // Only a successful call that produced a non-null interface is counted. Failed or empty
    // lookups leave the counts unchanged.
    const HRESULT hr = m_target->GetInterface(Intf, Flag, Name, Result);
    if (QvSucceeded(hr) && Intf && *Intf)
        ++m_handedOut[QvWide::toQString(Name)];
    return hr;
}

void TPrintTest::SetUp()
{
    FinanceWindowTest::SetUp();
    if (IsSkipped())
        return;
    ASSERT_TRUE(m_dir.isValid());
    // The services object is built before the hook is set and before ReportService receives it.
    // The bill module below is given the same object.
    reportServices = qvreport::hostReportServices(host.app.get(), host.library.get());
    reportServices->hooks.choosePrinter = qvreporttest::printIntoNumberedPdfs(m_dir, printed);
    reports = QvPtr<IQVExtention>::adopt(new qvreport::ReportService(reportServices));
    host.app->registerExtension(qvreport::ReportService::Name, reports.get());

    qvhost::BillPrintServices billServices = qvhost::hostBillPrintServices(host.app.get(), host.library.get());
    billServices.reports = reportServices;
    bills = QvPtr<IQVExtention>::adopt(new qvhost::BillPrintModule(billServices));
    host.app->registerModule(qvhost::BillPrintModule::Name, bills.get());
    conditions = QvPtr<IQVExtention>::adopt(
        new qvhost::ConditionService(qvhost::libraryConditionServices(*host.app.get(), *host.library.get())));
    host.app->registerModule(qvhost::ConditionService::Name, conditions.get());
    // The lambdas read terminalFault and cardNumber at each call, so a test may change them after
    // SetUp.
    posClients = QvPtr<IQVExtention>::adopt(new qvhost::PosClientService(terminal, [this] { return terminalFault; }));
    host.app->registerExtension(qvhost::PosClientService::Name, posClients.get());
    idCards = QvPtr<IQVExtention>::adopt(
        new qvhost::IdCardService([this] { return cardNumber; }, qvhost::libraryCardLookup(*host.library.get())));
    host.app->registerExtension(qvhost::IdCardService::Name, idCards.get());
    rows().billKinds();
    // The host row's id becomes the HostId login value.
    hostId = rows().host(QStringLiteral("SF-01"));
    host.library->setLoginValue(QStringLiteral("HostId"), QString::number(hostId));
}

void TPrintTest::TearDown()
{
    // The services are removed before the base TearDown. Then every queued modal answer must have
    // been used.
    for (const QString& name : {qvreport::ReportService::Name, qvhost::PosClientService::Name, qvhost::IdCardService::Name})
        host.app->unregisterExtension(name);
    for (const QString& name : {qvhost::BillPrintModule::Name, qvhost::ConditionService::Name})
        host.app->unregisterModule(name);
    FinanceWindowTest::TearDown();
    EXPECT_EQ(answers.Pending(), 0);
}

int TPrintTest::addFormat(const QString& code, const QString& name, const QString& layout, bool isDefault)
{
    // ModifiedAt is a fixed value, so stored formats do not depend on the clock.
    run(QStringLiteral("INSERT INTO Report_Formats (ReportCode, Name, xDefault, Layout, ModifiedAt) VALUES (?, ?, ?, ?, ?)"),
        {code, name, isDefault ? 1 : 0, layout, QDateTime(QDate(2026, 1, 5), QTime(8, 0))});
    // Returns the largest id, which is the row just inserted when ids grow with each insert.
    return stored(QStringLiteral("SELECT MAX(id) FROM Report_Formats")).toInt();
}

int TPrintTest::cashierWithRanges(const QList<int>& kinds)
{
    const int dept = rows().department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
    const int cashier = rows().employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
    static const QStringList prefixes = {QStringLiteral("GH"), QStringLiteral("MZ"), QStringLiteral("SJ"), QStringLiteral("ZY")};
    for (const int kind : kinds) {
        qvdbtest::FinanceRows::Range range;
        range.kind = kind;
        range.employeeId = cashier;
        // A kind indexes the prefixes from 1. Kind 2 gives "MZ", and a kind outside 1..4 gets an
        // empty prefix from QStringList::value.
        range.prefix = prefixes.value(kind - 1);
        rows().range(range);
    }
    loginAs(cashier, QStringLiteral("王芳"));
    // The cashier is logged in through loginAs and is also stored as the EmpId login value.
    host.library->setLoginValue(QStringLiteral("EmpId"), QString::number(cashier));
    return cashier;
}

QStringList TPrintTest::billUses()
{
    QStringList uses;
    // Rows ordered by FAB01, each given as FAB03 and FAB04 joined by ':'.
    QSqlQuery query = qvdb::runBound(db(), QStringLiteral("SELECT FAB03, FAB04 FROM FAB1 ORDER BY FAB01"), {});
    while (query.next())
        uses << query.value(0).toString() + u':' + query.value(1).toString();
    return uses;
}

QString RowsLayout()
{
    // The rows print as "NAME AMT" with two decimals, and the footer prints the sum of AMT. The
    // test expectations count lines by these texts.
    return QStringLiteral(R"(<Report version="1" name="明细">
  <Page paper="A5" orientation="landscape" left="10" top="10" right="10" bottom="10"/>
  <Variable name="Title" default=""/>
  <Title height="10"><Text x="0" y="0" w="150" h="8">标题 [Title]</Text></Title>
  <Data dataSet="明细">
    <Row height="7"><Text x="0" y="0" w="150" h="7">行 [NAME] [AMT:0.00]</Text></Row>
    <Footer height="8"><Text x="0" y="0" w="150" h="8">合计 [sum(AMT):0.00]</Text></Footer>
  </Data>
</Report>)");
}

QString BillLayout(const QString& caption)
{
    // The caption fills both %1 places: the report name and the first title line.
    return QStringLiteral(R"(<Report version="1" name="%1">
  <Page paper="A5" orientation="landscape" left="10" top="10" right="10" bottom="10"/>
  <Variable name="BillNO" default=""/>
  <Variable name="FAC05" default=""/>
  <Variable name="FAB14" default=""/>
  <Variable name="BillType" default=""/>
  <Variable name="ReportCode" default=""/>
  <Title height="30">
    <Text x="0" y="0" w="190" h="8">%1 [BillNO]</Text>
    <Text x="0" y="8" w="190" h="8">抬头 [FAC05] 备注 [FAB14]</Text>
    <Text x="0" y="16" w="190" h="8">类型 [BillType] 报表 [ReportCode]</Text>
  </Title>
</Report>)")
        .arg(caption);
}

} // namespace qvtest
