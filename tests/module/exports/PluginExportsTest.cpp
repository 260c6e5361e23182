// The built plug-in file: its visible symbols, and the real host loading it.
#include "HostApplication.h"
#include "HostLibrary.h"
#include "PluginLibrary.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

// Path of the built plug-in, given by the build as the QVFIACCT_PLUGIN string macro; every test
// below loads this same file.
const char* const PluginFile = QVFIACCT_PLUGIN;

// Opens the file with dlopen directly, without the host, so only its exported symbols are
// examined; RTLD_NOW makes any unresolved symbol fail the open here rather than at the first call.
TEST(PluginExports, OnlyTheTwoEntriesAreVisible)
{
    void* handle = dlopen(PluginFile, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "CreateInstance"), nullptr);
    EXPECT_NE(dlsym(handle, "ReleaseInstance"), nullptr);
    // Names of the module's own code stay hidden.
    for (const char* hidden : {"_Z18CreateFiacctPluginP14IQvApplication", "QvApplication", "CasePackage",
                               "_Z17StartFiacctModulev", "_Z6FormatRK7QStringRK5QListI7TVarRecE"})
        EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
    // ReleaseInstance is called although CreateInstance never ran, so the release path must answer
    // 0 even when no instance was made.
    auto release = reinterpret_cast<QvReleaseInstanceProc>(dlsym(handle, "ReleaseInstance"));
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release(), 0);
    dlclose(handle);
}

// Builds a real host library and host application for each test, with a fresh temporary config
// directory so no test sees settings written by another.
class PluginLoadedByHost : public testing::Test {
protected:
    PluginLoadedByHost()
    {
        qvhost::LibraryOptions options;
        options.logFile = QStringLiteral("-");
        options.configDir = m_config.path();
        library = qvhost::HostLibrary::create(options);
        host = qvhost::HostApplication::create();
        host->setLibrary(library.get());
    }

    // Declared before library and host, so it is constructed first and destroyed last, and the
    // directory outlives both objects that were given its path.
    QTemporaryDir m_config;
    QvPtr<qvhost::HostLibrary> library;
    QvPtr<qvhost::HostApplication> host;
};

TEST_F(PluginLoadedByHost, ListsItsCommandsAndSaysGoodbyeWhenUnloaded)
{
    qvhost::PluginLibrary plugin(QString::fromUtf8(PluginFile));
    ASSERT_TRUE(plugin.load(host.get())) << qPrintable(plugin.errorString());
    EXPECT_EQ(plugin.name(), QStringLiteral("Qv.Fiacct"));

    QString text;
    // Command -1 asks for the command list, which comes back as XML in text; the call must return
    // 1.
    EXPECT_EQ(plugin.execute(-1, 0, &text), 1);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(text)) << qPrintable(text);
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.attribute(QStringLiteral("Ver")), QStringLiteral("2.8"));
    // Only the tail of Cmd is compared, so the check does not depend on the directory part of the
    // path.
    EXPECT_TRUE(root.attribute(QStringLiteral("Cmd")).endsWith(QStringLiteral("/QVFiacct.so")));
    QStringList ids;
    // Each Item element becomes "ID:FormClass"; the expected list fixes both which commands exist
    // and their order in the XML.
    for (QDomElement e = root.firstChildElement(QStringLiteral("Item")); !e.isNull(); e = e.nextSiblingElement())
        ids << e.attribute(QStringLiteral("ID")) + QLatin1Char(':') + e.attribute(QStringLiteral("FormClass"));
    EXPECT_EQ(ids, (QStringList{QStringLiteral("4:TFrmQVFiacct_FAA1"), QStringLiteral("21:TFrmQVRate_Employee_Capture"),
                                QStringLiteral("33:TFrmQVRate_EmpPerson_Caption"), QStringLiteral("37:TfrmQVFiacct_FAH1"),
                                QStringLiteral("38:Separator"), QStringLiteral("39:Separator")}));

    // No host tool plug-in registered: the module shows the host's text.
    EXPECT_EQ(plugin.execute(39, 0, &text), 1);
    // Command 39 must produce exactly one host message box, and its flags must be 16.
    ASSERT_EQ(host->messages().size(), 1);
    EXPECT_EQ(host->messages()[0].flags, 16);

    // Unloading must write the goodbye record under module Qv.Fiacct; the loop scans every record
    // instead of assuming it is the last one.
    plugin.unload();
    bool goodbye = false;
    for (const qvhost::LogRecord& record : library->log().records())
        goodbye = goodbye || (record.module == QStringLiteral("Qv.Fiacct") && record.text == QStringLiteral("准备终止DLL接口"));
    EXPECT_TRUE(goodbye);
}

// Slot 6 answers the handle dlopen gave for the library, which dlsym takes.
TEST_F(PluginLoadedByHost, ItsModuleHandleIsTheDlopenHandle)
{
    qvhost::PluginLibrary plugin(QString::fromUtf8(PluginFile));
    ASSERT_TRUE(plugin.load(host.get())) << qPrintable(plugin.errorString());
    // Starts at 0 so a call that reports S_OK without writing the handle still fails the next
    // check.
    QvHandle handle = 0;
    ASSERT_EQ(plugin.extension()->GetModuleHandle(&handle), S_OK);
    ASSERT_NE(handle, 0);
    // RTLD_NOLOAD only looks up a library that is already resident and returns null otherwise, so
    // a non-null result that equals the slot's handle proves both refer to the host's loaded copy.
    void* loaded = dlopen(PluginFile, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(handle), loaded);
    dlclose(loaded);
    EXPECT_NE(dlsym(reinterpret_cast<void*>(handle), "CreateInstance"), nullptr);
    EXPECT_NE(dlsym(reinterpret_cast<void*>(handle), "ReleaseInstance"), nullptr);
}

namespace {
// Reads the current reference count by adding one reference and releasing it; Release returns the
// count left after the release, so the object ends where it started.
uint32_t references(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}
} // namespace

// The plug-in holds one reference to the host's application object from
// CreateInstance until the library is unloaded.
TEST_F(PluginLoadedByHost, HoldsTheHostUntilItsLibraryIsUnloaded)
{
    const uint32_t before = references(host.get());
    qvhost::PluginLibrary plugin(QString::fromUtf8(PluginFile));
    ASSERT_TRUE(plugin.load(host.get())) << qPrintable(plugin.errorString());
    // Loading must add exactly one reference to the host object, and unloading must take it away
    // again.
    EXPECT_EQ(references(host.get()), before + 1);
    plugin.unload();
    EXPECT_EQ(references(host.get()), before);
}

// Without a host library the plug-in still starts; the command list, made
// through the library's XML object, is then a failure with its text.
TEST_F(PluginLoadedByHost, StartsWithoutALibraryButCannotListItsCommands)
{
    // The host has no library when the plug-in loads, so the plug-in starts with none.
    host->setLibrary(nullptr);
    qvhost::PluginLibrary plugin(QString::fromUtf8(PluginFile));
    ASSERT_TRUE(plugin.load(host.get())) << qPrintable(plugin.errorString());
    QvWide text;
    int32_t result = -1;
    // With no library the XML object cannot be made: Execute returns E_FAIL, sets result to 2, and
    // the reason is then read through GetLastError.
    EXPECT_EQ(plugin.extension()->Execute(-1, 0, text.inout(), &result), E_FAIL);
    EXPECT_EQ(result, 2);
    QvWide error;
    plugin.extension()->GetLastError(error.out());
    EXPECT_EQ(error.toQString(), QStringLiteral("创建XML文档管理接口失败."));
}

// The control commands answer as abi/README.md says.
TEST_F(PluginLoadedByHost, ControlCommandsAnswerAsTheContractSays)
{
    qvhost::PluginLibrary plugin(QString::fromUtf8(PluginFile));
    ASSERT_TRUE(plugin.load(host.get())) << qPrintable(plugin.errorString());
    // Pairs of control command and the result run must return, each called with parameter 5 on the
    // same loaded plug-in in the listed order.
    const struct {
        int32_t command;
        int32_t result;
    } answers[] = {{0, 0}, {-2, 1}, {-3, 0}, {-4, 2}, {-5, 0}, {-6, 2}, {-7, 1}, {-9, 2},
                   {-10, 1}, {-11, 1}, {-12, 2}, {-13, 2}, {-100, 2}, {-8, 1}};
    for (const auto& a : answers) {
        QString text = QStringLiteral("kept");
        EXPECT_EQ(plugin.run(a.command, 5, &text), a.result) << a.command;
        // Only command -10 writes its text, and it writes "0"; every other command must leave the
        // caller's text as it was.
        EXPECT_EQ(text, a.command == -10 ? QStringLiteral("0") : QStringLiteral("kept")) << a.command;
    }
}

TEST_F(PluginLoadedByHost, ATooOldHostGetsTheVersionMessage)
{
    // A host version below what the plug-in accepts makes load fail, and the error is the
    // plug-in's version text.
    host->setVersion(1.2);
    qvhost::PluginLibrary plugin(QString::fromUtf8(PluginFile));
    EXPECT_FALSE(plugin.load(host.get()));
    EXPECT_EQ(plugin.errorString(),
              QStringLiteral("验证 Quorvia 应用程序版本过低，请升级 Quorvia.exe 到 8.0.1.33 及以上版本。"));
}

} // namespace
