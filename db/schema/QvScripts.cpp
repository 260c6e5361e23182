/*
 * Finds the text of a numbered script among the compiled-in resources, preferring the backend's
 * own folder over the shared file, and raises DbError when neither exists.
 */
#include "schema/QvScripts.h"

#include <QFile>

namespace qvdb {

namespace {

bool readIfExists(const QString& path, QString& text)
{
    QFile file(path);
    // A resource that does not exist fails to open, which counts as absence, and `text` is left
    // untouched.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

} // namespace

QString scriptText(int number, Backend backend)
{
    const QString folder = backend == Backend::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
    QString text;
    // Script 12 on SQLite tries ":/qvdb/scripts/sqlite/12.sql" first, then
    // ":/qvdb/scripts/12.sql"; any backend other than SQLite uses the postgresql folder.
    if (readIfExists(QStringLiteral(":/qvdb/scripts/%1/%2.sql").arg(folder).arg(number), text)
        || readIfExists(QStringLiteral(":/qvdb/scripts/%1.sql").arg(number), text))
        return text;
    throw DbError(QStringLiteral("脚本[%1]不存在").arg(number));
}

} // namespace qvdb
