// The grid-settings commands of a window against the host's real
// grid-layout service and its store (a SQLite database): loading, the
// "表格设置" dialog, deleting, their messages and errors, and the piece that
// gives a named grid of a form its stored layout and context-menu commands.
#include "GridTestFixture.h"
#include "UiTestFixture.h"

#include "GridConfig.h"
#include "GridLayout.h"
#include "GridSettingsDialog.h"

#include "QvDbTestSupport.h"
#include "../bills/TestPrinters.h"
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "schema/QvSchema.h"

#include "ui/CForms.h"
#include "ui/uGridTableViewHelper.h"
#include "ui/uQvGrid.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

using namespace gridtest;

// A window with one grid over the standard table, bound when the window is
// built or when it is first shown (as windows that query on opening do).
class TFrmGridSettingsTest : public TQvForm {
    Q_OBJECT
public:
    // bindAtCreation binds in the constructor and bindOnFirstShow in DoFirstShow; bindLater never
    // binds on its own, so the grid has no data set until a test calls Bind.
    enum TBinding { bindAtCreation, bindOnFirstShow, bindLater };

    explicit TFrmGridSettingsTest(TBinding binding = bindAtCreation) : m_binding(binding)
    {
        Grid = new TQvGrid(this);
        // The object name is the grid part of the store key {Module, FormClass, grid} that Stored
        // and Store use, so both default to "RemitGrid" and must change with it.
        Grid->setObjectName(QStringLiteral("RemitGrid"));
        (new QVBoxLayout(this))->addWidget(Grid);
        resize(800, 300);
        if (binding == bindAtCreation)
            Bind();
    }

    // Binds the grid and names its columns, as windows do.
    void Bind()
    {
        FillStandard(Table);
        Grid->SetDataSet(&Table);
        // The caption is set after SetDataSet, since the column is looked up by field name in the
        // bound data set; the installed-grid test checks that a stored caption replaces this one.
        Grid->SetColumnCaption(Grid->ColumnOfField(QStringLiteral("NAME")), QStringLiteral("付款人"));
    }

    TQvGrid* Grid;
    TMemTable Table;

protected:
    // The base first-show work runs before Bind, so with bindOnFirstShow the grid gets its data
    // only afterwards; the installed-grid test checks that the stored layout is applied all the
    // same.
    void DoFirstShow() override
    {
        TQvForm::DoFirstShow();
        if (m_binding == bindOnFirstShow)
            Bind();
    }

private:
    TBinding m_binding;
};

namespace {

const QString Module = QStringLiteral("QVFiacct");
const QString FormClass = QStringLiteral("TFrmGridSettingsTest");

class GridSettingsTest : public qvtest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Each test gets a fresh SQLite database, and migrate creates its schema, including the
        // SysUser table the insert below writes to.
        database = std::make_unique<qvdbtest::FreshDatabase>(qvdb::Backend::SQLite);
        connection = qvdb::Connection::open(database->url());
        qvdb::Schema::migrate(*connection);
        // The layout store is built for one user id, so a user row is inserted and its generated
        // id kept in userId.
        QSqlQuery insert = qvdb::runBound(
            *connection,
            QStringLiteral("INSERT INTO SysUser (UserCode, UserName, PwdSalt, PwdHash, PwdIterations, CreatedAt)"
                           " VALUES (?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("wang"), QStringLiteral("王出纳"), QStringLiteral("00"), QStringLiteral("00"), 1,
             QDateTime::currentDateTime()});
        userId = insert.lastInsertId().toInt();
        qvdb::Connection* opened = connection.get();
        // The store asks this getter for its connection, and it gets null while the static open is
        // false, which is how tests make the database go away. The lambda holds a raw pointer, so
        // the store must not outlive connection.
        store = std::make_shared<qvhost::GridLayoutStore>([opened] { return open ? opened : nullptr; }, userId);
        service = qvhost::makeObject<qvhost::GridConfigService>(store);
        // Registering the service under its name is what lets the commands and installed grids
        // find it; WithoutTheHostsStoreNothingHappens removes it again to show they then do
        // nothing.
        host.app->registerExtension(qvhost::GridConfigService::Name, service.get());
        // The module name is the first part of the store key, so it must equal Module for Stored
        // and Store to see what the window writes.
        QvApplication->SetModuleName(Module);
    }

    // Order matters: the extension goes first, then the form before the service it uses, and the
    // store before the connection its getter points to.
    void TearDown() override
    {
        host.app->unregisterExtension(qvhost::GridConfigService::Name);
        form.reset();
        service.reset();
        store.reset();
        connection.reset();
        database.reset();
        UiTest::TearDown();
    }

    // Replacing form destroys any previous window first; processEvents lets first-show work such
    // as binding and layout loading run before the test looks at the grid.
    TFrmGridSettingsTest* Open(TFrmGridSettingsTest::TBinding binding = TFrmGridSettingsTest::bindAtCreation)
    {
        form = std::make_unique<TFrmGridSettingsTest>(binding);
        form->show();
        QApplication::processEvents();
        return form.get();
    }
    TQvGrid* Grid() const { return form->Grid; }
    TQvGridColumnOptions Options(const char* field) const
    {
        return Grid()->ColumnOptions(Grid()->ColumnOfField(QString::fromLatin1(field)));
    }
    // Reads the store directly under the key the window uses; nullopt means nothing is stored for
    // that grid.
    std::optional<QString> Stored(const QString& grid = QStringLiteral("RemitGrid")) const
    {
        return store->layout({Module, FormClass, grid});
    }
    void Store(const QString& layout, const QString& grid = QStringLiteral("RemitGrid"))
    {
        store->store({Module, FormClass, grid}, layout);
    }

    // The dialog's answer: hides NAME, moves DAY to the top, sums AMOUNT.
    static void EditInDialog(QWidget* shown)
    {
        // On failure ASSERT_TRUE leaves only this helper, and the test's own checks then fail.
        auto* dialog = qobject_cast<qvhost::GridSettingsDialog*>(shown);
        ASSERT_TRUE(dialog);
        QTableWidget* table = dialog->table();
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString name = table->item(row, qvhost::GridSettingsDialog::NameColumn)->text();
            if (name == QLatin1String("NAME"))
                table->item(row, qvhost::GridSettingsDialog::VisibleColumn)->setCheckState(Qt::Unchecked);
            if (name == QLatin1String("AMOUNT"))
                table->item(row, qvhost::GridSettingsDialog::SumColumn)->setCheckState(Qt::Checked);
        }
        // The last row is selected and moved up rowCount times, which is at least the rowCount - 1
        // moves needed to reach row 0; ExpectEdited then wants DAY as the first visual column.
        table->setCurrentCell(table->rowCount() - 1, qvhost::GridSettingsDialog::NameColumn);
        for (int step = 0; step < table->rowCount(); ++step)
            QTest::mouseClick(dialog->moveUpButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    }

    // The expected footer is the sum of the standard amounts: 100.5 + 20 + 0.0001 - 7.25 =
    // 113.2501, with the null row adding nothing. Visual position 0 of the header must hold DAY's
    // logical column.
    void ExpectEdited(TQvGrid* grid) const
    {
        EXPECT_FALSE(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("NAME"))).Visible);
        EXPECT_EQ(grid->View()->header()->logicalIndex(0), grid->ColumnOfField(QStringLiteral("DAY")));
        EXPECT_EQ(grid->FooterTexts(grid->ColumnOfField(QStringLiteral("AMOUNT"))), QStringList({"113.2501"}));
    }

    // InstallGridSettings runs before show, so the layout can be taken at first show; an empty
    // gridName keeps the object name as the grid's key.
    void OpenInstalled(TFrmGridSettingsTest::TBinding binding, const QString& gridName = QString())
    {
        form = std::make_unique<TFrmGridSettingsTest>(binding);
        InstallGridSettings(form->Grid, gridName);
        form->show();
        QApplication::processEvents();
    }

    // Right click on the grid's rows; the menu that opens.
    QMenu* ContextMenu() const
    {
        QWidget* viewport = Grid()->View()->viewport();
        // The event is delivered synchronously to the viewport, and the menu is then found as the
        // active popup. The result is null if no menu opened, and callers assert it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::sendEvent(viewport, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // ADD_FAILURE does not stop the test, so a missing entry yields null and Choose's ASSERT_TRUE
    // ends that helper.
    static QAction* Entry(QMenu* menu, const QString& caption)
    {
        for (QAction* action : menu->actions())
            if (action->text() == caption)
                return action;
        ADD_FAILURE() << "no entry " << caption.toStdString();
        return nullptr;
    }
    static void Choose(QMenu* menu, const QString& caption)
    {
        QAction* action = Entry(menu, caption);
        ASSERT_TRUE(action);
        // Clicking the centre of the action's geometry triggers it through the menu, as a user
        // would.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    std::unique_ptr<qvdbtest::FreshDatabase> database;
    std::unique_ptr<qvdb::Connection> connection;
    int userId = 0;
    // This flag is static and shared by all tests, so any test that sets it to false must set it
    // back to true before it ends, or later stores get no connection.
    static inline bool open = true;
    std::shared_ptr<qvhost::GridLayoutStore> store;
    QvPtr<qvhost::GridConfigService> service;
    std::unique_ptr<TFrmGridSettingsTest> form;
};

TEST_F(GridSettingsTest, WithoutTheHostsStoreNothingHappens)
{
    // The service is removed before the window opens, so the commands find none: no modal appears,
    // Load returns false and the layout snapshot stays equal.
    host.app->unregisterExtension(qvhost::GridConfigService::Name);
    Open();
    qvtest::TModalAnswerer answers(host.app.get());
    const QString before = DescribeGridLayout(Grid(), true, true, QString());
    EXPECT_FALSE(LoadGridSettings(Grid(), QString()));
    SetGridSettings(Grid(), true, QString(), QString());
    DeleteGridSettings(Grid(), QString());
    EXPECT_TRUE(answers.Seen().isEmpty());
    EXPECT_EQ(DescribeGridLayout(Grid(), true, true, QString()), before);
}

TEST_F(GridSettingsTest, TheDialogsLayoutIsStoredUnderModuleWindowAndGridAndLoadsIntoTheNextWindow)
{
    Open();
    EXPECT_FALSE(LoadGridSettings(Grid(), QString()));  // nothing stored yet
    qvtest::TModalAnswerer answers(host.app.get());
    answers.Then(&GridSettingsTest::EditInDialog);
    // The fourth argument is kept as the layout's customFilter, as the checks below show.
    SetGridSettings(Grid(), true, QString(), QStringLiteral("过滤条件"));
    EXPECT_EQ(answers.Pending(), 0);
    ExpectEdited(Grid());
    ASSERT_TRUE(Stored());
    const qvhost::GridLayout stored = qvhost::GridLayout::parse(*Stored());
    EXPECT_EQ(stored.customFilter, QStringLiteral("过滤条件"));
    EXPECT_EQ(stored.root.value(QStringLiteral("Fixed")), QStringLiteral("1"));
    EXPECT_EQ(stored.columns.first().attributes.value(QStringLiteral("Name")), QStringLiteral("DAY"));

    // Open destroys the first window; ExpectEdited right afterwards shows the layout arrived at
    // first show without any Load call, and the explicit Load below changes nothing further.
    Open();  // a new window of the same class: its named grid takes the layout when shown
    ExpectEdited(Grid());
    EXPECT_TRUE(LoadGridSettings(Grid(), QString()));
    ExpectEdited(Grid());
    // Another name is another grid.
    EXPECT_FALSE(LoadGridSettings(Grid(), QStringLiteral("OtherGrid")));
    EXPECT_EQ(answers.Seen(), QStringList({"表格设置"}));  // the dialog only, no message
}

TEST_F(GridSettingsTest, ACancelledDialogChangesNothing)
{
    Open();
    const QString before = DescribeGridLayout(Grid(), true, true, QString());
    qvtest::TModalAnswerer answers(host.app.get());
    // Rejected closes the dialog without storing, so no layout appears and the earlier snapshot
    // still matches.
    answers.Answer(QDialog::Rejected);
    SetGridSettings(Grid(), true, QString(), QString());
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(Stored());
    EXPECT_EQ(DescribeGridLayout(Grid(), true, true, QString()), before);
}

TEST_F(GridSettingsTest, SettingsNeedAnOpenDataSet)
{
    qvtest::TModalAnswerer answers(host.app.get());
    // Two message boxes are answered, one for each failing call: first there is no data set at all
    // (bindLater), then the data set is bound but closed.
    answers.Answer(1).Answer(1);
    Open(TFrmGridSettingsTest::bindLater);
    SetGridSettings(Grid(), true, QString(), QString());
    form->Bind();
    form->Table.Close();
    SetGridSettings(Grid(), true, QString(), QString());
    EXPECT_EQ(answers.Seen(), QStringList({"Quorvia | 没有指定数据集, 加载表格设置失败.",
                                           "Quorvia | 没有打开数据集, 加载表格设置失败."}));
    EXPECT_FALSE(Stored());
}

TEST_F(GridSettingsTest, AStoredLayoutThatCannotBeReadIsReportedAndTheGridStaysAsItWas)
{
    Open();
    // The root element is never closed, so the stored text cannot be parsed.
    Store(QStringLiteral("<Root><Ie Name=\"NAME\" Visible=\"0\">"));
    const QString before = DescribeGridLayout(Grid(), true, true, QString());
    qvtest::TModalAnswerer answers(host.app.get());
    answers.Answer(1);
    EXPECT_FALSE(LoadGridSettings(Grid(), QString()));
    EXPECT_EQ(answers.Seen(), QStringList({"Quorvia | 加载表格设置失败."}));
    EXPECT_EQ(DescribeGridLayout(Grid(), true, true, QString()), before);
    // The failure is logged exactly once, and the log text names the grid whose layout was bad.
    const auto logged = host.logged(QStringLiteral("加载表格设置失败."));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].text.contains(QStringLiteral("RemitGrid"))) << logged[0].text.toStdString();
}

TEST_F(GridSettingsTest, DeletingSaysSoAndFailuresRaiseTheCommandsMessage)
{
    Open();
    Store(QStringLiteral("<Root><Ie Name=\"NAME\" Visible=\"0\"/></Root>"));
    qvtest::TModalAnswerer answers(host.app.get());
    answers.Answer(1);
    // Even a successful delete shows a message box, answered by the queued 1, and it leaves
    // nothing stored for the key.
    DeleteGridSettings(Grid(), QString());
    EXPECT_EQ(answers.Seen(), QStringList({"Quorvia | 删除表格设置成功."}));
    EXPECT_FALSE(Stored());
    EXPECT_FALSE(LoadGridSettings(Grid(), QString()));

    // The store's database goes away.
    open = false;
    // Called directly, a failing command throws an Exception carrying its message; from the
    // context menu the same failure goes to a message box instead, as the installed-grid test
    // shows.
    try {
        DeleteGridSettings(Grid(), QString());
        ADD_FAILURE() << "no error from deleting";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("删除表格设置失败."));
    }
    // The queued Accepted is for the settings dialog; Pending() == 0 below shows it was used even
    // though the command then throws, with a message that joins the command's text and the store's
    // reason.
    answers.Answer(QDialog::Accepted);
    try {
        SetGridSettings(Grid(), true, QString(), QString());
        ADD_FAILURE() << "no error from setting";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("设置表格设置失败.数据库没有连接，不能读写表格设置"));
    }
    open = true;
    EXPECT_EQ(answers.Pending(), 0);
}

TEST_F(GridSettingsTest, AnInstalledGridLoadsItsLayoutOnceShownAndOffersTheCommands)
{
    // The stored layout hides and renames NAME and sums AMOUNT in a footer; each binding mode
    // below must end up with it.
    Store(QStringLiteral("<Root Footer=\"1\"><Ie Name=\"NAME\" Caption=\"姓名\" Visible=\"0\"/>"
                         "<Ie Name=\"AMOUNT\" F_Sum=\"1\"/></Root>"));
    for (const auto binding : {TFrmGridSettingsTest::bindAtCreation, TFrmGridSettingsTest::bindOnFirstShow,
                               TFrmGridSettingsTest::bindLater}) {
        OpenInstalled(binding);
        // bindLater needs an explicit Bind and the events after it before the layout can show.
        if (binding == TFrmGridSettingsTest::bindLater) {
            form->Bind();
            QApplication::processEvents();
        }
        EXPECT_FALSE(Options("NAME").Visible) << binding;
        EXPECT_EQ(Options("NAME").Caption, QStringLiteral("姓名")) << binding;
        // Loaded once: a later change of the table keeps what the user has.
        Grid()->SetColumnCaption(Grid()->ColumnOfField(QStringLiteral("NAME")), QStringLiteral("名字"));
        // Closing and reopening the table rebinds the grid, and the caption the user set must
        // survive, so the layout is loaded only once per window.
        form->Table.Close();
        form->Table.Open();
        QApplication::processEvents();
        EXPECT_EQ(Options("NAME").Caption, QStringLiteral("名字")) << binding;
    }

    // The popup menu: the window's own actions, then the grid's commands.
    OpenInstalled(TFrmGridSettingsTest::bindAtCreation);
    QAction print(QStringLiteral("打印"));
    // The window's own actions come first in the menu, followed by a separator and the grid's
    // entries.
    Grid()->SetPopupActions({&print});
    QMenu* menu = ContextMenu();
    ASSERT_TRUE(menu);
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("|") : action->text());
    EXPECT_EQ(captions, QStringList({"打印", "|", "导出为 CSV...", "导出为 Excel...", "|", "表格设置", "删除表格设置",
                                     "自动宽度"}))
        << "the window's actions, then the grid's own entries: export, then the layout commands";

    qvtest::TModalAnswerer answers(host.app.get());
    answers.Then(&GridSettingsTest::EditInDialog);
    Choose(menu, QStringLiteral("表格设置"));
    // Lets anything queued by the menu click finish before the checks run.
    QApplication::processEvents();
    EXPECT_EQ(answers.Pending(), 0);
    ExpectEdited(Grid());

    TQvGridColumnOptions id = Options("ID");
    // A 300-wide ID column makes 自动宽度 observable, since the width must then shrink below 300.
    id.Width = 300;
    Grid()->SetColumnOptions(Grid()->ColumnOfField(QStringLiteral("ID")), id);
    Choose(ContextMenu(), QStringLiteral("自动宽度"));
    EXPECT_LT(Options("ID").Width, 300);

    answers.Answer(1);
    Choose(ContextMenu(), QStringLiteral("删除表格设置"));
    EXPECT_EQ(answers.Seen().last(), QStringLiteral("Quorvia | 删除表格设置成功."));
    EXPECT_FALSE(Stored());

    // A failing command reaches the host's message box, not the caller.
    open = false;
    answers.Answer(1);
    Choose(ContextMenu(), QStringLiteral("删除表格设置"));
    EXPECT_EQ(answers.Seen().last(), QStringLiteral("Quorvia | 删除表格设置失败."));
    open = true;
    EXPECT_EQ(answers.Pending(), 0);
}

TEST_F(GridSettingsTest, EveryNamedGridOfAModuleFormGetsItsLayoutWithoutALineOfItsOwn)
{
    Store(QStringLiteral("<Root><Ie Name=\"NAME\" Visible=\"0\"/></Root>"));
    // There is no OpenInstalled here: the window is built directly, with a second grid that has no
    // object name, to show that named grids are installed on their own.
    form = std::make_unique<TFrmGridSettingsTest>(TFrmGridSettingsTest::bindAtCreation);
    auto* unnamed = new TQvGrid(form.get());
    form->show();
    QApplication::processEvents();

    EXPECT_FALSE(Options("NAME").Visible) << "the stored layout of the named grid is applied";
    // Looks for the 表格设置 entry among each grid's own menu actions.
    const auto hasSettings = [](TQvGrid* grid) {
        for (QAction* action : grid->GridMenu()->actions())
            if (action->text() == QStringLiteral("表格设置"))
                return true;
        return false;
    };
    EXPECT_TRUE(hasSettings(Grid()));
    EXPECT_FALSE(hasSettings(unnamed)) << "a grid without a name has no place in the store";
}

TEST_F(GridSettingsTest, AGivenNameIsTheGridsNameInTheStore)
{
    // The layout is stored under Remittances, not RemitGrid, so it applies only if the given name
    // replaces the object name in the key.
    Store(QStringLiteral("<Root><Ie Name=\"NAME\" Visible=\"0\"/></Root>"), QStringLiteral("Remittances"));
    OpenInstalled(TFrmGridSettingsTest::bindAtCreation, QStringLiteral("Remittances"));
    EXPECT_FALSE(Options("NAME").Visible);
}

} // namespace

#include "GridSettingsTest.moc"
