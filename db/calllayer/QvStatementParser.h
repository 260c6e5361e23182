// Parses a statement text into the batch of statements the call layer runs:
// procedure calls (with or without "Exec"), Declare / SET / Select of T-SQL
// variables, the rollback statement, transaction statements and plain SQL,
// which is run after the dialect rewrite.
#pragma once

#include "calllayer/QvSqlTokenizer.h"

#include <QVariant>
#include <variant>

namespace qvdb {

// Tokens [begin, end) of the batch's token list.
struct TokenRange {
    qsizetype begin = 0;
    qsizetype end = 0;
    bool isEmpty() const { return begin >= end; }
};

struct CallArgument {
    enum class Kind { Parameter, Variable, Literal };
    Kind kind = Kind::Literal;
    QString name;        // placeholder name (without colon) or variable (with @)
    QVariant literal;    // for Kind::Literal; a null QVariant for NULL
    bool output = false; // marked "out" / "output"
    QString text;        // as written, for messages
};

struct CallStatement {
    QString procedure;
    QList<CallArgument> arguments;
    QString text;
};

struct DeclareStatement {
    struct Variable {
        QString name;        // with @
        QString type;        // lower case, e.g. "int", "varchar(max)"
        TokenRange initial;  // "= expression", empty when absent
    };
    QList<Variable> variables;
};

struct SetStatement {
    QString variable;
    TokenRange expression;
};

// "Select @v as Name, @w Other": a one-row result of variable values.
struct SelectVariablesStatement {
    struct Column {
        QString variable;
        QString name;
    };
    QList<Column> columns;
};

// "IF @@TRANCOUNT>0 ROLLBACK TRAN"
struct RollbackIfOpenStatement {};

// "BEGIN TRAN", "COMMIT [TRAN]", "ROLLBACK [TRAN]"
struct TransactionStatement {
    enum class Action { Begin, Commit, Rollback };
    Action action = Action::Begin;
};

struct SqlStatement {
    TokenRange tokens;
};

using Statement = std::variant<CallStatement, DeclareStatement, SetStatement, SelectVariablesStatement,
                               RollbackIfOpenStatement, TransactionStatement, SqlStatement>;

struct Batch {
    QString text;
    QList<Token> tokens;
    QList<Statement> statements;
};

// Throws DbError naming the part of the text that is malformed.
Batch parseBatch(const QString& text);

// A numeric literal's value: whole numbers as qlonglong, decimals as exact
// text.
QVariant numberLiteralValue(const QString& text);

} // namespace qvdb
