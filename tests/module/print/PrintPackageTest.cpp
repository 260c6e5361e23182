// The print package against the host's report engine: report formats,
// variables and data sets handed over and read back from the printed PDF,
// the user check before designing, the page count and the failures told.
#include "ExceptionText.h"
#include "PrintTestFixture.h"
#include "../bills/TestPrinters.h"

#include "data/CoreDataModule.h"
#include "data/uMemTable.h"
#include "frame/uIApplication.h"
#include "print/uPrintPackage.h"
#include "report/DesignerWindow.h"
#include "report/PreviewWindow.h"

#include <QAction>
#include <QComboBox>

namespace {

using qvtest::RowsLayout;

using qvtest::ExceptionText;

// A forwarding engine that claims the first version of the interface: the
// page count must then come from the command ".PageCount".
class TFirstVersionEngine : public qvhost::ComObject<IQVPrint2> {
public:
    // Lists every interface up to IQVPrint2, so the package can query the second interface, while
    // GetVersion reports 1.0. Every call except the reserved slots and GetVersion is forwarded to
    // the real engine.
    explicit TFirstVersionEngine(IQVPrint2* target)
        : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVPrint, IID_IQVPrint2}), m_target(target)
    {
        m_target->AddRef();
    }
    // The text of each Command call, in order, kept for the check on ".PageCount".
    QStringList commands;
    // Calls to GetPageCount. The test expects none, because a version-1 engine is asked through
    // the command instead.
    int pageCountCalls = 0;

    HRESULT QV_STDCALL GetVersion(double* Version) override
    {
        *Version = 1.0;
        return S_OK;
    }
    HRESULT QV_STDCALL GetName(WideString* Name) override { return m_target->GetName(Name); }
    HRESULT QV_STDCALL GetLastError(WideString* Text) override { return m_target->GetLastError(Text); }
    // The reserved slots answer E_NOTIMPL instead of forwarding.
    HRESULT QV_STDCALL Reserved6() override { return E_NOTIMPL; }
    HRESULT QV_STDCALL Reserved7() override { return E_NOTIMPL; }
    HRESULT QV_STDCALL GetErrorText(WideString* Text) override { return m_target->GetErrorText(Text); }
    HRESULT QV_STDCALL Reserved9() override { return E_NOTIMPL; }
    HRESULT QV_STDCALL Design(int32_t FormatId, WordBool* Ok) override { return m_target->Design(FormatId, Ok); }
    HRESULT QV_STDCALL Print(int32_t FormatId, WordBool Flag1, WordBool Flag2, WordBool* Ok) override
    {
        return m_target->Print(FormatId, Flag1, Flag2, Ok);
    }
    HRESULT QV_STDCALL Preview(int32_t FormatId, WordBool Flag, WordBool* Ok) override { return m_target->Preview(FormatId, Flag, Ok); }
    HRESULT QV_STDCALL Reserved13() override { return E_NOTIMPL; }
    HRESULT QV_STDCALL AddRecordset(IQVStream* Recordset, int32_t Index, const char16_t* Name) override
    {
        return m_target->AddRecordset(Recordset, Index, Name);
    }
    HRESULT QV_STDCALL AddStreamDataSet(IQVStream* Stream, int32_t Index, int32_t Kind, const char16_t* Name) override
    {
        return m_target->AddStreamDataSet(Stream, Index, Kind, Name);
    }
    HRESULT QV_STDCALL Reserved16() override { return E_NOTIMPL; }
    HRESULT QV_STDCALL LoadReportByCode(const char16_t* Code, const char16_t* Variables, const char16_t* Extra) override
    {
        return m_target->LoadReportByCode(Code, Variables, Extra);
    }
    HRESULT QV_STDCALL Command(const char16_t* Text, int32_t* Answer) override
    {
        // The command is recorded before it is forwarded, so it is listed even when the engine
        // fails it.
        commands << QvWide::toQString(Text);
        return m_target->Command(Text, Answer);
    }
    HRESULT QV_STDCALL Reserved19() override { return E_NOTIMPL; }
    HRESULT QV_STDCALL Reset() override { return m_target->Reset(); }
    HRESULT QV_STDCALL GetPageCount(int32_t* Count) override
    {
        ++pageCountCalls;
        return m_target->GetPageCount(Count);
    }

private:
    QvPtr<IQVPrint2> m_target;
};

// A "Qv.Print" service handing out one given engine.
class TEngineService : public qvhost::HostService {
public:
    explicit TEngineService(IQVPrint2* engine) : HostService(QStringLiteral("Qv.Print")), m_engine(engine) { engine->AddRef(); }
    // Ignores the flag and the name, hands out the same engine every time and sets Result to 1.
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t, const char16_t*, int32_t* Result) override
    {
        // The caller receives a reference of its own, which it releases independently of m_engine.
        m_engine->AddRef();
        *Intf = m_engine.get();
        *Result = 1;
        return S_OK;
    }

private:
    QvPtr<IQVPrint2> m_engine;
};

// Adds a four-row memory table (NAME, AMT) to the print fixture. The amounts are 80.50, 120.25,
// 300.10 and 99.99, and the tests check sums of subsets of them.
class PrintPackageTest : public qvtest::TPrintTest {
protected:
    void SetUp() override
    {
        TPrintTest::SetUp();
        // A skipped base setup has nothing for this setup to add to.
        if (IsSkipped())
            return;
        ASSERT_TRUE(PrintPackage);
        lines.AddField(QStringLiteral("NAME"), TFieldType::ftString, 20);
        lines.AddField(QStringLiteral("AMT"), TFieldType::ftCurrency);
        lines.Open();
        const QList<std::pair<QString, const char*>> values = {
            {QStringLiteral("甲"), "80.50"}, {QStringLiteral("乙"), "120.25"}, {QStringLiteral("丙"), "300.10"}, {QStringLiteral("丁"), "99.99"}};
        for (const auto& [name, amount] : values) {
            lines.Append();
            lines.FieldByName(QStringLiteral("NAME")).SetAsString(name);
            lines.FieldByName(QStringLiteral("AMT")).SetAsCurrency(*Currency::parse(amount));
            lines.Post();
        }
    }

    TMemTable lines;
};

// Three formats of T.List, with the first and the third marked default, plus one default of
// another code. The last default listed wins (third). The combo's old item is cleared, and the
// format of T.Other is not listed.
TEST_P(PrintPackageTest, TwoDefaultFormatsGiveTheLaterAndTheListHoldsEveryFormat)
{
    const int first = addFormat(QStringLiteral("T.List"), QStringLiteral("甲格式"), RowsLayout(), true);
    const int second = addFormat(QStringLiteral("T.List"), QStringLiteral("乙格式"), RowsLayout(), false);
    const int third = addFormat(QStringLiteral("T.List"), QStringLiteral("丙格式"), RowsLayout(), true);
    addFormat(QStringLiteral("T.Other"), QStringLiteral("别的"), RowsLayout(), true);
    QComboBox formats;
    formats.addItem(QStringLiteral("旧的"));
    int32_t defaultId = -1;
    PrintPackage->FillReportFormats(&formats, QStringLiteral("T.List"), defaultId);
    EXPECT_EQ(defaultId, third);
    ASSERT_EQ(formats.count(), 3);
    EXPECT_EQ(formats.itemText(0), QStringLiteral("甲格式"));
    EXPECT_EQ(formats.itemData(0).toInt(), first);
    EXPECT_EQ(formats.itemData(1).toInt(), second);
    EXPECT_EQ(formats.itemText(2), QStringLiteral("丙格式"));
    // A code holding a quote is a text like any other.
    PrintPackage->FillReportFormats(&formats, QStringLiteral("T'List"), defaultId);
    EXPECT_EQ(formats.count(), 0);
    EXPECT_EQ(defaultId, 0);
    // Another kind of list is left alone.
    QObject notAList;
    defaultId = -1;
    // An object that is not a combo box gets no items, but defaultId is still reset from -1 to 0.
    PrintPackage->FillReportFormats(&notAList, QStringLiteral("T.List"), defaultId);
    EXPECT_EQ(defaultId, 0);
}

// The table has filter text but filtering is off, and its current row is 3. The filter handed to
// AddDataSet applies to the hand-over only: AMT > 100 keeps 120.25 and 300.10, giving two rows and
// a total of 420.35.
TEST_P(PrintPackageTest, AFilteredTableGoesOverWithItsVisibleRowsAndComesBackAsItWas)
{
    addFormat(QStringLiteral("T.Rows"), QStringLiteral("明细"), RowsLayout(), true);
    lines.SetFilter(QStringLiteral("NAME = '甲'"));
    lines.SetRecNo(3);
    int scrolls = 0;
    // Counts scrolls. The expected 0 shows the package walks the rows without running this
    // handler.
    lines.Events().AfterScroll = [&scrolls](TMemTable&) { ++scrolls; };
    ASSERT_TRUE(PrintPackage->BeginJob(false));
    PrintPackage->SetVariable(QStringLiteral("Title"), QStringLiteral("旧标题"));
    // This second name differs only in case, yet replaces the first value: only the second title
    // is printed.
    PrintPackage->SetVariable(QStringLiteral("title"), QStringLiteral("大额明细"));
    PrintPackage->AddDataSet(lines, 0, QStringLiteral("明细"), QStringLiteral("AMT > 100"));
    PrintPackage->LoadReportByCode(QStringLiteral("T.Rows"));
    ASSERT_TRUE(PrintPackage->Print(0, false, false));

    const qvreporttest::PdfText pdf = printedText(0);
    ASSERT_TRUE(pdf.error.isEmpty()) << pdf.error.toStdString();
    EXPECT_EQ(pdf.count(QStringLiteral("标题 大额明细")), 1);
    EXPECT_EQ(pdf.count(QStringLiteral("行 乙 120.25")), 1);
    EXPECT_EQ(pdf.count(QStringLiteral("行 丙 300.10")), 1);
    EXPECT_EQ(pdf.count(QStringLiteral("行 ")), 2);
    EXPECT_EQ(pdf.count(QStringLiteral("合计 420.35")), 1);
    // The table: its filter text, its switch (off), its rows and its current
    // row as before, and no scroll handler ran meanwhile.
    EXPECT_EQ(lines.Filter(), QStringLiteral("NAME = '甲'"));
    // Filtering stays off, as it was before the hand-over, and all four rows are visible again.
    EXPECT_FALSE(lines.Filtered());
    EXPECT_EQ(lines.RecordCount(), 4);
    EXPECT_EQ(lines.RecNo(), 3);
    EXPECT_EQ(scrolls, 0);
    // The handler is still attached after the hand-over.
    EXPECT_TRUE(static_cast<bool>(lines.Events().AfterScroll));
    EXPECT_EQ(PrintPackage->PageCount(), 1);
}

// The table's own filter AMT < 200 leaves three rows (80.50, 120.25, 99.99). The given filter AMT
// > 100 replaces it instead of adding to it: over all four rows it keeps 120.25 and 300.10, which
// is 2 rows. Combining the two filters would have printed only 120.25.
TEST_P(PrintPackageTest, ATableFilteredByItsOwnFilterKeepsItAfterTheHandOver)
{
    addFormat(QStringLiteral("T.Rows"), QStringLiteral("明细"), RowsLayout(), true);
    lines.SetFilter(QStringLiteral("AMT < 200"));
    lines.SetFiltered(true);
    ASSERT_EQ(lines.RecordCount(), 3);
    ASSERT_TRUE(PrintPackage->BeginJob(false));
    PrintPackage->AddDataSet(lines, 0, QStringLiteral("明细"), QStringLiteral("AMT > 100"));
    PrintPackage->LoadReportByCode(QStringLiteral("T.Rows"));
    ASSERT_TRUE(PrintPackage->Print(0, false, false));
    EXPECT_EQ(printedText(0).count(QStringLiteral("行 ")), 2);  // the given filter replaces the table's for the hand-over
    EXPECT_TRUE(lines.Filtered());
    EXPECT_EQ(lines.Filter(), QStringLiteral("AMT < 200"));
    EXPECT_EQ(lines.RecordCount(), 3);
}

TEST_P(PrintPackageTest, AQueryGoesOverAsItsRecordsetAndTheJobStartsAfresh)
{
    addFormat(QStringLiteral("T.Rows"), QStringLiteral("明细"), RowsLayout(), true);
    // Two department rows. The query names BCK03 as NAME and BCK02 as AMT, so they print as 1.00
    // and 2.00, in BCK02 order.
    rows().department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
    rows().department(QStringLiteral("02"), QStringLiteral("住院收费处"));
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
    query->SetSQL(QStringLiteral("SELECT BCK03 AS NAME, BCK02 AS AMT FROM BCK1 ORDER BY BCK02"));
    query->Open();
    ASSERT_TRUE(PrintPackage->BeginJob(false));
    PrintPackage->SetVariable(QStringLiteral("Title"), QStringLiteral("科室"));
    PrintPackage->AddDataSet(*query, 0, QStringLiteral("明细"));
    PrintPackage->LoadReportByCode(QStringLiteral("T.Rows"));
    ASSERT_TRUE(PrintPackage->Print(0, false, false));
    const qvreporttest::PdfText pdf = printedText(0);
    EXPECT_EQ(pdf.count(QStringLiteral("标题 科室")), 1);
    EXPECT_EQ(pdf.count(QStringLiteral("行 门诊收费处 1.00")), 1);
    EXPECT_EQ(pdf.count(QStringLiteral("行 住院收费处 2.00")), 1);

    // The next job forgets the variables and data sets of the last.
    ASSERT_TRUE(PrintPackage->BeginJob(false));
    EXPECT_TRUE(PrintPackage->VariablesText().isEmpty());
    PrintPackage->AddDataSet(lines, 0, QStringLiteral("明细"));
    PrintPackage->LoadReportByCode(QStringLiteral("T.Rows"));
    ASSERT_TRUE(PrintPackage->Print(0, false, false));
    EXPECT_EQ(printedText(1).count(QStringLiteral("标题 科室")), 0);
    EXPECT_EQ(printedText(1).count(QStringLiteral("行 ")), 4);
}

TEST_P(PrintPackageTest, DesigningWithTheUserCheckDeniedStopsAtTheBeginningOfTheJob)
{
    const int format = addFormat(QStringLiteral("T.Rows"), QStringLiteral("明细"), RowsLayout(), true);
    // Without the design right, BeginJob(true) fails before any designer window or host message
    // appears.
    EXPECT_FALSE(PrintPackage->BeginJob(true));  // no design right: no designer, no message
    EXPECT_TRUE(host.app->messages().isEmpty());

    privileges->define(qvreport::DesignRight);
    privileges->grant(qvreport::DesignRight);
    ASSERT_TRUE(PrintPackage->BeginJob(true));
    // The queued answer rejects the designer once it is shown. Design still returns true, and the
    // empty queue afterwards proves the designer appeared.
    answers.Then([](QWidget* shown) {
        auto* designer = qobject_cast<qvreport::DesignerWindow*>(shown);
        ASSERT_NE(designer, nullptr);
        static_cast<QDialog*>(designer)->reject();
    });
    PrintPackage->LoadReportByCode(QStringLiteral("T.Rows"));
    EXPECT_TRUE(PrintPackage->Design(format, true));
    EXPECT_EQ(answers.Pending(), 0);
}

TEST_P(PrintPackageTest, APreviewWithoutPrintingOffersNeitherPrintNorExport)
{
    addFormat(QStringLiteral("T.Rows"), QStringLiteral("明细"), RowsLayout(), true);
    ASSERT_TRUE(PrintPackage->BeginJob(false));
    PrintPackage->AddDataSet(lines, 0, QStringLiteral("明细"));
    PrintPackage->LoadReportByCode(QStringLiteral("T.Rows"));
    bool printable = true;
    // The preview is checked while it is shown: both print and export must be disabled. The
    // preview is then closed without printing anything.
    answers.Then([&printable](QWidget* shown) {
        auto* preview = qobject_cast<qvreport::PreviewWindow*>(shown);
        ASSERT_NE(preview, nullptr);
        printable = preview->printAction()->isEnabled() || preview->exportAction()->isEnabled();
        preview->reject();
    });
    EXPECT_TRUE(PrintPackage->Preview(0, false, false));
    EXPECT_FALSE(printable);
    EXPECT_TRUE(printed.isEmpty());
}

TEST_P(PrintPackageTest, ThePageCountComesFromTheSecondInterfaceOrFromThePageCountCommand)
{
    // A page break after every row gives four row pages plus a fifth page for the footer.
    addFormat(QStringLiteral("T.Pages"), QStringLiteral("分页"), QString(RowsLayout()).replace(
        QStringLiteral("<Row height=\"7\">"), QStringLiteral("<Row height=\"7\" pageBreakAfter=\"true\">")), true);
    const auto printPages = [this](TPrintPackage& package) {
        EXPECT_TRUE(package.BeginJob(false));
        package.AddDataSet(lines, 0, QStringLiteral("明细"));
        package.LoadReportByCode(QStringLiteral("T.Pages"));
        EXPECT_TRUE(package.Print(0, false, false));
        return package.PageCount();
    };
    // A page per row, the footer on a page of its own.
    EXPECT_EQ(printPages(*PrintPackage), 5);
    EXPECT_EQ(printedText(0).pageCount(), 5);

    // An engine of the first version answers through ".PageCount".
    QvPtr<IUnknown> instance;
    int32_t given = 0;
    // Takes the real engine from the report service, wraps it as a version-1 engine and registers
    // a service handing out the wrapper under "Qv.Print". A package created afterwards finds the
    // wrapper.
    ASSERT_EQ(reports->GetInterface(instance.out(), 1, QvWide(QStringLiteral("Qv.Print")).in(), &given), S_OK);
    QvPtr<TFirstVersionEngine> engine =
        QvPtr<TFirstVersionEngine>::adopt(new TFirstVersionEngine(instance.query<IQVPrint2>(IID_IQVPrint2).get()));
    QvPtr<IQVExtention> service = QvPtr<IQVExtention>::adopt(new TEngineService(engine.get()));
    host.app->registerExtension(QStringLiteral("Qv.Print"), service.get());
    TPrintPackage package;
    EXPECT_EQ(printPages(package), 5);
    EXPECT_TRUE(engine->commands.contains(QStringLiteral(".PageCount")));
    // The page count (5) came through ".PageCount"; GetPageCount was never called.
    EXPECT_EQ(engine->pageCountCalls, 0);
}

TEST_P(PrintPackageTest, AnUnsupportedDataSetAndAMissingEngineAreToldInHostMessages)
{
    // Two queued answers, one for each host message this test raises.
    answers.Answer(1).Answer(1);
    ASSERT_TRUE(PrintPackage->BeginJob(false));
    QObject list;
    list.setObjectName(QStringLiteral("列表"));
    PrintPackage->AddDataSet(&list, 0, QStringLiteral("明细"));
    ASSERT_EQ(host.app->messages().size(), 1);
    EXPECT_EQ(host.app->messages()[0].text, QStringLiteral("不支持的数据集 列表."));
    // The unsupported data set message names the object by its objectName and carries flags 16.
    // The missing engine message carries flags 0.
    EXPECT_EQ(host.app->messages()[0].flags, 16);

    // With the report service removed, a new package cannot begin a job, and the engine's lookup
    // failure is appended to the message.
    host.app->unregisterExtension(qvreport::ReportService::Name);
    TPrintPackage package;
    EXPECT_FALSE(package.BeginJob(false));
    ASSERT_EQ(host.app->messages().size(), 2);
    EXPECT_EQ(host.app->messages()[1].text, QStringLiteral("打印接口Qv.Print访问失败.\r\n没有找到提供[Qv.Print]的扩展"));
    EXPECT_EQ(host.app->messages()[1].flags, 0);
}

TEST_P(PrintPackageTest, EngineFailuresCarryTheEnginesOwnText)
{
    ASSERT_TRUE(PrintPackage->BeginJob(false));
    PrintPackage->LoadReportByCode(QStringLiteral("T.None"));
    // The engine's failure reaches the caller as an exception holding the engine's text. A blank
    // report code raises its own error, and nothing is printed.
    EXPECT_EQ(ExceptionText([] { PrintPackage->Print(0, false, false); }),
              QStringLiteral("报表[T.None]还没有打印格式，请先设计报表格式"));
    EXPECT_EQ(ExceptionText([] { PrintPackage->LoadReportByCode(QStringLiteral("  ")); }), QStringLiteral("报表编码为空"));
    EXPECT_TRUE(printed.isEmpty());
}

// Each test runs once per database backend.
QVDB_INSTANTIATE_BACKENDS(PrintPackageTest);

} // namespace
