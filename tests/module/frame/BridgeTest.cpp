// The host bridge against the real host services.
#include "FakeExtension.h"
#include "ModuleTestHost.h"

#include "frame/uIApplication.h"
#include "frame/uQvLocalizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <stdexcept>

namespace {

using qvtest::TTestHost;

// Fixture that owns a test host; Attach first gives the host application to QvApplication and then
// binds its library, the same order every test here uses.
class BridgeTest : public qvtest::ModuleTest {
protected:
    void Attach()
    {
        QvApplication->SetHost(host.app.get());
        QvApplication->Attach();
    }

    TTestHost host;
};

TEST_F(BridgeTest, BeforeAttachScriptsAreEmptyLogIsSilentAndDocumentsFail)
{
    // The script is stored in the host library before Attach, so the empty GetScript answer below
    // shows the bridge does not read the library until it is bound.
    host.library->setScript(7, QStringLiteral("select 1"));
    // SetHost alone connects the host but leaves the library unconnected.
    QvApplication->SetHost(host.app.get());
    EXPECT_TRUE(QvApplication->HostConnected());
    EXPECT_FALSE(QvApplication->LibraryConnected());
    EXPECT_EQ(QvApplication->GetScript(7), QString());
    EXPECT_EQ(QvApplication->GetParameter(100, 101001, 1), QString());
    // Logged before Attach, this record is dropped and the library's log stays empty.
    QvApplication->Log(llInformation, QStringLiteral("测试"), QStringLiteral("标题"), QStringLiteral("内容"));
    EXPECT_TRUE(host.library->log().records().empty());
    // Without a library both factory calls must throw an Exception carrying a text instead of
    // returning an empty object.
    try {
        QvApplication->NewXMLDocument();
        FAIL() << "a document without library";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("创建XML文档管理接口失败."));
    }
    try {
        QvApplication->NewLookupTable();
        FAIL() << "a lookup table without library";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("创建可回收的查询表失败."));
    }

    QvApplication->Attach();
    EXPECT_TRUE(QvApplication->LibraryConnected());
    EXPECT_TRUE(QvApplication->Library3());
    EXPECT_EQ(QvApplication->GetScript(7), QStringLiteral("select 1"));
    QvApplication->Log(llInformation, QStringLiteral("测试"), QStringLiteral("标题"), QStringLiteral("内容"));
    // The single record carries module Quorvia plus the source and text given to Log; the title
    // argument is not among the checked fields.
    ASSERT_EQ(host.library->log().records().size(), 1u);
    const qvhost::LogRecord& record = host.library->log().records().front();
    EXPECT_EQ(record.module, QStringLiteral("Quorvia"));
    EXPECT_EQ(record.source, QStringLiteral("测试"));
    EXPECT_EQ(record.text, QStringLiteral("内容"));
    EXPECT_TRUE(QvApplication->NewXMLDocument());
}

// Every field set in HostOptions must come back unchanged through its getter as a plain value
// record.
TEST_F(BridgeTest, HostRecordsArriveAsValues)
{
    qvhost::HostOptions options;
    options.systemTitle = QStringLiteral("体检系统");
    options.windowMode = 2;
    options.windowBorder = true;
    options.imeName = QStringLiteral("拼音");
    options.buttonStyle = 3;
    options.user = {17, QStringLiteral("u17"), QStringLiteral("李四"), QDateTime(QDate(2026, 1, 2), QTime(8, 30))};
    options.font = {QStringLiteral("宋体"), true, 12, 2};
    options.paths.workFolder = QStringLiteral("/tmp/qv-work");
    // A second host built from these options replaces the fixture's host; no Attach is done, since
    // these getters are answered by the host application alone.
    TTestHost configured(options);
    QvApplication->SetHost(configured.app.get());

    EXPECT_EQ(QvApplication->GetAppName(), QStringLiteral("Quorvia"));
    EXPECT_EQ(QvApplication->GetSystemInfo().Title, QStringLiteral("体检系统"));
    const TQvConfigInfo config = QvApplication->GetConfigInfo();
    EXPECT_EQ(config.WindowMode, 2);
    EXPECT_TRUE(config.WindowBorder);
    EXPECT_EQ(config.ImeName, QStringLiteral("拼音"));
    EXPECT_EQ(config.ButtonStyle, 3);
    const TQvUserInfo user = QvApplication->GetUserInfo();
    EXPECT_EQ(user.UserId, 17);
    EXPECT_EQ(user.UserCode, QStringLiteral("u17"));
    EXPECT_EQ(user.UserName, QStringLiteral("李四"));
    EXPECT_EQ(user.LoginTime, QDateTime(QDate(2026, 1, 2), QTime(8, 30)));
    const TQvFontInfo font = QvApplication->GetFontInfo();
    EXPECT_EQ(font.FontName, QStringLiteral("宋体"));
    EXPECT_TRUE(font.UseFont);
    EXPECT_EQ(font.Size, 12);
    EXPECT_EQ(font.Style, 2);
    EXPECT_EQ(QvApplication->GetPathInfo().WorkFolder, QStringLiteral("/tmp/qv-work"));
}

// GetPrograms sends ".Programs Quorvia;<id>" to the library and splits the answer at the first ";"
// into kind and icon.
TEST_F(BridgeTest, GetProgramsReadsTheTwoNumbersByTheSplitRules)
{
    Attach();
    host.library->setProgram(QStringLiteral("Quorvia"), 21, 12, 7);
    int32_t kind = -1;
    int32_t icon = -1;
    QvApplication->GetPrograms(21, kind, icon);
    EXPECT_EQ(kind, 12);
    EXPECT_EQ(icon, 7);

    // Each case scripts the answer to the same command; for example "3;4;5" splits into "3" and
    // "4;5", giving kind 3 and icon 0 because "4;5" is not a number, just as "x;7" gives kind 0.
    struct Case {
        bool done;
        const char* answer;
        int32_t kind;
        int32_t icon;
    } cases[] = {
        {true, "12;7", 12, 7},
        {true, "x;7", 0, 7},
        {true, "12;", 12, 0},
        {true, "12", -1, -1},       // no ";": both unchanged
        {false, "5;6", -1, -1},     // command failed: both unchanged
        {true, "3;4;5", 3, 0},      // split at the first ";"
    };
    for (const Case& c : cases) {
        host.library->answer(QStringLiteral(".Programs Quorvia;33"), c.done, QString::fromUtf8(c.answer));
        // Reset to -1 before each call so an output the call leaves alone shows up as -1.
        kind = -1;
        icon = -1;
        QvApplication->GetPrograms(33, kind, icon);
        EXPECT_EQ(kind, c.kind) << c.answer;
        EXPECT_EQ(icon, c.icon) << c.answer;
    }
    // Confirms the command text that GetPrograms sends to the library.
    EXPECT_TRUE(host.library->commands().contains(QStringLiteral(".Programs Quorvia;33")));
}

// GetScriptFmt fills the script's %d and %s placeholders from the argument list.
TEST_F(BridgeTest, AScriptWhosePlaceholdersDoNotFitIsLoggedRawAndRaised)
{
    Attach();
    const QString raw = QStringLiteral("select * from FAA1 where AAK01=%d and FAA06='%s'");
    host.library->setScript(358, raw);
    EXPECT_EQ(QvApplication->GetScriptFmt(358, {3, QStringLiteral("A")}),
              QStringLiteral("select * from FAA1 where AAK01=3 and FAA06='A'"));
    // A call whose arguments fit logs nothing under this title.
    EXPECT_TRUE(host.logged(QStringLiteral("提取脚本")).isEmpty());

    // A string passed for %d does not fit: the call throws and logs the unformatted script at
    // level 5 with source Quorvia.
    EXPECT_THROW(QvApplication->GetScriptFmt(358, {QStringLiteral("3")}), Exception);
    const auto records = host.logged(QStringLiteral("提取脚本"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].level, 5);
    EXPECT_EQ(records[0].source, QStringLiteral("Quorvia"));
    EXPECT_EQ(records[0].text, raw);
}

// Static recorders, because lifecycle procedures are plain function pointers with no object; First
// records each stage it receives, and both record the order of calls.
struct LifecycleCalls {
    static inline QList<int> stages;
    static inline QStringList order;
    static void First(uint8_t stage)
    {
        stages << stage;
        order << QStringLiteral("first");
    }
    static void Second(uint8_t) { order << QStringLiteral("second"); }
};

TEST_F(BridgeTest, ALifecycleProcedureRegisteredTwiceRunsOncePerStageInRegistrationOrder)
{
    LifecycleCalls::stages.clear();
    LifecycleCalls::order.clear();
    // First is registered twice, yet stages must read 0, 1, 2 with no repeats, so a second
    // registration of the same procedure adds no extra call.
    QvApplication->RegisterLifecycleProc(&LifecycleCalls::First);
    QvApplication->RegisterLifecycleProc(&LifecycleCalls::Second);
    QvApplication->RegisterLifecycleProc(&LifecycleCalls::First);
    for (uint8_t stage : {lsLibraryBound, lsLibraryUnbound, lsCloseAccepted})
        QvApplication->RunLifecycle(stage);
    EXPECT_EQ(LifecycleCalls::stages, (QList<int>{0, 1, 2}));
    // Within each stage first runs before second, the order of first registration; six entries
    // means two calls for each of the three stages.
    EXPECT_EQ(LifecycleCalls::order.mid(0, 2), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(LifecycleCalls::order.size(), 6);

    // Detach runs stage 1 and empties the list.
    QvApplication->Detach();
    // After Detach the list is empty, so this run adds nothing; the trailing 1 in stages came from
    // Detach itself.
    QvApplication->RunLifecycle(lsLibraryBound);
    EXPECT_EQ(LifecycleCalls::stages, (QList<int>{0, 1, 2, 1}));
}

TEST_F(BridgeTest, TheLocaliserTranslatesStandardTextsWhileTheLibraryIsBound)
{
    // Before Attach no localiser is installed, so Qt's standard text comes back untranslated.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    Attach();
    ASSERT_NE(QvLocalizer(), nullptr);
    EXPECT_GT(QvLocalizer()->Count(), 0);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    // A text missing from the localiser's table comes back as given.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "不在表中"), QStringLiteral("不在表中"));
    // Detach removes the localiser, and translation falls back to the source text.
    QvApplication->Detach();
    EXPECT_EQ(QvLocalizer(), nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// Each handled exception is logged under the same title and shown with MB_ICONERROR and the system
// title as caption; an E_UNEXPECTED failure shows fixed advice instead of its own message, while
// its log record keeps the original message.
TEST_F(BridgeTest, HandleExceptionLogsAndShowsTheMessageOrTheAdviceForACatastrophicFailure)
{
    Attach();
    host.app->setSystemTitle(QStringLiteral("标题"));
    QvApplication->HandleException(Exception(QStringLiteral("保存失败.主键冲突")));
    QvApplication->HandleException(EOleException(QStringLiteral("OLE 错误 8000FFFF: 灾难性故障"), E_UNEXPECTED));
    QvApplication->HandleException(std::runtime_error("bad state"));

    const QList<qvhost::HostMessage>& shown = host.app->messages();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].text, QStringLiteral("保存失败.主键冲突"));
    EXPECT_EQ(shown[0].flags, MB_ICONERROR);
    EXPECT_EQ(shown[0].caption, QStringLiteral("标题"));
    EXPECT_EQ(shown[1].text,
              QStringLiteral("系统参数设置错误，请偿试重新启动系统。如果问题仍存在，请联系管理员解决或与软件开发商联系。"));
    EXPECT_EQ(shown[2].text, QStringLiteral("bad state"));

    // One record per call, with the exception's type name as source.
    const auto records = host.logged(QStringLiteral("未知异常"));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].level, 5);
    EXPECT_EQ(records[0].source, QStringLiteral("Exception"));
    EXPECT_EQ(records[1].source, QStringLiteral("EOleException"));
    EXPECT_EQ(records[1].text, QStringLiteral("OLE 错误 8000FFFF: 灾难性故障"));
    EXPECT_EQ(records[2].source, QStringLiteral("std::runtime_error"));
}

// Before Attach the guard swallows the exception and shows nothing.
TEST_F(BridgeTest, TheGuardRoutesAnEscapingExceptionToTheHandlerOnceAttached)
{
    QvApplication->SetHost(host.app.get());
    QvGuard([] { throw Exception(QStringLiteral("未接管")); });
    EXPECT_TRUE(host.app->messages().isEmpty());

    QvApplication->Attach();
    bool ran = false;
    QvGuard([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(host.app->messages().isEmpty());
    QvGuard([] { throw Exception(QStringLiteral("操作失败")); });
    // A thrown value that is not an exception class still reaches the host, with a fixed text.
    QvGuard([] { throw 42; });
    ASSERT_EQ(host.app->messages().size(), 2);
    EXPECT_EQ(host.app->messages()[0].text, QStringLiteral("操作失败"));
    EXPECT_EQ(host.app->messages()[1].text, QStringLiteral("未知异常"));
}

// The code is bound to ":Code" of script 86: whatever it holds, the
// statement text stays the script's.
TEST_F(BridgeTest, LookupIdBindsTheCodeToTheScript)
{
    Attach();
    host.library->setScript(86, QStringLiteral("select ID from AAK1 where AAK02=:Code"));
    QStringList statements;
    QStringList codes;
    // The fake query records the statement and its bound parameters and returns the row 42 only
    // for the code "known".
    host.library->setLookupQuery([&](const QString& sql, const qvhost::LookupParams& params) {
        statements << sql;
        for (const auto& [name, value] : params)
            codes << name + QLatin1Char('=') + value.toString();
        qvhost::LookupRows rows;
        rows.columns = {QStringLiteral("ID")};
        if (params.size() == 1 && params[0].second == QStringLiteral("known"))
            rows.rows = {{QVariant(42)}};
        return rows;
    });
    EXPECT_EQ(QvApplication->LookupId(QStringLiteral("known")), 42);
    // Text containing quotes stays a parameter value: no row matches, so LookupId returns 0, and
    // the statement sent is the same as for the first call.
    EXPECT_EQ(QvApplication->LookupId(QStringLiteral("x' or '1'='1")), 0);
    EXPECT_EQ(statements, QStringList(2, QStringLiteral("select ID from AAK1 where AAK02=:Code")));
    EXPECT_EQ(codes, (QStringList{QStringLiteral("Code=known"), QStringLiteral("Code=x' or '1'='1")}));
}

TEST_F(BridgeTest, HostCommandsAndTheirFailures)
{
    Attach();
    QString answer;
    // A known command answers true with its text; an unknown one answers false.
    EXPECT_TRUE(QvApplication->HostCommand(QStringLiteral(".TimeOut"), answer));
    EXPECT_EQ(answer, QStringLiteral("30"));
    EXPECT_FALSE(QvApplication->HostCommand(QStringLiteral(".NoSuchCommand"), answer));

    host.library->setReportConfigId(12, 3456);
    EXPECT_TRUE(QvApplication->GetReportConfigId(12, answer));
    EXPECT_EQ(answer, QStringLiteral("3456"));

    // MD5 of "abc" is compared in lower case against the standard digest of that input.
    EXPECT_EQ(QvApplication->MD5(QStringLiteral("abc")).toLower(), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // With the library's file version set below the one MD5 needs, the same call throws a version
    // text instead of hashing.
    host.library->setFileVersion(QStringLiteral("8.0.0.60"));
    try {
        QvApplication->MD5(QStringLiteral("abc"));
        FAIL() << "MD5 on an old library";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("无效的函数。QVLibrary.dll 8.0.0.61 及以上版本支持。"));
    }
}

TEST_F(BridgeTest, AFailingHostCallComesBackAsAnExceptionWithTheHostsText)
{
    Attach();
    // 12.5 is accepted; 1e300 makes the host fail, and the failure arrives as an EOleException
    // holding a failing code and the host's own text.
    EXPECT_FALSE(QvApplication->AmountToText(0, 12.5).isEmpty());
    try {
        QvApplication->AmountToText(0, 1e300);
        FAIL() << "no error from the host";
    } catch (const EOleException& e) {
        EXPECT_TRUE(QvFailed(e.ErrorCode()));
        EXPECT_EQ(e.Message(), QStringLiteral("amount out of range"));
    }
    try {
        // No extension serves this interface, so the lookup throws with the interface name inside
        // the message.
        QvApplication->GetHostInterface(QStringLiteral("IQVGridConfig"));
        FAIL() << "an interface the host does not have";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("没有找到提供[IQVGridConfig]的扩展"));
    }
}

TEST_F(BridgeTest, HostInterfacesAreAskedOfTheServingExtensionOrOfTheProvider)
{
    Attach();
    // A fake extension offering IQVGridConfig, registered with the host under that name;
    // GetHostInterface must return that very object.
    QvPtr<qvtest::TFakeExtension> grid = qvtest::TFakeExtension::create(QStringLiteral("网格配置"));
    grid->offer(QStringLiteral("IQVGridConfig"));
    host.app->registerExtension(QStringLiteral("IQVGridConfig"), grid.get());
    QvPtr<IUnknown> found = QvApplication->GetHostInterface(QStringLiteral("IQVGridConfig"));
    EXPECT_EQ(found.get(), static_cast<IUnknown*>(grid.get()));

    QvPtr<qvtest::TFakeExtension> rate = qvtest::TFakeExtension::create(QStringLiteral("QV.Rate"));
    rate->offer(QStringLiteral("IQVInvoice_SJ"));
    host.app->registerModule(QStringLiteral("QV.Rate"), rate.get());
    // GetHostInterfaceFrom asks a named module, and an empty or unregistered module name must
    // throw.
    found = QvApplication->GetHostInterfaceFrom(QStringLiteral("IQVInvoice_SJ"), QStringLiteral("QV.Rate"));
    EXPECT_EQ(found.get(), static_cast<IUnknown*>(rate.get()));
    EXPECT_THROW(QvApplication->GetHostInterfaceFrom(QStringLiteral("IQVInvoice_SJ"), QString()), Exception);
    EXPECT_THROW(QvApplication->GetHostInterfaceFrom(QStringLiteral("IQVInvoice_SJ"), QStringLiteral("QV.None")),
                 Exception);
}

TEST_F(BridgeTest, NoticesAndMessagesReachTheHost)
{
    Attach();
    // Each of the three calls reaches the host as one status notice, with kinds 1, 2 and 4 in call
    // order.
    QvApplication->ShowWaitText(QStringLiteral("正在查询..."));
    QvApplication->HideWaitText();
    QvApplication->ReportConnectionLost();
    const auto& status = host.app->statusNotices();
    ASSERT_EQ(status.size(), 3);
    EXPECT_EQ(status[0].kind, 1);
    EXPECT_EQ(status[0].text, QStringLiteral("正在查询..."));
    EXPECT_EQ(status[1].kind, 2);
    EXPECT_EQ(status[2].kind, 4);

    // Each form notice reaches the host with the window, and for the extended call also the
    // caption and icon.
    QvApplication->NotifyForm(fnDestroyed, 1234);
    QvApplication->NotifyFormEx(fnShownEmbedded, 99, QStringLiteral("票据管理"), 5);
    const auto& forms = host.app->formNotices();
    ASSERT_EQ(forms.size(), 2);
    EXPECT_EQ(forms[0].kind, 2);
    EXPECT_EQ(forms[0].window, 1234);
    EXPECT_EQ(forms[1].caption, QStringLiteral("票据管理"));
    EXPECT_EQ(forms[1].icon, 5);

    // An active window is set so the message's owner can be checked as that widget's address.
    QWidget active;
    active.show();
    QApplication::setActiveWindow(&active);
    // The handler's return value 6 is what ShowHostMessage must hand back to its caller.
    host.app->setMessageHandler([](const qvhost::HostMessage&) { return 6; });
    EXPECT_EQ(QvApplication->ShowHostMessage(QStringLiteral("确定删除?"), 4), 6);
    ASSERT_EQ(host.app->messages().size(), 1);
    EXPECT_EQ(host.app->messages()[0].owner, reinterpret_cast<QvHandle>(&active));
    EXPECT_EQ(host.app->messages()[0].flags, 4);
}

TEST_F(BridgeTest, TerminatedIsLoggedWhenItChanges)
{
    Attach();
    // The same value is set twice but logged once, so only a change of the flag writes a record.
    QvApplication->SetTerminated(true);
    QvApplication->SetTerminated(true);
    EXPECT_TRUE(QvApplication->Terminated());
    const auto records = host.logged(QStringLiteral("Terminated"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].source, QStringLiteral("QvApplication"));
    EXPECT_EQ(records[0].text, QStringLiteral("Terminated 终止应用程序接口"));
}

} // namespace
