// The plug-in loader with tiny plug-ins built beside the tests.
#include "HostApplication.h"
#include "PluginLibrary.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

using namespace qvhost;

namespace {
QString plugin(const char* variant)
{
    return QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_%1.so").arg(QLatin1String(variant));
}
} // namespace

TEST(PluginLibrary, LoadsCallsAndUnloads)
{
    auto host = HostApplication::create();
    PluginLibrary library(plugin("ok"));
    ASSERT_TRUE(library.load(host.get())) << library.errorString().toStdString();
    EXPECT_EQ(library.name(), QStringLiteral("Test.Plugin"));

    QString text = QStringLiteral("ignored");
    EXPECT_EQ(library.execute(1, 0, &text), 1);
    EXPECT_EQ(text, QStringLiteral("Quorvia"));  // the plug-in asked its host
    EXPECT_EQ(library.execute(2, 0, nullptr), 2);

    try {
        library.execute(3, 0, nullptr);
        FAIL() << "Result 3 did not raise";
    } catch (const HostError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("命令失败"));
    }
    try {
        library.execute(4, 0, nullptr);  // the plug-in's body throws on its side
        FAIL() << "failure HRESULT did not raise";
    } catch (const HostError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("plug-in body threw"));
    }

    library.unload();
    EXPECT_FALSE(library.isLoaded());
    EXPECT_THROW(library.execute(1, 0, nullptr), HostError);
    ASSERT_TRUE(library.load(host.get()));  // loads again after unloading
}

TEST(PluginLibrary, FailedConstructionReportsThePluginsText)
{
    auto host = HostApplication::create();
    PluginLibrary library(plugin("fails"));
    EXPECT_FALSE(library.load(host.get()));
    EXPECT_EQ(library.errorString(), QStringLiteral("测试插件初始化失败"));
    EXPECT_FALSE(library.isLoaded());
}

TEST(PluginLibrary, EntryThatThrowsIsCaughtAtTheBoundary)
{
    auto host = HostApplication::create();
    PluginLibrary library(plugin("throws"));
    EXPECT_FALSE(library.load(host.get()));
    EXPECT_TRUE(library.errorString().contains(QStringLiteral("CreateInstance threw"))) << library.errorString().toStdString();
}

TEST(PluginLibrary, MissingFileOrExportsAreClearErrors)
{
    auto host = HostApplication::create();
    PluginLibrary missing(plugin("none"));
    EXPECT_FALSE(missing.load(host.get()));
    EXPECT_TRUE(missing.errorString().startsWith(QStringLiteral("无法加载模块"))) << missing.errorString().toStdString();

    // A shared library without the two exports.
    PluginLibrary noExports(QStringLiteral("libz.so.1"));
    EXPECT_FALSE(noExports.load(host.get()));
    EXPECT_TRUE(noExports.errorString().contains(QStringLiteral("CreateInstance"))) << noExports.errorString().toStdString();
}
