// The bill stock statements exactly as the bill windows send them, for tests
// that drive the procedures through the call layer.
#pragma once

#include "connection/QvDbConnection.h"

#include <QDateTime>
#include <QString>

namespace qvdbtest {

struct StockPaper {
    int kind = 2;
    QString name = QStringLiteral("门诊发票第一批");
    QString prefix = QStringLiteral("MZ");
    QString first = QStringLiteral("1");      // FAH10 as the editor writes it
    QString last = QStringLiteral("1000");    // FAH11
    QString length = QStringLiteral("8");     // FAH22, empty: left out
    int receiver = 0;                          // BCE01A
    int keeper = 0;                            // BCE01B, 0: left out
    QString remarks;
};

// The stock-in editor's packet: its row at /Root/FAH1 plus OperInfo.
QString stockPacket(const StockPaper& paper);

struct IssuedRange {
    int kind = 2;
    QString prefix = QStringLiteral("MZ");
    QString first;                             // full numbers
    QString last;
    int receiver = 0;
    int stockId = 0;                           // 0: no stock-in record
    int sharedStyle = 0;                       // FAA11
};

// The issue editor's packet for a new range (no OperInfo, as it sends it).
QString issuePacket(const IssuedRange& range);

class BillCalls {
public:
    explicit BillCalls(qvdb::Connection& connection) : m_db(connection) {}

    // The stock-in editor's four-line batch; the FAH01 it selects.
    int saveStock(const QString& xml, int recordId = 0);
    void deleteStock(int recordId);
    // The issue editor's three-line batch; the FAA01 it selects.
    int issue(const QString& xml);
    void deleteRange(int rangeId);
    int reconcile(int rangeId);
    void writeOff(int rangeId, int kind, int employeeId, const QDateTime& when, qint64 first, qint64 last);
    void recover(int rangeId, const QString& first, const QString& last, const QString& remark, const QString& employee);
    QString nextBill(int rangeId);
    // GetNextBillNo's statement: the number drawn (and consumed).
    QString draw(int kind, int employeeId, int hostId);

private:
    qvdb::Connection& m_db;
};

// The text of the refusal, or an empty text when the call went through.
template <class Call>
QString refusalOf(Call call)
{
    try {
        call();
    } catch (const qvdb::DbError& e) {
        return e.message();
    }
    return {};
}

} // namespace qvdbtest
