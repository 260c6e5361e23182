// The data a layout fetches itself: its queries run on the read-only
// connection.  A query is one SELECT (or WITH … SELECT); each ":Name" in it
// takes the report variable of that name as a bound value, never as text
// inside the statement.
#pragma once

#include "report/DataSet.h"
#include "report/ReportLayout.h"

#include <QMap>

namespace qvdb {
class Connection;
}

namespace qvreport {

// Throws ReportError naming the query (not a SELECT, a variable missing,
// the database's own error).
QList<DataSetPtr> runQueries(qvdb::Connection& readConnection, const QList<Query>& queries,
                             const QMap<QString, QString>& variables);

// The variables a layout sees: its defaults, replaced by the given values.
QMap<QString, QString> withDefaults(const ReportLayout& layout, const QMap<QString, QString>& variables);

} // namespace qvreport
