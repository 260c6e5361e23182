// The module's database query: a statement text with named parameters, run
// through the qvdb call layer on a connection object, with the rows it gives
// as a memory table.
//
// TQvConnection stands for one database connection of the module: opened on
// first use from its URL, it announces every statement (OnWillExecute) and
// reports its outcome (OnExecuteComplete, with an error record on failure).
#pragma once

#include "data/uMemTable.h"

#include "calllayer/QvCallLayer.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// An execution error as the connection reports it.
struct TQvExecuteError {
    int32_t Number = 0;  // an HRESULT: E_FAIL when the connection was lost
    QString Source;
    QString Description;
};

// The error number of a statement the database refused (the connection is fine).
constexpr int32_t DB_E_ERRORSINCOMMAND = static_cast<int32_t>(0x80040E14);

class TQvConnection {
public:
    using TWillExecuteEvent = std::function<void(TQvConnection& Connection, const QString& CommandText)>;
    using TExecuteCompleteEvent = std::function<void(TQvConnection& Connection, const TQvExecuteError* Error)>;

    TQvConnection() = default;
    ~TQvConnection();
    TQvConnection(const TQvConnection&) = delete;
    TQvConnection& operator=(const TQvConnection&) = delete;

    // A database URL ("sqlite:/…", "postgresql://…"); closes an open connection.
    void SetConnectionString(const QString& Url);
    const QString& ConnectionString() const { return m_url; }
    int CommandTimeout() const { return m_commandTimeout; }
    void SetCommandTimeout(int Seconds) { m_commandTimeout = Seconds; }

    void Open();
    void Close();
    bool Connected() const { return static_cast<bool>(m_connection); }
    // The open connection (opened now when it is not).
    qvdb::Connection& Handle();

    // Runs a statement text with its parameters (values of output
    // parameters are written back).  Announces it, reports the outcome and
    // raises EDatabaseError with the database's text on failure.
    qvdb::ResultSet Execute(const QString& Text, QList<qvdb::BoundParam>& Params, bool WantRows);
    // Runs read statements a window needs at once, as the call layer's
    // runTogether does (one moment of the database; one round trip on
    // PostgreSQL); announces each and reports the outcome as Execute does.
    std::vector<qvdb::ResultSet> ExecuteTogether(const QStringList& Texts);

    TWillExecuteEvent OnWillExecute;
    TExecuteCompleteEvent OnExecuteComplete;

private:
    // Reports a failure of the call layer and raises it as EDatabaseError.
    [[noreturn]] void Failed(const qvdb::DbError& Error);
    bool StillUsable();
    void ApplyCommandTimeout();

    QString m_url;
    int m_commandTimeout = 30;
    std::unique_ptr<qvdb::Connection> m_connection;
    std::unique_ptr<qvdb::CallLayer> m_callLayer;
};

// Parameter data types, as the debug script tells them apart.
enum class TParamType {
    Unknown, String, Memo, FmtMemo, WideString, WideMemo,
    Smallint, Integer, Word, Largeint,
    Float, Currency, BCD,
    Date, Time, DateTime,
    Boolean, Bytes, Blob,
};

enum class TParamDirection { Input, Output, InputOutput };

class TQvParameter {
public:
    explicit TQvParameter(const QString& Name) : m_name(Name) {}

    const QString& Name() const { return m_name; }
    TParamType DataType() const { return m_dataType; }
    void SetDataType(TParamType Type) { m_dataType = Type; }
    TParamDirection Direction() const { return m_direction; }
    void SetDirection(TParamDirection Direction) { m_direction = Direction; }
    int Size() const { return m_size; }
    void SetSize(int Size) { m_size = Size; }

    // An invalid QVariant is "unassigned".  Setting a value gives a
    // parameter of unknown type the value's type.
    const QVariant& Value() const { return m_value; }
    void SetValue(const QVariant& Value);
    bool Assigned() const { return m_value.isValid(); }
    QString AsString() const { return m_value.toString(); }
    int AsInteger() const { return m_value.toInt(); }

    // The type a value gives an untyped parameter.
    static TParamType TypeOfValue(const QVariant& Value);

private:
    QString m_name;
    TParamType m_dataType = TParamType::Unknown;
    TParamDirection m_direction = TParamDirection::Input;
    int m_size = 0;
    QVariant m_value;
};

class TQvParameters {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    TQvParameter& operator[](int Index) { return *m_items.at(Index); }
    const TQvParameter& operator[](int Index) const { return *m_items.at(Index); }
    // Case-insensitive; null when there is none.
    TQvParameter* FindParam(const QString& Name) const;
    // Raises "Parameter '<name>' not found" when there is none.
    TQvParameter& ParamByName(const QString& Name) const;
    TQvParameter& Add(const QString& Name);
    void Clear() { m_items.clear(); }
    // The parameters of a statement text in order of first appearance;
    // parameters already known keep their type, direction and value.
    void ParseSQL(const QString& Text);

private:
    std::vector<std::unique_ptr<TQvParameter>> m_items;
};

class TQvRowReader;

class TQvQuery {
public:
    // ParamCheck false: ":name" in the text is not taken as a parameter.
    explicit TQvQuery(TQvConnection* Connection = nullptr, bool ParamCheck = true);
    ~TQvQuery();
    TQvQuery(const TQvQuery&) = delete;
    TQvQuery& operator=(const TQvQuery&) = delete;

    TQvConnection* Connection() const { return m_connection; }
    // Closes the query and sets its connection.
    void SetConnection(TQvConnection* Connection);
    // Sets the connection the next statement runs on; rows already read
    // stay (the executor switches connections around one run).
    void AttachConnection(TQvConnection* Connection) { m_connection = Connection; }
    int CommandTimeout() const { return m_commandTimeout; }
    void SetCommandTimeout(int Seconds) { m_commandTimeout = Seconds; }

    const QString& SQL() const { return m_sql; }
    // Closes the query and, with ParamCheck, takes the parameters of the text.
    void SetSQL(const QString& Text);
    bool ParamCheck() const { return m_paramCheck; }
    void SetParamCheck(bool Value);
    TQvParameters& Parameters() { return m_params; }
    const TQvParameters& Parameters() const { return m_params; }
    TQvParameter& ParamByName(const QString& Name) const { return m_params.ParamByName(Name); }

    // The execute option "no records": the statement runs as a command.
    bool ExecuteNoRecords() const { return m_noRecords; }
    void SetExecuteNoRecords(bool Value) { m_noRecords = Value; }

    // Runs the text expecting rows (or as a command with ExecuteNoRecords).
    void Open();
    // Runs the text as a command; the rows changed (-1 when unknown).
    qint64 ExecSQL();
    // Runs the text as it is, without parameters or options, and takes the
    // rows it gives.
    void OpenDirect();
    void Close();
    bool Active() const { return m_active; }

    // The rows: fields with names and types, cursor, values.  Rows still
    // coming from the database are read in first.
    TMemTable& DataSet();
    TField& FieldByName(const QString& Name) { return DataSet().FieldByName(Name); }
    bool IsEmpty() { return DataSet().IsEmpty(); }

    // Hands the rows still to come straight to a reader (no copy in the
    // query); null when the query holds no pending rows.
    std::unique_ptr<TQvRowReader> TakePendingRows();

private:
    void Run(bool WantRows, bool Direct);
    QList<qvdb::BoundParam> BoundParams() const;
    void TakeOutputs(const QList<qvdb::BoundParam>& Bound);
    void FetchPending();

    TQvConnection* m_connection;
    bool m_paramCheck;
    int m_commandTimeout = 30;
    QString m_sql;
    TQvParameters m_params;
    bool m_noRecords = false;
    bool m_active = false;
    std::unique_ptr<TQvRowReader> m_pending;
    TMemTable m_rows;
};

// Reads the rows of a result into memory tables.  Field types come from the
// column types the database gives (numeric → Currency, parsed exactly); a
// column without one (a SQLite expression or TEXT column) takes the type of
// its first non-null value: integers, amounts (dbo.Money gives them as REAL
// on SQLite), Booleans, texts, stored dates and date-times, blobs; a column
// without any value is a text.
class TQvRowReader {
public:
    explicit TQvRowReader(qvdb::ResultSet Rows);

    const std::vector<TFieldDef>& FieldDefs();
    // Appends every remaining row to an open table, matching columns to its
    // fields by name; a value that does not fit its field is left empty.
    void AppendTo(TMemTable& Table);

private:
    void LookAhead();
    static TFieldType TypeOfColumn(qvdb::ColumnType Type);
    static TFieldType TypeOf(const QVariant& Value);

    qvdb::ResultSet m_rows;
    std::vector<TFieldDef> m_defs;
    QList<QVariantList> m_buffered;
    bool m_typed = false;
    bool m_exhausted = false;
};
