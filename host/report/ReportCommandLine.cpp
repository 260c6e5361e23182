/*
 * Renders one report, chosen by its code, straight to a PDF file for a request and reports the
 * page count and a description of the data used. renderReportToPdf checks that both database
 * connections exist, then prepares input by code: bill codes get the variables of the latest bill
 * use, two codes get the id of the latest row of their table, and "MakeInvoice" gets two data sets
 * added to the engine. The variables are serialised as key=value lines, the report is loaded by
 * code, and the document for the requested format is written to the PDF. Database errors come out
 * as ReportError.
 */
#include "report/ReportCommandLine.h"

#include "report/ReportEngine.h"
#include "report/ReportRenderer.h"
#include "report/ReportService.h"

#include "HostApplication.h"
#include "HostLibrary.h"

#include "calllayer/QvCallLayer.h"
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "procedures/QvBillNumbers.h"

#include <QSqlQuery>

namespace qvreport {

namespace {

// How a bill document finds its settlement: by its id (FAC04), by its
// settlement number text (VAK01S), by the settlement's group-examination
// group (VAK28) or unit (PEC01).
enum class BillAddress { Settlement, SettlementNumber, Group, Unit };

// The bill documents the bill interface prints: report code, bill kind,
// whether it goes through the receipt interface, and how it is addressed.
struct BillCode {
    const char* code;
    int kind;
    bool receipt;
    BillAddress address;
};

// Looked up by exact match against the trimmed request code. Every code here is distinct, so at
// most one entry matches.
const BillCode BillCodes[] = {
    {"HIS.S.000001", 1, false, BillAddress::Settlement},
    {"QV.Rate.S.000002", 1, true, BillAddress::Settlement},
    {"HIS.S.000004", 2, false, BillAddress::Settlement},
    {"HIS.S.000005", 2, true, BillAddress::Settlement},
    {"ZD.MP00110", 2, false, BillAddress::SettlementNumber},
    {"ZD.MP00111", 2, true, BillAddress::SettlementNumber},
    {"GroupInspection_Bill_ByVAK28", 2, false, BillAddress::Group},
    {"GroupInspection.Paper_ByVAK28", 2, true, BillAddress::Group},
    {"GroupInspection_Bill_ByPEC01", 2, false, BillAddress::Unit},
    {"GroupInspection.Paper_ByPEC01", 2, true, BillAddress::Unit},
    {"HIS.S.000003", 3, true, BillAddress::Settlement},
    {"HIS.S.000006", 4, false, BillAddress::Settlement},
    {"QV.Rate.S.000001", 4, true, BillAddress::Settlement},
};

// Returns whatever body returns and rethrows a DbError as a ReportError carrying the same message;
// other exceptions pass through unchanged.
template <class Body>
auto onDatabase(Body&& body)
{
    try {
        return body();
    } catch (const qvdb::DbError& e) {
        throw ReportError(e.message());
    }
}

// A null database value becomes an empty string.
QString text(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// The variables of the configuration document the bill interface receives
// for the latest use of the kind: of a group-examination group's or unit's
// settlement for the documents addressed by them, and for those addressed
// by the settlement number, the document as the module sends it then (no
// settlement id, its number as text).
QMap<QString, QString> billVariables(qvdb::Connection& db, const BillCode& bill, int formatId, QString* source)
{
    return onDatabase([&] {
        // Group and unit documents only consider uses whose settlement has a group or unit; other
        // addresses add no filter.
        const QString settlement = bill.address == BillAddress::Group  ? QStringLiteral(" AND s.VAK28 > 0")
                                   : bill.address == BillAddress::Unit ? QStringLiteral(" AND s.PEC01 > 0")
                                                                       : QString();
        // Takes the single latest use of the bill kind, ordered by FAB08 and then FAB01, both
        // descending. The settlement is left-joined and skipped when AAK01 is 3, so for that kind
        // the settlement columns come back null.
        QSqlQuery use = qvdb::runBound(db,
                                       QStringLiteral("SELECT u.FAB03, u.FAB14, c.FAC01, c.FAC03, c.FAC04, c.FAC04S, c.FAC05, c.FAC06, c.VAA07,"
                                                      " k.AAK02, s.VAK28, s.PEC01, s.VAK02 FROM FAB1 u JOIN FAC1 c ON c.FAC01 = u.FAC01"
                                                      " JOIN AAK1 k ON k.AAK01 = u.AAK01 LEFT JOIN VAK1 s ON s.VAK01 = c.FAC04 AND u.AAK01 <> 3"
                                                      " WHERE u.AAK01 = ? AND u.FAB04 IN (1, 3, 4)")
                                           + settlement + QStringLiteral(" ORDER BY u.FAB08 DESC, u.FAB01 DESC LIMIT 1"),
                                       {bill.kind});
        // With no matching use there is nothing to print, so a ReportError names the kind and the
        // report code.
        if (!use.next()) {
            const QString what = bill.address == BillAddress::Group  ? QStringLiteral("团检分组结算的")
                                 : bill.address == BillAddress::Unit ? QStringLiteral("团检单位结算的")
                                                                     : QString();
            throw ReportError(QStringLiteral("还没有%1这类票据（票据种类 %2）的使用记录，无法打印 %3").arg(what).arg(bill.kind).arg(QLatin1String(bill.code)));
        }
        QMap<QString, QString> v;
        const bool byNumber = bill.address == BillAddress::SettlementNumber;
        // Documents addressed by settlement number send "0" as the settlement id. The others send
        // the use's FAC04 value.
        const QString key = byNumber ? QStringLiteral("0") : text(use.value(4));
        v.insert(QStringLiteral("PrintMode"), QStringLiteral("0"));
        v.insert(QStringLiteral("BillType"), bill.receipt ? QStringLiteral("0") : QStringLiteral("1"));
        v.insert(QStringLiteral("BillNO"), text(use.value(0)));
        v.insert(QStringLiteral("FAB14"), text(use.value(1)));
        v.insert(QStringLiteral("FAC01"), QStringLiteral("0"));
        v.insert(QStringLiteral("VAI04"), text(use.value(3)));
        v.insert(QStringLiteral("FAC04"), key);
        // Kind 3 carries the key under VBL01; every other kind uses VAK01.
        v.insert(bill.kind == 3 ? QStringLiteral("VBL01") : QStringLiteral("VAK01"), key);
        const QString number = text(use.value(5));
        // FAC04S is used as the number text. For number-addressed documents with an empty FAC04S,
        // the settlement's VAK02 is sent instead.
        v.insert(QStringLiteral("VAK01S"), byNumber && number.isEmpty() ? text(use.value(12)) : number);
        v.insert(QStringLiteral("FAC05"), text(use.value(6)));
        v.insert(QStringLiteral("FAC06"), text(use.value(7)));
        v.insert(QStringLiteral("FAC08"), QString());
        v.insert(QStringLiteral("FAC09"), QString());
        v.insert(QStringLiteral("VAA07"), text(use.value(8)));
        // A missing settlement (null column) is sent as "0", not as empty text.
        v.insert(QStringLiteral("VAK28"), use.value(10).isNull() ? QStringLiteral("0") : text(use.value(10)));
        v.insert(QStringLiteral("PEC01"), use.value(11).isNull() ? QStringLiteral("0") : text(use.value(11)));
        // Kind 3 sets ACF01 to "2"; the other kinds set Place, to "3" for kind 2 and to "4" for
        // kinds 1 and 4. For example, "HIS.S.000006" (kind 4) gets Place=4.
        v.insert(bill.kind == 3 ? QStringLiteral("ACF01") : QStringLiteral("Place"), bill.kind == 2 ? QStringLiteral("3")
                                                                                   : bill.kind == 3 ? QStringLiteral("2")
                                                                                                    : QStringLiteral("4"));
        v.insert(QStringLiteral("ReportCode"), QLatin1String(bill.code));
        v.insert(QStringLiteral("ReportFormID"), QString::number(formatId));
        *source = QStringLiteral("%1 %2").arg(text(use.value(9)), text(use.value(0)));
        return v;
    });
}

// The id of today's latest row of a table (by its time column), else the
// latest of any day.
QString latestId(qvdb::Connection& db, const QString& table, const QString& key, const QString& number, const QString& time,
                 const QDate& today, QString* source)
{
    return onDatabase([&] {
        const QString columns = QStringLiteral("SELECT %1, %2 FROM %3 ").arg(key, number, table);
        // Today runs from midnight up to, but not including, the next midnight. Only the two
        // bounds are bound parameters; the table and column names are placed into the query text.
        QSqlQuery found = qvdb::runBound(db, columns + QStringLiteral("WHERE %1 >= ? AND %1 < ? ORDER BY %1 DESC, %2 DESC LIMIT 1").arg(time, key),
                                         {QDateTime(today, QTime(0, 0)), QDateTime(today.addDays(1), QTime(0, 0))});
        if (found.next()) {
            *source = text(found.value(1));
            return text(found.value(0));
        }
        // With no row today, the latest row of any day is used, and the source text says so.
        QSqlQuery latest = qvdb::runBound(db, columns + QStringLiteral("ORDER BY %1 DESC, %2 DESC LIMIT 1").arg(time, key), {});
        // An empty table leaves nothing to print, so a ReportError names it.
        if (!latest.next())
            throw ReportError(QStringLiteral("没有可打印的记录（%1 是空的）").arg(table));
        *source = QStringLiteral("%1（今天没有，打印最近的一条）").arg(text(latest.value(1)));
        return text(latest.value(0));
    });
}

// The opening data of the invoice dialog: outpatient bill type, the next
// outpatient bill number of the user (looked at, not taken), no title or
// amount yet, the fee items at zero.
void invoiceData(ReportEngine& engine, qvhost::HostLibrary& library, QString* source)
{
    qvdb::Connection& db = *library.database();
    QString billNo;
    const int employee = library.loginValue(QStringLiteral("EmpId")).toInt();
    const int workstation = library.loginValue(QStringLiteral("HostId")).toInt();
    // Without a logged-in employee, no number is looked up and BillNo stays empty.
    if (employee > 0) {
        // The number is drawn inside a write transaction that is always rolled back, so the next
        // number is only read and is not used up. A database error also rolls back and leaves
        // BillNo empty.
        try {
            db.beginWrite();
            billNo = qvdb::BillNumberDrawer(db).draw(2, employee, workstation).number;
            db.rollback();
        } catch (const qvdb::DbError&) {
            db.rollback();
        }
    }
    auto info = std::make_shared<DataSet>(QStringLiteral("票据信息"),
                                          QStringList{QStringLiteral("BillType"), QStringLiteral("BillNo"), QStringLiteral("InvoiceTitle"),
                                                      QStringLiteral("InvoiceId"), QStringLiteral("InvoiceMoney"), QStringLiteral("Memo")});
    // One row: bill type "2", the looked-up number, and empty title, id, amount and memo.
    info->appendRow({QStringLiteral("2"), billNo, QStringLiteral(""), QStringLiteral(""), QString(), QStringLiteral("")});
    engine.addDataSet(0, info);
    auto fees = std::make_shared<DataSet>(QStringLiteral("票据费目"), QStringList{QStringLiteral("ABF02"), QStringLiteral("PayMoney")});
    // Each fee item from the script's result becomes one row, with its first column as ABF02 and
    // the amount "0.0000".
    onDatabase([&] {
        qvdb::CallLayer calls(*library.readDatabase());
        QList<qvdb::BoundParam> none;
        qvdb::ResultSet rows = calls.run(library.script(18622), none);
        while (rows.next())
            fees->appendRow({text(rows.value(0)), QStringLiteral("0.0000")});
        return 0;
    });
    engine.addDataSet(1, fees);
    *source = billNo.isEmpty() ? QStringLiteral("开票（没有可用的门诊票据号）") : QStringLiteral("开票 %1").arg(billNo);
}

} // namespace

ReportOutcome renderReportToPdf(qvhost::HostApplication& host, qvhost::HostLibrary& library, const ReportRequest& request)
{
    // Both the write and the read connection are required: bill variables and invoice numbers use
    // the first, the invoice fee items the second.
    if (!library.database() || !library.readDatabase())
        throw ReportError(QStringLiteral("没有连接数据库"));
    ReportEngine engine(hostReportServices(&host, &library));
    ReportOutcome outcome;
    QMap<QString, QString> variables;
    const QString code = request.code.trimmed();
    bool bill = false;
    // At most one bill code matches, and its variables and source are filled here; bill marks that
    // the other code branches are skipped.
    for (const BillCode& known : BillCodes) {
        if (code == QLatin1String(known.code)) {
            variables = billVariables(*library.database(), known, request.formatId, &outcome.source);
            bill = true;
        }
    }
    // Both of these codes pass one variable: the id of the latest row of their table, preferring
    // today's.
    if (!bill && code == QLatin1String("HIS.S.0000100")) {
        variables.insert(QStringLiteral("FAD01"), latestId(*library.database(), QStringLiteral("FAD1"), QStringLiteral("FAD01"),
                                                           QStringLiteral("FAD02"), QStringLiteral("FAD10"), request.today, &outcome.source));
    } else if (!bill && code == QLatin1String("QV.Rate.U.000001")) {
        variables.insert(QStringLiteral("VCI01"), latestId(*library.database(), QStringLiteral("VCI1"), QStringLiteral("VCI01"),
                                                           QStringLiteral("VCI02"), QStringLiteral("VCI10"), request.today, &outcome.source));
    } else if (!bill && code == QLatin1String("MakeInvoice")) {
        invoiceData(engine, library, &outcome.source);
    }
    // QMap iterates in key order, so the lines come out sorted. For example, {"A":"1","B":"2"}
    // becomes "A=1\r\nB=2\r\n". Codes with no variables load with empty text.
    QString lines;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        lines += it.key() + u'=' + it.value() + QStringLiteral("\r\n");
    engine.loadReportByCode(code, lines, QString());
    // The document for the requested format is rendered from the report just loaded.
    std::shared_ptr<ReportDocument> document = engine.document(request.formatId);
    // The page count reported is the one writePdf returns.
    outcome.pages = writePdf(*document, request.pdfFile);
    // Codes that set no source, such as plain reports, report their code instead.
    if (outcome.source.isEmpty())
        outcome.source = code;
    return outcome;
}

} // namespace qvreport
