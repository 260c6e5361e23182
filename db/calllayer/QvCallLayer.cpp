#include "calllayer/QvCallLayer.h"

#include "connection/QvBoundQuery.h"
#include "calllayer/QvDialectRewriter.h"
#include "calllayer/QvPostgresStatement.h"
#include "calllayer/QvScalarFunction.h"
#include "calllayer/QvSqliteStatement.h"
#include "calllayer/QvStatementParser.h"

#include <QCache>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <QRegularExpression>

namespace qvdb {

namespace {

struct Variable {
    QString type;
    QVariant value;
};

bool isIntegerType(const QString& type)
{
    return type == QLatin1String("int") || type == QLatin1String("bigint") || type == QLatin1String("smallint")
        || type == QLatin1String("tinyint") || type == QLatin1String("bit");
}

bool isTextType(const QString& type)
{
    static const QRegularExpression textType(QStringLiteral("^(n?varchar|n?char|n?text|xml|sysname)(\\(.*\\))?$"));
    return textType.match(type).hasMatch();
}

// A value as a variable of the declared type holds it.
QVariant coerce(const QString& variable, const QString& type, const QVariant& value)
{
    if (value.isNull())
        return QVariant();
    if (isIntegerType(type)) {
        bool ok = false;
        const qlonglong number = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw DbError(QStringLiteral("变量[%1]的值[%2]不能转换为%3").arg(variable, value.toString(), type));
        return number;
    }
    if (isTextType(type))
        return value.toString();
    return value;
}

// The column type of a declared T-SQL variable type ("int", "numeric(18,4)").
ColumnType declaredColumnType(const QString& type)
{
    static const QRegularExpression typeName(QStringLiteral("^[a-z0-9]+"));
    const QString name = typeName.match(type).captured();
    if (name == QLatin1String("bigint"))
        return ColumnType::LargeInt;
    if (name == QLatin1String("bit"))
        return ColumnType::Boolean;
    if (isIntegerType(name))
        return ColumnType::Integer;
    if (name == QLatin1String("numeric") || name == QLatin1String("decimal") || name == QLatin1String("money")
        || name == QLatin1String("smallmoney"))
        return ColumnType::Numeric;
    if (name == QLatin1String("float") || name == QLatin1String("real"))
        return ColumnType::Float;
    if (name == QLatin1String("date"))
        return ColumnType::Date;
    if (name == QLatin1String("time"))
        return ColumnType::Time;
    if (name.contains(QLatin1String("datetime")))
        return ColumnType::DateTime;
    if (name == QLatin1String("varbinary") || name == QLatin1String("binary") || name == QLatin1String("image"))
        return ColumnType::Blob;
    if (isTextType(type))
        return ColumnType::Text;
    return ColumnType::Unknown;
}

// PostgreSQL gives result columns in lower case.  They get back the spelling
// of the statement text; table-code columns (FAA01, NFAA25) are upper case.
QString restoreSpelling(const QString& column, const QHash<QString, QString>& spellings)
{
    static const QRegularExpression codeColumn(QStringLiteral("^[a-z]{3,5}[0-9]{2}[a-z]?$"));
    const auto it = spellings.constFind(column);
    if (it != spellings.cend())
        return *it;
    if (codeColumn.match(column).hasMatch())
        return column.toUpper();
    return column;
}

QString messageOf(const std::exception& error)
{
    if (const auto* dbError = dynamic_cast<const DbError*>(&error))
        return dbError->message();
    return QString::fromUtf8(error.what());
}

// A statement text as the call layer parsed it on a connection, with the
// rewrites of its statements (by their first token) once made: a window
// that opens its lists again sends the same texts.  The values of a
// rewrite's placeholders are read again on every run, from the tokens in
// `resolved`.
struct ParsedText {
    struct Rewrite {
        RewrittenSql sql;
        QList<qsizetype> resolved;
        size_t sqlHash = 0;  // of sql.sql, for SQLite's kept statements
    };
    Batch batch;
    QHash<qsizetype, Rewrite> rewrites;
};

// Texts longer than this (imports, generated batches) are parsed every time.
constexpr qsizetype LongestKeptText = 16 * 1024;
constexpr int TextsKept = 256;
// Read statements kept prepared per connection: the lists of a few windows.
constexpr int ReadsKept = 64;

// The read statements of the call layer prepared on a PostgreSQL session.
// A text is prepared the second time it runs, so a statement run once costs
// no extra round trip; the one run least recently goes when one more would
// be kept.
class PostgresPreparedReads {
public:
    // The name the text runs under, or empty to run it unnamed.
    QByteArray nameFor(const Connection& connection, const QString& sql, int valueCount)
    {
        if (const auto it = m_names.find(sql); it != m_names.end()) {
            it->lastUse = ++m_uses;
            return it->name;
        }
        if (!m_seen.contains(sql)) {
            m_seen.insert(sql, new bool(true));
            return {};
        }
        m_seen.remove(sql);
        if (m_names.size() >= ReadsKept)
            dropLeastRecent(connection);
        const QByteArray name = "qv_read_" + QByteArray::number(++m_prepares);
        if (!preparePostgresStatement(connection, name, sql, valueCount))
            return {};
        m_names.insert(sql, Named{name, ++m_uses});
        return name;
    }

    // The text failed by name (a table it reads was changed): it runs unnamed.
    void forget(const Connection& connection, const QString& sql)
    {
        const auto it = m_names.find(sql);
        if (it == m_names.end())
            return;
        deallocatePostgresStatement(connection, it->name);
        m_names.erase(it);
    }

private:
    struct Named {
        QByteArray name;
        quint64 lastUse;
    };

    void dropLeastRecent(const Connection& connection)
    {
        auto oldest = m_names.begin();
        for (auto it = m_names.begin(); it != m_names.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        if (oldest == m_names.end())
            return;
        deallocatePostgresStatement(connection, oldest->name);
        m_names.erase(oldest);
    }

    QHash<QString, Named> m_names;
    QCache<QString, bool> m_seen{TextsKept};
    quint64 m_uses = 0;
    quint64 m_prepares = 0;
};

// What the call layer keeps on a connection: runDirect's texts prepared on
// a PostgreSQL session (by the name the server knows them) and SQLite's
// prepared statements; the parsed texts of CallLayer::run and its read
// statements prepared.
class ConnectionStatements : public ConnectionCache {
public:
    static ConnectionStatements& of(const Connection& connection)
    {
        std::unique_ptr<ConnectionCache>& cache = connection.cache();
        if (!cache)
            cache = std::make_unique<ConnectionStatements>();
        return static_cast<ConnectionStatements&>(*cache);
    }

    // The parsed text, from the connection's kept texts when it ran before.
    std::shared_ptr<ParsedText> parsed(const QString& text)
    {
        if (text.size() > LongestKeptText)
            return std::make_shared<ParsedText>(ParsedText{parseBatch(text), {}});
        if (const std::shared_ptr<ParsedText>* kept = m_texts.object(text))
            return *kept;
        auto parsed = std::make_shared<ParsedText>(ParsedText{parseBatch(text), {}});
        m_texts.insert(text, new std::shared_ptr<ParsedText>(parsed));
        return parsed;
    }

    QHash<QString, QByteArray> postgresNames;
    SqliteStatementCache sqlite;
    SqliteStatementCache sqliteReads{ReadsKept};
    PostgresPreparedReads postgresReads;

private:
    QCache<QString, std::shared_ptr<ParsedText>> m_texts{TextsKept};
};

} // namespace

// Runs the statements of one parsed batch; variables live as long as it.
class BatchRunner {
public:
    BatchRunner(CallLayer& layer, ParsedText& parsed, QList<BoundParam>& params, bool wantRows)
        : m_connection(layer.m_connection), m_parsed(parsed), m_batch(parsed.batch), m_params(params),
          m_wantRows(wantRows)
    {
    }

    // The rewrite of the one SELECT the text holds; nothing for any other text.
    std::optional<RewrittenSql> singleRead()
    {
        if (m_batch.statements.size() != 1)
            return std::nullopt;
        const auto* statement = std::get_if<SqlStatement>(&m_batch.statements.front());
        if (!statement || !isRead(*statement))
            return std::nullopt;
        return rewrite(statement->tokens);
    }

    // The columns of a read's result as the statement text spells them.
    static QStringList spelledColumns(const QStringList& names, const RewrittenSql& sql)
    {
        QStringList columns;
        columns.reserve(names.size());
        for (const QString& name : names)
            columns.append(restoreSpelling(name, sql.spellings));
        return columns;
    }

    // Runs the batch's single read, as singleRead rewrote it, alongside the
    // connection's other open statements (see SqliteStatement): their rows
    // stay where they are.
    ResultSet runReadAlongsideOpenReads(const RewrittenSql& sql)
    {
        m_alongsideOpen = true;
        executeOnSqlite(sql, keptText(std::get<SqlStatement>(m_batch.statements.front()).tokens, sql.sql), true);
        return std::move(m_result);
    }

    ResultSet run()
    {
        for (const Statement& statement : m_batch.statements)
            std::visit([this](const auto& s) { execute(s); }, statement);
        if (!m_result.hasColumns())
            return ResultSet(m_rowsAffected);
        return std::move(m_result);
    }

private:
    BoundParam* findParam(const QString& name)
    {
        for (BoundParam& param : m_params) {
            if (param.name.compare(name, Qt::CaseInsensitive) == 0)
                return &param;
        }
        return nullptr;
    }

    QVariant paramValue(const QString& name)
    {
        const BoundParam* param = findParam(name);
        if (!param)
            throw DbError(QStringLiteral("参数[:%1]没有赋值").arg(name));
        return param->value;
    }

    Variable& variable(const QString& name)
    {
        const auto it = m_variables.find(name.toLower());
        if (it == m_variables.end())
            throw DbError(QStringLiteral("变量[%1]没有声明").arg(name));
        return *it;
    }

    QVariant resolve(const Token& token)
    {
        return token.kind == TokenKind::Parameter ? paramValue(token.text) : variable(token.text).value;
    }

    // The rewrite made the last time the statement ran on this connection,
    // with its values read again (the functions it calls were installed
    // then, and stay until the connection closes), or a new one, kept once
    // its functions are installed.
    RewrittenSql rewrite(TokenRange range)
    {
        if (const auto kept = m_parsed.rewrites.constFind(range.begin); kept != m_parsed.rewrites.cend()) {
            RewrittenSql sql = kept->sql;
            for (const qsizetype token : kept->resolved)
                sql.values.append(resolve(m_batch.tokens.at(token)));
            return sql;
        }
        QList<qsizetype> resolved;
        RewrittenSql sql = rewriteSql(m_batch, range, m_connection.backend(), [&](const Token& token) {
            resolved.append(&token - m_batch.tokens.constData());
            return resolve(token);
        });
        if (m_connection.backend() == Backend::SQLite) {
            for (const QString& function : std::as_const(sql.scalarFunctions))
                installSqliteFunction(m_connection, function);
        }
        ParsedText::Rewrite kept{sql, resolved};
        kept.sql.values.clear();
        m_parsed.rewrites.insert(range.begin, std::move(kept));
        return sql;
    }

    // A SELECT is run again as it was: its prepared statement is kept.
    bool isRead(const SqlStatement& statement) const
    {
        return !statement.tokens.isEmpty()
            && m_batch.tokens.at(statement.tokens.begin).isWord(QLatin1StringView("SELECT"));
    }

    void execute(const SqlStatement& statement)
    {
        const RewrittenSql sql = rewrite(statement.tokens);
        if (m_connection.backend() != Backend::SQLite)
            executeOnPostgres(sql, isRead(statement));
        else if (isRead(statement))
            executeOnSqlite(sql, keptText(statement.tokens, sql.sql), true);
        else
            executeOnSqlite(sql, HashedSql(sql.sql, 0), false);
    }

    // The rewritten text of a kept rewrite with its hash, worked out the
    // first time it is asked for.
    HashedSql keptText(TokenRange range, const QString& sql)
    {
        const auto kept = m_parsed.rewrites.find(range.begin);
        if (kept == m_parsed.rewrites.end())
            return HashedSql(sql);
        if (kept->sqlHash == 0)
            kept->sqlHash = qHash(sql);
        return HashedSql(sql, kept->sqlHash);
    }

    void executeOnSqlite(const RewrittenSql& sql, const HashedSql& text, bool keepPrepared)
    {
        SqliteStatementCache* kept = keepPrepared ? &ConnectionStatements::of(m_connection).sqliteReads : nullptr;
        auto statement = std::make_unique<SqliteStatement>(m_connection, text, sql.values, kept, m_alongsideOpen);
        if (statement->columnCount() == 0) {
            m_rowsAffected = statement->changesRows() && !m_connection.inTransaction() ? executeInOwnTransaction(*statement)
                                                                                       : statement->execute();
            return;
        }
        if (!m_wantRows)
            return;
        QStringList columns = statement->columnNames();
        QList<ColumnType> types = statement->columnTypes();
        m_result = ResultSet(std::make_unique<SqliteRows>(m_connection, std::move(statement)), std::move(columns),
                             std::move(types));
    }

    // A change outside a transaction takes its turn among the writers like a
    // procedure does, rather than waiting on SQLite's busy retries.
    qint64 executeInOwnTransaction(SqliteStatement& statement)
    {
        m_connection.beginWrite();
        try {
            const qint64 changed = statement.execute();
            m_connection.commit();
            return changed;
        } catch (...) {
            rollbackKeepingError();
            throw;
        }
    }

    // The rows stream: the reader stores them while the server sends more.
    void executeOnPostgres(const RewrittenSql& sql, bool keepPrepared)
    {
        std::unique_ptr<PostgresStream> stream = startOnPostgres(sql, keepPrepared);
        if (!stream->hasRows()) {
            m_rowsAffected = stream->rowsAffected();
            return;
        }
        if (!m_wantRows)
            return;
        QStringList columns = spelledColumns(stream->columnNames(), sql);
        QList<ColumnType> types = stream->columnTypes();
        m_result = ResultSet(std::move(stream), columns, std::move(types));
    }

    std::unique_ptr<PostgresStream> startOnPostgres(const RewrittenSql& sql, bool keepPrepared)
    {
        if (!keepPrepared)
            return PostgresStream::start(m_connection, sql.sql, sql.values);
        // The rows of another statement still streaming are taken in first:
        // preparing needs the connection.
        m_connection.bufferOpenCursors();
        PostgresPreparedReads& reads = ConnectionStatements::of(m_connection).postgresReads;
        const QByteArray name = reads.nameFor(m_connection, sql.sql, static_cast<int>(sql.values.size()));
        try {
            return PostgresStream::start(m_connection, sql.sql, sql.values, name);
        } catch (const PreparedStatementOutdated&) {
            reads.forget(m_connection, sql.sql);
            return PostgresStream::start(m_connection, sql.sql, sql.values);
        } catch (const DbError&) {
            if (!name.isEmpty())
                reads.forget(m_connection, sql.sql);
            throw;
        }
    }

    QVariant argumentValue(const CallArgument& argument)
    {
        switch (argument.kind) {
        case CallArgument::Kind::Parameter: {
            const BoundParam* param = findParam(argument.name);
            if (!param && !argument.output)
                throw DbError(QStringLiteral("参数[:%1]没有赋值").arg(argument.name));
            return param ? param->value : QVariant();
        }
        case CallArgument::Kind::Variable:
            return variable(argument.name).value;
        case CallArgument::Kind::Literal:
            break;
        }
        return argument.literal;
    }

    void execute(const CallStatement& call)
    {
        const std::optional<ProcedureDef> def = findProcedure(call.procedure);
        if (!def)
            throw DbError(QStringLiteral("存储过程[%1]不存在").arg(call.procedure));
        if (call.arguments.size() != def->params.size())
            throw DbError(QStringLiteral("存储过程[%1]需要%2个参数，语句中有%3个: %4")
                              .arg(def->name)
                              .arg(def->params.size())
                              .arg(call.arguments.size())
                              .arg(call.text.simplified()));
        QVariantList values;
        for (qsizetype i = 0; i < call.arguments.size(); ++i) {
            const CallArgument& argument = call.arguments.at(i);
            const ProcedureParam& param = def->params.at(i);
            if (argument.output && param.direction == ParamDirection::Input)
                throw DbError(QStringLiteral("存储过程[%1]的参数[%2]不是输出参数: %3")
                                  .arg(def->name, param.name, argument.text));
            values.append(argumentValue(argument));
        }
        ProcedureContext context(m_connection, def->params, values);
        runInTransaction(*def, context);
        for (qsizetype i = 0; i < call.arguments.size(); ++i) {
            const CallArgument& argument = call.arguments.at(i);
            if (argument.output)
                storeOutput(argument, context.parameterValue(static_cast<int>(i)));
        }
        if (!context.resultColumns().isEmpty() && m_wantRows)
            m_result = ResultSet(context.resultColumns(), context.resultRows(), context.resultTypes());
    }

    void runInTransaction(const ProcedureDef& def, ProcedureContext& context)
    {
        m_connection.beginWrite();
        try {
            def.body(context);
            m_connection.commit();
        } catch (const std::exception& error) {
            rollbackKeepingError();
            throw DbError(messageOf(error));
        } catch (...) {
            rollbackKeepingError();
            throw DbError(QStringLiteral("存储过程[%1]执行失败").arg(def.name));
        }
    }

    // The procedure's own error is the one worth reporting.
    void rollbackKeepingError()
    {
        try {
            m_connection.rollback();
        } catch (const DbError&) {
        }
    }

    void storeOutput(const CallArgument& argument, const QVariant& value)
    {
        if (argument.kind == CallArgument::Kind::Variable) {
            Variable& target = variable(argument.name);
            target.value = coerce(argument.name, target.type, value);
            return;
        }
        if (BoundParam* param = findParam(argument.name)) {
            param->value = value;
            return;
        }
        m_params.append(BoundParam{argument.name, value, ParamDirection::Output});
    }

    void execute(const DeclareStatement& declare)
    {
        for (const DeclareStatement::Variable& declared : declare.variables) {
            const QString key = declared.name.toLower();
            if (m_variables.contains(key))
                throw DbError(QStringLiteral("变量[%1]重复声明").arg(declared.name));
            Variable value{declared.type, QVariant()};
            if (!declared.initial.isEmpty())
                value.value = coerce(declared.name, declared.type, evaluate(declared.initial));
            m_variables.insert(key, value);
        }
    }

    void execute(const SetStatement& set)
    {
        Variable& target = variable(set.variable);
        target.value = coerce(set.variable, target.type, evaluate(set.expression));
    }

    // A single literal, variable or placeholder is taken as it is; anything
    // else is computed by the backend as a one-value SELECT.
    QVariant evaluate(TokenRange expression)
    {
        if (expression.end - expression.begin == 1) {
            const Token& token = m_batch.tokens.at(expression.begin);
            switch (token.kind) {
            case TokenKind::Parameter:
            case TokenKind::Variable:
                return resolve(token);
            case TokenKind::String:
                return token.text;
            case TokenKind::Number:
                return numberLiteralValue(token.text);
            default:
                if (token.isWord(QLatin1StringView("NULL")))
                    return QVariant();
                break;
            }
        }
        const RewrittenSql sql = rewrite(expression);
        QSqlQuery query = runBound(m_connection, QStringLiteral("SELECT ") + sql.sql, sql.values);
        return query.next() ? query.value(0) : QVariant();
    }

    void execute(const SelectVariablesStatement& select)
    {
        QStringList columns;
        QVariantList row;
        QList<ColumnType> types;
        for (const SelectVariablesStatement::Column& column : select.columns) {
            columns.append(column.name.isEmpty() ? column.variable.mid(1) : column.name);
            const Variable& selected = variable(column.variable);
            row.append(selected.value);
            const ColumnType declared = declaredColumnType(selected.type);
            types.append(declared != ColumnType::Unknown ? declared : columnTypeOfValue(selected.value));
        }
        if (m_wantRows)
            m_result = ResultSet(columns, QList<QVariantList>{row}, types);
    }

    void execute(const RollbackIfOpenStatement&) { m_connection.rollbackAll(); }

    void execute(const TransactionStatement& statement)
    {
        switch (statement.action) {
        case TransactionStatement::Action::Begin:
            m_connection.beginWrite();
            return;
        case TransactionStatement::Action::Commit:
            m_connection.commit();
            return;
        case TransactionStatement::Action::Rollback:
            m_connection.rollbackAll();
            return;
        }
    }

    Connection& m_connection;
    ParsedText& m_parsed;
    const Batch& m_batch;
    QList<BoundParam>& m_params;
    bool m_wantRows;
    QHash<QString, Variable> m_variables;
    ResultSet m_result;
    qint64 m_rowsAffected = -1;
    bool m_alongsideOpen = false;
};

ResultSet CallLayer::run(const QString& statementText, QList<BoundParam>& params, bool wantRows)
{
    const std::shared_ptr<ParsedText> parsed = ConnectionStatements::of(m_connection).parsed(statementText);
    return BatchRunner(*this, *parsed, params, wantRows).run();
}

namespace {

// The reads of runTogether, each parsed and rewritten.
struct TogetherRead {
    std::shared_ptr<ParsedText> parsed;
    RewrittenSql sql;
};

QStringList columnNames(int count, const std::function<QString(int)>& nameOf)
{
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(nameOf(i));
    return names;
}

ResultSet resultOf(std::unique_ptr<PostgresResult> result, const RewrittenSql& sql)
{
    const int count = result->columnCount();
    QStringList names = columnNames(count, [&](int i) { return result->columnName(i); });
    QList<ColumnType> types;
    for (int i = 0; i < count; ++i)
        types.append(result->columnType(i));
    QStringList columns = BatchRunner::spelledColumns(names, sql);
    return ResultSet(std::make_unique<PostgresRows>(std::move(result)), std::move(columns), std::move(types));
}

// Sends the reads in one pipeline, each by its prepared name once it ran
// before; a name whose plan no longer fits its tables is dropped and the
// reads go once more.
std::vector<ResultSet> runTogetherOnPostgres(Connection& connection, const std::vector<TogetherRead>& reads)
{
    PostgresPreparedReads& prepared = ConnectionStatements::of(connection).postgresReads;
    connection.bufferOpenCursors();
    const bool snapshot = !connection.inTransaction();
    for (int attempt = 0;; ++attempt) {
        std::vector<PipelinedRead> pipelined;
        for (const TogetherRead& read : reads)
            pipelined.push_back({read.sql.sql, read.sql.values,
                                 prepared.nameFor(connection, read.sql.sql, static_cast<int>(read.sql.values.size()))});
        try {
            std::vector<std::unique_ptr<PostgresResult>> results = runPipelined(connection, pipelined, snapshot);
            std::vector<ResultSet> sets;
            for (size_t i = 0; i < results.size(); ++i)
                sets.push_back(resultOf(std::move(results[i]), reads[i].sql));
            return sets;
        } catch (const PreparedStatementOutdated&) {
            for (const PipelinedRead& read : pipelined)
                prepared.forget(connection, read.sql);
            if (attempt > 0)
                throw;
        }
    }
}

// Ends the read transaction of runTogether, leaving its rows unread.
void commitAlongsideOpenReads(const Connection& connection)
{
    SqliteStatement commit(connection, QStringLiteral("COMMIT"), {}, &ConnectionStatements::of(connection).sqlite, true);
    commit.execute();
}

// The reads in one read transaction: each takes its first step inside it,
// and SQLite keeps that view of the file for the rows still unread after
// the commit, until the last of them is read or put aside.
std::vector<ResultSet> runTogetherOnSqlite(CallLayer& layer, Connection& connection, std::vector<TogetherRead>& reads)
{
    const bool snapshot = !connection.inTransaction();
    connection.bufferOpenCursors();
    if (snapshot)
        runDirect(connection, QStringLiteral("BEGIN"), {});
    std::vector<ResultSet> sets;
    try {
        for (TogetherRead& read : reads) {
            QList<BoundParam> none;
            sets.push_back(BatchRunner(layer, *read.parsed, none, true).runReadAlongsideOpenReads(read.sql));
        }
        if (snapshot)
            commitAlongsideOpenReads(connection);
    } catch (...) {
        if (snapshot) {
            sets.clear();
            connection.bufferOpenCursors();
            try {
                runDirect(connection, QStringLiteral("ROLLBACK"), {});
            } catch (const DbError&) {
            }
        }
        throw;
    }
    return sets;
}

} // namespace

std::vector<ResultSet> CallLayer::runTogether(const QStringList& statementTexts)
{
    ConnectionStatements& kept = ConnectionStatements::of(m_connection);
    std::vector<TogetherRead> reads;
    bool allReads = true;
    for (const QString& text : statementTexts) {
        TogetherRead read{kept.parsed(text), {}};
        QList<BoundParam> none;
        const std::optional<RewrittenSql> sql = BatchRunner(*this, *read.parsed, none, true).singleRead();
        allReads = allReads && sql.has_value();
        if (sql)
            read.sql = *sql;
        reads.push_back(std::move(read));
    }
    if (!allReads) {
        std::vector<ResultSet> sets;
        for (const QString& text : statementTexts) {
            QList<BoundParam> none;
            sets.push_back(run(text, none, true));
        }
        m_connection.bufferOpenCursors();
        return sets;
    }
    if (m_connection.backend() == Backend::PostgreSQL)
        return runTogetherOnPostgres(m_connection, reads);
    return runTogetherOnSqlite(*this, m_connection, reads);
}

namespace {

// "?" placeholders as PostgreSQL numbers them ("$1", "$2", ...); nothing
// inside a literal, quoted name or comment is touched.
QString numberedPlaceholders(const QString& sql)
{
    QString numbered;
    numbered.reserve(sql.size() + 16);
    const qsizetype size = sql.size();
    int count = 0;
    qsizetype i = 0;
    // Copies up to and including `close`, which must follow `from`.
    auto copyThrough = [&](qsizetype from, QStringView close) {
        const qsizetype end = sql.indexOf(close, from);
        const qsizetype stop = end < 0 ? size : end + close.size();
        numbered += QStringView(sql).sliced(i, stop - i);
        i = stop;
    };
    while (i < size) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < size ? sql.at(i + 1) : QChar();
        if (c == u'\'' || c == u'"') {
            // A doubled quote stays inside the literal or name.
            qsizetype end = i + 1;
            while (end < size && !(sql.at(end) == c && (end + 1 >= size || sql.at(end + 1) != c)))
                end += sql.at(end) == c ? 2 : 1;
            const qsizetype stop = std::min(end + 1, size);
            numbered += QStringView(sql).sliced(i, stop - i);
            i = stop;
        } else if (c == u'-' && next == u'-') {
            copyThrough(i + 2, u"\n");
        } else if (c == u'/' && next == u'*') {
            copyThrough(i + 2, u"*/");
        } else if (c == u'?') {
            numbered += u'$' + QString::number(++count);
            ++i;
        } else {
            // Plain text up to the next character that matters.
            qsizetype end = i + 1;
            while (end < size && !QStringView(u"'\"-/?").contains(sql.at(end)))
                ++end;
            numbered += QStringView(sql).sliced(i, end - i);
            i = end;
        }
    }
    return numbered;
}

} // namespace

ResultSet runDirect(const Connection& connection, const QString& sql, const QVariantList& values)
{
    if (connection.backend() == Backend::PostgreSQL) {
        auto result = std::make_unique<PostgresResult>(connection, numberedPlaceholders(sql), values,
                                                        &ConnectionStatements::of(connection).postgresNames);
        if (!result->hasRows())
            return ResultSet(result->rowsAffected());
        const int count = result->columnCount();
        QStringList columns = columnNames(count, [&](int i) { return result->columnName(i); });
        QList<ColumnType> types;
        for (int i = 0; i < count; ++i)
            types.append(result->columnType(i));
        return ResultSet(std::make_unique<PostgresRows>(std::move(result)), std::move(columns), std::move(types));
    }
    auto statement =
        std::make_unique<SqliteStatement>(connection, sql, values, &ConnectionStatements::of(connection).sqlite);
    if (statement->columnCount() == 0)
        return ResultSet(statement->execute());
    QStringList columns = statement->columnNames();
    QList<ColumnType> types = statement->columnTypes();
    return ResultSet(std::make_unique<SqliteRows>(connection, std::move(statement)), std::move(columns), std::move(types));
}

QStringList CallLayer::parameterNames(const QString& statementText)
{
    QStringList names;
    for (const Token& token : tokenizeSql(statementText)) {
        if (token.kind == TokenKind::Parameter && !names.contains(token.text, Qt::CaseInsensitive))
            names.append(token.text);
    }
    return names;
}

} // namespace qvdb
