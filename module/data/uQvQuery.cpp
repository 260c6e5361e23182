/*
 * Wraps the qvdb database layer in the module's dataset types. TQvConnection opens its qvdb
 * connection lazily from a URL, runs texts through a call layer, reports each run to its hooks and
 * turns database errors into EDatabaseError. TQvQuery owns parameters parsed from its text and
 * binds them in order. It runs through the connection, copies output values back, and keeps any
 * rows in a TQvRowReader until DataSet() asks for them. The reader settles a field type per
 * column, from the column type or from values read ahead. It then loads the rows into a TMemTable
 * by bulk appends, one TValueAppender per field.
 */
#include "data/uQvQuery.h"

#include "connection/QvBoundQuery.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <charconv>

namespace {

constexpr int32_t E_FAIL_NUMBER = static_cast<int32_t>(0x80004005);
// Rows read ahead to find a value (and so a type) for every column.
constexpr int LookAheadRows = 256;

// Names the Qt SQL driver of the backend for the error record; any backend other than SQLite is
// named as PostgreSQL.
QString DriverName(const qvdb::Connection& Connection)
{
    return Connection.backend() == qvdb::Backend::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

qvdb::ParamDirection ToDb(TParamDirection Direction)
{
    switch (Direction) {
    case TParamDirection::Output:
        return qvdb::ParamDirection::Output;
    case TParamDirection::InputOutput:
        return qvdb::ParamDirection::InputOutput;
    case TParamDirection::Input:
        break;
    }
    // Input, and any direction not listed, binds as input.
    return qvdb::ParamDirection::Input;
}

} // namespace

// ---------------------------------------------------------------------------
// TQvConnection

TQvConnection::~TQvConnection()
{
    Close();
}

void TQvConnection::SetConnectionString(const QString& Url)
{
    // Closing drops the connection made from the old URL; the next Open uses the new one.
    Close();
    m_url = Url;
}

void TQvConnection::Open()
{
    // Open does nothing while a connection exists.
    if (m_connection)
        return;
    if (m_url.isEmpty())
        throw EDatabaseError(QStringLiteral("没有设置数据库连接."));
    try {
        m_connection = qvdb::Connection::open(m_url);
    } catch (const qvdb::DbError& e) {
        throw EDatabaseError(e.message());
    }
    // The call layer is made only once the connection opened, so a failed open leaves both empty.
    m_callLayer = std::make_unique<qvdb::CallLayer>(*m_connection);
    ApplyCommandTimeout();
}

void TQvConnection::ApplyCommandTimeout()
{
    // SQLite waits for locks by its own busy timeout; PostgreSQL cancels a
    // statement that runs longer than the command timeout.
    if (m_connection->backend() != qvdb::Backend::PostgreSQL || m_commandTimeout <= 0)
        return;
    try {
        // The timeout is in seconds and statement_timeout in milliseconds, so 30 becomes "30000";
        // false makes the setting last for the session, not only the current transaction.
        qvdb::runBound(*m_connection, QStringLiteral("SELECT set_config('statement_timeout', ?, false)"),
                       {QString::number(m_commandTimeout * 1000)});
    } catch (const qvdb::DbError& e) {
        throw EDatabaseError(e.message());
    }
}

void TQvConnection::Close()
{
    // The call layer was built over the connection, so it is released first.
    m_callLayer.reset();
    m_connection.reset();
}

qvdb::Connection& TQvConnection::Handle()
{
    // Opens the connection when needed, so it can throw.
    Open();
    return *m_connection;
}

bool TQvConnection::StillUsable()
{
    if (!m_connection)
        return false;
    QSqlDatabase db = m_connection->database();
    if (!db.isOpen())
        return false;
    // Rows another query still reads go into memory first: while they
    // stream, PostgreSQL runs no other statement on the connection.
    try {
        // Open cursors are buffered first, so the probe can run on a PostgreSQL connection with a
        // stream still pending.
        m_connection->bufferOpenCursors();
    } catch (const qvdb::DbError&) {
        // A stream that failed has ended; the probe below tells the rest.
    }
    QSqlQuery probe(db);
    // The connection counts as usable only if this probe succeeds.
    return probe.exec(QStringLiteral("SELECT 1"));
}

qvdb::ResultSet TQvConnection::Execute(const QString& Text, QList<qvdb::BoundParam>& Params, bool WantRows)
{
    Open();
    // The hook sees each text before it runs.
    if (OnWillExecute)
        OnWillExecute(*this, Text);
    try {
        qvdb::ResultSet result = m_callLayer->run(Text, Params, WantRows);
        if (OnExecuteComplete)
            OnExecuteComplete(*this, nullptr);
        return result;
    } catch (const qvdb::DbError& e) {
        // Failed always throws, so nothing falls past the catch.
        Failed(e);
    }
}

std::vector<qvdb::ResultSet> TQvConnection::ExecuteTogether(const QStringList& Texts)
{
    Open();
    // Each text is announced, but the batch reports completion once.
    if (OnWillExecute)
        for (const QString& text : Texts)
            OnWillExecute(*this, text);
    try {
        std::vector<qvdb::ResultSet> results = m_callLayer->runTogether(Texts);
        if (OnExecuteComplete)
            OnExecuteComplete(*this, nullptr);
        return results;
    } catch (const qvdb::DbError& e) {
        Failed(e);
    }
}

void TQvConnection::Failed(const qvdb::DbError& Error)
{
    // A statement the database refuses leaves the connection working; a
    // connection that no longer answers is lost.
    const TQvExecuteError error{StillUsable() ? DB_E_ERRORSINCOMMAND : E_FAIL_NUMBER, DriverName(*m_connection),
                                Error.message()};
    // The hook gets the error record before the exception leaves; the record lives only for that
    // call.
    if (OnExecuteComplete)
        OnExecuteComplete(*this, &error);
    throw EDatabaseError(Error.message());
}

// ---------------------------------------------------------------------------
// Parameters

TParamType TQvParameter::TypeOfValue(const QVariant& Value)
{
    // Currency is checked before the built-in type ids.
    if (Value.metaType() == QMetaType::fromType<Currency>())
        return TParamType::Currency;
    switch (Value.typeId()) {
    case QMetaType::Bool:
        return TParamType::Boolean;
    case QMetaType::Short:
    case QMetaType::UShort:
        return TParamType::Smallint;
    case QMetaType::Int:
    case QMetaType::UInt:
        return TParamType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TParamType::Largeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return TParamType::Float;
    case QMetaType::QDate:
        return TParamType::Date;
    case QMetaType::QTime:
        return TParamType::Time;
    case QMetaType::QDateTime:
        return TParamType::DateTime;
    case QMetaType::QByteArray:
        return TParamType::Bytes;
    case QMetaType::QString:
        return TParamType::WideString;
    default:
        return TParamType::Unknown;
    }
}

void TQvParameter::SetValue(const QVariant& Value)
{
    m_value = Value;
    // Only an untyped parameter takes its type from a value; once typed, later values leave the
    // type alone, and an invalid value never sets it.
    if (m_dataType == TParamType::Unknown && Value.isValid())
        m_dataType = TypeOfValue(Value);
}

TQvParameter* TQvParameters::FindParam(const QString& Name) const
{
    // Names compare case-insensitively; the first match wins.
    for (const auto& item : m_items)
        if (item->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TQvParameter& TQvParameters::ParamByName(const QString& Name) const
{
    if (TQvParameter* param = FindParam(Name))
        return *param;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(Name));
}

TQvParameter& TQvParameters::Add(const QString& Name)
{
    // Appends without checking for an existing name.
    m_items.push_back(std::make_unique<TQvParameter>(Name));
    return *m_items.back();
}

void TQvParameters::ParseSQL(const QString& Text)
{
    std::vector<std::unique_ptr<TQvParameter>> parsed;
    // The list is rebuilt in the order the names appear in the text.
    for (const QString& name : qvdb::CallLayer::parameterNames(Text)) {
        auto known = std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) {
            // An entry already moved out is null, so a name repeated in the text finds no object
            // the second time and gets a fresh one.
            return item && item->Name().compare(name, Qt::CaseInsensitive) == 0;
        });
        // A parameter whose name is still in the text keeps its object, with its value, type and
        // direction; names gone from the text are dropped with the old list.
        parsed.push_back(known != m_items.end() ? std::move(*known) : std::make_unique<TQvParameter>(name));
    }
    m_items = std::move(parsed);
}

// ---------------------------------------------------------------------------
// TQvQuery

TQvQuery::TQvQuery(TQvConnection* Connection, bool ParamCheck)
    : m_connection(Connection), m_paramCheck(ParamCheck),
      m_commandTimeout(Connection ? Connection->CommandTimeout() : 30)
{
}

TQvQuery::~TQvQuery() = default;

void TQvQuery::SetConnection(TQvConnection* Connection)
{
    // Rows read through the old connection are discarded.
    Close();
    m_connection = Connection;
}

void TQvQuery::SetSQL(const QString& Text)
{
    // A new text closes the query and, with parameter checking on, reparses the parameters,
    // keeping those whose names remain.
    Close();
    m_sql = Text;
    if (m_paramCheck)
        m_params.ParseSQL(Text);
}

void TQvQuery::SetParamCheck(bool Value)
{
    m_paramCheck = Value;
    // Turning checking off drops every parameter; turning it on parses the current text.
    if (!Value)
        m_params.Clear();
    else
        m_params.ParseSQL(m_sql);
}

void TQvQuery::Close()
{
    // The unread reader is dropped and the table is closed with its fields cleared, so DataSet
    // gives an empty table afterwards.
    m_pending.reset();
    m_rows.Close();
    m_rows.ClearFields();
    m_active = false;
}

QList<qvdb::BoundParam> TQvQuery::BoundParams() const
{
    QList<qvdb::BoundParam> bound;
    for (int i = 0; i < m_params.Count(); ++i) {
        const TQvParameter& param = m_params[i];
        // One bound entry per parameter, in list order.
        bound.append({param.Name(), param.Value(), ToDb(param.Direction())});
    }
    return bound;
}

void TQvQuery::TakeOutputs(const QList<qvdb::BoundParam>& Bound)
{
    // The call layer writes the values of the arguments the text marks
    // "out" back into the list (appending those it was not given).
    for (const qvdb::BoundParam& value : Bound) {
        TQvParameter* param = m_params.FindParam(value.name);
        // A value the call layer appended has no parameter yet, so it is added as an output.
        if (!param) {
            param = &m_params.Add(value.name);
            param->SetDirection(TParamDirection::Output);
        }
        // Value and type are both compared, so an equal value of another type is still stored.
        if (param->Value() != value.value || param->Value().metaType() != value.value.metaType())
            param->SetValue(value.value);
    }
}

void TQvQuery::Run(bool WantRows, bool Direct)
{
    // Any earlier result is discarded first.
    Close();
    if (!m_connection)
        throw EDatabaseError(QStringLiteral("查询没有连接."));
    // A direct run binds nothing and reads no outputs back.
    QList<qvdb::BoundParam> bound = Direct ? QList<qvdb::BoundParam>() : BoundParams();
    qvdb::ResultSet result = m_connection->Execute(m_sql, bound, WantRows);
    if (!Direct)
        TakeOutputs(bound);
    // Rows are kept only when they were asked for and the result has columns; otherwise the query
    // stays inactive.
    if (WantRows && result.hasColumns()) {
        m_pending = std::make_unique<TQvRowReader>(std::move(result));
        m_active = true;
    }
}

void TQvQuery::Open()
{
    // With no-records set, Open runs without asking for rows.
    Run(!m_noRecords, false);
}

qint64 TQvQuery::ExecSQL()
{
    Close();
    if (!m_connection)
        throw EDatabaseError(QStringLiteral("查询没有连接."));
    QList<qvdb::BoundParam> bound = BoundParams();
    const qvdb::ResultSet result = m_connection->Execute(m_sql, bound, false);
    TakeOutputs(bound);
    // The row count the database reports.
    return result.rowsAffected();
}

void TQvQuery::OpenDirect()
{
    Run(true, true);
}

void TQvQuery::FetchPending()
{
    if (!m_pending)
        return;
    // The reader is taken out first, so a failing load does not leave it pending for another
    // attempt.
    const std::unique_ptr<TQvRowReader> reader = std::move(m_pending);
    m_rows.Close();
    // FieldDefs runs the look-ahead, so the table gets its fields before any row arrives.
    m_rows.SetFieldDefs(reader->FieldDefs());
    m_rows.Open();
    reader->AppendTo(m_rows);
}

TMemTable& TQvQuery::DataSet()
{
    // Rows are loaded on the first call after a run; later calls return the table as loaded.
    FetchPending();
    return m_rows;
}

std::unique_ptr<TQvRowReader> TQvQuery::TakePendingRows()
{
    // The caller gets the unread rows, and DataSet then has nothing to load.
    return std::move(m_pending);
}

// ---------------------------------------------------------------------------
// TQvRowReader

TQvRowReader::TQvRowReader(qvdb::ResultSet Rows) : m_rows(std::move(Rows)) {}

TFieldType TQvRowReader::TypeOf(const QVariant& Value)
{
    static const QRegularExpression dateTimePattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}(:\\d{2}([.:]\\d{1,3})?)?$"));
    static const QRegularExpression datePattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (Value.metaType() == QMetaType::fromType<Currency>())
        return TFieldType::ftCurrency;
    switch (Value.typeId()) {
    case QMetaType::Bool:
        return TFieldType::ftBoolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return TFieldType::ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Later rows may not fit 32 bits: the database gives no narrower type.
        return TFieldType::ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        // Floating values from an untyped column become Currency, not Float.
        return TFieldType::ftCurrency;
    case QMetaType::QDate:
        return TFieldType::ftDate;
    case QMetaType::QTime:
        return TFieldType::ftTime;
    case QMetaType::QDateTime:
        return TFieldType::ftDateTime;
    case QMetaType::QByteArray:
        return TFieldType::ftBlob;
    default:
        break;
    }
    // Other values are typed by their text: "yyyy-MM-dd HH:mm", with optional seconds and 1 to 3
    // fraction digits, is a date-time, "yyyy-MM-dd" alone a date, anything else a string.
    const QString text = Value.toString();
    if (dateTimePattern.match(text).hasMatch())
        return TFieldType::ftDateTime;
    if (datePattern.match(text).hasMatch())
        return TFieldType::ftDate;
    return TFieldType::ftString;
}

TFieldType TQvRowReader::TypeOfColumn(qvdb::ColumnType Type)
{
    switch (Type) {
    case qvdb::ColumnType::Integer:
        return TFieldType::ftInteger;
    case qvdb::ColumnType::LargeInt:
        return TFieldType::ftLargeint;
    case qvdb::ColumnType::Numeric:
        return TFieldType::ftCurrency;
    case qvdb::ColumnType::Float:
        return TFieldType::ftFloat;
    case qvdb::ColumnType::Boolean:
        return TFieldType::ftBoolean;
    case qvdb::ColumnType::Text:
        return TFieldType::ftString;
    case qvdb::ColumnType::Date:
        return TFieldType::ftDate;
    case qvdb::ColumnType::Time:
        return TFieldType::ftTime;
    case qvdb::ColumnType::DateTime:
        return TFieldType::ftDateTime;
    case qvdb::ColumnType::Blob:
        return TFieldType::ftBlob;
    case qvdb::ColumnType::Unknown:
        break;
    }
    // Unknown columns start as strings; LookAhead may replace that from their values.
    return TFieldType::ftString;
}

void TQvRowReader::LookAhead()
{
    // Types are settled once per reader.
    if (m_typed)
        return;
    m_typed = true;
    const int columns = m_rows.columnCount();
    std::vector<bool> known(static_cast<size_t>(columns), false);
    m_defs.resize(static_cast<size_t>(columns));
    int missing = 0;
    for (int c = 0; c < columns; ++c) {
        const qvdb::ColumnType type = m_rows.columnType(c);
        m_defs[c].Name = m_rows.columns().at(c);
        m_defs[c].DataType = TypeOfColumn(type);
        // A column whose type the database does not give counts as missing until a value types it.
        known[c] = type != qvdb::ColumnType::Unknown;
        if (!known[c])
            ++missing;
    }
    // Columns the database leaves untyped take the type of their first value.
    while (missing > 0 && m_buffered.size() < LookAheadRows) {
        if (!m_rows.next()) {
            // The result ended inside the look-ahead, so AppendTo reads no further.
            m_exhausted = true;
            break;
        }
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            row.append(m_rows.value(c));
            // The first non-null value types the column: an untyped column null in two rows and
            // holding an Int in the third becomes ftInteger after three rows are buffered. A
            // column still untyped after 256 rows, or null throughout, keeps ftString.
            if (!known[c] && !row.back().isNull()) {
                m_defs[c].DataType = TypeOf(row.back());
                known[c] = true;
                --missing;
            }
        }
        // Every row read here is kept, and AppendTo loads these rows before the rest.
        m_buffered.append(std::move(row));
    }
}

const std::vector<TFieldDef>& TQvRowReader::FieldDefs()
{
    LookAhead();
    return m_defs;
}

namespace {

std::string_view ViewOf(const QByteArray& Bytes)
{
    return {Bytes.constData(), static_cast<size_t>(Bytes.size())};
}

// A whole decimal integer; false for anything else (spaces, exponents).
bool ParseInteger(std::string_view Text, int64_t& Value)
{
    const char* end = Text.data() + Text.size();
    const auto [stop, error] = std::from_chars(Text.data(), end, Value);
    // from_chars takes a leading minus but no plus or spaces, and the whole text must be used:
    // "42" and "-7" pass, while " 42", "+1" and "4e2" fail.
    return error == std::errc() && stop == end && !Text.empty();
}

// Moves one value into a field of the row being appended.  A value the
// database hands over raw (see qvdb::RawValue) goes straight into the
// column: texts stay UTF-8, stored date-times are parsed from their text;
// anything else takes the QVariant way, which gives the same cells.
class TValueAppender {
public:
    // The field's type is read once and chooses the conversion for every row.
    TValueAppender(TMemTable& Table, int Field) : m_table(Table), m_field(Field), m_type(Table.Fields(Field).DataType()) {}

    void Append(const QVariant& Value)
    {
        // Null is appended as null whatever the field's type.
        if (Value.isNull()) {
            m_table.BulkAppendNull(m_field);
            return;
        }
        try {
            AppendTyped(Value);
        } catch (const std::exception&) {
            // A value that does not fit its field is left empty.
            m_table.BulkAppendNull(m_field);
        }
    }

    // Appends the current row's value of a column.
    void AppendFrom(const qvdb::ResultSet& Rows, int Column)
    {
        // Without a raw value the column's QVariant is used.
        if (!Rows.rawValue(Column, m_raw)) {
            Append(Rows.value(Column));
            return;
        }
        try {
            // A raw kind this field cannot take falls back to the QVariant way; any exception
            // stores null.
            if (!AppendRaw(m_raw))
                Append(Rows.value(Column));
        } catch (const std::exception&) {
            m_table.BulkAppendNull(m_field);
        }
    }

private:
    // False when the value takes the QVariant way (nothing appended then).
    bool AppendRaw(const qvdb::RawValue& Value)
    {
        using Kind = qvdb::RawValue::Kind;
        switch (Value.kind) {
        case Kind::Null:
            m_table.BulkAppendNull(m_field);
            return true;
        case Kind::Integer:
            return AppendRawInteger(Value.integer);
        case Kind::Float:
            // A float goes only into Currency or Float fields; other field types fall back.
            if (m_type == TFieldType::ftCurrency)
                m_table.BulkAppendCurrency(m_field, Currency::fromDouble(Value.real));
            else if (m_type == TFieldType::ftFloat)
                m_table.BulkAppendDouble(m_field, Value.real);
            else
                return false;
            return true;
        case Kind::Text:
            return AppendRawText(Value.bytes);
        case Kind::Blob:
            if (m_type != TFieldType::ftBlob)
                return false;
            m_table.BulkAppendBytes(m_field, Value.bytes);
            return true;
        }
        return false;
    }

    bool AppendRawInteger(int64_t Value)
    {
        switch (m_type) {
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
            // Integer and Largeint fields take the 64-bit value as it is.
            m_table.BulkAppendInt(m_field, Value);
            return true;
        case TFieldType::ftCurrency:
            m_table.BulkAppendCurrency(m_field, Currency::fromUnits(Value));
            return true;
        case TFieldType::ftBoolean:
            // Any non-zero integer is true.
            m_table.BulkAppendBool(m_field, Value != 0);
            return true;
        default:
            return false;
        }
    }

    bool AppendRawText(std::string_view Text)
    {
        switch (m_type) {
        case TFieldType::ftString:
        case TFieldType::ftMemo:
            // Text is stored as the UTF-8 bytes it arrived in.
            m_table.BulkAppendBytes(m_field, Text);
            return true;
        case TFieldType::ftDateTime:
        case TFieldType::ftDate:
            // Date and date-time text is parsed by the table's date-time text append.
            m_table.BulkAppendDateTimeText(m_field, Text);
            return true;
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint: {
            int64_t number = 0;
            // Text that is not a whole integer falls back to the QVariant way.
            if (!ParseInteger(Text, number))
                return false;
            m_table.BulkAppendInt(m_field, number);
            return true;
        }
        case TFieldType::ftCurrency: {
            // Exact decimal text of a numeric column.
            const std::optional<Currency> amount = Currency::parse(Text);
            if (!amount)
                return false;
            m_table.BulkAppendCurrency(m_field, *amount);
            return true;
        }
        case TFieldType::ftBoolean:
            // PostgreSQL's text form of a Boolean.
            if (Text != "t" && Text != "f")
                return false;
            // "t" is true and "f" false.
            m_table.BulkAppendBool(m_field, Text == "t");
            return true;
        default:
            return false;
        }
    }

    void AppendTyped(const QVariant& Value)
    {
        const int typeId = Value.typeId();
        switch (m_type) {
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
            // Only Int and LongLong go straight in; other types end in BulkAppendValue.
            if (typeId == QMetaType::LongLong || typeId == QMetaType::Int) {
                m_table.BulkAppendInt(m_field, Value.toLongLong());
                return;
            }
            break;
        case TFieldType::ftCurrency:
            if (typeId == QMetaType::Double) {
                m_table.BulkAppendCurrency(m_field, Currency::fromDouble(Value.toDouble()));
                return;
            }
            if (typeId == QMetaType::QString) {
                // Exact decimal text of a numeric column.
                m_bytes = Value.toString().toLatin1();
                const std::optional<Currency> amount = Currency::parse(ViewOf(m_bytes));
                if (!amount)
                    throw EDatabaseError(QStringLiteral("[%1]不是金额").arg(Value.toString()));
                m_table.BulkAppendCurrency(m_field, *amount);
                return;
            }
            break;
        case TFieldType::ftFloat:
            if (typeId == QMetaType::Double) {
                m_table.BulkAppendDouble(m_field, Value.toDouble());
                return;
            }
            break;
        case TFieldType::ftString:
        case TFieldType::ftMemo:
            if (typeId == QMetaType::QString) {
                // m_bytes holds the UTF-8 bytes while the table reads them.
                m_bytes = Value.toString().toUtf8();
                m_table.BulkAppendBytes(m_field, ViewOf(m_bytes));
                return;
            }
            break;
        case TFieldType::ftDateTime:
            if (typeId == QMetaType::QDateTime) {
                m_table.BulkAppendDateTime(m_field, Value.toDateTime());
                return;
            }
            if (typeId == QMetaType::QString) {
                m_bytes = Value.toString().toUtf8();
                m_table.BulkAppendDateTimeText(m_field, ViewOf(m_bytes));
                return;
            }
            break;
        default:
            break;
        }
        // Every value not handled above goes through the table's generic append.
        m_table.BulkAppendValue(m_field, Value);
    }

    TMemTable& m_table;
    int m_field;
    TFieldType m_type;
    // Filled by rawValue and reused for every row.
    qvdb::RawValue m_raw;
    // Keeps converted bytes alive while the table reads a view of them.
    QByteArray m_bytes;
};

} // namespace

void TQvRowReader::AppendTo(TMemTable& Table)
{
    // Buffered rows and field types must exist before loading.
    LookAhead();
    const int columns = m_rows.columnCount();
    // For every field of the table, the column that fills it (or -1).
    std::vector<int> sourceOf(static_cast<size_t>(Table.FieldCount()), -1);
    std::vector<TValueAppender> appenders;
    // Reserved so the appenders are placed once, one per field, indexed like the fields.
    appenders.reserve(sourceOf.size());
    for (int f = 0; f < Table.FieldCount(); ++f) {
        // Fields are matched to columns by name; a field with no column gets null in every row.
        sourceOf[f] = m_rows.columnIndex(Table.Fields(f).FieldName());
        appenders.emplace_back(Table, f);
    }
    const auto fields = static_cast<int>(appenders.size());
    // The rows to come, when the result knows them, size the columns once.
    const qint64 ahead = m_exhausted ? 0 : m_rows.rowsAhead();
    Table.BeginBulkLoad(static_cast<size_t>(m_buffered.size() + std::max<qint64>(ahead, 0)));
    try {
        for (const QVariantList& row : std::as_const(m_buffered)) {
            for (int f = 0; f < fields; ++f) {
                if (sourceOf[f] < 0)
                    Table.BulkAppendNull(f);
                else
                    appenders[f].Append(row.at(sourceOf[f]));
            }
            // Each row ends after exactly one value per field.
            Table.BulkEndRow();
        }
        // Buffered rows go first, in order, and are then released.
        m_buffered.clear();
        // Nothing more is read once the result ended, and a result without columns is not stepped.
        if (!m_exhausted && columns > 0) {
            while (m_rows.next()) {
                for (int f = 0; f < fields; ++f) {
                    if (sourceOf[f] < 0)
                        Table.BulkAppendNull(f);
                    else
                        appenders[f].AppendFrom(m_rows, sourceOf[f]);
                }
                Table.BulkEndRow();
            }
        }
        // A second call finds no buffered rows and an ended result, so it appends nothing.
        m_exhausted = true;
    } catch (const qvdb::DbError& error) {
        // The database failed while rows were coming (a PostgreSQL error
        // after the first rows): the load fails as the statement would.
        Table.EndBulkLoad();
        // The bulk load is ended before the database error is passed on as an EDatabaseError.
        throw EDatabaseError(error.message());
    } catch (...) {
        // Any other failure also ends the bulk load, then propagates unchanged.
        Table.EndBulkLoad();
        throw;
    }
    // Each path ends the bulk load exactly once.
    Table.EndBulkLoad();
}
