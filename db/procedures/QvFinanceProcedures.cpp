// Registers the finance module's procedures and dbo. functions when qvdb is
// loaded.
#include "procedures/QvBillNumbers.h"
#include "procedures/QvIssueRanges.h"
#include "calllayer/QvProcedure.h"
#include "calllayer/QvScalarFunction.h"
#include "procedures/QvUserParameters.h"

#include <sqlite3.h>

namespace qvdb {

namespace {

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

void updateIssueRange(ProcedureContext& context)
{
    const IssueRangePacket packet = readIssueRangePacket(context.input(QStringLiteral("XML")).toString());
    context.setOutput(QStringLiteral("FAA01"), IssueRangeStore(context.connection()).save(packet));
}

void deleteIssueRange(ProcedureContext& context)
{
    IssueRangeStore(context.connection()).remove(context.input(QStringLiteral("FAA01")).toInt());
}

void reconcileIssueRange(ProcedureContext& context)
{
    context.setOutput(QStringLiteral("FAA17"),
                      IssueRangeStore(context.connection()).reconcile(context.input(QStringLiteral("FAA01")).toInt()));
}

QString crmModeSelect(int paramNo)
{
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
        registerScalarFunction({QStringLiteral("GetCRMMode"), 0, crmModeSelect(201)});
        registerScalarFunction({QStringLiteral("GetInHosCRMMode"), 0, crmModeSelect(202)});
        registerScalarFunction({QStringLiteral("Money"), 1, QStringLiteral("SELECT ?1 / 10000.0"), moneyFromCount});
    }
};

const FinanceRegistration registration;

} // namespace

} // namespace qvdb
