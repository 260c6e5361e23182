/*
 * Rewrites the tokens of one statement range into SQL for the target backend. The Rewriter walks
 * the range token by token and appends each token's text to the output, keeping the original
 * spacing. Parameters and variables are resolved through the caller's resolver and become numbered
 * or "?" placeholders. Parentheses are tracked by depth. A TOP found after a SELECT is stored
 * under the current depth and written as a LIMIT when that depth's closing parenthesis, or the end
 * of the range, is reached. Unbalanced parentheses, system variables and unsupported TOP forms
 * throw DbError.
 */
#include "calllayer/QvDialectRewriter.h"

#include "connection/QvBoundQuery.h"

#include <optional>

namespace qvdb {

namespace {

// On PostgreSQL the name is lower-cased, and on both backends embedded double quotes are doubled:
// My"X on PostgreSQL becomes "my""x".
QString quotedName(const QString& name, Backend backend)
{
    QString text = backend == Backend::PostgreSQL ? name.toLower() : name;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Embedded single quotes are doubled, so O'Neil becomes 'O''Neil'.
QString quotedString(const QString& value)
{
    QString text = value;
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

class Rewriter {
public:
    Rewriter(const Batch& batch, TokenRange range, Backend backend, const ValueResolver& resolve)
        : m_batch(batch), m_tokens(batch.tokens), m_range(range), m_backend(backend), m_resolve(resolve)
    {
    }

    // A TOP at the outermost level only gets its LIMIT from closeLimit(0) after the last token, so
    // "SELECT TOP 5 a FROM t" becomes "SELECT a FROM t LIMIT 5". A depth other than zero at the
    // end means the parentheses did not match.
    RewrittenSql run()
    {
        for (m_pos = m_range.begin; m_pos < m_range.end; ++m_pos)
            rewriteToken();
        closeLimit(0);
        if (m_depth != 0)
            throw DbError(QStringLiteral("语句中的括号不配对: %1").arg(sourceText().simplified().left(200)));
        return std::move(m_out);
    }

private:
    struct Limit {
        QString literal;
        std::optional<QVariant> value;
    };

    const Token& token(qsizetype i) const { return m_tokens.at(i); }
    bool has(qsizetype i) const { return i < m_range.end; }
    QString original(const Token& t) const { return m_batch.text.mid(t.offset, t.length); }
    // Spans from the first token's offset to the end of the last one. It is used only in error
    // messages, cut to 200 characters, and it needs a non-empty range, which rewriteSql ensures.
    QString sourceText() const
    {
        const Token& first = token(m_range.begin);
        const Token& last = token(m_range.end - 1);
        return m_batch.text.mid(first.offset, last.offset + last.length - first.offset);
    }

    // A separator is written only when the source had whitespace before the token and something is
    // already in the output. A line break is kept as "\n" and any other whitespace becomes one
    // blank, so leading blanks are dropped.
    void write(const Token& t, const QString& text)
    {
        if (t.spaceBefore && !m_out.sql.isEmpty())
            m_out.sql += t.lineBreakBefore ? QLatin1Char('\n') : QLatin1Char(' ');
        m_out.sql += text;
    }

    // The value is appended before the marker is built, so the size is the 1-based number: the
    // third bound value is written as "$3" on PostgreSQL. Only the marker is written here; the
    // caller writes the separator first.
    void placeholder(const QVariant& value)
    {
        m_out.values.append(value);
        m_out.sql += m_backend == Backend::SQLite ? QStringLiteral("?") : QStringLiteral("$%1").arg(m_out.values.size());
    }

    void rewriteToken()
    {
        const Token& t = token(m_pos);
        switch (t.kind) {
        case TokenKind::Word:
            remember(t.text);
            rewriteWord(t);
            return;
        case TokenKind::QuotedName:
            remember(t.text);
            write(t, quotedName(t.text, m_backend));
            return;
        case TokenKind::String:
            write(t, quotedString(t.text));
            return;
        case TokenKind::Parameter:
        case TokenKind::Variable:
            // Writing an empty text emits only the token's separator, so the placeholder keeps the
            // spacing.
            write(t, QString());
            placeholder(m_resolve(t));
            return;
        case TokenKind::SystemVariable:
            throw DbError(QStringLiteral("不支持的系统变量[%1]").arg(t.text));
        case TokenKind::Symbol:
            rewriteSymbol(t);
            return;
        case TokenKind::Number:
            write(t, original(t));
            return;
        }
    }

    // Maps each lower-cased identifier to its spelling in the source, so names that PostgreSQL
    // folded can be shown as written. When two spellings differ only in case, the later one wins.
    void remember(const QString& name)
    {
        if (m_backend == Backend::PostgreSQL)
            m_out.spellings.insert(name.toLower(), name);
    }

    bool nextIsSymbol(qsizetype i, QLatin1StringView symbol) const
    {
        return has(i) && token(i).isSymbol(symbol);
    }

    // getdate is replaced only when it is followed by exactly "()". Skipping two tokens drops
    // those parentheses, so they never change the depth. For isnull, dbo and SELECT the "(" is
    // left to rewriteSymbol. Skipping two tokens after dbo passes over "." and the name, so
    // dbo.Total( becomes dbo_Total( on SQLite.
    void rewriteWord(const Token& t)
    {
        if (t.isWord(QLatin1StringView("getdate")) && nextIsSymbol(m_pos + 1, QLatin1StringView("("))
            && nextIsSymbol(m_pos + 2, QLatin1StringView(")"))) {
            write(t, currentTimestampSql(m_backend));
            m_pos += 2;
        } else if (t.isWord(QLatin1StringView("isnull")) && nextIsSymbol(m_pos + 1, QLatin1StringView("("))) {
            write(t, QStringLiteral("coalesce"));
        } else if (t.isWord(QLatin1StringView("dbo")) && nextIsSymbol(m_pos + 1, QLatin1StringView("."))
                   && has(m_pos + 2) && token(m_pos + 2).kind == TokenKind::Word
                   && nextIsSymbol(m_pos + 3, QLatin1StringView("("))) {
            const QString name = token(m_pos + 2).text;
            m_out.scalarFunctions.append(name);
            write(t, m_backend == Backend::SQLite ? QStringLiteral("dbo_") + name : QStringLiteral("dbo.") + name);
            m_pos += 2;
        } else if (t.isWord(QLatin1StringView("SELECT"))) {
            write(t, original(t));
            takeTop();
        } else {
            write(t, original(t));
        }
    }

    // "SELECT [DISTINCT|ALL] TOP n" or "TOP (n)": the TOP is dropped and a
    // LIMIT is written where this select ends.
    void takeTop()
    {
        qsizetype i = m_pos + 1;
        if (has(i) && (token(i).isWord(QLatin1StringView("DISTINCT")) || token(i).isWord(QLatin1StringView("ALL")))) {
            // DISTINCT or ALL is written here because m_pos is moved past it below.
            write(token(i), original(token(i)));
            ++i;
        }
        if (!has(i) || !token(i).isWord(QLatin1StringView("TOP")))
            return;
        ++i;
        const bool parenthesised = nextIsSymbol(i, QLatin1StringView("("));
        if (parenthesised)
            ++i;
        if (!has(i))
            throw DbError(QStringLiteral("TOP后缺少行数: %1").arg(sourceText().simplified().left(200)));
        Limit limit;
        const Token& count = token(i);
        if (count.kind == TokenKind::Number)
            limit.literal = original(count);
        else if (count.kind == TokenKind::Parameter || count.kind == TokenKind::Variable)
            limit.value = m_resolve(count);
        else
            throw DbError(QStringLiteral("TOP后的行数无效: %1").arg(sourceText().simplified().left(200)));
        ++i;
        if (parenthesised) {
            if (!nextIsSymbol(i, QLatin1StringView(")")))
                throw DbError(QStringLiteral("TOP(...)缺少右括号: %1").arg(sourceText().simplified().left(200)));
            ++i;
        }
        if (has(i) && (token(i).isWord(QLatin1StringView("PERCENT")) || token(i).isWord(QLatin1StringView("WITH"))))
            throw DbError(QStringLiteral("不支持TOP ... PERCENT / WITH TIES: %1").arg(sourceText().simplified().left(200)));
        // Limits are keyed by parenthesis depth, so only one TOP may wait at each level until that
        // level's select closes.
        if (m_limits.contains(m_depth))
            throw DbError(QStringLiteral("同一层查询中有两个TOP: %1").arg(sourceText().simplified().left(200)));
        m_limits.insert(m_depth, limit);
        // The token after TOP keeps its leading blank.
        m_pos = i - 1;
    }

    // When a TOP waits at this depth, writes " LIMIT " followed by either the literal count or a
    // placeholder for the resolved value. The entry is then erased so a later SELECT at the same
    // depth may take its own TOP. Example: "(SELECT TOP 1 x FROM t)" becomes "(SELECT x FROM t
    // LIMIT 1)".
    void closeLimit(int depth)
    {
        const auto it = m_limits.constFind(depth);
        if (it == m_limits.cend())
            return;
        m_out.sql += QStringLiteral(" LIMIT ");
        if (it->value)
            placeholder(*it->value);
        else
            m_out.sql += it->literal;
        m_limits.erase(it);
    }

    void rewriteSymbol(const Token& t)
    {
        if (t.isSymbol(QLatin1StringView("("))) {
            ++m_depth;
        } else if (t.isSymbol(QLatin1StringView(")"))) {
            // The LIMIT is written before the ")" and the depth is lowered only afterwards, so the
            // LIMIT stays inside the subquery's parentheses.
            closeLimit(m_depth);
            --m_depth;
        }
        write(t, original(t));
    }

    const Batch& m_batch;
    const QList<Token>& m_tokens;
    TokenRange m_range;
    Backend m_backend;
    const ValueResolver& m_resolve;
    RewrittenSql m_out;
    qsizetype m_pos = 0;
    int m_depth = 0;
    // A pending LIMIT for each open parenthesis depth, where 0 is outside all parentheses.
    QHash<int, Limit> m_limits;
};

} // namespace

// An empty range gives an empty RewrittenSql without building a Rewriter, because sourceText needs
// at least one token.
RewrittenSql rewriteSql(const Batch& batch, TokenRange range, Backend backend, const ValueResolver& resolve)
{
    if (range.isEmpty())
        return {};
    return Rewriter(batch, range, backend, resolve).run();
}

} // namespace qvdb
