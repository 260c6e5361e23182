// Registers the finance module's procedures and dbo. functions when qvdb is
// loaded.
#include "procedures/QvBillLedger.h"
#include "procedures/QvBillNumbers.h"
#include "procedures/QvBillRuns.h"
#include "procedures/QvInvoices.h"
#include "procedures/QvCollections.h"
#include "procedures/QvIssueRanges.h"
#include "procedures/QvRemittances.h"
#include "procedures/QvStockIn.h"
#include "calllayer/QvProcedure.h"
#include "calllayer/QvScalarFunction.h"
#include "procedures/QvUserParameters.h"

#include <sqlite3.h>

namespace qvdb {

namespace {

// Draws the next bill number for employee BCE01 at host HostId from range BillId. The in-out
// BillId is overwritten with the range the drawer reports. The apply place goes back through the
// output whose name keeps its leading "@", matching its registered name exactly.
void nextBillData(ProcedureContext& context)
{
    const DrawnBill bill = BillNumberDrawer(context.connection())
                               .draw(context.input(QStringLiteral("BillId")).toInt(),
                                     context.input(QStringLiteral("BCE01")).toInt(),
                                     context.input(QStringLiteral("HostId")).toInt());
    context.setOutput(QStringLiteral("BillId"), bill.rangeId);
    context.setOutput(QStringLiteral("Bill"), bill.number);
    context.setOutput(QStringLiteral("@BillApplyPlace"), bill.applyPlace);
}

// Copies the nine inputs into one UserParameter field by field. An absent or null input becomes 0
// through toInt or an empty string through toString rather than being refused.
void savedOneUserParameters(ProcedureContext& context)
{
    UserParameter parameter;
    parameter.productId = context.input(QStringLiteral("ProductID")).toInt();
    parameter.programId = context.input(QStringLiteral("ProgramID")).toInt();
    parameter.paramNo = context.input(QStringLiteral("ParamNo")).toInt();
    parameter.userId = context.input(QStringLiteral("UserID")).toInt();
    parameter.name = context.input(QStringLiteral("PName")).toString();
    parameter.value = context.input(QStringLiteral("PValue")).toString();
    parameter.description = context.input(QStringLiteral("PDescrip")).toString();
    parameter.privilege = context.input(QStringLiteral("Privilege")).toInt();
    parameter.defaultValue = context.input(QStringLiteral("PDefaultValue")).toString();
    saveUserParameter(context.connection(), parameter);
}

// The XML is parsed into a packet before any store is created, so a malformed document is refused
// before anything is read or written. FAA01 is set to the id that save returns.
void updateIssueRange(ProcedureContext& context)
{
    const IssueRangePacket packet = readIssueRangePacket(context.input(QStringLiteral("XML")).toString());
    context.setOutput(QStringLiteral("FAA01"), IssueRangeStore(context.connection()).save(packet));
}

void deleteIssueRange(ProcedureContext& context)
{
    IssueRangeStore(context.connection()).remove(context.input(QStringLiteral("FAA01")).toInt());
}

// The range id is converted with toInt, so a non-number becomes 0 here instead of being refused as
// wholeArgument would. FAA17 receives what reconcile returns.
void reconcileIssueRange(ProcedureContext& context)
{
    context.setOutput(QStringLiteral("FAA17"),
                      IssueRangeStore(context.connection()).reconcile(context.input(QStringLiteral("FAA01")).toInt()));
}

void saveStockIn(ProcedureContext& context)
{
    // FAH01 is in-out. Its input (0 when null) goes to save as the record to change, and the
    // output is replaced by the id save returns.
    const int recordId = context.input(QStringLiteral("FAH01")).toInt();
    context.setOutput(QStringLiteral("FAH01"),
                      StockInStore(context.connection()).save(context.input(QStringLiteral("Xml")).toString(), recordId));
}

void deleteStockIn(ProcedureContext& context)
{
    StockInStore(context.connection()).remove(context.input(QStringLiteral("FAH01")).toInt());
}

// An integer argument as the windows bind it; refused when it is anything else.
qint64 wholeArgument(ProcedureContext& context, const QString& name, const QString& meaning)
{
    // Null is refused before any text conversion, so an unbound argument and a non-numeric one get
    // the same kind of message. The message shows at most the first 40 characters of what was
    // passed.
    const QVariant value = context.input(name);
    const std::optional<qint64> number = value.isNull() ? std::nullopt : packetInteger(value.toString());
    if (!number)
        throw DbError(QStringLiteral("%1[%2]不是整数").arg(meaning, value.toString().left(40)));
    return *number;
}

// The write-off date: a date-time value or its text.
QDateTime dateArgument(ProcedureContext& context, const QString& name)
{
    const QVariant value = context.input(name);
    // Values already bound as a date or date-time are converted directly, and a QDate becomes that
    // day at midnight.
    if (value.metaType().id() == QMetaType::QDateTime || value.metaType().id() == QMetaType::QDate)
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    // Patterns are tried in order: milliseconds after a dot, then after a colon, then whole
    // seconds, then a bare date at midnight. The first that yields a valid value wins.
    for (const QString& pattern : {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"),
                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime parsed = QDateTime::fromString(text, pattern);
        if (parsed.isValid())
            return parsed;
    }
    // Text matching no pattern gives an invalid QDateTime rather than a refusal, and writeOffBills
    // passes it on unchanged.
    return {};
}

void writeOffBills(ProcedureContext& context)
{
    // Arguments are checked in the order read, so with several bad ones the refusal names FAA01
    // before AAK01 and BCE01, then FAA08 and FAA09. The three ids are narrowed to int while the
    // bill numbers stay 64-bit.
    WriteOff request;
    request.rangeId = static_cast<int>(wholeArgument(context, QStringLiteral("FAA01"), QStringLiteral("领用记录")));
    request.kind = static_cast<int>(wholeArgument(context, QStringLiteral("AAK01"), QStringLiteral("票据种类")));
    request.employeeId = static_cast<int>(wholeArgument(context, QStringLiteral("BCE01"), QStringLiteral("报损人")));
    request.when = dateArgument(context, QStringLiteral("FAB08"));
    request.first = wholeArgument(context, QStringLiteral("FAA08"), QStringLiteral("作废的开始号码"));
    request.last = wholeArgument(context, QStringLiteral("FAA09"), QStringLiteral("作废的结束号码"));
    BillRunStore(context.connection()).writeOff(request);
}

void recoverBills(ProcedureContext& context)
{
    // Only the range id is checked as an integer; the start and end bills, remark and employee
    // name go on as text for the store to judge.
    BillRunStore(context.connection())
        .recover(static_cast<int>(wholeArgument(context, QStringLiteral("FAA01"), QStringLiteral("领用记录"))),
                 context.input(QStringLiteral("StartBill")).toString(), context.input(QStringLiteral("EndBill")).toString(),
                 context.input(QStringLiteral("Remark")).toString(), context.input(QStringLiteral("Empname")).toString());
}

void nextFreeBill(ProcedureContext& context)
{
    context.setOutput(QStringLiteral("Bill"),
                      BillRunStore(context.connection())
                          .nextFree(static_cast<int>(wholeArgument(context, QStringLiteral("FAA01"), QStringLiteral("领用记录")))));
}

void makeInvoice(ProcedureContext& context)
{
    // PrintCount must be an integer here; its range is checked later by InvoiceIssuer::issue,
    // after the invoice itself.
    InvoiceIssuer(context.connection())
        .issue(context.input(QStringLiteral("Xml")).toString(),
               wholeArgument(context, QStringLiteral("PrintCount"), QStringLiteral("打印页数")));
}

void checkInvoice(ProcedureContext& context)
{
    InvoiceIssuer(context.connection()).check(context.input(QStringLiteral("Xml")).toString());
}

void enterContributions(ProcedureContext& context)
{
    // The range ACF01 is checked before the XML is parsed. The store's clock is read once, so the
    // whole remittance carries a single time.
    const int range = static_cast<int>(wholeArgument(context, QStringLiteral("ACF01"), QStringLiteral("缴款范围")));
    const RemittanceRequest request = readRemittancePacket(context.input(QStringLiteral("XML")).toString(), range);
    RemittanceStore store(context.connection());
    context.setOutput(QStringLiteral("Id"), store.remit(request, store.now()));
}

void checkRemittances(ProcedureContext& context)
{
    // Audit and loan save follow the same order as contributions: parse the packet, then take
    // now() from the same store and hand it to the operation.
    const AuditRequest request = readAuditPacket(context.input(QStringLiteral("XML")).toString());
    RemittanceStore store(context.connection());
    context.setOutput(QStringLiteral("Result"), store.audit(request, store.now()));
}

void updateLoan(ProcedureContext& context)
{
    const LoanRequest request = readLoanPacket(context.input(QStringLiteral("XML")).toString());
    RemittanceStore store(context.connection());
    context.setOutput(QStringLiteral("FAK01"), store.saveLoan(request, store.now()));
}

void saveCollection(ProcedureContext& context)
{
    const QVariant id = context.input(QStringLiteral("VCI01"));
    // Unlike wholeArgument, a null VCI01 is taken as 0 rather than refused; any other value must
    // parse as an integer. The output VCI01 is replaced by the id save returns.
    const std::optional<qint64> collectionId = id.isNull() ? std::optional<qint64>(0) : packetInteger(id.toString());
    if (!collectionId)
        throw DbError(QStringLiteral("收款记录[%1]不是整数").arg(id.toString().left(40)));
    context.setOutput(QStringLiteral("VCI01"),
                      CollectionStore(context.connection())
                          .save(context.input(QStringLiteral("XML")).toString(), static_cast<int>(*collectionId),
                                context.input(QStringLiteral("ATTRS")).toString()));
}

void cancelCollection(ProcedureContext& context)
{
    // VCI01 is checked before EmpId, so a bad collection id is the one reported when both are bad.
    CollectionStore(context.connection())
        .cancel(static_cast<int>(wholeArgument(context, QStringLiteral("VCI01"), QStringLiteral("收款记录"))),
                static_cast<int>(wholeArgument(context, QStringLiteral("EmpId"), QStringLiteral("取消人"))));
}

void auditCollections(ProcedureContext& context)
{
    // Result receives the count of audited rows that audit returns.
    context.setOutput(QStringLiteral("Result"), CollectionStore(context.connection()).audit(context.input(QStringLiteral("XML")).toString()));
}

void billLedger(ProcedureContext& context)
{
    // Each ledger difference becomes one result row, subject then detail, both typed as text. No
    // differences give an empty result that still declares both columns.
    QList<QVariantList> rows;
    for (const LedgerDifference& difference : checkBillLedger(context.connection()).differences)
        rows.append({difference.subject, difference.detail});
    context.setResult({QStringLiteral("Subject"), QStringLiteral("Detail")}, rows, {ColumnType::Text, ColumnType::Text});
}

QString crmModeSelect(int paramNo)
{
    // The statement yields the integer PValue of the SysParameter row with ProductID and ProgramID
    // 9999, Kind 1 and the given ParamNo, or 0 when no such row exists. For example,
    // crmModeSelect(201) builds the query behind GetCRMMode.
    return QStringLiteral("SELECT COALESCE((SELECT CAST(PValue AS INTEGER) FROM SysParameter"
                          " WHERE ProductID = 9999 AND ProgramID = 9999 AND ParamNo = %1 AND Kind = 1), 0)")
        .arg(paramNo);
}

// dbo.Money on SQLite: the stored count of 1/10000 as the amount, the same
// value as "SELECT ?1 / 10000.0" (NULL stays NULL) without a statement per
// row.  The REAL rounds back to the exact count below 2^51 / 10^4.
void moneyFromCount(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_value* count = argv[0];
    // sqlite3_value_numeric_type applies numeric affinity first, so a text argument '12345' counts
    // as an integer and yields 1.2345. A REAL is divided as it is. Text that is not a number
    // reaches the default branch, where sqlite3_value_double reads it as 0.0.
    switch (sqlite3_value_numeric_type(count)) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        break;
    case SQLITE_INTEGER:
        sqlite3_result_double(context, static_cast<double>(sqlite3_value_int64(count)) / 10000.0);
        break;
    default:
        sqlite3_result_double(context, sqlite3_value_double(count) / 10000.0);
        break;
    }
}

struct FinanceRegistration {
    // Registers each procedure with its parameter names and directions, then the three scalar
    // functions. Handlers read inputs by these names, so renaming one here means renaming it in
    // its handler too. InputOutput parameters (BillId, FAH01, VCI01) both pass a value in and
    // receive the handler's result.
    FinanceRegistration()
    {
        using D = ParamDirection;
        registerProcedure({QStringLiteral("QVRate_NextBill_Data"),
                           {{QStringLiteral("BillId"), D::InputOutput},
                            {QStringLiteral("Bill"), D::Output},
                            {QStringLiteral("BCE01"), D::Input},
                            {QStringLiteral("HostId"), D::Input},
                            {QStringLiteral("@BillApplyPlace"), D::Output}},
                           nextBillData});
        registerProcedure({QStringLiteral("SavedOneUserParameters"),
                           {{QStringLiteral("ProductID"), D::Input},
                            {QStringLiteral("ProgramID"), D::Input},
                            {QStringLiteral("ParamNo"), D::Input},
                            {QStringLiteral("UserID"), D::Input},
                            {QStringLiteral("PName"), D::Input},
                            {QStringLiteral("PValue"), D::Input},
                            {QStringLiteral("PDescrip"), D::Input},
                            {QStringLiteral("Privilege"), D::Input},
                            {QStringLiteral("PDefaultValue"), D::Input}},
                           savedOneUserParameters});
        registerProcedure({QStringLiteral("QVRate_FAA1_Update"),
                           {{QStringLiteral("XML"), D::Input}, {QStringLiteral("FAA01"), D::Output}},
                           updateIssueRange});
        registerProcedure({QStringLiteral("QVRate_FAA1_Delete"), {{QStringLiteral("FAA01"), D::Input}}, deleteIssueRange});
        registerProcedure({QStringLiteral("QVFiacct_FAA1_SynQua"),
                           {{QStringLiteral("FAA01"), D::Input}, {QStringLiteral("FAA17"), D::Output}},
                           reconcileIssueRange});
        registerProcedure({QStringLiteral("QVFiacct_FAH1_Update"),
                           {{QStringLiteral("Xml"), D::Input}, {QStringLiteral("FAH01"), D::InputOutput}},
                           saveStockIn});
        registerProcedure({QStringLiteral("QVFiacct_FAH1_Delete"), {{QStringLiteral("FAH01"), D::Input}}, deleteStockIn});
        registerProcedure({QStringLiteral("QVRate_FAB1_WriteOff"),
                           {{QStringLiteral("FAA01"), D::Input},
                            {QStringLiteral("AAK01"), D::Input},
                            {QStringLiteral("BCE01"), D::Input},
                            {QStringLiteral("FAB08"), D::Input},
                            {QStringLiteral("FAA08"), D::Input},
                            {QStringLiteral("FAA09"), D::Input}},
                           writeOffBills});
        registerProcedure({QStringLiteral("QVFiacct_Recover_Bill"),
                           {{QStringLiteral("FAA01"), D::Input},
                            {QStringLiteral("StartBill"), D::Input},
                            {QStringLiteral("EndBill"), D::Input},
                            {QStringLiteral("Remark"), D::Input},
                            {QStringLiteral("Empname"), D::Input}},
                           recoverBills});
        // The next number a range would hand out, taken by nobody: what the
        // write-off dialog proposes.
        registerProcedure({QStringLiteral("QVFiacct_FAA1_NextBill"),
                           {{QStringLiteral("FAA01"), D::Input}, {QStringLiteral("Bill"), D::Output}},
                           nextFreeBill});
        // Takes no parameters and returns its differences as a result set rather than through
        // output parameters.
        registerProcedure({QStringLiteral("QVFiacct_Bill_Ledger"), {}, billLedger});
        registerProcedure({QStringLiteral("QVFiacct_Make_Invoice"),
                           {{QStringLiteral("Xml"), D::Input}, {QStringLiteral("PrintCount"), D::Input}},
                           makeInvoice});
        // What the invoice dialog asks before it prints: would the invoice be
        // recorded?  Nothing is written.
        registerProcedure({QStringLiteral("QVFiacct_Make_Invoice_Check"), {{QStringLiteral("Xml"), D::Input}}, checkInvoice});
        registerProcedure({QStringLiteral("QVRate_Contributions_Entry"),
                           {{QStringLiteral("XML"), D::Input}, {QStringLiteral("Id"), D::Output}, {QStringLiteral("ACF01"), D::Input}},
                           enterContributions});
        registerProcedure({QStringLiteral("QVRate_Batch_Check"),
                           {{QStringLiteral("XML"), D::Input}, {QStringLiteral("Result"), D::Output}},
                           checkRemittances});
        registerProcedure({QStringLiteral("QVFiacct_FAK1_Update"),
                           {{QStringLiteral("XML"), D::Input}, {QStringLiteral("FAK01"), D::Output}},
                           updateLoan});
        registerProcedure({QStringLiteral("QVRate_VCI1_Update"),
                           {{QStringLiteral("XML"), D::Input},
                            {QStringLiteral("VCI01"), D::InputOutput},
                            {QStringLiteral("ATTRS"), D::Input}},
                           saveCollection});
        // EmpNo and EmpName name the same employee as EmpId, whose own name is recorded.
        registerProcedure({QStringLiteral("QVFiacct_VCI1_Delete"),
                           {{QStringLiteral("VCI01"), D::Input},
                            {QStringLiteral("EmpId"), D::Input},
                            {QStringLiteral("EmpNo"), D::Input},
                            {QStringLiteral("EmpName"), D::Input}},
                           cancelCollection});
        registerProcedure({QStringLiteral("QVRate_VCI1_Check"),
                           {{QStringLiteral("XML"), D::Input}, {QStringLiteral("Result"), D::Output}},
                           auditCollections});
        // GetCRMMode and GetInHosCRMMode take no arguments and differ only in the parameter number
        // their query reads.
        registerScalarFunction({QStringLiteral("GetCRMMode"), 0, crmModeSelect(201)});
        registerScalarFunction({QStringLiteral("GetInHosCRMMode"), 0, crmModeSelect(202)});
        // Money is registered with both the SQL text and moneyFromCount, which computes the same
        // value natively. The declared argument count of 1 matches argv[0] being the only argument
        // read.
        registerScalarFunction({QStringLiteral("Money"), 1, QStringLiteral("SELECT ?1 / 10000.0"), moneyFromCount});
    }
};

// This namespace-scope object's constructor runs during static initialization, so the
// registrations happen as the library loads with no call from elsewhere. The anonymous namespace
// keeps it private to this translation unit.
const FinanceRegistration registration;

} // namespace

} // namespace qvdb
