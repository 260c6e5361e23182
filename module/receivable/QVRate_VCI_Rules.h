// What the receivables window and its dialogs decide, without widgets: the
// filter lines (name=value) and the condition appended to the collections
// script, the cancellation check, the filter dialog's defaults and checks,
// and the five receivable settings as stored and shown.  The condition holds
// only date-times the program writes and the operator name as a quoted
// literal (every quote doubled), so nothing typed becomes SQL.
#pragma once

#include <QvCurrency.h>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The collections listed: collection time from `start` to `end` (whole
// seconds, both included) by the operator (empty: everybody).
struct TCollectionFilter {
    QString operatorName;
    QDateTime start;
    QDateTime end;
};

class TVCIRules {
public:
    static const QString DateTimePattern;   // "yyyy-MM-dd HH:mm:ss"

    // Today from 00:00:00.001 to 23:59:59.999, the signed-in employee.
    static TCollectionFilter DefaultFilter(const QDate& serverDay, const QString& employeeName);

    // The value of the first line "name=value"; empty when there is none.
    static QString FilterValue(const QStringList& lines, const QString& name);
    // Sets the first line of the name, or appends "name=value".
    static void SetFilterValue(QStringList& lines, const QString& name, const QString& value);
    // BCE03, BDate and EDate (date-times as "yyyy-MM-dd HH:mm:ss").
    static void WriteFilter(QStringList& lines, const TCollectionFilter& filter);
    // The filter the lines hold; a date-time that cannot be read is null.
    static TCollectionFilter ReadFilter(const QStringList& lines);

    // " where VCI10 between … and … [and BCE03A = …]": the start's second
    // from its beginning, the end's second to its last millisecond.
    static QString CollectionsCondition(const TCollectionFilter& filter);

    // Why the focused collection cannot be cancelled; none when it can.
    static std::optional<QString> CancelRefusal(const QString& auditorName);
    static QString CancelQuestion() { return QStringLiteral("确定取消当前记录吗？"); }

    // The filter dialog's check of its two date texts; none when both are set.
    static std::optional<QString> FindRefusal(const QString& startText, const QString& endText);
};

// The receivable settings the collection editor reads (product 100,
// program 103021).
struct TReceivableSettings {
    int printMode = 1;              // 0 print, 1 no printing, 2 ask
    bool allowOverpay = false;      // 2
    bool payerIsGroupUnit = false;  // 3
    bool payerIsDebtor = false;     // 4
    bool amountIsSelection = false; // 5
};

struct TReceivableParameter {
    int number;
    QString name;         // stored name
    QString description;  // stored description
    QString caption;      // the dialog's check box (numbers 2-5)
};

struct TReceivableParameterValue {
    TReceivableParameter parameter;
    QString value;
};

class TVCIParamRules {
public:
    static constexpr int ProductId = 100;
    static constexpr int ProgramId = 103021;

    // The five settings in their order.
    static const QList<TReceivableParameter>& Parameters();
    // Number 1 as stored: an integer, 1 when the text is none.
    static int PrintModeOf(const QString& text);
    // Numbers 2-5 as stored: ticked when the integer is 1 (0 when the text is none).
    static bool FlagOf(const QString& text);
    // What the dialog saves, number 1 first.
    static QList<TReceivableParameterValue> Values(const TReceivableSettings& settings);
};

// A receivable line of the collection editor: what it owes, what this
// collection pays on it, whether it is chosen.
struct TDueLine {
    Currency due;
    Currency paid;
    bool selected = false;
};

// How the collection editor spreads a paid amount over the chosen lines.
class TVCISpreadRules {
public:
    // Walks the chosen lines in order: each is paid in full while the
    // remaining amount covers it; the first one it does not cover gets the
    // remainder and the chosen lines after it get nothing (an amount an
    // earlier spread left there would be a payment nobody made); unchosen
    // lines keep what they had.  When every chosen line was paid in full and
    // something is left, the last chosen line takes it too.  The reason when
    // nothing can be spread.
    static std::optional<QString> Spread(std::vector<TDueLine>& lines, Currency amount);
    static Currency SelectedDue(const std::vector<TDueLine>& lines);
    static Currency SelectedPaid(const std::vector<TDueLine>& lines);
    // "选中金额合计：…" with the amount as short as it can be written.
    static QString SelectedLabel(Currency due);
    // An amount as the editor shows and sends it: up to four decimals, no
    // trailing zeros ("0.####").
    static QString AmountText(Currency amount);
};
