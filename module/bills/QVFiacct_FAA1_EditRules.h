// What the issue editor computes: its checks in their fixed order, the
// bill-number arithmetic of the start and end fields, the detail lines and
// the fields its row gets before it is posted.
#pragma once

#include "limits/QvBillLimits.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The editor's controls a check can send the user back to.
enum class TIssueField { Kind, Prefix, Receiver, Start, End, ApplyPlaces };

struct TIssueProblem {
    TIssueField focus;
    QString message;
};

// What the user entered, as the controls show it.
struct TIssueInput {
    QString kindText;
    QString prefix;
    QString receiverText;
    QString start;
    QString end;
    QString applyPlaces;
};

// The fields of a new range that the editor derives before posting.
struct TIssueRowFields {
    int BCE01 = 0;
    QString BCE03A;
    qint64 FAA08 = 0;
    QString FAA05;
    QString FAA09;
    QString FAA06;
    QString FAA07;
    QString FAA23;
    int FAA10 = 0;
    qint64 FAA17 = 0;
};

// An entry of the use-style combo.
struct TUseStyle {
    int value;
    QString text;
};

// The start and end fields after the end field was left.
struct TEndLeft {
    std::optional<TIssueProblem> problem;   // end below start
    QString start;
    QString end;
};

class TFAA1EditRules {
public:
    static constexpr int MaxPrefixLength = qvlimits::MaxBillPrefixLength;
    static constexpr int MaxNumberLength = qvlimits::MaxBillNumberLength;
    // The save question names 1000000 bills; it comes from that count on.
    static constexpr qint64 LargeRangeThreshold = 1000000;
    // The most bills one range may hold; the server refuses more.
    static constexpr qint64 MaxRangeCount = 2147483647;
    static constexpr int MaxZerosPerStep = 9;

    static std::optional<TIssueProblem> Validate(const TIssueInput& input);
    static bool AsksLargeRange(qint64 count) { return count >= LargeRangeThreshold; }
    static QString LargeRangeQuestion();

    // The default apply places of bill kinds 1-5; "00000" for any other kind.
    static QString DefaultApplyPlaces(int kindId);
    // Digits the start field may hold after the prefix.
    static int StartMaxLength(const QString& prefix);
    static bool IsDigitKey(QChar c) { return c >= u'0' && c <= u'9'; }

    // end - start + 1 of the trimmed texts, a text that is not a number read as 0.
    static qint64 Count(const QString& start, const QString& end);
    static TEndLeft LeaveEnd(const QString& start, const QString& end);

    // "个人" always; "共用" only while shared bills are enabled.
    static QList<TUseStyle> UseStyles(bool sharedBillsEnabled);
    static QString TypedPrefix(const QString& text) { return text.toUpper(); }

    // The memo's first three lines after the prefix changed (the count is
    // left out) and after the start or end changed (the count is renewed only
    // while both are filled; the other lines of `memo` stay).
    static QStringList PrefixChangedLines(const QString& prefix, const QString& start, const QString& end);
    static QStringList NumbersChangedLines(const QStringList& memo, const QString& prefix, const QString& start,
                                           const QString& end);

    // Detail lines 1-3 of the memo.
    static QString StartLine(const QString& prefix, const QString& start);
    static QString EndLine(const QString& prefix, const QString& end);
    static QString CountLine(const QString& start, const QString& end);   // count left out while a field is empty
    // Lines of a stored FAA23 text and the lines about numbers already used.
    static QStringList DetailLines(const QString& storedDetail);
    static QStringList UsedNumberLines(const QString& smallest, const QString& largest);

    // Start and end digits of a stored range: FAA10 characters after the prefix.
    static QString StoredDigits(const QString& number, const QString& prefix, int numberLength);

    static TIssueRowFields AppendFields(int receiverId, const QString& receiverText, const QString& prefix,
                                        const QString& start, const QString& end, const QStringList& memoLines);

    static QString NextBatch(qint64 lastBatch) { return QString::number(lastBatch + 1); }
};
