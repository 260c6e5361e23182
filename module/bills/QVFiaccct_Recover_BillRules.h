// What the recovery dialog decides: the numbers it proposes to take back
// and its two checks.  Whether the numbers lie inside the range is the
// server's decision alone.
#pragma once

#include <QString>

#include <optional>

enum class TRecoverField { Start, End };

struct TRecoverProblem {
    TRecoverField focus;
    QString message;
};

class TRecoverBillRules {
public:
    // From the current number on; a range of which nothing was used yet
    // from its own first number.
    static QString ProposedStart(const QString& currentNumber, const QString& firstNumber)
    {
        return currentNumber.isEmpty() ? firstNumber : currentNumber;
    }
    static std::optional<TRecoverProblem> Validate(const QString& start, const QString& end);
    static QString Succeeded() { return QStringLiteral("回收成功。"); }
};
