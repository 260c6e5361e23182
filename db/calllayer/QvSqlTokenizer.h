// Splits a statement text as the module writes it (T-SQL forms) into tokens.
// Comments are dropped; string literals, [bracketed] and "quoted" names and
// ":name" placeholders stay whole, so nothing inside a literal is ever taken
// for a placeholder, a comment or a keyword.
#pragma once

#include <QList>
#include <QString>

namespace qvdb {

enum class TokenKind {
    Word,             // identifier or keyword: letters, digits, _, #, $
    QuotedName,       // [name] or "name"; text is the name without quotes
    String,           // 'text' or N'text'; text is the value, quotes undoubled
    Number,           // 12, 3.5, .5, 1e3
    Parameter,        // :name or :@name; text is the name without the colon
    Variable,         // @name; text includes the @
    SystemVariable,   // @@name; text includes the @@
    Symbol,           // operators and punctuation: ( ) , ; . = <> >= || ::
};

struct Token {
    TokenKind kind;
    QString text;
    qsizetype offset = 0;       // where the token starts in the statement text
    qsizetype length = 0;       // its length there (quotes included)
    bool spaceBefore = false;   // blank or comment before it
    bool lineBreakBefore = false;

    bool isWord(QLatin1StringView word) const
    {
        return kind == TokenKind::Word && text.compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(QLatin1StringView symbol) const { return kind == TokenKind::Symbol && text == symbol; }
};

// Throws DbError for an unterminated literal, name or comment.
QList<Token> tokenizeSql(const QString& text);

} // namespace qvdb
