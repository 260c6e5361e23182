// Collections against receivables (VCI1): saving one from the collection
// editor's packet, cancelling one not yet audited, auditing a batch, and the
// check of the extension-field values a collection carries.
#pragma once

#include "connection/QvDbConnection.h"
#include "procedures/QvPacketReader.h"

#include <QString>

namespace qvdb {

// Longest text of one extension field (a memo) and of any other field.
constexpr qsizetype MaxAttributeMemoLength = 2000;
constexpr qsizetype MaxAttributeTextLength = 200;

// Checks `json` (a JSON object of text members, empty for none) against the
// extension-field definitions of `tableCode` (BPO1): every member names a
// field, or a search field's key as FieldName + "_ID"; every value is text
// that fits its field (a date, one of a list's choices, the ticked captions
// of a check group joined by ";", no longer than the field allows).
// Returns the text to store; throws DbError naming the field.
QString checkedAttributes(Connection& connection, const QString& tableCode, const QString& json);

// Every operation runs inside the caller's transaction, locks what it reads
// and throws DbError with the finance office's message on refusal.
class CollectionStore {
public:
    explicit CollectionStore(Connection& connection) : m_db(connection) {}

    // Saves a new collection from the editor's document: the header at
    // /Root/VCI, every receivable line at /Root/VBL (`VBL01` the line,
    // `selected`, `VDF05` what this collection pays on it) and the payment
    // kinds at /Root/PayMents (`VBL13` amount, `VBL14` kind name, `VBL15`
    // kind class).  The selected lines' payments and the payment kinds
    // other than discounts (class "98") each add up to the amount paid
    // `VCI05`; no line is settled beyond what it still owes (an amount
    // beyond it is kept as overpayment only where the receivable setting
    // allows it).  `attributes` is the extension-field JSON.  Returns VCI01.
    int save(const QString& xml, int collectionId, const QString& attributes);
    // Cancels a collection not yet audited: its lines get back what it
    // settled, its payments (not yet remitted) are removed, and it stays
    // listed as cancelled with who cancelled it.
    void cancel(int collectionId, int employeeId);
    // Audits the rows of /Root/VCI whose `selected` is 1; returns how many.
    int audit(const QString& xml);

private:
    void lockCollectionWriters();
    QString employeeName(int employeeId, const QString& role);
    bool overpayAllowed(const PacketRow& operInfo);
    QString newCollectionNumber(const QDateTime& now);
    QDateTime now();

    Connection& m_db;
};

} // namespace qvdb
