// Issue ranges (FAA1): saving one from the bill keeper's packet, deleting an
// unused one and recounting what is left of it.
#pragma once

#include "connection/QvDbConnection.h"
#include "procedures/QvBillRuns.h"
#include "procedures/QvPacketReader.h"

#include <QString>

namespace qvdb {

// The one row of an issue-range packet: "/Root/FAA/Ie" and, when the sender
// added it, "/Root/OperInfo".
struct IssueRangePacket {
    PacketRow row;
    PacketRow operInfo;
};

// Reads a packet with exactly one "Ie" row under "/Root/FAA" through the
// shared packet reader; refuses anything else with DbError.
IssueRangePacket readIssueRangePacket(const QString& xml);

// Every operation runs inside the caller's transaction, locks the rows that
// decide it and throws DbError with the bill keeper's message on refusal.
class IssueRangeStore {
public:
    explicit IssueRangeStore(Connection& connection) : m_db(connection) {}

    // FAA01 <= 0 issues a new range; otherwise the stored range is modified
    // (its kind, prefix and start stay; a new end comes as FAA09A).  Returns
    // the range id.
    int save(const IssueRangePacket& packet);
    // Deletes a range none of whose numbers was used, written off or
    // recovered; its bills go back to the stock-in record it was taken from.
    void remove(int rangeId);
    // Recounts the remaining quantity (and moves the current number up to the
    // last recorded use) from the recorded uses and runs; returns it.
    int reconcile(int rangeId);

private:
    struct Span;

    int insert(const IssueRangePacket& packet);
    int modify(int rangeId, const IssueRangePacket& packet);
    void changeEnd(const RangeNumbers& stored, const QString& lastDigits);
    void lockRangeWriters();
    void requireKind(int kind);
    QString employeeName(int employeeId);
    void refuseOverlap(int kind, const Span& span, int exceptRangeId);
    void takeFromStock(int stockId, int kind, const Span& span, qint64 quantity);
    void returnToStock(int stockId, qint64 quantity);

    Connection& m_db;
};

} // namespace qvdb
