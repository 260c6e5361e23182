#include "calllayer/QvScalarFunction.h"

#include "calllayer/QvSqliteStatement.h"

#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QPair>
#include <QSet>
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

// One dbo_ function installed on one SQLite connection.  SQLite destroys it
// when the connection closes, which also takes it off the installed list, so
// a later connection at the same address installs its own.
struct InstalledFunction {
    sqlite3* db;
    QString name;
    QByteArray select;
};

struct InstalledFunctions {
    QRecursiveMutex mutex;  // SQLite may call forgetFunction inside create_function
    QSet<QPair<sqlite3*, QString>> entries;
};

InstalledFunctions& installed()
{
    static InstalledFunctions instance;
    return instance;
}

// Runs the function's SELECT on the calling connection.
void callFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const QByteArray* select = &static_cast<const InstalledFunction*>(sqlite3_user_data(context))->select;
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

void forgetFunction(void* data)
{
    auto* function = static_cast<InstalledFunction*>(data);
    InstalledFunctions& list = installed();
    {
        const QMutexLocker lock(&list.mutex);
        list.entries.remove({function->db, function->name});
    }
    delete function;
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
    const QString key = def->name.toLower();
    InstalledFunctions& list = installed();
    const QMutexLocker lock(&list.mutex);
    // Installing again would fail while another statement of the connection
    // is open ("unable to delete/modify user-function").
    if (list.entries.contains({db, key}))
        return;
    const QByteArray sqlName = (QStringLiteral("dbo_") + def->name).toUtf8();
    list.entries.insert({db, key});
    // SQLite owns the entry from here: forgetFunction runs when the
    // connection closes, and at once when the installation fails.
    auto* function = new InstalledFunction{db, key, def->sqliteSelect.toUtf8()};
    const SqliteNativeFunction compute = def->sqliteNative ? def->sqliteNative : callFunction;
    const int rc = sqlite3_create_function_v2(db, sqlName.constData(), def->argumentCount, SQLITE_UTF8, function,
                                              compute, nullptr, nullptr, forgetFunction);
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("注册函数[dbo.%1]失败: %2").arg(name, QString::fromUtf8(sqlite3_errmsg(db))));
}

} // namespace qvdb
