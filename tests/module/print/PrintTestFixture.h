// The printing tests' fixture: the finance database and the module (as in
// every window test) with the host's printing services registered as
// quorvia registers them — the report engine "Qv.Print" printing into PDF
// files, the bill printing module "QV.Rate", the condition dialog module
// "QV.System", the card terminal "IQVPOSClient" and the card reader
// "IQVIDCard" — and small builders for report formats and cashiers.
#pragma once

#include "FinanceWindowTest.h"
#include "ModalAnswerer.h"
#include "PdfText.h"

#include "ConditionDialog.h"
#include "invoice/BillPrinting.h"
#include "report/ReportEngine.h"
#include "report/ReportService.h"
#include "tools/IdCardReader.h"
#include "tools/PosClient.h"

#include <QPrinter>
#include <QTemporaryDir>

#include <functional>

namespace qvtest {

// Forwards a host module to the real one and counts the interfaces it hands
// out by name.
class TCountingModule : public qvhost::ComObject<IQVExtention> {
public:
    static QvPtr<TCountingModule> create(IQVExtention* target);
    int handedOut(const QString& name) const { return m_handedOut.value(name); }

    HRESULT QV_STDCALL GetVersion(double* Version) override { return m_target->GetVersion(Version); }
    HRESULT QV_STDCALL GetName(WideString* Name) override { return m_target->GetName(Name); }
    HRESULT QV_STDCALL GetLastError(WideString* Text) override { return m_target->GetLastError(Text); }
    HRESULT QV_STDCALL GetModuleHandle(QvHandle* Handle) override { return m_target->GetModuleHandle(Handle); }
    HRESULT QV_STDCALL GetInitialized(WordBool* Ok) override { return m_target->GetInitialized(Ok); }
    HRESULT QV_STDCALL Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result) override
    {
        return m_target->Execute(Command, Param, Text, Result);
    }
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    explicit TCountingModule(IQVExtention* target);
    QvPtr<IQVExtention> m_target;
    QMap<QString, int> m_handedOut;
};

class TPrintTest : public FinanceWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A print format of a code; the layout's text as it is stored.
    int addFormat(const QString& code, const QString& name, const QString& layout, bool isDefault);
    // A cashier of the outpatient counter with issue ranges of the kinds
    // given (prefix per kind: GH, MZ, SJ, ZY), logged in.
    int cashierWithRanges(const QList<int>& kinds);
    // The PDF files printed so far, read back.
    qvreporttest::PdfText printedText(int index) const { return qvreporttest::readPdf(printed.value(index)); }
    // "number:reason" of every bill use, in order.
    QStringList billUses();

    std::shared_ptr<qvreport::ReportServices> reportServices;
    QvPtr<IQVExtention> reports;
    QvPtr<IQVExtention> bills;
    QvPtr<IQVExtention> conditions;
    QvPtr<IQVExtention> posClients;
    QvPtr<IQVExtention> idCards;
    std::shared_ptr<qvhost::SimulatedCardTerminal> terminal = std::make_shared<qvhost::SimulatedCardTerminal>();
    qvhost::CardTerminalFault terminalFault = qvhost::CardTerminalFault::None;
    QString cardNumber;
    QStringList printed;
    TModalAnswerer answers{host.app.get()};
    int hostId = 0;

private:
    QTemporaryDir m_dir;
};

// A layout of one title line and the rows of data set "明细" (NAME, AMT).
QString RowsLayout();
// A bill layout: its title line names the variables of the bill document.
QString BillLayout(const QString& caption);

} // namespace qvtest
