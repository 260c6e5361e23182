/*
 * Gives each finance test a migrated database and small row builders on its main connection.
 * FinanceTest::SetUp runs the backend setup, migrates the schema and only then creates the
 * FinanceRows builder; TearDown drops the builder before the base class closes the connection it
 * refers to. Each builder method inserts with bound values. Where a method returns an id, it reads
 * it back as the largest key of that table, so the id is the new row's only while each insert gets
 * a larger key than every earlier row. writeOff hands the work to the bill-run store inside a
 * write transaction of its own.
 */
#include "FinanceFixture.h"

#include "procedures/QvBillRuns.h"
#include "schema/QvSchema.h"

#include <QDateTime>
#include <QSqlQuery>

namespace qvdbtest {

void FinanceTest::SetUp()
{
    BackendTest::SetUp();
    // A skipped case has no database, so no migration runs and m_rows stays empty; rows() must not
    // be used in such a case.
    if (IsSkipped())
        return;
    qvdb::Schema::migrate(db());
    m_rows = std::make_unique<FinanceRows>(db());
}

void FinanceTest::TearDown()
{
    // The builder holds a reference to the connection, so it goes before the base class releases
    // that connection.
    m_rows.reset();
    BackendTest::TearDown();
}

namespace {

// Reads MAX(key) of the table as the id of the row just inserted; on an empty table MAX is NULL
// and toInt gives 0.
int lastId(qvdb::Connection& db, const QString& table, const QString& key)
{
    QSqlQuery query = qvdb::runBound(db, QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table), {});
    query.next();
    return query.value(0).toInt();
}

} // namespace

int FinanceRows::department(const QString& code, const QString& name)
{
    qvdb::runBound(m_db, QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES (?, ?)"), {code, name});
    return lastId(m_db, QStringLiteral("BCK1"), QStringLiteral("BCK01"));
}

int FinanceRows::employee(const QString& code, const QString& name, int departmentId, const QString& duty)
{
    qvdb::runBound(m_db, QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES (?, ?, ?, ?)"),
                   {code, name, departmentId, duty});
    return lastId(m_db, QStringLiteral("BCE1"), QStringLiteral("BCE01"));
}

int FinanceRows::host(const QString& name)
{
    qvdb::runBound(m_db, QStringLiteral("INSERT INTO SysHost (HostName) VALUES (?)"), {name});
    return lastId(m_db, QStringLiteral("SysHost"), QStringLiteral("HostId"));
}

void FinanceRows::billKinds()
{
    // names and places are parallel lists: index i becomes bill kind i + 1.
    const QStringList names = {QStringLiteral("挂号票据"), QStringLiteral("门诊发票"), QStringLiteral("预交款收据"),
                               QStringLiteral("住院发票"), QStringLiteral("会员卡收据")};
    const QStringList places = {QStringLiteral("挂号"), QStringLiteral("门诊"), QStringLiteral("预交款"),
                                QStringLiteral("住院"), QStringLiteral("会员卡")};
    // Only kinds 3 and 5 (i == 2 and i == 4) get AAK04 = 1; the other three get 0.
    for (int i = 0; i < 5; ++i)
        qvdb::runBound(m_db, QStringLiteral("INSERT INTO AAK1 (AAK01, AAK02, AAK03, AAK04) VALUES (?, ?, ?, ?)"),
                       {i + 1, names[i], places[i], i == 2 || i == 4 ? 1 : 0});
}

int FinanceRows::range(const Range& r)
{
    QString places = r.applyPlaces;
    // With no places given, the five-character flag string marks only the range's own kind, e.g.
    // kind 2 gives "01000"; kind must then lie in 1..5 or the index falls outside the string.
    if (places.isEmpty()) {
        places = QStringLiteral("00000");
        places[r.kind - 1] = u'1';
    }
    // A host id of 0 or less is stored as a typed null int, not as 0.
    const QVariant hostId = r.hostId > 0 ? QVariant(r.hostId) : QVariant(QMetaType::fromType<int>());
    // FAA10 gets the width of prefix plus first number ("MZ" + "000001" gives 8) and FAA17 the
    // count last - first + 1 (1..100 gives 100); FAA25 is fixed at 0.
    qvdb::runBound(m_db,
                   QStringLiteral("INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA11, FAA12,"
                                  " FAA17, FAA25, FAA28, FAA30, BCE01, BCE03A)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)"),
                   {r.kind, r.prefix, r.prefix + r.first, r.prefix + r.last, r.first.toLongLong(), r.last.toLongLong(),
                    static_cast<int>(r.prefix.size() + r.first.size()), r.useStyle, r.issued,
                    r.last.toLongLong() - r.first.toLongLong() + 1, places, hostId, r.employeeId,
                    QStringLiteral("收费员")});
    return lastId(m_db, QStringLiteral("FAA1"), QStringLiteral("FAA01"));
}

void FinanceRows::billUse(int rangeId, const QString& number, int reason, int employeeId)
{
    // The range's kind is copied from FAA1 by INSERT ... SELECT, so an unknown rangeId inserts no
    // row instead of failing.
    qvdb::runBound(m_db,
                   QStringLiteral("INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, BCE01, BCE03)"
                                  " SELECT FAA01, AAK01, ?, ?, ?, ?, ? FROM FAA1 WHERE FAA01 = ?"),
                   {number, reason, QDateTime(QDate(2026, 1, 6), QTime(9, 0)), employeeId, QStringLiteral("收费员"),
                    rangeId});
}

void FinanceRows::writeOff(int rangeId, qint64 first, qint64 last, int employeeId)
{
    // The store needs the range's kind next to its id, so it is read first, outside the
    // transaction.
    QSqlQuery kind = qvdb::runBound(m_db, QStringLiteral("SELECT AAK01 FROM FAA1 WHERE FAA01 = ?"), {rangeId});
    kind.next();
    // Only the store call is inside the transaction; any exception rolls it back and is rethrown
    // so the test sees it.
    m_db.beginWrite();
    try {
        qvdb::BillRunStore(m_db).writeOff({rangeId, kind.value(0).toInt(), employeeId,
                                           QDateTime(QDate(2026, 12, 20), QTime(9, 0)), first, last});
        m_db.commit();
    } catch (...) {
        m_db.rollback();
        throw;
    }
}

} // namespace qvdbtest
