/*
 * Turns a batch text into the list of statements the call layer runs. parseBatch tokenizes the
 * text, then Parser walks the token list with one position, m_pos, skips lone ";" and picks a form
 * by the first token of each statement. The T-SQL forms (Exec calls, Declare, SET, the IF
 * @@TRANCOUNT rollback, transaction words and Select of variables) become their own structures.
 * Text that starts with a SQL keyword or "(" becomes a token range, kept for the dialect rewrite.
 * Each failure throws DbError quoting the source text from the statement's start to the current
 * position.
 */
#include "calllayer/QvStatementParser.h"

#include "connection/QvDbConnection.h"

#include <algorithm>
#include <optional>

namespace qvdb {

namespace {

// First words of statements that go to the backend after the dialect rewrite.
bool isSqlKeyword(const Token& token)
{
    // A first token that is one of these words makes the statement plain SQL in statement().
    // startsAnyStatement also uses the list to end a declaration, call, assignment or variable
    // select.
    static const QLatin1StringView keywords[] = {
        QLatin1StringView("SELECT"), QLatin1StringView("INSERT"), QLatin1StringView("UPDATE"),
        QLatin1StringView("DELETE"), QLatin1StringView("WITH"), QLatin1StringView("CREATE"),
        QLatin1StringView("DROP"), QLatin1StringView("ALTER"), QLatin1StringView("VALUES"),
        QLatin1StringView("PRAGMA"), QLatin1StringView("EXPLAIN"), QLatin1StringView("ANALYZE"),
        QLatin1StringView("VACUUM"), QLatin1StringView("TRUNCATE"), QLatin1StringView("REPLACE"),
        QLatin1StringView("GRANT"), QLatin1StringView("REVOKE"), QLatin1StringView("LOCK"),
        QLatin1StringView("REINDEX"), QLatin1StringView("COMMENT"),
    };
    // Only Word tokens count, so a QuotedName or String spelling one of these words is never a
    // keyword.
    if (token.kind != TokenKind::Word)
        return false;
    for (QLatin1StringView keyword : keywords) {
        if (token.isWord(keyword))
            return true;
    }
    return false;
}

// Tokens that may come directly before a SELECT inside one compound query. ALL covers "UNION ALL".
// startsBatchStatement does not split "…\nUNION\nSELECT …" after them.
bool isSetOperator(const Token& token)
{
    return token.isWord(QLatin1StringView("UNION")) || token.isWord(QLatin1StringView("ALL"))
        || token.isWord(QLatin1StringView("EXCEPT")) || token.isWord(QLatin1StringView("INTERSECT"));
}

// simplified() folds line breaks and runs of blanks, so a statement written over several lines is
// quoted on one line.
QString errorText(const QString& what, const QString& fragment)
{
    return QStringLiteral("语句格式错误，%1: %2").arg(what, fragment.simplified());
}

class Parser {
public:
    // m_tokens refers into batch.tokens, so the batch must outlive the parser and its token list
    // must not change while parsing.
    explicit Parser(Batch& batch) : m_batch(batch), m_tokens(batch.tokens) {}

    void run()
    {
        // Only the first statement may be a bare procedure name; a ";" that is skipped does not
        // reset this.
        bool first = true;
        while (m_pos < m_tokens.size()) {
            if (current().isSymbol(QLatin1StringView(";"))) {
                ++m_pos;
                continue;
            }
            // Each path through statement() moves m_pos forward or throws, so this loop always
            // ends.
            m_batch.statements.append(statement(first));
            first = false;
        }
    }

private:
    // Valid only when atEnd() is false.
    const Token& current() const { return m_tokens.at(m_pos); }
    bool atEnd() const { return m_pos >= m_tokens.size(); }
    const Token* peek(qsizetype ahead = 0) const
    {
        const qsizetype i = m_pos + ahead;
        // Null past the last token, so callers test the pointer before looking ahead.
        return i < m_tokens.size() ? &m_tokens.at(i) : nullptr;
    }

    // Source text from token `from` up to and including token `to` (clamped).
    QString fragment(qsizetype from, qsizetype to) const
    {
        // Clamping lets callers pass m_pos == size or m_pos - 1 == -1. For example, procedureName
        // failing at the very start quotes from token 0.
        if (m_tokens.isEmpty())
            return QString();
        from = std::clamp<qsizetype>(from, 0, m_tokens.size() - 1);
        to = std::clamp<qsizetype>(to, from, m_tokens.size() - 1);
        const Token& last = m_tokens.at(to);
        const qsizetype start = m_tokens.at(from).offset;
        // The length runs from the first token's offset to the end of the last token, so comments
        // and spacing between them are quoted as written.
        return m_batch.text.mid(start, last.offset + last.length - start);
    }

    [[noreturn]] void fail(const QString& what, qsizetype from) const
    {
        // The quoted part runs from `from` through the current token, so the token that caused the
        // failure is shown.
        throw DbError(errorText(what, fragment(from, m_pos)));
    }

    // A token at the start of a line that begins a new statement of a batch.
    bool startsBatchStatement(qsizetype i, bool inSelect) const
    {
        const Token& token = m_tokens.at(i);
        // Only a Word at the start of a line can split statements here; the same word in the
        // middle of a line stays in the current statement.
        if (!token.lineBreakBefore || token.kind != TokenKind::Word)
            return false;
        const Token* after = i + 1 < m_tokens.size() ? &m_tokens.at(i + 1) : nullptr;
        if (token.isWord(QLatin1StringView("DECLARE")) || token.isWord(QLatin1StringView("EXEC"))
            || token.isWord(QLatin1StringView("EXECUTE")))
            return true;
        if (token.isWord(QLatin1StringView("COMMIT")) || token.isWord(QLatin1StringView("ROLLBACK")))
            return true;
        if (token.isWord(QLatin1StringView("BEGIN")))
            return after && (after->isWord(QLatin1StringView("TRAN")) || after->isWord(QLatin1StringView("TRANSACTION")));
        // "SET @v" starts an assignment. SET followed by anything else, such as an UPDATE's SET
        // clause on its own line, does not.
        if (token.isWord(QLatin1StringView("SET")))
            return after && after->kind == TokenKind::Variable;
        if (token.isWord(QLatin1StringView("IF")))
            return after && after->kind == TokenKind::SystemVariable;
        if (token.isWord(QLatin1StringView("SELECT")))
            return !inSelect || (i > 0 && !isSetOperator(m_tokens.at(i - 1)) && !m_tokens.at(i - 1).isSymbol(QLatin1StringView("(")));
        return false;
    }

    // A keyword that begins a statement even without a line break before it:
    // T-SQL needs no separator after a declaration, a call or an assignment.
    bool startsAnyStatement(qsizetype i) const
    {
        const Token& token = m_tokens.at(i);
        const Token* after = i + 1 < m_tokens.size() ? &m_tokens.at(i + 1) : nullptr;
        // Unlike startsBatchStatement, this needs no line break and counts every plain-SQL
        // keyword. So in "SET @a = 1 SELECT @a" the assignment ends before SELECT.
        if (token.isWord(QLatin1StringView("DECLARE")) || token.isWord(QLatin1StringView("EXEC"))
            || token.isWord(QLatin1StringView("EXECUTE")) || token.isWord(QLatin1StringView("COMMIT"))
            || token.isWord(QLatin1StringView("ROLLBACK")) || isSqlKeyword(token))
            return true;
        if (token.isWord(QLatin1StringView("SET")))
            return after && after->kind == TokenKind::Variable;
        if (token.isWord(QLatin1StringView("IF")))
            return after && after->kind == TokenKind::SystemVariable;
        if (token.isWord(QLatin1StringView("BEGIN")))
            return after && (after->isWord(QLatin1StringView("TRAN")) || after->isWord(QLatin1StringView("TRANSACTION")));
        return false;
    }

    // The end of a declaration, call, assignment or variable select.
    bool atBatchFormEnd() const
    {
        return atStatementEnd() || startsAnyStatement(m_pos);
    }

    // Tokens from m_pos up to the end of the statement: ";" or a new batch
    // statement at bracket depth 0.
    TokenRange untilStatementEnd(bool inSelect)
    {
        // A break needs m_pos > range.begin, so the first token is always taken even when it is
        // itself a statement-starting word.
        TokenRange range{m_pos, m_pos};
        int depth = 0;
        while (!atEnd()) {
            const Token& token = current();
            // Splitting only at bracket depth 0 keeps a ";" or a line-start SELECT inside
            // parentheses within the current statement.
            if (depth == 0 && m_pos > range.begin
                && (token.isSymbol(QLatin1StringView(";")) || startsBatchStatement(m_pos, inSelect)))
                break;
            if (token.isSymbol(QLatin1StringView("(")))
                ++depth;
            else if (token.isSymbol(QLatin1StringView(")")))
                --depth;
            ++m_pos;
        }
        // end is exclusive. m_pos is left on the ";", which run() skips, or on the next
        // statement's first token.
        range.end = m_pos;
        return range;
    }

    bool atStatementEnd() const
    {
        // Passing true applies the SELECT rule of startsBatchStatement, so a line-start SELECT
        // after UNION does not end a form.
        return atEnd() || current().isSymbol(QLatin1StringView(";")) || startsBatchStatement(m_pos, true);
    }

    Statement statement(bool first)
    {
        const Token& token = current();
        const Token* after = peek(1);
        // The order of tests matters. Exec, Declare, SET @v, IF and the transaction words are
        // tried before a SELECT of variables, and plain SQL comes last.
        if (token.isWord(QLatin1StringView("EXEC")) || token.isWord(QLatin1StringView("EXECUTE"))) {
            ++m_pos;
            // The EXEC token is consumed first; start is m_pos - 1, so the call's text begins at
            // EXEC.
            return call(m_pos - 1);
        }
        if (token.isWord(QLatin1StringView("DECLARE")))
            return declare();
        if (token.isWord(QLatin1StringView("SET")) && after && after->kind == TokenKind::Variable)
            return set();
        // Every IF goes to rollbackIfOpen, which accepts only the one rollback form and fails
        // otherwise.
        if (token.isWord(QLatin1StringView("IF")))
            return rollbackIfOpen();
        if (auto transaction = transactionStatement())
            return *transaction;
        if (token.isWord(QLatin1StringView("SELECT")) && after && after->kind == TokenKind::Variable) {
            // When the select list is more than variables (for example "SELECT @a + 1"), m_pos is
            // restored and the text is parsed as plain SQL below.
            if (auto select = selectVariables())
                return *select;
        }
        if (isSqlKeyword(token) || token.isSymbol(QLatin1StringView("(")))
            return SqlStatement{untilStatementEnd(token.isWord(QLatin1StringView("SELECT")))};
        // "MyProc 1, 2" as the first statement is a call without Exec; the same text later in the
        // batch fails as unrecognized.
        if (first && (token.kind == TokenKind::Word || token.kind == TokenKind::QuotedName))
            return call(m_pos);
        // fail is [[noreturn]], so no value needs to be returned here.
        fail(QStringLiteral("无法识别的语句"), m_pos);
    }

    QString procedureName()
    {
        QString name;
        while (true) {
            // The quote starts at m_pos - 1 so the EXEC word (or the dot) is included.
            if (atEnd() || (current().kind != TokenKind::Word && current().kind != TokenKind::QuotedName))
                fail(QStringLiteral("缺少存储过程名"), m_pos - 1);
            name = current().text;
            // "[]" and "\"\"" are names of nothing.
            if (name.isEmpty())
                fail(QStringLiteral("存储过程名不能为空"), m_pos);
            // For "[dbo].[GetOrders]" the loop reads dbo, takes the dot, then reads GetOrders and
            // returns it. A dot with a space before it does not join parts.
            ++m_pos;
            // "dbo.Name" and "[dbo].[Name]": the schema part is dropped.
            if (atEnd() || !current().isSymbol(QLatin1StringView(".")) || current().spaceBefore)
                return name;
            ++m_pos;
        }
    }

    CallStatement call(qsizetype start)
    {
        CallStatement call;
        call.procedure = procedureName();
        // A call with nothing after the name has no arguments.
        if (!atBatchFormEnd()) {
            while (true) {
                call.arguments.append(argument(call.procedure, start));
                if (atEnd() || !current().isSymbol(QLatin1StringView(",")))
                    break;
                ++m_pos;
            }
            // "EXEC p 1 2" fails here: after 1 comes 2 on the same line without a comma. A token
            // on a new line instead ends the call and is parsed as the next statement.
            if (!atBatchFormEnd() && !current().lineBreakBefore)
                fail(QStringLiteral("存储过程[%1]的参数之间缺少逗号").arg(call.procedure), start);
        }
        call.text = fragment(start, m_pos - 1);
        return call;
    }

    CallArgument argument(const QString& procedure, qsizetype start)
    {
        if (atEnd())
            fail(QStringLiteral("存储过程[%1]缺少参数").arg(procedure), start);
        CallArgument argument;
        const qsizetype argumentStart = m_pos;
        const Token& token = current();
        // Each argument is a single token, except a signed number, which takes two.
        if (token.kind == TokenKind::Parameter) {
            argument.kind = CallArgument::Kind::Parameter;
            argument.name = token.text;
        } else if (token.kind == TokenKind::Variable) {
            // "@v = 1" is named passing and is refused; only positional arguments are taken.
            if (peek(1) && peek(1)->isSymbol(QLatin1StringView("=")))
                fail(QStringLiteral("不支持按名称传递存储过程[%1]的参数").arg(procedure), start);
            argument.kind = CallArgument::Kind::Variable;
            argument.name = token.text;
        } else if (token.kind == TokenKind::String) {
            // A String token, NULL and a number leave kind at its default Literal.
            argument.literal = token.text;
        } else if (token.isWord(QLatin1StringView("NULL"))) {
            argument.literal = QVariant();
        } else if (token.kind == TokenKind::Number
                   || ((token.isSymbol(QLatin1StringView("-")) || token.isSymbol(QLatin1StringView("+")))
                       && peek(1) && peek(1)->kind == TokenKind::Number)) {
            argument.literal = numberLiteral();
        } else {
            // The bad token is taken first so the quoted fragment ends with it. argumentIndex
            // gives the 1-based position shown in the message.
            ++m_pos;
            fail(QStringLiteral("存储过程[%1]的第%2个参数无法识别").arg(procedure).arg(argumentIndex(start) + 1), start);
        }
        // Each branch leaves m_pos on the argument's last token, numberLiteral included, so one
        // step moves past it.
        ++m_pos;
        if (!atEnd() && (current().isWord(QLatin1StringView("OUT")) || current().isWord(QLatin1StringView("OUTPUT")))) {
            // Only a Parameter or a Variable can receive an output value.
            if (argument.kind == CallArgument::Kind::Literal)
                fail(QStringLiteral("存储过程[%1]的常量参数不能标记为输出").arg(procedure), start);
            argument.output = true;
            ++m_pos;
        }
        argument.text = fragment(argumentStart, m_pos - 1);
        return argument;
    }

    int argumentIndex(qsizetype start) const
    {
        int commas = 0;
        // Arguments are single tokens, so commas before m_pos count the arguments before the
        // failing one. For "EXEC p 1, 2, x" two commas give index 2, reported as the 3rd.
        for (qsizetype i = start; i < m_pos && i < m_tokens.size(); ++i) {
            if (m_tokens.at(i).isSymbol(QLatin1StringView(",")))
                ++commas;
        }
        return commas;
    }

    // Leaves m_pos on the number token.
    QVariant numberLiteral()
    {
        QString text;
        // A leading "-" is kept and a "+" is dropped: "-5" reads "-5" and "+2.5" reads "2.5".
        if (current().kind == TokenKind::Symbol) {
            if (current().text == QLatin1String("-"))
                text = QStringLiteral("-");
            ++m_pos;
        }
        return numberLiteralValue(text + current().text);
    }

    DeclareStatement declare()
    {
        const qsizetype start = m_pos;
        ++m_pos;
        DeclareStatement declare;
        // Each pass reads "@name [AS] type [= expression]" and continues after a comma, for
        // example "DECLARE @a int = 1, @b varchar(10)".
        while (true) {
            if (atEnd() || current().kind != TokenKind::Variable)
                fail(QStringLiteral("Declare缺少变量名"), start);
            DeclareStatement::Variable variable;
            variable.name = current().text;
            ++m_pos;
            if (!atEnd() && current().isWord(QLatin1StringView("AS")))
                ++m_pos;
            // Declare's position is passed down, so a failure in the type quotes the whole
            // statement so far.
            variable.type = typeName(start);
            if (!atEnd() && current().isSymbol(QLatin1StringView("="))) {
                ++m_pos;
                // expression stops at the next "," at depth 0, so the initial value of @a ends
                // before ", @b".
                variable.initial = expression(start);
            }
            declare.variables.append(variable);
            if (atEnd() || !current().isSymbol(QLatin1StringView(",")))
                break;
            ++m_pos;
        }
        if (!atBatchFormEnd())
            fail(QStringLiteral("Declare语句无法识别"), start);
        return declare;
    }

    QString typeName(qsizetype start)
    {
        // TABLE is refused, so table variables cannot be declared.
        if (atEnd() || current().kind != TokenKind::Word || current().isWord(QLatin1StringView("TABLE")))
            fail(QStringLiteral("Declare缺少变量类型"), start);
        QString type = current().text.toLower();
        ++m_pos;
        if (!atEnd() && current().isSymbol(QLatin1StringView("("))) {
            type += QLatin1Char('(');
            ++m_pos;
            while (!atEnd() && !current().isSymbol(QLatin1StringView(")"))) {
                // Only numbers, MAX and commas may appear inside the parentheses.
                if (current().kind != TokenKind::Number && !current().isWord(QLatin1StringView("MAX"))
                    && !current().isSymbol(QLatin1StringView(",")))
                    fail(QStringLiteral("Declare的变量类型无效"), start);
                // The tokens are joined without spaces: "DECIMAL(18, 4)" becomes "decimal(18,4)"
                // and "NVARCHAR(MAX)" becomes "nvarchar(max)".
                type += current().text.toLower();
                ++m_pos;
            }
            if (atEnd())
                fail(QStringLiteral("Declare的变量类型缺少右括号"), start);
            type += QLatin1Char(')');
            ++m_pos;
        }
        return type;
    }

    // An expression up to the end of its statement or the next "," at depth 0.
    TokenRange expression(qsizetype start)
    {
        TokenRange range{m_pos, m_pos};
        int depth = 0;
        while (!atEnd()) {
            // The "," and ";" tests have no first-token guard, so an expression that starts with
            // one is empty and fails below. A statement-starting word is allowed as the first
            // token.
            if (depth == 0 && (current().isSymbol(QLatin1StringView(",")) || current().isSymbol(QLatin1StringView(";"))
                               || (m_pos > range.begin && (startsBatchStatement(m_pos, true) || startsAnyStatement(m_pos)))))
                break;
            if (current().isSymbol(QLatin1StringView("(")))
                ++depth;
            else if (current().isSymbol(QLatin1StringView(")")))
                --depth;
            ++m_pos;
        }
        range.end = m_pos;
        // depth is non-zero when a bracket was left open at the end, or when a ")" came before its
        // "(".
        if (range.isEmpty() || depth != 0)
            fail(QStringLiteral("缺少表达式或括号不配对"), start);
        return range;
    }

    SetStatement set()
    {
        const qsizetype start = m_pos;
        ++m_pos;
        SetStatement set;
        // statement() only sends SET here when a Variable follows, so this token is that variable.
        set.variable = current().text;
        ++m_pos;
        if (atEnd() || !current().isSymbol(QLatin1StringView("=")))
            fail(QStringLiteral("SET语句缺少等号"), start);
        ++m_pos;
        set.expression = expression(start);
        // "SET @a = 1, @b = 2" stops at the comma and fails here.
        if (!atBatchFormEnd())
            fail(QStringLiteral("SET语句只能给一个变量赋值"), start);
        return set;
    }

    RollbackIfOpenStatement rollbackIfOpen()
    {
        const qsizetype start = m_pos;
        const Token* variable = peek(1);
        const Token* compare = peek(2);
        const Token* zero = peek(3);
        const Token* rollback = peek(4);
        // The form must be exactly the tokens IF, @@TRANCOUNT (any case), ">", "0" and ROLLBACK; a
        // zero written "00" does not match.
        const bool matches = variable && variable->kind == TokenKind::SystemVariable
            && variable->text.compare(QLatin1String("@@TRANCOUNT"), Qt::CaseInsensitive) == 0
            && compare && compare->isSymbol(QLatin1StringView(">")) && zero && zero->text == QLatin1String("0")
            && rollback && rollback->isWord(QLatin1StringView("ROLLBACK"));
        if (!matches) {
            // Advancing up to five tokens (never past the end) makes the message quote the part
            // that was compared.
            m_pos = std::min(m_pos + 5, m_tokens.size());
            fail(QStringLiteral("只支持IF @@TRANCOUNT>0 ROLLBACK TRAN"), start);
        }
        m_pos += 5;
        skipTranWord();
        if (!atBatchFormEnd())
            fail(QStringLiteral("只支持IF @@TRANCOUNT>0 ROLLBACK TRAN"), start);
        return {};
    }

    void skipTranWord()
    {
        // The word after ROLLBACK or COMMIT is optional; one of these three is consumed when
        // present.
        if (!atEnd() && (current().isWord(QLatin1StringView("TRAN")) || current().isWord(QLatin1StringView("TRANSACTION"))
                         || current().isWord(QLatin1StringView("WORK"))))
            ++m_pos;
    }

    std::optional<TransactionStatement> transactionStatement()
    {
        const Token& token = current();
        const Token* after = peek(1);
        const bool tranWord = after
            && (after->isWord(QLatin1StringView("TRAN")) || after->isWord(QLatin1StringView("TRANSACTION")));
        TransactionStatement statement;
        // BEGIN counts only with TRAN or TRANSACTION after it. COMMIT and ROLLBACK count alone.
        if (token.isWord(QLatin1StringView("BEGIN")) && tranWord)
            statement.action = TransactionStatement::Action::Begin;
        else if (token.isWord(QLatin1StringView("COMMIT")))
            statement.action = TransactionStatement::Action::Commit;
        else if (token.isWord(QLatin1StringView("ROLLBACK")))
            statement.action = TransactionStatement::Action::Rollback;
        else
            return std::nullopt;
        const qsizetype start = m_pos;
        ++m_pos;
        skipTranWord();
        if (!atBatchFormEnd())
            fail(QStringLiteral("事务语句无法识别"), start);
        return statement;
    }

    // Returns nothing (and leaves m_pos) when the select list holds anything
    // but variables with optional names.
    std::optional<SelectVariablesStatement> selectVariables()
    {
        const qsizetype start = m_pos;
        ++m_pos;
        SelectVariablesStatement select;
        while (!atEnd() && current().kind == TokenKind::Variable) {
            SelectVariablesStatement::Column column;
            column.variable = current().text;
            ++m_pos;
            if (!atEnd() && current().isWord(QLatin1StringView("AS")))
                ++m_pos;
            // A column name must follow on the same line and may not be FROM or a
            // statement-starting word. "SELECT @a AS Total, @b n" gives the names Total and n.
            if (!atEnd() && !current().lineBreakBefore
                && (current().kind == TokenKind::Word || current().kind == TokenKind::QuotedName
                    || current().kind == TokenKind::String)
                && !current().isWord(QLatin1StringView("FROM")) && !startsAnyStatement(m_pos)) {
                column.name = current().text;
                ++m_pos;
            }
            select.columns.append(column);
            if (atEnd() || !current().isSymbol(QLatin1StringView(",")))
                break;
            ++m_pos;
        }
        // "SELECT @a FROM t" reaches FROM, which is no form end, so m_pos goes back to SELECT and
        // the text becomes plain SQL.
        if (atBatchFormEnd())
            return select;
        m_pos = start;
        return std::nullopt;
    }

    Batch& m_batch;
    const QList<Token>& m_tokens;
    qsizetype m_pos = 0;
};

} // namespace

QVariant numberLiteralValue(const QString& text)
{
    bool whole = false;
    // toLongLong succeeds only for a whole number that fits in 64 bits. "12.50" and
    // "9223372036854775808" stay as text, so no digit is lost to a double.
    const qlonglong value = text.toLongLong(&whole);
    return whole ? QVariant(value) : QVariant(text);
}

Batch parseBatch(const QString& text)
{
    Batch batch;
    batch.text = text;
    // The batch keeps the text and tokens that each statement's TokenRange indexes into.
    batch.tokens = tokenizeSql(text);
    Parser(batch).run();
    return batch;
}

} // namespace qvdb
