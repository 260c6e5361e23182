/*
 * Runs the module's statements through RunQuery, which picks the connection, logs, opens or
 * executes, and on failure logs again, cancels the transaction and rethrows. For the log it
 * rebuilds a statement as a T-SQL script, each parameter becoming a declared variable set to its
 * value. The parameter marks in the text are replaced by those variables. A guard restores the
 * query's connection and execute option on every exit.
 */
#include "data/uQvExecutor.h"

#include "data/CoreDataModule.h"
#include "data/uQvQuery.h"

#include "frame/uIApplication.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString UseSlaveMark = QStringLiteral("--UseSlave");

// Puts a query's connection and execute option back when the run ends.
class TQueryStateGuard {
public:
    // Captures the connection and the execute option before RunQuery changes them.
    explicit TQueryStateGuard(TQvQuery& Query)
        : m_query(Query), m_connection(Query.Connection()), m_noRecords(Query.ExecuteNoRecords())
    {
    }
    // Runs on normal return and on exception alike, so the query leaves with the connection it
    // came with.
    ~TQueryStateGuard()
    {
        m_query.SetExecuteNoRecords(m_noRecords);
        m_query.AttachConnection(m_connection);
    }
    TQueryStateGuard(const TQueryStateGuard&) = delete;
    TQueryStateGuard& operator=(const TQueryStateGuard&) = delete;

private:
    TQvQuery& m_query;
    TQvConnection* m_connection;
    bool m_noRecords;
};

QString Declaration(const QString& Variable, TParamType Type)
{
    switch (Type) {
    case TParamType::Unknown:
    case TParamType::String:
    case TParamType::Memo:
    case TParamType::FmtMemo:
    case TParamType::WideString:
    case TParamType::WideMemo:
        // Text and unknown types are declared as VARCHAR(max).
        return QStringLiteral("DECLARE %1 VARCHAR(max)").arg(Variable) + CrLf;
    case TParamType::Smallint:
    case TParamType::Integer:
    case TParamType::Word:
    case TParamType::Largeint:
        return QStringLiteral("DECLARE %1 Int").arg(Variable) + CrLf;
    case TParamType::Float:
    case TParamType::Currency:
    case TParamType::BCD:
        return QStringLiteral("DECLARE %1 numeric(18, 6)").arg(Variable) + CrLf;
    case TParamType::Date:
    case TParamType::Time:
    case TParamType::DateTime:
        return QStringLiteral("DECLARE %1 Datetime").arg(Variable) + CrLf;
    case TParamType::Boolean:
    case TParamType::Bytes:
    case TParamType::Blob:
        // Boolean and binary types get no declaration; only their SET line appears in the script.
        break;
    }
    return QString();
}

bool IsNumberValue(const QVariant& Value)
{
    // Currency is a registered user type, so it is tested before the switch on built-in type ids.
    if (Value.metaType() == QMetaType::fromType<Currency>())
        return true;
    switch (Value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A value as text, by the module's format settings.
QString ValueText(const QVariant& Value)
{
    if (Value.metaType() == QMetaType::fromType<Currency>())
        return CurrToStr(Value.value<Currency>());
    switch (Value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // 15 significant digits.
        return QString::number(Value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return FormatDateTime(QvFormatSettings().LongDateFormat, Value.toDateTime());
    case QMetaType::QDate:
        // A date is shown from its start of day; a time is placed on 1899-12-30 so FormatDateTime
        // gets a full date-time.
        return FormatDateTime(QvFormatSettings().ShortDateFormat, Value.toDate().startOfDay());
    case QMetaType::QTime:
        return FormatDateTime(QvFormatSettings().LongTimeFormat, QDateTime(QDate(1899, 12, 30), Value.toTime()));
    case QMetaType::QByteArray:
        // Bytes become upper-case hexadecimal.
        return QString::fromLatin1(Value.toByteArray().toHex()).toUpper();
    default:
        return Value.toString();
    }
}

QString Assignment(const QString& Variable, const QVariant& Value)
{
    // A missing or null value is written as NULL, never quoted.
    if (!Value.isValid() || Value.isNull())
        return QStringLiteral("SET %1 = NULL").arg(Variable) + CrLf;
    // Numbers go unquoted straight after "=": integer 5 for Id gives "SET @Debug_Id =5".
    if (IsNumberValue(Value))
        return QStringLiteral("SET %1 =").arg(Variable) + ValueText(Value) + CrLf;
    // Everything else is quoted with QuotedStr after being formatted by ValueText.
    return QStringLiteral("SET %1 = ").arg(Variable) + QuotedStr(ValueText(Value)) + CrLf;
}

void CancelAfterFailure(TQvQuery& Query, int LogLevel, const QString& Remark)
{
    // The script is logged before the rollback, so it records the parameters of the failed
    // statement.
    QvApplication->Log(LogLevel, QStringLiteral("CoreDm"), QStringLiteral("回滚事物"),
                       BuildDebugScript(Query) + CrLf + QStringLiteral("备注:") + Remark);
    // With no data module there is no transaction to cancel, but the log entry is still written.
    if (CoreDM)
        CoreDM->CancelTransaction();
}

} // namespace

void RunQuery(TQvQuery& Query, bool IsOpen, int LogLevel, const QString& Remark, bool LogBefore,
              bool RollbackOnError, bool Direct)
{
    TQueryStateGuard restore(Query);
    // Only connections the data module owns are switched: a text containing "--UseSlave" runs on
    // the read connection, anything else on the main one.
    if (CoreDM && CoreDM->OwnsConnection(Query.Connection()))
        Query.AttachConnection(Query.SQL().contains(UseSlaveMark) ? CoreDM->ReadConnection() : CoreDM->Connection());
    // Logging before the run records the statement even if it never returns.
    if (LogBefore)
        LogStatement(Query, LogLevel, Remark);
    try {
        // Direct takes precedence over IsOpen.
        if (Direct) {
            Query.OpenDirect();
        } else if (IsOpen) {
            // The execute option is set per call; the guard puts back the caller's.
            Query.SetExecuteNoRecords(false);
            Query.Open();
        } else {
            Query.SetExecuteNoRecords(true);
            Query.ExecSQL();
        }
    } catch (const std::exception&) {
        if (RollbackOnError)
            CancelAfterFailure(Query, LogLevel, Remark);
        // The original exception is rethrown after the optional rollback.
        throw;
    }
}

void RunScript(TQvQuery& Query, int ScriptNo, int Mode)
{
    Query.SetSQL(QvApplication->GetScript(ScriptNo));
    // Both modes run with log level 0, an empty remark, logging first and rollback on error.
    if (Mode == 1 || Mode == 2)
        RunQuery(Query, Mode == 1, 0, QString(), true, true);
}

void RunScriptFmt(TQvQuery& Query, int ScriptNo, const TVarRecs& Args, int Mode)
{
    Query.SetSQL(QvApplication->GetScriptFmt(ScriptNo, Args));
    if (Mode == 1 || Mode == 2)
        RunQuery(Query, Mode == 1, 0, QString(), true, true);
}

namespace {

const QString ScriptHeader = QStringLiteral("--脚本:") + CrLf;

void LogScript(const QString& Script, int Level, const QString& Remark)
{
    QvApplication->Log(Level, QStringLiteral("CoreDm"), QStringLiteral("执行详情"),
                       Script + CrLf + QStringLiteral("备注:") + Remark);
}

} // namespace

void LogStatement(const TQvQuery& DataSet, int Level, const QString& Remark)
{
    LogScript(BuildDebugScript(DataSet), Level, Remark);
}

void LogStatementText(const QString& Text, int Level, const QString& Remark)
{
    LogScript(ScriptHeader + Text, Level, Remark);
}

QString BuildDebugScript(const TQvQuery& DataSet)
{
    QString text = DataSet.SQL();
    const QString& header = ScriptHeader;
    // Without parameter parsing the text is logged as it is.
    if (!DataSet.ParamCheck())
        return header + text;
    QString declarations;
    QString assignments;
    const TQvParameters& params = DataSet.Parameters();
    for (int i = 0; i < params.Count(); ++i) {
        const TQvParameter& param = params[i];
        const QString variable = QStringLiteral("@Debug_") + param.Name();
        // Each ":Name" in the text becomes "@Debug_Name", matched case-sensitively: "WHERE id =
        // :Id" becomes "WHERE id = @Debug_Id".
        text.replace(QLatin1Char(':') + param.Name(), variable, Qt::CaseSensitive);
        declarations += Declaration(variable, param.DataType());
        assignments += Assignment(variable, param.Value());
    }
    // Declarations come first, then assignments, then the rewritten text, so the script runs top
    // to bottom in a query tool.
    return header + declarations + assignments + text;
}
