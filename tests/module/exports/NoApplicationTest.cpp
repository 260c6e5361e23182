// The real plug-in loaded by a host that made no QApplication (this test's
// main makes none): the construction refuses with a text instead of dying
// on the first window, font or image.
#include "HostApplication.h"
#include "HostLibrary.h"
#include "PluginLibrary.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

bool loads(QString* error)
{
    QTemporaryDir config;
    qvhost::LibraryOptions options;
    options.logFile = QStringLiteral("-");
    options.configDir = config.path();
    auto library = qvhost::HostLibrary::create(options);
    auto host = qvhost::HostApplication::create();
    host->setLibrary(library.get());
    qvhost::PluginLibrary plugin(QStringLiteral(QVFIACCT_PLUGIN));
    const bool loaded = plugin.load(host.get());
    *error = plugin.errorString();
    return loaded;
}

TEST(PluginWithoutApplication, RefusesToStartWithATextWithoutAndWithOnlyACoreApplication)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    QString error;
    EXPECT_FALSE(loads(&error));
    EXPECT_EQ(error, QStringLiteral("主程序需要在创建插件之前创建 QApplication"));

    int argc = 1;
    char name[] = "qvfiacct_noapp_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication core(argc, argv);
    EXPECT_FALSE(loads(&error));
    EXPECT_EQ(error, QStringLiteral("主程序需要在创建插件之前创建 QApplication"));
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
