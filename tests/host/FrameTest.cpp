// The frame of quorvia: command list, window list, message boxes and the
// main frame itself on the offscreen platform, with the test plug-in loaded.
#include "app/CommandList.h"
#include "app/LogViewer.h"
#include "app/MainFrame.h"
#include "app/QtMessageBox.h"
#include "app/WindowList.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace qvhost;

TEST(CommandList, ParsesItemsAndRejectsOtherDocuments)
{
    // Attribute order differs between the two items, and one item self-closes while the other has
    // an end tag; both forms must parse. The item whose FormClass is Separator keeps its id and
    // caption but opens no window.
    const CommandList list = parseCommandList(QStringLiteral(
        "<FormList Cmd=\"/x/QVFiacct.so\" Ver=\"2.8\"><Item ID=\"4\" FormClass=\"TFrmQVFiacct_FAA1\" Caption=\"票据管理\"/>"
        "<Item FormClass=\"Separator\" ID=\"38\" Caption=\"银联交易实用工具包\"></Item></FormList>"));
    EXPECT_EQ(list.version, QStringLiteral("2.8"));
    ASSERT_EQ(list.commands.size(), 2);
    EXPECT_EQ(list.commands[0].id, 4);
    EXPECT_TRUE(list.commands[0].opensWindow());
    EXPECT_EQ(list.commands[1].caption, QStringLiteral("银联交易实用工具包"));
    EXPECT_FALSE(list.commands[1].opensWindow());

    // A FormList without items is valid and gives an empty list. Each case below must throw
    // HostError: empty text, another root element, a non-numeric id, an unclosed item, and the ids
    // -8, 0 and 65536.
    EXPECT_TRUE(parseCommandList(QStringLiteral("<FormList Ver=\"2.8\"/>")).commands.isEmpty());
    // A control number (-8 prepares termination) is no menu command.
    for (const char* bad : {"", "<Other/>", "<FormList><Item ID=\"x\"/></FormList>", "<FormList><Item ID=\"1\">",
                            "<FormList><Item ID=\"-8\"/></FormList>", "<FormList><Item ID=\"0\"/></FormList>",
                            "<FormList><Item ID=\"65536\"/></FormList>"})
        EXPECT_THROW(parseCommandList(QString::fromUtf8(bad)), HostError) << bad;
}

TEST(WindowList, NoticesRegisterActivateAndRemove)
{
    // Each step applies one notice and checks the change flag, the entry count and the active
    // handle. Kind 0 registers and activates a window, kind 1 activates it and kind 2 removes it.
    // Activating the active window again, touching an unknown handle, removing twice, or
    // registering handle 0 all report no change. Removing active 0x10 makes 0x20 active, and
    // removing the last entry leaves active at 0.
    WindowList list;
    const struct {
        FormNotice notice;
        bool changed;
        int count;
        QvHandle active;
    } steps[] = {
        {{0, 0x10, 0, QStringLiteral("票据管理")}, true, 1, 0x10},
        {{0, 0x20, 0, QStringLiteral("应收款管理")}, true, 2, 0x20},
        {{1, 0x10, 0, {}}, true, 2, 0x10},
        {{1, 0x10, 0, {}}, false, 2, 0x10},
        {{1, 0x99, 0, {}}, false, 2, 0x10},  // unknown windows are ignored
        {{2, 0x10, 0, {}}, true, 1, 0x20},
        {{2, 0x10, 0, {}}, false, 1, 0x20},
        {{0, 0, 0, {}}, false, 1, 0x20},
        {{2, 0x20, 0, {}}, true, 0, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(list.apply(s.notice), s.changed) << s.notice.kind << " " << s.notice.window;
        EXPECT_EQ(list.entries().size(), s.count);
        EXPECT_EQ(list.active(), s.active);
    }
}

TEST(QtMessageBox, FlagsChooseButtonsIconAndDefault)
{
    // The cases show how the flags combine: a button set (1 gives Ok/Cancel, 3 Yes/No/Cancel, 4
    // Yes/No), an icon (16 Critical, 32 Question, 48 Warning, 64 Information) and a default-button
    // choice. For example, 3|32|0x200 gives three buttons with Cancel, the third, as default, and
    // 4|64|0x100 makes No, the second of two, the default.
    const struct {
        int32_t flags;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
    } cases[] = {
        {0, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok},
        {1 | 48, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning, QMessageBox::Ok},
        {3 | 32 | 0x200, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question,
         QMessageBox::Cancel},
        {4 | 64 | 0x100, QMessageBox::Yes | QMessageBox::No, QMessageBox::Information, QMessageBox::No},
        {16, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok},
    };
    for (const auto& c : cases) {
        QMessageBox box;
        configureMessageBox(box, c.flags);
        EXPECT_EQ(box.standardButtons(), c.buttons) << c.flags;
        EXPECT_EQ(box.icon(), c.icon) << c.flags;
        EXPECT_EQ(box.standardButton(box.defaultButton()), c.defaultButton) << c.flags;
    }
    const struct {
        QMessageBox::StandardButton button;
        int number;
    } results[] = {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}, {QMessageBox::Yes, 6},
                   {QMessageBox::No, 7}, {QMessageBox::NoButton, 2}};
    for (const auto& r : results)
        EXPECT_EQ(resultNumber(r.button), r.number);
}

namespace {

// Loads the test plug-in into a session, builds and shows the MainFrame on it, and fills the
// command menu from the module's commands.
class MainFrameTest : public testing::Test {
protected:
    // SetUp reads this value before it builds the session, so a subclass can change the window
    // mode by overriding it.
    virtual int32_t windowMode() const { return 1; }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SessionOptions options;
        options.windowMode = windowMode();
        options.modulePath = QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so");
        options.library.logFile = QStringLiteral("-");
        options.library.configDir = dir.path();
        options.paths.workFolder = dir.filePath(QStringLiteral("work"));
        session = std::make_unique<HostSession>(options);
        ASSERT_TRUE(session->loadModule()) << session->moduleError().toStdString();
        frame = std::make_unique<MainFrame>(*session);
        // Every host message is recorded in answered and answered with 1 instead of showing a
        // dialog, so the tests never block and can count the messages.
        session->host().setMessageHandler([this](const HostMessage& message) {
            answered << message;
            return 1;
        });
        frame->setCommands(session->commands());
        frame->show();
    }
    void TearDown() override
    {
        // The frame was built on *session, so it is destroyed first.
        frame.reset();
        session.reset();
    }

    QWidget* clientWindow()
    {
        IQvSystemInfo info{};
        // GetSystemInfo hands back an allocated Title, which is freed at once because only
        // ClientWindow is used. That handle is the client area's QWidget pointer.
        EXPECT_EQ(session->host().GetSystemInfo(&info), S_OK);
        QvFreeWide(info.Title);
        return reinterpret_cast<QWidget*>(info.ClientWindow);
    }
    // A document window as the module embeds it: reparented into the client
    // window, registered with a notice.
    QWidget* embedWindow(const QString& caption)
    {
        // The window is parented to the client area, and pending events are processed before the
        // kind-0 notice registers it with its caption.
        auto* window = new QWidget(clientWindow());
        window->setWindowTitle(caption);
        QApplication::processEvents();
        notify(0, window, caption);
        return window;
    }
    void notify(int32_t kind, QWidget* window, const QString& caption = {})
    {
        QvWide text(caption);
        // The QWidget pointer itself serves as the window handle. text outlives the NotifyForm
        // call, and the const_cast exists only to fit the struct's non-const caption field.
        const IQVFormInfo info{kind, reinterpret_cast<QvHandle>(window), 0, const_cast<WideString>(text.in())};
        ASSERT_EQ(session->host().NotifyForm(&info), S_OK);
    }
    QStringList windowMenuEntries(QString* checked = nullptr)
    {
        // If no action is checked, *checked keeps the value it had before the call.
        QStringList texts;
        for (QAction* action : frame->windowMenu()->actions()) {
            texts << action->text();
            if (checked && action->isChecked())
                *checked = action->text();
        }
        return texts;
    }

    QTemporaryDir dir;
    std::unique_ptr<HostSession> session;
    std::unique_ptr<MainFrame> frame;
    QList<HostMessage> answered;
};

} // namespace

TEST_F(MainFrameTest, MenuListsTheModulesCommands)
{
    QStringList captions;
    for (QAction* action : frame->commandMenu()->actions())
        captions << action->text();
    // The menu follows the plug-in's command order and includes the second caption even though
    // that command fails.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("主程序名"), QStringLiteral("失败"), QStringLiteral("测试窗口"), QStringLiteral("出错窗口")}));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Quorvia"));

    frame->commandMenu()->actions().at(1)->trigger();  // command 3 fails in the plug-in
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(answered[0].text, QStringLiteral("命令失败"));
    // The failing command reaches the user only as one host message, which the handler records.
    EXPECT_EQ(answered[0].flags, 16);
    EXPECT_TRUE(frame->openCommand(1));
}

TEST_F(MainFrameTest, DocumentWindowsBecomeTabsAndFollowTheNotices)
{
    QWidget* bills = embedWindow(QStringLiteral("票据管理"));
    QWidget* receivables = embedWindow(QStringLiteral("应收款管理"));
    QTabWidget* tabs = frame->tabs();
    // Tabs follow registration order, and the window registered last is current; the window menu
    // mirrors the tabs and checks the active one.
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("票据管理"));
    EXPECT_EQ(tabs->currentWidget(), receivables);
    QString checked;
    EXPECT_EQ(windowMenuEntries(&checked), (QStringList{QStringLiteral("票据管理"), QStringLiteral("应收款管理")}));
    EXPECT_EQ(checked, QStringLiteral("应收款管理"));

    notify(1, bills);
    EXPECT_EQ(tabs->currentWidget(), bills);
    windowMenuEntries(&checked);
    EXPECT_EQ(checked, QStringLiteral("票据管理"));

    // Triggering a window menu entry switches the tab without a notice from the module.
    frame->windowMenu()->actions().at(1)->trigger();
    EXPECT_EQ(tabs->currentWidget(), receivables);

    // The tab text follows the widget's window title, again without any notice.
    bills->setWindowTitle(QStringLiteral("票据管理 - 2024"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("票据管理 - 2024"));

    // The kind-2 notice comes before the delete, just as a module would unregister a window before
    // destroying it.
    notify(2, bills);
    delete bills;
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(windowMenuEntries(), QStringList{QStringLiteral("应收款管理")});
}

TEST_F(MainFrameTest, WaitTextFollowsTheStatusNotices)
{
    auto& host = session->host();
    // The third argument picks the action: 1 shows the given text, 2 clears it, and 4 shows a
    // fixed disconnection text while ignoring the null text.
    host.NotifyStatus(0, QvWide(QStringLiteral("正在查询...")).in(), 1);
    EXPECT_EQ(frame->waitText(), QStringLiteral("正在查询..."));
    host.NotifyStatus(0, nullptr, 2);
    EXPECT_EQ(frame->waitText(), QString());
    host.NotifyStatus(0, nullptr, 4);
    EXPECT_EQ(frame->waitText(), QStringLiteral("数据库连接已断开"));
}

TEST_F(MainFrameTest, LogViewerShowsRecordsLive)
{
    HostLibrary& library = session->library();
    // The record logged before the viewer opens must also appear, so the viewer loads existing
    // records and then appends new ones.
    library.Log(0, QvWide(QStringLiteral("Test")).in(), nullptr, QvWide(QStringLiteral("first")).in(), nullptr);
    LogViewer* viewer = frame->showLogViewer();
    EXPECT_EQ(viewer->rowCount(), 1);
    library.Log(5, QvWide(QStringLiteral("Test")).in(), nullptr, QvWide(QStringLiteral("second")).in(), nullptr);
    EXPECT_EQ(viewer->rowCount(), 2);
}

TEST_F(MainFrameTest, ClosingAsksTheModuleFirst)
{
    QSignalSpy closed(frame.get(), &MainFrame::closed);
    // While the plug-in is busy, the close is refused: no closed signal, one message answered and
    // the module still loaded. After the second openCommand(5), the close goes through, emits
    // closed once and unloads the module.
    session->openCommand(5);  // the plug-in is busy now
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(closed.count(), 0);
    ASSERT_EQ(answered.size(), 1);
    EXPECT_TRUE(session->module().isLoaded());

    session->openCommand(5);
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(session->module().isLoaded());
}

TEST_F(MainFrameTest, PluginDocumentWindowIsEmbeddedAsATab)
{
    ASSERT_TRUE(frame->openCommand(6));
    QApplication::processEvents();
    QTabWidget* tabs = frame->tabs();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("测试窗口"));
    QWidget* window = tabs->widget(0);
    // The plug-in's window is reparented into the tab instead of staying top-level, and it stays
    // visible.
    EXPECT_FALSE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(windowMenuEntries(), QStringList{QStringLiteral("测试窗口")});

    // Opening the same command again activates the existing window rather than adding a second
    // tab.
    ASSERT_TRUE(frame->openCommand(6));  // the open window is activated again
    EXPECT_EQ(tabs->count(), 1);

    emit tabs->tabCloseRequested(0);  // the close button of the tab
    QApplication::processEvents();
    // processEvents does not deliver deferred deletions here, so they are sent explicitly before
    // the tab count and window list are checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_TRUE(frame->windowList().entries().isEmpty());
}

namespace {
class SeparateWindowsFrameTest : public MainFrameTest {
protected:
    // A window mode of 2 is what makes document windows stay top-level instead of becoming tabs.
    int32_t windowMode() const override { return 2; }
};
} // namespace

TEST_F(SeparateWindowsFrameTest, WindowModeTwoKeepsDocumentWindowsSeparate)
{
    ASSERT_TRUE(frame->openCommand(6));
    QApplication::processEvents();
    EXPECT_EQ(frame->tabs()->count(), 0);
    ASSERT_EQ(frame->windowList().entries().size(), 1);
    // The window list stores the QWidget pointer as its handle, so it can be cast straight back.
    auto* window = reinterpret_cast<QWidget*>(frame->windowList().entries()[0].window);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    // The frame's snapshot in this mode has the size of the document window, not of the frame.
    EXPECT_EQ(frame->snapshot().size(), window->grab().size());  // the picture is the document window's

    // Closing the frame releases the plug-in, and freeing its window also empties the window list.
    EXPECT_TRUE(frame->close());  // releasing the plug-in frees its window
    EXPECT_TRUE(frame->windowList().entries().isEmpty());
}
