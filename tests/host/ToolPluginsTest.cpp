// The host's tool plug-ins "Plugin.POS.Tools" and "Plugin.Invoice.Tools".
#include "HostApplication.h"
#include "tools/InvoiceTools.h"
#include "tools/PosTools.h"
#include "QvReserved.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace qvhost;

namespace {

// Parses a decimal amount for the terminal calls below; every text passed here is a valid amount.
Currency money(const char* text) { return *Currency::parse(text); }

// Runs a tool the way the module does: by name through the host, command 1.
int32_t runByName(HostApplication* host, const QString& name)
{
    QvPtr<IQVExtention> tool;
    QvWide error;
    // The tool is found by its registered name; a null tool returns -1 so the test fails on the
    // result check instead of calling through null.
    EXPECT_EQ(host->GetExtention(QvWide(name).in(), error.out(), tool.out()), S_OK);
    if (!tool)
        return -1;
    QvWide text;
    int32_t result = 0;
    // Command 1 opens the tool's window and answers 1.
    EXPECT_EQ(tool->Execute(1, 0, text.inout(), &result), S_OK);
    return result;
}

template <class T>
T* child(QWidget* window, const QString& name)
{
    // Returns the named child, or null after recording a failed check when none exists.
    T* found = window->findChild<T*>(name);
    EXPECT_TRUE(found) << name.toStdString();
    return found;
}

} // namespace

TEST(SimulatedCardTerminal, BatchFromSignInToSettlement)
{
    SimulatedCardTerminal terminal;
    // Before sign-in every operation fails.
    EXPECT_FALSE(terminal.sale(money("1")).ok);
    EXPECT_FALSE(terminal.queryBalance().ok);
    EXPECT_FALSE(terminal.settle().ok);

    terminal.setCardBalance(money("100.00"));
    ASSERT_TRUE(terminal.signIn().ok);
    // Sign-in opens batch 1; a zero sale and one above the remaining balance are refused, leaving
    // a total of 0.30 and a balance of 100.00 less 0.30.
    EXPECT_EQ(terminal.batchNumber(), 1);
    EXPECT_TRUE(terminal.sale(money("0.10")).ok);
    EXPECT_TRUE(terminal.sale(money("0.20")).ok);
    EXPECT_FALSE(terminal.sale(money("0")).ok);
    EXPECT_FALSE(terminal.sale(money("99.71")).ok);  // more than the balance left
    EXPECT_EQ(terminal.batchTotal(), money("0.30"));
    EXPECT_EQ(terminal.queryBalance().text, QStringLiteral("卡余额 99.70"));
    // Settlement reports batch number, count and total and signs the terminal out; signing in
    // again opens batch 2 with no transactions.
    const auto settled = terminal.settle();
    EXPECT_EQ(settled.text, QStringLiteral("结算成功，批次号 000001，笔数 2，金额 0.30"));
    EXPECT_FALSE(terminal.isSignedIn());
    terminal.signIn();
    EXPECT_EQ(terminal.batchNumber(), 2);
    EXPECT_EQ(terminal.batchCount(), 0);
}

TEST(ToolPlugins, PosToolsOpensOneWindowWhoseButtonsWork)
{
    auto host = HostApplication::create();
    auto pos = makeObject<PosToolsExtension>();
    // Registering under its name lets runByName reach the tool through the host.
    host->registerExtension(PosToolsExtension::Name, pos.get());

    EXPECT_EQ(runByName(host.get(), QStringLiteral("Plugin.POS.Tools")), 1);
    QWidget* window = pos->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("银联交易实用工具包"));
    // A second run still answers 1 and does not build a new window.
    EXPECT_EQ(runByName(host.get(), QStringLiteral("Plugin.POS.Tools")), 1);
    EXPECT_EQ(pos->window(), window);  // the open window comes to the front

    // The buttons drive the tool's terminal in order: sign in, sell the typed 12.5, settle; the
    // log then shows the amount as 12.50.
    child<QPushButton>(window, QStringLiteral("签到"))->click();
    child<QLineEdit>(window, QStringLiteral("amount"))->setText(QStringLiteral("12.5"));
    child<QPushButton>(window, QStringLiteral("消费"))->click();
    child<QPushButton>(window, QStringLiteral("结算"))->click();
    const QString results = child<QPlainTextEdit>(window, QStringLiteral("results"))->toPlainText();
    EXPECT_TRUE(results.contains(QStringLiteral("签到成功"))) << results.toStdString();
    EXPECT_TRUE(results.contains(QStringLiteral("笔数 1，金额 12.50"))) << results.toStdString();

    int32_t result = 0;
    // Command 2 answers 2 without a text buffer.
    EXPECT_EQ(pos->Execute(2, 0, nullptr, &result), S_OK);
    EXPECT_EQ(result, 2);
    // Processing events lets the close finish before the test's objects go away.
    window->close();
    QApplication::processEvents();
}

namespace {

// The bill interface of the host module "QV.Rate", as far as the tool uses it.
class FakeInvoice : public ComObject<IQVInvoice> {
public:
    FakeInvoice() : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVInvoice}) {}
    HRESULT QV_STDCALL GetVersion(double*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL GetName(WideString*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL GetLastError(WideString* Text) override { return lastErrorOut(Text); }
    QV_RESERVED(6)
    HRESULT QV_STDCALL GetNextBillNo(int32_t BillKind, WideString* BillNo) override
    {
        // Only bill kind 2 has a number; any other kind throws, and the test expects the tool to
        // pass that text through unchanged.
        return guarded([&] {
            if (BillKind != 2)
                throw HostError(QStringLiteral("没有可用的票据"));
            QvSetOut(BillNo, QStringLiteral("MZ0000123"));
        });
    }
    QV_RESERVED(8)
    HRESULT QV_STDCALL Print(int32_t, int32_t, int32_t, const char16_t*, int32_t*) override { return E_NOTIMPL; }
};

class FakeRateModule : public ComObject<IQVExtention> {
public:
    FakeRateModule() : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVExtention}) {}
    HRESULT QV_STDCALL GetVersion(double*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL GetName(WideString*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL GetLastError(WideString* Text) override { return lastErrorOut(Text); }
    HRESULT QV_STDCALL GetModuleHandle(QvHandle*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL GetInitialized(WordBool*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL Execute(int32_t, int32_t, WideString*, int32_t*) override { return E_NOTIMPL; }
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t, const char16_t* Name, int32_t* Result) override
    {
        // Only the name IQVInvoice_PJ yields an object; Result tells the caller whether Intf was
        // filled, and S_OK is returned either way.
        const bool known = QvWide::toQString(Name) == QLatin1String("IQVInvoice_PJ");
        *Intf = known ? new FakeInvoice : nullptr;
        *Result = known ? 1 : 0;
        return S_OK;
    }
};

} // namespace

TEST(ToolPlugins, InvoiceToolsAsksTheBillInterfaceForTheNextNumber)
{
    auto host = HostApplication::create();
    // With no QV.Rate module registered the query fails with a message naming it.
    const ToolAnswer missing = queryNextBillNo(host.get(), 2);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.text.contains(QStringLiteral("QV.Rate"))) << missing.text.toStdString();

    auto rate = makeObject<FakeRateModule>();
    host->registerModule(QStringLiteral("QV.Rate"), rate.get());
    // Kind 2 reaches FakeInvoice and the answer ends with its fixed number; kind 3 comes back with
    // the invoice's error text unchanged.
    const ToolAnswer next = queryNextBillNo(host.get(), 2);
    EXPECT_TRUE(next.ok);
    EXPECT_TRUE(next.text.endsWith(QStringLiteral("MZ0000123")));
    const ToolAnswer failing = queryNextBillNo(host.get(), 3);
    EXPECT_FALSE(failing.ok);
    EXPECT_EQ(failing.text, QStringLiteral("没有可用的票据"));

    QTemporaryDir work;
    HostPaths paths;
    // The test page is written under the work folder, so a fresh temporary directory lets the test
    // expect exactly one PDF.
    paths.workFolder = work.path();
    host->setPaths(paths);
    auto invoice = makeObject<InvoiceToolsExtension>(host.get());
    host->registerExtension(InvoiceToolsExtension::Name, invoice.get());
    EXPECT_EQ(runByName(host.get(), QStringLiteral("Plugin.Invoice.Tools")), 1);
    QWidget* window = invoice->window();
    ASSERT_TRUE(window);
    // Bill kind 2 in the window leads to the same query as queryNextBillNo above, so the log must
    // show the fake's number.
    child<QSpinBox>(window, QStringLiteral("billKind"))->setValue(2);
    child<QPushButton>(window, QStringLiteral("查询下一号码"))->click();
    child<QPushButton>(window, QStringLiteral("打印测试页"))->click();
    const QString results = child<QPlainTextEdit>(window, QStringLiteral("results"))->toPlainText();
    EXPECT_TRUE(results.contains(QStringLiteral("MZ0000123"))) << results.toStdString();

    const QStringList pdfs = QDir(work.path()).entryList({QStringLiteral("*.pdf")});
    ASSERT_EQ(pdfs.size(), 1);
    QFile pdf(QDir(work.path()).filePath(pdfs.first()));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with the five signature bytes "%PDF-".
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    host->unregisterExtension(InvoiceToolsExtension::Name);
}
