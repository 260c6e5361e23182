// The statement executor every statement of the module runs through: it
// picks the connection, logs a replayable debug script of the statement,
// runs it as a query or as a command and, on failure, logs the script again,
// rolls back an open transaction and passes the error on.
#pragma once

#include "frame/uQvFormat.h"

#include <QString>

class TQvQuery;

// Runs Query's current text: IsOpen opens it (rows expected), otherwise it
// runs as a command.  Direct runs the text as it is, without parameters.
void RunQuery(TQvQuery& Query, bool IsOpen, int LogLevel, const QString& Remark, bool LogBefore,
              bool RollbackOnError, bool Direct = false);
// Query's text := the numbered script; Mode 1 opens it, 2 executes it, any
// other mode only sets the text.
void RunScript(TQvQuery& Query, int ScriptNo, int Mode);
void RunScriptFmt(TQvQuery& Query, int ScriptNo, const TVarRecs& Args, int Mode);
// Writes the debug script of the query's statement to the log ("执行详情").
void LogStatement(const TQvQuery& DataSet, int Level, const QString& Remark);
// The same for a statement text without parameters.
void LogStatementText(const QString& Text, int Level, const QString& Remark);
// The statement as T-SQL a query tool can run: its parameters declared as
// variables holding their values.
QString BuildDebugScript(const TQvQuery& DataSet);
