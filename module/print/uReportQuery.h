// The query runner: a request text — "name=value" lines, the statement in
// the line "$SQL" as hexadecimal digits of its GBK text — run into a query
// or a memory table, every parameter of the statement bound by name to the
// line of that name.  With the condition dialog, the host's service
// "QV.System" first asks the user for the conditions of a report definition.
//
//   const QString request = grid->GetSQLLine() + "\r\n" + grid->GetParams();
//   Report_Query::Open(request, &m_uses);
#pragma once

#include <QString>

#include <variant>

class QObject;
class TQvQuery;

// Where the rows go: a query (run as it is) or a memory table (its fields
// and rows replaced); any other object is refused.
using TQueryTarget = std::variant<TQvQuery*, QObject*>;

class Report_Query {
public:
    Report_Query() = delete;

    static inline const QString StatementName = QStringLiteral("$SQL");
    // The condition service's dialog function.
    static constexpr int ConditionDialog = 23;

    // Runs the request into Target.
    static void Open(const QString& Request, TQueryTarget Target);
    // Asks the host's condition dialog for the conditions of the report
    // definition Code (NoDialog: the service answers without asking), then
    // runs its answer followed by the request.  False, with nothing run, when
    // the service did not answer 1; its error text raised when it failed (3).
    static bool OpenWithDialog(const QString& Code, const QString& Request, TQueryTarget Target, bool NoDialog);

    // The value of the first line named Name (letter case ignored); empty
    // when there is none.
    static QString Value(const QString& Request, const QString& Name);
    // The statement of a request: the "$SQL" line decoded.
    static QString Statement(const QString& Request);
};
