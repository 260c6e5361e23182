// Bill paper taken into stock (FAH1): saving a stock-in record from the
// bill keeper's packet and deleting one from which nothing was issued.
#pragma once

#include "connection/QvDbConnection.h"
#include "procedures/QvPacketReader.h"

namespace qvdb {

// Every operation runs inside the caller's transaction and throws DbError
// with the bill keeper's message on refusal.
class StockInStore {
public:
    explicit StockInStore(Connection& connection) : m_db(connection) {}

    // Reads the one "/Root/FAH1/Ie" row of `xml`.  `recordId` <= 0 takes new
    // paper into stock; otherwise that record is changed (its kind, prefix
    // and numbers only while no range was issued from it).  The server
    // derives the numbers as listed (FAH08, FAH09), the quantity and what is
    // in stock; the numbers of one kind, prefix and length never overlap
    // another record's.  Returns the record id.
    int save(const QString& xml, int recordId);
    // Deletes a record from which no range was issued.
    void remove(int recordId);

private:
    struct Paper;
    Paper paperOf(const PacketRow& row);
    void lockStockWriters();
    void refuseOverlap(const Paper& paper, int exceptId);
    QString employeeName(int employeeId, const QString& role);
    QString newDocumentNumber();

    Connection& m_db;
};

} // namespace qvdb
