// The common search window service against a real SQLite database with the
// finance schema: numbered scripts and search definitions, the configuration
// document, filtering by the typed text, selection modes, the key to
// locate, the picked rows and the statement builders.
#include <DataPicker.h>
#include <DataPickerDialog.h>
#include <HostLibrary.h>

#include "ModalAnswerer.h"

#include <QvSchema.h>

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace qvhost;

namespace {

struct Employee {
    const char16_t* code;
    const char16_t* name;
    int department;
    const char16_t* duty;
    int left;
};

class DataPickerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        library = HostLibrary::create({QStringLiteral(QV_SOURCE_SCRIPTS), dir.filePath(QStringLiteral("config")),
                                       QStringLiteral("-")});
        library->openDatabase(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("picker.db")));
        qvdb::Schema::migrate(*library->database());
        Insert(QStringLiteral("INSERT INTO BCK1 (BCK01, BCK02, BCK03) VALUES (?, ?, ?)"), {1, "01", "财务科"});
        Insert(QStringLiteral("INSERT INTO BCK1 (BCK01, BCK02, BCK03) VALUES (?, ?, ?)"), {2, "02", "门诊部"});
        const Employee employees[] = {{u"A001", u"张三", 1, u"04", 0},
                                      {u"a002", u"张小明", 2, u"05", 0},
                                      {u"B003", u"李四", 1, u"01", 0},
                                      {u"C004", u"王五", 2, u"07", 1},
                                      {u"D%05", u"赵'六", 2, u"06", 0}};
        for (const Employee& e : employees)
            Insert(QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05, BCE06) VALUES (?, ?, ?, ?, ?)"),
                   {QString::fromUtf16(e.code), QString::fromUtf16(e.name), e.department, QString::fromUtf16(e.duty),
                    e.left});
        service = makeObject<DataPickerService>(libraryPickQuery(*library.get()),
                                                libraryPickScripts(*library.get(), QStringLiteral(QV_SOURCE_SCRIPTS)));
        picker = Picker(1);
    }

    void Insert(const QString& sql, const QVariantList& values)
    {
        QSqlQuery query(library->database()->database());
        ASSERT_TRUE(query.prepare(sql));
        for (const QVariant& value : values)
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << sql.toStdString();
    }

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

    // Text as an input method commits it (Chinese cannot be typed key by key).
    static void Type(QLineEdit* edit, const QString& text)
    {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(edit, &commit);
    }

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
    qvtest::TModalAnswerer answers;
};

TEST_F(DataPickerTest, TypedTextFiltersCodeAndNameColumnsIgnoringCase)
{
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
    EXPECT_EQ(result->GetFieldIsNull(QvWide(QStringLiteral("NoSuchField")).in(), &isNull), E_INVALIDARG);
}

TEST_F(DataPickerTest, TypedTextIsAValueNeverSql)
{
    answers.Then([](QWidget* shown) {
        DataPickerDialog* dialog = Dialog(shown);
        EXPECT_EQ(Listed(dialog, 1), QStringList{QStringLiteral("D%05")});  // the percent sign is plain text
        for (const QString& typed : {QStringLiteral("' OR 1=1 --"), QStringLiteral("_")}) {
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

TEST_F(DataPickerTest, ACancelledSearchAnswersFalseAndNoRows)
{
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

TEST_F(DataPickerTest, EnterPicksTheCurrentRow)
{
    answers.Then([](QWidget* shown) { QTest::keyClick(Dialog(shown)->filterEdit(), Qt::Key_Return); });
    bool picked = false;
    ASSERT_EQ(Execute(343, 1572865, QStringLiteral("李"), &picked), S_OK);
    EXPECT_TRUE(picked);
    EXPECT_EQ(Column(QStringLiteral("BCE03")), QStringList{QStringLiteral("李四")});
}

TEST_F(DataPickerTest, TheMultipleSelectionBitPicksSeveralRows)
{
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

TEST_F(DataPickerTest, ModeTwoLocatesTheKeyAndANullKeyLocatesNothing)
{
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

TEST_F(DataPickerTest, TheConfigurationDocumentsSqlRunsWithItsQuotes)
{
    SetProperty(2, QStringLiteral("<Configs><Win SZ=\"1\"/><Grid Head=\"1\" RecNo=\"0\" AWS=\"1\"><Sql>"
                                  "SELECT BCE03 AS &quot;Name&quot;, BCK01 AS &quot;Dept&quot; FROM BCE1 "
                                  "WHERE BCE05 = '04'</Sql></Grid></Configs>"));
    answers.Then([](QWidget* shown) {
        DataPickerDialog* dialog = Dialog(shown);
        EXPECT_FALSE(dialog->view()->verticalHeader()->isVisible());
        EXPECT_EQ(Listed(dialog, 0), QStringList{QStringLiteral("张三")});
        dialog->accept();
    });
    bool picked = false;
    ASSERT_EQ(Execute(0, 0x80001, QString(), &picked), S_OK) << LastError().toStdString();
    EXPECT_TRUE(picked);
    EXPECT_EQ(Column(QStringLiteral("Name")), QStringList{QStringLiteral("张三")});
}

TEST_F(DataPickerTest, ScriptPlaceholdersTakeTheParameterListsAsBoundValues)
{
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

    ASSERT_EQ(list2->SetCount(0), S_OK);  // a placeholder without a value is an error
    EXPECT_NE(Execute(91001, 1, QString()), S_OK);
    EXPECT_EQ(LastError(), QStringLiteral("检索脚本需要第 1 个参数"));
}

TEST_F(DataPickerTest, TheSearchDefinitionServesACashierListWithoutArguments)
{
    answers.Then([](QWidget* shown) {
        EXPECT_EQ(Listed(Dialog(shown), 3), (QStringList{QStringLiteral("张三"), QStringLiteral("赵'六"),
                                                        QStringLiteral("张小明")}));
        Dialog(shown)->reject();
    });
    ASSERT_EQ(Execute(1154, 1572865, QString()), S_OK) << LastError().toStdString();
    EXPECT_EQ(answers.Pending(), 0);
}

TEST_F(DataPickerTest, AMissingScriptIsAnError)
{
    EXPECT_NE(Execute(99999, 1, QString()), S_OK);
    EXPECT_EQ(LastError(), QStringLiteral("脚本[99999]不存在"));
}

TEST_F(DataPickerTest, ResetClearsThePropertiesAndThePickedRows)
{
    SetProperty(2, QStringLiteral("<Configs/>"));
    SetProperty(8, QStringLiteral("x"));
    SetProperty(7, QStringLiteral("1"));
    auto* object = static_cast<DataPickerObject*>(picker.get());
    EXPECT_TRUE(object->property(2).isEmpty());
    EXPECT_TRUE(object->property(8).isEmpty());
    EXPECT_EQ(object->property(7), QStringLiteral("1"));
}

TEST_F(DataPickerTest, FlagZeroSharesOneSearchWindowAndFlagOneGivesAFreshOne)
{
    EXPECT_EQ(Picker(0).get(), Picker(0).get());
    EXPECT_NE(Picker(1).get(), Picker(1).get());
}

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
    EXPECT_THROW(scriptStatement(QStringLiteral("x = %d"), {QStringLiteral("7 OR 1=1")}), HostError);
    EXPECT_THROW(scriptStatement(QStringLiteral("x = %.4d"), {1}), HostError);
    EXPECT_THROW(scriptStatement(QStringLiteral("x = %s AND y = %s"), {1}), HostError);
}

TEST(PickStatementTest, TheFilterWrapsTheStatementAndBindsTheText)
{
    const PickStatement base{QStringLiteral("SELECT a FROM t ORDER BY a;  "), {{QStringLiteral("PickArg1"), 1}}};
    const PickStatement all = filteredStatement(base, {QStringLiteral("A")}, QString());
    EXPECT_EQ(all.sql, QStringLiteral("SELECT * FROM (\nSELECT a FROM t ORDER BY a\n) q"));
    const PickStatement filtered = filteredStatement(base, {QStringLiteral("A"), QStringLiteral("B\"x")},
                                                     QStringLiteral("Ab_%"));
    EXPECT_TRUE(filtered.sql.endsWith(QStringLiteral(
        " WHERE lower(CAST(q.\"A\" AS TEXT)) LIKE :PickText ESCAPE '\\' OR lower(CAST(q.\"B\"\"x\" AS TEXT)) LIKE "
        ":PickText ESCAPE '\\'")));
    ASSERT_EQ(filtered.values.size(), 2);
    EXPECT_EQ(filtered.values[1].second, QVariant(QStringLiteral("%ab\\_\\%%")));
    EXPECT_TRUE(filteredStatement(base, {}, QStringLiteral("x")).sql.endsWith(QStringLiteral(" WHERE 1 = 0")));
}

TEST(PickStatementTest, TheConfigurationDocumentIsRead)
{
    const PickConfig config = parsePickConfig(QStringLiteral(
        "<Configs><Win SZ=\"0\"/><Grid Head=\"1\" RecNo=\"0\" AWS=\"1\"><Sql>SELECT &quot;a&quot; &lt; 2</Sql></Grid></Configs>"));
    EXPECT_EQ(config.sql, QStringLiteral("SELECT \"a\" < 2"));
    EXPECT_FALSE(config.sizeable);
    EXPECT_TRUE(config.header);
    EXPECT_FALSE(config.rowNumbers);
    EXPECT_TRUE(config.autoWidth);
    EXPECT_THROW(parsePickConfig(QStringLiteral("<Configs><Grid/></Configs>")), HostError);
    EXPECT_THROW(parsePickConfig(QStringLiteral("<Configs><Sql>x")), HostError);
}

} // namespace
