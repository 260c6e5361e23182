// The plug-in object and its command registry, driven through IQVExtention
// the way the host drives it, against the real host services.
#include "entry/uModuleEntry.h"
#include "FakeExtension.h"
#include "ModuleTestHost.h"
#include "RecordingCoreDMLink.h"
#include "TestWindows.h"

#include "frame/uCaseCore.h"
#include "frame/uIApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDomDocument>
#include <QPointer>
#include <QTimer>

namespace {

using qvtest::TTestHost;

// Collects each lifecycle stage number the application reports, in call order. The members are
// static because a plain function pointer is registered, and SetUp clears the list so stages from
// one test never reach the next.
struct StageCounter {
    static inline QList<int> stages;
    static void Proc(uint8_t stage) { stages << stage; }
};

class PackageTest : public qvtest::ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        StageCounter::stages.clear();
        // Registered before any test calls Create, so the stage the construction reports is
        // caught. Tests expect {0} after construction, 2 after an accepted close query, and {0, 1}
        // after release.
        QvApplication->RegisterLifecycleProc(&StageCounter::Proc);
    }
    void TearDown() override
    {
        // The plug-in is released first, while the recording link and the host services still
        // exist, because its teardown still calls them. The link is cleared afterwards so a later
        // test never reaches this fixture's link.
        plugin.reset();
        SetCoreDMLink(nullptr);
        ModuleTest::TearDown();
    }

    void Create(IQvApplication* withHost)
    {
        // The factory result is handed to plugin. ASSERT_TRUE inside a void helper returns only
        // from Create, so the calling test goes on even if construction gave nothing.
        plugin = QvPtr<IQVExtention>::adopt(CreateFiacctPlugin(withHost));
        ASSERT_TRUE(plugin);
    }
    // The default case builds the plug-in against the fixture host's application object.
    void Create() { Create(host.app.get()); }

    // Execute as the host calls it; the text is in/out.
    int32_t Execute(int32_t command, int32_t param, QString& text)
    {
        // The wide buffer carries the text both ways. Result starts at -1, so a call that never
        // writes it shows as -1. The HRESULT goes to lastHr separately, because some tests check
        // the command result and the HRESULT apart.
        QvWide wide(text);
        int32_t result = -1;
        lastHr = plugin->Execute(command, param, wide.inout(), &result);
        // The answer is copied back so the caller's string holds whatever Execute wrote.
        text = wide.toQString();
        return result;
    }
    // Runs a command with empty text and drops any answer text.
    int32_t Execute(int32_t command, int32_t param = 0)
    {
        QString text;
        return Execute(command, param, text);
    }
    QString LastError() const
    {
        QvWide text;
        plugin->GetLastError(text.out());
        return text.toQString();
    }
    bool Initialized() const
    {
        // This starts false, so a GetInitialized call that writes nothing reads as not
        // initialized. The value is compared with QvTrue rather than tested for nonzero.
        WordBool ok = 0;
        plugin->GetInitialized(&ok);
        return ok == QvTrue;
    }
    static QDomElement ListRoot(const QString& xml)
    {
        QDomDocument doc;
        // EXPECT rather than ASSERT, so a parse failure still returns the (null) root element. The
        // raw XML is printed so the bad text is visible.
        EXPECT_TRUE(doc.setContent(xml)) << qPrintable(xml);
        return doc.documentElement();
    }
    // Answers the next modal window with a modal result once its loop runs.
    static void AnswerModal(int result)
    {
        // A zero-delay timer fires only once an event loop runs, which here is the modal loop that
        // Execute enters. It must therefore be queued before Execute. If no modal widget is active
        // at that moment, nothing happens.
        QTimer::singleShot(0, [result] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->done(result);
        });
    }
    static void FlushDeletes()
    {
        // Deferred deletes posted from outside a running loop are sent explicitly here, then any
        // remaining events are processed. Without this, a window closed with deleteLater would
        // still be alive when the test checks for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    TTestHost host;
    // Declared before plugin, so members are destroyed in reverse and the link is destroyed after
    // the plug-in that uses it.
    qvtest::TRecordingCoreDMLink link;  // outlives the plug-in
    QvPtr<IQVExtention> plugin;
    // Starts as S_OK, so a test that reads it before any Execute sees success.
    HRESULT lastHr = S_OK;
};

// --- construction

TEST_F(PackageTest, ConstructsAgainstTheHostAndReportsItself)
{
    // The title is set before Create because construction reads it from the host, and AppTitle
    // must echo it afterwards.
    host.app->setSystemTitle(QStringLiteral("体检系统"));
    Create();
    EXPECT_TRUE(Initialized());
    double version = 0;
    ASSERT_EQ(plugin->GetVersion(&version), S_OK);
    EXPECT_DOUBLE_EQ(version, 2.8);
    QvWide name;
    ASSERT_EQ(plugin->GetName(name.out()), S_OK);
    EXPECT_EQ(name.toQString(), QStringLiteral("Qv.Fiacct"));
    EXPECT_EQ(QvApplication->ModuleName(), QStringLiteral("Qv.Fiacct"));
    EXPECT_EQ(QvApplication->AppTitle(), QStringLiteral("体检系统"));
    // Construction reports stage 0 exactly once and no other stage.
    EXPECT_EQ(StageCounter::stages, QList<int>{0});
    // With no window mode set on the host, the package reports mode 1.
    EXPECT_EQ(CasePackage->WindowMode(), 1);

    // The pointer is preset to a non-null value and the result to -1, which proves GetInterface
    // clears the pointer and writes 0 for an unknown interface name.
    IUnknown* intf = reinterpret_cast<IUnknown*>(1);
    int32_t result = -1;
    ASSERT_EQ(plugin->GetInterface(&intf, 0, u"IQVAnything", &result), S_OK);
    EXPECT_EQ(intf, nullptr);
    EXPECT_EQ(result, 0);
}

// Every out pointer, and the Result of Execute and GetInterface, may not be
// null: the answer is E_POINTER, and nothing is written anywhere.
TEST_F(PackageTest, ANullOutPointerIsEPointer)
{
    Create();
    EXPECT_EQ(plugin->GetVersion(nullptr), E_POINTER);
    EXPECT_EQ(plugin->GetName(nullptr), E_POINTER);
    EXPECT_EQ(plugin->GetLastError(nullptr), E_POINTER);
    EXPECT_EQ(plugin->GetModuleHandle(nullptr), E_POINTER);
    EXPECT_EQ(plugin->GetInitialized(nullptr), E_POINTER);
    QvWide text;
    // With a null Result, Execute answers E_POINTER and leaves the text buffer empty.
    EXPECT_EQ(plugin->Execute(-10, 0, text.inout(), nullptr), E_POINTER);
    EXPECT_TRUE(text.toQString().isEmpty());
    int32_t result = -1;
    EXPECT_EQ(plugin->GetInterface(nullptr, 0, QvWide(QStringLiteral("IQVAnything")).in(), &result), E_POINTER);
    // The null interface pointer makes the call fail before Result is touched, so it keeps -1.
    EXPECT_EQ(result, -1);
    IUnknown* intf = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(plugin->GetInterface(&intf, 0, QvWide(QStringLiteral("IQVAnything")).in(), nullptr), E_POINTER);
    QvWide error;
    ASSERT_EQ(plugin->GetLastError(error.out()), S_OK);
    // The last error names the Result parameter, which was the one left null in the previous call.
    EXPECT_EQ(error.toQString(), QStringLiteral("参数 Result 为空"));

    // A null Text of Execute reads as the empty text; an answer is dropped.
    EXPECT_EQ(plugin->Execute(-10, 0, nullptr, &result), S_OK);
    // Command -10 still answers erDone; the tag text it would give has nowhere to go.
    EXPECT_EQ(result, erDone);
}

TEST_F(PackageTest, WithoutHostTheConstructionFailsAndExecuteCannotReachTheCore)
{
    // Without a host, construction records the host-setup error. The first Execute then replaces
    // it with the core-loading error, and later commands keep failing.
    Create(nullptr);
    EXPECT_FALSE(Initialized());
    EXPECT_EQ(LastError(), QStringLiteral("设置主应用程序接口失败."));
    EXPECT_EQ(Execute(-1), erFailed);
    EXPECT_EQ(LastError(), QStringLiteral("加载核心接口失败。"));
    EXPECT_EQ(Execute(4), erFailed);
}

TEST_F(PackageTest, AHostBelowVersion159IsRefusedAndNoCommandsAreListed)
{
    // Version 1.58 is just below the accepted 1.59, so construction refuses it and reports no
    // lifecycle stage.
    host.app->setVersion(1.58);
    Create();
    EXPECT_FALSE(Initialized());
    EXPECT_EQ(LastError(), QStringLiteral("验证 Quorvia 应用程序版本过低，请升级 Quorvia.exe 到 8.0.1.33 及以上版本。"));
    EXPECT_TRUE(StageCounter::stages.isEmpty());
    // After a refused construction, registering adds nothing, so the command list is empty.
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("测试"));
    EXPECT_EQ(CasePackage->RegistrationCount(), 0);
    QString text = QStringLiteral("unchanged");
    // The listing answers erNothing and overwrites the caller's text with an empty string.
    EXPECT_EQ(Execute(-1, 0, text), erNothing);
    EXPECT_EQ(text, QString());
}

TEST_F(PackageTest, AHostOfVersion159IsAccepted)
{
    // The check is inclusive: exactly 1.59 is accepted.
    host.app->setVersion(1.59);
    Create();
    EXPECT_TRUE(Initialized());
}

TEST_F(PackageTest, ARequiredHostNameMustMatchAndTheLibraryNameSkipsTheVersionCheck)
{
    // The package is built directly, so the host has to be set by hand. Each inner block releases
    // its package before Stop/StartFiacctModule resets the module state for the next case.
    QvApplication->SetHost(host.app.get());
    {
        // A required host name that does not match fails construction with the not-a-subsystem
        // error.
        QvPtr<TCasePackageEx> other = TCasePackageEx::Create(QStringLiteral("Qv.Fiacct"), 0, QStringLiteral("Medivia"));
        EXPECT_FALSE(other->Initialized());
        EXPECT_EQ(other->LastError(), QStringLiteral("该文件不是当前应用程序的子系统."));
    }
    StopFiacctModule();
    StartFiacctModule();
    QvApplication->SetHost(host.app.get());
    {
        // The name written in lower case is still accepted, and the tag given to Create comes back
        // from Tag.
        QvPtr<TCasePackageEx> same = TCasePackageEx::Create(QStringLiteral("Qv.Fiacct"), 5, QStringLiteral("quorvia"));
        EXPECT_TRUE(same->Initialized()) << qPrintable(same->LastError());
        EXPECT_EQ(same->Tag(), 5);
    }
    StopFiacctModule();
    StartFiacctModule();
    // Version 1.0 would be refused for the module name, but the library name passes without the
    // version check.
    host.app->setVersion(1.0);
    QvApplication->SetHost(host.app.get());
    {
        QvPtr<TCasePackageEx> library = TCasePackageEx::Create(QStringLiteral("qv.library"), 0, QString());
        EXPECT_TRUE(library->Initialized()) << qPrintable(library->LastError());
    }
}

// --- the command list

TEST_F(PackageTest, TheCommandListNamesEveryListedRegistration)
{
    Create();
    // Listed registration with a hint, which the list writes as the item's element text.
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("测试文档"), true,
                                 QStringLiteral("说明"));
    // The false flag keeps 102 out of the command list.
    CasePackage->RegisterCommand(102, &TTestDialog::staticMetaObject, QStringLiteral("隐藏"), false);
    // Even with its flag false, a null class with caption "-" still appears in the list, as a
    // Separator.
    CasePackage->RegisterCommand(65535, nullptr, QStringLiteral("-"), false);
    QString text;
    ASSERT_EQ(Execute(-1, 0, text), erDone);
    const QDomElement root = ListRoot(text);
    EXPECT_EQ(root.tagName(), QStringLiteral("FormList"));
    EXPECT_EQ(root.attribute(QStringLiteral("Ver")), QStringLiteral("2.8"));
    // Cmd is the module's file path, and it must be absolute.
    EXPECT_EQ(root.attribute(QStringLiteral("Cmd")), QvApplication->ModuleFileName());
    EXPECT_TRUE(QFileInfo(root.attribute(QStringLiteral("Cmd"))).isAbsolute());

    struct Item {
        QString id, formClass, caption, hint;
    };
    QList<Item> items;
    // Only Item children are read, in document order, so the indexes below follow the list's
    // order.
    for (QDomElement e = root.firstChildElement(QStringLiteral("Item")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Item")))
        items.append({e.attribute(QStringLiteral("ID")), e.attribute(QStringLiteral("FormClass")),
                      e.attribute(QStringLiteral("Caption")), e.text()});
    // Six items: the four built-in commands 4, 37, 38 and 39, then 101 and the 65535 separator.
    // 102 is absent.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0].id, QStringLiteral("4"));
    EXPECT_EQ(items[0].formClass, QStringLiteral("TFrmQVFiacct_FAA1"));
    EXPECT_EQ(items[0].caption, QStringLiteral("票据管理"));
    EXPECT_EQ(items[1].id, QStringLiteral("37"));
    EXPECT_EQ(items[1].formClass, QStringLiteral("TfrmQVFiacct_FAH1"));
    EXPECT_EQ(items[1].caption, QStringLiteral("票据入库管理"));
    EXPECT_EQ(items[2].id, QStringLiteral("38"));
    EXPECT_EQ(items[2].formClass, QStringLiteral("Separator"));
    EXPECT_EQ(items[2].caption, QStringLiteral("银联交易实用工具包"));
    EXPECT_EQ(items[3].id, QStringLiteral("39"));
    EXPECT_EQ(items[3].formClass, QStringLiteral("Separator"));
    EXPECT_EQ(items[3].caption, QStringLiteral("机打发票实用工具包"));
    EXPECT_EQ(items[4].id, QStringLiteral("101"));
    EXPECT_EQ(items[4].formClass, QStringLiteral("TTestDocument"));
    EXPECT_EQ(items[4].hint, QStringLiteral("说明"));
    EXPECT_EQ(items[5].id, QStringLiteral("65535"));
    EXPECT_EQ(items[5].formClass, QStringLiteral("Separator"));
}

// --- opening windows

TEST_F(PackageTest, AnUnregisteredCommandFails)
{
    Create();
    // The error text names the unknown command number.
    EXPECT_EQ(Execute(77), erFailed);
    EXPECT_EQ(LastError(), QStringLiteral("命令(77)不存在或没有注册窗口"));
}

TEST_F(PackageTest, OpeningTheSameCommandTwiceYieldsOneWindowWithTheNewText)
{
    // The library's program record for 101 supplies the kind (3) and icon (4) that the window
    // reports once opened.
    host.library->setProgram(QStringLiteral("Qv.Fiacct"), 101, 3, 4);
    Create();
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("测试文档"));
    QString text = QStringLiteral("第一次");
    ASSERT_EQ(Execute(101, 0, text), erDone);
    ASSERT_EQ(CasePackage->OpenWindows().size(), 1);
    QPointer<TTestDocument> window = qobject_cast<TTestDocument*>(CasePackage->OpenWindows().first());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(window->ProgramID(), 101);
    EXPECT_EQ(window->ProgramKind(), 3);
    EXPECT_EQ(window->ProgramIcon(), 4);

    // The window is hidden first so the test can show that the second open re-shows it through a
    // posted event, not at once.
    window->hide();
    text = QStringLiteral("第二次");
    ASSERT_EQ(Execute(101, 0, text), erDone);
    EXPECT_EQ(CasePackage->OpenWindows().size(), 1);
    // Each open hands the text to SetParams, but only the first open sets the program ID, so the
    // change count stays at 1.
    EXPECT_EQ(window->params, (QStringList{QStringLiteral("第一次"), QStringLiteral("第二次")}));
    EXPECT_EQ(window->programIdChanges, 1);
    EXPECT_FALSE(window->isVisible());
    QCoreApplication::sendPostedEvents(window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PackageTest, TheLastRegistrationOfANumberWins)
{
    Create();
    // A second registration of 101 replaces the first, so the document class opens, not the
    // dialog.
    CasePackage->RegisterCommand(101, &TTestDialog::staticMetaObject, QStringLiteral("旧"));
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("新"));
    ASSERT_EQ(Execute(101), erDone);
    ASSERT_EQ(CasePackage->OpenWindows().size(), 1);
    EXPECT_TRUE(qobject_cast<TTestDocument*>(CasePackage->OpenWindows().first()));
}

TEST_F(PackageTest, InWindowModeOneADocumentWindowHasNoBorderUnlessTheHostAsksForOne)
{
    Create();
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("测试文档"));
    ASSERT_EQ(Execute(101), erDone);
    EXPECT_TRUE(CasePackage->OpenWindows().first()->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Deleting a window removes it from OpenWindows straight away, without waiting for an event.
    delete CasePackage->OpenWindows().first();
    EXPECT_TRUE(CasePackage->OpenWindows().isEmpty());

    // Once the host asks for a border, the next document window keeps its frame in mode 1.
    host.app->setWindowBorder(true);
    ASSERT_EQ(Execute(101), erDone);
    EXPECT_FALSE(CasePackage->OpenWindows().first()->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(PackageTest, AModalWindowAnswersItsResultAndIsFreedAfterwards)
{
    Create();
    CasePackage->RegisterCommand(102, &TTestDialog::staticMetaObject, QStringLiteral("测试对话框"));

    // The answer is queued before Execute, because Execute blocks inside the modal loop.
    AnswerModal(mrOk);
    QString text = QStringLiteral("参数");
    // OK gives erDone and the dialog's GetResult text. The form is freed before Execute returns,
    // so no live form remains.
    EXPECT_EQ(Execute(102, 0, text), erDone);
    EXPECT_EQ(text, QStringLiteral("结果:参数"));
    EXPECT_TRUE(CasePackage->OpenWindows().isEmpty());
    EXPECT_TRUE(TQvBaseForm::LiveForms().isEmpty());

    AnswerModal(mrCancel);
    text = QStringLiteral("参数");
    // Cancel gives erNotHandled and leaves the caller's text as it was.
    EXPECT_EQ(Execute(102, 0, text), erNotHandled);
    EXPECT_EQ(text, QStringLiteral("参数"));
    EXPECT_TRUE(TQvBaseForm::LiveForms().isEmpty());

    // A document window shown with mode 1 is modal too.
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("测试文档"));
    AnswerModal(mrOk);
    // Param 1 shows the document modally, and it is freed the same way.
    EXPECT_EQ(Execute(101, 1, text), erDone);
    EXPECT_TRUE(TQvBaseForm::LiveForms().isEmpty());
}

TEST_F(PackageTest, AWindowWithAlphaBlend99IsShownModally)
{
    Create();
    CasePackage->RegisterCommand(107, &TTestTranslucentDocument::staticMetaObject, QStringLiteral("半透明"));
    bool wasModal = false;
    // Runs inside the modal loop. wasModal records whether this window was the active modal
    // widget; done then ends the loop.
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<TTestTranslucentDocument*>(QApplication::activeModalWidget());
        wasModal = window != nullptr;
        if (window)
            window->done(mrOk);
    });
    QString text;
    // The answer text comes from the window's GetResult, and the window leaves the open list once
    // the modal run ends.
    EXPECT_EQ(Execute(107, 0, text), erDone);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(text, QStringLiteral("半透明"));
    EXPECT_TRUE(CasePackage->OpenWindows().isEmpty());
}

TEST_F(PackageTest, InWindowModeTwoADocumentWindowKeepsItsBorder)
{
    // Mode 2 keeps the frame, but the window is still maximized.
    host.app->setWindowMode(2);
    Create();
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("测试文档"));
    ASSERT_EQ(Execute(101), erDone);
    EXPECT_FALSE(CasePackage->OpenWindows().first()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(CasePackage->OpenWindows().first()->isMaximized());
}

TEST_F(PackageTest, AWindowThatIsNoFormOfTheModuleStillOpensAndLeavesTheListWhenDestroyed)
{
    Create();
    CasePackage->RegisterCommand(103, &TTestPlainWindow::staticMetaObject, QStringLiteral("普通窗口"));
    // A plain QWidget that is no form of the module still opens and is listed.
    ASSERT_EQ(Execute(103), erDone);
    ASSERT_EQ(CasePackage->OpenWindows().size(), 1);
    delete CasePackage->OpenWindows().first();
    EXPECT_TRUE(CasePackage->OpenWindows().isEmpty());

    // The test ends the modal showing of the plain window by hiding it. With no modal result,
    // Execute answers erNotHandled and leaves nothing in the list.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TTestPlainWindow*>(w) && w->isVisible())
                w->hide();
    });
    QString text = QStringLiteral("x");
    EXPECT_EQ(Execute(103, 1, text), erNotHandled);
    EXPECT_TRUE(CasePackage->OpenWindows().isEmpty());
}

TEST_F(PackageTest, AWindowWhoseConstructionFailsIsFreedAndTheMessageKept)
{
    Create();
    CasePackage->RegisterCommand(104, &TTestFailingWindow::staticMetaObject, QStringLiteral("失败"));
    // A construction error of the module's own Exception type gives erFailed with HRESULT S_OK,
    // and its message becomes the last error.
    EXPECT_EQ(Execute(104), erFailed);
    EXPECT_EQ(lastHr, S_OK);
    EXPECT_EQ(LastError(), QStringLiteral("窗体创建失败"));
    EXPECT_TRUE(CasePackage->OpenWindows().isEmpty());
    EXPECT_TRUE(TQvBaseForm::LiveForms().isEmpty());
}

TEST_F(PackageTest, AnExceptionInsideExecuteComesBackAsAFailureHresultWithItsText)
{
    Create();
    CasePackage->RegisterCommand(105, &TTestBrokenWindow::staticMetaObject, QStringLiteral("崩溃"));
    QString text;
    // A std::runtime_error escaping the command turns into a failing HRESULT that carries the
    // exception text, and no form is left behind.
    Execute(105, 0, text);
    EXPECT_TRUE(QvFailed(lastHr));
    EXPECT_EQ(LastError(), QStringLiteral("意外错误"));
    EXPECT_TRUE(TQvBaseForm::LiveForms().isEmpty());
    // The plug-in keeps serving.
    EXPECT_EQ(Execute(-5), erNothing);
    EXPECT_EQ(lastHr, S_OK);
}

TEST_F(PackageTest, ANonModalWindowFreesItselfWhenClosedAndLogsItsLife)
{
    Create();
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("测试文档"));
    ASSERT_EQ(Execute(101), erDone);
    QPointer<QWidget> window = CasePackage->OpenWindows().first();
    // Closing deletes the window later, so FlushDeletes must run before it is checked.
    window->close();
    FlushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(CasePackage->OpenWindows().isEmpty());
    // Create, show and close are each logged once, with the class name as source and the caption
    // as text.
    for (const char* title : {"创建窗体", "显示窗体", "关闭窗体"}) {
        const auto records = host.logged(QString::fromUtf8(title));
        ASSERT_EQ(records.size(), 1) << title;
        EXPECT_EQ(records[0].source, QStringLiteral("TTestDocument"));
        EXPECT_EQ(records[0].text, QStringLiteral("测试文档"));
    }
}

// --- control commands

TEST_F(PackageTest, ControlCommandsAnswerByTheTable)
{
    Create();
    struct Case {
        int32_t command;
        int32_t result;
    } cases[] = {{-4, erNotHandled}, {-6, erNotHandled}, {-13, erNotHandled}, {-100, erNotHandled},
                 {-5, erNothing},    {0, erNothing},     {-11, 1},            {-9, erNotHandled},
                 {-12, erNotHandled}, {-3, erNothing}};
    for (const Case& c : cases) {
        QString text = QStringLiteral("t");
        EXPECT_EQ(Execute(c.command, 7, text), c.result) << c.command;
        EXPECT_EQ(text, QStringLiteral("t")) << c.command;
    }
    // Param 7 is kept by both the application and the package.
    EXPECT_EQ(QvApplication->HostValue(), 7);
    EXPECT_EQ(CasePackage->HostValue(), 7);
    QString tag;
    // The tag is given as its decimal text; this package was created with tag 0.
    EXPECT_EQ(Execute(-10, 0, tag), erDone);
    EXPECT_EQ(tag, QStringLiteral("0"));
    EXPECT_FALSE(CasePackage->Terminating());
    // Command -8 marks the package as terminating.
    EXPECT_EQ(Execute(-8), erDone);
    EXPECT_TRUE(CasePackage->Terminating());
}

TEST_F(PackageTest, TheCloseQueryRunsStageTwoOnlyWhenNoModalWindowIsShown)
{
    Create();
    QDialog dialog;
    int32_t whileModal = -1;
    // The close query is sent from inside the dialog's modal loop, where it fails and runs no
    // stage 2.
    QTimer::singleShot(0, [&] {
        whileModal = Execute(-7);
        dialog.done(QDialog::Accepted);
    });
    dialog.exec();
    EXPECT_EQ(whileModal, erFailed);
    EXPECT_FALSE(CasePackage->CloseAccepted());
    EXPECT_FALSE(StageCounter::stages.contains(2));

    // Without a modal window, the query succeeds, accepts the close and runs stage 2 exactly once.
    EXPECT_EQ(Execute(-7), erDone);
    EXPECT_TRUE(CasePackage->CloseAccepted());
    EXPECT_EQ(StageCounter::stages.count(2), 1);
}

TEST_F(PackageTest, TheOpenWindowListDescribesEachWindow)
{
    Create();
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("测试文档"));
    ASSERT_EQ(Execute(101), erDone);
    QWidget* window = CasePackage->OpenWindows().first();
    QString text;
    // Command -3 writes one Item per open window. Handle is the widget's address as a decimal
    // integer.
    ASSERT_EQ(Execute(-3, 0, text), erDone);
    const QDomElement item = ListRoot(text).firstChildElement(QStringLiteral("Item"));
    EXPECT_EQ(item.attribute(QStringLiteral("ID")), QStringLiteral("0"));
    EXPECT_EQ(item.attribute(QStringLiteral("FormClass")), QStringLiteral("TTestDocument"));
    EXPECT_EQ(item.attribute(QStringLiteral("Caption")), QStringLiteral("测试文档"));
    EXPECT_EQ(item.attribute(QStringLiteral("Visible")), QStringLiteral("True"));
    EXPECT_EQ(item.attribute(QStringLiteral("Handle")), QString::number(reinterpret_cast<qintptr>(window)));
    EXPECT_TRUE(item.nextSiblingElement().isNull());
}

// --- settings

TEST_F(PackageTest, SettingsItemNineWritesTheInputMethodWhereAPropertyDeclaresIt)
{
    // The input-method name is set before the window is built, because the window base applies it
    // during construction.
    host.app->setImeName(QStringLiteral("五笔"));
    Create();
    CasePackage->RegisterCommand(106, &TTestEditorWindow::staticMetaObject, QStringLiteral("编辑"));
    ASSERT_EQ(Execute(106), erDone);
    auto* window = qobject_cast<TTestEditorWindow*>(CasePackage->OpenWindows().first());
    ASSERT_TRUE(window);
    // The window base applied the name when the window was built.
    EXPECT_EQ(window->ime->imeName, QStringLiteral("五笔"));
    host.app->setImeName(QStringLiteral("拼音"));
    // Settings item 9 writes the new name again. The editor takes it through its own ImeName
    // property, the pack editor through its Properties object, and a plain line edit gets no
    // ImeName property at all.
    EXPECT_EQ(Execute(-2, 9), erDone);
    EXPECT_EQ(window->ime->imeName, QStringLiteral("拼音"));
    EXPECT_EQ(window->pack->editProperties()->imeName, QStringLiteral("拼音"));
    EXPECT_FALSE(window->plain->property("ImeName").isValid());
}

TEST_F(PackageTest, SettingsItemOneGivesOpenWindowsTheHostFont)
{
    Create();
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("测试文档"));
    ASSERT_EQ(Execute(101), erDone);
    QWidget* window = CasePackage->OpenWindows().first();
    // Settings item 1 copies the host font to every open window.
    host.app->setFont({QStringLiteral("Noto Serif"), true, 14, 3});
    EXPECT_EQ(Execute(-2, 1), erDone);
    EXPECT_EQ(window->font().family(), QStringLiteral("Noto Serif"));
    EXPECT_EQ(window->font().pointSize(), 14);
    EXPECT_TRUE(window->font().bold());
    EXPECT_TRUE(window->font().italic());
}

TEST_F(PackageTest, TheCoreDataModuleIsSetUpFromTheHostAndDrivenBySettings)
{
    // The link is installed before Create so construction's calls are recorded, in this order:
    // connect with the library timeout, font, button style, then environment.
    SetCoreDMLink(&link);
    host.library->setTimeOut(45);
    host.app->setButtonStyle(2);
    host.app->setFont({QStringLiteral("宋体"), true, 10, 0});
    Create();
    EXPECT_EQ(link.calls, (QStringList{QStringLiteral("connect::45"), QStringLiteral("font:宋体"),
                                       QStringLiteral("buttons:2"), QStringLiteral("environment")}));
    link.calls.clear();
    // Items 10 and 3 both answer erDone even when reopening fails, and across the two of them the
    // link sees a single reopen call.
    link.failReopen = true;
    EXPECT_EQ(Execute(-2, 10), erDone);
    EXPECT_EQ(Execute(-2, 3), erDone);
    EXPECT_EQ(link.calls, QStringList{QStringLiteral("reopen")});
    link.calls.clear();
    // Releasing the plug-in detaches the link.
    plugin.reset();
    EXPECT_EQ(link.calls, QStringList{QStringLiteral("detach")});
}

TEST_F(PackageTest, ATimeoutAnswerThatIsNoNumberGivesThirtySecondsAndModeOneSharesTheConnection)
{
    SetCoreDMLink(&link);
    // A non-numeric timeout answer falls back to 30 seconds.
    host.library->answer(QStringLiteral(".TimeOut"), true, QStringLiteral("abc"));
    Create();
    EXPECT_EQ(link.calls.value(0), QStringLiteral("connect::30"));
    // The plug-in is released and the module restarted so the second construction starts from
    // fresh module state.
    plugin.reset();
    StopFiacctModule();
    StartFiacctModule();

    link.calls.clear();
    // Connection mode 1 shares a connection, here a null one, instead of connecting.
    host.library->setConnectionMode(1);
    Create();
    EXPECT_EQ(link.calls.value(0), QStringLiteral("share:null"));
}

// --- commands served by other plug-ins of the host

TEST_F(PackageTest, CommandsThirtyEightAndThirtyNineRunTheHostsPlugins)
{
    // The fake is registered under the service name that command 38 looks up.
    QvPtr<qvtest::TFakeExtension> pos = qvtest::TFakeExtension::create(QStringLiteral("POS"));
    host.app->registerExtension(QStringLiteral("Plugin.POS.Tools"), pos.get());
    Create();
    QString text = QStringLiteral("主程序文本");
    // Command 38 always calls the tool with command 1, param 0 and empty text, whatever the caller
    // passes. The caller's text is kept, and nothing is shown.
    EXPECT_EQ(Execute(38, 5, text), erDone);
    ASSERT_EQ(pos->calls().size(), 1);
    EXPECT_EQ(pos->calls()[0].command, 1);
    EXPECT_EQ(pos->calls()[0].param, 0);
    EXPECT_EQ(pos->calls()[0].text, QString());
    EXPECT_EQ(text, QStringLiteral("主程序文本"));
    EXPECT_TRUE(host.app->messages().isEmpty());

    // A tool answer with text, a failing tool and a missing service each show one error-icon
    // message. Execute still answers erDone each time.
    pos->answer(3, QStringLiteral("终端未连接"));
    EXPECT_EQ(Execute(38), erDone);
    pos->failWith(E_FAIL, QStringLiteral("工具包异常"));
    EXPECT_EQ(Execute(38), erDone);
    EXPECT_EQ(Execute(39), erDone);  // not registered with the host
    const auto& shown = host.app->messages();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].text, QStringLiteral("终端未连接"));
    EXPECT_EQ(shown[1].text, QStringLiteral("工具包异常"));
    EXPECT_EQ(shown[2].text, QStringLiteral("没有找到提供[Plugin.Invoice.Tools]的扩展"));
    for (const qvhost::HostMessage& m : shown)
        EXPECT_EQ(m.flags, MB_ICONERROR);
}

// --- release

TEST_F(PackageTest, ReleasingThePluginFreesItsWindowsAndLogsWhatIsLeft)
{
    Create();
    CasePackage->RegisterCommand(101, &TTestDocument::staticMetaObject, QStringLiteral("测试文档"));
    ASSERT_EQ(Execute(101), erDone);
    QPointer<QWidget> window = CasePackage->OpenWindows().first();
    const QvHandle handle = reinterpret_cast<QvHandle>(window.data());
    // The package did not open this form, so release only logs it; the test deletes it at the end.
    auto* stray = new TTestDialog;  // a form the package did not open

    // Release frees the package's windows and clears CasePackage. It also notifies the host that
    // each window was destroyed, identified by its handle.
    plugin.reset();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(CasePackage, nullptr);
    bool notified = false;
    for (const qvhost::FormNotice& n : host.app->formNotices())
        notified = notified || (n.kind == fnDestroyed && n.window == handle);
    EXPECT_TRUE(notified);
    const auto released = host.logged(QStringLiteral("释放接口"));
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0].source, QStringLiteral("CaseCore核心接口"));
    // The unreleased-window text lists the class names of forms still alive, each followed by
    // CRLF.
    EXPECT_EQ(released[0].text, QStringLiteral("未释放的窗口：TTestDialog\r\n"));
    const auto terminated = host.logged(QStringLiteral("Terminated"));
    // Two termination log records appear, in this order, and the application ends terminated and
    // disconnected from the library.
    ASSERT_EQ(terminated.size(), 2);
    EXPECT_EQ(terminated[0].text, QStringLiteral("准备终止DLL接口"));
    EXPECT_EQ(terminated[1].text, QStringLiteral("Terminated 终止应用程序接口"));
    EXPECT_TRUE(QvApplication->Terminated());
    EXPECT_FALSE(QvApplication->LibraryConnected());
    // Release adds stage 1 after construction's stage 0.
    EXPECT_EQ(StageCounter::stages, (QList<int>{0, 1}));
    delete stray;
}

} // namespace
