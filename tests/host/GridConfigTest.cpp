// The grid-layout service "IQVGridConfig" over a real database (SQLite, and
// PostgreSQL when QV_TEST_PG_URL is set): layouts kept per user, module,
// window class and grid; the stored layout comes back as the host's XML
// node; Edit shows the grid-settings dialog and stores only what the user
// confirmed; a stored text that is no layout document is an error, never a
// crash; the session registers the service for the user who logged in.
#include "app/HostSession.h"
#include "GridConfig.h"
#include "GridLayout.h"
#include "GridSettingsDialog.h"
#include "HostApplication.h"
#include "HostLibrary.h"

#include "ModalAnswerer.h"
#include "QvDbTestSupport.h"
#include "TestPrinters.h"
#include "schema/QvPasswordHash.h"
#include "schema/QvUsers.h"
#include "schema/QvSchema.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace qvhost;

namespace {

// The one password every test user gets; the session test logs in with it, so addUser and logIn
// must use this same value.
const QString Password = QStringLiteral("Grid-layout-pass-1");

// The root holds three children (the CustomFilter element, then the FAA06 and FAA07 columns),
// which is why GetChildCount expects 3 and child index 2 is the second column, "终止号码".
const QString Layout = QStringLiteral(
    "<Root Indicator=\"1\" Footer=\"0\" GroupsShow=\"1\"><CustomFilter/>"
    "<Ie ByBox=\"-1\" Name=\"FAA06\" Caption=\"开始号码\" Visible=\"1\" Width=\"90\" F_Sum=\"0\"/>"
    "<Ie ByBox=\"-1\" Name=\"FAA07\" Caption=\"终止号码\" Visible=\"1\" Width=\"80\" F_Sum=\"0\"/></Root>");

// Names with quotes and statement text: values, never SQL.
const GridLayoutKey BillGrid{QStringLiteral("QVFiacct"), QStringLiteral("TFrmQVFiacct_FAA1"), QStringLiteral("RangeGrid")};
// Each name carries quotes, a semicolon and a comment marker; the row count of 3 checked later
// holds only if the store binds these as values and the DELETE text never runs.
const GridLayoutKey TrickyGrid{QStringLiteral("QV'Fiacct"), QStringLiteral("TFrm\"X"),
                               QStringLiteral("G'); DELETE FROM Grid_Layouts; --")};

QString text(const QvWide& wide) { return wide.toQString(); }

// A failed GetAttribute is recorded as a test failure, but the helper still returns whatever value
// holds, usually an empty string, so callers keep going.
QString attribute(TQVXMLNode* node, const QString& name)
{
    QvWide value;
    EXPECT_EQ(node->GetAttribute(QvWide(name).in(), value.out()), S_OK);
    return value.toQString();
}

// The index is zero-based over all children, CustomFilter included; on failure the pointer comes
// back empty after the failure is recorded.
QvPtr<TQVXMLNode> child(TQVXMLNode* node, int index)
{
    QvPtr<TQVXMLNode> found;
    EXPECT_EQ(node->GetChild(index, found.out()), S_OK);
    return found;
}

// Parameterised over the database backends by QVDB_INSTANTIATE_BACKENDS; a backend that is not
// configured reports itself through IsSkipped.
class GridConfigTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        // A skipped backend returns before anything touches the database, so tests on it never see
        // a migrated schema.
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        qvdb::Schema::migrate(db());
        wangId = addUser(QStringLiteral("wang"), QStringLiteral("王出纳"));
        liId = addUser(QStringLiteral("li"), QStringLiteral("李会计"));
        // The host library keeps its configuration under the temporary directory, so nothing is
        // written outside it and it disappears with the fixture.
        library = HostLibrary::create({QString(), dir.filePath(QStringLiteral("config")), QStringLiteral("-")});
        library->openDatabase(url());
        HostLibrary* opened = library.get();
        // The store gets a function that fetches the database on each call, not a connection; the
        // lambda captures the raw library pointer, so the stores must not outlive library.
        wangStore = std::make_shared<GridLayoutStore>([opened] { return opened->database(); }, wangId);
        liStore = std::make_shared<GridLayoutStore>([opened] { return opened->database(); }, liId);
    }

    // The host's connections go before the test database is dropped.
    void TearDown() override
    {
        // Order matters: both stores hold lambdas that point into library, and the library's
        // connections must close before the base class drops the test database.
        wangStore.reset();
        liStore.reset();
        library.reset();
        BackendTest::TearDown();
    }

    int addUser(const QString& code, const QString& name)
    {
        qvdb::NewUser user;
        user.code = code;
        user.name = name;
        // Returns the new user's id, which is the UserID the store filters its rows by.
        return qvdb::addUser(db(), user, qvdb::PasswordHash::create(Password, qvdb::HashCost::Minimum));
    }

    // The service's object as a plug-in reaches it: extension, then interface.
    static QvPtr<IQVGridConfig> configOf(IQvApplication& host)
    {
        QvPtr<IQVExtention> provider;
        QvWide error;
        // The error text is filled only on failure and is printed below, so a missing registration
        // shows its reason in the test output.
        EXPECT_EQ(host.GetExtention(QvWide(GridConfigService::Name).in(), error.out(), provider.out()), S_OK);
        if (!provider) {
            ADD_FAILURE() << "no grid-layout service: " << text(error).toStdString();
            return {};
        }
        QvPtr<IUnknown> intf;
        int32_t given = 0;
        // Flag 0 asks for the provider's shared object; given is set to 1 when an interface is
        // handed out, and it is checked here because EveryCallNeedsTheThreeNames shows a failed
        // request writes 0.
        EXPECT_EQ(provider->GetInterface(intf.out(), 0, QvWide(GridConfigService::Name).in(), &given), S_OK);
        EXPECT_EQ(given, 1);
        // query gives an empty pointer if the object lacks IQVGridConfig, and callers check that
        // with ASSERT_TRUE.
        return intf.query<IQVGridConfig>(IID_IQVGridConfig);
    }

    static void name(IQVGridConfig& config, const GridLayoutKey& key)
    {
        // ASSERT in this void helper ends only the helper, not the test, so the caller continues
        // with whatever names were set.
        ASSERT_EQ(config.SetModuleName(QvWide(key.module).in()), S_OK);
        ASSERT_EQ(config.SetFormName(QvWide(key.form).in()), S_OK);
        ASSERT_EQ(config.SetGridName(QvWide(key.grid).in()), S_OK);
    }

    QvPtr<IQVGridConfig> serviceFor(std::shared_ptr<GridLayoutStore> store)
    {
        // Each call builds a fresh host; provider stays in the fixture so a test can also call
        // GetInterface on it directly.
        host = HostApplication::create({});
        provider = makeObject<GridConfigService>(std::move(store));
        host->registerExtension(GridConfigService::Name, provider.get());
        return configOf(*host.get());
    }

    static QString errorOf(IQVGridConfig& config)
    {
        QvWide error;
        EXPECT_EQ(config.GetLastError(error.out()), S_OK);
        return error.toQString();
    }

    QTemporaryDir dir;
    int wangId = 0;
    int liId = 0;
    QvPtr<HostLibrary> library;
    std::shared_ptr<GridLayoutStore> wangStore;
    std::shared_ptr<GridLayoutStore> liStore;
    QvPtr<HostApplication> host;
    QvPtr<GridConfigService> provider;
};

// A layout's key is four parts: the store's user plus the module, window class and grid names.
TEST_P(GridConfigTest, LayoutsAreKeptPerUserModuleWindowAndGrid)
{
    // layout returns an optional, empty when no row matches the key.
    EXPECT_FALSE(wangStore->layout(BillGrid));
    wangStore->store(BillGrid, Layout);
    wangStore->store(TrickyGrid, QStringLiteral("<Root Caption=\"它's &quot;引号&quot;\"/>"));
    EXPECT_EQ(wangStore->layout(BillGrid), Layout);
    EXPECT_EQ(wangStore->layout(TrickyGrid), QStringLiteral("<Root Caption=\"它's &quot;引号&quot;\"/>"));
    EXPECT_FALSE(liStore->layout(BillGrid));  // another user's layout is not hers
    // Each key differs from BillGrid in exactly one name, so a hit on any of them would mean that
    // name is ignored in the lookup.
    for (const GridLayoutKey& other : {GridLayoutKey{BillGrid.module, BillGrid.form, QStringLiteral("UsageGrid")},
                                       GridLayoutKey{BillGrid.module, QStringLiteral("TFrmOther"), BillGrid.grid},
                                       GridLayoutKey{QStringLiteral("QVOther"), BillGrid.form, BillGrid.grid}})
        EXPECT_FALSE(wangStore->layout(other)) << other.module.toStdString() << other.form.toStdString();

    liStore->store(BillGrid, QStringLiteral("<Root Indicator=\"0\"/>"));
    // Storing under an existing key replaces that row instead of adding one: the rows are
    // wang/BillGrid, wang/TrickyGrid and li/BillGrid, so 3, not 4.
    wangStore->store(BillGrid, QStringLiteral("<Root Indicator=\"1\"/>"));  // replaces his own only
    EXPECT_EQ(wangStore->layout(BillGrid), QStringLiteral("<Root Indicator=\"1\"/>"));
    EXPECT_EQ(liStore->layout(BillGrid), QStringLiteral("<Root Indicator=\"0\"/>"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Grid_Layouts")).toInt(), 3);

    // remove reports whether a row went; the second call finds nothing and returns false.
    EXPECT_TRUE(wangStore->remove(BillGrid));
    EXPECT_FALSE(wangStore->remove(BillGrid));
    EXPECT_FALSE(wangStore->layout(BillGrid));
    EXPECT_EQ(liStore->layout(BillGrid), QStringLiteral("<Root Indicator=\"0\"/>"));
    // Removing BillGrid leaves wang's other layout in place.
    EXPECT_TRUE(wangStore->layout(TrickyGrid));
}

TEST_P(GridConfigTest, WithoutADatabaseTheStoreSaysSo)
{
    // A getter that returns null stands for a library with no open database; reading then throws
    // HostError instead of dereferencing it.
    GridLayoutStore closed([] { return nullptr; }, wangId);
    try {
        closed.layout(BillGrid);
        FAIL() << "read without a database";
    } catch (const HostError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("数据库没有连接，不能读写表格设置"));
    }
}

TEST_P(GridConfigTest, TheStoredLayoutComesBackAsTheHostsXmlNode)
{
    QvPtr<IQVGridConfig> config = serviceFor(wangStore);
    ASSERT_TRUE(config);
    name(*config.get(), BillGrid);
    // Seeded with a non-null value to prove GetLayout writes null when nothing is stored, rather
    // than leaving the out-parameter as it was.
    TQVXMLNode* none = reinterpret_cast<TQVXMLNode*>(1);
    ASSERT_EQ(config->GetLayout(&none), S_OK);
    EXPECT_EQ(none, nullptr);

    wangStore->store(BillGrid, Layout);
    QvPtr<TQVXMLNode> root;
    ASSERT_EQ(config->GetLayout(root.out()), S_OK);
    ASSERT_TRUE(root);
    QvWide rootName;
    ASSERT_EQ(root->GetNodeName(rootName.out()), S_OK);
    EXPECT_EQ(text(rootName), QStringLiteral("Root"));
    EXPECT_EQ(attribute(root.get(), QStringLiteral("Indicator")), QStringLiteral("1"));
    int32_t children = 0;
    ASSERT_EQ(root->GetChildCount(&children), S_OK);
    EXPECT_EQ(children, 3);
    EXPECT_EQ(attribute(child(root.get(), 2).get(), QStringLiteral("Caption")), QStringLiteral("终止号码"));

    // After DeleteLayout a read returns S_OK with an empty node: "no layout" is not an error,
    // while a null out-pointer is E_POINTER.
    ASSERT_EQ(config->DeleteLayout(), S_OK);
    ASSERT_EQ(config->GetLayout(root.out()), S_OK);
    EXPECT_FALSE(root);
    EXPECT_EQ(config->GetLayout(nullptr), E_POINTER);
}

TEST_P(GridConfigTest, AStoredTextThatIsNoLayoutIsAClearErrorNeverACrash)
{
    QvPtr<IQVGridConfig> config = serviceFor(wangStore);
    ASSERT_TRUE(config);
    name(*config.get(), BillGrid);
    // An unclosed element, a DTD entity, a wrong root element, and a text pushed past
    // MaxTextLength by the Root tags around it.
    const QString cases[] = {
        QStringLiteral("<Root><Ie Name=\"A\">"),
        QStringLiteral("<!DOCTYPE Root [<!ENTITY a \"aaaa\">]><Root Caption=\"&a;\"/>"),
        QStringLiteral("<Grid/>"),
        QStringLiteral("<Root>") + QString(GridLayout::MaxTextLength, u'x') + QStringLiteral("</Root>"),
    };
    for (const QString& stored : cases) {
        // Rows are written with raw SQL so the broken text reaches the table as stored; clearing
        // first keeps each case the only row for the key.
        exec(QStringLiteral("DELETE FROM Grid_Layouts"));
        exec(QStringLiteral("INSERT INTO Grid_Layouts (UserID, ModuleName, FormClass, GridName, Layout, ModifiedAt)"
                            " VALUES (?, ?, ?, ?, ?, ?)"),
             {wangId, BillGrid.module, BillGrid.form, BillGrid.grid, stored, QDateTime::currentDateTime()});
        QvPtr<TQVXMLNode> root;
        // Each read fails with E_FAIL and leaves root empty, and the last error starts with the
        // grid's module/window/grid names before the parser's reason.
        EXPECT_EQ(config->GetLayout(root.out()), E_FAIL) << stored.left(60).toStdString();
        EXPECT_FALSE(root);
        EXPECT_TRUE(errorOf(*config.get()).startsWith(
            QStringLiteral("表格[QVFiacct/TFrmQVFiacct_FAA1/RangeGrid]保存的设置无法读取: 表格设置不是有效的布局文档: ")))
            << errorOf(*config.get()).toStdString();
    }
    // Deleting the broken layout clears the way.
    ASSERT_EQ(config->DeleteLayout(), S_OK);
    QvPtr<TQVXMLNode> root;
    // Once the row is gone the same read succeeds again, so a broken layout does not block the
    // grid for good.
    EXPECT_EQ(config->GetLayout(root.out()), S_OK);
}

TEST_P(GridConfigTest, EditStoresWhatTheUserConfirmedInTheDialog)
{
    QvPtr<IQVGridConfig> config = serviceFor(wangStore);
    ASSERT_TRUE(config);
    name(*config.get(), BillGrid);
    QWidget owner;
    qvtest::TModalAnswerer answers;
    // Then queues a handler for the next modal dialog; Pending dropping to 0 afterwards shows the
    // dialog really was shown and answered.
    answers.Then([](QWidget* shown) {
        auto* dialog = qobject_cast<GridSettingsDialog*>(shown);
        ASSERT_TRUE(dialog);
        QTableWidget* table = dialog->table();
        QApplication::setActiveWindow(dialog);  // Ctrl+Up is the list's own shortcut
        table->setFocus();
        // Row 1 is FAA07; Ctrl+Up moves it to row 0, so the editor opened by F2 is looked up in
        // row 0.
        table->setCurrentCell(1, GridSettingsDialog::CaptionColumn);
        QTest::keyClick(table, Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(table, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(0, GridSettingsDialog::CaptionColumn)));
        ASSERT_TRUE(editor);
        editor->selectAll();
        // The caption is typed as an input-method commit, and selectAll first makes it replace the
        // old text instead of inserting into it.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("止号"));
        QCoreApplication::sendEvent(editor, &commit);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    WordBool confirmed = QvFalse;
    // The owner widget's address is passed as the host's window handle.
    ASSERT_EQ(config->Edit(reinterpret_cast<QvHandle>(&owner), QvWide(Layout).in(), &confirmed), S_OK);
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(confirmed);
    // parse refuses empty text, so if nothing had been stored this line would throw HostError
    // instead of comparing columns.
    const GridLayout stored = GridLayout::parse(wangStore->layout(BillGrid).value_or(QString()));
    ASSERT_EQ(stored.columns.size(), 2);
    EXPECT_EQ(stored.columns[0].attributes.value(QStringLiteral("Name")), QStringLiteral("FAA07"));
    EXPECT_EQ(stored.columns[0].attributes.value(QStringLiteral("Caption")), QStringLiteral("止号"));
    EXPECT_EQ(stored.columns[1].attributes.value(QStringLiteral("Caption")), QStringLiteral("开始号码"));
    EXPECT_FALSE(liStore->layout(BillGrid));

    // Cancelled: nothing changes.
    answers.Answer(QDialog::Rejected);
    // With Rejected queued, Edit still returns S_OK but sets confirmed false and the stored layout
    // stays as the first edit left it.
    ASSERT_EQ(config->Edit(0, QvWide(QStringLiteral("<Root><Ie Name=\"X\"/></Root>")).in(), &confirmed), S_OK);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(GridLayout::parse(*wangStore->layout(BillGrid)).columns[0].attributes.value(QStringLiteral("Caption")),
              QStringLiteral("止号"));

    // A text that is no layout never reaches the dialog.
    EXPECT_EQ(config->Edit(0, QvWide(QStringLiteral("<Root>")).in(), &confirmed), E_FAIL);
    EXPECT_TRUE(errorOf(*config.get()).startsWith(QStringLiteral("表格设置不是有效的布局文档")));
    // A null confirmed pointer is refused with E_POINTER, again without showing the dialog.
    EXPECT_EQ(config->Edit(0, QvWide(Layout).in(), nullptr), E_POINTER);
    EXPECT_EQ(answers.Pending(), 0);
}

// Only the module and window names are set; the error text lists all three, with the missing grid
// name as "[]".
TEST_P(GridConfigTest, EveryCallNeedsTheThreeNames)
{
    QvPtr<IQVGridConfig> config = serviceFor(wangStore);
    ASSERT_TRUE(config);
    ASSERT_EQ(config->SetModuleName(QvWide(BillGrid.module).in()), S_OK);
    ASSERT_EQ(config->SetFormName(QvWide(BillGrid.form).in()), S_OK);
    QvPtr<TQVXMLNode> root;
    EXPECT_EQ(config->GetLayout(root.out()), E_INVALIDARG);
    EXPECT_EQ(errorOf(*config.get()), QStringLiteral("表格设置需要模块名[QVFiacct]、窗体名[TFrmQVFiacct_FAA1]和表格名[]"));
    EXPECT_EQ(config->DeleteLayout(), E_INVALIDARG);
    // Preset to true to show that Edit writes false even when it refuses the call.
    WordBool confirmed = QvTrue;
    EXPECT_EQ(config->Edit(0, QvWide(Layout).in(), &confirmed), E_INVALIDARG);
    EXPECT_FALSE(confirmed);

    // Asked by another name, the provider gives nothing.
    QvPtr<IUnknown> intf;
    // Preset to 1 so the test can see a refused request reset it to 0.
    int32_t given = 1;
    EXPECT_EQ(provider->GetInterface(intf.out(), 0, QvWide(QStringLiteral("IQVIDCard")).in(), &given), E_NOINTERFACE);
    EXPECT_EQ(given, 0);
    EXPECT_FALSE(intf);
    // Flag 1: a fresh object with names of its own.
    ASSERT_EQ(provider->GetInterface(intf.out(), 1, QvWide(GridConfigService::Name).in(), &given), S_OK);
    // Flag 1 hands out a new object, not the shared one, so its names start unset and do not
    // change the names given to config.
    EXPECT_NE(intf.get(), static_cast<IUnknown*>(config.get()));
}

TEST_P(GridConfigTest, TheSessionGivesEachUserWhoLogsInTheirOwnLayouts)
{
    // Each session opens its own connection; before logIn the host registers no grid-layout
    // service, so GetExtention returns nothing.
    const auto sessionOf = [this](const QString& code) {
        SessionOptions options;
        options.library.logFile = QStringLiteral("-");
        auto session = std::make_unique<HostSession>(options);
        session->openDatabase(url());
        QvPtr<IQVExtention> none;
        QvWide error;
        session->host().GetExtention(QvWide(GridConfigService::Name).in(), error.out(), none.out());
        EXPECT_FALSE(none);  // nobody logged in: no layouts
        session->logIn(code, Password);
        return session;
    };
    {
        // The block ends wang's session, closing his connection before the table is queried below.
        auto wang = sessionOf(QStringLiteral("wang"));
        QvPtr<IQVGridConfig> config = configOf(wang->host());
        ASSERT_TRUE(config);
        name(*config.get(), BillGrid);
        qvtest::TModalAnswerer answers;
        // Accepting without changes stores Layout as given under wang's user id.
        answers.Answer(QDialog::Accepted);
        WordBool confirmed = QvFalse;
        ASSERT_EQ(config->Edit(0, QvWide(Layout).in(), &confirmed), S_OK);
        EXPECT_TRUE(confirmed);
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT UserID FROM Grid_Layouts WHERE GridName = ?"), {BillGrid.grid}).toInt(), wangId);
    // li gets no layout for the same grid while wang, logging in again, gets his back: rows follow
    // the logged-in user.
    for (const auto& [code, expectStored] : {std::pair{QStringLiteral("li"), false}, std::pair{QStringLiteral("wang"), true}}) {
        auto session = sessionOf(code);
        QvPtr<IQVGridConfig> config = configOf(session->host());
        ASSERT_TRUE(config);
        name(*config.get(), BillGrid);
        QvPtr<TQVXMLNode> root;
        ASSERT_EQ(config->GetLayout(root.out()), S_OK);
        EXPECT_EQ(static_cast<bool>(root), expectStored) << code.toStdString();
    }
}

// Runs every TEST_P above once per configured backend.
QVDB_INSTANTIATE_BACKENDS(GridConfigTest);

} // namespace
