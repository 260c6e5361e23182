#include "demo/QvDemoData.h"

#include "procedures/QvBillNumbers.h"
#include "procedures/QvBillPrints.h"
#include "procedures/QvBillRuns.h"
#include "procedures/QvInvoices.h"
#include "procedures/QvRemittances.h"
#include "connection/QvBoundQuery.h"
#include "schema/QvMoney.h"
#include "schema/QvPasswordHash.h"
#include "schema/QvUsers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <future>
#include <unordered_map>
#include <map>
#include <random>

namespace qvdb {

namespace {

// Module name under which addUser grants command and action rights; the report-design right in
// users() is granted under the separate literal "Quorvia" instead.
const QString& ModuleName = FinanceModuleName;

// One statement prepared once and run many times with bound values.
class Statement {
public:
    // Prepares the SQL once on the connection's database. A failing prepare throws DbError with
    // the driver's text and the SQL, so a broken statement stops the run before any row of it is
    // written. The backend is kept because run() converts each bound value for it.
    Statement(Connection& connection, const QString& sql)
        : m_query(connection.database()), m_sql(sql), m_backend(connection.backend())
    {
        if (!m_query.prepare(sql))
            throw DbError(QStringLiteral("SQL语句准备失败: %1\n%2").arg(m_query.lastError().text(), sql));
    }

    // Runs with `values`; for an INSERT … RETURNING the new key.
    int run(const QVariantList& values)
    {
        // Values bind by position, so their order must match the ? placeholders of the SQL; each
        // value passes through toBindValue for this backend first.
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, toBindValue(values[i], m_backend));
        if (!m_query.exec())
            throw DbError(QStringLiteral("SQL语句执行失败: %1\n%2").arg(m_query.lastError().text(), m_sql));
        // Only a statement with RETURNING yields a row; for a plain INSERT or UPDATE next() is
        // false and 0 comes back, which callers then ignore.
        const int key = m_query.next() ? m_query.value(0).toInt() : 0;
        // Releases the result set so the same prepared query can be executed again with new values
        // on the next run().
        m_query.finish();
        return key;
    }

private:
    QSqlQuery m_query;
    // The SQL text, kept only to be shown in the error message of a failed exec.
    QString m_sql;
    Backend m_backend;
};

// A staff member as inserted into BCE1: id is the returned BCE01 key and department the BCK01 key,
// not the department's position in the list.
struct Employee {
    int id = 0;
    QString code;
    QString name;
    int department = 0;
};

// A BBP1 payment kind: id is its returned key and classCode its AAO01 class, by which
// m_paymentKinds is keyed and which settlement tests to open receivables and to use prepayments.
struct PaymentKind {
    int id = 0;
    QString name;
    QString classCode;
};

// One part of a charge's payment. kind points into m_paymentKinds, so it stays valid only while
// that hash gets no new keys.
struct MoneyLine {
    const PaymentKind* kind;
    Currency amount;
};

// Built once per seed call and used once: run() walks the steps, each adding rows and remembering
// the keys the later steps need.
class DemoGenerator {
public:
    // m_lastDay defaults to the date of m_now, and m_firstDay counts back so the demo covers
    // options.days days including the last: days 30 with a last day of the 31st gives a first day
    // of the 2nd, and days of 0 or less still give one day. The initializers rely on m_now,
    // m_lastDay and m_firstDay being declared in that order. The usage generator gets a seed
    // derived from the same seed, so both sequences repeat for a given seed.
    DemoGenerator(Connection& connection, const DemoOptions& options)
        : m_db(connection), m_options(options), m_random(options.seed), m_usageRandom(options.seed ^ 0x5a17u),
          m_now(options.now.isValid() ? options.now : QDateTime::currentDateTime()),
          m_lastDay(options.lastDay.isValid() ? options.lastDay : m_now.date()),
          m_firstDay(m_lastDay.addDays(1 - std::max(1, options.days)))
    {
    }

    // The order is required: users needs the finance staff made by organisation, billStock needs
    // the cashiers and the bill keeper chosen in users, takings needs payment kinds, income items,
    // units and patients, spoiledAndReturnedBills reads how far the takings drew each range, and
    // collections works on the receivables the takings opened.
    DemoSummary run()
    {
        organisation();
        users();
        billKindsAndPaymentKinds();
        itemsUnitsAndPatients();
        billStock();
        // Days run oldest first, so each earlier day's remittance and audit exists before the next
        // day, and the float lent on the first day is there for later hand-ins.
        for (QDate day = m_firstDay; day <= m_lastDay; day = day.addDays(1))
            takings(day);
        // Runs after every day has been drawn, so its write-offs and recoveries take their
        // main-generator draws after all the takings.
        spoiledAndReturnedBills();
        // Works only on the receivables collected in m_openReceivables during the takings; the
        // unit account added by groupExaminationAccount comes later and is not included.
        collections();
        settingsAndDefinitions();
        groupExaminationAccount();
        return m_summary;
    }

private:
    // Draws inclusively at both ends from the main generator: uniform(1, 4) yields 1, 2, 3 or 4.
    // Each call advances m_random, so adding or removing a call changes all later data for a seed.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    // The bills' later uses draw from a generator of their own, so the
    // takings stay what they were without them.
    int usageUniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_usageRandom); }
    // True with the given percent: usageChance(20) holds for draws 1 to 20 out of 1 to 100.
    bool usageChance(int percent) { return usageUniform(1, 100) <= percent; }
    // The same test on the main generator; chance(100) always holds and chance(0) never does.
    bool chance(int percent) { return uniform(1, 100) <= percent; }
    // A uniform element of the list, drawn from the main generator; the list must not be empty.
    template <typename T>
    const T& pick(const QList<T>& list) { return list.at(uniform(0, static_cast<int>(list.size()) - 1)); }
    // A whole number of fen between the bounds (in yuan).
    Currency amount(int lowYuan, int highYuan) { return Currency::fromRaw(int64_t(uniform(lowYuan * 100, highYuan * 100)) * 100); }
    // Converts an amount into the form the connected backend stores in money columns, ready for
    // binding.
    QVariant money(Currency value) const { return moneyToDb(value, m_db.backend()); }

    // The moment a time of the demo's day is recorded at.  A day's work runs
    // from about 08:00 to 17:30; made earlier on its last day, the demo draws
    // that day's moments later than an hour ago closer together into the last
    // hour (in the same order), so it never holds takings still to come.
    QDateTime past(const QDateTime& planned) const
    {
        // Squeezing applies only while now lies within the last demo day; for any other now the
        // planned moment is returned unchanged.
        const QDateTime dayStart(m_lastDay, QTime(0, 0));
        const QDateTime dayEnd = dayStart.addDays(1);
        if (m_now >= dayEnd || m_now < dayStart)
            return planned;
        // The squeezed stretch starts an hour before now, or at midnight when now is earlier than
        // 01:00.
        const QDateTime squeezedFrom = std::max(m_now.addSecs(-3600), dayStart);
        // Moments at or before the start of the squeeze are already far enough in the past and
        // stay as planned.
        if (planned <= squeezedFrom)
            return planned;
        const qint64 room = squeezedFrom.msecsTo(m_now);
        // Maps the stretch from squeezedFrom to midnight linearly onto squeezedFrom to now,
        // keeping the order. Example: now 10:00 gives squeezedFrom 09:00, one hour of room and a
        // fifteen-hour stretch; planned 17:30 lies 8.5 hours in and becomes 09:00 plus 8.5/15 of
        // an hour, about 09:34. A planned moment after midnight is clamped to midnight and so maps
        // exactly to now.
        return squeezedFrom.addMSecs(squeezedFrom.msecsTo(std::min(planned, dayEnd)) * room / squeezedFrom.msecsTo(dayEnd));
    }

    QString personName()
    {
        // Each character of this string is one surname, picked by index.
        static const QString surnames = QStringLiteral("王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗");
        static const QStringList given = {QStringLiteral("芳"), QStringLiteral("伟"), QStringLiteral("娜"), QStringLiteral("秀英"),
                                          QStringLiteral("敏"), QStringLiteral("静"), QStringLiteral("丽"), QStringLiteral("强"),
                                          QStringLiteral("磊"), QStringLiteral("军"), QStringLiteral("洋"), QStringLiteral("勇"),
                                          QStringLiteral("艳"), QStringLiteral("杰"), QStringLiteral("娟"), QStringLiteral("涛"),
                                          QStringLiteral("明"), QStringLiteral("超"), QStringLiteral("桂兰"), QStringLiteral("建华")};
        // Draws the surname and then the given name from the main generator: two draws per name.
        return surnames.at(uniform(0, static_cast<int>(surnames.size()) - 1)) + pick(given);
    }

    // Runs `sql`, prepared on first use and kept for the rest of the run.
    int insert(const QString& sql, const QVariantList& values)
    {
        // The SQL text is the cache key: operator[] adds an empty slot on first use, which is then
        // filled, and the same text from anywhere in the run reuses that one prepared query.
        std::unique_ptr<Statement>& statement = m_statements[sql];
        if (!statement)
            statement = std::make_unique<Statement>(m_db, sql);
        // Returns the RETURNING key, or 0 for statements without one.
        return statement->run(values);
    }

    void organisation()
    {
        // Codes '1' and '2' are the ABW01 values that employees and patients later choose between
        // with chance(50).
        insert(QStringLiteral("INSERT INTO ABW1 (ABW01, ABW02) VALUES ('1', '男')"), {});
        insert(QStringLiteral("INSERT INTO ABW1 (ABW01, ABW02) VALUES ('2', '女')"), {});
        const QStringList departments = {QStringLiteral("门诊收费处"), QStringLiteral("住院收费处"), QStringLiteral("财务科"),
                                         QStringLiteral("挂号室"),   QStringLiteral("内科"),     QStringLiteral("外科"),
                                         QStringLiteral("体检中心")};
        // Departments get codes 01 to 07 in list order; m_departments keeps the returned keys at
        // the same positions, which the staff list below indexes.
        Statement addDepartment(m_db, QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES (?, ?) RETURNING BCK01"));
        for (int i = 0; i < departments.size(); ++i)
            m_departments << addDepartment.run({QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), departments[i]});

        // Duty codes: '04' outpatient, '05' inpatient, '06' registration cashier, '07' finance.
        const QList<std::pair<int, QString>> staff = {
            {0, QStringLiteral("04")}, {0, QStringLiteral("04")}, {0, QStringLiteral("04")}, {3, QStringLiteral("06")},
            {1, QStringLiteral("05")}, {1, QStringLiteral("05")}, {2, QStringLiteral("07")}, {2, QStringLiteral("07")},
            {2, QStringLiteral("07")}, {4, QStringLiteral("01")}, {5, QStringLiteral("01")}, {6, QStringLiteral("01")}};
        // Each staff pair is a position in m_departments and a duty code. Employee codes run 1001
        // to 1012 in list order, and the duty code decides the group: three outpatient, two
        // inpatient and one registration cashier, and three finance staff; the three '01' staff
        // join no group but still count as employees.
        Statement addEmployee(m_db, QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, ABW01, BCE05) VALUES (?, ?, ?, ?, ?)"
                                                   " RETURNING BCE01"));
        for (int i = 0; i < staff.size(); ++i) {
            Employee employee;
            employee.code = QStringLiteral("%1").arg(1001 + i);
            employee.name = personName();
            employee.department = m_departments.at(staff[i].first);
            // Each employee takes a name and then a gender from the main generator, in that order.
            employee.id = addEmployee.run({employee.code, employee.name, employee.department,
                                           chance(50) ? QStringLiteral("1") : QStringLiteral("2"), staff[i].second});
            const QString duty = staff[i].second;
            if (duty == QLatin1String("04"))
                m_outpatientCashiers << employee;
            else if (duty == QLatin1String("05"))
                m_inpatientCashiers << employee;
            else if (duty == QLatin1String("06"))
                m_registrationCashiers << employee;
            else if (duty == QLatin1String("07"))
                m_finance << employee;
            ++m_summary.employees;
        }
        // Counts only the three cashier groups, six with the staff list above; finance staff are
        // not cashiers.
        m_summary.cashiers = static_cast<int>(m_outpatientCashiers.size() + m_inpatientCashiers.size()
                                              + m_registrationCashiers.size());
        // Host keys are kept in this order; takings uses positions 0 to 2 for outpatient, 3 and 4
        // for inpatient and 5 for registration cashiers.
        Statement addHost(m_db, QStringLiteral("INSERT INTO SysHost (HostName) VALUES (?) RETURNING HostId"));
        for (const char* name : {"SF-01", "SF-02", "SF-03", "ZY-01", "ZY-02", "GH-01", "CW-01"})
            m_hosts << addHost.run({QString::fromLatin1(name)});
    }

    // A user to create: employeeId 0 means no employee link and is stored as NULL; commands and
    // actions become SysCommandRight and SysActionRight rows under ModuleName.
    struct DemoUser {
        QString code;
        QString name;
        int employeeId;
        QList<int> commands;
        QStringList actions;
    };

    void users()
    {
        // The action catalogue is written before any right to its actions is granted.
        addActionCatalogue(m_db);
        // The administrator is first in the list and so is written first.
        QList<DemoUser> users = {{QStringLiteral("admin"), QStringLiteral("系统管理员"), 0, financeCommands(), administratorActions()}};

        const QStringList cashierActions = {QStringLiteral("Act_All"), QStringLiteral("Act_Date"), QStringLiteral("Act_Filter"),
                                            QStringLiteral("Act_Preview"), QStringLiteral("Act_Print"),
                                            QStringLiteral("Act_ForbitDate"), QStringLiteral("Act_Reprint"),
                                            QStringLiteral("Act_Invoicing"), QStringLiteral("Act_MakeInvoice")};
        // Every cashier of the three groups becomes a user coded and named like the employee, with
        // the same two commands and the cashier actions.
        for (const QList<Employee>* group : {&m_outpatientCashiers, &m_inpatientCashiers, &m_registrationCashiers})
            for (const Employee& cashier : *group)
                users.append({cashier.code, cashier.name, cashier.id, {23, 33}, cashierActions});

        const QStringList financeRights = {QStringLiteral("Act_All"), QStringLiteral("Act_Date"), QStringLiteral("Act_Check"),
                                           QStringLiteral("Act_BatCheck"), QStringLiteral("Act_BackMoney"),
                                           QStringLiteral("Act_Filter"), QStringLiteral("Act_Param"), QStringLiteral("Act_Add"),
                                           QStringLiteral("Act_Cancel"), QStringLiteral("Act_Preview"), QStringLiteral("Act_Print")};
        // Remitting for a cashier from the monitor opens the remittance
        // editor, which asks for the cashier remittance command.
        users.append({m_finance[0].code, m_finance[0].name, m_finance[0].id, {21, 23, 33, 36}, financeRights});
        // The second finance employee gets the same actions as the first but not command 23.
        users.append({m_finance[1].code, m_finance[1].name, m_finance[1].id, {21, 33, 36}, financeRights});

        const QStringList keeperRights = {QStringLiteral("Action_Add"), QStringLiteral("Action_Edit"), QStringLiteral("Action_Delete"),
                                          QStringLiteral("Action_CanUse"), QStringLiteral("Action_Tzxz"), QStringLiteral("Act_AsynQua"),
                                          QStringLiteral("Act_RecoverBill"), QStringLiteral("Act_Paramters"), QStringLiteral("Act_Add"),
                                          QStringLiteral("Act_Preview"), QStringLiteral("Act_Print"), QStringLiteral("Act_MakeInvoice"),
                                          QStringLiteral("Act_Reprint"), QStringLiteral("Act_Invoicing"), QStringLiteral("act_EditQuery")};
        // The third finance employee becomes the bill keeper: billStock issues ranges from this
        // employee and spoiledAndReturnedBills excludes this employee's ranges, so users must run
        // before billStock.
        m_billKeeper = m_finance[2];
        users.append({QStringLiteral("pjgl"), m_billKeeper.name, m_billKeeper.id, {4, 23, 37}, keeperRights});

        // The slow hashes are computed side by side, as many at once as the
        // machine has threads (each takes its own block of memory).
        const qsizetype batch = std::max(1, QThread::idealThreadCount());
        // Users are hashed in batches of batch: with 4 threads and 11 users the batches are 0 to
        // 3, 4 to 7 and 8 to 10. Each hash runs on its own thread, but the rows are written on
        // this thread in list order, so the connection is used only here and UserIDs follow the
        // list.
        for (qsizetype first = 0; first < users.size(); first += batch) {
            std::vector<std::future<PasswordHash>> hashes;
            const qsizetype last = std::min(users.size(), first + batch);
            for (qsizetype i = first; i < last; ++i)
                hashes.push_back(std::async(std::launch::async,
                                            [this] { return PasswordHash::create(m_options.password, m_options.passwordCost); }));
            // get() waits for each hash in turn and rethrows any exception the hash threw, which
            // then aborts the seed.
            for (qsizetype i = first; i < last; ++i)
                addUser(users[i], hashes[static_cast<size_t>(i - first)].get());
        }

        // The host's right to design report formats: the administrator and
        // the bill keeper hold it.
        insert(QStringLiteral("INSERT INTO SysAction (ModuleName, ActionName, Caption) VALUES (?, ?, ?)"),
               {QStringLiteral("Quorvia"), QStringLiteral("Act_DesignReport"), QStringLiteral("设计报表")});
        // There is no RETURNING, so insert gives 0. The SELECT grants the right to those users
        // whose codes are admin or pjgl, under "Quorvia" rather than ModuleName.
        insert(QStringLiteral("INSERT INTO SysActionRight (UserID, ModuleName, ActionName)"
                              " SELECT UserID, ?, ? FROM SysUser WHERE UserCode IN (?, ?)"),
               {QStringLiteral("Quorvia"), QStringLiteral("Act_DesignReport"), QStringLiteral("admin"), QStringLiteral("pjgl")});
    }

    // Writes the SysUser row with the precomputed hash, then one right row per command and per
    // action. These two statements are local, so they are prepared again for each user instead of
    // being cached.
    void addUser(const DemoUser& user, const PasswordHash& hash)
    {
        // CreatedAt is 08:00 on the first demo day, squeezed by past() when that day is also the
        // last day and now is earlier.
        const int userId = insert(QStringLiteral("INSERT INTO SysUser (UserCode, UserName, BCE01, PwdSalt, PwdHash, PwdIterations, CreatedAt)"
                                                 " VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING UserID"),
                                  {user.code, user.name,
                                   user.employeeId > 0 ? QVariant(user.employeeId) : QVariant(QMetaType::fromType<int>()),
                                   hash.saltColumn(), hash.hashColumn(), hash.iterations,
                                   past(QDateTime(m_firstDay, QTime(8, 0)))});
        Statement grantCommand(m_db, QStringLiteral("INSERT INTO SysCommandRight (UserID, ModuleName, CommandNo) VALUES (?, ?, ?)"));
        for (int command : user.commands)
            grantCommand.run({userId, ModuleName, command});
        Statement grantAction(m_db, QStringLiteral("INSERT INTO SysActionRight (UserID, ModuleName, ActionName) VALUES (?, ?, ?)"));
        for (const QString& action : user.actions)
            grantAction.run({userId, ModuleName, action});
        ++m_summary.users;
    }

    // Writes the fixed reference rows: bill kinds 1 to 5, charge ranges 1 to 3, payment classes,
    // payment kinds and the kinds each charging scene offers.
    void billKindsAndPaymentKinds()
    {
        const QStringList kinds = {QStringLiteral("挂号票据"), QStringLiteral("门诊发票"), QStringLiteral("预交款收据"),
                                   QStringLiteral("住院发票"), QStringLiteral("会员卡收据")};
        const QStringList places = {QStringLiteral("挂号"), QStringLiteral("门诊"), QStringLiteral("预交款"),
                                    QStringLiteral("住院"), QStringLiteral("会员卡")};
        // Kind numbers follow list positions and are used as literals later: 1 registration bills,
        // 2 outpatient invoices, 3 prepayment receipts, 4 inpatient invoices, 5 member card
        // receipts. The last column is 1 only for kinds 3 and 5.
        for (int i = 0; i < kinds.size(); ++i)
            insert(QStringLiteral("INSERT INTO AAK1 (AAK01, AAK02, AAK03, AAK04) VALUES (?, ?, ?, ?)"),
                   {i + 1, kinds[i], places[i], i == 2 || i == 4 ? 1 : 0});
        const QStringList ranges = {QStringLiteral("门诊"), QStringLiteral("住院"), QStringLiteral("门诊住院")};
        // Range numbers 1 to 3; takings passes 1 for registration and outpatient charges and 2 for
        // inpatient ones.
        for (int i = 0; i < ranges.size(); ++i)
            insert(QStringLiteral("INSERT INTO ACF1 (ACF01, ACF02) VALUES (?, ?)"), {i + 1, ranges[i]});

        const QList<std::pair<QString, QString>> classes = {
            {QStringLiteral("01"), QStringLiteral("现金")},     {QStringLiteral("02"), QStringLiteral("支票")},
            {QStringLiteral("03"), QStringLiteral("银行卡")},   {QStringLiteral("04"), QStringLiteral("医保")},
            {QStringLiteral("05"), QStringLiteral("移动支付")}, {QStringLiteral("06"), QStringLiteral("单位记账")},
            {QStringLiteral("07"), QStringLiteral("转账")},
            {QStringLiteral("08"), QStringLiteral("欠费")},     {QStringLiteral("11"), QStringLiteral("会员卡")},
            {QStringLiteral("42"), QStringLiteral("会员积分")}, {QStringLiteral("98"), QStringLiteral("优惠")},
            {QStringLiteral("99"), QStringLiteral("预交款")}};
        for (const auto& [code, name] : classes)
            insert(QStringLiteral("INSERT INTO AAO1 (AAO01, AAO02) VALUES (?, ?)"), {code, name});

        // tag, number and numberEditable go straight into BBP06, BBP09 and BBP12; only the
        // insurance row sets tag.
        struct KindRow { QString name; QString code; int tag; int number; int numberEditable; };
        const QList<KindRow> rows = {
            {QStringLiteral("现金"), QStringLiteral("01"), 0, 0, 0},        {QStringLiteral("支票"), QStringLiteral("02"), 0, 1, 1},
            {QStringLiteral("银联卡"), QStringLiteral("03"), 0, 1, 0},      {QStringLiteral("医保统筹"), QStringLiteral("04"), 1, 0, 0},
            {QStringLiteral("微信支付"), QStringLiteral("05"), 0, 1, 1},    {QStringLiteral("团检单位记账"), QStringLiteral("06"), 0, 1, 1},
            {QStringLiteral("病人欠费"), QStringLiteral("08"), 0, 0, 0},    {QStringLiteral("会员卡"), QStringLiteral("11"), 0, 1, 1},
            {QStringLiteral("会员积分"), QStringLiteral("42"), 0, 0, 0},    {QStringLiteral("优惠减免"), QStringLiteral("98"), 0, 0, 0},
            {QStringLiteral("[冲预交款]"), QStringLiteral("99"), 0, 0, 0}, {QStringLiteral("银行转账"), QStringLiteral("07"), 0, 1, 1}};
        Statement addKind(m_db, QStringLiteral("INSERT INTO BBP1 (BBP02, AAO01, BBP06, BBP09, BBP12) VALUES (?, ?, ?, ?, ?)"
                                               " RETURNING BBP01"));
        // Each class code appears in one row, so m_paymentKinds holds exactly one kind per code,
        // and that code is what all later lookups use.
        for (const KindRow& row : rows)
            m_paymentKinds.insert(row.code, {addKind.run({row.name, row.code, row.tag, row.number, row.numberEditable}),
                                             row.name, row.code});

        // Scenes: '01' registration, '02' collection, '03' inpatient, '04' outpatient.
        const QList<std::pair<QString, QStringList>> scenes = {
            {QStringLiteral("01"), {QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("05")}},
            {QStringLiteral("02"), {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("06"),
                                    QStringLiteral("07")}},
            {QStringLiteral("03"), {QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("04"), QStringLiteral("99")}},
            {QStringLiteral("04"), {QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("04"), QStringLiteral("05"),
                                    QStringLiteral("06"), QStringLiteral("07"), QStringLiteral("08"), QStringLiteral("98")}}};
        // For each scene the first listed kind gets BBS03 = 1 and BBS04 holds the list position.
        // value() would give id 0 for a code without a kind, but every code listed here has one.
        Statement addScene(m_db, QStringLiteral("INSERT INTO BBS1 (BBS01, BBP01, BBS03, BBS04) VALUES (?, ?, ?, ?)"));
        for (const auto& [scene, codes] : scenes)
            for (int i = 0; i < codes.size(); ++i)
                addScene.run({scene, m_paymentKinds.value(codes[i]).id, i == 0 ? 1 : 0, i});
    }

    // Writes fee items, units and 80 patients, keeping the keys the takings draw from.
    void itemsUnitsAndPatients()
    {
        const QStringList items = {QStringLiteral("挂号费"), QStringLiteral("诊查费"), QStringLiteral("西药费"),
                                   QStringLiteral("中成药费"), QStringLiteral("检查费"), QStringLiteral("化验费"),
                                   QStringLiteral("治疗费"), QStringLiteral("床位费"), QStringLiteral("护理费"),
                                   QStringLiteral("手术费"), QStringLiteral("体检费")};
        Statement addFee(m_db, QStringLiteral("INSERT INTO ABF1 (ABF02) VALUES (?) RETURNING ABF01"));
        Statement addIncome(m_db, QStringLiteral("INSERT INTO BAX1 (BAX02, BAX03, ABF01) VALUES (?, ?, ?) RETURNING BAX01"));
        // m_feeNames, m_incomeItems and this list share positions: position 0 is the registration
        // fee used alone on registration bills, positions 1 to 6 serve outpatient and 1 to 9
        // inpatient charges.
        m_feeNames = items;
        // Each item gets an ABF1 fee row whose key the BAX1 income row references; income codes
        // run SR01 to SR11.
        for (int i = 0; i < items.size(); ++i)
            m_incomeItems << addIncome.run({QStringLiteral("SR%1").arg(i + 1, 2, 10, QLatin1Char('0')), items[i],
                                            addFee.run({items[i]})});

        const QStringList units = {QStringLiteral("星海电子有限公司"), QStringLiteral("东方纺织集团"), QStringLiteral("市第一中学"),
                                   QStringLiteral("恒通物流公司"), QStringLiteral("新城建设集团"), QStringLiteral("绿源食品厂")};
        Statement addUnit(m_db, QStringLiteral("INSERT INTO BAQ1 (BAQ02, BAQ03, BAQ04) VALUES (?, ?, ?) RETURNING BAQ01"));
        // Units get codes DW001 to DW006 and a contact name; m_units pairs each returned key with
        // the unit name.
        for (int i = 0; i < units.size(); ++i) {
            m_units << std::pair(addUnit.run({QStringLiteral("DW%1").arg(i + 1, 3, 10, QLatin1Char('0')), units[i], personName()}),
                                 units[i]);
            ++m_summary.units;
        }

        Statement addPatient(m_db, QStringLiteral("INSERT INTO VAA1 (VAA03, VAA05, VAA07, VAA10, ABW01, BAQ01)"
                                                  " VALUES (?, ?, ?, ?, ?, ?) RETURNING VAA01"));
        Statement addRegistration(m_db, QStringLiteral("INSERT INTO PEB1 (VAA01, BAQ01, PEB03, PEB04) VALUES (?, ?, ?, ?)"));
        // The unit is drawn for every patient, even one not placed in a unit, so each patient
        // always takes the same number of main draws.
        for (int i = 0; i < 80; ++i) {
            const bool inUnit = chance(30);
            const auto& unit = pick(m_units);
            // Patients get codes P000001 to P000080 and VAA07 values from 100000 upwards; BAQ01 is
            // NULL for a patient outside a unit.
            const int id = addPatient.run({QStringLiteral("P%1").arg(i + 1, 6, 10, QLatin1Char('0')), personName(), 100000 + i,
                                           uniform(1, 90), chance(50) ? QStringLiteral("1") : QStringLiteral("2"),
                                           inUnit ? QVariant(unit.first) : QVariant(QMetaType::fromType<int>())});
            m_patients << id;
            // Only unit patients get a PEB1 registration dated on the first day and an entry in
            // m_unitOfPatient, which later decides unit accounts and examination groups.
            if (inUnit) {
                addRegistration.run({id, unit.first, unit.second, m_firstDay});
                m_unitOfPatient.insert(id, unit.first);
            }
            ++m_summary.patients;
        }
    }

    // One stock-in record per bill kind and one range per cashier and kind.
    void billStock()
    {
        // Each kind's stock is issued to one cashier group: registration cashiers hold kinds 1 and
        // 5, outpatient cashiers kind 2, and inpatient cashiers kinds 3 and 4.
        struct Stock { int kind; QString prefix; QList<Employee> cashiers; };
        const QList<Stock> stock = {{1, QStringLiteral("GH"), m_registrationCashiers},
                                    {2, QStringLiteral("MZ"), m_outpatientCashiers},
                                    {3, QStringLiteral("YJ"), m_inpatientCashiers},
                                    {4, QStringLiteral("ZY"), m_inpatientCashiers},
                                    {5, QStringLiteral("HY"), m_registrationCashiers}};
        // Bill numbers are the prefix plus eight zero-padded digits, so their length is the prefix
        // length plus 8, ten for the two-letter prefixes.
        constexpr int Digits = 8;
        // Bills per stock batch: the first batch holds numbers 1 to 20000, the second 20001 to
        // 40000.
        constexpr int Paper = 20000;
        // Bills per cashier range.
        constexpr int PerRange = 1000;
        constexpr int KeeperSpare = 500;   // a spare range the bill keeper holds, not used yet
        Statement addStock(m_db, QStringLiteral("INSERT INTO FAH1 (FAH02, AAK01, FAH06, FAH07, FAH08, FAH09, FAH10, FAH11, FAH12,"
                                                " FAH14, FAH15, FAH21, FAH22, BCE01A, BCE03A, BCE01B, BCE03B)"
                                                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING FAH01"));
        Statement addRange(m_db, QStringLiteral("INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA11, FAA12,"
                                                " FAA17, FAA18, FAA23, FAA25, FAA28, FAA29, BCE01, BCE03A, BCE01B, BCE03B, FAH01)"
                                                " VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, '1', ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // The first batch comes in three days before the first demo day; cashier ranges are issued
        // the day before it.
        const QDate stockDay = m_firstDay.addDays(-3);
        for (const Stock& s : stock) {
            // Bills taken from the first batch: kind 2 with three outpatient cashiers issues 3 ×
            // 1000 + 500 = 3500, so the stock row records 20000 − 3500 = 16500 remaining.
            const int issued = static_cast<int>(s.cashiers.size()) * PerRange + KeeperSpare;
            const QString first = QString::number(1).rightJustified(Digits, u'0');
            const QString last = QString::number(Paper).rightJustified(Digits, u'0');
            // Stock codes are RK, the stock day as yyyyMMdd and the kind number.
            const int stockId = addStock.run({QStringLiteral("RK%1%2").arg(stockDay.toString(QStringLiteral("yyyyMMdd"))).arg(s.kind),
                                              s.kind, QStringLiteral("%1第一批").arg(s.prefix), s.prefix, first, last, 1, Paper,
                                              Paper, Paper - issued, QDateTime(stockDay, QTime(9, 30)), QStringLiteral("年度采购"),
                                              static_cast<int>(s.prefix.size()) + Digits, m_billKeeper.id, m_billKeeper.name,
                                              m_billKeeper.id, m_billKeeper.name});
            // The next batch of paper, taken in lately (the stock-in window's
            // default month lists it), all of it still in stock.
            const QDate restockDay = m_lastDay.addDays(-2);
            // Its remaining count equals its size, 20000, because no range is drawn from it.
            addStock.run({QStringLiteral("RK%1%2").arg(restockDay.toString(QStringLiteral("yyyyMMdd"))).arg(s.kind), s.kind,
                          QStringLiteral("%1第二批").arg(s.prefix), s.prefix,
                          QString::number(Paper + 1).rightJustified(Digits, u'0'),
                          QString::number(2 * Paper).rightJustified(Digits, u'0'), Paper + 1, 2 * Paper, Paper, Paper,
                          QDateTime(restockDay, QTime(9, 45)), QStringLiteral("年度采购"),
                          static_cast<int>(s.prefix.size()) + Digits, m_billKeeper.id, m_billKeeper.name, m_billKeeper.id,
                          m_billKeeper.name});
            // A five-flag string with only the kind's position set: kind 2 gives "01000".
            QString places = QStringLiteral("00000");
            places[s.kind - 1] = u'1';
            // Cashier i gets numbers 1 + 1000i to 1000(i + 1): for i = 1 with prefix MZ these are
            // MZ00001001 to MZ00002000.
            for (int i = 0; i < s.cashiers.size(); ++i) {
                const int start = 1 + i * PerRange;
                const int end = start + PerRange - 1;
                const QString startDigits = QString::number(start).rightJustified(Digits, u'0');
                const QString endDigits = QString::number(end).rightJustified(Digits, u'0');
                addRange.run({s.kind, s.prefix, s.prefix + startDigits, s.prefix + endDigits, start, end,
                              static_cast<int>(s.prefix.size()) + Digits, m_firstDay.addDays(-1), PerRange,
                              QStringLiteral("开始号码：%1%2;结束号码：%1%3;票据总数：%4").arg(s.prefix, startDigits, endDigits).arg(PerRange),
                              s.kind == 3 || s.kind == 5 ? 1 : 0, places, QStringLiteral("1440%1").arg(s.kind),
                              s.cashiers[i].id, s.cashiers[i].name, m_billKeeper.id, m_billKeeper.name, stockId});
                ++m_summary.ranges;
            }
            // The keeper's spare follows the last cashier range: with three cashiers it runs 3001
            // to 3500 and is dated two days before the last day.
            const int spareStart = 1 + static_cast<int>(s.cashiers.size()) * PerRange;
            const QString spareFirst = QString::number(spareStart).rightJustified(Digits, u'0');
            const QString spareLast = QString::number(spareStart + KeeperSpare - 1).rightJustified(Digits, u'0');
            addRange.run({s.kind, s.prefix, s.prefix + spareFirst, s.prefix + spareLast, spareStart, spareStart + KeeperSpare - 1,
                          static_cast<int>(s.prefix.size()) + Digits, m_lastDay.addDays(-2), KeeperSpare,
                          QStringLiteral("开始号码：%1%2;结束号码：%1%3;票据总数：%4").arg(s.prefix, spareFirst, spareLast).arg(KeeperSpare),
                          s.kind == 3 || s.kind == 5 ? 1 : 0, places, QStringLiteral("1440%1").arg(s.kind),
                          m_billKeeper.id, m_billKeeper.name, m_billKeeper.id, m_billKeeper.name, stockId});
            ++m_summary.ranges;
        }
    }

    // After the takings: a few spoiled bills written off ahead in each kind's
    // first cashier range, the last hundred bills of each kind's last cashier
    // range taken back to stock, and of the member-card kind the whole rest.
    void spoiledAndReturnedBills()
    {
        // Write-offs and recoveries go through BillRunStore, both at 17:30 on the last day or
        // earlier when squeezed.
        BillRunStore runs(m_db);
        const QDateTime evening = past(QDateTime(m_lastDay, QTime(17, 30)));
        for (int kind = 1; kind <= 5; ++kind) {
            QList<std::pair<int, int>> cashierRanges;
            // Ranges of the kind other than the keeper's spare, oldest key first, so first() is
            // the first cashier's range and last() the last cashier's; a kind without such ranges
            // is skipped.
            QSqlQuery rows = runBound(m_db, QStringLiteral("SELECT FAA01, BCE01 FROM FAA1 WHERE AAK01 = ? AND BCE01 <> ? ORDER BY FAA01"),
                                      {kind, m_billKeeper.id});
            while (rows.next())
                cashierRanges.append({rows.value(0).toInt(), rows.value(1).toInt()});
            if (cashierRanges.isEmpty())
                continue;
            const auto [spoiledIn, cashier] = cashierRanges.first();
            // Read after the takings, so current reflects how far the cashier's drawing has
            // reached.
            const RangeNumbers spoiled = readRangeNumbers(m_db, spoiledIn, false);
            // Spoiled numbers lie 50 beyond current, where the drawing has not reached: current 12
            // writes off from 62 to 62, 63 or 64, one to three bills.
            const qint64 from = spoiled.current + 50;
            runs.writeOff({spoiledIn, kind, cashier, evening, from, from + uniform(0, 2)});

            const RangeNumbers returned = readRangeNumbers(m_db, cashierRanges.last().first, false);
            // Kind 5 gives back its whole range from its first number; other kinds give back the
            // last hundred, so a range 2001 to 3000 returns 2901 to 3000. With a single cashier
            // the first and last range are the same one.
            const qint64 start = kind == 5 ? returned.first : returned.last - 99;
            runs.recover(returned.id, returned.number(start), returned.lastNumber(), QStringLiteral("交回库房"), m_billKeeper.name);
        }
    }

    // One day of every cashier: a float on the first day, charges,
    // prepayments, and the hand-in at the end of the day (except the last).
    void takings(QDate day)
    {
        // Registration cashiers charge kind 1 bills in range 1, outpatient cashiers kind 2 in
        // range 1, inpatient cashiers kind 4 in range 2; the order of the groups fixes the order
        // of the day's draws.
        for (const Employee& cashier : std::as_const(m_registrationCashiers))
            cashierDay(cashier, day, 1, 1, m_hosts[5]);
        for (int i = 0; i < m_outpatientCashiers.size(); ++i)
            cashierDay(m_outpatientCashiers[i], day, 2, 1, m_hosts[i % 3]);
        for (int i = 0; i < m_inpatientCashiers.size(); ++i)
            cashierDay(m_inpatientCashiers[i], day, 4, 2, m_hosts[3 + i % 2]);
    }

    // One cashier's day: the float on the first day, the charges at rising times, later uses of
    // the day's bills, perhaps a free-standing invoice, and the remittance.
    void cashierDay(const Employee& cashier, QDate day, int billKind, int range, int host)
    {
        if (day == m_firstDay)
            loan(cashier, day);
        // The day starts between 08:00 and 08:20, and each charge comes 300 to 2000 seconds after
        // the one before, so fourteen charges end at 16:06:40 at the latest.
        QTime time(8, uniform(0, 20));
        const int count = billKind == 4 ? uniform(2, 5) : uniform(6, 14);
        // The day's prints belong to this cashier only; laterUses picks from them.
        m_dayPrints.clear();
        for (int i = 0; i < count; ++i) {
            time = time.addSecs(uniform(300, 2000));
            const QDateTime at = past(QDateTime(day, time));
            // Half of the inpatient charges are preceded by a prepayment at the same moment.
            if (billKind == 4 && chance(50))
                prepayment(cashier, at, host);
            settlement(cashier, at, billKind, range, host);
        }
        // Receives the unsqueezed time of the last charge; laterUses squeezes each moment it makes
        // itself.
        laterUses(cashier, QDateTime(day, time), host);
        // usageChance is always drawn first, so the usage sequence does not depend on the rest of
        // the test; on the last day the first outpatient cashier always issues an invoice.
        if (billKind == 2 && (usageChance(20) || (day == m_lastDay && cashier.id == m_outpatientCashiers.first().id)))
            issueInvoice(cashier, past(QDateTime(day, time.addSecs(1800))), host);
        // The last day is not remitted, so its money lines stay unremitted.
        if (day < m_lastDay)
            remit(cashier, day, range);
    }

    // Lends each cashier a float of 500 at 07:50 on the first day, handed out by the first finance
    // employee; remit may later hand the float back.
    void loan(const Employee& cashier, QDate day)
    {
        insert(QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, BCK01A, FAK04, FAK06, FAK10, FAK19, BCE01, BCE03)"
                              " VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?)"),
               {cashier.id, cashier.name, cashier.department, money(Currency::fromUnits(500)), past(QDateTime(day, QTime(7, 50))),
                QStringLiteral("备用金"), m_finance[0].id, m_finance[0].name});
    }

    // Takes a prepayment on a kind 3 receipt. Cash comes 60% of the time, card 28% and transfer
    // 12%, because the second chance is drawn only when the first fails.
    void prepayment(const Employee& cashier, const QDateTime& at, int host)
    {
        const int patient = pick(m_patients);
        const PaymentKind& kind =
            m_paymentKinds[chance(60) ? QStringLiteral("01") : chance(70) ? QStringLiteral("03") : QStringLiteral("07")];
        const DrawnBill bill = BillNumberDrawer(m_db).draw(3, cashier.id, host);
        // Whole units from 500 to 5000 in steps of 100.
        const Currency paid = Currency::fromUnits(uniform(5, 50) * 100);
        const int print = printRecord(3, bill, cashier, at, host, paid);
        // A type 2 line in range 2 with no settlement, pointing at the print just written.
        const int line = moneyLine(2, 0, patient, kind, paid, cashier, at, 2, print);
        // The print was written with FAC04 0 because the line needs the print's key first; now the
        // print points back at the line.
        insert(QStringLiteral("UPDATE FAC1 SET FAC04 = ? WHERE FAC01 = ?"), {line, print});
        m_dayPrints.append({3, bill.number, line, print, bill.rangeId});
        ++m_summary.prepayments;
    }

    // Writes one charge: print record, VAK1 settlement, fee details, payment lines and any
    // receivables, in that order because each later row carries an earlier key.
    void settlement(const Employee& cashier, const QDateTime& at, int billKind, int range, int host)
    {
        const int patient = pick(m_patients);
        const DrawnBill bill = BillNumberDrawer(m_db).draw(billKind, cashier.id, host);
        QList<std::pair<int, Currency>> details;
        if (billKind == 1) {
            // A registration bill is one fee of 5, 10, 15 or 20.
            details << std::pair(m_incomeItems[0], Currency::fromUnits(uniform(1, 4) * 5));
        } else {
            // Other kinds get one to three details.
            for (int i = uniform(1, 3); i > 0; --i)
                details << std::pair(m_incomeItems[uniform(1, billKind == 4 ? 9 : 6)],
                                     billKind == 4 ? amount(200, 6000) : amount(5, 400));
        }
        Currency total;
        for (const auto& detail : details)
            total += detail.second;

        // The bill is printed with the total before the settlement exists; FAC04 is filled in once
        // the settlement key is known.
        const int print = printRecord(billKind, bill, cashier, at, host, total);
        // An outpatient charge of a unit's registered patient is the unit's
        // group examination: one group a unit and day.
        const int unit = billKind == 2 ? m_unitOfPatient.value(patient) : 0;
        const int group = unit > 0 ? examinationGroup(unit, at.date()) : 0;
        // Settlement codes are JS, the date, the cashier code and a six-digit count over the whole
        // run: the 42nd settlement by cashier 1001 ends in 1001000042.
        const int settlementId = insert(QStringLiteral("INSERT INTO VAK1 (VAK02, VAK03, VAA01, VAA07, VAK04, VAK10, VAK28, PEC01, ACF01, BCE01, FAC01)"
                                                       " VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?) RETURNING VAK01"),
                                        {QStringLiteral("JS%1%2%3").arg(at.toString(QStringLiteral("yyyyMMdd")), cashier.code)
                                             .arg(m_summary.settlements + 1, 6, 10, QLatin1Char('0')),
                                         billKind, patient, money(total), at, group, unit, range, cashier.id, print});
        insert(QStringLiteral("UPDATE FAC1 SET FAC04 = ? WHERE FAC01 = ?"), {settlementId, print});
        m_dayPrints.append({billKind, bill.number, settlementId, print, bill.rangeId});
        for (const auto& detail : details)
            insert(QStringLiteral("INSERT INTO VAJ1 (VAK01, BAX01, VAJ13) VALUES (?, ?, ?)"),
                   {settlementId, detail.first, money(detail.second)});

        // Each part of the split becomes a type 1 line against the settlement; unit account and
        // debt parts also open a receivable.
        for (const MoneyLine& line : paymentSplit(patient, total, billKind)) {
            const int lineId = moneyLine(1, settlementId, patient, *line.kind, line.amount, cashier, at, range, print);
            if (line.kind->classCode == QLatin1String("06") || line.kind->classCode == QLatin1String("08"))
                receivable(patient, lineId, *line.kind, line.amount, cashier, at);
            // Paid from the patient's prepayment: the prepayment is used up
            // by as much, so the cashier takes in no new money for it.
            if (line.kind->classCode == QLatin1String("99"))
                moneyLine(2, 0, patient, *line.kind, -line.amount, cashier, at, range, 0);
        }
        ++m_summary.settlements;
    }

    // The group number of a unit's examinations on a day, numbered as the
    // groups appear.
    int examinationGroup(int unit, QDate day)
    {
        // operator[] inserts 0 for a new pair and the map's size then numbers it: the first new
        // unit and day gets 1, the next 2, counted across the whole run, not per day.
        int& group = m_examinationGroups[{unit, day.toJulianDay()}];
        if (group == 0)
            group = static_cast<int>(m_examinationGroups.size());
        return group;
    }

    // How a charge is paid: mostly cash; some by card; a unit's patient
    // partly on the unit's account; an insured patient half by the
    // insurance; now and then a debt; an inpatient partly from the
    // prepayment or by bank transfer.
    QList<MoneyLine> paymentSplit(int patient, Currency total, int billKind)
    {
        // Returns pointers into m_paymentKinds; every code passed here is a key written in
        // billKindsAndPaymentKinds, so operator[] only finds and never inserts.
        const auto kind = [&](const char* code) { return &m_paymentKinds[QString::fromLatin1(code)]; };
        // Half the total rounded down to whole fen, with the other part taking the rest: 12.35
        // splits into 6.17 and 6.18.
        const Currency part = Currency::fromRaw(total.raw() / 200 * 100);   // half, whole fen
        // Branches are tried in order and a chance is drawn only when its branch is reached, so
        // each later branch's share is its percent of what the earlier ones left; the unit test
        // applies to every bill kind.
        if (billKind == 4 && chance(60))
            return {{kind("99"), part}, {kind("01"), total - part}};
        if (m_unitOfPatient.contains(patient) && chance(60))
            return {{kind("06"), part}, {kind("01"), total - part}};
        if (billKind >= 2 && chance(20))
            return {{kind("04"), part}, {kind("01"), total - part}};
        // Debt arises only on outpatient bills and transfer only on inpatient bills, each for the
        // whole total.
        if (billKind == 2 && chance(4))
            return {{kind("08"), total}};
        if (billKind == 4 && chance(25))
            return {{kind("07"), total}};
        if (chance(25))
            return {{kind(chance(50) ? "03" : "05"), total}};
        return {{kind("01"), total}};
    }

    // A bill printed today, as its later uses need it.
    struct DayPrint {
        // Bill kind, 1 to 4 in the takings.
        int kind;
        // Bill number as printed, which a reprint uses again.
        QString number;
        int key;       // FAC04: the settlement or prepayment line
        // FAC01 of the print record, referenced by a return.
        int printId;
        // FAA01 of the range the number came from, also needed to record a return.
        int rangeId;
    };

    // After a cashier's takings of a day, some bills of each kind are
    // printed again under their number (重打), again under a new number
    // (补打, the old number taken back) or returned (退单).  On the last day
    // every kind printed goes through all of them, so today's usage list
    // shows each.
    void laterUses(const Employee& cashier, const QDateTime& after, int host)
    {
        const bool lastDay = after.date() == m_lastDay;
        QDateTime at = after;
        // Each use comes 2 to 15 minutes after the one before; at keeps the unsqueezed moment and
        // past() is applied only to the value returned, so the gaps are not shrunk twice.
        const auto later = [&] {
            at = at.addSecs(usageUniform(120, 900));
            return past(at);
        };
        // Kind 5 is never charged in the takings, so only kinds 1 to 4 are looked at.
        for (int kind : {1, 2, 3, 4}) {
            QList<DayPrint> prints;
            for (const DayPrint& print : std::as_const(m_dayPrints))
                if (print.kind == kind)
                    prints.append(print);
            if (prints.isEmpty())
                continue;
            // Shuffled with the usage generator, leaving the main generator's sequence untouched.
            std::shuffle(prints.begin(), prints.end(), m_usageRandom);
            if (lastDay) {
                // One bill: reprinted, then reissued, and the new bill returned.
                reprint(prints[0], cashier, later(), host);
                const DayPrint reissued = reissue(prints[0], cashier, later(), host);
                // With a single print of the kind the return falls on the reissued bill, whose
                // print and range come from the reissue.
                returnBill(prints.size() > 1 ? prints[1] : reissued, cashier, later(), host);
                continue;
            }
            // next gives each use a different bill and stops the uses once the kind runs out of
            // prints.
            qsizetype next = 0;
            if (usageChance(35))
                reprint(prints[next++], cashier, later(), host);
            if (next < prints.size() && usageChance(20))
                reissue(prints[next++], cashier, later(), host);
            if (next < prints.size() && usageChance(15))
                returnBill(prints[next++], cashier, later(), host);
        }
    }

    // Fills a BillPrint repeating an earlier print: the same key, the given number, and for kinds
    // other than 3 a 40% chance of a unit as title with a taxpayer id of fixed text around eight
    // random digits, all drawn from the usage generator.
    BillPrint usePrint(const DayPrint& print, BillReprint reprint, const QString& number, const Employee& cashier,
                       const QDateTime& at, int host, const QString& remark)
    {
        BillPrint bill;
        bill.kind = print.kind;
        bill.reprint = reprint;
        bill.number = number;
        bill.key = print.key;
        bill.invoiceNumber = number;
        bill.remark = remark;
        bill.employeeId = cashier.id;
        bill.employeeName = cashier.name;
        bill.hostId = host;
        bill.when = at;
        if (print.kind != 3 && usageChance(40)) {
            bill.title = m_units.at(usageUniform(0, static_cast<int>(m_units.size()) - 1)).second;
            bill.taxpayerId = QStringLiteral("9144%1").arg(usageUniform(10000000, 99999999)) + QStringLiteral("MA5");
        }
        return bill;
    }

    // Records a print under the same number; no new number is drawn, so the range is not advanced.
    void reprint(const DayPrint& print, const Employee& cashier, const QDateTime& at, int host)
    {
        BillPrintRecorder(m_db).record(usePrint(print, BillReprint::SameNumber, print.number, cashier, at, host,
                                                QStringLiteral("卡纸重打")));
        ++m_summary.reprints;
    }

    // Draws a new number from the cashier's range, records the print under it and returns a
    // DayPrint with the new number, print and range but the old key, so a return can follow it.
    DayPrint reissue(const DayPrint& print, const Employee& cashier, const QDateTime& at, int host)
    {
        const DrawnBill bill = BillNumberDrawer(m_db).draw(print.kind, cashier.id, host);
        const RecordedPrint recorded = BillPrintRecorder(m_db).record(
            usePrint(print, BillReprint::NewNumber, bill.number, cashier, at, host, QStringLiteral("票据污损，换新票据补打")));
        ++m_summary.reissues;
        return {print.kind, bill.number, print.key, recorded.printId, recorded.rangeId};
    }

    // A charge refunded: its bill comes back (退单).
    void returnBill(const DayPrint& print, const Employee& cashier, const QDateTime& at, int host)
    {
        // A FAB1 row of type 2 against the print's range and print, where printRecord writes type
        // 1 for the first use.
        insert(QStringLiteral("INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, FAB14, FAC01, BCE01, BCE03, HostId)"
                              " VALUES (?, ?, ?, 2, ?, ?, ?, ?, ?, ?)"),
               {print.rangeId, print.kind, print.number, at, QStringLiteral("退费收回"), print.printId, cashier.id, cashier.name,
                host});
        ++m_summary.returns;
    }

    // A free-standing outpatient invoice for a unit, its amount spread over
    // one to three fee items.
    void issueInvoice(const Employee& cashier, const QDateTime& at, int host)
    {
        // The number comes from the cashier's kind 2 range like a charge, but the unit, id and
        // fees are drawn from the usage generator.
        const DrawnBill bill = BillNumberDrawer(m_db).draw(2, cashier.id, host);
        const auto& unit = m_units.at(usageUniform(0, static_cast<int>(m_units.size()) - 1));
        Invoice invoice;
        invoice.kind = 2;
        invoice.number = bill.number;
        invoice.title = unit.second;
        invoice.taxpayerId = QStringLiteral("9144%1MA5").arg(usageUniform(10000000, 99999999));
        invoice.memo = QStringLiteral("体检费用开票");
        invoice.employeeId = cashier.id;
        invoice.when = at;
        QList<int> items = {4, 5, 10};   // 检查费, 化验费, 体检费
        std::shuffle(items.begin(), items.end(), m_usageRandom);
        // One to three fees; with a count of two they are items[1] and then items[0] of the
        // shuffled list, so no item repeats.
        for (int i = usageUniform(1, 3); i > 0; --i) {
            InvoiceFee fee;
            fee.name = m_feeNames.value(items[i - 1]);
            // Fee amounts are whole units from 50 to 3000, summed into the invoice amount.
            fee.amount = Currency::fromUnits(usageUniform(50, 3000));
            invoice.amount += fee.amount;
            invoice.fees.append(fee);
        }
        InvoiceIssuer(m_db).issue(invoice, 1);
        ++m_summary.invoices;
    }

    // Writes the FAC1 print with FAC04 0 for the caller to fill in, then the FAB1 first-use row
    // linking the number's range to that print; returns the print key.
    int printRecord(int billKind, const DrawnBill& bill, const Employee& cashier, const QDateTime& at, int host, Currency total)
    {
        const int print = insert(QStringLiteral("INSERT INTO FAC1 (AAK01, FAC02, FAC03, FAC04, FAC07, FAC10, BCE01, HostId)"
                                                " VALUES (?, ?, ?, 0, ?, ?, ?, ?) RETURNING FAC01"),
                                 {billKind, bill.number, bill.number, money(total), at, cashier.id, host});
        insert(QStringLiteral("INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, FAC01, BCE01, BCE03, HostId)"
                              " VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?)"),
               {bill.rangeId, billKind, bill.number, at, print, cashier.id, cashier.name, host});
        return print;
    }

    // Writes one VBL1 money line. Callers use type 1 for settlement payments, 2 for prepayments
    // and their use, and 3 for collections; keys passed as 0 are stored as NULL.
    int moneyLine(int type, int settlementId, int patient, const PaymentKind& kind, Currency value, const Employee& cashier,
                  const QDateTime& at, int range, int print)
    {
        const QVariant noKey(QMetaType::fromType<int>());
        // Card lines (class 03) get a random six-digit reference, taking one more main draw; other
        // classes store an empty string.
        return insert(QStringLiteral("INSERT INTO VBL1 (VBL02, VAK01, VAA01, BBP01, VBL13, VBL14, VBL15, VBL16, VBL18, VBL19,"
                                     " ACF01, BCE01, FAC01) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING VBL01"),
                      {type, settlementId > 0 ? QVariant(settlementId) : noKey, patient > 0 ? QVariant(patient) : noKey, kind.id, money(value), kind.name,
                       kind.classCode, kind.classCode == QLatin1String("03") ? QStringLiteral("%1").arg(uniform(100000, 999999)) : QString(),
                       at, at, range, cashier.id, print > 0 ? QVariant(print) : noKey});
    }

    // Opens a VDF1 receivable, owed by the patient's unit for a unit account (class 06) or by the
    // patient for a debt (class 08), and remembers it for collections.
    void receivable(int patient, int lineId, const PaymentKind& kind, Currency due, const Employee& cashier, const QDateTime& at)
    {
        const bool unitAccount = kind.classCode == QLatin1String("06");
        const QVariant noKey(QMetaType::fromType<int>());
        const int id = insert(QStringLiteral("INSERT INTO VDF1 (VAA01, BAQ01, VBL01, VDF03, VDF04, VDF07, BCE01)"
                                             " VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING VDF01"),
                              {unitAccount ? noKey : QVariant(patient),
                               unitAccount ? QVariant(m_unitOfPatient.value(patient)) : noKey, lineId,
                               unitAccount ? QStringLiteral("单位记账") : QStringLiteral("病人欠费"), money(due), at, cashier.id});
        // Unit lines carry the unit and patient 0, debt lines the reverse; collections groups the
        // lines by whichever is set.
        m_openReceivables.append({id, unitAccount ? m_unitOfPatient.value(patient) : 0, unitAccount ? 0 : patient, due});
        ++m_summary.receivables;
    }

    // The hand-in at the end of a day, recorded by the cashier as the
    // remittance procedure records it: every line of the day not yet
    // remitted; now and then the float handed back or a change float kept
    // for the next day.  The finance office audits all but the last days.
    void remit(const Employee& cashier, QDate day, int range)
    {
        // The cashier records the hand-in for themself, so operator and cashier are the same
        // employee.
        RemittanceRequest request;
        request.operatorId = cashier.id;
        request.cashierId = cashier.id;
        request.range = range;
        // The window runs from 00:00:00.001 to 17:30:00.999 of the day, and every charge and
        // prepayment of a remitted day falls inside it.
        request.from = QDateTime(day, QTime(0, 0, 0, 1));
        request.to = QDateTime(day, QTime(17, 30, 0, 999));
        request.remark = QStringLiteral("%1日结").arg(day.toString(QStringLiteral("MM-dd")));
        // Sums this cashier's lines in the window that are not yet remitted (VBL17 NULL).
        // Prepayment use cancels out: a charge of 100 paid 50 cash and 50 from prepayment adds 50,
        // 50 and −50, so 50 in total.
        QSqlQuery lines = runBound(m_db,
                                   QStringLiteral("SELECT VBL13 FROM VBL1 WHERE BCE01 = ? AND VBL17 IS NULL AND VBL18 BETWEEN ? AND ?"),
                                   {cashier.id, request.from, request.to});
        while (lines.next())
            request.total += moneyFromDb(lines.value(0), m_db.backend());
        // From the second day on, 15% of remittances hand back the float: the sum of the cashier's
        // loans with FAK04 1 and FAD01A 0.
        if (day > m_firstDay && chance(15)) {
            QSqlQuery loan = runBound(m_db, QStringLiteral("SELECT SUM(FAK06) FROM FAK1 WHERE BCE01A = ? AND FAK04 = 1 AND FAD01A = 0"),
                                      {cashier.id});
            request.loanHandIn = loan.next() ? moneyFromDb(loan.value(0), m_db.backend()) : Currency();
        }
        const Currency changeFloat = Currency::fromUnits(200);
        // chance(30) is drawn every time; a change float of 200 is kept only when the day's total
        // covers it.
        if (chance(30) && request.total >= changeFloat)
            request.balanceKept = changeFloat;
        RemittanceStore store(m_db);
        const int remittance = store.remit(request, request.to);
        // The first finance employee audits at 09:00 the next day only up to three days before the
        // last: with last day D, days up to D−3 are audited, D−2 and D−1 are remitted but
        // unaudited, and D is not remitted.
        if (day < m_lastDay.addDays(-2))
            store.audit({m_finance[0].id, {{remittance, true, false, QString()}}}, QDateTime(day.addDays(1), QTime(9, 0)));
        ++m_summary.remittances;
    }

    // A receivable opened in the takings; exactly one of unit and patient is set, the other is 0.
    struct OpenReceivable {
        int id;
        int unit;
        int patient;
        Currency due;
    };

    // Units and patients pay part of what they owe on the last day: the
    // amount is spread over their oldest lines first.
    void collections()
    {
        // The second finance employee collects.
        const Employee& collector = m_finance[1];
        QHash<QString, QList<OpenReceivable>> byDebtor;
        QStringList debtors;
        for (const OpenReceivable& line : std::as_const(m_openReceivables)) {
            // Keys such as U3 and P17 keep unit and patient debtors apart; debtors keeps
            // first-seen order because QHash iteration order is not fixed.
            const QString key = line.unit > 0 ? QStringLiteral("U%1").arg(line.unit) : QStringLiteral("P%1").arg(line.patient);
            if (!byDebtor.contains(key))
                debtors << key;
            byDebtor[key] << line;
        }
        // Collections start after 09:00, and each paying debtor comes 10 to 30 minutes after the
        // previous one.
        QTime time(9, 0);
        for (const QString& debtor : std::as_const(debtors)) {
            // Some debtors pay; the first three always do, so even one demo
            // day has collections to audit and to cancel.
            const bool pays = chance(60);
            // chance(60) is always drawn, but until three collections exist every debtor pays
            // regardless of it.
            if (!pays && m_summary.collections >= 3)
                continue;
            const QList<OpenReceivable>& lines = byDebtor[debtor];
            Currency due;
            for (const OpenReceivable& line : lines)
                due += line.due;
            // 30% of debtors pay half, rounded down to whole fen; the others pay everything they
            // owe.
            const Currency paid = chance(30) ? Currency::fromRaw(due.raw() / 200 * 100) : due;
            time = time.addSecs(uniform(600, 1800));
            collect(lines, due, paid, collector, QDateTime(m_lastDay, time));
        }
    }

    // Writes a VCI1 collection, spreads the payment over the debtor's lines in opening order, then
    // writes one money line for the money received and links it to the collection.
    void collect(const QList<OpenReceivable>& lines, Currency due, Currency paid, const Employee& collector, const QDateTime& planned)
    {
        const QDateTime at = past(planned);
        const OpenReceivable& first = lines.first();
        const QVariant noKey(QMetaType::fromType<int>());
        const QString payer = first.unit > 0 ? unitName(first.unit) : patientName(first.patient);
        // Collection codes are SK, the minute as yyyyMMddHHmm and a three-digit count over the
        // run.
        const int collection = insert(
            QStringLiteral("INSERT INTO VCI1 (VCI02, VAA01, BAQ01, VCI04, VCI05, VCI06, VCI07, VCI08, VCI10, BCE01A, BCE03A)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?) RETURNING VCI01"),
            {QStringLiteral("SK%1%2").arg(at.toString(QStringLiteral("yyyyMMddHHmm"))).arg(m_summary.collections + 1, 3, 10, QLatin1Char('0')),
             first.patient > 0 ? QVariant(first.patient) : noKey, first.unit > 0 ? QVariant(first.unit) : noKey, money(due), money(paid),
             payer, paid < due ? QStringLiteral("部分还款") : QString(), at, collector.id, collector.name});
        Currency left = paid;
        Statement link(m_db, QStringLiteral("INSERT INTO VCK1 (VCI01, VDF01, VCK04, VCK05, VCK06) VALUES (?, ?, ?, ?, ?)"));
        Statement settle(m_db, QStringLiteral("UPDATE VDF1 SET VDF05 = ?, VDF06 = ? WHERE VDF01 = ?"));
        for (const OpenReceivable& line : lines) {
            if (left.isZero())
                break;
            // Each line takes what is left, up to its own due: lines of 30 and 50 with 40 paid
            // settle 30 on the first, marked settled, and 10 on the second, left open; the loop
            // then stops at zero.
            const Currency part = left < line.due ? left : line.due;
            left -= part;
            link.run({collection, line.id, money(line.due), money(part), money(part)});
            settle.run({money(part), part == line.due ? 1 : 0, line.id});
        }
        // Units pay by class 02 and patients by cash; the line is type 3 in range 1 with no
        // settlement and no print.
        const PaymentKind& kind = m_paymentKinds[first.unit > 0 ? QStringLiteral("02") : QStringLiteral("01")];
        const int lineId = moneyLine(3, 0, first.patient, kind, paid, collector, at, 1, 0);
        insert(QStringLiteral("UPDATE VBL1 SET VCI01 = ? WHERE VBL01 = ?"), {collection, lineId});
        // Every third collection is audited already, the others wait for the
        // batch audit (the first two always wait).
        if (m_summary.collections % 3 == 2)
            runBound(m_db, QStringLiteral("UPDATE VCI1 SET VCI08 = 1, BCE01B = ?, BCE03B = ?, VCI13 = ? WHERE VCI01 = ?"),
                     {m_finance[0].id, m_finance[0].name, past(planned.addSecs(3600)), collection});
        ++m_summary.collections;
    }

    // A group-examination unit whose examinations of the last day are booked
    // to its account and not yet paid: three open lines, so one collection
    // can settle several lines.  It draws after everything else, so the rest
    // of the demo stays as it was.
    void groupExaminationAccount()
    {
        // Added as the seventh unit after collections ran, so its three lines are not in
        // m_openReceivables and stay unpaid; they have no money line and no patient.
        const int unit = insert(QStringLiteral("INSERT INTO BAQ1 (BAQ02, BAQ03, BAQ04) VALUES (?, ?, ?) RETURNING BAQ01"),
                                {QStringLiteral("DW%1").arg(m_units.size() + 1, 3, 10, QLatin1Char('0')), QStringLiteral("华宇精密机械厂"),
                                 personName()});
        m_units << std::pair(unit, QStringLiteral("华宇精密机械厂"));
        ++m_summary.units;
        const Employee& cashier = m_outpatientCashiers.first();
        for (int i = 0; i < 3; ++i) {
            // Amounts from 120 to 480, dated 08:30, 08:55 and 09:20 on the last day, each
            // squeezed.
            const Currency due = amount(120, 480);
            insert(QStringLiteral("INSERT INTO VDF1 (BAQ01, VDF03, VDF04, VDF07, BCE01) VALUES (?, ?, ?, ?, ?)"),
                   {unit, QStringLiteral("单位记账"), money(due), past(QDateTime(m_lastDay, QTime(8, 30).addSecs(i * 1500))), cashier.id});
            ++m_summary.receivables;
        }
    }

    // System parameters, report definitions and extension fields a new site starts with.
    void settingsAndDefinitions()
    {
        // Each setting becomes a SysParameter row of Kind 1 whose description repeats its name.
        struct Setting { int product; int program; int number; QString name; QString value; };
        const QList<Setting> settings = {
            {100, 101001, 50, QStringLiteral("启用共用票据"), QStringLiteral("0")},
            {100, 101001, 51, QStringLiteral("票据管理应用场合"), QStringLiteral(";0,1,2,3")},
            {100, 101001, 52, QStringLiteral("允许收费员使用票据时校对剩余数量"), QStringLiteral("0")},
            {100, 101001, 53, QStringLiteral("票据领用时领用范围默认票据入库领用范围"), QStringLiteral("1")},
            {100, 101001, 55, QStringLiteral("缴款时提示剩余票据数量"), QStringLiteral("1")},
            {100, 101008, 1, QStringLiteral("缴款区分门诊、住院"), QStringLiteral("1")},
            {100, 103021, 1, QStringLiteral("收款后打印"), QStringLiteral("1")},
            {100, 103021, 2, QStringLiteral("还款金额允许大于应收金额"), QStringLiteral("0")},
            {100, 103021, 3, QStringLiteral("病人为团检单位时，还款人默认为团检单位"), QStringLiteral("1")},
            {100, 103021, 4, QStringLiteral("付款人默认为待还款人"), QStringLiteral("1")},
            {100, 103021, 5, QStringLiteral("付款金额默认为选中金额"), QStringLiteral("1")},
            {9999, 9999, 114, QStringLiteral("启用自定义字段"), QStringLiteral("1")},
            {9999, 9999, 201, QStringLiteral("门诊会员模式"), QStringLiteral("0")},
            {9999, 9999, 202, QStringLiteral("住院会员模式"), QStringLiteral("0")}};
        for (const Setting& setting : settings)
            insert(QStringLiteral("INSERT INTO SysParameter (ProductID, ProgramID, ParamNo, Kind, PName, PValue, PDescrip)"
                                  " VALUES (?, ?, ?, 1, ?, ?, ?)"),
                   {setting.product, setting.program, setting.number, setting.name, setting.value, setting.name});

        // Stored as report text, not run here. Its named parameters :AType, :BAQ03 and :VAA01
        // match the condition rows below, and it lists lines with VDF06 0 and the amount VDF04 −
        // VDF05 still owed.
        const QString dueSql = QStringLiteral(
            "SELECT d.VDF01 AS VBL01, 1 AS selected, d.VDF03 AS Type, dbo.Money(d.VDF04 - d.VDF05) AS VDF04,"
            " dbo.Money(0) AS VDF05, l.VBL14, l.VBL18, e.BCE03, d.VAA01, d.BAQ01"
            " FROM VDF1 d JOIN BCE1 e ON e.BCE01 = d.BCE01 LEFT JOIN VBL1 l ON l.VBL01 = d.VBL01"
            " LEFT JOIN BAQ1 u ON u.BAQ01 = d.BAQ01"
            " WHERE d.VDF06 = 0 AND ((:AType = '1' AND u.BAQ03 = :BAQ03)"
            " OR (:AType = '0' AND CAST(d.VAA01 AS varchar(20)) = :VAA01)) ORDER BY d.VDF07, d.VDF01");
        // Both report codes get the same definition and name.
        for (const QString& code : {QStringLiteral("ZD.1AccountDueInfo"), QStringLiteral("ZD.AccountDueQuery")})
            insert(QStringLiteral("INSERT INTO Report_Objects (Code, Name, CategoryID, Description, Config, GroupName)"
                                  " VALUES (?, ?, 2, ?, ?, ?)"),
                   {code, QStringLiteral("应收款查询"), QStringLiteral("病人或单位未还清的应收款"),
                    reportConfig({{QStringLiteral("AType"), QStringLiteral("欠款方类型"), 6, QStringLiteral("0=病人\n1=单位")},
                                  {QStringLiteral("VAA01"), QStringLiteral("病人ID"), 0, QString()},
                                  {QStringLiteral("BAQ03"), QStringLiteral("单位名称"), 0, QString()}},
                                 dueSql),
                    QStringLiteral("应收款")});

        reportFormats();

        // Extension fields for table VCI1 in one group; FieldOrder follows list position and
        // options holds JSON text for the list-style field.
        struct Field { QString name; QString caption; int show; QString options; };
        const QList<Field> fields = {
            {QStringLiteral("InvoiceNo"), QStringLiteral("发票号"), 0, QStringLiteral("")},
            {QStringLiteral("PayWay"), QStringLiteral("付款途径"), 3,
             QStringLiteral(R"({"DataList":[{"key":"1","value":"柜台"},{"key":"2","value":"转账"}]})")},
            {QStringLiteral("Note"), QStringLiteral("补充说明"), 1, QStringLiteral("")}};
        for (int i = 0; i < fields.size(); ++i)
            insert(QStringLiteral("INSERT INTO BPO1 (TableCode, GroupName, GroupOrder, FieldOrder, FieldName, FieldCaption,"
                                  " FieldShow, BPO02) VALUES ('VCI1', '基本信息', 1, ?, ?, ?, ?, ?)"),
                   {i + 1, fields[i].name, fields[i].caption, fields[i].show, fields[i].options});
    }

    // One default print format for every report code the module prints: the
    // layouts of db/demo/reports, named after their <Report name>.
    void reportFormats()
    {
        // Captures the name attribute of the Report element's opening tag, which must have version
        // before name.
        static const QRegularExpression reportName(QStringLiteral("<Report version=\"\\d+\" name=\"([^\"]*)\""));
        // A Qt resource folder; when it holds no .xml files no formats are written.
        const QDir folder(QStringLiteral(":/qvdemo/reports"));
        // Sorted by name, so formats are inserted in file-name order.
        for (const QString& file : folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            QFile in(folder.filePath(file));
            if (!in.open(QIODevice::ReadOnly))
                throw DbError(QStringLiteral("演示报表格式 %1 无法读取").arg(file));
            const QString layout = QString::fromUtf8(in.readAll());
            const QString name = reportName.match(layout).captured(1);
            // The report code is the file name without .xml, and a layout without a name attribute
            // is named the same way.
            insert(QStringLiteral("INSERT INTO Report_Formats (ReportCode, Name, xDefault, Layout, ModifiedAt) VALUES (?, ?, 1, ?, ?)"),
                   {file.chopped(4), name.isEmpty() ? file.chopped(4) : name, layout, past(QDateTime(m_firstDay, QTime(8, 0)))});
            ++m_summary.reportFormats;
        }
    }

    struct ReportParam { QString name; QString alias; int style; QString items; };

    // A report definition document: its condition rows and its data source.
    static QString reportConfig(const QList<ReportParam>& params, const QString& sql)
    {
        // Builds <Root><Params> with one Ie per parameter, then the SQL inside DTS/Ie/Sql; the
        // items and the SQL pass through toHtmlEscaped so <, >, & and double quotes become
        // entities.
        QString xml = QStringLiteral("<Root><Params>");
        for (const ReportParam& p : params)
            xml += QStringLiteral("<Ie Name=\"%1\" Alias=\"%2\" Style=\"%3\">%4</Ie>")
                       .arg(p.name, p.alias).arg(p.style).arg(p.items.toHtmlEscaped());
        xml += QStringLiteral("</Params><DTS><Ie><Sql>") + sql.toHtmlEscaped() + QStringLiteral("</Sql></Ie></DTS></Root>");
        return xml;
    }

    // Linear search of m_units by key; an unknown key gives an empty name.
    QString unitName(int unit) const
    {
        for (const auto& [id, name] : m_units)
            if (id == unit)
                return name;
        return {};
    }

    // Reads the patient's VAA05 from the database; no row gives an empty name.
    QString patientName(int patient)
    {
        QSqlQuery query = runBound(m_db, QStringLiteral("SELECT VAA05 FROM VAA1 WHERE VAA01 = ?"), {patient});
        return query.next() ? query.value(0).toString() : QString();
    }

    // The connection every statement and procedure of the run uses.
    Connection& m_db;
    // Prepared statements of insert(), keyed by SQL text and kept for the generator's life.
    std::unordered_map<QString, std::unique_ptr<Statement>> m_statements;
    // A reference, so the options must outlive the generator; seed's temporary generator ends
    // before seed returns.
    const DemoOptions& m_options;
    // Drives every choice of the demo except the later uses of bills and the free-standing
    // invoices.
    std::mt19937_64 m_random;
    std::mt19937_64 m_usageRandom;
    // Prints of the current cashier-day, cleared at its start.
    QList<DayPrint> m_dayPrints;
    QStringList m_feeNames;
    // The moment past() squeezes the last day's moments against.
    QDateTime m_now;
    QDate m_lastDay;
    QDate m_firstDay;
    DemoSummary m_summary;

    QList<int> m_departments;
    QList<int> m_hosts;
    QList<Employee> m_outpatientCashiers;
    QList<Employee> m_inpatientCashiers;
    QList<Employee> m_registrationCashiers;
    QList<Employee> m_finance;
    Employee m_billKeeper;
    // Keyed by class code; MoneyLine pointers point into it.
    QHash<QString, PaymentKind> m_paymentKinds;
    QList<int> m_incomeItems;
    QList<std::pair<int, QString>> m_units;
    QList<int> m_patients;
    // The unit of each patient registered with one.
    QHash<int, int> m_unitOfPatient;
    // Examination group numbers by unit and Julian day number.
    std::map<std::pair<int, qint64>, int> m_examinationGroups;
    // Receivables opened during the takings, in opening order, waiting for collections.
    QList<OpenReceivable> m_openReceivables;
};

} // namespace

// Picks the demo password: a non-empty setting first, then the QUORVIA_DEMO_PASSWORD environment
// variable, otherwise 16 characters drawn by the system random generator; the flag is true only
// for a generated password.
DemoPassword demoPassword(const QString& setting)
{
    if (!setting.isEmpty())
        return {setting, false};
    const QString fromEnvironment = qEnvironmentVariable("QUORVIA_DEMO_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment, false};
    static const QString alphabet = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString generated;
    for (int i = 0; i < 16; ++i)
        generated += alphabet.at(QRandomGenerator::system()->bounded(static_cast<int>(alphabet.size())));
    return {generated, true};
}

// Refuses an empty password and a database that already has BCE1 rows, then writes the whole demo
// in one transaction and returns its counts.
DemoSummary DemoData::seed(Connection& connection, const DemoOptions& options)
{
    if (options.password.isEmpty())
        throw DbError(QStringLiteral("生成演示数据需要登录密码"));
    // The check runs before the write transaction begins, so demo data is only written into a
    // database without staff rows.
    QSqlQuery staff = runBound(connection, QStringLiteral("SELECT COUNT(*) FROM BCE1"), {});
    if (staff.next() && staff.value(0).toInt() > 0)
        throw DbError(QStringLiteral("数据库中已有人员数据，不能再生成演示数据"));
    connection.beginWrite();
    try {
        const DemoSummary summary = DemoGenerator(connection, options).run();
        connection.commit();
        return summary;
    } catch (...) {
        connection.rollback();
        throw;
    }
}

} // namespace qvdb
