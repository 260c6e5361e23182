// What the bill management window decides without its widgets: the default
// range filter, which range actions the current row allows and the questions
// it asks.
#pragma once

#include <QDate>
#include <QString>
#include <optional>

// Actions that depend on the current range.
struct TRangeActions {
    bool deleteEnabled = false;     // no bill of the range used yet
    bool writeOffEnabled = false;   // bills left
    bool recoverEnabled = false;    // bills left
};

// Switching a range between ordinary bills and receipts.
struct TNatureSwitch {
    QString question;
    int newNature = 0;
    QString newNatureText;
};

class TFAA1WindowRules {
public:
    static constexpr int DefaultFilterDays = 30;

    // Ranges registered in the last 30 days, today included, issued to the employee.
    static QString DefaultFilter(const QDate& today, int employeeId);
    static TRangeActions ActionsFor(const QString& currentNumber, qint64 remaining);
    static QString DeleteQuestion(const QString& firstNumber, const QString& lastNumber);
    // None for a nature other than 0 (ordinary) and 1 (receipt).
    static std::optional<TNatureSwitch> NatureSwitch(int nature);
    static QString ReconcileQuestion();
    // What the recount changed: the remaining quantity and the current number.
    static QString ReconcileReport(qint64 remainingBefore, qint64 remainingAfter, const QString& currentBefore,
                                   const QString& currentAfter);
    // The refusal of "回收" on a range without bills left.
    static std::optional<QString> RecoverRefusal(qint64 remaining);
    // A wheel step away from the user moves to the previous row (-1), any other to the next (+1).
    static int WheelRowStep(int delta) { return delta > 0 ? -1 : 1; }
};
