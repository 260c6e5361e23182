// What the write-off dialog computes: the digits a bill number has after its
// prefix, the proposed number, the eight lines of its detail memo, the
// padding of a number left short, and its checks in their fixed order.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The controls a check sends the user back to.
enum class TWriteOffField { Start, End, Date };

struct TWriteOffProblem {
    TWriteOffField focus;
    QString message;
};

// What the dialog holds when "确定" is pressed.
struct TWriteOffInput {
    QString start;
    QString end;
    bool single = true;      // "单张报损"
    QDateTime date;          // invalid: the date editor is empty (or unreadable)
};

// The issued span of the range (FAA08, FAA09).
struct TWriteOffRange {
    qint64 first = 0;
    qint64 last = 0;
};

class TFAB1WriteOffRules {
public:
    static constexpr int MemoLineCount = 8;

    // FAA10 less the prefix length; 0 when the stored length leaves no digits.
    static int DigitCount(int numberLength, const QString& prefix);
    // The last `digits` characters of the proposed bill number.
    static QString ProposedStart(const QString& nextBill, int digits);
    // A number field's value; 0 for a text that is not a number of at most
    // 18 digits.
    static qint64 NumberValue(const QString& text);
    // A field left with fewer than `digits` characters, padded with zeros on
    // the left; a longer or full one stays.
    static QString Padded(const QString& text, int digits);

    // The memo as the dialog opens: the proposed span of one bill, the
    // range's first and last number, and the smallest and largest number
    // already used when the scripts know them (lines 7 and 8 stay empty
    // otherwise; line 4 is always empty).
    static QStringList OpeningMemo(const QString& start, const QString& firstNumber, const QString& lastNumber,
                                   const QString& smallestUsed, const QString& largestUsed);
    // Lines 1-3 after a number field was left: start, end and their count;
    // the other lines stay.
    static QStringList WithSpan(const QStringList& memo, const QString& start, const QString& end);

    // The checks in their fixed order: the start within the range, the end
    // within the range, no used number in the span (asked only when the two
    // before pass), a date, a date not before the issue date (asked last).
    static std::optional<TWriteOffProblem> Validate(const TWriteOffInput& input, const TWriteOffRange& range,
                                                    const std::function<bool()>& spanHasUsedNumber,
                                                    const std::function<QDate()>& issueDate);

    static QString Succeeded() { return QStringLiteral("操作成功！"); }
};
