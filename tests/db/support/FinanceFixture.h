// The shared fixture of the finance database tests: a fresh database on each
// backend with the schema migrated, and small building blocks that insert the
// rows a test needs with bound values.
//
//   class MyTest : public qvdbtest::FinanceTest {};
//   TEST_P(MyTest, Something) { rows().billKinds(); ... db() ... }
//   QVDB_INSTANTIATE_BACKENDS(MyTest);
#pragma once

#include "QvDbTestSupport.h"

#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "schema/QvMoney.h"

#include <QDate>
#include <QString>

#include <memory>

namespace qvdbtest {

class FinanceRows {
public:
    explicit FinanceRows(qvdb::Connection& connection) : m_db(connection) {}

    int department(const QString& code, const QString& name);
    int employee(const QString& code, const QString& name, int departmentId, const QString& duty = QStringLiteral("04"));
    int host(const QString& name);
    // The five standard bill kinds 1-5.
    void billKinds();

    struct Range {
        int kind = 2;
        int employeeId = 0;
        QString prefix = QStringLiteral("MZ");
        QString first = QStringLiteral("000001");
        QString last = QStringLiteral("000100");
        QString applyPlaces = {};     // default: the kind's own place
        int useStyle = 0;             // 1 = shared
        int hostId = 0;               // workstation of a shared range, 0 = none
        QDate issued = QDate(2026, 1, 5);
    };
    int range(const Range& range);

    // Records a use of `number` in range `rangeId` with reason `reason` (1-5).
    void billUse(int rangeId, const QString& number, int reason, int employeeId);
    // Writes off the numbers first..last (digit values) of a range the way
    // the write-off procedure does, in a transaction of its own.
    void writeOff(int rangeId, qint64 first, qint64 last, int employeeId);

    qvdb::Connection& connection() { return m_db; }

private:
    qvdb::Connection& m_db;
};

// A migrated finance database on one backend per test, with its row builders.
class FinanceTest : public BackendTest {
protected:
    void SetUp() override;
    void TearDown() override;

    FinanceRows& rows() { return *m_rows; }

private:
    std::unique_ptr<FinanceRows> m_rows;
};

} // namespace qvdbtest
