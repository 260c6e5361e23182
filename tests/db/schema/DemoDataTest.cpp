/*
 * Seeds a migrated database with demo data on every backend and checks what it wrote. The tests
 * cover several things: the same seed gives identical rows; amounts, bill ranges and the bill
 * ledger agree; a demo made during its last day holds no later moment; users verify with the given
 * password and hold their command rights; and seeding refuses a missing password or a database
 * that already has staff. smallDemo builds the options most tests start from, while dump and
 * latestMoment read whole databases back for comparison. The fixture's SetUp migrates the schema
 * before any test seeds, and tests that need a second database open a FreshDatabase on the same
 * backend and migrate it themselves. The last test checks password selection on its own, without a
 * database.
 */
#include "connection/QvBoundQuery.h"
#include "QvDbTestSupport.h"
#include "procedures/QvBillLedger.h"
#include "demo/QvDemoData.h"
#include "schema/QvPasswordHash.h"
#include "schema/QvSchema.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <tuple>

namespace {

// Shared by smallDemo and the login test, so the hashes the seed writes can be verified against
// this same text, and the text with one extra character must fail.
const QString TestPassword = QStringLiteral("demo-test-pass");

// Keeps demos small: six days ending on a fixed date, with the minimum hash cost so hashing every
// user stays cheap. Only the seed varies, defaulting to 7, so two calls with equal seeds ask for
// identical data.
qvdb::DemoOptions smallDemo(quint64 seed = 7)
{
    qvdb::DemoOptions options;
    options.seed = seed;
    options.days = 6;
    options.lastDay = QDate(2026, 3, 10);
    options.password = TestPassword;
    options.passwordCost = qvdb::HashCost::Minimum;
    return options;
}

// Every row of every business table as text, in key order; password salts
// and hashes (random by design) left out.
QStringList dump(qvdb::Connection& db)
{
    // Each table is paired with the ORDER BY text that fixes its row order, so two dumps of equal
    // data compare equal whatever order the rows were stored in. FAF1 and SysUser are not listed
    // here because they are read column by column below.
    const QList<std::pair<const char*, const char*>> tables = {
        {"BCK1", "BCK01"}, {"BCE1", "BCE01"}, {"SysHost", "HostId"}, {"SysCommandRight", "UserID, CommandNo"},
        {"SysActionRight", "UserID, ActionName"}, {"AAK1", "AAK01"}, {"BBP1", "BBP01"}, {"BBS1", "BBS01, BBP01"},
        {"BAX1", "BAX01"}, {"BAQ1", "BAQ01"}, {"VAA1", "VAA01"}, {"PEB1", "PEB01"}, {"FAH1", "FAH01"}, {"FAA1", "FAA01"},
        {"FAB1", "FAB01"}, {"FAC1", "FAC01"}, {"VAK1", "VAK01"}, {"VAJ1", "VAJ01"}, {"VBL1", "VBL01"}, {"FAD1", "FAD01"},
        {"FAK1", "FAK01"}, {"VDF1", "VDF01"}, {"VCI1", "VCI01"}, {"VCK1", "VCK01"}, {"FAE1", "FAE01"}};
    QStringList rows;
    for (const auto& [table, key] : tables) {
        // The key text is pasted into ORDER BY as written, so a composite key such as "UserID,
        // CommandNo" sorts by both columns.
        QSqlQuery query = qvdb::runBound(db, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(QLatin1String(table), QLatin1String(key)), {});
        while (query.next()) {
            QStringList values;
            // Every column is read by position as text and joined by '|' after the table name; for
            // example, a BCK1 row (1, 'x') becomes "BCK1:1|x".
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
            rows << QLatin1String(table) + u':' + values.join(u'|');
        }
    }
    // Written-off and recovered runs without the moment they were recorded.
    QSqlQuery runs = qvdb::runBound(db, QStringLiteral("SELECT FAA01, FAF02, FAF03, FAF04, FAF07, BCE03 FROM FAF1 ORDER BY FAF01"), {});
    while (runs.next())
        rows << QStringLiteral("FAF1:%1|%2|%3|%4|%5|%6").arg(runs.value(0).toString(), runs.value(1).toString(), runs.value(2).toString(),
                                                            runs.value(3).toString(), runs.value(4).toString(), runs.value(5).toString());
    QSqlQuery users = qvdb::runBound(db, QStringLiteral("SELECT UserCode, UserName, BCE01, PwdIterations FROM SysUser ORDER BY UserID"), {});
    while (users.next())
        rows << QStringLiteral("SysUser:%1|%2|%3|%4").arg(users.value(0).toString(), users.value(1).toString(),
                                                         users.value(2).toString(), users.value(3).toString());
    return rows;
}

// The latest date-time held in any column of any table.
QDateTime latestMoment(qvdb::Connection& db)
{
    // Matches text date-times with a space or 'T' between date and time and an optional fraction.
    // It is anchored at both ends, so longer text that merely contains a date is ignored.
    static const QRegularExpression moment(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d)[ T](\\d\\d:\\d\\d:\\d\\d)(?:\\.(\\d+))?$"));
    QDateTime latest;
    for (const QString& table : db.database().tables()) {
        QSqlQuery rows = qvdb::runBound(db, QStringLiteral("SELECT * FROM %1").arg(table), {});
        while (rows.next())
            for (int i = 0; i < rows.record().count(); ++i) {
                const QVariant value = rows.value(i);
                // Native date-time values are taken as they are; a value of any other type leaves
                // at invalid unless the text check below matches.
                QDateTime at = value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
                const QRegularExpressionMatch text = value.typeId() == QMetaType::QString ? moment.match(value.toString())
                                                                                         : QRegularExpressionMatch();
                // The fraction is padded or cut to three digits to give milliseconds: ".5" becomes
                // 500, ".123456" becomes 123, and no fraction pads "" to "000", which is 0.
                if (text.hasMatch())  // any fraction of a second, none included
                    at = QDateTime::fromString(text.captured(1) + u' ' + text.captured(2), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                             .addMSecs(text.captured(3).leftJustified(3, u'0').left(3).toInt());
                // Keeps the maximum over every table, row and column; a database with no date-time
                // anywhere yields an invalid QDateTime.
                if (at.isValid() && (!latest.isValid() || at > latest))
                    latest = at;
            }
    }
    return latest;
}

// Each test runs once per backend. SetUp migrates only when the backend isn't skipped, so every
// test starts from a migrated database that nothing has seeded yet.
class DemoDataTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        qvdb::Schema::migrate(db());
    }

    // Reads the first value the query returns as an int, for the COUNT(*) checks; values bind to
    // the ? placeholders in order.
    int count(const QString& sql, const QVariantList& values = {}) { return scalar(sql, values).toInt(); }
};

// Uses three databases: the fixture's and two fresh ones on the same backend. Each fresh one is
// migrated here because SetUp migrates only the fixture's database.
TEST_P(DemoDataTest, SameSeedGivesTheSameRowsAndAnotherSeedOthers)
{
    qvdb::DemoData::seed(db(), smallDemo(7));

    qvdbtest::FreshDatabase second(backend());
    auto other = qvdb::Connection::open(second.url());
    qvdb::Schema::migrate(*other);
    qvdb::DemoData::seed(*other, smallDemo(7));
    // The whole-database dumps must match row for row, so what the seed writes may depend on the
    // options alone.
    EXPECT_EQ(dump(db()), dump(*other));

    qvdbtest::FreshDatabase third(backend());
    auto different = qvdb::Connection::open(third.url());
    qvdb::Schema::migrate(*different);
    qvdb::DemoData::seed(*different, smallDemo(8));
    // Seed 8 must change at least one dumped row.
    EXPECT_NE(dump(db()), dump(*different));
}

TEST_P(DemoDataTest, AmountsAddUpAndBillNumbersAreConsistent)
{
    // The summary counts what the seed wrote. These lower bounds only ask that each kind of
    // activity appears, with more than 50 settlements over the six days.
    const qvdb::DemoSummary summary = qvdb::DemoData::seed(db(), smallDemo());
    EXPECT_GT(summary.settlements, 50);
    EXPECT_GT(summary.prepayments, 0);
    EXPECT_GT(summary.remittances, 0);
    EXPECT_GT(summary.receivables, 0);
    EXPECT_GT(summary.collections, 0);

    // Each settlement equals its payment lines and its income details.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VAK1 k WHERE k.VAK04 <> (SELECT SUM(l.VBL13) FROM VBL1 l WHERE l.VAK01 = k.VAK01)")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VAK1 k WHERE k.VAK04 <> (SELECT SUM(d.VAJ13) FROM VAJ1 d WHERE d.VAK01 = k.VAK01)")), 0);
    // A remittance takes in exactly its lines; the last day stays unremitted.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAD1 f WHERE f.FAD08 <> COALESCE((SELECT SUM(l.VBL13) FROM VBL1 l WHERE l.VBL17 = f.FAD01), 0)")), 0);
    // Lines with no remittance number, whether NULL or 0, must remain; these are the unremitted
    // last day.
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM V_VBL_FUll WHERE VBL17 IS NULL OR VBL17 = 0")), 0);
    // Receivables: paid so far is what the collections put on them.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VDF1 v WHERE v.VDF05 <> COALESCE((SELECT SUM(c.VCK05) FROM VCK1 c WHERE c.VDF01 = v.VDF01), 0)")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VCI1 i WHERE i.VCI05 <> (SELECT SUM(c.VCK05) FROM VCK1 c WHERE c.VCI01 = i.VCI01)")), 0);
    // What a collection settled is what it put on the lines (no demo overpayment),
    // and some collections are audited while others wait for the batch audit.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VCK1 WHERE VCK06 <> VCK05")), 0);
    // At least one collection is audited and has its auditor set, and the next check needs at
    // least one still unaudited.
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM VCI1 WHERE VCI08 = 1 AND BCE03B IS NOT NULL")), 0);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM VCI1 WHERE VCI08 = 0")), 0);
    // No receivable may have more paid than its amount.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VDF1 WHERE VDF05 > VDF04")), 0);
    // Ranges of one kind never overlap, and each one's remaining quantity is
    // its size less the numbers consumed, written off and taken back; the
    // bill ledger balances.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAA1 a JOIN FAA1 b ON a.AAK01 = b.AAK01 AND a.FAA05 = b.FAA05"
                                   " AND a.FAA01 < b.FAA01 AND a.FAA08 <= b.FAA09 AND b.FAA08 <= a.FAA09")), 0);
    // For example, a range 1 to 100 with three uses of reason 1, 4 or 6 and five numbers written
    // off must show 100 - 3 - 5 = 92 remaining. Uses with reason 2, 3 or 5 don't reduce it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAA1 a WHERE a.FAA17 <> a.FAA09 - a.FAA08 + 1"
                                   " - (SELECT COUNT(*) FROM FAB1 u WHERE u.FAA01 = a.FAA01 AND u.FAB04 IN (1, 4, 6))"
                                   " - COALESCE((SELECT SUM(f.FAF07) FROM FAF1 f WHERE f.FAA01 = a.FAA01), 0)")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT AAK01) FROM FAF1 WHERE FAF02 = 1")), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT AAK01) FROM FAF1 WHERE FAF02 = 2")), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAH1 WHERE FAH14 = FAH12")), 5);
    const qvdb::LedgerReport ledger = qvdb::checkBillLedger(db());
    // On failure, the report's lines are printed so the entries that don't balance can be seen.
    EXPECT_TRUE(ledger.balanced()) << ledger.lines().join(u'\n').toStdString();
    // Every recorded use must lie between its range's first and last number, compared as text.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAB1 u JOIN FAA1 a ON a.FAA01 = u.FAA01 WHERE u.FAB03 < a.FAA06 OR u.FAB03 > a.FAA07")), 0);
    // Every print, reprint, reissue (with the number it took back), return and invoice.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAB1")), summary.settlements + summary.prepayments + summary.reprints
                                                                      + 2 * summary.reissues + summary.returns + summary.invoices);
    EXPECT_GT(summary.invoices, 0);
    // Each bill kind printed has uses of every reason, on the last day too.
    for (int kind = 1; kind <= 4; ++kind)
        for (int reason = 1; reason <= 5; ++reason) {
            // Each kind 1 to 4 must have uses of every reason 1 to 5; the failure message names
            // the pair.
            EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM FAB1 WHERE AAK01 = ? AND FAB04 = ?"), {kind, reason}), 0)
                << kind << ' ' << reason;
            // Binds midnight of the last day, so each pair also needs a use stamped on that day.
            EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM FAB1 WHERE AAK01 = ? AND FAB04 = ? AND FAB08 >= ?"),
                            {kind, reason, QDateTime(QDate(2026, 3, 10), QTime(0, 0))}),
                      0)
                << kind << ' ' << reason << " on the last day";
        }
    // An invoice's fee items add up to its amount.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FAC1 c WHERE c.FAC11 > 0 AND c.FAC07 <> (SELECT SUM(e.FAE04) FROM FAE1 e"
                                   " WHERE e.FAC01 = c.FAC01)")),
              0);
}

// Made on its last day before the day's work is over, the demo holds nothing
// later than the moment it is made: the rest of the day is drawn into the
// last hour, in the same order, with the same rows as a demo made after it.
TEST_P(DemoDataTest, MadeDuringItsLastDayItHoldsNothingLaterThanItsMoment)
{
    // A last day far ahead, so rows stamped by the real clock are earlier too.
    const QDate lastDay(2099, 3, 10);
    // Builds the same small demo and changes only the last day and the moment of making, so the
    // runs differ in now alone.
    const auto made = [&](qvdb::Connection& connection, const QDateTime& now) {
        qvdb::DemoOptions options = smallDemo();
        options.lastDay = lastDay;
        options.now = now;
        return qvdb::DemoData::seed(connection, options);
    };
    // Payment-line ids ordered by VBL18, with ties broken by id. Comparing these lists checks that
    // squeezing the day into its last hour keeps the same order.
    const auto takingsInOrder = [](qvdb::Connection& connection) {
        QSqlQuery rows = qvdb::runBound(connection, QStringLiteral("SELECT VBL01 FROM VBL1 ORDER BY VBL18, VBL01"), {});
        QList<int> ids;
        while (rows.next())
            ids << rows.value(0).toInt();
        return ids;
    };
    // Made the morning after the last day, the whole day is laid out as planned; this run is the
    // reference the loop compares against.
    const qvdb::DemoSummary afterTheDay = made(db(), QDateTime(lastDay.addDays(1), QTime(8, 0)));
    EXPECT_EQ(latestMoment(db()).time(), QTime(17, 30));  // the day's last write-off, as planned
    const QList<int> planned = takingsInOrder(db());

    // Three moments: seconds after midnight, early morning and mid-morning. Each gets a fresh
    // database so no run sees another's rows.
    for (const QTime at : {QTime(0, 0, 20), QTime(7, 0), QTime(10, 15)}) {
        SCOPED_TRACE(at.toString().toStdString());
        qvdbtest::FreshDatabase fresh(backend());
        auto other = qvdb::Connection::open(fresh.url());
        qvdb::Schema::migrate(*other);
        const QDateTime now(lastDay, at);
        const qvdb::DemoSummary summary = made(*other, now);
        const QDateTime latest = latestMoment(*other);
        EXPECT_LE(latest, now) << latest.toString(Qt::ISODateWithMs).toStdString();
        // Everything must fall within the hour before now; at 10:15, for example, the latest row
        // must lie after 09:15 and no later than 10:15.
        EXPECT_GT(latest, now.addSecs(-3600)) << latest.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(takingsInOrder(*other), planned);
        // std::tie compares all eight counts at once, so a squeezed day may neither add nor drop
        // any activity.
        EXPECT_EQ(std::tie(summary.settlements, summary.prepayments, summary.remittances, summary.collections, summary.reprints,
                           summary.reissues, summary.returns, summary.invoices),
                  std::tie(afterTheDay.settlements, afterTheDay.prepayments, afterTheDay.remittances, afterTheDay.collections,
                           afterTheDay.reprints, afterTheDay.reissues, afterTheDay.returns, afterTheDay.invoices));
    }
}

TEST_P(DemoDataTest, UsersLogInWithTheGivenPasswordAndHoldTheirRights)
{
    qvdb::DemoData::seed(db(), smallDemo());
    // Reads every user's stored hash parts so each can be checked against the shared password.
    QSqlQuery users = qvdb::runBound(db(), QStringLiteral("SELECT PwdSalt, PwdHash, PwdIterations FROM SysUser"), {});
    QSet<QString> salts;
    int checked = 0;
    while (users.next()) {
        const qvdb::PasswordHash hash{users.value(0).toByteArray(), users.value(1).toByteArray(), users.value(2).toInt()};
        EXPECT_TRUE(hash.verify(TestPassword));
        EXPECT_FALSE(hash.verify(TestPassword + u'x'));
        EXPECT_TRUE(hash.isArgon2id());
        salts.insert(users.value(1).toString());  // the salt is part of the hash text
        ++checked;
    }
    // Requires at least eight users, and as many distinct hash texts as users; since the salt is
    // inside the hash text, two equal texts would mean a reused salt.
    EXPECT_GE(checked, 8);
    EXPECT_EQ(salts.size(), checked);

    // True only when exactly one right row links that user code to that command number.
    const auto mayOpen = [&](const QString& user, int command) {
        return count(QStringLiteral("SELECT COUNT(*) FROM SysCommandRight r JOIN SysUser u ON u.UserID = r.UserID"
                                    " WHERE u.UserCode = '%1' AND r.CommandNo = %2").arg(user).arg(command)) == 1;
    };
    for (int command : {4, 21, 23, 33, 36, 37})
        EXPECT_TRUE(mayOpen(QStringLiteral("admin"), command)) << command;
    EXPECT_TRUE(mayOpen(QStringLiteral("pjgl"), 4));
    EXPECT_FALSE(mayOpen(QStringLiteral("pjgl"), 21));
    // Takes the employee with the lowest id whose BCE05 is '04' as the cashier. Its BCE02 must
    // match a SysUser code for the checks below to find rights.
    const QString cashier = scalar(QStringLiteral("SELECT BCE02 FROM BCE1 WHERE BCE05 = '04' ORDER BY BCE01")).toString();
    EXPECT_TRUE(mayOpen(cashier, 33));
    EXPECT_FALSE(mayOpen(cashier, 4));
}

// The empty-password seed must throw without leaving staff behind, since the seed right after it
// succeeds. A second seed over existing staff must throw and leave the employee count unchanged.
TEST_P(DemoDataTest, RefusesAMissingPasswordAndADatabaseWithStaff)
{
    qvdb::DemoOptions noPassword = smallDemo();
    noPassword.password.clear();
    EXPECT_THROW(qvdb::DemoData::seed(db(), noPassword), qvdb::DbError);

    qvdb::DemoData::seed(db(), smallDemo());
    const int employees = count(QStringLiteral("SELECT COUNT(*) FROM BCE1"));
    EXPECT_THROW(qvdb::DemoData::seed(db(), smallDemo()), qvdb::DbError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BCE1")), employees);
}

// Checks the order of preference: an explicit setting wins even with the environment set. With an
// empty setting the environment value is used and not marked generated. Once the variable is
// removed, each call makes a new password of at least 12 characters, so two calls differ.
TEST(DemoPassword, SettingWinsThenTheEnvironmentThenANewOne)
{
    qputenv("QUORVIA_DEMO_PASSWORD", "from-environment");
    EXPECT_EQ(qvdb::demoPassword(QStringLiteral("from-setting")).text, QStringLiteral("from-setting"));
    const qvdb::DemoPassword environment = qvdb::demoPassword(QString());
    EXPECT_EQ(environment.text, QStringLiteral("from-environment"));
    EXPECT_FALSE(environment.generated);
    // Removed so the calls below fall through to generation, and so the variable does not carry
    // into later tests.
    qunsetenv("QUORVIA_DEMO_PASSWORD");
    const qvdb::DemoPassword first = qvdb::demoPassword(QString());
    const qvdb::DemoPassword second = qvdb::demoPassword(QString());
    EXPECT_TRUE(first.generated);
    EXPECT_GE(first.text.size(), 12);
    EXPECT_NE(first.text, second.text);
}

// Registers the fixture's tests once for each backend the test support provides.
QVDB_INSTANTIATE_BACKENDS(DemoDataTest);

} // namespace
