/*
 * Builds the XML packets that the stock-in and issue editors send, and runs the bill procedures
 * through qvdb::CallLayer on one borrowed connection, for tests. stockPacket and issuePacket turn
 * a StockPaper or an IssuedRange into text, which saveStock and issue pass as a single bound
 * parameter. The other calls bind ids, numbers and output slots by name. Methods that return a
 * value read it either from the batch's final SELECT or from an output parameter's slot in the
 * list after the run.
 */
#include "BillCalls.h"

#include "calllayer/QvCallLayer.h"

namespace qvdbtest {

using qvdb::BoundParam;
using qvdb::ParamDirection;

// Returns the stock-in packet: one Ie row under FAH1, then an OperInfo element whose EmpId repeats
// the receiver given for BCE01A.
QString stockPacket(const StockPaper& paper)
{
    // QString::arg fills the lowest-numbered marker still left. So kind takes %1, the four-string
    // arg takes %2 to %5, and receiver takes %6.
    QString row = QStringLiteral("RecordID=\"1\" AAK01=\"%1\" FAH06=\"%2\" FAH07=\"%3\" FAH10=\"%4\" FAH11=\"%5\" BCE01A=\"%6\""
                                 " BCE03A=\"入库人\"")
                      .arg(paper.kind)
                      .arg(paper.name, paper.prefix, paper.first, paper.last)
                      .arg(paper.receiver);
    // Optional attributes are appended only when set: an empty length drops FAH22, a keeper of 0
    // drops the BCE01B pair, and empty remarks drop FAH21.
    if (!paper.length.isEmpty())
        row += QStringLiteral(" FAH22=\"%1\"").arg(paper.length);
    if (paper.keeper > 0)
        row += QStringLiteral(" BCE01B=\"%1\" BCE03B=\"保管人\"").arg(paper.keeper);
    if (!paper.remarks.isEmpty())
        row += QStringLiteral(" FAH21=\"%1\"").arg(paper.remarks);
    // With the defaults and receiver 5, the row ends in FAH11="1000" BCE01A="5", and OperInfo
    // carries EmpId="5".
    return QStringLiteral("<Root><FAH1><Ie %1/></FAH1><OperInfo UserId=\"1\" UserCode=\"pjgl\" UserName=\"票据管理\""
                          " EmpId=\"%2\" EmpName=\"票据管理\" FileVer=\"0002.0008.0000.0001\"/></Root>")
        .arg(row)
        .arg(paper.receiver);
}

// Returns the packet for a new range: FAA01 is -1 on the row, and no OperInfo follows it.
QString issuePacket(const IssuedRange& range)
{
    // The string has one flag per position, and the kind picks the position to set, so kind must
    // be 1 to 5. Kind 2 gives "01000".
    QString places = QStringLiteral("00000");
    places[range.kind - 1] = u'1';
    // Markers map as kind to %1, prefix, first and last to %2 to %4, sharedStyle to %5 (FAA11),
    // the place flags to %6 (FAA28) and receiver to %7 (BCE01).
    QString row = QStringLiteral("RecordID=\"1\" FAA01=\"-1\" AAK01=\"%1\" FAA05=\"%2\" FAA06=\"%3\" FAA07=\"%4\" FAA11=\"%5\""
                                 " FAA12=\"2026-12-01 00:00:00:000\" FAA25=\"0\" FAA28=\"%6\" BCE01=\"%7\" BCE03B=\"管理员\"")
                      .arg(range.kind)
                      .arg(range.prefix, range.first, range.last)
                      .arg(range.sharedStyle)
                      .arg(places)
                      .arg(range.receiver);
    // A stockId of 0 leaves out the FAH01 attribute, so the packet names no stock-in record.
    if (range.stockId > 0)
        row += QStringLiteral(" FAH01=\"%1\"").arg(range.stockId);
    return QStringLiteral("<Root><FAA><Ie %1/></FAA></Root>").arg(row);
}

// recordId is formatted into the batch text as @FAH01's starting value rather than bound; the
// default 0 is sent for a new record. Returns the FAH01 that the batch selects, or 0 when no row
// comes back.
int BillCalls::saveStock(const QString& xml, int recordId)
{
    QList<BoundParam> params = {{QStringLiteral("Xml"), xml, ParamDirection::Input}};
    qvdb::ResultSet result = qvdb::CallLayer(m_db).run(QStringLiteral("Declare @FAH01 int \n"
                                                                      "SET @FAH01 = %1\n"
                                                                      "Exec QVFiacct_FAH1_Update :Xml , @FAH01 out \n"
                                                                      "SELECT @FAH01 FAH01 ")
                                                           .arg(recordId),
                                                       params);
    return result.next() ? result.value(QStringLiteral("FAH01")).toInt() : 0;
}

// Returns nothing, so a refusal can reach the caller only as a thrown error, which refusalOf turns
// into text.
void BillCalls::deleteStock(int recordId)
{
    QList<BoundParam> params = {{QStringLiteral("FAH01"), recordId, ParamDirection::Input}};
    qvdb::CallLayer(m_db).run(QStringLiteral("Exec QVFiacct_FAH1_Delete :FAH01 "), params, false);
}

// Follows the saveStock pattern, but @FAA01 is declared without a starting value. Returns the
// selected FAA01, or 0 when no row comes back.
int BillCalls::issue(const QString& xml)
{
    QList<BoundParam> params = {{QStringLiteral("XML"), xml, ParamDirection::Input}};
    qvdb::ResultSet result = qvdb::CallLayer(m_db).run(
        QStringLiteral("Declare @FAA01 int \nExec QVRate_FAA1_Update :XML,@FAA01 out \nSelect @FAA01 as FAA01 "), params);
    return result.next() ? result.value(QStringLiteral("FAA01")).toInt() : 0;
}

void BillCalls::deleteRange(int rangeId)
{
    QList<BoundParam> params = {{QStringLiteral("FAA01"), rangeId, ParamDirection::Input}};
    qvdb::CallLayer(m_db).run(QStringLiteral("QVRate_FAA1_Delete :FAA01 "), params, false);
}

// The QVariant() only reserves the FAA17 output slot. The result is read from params[1] after the
// run, and a null output gives 0 from toInt.
int BillCalls::reconcile(int rangeId)
{
    QList<BoundParam> params = {{QStringLiteral("FAA01"), rangeId, ParamDirection::Input},
                                {QStringLiteral("FAA17"), QVariant(), ParamDirection::Output}};
    qvdb::CallLayer(m_db).run(QStringLiteral("Exec QVFiacct_FAA1_SynQua :FAA01 , :FAA17 out "), params, false);
    return params[1].value.toInt();
}

// The span's first and last numbers go in as bare integers (FAA08 and FAA09), next to the range,
// kind, employee and time.
void BillCalls::writeOff(int rangeId, int kind, int employeeId, const QDateTime& when, qint64 first, qint64 last)
{
    QList<BoundParam> params = {{QStringLiteral("FAA01"), rangeId, ParamDirection::Input},
                                {QStringLiteral("AAK01"), kind, ParamDirection::Input},
                                {QStringLiteral("BCE01"), employeeId, ParamDirection::Input},
                                {QStringLiteral("FAB08"), when, ParamDirection::Input},
                                {QStringLiteral("FAA08"), first, ParamDirection::Input},
                                {QStringLiteral("FAA09"), last, ParamDirection::Input}};
    qvdb::CallLayer(m_db).run(
        QStringLiteral("Exec QVRate_FAB1_WriteOff :FAA01 , :AAK01 , :BCE01 , :FAB08 , :FAA08 , :FAA09 "), params, false);
}

// Unlike writeOff, the span is passed as full number text, together with a remark and the
// employee's name.
void BillCalls::recover(int rangeId, const QString& first, const QString& last, const QString& remark,
                        const QString& employee)
{
    QList<BoundParam> params = {{QStringLiteral("FAA01"), rangeId, ParamDirection::Input},
                                {QStringLiteral("StartBill"), first, ParamDirection::Input},
                                {QStringLiteral("EndBill"), last, ParamDirection::Input},
                                {QStringLiteral("Remark"), remark, ParamDirection::Input},
                                {QStringLiteral("Empname"), employee, ParamDirection::Input}};
    qvdb::CallLayer(m_db).run(
        QStringLiteral("Exec QVFiacct_Recover_Bill :FAA01 , :StartBill , :EndBill , :Remark , :Empname"), params, false);
}

// Returns the Bill output slot as text; an unset output gives an empty string.
QString BillCalls::nextBill(int rangeId)
{
    QList<BoundParam> params = {{QStringLiteral("FAA01"), rangeId, ParamDirection::Input},
                                {QStringLiteral("Bill"), QVariant(), ParamDirection::Output}};
    qvdb::CallLayer(m_db).run(QStringLiteral("Exec QVFiacct_FAA1_NextBill :FAA01 , :Bill out "), params, false);
    return params[1].value.toString();
}

// BillId goes in as the kind and is bound in both directions, but only Bill is read back here.
QString BillCalls::draw(int kind, int employeeId, int hostId)
{
    QList<BoundParam> params = {{QStringLiteral("BillId"), kind, ParamDirection::InputOutput},
                                {QStringLiteral("Bill"), QVariant(), ParamDirection::Output},
                                {QStringLiteral("BCE01"), employeeId, ParamDirection::Input},
                                {QStringLiteral("HostId"), hostId, ParamDirection::Input}};
    qvdb::CallLayer(m_db).run(
        QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  "),
        params, false);
    return params[1].value.toString();
}

} // namespace qvdbtest
