// Issue ranges (FAA1): saving one from the bill keeper's packet, deleting an
// unused one and recounting what is left of it.
#pragma once

#include "connection/QvDbConnection.h"

#include <QHash>
#include <QString>

namespace qvdb {

// The one row of an issue-range packet: the attributes of "/Root/FAA/Ie" and,
// when the sender added it, of "/Root/OperInfo".
struct IssueRangePacket {
    QHash<QString, QString> row;
    QHash<QString, QString> operInfo;
};

// Reads a packet with exactly one "Ie" row under "/Root/FAA".  A document
// type declaration, an entity reference or a malformed document is refused
// with DbError.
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
    // Deletes a range none of whose numbers was used; its bills go back to
    // the stock-in record it was taken from.
    void remove(int rangeId);
    // Recounts the remaining quantity (and moves the current number up to the
    // last recorded use) from the recorded uses; returns the remaining quantity.
    int reconcile(int rangeId);

private:
    struct Stored;
    struct Span;

    int insert(const IssueRangePacket& packet);
    int modify(int rangeId, const IssueRangePacket& packet);
    void changeEnd(const Stored& stored, const QString& lastDigits);
    Stored lockStored(int rangeId);
    void lockRangeWriters();
    void requireKind(int kind);
    QString employeeName(int employeeId);
    void refuseOverlap(int kind, const Span& span, int exceptRangeId);
    void takeFromStock(int stockId, int kind, qint64 quantity);
    void returnToStock(int stockId, qint64 quantity);

    Connection& m_db;
};

} // namespace qvdb
