#include "QvScalarFunction.h"

#include "QvSqliteStatement.h"

#include <QHash>
#include <QMutex>
#include <optional>
#include <sqlite3.h>

namespace qvdb {

namespace {

struct FunctionRegistry {
    QMutex mutex;
    QHash<QString, ScalarFunctionDef> functions;
};

FunctionRegistry& registry()
{
    static FunctionRegistry instance;
    return instance;
}

std::optional<ScalarFunctionDef> findFunction(const QString& name)
{
    FunctionRegistry& r = registry();
    const QMutexLocker lock(&r.mutex);
    const auto it = r.functions.constFind(name.toLower());
    if (it == r.functions.cend())
        return std::nullopt;
    return *it;
}

// Runs the function's SELECT on the calling connection.
void callFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto* select = static_cast<const QByteArray*>(sqlite3_user_data(context));
    sqlite3* db = sqlite3_context_db_handle(context);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, select->constData(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
        return;
    }
    for (int i = 0; i < argc; ++i)
        sqlite3_bind_value(statement, i + 1, argv[i]);
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW)
        sqlite3_result_value(context, sqlite3_column_value(statement, 0));
    else if (step == SQLITE_DONE)
        sqlite3_result_null(context);
    else
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
    sqlite3_finalize(statement);
}

void deleteSelect(void* select)
{
    delete static_cast<QByteArray*>(select);
}

} // namespace

void registerScalarFunction(ScalarFunctionDef def)
{
    FunctionRegistry& r = registry();
    const QMutexLocker lock(&r.mutex);
    const QString key = def.name.toLower();
    r.functions.insert(key, std::move(def));
}

void installSqliteFunction(const Connection& connection, const QString& name)
{
    const std::optional<ScalarFunctionDef> def = findFunction(name);
    if (!def)
        throw DbError(QStringLiteral("函数[dbo.%1]不存在").arg(name));
    sqlite3* db = sqliteHandle(connection);
    const QByteArray sqlName = (QStringLiteral("dbo_") + def->name).toUtf8();
    auto* select = new QByteArray(def->sqliteSelect.toUtf8());
    const int rc = sqlite3_create_function_v2(db, sqlName.constData(), def->argumentCount,
                                              SQLITE_UTF8, select, callFunction, nullptr, nullptr, deleteSelect);
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("注册函数[dbo.%1]失败: %2").arg(name, QString::fromUtf8(sqlite3_errmsg(db))));
}

} // namespace qvdb
