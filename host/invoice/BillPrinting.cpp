/*
 * Serves bill printing to the module through COM-style objects. BillPrintModule hands out
 * BillPrinterObject instances by interface name, and each printer draws bill numbers through a
 * stored procedure and prints bills. A print parses its XML configuration into name-value pairs,
 * checks the bill against the database, renders the named report with those pairs as variables,
 * and records the print only after it succeeded. Database, login values, reports and the log all
 * reach the printer through the BillPrintServices callbacks that hostBillPrintServices builds.
 */
#include "invoice/BillPrinting.h"

#include "HostApplication.h"
#include "HostLibrary.h"
#include "report/ReportEngine.h"
#include "report/ReportService.h"

#include "calllayer/QvCallLayer.h"
#include "connection/QvDbConnection.h"
#include "procedures/QvBillNumbers.h"
#include "procedures/QvBillPrints.h"

#include <QDateTime>
#include <QXmlStreamReader>

namespace qvhost {

namespace {

// The limit is measured in UTF-16 code units of the QString, so it is 65536 characters, not bytes.
constexpr qsizetype MaxDocumentLength = 64 * 1024;

const QString LineBreak = QStringLiteral("\r\n");

// Kinds 1 to 4 have fixed names for messages; any other value is shown as its number.
QString kindName(int32_t kind)
{
    switch (kind) {
    case 1: return QStringLiteral("挂号");
    case 2: return QStringLiteral("门诊");
    case 3: return QStringLiteral("预交款");
    case 4: return QStringLiteral("住院");
    default: return QString::number(kind);
    }
}

// The text is trimmed, and the result is 0 when it is not an integer. For example " 12 " gives 12,
// while "", "abc" and "1.5" all give 0, so a missing key and an invalid one look alike.
int toInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

QMap<QString, QString> readBillDocument(const QString& document)
{
    if (document.size() > MaxDocumentLength)
        throw HostError(QStringLiteral("票据配置文档太长（超过 64 KB）"), E_INVALIDARG);
    QXmlStreamReader xml(document);
    QMap<QString, QString> values;
    QString current;
    QString text;
    int depth = 0;
    const auto refuse = [&xml](const QString& why) {
        throw HostError(QStringLiteral("票据配置文档无效（第 %1 行第 %2 列）：%3").arg(xml.lineNumber()).arg(xml.columnNumber()).arg(why),
                        E_INVALIDARG);
    };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        // DTDs and entity references are refused outright, so values can only hold literal text.
        case QXmlStreamReader::DTD: refuse(QStringLiteral("不允许 DTD"));
        case QXmlStreamReader::EntityReference: refuse(QStringLiteral("不允许实体引用"));
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QString name = xml.name().toString();
            // Only the shape Root > Config > value element is accepted. Anything nested inside a
            // value element is refused, so each value is plain text.
            if ((depth == 1 && name != QLatin1String("Root")) || (depth == 2 && name != QLatin1String("Config")) || depth > 3)
                refuse(QStringLiteral("元素<%1>不在它应在的位置").arg(name));
            if (!xml.attributes().isEmpty())
                refuse(QStringLiteral("元素<%1>不能有属性").arg(name));
            // A value element starts a fresh text buffer; character runs that arrive in several
            // pieces are appended to it.
            if (depth == 3) {
                current = name;
                text.clear();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (depth == 3)
                text += xml.text();
            else if (!xml.isWhitespace())
                refuse(QStringLiteral("文本不在值元素里"));
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3)
                values.insert(current, text);
            --depth;
            break;
        default: break;
        }
    }
    if (xml.hasError())
        refuse(xml.errorString());
    return values;
}

BillPrintServices hostBillPrintServices(HostApplication* host, HostLibrary* library)
{
    BillPrintServices services;
    services.reports = qvreport::hostReportServices(host, library);
    // Each callback captures the library pointer, so the library must outlive these services and
    // every printer holding a copy of them.
    services.database = [library] { return library->database(); };
    services.loginValue = [library](const QString& key) { return library->loginValue(key); };
    services.log = [library](const QString& title, const QString& text) {
        library->log().write({QDateTime(), 0, QStringLiteral("Quorvia"), BillPrintModule::Name, title, text});
    };
    return services;
}

BillPrinterObject::BillPrinterObject(QString name, BillPrintServices services)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVInvoice}), m_name(std::move(name)), m_services(std::move(services))
{
}

HRESULT BillPrinterObject::GetVersion(double* Version)
{
    return guarded([&] { *required(Version, "Version") = 1.0; });
}

HRESULT BillPrinterObject::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), m_name); });
}

HRESULT BillPrinterObject::GetLastError(WideString* Text)
{
    return lastErrorOut(Text);
}

QString BillPrinterObject::drawNumber(int32_t kind)
{
    qvdb::Connection* database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        throw HostError(QStringLiteral("没有连接数据库，无法取票据号"));
    const int employee = toInt(m_services.loginValue(QStringLiteral("EmpId")));
    if (employee <= 0)
        throw HostError(QStringLiteral("没有登录的职员，无法取票据号"));
    // BillId goes in as the kind and comes back as an output. The number comes back in Bill, and
    // HostId falls back to 0 when the login has none.
    QList<qvdb::BoundParam> params = {{QStringLiteral("BillId"), kind, qvdb::ParamDirection::InputOutput},
                                      {QStringLiteral("Bill"), QString(), qvdb::ParamDirection::Output},
                                      {QStringLiteral("BCE01"), employee, qvdb::ParamDirection::Input},
                                      {QStringLiteral("HostId"), toInt(m_services.loginValue(QStringLiteral("HostId"))),
                                       qvdb::ParamDirection::Input},
                                      {QStringLiteral("@BillApplyPlace"), QString(), qvdb::ParamDirection::Output}};
    try {
        qvdb::CallLayer(*database).run(
            QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out"), params,
            false);
    } catch (const qvdb::DbError& e) {
        throw HostError(e.message());
    }
    for (const qvdb::BoundParam& param : params)
        if (param.name == QLatin1String("Bill"))
            return param.value.toString();
    return QString();
}

HRESULT BillPrinterObject::GetNextBillNo(int32_t BillKind, WideString* BillNo)
{
    return guarded([&] {
        WideString* out = required(BillNo, "BillNo");
        QvSetOut(out, drawNumber(BillKind));
    });
}

HRESULT BillPrinterObject::Print(int32_t, int32_t DocumentKind, int32_t ReprintMode, const char16_t* ConfigXml, int32_t* Result)
{
    return guarded([&] {
        int32_t& result = *required(Result, "Result");
        result = 0;
        try {
            // Result 1 means printed and recorded, 2 means the report engine did not print, and 3
            // means a std::exception was thrown; its text is kept as the last error.
            result = print(DocumentKind, ReprintMode, QvWide::toQString(ConfigXml));
            if (result != 3)
                setLastError(QString());
        } catch (const std::exception& e) {
            setLastError(QString::fromUtf8(e.what()));
            result = 3;
        }
    });
}

int32_t BillPrinterObject::print(int32_t documentKind, int32_t reprintMode, const QString& document)
{
    // Kinds and reprint modes are checked before any database work, which also keeps reprintMode a
    // valid index into the reprints names below.
    if (documentKind < 1 || documentKind > 4)
        throw HostError(QStringLiteral("票据种类[%1]无效，只能是 1 挂号、2 门诊、3 预交款、4 住院").arg(documentKind));
    if (reprintMode != 0 && reprintMode != 3 && reprintMode != 4)
        throw HostError(QStringLiteral("补打方式[%1]无效，只能是 0、3 重打、4 补打").arg(reprintMode));
    qvdb::Connection* database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        throw HostError(QStringLiteral("没有连接数据库，无法打印票据"));
    QMap<QString, QString> values = readBillDocument(document);
    const QString code = values.value(QStringLiteral("ReportCode")).trimmed();
    if (code.isEmpty())
        throw HostError(QStringLiteral("%1票据的配置文档没有报表编码(ReportCode)，无法打印").arg(kindName(documentKind)));

    qvdb::BillPrint bill;
    bill.kind = documentKind;
    bill.reprint = static_cast<qvdb::BillReprint>(reprintMode);
    bill.number = values.value(QStringLiteral("BillNO")).trimmed();
    // A document without BillNO draws a new number unless the reprint keeps the same number. The
    // drawn number is written back into values so the report's variables carry it.
    if (bill.number.isEmpty() && bill.reprint != qvdb::BillReprint::SameNumber) {
        bill.number = drawNumber(documentKind);
        values.insert(QStringLiteral("BillNO"), bill.number);
    }
    bill.key = toInt(values.value(QStringLiteral("FAC04")));
    bill.textKey = values.value(QStringLiteral("VAK01S"));
    bill.invoiceNumber = values.value(QStringLiteral("VAI04"));
    bill.title = values.value(QStringLiteral("FAC05"));
    bill.taxpayerId = values.value(QStringLiteral("FAC06"));
    bill.fac08 = values.value(QStringLiteral("FAC08"));
    bill.fac09 = values.value(QStringLiteral("FAC09"));
    bill.visit = toInt(values.value(QStringLiteral("VAA07")));
    bill.remark = values.value(QStringLiteral("FAB14"));
    bill.employeeId = toInt(m_services.loginValue(QStringLiteral("EmpId")));
    bill.employeeName = m_services.loginValue(QStringLiteral("EmpName"));
    bill.hostId = toInt(m_services.loginValue(QStringLiteral("HostId")));
    try {
        // The bill is checked before anything is printed, so a refused bill never reaches the
        // printer; database errors become HostErrors.
        qvdb::BillPrintRecorder(*database).check(bill);
    } catch (const qvdb::DbError& e) {
        throw HostError(e.message());
    }

    QString variables;
    // QMap iterates in key order, so {ReportCode: R1, BillNO: A7} becomes
    // "BillNO=A7\r\nReportCode=R1\r\n"; ReportCode itself is among the variables.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        variables += it.key() + u'=' + it.value() + LineBreak;
    qvreport::ReportEngine engine(m_services.reports);
    engine.loadReportByCode(code, variables, QString());
    const bool preview = toInt(values.value(QStringLiteral("PrintMode"))) == 1;
    // When the engine declines to print, the call returns 2 and nothing is recorded or logged.
    if (!engine.print(toInt(values.value(QStringLiteral("ReportFormID"))), preview, false))
        return 2;

    // The record is written only after printing and is stamped with the current time; if it fails,
    // the error names the bill number as already printed.
    bill.when = QDateTime::currentDateTime();
    qvdb::RecordedPrint recorded;
    try {
        recorded = qvdb::recordBillPrint(*database, bill);
    } catch (const qvdb::DbError& e) {
        throw HostError(QStringLiteral("票据[%1]已打印，但使用记录没有保存：%2").arg(bill.number, e.message()));
    }
    if (m_services.log) {
        // The array is indexed by reprintMode, which is 0, 3 or 4 here; slots 1 and 2 are never
        // read.
        static const char* const reprints[] = {"打印", "", "", "重打", "补打"};
        QString text = QStringLiteral("%1票据[%2] %3（报表[%4]，打印记录 %5）")
                           .arg(kindName(documentKind), bill.number, QString::fromUtf8(reprints[reprintMode]), code)
                           .arg(recorded.printId);
        // The recorder may report an earlier bill number it took back; the log line names it.
        if (!recorded.recoveredNumber.isEmpty())
            text += QStringLiteral("，收回原票据[%1]").arg(recorded.recoveredNumber);
        m_services.log(QStringLiteral("打印票据"), text);
    }
    return 1;
}

BillPrintModule::BillPrintModule(BillPrintServices services) : HostService(Name), m_services(std::move(services)) {}

HRESULT BillPrintModule::GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result)
{
    return guarded([&] {
        IUnknown** out = required(Intf, "Intf");
        int32_t& given = *required(Result, "Result");
        *out = nullptr;
        given = 0;
        const QString asked = QvWide::toQString(Name);
        QString name;
        // The asked name is matched without regard to case, but the known spelling is kept as the
        // printer's name and as the cache key.
        for (const QString& known : {ReceiptInterface, InvoiceInterface})
            if (asked.compare(known, Qt::CaseInsensitive) == 0)
                name = known;
        if (name.isEmpty())
            throw HostError(QStringLiteral("模块[%1]没有接口[%2]").arg(BillPrintModule::Name, asked), E_NOINTERFACE);
        QvPtr<BillPrinterObject> printer;
        // Flag 1 asks for a private printer. Any other flag shares one printer per interface name,
        // created on first request and kept in m_shared.
        if (Flag == 1) {
            printer = makeObject<BillPrinterObject>(name, m_services);
        } else {
            printer = m_shared.value(name);
            if (!printer) {
                printer = makeObject<BillPrinterObject>(name, m_services);
                m_shared.insert(name, printer);
            }
        }
        *out = static_cast<IQVInvoice*>(printer.detach());
        given = 1;
    });
}

} // namespace qvhost
