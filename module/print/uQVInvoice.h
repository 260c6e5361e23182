// TQVInvoice: the module's side of the host's bill printing.  One object
// for the whole module holds the host's two bill interfaces of "QV.Rate" —
// the receipt interface "IQVInvoice_SJ" (prepayment receipts) and the
// invoice interface "IQVInvoice_PJ" (registration, outpatient and inpatient
// bills) — and turns each print request into the small configuration
// document the interface prints from.
//
//   if (TQVInvoice* invoice = TQVInvoice::GetObject(0, 1))
//       invoice->PrintOutpatient(request);
#pragma once

#include <QvQt.h>

#include <QString>

#include <cstdint>

// One bill to print: the print record's values and what the user entered.
struct TBillPrint {
    int32_t PrintMode = 0;    // 0 print, 1 preview
    int32_t ReprintMode = 0;  // 0, 3 "重打" (same number), 4 "补打" (a new number)
    QString BillNo;
    int32_t FAC04 = 0;        // the record printed (settlement, payment line)
    QString FAC04S;           // its text key when it has no number (outpatient)
    QString FAC03;            // invoice number
    int32_t VAA07 = 0;        // visit
    QString Remark;
    QString Title;            // invoice title
    QString TaxpayerId;
    int32_t FormatId = 0;     // report format, 0: the code's default
    // Outpatient only; the module passes 0.
    int32_t VAK28 = 0;        // group number
    int32_t PEC01 = 0;        // unit number
    int32_t FAC01 = 0;        // print record
};

class TQVInvoice {
public:
    enum TDocumentKind : int32_t { dkRegistration = 1, dkOutpatient = 2, dkPrepayment = 3, dkInpatient = 4 };
    enum TReprintMode : int32_t { rmNone = 0, rmSameNumber = 3, rmNewNumber = 4 };

    static inline const QString ProviderName = QStringLiteral("QV.Rate");
    static inline const QString ReceiptName = QStringLiteral("IQVInvoice_SJ");
    static inline const QString InvoiceName = QStringLiteral("IQVInvoice_PJ");

    // The module's object, created on first use.  ReceiptFlag 1 asks for a
    // prepayment receipt (with Which 0: the receipt interface), 0 for every
    // other bill (with Which 1: the invoice interface).  Null, after logging
    // why, when the interface cannot be had.
    static TQVInvoice* GetObject(int32_t ReceiptFlag, int32_t Which);
    static TQVInvoice* Instance() { return s_instance; }
    static void Free();

    // The next bill number of a bill kind: prepayment receipts (3) from the
    // receipt interface, the others from the invoice interface.
    static QString NextBillNo(int32_t Kind);

    // Each prints one document through the receipt interface when the last
    // request was for a receipt, else through the invoice interface: true
    // when printed, false when not (no message), the interface's error text
    // raised when it failed.
    bool PrintRegistration(const TBillPrint& Bill);
    bool PrintOutpatient(const TBillPrint& Bill);
    bool PrintPrepayment(const TBillPrint& Bill);
    bool PrintInpatient(const TBillPrint& Bill);

    // The configuration documents (ReceiptFlag as above).
    static QString RegistrationDocument(const TBillPrint& Bill, int32_t ReceiptFlag);
    static QString OutpatientDocument(const TBillPrint& Bill, int32_t ReceiptFlag);
    static QString PrepaymentDocument(const TBillPrint& Bill);
    static QString InpatientDocument(const TBillPrint& Bill, int32_t ReceiptFlag);
    static QString OutpatientReportCode(const TBillPrint& Bill, int32_t ReceiptFlag);

    int32_t ReceiptFlag() const { return m_receiptFlag; }
    IQVInvoice* ReceiptInterface() const { return m_receipt.get(); }
    IQVInvoice* InvoiceInterface() const { return m_invoice.get(); }

private:
    explicit TQVInvoice(int32_t ReceiptFlag) : m_receiptFlag(ReceiptFlag) {}
    void ObtainReceipt();
    void ObtainInvoice();
    bool Print(TDocumentKind Kind, int32_t ReprintMode, const QString& Config);

    static TQVInvoice* s_instance;
    QvPtr<IQVInvoice> m_receipt;
    QvPtr<IQVInvoice> m_invoice;
    int32_t m_receiptFlag = 0;
};

// Lifecycle procedure of place 4: stages 1 and 2 free the object and with
// it the host's bill interfaces.
void QVInvoiceLifecycle(uint8_t Stage);
