// What the charge finance monitor and the cashier remittance window decide
// without widgets: the span they show and its label, the span narrowed to
// the cashier's first and last open takings, the takings script of a
// remittance range, the range chosen in the outpatient/inpatient boxes and
// the texts of the loans grid.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

struct TCaptureSpan {
    QDateTime Start;
    QDateTime End;
};

class TCaptureRules {
public:
    // The boxes "门诊" and "住院" as a states text: "10" 1, "01" 2, "11" 3;
    // "00" (or anything else) keeps the range in force.
    static int RangeOfChoice(const QString& States, int Current);
    // The takings per payment kind: outpatient 17927, inpatient 17928,
    // both 1725.
    static int TakingsScript(int Range);

    // Script bounds: the start from its first millisecond, the end to its
    // last, so that an instant falls into one span only.
    static QString StartBound(const QDateTime& Start);
    static QString EndBound(const QDateTime& End);
    static QString MonitorSpanText(const QDateTime& Start, const QDateTime& End);
    static QString CashierSpanText(const QDateTime& Start, const QDateTime& End);

    // The span narrowed to the first and last open takings the narrowing
    // script found (null or empty values leave that end as it was); the
    // first taking stays inside the span's start bound.
    static TCaptureSpan Narrowed(const TCaptureSpan& Span, const QVariant& First, const QVariant& Last);
    // The end of the monitor's default span: today at the cut-off time,
    // "17:00:00" when the parameter holds no valid time.
    static QDateTime CutOffEnd(const QDate& Today, const QString& CutOff);
    // A date-time read from a script: null or empty is the zero date-time
    // (1899-12-30 00:00:00), from which all open takings are shown.
    static QDateTime DateTimeOrZero(const QVariant& Value);

    // The loans grid's nature: the monitor says 借款/上期余额/收款, the
    // cashier's window 备用金/余额/收款.
    static QString LoanNature(int Nature, bool CashierWindow);
};
