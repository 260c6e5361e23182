/*
 * Runs a request text against the database. Prepare puts the statement, decoded from the request's
 * "$SQL" line, into a query. It then binds each statement parameter, as a string, to the request
 * line of the same name. Open sends the rows into the target query, or into a memory table by way
 * of a temporary query. OpenWithDialog first passes the request to the host's condition service,
 * then runs the service's answer placed ahead of the request.
 */
#include "print/uReportQuery.h"

#include "print/uHostInterfaces.h"

#include "data/CoreDataModule.h"
#include "data/uMemTable.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"

#include <QStringList>

namespace {

const QString LineBreak = QStringLiteral("\r\n");

// The size every text parameter of a request gets.
constexpr int ParameterSize = 8000;

// A parameter with no line of its name gets an empty string, since Value answers empty then.
void Prepare(TQvQuery& Query, const QString& Request)
{
    Query.SetSQL(Report_Query::Statement(Request));
    TQvParameters& params = Query.Parameters();
    for (int i = 0; i < params.Count(); ++i) {
        TQvParameter& param = params[i];
        param.SetDataType(TParamType::String);
        param.SetSize(ParameterSize);
        param.SetValue(Report_Query::Value(Request, param.Name()));
    }
}

void Run(TQvQuery& Query)
{
    RunQuery(Query, true, 0, QString(), true, true);
}

} // namespace

// Lines may end in CR LF or LF alone. A line counts only when a non-empty name stands before its
// first '=', so "=x" and lines without '=' are skipped, and the value keeps any later '='.
// Example: "a=b=c" asked for "A" gives "b=c".
QString Report_Query::Value(const QString& Request, const QString& Name)
{
    for (QStringView line : QStringView(Request).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.left(equals).compare(Name, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).toString();
    }
    return QString();
}

QString Report_Query::Statement(const QString& Request)
{
    return HexToStr(Value(Request, StatementName));
}

void Report_Query::Open(const QString& Request, TQueryTarget Target)
{
    if (TQvQuery* const* query = std::get_if<TQvQuery*>(&Target)) {
        if (!*query)
            throw Exception(QStringLiteral("请指定返回数据集对象。"));
        if (!(*query)->Connection())
            (*query)->SetConnection(CoreDM->Connection());
        Prepare(**query, Request);
        Run(**query);
        return;
    }
    QObject* other = std::get<QObject*>(Target);
    if (!other)
        throw Exception(QStringLiteral("请指定返回数据集对象。"));
    auto* table = qobject_cast<TMemTable*>(other);
    if (!table)
        throw Exception(QStringLiteral("不支持的数据集对象。") + QString::fromLatin1(other->metaObject()->className()));
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    Prepare(*query, Request);
    Run(*query);
    table->CopyFrom(query->DataSet());
}

bool Report_Query::OpenWithDialog(const QString& Code, const QString& Request, TQueryTarget Target, bool NoDialog)
{
    const bool given = std::visit([](auto* target) { return target != nullptr; }, Target);
    if (!given)
        throw Exception(QStringLiteral("请指定返回数据集对象。"));
    QvPtr<IQVExtention> service = HostInterfaces().ConditionService();
    QvWide text(NoDialog ? Request + LineBreak + QStringLiteral("##NoDialog=1") : Request);
    int32_t result = 0;
    OleCheck(service->Execute(ConditionDialog, QvApplication->LookupId(Code), text.inout(), &result), service.get());
    // A failed service (3) says why; a cancelled one (2) stops quietly.
    if (result == 3) {
        QvWide error;
        OleCheck(service->GetLastError(error.out()), service.get());
        throw Exception(error.toQString());
    }
    if (result != 1)
        return false;
    // The answer goes first because Value takes the first line of a name, so the dialog's
    // conditions win over the request's lines of the same name.
    Open(text.toQString() + LineBreak + Request, Target);
    return true;
}
