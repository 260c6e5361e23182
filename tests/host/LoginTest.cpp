// Login against the users of a real database (SQLite, and PostgreSQL when
// QV_TEST_PG_URL is set), the login values, the privilege service and the
// parameters read from the database.
#include "app/HostSession.h"
#include "app/MainFrame.h"
#include "LoginService.h"
#include "Privileges.h"
#include "Workstation.h"

#include "connection/QvBoundQuery.h"
#include "calllayer/QvCallLayer.h"
#include "QvDbTestSupport.h"
#include "schema/QvPasswordHash.h"
#include "schema/QvSchema.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace qvhost;

namespace {

// Every user made by addUser gets this password unless a hash is passed in. The tests use other,
// distinctive strings for wrong passwords so that logs and failure rows can be searched for them.
const QString RightPassword = QStringLiteral("Kx7-right-pass");
// SetUp grants command 21 and action Act_Print under this module name. The privilege test then
// looks it up in another letter case.
const QString Module = QStringLiteral("Qv.Fiacct");

// The fixture runs once per backend listed by QVDB_INSTANTIATE_BACKENDS at the end of the
// namespace. SetUp builds one department, one employee, an enabled user tied to that employee and
// a disabled user with no employee.
class LoginTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // A skipped backend gives no database to work on, so migration and the inserts must not
        // run.
        if (IsSkipped())
            return;
        // The schema must be created before any insert, since every row below goes into its
        // tables.
        qvdb::Schema::migrate(db());
        exec(QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES (?, ?)"), {QStringLiteral("07"), QStringLiteral("财务科")});
        // The database generates the department and employee ids. They are read back by code and
        // kept so the expected login values can name them.
        deptId = scalar(QStringLiteral("SELECT BCK01 FROM BCK1 WHERE BCK02 = ?"), {QStringLiteral("07")}).toInt();
        exec(QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES (?, ?, ?, ?)"),
             {QStringLiteral("0701"), QStringLiteral("张会计"), deptId, QStringLiteral("07")});
        empId = scalar(QStringLiteral("SELECT BCE01 FROM BCE1 WHERE BCE02 = ?"), {QStringLiteral("0701")}).toInt();
        zhangId = addUser(QStringLiteral("zhang"), QStringLiteral("张会计"), empId, false);
        // The disabled user gets a null value typed as int, so BCE01 is bound as NULL with a known
        // type.
        addUser(QStringLiteral("gone"), QStringLiteral("离职"), QVariant(QMetaType::fromType<int>()), true);
        // Both actions are defined for Module, but only Act_Print is granted below. That leaves
        // Act_Check as the defined-but-not-granted case.
        for (const char* action : {"Act_Print", "Act_Check"})
            exec(QStringLiteral("INSERT INTO SysAction (ModuleName, ActionName, Caption) VALUES (?, ?, ?)"),
                 {Module, QString::fromLatin1(action), QString::fromLatin1(action)});
        // Command 21 is the only command zhang may run in Module, so 33 and every other number
        // stay refused.
        exec(QStringLiteral("INSERT INTO SysCommandRight (UserID, ModuleName, CommandNo) VALUES (?, ?, ?)"), {zhangId, Module, 21});
        exec(QStringLiteral("INSERT INTO SysActionRight (UserID, ModuleName, ActionName) VALUES (?, ?, ?)"),
             {zhangId, Module, QStringLiteral("Act_Print")});
    }

    // The default hash uses the minimum cost to keep the tests quick. Its salt, hash and iteration
    // count go into separate columns. The returned id is looked up by code, so each code must be
    // added only once per test.
    int addUser(const QString& code, const QString& name, const QVariant& employee, bool disabled,
                const qvdb::PasswordHash& hash = qvdb::PasswordHash::create(RightPassword, qvdb::HashCost::Minimum))
    {
        exec(QStringLiteral("INSERT INTO SysUser (UserCode, UserName, BCE01, PwdSalt, PwdHash, PwdIterations, Disabled, CreatedAt)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {code, name, employee, hash.saltColumn(), hash.hashColumn(), hash.iterations,
              disabled ? 1 : 0, QDateTime::currentDateTime()});
        return scalar(QStringLiteral("SELECT UserID FROM SysUser WHERE UserCode = ?"), {code}).toInt();
    }

    // The workstation name and address are fixed for every login here. SF-TEST is the name later
    // expected in SysHost and in the failure rows.
    LoginRecord logInAs(const QString& code, const QString& password)
    {
        return logIn(db(), code, password, QStringLiteral("SF-TEST"), QStringLiteral("10.0.0.9"));
    }

    // These ids stay 0 until SetUp fills them, and stay 0 on a skipped backend.
    int deptId = 0;
    int empId = 0;
    int zhangId = 0;
};

// Every case must end in LoginRefused with one identical text, so the answer never reveals which
// part was wrong. ADD_FAILURE marks an accepted case without stopping the loop.
TEST_P(LoginTest, RefusalsAllSayTheSameAndNeverTellWhich)
{
    const struct {
        QString code;
        QString password;
        // why only names the case in failure messages.
        const char* why;
    } refused[] = {
        {QStringLiteral("zhang"), QStringLiteral("wrong"), "wrong password"},
        {QStringLiteral("zhang"), QString(), "empty password"},
        {QStringLiteral("ZHANG"), RightPassword, "code of another letter case"},
        {QStringLiteral("nobody"), RightPassword, "unknown user"},
        {QString(), RightPassword, "no code"},
        {QStringLiteral("gone"), RightPassword, "disabled user"},
        {QStringLiteral("zhang' OR '1'='1"), RightPassword, "quote in the code"},
        {QStringLiteral("zh") + QChar(0) + QStringLiteral("ang"), RightPassword, "NUL in the code"},
        {QStringLiteral("zhang") + QChar(0), RightPassword, "NUL after the code"},
        {QString(MaxLoginCodeLength + 1, QLatin1Char('z')), RightPassword, "code too long"},
        {QStringLiteral("zhang"), RightPassword + QChar(0), "NUL in the password"},
    };
    // Each case is tried on its own. An exception other than LoginRefused would escape the loop
    // and fail the test.
    for (const auto& c : refused) {
        try {
            logInAs(c.code, c.password);
            ADD_FAILURE() << c.why << ": accepted";
        } catch (const LoginRefused& e) {
            EXPECT_EQ(e.text(), QStringLiteral("用户名或密码错误")) << c.why;
        }
    }
    // None of the refused logins may register a workstation row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SysHost")).toInt(), 0);  // nothing registered
}

// No delay applies through four failures. From the fifth the wait is 2^(failures-5) seconds: 5
// gives 1, 7 gives 4 and 14 gives 512. It is capped at 900 seconds, which 15 already reaches,
// since 2^10 = 1024.
TEST(LoginRules, TheDelayGrowsAfterFiveFailuresInARowUpToFifteenMinutes)
{
    const std::pair<int, int> delays[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {6, 2}, {7, 4},
                                          {14, 512}, {15, 900}, {16, 900}, {1000, 900}};
    for (const auto& [failures, seconds] : delays)
        EXPECT_EQ(loginDelaySeconds(failures), seconds) << failures;
}

// Surrounding spaces are trimmed and non-Latin letters pass. A code exactly MaxLoginCodeLength
// long is kept whole.
TEST(LoginRules, ACodeIsTrimmedAndOnlyPlainTextOfBoundedLengthIsLookedUp)
{
    EXPECT_EQ(loginCodeOf(QStringLiteral("  zhang ")), QStringLiteral("zhang"));
    EXPECT_EQ(loginCodeOf(QStringLiteral("收费员01")), QStringLiteral("收费员01"));
    EXPECT_EQ(loginCodeOf(QString(MaxLoginCodeLength, QLatin1Char('z'))), QString(MaxLoginCodeLength, QLatin1Char('z')));
    // Each unusable code must give an empty optional: empty, blank, one character too long,
    // holding a control character or a zero-width space, or a lone surrogate.
    for (const QString& unusable : {QString(), QStringLiteral("   "), QString(MaxLoginCodeLength + 1, QLatin1Char('z')),
                                    QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a") + QChar(1) + QStringLiteral("b"),
                                    QStringLiteral("a") + QChar(0x200B) + QStringLiteral("b"), QString(QChar(0xD800))})
        EXPECT_FALSE(loginCodeOf(unusable).has_value()) << unusable.toStdString();
}

// Failures are counted in SysLoginFailure by the code typed, whether or not a user has it. A known
// and an unknown code must therefore wait alike.
TEST_P(LoginTest, FailuresInARowAreCountedPerCodeAndMakeTheNextAttemptWaitWhetherTheCodeExistsOrNot)
{
    const QString wrong = QStringLiteral("not-it-7f3");
    // lockedFor returns the failure count and the lock length in milliseconds (LockedUntil minus
    // LastFailedAt), or -1 when no lock is set. On the way it checks the stored host name and that
    // no column holds the wrong password.
    const auto lockedFor = [&](const QString& code) {
        QSqlQuery row = qvdb::runBound(db(),
                                       QStringLiteral("SELECT Failures, LastFailedAt, LockedUntil, LastHostName FROM SysLoginFailure"
                                                      " WHERE UserCode = ?"),
                                       {code});
        EXPECT_TRUE(row.next()) << code.toStdString();
        // A backend may return the timestamp as a QDateTime or as text. Text is parsed with
        // millisecond precision so the lock length can be measured.
        const auto when = [](const QVariant& value) {
            return value.typeId() == QMetaType::QDateTime
                ? value.toDateTime()
                : QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        };
        EXPECT_EQ(row.value(3).toString(), QStringLiteral("SF-TEST"));
        for (int column = 0; column < 4; ++column)
            EXPECT_FALSE(row.value(column).toString().contains(wrong));  // never the password
        const QVariant until = row.value(2);
        return std::pair<int, qint64>{row.value(0).toInt(),
                                      until.isNull() ? -1 : when(row.value(1)).msecsTo(when(until))};
    };
    // later moves LockedUntil to now plus the given seconds. SQLite takes a strftime modifier such
    // as "3600 seconds", while the other form multiplies a one-second interval. With -1 the lock
    // lies one second in the past, so the wait is over.
    const auto later = [&](const QString& code, int seconds) {
        const QString moved = backend() == qvdb::Backend::SQLite
            ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', ?)")
            : QStringLiteral("LOCALTIMESTAMP(3) + CAST(? AS integer) * INTERVAL '1 second'");
        exec(QStringLiteral("UPDATE SysLoginFailure SET LockedUntil = %1 WHERE UserCode = ?").arg(moved),
             {backend() == qvdb::Backend::SQLite ? QVariant(QStringLiteral("%1 seconds").arg(seconds)) : QVariant(seconds), code});
    };

    // The whole sequence runs for an existing and for a nonexistent code, and both must behave
    // identically.
    for (const QString& code : {QStringLiteral("zhang"), QStringLiteral("nobody")}) {
        // None of the first FreeLoginFailures attempts may be delayed. Each is refused with the
        // plain refusal text and raises the count by one.
        for (int attempt = 1; attempt <= FreeLoginFailures; ++attempt) {
            try {
                logInAs(code, wrong);
                ADD_FAILURE() << "accepted";
            } catch (const LoginDelayed&) {
                ADD_FAILURE() << code.toStdString() << " waits after " << attempt - 1 << " failures";
            } catch (const LoginRefused& e) {
                EXPECT_EQ(e.text(), LoginRefusedText);
            }
            const auto [failures, lockMs] = lockedFor(code);
            EXPECT_EQ(failures, attempt);
            // Only the FreeLoginFailures-th failure sets a lock, about 1 s after the failure time,
            // matching the delay table for five failures.
            if (attempt < FreeLoginFailures)
                EXPECT_EQ(lockMs, -1) << attempt;
            else
                EXPECT_TRUE(lockMs >= 1000 && lockMs < 2000) << lockMs;  // the fifth makes the next one wait 1 s
        }
        // While it waits even the right password is refused, unchecked and
        // uncounted, with the same words for a known and an unknown code.
        later(code, 3600);
        // With the lock an hour ahead, even the right password gives LoginDelayed. The remaining
        // seconds lie between 3500 and 3600, and the message carries that same number.
        try {
            logInAs(code, RightPassword);
            ADD_FAILURE() << "accepted while waiting";
        } catch (const LoginDelayed& e) {
            EXPECT_GT(e.seconds(), 3500);
            EXPECT_LE(e.seconds(), 3600);
            EXPECT_EQ(e.text(), QStringLiteral("登录失败次数过多，请 %1 秒后再试").arg(e.seconds()));
        }
        // The count is unchanged, so an attempt made during the wait is not counted.
        EXPECT_EQ(lockedFor(code).first, FreeLoginFailures);

        // The wait is over: one more failure doubles it.
        later(code, -1);
        // Once the lock lies in the past the password is checked again. This sixth failure gives a
        // 2 s lock, since 2^(6-5) = 2.
        EXPECT_THROW(logInAs(code, wrong), LoginRefused);
        const auto [failures, lockMs] = lockedFor(code);
        EXPECT_EQ(failures, FreeLoginFailures + 1);
        EXPECT_TRUE(lockMs >= 2000 && lockMs < 3000) << lockMs;
        // Ending the lock again matters: the later success for zhang must not be delayed.
        later(code, -1);
    }
    // Another workstation's success clears the count of its code only.
    logIn(db(), QStringLiteral("zhang"), RightPassword, QStringLiteral("SF-OTHER"), QString());
    // The success from SF-OTHER deletes zhang's failure row, while the row for nobody keeps its
    // FreeLoginFailures + 1 failures.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SysLoginFailure WHERE UserCode = ?"), {QStringLiteral("zhang")}).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Failures FROM SysLoginFailure WHERE UserCode = ?"), {QStringLiteral("nobody")}).toInt(),
              FreeLoginFailures + 1);
}

TEST_P(LoginTest, AnEarlierPbkdf2HashIsReplacedByArgon2idAtTheNextSuccessfulLogin)
{
    // The old-style PBKDF2 hash with 1000 iterations is what the next successful login is expected
    // to replace.
    const qvdb::PasswordHash old = qvdb::PasswordHash::createPbkdf2(RightPassword, 1000);
    const int userId = addUser(QStringLiteral("old"), QStringLiteral("老用户"), QVariant(QMetaType::fromType<int>()), false, old);
    // stored reads the three password columns back into a PasswordHash, turning their text into
    // Latin-1 bytes.
    const auto stored = [&] {
        QSqlQuery row = qvdb::runBound(db(), QStringLiteral("SELECT PwdSalt, PwdHash, PwdIterations FROM SysUser WHERE UserID = ?"),
                                       {userId});
        EXPECT_TRUE(row.next());
        return qvdb::PasswordHash{row.value(0).toString().toLatin1(), row.value(1).toString().toLatin1(), row.value(2).toInt()};
    };
    EXPECT_THROW(logInAs(QStringLiteral("old"), QStringLiteral("wrong")), LoginRefused);
    EXPECT_EQ(stored().hash, old.hash);  // a refusal changes no hash

    // The first success rewrites the row. The new hash is Argon2id, needs no further upgrade,
    // leaves the salt column empty and still verifies the right password.
    EXPECT_EQ(logInAs(QStringLiteral("old"), RightPassword).user.id, userId);
    const qvdb::PasswordHash upgraded = stored();
    EXPECT_TRUE(upgraded.isArgon2id());
    EXPECT_FALSE(upgraded.needsUpgrade());
    EXPECT_TRUE(upgraded.salt.isEmpty());
    EXPECT_TRUE(upgraded.verify(RightPassword));

    EXPECT_EQ(logInAs(QStringLiteral("old"), RightPassword).user.id, userId);
    // A second success keeps the current hash untouched, and the upgraded hash still refuses a
    // wrong password.
    EXPECT_EQ(stored().hash, upgraded.hash);  // a current hash stays
    EXPECT_THROW(logInAs(QStringLiteral("old"), QStringLiteral("wrong")), LoginRefused);
}

TEST_P(LoginTest, AcceptedLoginBringsUserRecordValuesAndWorkstation)
{
    // One second earlier allows for the stored login time losing sub-second precision.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The code with spaces around it is trimmed before lookup, so the record names the plain code.
    const LoginRecord record = logInAs(QStringLiteral(" zhang "), RightPassword);
    EXPECT_EQ(record.user.id, zhangId);
    EXPECT_EQ(record.user.code, QStringLiteral("zhang"));
    EXPECT_EQ(record.user.name, QStringLiteral("张会计"));
    EXPECT_GE(record.user.loginTime, before);

    // The HostId value must be the generated id of the SysHost row for the workstation that
    // logInAs names.
    const int hostId = scalar(QStringLiteral("SELECT HostId FROM SysHost WHERE HostName = ?"), {QStringLiteral("SF-TEST")}).toInt();
    ASSERT_GT(hostId, 0);
    // Both Empid and EmpId carry the employee id. For a login without a proxy, ProxyLogin is "0"
    // and both proxy names are empty.
    const QMap<QString, QString> expected = {
        {QStringLiteral("Empid"), QString::number(empId)},  {QStringLiteral("EmpId"), QString::number(empId)},
        {QStringLiteral("EmpNo"), QStringLiteral("0701")},  {QStringLiteral("EmpName"), QStringLiteral("张会计")},
        {QStringLiteral("DeptId"), QString::number(deptId)}, {QStringLiteral("DeptNo"), QStringLiteral("07")},
        {QStringLiteral("DeptName"), QStringLiteral("财务科")}, {QStringLiteral("HostId"), QString::number(hostId)},
        {QStringLiteral("ProxyLogin"), QStringLiteral("0")}, {QStringLiteral("ProxyEmpNo"), QString()},
        {QStringLiteral("ProxyEmpName"), QString()},
    };
    EXPECT_EQ(record.values, expected);

    // The same workstation keeps its id; no second row.
    const LoginRecord again = logInAs(QStringLiteral("zhang"), RightPassword);
    // A second login from the same workstation reuses its row and id.
    EXPECT_EQ(again.values.value(QStringLiteral("HostId")), QString::number(hostId));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SysHost")).toInt(), 1);
}

TEST_P(LoginTest, PrivilegeServiceAnswersFromTheRightsTables)
{
    // The service built from the login's rights is registered on a fresh host. It is then fetched
    // back through GetExtention and GetInterface, the same path a caller outside the host takes.
    auto host = HostApplication::create();
    auto service = makeObject<PrivilegeService>(logInAs(QStringLiteral("zhang"), RightPassword).rights);
    host->registerExtension(PrivilegeService::Name, service.get());

    QvPtr<IQVExtention> provider;
    QvWide error;
    // When the provider comes back null, error holds the text shown in the failure message.
    ASSERT_EQ(host->GetExtention(QvWide(QStringLiteral("IQVPrivileges")).in(), error.out(), provider.out()), S_OK);
    ASSERT_TRUE(provider) << error.toQString().toStdString();
    QvPtr<IUnknown> given;
    int32_t result = 0;
    ASSERT_EQ(provider->GetInterface(given.out(), -1, QvWide(QStringLiteral("IQVPrivileges")).in(), &result), S_OK);
    // result must come back as 1 for the interface to count as given.
    ASSERT_EQ(result, 1);
    QvPtr<IQVPrivileges> privileges = given.query<IQVPrivileges>(IID_IQVPrivileges);
    ASSERT_TRUE(privileges);

    const struct {
        int command;
        QString module;
        bool allowed;
    } runs[] = {{21, Module, true}, {21, QStringLiteral("qv.fiacct"), true}, {33, Module, false},
                {21, QStringLiteral("QV.Rate"), false}, {21, QString(), false}};
    for (const auto& r : runs) {
        // allowed starts as the opposite of the expected answer, so a CanRun that writes nothing
        // fails the check.
        WordBool allowed = r.allowed ? QvFalse : QvTrue;
        ASSERT_EQ(privileges->CanRun(r.command, QvWide(r.module).in(), -1, &allowed), S_OK);
        EXPECT_EQ(allowed != 0, r.allowed) << r.command << ' ' << r.module.toStdString();
    }

    const struct {
        QString action;
        bool defined;
        int32_t grant;
    } actions[] = {{QStringLiteral("Act_Print"), true, 1},
                   {QStringLiteral("act_print"), true, 1},
                   {QStringLiteral("Act_Check"), true, 0},  // defined, not granted
                   {QStringLiteral("Act_Nothing"), false, 0}};
    for (const auto& a : actions) {
        // Both outputs start at values that no expected answer uses, so each call must write them.
        WordBool defined = a.defined ? QvFalse : QvTrue;
        int32_t grant = -5;
        ASSERT_EQ(privileges->Defined(QvWide(a.action).in(), &defined), S_OK);
        ASSERT_EQ(privileges->Granted(QvWide(a.action).in(), &grant), S_OK);
        EXPECT_EQ(defined != 0, a.defined) << a.action.toStdString();
        EXPECT_EQ(grant, a.grant) << a.action.toStdString();
    }
    // A null result pointer is answered with E_POINTER instead of a result.
    EXPECT_EQ(privileges->CanRun(21, QvWide(Module).in(), -1, nullptr), E_POINTER);
}

TEST_P(LoginTest, SessionLoginSetsTheHostRecordsAndRefusalChangesNothing)
{
    SessionOptions options;
    options.library.logFile = QStringLiteral("-");
    HostSession session(options);
    session.openDatabase(url());
    // Neither refused attempt may leave the session logged in.
    EXPECT_THROW(session.logIn(QStringLiteral("zhang"), QStringLiteral("nope-93x")), LoginRefused);
    // A code with a NUL is unusable. The log names it with the invalid-username placeholder
    // instead of its text.
    EXPECT_THROW(session.logIn(QStringLiteral("a") + QChar(0), QStringLiteral("nope-93x")), LoginRefused);
    EXPECT_FALSE(session.loggedIn());
    // Each refusal leaves a record: who, where and when, never the password.
    QStringList refusals;
    // No log record may contain the password. Refusal records carry the refusal title, level 5 and
    // a valid time.
    for (const LogRecord& record : session.library().log().records()) {
        EXPECT_FALSE(record.text.contains(QStringLiteral("nope-93x")));
        if (record.title == QStringLiteral("登录失败")) {
            EXPECT_EQ(record.level, 5);
            EXPECT_TRUE(record.time.isValid());
            refusals << record.text;
        }
    }
    const QString station = currentWorkstation().name;
    EXPECT_EQ(refusals, (QStringList{QStringLiteral("用户[zhang]在工作站[%1]登录失败: 用户名或密码错误").arg(station),
                                     QStringLiteral("用户[(无效的用户名)]在工作站[%1]登录失败: 用户名或密码错误").arg(station)}));
    QvPtr<IQVExtention> provider;
    QvWide error;
    session.host().GetExtention(QvWide(PrivilegeService::Name).in(), error.out(), provider.out());
    // Without a login no privilege extension is registered.
    EXPECT_FALSE(provider);  // without a login, no privileges: windows refuse to open

    session.logIn(QStringLiteral("zhang"), RightPassword);
    EXPECT_TRUE(session.loggedIn());
    // GetUserInfo fills the string fields, and the caller frees each of them afterwards,
    // Reserved22 included.
    IQvUserInfo info{};
    ASSERT_EQ(session.host().GetUserInfo(&info), S_OK);
    EXPECT_EQ(info.UserId, zhangId);
    EXPECT_EQ(QvWide::toQString(info.UserCode), QStringLiteral("zhang"));
    EXPECT_EQ(QvWide::toQString(info.UserName), QStringLiteral("张会计"));
    EXPECT_GT(info.LoginTime, 0.0);
    QvFreeWide(info.UserCode);
    QvFreeWide(info.UserName);
    QvFreeWide(info.Reserved22);
    QvWide value;
    // After a session login the login values are also served through the library's own interface.
    ASSERT_EQ(session.library().GetLoginValue(QvWide(QStringLiteral("Empid")).in(), value.out()), S_OK);
    EXPECT_EQ(value.toQString(), QString::number(empId));
    session.host().GetExtention(QvWide(PrivilegeService::Name).in(), error.out(), provider.out());
    EXPECT_TRUE(provider);
}

TEST_P(LoginTest, ParametersComeFromTheDatabase)
{
    exec(QStringLiteral("INSERT INTO SysParameter (ProductID, ProgramID, ParamNo, Kind, PName, PValue) VALUES (?, ?, ?, ?, ?, ?)"),
         {100, 101001, 3, 1, QStringLiteral("启用"), QStringLiteral("是")});
    auto library = HostLibrary::create({QString(), QString(), QStringLiteral("-")});
    library->openDatabase(url());
    QvWide text;
    ASSERT_EQ(library->GetParameter(100, 101001, 3, 1, text.out()), S_OK);
    EXPECT_EQ(text.toQString(), QStringLiteral("是"));
    // Another kind under the same product, program and number is unset. The call still succeeds
    // and gives an empty string, not an error.
    ASSERT_EQ(library->GetParameter(100, 101001, 3, 2, text.out()), S_OK);
    EXPECT_EQ(text.toQString(), QString());  // another kind is not set

    // setParameter overwrites the existing row for number 3 and creates a new row for number 4.
    library->setParameter(100, 101001, 3, 1, QStringLiteral("否"));
    library->setParameter(100, 101001, 4, 1, QStringLiteral("新"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT PValue FROM SysParameter WHERE ProgramID = ? AND ParamNo = ?"), {101001, 3}).toString(),
              QStringLiteral("否"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT PValue FROM SysParameter WHERE ProgramID = ? AND ParamNo = ?"), {101001, 4}).toString(),
              QStringLiteral("新"));
}

TEST_P(LoginTest, ParametersSavedForTheUserOrTheWorkstationComeBeforeTheSystems)
{
    exec(QStringLiteral("INSERT INTO SysParameter (ProductID, ProgramID, ParamNo, Kind, PName, PValue) VALUES (?, ?, ?, ?, ?, ?)"),
         {100, 101001, 50, 1, QStringLiteral("启用共用票据"), QStringLiteral("0")});
    SessionOptions options;
    options.library.logFile = QStringLiteral("-");
    HostSession session(options);
    session.openDatabase(url());
    session.logIn(QStringLiteral("zhang"), RightPassword);
    const int hostId = session.library().loginValue(QStringLiteral("HostId")).toInt();
    ASSERT_GT(hostId, 0);
    // As the module's SaveUserParameter stores them: privilege 2 for the
    // workstation (its HostId as the owner), 0 for a user.
    const auto save = [&](int owner, int privilege, const QString& value) {
        QList<qvdb::BoundParam> params = {
            {QStringLiteral("ProductID"), 100},       {QStringLiteral("ProgramID"), 101001},
            {QStringLiteral("ParamNo"), 50},          {QStringLiteral("UserID"), owner},
            {QStringLiteral("PName"), QStringLiteral("启用共用票据")},  {QStringLiteral("PValue"), value},
            {QStringLiteral("PDescrip"), QString()}, {QStringLiteral("Privilege"), privilege},
            {QStringLiteral("PDefaultValue"), QString()}};
        qvdb::CallLayer(db()).run(QStringLiteral("Exec SavedOneUserParameters :ProductID, :ProgramID, :ParamNo, :UserID,"
                                                 " :PName, :PValue, :PDescrip, :Privilege, :PDefaultValue"),
                                  params, false);
    };
    const auto read = [&] {
        QvWide text;
        EXPECT_EQ(session.library().GetParameter(100, 101001, 50, 1, text.out()), S_OK);
        return text.toQString();
    };
    // Only the system row exists at first. A row owned by another user id is ignored. The
    // workstation row (privilege 2, HostId as owner) overrides the system value, and the user's
    // own row overrides the workstation's.
    EXPECT_EQ(read(), QStringLiteral("0"));
    save(zhangId + 1000, 0, QStringLiteral("other user"));
    EXPECT_EQ(read(), QStringLiteral("0")) << "another user's value is not ours";
    save(hostId, 2, QStringLiteral("workstation"));
    EXPECT_EQ(read(), QStringLiteral("workstation"));
    save(zhangId, 0, QStringLiteral("1"));
    EXPECT_EQ(read(), QStringLiteral("1"));
}

TEST_P(LoginTest, TheFrameGreysOutTheCommandsTheUserMayNotRun)
{
    const QString plugin = QStringLiteral("Test.Plugin");
    // Commands 1 and 6 are granted for Test.Plugin. Every other command of the plug-in stays
    // refused.
    for (int command : {1, 6})
        exec(QStringLiteral("INSERT INTO SysCommandRight (UserID, ModuleName, CommandNo) VALUES (?, ?, ?)"),
             {zhangId, plugin, command});
    SessionOptions options;
    options.library.logFile = QStringLiteral("-");
    // QV_TEST_PLUGIN_DIR is a compile-time string joined with the file name by literal
    // concatenation.
    options.modulePath = QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so");
    HostSession session(options);
    session.openDatabase(url());
    session.logIn(QStringLiteral("zhang"), RightPassword);
    // The module must load after the login, because the frame's commands come from it.
    ASSERT_TRUE(session.loadModule()) << session.moduleError().toStdString();
    MainFrame frame(session);
    frame.setCommands(session.commands());

    QStringList offered;
    // Each menu entry is written as its text, with a marker appended when the action is disabled.
    // The order of the entries is checked too.
    for (const QAction* action : frame.commandMenu()->actions())
        offered << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (灰)"));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("主程序名"), QStringLiteral("失败 (灰)"), QStringLiteral("测试窗口"),
                                     QStringLiteral("出错窗口 (灰)")}))
        << "commands 3 and 7 are not granted";
    // mayRun gives the same answer as the greying: 6 is granted and 3 is not.
    EXPECT_TRUE(session.mayRun(6));
    EXPECT_FALSE(session.mayRun(3));
}

QVDB_INSTANTIATE_BACKENDS(LoginTest);

} // namespace
