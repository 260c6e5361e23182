// Grid layouts end to end, in-process: quorvia's session and frame with the
// real QVFiacct plug-in over a demo database (SQLite, and PostgreSQL when
// QV_TEST_PG_URL is set).  The bill keeper opens bill management, changes
// the range grid in the host's grid-settings dialog through the grid's
// context menu, and finds the layout again after closing and reopening the
// window and after a restart of the host; another user still sees the
// window's own layout.
#include "../host/TestPrinters.h"

#include "GridSettingsDialog.h"
#include "HostDatabase.h"
#include "ModalAnswerer.h"
#include "QvDbTestSupport.h"
#include "app/MainFrame.h"
#include "app/QuorviaStart.h"

#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace qvhost;

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// What the range grid shows: the captions of its shown columns, in order.
QStringList shownCaptions(QWidget* window)
{
    QWidget* grid = window->findChild<QWidget*>(QStringLiteral("RangeGrid"));
    auto* view = grid ? grid->findChild<QTreeView*>() : nullptr;
    if (!view) {
        ADD_FAILURE() << "no range grid";
        return {};
    }
    QStringList captions;
    QHeaderView* header = view->header();
    for (int position = 0; position < header->count(); ++position) {
        const int column = header->logicalIndex(position);
        if (!header->isSectionHidden(column)) {
            // A copy of its own: a caption may be a text constant of the
            // plug-in, which the test outlives when quorvia restarts.
            const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
            captions << QString(caption.constData(), caption.size());
        }
    }
    return captions;
}

// The row of a field in the dialog's list.
int rowOf(QTableWidget* table, const QString& field)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, GridSettingsDialog::NameColumn)->text() == field)
            return row;
    ADD_FAILURE() << "no row " << field.toStdString();
    return -1;
}

// The keeper's changes: "当前号码" first, "批次" hidden, "开始号码" renamed.
void changeLayout(QWidget* shown)
{
    auto* dialog = qobject_cast<GridSettingsDialog*>(shown);
    ASSERT_TRUE(dialog) << shown->metaObject()->className();
    QTableWidget* table = dialog->table();
    QApplication::setActiveWindow(dialog);
    table->setFocus();

    table->setCurrentCell(rowOf(table, QStringLiteral("FAA18")), GridSettingsDialog::VisibleColumn);
    QTest::keyClick(table, Qt::Key_Space);

    const int start = rowOf(table, QStringLiteral("FAA06"));
    table->setCurrentCell(start, GridSettingsDialog::CaptionColumn);
    QTest::keyClick(table, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(start, GridSettingsDialog::CaptionColumn)));
    ASSERT_TRUE(editor);
    editor->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("起始号码"));
    QCoreApplication::sendEvent(editor, &commit);
    QTest::keyClick(editor, Qt::Key_Return);

    table->setFocus();
    table->setCurrentCell(rowOf(table, QStringLiteral("FAA15")), GridSettingsDialog::NameColumn);
    while (table->currentRow() > 0)
        QTest::keyClick(table, Qt::Key_Up, Qt::ControlModifier);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
}

class GridLayoutInQuorvia : public testing::TestWithParam<qvdb::Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == qvdb::Backend::PostgreSQL && qvdbtest::FreshDatabase::postgresServerUrl().isEmpty())
            GTEST_SKIP() << "PostgreSQL case skipped: QV_TEST_PG_URL is not set (tools/start-postgres.sh sets it)";
        ASSERT_TRUE(home.isValid());
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(variable, home.filePath(QString::fromLatin1(variable)).toUtf8());
        password = QUuid::createUuid().toString(QUuid::WithoutBraces);
        database = std::make_unique<qvdbtest::FreshDatabase>(GetParam());
        DatabaseSetup setup;
        setup.url = database->url();
        setup.use = DatabaseUse::Initialise;
        setup.demoData = true;
        setup.demoDays = 1;
        setup.demoPasswordSetting = password;
        setup.passwordCost = qvdb::HashCost::Minimum;
        ASSERT_TRUE(prepareDatabase(setup).seeded);
    }

    void TearDown() override
    {
        stopQuorvia();
        database.reset();
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qunsetenv(variable);
    }

    // quorvia as its start-up brings it up for a user, with the plug-in.
    void startQuorvia(const QString& user)
    {
        SessionOptions options;
        options.modulePath = QStringLiteral(QV_FIACCT);
        options.scriptsDir = QStringLiteral(QV_SHIPPED_SCRIPTS);
        session = std::make_unique<HostSession>(options);
        session->openDatabase(database->url());
        session->logIn(user, password);
        ASSERT_EQ(loadModule(*session), ExitOk);
        frame = std::make_unique<MainFrame>(*session);
        prepareFrame(*frame, *session, false);
        frame->show();
    }

    void stopQuorvia()
    {
        if (frame)
            frame->close();
        frame.reset();
        session.reset();
    }

    QWidget* openBillManagement()
    {
        EXPECT_TRUE(frame->openCommand(4));
        settle();
        QWidget* window = frame->tabs()->currentWidget();
        EXPECT_TRUE(window && QByteArray(window->metaObject()->className()) == "TFrmQVFiacct_FAA1");
        return window;
    }

    // Closes the window as its tab's close button does; it is freed.
    void closeWindow(QWidget* window)
    {
        QPointer<QWidget> closing(window);
        emit frame->tabs()->tabCloseRequested(frame->tabs()->indexOf(window));
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(closing);
        EXPECT_EQ(frame->tabs()->count(), 0);
    }

    // Right click on the range grid; the menu it opens.
    static QMenu* rangeMenu(QWidget* window)
    {
        auto* view = window->findChild<QWidget*>(QStringLiteral("RangeGrid"))->findChild<QTreeView*>();
        QWidget* viewport = view->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 10), viewport->mapToGlobal(QPoint(30, 10)));
        QCoreApplication::sendEvent(viewport, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    QVariant stored(const QString& sql, const QVariantList& values)
    {
        const auto connection = qvdb::Connection::open(database->url());
        QSqlQuery query = qvdb::runBound(*connection, sql, values);
        return query.next() ? query.value(0) : QVariant();
    }

    QTemporaryDir home;
    QString password;
    std::unique_ptr<qvdbtest::FreshDatabase> database;
    std::unique_ptr<HostSession> session;
    std::unique_ptr<MainFrame> frame;
};

TEST_P(GridLayoutInQuorvia, ALayoutChangedInTheDialogStaysWithItsUserAcrossWindowsAndRestarts)
{
    startQuorvia(QStringLiteral("pjgl"));
    QWidget* window = openBillManagement();
    ASSERT_TRUE(window);
    const QStringList own = shownCaptions(window);
    ASSERT_GE(own.size(), 7);
    EXPECT_EQ(own.first(), QStringLiteral("发票代码"));
    ASSERT_TRUE(own.contains(QStringLiteral("批次")));

    QStringList changed = own;
    changed.removeAll(QStringLiteral("批次"));
    changed.move(changed.indexOf(QStringLiteral("当前号码")), 0);
    changed.replace(changed.indexOf(QStringLiteral("开始号码")), QStringLiteral("起始号码"));

    QMenu* menu = rangeMenu(window);
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries << action->text();
    // The window's own commands first, then the grid's.
    EXPECT_EQ(entries.first(), QStringLiteral("领用"));
    EXPECT_EQ(entries.mid(entries.size() - 3), QStringList({"表格设置", "删除表格设置", "自动宽度"}));
    QAction* settings = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("表格设置"))
            settings = action;
    ASSERT_TRUE(settings);
    qvtest::TModalAnswerer answers;
    answers.Then(changeLayout);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(settings).center());
    settle();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(shownCaptions(window), changed);

    const int keeper = stored(QStringLiteral("SELECT UserID FROM SysUser WHERE UserCode = ?"), {QStringLiteral("pjgl")}).toInt();
    EXPECT_EQ(stored(QStringLiteral("SELECT UserID FROM Grid_Layouts WHERE FormClass = ? AND GridName = ?"),
                     {QStringLiteral("TFrmQVFiacct_FAA1"), QStringLiteral("RangeGrid")})
                  .toInt(),
              keeper);

    // Closed and opened again.
    closeWindow(window);
    window = openBillManagement();
    ASSERT_TRUE(window);
    EXPECT_EQ(shownCaptions(window), changed);

    // After a restart of the host.
    stopQuorvia();
    startQuorvia(QStringLiteral("pjgl"));
    window = openBillManagement();
    ASSERT_TRUE(window);
    EXPECT_EQ(shownCaptions(window), changed);

    // Another user keeps the window's own layout.
    stopQuorvia();
    startQuorvia(QStringLiteral("admin"));
    window = openBillManagement();
    ASSERT_TRUE(window);
    EXPECT_EQ(shownCaptions(window), own);
    EXPECT_EQ(answers.Pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, GridLayoutInQuorvia,
                         testing::Values(qvdb::Backend::SQLite, qvdb::Backend::PostgreSQL), qvdbtest::backendName);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
