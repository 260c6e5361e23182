/*
 * Maps the executable's folder to the plug-in file and script folder; a plug-in lying beside the
 * executable always wins over an installation tree.
 */
#include "app/InstallLayout.h"

#include <QDir>
#include <QFileInfo>

namespace qvhost {

namespace {

const QString ModuleFile = QStringLiteral("QVFiacct.so");

} // namespace

InstallLayout installLayoutOf(const QString& appFolder)
{
    const QDir app(appFolder);
    const QString installedLibraries = QDir::cleanPath(app.filePath(QStringLiteral("../lib/quorvia")));
    // For example, /opt/q/bin with /opt/q/lib/quorvia present gives /opt/q/lib/quorvia/QVFiacct.so
    // and /opt/q/share/quorvia/scripts.
    if (!QFileInfo::exists(app.filePath(ModuleFile)) && QFileInfo(installedLibraries).isDir())
        return {QDir(installedLibraries).filePath(ModuleFile),
                QDir::cleanPath(app.filePath(QStringLiteral("../share/quorvia/scripts")))};
    return {app.filePath(ModuleFile), app.filePath(QStringLiteral("scripts"))};
}

} // namespace qvhost
