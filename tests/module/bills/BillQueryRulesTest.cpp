/*
 * Checks the pure rules of the bill range query. Defaults builds a one-month state for an
 * employee, and FilterText turns a state into the SQL condition text starting with " and ". Save
 * and Load carry a state as a one-element XML document, and Validate refuses empty dates, naming
 * the field to focus. Now is the fixed clock Load falls back to when the begin cannot be read.
 */
#include "bills/QVFiacct_QueryRules.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

const QDateTime Now(QDate(2026, 12, 13), QTime(10, 15, 30));

TQueryState Defaults()
{
    return TBillQueryRules::Defaults(QDate(2026, 12, 13), 42, QStringLiteral("王芳"));
}

TEST(BillQueryRules, DefaultsGoBackOneMonthForTheCurrentEmployee)
{
    const TQueryState state = Defaults();
    EXPECT_EQ(state.begin.date(), QDate(2026, 11, 13));
    EXPECT_EQ(state.end, QDate(2026, 12, 13));
    EXPECT_EQ(state.receiverText, QStringLiteral("王芳"));
    EXPECT_EQ(state.receiverId, 42);
    // Month arithmetic clamps to the month's end: one month before 2026-03-31 is 2026-02-28.
    EXPECT_EQ(TBillQueryRules::Defaults(QDate(2026, 3, 31), 1, QString()).begin.date(), QDate(2026, 2, 28));
}

TEST(BillQueryRules, FilterIncludesTheWholeEndDayAndTheReceiverOnlyWhenNamed)
{
    TQueryState state = Defaults();
    // The end date is widened to 23:59:59 so records registered at any time on the last day match.
    // The receiver is filtered by its id in BCE01.
    EXPECT_EQ(TBillQueryRules::FilterText(state),
              QStringLiteral(" and FAA12 between '2026-11-13' and '2026-12-13 23:59:59' and BCE01=42"));
    // With no receiver text, the BCE01 clause is left out whatever the id holds.
    state.receiverText.clear();
    EXPECT_EQ(TBillQueryRules::FilterText(state), QStringLiteral(" and FAA12 between '2026-11-13' and '2026-12-13 23:59:59'"));
}

TEST(BillQueryRules, TypedReceiverTextNeverReachesTheFilter)
{
    TQueryState state = Defaults();
    // The typed text only decides whether the clause is added. What is written is the numeric id,
    // here 0.
    state.receiverText = QStringLiteral("x' or 1=1 --");
    state.receiverId = 0;
    EXPECT_EQ(TBillQueryRules::FilterText(state),
              QStringLiteral(" and FAA12 between '2026-11-13' and '2026-12-13 23:59:59' and BCE01=0"));
}

TEST(BillQueryRules, SavedStateRoundTripsThroughItsXml)
{
    TQueryState state = Defaults();
    state.receiverText = QStringLiteral("李强 & \"张\" <三>");
    state.receiverId = 7;
    const QString saved = TBillQueryRules::Save(state);
    // Attributes are XML-escaped (&, ", < and > become entities), and the id is stored as text.
    EXPECT_EQ(saved, QStringLiteral("<Parameters><Item cde_BeginDate=\"2026-11-13\" cde_EndDate=\"2026-12-13\""
                                    " btn_LyPerson=\"李强 &amp; &quot;张&quot; &lt;三&gt;\" EmpId=\"7\"/></Parameters>"));
    // The third argument is the fallback state. An empty one here shows that every field came from
    // the XML.
    const TQueryState loaded = TBillQueryRules::Load(saved, Now, TQueryState{});
    // A date-only begin loads as midnight of that day.
    EXPECT_EQ(loaded.begin, QDateTime(QDate(2026, 11, 13), QTime(0, 0)));
    EXPECT_EQ(loaded.end, QDate(2026, 12, 13));
    EXPECT_EQ(loaded.receiverText, state.receiverText);
    EXPECT_EQ(loaded.receiverId, 7);
}

// One Load input with the state it must produce.
struct LoadCase {
    const char* name;
    QString saved;
    QDateTime begin;
    QDate end;
    QString receiver;
    int receiverId;
};

TEST(BillQueryRules, LoadingTakesWhatItCanRead)
{
    const TQueryState defaults = Defaults();
    // An empty text gives the defaults. A begin that is no date gives Now, while the other fields
    // still load. A begin with a time keeps it, an empty end loads as a null date, and a
    // non-numeric id as 0. Broken XML or a document type declaration gives the defaults as a
    // whole.
    const QList<LoadCase> cases = {
        {"empty: defaults", QString(), defaults.begin, defaults.end, defaults.receiverText, defaults.receiverId},
        {"unreadable begin: now",
         QStringLiteral("<Parameters><Item cde_BeginDate=\"2026-13-45\" cde_EndDate=\"2026-12-01\" btn_LyPerson=\"王芳\" EmpId=\"42\"/></Parameters>"),
         Now, QDate(2026, 12, 1), QStringLiteral("王芳"), 42},
        {"begin with a time, id not a number",
         QStringLiteral("<Parameters><Item cde_BeginDate=\"2026-11-02 08:30:00\" cde_EndDate=\"\" btn_LyPerson=\"\" EmpId=\"x\"/></Parameters>"),
         QDateTime(QDate(2026, 11, 2), QTime(8, 30)), QDate(), QString(), 0},
        {"not XML: defaults", QStringLiteral("<Parameters><Item"), defaults.begin, defaults.end, defaults.receiverText,
         defaults.receiverId},
        {"document type: defaults",
         QStringLiteral("<!DOCTYPE Parameters [<!ENTITY e \"7\">]><Parameters><Item EmpId=\"&e;\"/></Parameters>"),
         defaults.begin, defaults.end, defaults.receiverText, defaults.receiverId},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TQueryState state = TBillQueryRules::Load(c.saved, Now, defaults);
        EXPECT_EQ(state.begin, c.begin);
        EXPECT_EQ(state.end, c.end);
        EXPECT_EQ(state.receiverText, c.receiver);
        EXPECT_EQ(state.receiverId, c.receiverId);
    }
}

TEST(BillQueryRules, EmptyDatesAreRefusedBeginFirst)
{
    TQueryState state = Defaults();
    // Both dates are emptied so the order of the checks shows: begin is reported first, with its
    // field to focus.
    state.begin = {};
    state.end = {};
    std::optional<TQueryProblem> problem = TBillQueryRules::Validate(state);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->focus, TQueryField::BeginDate);
    EXPECT_EQ(problem->message, QStringLiteral("开始时间不能为空！"));

    state.begin = Now;
    problem = TBillQueryRules::Validate(state);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->focus, TQueryField::EndDate);
    EXPECT_EQ(problem->message, QStringLiteral("结束时间不能为空！"));

    // The defaults fill both dates, so they pass.
    EXPECT_FALSE(TBillQueryRules::Validate(Defaults()).has_value());
}

} // namespace
