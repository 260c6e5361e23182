/*
 * Computes the remittance editor's sums and save checks, and the default and fallback moments it
 * shows. Sums reads prepayment lines and then settlement lines into one TRemittanceSums. Validate
 * stops at the first problem it finds, and only a bad balance asks for the 本期余额 row to take focus.
 * The moment helpers fall back to fixed times whenever their input does not parse.
 */
#include "remit/uQVRate_Employee_AllCaptureEditRules.h"

namespace {

// A settlement line of this class is added to Prepayments rather than Settled, so it is not
// counted twice in Total.
const QString PrepaymentClass = QStringLiteral("99");
const QString CashCode = QStringLiteral("01");

} // namespace

TRemittanceSums TAllCaptureRules::Sums(const std::vector<TRemitLine>& Settlements, const std::vector<TRemitLine>& Prepayments)
{
    TRemittanceSums sums;
    for (const TRemitLine& line : Prepayments) {
        sums.Prepayments += line.Amount;
        if (line.KindCode == CashCode)
            sums.Cash += line.Amount;
    }
    // Example: settlements are a "[冲预交款]" line of kind "01" for -50 and a "02" line for 200, and
    // one prepayment of kind "01" is 100. This gives Prepayments 100, Settled 200, Cash 100 +
    // (-50) = 50 and Total 300. The offset still counts toward Cash.
    for (const TRemitLine& line : Settlements) {
        if (line.KindCode == PrepaymentClass)
            sums.Prepayments += line.Amount;
        else if (!IsOffset(line.KindName))
            sums.Settled += line.Amount;
        if (line.KindCode == CashCode)
            sums.Cash += line.Amount;
    }
    sums.Total = sums.Settled + sums.Prepayments;
    return sums;
}

std::optional<TRemitProblem> TAllCaptureRules::Validate(Currency Total, bool NoSettlements, bool NoPrepayments,
                                                         const QString& BalanceText)
{
    if (Total == Currency() && NoSettlements && NoPrepayments)
        return TRemitProblem{QStringLiteral("没有要缴款的金额."), false};
    // A blank balance skips parsing entirely. Text that does not parse is reported with the same
    // message as a balance larger than Total.
    const QString balance = BalanceText.trimmed().isEmpty() ? QStringLiteral("0") : BalanceText.trimmed();
    if (balance != QStringLiteral("0")) {
        const std::optional<Currency> kept = Currency::parse(balance.toStdString());
        if (!kept || *kept > Total)
            return TRemitProblem{QStringLiteral("本期余额不能大于本次缴款合计"), true};
    }
    return std::nullopt;
}

QDateTime TAllCaptureRules::DefaultMoment(const QDate& Today, const QString& CutOff, const QDateTime& ServerNow)
{
    // Tries the seconds format first. "17:30" only matches the second format.
    QTime time = QTime::fromString(CutOff.trimmed(), QStringLiteral("hh:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(CutOff.trimmed(), QStringLiteral("hh:mm"));
    if (!time.isValid())
        return ServerNow;
    const QDateTime moment(Today, time);
    // Example with cut-off "17:30": at 18:00 on the server this returns today 17:30, and at 16:00
    // it returns 16:00.
    return ServerNow >= moment ? moment : ServerNow;
}

QDateTime TAllCaptureRules::PrintStart(const QVariant& LatestEnd)
{
    const QDateTime end = LatestEnd.toDateTime();
    // A missing, null or unconvertible end falls back to 1990-01-01 00:00:01.
    if (!LatestEnd.isValid() || LatestEnd.isNull() || !end.isValid())
        return QDateTime(QDate(1990, 1, 1), QTime(0, 0, 1));
    return end;
}

Currency TAllCaptureRules::LoanHandIn(const QVariant& Ticked, Currency Loan)
{
    // Any value other than 1, and an invalid variant, gives a zero hand-in.
    return Ticked.isValid() && Ticked.toInt() == 1 ? Loan : Currency();
}
