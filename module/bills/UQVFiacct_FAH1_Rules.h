// What the stock-in window and its filter dialog decide: the default span,
// the filter text appended to the stock-in script, the dialog's defaults,
// checks and the filter it hands back, and the delete question.  The filter
// text holds only dates the program writes and an integer id, so nothing
// the user types reaches the statement.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The window's filter: stock-in time from `begin` up to `end` (both
// included) and the person who took the paper in (0: everybody).
struct TStockInFilter {
    QDateTime begin;
    QDateTime end;
    bool datesOnly = false;   // written as dates (after the dialog), not date-times
    int personId = 0;
    QString personName;
};

// What the filter dialog's controls hold.
struct TStockInFindState {
    QDate begin;              // null: the begin editor is empty
    QDate end;                // null: the end editor is empty
    int personId = 0;
    QString personText;
};

enum class TStockInFindField { BeginDate, EndDate };

struct TStockInFindProblem {
    TStockInFindField focus;
    QString message;
};

class TFAH1Rules {
public:
    // The last month up to and including today: from today a month back at
    // 00:00 to tomorrow at 00:00, the given employee as person.
    static TStockInFilter DefaultFilter(const QDate& today, int employeeId, const QString& employeeName);
    static QString FilterText(const TStockInFilter& filter);

    // The dialog over a filter: the end shown is the day before the filter's end.
    static TStockInFindState FindStateOf(const TStockInFilter& filter);
    // "缺省": a month back to today, the given employee.
    static TStockInFindState FindDefaults(const QDate& today, int employeeId, const QString& employeeName);
    static std::optional<TStockInFindProblem> ValidateFind(const TStockInFindState& state);
    // The filter a confirmed dialog hands back: up to the day after its end;
    // an empty person text means everybody.
    static TStockInFilter FilterOf(const TStockInFindState& state);

    static QString DeleteQuestion(const QString& recordName);
    static QString DeleteFailure(const QString& error) { return QStringLiteral("操作失败.") + error; }
};
