// The module's search-window wrapper meeting the host's real IQVDataPicker
// service (its dialog answered by the test hook) over rows the test gives,
// and the lookup behaviour of button editors.
#include "UiTestFixture.h"

#include "DataPicker.h"
#include "DataPickerDialog.h"
#include "frame/uQvException.h"
#include "ui/uCoreDlg.h"
#include "ui/uMsgBox.h"
#include "ui/uQvLookupEdit.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qvtest::TModalAnswerer;

// The fixture registers a DataPickerService on the host that serves three fixed rows. Every
// statement the service is asked to run is kept in statements, so a test can see what the module
// sent.
class DataPickerTest : public qvtest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        rows.columns = {QStringLiteral("BCE01"), QStringLiteral("BCE02"), QStringLiteral("BCE03")};
        rows.rows = {{1, QStringLiteral("A001"), QStringLiteral("张三")},
                     {2, QStringLiteral("A002"), QStringLiteral("张小明")},
                     {3, QStringLiteral("B003"), QStringLiteral("李四")}};
        // The first callback answers every statement with the same rows whatever its SQL. The
        // second gives the SQL text for a statement number: a plain select for 343, and one with a
        // %d placeholder for any other number.
        service = qvhost::makeObject<qvhost::DataPickerService>(
            [this](const qvhost::PickStatement& statement) {
                statements << statement;
                return rows;
            },
            [](int32_t number) {
                return number == 343 ? QStringLiteral("SELECT BCE01, BCE02, BCE03 FROM BCE1")
                                     : QStringLiteral("SELECT BCE01, BCE02, BCE03 FROM BCE1 WHERE BCK01 = %d");
            });
        host.app->registerExtension(qvhost::DataPickerService::Name, service.get());
        // DataPicker must already be set by the module's start-up in the base SetUp; the ASSERT
        // ends the test otherwise.
        ASSERT_NE(DataPicker, nullptr);
    }
    void TearDown() override
    {
        // The service is taken off the host before the base fixture tears down.
        host.app->unregisterExtension(qvhost::DataPickerService::Name);
        UiTest::TearDown();
    }
    static qvhost::DataPickerDialog* Dialog(QWidget* shown) { return qobject_cast<qvhost::DataPickerDialog*>(shown); }
    // Returns the index of the one selected row, or -1 when no row or several rows are selected.
    static int SelectedRow(QWidget* shown)
    {
        const QModelIndexList selected = Dialog(shown)->view()->selectionModel()->selectedRows();
        return selected.size() == 1 ? selected.first().row() : -1;
    }

    qvhost::LookupRows rows;
    QList<qvhost::PickStatement> statements;
    QvPtr<qvhost::DataPickerService> service;
    // Members are built after the base class, so host.app already exists when answers is
    // constructed.
    TModalAnswerer answers{host.app.get()};
    QLineEdit editor;
};

// While the dialog is up, the editor's style sheet carries a marking border and the filter starts
// from the editor's text. Afterwards the original style returns, and the chosen row (index 1) is
// the only record.
TEST_F(DataPickerTest, APickGivesTheRowsFieldsAndMarksTheEditorMeanwhile)
{
    editor.setStyleSheet(QStringLiteral("color: blue"));
    editor.setText(QStringLiteral("张"));
    answers.Then([&](QWidget* shown) {
        EXPECT_TRUE(editor.styleSheet().contains(QStringLiteral("border: 2px solid")));
        EXPECT_EQ(Dialog(shown)->filterEdit()->text(), QStringLiteral("张"));
        Dialog(shown)->view()->selectRow(1);
        Dialog(shown)->accept();
    });
    ASSERT_TRUE(DataPicker->Pick(&editor, 343, editor.text(), 1));
    EXPECT_EQ(editor.styleSheet(), QStringLiteral("color: blue"));
    EXPECT_EQ(DataPicker->RecordCount(), 1);
    EXPECT_EQ(DataPicker->FieldByName(QStringLiteral("BCE01")).AsInteger(), 2);
    EXPECT_EQ(DataPicker->FieldByName(QStringLiteral("BCE03")).AsString(), QStringLiteral("张小明"));
    EXPECT_FALSE(DataPicker->FieldByName(QStringLiteral("BCE02")).IsNull());
    // A field the rows do not have throws an Exception; it is not returned as a null field.
    try {
        DataPicker->FieldByName(QStringLiteral("BCK01"));
        ADD_FAILURE() << "an unknown field was given";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("字段名[BCK01]不存在."));
    }
}

// Escape in the filter box cancels the dialog. Pick then answers false, the editor's text and
// style stay as they were, and the picker holds no records, so Eof is already true.
TEST_F(DataPickerTest, ACancelledSearchAnswersFalseAndLeavesTheCallerAlone)
{
    editor.setText(QStringLiteral("李"));
    answers.Then([](QWidget* shown) { QTest::keyClick(Dialog(shown)->filterEdit(), Qt::Key_Escape); });
    EXPECT_FALSE(DataPicker->Pick(&editor, 343, editor.text(), 1572865));
    EXPECT_EQ(editor.text(), QStringLiteral("李"));
    EXPECT_TRUE(editor.styleSheet().isEmpty());
    EXPECT_EQ(DataPicker->RecordCount(), 0);
    EXPECT_TRUE(DataPicker->Eof());
}

// In mode 2 the key 3 is located among the rows, so row index 2 is selected when the dialog opens.
// The list {7} reaches the service as the statement's single bound value, widened to a long long.
TEST_F(DataPickerTest, PickExFillsTheListsAndModeTwoLocatesTheKey)
{
    answers.Then([](QWidget* shown) {
        EXPECT_EQ(SelectedRow(shown), 2);
        Dialog(shown)->accept();
    });
    ASSERT_TRUE(DataPicker->PickEx(&editor, 10136, QString(), 2, QString(), {}, {7}, QVariant(3), QString()));
    EXPECT_EQ(DataPicker->FieldByName(QStringLiteral("BCE03")).AsString(), QStringLiteral("李四"));
    ASSERT_FALSE(statements.isEmpty());
    ASSERT_EQ(statements.last().values.size(), 1);
    EXPECT_EQ(statements.last().values[0].second, QVariant(qlonglong(7)));

    // A null key sends an empty key: nothing is located, the first row is current.
    answers.Then([](QWidget* shown) {
        // With no key to locate, selection falls on the first row.
        EXPECT_EQ(SelectedRow(shown), 0);
        Dialog(shown)->reject();
    });
    EXPECT_FALSE(DataPicker->PickEx(&editor, 10136, QString(), 2, QString(), {}, {7}, QVariant(), QString()));
}

// ConfigDocument wraps the SQL in the picker's XML and turns only double quotes into &quot;; the
// characters <, > and ' pass through as they are.
TEST_F(DataPickerTest, PickSqlSendsTheConfigurationDocumentWithQuotesEscaped)
{
    const QString sql = QStringLiteral("SELECT BCE03 AS \"姓名\" FROM BCE1 WHERE BCE02 <> 'x\"y'");
    EXPECT_EQ(TQVDataPicker::ConfigDocument(sql),
              QStringLiteral("<Configs><Win SZ=\"1\"/><Grid Head=\"1\" RecNo=\"1\" AWS=\"1\"><Sql>SELECT BCE03 AS "
                             "&quot;姓名&quot; FROM BCE1 WHERE BCE02 <> 'x&quot;y'</Sql></Grid></Configs>"));
    const QString plain = QStringLiteral("SELECT BCE03 AS \"Name\" FROM BCE1 WHERE BCE02 = 'x\"y'");
    answers.Then([](QWidget* shown) {
        // The last PickSQL argument chooses the selection mode: true allows several rows (extended
        // selection), false allows one.
        EXPECT_EQ(Dialog(shown)->view()->selectionMode(), QAbstractItemView::ExtendedSelection);
        Dialog(shown)->view()->selectAll();
        Dialog(shown)->accept();
    });
    ASSERT_TRUE(DataPicker->PickSQL(&editor, 0, plain, QString(), true));
    ASSERT_FALSE(statements.isEmpty());
    // The caller's SQL is sent on a line of its own inside the statement.
    EXPECT_TRUE(statements.last().sql.contains(QStringLiteral("\n") + plain + QStringLiteral("\n")));
    // Several rows: the report parameter grid's way of reading them.
    QStringList names{DataPicker->FieldByName(QStringLiteral("BCE03")).AsString()};
    if (DataPicker->RecordCount() > 1) {
        // The first record is already current after the pick, so Next is called before the loop to
        // avoid reading it twice.
        DataPicker->Next();
        while (!DataPicker->Eof()) {
            names << DataPicker->FieldByName(QStringLiteral("BCE03")).AsString();
            DataPicker->Next();
        }
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("张三"), QStringLiteral("张小明"), QStringLiteral("李四")}));

    answers.Then([](QWidget* shown) {
        EXPECT_EQ(Dialog(shown)->view()->selectionMode(), QAbstractItemView::SingleSelection);
        Dialog(shown)->reject();
    });
    EXPECT_FALSE(DataPicker->PickSQL(&editor, 0, plain, QString(), false));
}

// With the service unregistered, the picker is taken through unbound and bound again. The pick
// then shows an error message box, runs no statement and answers false.
TEST_F(DataPickerTest, AHostWithoutASearchWindowIsToldAndThePickAbandoned)
{
    host.app->unregisterExtension(qvhost::DataPickerService::Name);
    DataPickerLifecycle(lsLibraryUnbound);
    DataPickerLifecycle(lsLibraryBound);
    answers.Then([](QWidget* shown) {
        auto* box = qobject_cast<TMsgBoxEx*>(shown);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Message(), QStringLiteral("公共检索窗口启动失败."));
        EXPECT_EQ(box->IconKind(), mikError);
        box->done(1);
    });
    EXPECT_FALSE(DataPicker->Pick(&editor, 343, QString(), 1));
    EXPECT_TRUE(statements.isEmpty());
    // No answer left pending shows that the error box was the one dialog shown.
    EXPECT_EQ(answers.Pending(), 0);
}

// --- the lookup behaviour of button editors ---------------------------------------------

struct LookupCase {
    // name becomes the test's suffix. actionAccepts says whether the button action writes a value
    // and accepts it. actionRuns, enterConsumed and stored give the expected outcome of one Enter.
    const char* name;
    TQvButtonClickOptions options;
    QString startValue;
    QString typed;
    bool actionAccepts;
    bool actionRuns;
    bool enterConsumed;
    bool stored;
};

class LookupBehaviorTest : public qvtest::UiTest, public testing::WithParamInterface<LookupCase> {};

// Each case presses Enter once. The test checks whether the button action ran, whether
// returnPressed still reached the line edit, and whether only an accepted value was handed to the
// store.
TEST_P(LookupBehaviorTest, EnterRunsTheActionAndStoresOnlyAcceptedValues)
{
    const LookupCase& c = GetParam();
    QWidget window;
    auto* edit = new QLineEdit(&window);
    edit->setText(c.startValue);
    int enterReachedTheEditor = 0;
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { ++enterReachedTheEditor; });
    TQvLookupBehavior lookup(edit, c.options);
    int runs = 0;
    QStringList stored;
    lookup.SetButtonAction([&](TQvLookupBehavior& sender, int index) {
        ++runs;
        // An action started by Enter receives index -1 rather than a button index.
        EXPECT_EQ(index, -1);
        if (c.actionAccepts) {
            edit->setText(QStringLiteral("张三"));
            sender.SetAccepted(true);
        }
    });
    lookup.SetStore([&](const QString& value) { stored << value; });
    // With lookup switched off, the behaviour reports that the editor stores typed text itself.
    EXPECT_EQ(lookup.StoresTypedText(), !c.options.Enabled);
    edit->setText(c.typed);

    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(runs, c.actionRuns ? 1 : 0);
    EXPECT_EQ(enterReachedTheEditor == 0, c.enterConsumed);
    EXPECT_EQ(stored, c.stored ? QStringList{QStringLiteral("张三")} : QStringList{});
}

// Only the first flag, Enabled, is read by name here. The cases show the second flag keeps an
// empty value from running the action, and the third then also consumes Enter.
const TQvButtonClickOptions LookupOn{true, false, false};
const TQvButtonClickOptions NullDisabled{true, true, false};
const TQvButtonClickOptions NullDisabledMustInput{true, true, true};
const TQvButtonClickOptions LookupOff{false, false, false};

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupBehaviorTest,
    testing::Values(
        LookupCase{"TypedTextPicked", LookupOn, QString(), QStringLiteral("张"), true, true, false, true},
        LookupCase{"TypedTextNotPicked", LookupOn, QString(), QStringLiteral("张"), false, true, true, false},
        LookupCase{"UnchangedValuePassesOn", LookupOn, QStringLiteral("李四"), QStringLiteral("李四"), true, false,
                   false, false},
        LookupCase{"EmptyRunsTheAction", LookupOn, QStringLiteral("李四"), QString(), false, true, true, false},
        LookupCase{"EmptyWithNullDisabledPassesOn", NullDisabled, QStringLiteral("李四"), QString(), true, false,
                   false, false},
        LookupCase{"EmptyWithMustInputIsConsumed", NullDisabledMustInput, QStringLiteral("李四"), QString(), true,
                   false, true, false},
        LookupCase{"SwitchedOffDoesNothing", LookupOff, QString(), QStringLiteral("张"), true, false, false, false}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// A button click runs the same action as Enter. An accepted pick writes the first row's name and
// stores it. A rejected search stores nothing and leaves the typed text in the editor.
TEST_F(DataPickerTest, TheLookupButtonPicksThroughTheSearchWindow)
{
    TQvLookupBehavior lookup(&editor, {true, true, false});
    QStringList stored;
    lookup.SetStore([&](const QString& value) { stored << value; });
    lookup.SetButtonAction([&](TQvLookupBehavior& sender, int) {
        if (DataPicker->Pick(&editor, 343, editor.text(), 1572865)) {
            editor.setText(DataPicker->FieldByName(QStringLiteral("BCE03")).AsString());
            sender.SetAccepted(true);
        }
    });
    answers.Then([](QWidget* shown) { Dialog(shown)->accept(); });
    lookup.ButtonClick(0);
    EXPECT_EQ(stored, QStringList{QStringLiteral("张三")});
    answers.Then([](QWidget* shown) { Dialog(shown)->reject(); });
    editor.setText(QStringLiteral("王"));
    lookup.ButtonClick(0);
    EXPECT_EQ(stored, QStringList{QStringLiteral("张三")});
    EXPECT_EQ(editor.text(), QStringLiteral("王"));
}

} // namespace
