// The common search window service against a real database with the
// finance schema, on SQLite and on PostgreSQL: numbered scripts and search
// definitions, the configuration document, filtering by the typed text,
// selection modes, the key to locate, the picked rows and the statement
// builders.
#include "DataPicker.h"
#include "DataPickerDialog.h"
#include "HostLibrary.h"

#include "ModalAnswerer.h"

#include <QvDbTestSupport.h>
#include "schema/QvSchema.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace qvhost;

namespace {

// One seeded row of BCE1: code, name, department (BCK01), duty and a left flag. The row with left
// set to 1 is the one the search window leaves out.
struct Employee {
    const char16_t* code;
    const char16_t* name;
    int department;
    const char16_t* duty;
    int left;
};

// Each TEST_P here runs once for every database backend instantiated near the end of the file.
class DataPickerTest : public qvdbtest::BackendTest {
protected:
    // Seeds two departments and five employees, then builds a host library over the source scripts
    // and a configuration folder in the temporary directory. It opens the test database and makes
    // the search service from the library's query and script access. Each test starts with a fresh
    // picker from flag 1.
    void SetUp() override
    {
        BackendTest::SetUp();
        // The backend is unavailable here, so nothing else is set up.
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        qvdb::Schema::migrate(db());
        exec(QStringLiteral("INSERT INTO BCK1 (BCK01, BCK02, BCK03) VALUES (?, ?, ?)"), {1, "01", "财务科"});
        exec(QStringLiteral("INSERT INTO BCK1 (BCK01, BCK02, BCK03) VALUES (?, ?, ?)"), {2, "02", "门诊部"});
        // The rows exercise the filter: codes that differ only in case, a percent sign in a code,
        // a quote in a name, and one employee who has left.
        const Employee employees[] = {{u"A001", u"张三", 1, u"04", 0},
                                      {u"a002", u"张小明", 2, u"05", 0},
                                      {u"B003", u"李四", 1, u"01", 0},
                                      {u"C004", u"王五", 2, u"07", 1},
                                      {u"D%05", u"赵'六", 2, u"06", 0}};
        for (const Employee& e : employees)
            exec(QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05, BCE06) VALUES (?, ?, ?, ?, ?)"),
                 {QString::fromUtf16(e.code), QString::fromUtf16(e.name), e.department, QString::fromUtf16(e.duty),
                  e.left});
        library = HostLibrary::create({QStringLiteral(QV_SOURCE_SCRIPTS), dir.filePath(QStringLiteral("config")),
                                       QStringLiteral("-")});
        library->openDatabase(url());
        service = makeObject<DataPickerService>(libraryPickQuery(*library.get()),
                                                libraryPickScripts(*library.get(), QStringLiteral(QV_SOURCE_SCRIPTS)));
        picker = Picker(1);
    }

    // The host's connections go before the test database is dropped.
    void TearDown() override
    {
        // Released in reverse order of use: the picker, then the service that made it, then the
        // library holding the connection.
        picker.reset();
        service.reset();
        library.reset();
        BackendTest::TearDown();
    }

    // Asks the service by its name for a search window. Flag 0 hands back a shared window and flag
    // 1 a new one, as a later test checks. The service must report exactly one object given before
    // the picker interface is queried from it.
    QvPtr<IQVDataPicker> Picker(int32_t flag)
    {
        QvPtr<IUnknown> intf;
        int32_t given = 0;
        EXPECT_EQ(service->GetInterface(intf.out(), flag, QvWide(DataPickerService::Name).in(), &given), S_OK);
        EXPECT_EQ(given, 1);
        return intf.query<IQVDataPicker>(IID_IQVDataPicker);
    }

    void SetProperty(int32_t number, const QString& text)
    {
        ASSERT_EQ(picker->SetProperty(number, QvWide(text).in()), S_OK);
    }

    // Execute as the module calls it; the answerer drives the dialog.
    HRESULT Execute(int32_t scriptNo, int32_t mode, const QString& text, bool* picked = nullptr)
    {
        WordBool answer = QvFalse;
        const HRESULT hr = picker->Execute(0, scriptNo, mode, QvWide(text).in(), &answer);
        if (picked)
            *picked = answer != 0;
        return hr;
    }

    // Walks the latest result from its first row to the end and collects the text of one field per
    // row. Field names match regardless of case, as BCE03 and bce02 below show.
    QStringList Column(const QString& field)
    {
        QvPtr<IQVPickResult> result;
        EXPECT_EQ(picker->GetResult(result.out()), S_OK);
        QStringList values;
        result->First();
        for (WordBool eof = QvFalse; result->GetEof(&eof) == S_OK && !eof; result->Next()) {
            QvWide text;
            EXPECT_EQ(result->GetFieldText(QvWide(field).in(), text.out()), S_OK);
            values << text.toQString();
        }
        return values;
    }

    QString LastError() const
    {
        QvWide text;
        picker->GetLastError(text.out());
        return text.toQString();
    }

    // The texts of one column of the dialog's list.
    static QStringList Listed(DataPickerDialog* dialog, int column)
    {
        QStringList texts;
        const QAbstractItemModel* model = dialog->view()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }

    // Finds the column whose field name, kept under FieldRole in the header, matches ignoring
    // case. A missing column is reported as a failure and gives an empty list.
    static QStringList Listed(DataPickerDialog* dialog, const QString& column)
    {
        const QAbstractItemModel* model = dialog->view()->model();
        for (int i = 0; i < model->columnCount(); ++i)
            if (model->headerData(i, Qt::Horizontal, DataPickerDialog::FieldRole).toString().compare(column, Qt::CaseInsensitive) == 0)
                return Listed(dialog, i);
        ADD_FAILURE() << "no column " << column.toStdString();
        return {};
    }

    // Text as an input method commits it (Chinese cannot be typed key by key).
    static void Type(QLineEdit* edit, const QString& text)
    {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(edit, &commit);
    }

    // A window of any other type is reported as a test failure.
    static DataPickerDialog* Dialog(QWidget* shown)
    {
        auto* dialog = qobject_cast<DataPickerDialog*>(shown);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    QTemporaryDir dir;
    QvPtr<HostLibrary> library;
    QvPtr<DataPickerService> service;
    QvPtr<IQVDataPicker> picker;
    // Queue of handlers, each run when the next modal window shows. Pending counts those not yet
    // used.
    qvtest::TModalAnswerer answers;
};

TEST_P(DataPickerTest, TypedTextFiltersCodeAndNameColumnsIgnoringCase)
{
    // Mode 1 opens with the handed-in text already filtering the name column, index 2, in single
    // selection. Typing A00 then matches both A001 and a002, since codes are compared without
    // case. The second row, 张小明, is picked; its BCE01 is 2 as the second employee inserted.
    answers.Then([](QWidget* shown) {
        DataPickerDialog* dialog = Dialog(shown);
        EXPECT_EQ(dialog->filterEdit()->text(), QStringLiteral("张"));
        EXPECT_EQ(Listed(dialog, 2), (QStringList{QStringLiteral("张三"), QStringLiteral("张小明")}));
        EXPECT_EQ(dialog->view()->selectionMode(), QAbstractItemView::SingleSelection);
        // Typing searches again: codes too, whatever their case.
        dialog->filterEdit()->clear();
        QTest::keyClicks(dialog->filterEdit(), QStringLiteral("A00"));
        EXPECT_EQ(Listed(dialog, 1), (QStringList{QStringLiteral("A001"), QStringLiteral("a002")}));
        EXPECT_EQ(dialog->statusText(), QStringLiteral("共 2 条"));
        dialog->view()->selectRow(1);
        // The screenshot goes to the host output folder, which is created if missing.
        QDir().mkpath(QStringLiteral(QV_HOST_OUTPUT_DIR));
        dialog->grab().save(QDir(QStringLiteral(QV_HOST_OUTPUT_DIR)).filePath(QStringLiteral("search-window.png")));
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    bool picked = false;
    ASSERT_EQ(Execute(343, 1, QStringLiteral("张"), &picked), S_OK) << LastError().toStdString();
    EXPECT_TRUE(picked);
    EXPECT_EQ(Column(QStringLiteral("BCE03")), QStringList{QStringLiteral("张小明")});
    EXPECT_EQ(Column(QStringLiteral("bce02")), QStringList{QStringLiteral("a002")});
    QvPtr<IQVPickResult> result;
    picker->GetResult(result.out());
    int32_t id = 0;
    result->First();
    EXPECT_EQ(result->GetFieldInteger(QvWide(QStringLiteral("BCE01")).in(), &id), S_OK);
    EXPECT_EQ(id, 2);
    WordBool isNull = QvFalse;
    // An unknown field name is refused with E_INVALIDARG.
    EXPECT_EQ(result->GetFieldIsNull(QvWide(QStringLiteral("NoSuchField")).in(), &isNull), E_INVALIDARG);
}

TEST_P(DataPickerTest, TypedTextIsAValueNeverSql)
{
    // The handed-in text %0 matches only D%05, so its percent sign is not a wildcard. A backslash,
    // an underscore and a quote-and-comment text each list nothing, and a quote typed along with
    // Chinese text matches as itself.
    answers.Then([](QWidget* shown) {
        DataPickerDialog* dialog = Dialog(shown);
        EXPECT_EQ(Listed(dialog, 1), QStringList{QStringLiteral("D%05")});  // the percent sign is plain text
        for (const QString& typed : {QStringLiteral("\\"), QStringLiteral("' OR 1=1 --"), QStringLiteral("_")}) {
            dialog->filterEdit()->clear();
            QTest::keyClicks(dialog->filterEdit(), typed);
            EXPECT_TRUE(Listed(dialog, 1).isEmpty()) << typed.toStdString();
        }
        dialog->filterEdit()->clear();
        Type(dialog->filterEdit(), QStringLiteral("赵'"));
        EXPECT_EQ(Listed(dialog, 2), QStringList{QStringLiteral("赵'六")});
        dialog->reject();
    });
    ASSERT_EQ(Execute(343, 1, QStringLiteral("%0")), S_OK) << LastError().toStdString();
    EXPECT_EQ(answers.Pending(), 0);
}

// A NUL would cut the pattern on SQLite ("%" + NUL lists every row) and is a
// database error on PostgreSQL; 50,000 letters make SQLite give up on the
// pattern.  Both are refused with a clear message, before the database.
TEST_P(DataPickerTest, TypedTextWithNulOrTooLongIsRefusedWithAClearMessage)
{
    const QString withNul = QChar(0) + QStringLiteral("zz");
    const QString tooLong(50000, QLatin1Char('x'));
    // The handler captures both texts by reference; it runs inside Execute, while they are alive.
    answers.Then([&](QWidget* shown) {
        DataPickerDialog* dialog = Dialog(shown);
        const QStringList everyone = Listed(dialog, 1);
        // Five employees minus the one who has left.
        ASSERT_EQ(everyone.size(), 4);  // the employee who left is not listed
        Type(dialog->filterEdit(), withNul);
        EXPECT_TRUE(dialog->statusText().contains(QStringLiteral("空字符"))) << dialog->statusText().toStdString();
        dialog->filterEdit()->clear();
        Type(dialog->filterEdit(), tooLong);
        EXPECT_TRUE(dialog->statusText().contains(QStringLiteral("过长"))) << dialog->statusText().toStdString();
        dialog->reject();
    });
    ASSERT_EQ(Execute(343, 1, QString()), S_OK) << LastError().toStdString();
    EXPECT_EQ(answers.Pending(), 0);

    // Handed in by the module: refused before any window shows.
    answers.Then([](QWidget* shown) { Dialog(shown)->reject(); });
    // Both texts are refused with E_INVALIDARG and picked false before any window shows, so the
    // queued handler is still waiting after the loop.
    for (const QString& text : {withNul, tooLong}) {
        bool picked = true;
        EXPECT_EQ(Execute(343, 1, text, &picked), E_INVALIDARG);
        EXPECT_FALSE(picked);
        EXPECT_TRUE(LastError().contains(QStringLiteral("空字符")) || LastError().contains(QStringLiteral("过长")))
            << LastError().toStdString();
    }
    EXPECT_EQ(answers.Pending(), 1);
    bool picked = true;
    // Exactly MaxSearchTextLength characters are accepted, and that search uses up the waiting
    // handler.
    EXPECT_EQ(Execute(343, 1, QString(MaxSearchTextLength, QLatin1Char('z')), &picked), S_OK);  // the longest text still searches
    EXPECT_EQ(answers.Pending(), 0);
}

TEST_P(DataPickerTest, ACancelledSearchAnswersFalseAndNoRows)
{
    // Escape cancels the dialog: the call still succeeds, but picked is false and the result holds
    // no rows.
    answers.Then([](QWidget* shown) { QTest::keyClick(Dialog(shown)->filterEdit(), Qt::Key_Escape); });
    bool picked = true;
    ASSERT_EQ(Execute(343, 1, QString(), &picked), S_OK);
    EXPECT_FALSE(picked);
    QvPtr<IQVPickResult> result;
    picker->GetResult(result.out());
    int32_t count = -1;
    result->GetRecordCount(&count);
    EXPECT_EQ(count, 0);
}

TEST_P(DataPickerTest, EnterPicksTheCurrentRow)
{
    // Return in the filter line accepts the current row, here the only match, 李四.
    answers.Then([](QWidget* shown) { QTest::keyClick(Dialog(shown)->filterEdit(), Qt::Key_Return); });
    bool picked = false;
    ASSERT_EQ(Execute(343, 1572865, QStringLiteral("李"), &picked), S_OK);
    EXPECT_TRUE(picked);
    EXPECT_EQ(Column(QStringLiteral("BCE03")), QStringList{QStringLiteral("李四")});
}

TEST_P(DataPickerTest, DownInTheFilterLineMovesToTheNextRow)
{
    // Down in the filter line moves the current row from 张三 to 张小明 before Return accepts it.
    answers.Then([](QWidget* shown) {
        DataPickerDialog* dialog = Dialog(shown);
        dialog->filterEdit()->setFocus();
        QTest::keyClick(dialog->filterEdit(), Qt::Key_Down);
        QTest::keyClick(dialog->filterEdit(), Qt::Key_Return);
    });
    bool picked = false;
    ASSERT_EQ(Execute(343, 1, QStringLiteral("张"), &picked), S_OK) << LastError().toStdString();
    EXPECT_TRUE(picked);
    EXPECT_EQ(Column(QStringLiteral("BCE03")), QStringList{QStringLiteral("张小明")}) << "Down went to the second row";
}

TEST_P(DataPickerTest, TheMultipleSelectionBitPicksSeveralRows)
{
    // With this mode value the list allows extended selection. The first row is current and
    // selected, and row 1 is added to the selection.
    answers.Then([](QWidget* shown) {
        DataPickerDialog* dialog = Dialog(shown);
        EXPECT_EQ(dialog->view()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QItemSelectionModel* selection = dialog->view()->selectionModel();
        const QAbstractItemModel* model = dialog->view()->model();
        selection->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    bool picked = false;
    ASSERT_EQ(Execute(343, 0x10001, QString(), &picked), S_OK);
    EXPECT_TRUE(picked);
    // The first row was current; the second was added.  Left employees are not listed.
    EXPECT_EQ(Column(QStringLiteral("BCE02")), (QStringList{QStringLiteral("A001"), QStringLiteral("B003")}));
}

TEST_P(DataPickerTest, ModeTwoLocatesTheKeyAndANullKeyLocatesNothing)
{
    // Property 6 holds the key to locate. With key 3, mode 2 lands on 李四; mode 1 ignores the key,
    // and an empty key leaves the first row, 张三, current. Answer(Accepted) closes each window
    // without touching it.
    SetProperty(6, QStringLiteral("3"));
    answers.Answer(QDialog::Accepted);
    ASSERT_EQ(Execute(343, 2, QString()), S_OK);
    EXPECT_EQ(Column(QStringLiteral("BCE03")), QStringList{QStringLiteral("李四")});

    SetProperty(6, QStringLiteral("3"));
    answers.Answer(QDialog::Accepted);
    ASSERT_EQ(Execute(343, 1, QString()), S_OK);  // only mode 2 locates
    EXPECT_EQ(Column(QStringLiteral("BCE03")), QStringList{QStringLiteral("张三")});

    SetProperty(6, QString());
    answers.Answer(QDialog::Accepted);
    ASSERT_EQ(Execute(343, 2, QString()), S_OK);
    EXPECT_EQ(Column(QStringLiteral("BCE03")), QStringList{QStringLiteral("张三")});
}

TEST_P(DataPickerTest, ColumnsAreHeadedByCaptionsAndFitTheirContents)
{
    QStringList headers;
    QStringList fields;
    QStringList cut;
    int hiddenWidth = -1;
    // Collects each header caption and FieldRole name, and marks a column as cut when it is
    // narrower than its widest caption or cell text. A zero scroll bar maximum means no horizontal
    // scrolling.
    answers.Then([&](QWidget* shown) {
        DataPickerDialog* dialog = Dialog(shown);
        const QTableView* view = dialog->view();
        const QAbstractItemModel* model = view->model();
        const QFontMetrics cells = view->fontMetrics();
        const QFontMetrics captions = view->horizontalHeader()->fontMetrics();
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString caption = model->headerData(column, Qt::Horizontal).toString();
            headers << caption;
            fields << model->headerData(column, Qt::Horizontal, DataPickerDialog::FieldRole).toString();
            int widest = captions.horizontalAdvance(caption);
            for (int row = 0; row < model->rowCount(); ++row)
                widest = std::max(widest, cells.horizontalAdvance(model->index(row, column).data().toString()));
            if (view->columnWidth(column) < widest)
                cut << caption;
        }
        hiddenWidth = view->horizontalScrollBar()->maximum();
        dialog->reject();
    });
    ASSERT_EQ(Execute(343, 1, QString()), S_OK) << LastError().toStdString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("职员ID"), QStringLiteral("工号"), QStringLiteral("姓名"),
                                    QStringLiteral("科室ID"), QStringLiteral("科室")}))
        << "the host's field dictionary names the fields";
    EXPECT_EQ(fields, (QStringList{QStringLiteral("BCE01"), QStringLiteral("BCE02"), QStringLiteral("BCE03"),
                                   QStringLiteral("BCK01"), QStringLiteral("BCK03")}));
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u',').toStdString();
    EXPECT_EQ(hiddenWidth, 0) << "the window is wide enough for every column";

    // Captions of the configuration document come first; a field neither
    // names keeps its code.
    SetProperty(7, QStringLiteral("1"));
    // Setting property 7 to 1 clears the other properties, as the reset test shows, so the
    // document is set after it. The Field element's bce03 matches the BCE03 column regardless of
    // case.
    SetProperty(2, QStringLiteral("<Configs><Win SZ=\"1\"/><Grid Head=\"1\" RecNo=\"1\" AWS=\"1\">"
                                  "<Field Name=\"bce03\" Caption=\"收费员\"/><Sql>SELECT BCE03 AS &quot;BCE03&quot;, "
                                  "BCE02 AS &quot;BCE02&quot;, BCE05 AS &quot;Duty&quot; FROM BCE1</Sql></Grid></Configs>"));
    headers.clear();
    answers.Then([&](QWidget* shown) {
        const QAbstractItemModel* model = Dialog(shown)->view()->model();
        for (int column = 0; column < model->columnCount(); ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        static_cast<QDialog*>(shown)->reject();
    });
    ASSERT_EQ(Execute(0, 0x80001, QString()), S_OK) << LastError().toStdString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("收费员"), QStringLiteral("工号"), QStringLiteral("Duty")}));
}

TEST_P(DataPickerTest, TheConfigurationDocumentsSqlRunsWithItsQuotes)
{
    // The document's &quot; entities are decoded before the SQL runs, and RecNo="0" hides the row
    // numbers in the vertical header. Only 张三 has duty 04.
    SetProperty(2, QStringLiteral("<Configs><Win SZ=\"1\"/><Grid Head=\"1\" RecNo=\"0\" AWS=\"1\"><Sql>"
                                  "SELECT BCE03 AS &quot;Name&quot;, BCK01 AS &quot;Dept&quot; FROM BCE1 "
                                  "WHERE BCE05 = '04'</Sql></Grid></Configs>"));
    answers.Then([](QWidget* shown) {
        DataPickerDialog* dialog = Dialog(shown);
        EXPECT_FALSE(dialog->view()->verticalHeader()->isVisible());
        EXPECT_EQ(Listed(dialog, 0), QStringList{QStringLiteral("张三")});
        EXPECT_EQ(dialog->view()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
        dialog->accept();
    });
    bool picked = false;
    ASSERT_EQ(Execute(0, 0x80001, QString(), &picked), S_OK) << LastError().toStdString();
    EXPECT_TRUE(picked);
    EXPECT_EQ(Column(QStringLiteral("Name")), QStringList{QStringLiteral("张三")});

    // A site's search SQL is written for SQL Server; the typed text filters it.
    SetProperty(7, QStringLiteral("1"));
    // The statement uses TOP, square brackets and isnull, yet it runs on each backend here and
    // lists A001 and B003. The typed b0 then narrows the list to B003, ignoring case. With ABW01
    // empty, the Sex field takes the isnull default.
    SetProperty(2, QStringLiteral("<Configs><Win SZ=\"1\"/><Grid Head=\"1\" RecNo=\"1\" AWS=\"1\"><Sql>"
                                  "SELECT TOP 2 BCE02 AS [Code], isnull(ABW01, '-') AS &quot;Sex&quot; FROM BCE1 "
                                  "WHERE BCE06 = 0 ORDER BY BCE02</Sql></Grid></Configs>"));
    answers.Then([](QWidget* shown) {
        DataPickerDialog* dialog = Dialog(shown);
        EXPECT_EQ(Listed(dialog, 0), (QStringList{QStringLiteral("A001"), QStringLiteral("B003")}));
        dialog->filterEdit()->clear();
        QTest::keyClicks(dialog->filterEdit(), QStringLiteral("b0"));
        EXPECT_EQ(Listed(dialog, 0), QStringList{QStringLiteral("B003")});
        dialog->accept();
    });
    ASSERT_EQ(Execute(0, 0x90001, QString(), &picked), S_OK) << LastError().toStdString();
    EXPECT_EQ(Column(QStringLiteral("Code")), QStringList{QStringLiteral("B003")});
    EXPECT_EQ(Column(QStringLiteral("Sex")), QStringList{QStringLiteral("-")});
}

TEST_P(DataPickerTest, ScriptPlaceholdersTakeTheParameterListsAsBoundValues)
{
    // The script's %d and %s take the second parameter list, in order, as bound values: department
    // 2 and a duty text that carries quotes. The duty is compared as one whole value that no row
    // has, so every employee of department 2 is listed, including the one who left. The quoted %%
    // is left as written.
    library->setScript(91001, QStringLiteral("SELECT BCE01 AS \"BCE01\", BCE03 AS \"BCE03\" FROM BCE1 "
                                             "WHERE BCK01 = %d AND BCE05 <> %s AND BCE03 NOT LIKE '%%x' ORDER BY BCE01"));
    QvPtr<IQVParams> list2;
    ASSERT_EQ(picker->GetParams2(list2.out()), S_OK);
    ASSERT_EQ(list2->SetCount(2), S_OK);
    QvVariant department;
    QvVariantInit(&department);
    department.vt = VT_I4;
    department.lVal = 2;
    ASSERT_EQ(list2->SetValue(0, &department), S_OK);
    QvVariant duty;
    QvVariantInit(&duty);
    duty.vt = VT_BSTR;
    duty.bstrVal = QvWide::alloc(QStringLiteral("06' OR '1'='1"));
    ASSERT_EQ(list2->SetValue(1, &duty), S_OK);
    QvVariantClear(&duty);
    answers.Then([](QWidget* shown) {
        EXPECT_EQ(Listed(Dialog(shown), 1), (QStringList{QStringLiteral("张小明"), QStringLiteral("王五"),
                                                         QStringLiteral("赵'六")}));
        Dialog(shown)->reject();
    });
    ASSERT_EQ(Execute(91001, 1, QString()), S_OK) << LastError().toStdString();

    // With an empty list, the first placeholder has no value, and the error names its position.
    ASSERT_EQ(list2->SetCount(0), S_OK);  // a placeholder without a value is an error
    EXPECT_NE(Execute(91001, 1, QString()), S_OK);
    EXPECT_EQ(LastError(), QStringLiteral("检索脚本需要第 1 个参数"));
}

// The search scripts of the module's windows, each opened through the search
// window with the typed text the user would give: the rows listed, then the
// fields the window takes from the first row.
struct ScriptSearch {
    int script;
    QVariantList list2;          // the second parameter list (bill kind of 10136)
    QString typed;
    QString column;              // listed column checked
    QStringList listed;
    QList<QPair<QString, QString>> taken;  // fields of the picked first row
};

// Each search resets the picker through property 7 and fills the second parameter list with
// integers. The handler checks the listed column and presses Return, and the test then compares
// each field of the picked first row.
TEST_P(DataPickerTest, TheSearchScriptsOfTheWindowsListAndGiveTheirFields)
{
    exec(QStringLiteral("INSERT INTO ABW1 (ABW01, ABW02) VALUES ('1', '男'), ('2', '女')"));
    exec(QStringLiteral("INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (1, '挂号收据', 'GH'), (2, '门诊收据', 'MZ')"));
    const QString stockIn = QStringLiteral(
        "INSERT INTO FAH1 (FAH02, AAK01, FAH06, FAH07, FAH08, FAH09, FAH10, FAH11, FAH12, FAH14, FAH15, FAH22, "
        "BCE01A, BCE03A) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 6, 1, '张三')");
    exec(stockIn, {"RK01", 2, "门诊收据一", "MZ", "000001", "000100", 1, 100, 100, 100, "2026-01-05 08:00:00.000"});
    exec(stockIn, {"RK02", 1, "挂号收据", "GH", "000001", "000050", 1, 50, 50, 50, "2026-01-06 08:00:00.000"});
    exec(stockIn, {"RK03", 2, "门诊收据二", "MZ", "000101", "000200", 101, 200, 100, 80, "2026-01-07 08:00:00.000"});
    exec(QStringLiteral("INSERT INTO BAQ1 (BAQ02, BAQ03) VALUES ('U01', '华山公司'), ('u02', '华夏体检中心'), "
                        "('X03', '东方集团'), ('X04', 'Éclair 诊所')"));
    exec(QStringLiteral("INSERT INTO AAO1 (AAO01, AAO02) VALUES ('01', '现金'), ('02', '银行卡')"));
    exec(QStringLiteral("INSERT INTO BBP1 (BBP02, AAO01, BBP13) VALUES ('现金', '01', 0), ('支票', '01', 0), "
                        "('银联卡', '02', 0), ('旧卡', '02', 1)"));
    exec(QStringLiteral("INSERT INTO VAA1 (VAA03, VAA05, VAA10, ABW01) VALUES ('P001', '刘备', 45, '1'), "
                        "('p002', '刘禅', 20, '1'), ('P003', '孙尚香', 30, '2')"));

    const auto pairs = [](std::initializer_list<std::pair<const char*, const char*>> list) {
        QList<QPair<QString, QString>> result;
        for (const auto& [name, value] : list)
            result.append({QString::fromUtf8(name), QString::fromUtf8(value)});
        return result;
    };
    const ScriptSearch searches[] = {
        {343, {}, QStringLiteral("张"), QStringLiteral("BCE03"), {QStringLiteral("张三"), QStringLiteral("张小明")},
         pairs({{"BCE01", "1"}, {"BCE03", "张三"}, {"BCK01", "1"}})},
        {1014, {}, QStringLiteral("a00"), QStringLiteral("BCE02"), {QStringLiteral("A001"), QStringLiteral("a002")},
         pairs({{"BCE01", "1"}, {"BCE03", "张三"}})},
        {1154, {}, QString(), QStringLiteral("BCE03"),
         {QStringLiteral("张三"), QStringLiteral("赵'六"), QStringLiteral("张小明")},
         pairs({{"BCE01", "1"}, {"BCE02", "A001"}, {"BCE03", "张三"}})},
        {10136, {2}, QStringLiteral("门诊"), QStringLiteral("FAH06"),
         {QStringLiteral("门诊收据一"), QStringLiteral("门诊收据二")},
         pairs({{"FAH01", "1"}, {"FAH06", "门诊收据一"}, {"FAH07", "MZ"}, {"FAH08", "000001"}, {"FAH09", "000100"}})},
        {12075, {}, QStringLiteral("u0"), QStringLiteral("BAQ03"),
         {QStringLiteral("华山公司"), QStringLiteral("华夏体检中心")}, pairs({{"BAQ03", "华山公司"}})},
        // Letters beyond ASCII: the database lowers the typed text as it lowers the column.
        {12075, {}, QStringLiteral("ÉCL"), QStringLiteral("BAQ03"), {QStringLiteral("Éclair 诊所")},
         pairs({{"BAQ03", "Éclair 诊所"}})},
        {16740, {}, QStringLiteral("卡"), QStringLiteral("BBP02"), {QStringLiteral("银联卡")},
         pairs({{"AAO01", "02"}, {"BBP02", "银联卡"}})},
        {8089, {}, QStringLiteral("刘"), QStringLiteral("VAA05"), {QStringLiteral("刘备"), QStringLiteral("刘禅")},
         pairs({{"VAA01", "1"}, {"VAA05", "刘备"}, {"VAA10", "45"}, {"ABW02", "男"}})},
    };
    for (const ScriptSearch& search : searches) {
        SCOPED_TRACE(search.script);
        // The reset keeps one search's properties from reaching the next.
        ASSERT_EQ(picker->SetProperty(7, QvWide(QStringLiteral("1")).in()), S_OK);
        QvPtr<IQVParams> list2;
        ASSERT_EQ(picker->GetParams2(list2.out()), S_OK);
        ASSERT_EQ(list2->SetCount(int32_t(search.list2.size())), S_OK);
        for (int i = 0; i < search.list2.size(); ++i) {
            QvVariant value;
            QvVariantInit(&value);
            value.vt = VT_I4;
            value.lVal = search.list2[i].toInt();
            ASSERT_EQ(list2->SetValue(i, &value), S_OK);
        }
        // search is captured by reference; the handler runs inside Execute in the same iteration,
        // while it is alive.
        answers.Then([&search](QWidget* shown) {
            DataPickerDialog* dialog = Dialog(shown);
            EXPECT_EQ(Listed(dialog, search.column), search.listed);
            if (dialog->view()->model()->rowCount() == 0)
                dialog->reject();  // Enter would leave the dialog open
            QTest::keyClick(dialog->filterEdit(), Qt::Key_Return);
        });
        bool picked = false;
        ASSERT_EQ(Execute(search.script, 1572865, search.typed, &picked), S_OK) << LastError().toStdString();
        EXPECT_TRUE(picked);
        for (const auto& [field, value] : search.taken)
            EXPECT_EQ(Column(field), QStringList{value}) << field.toStdString();
    }
    // After the loop the result belongs to the last search, script 8089, whose first row is 刘备
    // with VAA01 1.
    QvPtr<IQVPickResult> result;
    picker->GetResult(result.out());
    result->First();
    int32_t id = 0;
    EXPECT_EQ(result->GetFieldInteger(QvWide(QStringLiteral("VAA01")).in(), &id), S_OK);
    EXPECT_EQ(id, 1);
}

TEST_P(DataPickerTest, AMissingScriptIsAnError)
{
    // An unknown script number fails with a message that names it.
    EXPECT_NE(Execute(99999, 1, QString()), S_OK);
    EXPECT_EQ(LastError(), QStringLiteral("脚本[99999]不存在"));
}

TEST_P(DataPickerTest, ResetClearsThePropertiesAndThePickedRows)
{
    // Setting property 7 to 1 empties properties 2 and 8, which were set before it, while keeping
    // its own value.
    SetProperty(2, QStringLiteral("<Configs/>"));
    SetProperty(8, QStringLiteral("x"));
    SetProperty(7, QStringLiteral("1"));
    auto* object = static_cast<DataPickerObject*>(picker.get());
    EXPECT_TRUE(object->property(2).isEmpty());
    EXPECT_TRUE(object->property(8).isEmpty());
    EXPECT_EQ(object->property(7), QStringLiteral("1"));
}

TEST_P(DataPickerTest, FlagZeroSharesOneSearchWindowAndFlagOneGivesAFreshOne)
{
    // Two flag-0 requests return the same object; two flag-1 requests return different ones.
    EXPECT_EQ(Picker(0).get(), Picker(0).get());
    EXPECT_NE(Picker(1).get(), Picker(1).get());
}

// Runs every DataPickerTest case once per backend.
QVDB_INSTANTIATE_BACKENDS(DataPickerTest);

// --- statement builders ---------------------------------------------------------------

TEST(PickStatementTest, PlaceholdersBecomeBoundValuesOutsideQuotesAndComments)
{
    const PickStatement statement = scriptStatement(
        QStringLiteral("SELECT '%s' AS a, \"%d\" FROM t -- %s\nWHERE x = %d AND y LIKE %s AND z = '%%' /* %d */ %%"),
        {QStringLiteral("7"), QStringLiteral("ab")});
    EXPECT_EQ(statement.sql, QStringLiteral("SELECT '%s' AS a, \"%d\" FROM t -- %s\nWHERE x = :PickArg1 AND y LIKE "
                                            ":PickArg2 AND z = '%%' /* %d */ %"));
    ASSERT_EQ(statement.values.size(), 2);
    EXPECT_EQ(statement.values[0].second, QVariant(qlonglong(7)));
    EXPECT_EQ(statement.values[1].second, QVariant(QStringLiteral("ab")));
}

TEST(PickStatementTest, BadArgumentsAreRefused)
{
    // These are refused: a %d value that is not a whole integer, a placeholder with a precision,
    // more placeholders than values, and a placeholder followed directly by a letter, digit or
    // underscore. A parenthesis or an operator right after a placeholder is accepted.
    EXPECT_THROW(scriptStatement(QStringLiteral("x = %d"), {QStringLiteral("7 OR 1=1")}), HostError);
    EXPECT_THROW(scriptStatement(QStringLiteral("x = %.4d"), {1}), HostError);
    EXPECT_THROW(scriptStatement(QStringLiteral("x = %s AND y = %s"), {1}), HostError);
    // ":PickArg1" followed by "0" would read as the parameter ":PickArg10".
    for (const QString& glued : {QStringLiteral("x = %d0"), QStringLiteral("x = %sA"), QStringLiteral("x = %d_y")})
        EXPECT_THROW(scriptStatement(glued, {1}), HostError) << glued.toStdString();
    EXPECT_EQ(scriptStatement(QStringLiteral("x = (%d)+%d"), {1, 2}).sql, QStringLiteral("x = (:PickArg1)+:PickArg2"));
}

TEST(PickStatementTest, TheFilterWrapsTheStatementAndBindsTheText)
{
    // The base statement ends in a semicolon and spaces, which the wrapping drops.
    const PickStatement base{QStringLiteral("SELECT a FROM t ORDER BY a;  "), {{QStringLiteral("PickArg1"), 1}}};
    // Without text, the statement becomes a subquery named q and no WHERE is added.
    const PickStatement all = filteredStatement(base, {QStringLiteral("A")}, QString());
    EXPECT_EQ(all.sql, QStringLiteral("SELECT * FROM (\nSELECT a FROM t ORDER BY a\n) q"));
    // Each listed column is quoted with its inner quote doubled, cast to text, lowered and
    // compared with LIKE against the lowered text bound as :PickText; the conditions are joined by
    // OR. The text Ab_% becomes %Ab\_\%%: its _ and % are escaped with the backslash named in
    // ESCAPE, and the whole is wrapped in %. :PickText follows PickArg1, so there are two values.
    const PickStatement filtered = filteredStatement(base, {QStringLiteral("A"), QStringLiteral("B\"x")},
                                                     QStringLiteral("Ab_%"));
    EXPECT_TRUE(filtered.sql.endsWith(QStringLiteral(
        " WHERE lower(CAST(q.\"A\" AS TEXT)) LIKE lower(CAST(:PickText AS TEXT)) ESCAPE '\\' OR "
        "lower(CAST(q.\"B\"\"x\" AS TEXT)) LIKE lower(CAST(:PickText AS TEXT)) ESCAPE '\\'")));
    ASSERT_EQ(filtered.values.size(), 2);
    EXPECT_EQ(filtered.values[1].second, QVariant(QStringLiteral("%Ab\\_\\%%")));
    // With text but no columns, the WHERE clause matches no row.
    EXPECT_TRUE(filteredStatement(base, {}, QStringLiteral("x")).sql.endsWith(QStringLiteral(" WHERE 1 = 0")));
}

TEST(PickStatementTest, TheConfigurationDocumentIsRead)
{
    // Win SZ sets sizeable, and Grid's Head, RecNo and AWS set header, rowNumbers and autoWidth.
    // The Sql text is read with its entities decoded.
    const PickConfig config = parsePickConfig(QStringLiteral(
        "<Configs><Win SZ=\"0\"/><Grid Head=\"1\" RecNo=\"0\" AWS=\"1\"><Sql>SELECT &quot;a&quot; &lt; 2</Sql></Grid></Configs>"));
    EXPECT_EQ(config.sql, QStringLiteral("SELECT \"a\" < 2"));
    EXPECT_FALSE(config.sizeable);
    EXPECT_TRUE(config.header);
    EXPECT_FALSE(config.rowNumbers);
    EXPECT_TRUE(config.autoWidth);
    // A document without Sql is refused, and so is one that is not well-formed XML.
    EXPECT_THROW(parsePickConfig(QStringLiteral("<Configs><Grid/></Configs>")), HostError);
    EXPECT_THROW(parsePickConfig(QStringLiteral("<Configs><Sql>x")), HostError);
}

} // namespace
