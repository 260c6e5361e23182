// What the remittance editor computes and checks, without widgets: the
// sums of the lines it lists, the order of its save checks, the default
// remittance moment and the texts of its time rows.
#pragma once

#include <QvCurrency.h>

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// One settlement or prepayment line as the editor lists it.
struct TRemitLine {
    QString KindName;  // VBL14
    Currency Amount;   // EndMoney / FirstMoney
    QString KindCode;  // VBL15
};

struct TRemittanceSums {
    Currency Prepayments;  // prepayment lines, plus settlement lines of class "99"
    Currency Settled;      // settlement lines but "[冲预交款]" and class "99"
    Currency Cash;         // every line of kind "01", prepayment offsets included
    Currency Total;        // Settled + Prepayments
};

struct TRemitProblem {
    QString Message;
    bool FocusBalance = false;  // the 本期余额 row takes the focus
};

class TAllCaptureRules {
public:
    static inline const QString PrepaymentOffset = QStringLiteral("[冲预交款]");

    static TRemittanceSums Sums(const std::vector<TRemitLine>& Settlements, const std::vector<TRemitLine>& Prepayments);
    // Red in the lists: the prepayment offsets.
    static bool IsOffset(const QString& KindName) { return KindName == PrepaymentOffset; }

    // The checks before anything is written, in their order.  BalanceText is
    // the 本期余额 row ("0" when empty).
    static std::optional<TRemitProblem> Validate(Currency Total, bool NoSettlements, bool NoPrepayments,
                                                 const QString& BalanceText);

    // Today's cut-off once it has passed, the server time before it; without
    // a valid cut-off time, the server time.
    static QDateTime DefaultMoment(const QDate& Today, const QString& CutOff, const QDateTime& ServerNow);
    // The 截止时间 row and the end bound of the scripts.
    static QString EndText(const QDateTime& End) { return End.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(".999"); }
    static QString StartText(const QDateTime& Start) { return Start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(".001"); }
    // The start sent with a save: after a print, the end of the cashier's
    // latest remittance; otherwise the beginning of time.
    static QString PacketStart(const QDateTime& Start) { return StartText(Start) + QStringLiteral(" "); }
    static QDateTime BeginningOfTime() { return QDateTime(QDate(1900, 1, 1), QTime(0, 0)); }
    // The latest remittance's end read back for printing, or its fallback.
    static QDateTime PrintStart(const QVariant& LatestEnd);

    // 借款金额 after leaving 借款上缴: the loan when ticked (1), else 0.
    static Currency LoanHandIn(const QVariant& Ticked, Currency Loan);
};
