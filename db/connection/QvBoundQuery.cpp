/*
 * Converts values for binding and runs one statement through QSqlQuery. runBound first calls
 * bufferOpenCursors on the connection, then either runs the text directly when there are no
 * values, or prepares it and binds each value after toBindValue. Any failure throws DbError
 * carrying the driver's text and the statement.
 */
#include "connection/QvBoundQuery.h"

#include "QvCurrency.h"

#include <QDateTime>
#include <QSqlError>

namespace qvdb {

QVariant toBindValue(const QVariant& value, Backend backend)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        if (value.toString().contains(QChar(0)))
            throw DbError(QStringLiteral("文本中含有空字符(NUL)，不能用于数据库语句"));
        return value;
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        // The result is an int rather than a bool, so every backend receives a number.
        return value.toBool() ? 1 : 0;
    default:
        break;
    }
    // Currency is a user type with no fixed id, so it is checked after the switch rather than as a
    // case.
    if (value.metaType() == QMetaType::fromType<Currency>()) {
        const Currency amount = value.value<Currency>();
        if (backend == Backend::SQLite)
            return QVariant::fromValue<qint64>(amount.raw());
        return QString::fromStdString(amount.toString(4));
    }
    return value;
}

QSqlQuery runBound(const Connection& connection, const QString& sql, const QVariantList& values)
{
    connection.bufferOpenCursors();
    QSqlQuery query(connection.database());
    // Without values nothing needs binding, and PostgreSQL cannot prepare
    // statements such as CREATE DATABASE.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            throw DbError(QStringLiteral("SQL语句执行失败: %1\n%2").arg(query.lastError().text(), sql));
        return query;
    }
    if (!query.prepare(sql))
        throw DbError(QStringLiteral("SQL语句准备失败: %1\n%2").arg(query.lastError().text(), sql));
    // Values bind to the "?" placeholders strictly in list order.
    for (const QVariant& value : values)
        query.addBindValue(toBindValue(value, connection.backend()));
    if (!query.exec())
        throw DbError(QStringLiteral("SQL语句执行失败: %1\n%2").arg(query.lastError().text(), sql));
    return query;
}

QString currentTimestampSql(Backend backend)
{
    return backend == Backend::SQLite
        ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')")
        : QStringLiteral("LOCALTIMESTAMP(3)");
}

} // namespace qvdb
