/*
 * Splits the text in a single left-to-right pass. Before each token, skipBlanksAndComments moves
 * past blanks and comments and notes whether a blank or a line break came first. next() then looks
 * at the first character and hands off to one reader, which advances m_pos past the token. make()
 * records the token's offset, its length and the two notes, then clears the notes for the next
 * token. An unterminated comment, literal, name or empty variable name throws DbError quoting up
 * to 40 characters from where it began.
 */
#include "calllayer/QvSqlTokenizer.h"

#include "connection/QvDbConnection.h"

namespace qvdb {

namespace {

// '#' can start a word, so a name like "#tmp" is one Word token.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

bool isNamePart(QChar c)
{
    // '$' may appear inside a name but cannot start one.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#') || c == QLatin1Char('$');
}

class Tokenizer {
public:
    explicit Tokenizer(const QString& text) : m_text(text) {}

    QList<Token> run()
    {
        QList<Token> tokens;
        while (skipBlanksAndComments())
            tokens.append(next());
        return tokens;
    }

private:
    // Returns a null QChar past the end, so lookaheads like at(m_pos + 1) need no bounds check; a
    // null QChar matches no digit, quote or symbol test.
    QChar at(qsizetype i) const { return i < m_text.size() ? m_text.at(i) : QChar(); }

    // Returns false at the end of the text.
    bool skipBlanksAndComments()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            // A '\r' or '\n' sets both flags, so the next token has lineBreakBefore and
            // spaceBefore.
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                m_lineBreak = m_space = true;
                ++m_pos;
            } else if (c.isSpace()) {
                m_space = true;
                ++m_pos;
            } else if (c == QLatin1Char('-') && at(m_pos + 1) == QLatin1Char('-')) {
                // Stops on the '\n' without consuming it; the next loop pass consumes it and marks
                // the line break.
                while (m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char('\n'))
                    ++m_pos;
                m_space = true;
            } else if (c == QLatin1Char('/') && at(m_pos + 1) == QLatin1Char('*')) {
                skipBlockComment();
            } else {
                return true;
            }
        }
        return false;
    }

    // Block comments nest, as in T-SQL.
    void skipBlockComment()
    {
        const qsizetype start = m_pos;
        int depth = 0;
        while (m_pos < m_text.size()) {
            if (m_text.at(m_pos) == QLatin1Char('/') && at(m_pos + 1) == QLatin1Char('*')) {
                ++depth;
                m_pos += 2;
            } else if (m_text.at(m_pos) == QLatin1Char('*') && at(m_pos + 1) == QLatin1Char('/')) {
                m_pos += 2;
                if (--depth == 0) {
                    m_space = true;
                    return;
                }
            } else {
                // A line break inside a comment still counts as a line break before the next
                // token.
                if (m_text.at(m_pos) == QLatin1Char('\n'))
                    m_lineBreak = true;
                ++m_pos;
            }
        }
        throw DbError(QStringLiteral("语句中的注释没有结束: %1").arg(m_text.mid(start, 40)));
    }

    Token make(TokenKind kind, QString text, qsizetype start)
    {
        // The length runs from start to the current position, so it includes the quotes, the N
        // prefix, '@' or ':'.
        Token token{kind, std::move(text), start, m_pos - start, m_space, m_lineBreak};
        m_space = m_lineBreak = false;
        return token;
    }

    // Reads up to the closing `quote`; a doubled closing quote is one character.
    QString readQuoted(QChar quote, const QString& what)
    {
        const qsizetype start = m_pos;
        ++m_pos;
        QString value;
        // In 'it''s' the doubled quote is consumed as one quote and the value is it's; a single
        // quote followed by anything else ends the literal.
        while (true) {
            if (m_pos >= m_text.size())
                throw DbError(QStringLiteral("语句中的%1没有结束: %2").arg(what, m_text.mid(start, 40)));
            const QChar c = m_text.at(m_pos++);
            if (c == quote) {
                if (at(m_pos) != quote)
                    return value;
                ++m_pos;
            }
            value += c;
        }
    }

    QString readName()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isNamePart(m_text.at(m_pos)))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    Token readNumber(qsizetype start)
    {
        while (at(m_pos).isDigit())
            ++m_pos;
        if (at(m_pos) == QLatin1Char('.')) {
            ++m_pos;
            while (at(m_pos).isDigit())
                ++m_pos;
        }
        // The exponent is taken only when a digit follows the 'e' or its sign. In "1e" the number
        // stays "1", and "e" becomes a separate Word.
        if ((at(m_pos) == QLatin1Char('e') || at(m_pos) == QLatin1Char('E'))
            && (at(m_pos + 1).isDigit()
                || ((at(m_pos + 1) == QLatin1Char('+') || at(m_pos + 1) == QLatin1Char('-')) && at(m_pos + 2).isDigit()))) {
            // Skips the 'e' and either its sign or the first exponent digit; the loop below reads
            // the remaining digits.
            m_pos += 2;
            while (at(m_pos).isDigit())
                ++m_pos;
        }
        return make(TokenKind::Number, m_text.mid(start, m_pos - start), start);
    }

    Token next()
    {
        const qsizetype start = m_pos;
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('\''))
            return make(TokenKind::String, readQuoted(c, QStringLiteral("字符串")), start);
        // N'x' gives the same String value as 'x'; only the offset and length include the N.
        if ((c == QLatin1Char('N') || c == QLatin1Char('n')) && at(m_pos + 1) == QLatin1Char('\'')) {
            ++m_pos;
            return make(TokenKind::String, readQuoted(QLatin1Char('\''), QStringLiteral("字符串")), start);
        }
        if (c == QLatin1Char('['))
            return bracketed(start);
        if (c == QLatin1Char('"'))
            return make(TokenKind::QuotedName, readQuoted(c, QStringLiteral("名称")), start);
        // A leading dot followed by a digit, as in ".5", is read as a number rather than a '.'
        // symbol.
        if (c.isDigit() || (c == QLatin1Char('.') && at(m_pos + 1).isDigit()))
            return readNumber(start);
        if (isNameStart(c))
            return make(TokenKind::Word, readName(), start);
        if (c == QLatin1Char('@'))
            return variable(start);
        if (c == QLatin1Char(':'))
            return colon(start);
        return symbol(start);
    }

    Token bracketed(qsizetype start)
    {
        ++m_pos;
        QString value;
        while (true) {
            if (m_pos >= m_text.size())
                throw DbError(QStringLiteral("语句中的名称没有结束: %1").arg(m_text.mid(start, 40)));
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char(']')) {
                if (at(m_pos) != QLatin1Char(']'))
                    return make(TokenKind::QuotedName, value, start);
                ++m_pos;
            }
            value += c;
        }
    }

    Token variable(qsizetype start)
    {
        // "@@rowcount" gives a SystemVariable and "@x" a Variable; both keep their '@' characters
        // in the text.
        const bool system = at(m_pos + 1) == QLatin1Char('@');
        m_pos += system ? 2 : 1;
        const QString name = readName();
        // A bare '@' or "@@" with no name characters after it is rejected.
        if (name.isEmpty())
            throw DbError(QStringLiteral("语句中的变量名无效: %1").arg(m_text.mid(start, 40)));
        return make(system ? TokenKind::SystemVariable : TokenKind::Variable,
                    m_text.mid(start, m_pos - start), start);
    }

    // ":name" and ":@name" are placeholders; "::" and a lone ":" are symbols.
    Token colon(qsizetype start)
    {
        const QChar after = at(m_pos + 1);
        // "::" is tested first, so "x::int" gives the Symbol "::" rather than a placeholder named
        // ":int".
        if (after == QLatin1Char(':')) {
            m_pos += 2;
            return make(TokenKind::Symbol, QStringLiteral("::"), start);
        }
        // ":@p" becomes a Parameter whose text is "@p", keeping the '@'.
        if (after == QLatin1Char('@') && isNamePart(at(m_pos + 2))) {
            m_pos += 2;
            return make(TokenKind::Parameter, QLatin1Char('@') + readName(), start);
        }
        if (isNamePart(after)) {
            ++m_pos;
            return make(TokenKind::Parameter, readName(), start);
        }
        ++m_pos;
        return make(TokenKind::Symbol, QStringLiteral(":"), start);
    }

    Token symbol(qsizetype start)
    {
        static const QLatin1StringView pairs[] = {
            QLatin1StringView("<="), QLatin1StringView(">="), QLatin1StringView("<>"), QLatin1StringView("!="),
            QLatin1StringView("!<"), QLatin1StringView("!>"), QLatin1StringView("||"),
        };
        // At the last character mid() returns one character, which matches no pair and falls
        // through to a single-character symbol.
        const QString two = m_text.mid(m_pos, 2);
        for (QLatin1StringView pair : pairs) {
            if (two == pair) {
                m_pos += 2;
                return make(TokenKind::Symbol, two, start);
            }
        }
        ++m_pos;
        return make(TokenKind::Symbol, QString(m_text.at(start)), start);
    }

    // Holds a reference, so the text must outlive the Tokenizer; tokenizeSql keeps it alive for
    // the whole run.
    const QString& m_text;
    qsizetype m_pos = 0;
    bool m_space = false;
    bool m_lineBreak = false;
};

} // namespace

QList<Token> tokenizeSql(const QString& text)
{
    return Tokenizer(text).run();
}

} // namespace qvdb
