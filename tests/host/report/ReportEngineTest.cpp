// The engine as the module meets it: "Qv.Print" through the host's
// interfaces, data sets as CSV streams, variables, print, preview and design,
// on SQLite and PostgreSQL.
#include "MemoryStream.h"
#include "ModalAnswerer.h"
#include "PdfText.h"
#include "QvDbTestSupport.h"

#include "HostApplication.h"
#include "HostLibrary.h"
#include "Privileges.h"
#include "report/DesignCanvas.h"
#include "report/DesignModel.h"
#include "report/DesignerWindow.h"
#include "report/PreviewWindow.h"
#include "report/PropertyPanel.h"
#include "report/ReportFormatStore.h"
#include "report/ReportService.h"

#include "connection/QvBoundQuery.h"
#include "schema/QvSchema.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace qvreport;
using qvreporttest::MemoryStream;

namespace {

// Invoice layout: the title mixes a field qualified by its data set name with a bare [BillNo], the
// rows come from the 票据费目 data set, and the data footer sums PayMoney to two decimals. Its A5
// landscape page decides the page count checked in the print test.
const QString FeeLayout = QStringLiteral(R"(<Report version="1" name="开票">
  <Page paper="A5" orientation="landscape" left="10" top="10" right="10" bottom="10"/>
  <Title height="10"><Text x="0" y="0" w="150" h="8">票据号 [票据信息.BillNo] [BillNo]</Text></Title>
  <Data dataSet="票据费目">
    <Row height="7"><Text x="0" y="0" w="60" h="7">[ABF02]</Text><Text x="60" y="0" w="40" h="7" align="right" format="0.00">[PayMoney]</Text></Row>
    <Footer height="8"><Text x="0" y="0" w="100" h="8">费目合计 [sum(PayMoney):0.00]</Text></Footer>
  </Data>
</Report>)");

// Department layout that carries its own query. :From is bound from the report variable, and its
// default "01" lets every seeded department through, so printing with no variables gives the title
// plus three rows.
const QString DepartmentLayout = QStringLiteral(R"(<Report version="1" name="部门">
  <Variable name="From" default="01"/>
  <Query name="部门">SELECT BCK02 AS "BCK02", BCK03 AS "BCK03" FROM BCK1 WHERE BCK02 &gt;= :From ORDER BY BCK02</Query>
  <Title height="10"><Text x="0" y="0" w="150" h="8">部门清单</Text></Title>
  <Data dataSet="部门"><Row height="7"><Text x="0" y="0" w="100" h="7">D-[BCK02]-[BCK03]</Text></Row></Data>
</Report>)");

class ReportEngineTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        // The base fixture may skip a backend that is not available. Nothing below runs then, and
        // TearDown has to cope with the members left empty.
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        // Creates the tables that the inserts below and addFormat write to, before any row goes
        // in.
        qvdb::Schema::migrate(db());
        // Seeds three departments with codes 01 to 03. The line counts expected from the
        // department report are counted against these rows.
        for (const auto& [code, name] : QList<std::pair<QString, QString>>{{QStringLiteral("01"), QStringLiteral("门诊收费处")},
                                                                           {QStringLiteral("02"), QStringLiteral("住院收费处")},
                                                                           {QStringLiteral("03"), QStringLiteral("财务科")}})
            exec(QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES (?, ?)"), {code, name});
        m_library = qvhost::HostLibrary::create({QString(), QString(), QStringLiteral("-")});
        // The host library opens the fixture's database, so the engine loads the formats that
        // addFormat writes through db().
        m_library->openDatabase(url());
        m_host = qvhost::HostApplication::create({});
        m_host->setLibrary(m_library.get());
        // Design rights are granted by default; tests that need them withdrawn call
        // grantDesign(false).
        grantDesign(true);
        std::shared_ptr<ReportServices> services = hostReportServices(m_host.get(), m_library.get());
        // Replaces the print dialog. Each print goes to a new PDF in the temporary folder,
        // numbered by m_prints, so printed() reads the output of the latest print, and a count of
        // zero shows that nothing reached the printer.
        services->hooks.choosePrinter = [this](QPrinter& printer, int) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            m_printed = m_dir.filePath(QStringLiteral("printed-%1.pdf").arg(++m_prints));
            printer.setOutputFileName(m_printed);
            return true;
        };
        // The report service is built on these services and registered with the host under its
        // name, which is how connect() reaches it.
        m_service = QvPtr<IQVExtention>::adopt(new ReportService(services));
        m_host->registerExtension(ReportService::Name, m_service.get());
    }

    void TearDown() override
    {
        // m_host is null when SetUp returned early for a skipped backend.
        if (m_host) {
            // The host was handed raw pointers to the service and privilege objects. They are
            // withdrawn, and the library detached, before the references below are dropped.
            m_host->unregisterExtension(ReportService::Name);
            m_host->unregisterExtension(qvhost::PrivilegeService::Name);
            m_host->setLibrary(nullptr);
        }
        m_service.reset();
        m_privileges.reset();
        m_library.reset();
        BackendTest::TearDown();
    }

    // Replaces the privilege service. The design right is always defined and is granted only when
    // asked, so the engine sees a user who lacks a known right.
    void grantDesign(bool granted)
    {
        // The first call, from SetUp, finds nothing registered. Later calls must unregister the
        // old service before registering its replacement under the same name.
        if (m_privileges)
            m_host->unregisterExtension(qvhost::PrivilegeService::Name);
        qvhost::UserRights rights;
        // Action names are stored lowercased, in both the defined and the granted sets.
        rights.definedActions.insert(DesignRight.toLower());
        if (granted)
            rights.grantedActions.insert(DesignRight.toLower());
        m_privileges = qvhost::makeObject<qvhost::PrivilegeService>(rights);
        m_host->registerExtension(qvhost::PrivilegeService::Name, m_privileges.get());
    }

    // As the print package connects: the named object, then a new instance.
    QvPtr<IQVPrint2> connect()
    {
        // Each step uses EXPECT rather than ASSERT because this helper returns a value; callers
        // assert on the pointer they get back.
        QvWide error;
        QvPtr<IQVExtention> provider;
        // The provider is looked up by the name the print package uses, and the error text is
        // shown only when no provider comes back.
        EXPECT_EQ(m_host->GetExtention(QvWide(QStringLiteral("Qv.Print")).in(), error.out(), provider.out()), S_OK);
        EXPECT_TRUE(provider) << error.toQString().toStdString();
        QvPtr<IUnknown> instance;
        int32_t given = 0;
        // Asks for interface version 1 by name. given reports the version actually handed back and
        // must match it.
        EXPECT_EQ(provider->GetInterface(instance.out(), 1, QvWide(QStringLiteral("Qv.Print")).in(), &given), S_OK);
        EXPECT_EQ(given, 1);
        // query yields null when the instance does not offer IQVPrint2.
        QvPtr<IQVPrint2> engine = instance.query<IQVPrint2>(IID_IQVPrint2);
        EXPECT_TRUE(engine);
        if (engine) {
            // Reset gives each test an engine with no data sets, variables or page count left
            // over.
            EXPECT_EQ(engine->Reset(), S_OK);
        }
        return engine;
    }

    int addFormat(const QString& code, const QString& name, const QString& layout)
    {
        // Inserts the format as the default for its code, with a fixed modification time.
        // RETURNING id yields the new key on both backends, and the helper returns 0 when no row
        // comes back.
        QSqlQuery added = qvdb::runBound(db(),
                                         QStringLiteral("INSERT INTO Report_Formats (ReportCode, Name, xDefault, Layout, ModifiedAt)"
                                                        " VALUES (?, ?, 1, ?, ?) RETURNING id"),
                                         {code, name, layout, QDateTime(QDate(2026, 1, 2), QTime(8, 0))});
        return added.next() ? added.value(0).toInt() : 0;
    }

    static QString errorText(IQVPrint2* engine)
    {
        // Reads the error both ways and requires the two to agree, so every failure message a test
        // checks also checks GetErrorText against GetLastError.
        QvWide text;
        engine->GetErrorText(text.out());
        QvWide last;
        engine->GetLastError(last.out());
        EXPECT_EQ(text.toQString(), last.toQString());
        return text.toQString();
    }

    static int command(IQVPrint2* engine, const QString& text)
    {
        // -99 makes an answer the engine never wrote stand out in a failure report.
        int32_t answer = -99;
        EXPECT_EQ(engine->Command(QvWide(text).in(), &answer), S_OK) << errorText(engine).toStdString();
        return answer;
    }

    static void addCsv(IQVPrint2* engine, int index, const QString& name, const QString& csv)
    {
        // The CSV is written to an in-memory stream as UTF-8 and added under the given index and
        // name. The 1 is the stream format; format 2 is refused with E_INVALIDARG in the failure
        // test.
        const QvPtr<IQVStream> stream = MemoryStream::written(csv.toUtf8());
        ASSERT_EQ(engine->AddStreamDataSet(stream.get(), index, 1, QvWide(name).in()), S_OK) << errorText(engine).toStdString();
    }

    // Reads back the newest PDF that the printer hook produced.
    qvreporttest::PdfText printed() const { return qvreporttest::readPdf(m_printed); }

    QTemporaryDir m_dir;
    QvPtr<qvhost::HostLibrary> m_library;
    QvPtr<qvhost::HostApplication> m_host;
    QvPtr<qvhost::PrivilegeService> m_privileges;
    QvPtr<IQVExtention> m_service;
    // Path of the latest printed PDF; m_prints counts prints and numbers their files.
    QString m_printed;
    int m_prints = 0;
};

} // namespace

TEST_P(ReportEngineTest, PrintsTheDataSetsTheModuleHandsOver)
{
    // Print takes the format's id, so the key returned by addFormat is kept.
    const int format = addFormat(QStringLiteral("MakeInvoice"), QStringLiteral("开票"), FeeLayout);
    QvPtr<IQVPrint2> engine = connect();
    ASSERT_TRUE(engine);
    double version = 0;
    EXPECT_EQ(engine->GetVersion(&version), S_OK);
    EXPECT_GT(version, 1);
    // The bill data set at index 0 has one row, whose BillNo fills the qualified field in the
    // title.
    addCsv(engine.get(), 0, QStringLiteral("票据信息"), QStringLiteral("BillType,BillNo,InvoiceMoney\r\n2,MZ00000042,100.0000\r\n"));
    QString fees = QStringLiteral("ABF02,PayMoney\r\n");
    // Forty fee rows. fromRaw counts ten-thousandths, so i = 3 gives raw 3003 and the text
    // "0.3003".
    for (int i = 1; i <= 40; ++i)
        fees += QStringLiteral("费目%1,%2\r\n").arg(i).arg(QString::fromStdString(Currency::fromRaw(i * 1001).toString(4)));
    addCsv(engine.get(), 1, QStringLiteral("票据费目"), fees);
    // Variables arrive as name=value lines separated by CRLF. The title's bare [BillNo] resolves
    // to this variable, not to the data set field, which gives "票据号 MZ00000042 变量值". A variable
    // the layout never uses is still accepted.
    EXPECT_EQ(command(engine.get(), QStringLiteral("SetVars BillNo=变量值\r\nOther=x\r\n")), 1);
    WordBool ok = QvFalse;
    // The print goes through the printer hook, so the pages land in m_printed. ok reports success
    // apart from the HRESULT.
    ASSERT_EQ(engine->Print(format, QvFalse, QvTrue, &ok), S_OK) << errorText(engine.get()).toStdString();
    EXPECT_EQ(ok, QvTrue);
    const qvreporttest::PdfText pdf = printed();
    ASSERT_TRUE(pdf.error.isEmpty()) << pdf.error.toStdString();
    ASSERT_EQ(pdf.pageCount(), 3);   // 128 mm of A5 body: 16 rows under the title, 18, then 6 and the footer
    // The page count survives the print and can be read both from GetPageCount and from the
    // .PageCount command.
    int32_t pages = 0;
    EXPECT_EQ(engine->GetPageCount(&pages), S_OK);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(command(engine.get(), QStringLiteral(".PageCount")), 3);
    EXPECT_TRUE(pdf.pages[0].contains(QStringLiteral("票据号 MZ00000042 变量值")));
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("费目40")));
    // 0.1001 + 0.2002 + … + 4.0040 = 82.0820
    EXPECT_TRUE(pdf.pages[2].contains(QStringLiteral("费目合计 82.08"))) << pdf.pages[2].toStdString();
    // Reset drops the rendered pages, so the count returns to 0.
    EXPECT_EQ(engine->Reset(), S_OK);
    EXPECT_EQ(command(engine.get(), QStringLiteral(".PageCount")), 0);
}

TEST_P(ReportEngineTest, LoadsAReportByCodeAndRunsItsQueryWithTheVariables)
{
    // The id is not kept here: Print(0) later prints the default format of the loaded code.
    addFormat(QStringLiteral("DEPT"), QStringLiteral("部门"), DepartmentLayout);
    QvPtr<IQVPrint2> engine = connect();
    ASSERT_TRUE(engine);
    // Variables can be given while loading; SetVars then sets the same value again before the
    // print.
    ASSERT_EQ(engine->LoadReportByCode(QvWide(QStringLiteral("DEPT")).in(), QvWide(QStringLiteral("From=02\r\n")).in(), nullptr), S_OK);
    EXPECT_EQ(command(engine.get(), QStringLiteral("SetVars From=02\r\n")), 1);
    WordBool ok = QvFalse;
    // From=02 is bound into the query, so only departments 02 and 03 follow the title.
    ASSERT_EQ(engine->Print(0, QvFalse, QvFalse, &ok), S_OK) << errorText(engine.get()).toStdString();
    EXPECT_EQ(printed().lines(0), (QStringList{QStringLiteral("部门清单"), QStringLiteral("D-02-住院收费处"), QStringLiteral("D-03-财务科")}));
    // The whole text is bound as one value, so its quotes do not alter the SQL. As a string it
    // sorts after "03", so no department passes the filter and only the title prints.
    EXPECT_EQ(command(engine.get(), QStringLiteral("SetVars From=03' OR '1'='1")), 1);
    ASSERT_EQ(engine->Print(0, QvFalse, QvFalse, &ok), S_OK) << errorText(engine.get()).toStdString();
    EXPECT_EQ(printed().lines(0), QStringList{QStringLiteral("部门清单")});
    EXPECT_EQ(command(engine.get(), QStringLiteral("SetVars ")), 1);   // no variable: the layout's default
    ASSERT_EQ(engine->Print(0, QvFalse, QvFalse, &ok), S_OK);
    // The default "01" lets all three departments through: the title plus three lines.
    EXPECT_EQ(printed().lines(0).size(), 4);
}

TEST_P(ReportEngineTest, ReportsFailuresWithTheirText)
{
    // Two stored formats that fail only when rendered: one has an element the layout reader does
    // not know, the other names a field that no data set or variable supplies.
    const int broken = addFormat(QStringLiteral("BROKEN"), QStringLiteral("坏的"), QStringLiteral("<Report version=\"1\"><Bad/></Report>"));
    const int unknownField = addFormat(QStringLiteral("FIELD"), QStringLiteral("字段"),
                                       QStringLiteral("<Report version=\"1\"><Title><Text>[NoSuchField]</Text></Title></Report>"));
    QvPtr<IQVPrint2> engine = connect();
    ASSERT_TRUE(engine);
    WordBool ok = QvTrue;
    // A header of two columns followed by a row of three values.
    const QvPtr<IQVStream> stream = MemoryStream::written("a,b\r\n1,2,3\r\n");
    // Stream format 2 is refused with its number in the message.
    EXPECT_EQ(engine->AddStreamDataSet(stream.get(), 0, 2, QvWide(QStringLiteral("x")).in()), E_INVALIDARG);
    EXPECT_TRUE(errorText(engine.get()).contains(QStringLiteral("不支持的数据流格式 2")));
    // AddRecordset parses the CSV and rejects a row with more values than the header has columns.
    EXPECT_LT(engine->AddRecordset(stream.get(), 0, QvWide(QStringLiteral("x")).in()), 0);
    EXPECT_TRUE(errorText(engine.get()).contains(QStringLiteral("多于2列")));
    // A null stream is refused with E_POINTER.
    EXPECT_EQ(engine->AddStreamDataSet(nullptr, 0, 1, nullptr), E_POINTER);
    // ok starts true to show that a failed Print writes QvFalse. With format 0 and no code loaded
    // there is nothing to print.
    EXPECT_LT(engine->Print(0, QvFalse, QvFalse, &ok), 0);
    EXPECT_EQ(ok, QvFalse);
    EXPECT_TRUE(errorText(engine.get()).contains(QStringLiteral("没有指定报表编码")));
    // An id with no stored format is reported with that id.
    EXPECT_LT(engine->Print(99999, QvFalse, QvFalse, &ok), 0);
    EXPECT_TRUE(errorText(engine.get()).contains(QStringLiteral("打印格式[99999]不存在")));
    // Preview fails just as Print does when the stored layout cannot be read. The message carries
    // both the general cause and the specific one.
    EXPECT_LT(engine->Preview(broken, QvFalse, &ok), 0);
    EXPECT_TRUE(errorText(engine.get()).contains(QStringLiteral("报表格式有误"))) << errorText(engine.get()).toStdString();
    EXPECT_TRUE(errorText(engine.get()).contains(QStringLiteral("未知的元素 <Bad>")));
    EXPECT_LT(engine->Print(unknownField, QvFalse, QvFalse, &ok), 0);
    EXPECT_TRUE(errorText(engine.get()).contains(QStringLiteral("未知的字段或变量[NoSuchField]")));
    // Loading a code that has no formats succeeds. The missing format is reported only when
    // Print(0) looks for the code's default.
    ASSERT_EQ(engine->LoadReportByCode(QvWide(QStringLiteral("NONE")).in(), nullptr, nullptr), S_OK);
    EXPECT_LT(engine->Print(0, QvFalse, QvFalse, &ok), 0);
    EXPECT_TRUE(errorText(engine.get()).contains(QStringLiteral("报表[NONE]还没有打印格式")));
    // A blank code is refused at load time.
    EXPECT_LT(engine->LoadReportByCode(QvWide(QStringLiteral(" ")).in(), nullptr, nullptr), 0);
    int32_t answer = 5;
    // Unknown commands, and .EnabledPrint with a non-numeric argument, fail with a negative
    // HRESULT.
    EXPECT_LT(engine->Command(QvWide(QStringLiteral(".Format C:")).in(), &answer), 0);
    EXPECT_TRUE(errorText(engine.get()).contains(QStringLiteral("未知的打印命令")));
    EXPECT_LT(engine->Command(QvWide(QStringLiteral(".EnabledPrint yes")).in(), &answer), 0);
    // Null arguments are refused with E_POINTER.
    EXPECT_EQ(engine->Command(nullptr, nullptr), E_POINTER);
    // None of these failures reached the printer hook.
    EXPECT_EQ(m_prints, 0);
}

TEST_P(ReportEngineTest, ChecksTheUsersRightToDesign)
{
    const int format = addFormat(QStringLiteral("DEPT"), QStringLiteral("部门"), DepartmentLayout);
    QvPtr<IQVPrint2> engine = connect();
    ASSERT_TRUE(engine);
    // With the right granted, .CheckUser answers 1.
    EXPECT_EQ(command(engine.get(), QStringLiteral(".CheckUser")), 1);
    // Replacing the privilege service changes the answer for the engine that is already connected.
    grantDesign(false);
    EXPECT_EQ(command(engine.get(), QStringLiteral(".CheckUser")), 0);
    qvtest::TModalAnswerer answers;   // a designer opening here would fail the test
    WordBool ok = QvTrue;
    // Design is refused before any window opens; ok is cleared and the reason goes into the error
    // text.
    EXPECT_LT(engine->Design(format, &ok), 0);
    EXPECT_EQ(ok, QvFalse);
    EXPECT_TRUE(errorText(engine.get()).contains(QStringLiteral("没有设计报表的权限")));
    m_host->unregisterExtension(qvhost::PrivilegeService::Name);   // nobody logged in
    m_privileges.reset();
    // With no privilege service at all, .CheckUser answers 0 rather than failing.
    EXPECT_EQ(command(engine.get(), QStringLiteral(".CheckUser")), 0);
}

TEST_P(ReportEngineTest, PreviewsWithPrintingOnlyWhenEnabled)
{
    const int format = addFormat(QStringLiteral("DEPT"), QStringLiteral("部门"), DepartmentLayout);
    QvPtr<IQVPrint2> engine = connect();
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->LoadReportByCode(QvWide(QStringLiteral("DEPT")).in(), nullptr, nullptr), S_OK);
    // Turns printing off for the previews that follow; the command answers 1 when it is accepted.
    EXPECT_EQ(command(engine.get(), QStringLiteral(".EnabledPrint 0")), 1);
    // The answerer runs each queued callback on the next modal window that opens.
    qvtest::TModalAnswerer answers;
    bool seen = false;
    answers.Then([&](QWidget* dialog) {
        auto* preview = qobject_cast<PreviewWindow*>(dialog);
        ASSERT_TRUE(preview);
        seen = true;
        // The default From=01 fits on one page.
        EXPECT_EQ(preview->pageCount(), 1);
        EXPECT_FALSE(preview->printAction()->isVisible());
        EXPECT_FALSE(preview->exportAction()->isVisible());
        EXPECT_TRUE(preview->designAction()->isVisible());   // the user may design
        // Closing the modal preview lets Preview return.
        preview->done(0);
    });
    WordBool ok = QvFalse;
    ASSERT_EQ(engine->Preview(format, QvFalse, &ok), S_OK) << errorText(engine.get()).toStdString();
    EXPECT_TRUE(seen);
    // ok is true even though the preview was closed with 0.
    EXPECT_EQ(ok, QvTrue);
    // Preview renders the pages, so .PageCount reports them afterwards.
    EXPECT_EQ(command(engine.get(), QStringLiteral(".PageCount")), 1);

    EXPECT_EQ(command(engine.get(), QStringLiteral(".EnabledPrint 1")), 1);
    answers.Then([&](QWidget* dialog) {
        auto* preview = qobject_cast<PreviewWindow*>(dialog);
        ASSERT_TRUE(preview);
        EXPECT_TRUE(preview->printAction()->isVisible());
        // Printing from inside the preview uses the same printer hook and writes one sheet.
        preview->printAction()->trigger();
        EXPECT_EQ(preview->printedSheets(), 1);
        preview->done(0);
    });
    ASSERT_EQ(engine->Preview(format, QvFalse, &ok), S_OK);
    // No callbacks pending means the second preview did open.
    EXPECT_EQ(answers.Pending(), 0);
    // The title plus the three departments.
    EXPECT_EQ(printed().lines(0).size(), 4);
}

TEST_P(ReportEngineTest, TheDesignerSavesALayoutTheNextPrintUses)
{
    const int format = addFormat(QStringLiteral("DEPT"), QStringLiteral("部门"), DepartmentLayout);
    QvPtr<IQVPrint2> engine = connect();
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->LoadReportByCode(QvWide(QStringLiteral("DEPT")).in(), nullptr, nullptr), S_OK);
    // The designer only opens for a user with the design right.
    ASSERT_EQ(command(engine.get(), QStringLiteral(".CheckUser")), 1);
    qvtest::TModalAnswerer answers;
    // Design opens the designer modally. The callback edits the designer and saves before closing
    // it.
    answers.Then([&](QWidget* dialog) {
        auto* designer = qobject_cast<DesignerWindow*>(dialog);
        ASSERT_TRUE(designer);
        DesignModel* model = designer->model();
        BandRef title;
        title.place = BandRef::Place::Title;
        // Selects object 0 of the title band, its only text.
        model->select({title, 0});
        QTest::keyClick(designer->canvas(), Qt::Key_Right);   // 0.5 mm to the right
        // Property editors are looked up by their label. Edited text reaches the model only when
        // the editor loses focus, hence the FocusOut event.
        auto* text = qobject_cast<QPlainTextEdit*>(designer->properties()->editor(QStringLiteral("内容")));
        ASSERT_TRUE(text);
        text->setPlainText(QStringLiteral("部门清单（已修改）[Page]"));
        QFocusEvent leave(QEvent::FocusOut);
        QCoreApplication::sendEvent(text, &leave);
        EXPECT_TRUE(designer->isModified());
        // Save writes over the same format id and clears the modified flag.
        designer->action(QStringLiteral("save"))->trigger();
        EXPECT_FALSE(designer->isModified());
        EXPECT_EQ(designer->savedFormatId(), format);
        designer->done(0);
    });
    WordBool ok = QvFalse;
    ASSERT_EQ(engine->Design(format, &ok), S_OK) << errorText(engine.get()).toStdString();
    EXPECT_EQ(ok, QvTrue);
    // The stored layout carries the keyboard move: the title's x went from 0 to 0.5.
    const std::optional<ReportFormat> saved = ReportFormatStore(db()).find(QString(), format);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->layout.contains(QStringLiteral("x=\"0.5\"")));
    ASSERT_EQ(engine->Print(format, QvFalse, QvFalse, &ok), S_OK) << errorText(engine.get()).toStdString();
    // [Page] prints as 1 on the first page.
    EXPECT_EQ(printed().lines(0).first(), QStringLiteral("部门清单（已修改）1"));

    // Save as a new default format: the code's next print takes it.
    answers.Then([&](QWidget* dialog) {
        auto* designer = qobject_cast<DesignerWindow*>(dialog);
        ASSERT_TRUE(designer);
        BandRef row;
        row.place = BandRef::Place::DataRow;
        row.region = {0};
        // Selects the first text in the row of the first data region.
        designer->model()->select({row, 0});
        auto* text = qobject_cast<QPlainTextEdit*>(designer->properties()->editor(QStringLiteral("内容")));
        ASSERT_TRUE(text);
        text->setPlainText(QStringLiteral("新格式 [BCK03]"));
        QFocusEvent leave(QEvent::FocusOut);
        QCoreApplication::sendEvent(text, &leave);
        designer->action(QStringLiteral("saveAs"))->trigger();
        // The copy gets a new id, larger than the original's.
        EXPECT_GT(designer->savedFormatId(), format);
        designer->done(0);
    });
    // Queued second because the save-as dialog opens inside saveAs while the designer's callback
    // is still running. It names the copy and makes it the default.
    answers.Then([&](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("formatName"));
        auto* makeDefault = dialog->findChild<QCheckBox*>(QStringLiteral("makeDefault"));
        ASSERT_TRUE(name && makeDefault);
        name->setText(QStringLiteral("简明"));
        makeDefault->setChecked(true);
        qobject_cast<QDialog*>(dialog)->accept();
    });
    // Design(0) opens the default format of the loaded code, which is still the original at this
    // point.
    ASSERT_EQ(engine->Design(0, &ok), S_OK) << errorText(engine.get()).toStdString();
    EXPECT_EQ(answers.Pending(), 0);
    // list returns both formats of the code, the new one second; only the new one is the default
    // now.
    const QList<ReportFormat> formats = ReportFormatStore(db()).list(QStringLiteral("DEPT"));
    ASSERT_EQ(formats.size(), 2);
    EXPECT_EQ(formats.at(1).name, QStringLiteral("简明"));
    EXPECT_TRUE(formats.at(1).isDefault);
    EXPECT_FALSE(formats.at(0).isDefault);
    ASSERT_EQ(engine->Print(0, QvFalse, QvFalse, &ok), S_OK);
    // The copy keeps the earlier title change and replaces only the row text.
    EXPECT_EQ(printed().lines(0), (QStringList{QStringLiteral("部门清单（已修改）1"), QStringLiteral("新格式 门诊收费处"),
                                                 QStringLiteral("新格式 住院收费处"), QStringLiteral("新格式 财务科")}));
}

TEST_P(ReportEngineTest, TheDesignerOpensFromThePreviewWhichShowsWhatWasSaved)
{
    const int format = addFormat(QStringLiteral("DEPT"), QStringLiteral("部门"), DepartmentLayout);
    QvPtr<IQVPrint2> engine = connect();
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->LoadReportByCode(QvWide(QStringLiteral("DEPT")).in(), nullptr, nullptr), S_OK);
    // edit applies a change to the layout through the model under an undo label.
    const auto edit = [](DesignerWindow* designer, const DesignModel::Edit& change) {
        designer->model()->change(QStringLiteral("测试"), change);
    };
    // rowText builds an edit that rewrites the first text of the first data row and breaks the
    // page after each row.
    const auto rowText = [](const QString& text) {
        return [text](ReportLayout& layout, DesignSelection&) {
            layout.data[0].row.objects[0].text = text;
            layout.data[0].row.pageBreakAfter = true;   // one department a page
        };
    };
    qvtest::TModalAnswerer answers;
    int pagesAfterDesign = 0;
    // Three callbacks run in order: the preview, then the designer opened by its first design
    // action, then the one opened by its second.
    answers.Then([&](QWidget* dialog) {
        auto* preview = qobject_cast<PreviewWindow*>(dialog);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->pageCount(), 1);
        preview->designAction()->trigger();   // the designer, saved over the format
        // Saving over the format makes the preview rebuild from it: three departments, one on each
        // page.
        pagesAfterDesign = preview->pageCount();
        preview->designAction()->trigger();   // closed without saving: the preview keeps its pages
        EXPECT_EQ(preview->pageCount(), pagesAfterDesign);
        preview->done(0);
    });
    answers.Then([&](QWidget* dialog) {
        auto* designer = qobject_cast<DesignerWindow*>(dialog);
        ASSERT_TRUE(designer);
        EXPECT_EQ(designer->format()->id, format);
        edit(designer, rowText(QStringLiteral("改-[BCK03]")));
        designer->action(QStringLiteral("save"))->trigger();
        designer->done(0);
    });
    answers.Then([&](QWidget* dialog) {
        auto* designer = qobject_cast<DesignerWindow*>(dialog);
        ASSERT_TRUE(designer);
        designer->done(0);
    });
    WordBool ok = QvFalse;
    ASSERT_EQ(engine->Preview(format, QvFalse, &ok), S_OK) << errorText(engine.get()).toStdString();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(pagesAfterDesign, 3);
    // A later print of the same id uses the saved layout.
    ASSERT_EQ(engine->Print(format, QvFalse, QvFalse, &ok), S_OK) << errorText(engine.get()).toStdString();
    EXPECT_EQ(printed().pageCount(), 3);
    // The first page ends with the first department in its new text.
    EXPECT_EQ(printed().lines(0).last(), QStringLiteral("改-门诊收费处"));

    // Saved as a new format there: the preview shows the new one.
    answers.Then([&](QWidget* dialog) {
        auto* preview = qobject_cast<PreviewWindow*>(dialog);
        ASSERT_TRUE(preview);
        // The stored format still breaks pages, yet after the designer saves a copy without breaks
        // the preview shows that copy on one page.
        preview->designAction()->trigger();
        EXPECT_EQ(preview->pageCount(), 1);
        preview->done(0);
    });
    int copy = 0;
    answers.Then([&](QWidget* dialog) {
        auto* designer = qobject_cast<DesignerWindow*>(dialog);
        ASSERT_TRUE(designer);
        edit(designer, [](ReportLayout& layout, DesignSelection&) { layout.data[0].row.pageBreakAfter = false; });
        designer->action(QStringLiteral("saveAs"))->trigger();
        copy = designer->savedFormatId();
        designer->done(0);
    });
    answers.Then([&](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->accept(); });   // name and default as proposed
    ASSERT_EQ(engine->Preview(format, QvFalse, &ok), S_OK) << errorText(engine.get()).toStdString();
    EXPECT_EQ(answers.Pending(), 0);
    // The copy got a new id, larger than the original's.
    EXPECT_GT(copy, format);

    // A layout saved with a fault: the preview says so and stays open.
    answers.Then([&](QWidget* dialog) {
        // The original still breaks after each row, so this preview starts with three pages.
        auto* preview = qobject_cast<PreviewWindow*>(dialog);
        ASSERT_TRUE(preview);
        preview->designAction()->trigger();
        EXPECT_EQ(preview->pageCount(), 3);   // still the pages it showed
        preview->done(0);
    });
    answers.Then([&](QWidget* dialog) {
        auto* designer = qobject_cast<DesignerWindow*>(dialog);
        ASSERT_TRUE(designer);
        edit(designer, rowText(QStringLiteral("[sum(BCK03)]")));   // texts cannot be summed
        designer->action(QStringLiteral("save"))->trigger();
        designer->done(0);
    });
    QString warning;
    // The warning shows after the designer closes, when the saved layout cannot be rendered.
    answers.Then([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_TRUE(box);
        warning = box->text();
        box->done(QMessageBox::Ok);
    });
    ASSERT_EQ(engine->Preview(format, QvFalse, &ok), S_OK) << errorText(engine.get()).toStdString();
    EXPECT_EQ(answers.Pending(), 0);
    // The warning names the format.
    EXPECT_TRUE(warning.contains(QStringLiteral("格式“部门”"))) << warning.toStdString();
}

// Runs every test once on each backend the support code provides.
QVDB_INSTANTIATE_BACKENDS(ReportEngineTest);
