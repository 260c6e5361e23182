// quorvia finds its plug-in and scripts beside itself in the build folder
// and in lib/quorvia and share/quorvia of an installation, wherever the
// installation lies.
#include "app/InstallLayout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using qvhost::installLayoutOf;

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(InstallLayout, AnInstallationFindsItsLibraryAndShareFolders)
{
    QTemporaryDir root;
    touch(root.filePath(QStringLiteral("opt/q/lib/quorvia/QVFiacct.so")));
    QDir().mkpath(root.filePath(QStringLiteral("opt/q/bin")));
    const auto layout = installLayoutOf(root.filePath(QStringLiteral("opt/q/bin")));
    EXPECT_EQ(layout.modulePath, root.filePath(QStringLiteral("opt/q/lib/quorvia/QVFiacct.so")));
    EXPECT_EQ(layout.scriptFolder, root.filePath(QStringLiteral("opt/q/share/quorvia/scripts")));
}

TEST(InstallLayout, TheBuildFolderKeepsEverythingBesideTheExecutable)
{
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("build/bin"));
    touch(bin + QStringLiteral("/QVFiacct.so"));
    // A plug-in beside the executable wins even where a lib/quorvia exists.
    QDir().mkpath(root.filePath(QStringLiteral("build/lib/quorvia")));
    EXPECT_EQ(installLayoutOf(bin).modulePath, bin + QStringLiteral("/QVFiacct.so"));
    EXPECT_EQ(installLayoutOf(bin).scriptFolder, bin + QStringLiteral("/scripts"));

    // Neither layout present: the missing plug-in is named beside quorvia.
    const QString bare = root.filePath(QStringLiteral("bare/bin"));
    QDir().mkpath(bare);
    EXPECT_EQ(installLayoutOf(bare).modulePath, bare + QStringLiteral("/QVFiacct.so"));
}

} // namespace
