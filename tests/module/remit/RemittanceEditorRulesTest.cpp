// What the remittance editor computes and checks: which lines add to the
// settled amount, the prepayments and the cash, the order of its save
// checks, the default remittance moment and the loan hand-in.
#include "remit/uQVRate_Employee_AllCaptureEditRules.h"

#include <gtest/gtest.h>

namespace {

Currency yuan(const char* text)
{
    return *Currency::parse(text);
}

TRemitLine line(const char* kind, const char* amount, const char* code)
{
    return {QString::fromUtf8(kind), yuan(amount), QString::fromLatin1(code)};
}

// Settled adds only the 01 and 03 lines that are not offsets: 10.0001 + 20.3333 = 30.3334.
// Prepayments take every 99 line plus the whole prepayment list: 7.1234 + 3 + 100.0002 + 50 =
// 160.1236. Cash adds every 01 line from both lists, the offset included: 10.0001 − 5 + 100.0002 =
// 105.0003. Total is Settled plus Prepayments, 190.4570, so the −5 line affects cash only. All
// four sums are exact to four decimals.
TEST(RemittanceEditorRules, SumsCountEachLineWhereItBelongsToTheTenThousandth)
{
    const std::vector<TRemitLine> settlements = {
        line("现金", "10.0001", "01"),
        line("银联卡", "20.3333", "03"),
        line("[冲预交款]", "-5.0000", "01"),   // listed, not settled, but cash
        line("预交款", "7.1234", "99"),         // counts as prepayment
        line("[冲预交款]", "3.0000", "99"),     // a "99" offset is a prepayment too
    };
    const std::vector<TRemitLine> prepayments = {line("现金", "100.0002", "01"), line("银联卡", "50", "03")};
    const TRemittanceSums sums = TAllCaptureRules::Sums(settlements, prepayments);
    EXPECT_EQ(sums.Settled, yuan("30.3334"));
    EXPECT_EQ(sums.Prepayments, yuan("160.1236"));
    EXPECT_EQ(sums.Cash, yuan("105.0003"));
    EXPECT_EQ(sums.Total, yuan("190.4570"));

    // Two empty lists give zero sums rather than failing.
    const TRemittanceSums none = TAllCaptureRules::Sums({}, {});
    EXPECT_EQ(none.Total, Currency());
    EXPECT_EQ(none.Cash, Currency());
}

// Each case fixes which check fires first: the empty-remittance message precedes any balance
// comparison, even when the balance is 5.
TEST(RemittanceEditorRules, SaveChecksInOrder)
{
    struct Case {
        const char* total;
        bool noSettlements;
        bool noPrepayments;
        const char* balance;
        const char* message;  // nullptr: accepted
        bool focusBalance;
    } cases[] = {
        {"0", true, true, "5", "没有要缴款的金额.", false},   // nothing to remit comes first
        {"0", false, true, "0", nullptr, false},              // lines that cancel out may be remitted
        {"100", false, false, "100", nullptr, false},         // the balance may equal the total
        {"100", false, false, "100.0001", "本期余额不能大于本次缴款合计", true},
        {"100", false, false, "", nullptr, false},            // empty counts "0"
        {"100", false, false, "0", nullptr, false},
        {"-3", false, false, "0", nullptr, false},            // exactly "0" skips the comparison
        {"-3", false, false, "0.00", "本期余额不能大于本次缴款合计", true},
    };
    // Cases without a message must produce no problem; the others must match both the text and the
    // focus flag.
    for (const Case& c : cases) {
        const auto problem = TAllCaptureRules::Validate(yuan(c.total), c.noSettlements, c.noPrepayments,
                                                        QString::fromLatin1(c.balance));
        if (!c.message) {
            EXPECT_FALSE(problem.has_value()) << c.total << " / " << c.balance;
            continue;
        }
        ASSERT_TRUE(problem.has_value()) << c.total << " / " << c.balance;
        EXPECT_EQ(problem->Message, QString::fromUtf8(c.message));
        EXPECT_EQ(problem->FocusBalance, c.focusBalance);
    }
}

// Before the cut-off the current moment is returned unchanged. At or after the cut-off, today's
// cut-off time is returned, whether it is written with or without seconds.
TEST(RemittanceEditorRules, DefaultMomentIsTodaysCutOffOnceItHasPassed)
{
    const QDate today(2026, 3, 10);
    const QDateTime morning(today, QTime(9, 30, 12));
    const QDateTime evening(today, QTime(18, 0, 0));
    EXPECT_EQ(TAllCaptureRules::DefaultMoment(today, QStringLiteral("17:00:00"), morning), morning);
    EXPECT_EQ(TAllCaptureRules::DefaultMoment(today, QStringLiteral("17:00:00"), evening), QDateTime(today, QTime(17, 0)));
    EXPECT_EQ(TAllCaptureRules::DefaultMoment(today, QStringLiteral("17:00"), evening), QDateTime(today, QTime(17, 0)));
    EXPECT_EQ(TAllCaptureRules::DefaultMoment(today, QStringLiteral("17:00:00"), QDateTime(today, QTime(17, 0))),
              QDateTime(today, QTime(17, 0)));
    // An empty or unparsable cut-off falls back to the current moment.
    EXPECT_EQ(TAllCaptureRules::DefaultMoment(today, QString(), evening), evening);       // no cut-off: now
    EXPECT_EQ(TAllCaptureRules::DefaultMoment(today, QStringLiteral("x"), evening), evening);
}

TEST(RemittanceEditorRules, TimeTextsAndTheStartsOfASave)
{
    const QDateTime at(QDate(2026, 3, 10), QTime(17, 0, 0));
    // An end text carries .999 milliseconds so the whole final second is included. The packet
    // start text keeps a trailing space, and a null print start becomes a fixed early moment one
    // second past midnight.
    EXPECT_EQ(TAllCaptureRules::EndText(at), QStringLiteral("2026-03-10 17:00:00.999"));
    EXPECT_EQ(TAllCaptureRules::PacketStart(TAllCaptureRules::BeginningOfTime()), QStringLiteral("1900-01-01 00:00:00.001 "));
    EXPECT_EQ(TAllCaptureRules::PrintStart(QVariant()), QDateTime(QDate(1990, 1, 1), QTime(0, 0, 1)));
    EXPECT_EQ(TAllCaptureRules::PrintStart(QVariant(at)), at);
}

// Only a ticked value of 1 hands the loan in; 0 and a null variant both give zero.
TEST(RemittanceEditorRules, TheLoanIsHandedInOnlyWhenTicked)
{
    EXPECT_EQ(TAllCaptureRules::LoanHandIn(1, yuan("500")), yuan("500"));
    EXPECT_EQ(TAllCaptureRules::LoanHandIn(0, yuan("500")), Currency());
    EXPECT_EQ(TAllCaptureRules::LoanHandIn(QVariant(), yuan("500")), Currency());
}

} // namespace

#include "remit/uQVRate_Employee_CaptureRules.h"

namespace {

// Narrowing to a taking stamped exactly on a second puts the start bound within the second before
// it, so a text comparison still includes that taking. A stamp with .123 milliseconds gives a
// bound ending in .001, and a null or empty stamp leaves that side of the span unchanged.
TEST(CaptureRules, TheNarrowedSpanKeepsATakingStampedOnTheFullSecond)
{
    const TCaptureSpan span{QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QDateTime(QDate(2026, 3, 10), QTime(17, 0))};
    const TCaptureSpan narrowed = TCaptureRules::Narrowed(span, QStringLiteral("2026-03-10 09:00:00.000"),
                                                          QStringLiteral("2026-03-10 10:30:00.000"));
    // The scripts compare the stamps with these bounds as text.
    EXPECT_LE(TCaptureRules::StartBound(narrowed.Start), QStringLiteral("2026-03-10 09:00:00.000"));
    EXPECT_GT(TCaptureRules::StartBound(narrowed.Start), QStringLiteral("2026-03-10 08:59:59.000"));
    EXPECT_EQ(TCaptureRules::EndBound(narrowed.End), QStringLiteral("2026-03-10 10:30:00.999"));
    const TCaptureSpan withMillis = TCaptureRules::Narrowed(span, QStringLiteral("2026-03-10 09:00:00.123"), QVariant());
    EXPECT_EQ(TCaptureRules::StartBound(withMillis.Start), QStringLiteral("2026-03-10 09:00:00.001"));
    EXPECT_EQ(withMillis.End, span.End);
    const TCaptureSpan none = TCaptureRules::Narrowed(span, QVariant(), QString());
    EXPECT_EQ(none.Start, span.Start);
    EXPECT_EQ(none.End, span.End);
}

TEST(CaptureRules, RangesScriptsAndTexts)
{
    // Two-character choices map "10" to 1, "01" to 2 and "11" to 3; "00" returns the second
    // argument.
    EXPECT_EQ(TCaptureRules::RangeOfChoice(QStringLiteral("10"), 3), 1);
    EXPECT_EQ(TCaptureRules::RangeOfChoice(QStringLiteral("01"), 3), 2);
    EXPECT_EQ(TCaptureRules::RangeOfChoice(QStringLiteral("11"), 1), 3);
    EXPECT_EQ(TCaptureRules::RangeOfChoice(QStringLiteral("00"), 2), 2);
    EXPECT_EQ(TCaptureRules::TakingsScript(1), 17927);
    EXPECT_EQ(TCaptureRules::TakingsScript(2), 17928);
    EXPECT_EQ(TCaptureRules::TakingsScript(3), 1725);
    const QDateTime start(QDate(2026, 3, 10), QTime(0, 0));
    const QDateTime end(QDate(2026, 3, 10), QTime(17, 0));
    // The monitor text starts at .001 milliseconds, while the cashier text starts on the whole
    // second and puts spaces around the tilde.
    EXPECT_EQ(TCaptureRules::MonitorSpanText(start, end),
              QStringLiteral("病人缴款日期范围:2026-03-10 00:00:00.001~2026-03-10 17:00:00.999(已缴合计、应缴金额以当前时间点是否缴款统计)"));
    EXPECT_EQ(TCaptureRules::CashierSpanText(start, end),
              QStringLiteral("病人缴款日期范围:2026-03-10 00:00:00 ~2026-03-10 17:00:00.999 (已缴合计、应缴金额以当前时间点是否缴款统计)"));
    EXPECT_EQ(TCaptureRules::CutOffEnd(QDate(2026, 3, 10), QStringLiteral("18:30:00")), QDateTime(QDate(2026, 3, 10), QTime(18, 30)));
    // An unparsable cut-off falls back to 17:00 on the given date.
    EXPECT_EQ(TCaptureRules::CutOffEnd(QDate(2026, 3, 10), QStringLiteral("late")), end);
    EXPECT_EQ(TCaptureRules::DateTimeOrZero(QVariant()), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // Loan kind 1 depends on the flag, while kind 2 gives its own text regardless of the flag.
    EXPECT_EQ(TCaptureRules::LoanNature(1, false), QStringLiteral("借款"));
    EXPECT_EQ(TCaptureRules::LoanNature(1, true), QStringLiteral("备用金"));
    EXPECT_EQ(TCaptureRules::LoanNature(2, false), QStringLiteral("上期余额"));
}

} // namespace
