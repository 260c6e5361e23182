// The statement call layer: runs a statement text as the module writes it
// for SQL Server on SQLite or PostgreSQL.
//
// Recognised forms (any letter case, spacing, comments).  Statements are
// separated by ";", or by nothing at all after a declaration, call or
// assignment (as in T-SQL); a plain SQL statement ends at ";" or at a line
// that starts another statement:
//   Exec Proc :a, :b out, @v output, 'text', 12, NULL
//   Proc :a, :b out                    (procedure name as first word)
//   Declare @v int / SET @v = <expression> / Select @v as Name / SELECT @v Name
//   IF @@TRANCOUNT>0 ROLLBACK TRAN     (rolls back this connection's transaction)
//   BEGIN TRAN / COMMIT / ROLLBACK
//   any SELECT / INSERT / UPDATE / DELETE ... after the dialect rewrite
//   (getdate(), isnull(, TOP n, dbo.Func(), [names]); ":name" placeholders and
//   @variables are always bound values, never text.
// A procedure runs in one transaction (or a savepoint inside an open one);
// any failure rolls it back completely and is raised as DbError.
#pragma once

#include "connection/QvDbConnection.h"
#include "calllayer/QvProcedure.h"
#include "calllayer/QvResultSet.h"

#include <QSet>
#include <vector>

namespace qvdb {

// A ":name" parameter of a statement text; ":@Name" is named "@Name".
struct BoundParam {
    QString name;
    QVariant value;
    ParamDirection direction = ParamDirection::Input;
};

class CallLayer {
public:
    explicit CallLayer(Connection& connection) : m_connection(connection) {}

    // Runs every statement of the text.  Parameters are matched by name
    // (case-insensitive); values of arguments marked "out" are written back
    // into `params` (an output placeholder missing from `params` is appended).
    // With wantRows the result carries the rows of the last statement that
    // gives rows (a SELECT streams them); otherwise only rows affected.
    // Throws DbError naming the procedure, statement part or parameter.
    ResultSet run(const QString& statementText, QList<BoundParam>& params, bool wantRows = true);

    // Runs read statement texts that a caller needs at once (the lists of a
    // window) and gives their results in order.  On a connection outside any
    // transaction all of them read one moment of the database (figures of
    // one list agree with the next); on PostgreSQL they travel in one round
    // trip.  A text that is more than one SELECT (a call, variables, a
    // change) makes them all run one after another as run() does.  Rows of
    // the results are in memory.  Throws DbError for the first text refused.
    std::vector<ResultSet> runTogether(const QStringList& statementTexts);

    // The ":name" parameters of a text in order of first appearance.
    static QStringList parameterNames(const QString& statementText);

private:
    friend class BatchRunner;
    Connection& m_connection;
};

// Runs one plain SQL statement ("?" placeholders, values bound in order)
// straight on the backend, as procedure bodies do when a statement must be
// quick: no Qt SQL in between, one round trip on PostgreSQL, where each text
// is prepared once per session (so keep values out of the text: the texts of
// a procedure are few).  Rows come complete on PostgreSQL and stream on
// SQLite (taken into memory before the connection's next statement); a
// statement without rows gives the rows affected.  A change belongs inside
// the caller's write transaction (Connection::beginWrite), where SQLite's
// writers take turns.  Throws DbError.
ResultSet runDirect(const Connection& connection, const QString& sql, const QVariantList& values);

} // namespace qvdb
