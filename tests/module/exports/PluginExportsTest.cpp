// The built plug-in file: its visible symbols, and the real host loading it.
#include "HostApplication.h"
#include "HostLibrary.h"
#include "PluginLibrary.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

const char* const PluginFile = QVFIACCT_PLUGIN;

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
    auto release = reinterpret_cast<QvReleaseInstanceProc>(dlsym(handle, "ReleaseInstance"));
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release(), 0);
    dlclose(handle);
}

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
    EXPECT_EQ(plugin.execute(-1, 0, &text), 1);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(text)) << qPrintable(text);
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.attribute(QStringLiteral("Ver")), QStringLiteral("2.8"));
    EXPECT_TRUE(root.attribute(QStringLiteral("Cmd")).endsWith(QStringLiteral("/QVFiacct.so")));
    QStringList ids;
    for (QDomElement e = root.firstChildElement(QStringLiteral("Item")); !e.isNull(); e = e.nextSiblingElement())
        ids << e.attribute(QStringLiteral("ID")) + QLatin1Char(':') + e.attribute(QStringLiteral("FormClass"));
    EXPECT_EQ(ids, (QStringList{QStringLiteral("4:TFrmQVFiacct_FAA1"), QStringLiteral("37:TfrmQVFiacct_FAH1"),
                                QStringLiteral("38:Separator"), QStringLiteral("39:Separator")}));

    // No host tool plug-in registered: the module shows the host's text.
    EXPECT_EQ(plugin.execute(39, 0, &text), 1);
    ASSERT_EQ(host->messages().size(), 1);
    EXPECT_EQ(host->messages()[0].flags, 16);

    plugin.unload();
    bool goodbye = false;
    for (const qvhost::LogRecord& record : library->log().records())
        goodbye = goodbye || (record.module == QStringLiteral("Qv.Fiacct") && record.text == QStringLiteral("准备终止DLL接口"));
    EXPECT_TRUE(goodbye);
}

TEST_F(PluginLoadedByHost, ATooOldHostGetsTheVersionMessage)
{
    host->setVersion(1.2);
    qvhost::PluginLibrary plugin(QString::fromUtf8(PluginFile));
    EXPECT_FALSE(plugin.load(host.get()));
    EXPECT_EQ(plugin.errorString(),
              QStringLiteral("验证 Quorvia 应用程序版本过低，请升级 Quorvia.exe 到 8.0.1.33 及以上版本。"));
}

} // namespace
