// What a running host offers plug-ins for printing and devices, as quorvia
// registers it: the bill printing and condition dialog modules, the card
// terminal shared with the POS tool, and the card reader, the devices
// following the settings file at each use.
#include "TestPrinters.h"

#include "FinanceFixture.h"

#include "app/HostSession.h"
#include "invoice/BillPrinting.h"
#include "tools/PosTools.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace qvhost;

// Each test gets a fresh temporary directory holding the settings file and a HostSession opened on
// the database of the backend under test; the fixture is parameterised and instantiated once per
// backend at the end of the file.
class DeviceSessionTest : public qvdbtest::FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        // When the base fixture has skipped the test, no session is built and session stays empty.
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        SessionOptions options;
        options.library.logFile = QStringLiteral("-");
        options.library.configDir = dir.path();
        // The session reads this same file that setting() writes, so each test steers the devices
        // by editing it.
        options.settingsFile = dir.filePath(QStringLiteral("quorvia.ini"));
        session = std::make_unique<HostSession>(options);
        session->openDatabase(url());
    }
    void TearDown() override
    {
        // The session is released before the base fixture tears down, the reverse of the order in
        // SetUp.
        session.reset();
        FinanceTest::TearDown();
    }

    void setting(const QString& key, const QString& value)
    {
        // The QSettings object is destroyed at the end of this scope, which writes the key to disk
        // before the next device call reads the file.
        QSettings settings(dir.filePath(QStringLiteral("quorvia.ini")), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    // Finds an extension by name, then asks it for an interface under the same name at index 0 and
    // queries the result for iid. Failed host calls are recorded as non-fatal expectations, and a
    // missing provider yields an empty pointer, so the caller's ASSERT_TRUE on the result is what
    // stops the test.
    template <class Interface>
    QvPtr<Interface> extension(const QString& name, const GUID& iid)
    {
        QvWide error;
        QvPtr<IQVExtention> provider;
        EXPECT_EQ(session->host().GetExtention(QvWide(name).in(), error.out(), provider.out()), S_OK);
        if (!provider)
            return {};
        QvPtr<IUnknown> found;
        int32_t given = 0;
        EXPECT_EQ(provider->GetInterface(found.out(), 0, QvWide(name).in(), &given), S_OK);
        return found.query<Interface>(iid);
    }

    QTemporaryDir dir;
    std::unique_ptr<HostSession> session;
};

TEST_P(DeviceSessionTest, TheHostOffersTheBillAndConditionModules)
{
    // Both the bill printing module and the condition module must be found by name.
    for (const QString& name : {BillPrintModule::Name, QStringLiteral("QV.System")}) {
        QvWide error;
        QvPtr<IQVExtention> module;
        ASSERT_EQ(session->host().GetModule(QvWide(name).in(), error.out(), module.out()), S_OK);
        EXPECT_TRUE(module) << name.toStdString();
    }
    QvWide error;
    QvPtr<IQVExtention> bills;
    session->host().GetModule(QvWide(BillPrintModule::Name).in(), error.out(), bills.out());
    ASSERT_TRUE(bills);
    QvPtr<IUnknown> receipt;
    int32_t given = 0;
    // A known interface name at index 1 yields an object that answers IQVInvoice, while an unknown
    // name gives E_NOINTERFACE rather than an empty success.
    ASSERT_EQ(bills->GetInterface(receipt.out(), 1, QvWide(QStringLiteral("iqvinvoice_sj")).in(), &given), S_OK);
    EXPECT_TRUE(receipt.query<IQVInvoice>(IID_IQVInvoice));
    QvPtr<IUnknown> none;
    EXPECT_EQ(bills->GetInterface(none.out(), 1, QvWide(QStringLiteral("IQVInvoice_XX")).in(), &given), E_NOINTERFACE);
}

TEST_P(DeviceSessionTest, TheTerminalIsTheToolsAndFollowsTheFaultSetting)
{
    QvPtr<IQVPOSClient> pos = extension<IQVPOSClient>(QStringLiteral("IQVPOSClient"), IID_IQVPOSClient);
    ASSERT_TRUE(pos);
    // The same pos object is reused across both settings, so the terminal must reread the fault
    // setting at each SelectDevice. With "offline" the call still returns S_OK but leaves the
    // terminal closed.
    setting(QStringLiteral("CardTerminal/Fault"), QStringLiteral("offline"));
    ASSERT_EQ(pos->SelectDevice(QvWide(QStringLiteral("UnionPayPOS")).in()), S_OK);
    // open starts true, so reading false proves that GetIsOpen wrote it.
    WordBool open = QvTrue;
    pos->GetIsOpen(&open);
    EXPECT_FALSE(open);

    setting(QStringLiteral("CardTerminal/Fault"), QStringLiteral("none"));
    ASSERT_EQ(pos->SelectDevice(QvWide(QStringLiteral("UnionPayPOS")).in()), S_OK);
    pos->GetIsOpen(&open);
    EXPECT_TRUE(open);
    // The POS tool's window works on the same terminal: signed in by the open.
    QvWide error;
    QvPtr<IQVExtention> tools;
    session->host().GetExtention(QvWide(PosToolsExtension::Name).in(), error.out(), tools.out());
    ASSERT_TRUE(tools);
    int32_t result = 0;
    ASSERT_EQ(tools->Execute(1, 0, nullptr, &result), S_OK);
    // The window is reached through the concrete PosToolsExtension, because the extension
    // interface does not expose it.
    auto* window = qobject_cast<PosToolWindow*>(static_cast<PosToolsExtension*>(tools.get())->window());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->terminal().isSignedIn());
    // A sale of 8.80 made through the window's terminal appears on the slip returned by
    // pos->Transact as one transaction of 8.80. That transaction also leaves the window's terminal
    // signed out, which shows the two handles share one terminal.
    window->terminal().sale(*Currency::parse("8.80"));
    QvWide slip;
    ASSERT_EQ(pos->Transact(6, slip.inout(), &result), S_OK);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(slip.toQString().contains(QStringLiteral("笔数：1\r\n金额：8.80")));
    EXPECT_FALSE(window->terminal().isSignedIn());
    window->close();
}

TEST_P(DeviceSessionTest, TheCardReaderReadsTheConfiguredCardsPatient)
{
    // The patient's VAA15 value is the number configured below as the card number, which is how
    // the reader finds this row.
    exec(QStringLiteral("INSERT INTO VAA1 (VAA03, VAA05, VAA15) VALUES (?, ?, ?)"),
         {QStringLiteral("P0007"), QStringLiteral("张三"), QStringLiteral("110101199001011234")});
    QvPtr<IQVIDCard> card = extension<IQVIDCard>(QStringLiteral("IQVIDCard"), IID_IQVIDCard);
    ASSERT_TRUE(card);
    card->SetKind(QvWide(QStringLiteral("CustomerCard")).in());
    card->Start();
    // read starts at -1, so reading 0 proves that Read wrote it.
    int32_t read = -1;
    ASSERT_EQ(card->Read(-1, &read), S_OK);
    EXPECT_EQ(read, 0);  // nothing configured: no card
    // The reader is neither restarted nor re-kinded after this write, so Read must pick up the new
    // card number from the file.
    setting(QStringLiteral("IDCard/CardNumber"), QStringLiteral("110101199001011234"));
    ASSERT_EQ(card->Read(-1, &read), S_OK);
    EXPECT_EQ(read, 1);
    QvWide name;
    ASSERT_EQ(card->GetField(QvWide(QStringLiteral("VAA05")).in(), name.out()), S_OK);
    EXPECT_EQ(name.toQString(), QStringLiteral("张三"));
    card->Stop();
}

QVDB_INSTANTIATE_BACKENDS(DeviceSessionTest);

} // namespace
