/*
 * Checks that numbered SQL scripts and database functions return the rows their callers expect,
 * and that password hashes verify and report when they need an upgrade. Each parameterized test
 * starts from a migrated schema and inserts the few rows it needs, either directly or through the
 * SavedOneUserParameters procedure. It then runs a script whose backend-specific text has its
 * positional arguments filled in and its named parameters bound. Several cases pass a quoted value
 * to show that a bound parameter matches literally. The PasswordHash tests need no database and
 * run once.
 */
#include "FinanceFixture.h"
#include "calllayer/QvCallLayer.h"
#include "QvDbTestSupport.h"
#include "schema/QvPasswordHash.h"
#include "schema/QvSchema.h"
#include "schema/QvScripts.h"

#include "ScriptText.h"

namespace {

using qvdb::ParamDirection;

// Fixture for the parameterized script tests; SetUp leaves the schema migrated, so each test can
// insert rows into its tables directly.
class ScriptsTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // Once the base setup has skipped the test, nothing more is prepared and the test body
        // does not run.
        if (IsSkipped())
            return;
        qvdb::Schema::migrate(db());
    }

    // Runs a numbered script in the text the current backend uses. Positional args are substituted
    // into that text first, and params are then bound by name, so one call can mix both kinds of
    // input. A new CallLayer is built on db() for each call.
    qvdb::ResultSet runScript(int number, const QVariantList& args = {}, QList<qvdb::BoundParam> params = {})
    {
        qvdb::CallLayer calls(db());
        return calls.run(qvdbtest::fillPlaceholders(qvdb::scriptText(number, backend()), args), params, true);
    }

    // Column `name` of every row.
    QStringList column(qvdb::ResultSet result, const QString& name)
    {
        // Rows are read in the order the script returns them, so tests that compare whole lists
        // also check that order.
        QStringList values;
        while (result.next())
            values << result.value(name).toString();
        return values;
    }

    // Stores one user parameter through SavedOneUserParameters with fixed product, program and
    // parameter numbers, so every call with the same userId and name targets the same setting.
    // Privilege 0 is used for a user's own value; the precedence test uses 2 for a value saved
    // under a host id. The procedure's result is not read.
    void saveParameter(int userId, int privilege, const QString& name, const QString& value, const QString& descrip)
    {
        qvdb::CallLayer calls(db());
        QList<qvdb::BoundParam> params = {{QStringLiteral("ProductID"), 100, ParamDirection::Input},
                                          {QStringLiteral("ProgramID"), 103021, ParamDirection::Input},
                                          {QStringLiteral("ParamNo"), 1, ParamDirection::Input},
                                          {QStringLiteral("UserID"), userId, ParamDirection::Input},
                                          {QStringLiteral("PName"), name, ParamDirection::Input},
                                          {QStringLiteral("PValue"), value, ParamDirection::Input},
                                          {QStringLiteral("PDescrip"), descrip, ParamDirection::Input},
                                          {QStringLiteral("Privilege"), privilege, ParamDirection::Input},
                                          {QStringLiteral("PDefaultValue"), QStringLiteral("1"), ParamDirection::Input}};
        calls.run(QStringLiteral("Exec SavedOneUserParameters :ProductID, :ProgramID, :ParamNo, :UserID, :PName, "
                                 ":PValue, :PDescrip, :Privilege, :PDefaultValue"),
                  params, false);
    }
};

// Script 86 looks up a report by its Code parameter. The second insert is expected to get ID 2. A
// value carrying quotes and an OR clause is matched as plain text, so it finds no row rather than
// every row.
TEST_P(ScriptsTest, ReportDefinitionIsFoundByItsCodeAndAQuoteInTheCodeStaysText)
{
    exec(QStringLiteral("INSERT INTO Report_Objects (Code, Name) VALUES ('Invoice_Use_Info', '票据使用记录')"));
    exec(QStringLiteral("INSERT INTO Report_Objects (Code, Name) VALUES ('ZD.AccountDueQuery', '应收款查询')"));

    EXPECT_EQ(column(runScript(86, {}, {{QStringLiteral("Code"), QStringLiteral("ZD.AccountDueQuery")}}), QStringLiteral("ID")),
              QStringList{QStringLiteral("2")});
    EXPECT_TRUE(column(runScript(86, {}, {{QStringLiteral("Code"), QStringLiteral("x' OR '1'='1")}}), QStringLiteral("ID")).isEmpty());
}

// Two saves for user 7 under the same name leave one row holding the later value and description.
// User 8's save adds a second row, so the table holds two. Script 1052 takes user, product,
// program and parameter number in that order and returns only user 7's row.
TEST_P(ScriptsTest, SavedUserParameterIsInsertedThenReplacedAndReadBackByScript1052)
{
    saveParameter(7, 0, QStringLiteral("收款后打印"), QStringLiteral("2"), QStringLiteral("  "));
    saveParameter(7, 0, QStringLiteral("收款后打印"), QStringLiteral("0"), QStringLiteral("0=自动打印，1=不打印，2=选择打印"));
    saveParameter(8, 0, QStringLiteral("收款后打印"), QStringLiteral("1"), QString());

    qvdb::ResultSet rows = runScript(1052, {7, 100, 103021, 1});
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(QStringLiteral("Value")).toString(), QStringLiteral("0"));
    EXPECT_EQ(rows.value(QStringLiteral("Descrip")).toString(), QStringLiteral("0=自动打印，1=不打印，2=选择打印"));
    EXPECT_FALSE(rows.next());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM UserParameters")).toInt(), 2);
}

// A description made only of spaces is replaced by the parameter's name when stored, as read back
// through script 1052.
TEST_P(ScriptsTest, BlankDescriptionIsStoredAsTheName)
{
    saveParameter(7, 0, QStringLiteral("收款后打印"), QStringLiteral("2"), QStringLiteral("   "));
    EXPECT_EQ(column(runScript(1052, {7, 100, 103021, 1}), QStringLiteral("Descrip")),
              QStringList{QStringLiteral("收款后打印")});
}

// Script 90005 resolves a parameter by precedence: the user's row wins over a privilege 2 row
// saved under the host id, which wins over the SysParameter row. Trace: with only the system row,
// user 7 on host 3 gets system. After the host 3 row is saved it gets host, and after user 7's row
// it gets user. User 9 on host 4 matches neither saved row and still gets system.
TEST_P(ScriptsTest, ParameterValueComesFromTheUserThenTheWorkstationThenTheSystem)
{
    exec(QStringLiteral("INSERT INTO SysParameter (ProductID, ProgramID, ParamNo, Kind, PName, PValue)"
                        " VALUES (100, 103021, 1, 1, '收款后打印', 'system')"));
    const auto valueFor = [&](int userId, int hostId) {
        QList<qvdb::BoundParam> params = {{QStringLiteral("ProductID"), 100}, {QStringLiteral("ProgramID"), 103021},
                                          {QStringLiteral("ParamNo"), 1},     {QStringLiteral("Kind"), 1},
                                          {QStringLiteral("UserID"), userId}, {QStringLiteral("HostId"), hostId}};
        return column(runScript(90005, {}, params), QStringLiteral("Value"));
    };
    EXPECT_EQ(valueFor(7, 3), QStringList{QStringLiteral("system")});
    saveParameter(3, 2, QStringLiteral("收款后打印"), QStringLiteral("host"), QString());
    EXPECT_EQ(valueFor(7, 3), QStringList{QStringLiteral("host")});
    saveParameter(7, 0, QStringLiteral("收款后打印"), QStringLiteral("user"), QString());
    EXPECT_EQ(valueFor(7, 3), QStringList{QStringLiteral("user")});
    EXPECT_EQ(valueFor(9, 4), QStringList{QStringLiteral("system")});
}

// GetCRMMode reads 0 when it has no row of its own, while GetInHosCRMMode reads the 2 stored under
// parameter 202. The amount part stores three amounts with moneyToDb for this backend. It then
// checks that dbo.Money over their SUM comes back through a double as exactly 1234567 + 1 + 99999
// = 1334567 raw units.
TEST_P(ScriptsTest, CrmModesAndAmountsReadTheSameOnBothBackends)
{
    exec(QStringLiteral("INSERT INTO SysParameter (ProductID, ProgramID, ParamNo, Kind, PName, PValue)"
                        " VALUES (9999, 9999, 202, 1, '住院会员模式', '2')"));
    qvdb::CallLayer calls(db());
    QList<qvdb::BoundParam> none;
    qvdb::ResultSet outpatient = calls.run(QStringLiteral("select dbo.GetCRMMode()"), none, true);
    ASSERT_TRUE(outpatient.next());
    EXPECT_EQ(outpatient.value(0).toInt(), 0);
    qvdb::ResultSet inpatient = calls.run(QStringLiteral("select dbo.GetInHosCRMMode()"), none, true);
    ASSERT_TRUE(inpatient.next());
    EXPECT_EQ(inpatient.value(0).toInt(), 2);

    // The department and employee rows supply the cashier id that FAK1's BCE01A and BCE01 columns
    // point to.
    qvdbtest::FinanceRows rows(db());
    const int dept = rows.department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
    const int cashier = rows.employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
    for (qint64 raw : {1234567LL, 1LL, 99999LL})
        exec(QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, FAK04, FAK06, FAK10, BCE01, BCE03)"
                            " VALUES (?, '王芳', 1, ?, '2026-01-06 10:00:00.000', ?, '王芳')"),
             {cashier, qvdb::moneyToDb(Currency::fromRaw(raw), backend()), cashier});
    qvdb::ResultSet sum = calls.run(QStringLiteral("SELECT dbo.Money(SUM(FAK06)) AS Total FROM FAK1"), none, true);
    ASSERT_TRUE(sum.next());
    EXPECT_EQ(Currency::fromDouble(sum.value(0).toDouble()), Currency::fromRaw(1234567 + 1 + 99999));
}

// Every amount written with moneyToDb must come back unchanged through dbo.Money and a double,
// including zero, negatives and the largest amount named below. Ordering by FAK01 is relied on to
// read the rows back in the order the loop inserted them.
TEST_P(ScriptsTest, MoneyReadsEveryStoredAmountBackExactly)
{
    qvdbtest::FinanceRows rows(db());
    const int dept = rows.department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
    const int cashier = rows.employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
    // The largest amount whose REAL rounds back to its count: 2^51 - 1 units.
    const std::vector<qint64> amounts{0, 1, -1, 5000, -125000, 1234567890123456LL, -1234567890123456LL,
                                      2251799813685247LL};
    for (qint64 raw : amounts)
        exec(QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, FAK04, FAK06, FAK10, BCE01, BCE03)"
                            " VALUES (?, '王芳', 1, ?, '2026-01-06 10:00:00.000', ?, '王芳')"),
             {cashier, qvdb::moneyToDb(Currency::fromRaw(raw), backend()), cashier});

    qvdb::CallLayer calls(db());
    QList<qvdb::BoundParam> none;
    qvdb::ResultSet read = calls.run(QStringLiteral("SELECT dbo.Money(FAK06) AS Amount FROM FAK1 ORDER BY FAK01"), none, true);
    for (qint64 raw : amounts) {
        ASSERT_TRUE(read.next());
        EXPECT_EQ(Currency::fromDouble(read.value(0).toDouble()), Currency::fromRaw(raw)) << raw;
    }
    EXPECT_FALSE(read.next());

    qvdb::ResultSet missing = calls.run(QStringLiteral("SELECT dbo.Money(NULL) AS Amount"), none, true);
    ASSERT_TRUE(missing.next());
    EXPECT_TRUE(missing.value(0).isNull()) << "a missing amount stays NULL";
}

// Walks the login scripts in turn. 90001 returns the stored hash columns for a user code, which
// are rebuilt into a PasswordHash and verified. 90002 maps user 1 and a host name to employee,
// department and host. 90003 lists granted command numbers for a module. 90004 lists the module's
// actions with Granted, expected here as 1 then 0.
TEST_P(ScriptsTest, LoginScriptsGiveTheUserItsValuesAndItsRights)
{
    qvdbtest::FinanceRows rows(db());
    const int dept = rows.department(QStringLiteral("03"), QStringLiteral("财务科"));
    const int employee = rows.employee(QStringLiteral("0301"), QStringLiteral("赵敏"), dept, QStringLiteral("07"));
    const int host = rows.host(QStringLiteral("CW-01"));
    // Minimum cost keeps hashing quick in a test; salt, hash and iteration count each go into
    // their own column.
    const qvdb::PasswordHash hash = qvdb::PasswordHash::create(QStringLiteral("a test secret"), qvdb::HashCost::Minimum);
    exec(QStringLiteral("INSERT INTO SysUser (UserCode, UserName, BCE01, PwdSalt, PwdHash, PwdIterations, CreatedAt)"
                        " VALUES ('zm', '赵敏', ?, ?, ?, ?, ?)"),
         {employee, hash.saltColumn(), hash.hashColumn(), hash.iterations,
          QDateTime::currentDateTime()});
    // UserID 1 is the id the SysUser row inserted above is expected to receive in the migrated
    // table.
    exec(QStringLiteral("INSERT INTO SysCommandRight (UserID, ModuleName, CommandNo) VALUES (1, 'Qv.Fiacct', 21)"));
    exec(QStringLiteral("INSERT INTO SysAction (ModuleName, ActionName, Caption) VALUES ('Qv.Fiacct', 'Act_Check', '审核')"));
    exec(QStringLiteral("INSERT INTO SysAction (ModuleName, ActionName, Caption) VALUES ('Qv.Fiacct', 'Act_Param', '参数设置')"));
    exec(QStringLiteral("INSERT INTO SysActionRight (UserID, ModuleName, ActionName) VALUES (1, 'Qv.Fiacct', 'Act_Check')"));

    qvdb::ResultSet user = runScript(90001, {}, {{QStringLiteral("UserCode"), QStringLiteral("zm")}});
    ASSERT_TRUE(user.next());
    // The record is rebuilt from exactly the columns written above, so verify checks the whole
    // round trip through the database.
    const qvdb::PasswordHash stored{user.value(QStringLiteral("PwdSalt")).toByteArray(),
                                    user.value(QStringLiteral("PwdHash")).toByteArray(),
                                    user.value(QStringLiteral("PwdIterations")).toInt()};
    EXPECT_TRUE(stored.verify(QStringLiteral("a test secret")));

    qvdb::ResultSet values = runScript(90002, {}, {{QStringLiteral("UserID"), 1}, {QStringLiteral("HostName"), QStringLiteral("CW-01")}});
    ASSERT_TRUE(values.next());
    EXPECT_EQ(values.value(QStringLiteral("EmpId")).toInt(), employee);
    EXPECT_EQ(values.value(QStringLiteral("EmpName")).toString(), QStringLiteral("赵敏"));
    EXPECT_EQ(values.value(QStringLiteral("DeptName")).toString(), QStringLiteral("财务科"));
    EXPECT_EQ(values.value(QStringLiteral("HostId")).toInt(), host);

    EXPECT_EQ(column(runScript(90003, {}, {{QStringLiteral("UserID"), 1}, {QStringLiteral("ModuleName"), QStringLiteral("Qv.Fiacct")}}),
                     QStringLiteral("CommandNo")),
              QStringList{QStringLiteral("21")});
    EXPECT_EQ(column(runScript(90004, {}, {{QStringLiteral("UserID"), 1}, {QStringLiteral("ModuleName"), QStringLiteral("Qv.Fiacct")}}),
                     QStringLiteral("Granted")),
              (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
}

// A default-cost hash is Argon2id with its parameters encoded in the prefix and needs no upgrade.
// It verifies only the same password and rejects an empty one. Two hashes of one password differ
// while the separate salt field stays empty, so the salt travels inside the encoded hash.
TEST(PasswordHash, NewHashesAreArgon2idAtLeastAtTheInteractiveLimits)
{
    const qvdb::PasswordHash first = qvdb::PasswordHash::create(QStringLiteral("收费员密码1"));
    const qvdb::PasswordHash second = qvdb::PasswordHash::create(QStringLiteral("收费员密码1"));

    EXPECT_TRUE(first.isArgon2id());
    EXPECT_TRUE(first.hash.startsWith("$argon2id$v=19$m=65536,t=2,p=1$")) << first.hash.constData();
    EXPECT_EQ(first.iterations, 2);
    EXPECT_TRUE(first.salt.isEmpty());
    EXPECT_FALSE(first.needsUpgrade());
    EXPECT_TRUE(first.verify(QStringLiteral("收费员密码1")));
    EXPECT_FALSE(first.verify(QStringLiteral("收费员密码2")));
    EXPECT_FALSE(first.verify(QString()));
    EXPECT_NE(first.hash, second.hash);  // a salt of its own
}

// A PBKDF2 hash made with 2000 iterations still verifies but asks for an upgrade. Its iteration
// count takes part in the check, so the same hash read with 1999 fails. An Argon2id hash made at
// minimum cost also verifies and asks for an upgrade.
TEST(PasswordHash, EarlierAndCheaperHashesStillVerifyAndAskForAnUpgrade)
{
    const qvdb::PasswordHash old = qvdb::PasswordHash::createPbkdf2(QStringLiteral("收费员密码1"), 2000);
    EXPECT_FALSE(old.isArgon2id());
    EXPECT_EQ(old.hash.size(), 64);
    EXPECT_TRUE(old.verify(QStringLiteral("收费员密码1")));
    EXPECT_FALSE(old.verify(QStringLiteral("收费员密码2")));
    EXPECT_TRUE(old.needsUpgrade());
    qvdb::PasswordHash fewerRounds = old;
    fewerRounds.iterations = 1999;
    EXPECT_FALSE(fewerRounds.verify(QStringLiteral("收费员密码1")));

    const qvdb::PasswordHash cheap = qvdb::PasswordHash::create(QStringLiteral("x"), qvdb::HashCost::Minimum);
    EXPECT_TRUE(cheap.verify(QStringLiteral("x")));
    EXPECT_TRUE(cheap.needsUpgrade());
}

// Four broken records are tried: a truncated hash, one with 200 extra characters, a default-built
// record and one whose hash field is empty. Each must fail for both the right password and an
// empty one, and each must report that it needs an upgrade.
TEST(PasswordHash, AMalformedHashNeverVerifies)
{
    const qvdb::PasswordHash good = qvdb::PasswordHash::create(QStringLiteral("pw"), qvdb::HashCost::Minimum);
    qvdb::PasswordHash cut = good;
    cut.hash.chop(5);
    qvdb::PasswordHash tooLong = good;
    tooLong.hash += QByteArray(200, 'A');
    for (const qvdb::PasswordHash& broken : {cut, tooLong, qvdb::PasswordHash{}, qvdb::PasswordHash{"00", "", 5}}) {
        EXPECT_FALSE(broken.verify(QStringLiteral("pw"))) << broken.hash.constData();
        EXPECT_FALSE(broken.verify(QString())) << broken.hash.constData();
        EXPECT_TRUE(broken.needsUpgrade());
    }
}

// Script 72 names days of the calendar for the report conditions' default
// dates; an unknown name or kind gives no row.
TEST_P(ScriptsTest, NamedDaysComeFromScript72AtMidnight)
{
    const QDate today = QDate::currentDate();
    // dayOfWeek runs from 1 on Monday to 7 on Sunday, so a Thursday moves back 3 days and a Monday
    // stays where it is.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate monthStart(today.year(), today.month(), 1);
    // Integer division maps a month to the first month of its quarter: August gives (8 - 1) / 3 *
    // 3 + 1 = 7, which is July.
    const QDate quarterStart(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
    // Last week's Sunday is the day before this Monday, and last month's end is the day before
    // this month's start; every day is expected at midnight.
    const QList<std::pair<QString, QDate>> days = {
        {QStringLiteral("[今天]"), today},
        {QStringLiteral("[昨天]"), today.addDays(-1)},
        {QStringLiteral("[前天]"), today.addDays(-2)},
        {QStringLiteral("[明天]"), today.addDays(1)},
        {QStringLiteral("[本周一]"), monday},
        {QStringLiteral("[上周一]"), monday.addDays(-7)},
        {QStringLiteral("[上周日]"), monday.addDays(-1)},
        {QStringLiteral("[本月初]"), monthStart},
        {QStringLiteral("[上月初]"), monthStart.addMonths(-1)},
        {QStringLiteral("[上月末]"), monthStart.addDays(-1)},
        {QStringLiteral("[本季初]"), quarterStart},
        {QStringLiteral("[上季初]"), quarterStart.addMonths(-3)},
        {QStringLiteral("[本年初]"), QDate(today.year(), 1, 1)},
        {QStringLiteral("[上年初]"), QDate(today.year() - 1, 1, 1)},
        {QStringLiteral("[上年末]"), QDate(today.year() - 1, 12, 31)},
    };
    // Script 72 takes kind and name only as positional values; any doubled percent signs left in
    // the filled text are collapsed to single ones before it runs.
    const auto run72 = [this](int kind, const QString& name) {
        qvdb::CallLayer calls(db());
        QList<qvdb::BoundParam> none;
        const QString text = qvdbtest::fillPlaceholders(qvdb::scriptText(72, backend()), {kind, name}).replace(
            QStringLiteral("%%"), QStringLiteral("%"));
        qvdb::ResultSet rows = calls.run(text, none, true);
        QStringList found;
        while (rows.next())
            found << rows.value(0).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return found;
    };
    for (const auto& [name, day] : days)
        EXPECT_EQ(run72(1, name), QStringList{day.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))}) << name.toStdString();
    // An unknown name, the wrong kind and a name followed by a quoted OR clause each give no row.
    EXPECT_TRUE(run72(1, QStringLiteral("[下个世纪]")).isEmpty());
    EXPECT_TRUE(run72(2, QStringLiteral("[今天]")).isEmpty());
    EXPECT_TRUE(run72(1, QStringLiteral("[今天]' OR '1'='1")).isEmpty());
}

QVDB_INSTANTIATE_BACKENDS(ScriptsTest);

} // namespace
