// The host's bill printing "QV.Rate": a host module whose GetInterface hands
// out the bill interfaces "IQVInvoice_SJ" (receipts) and "IQVInvoice_PJ"
// (invoices).  A bill interface gives the next bill number of a kind and
// prints one of the four bill documents from its configuration document:
// through the report engine with the document's report code and format,
// then recorded as a use of the bill number (FAC1, FAB1).
#pragma once

#include "HostService.h"
#include "QvComObject.h"
#include "QvReserved.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace qvdb {
class Connection;
}

namespace qvreport {
struct ReportServices;
}

namespace qvhost {

class HostApplication;
class HostLibrary;

// What bill printing takes from its host.
struct BillPrintServices {
    std::shared_ptr<const qvreport::ReportServices> reports;
    std::function<qvdb::Connection*()> database;   // bill numbers and their uses
    std::function<QString(const QString& key)> loginValue;
    std::function<void(const QString& title, const QString& text)> log;
};

// The services of the running host: its report engine's services, the
// library's database, login values and log.
BillPrintServices hostBillPrintServices(HostApplication* host, HostLibrary* library);

// The values of a bill configuration document
// "<Root><Config><Name>value</Name>…</Config></Root>" by element name.
// Throws HostError for anything else (a DTD, entities beyond the standard
// five, attributes, nested elements, more than 64 KiB).
QMap<QString, QString> readBillDocument(const QString& document);

class BillPrinterObject : public ComObject<IQVInvoice> {
public:
    BillPrinterObject(QString name, BillPrintServices services);

    // IQVInterface
    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    // IQVInvoice
    QV_RESERVED(6)
    // The next number of the logged-in employee's ranges of that kind,
    // drawn (QVRate_NextBill_Data): it is the employee's from now on.
    HRESULT QV_STDCALL GetNextBillNo(int32_t BillKind, WideString* BillNo) override;
    QV_RESERVED(8)
    // Result 1 printed and recorded, 2 not printed (cancelled), 3 failed.
    HRESULT QV_STDCALL Print(int32_t Reserved, int32_t DocumentKind, int32_t ReprintMode, const char16_t* ConfigXml,
                             int32_t* Result) override;

private:
    ~BillPrinterObject() override = default;
    int32_t print(int32_t documentKind, int32_t reprintMode, const QString& document);
    QString drawNumber(int32_t kind);

    QString m_name;
    BillPrintServices m_services;
};

class BillPrintModule : public HostService {
public:
    static inline const QString Name = QStringLiteral("QV.Rate");
    static inline const QString ReceiptInterface = QStringLiteral("IQVInvoice_SJ");
    static inline const QString InvoiceInterface = QStringLiteral("IQVInvoice_PJ");

    explicit BillPrintModule(BillPrintServices services);

    // Flag 1: a new bill interface; 0: the module's shared one of that name.
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    ~BillPrintModule() override = default;
    BillPrintServices m_services;
    QMap<QString, QvPtr<BillPrinterObject>> m_shared;
};

} // namespace qvhost
