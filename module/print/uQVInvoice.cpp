/*
 * Keeps the module's single bill object and builds the configuration documents its host bill
 * interfaces print from. GetObject creates the object on first use and fetches the receipt or
 * invoice interface only when the request needs one it lacks; a failure is logged and null
 * returned. The receipt flag stored by each successful GetObject decides which interface Print
 * uses, and the registration, outpatient and inpatient documents are built with that same flag.
 * Each document is a Root/Config text of escaped values, and Free drops the object and its
 * interfaces.
 */
#include "print/uQVInvoice.h"

#include "frame/uIApplication.h"

#include <QList>
#include <QPair>

// Null until the first GetObject and again after Free.
TQVInvoice* TQVInvoice::s_instance = nullptr;

namespace {

// One value of a configuration document.  Values are escaped: a remark or
// title holding "<" or "&" must not break the document.
using TConfigValue = QPair<const char*, QString>;

// Only values are escaped: {"BillNO","A<1"} gives
// "<Root><Config><BillNO>A&lt;1</BillNO></Config></Root>".
QString ConfigDocument(const QList<TConfigValue>& Values)
{
    QString text = QStringLiteral("<Root><Config>");
    for (const TConfigValue& value : Values) {
        const QString name = QLatin1String(value.first);
        text += u'<' + name + u'>' + value.second.toHtmlEscaped() + QStringLiteral("</") + name + u'>';
    }
    return text + QStringLiteral("</Config></Root>");
}

QString Number(int32_t Value)
{
    return QString::number(Value);
}

// The places the module prints its bills for.
constexpr int32_t RegistrationPlace = 4;
constexpr int32_t OutpatientPlace = 3;
constexpr int32_t PrepaymentPlace = 2;
constexpr int32_t InpatientPlace = 4;

} // namespace

TQVInvoice* TQVInvoice::GetObject(int32_t ReceiptFlag, int32_t Which)
{
    if (!s_instance)
        s_instance = new TQVInvoice(ReceiptFlag);
    try {
        // Which 0 fetches the receipt interface when it is missing or the flag changes, so
        // GetObject(1, 0) after GetObject(0, 1) fetches it again; Which 1 fetches the invoice
        // interface only when missing; any other Which fetches nothing.
        if (Which == 0 && (!s_instance->m_receipt || ReceiptFlag != s_instance->m_receiptFlag))
            s_instance->ObtainReceipt();
        else if (Which == 1 && !s_instance->m_invoice)
            s_instance->ObtainInvoice();
    } catch (const Exception& e) {
        // The object survives a failure with its former flag.
        QvApplication->Log(llInformation, QStringLiteral("TQVInvoice"), QStringLiteral("Create"), e.Message());
        return nullptr;
    }
    // The flag changes only after success, and it decides the interface of the next Print.
    s_instance->m_receiptFlag = ReceiptFlag;
    return s_instance;
}

void TQVInvoice::Free()
{
    // Nulled with the delete, so the next GetObject creates a new object.
    delete std::exchange(s_instance, nullptr);
}

namespace {
QvPtr<IQVInvoice> BillInterface(const QString& Name)
{
    // Asks the host for the named interface of the provider; a missing one or one lacking
    // IQVInvoice raises a message naming both.
    QvPtr<IQVInvoice> found = QvApplication->GetHostInterfaceFrom(Name, TQVInvoice::ProviderName, 1)
                                  .query<IQVInvoice>(IID_IQVInvoice);
    if (!found)
        throw Exception(Format(QStringLiteral("%s 没有提供票据接口[%s]"), {TQVInvoice::ProviderName, Name}));
    return found;
}
} // namespace

void TQVInvoice::ObtainReceipt()
{
    // Replaces any receipt interface already held.
    m_receipt = BillInterface(ReceiptName);
    QvApplication->Log(llInformation, QStringLiteral("QVInvoice"), QStringLiteral("设置收据接口"), QStringLiteral("第三方接口"));
}

void TQVInvoice::ObtainInvoice()
{
    m_invoice = BillInterface(InvoiceName);
}

QString TQVInvoice::NextBillNo(int32_t Kind)
{
    const bool receipt = Kind == dkPrepayment;
    // Prepayment numbers come from the receipt interface, all others from the invoice interface;
    // either call also sets the object's flag for later prints.
    TQVInvoice* object = receipt ? GetObject(1, 0) : GetObject(0, 1);
    IQVInvoice* bills = object ? (receipt ? object->m_receipt.get() : object->m_invoice.get()) : nullptr;
    if (!bills)
        throw Exception(QStringLiteral("系统未能成功创建票据或者收据接口。"));
    QvWide number;
    // OleCheck raises when the interface reports a failure.
    OleCheck(bills->GetNextBillNo(Kind, number.out()), bills);
    return number.toQString();
}

bool TQVInvoice::Print(TDocumentKind Kind, int32_t ReprintMode, const QString& Config)
{
    IQVInvoice* bills = m_receiptFlag == 1 ? m_receipt.get() : m_invoice.get();
    if (!bills)
        throw Exception(QStringLiteral("系统未能成功创建票据或者收据接口。"));
    int32_t result = 0;
    OleCheck(bills->Print(0, Kind, ReprintMode, QvWide(Config).in(), &result), bills);
    // Result 3 means failure, and the interface's text is raised; 1 means printed, any other value
    // false.
    if (result == 3) {
        QvWide text;
        OleCheck(bills->GetLastError(text.out()), bills);
        throw Exception(text.toQString());
    }
    return result == 1;
}

QString TQVInvoice::RegistrationDocument(const TBillPrint& Bill, int32_t ReceiptFlag)
{
    // BillType is 1 minus the flag: a receipt (1) gives 0, an invoice (0) gives 1. VAK01 and FAC04
    // both carry Bill.FAC04, and FAC08 and FAC09 are always empty.
    return ConfigDocument({{"PrintMode", Number(Bill.PrintMode)},
                           {"BillType", Number(1 - ReceiptFlag)},
                           {"BillNO", Bill.BillNo},
                           {"VAA07", Number(Bill.VAA07)},
                           {"VAK01", Number(Bill.FAC04)},
                           {"FAC04", Number(Bill.FAC04)},
                           {"Place", Number(RegistrationPlace)},
                           {"VAI04", Bill.FAC03},
                           {"FAB14", Bill.Remark},
                           {"FAC05", Bill.Title},
                           {"FAC06", Bill.TaxpayerId},
                           {"FAC08", QString()},
                           {"FAC09", QString()},
                           {"ReportCode", ReceiptFlag == 1 ? QStringLiteral("QV.Rate.S.000002") : QStringLiteral("HIS.S.000001")},
                           {"ReportFormID", Number(Bill.FormatId)}});
}

QString TQVInvoice::OutpatientReportCode(const TBillPrint& Bill, int32_t ReceiptFlag)
{
    const bool receipt = ReceiptFlag == 1;
    // The first match wins: FAC04 above 0, then a text key, then VAK28, then PEC01. With FAC04 0,
    // FAC04S "x" and VAK28 5, the ZD codes are chosen and VAK28 is ignored; no match gives an
    // empty code.
    if (Bill.FAC04 > 0)
        return receipt ? QStringLiteral("HIS.S.000005") : QStringLiteral("HIS.S.000004");
    if (!Bill.FAC04S.isEmpty())
        return receipt ? QStringLiteral("ZD.MP00111") : QStringLiteral("ZD.MP00110");
    if (Bill.VAK28 > 0)
        return receipt ? QStringLiteral("GroupInspection.Paper_ByVAK28") : QStringLiteral("GroupInspection_Bill_ByVAK28");
    if (Bill.PEC01 > 0)
        return receipt ? QStringLiteral("GroupInspection.Paper_ByPEC01") : QStringLiteral("GroupInspection_Bill_ByPEC01");
    return QString();
}

QString TQVInvoice::OutpatientDocument(const TBillPrint& Bill, int32_t ReceiptFlag)
{
    return ConfigDocument({{"PrintMode", Number(Bill.PrintMode)},
                           {"BillType", Number(1 - ReceiptFlag)},
                           {"BillNO", Bill.BillNo},
                           {"VAK01", Number(Bill.FAC04)},
                           {"VAK01S", Bill.FAC04S},
                           {"FAC04", Number(Bill.FAC04)},
                           {"Place", Number(OutpatientPlace)},
                           {"VAI04", Bill.FAC03},
                           {"FAB14", Bill.Remark},
                           {"FAC05", Bill.Title},
                           {"FAC06", Bill.TaxpayerId},
                           {"FAC08", QString()},
                           {"FAC09", QString()},
                           {"VAK28", Number(Bill.VAK28)},
                           {"PEC01", Number(Bill.PEC01)},
                           {"FAC01", Number(Bill.FAC01)},
                           {"ReportCode", OutpatientReportCode(Bill, ReceiptFlag)},
                           {"ReportFormID", Number(Bill.FormatId)}});
}

QString TQVInvoice::PrepaymentDocument(const TBillPrint& Bill)
{
    // Always a receipt: the document goes through the receipt interface.
    constexpr int32_t ReceiptFlag = 1;
    // The record goes under VBL01 and the place under ACF01, not Place.
    return ConfigDocument({{"PrintMode", Number(Bill.PrintMode)},
                           {"BillType", Number(1 - ReceiptFlag)},
                           {"BillNO", Bill.BillNo},
                           {"VAA07", Number(Bill.VAA07)},
                           {"VBL01", Number(Bill.FAC04)},
                           {"FAC04", Number(Bill.FAC04)},
                           {"ACF01", Number(PrepaymentPlace)},
                           {"VAI04", Bill.FAC03},
                           {"FAB14", Bill.Remark},
                           {"FAC05", Bill.Title},
                           {"FAC06", Bill.TaxpayerId},
                           {"FAC08", QString()},
                           {"FAC09", QString()},
                           {"ReportCode", QStringLiteral("HIS.S.000003")},
                           {"ReportFormID", Number(Bill.FormatId)}});
}

QString TQVInvoice::InpatientDocument(const TBillPrint& Bill, int32_t ReceiptFlag)
{
    // VAK01S is always empty for inpatient bills.
    return ConfigDocument({{"PrintMode", Number(Bill.PrintMode)},
                           {"BillType", Number(1 - ReceiptFlag)},
                           {"BillNO", Bill.BillNo},
                           {"VAK01", Number(Bill.FAC04)},
                           {"VAK01S", QString()},
                           {"FAC04", Number(Bill.FAC04)},
                           {"Place", Number(InpatientPlace)},
                           {"VAI04", Bill.FAC03},
                           {"FAB14", Bill.Remark},
                           {"FAC05", Bill.Title},
                           {"FAC06", Bill.TaxpayerId},
                           {"FAC08", QString()},
                           {"FAC09", QString()},
                           {"ReportCode", ReceiptFlag == 1 ? QStringLiteral("QV.Rate.S.000001") : QStringLiteral("HIS.S.000006")},
                           {"ReportFormID", Number(Bill.FormatId)}});
}

bool TQVInvoice::PrintRegistration(const TBillPrint& Bill)
{
    // The flag at the time of the call picks both the document's report code and the interface.
    return Print(dkRegistration, Bill.ReprintMode, RegistrationDocument(Bill, m_receiptFlag));
}

bool TQVInvoice::PrintOutpatient(const TBillPrint& Bill)
{
    return Print(dkOutpatient, Bill.ReprintMode, OutpatientDocument(Bill, m_receiptFlag));
}

bool TQVInvoice::PrintPrepayment(const TBillPrint& Bill)
{
    // The document always says receipt, but the interface still follows m_receiptFlag, which is 1
    // only after GetObject with ReceiptFlag 1.
    return Print(dkPrepayment, Bill.ReprintMode, PrepaymentDocument(Bill));
}

bool TQVInvoice::PrintInpatient(const TBillPrint& Bill)
{
    return Print(dkInpatient, Bill.ReprintMode, InpatientDocument(Bill, m_receiptFlag));
}

void QVInvoiceLifecycle(uint8_t Stage)
{
    // The object goes when the library is unbound and when closing is accepted.
    if (Stage == lsLibraryUnbound || Stage == lsCloseAccepted)
        TQVInvoice::Free();
}
