/*
 * Runs SQL over memory tables by copying each registered table into a private in-memory SQLite
 * database and copying changes back. Before each Open, Scalar or Execute, SyncMirrors rebuilds
 * every mirror whose table changed since its last copy; each mirror row gets the row id physical
 * row + 1. Triggers on each mirror log updates, deletes and inserts into __memchanges. After
 * Execute, WriteBack folds that log into per-table sets and hands them to
 * TMemTable::ApplySqlChanges. Open and Scalar accept only read-only statements, and Open loads its
 * result into a target table. SQLite's sum and total are replaced by versions that add in 1/10000
 * steps.
 */
#include "data/uMemSQL.h"

#include <sqlite3.h>

#include <cmath>
#include <map>
#include <set>

namespace {

QString QuoteName(const QString& name)
{
    // Doubles every embedded double quote and wraps the result, so a"b becomes "a""b" and any
    // field name works as an SQLite identifier.
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DeclaredType(const TFieldDef& def)
{
    // The declared types are chosen so that FieldTypeOfDeclared can read them back when a query
    // returns a mirrored column directly. Any other type value falls back to TEXT, which reads
    // back as memo.
    switch (def.DataType) {
    case TFieldType::ftInteger: return QStringLiteral("INTEGER");
    case TFieldType::ftLargeint: return QStringLiteral("BIGINT");
    case TFieldType::ftFloat: return QStringLiteral("REAL");
    case TFieldType::ftCurrency: return QStringLiteral("CURRENCY");
    case TFieldType::ftBoolean: return QStringLiteral("BOOLEAN");
    case TFieldType::ftString: return QStringLiteral("VARCHAR(%1)").arg(def.Size);
    case TFieldType::ftMemo: return QStringLiteral("TEXT");
    case TFieldType::ftDate: return QStringLiteral("DATE");
    case TFieldType::ftTime: return QStringLiteral("TIME");
    case TFieldType::ftDateTime: return QStringLiteral("DATETIME");
    case TFieldType::ftBlob: return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

// The field type of a result column declared by a mirrored column.
bool FieldTypeOfDeclared(const char* declared, TFieldDef& def)
{
    // SQLite gives no declared type for a result column that is an expression rather than a plain
    // column; Open then infers the type from the values.
    if (!declared)
        return false;
    const QString type = QString::fromUtf8(declared).toUpper();
    static const std::pair<const char*, TFieldType> types[] = {
        {"INTEGER", TFieldType::ftInteger}, {"BIGINT", TFieldType::ftLargeint}, {"REAL", TFieldType::ftFloat},
        {"CURRENCY", TFieldType::ftCurrency}, {"BOOLEAN", TFieldType::ftBoolean}, {"TEXT", TFieldType::ftMemo},
        {"DATE", TFieldType::ftDate}, {"TIME", TFieldType::ftTime}, {"DATETIME", TFieldType::ftDateTime},
        {"BLOB", TFieldType::ftBlob}};
    for (const auto& [name, fieldType] : types) {
        if (type == QLatin1String(name)) {
            def.DataType = fieldType;
            return true;
        }
    }
    // VARCHAR(n) carries the field size: "VARCHAR(20)" leaves "20)" after its first eight
    // characters, and dropping the parenthesis gives 20.
    if (type.startsWith(QLatin1String("VARCHAR("))) {
        def.DataType = TFieldType::ftString;
        def.Size = type.mid(8).chopped(1).toInt();
        return true;
    }
    return false;
}

QString DateText(TFieldType type, int64_t msecs)
{
    // Dates and times reach SQLite as ISO-style text, whose text order matches time order for
    // four-digit years, so comparisons and ORDER BY work on them. A date keeps only its day and a
    // time only its clock part.
    const QDateTime value = DateTimeFromMSecs(msecs);
    if (type == TFieldType::ftDate)
        return value.toString(QStringLiteral("yyyy-MM-dd"));
    if (type == TFieldType::ftTime)
        return value.toString(QStringLiteral("HH:mm:ss.zzz"));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void BindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes. That is needed because the UTF-8 buffer is
    // destroyed when this function returns.
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void BindColumnCell(sqlite3_stmt* statement, int index, const TMemColumn& column, uint32_t row)
{
    // Booleans bind as integers and money as a double in currency units, the same forms
    // BindVariant uses for parameters.
    if (column.IsNull(row)) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (column.DataType()) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean: sqlite3_bind_int64(statement, index, column.IntAt(row)); break;
    case TFieldType::ftFloat: sqlite3_bind_double(statement, index, column.DoubleAt(row)); break;
    case TFieldType::ftCurrency:
        sqlite3_bind_double(statement, index, static_cast<double>(column.IntAt(row)) / Currency::Scale);
        break;
    case TFieldType::ftString:
    case TFieldType::ftMemo: {
        const std::string_view text = column.BytesAt(row);
        // SQLITE_STATIC binds the column's arena without copying. This holds only while the column
        // stays unchanged until the statement is stepped, and Mirror steps it right after binding.
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        break;
    }
    case TFieldType::ftBlob: {
        const std::string_view bytes = column.BytesAt(row);
        sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        break;
    }
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: BindText(statement, index, DateText(column.DataType(), column.IntAt(row))); break;
    }
}

void BindVariant(sqlite3_stmt* statement, int index, const QVariant& value)
{
    // Binds a caller's parameter in the same forms as mirrored cells, so it compares with mirrored
    // columns: money as a double, dates and times as the same text formats. An invalid or null
    // variant binds NULL.
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    // Currency is a custom meta type, so it is matched before the switch over built-in type ids.
    if (value.metaType() == QMetaType::fromType<Currency>()) {
        sqlite3_bind_double(statement, index, static_cast<double>(value.value<Currency>().raw()) / Currency::Scale);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: sqlite3_bind_int64(statement, index, value.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: sqlite3_bind_double(statement, index, value.toDouble()); break;
    case QMetaType::QDateTime:
        BindText(statement, index, value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        break;
    case QMetaType::QDate: BindText(statement, index, value.toDate().toString(QStringLiteral("yyyy-MM-dd"))); break;
    case QMetaType::QTime: BindText(statement, index, value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"))); break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    // Any other type, QString included, binds as its text.
    default: BindText(statement, index, value.toString()); break;
    }
}

// A result value as qlonglong, double, QString or QByteArray.
QVariant ResultValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                          sqlite3_column_bytes(statement, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    // A NULL result gives an invalid QVariant.
    default: return {};
    }
}

// sum() and total() adding in steps of 1/10000: integers add exactly,
// numbers with decimals are taken to 1/10000 first.
struct TExactSum {
    // The exact integer sum, used as the result while no real has been added.
    int64_t Integers = 0;
    // The same running sum in 1/10000 units, kept alongside so the result can switch to a double
    // once a real appears.
    int64_t TenThousandths = 0;
    // The number of non-null values, lowered again by the window inverse, so an empty set yields
    // NULL for sum.
    int64_t Count = 0;
    bool AnyReal = false;
    bool Overflow = false;
};

void AddToSum(sqlite3_context* context, sqlite3_value* value, int sign)
{
    // SQLite zero-fills a new aggregate context, so a fresh sum starts at zero. A null pointer
    // means memory ran out, and the value is skipped.
    auto* sum = static_cast<TExactSum*>(sqlite3_aggregate_context(context, sizeof(TExactSum)));
    if (!sum)
        return;
    // sqlite3_value_numeric_type applies numeric affinity, so a text such as '12' counts as an
    // integer; nulls are ignored.
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_NULL: return;
    case SQLITE_INTEGER: {
        // sign is 1 when a row enters the aggregate and -1 when it leaves a window frame, so
        // removing a value adds its negative.
        const int64_t number = sqlite3_value_int64(value) * sign;
        int64_t scaled = 0;
        // Any step that overflows int64 sets the sticky Overflow flag instead of wrapping.
        sum->Overflow |= __builtin_add_overflow(sum->Integers, number, &sum->Integers);
        sum->Overflow |= __builtin_mul_overflow(number, Currency::Scale, &scaled);
        sum->Overflow |= __builtin_add_overflow(sum->TenThousandths, scaled, &sum->TenThousandths);
        break;
    }
    default: {
        // A real is rounded to the nearest 1/10000 before adding, so 0.1 + 0.2 adds 1000 and 2000
        // units and comes back as 0.3.
        const double scaled = std::round(sqlite3_value_double(value) * Currency::Scale) * sign;
        sum->AnyReal = true;
        // 9.2e18 lies just below the int64 limit, so the cast that follows cannot overflow.
        if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18)
            sum->Overflow = true;
        else
            sum->Overflow |= __builtin_add_overflow(sum->TenThousandths, static_cast<int64_t>(scaled), &sum->TenThousandths);
        break;
    }
    }
    sum->Count += sign;
}

void SumStep(sqlite3_context* context, int, sqlite3_value** values) { AddToSum(context, values[0], 1); }
void SumInverse(sqlite3_context* context, int, sqlite3_value** values) { AddToSum(context, values[0], -1); }

void SumResult(sqlite3_context* context, bool isTotal)
{
    // Size 0 asks only for an existing context, which is null when no row was ever stepped.
    const auto* sum = static_cast<TExactSum*>(sqlite3_aggregate_context(context, 0));
    // These cases follow SQLite's own rules: an empty or all-null set gives NULL for sum and 0.0
    // for total, a sum of integers only stays an integer, and total is always a double. Example: 1
    // and 2.5 give Integers 1 and 35000 units, so sum returns 3.5.
    if (sum && sum->Overflow)
        sqlite3_result_error(context, "integer overflow", -1);
    else if (!sum || sum->Count == 0)
        isTotal ? sqlite3_result_double(context, 0.0) : sqlite3_result_null(context);
    else if (sum->AnyReal || isTotal)
        sqlite3_result_double(context, static_cast<double>(sum->TenThousandths) / Currency::Scale);
    else
        sqlite3_result_int64(context, sum->Integers);
}

void SumValue(sqlite3_context* context) { SumResult(context, false); }
void TotalValue(sqlite3_context* context) { SumResult(context, true); }

} // namespace

struct TMemSQL::TRegistration {
    // Id names the mirror's triggers and marks its rows in __memchanges. Table turns null when the
    // memory table is destroyed. MirroredStamp is the table's ChangeStamp when the mirror last
    // matched it.
    QString Name;
    QPointer<TMemTable> Table;
    int Id = 0;
    bool Mirrored = false;
    uint64_t MirroredStamp = 0;
};

// Owns a prepared statement and finalizes it on destruction. The move constructor empties the
// source so that only one owner finalizes, and finalizing a null statement does nothing.
class TMemSQL::TStatement {
public:
    TStatement(sqlite3_stmt* statement, QString rest) : m_statement(statement), m_rest(std::move(rest)) {}
    TStatement(TStatement&& other) noexcept : m_statement(other.m_statement), m_rest(std::move(other.m_rest))
    {
        other.m_statement = nullptr;
    }
    ~TStatement() { sqlite3_finalize(m_statement); }
    sqlite3_stmt* Get() const { return m_statement; }
    // The text after the first statement.
    const QString& Rest() const { return m_rest; }

private:
    sqlite3_stmt* m_statement;
    QString m_rest;
};

TMemSQL::TMemSQL()
{
    // A private ":memory:" database lives only as long as this connection. If opening fails, the
    // error message is read before the handle is closed.
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE,
                        nullptr)
        != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        throw EDatabaseError(QStringLiteral("内存表SQL引擎无法创建: %1").arg(message));
    }
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Registering one-argument sum and total overrides SQLite's built-in versions for this
    // connection. The same step and inverse serve both plain aggregates and window frames.
    sqlite3_create_window_function(m_db, "sum", 1, flags, nullptr, SumStep, SumValue, SumValue, SumInverse, nullptr);
    sqlite3_create_window_function(m_db, "total", 1, flags, nullptr, SumStep, TotalValue, TotalValue, SumInverse,
                                   nullptr);
    // The change log: tab holds a registration Id, kind is 1 for update, 2 for delete and 3 for
    // insert, and rid is the mirror row id.
    Run(QStringLiteral("CREATE TABLE __memchanges (tab INTEGER, kind INTEGER, rid INTEGER)"));
}

TMemSQL::~TMemSQL()
{
    sqlite3_close(m_db);
}

void TMemSQL::Fail(const QString& sql) const
{
    // Reports SQLite's latest error together with the SQL text, and always throws.
    throw EDatabaseError(QStringLiteral("SQL执行失败: %1\n%2").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), sql));
}

void TMemSQL::Run(const QString& sql)
{
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(sql);
}

void TMemSQL::RegisterTable(const QString& name, TMemTable* table)
{
    // A registration with the same name, compared ignoring case, is replaced together with its
    // mirror.
    UnregisterTable(name);
    auto registration = std::make_unique<TRegistration>();
    registration->Name = name;
    registration->Table = table;
    // Ids only grow along the list, so the last Id is the highest and the new one differs from
    // every current Id. The mirror itself is built later, by the next SyncMirrors.
    registration->Id = m_tables.empty() ? 1 : m_tables.back()->Id + 1;
    m_tables.push_back(std::move(registration));
}

void TMemSQL::UnregisterTable(const QString& name)
{
    for (auto it = m_tables.begin(); it != m_tables.end(); ++it) {
        if ((*it)->Name.compare(name, Qt::CaseInsensitive) == 0) {
            // Dropping the mirror table also drops its triggers.
            Run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteName((*it)->Name)));
            m_tables.erase(it);
            return;
        }
    }
}

void TMemSQL::SyncMirrors()
{
    for (auto& registration : m_tables) {
        TMemTable* table = registration->Table;
        // CheckBrowseMode runs on each active table before its ChangeStamp is compared.
        if (table && table->Active())
            table->CheckBrowseMode();
        // A mirror is rebuilt when it was never built, when its table is gone (then only the drop
        // happens), or when the stamp has moved.
        if (!registration->Mirrored || !table || table->ChangeStamp() != registration->MirroredStamp)
            Mirror(*registration);
    }
}

void TMemSQL::Mirror(TRegistration& registration)
{
    const QString name = QuoteName(registration.Name);
    Run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
    // Mirrored stays false until the very end, so a failure part way through makes the next sync
    // try again.
    registration.Mirrored = false;
    TMemTable* table = registration.Table;
    // A destroyed table, or one without fields, leaves no mirror table at all.
    if (!table || table->FieldCount() == 0)
        return;
    QStringList columns;
    QStringList names{QStringLiteral("rowid")};
    QStringList placeholders{QStringLiteral("?")};
    for (int field = 0; field < table->FieldCount(); ++field) {
        const TField& definition = table->Fields(field);
        columns << QuoteName(definition.FieldName()) + QLatin1Char(' ') + DeclaredType(definition.Def());
        names << QuoteName(definition.FieldName());
        placeholders << QStringLiteral("?");
    }
    Run(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns.join(QStringLiteral(", "))));
    if (table->Active() && table->RecordCount() > 0) {
        // The mirror's row id is the physical row + 1, the way back to the row.
        Run(QStringLiteral("BEGIN"));
        try {
            TStatement insert = Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(name, names.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))),
                                        nullptr);
            // Only the rows VisibleRows returns are copied. Field values bind from parameter 2,
            // because parameter 1 is the row id.
            for (uint32_t row : table->VisibleRows()) {
                sqlite3_bind_int64(insert.Get(), 1, int64_t(row) + 1);
                for (int field = 0; field < table->FieldCount(); ++field)
                    BindColumnCell(insert.Get(), field + 2, table->Column(field), row);
                if (sqlite3_step(insert.Get()) != SQLITE_DONE)
                    Fail(QStringLiteral("INSERT INTO %1").arg(name));
                sqlite3_reset(insert.Get());
            }
            Run(QStringLiteral("COMMIT"));
        } catch (...) {
            // A failed insert rolls back the whole copy before the error goes on.
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    const QString id = QString::number(registration.Id);
    // The triggers are created after the bulk insert so the copy itself is not logged. Each logs
    // this registration's Id, using the old row id for updates and deletes and the new one for
    // inserts.
    Run(QStringLiteral("CREATE TRIGGER __mem_u_%2 AFTER UPDATE ON %1 BEGIN INSERT INTO __memchanges VALUES(%2, 1, old.rowid); END;"
                       "CREATE TRIGGER __mem_d_%2 AFTER DELETE ON %1 BEGIN INSERT INTO __memchanges VALUES(%2, 2, old.rowid); END;"
                       "CREATE TRIGGER __mem_i_%2 AFTER INSERT ON %1 BEGIN INSERT INTO __memchanges VALUES(%2, 3, new.rowid); END;")
            .arg(name, id));
    registration.Mirrored = true;
    // Recording the stamp lets SyncMirrors skip this table until it changes again.
    registration.MirroredStamp = table->ChangeStamp();
}

TMemSQL::TStatement TMemSQL::Prepare(const QString& sql, const QVariantMap* params)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Only the first statement is compiled; tail points just past it and becomes Rest.
    if (sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &raw, &tail) != SQLITE_OK)
        Fail(sql);
    // raw is null when the text holds only whitespace or comments, and then no parameters are
    // bound.
    TStatement statement(raw, QString::fromUtf8(tail, utf8.constData() + utf8.size() - tail));
    // Internal statements pass no map and bind nothing.
    for (int index = 1; params && raw && index <= sqlite3_bind_parameter_count(raw); ++index) {
        const char* rawName = sqlite3_bind_parameter_name(raw, index);
        // SQLite reports a named parameter with its prefix, so ":id" is looked up as "id". A bare
        // "?" has no name and is looked up by its position, for example "2".
        QString name = rawName ? QString::fromUtf8(rawName + 1) : QString::number(index);
        if (!params->contains(name))
            throw EDatabaseError(QStringLiteral("SQL参数[%1]没有值.\n%2").arg(name, sql));
        BindVariant(raw, index, params->value(name));
    }
    return statement;
}

// A query must read only: a change made through it would not reach the
// memory tables.
TMemSQL::TStatement TMemSQL::PrepareQuery(const QString& sql, const QVariantMap& params)
{
    // Only the first statement is used; any text after it is ignored.
    TStatement statement = Prepare(sql, &params);
    if (!statement.Get())
        throw EDatabaseError(QStringLiteral("没有要执行的SQL语句."));
    // Anything that would write to the database is rejected here.
    if (!sqlite3_stmt_readonly(statement.Get()))
        throw EDatabaseError(QStringLiteral("查询只能执行SELECT语句: %1").arg(sql));
    return statement;
}

void TMemSQL::Open(const QString& sql, TMemTable& target, const QVariantMap& params)
{
    SyncMirrors();
    TStatement statement = PrepareQuery(sql, params);
    sqlite3_stmt* raw = statement.Get();
    const int columns = sqlite3_column_count(raw);
    // All rows are read before the target is touched, so the target may itself be a registered
    // table that the query reads.
    std::vector<std::vector<QVariant>> rows;
    // Bit n is set when a value of SQLite type n appeared in the column. For example, a column
    // holding 1 and 2.5 sets the INTEGER and FLOAT bits.
    std::vector<int> seen(static_cast<size_t>(columns), 0);  // bit per SQLite type
    int status;
    while ((status = sqlite3_step(raw)) == SQLITE_ROW) {
        std::vector<QVariant> row(static_cast<size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            seen[static_cast<size_t>(column)] |= 1 << sqlite3_column_type(raw, column);
            row[static_cast<size_t>(column)] = ResultValue(raw, column);
        }
        rows.push_back(std::move(row));
    }
    if (status != SQLITE_DONE)
        Fail(sql);

    std::vector<TFieldDef> defs;
    QStringList names;
    for (int column = 0; column < columns; ++column) {
        TFieldDef def;
        def.Name = QString::fromUtf8(sqlite3_column_name(raw, column));
        // Duplicate result names get a suffix, compared ignoring case: a second "id" becomes
        // "id_1" and a third "id_2".
        for (int suffix = 1; names.contains(def.Name, Qt::CaseInsensitive); ++suffix)
            def.Name = QString::fromUtf8(sqlite3_column_name(raw, column)) + QLatin1Char('_') + QString::number(suffix);
        names << def.Name;
        // A mirrored declaration sets the type when present; otherwise the type comes from seen.
        // Text wins over float, float over integer and integer over blob, and a column of only
        // nulls, or with no rows, becomes a string. So 1 and 2.5 give ftFloat.
        if (!FieldTypeOfDeclared(sqlite3_column_decltype(raw, column), def)) {
            const int types = seen[static_cast<size_t>(column)];
            def.DataType = types & (1 << SQLITE_TEXT) ? TFieldType::ftString
                : types & (1 << SQLITE_FLOAT)         ? TFieldType::ftFloat
                : types & (1 << SQLITE_INTEGER)       ? TFieldType::ftLargeint
                : types & (1 << SQLITE_BLOB)          ? TFieldType::ftBlob
                                                      : TFieldType::ftString;
        }
        defs.push_back(def);
    }
    // The target is rebuilt with the new fields. EndBulkLoad also runs when appending throws, so
    // BeginBulkLoad is always matched.
    target.Close();
    target.SetFieldDefs(defs);
    target.Open();
    target.BeginBulkLoad(rows.size());
    try {
        for (const auto& row : rows) {
            for (int column = 0; column < columns; ++column)
                target.BulkAppendValue(column, row[static_cast<size_t>(column)]);
            target.BulkEndRow();
        }
    } catch (...) {
        target.EndBulkLoad();
        throw;
    }
    target.EndBulkLoad();
}

QVariant TMemSQL::Scalar(const QString& sql, const QVariantMap& params)
{
    SyncMirrors();
    TStatement statement = PrepareQuery(sql, params);
    const int status = sqlite3_step(statement.Get());
    // Only the first column of the first row is returned; no row gives a null QVariant.
    if (status == SQLITE_ROW)
        return ResultValue(statement.Get(), 0);
    if (status != SQLITE_DONE)
        Fail(sql);
    return {};
}

Currency TMemSQL::ScalarCurrency(const QString& sql, const QVariantMap& params)
{
    const QVariant value = Scalar(sql, params);
    if (value.isNull())
        return {};
    // The result is brought to the money field's canonical 1/10000 integer and wrapped as a raw
    // Currency. A null result gives a default Currency.
    return Currency::fromRaw(MemCell::FromValue(TFieldType::ftCurrency, value, QStringLiteral("1")).toLongLong());
}

int TMemSQL::Execute(const QString& sql, const QVariantMap& params)
{
    SyncMirrors();
    // The log is cleared so that WriteBack sees only this call's changes.
    Run(QStringLiteral("DELETE FROM __memchanges"));
    int changed = 0;
    QString rest = sql;
    try {
        // Statements run one at a time: each is prepared from the remaining text, stepped until
        // done with any rows discarded, and the text after it becomes the next input. Text that is
        // only whitespace ends the loop.
        while (!rest.trimmed().isEmpty()) {
            TStatement statement = Prepare(rest, &params);
            // A null statement, left by a trailing comment, runs nothing but still moves on to the
            // rest.
            if (statement.Get()) {
                int status;
                while ((status = sqlite3_step(statement.Get())) == SQLITE_ROW) {
                }
                if (status != SQLITE_DONE)
                    Fail(rest);
                // Adds the changed-row count SQLite reports after the statement.
                changed += sqlite3_changes(m_db);
            }
            rest = statement.Rest();
        }
    } catch (...) {
        // Rows changed by an earlier statement of the text still go back.
        WriteBack();
        throw;
    }
    WriteBack();
    return changed;
}

void TMemSQL::WriteBack()
{
    struct TChanges {
        std::set<int64_t> Updated, Deleted, Inserted;
    };
    // Keyed by registration Id; the sets keep each row id once, in ascending order.
    std::map<int, TChanges> changes;
    {
        TStatement log = Prepare(QStringLiteral("SELECT tab, kind, rid FROM __memchanges ORDER BY rowid"), nullptr);
        while (sqlite3_step(log.Get()) == SQLITE_ROW) {
            TChanges& entry = changes[sqlite3_column_int(log.Get(), 0)];
            const int64_t rid = sqlite3_column_int64(log.Get(), 2);
            // The log is folded in order. A delete of a row inserted in this batch cancels the
            // insert, otherwise the delete is recorded, and either way earlier updates of that row
            // are dropped. Example: insert 7, update 7, delete 7 leaves no change for row 7.
            switch (sqlite3_column_int(log.Get(), 1)) {
            case 1: entry.Updated.insert(rid); break;
            case 2:
                if (!entry.Inserted.erase(rid))
                    entry.Deleted.insert(rid);
                entry.Updated.erase(rid);
                break;
            default: entry.Inserted.insert(rid); break;
            }
        }
    }
    // Cleared here, so later calls start from an empty log even if applying below throws.
    Run(QStringLiteral("DELETE FROM __memchanges"));
    for (auto& registration : m_tables) {
        const auto found = changes.find(registration->Id);
        TMemTable* table = registration->Table;
        if (found == changes.end() || !table)
            continue;
        TChanges& entry = found->second;
        // A new row's own updates are part of the new row.
        for (int64_t rid : entry.Inserted)
            entry.Updated.erase(rid);
        registration->Mirrored = false;  // mirrored again if anything below fails
        // SELECT * returns the mirror's declared columns, which are the fields in order and
        // exclude the row id, so result column i is field i.
        TStatement read = Prepare(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(QuoteName(registration->Name)), nullptr);
        auto readRow = [&](int64_t rid) {
            // Cells start as null QVariants; if the row id is not found, every cell stays null.
            std::vector<QVariant> cells(static_cast<size_t>(table->FieldCount()));
            sqlite3_bind_int64(read.Get(), 1, rid);
            if (sqlite3_step(read.Get()) == SQLITE_ROW) {
                for (int field = 0; field < table->FieldCount(); ++field)
                    cells[static_cast<size_t>(field)] = MemCell::FromValue(
                        table->Fields(field).DataType(), ResultValue(read.Get(), field), table->Fields(field).FieldName());
            }
            sqlite3_reset(read.Get());
            return cells;
        };
        std::vector<std::pair<uint32_t, std::vector<QVariant>>> updated;
        for (int64_t rid : entry.Updated)
            updated.emplace_back(static_cast<uint32_t>(rid - 1), readRow(rid));
        std::vector<std::vector<QVariant>> inserted;
        for (int64_t rid : entry.Inserted)
            inserted.push_back(readRow(rid));
        std::vector<uint32_t> deleted;
        for (int64_t rid : entry.Deleted)
            deleted.push_back(static_cast<uint32_t>(rid - 1));
        table->ApplySqlChanges(updated, deleted, inserted);
        // New rows have other physical numbers than their mirror row ids.
        if (inserted.empty()) {
            // With no inserts the mirror still matches the table, so the stamp is taken and the
            // next sync skips it. Otherwise Mirrored stays false and the next sync rebuilds the
            // mirror.
            registration->Mirrored = true;
            registration->MirroredStamp = table->ChangeStamp();
        }
    }
}
