// The range list's query dialog without its widgets: its defaults, the saved
// state it keeps between uses, its checks and the filter text it hands the
// list.  The filter holds only dates written by the program and an integer
// id, so nothing the user types reaches the statement.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

enum class TQueryField { BeginDate, EndDate };

struct TQueryProblem {
    TQueryField focus;
    QString message;
};

// What the dialog's controls hold.
struct TQueryState {
    QDateTime begin;          // null: the begin editor is empty
    QDate end;                // null: the end editor is empty
    QString receiverText;     // empty: every receiver
    int receiverId = 0;
};

class TBillQueryRules {
public:
    // One month back to today, the given employee as receiver.
    static TQueryState Defaults(const QDate& today, int employeeId, const QString& employeeName);
    // The state saved by Save; an empty text gives `defaults`, an unreadable
    // begin date gives `now`.
    static TQueryState Load(const QString& saved, const QDateTime& now, const TQueryState& defaults);
    static QString Save(const TQueryState& state);
    static std::optional<TQueryProblem> Validate(const TQueryState& state);
    static QString FilterText(const TQueryState& state);
    static QString DateText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
};
