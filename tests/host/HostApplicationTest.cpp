// The application object: records, registries, notices and message boxes.
#include "HostApplication.h"
#include "HostLibrary.h"
#include "QvDateTime.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace qvhost;

namespace {

// Holds the records the host fills in, so every wide string the calls hand out is released in one
// place, even when an ASSERT leaves the test early.
struct Records {
    IQvSystemInfo system{};
    IQvConfigInfo config{};
    IQvUserInfo user{};
    IQvPathInfo paths{};
    IQVFontInfo font{};
    ~Records()
    {
        // Every string field of the five records goes to QvFreeWide when the test ends, whether or
        // not its Get call was reached.
        for (WideString s : {system.Title, config.ImeName, user.UserCode, user.UserName, paths.StartFolder,
                             paths.AppFolder, paths.WorkFolder, paths.LogFolder, font.FontName})
            QvFreeWide(s);
    }
};

} // namespace

TEST(HostApplication, RecordsCarryTheConfiguredValues)
{
    HostOptions options;
    options.systemTitle = QStringLiteral("体检系统");
    options.windowMode = 2;
    options.windowBorder = true;
    options.imeName = QStringLiteral("拼音");
    options.buttonStyle = 3;
    options.font = {QStringLiteral("Noto Sans CJK SC"), true, 10, 2};
    options.user = {17, QStringLiteral("0017"), QStringLiteral("张三"), QDateTime(QDate(2024, 1, 2), QTime(8, 30))};
    options.paths.workFolder = QStringLiteral("/tmp/quorvia-test-work");
    // The options set above are the only source of the values checked below; create takes them
    // once, and the two window handles are set afterwards through their own setters.
    auto host = HostApplication::create(options);
    host->setMainWindow(0x1234);
    host->setClientWindow(0x5678);

    Records r;
    ASSERT_EQ(host->GetSystemInfo(&r.system), S_OK);
    EXPECT_EQ(QvWide::toQString(r.system.Title), QStringLiteral("体检系统"));
    EXPECT_EQ(r.system.MainWindow, 0x1234);
    EXPECT_EQ(r.system.ClientWindow, 0x5678);
    ASSERT_EQ(host->GetConfigInfo(&r.config), S_OK);
    EXPECT_EQ(r.config.WindowMode, 2);
    EXPECT_EQ(r.config.WindowBorder, QvTrue);
    EXPECT_EQ(r.config.ButtonStyle, 3);
    EXPECT_EQ(QvWide::toQString(r.config.ImeName), QStringLiteral("拼音"));
    ASSERT_EQ(host->GetUserInfo(&r.user), S_OK);
    EXPECT_EQ(r.user.UserId, 17);
    EXPECT_EQ(QvWide::toQString(r.user.UserName), QStringLiteral("张三"));
    // fromTDateTime turns the record's LoginTime back into a QDateTime, so it can be compared
    // exactly with the configured login time.
    EXPECT_EQ(fromTDateTime(r.user.LoginTime), options.user.loginTime);
    ASSERT_EQ(host->GetPathInfo(&r.paths), S_OK);
    EXPECT_EQ(QvWide::toQString(r.paths.WorkFolder), QStringLiteral("/tmp/quorvia-test-work"));
    // No log folder was configured, yet it must come back non-empty, so the host fills one in
    // itself.
    EXPECT_FALSE(QvWide::toQString(r.paths.LogFolder).isEmpty());
    ASSERT_EQ(host->GetFontInfo(&r.font), S_OK);
    EXPECT_EQ(QvWide::toQString(r.font.FontName), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(r.font.UseFont, QvTrue);
    EXPECT_EQ(r.font.Style, 2);

    // version starts at 0, so the first check passes only if GetVersion wrote a value of at least
    // 1.59; setVersion then replaces that value with 1.5.
    double version = 0;
    host->GetVersion(&version);
    EXPECT_GE(version, 1.59);
    host->setVersion(1.5);
    host->GetVersion(&version);
    EXPECT_EQ(version, 1.5);
    QvWide name;
    host->GetName(name.out());
    EXPECT_EQ(name.toQString(), QStringLiteral("Quorvia"));
}

TEST(HostApplication, ExtensionsModulesAndTheLibraryByName)
{
    auto host = HostApplication::create();
    auto library = HostLibrary::create({QString(), QString(), QStringLiteral("-")});

    QvPtr<IQVExtention> found;
    QvWide error;
    // Before setLibrary, GetLibrary still returns S_OK but leaves found empty and writes an error
    // text, so failure shows only in the out parameters.
    ASSERT_EQ(host->GetLibrary(found.out(), 0, error.out()), S_OK);
    EXPECT_FALSE(found);
    EXPECT_FALSE(error.toQString().isEmpty());

    host->setLibrary(library.get());
    ASSERT_EQ(host->GetLibrary(found.out(), 0, error.out()), S_OK);
    EXPECT_EQ(found.get(), static_cast<IQVExtention*>(library.get()));

    host->registerExtension(QStringLiteral("Plugin.POS.Tools"), library.get());
    // The extension was registered with mixed case but is looked up in lower case, so extension
    // names match regardless of case.
    ASSERT_EQ(host->GetExtention(QvWide(QStringLiteral("plugin.pos.tools")).in(), error.out(), found.out()), S_OK);
    EXPECT_TRUE(found);
    // An unregistered name also returns S_OK; only the empty result and an error naming the
    // requested interface tell the caller it is absent.
    ASSERT_EQ(host->GetExtention(QvWide(QStringLiteral("IQVPrivileges")).in(), error.out(), found.out()), S_OK);
    EXPECT_FALSE(found);
    EXPECT_TRUE(error.toQString().contains(QStringLiteral("IQVPrivileges")));

    host->registerModule(QStringLiteral("QV.Rate"), library.get());
    ASSERT_EQ(host->GetModule(QvWide(QStringLiteral("QV.Rate")).in(), error.out(), found.out()), S_OK);
    EXPECT_TRUE(found);
    // After unregisterModule, the lookup that succeeded just before yields nothing and an error
    // that names the module.
    host->unregisterModule(QStringLiteral("QV.Rate"));
    ASSERT_EQ(host->GetModule(QvWide(QStringLiteral("QV.Rate")).in(), error.out(), found.out()), S_OK);
    EXPECT_FALSE(found);
    EXPECT_TRUE(error.toQString().contains(QStringLiteral("QV.Rate")));
}

TEST(HostApplication, NoticesAreRecordedAndSignalled)
{
    auto host = HostApplication::create();
    QSignalSpy forms(host.get(), &HostApplication::formNotified);
    QSignalSpy status(host.get(), &HostApplication::statusNotified);

    QvWide caption(QStringLiteral("票据管理"));
    // caption owns the wide string and must outlive the NotifyForm call; the const_cast only fits
    // the struct's non-const field type.
    const IQVFormInfo info{0, 0x42, 0, const_cast<WideString>(caption.in())};
    ASSERT_EQ(host->NotifyForm(&info), S_OK);
    ASSERT_EQ(host->NotifyStatus(0, QvWide(QStringLiteral("正在查询...")).in(), 1), S_OK);
    // A null status text is accepted and still recorded with its kind, as the count of two status
    // notices below shows.
    ASSERT_EQ(host->NotifyStatus(0, nullptr, 2), S_OK);
    // A null form record is refused with E_POINTER and is neither recorded nor signalled, so the
    // form list and the spy both stay at one.
    EXPECT_EQ(host->NotifyForm(nullptr), E_POINTER);

    ASSERT_EQ(host->formNotices().size(), 1);
    EXPECT_EQ(host->formNotices()[0].window, 0x42);
    EXPECT_EQ(host->formNotices()[0].caption, QStringLiteral("票据管理"));
    EXPECT_EQ(forms.count(), 1);
    ASSERT_EQ(host->statusNotices().size(), 2);
    EXPECT_EQ(host->statusNotices()[0].text, QStringLiteral("正在查询..."));
    EXPECT_EQ(host->statusNotices()[1].kind, 2);
    EXPECT_EQ(status.count(), 2);
}

TEST(HostApplication, MessageBoxesGoToTheHandlerOrTakeTheDefaultButton)
{
    auto host = HostApplication::create();
    host->setSystemTitle(QStringLiteral("Quorvia 测试"));
    QvWide text(QStringLiteral("保存成功."));
    IQVMsgInfo info{};
    info.Text = const_cast<WideString>(text.in());

    const struct {
        int32_t flags;
        int32_t answer;
    } defaults[] = {{0, 1}, {16, 1}, {1, 1}, {1 | 0x100, 2}, {4 | 32, 6}, {4 | 0x100, 7}, {3, 6}, {3 | 0x200, 2}};
    for (const auto& d : defaults) {
        info.Flags = d.flags;
        int32_t result = 0;
        ASSERT_EQ(host->MessageBox(&info, &result), S_OK);
        EXPECT_EQ(result, d.answer) << d.flags;
    }

    HostMessage seen;
    // Once a handler is installed it receives the message box and its return value becomes the
    // result, here always 7.
    host->setMessageHandler([&](const HostMessage& message) {
        seen = message;
        return 7;
    });
    info.Flags = 4 | 48;
    int32_t result = 0;
    ASSERT_EQ(host->MessageBox(&info, &result), S_OK);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(seen.text, QStringLiteral("保存成功."));
    EXPECT_EQ(seen.caption, QStringLiteral("Quorvia 测试"));  // an empty caption takes the title
    EXPECT_EQ(seen.flags, 4 | 48);
    // Every call is recorded, whether the default or the handler answered it, so the list holds
    // the eight table entries plus one.
    EXPECT_EQ(host->messages().size(), std::size(defaults) + 1);

    // A handler that throws makes MessageBox return E_FAIL, and the exception's message becomes
    // the text GetLastError reports.
    host->setMessageHandler([](const HostMessage&) -> int { throw std::runtime_error("handler failed"); });
    EXPECT_EQ(host->MessageBox(&info, &result), E_FAIL);
    QvWide error;
    host->GetLastError(error.out());
    EXPECT_EQ(error.toQString(), QStringLiteral("handler failed"));
}
