// Site-defined extension fields built on a real property grid offscreen from
// definitions in a real database on SQLite and PostgreSQL, filled by key and
// mouse, searched through the host's real search window, and handed back as
// the values document.
#include "FinanceWindowTest.h"
#include "ModalAnswerer.h"

#include "DataPickerDialog.h"
#include "ui/uDefine_Fields_Obj.h"
#include "ui/uQvEditors.h"
#include "ui/uQvVerticalGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Types text that may hold any characters (QTest's key clicks take ASCII only).
void TypeText(QWidget* target, const QString& text)
{
    // A key event with no key code but with text makes the line edit insert that text, whatever
    // its characters.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

// One BPO1 definition row as this test writes it. show selects the editor kind, as the checks
// below bear out: 0 text, 1 memo, 2 date or date-time, 3 combo, 4 image combo, 5 search button, 6
// radio group, 7 check group. dataRows gives the memo lines or the group columns.
struct Definition {
    QString group;
    int groupOrder;
    QString name;
    QString caption;
    int show;
    QString options = {};
    QString defaultValue = {};
    int canEdit = 1;
    QString dataRows = {};
    QString dateProperty = {};
    QString mustInput = QStringLiteral("FALSE");
};

// DataList key/value pairs. By the checks below, combos, radio groups and check groups show and
// store the value texts, while the image combo shows the value and stores the key.
const QString Choices = QStringLiteral(R"({"DataList":[{"key":"1","value":"柜台"},{"key":"2","value":"转账"}]})");
const QString Letters = QStringLiteral(R"({"DataList":[{"key":"a","value":"A"},{"key":"b","value":"B"},{"key":"c","value":"C"}]})");
const QString Banks = QStringLiteral(R"({"DataList":[{"key":"B1","value":"工商银行"},{"key":"B2","value":"农业银行"}]})");

// Sets the parameter that turns the extension fields on, as the switched-off test shows by setting
// it to 0. It adds a department with two employees, one with a quote in the name for the search
// test, and a 500x600 grid.
class DefineFieldsTest : public qvtest::FinanceWindowTest {
protected:
    void SetUp() override
    {
        FinanceWindowTest::SetUp();
        // Stops early when the base fixture skipped or failed, so nothing is written to the
        // database.
        if (IsSkipped() || HasFatalFailure())
            return;
        host.library->setParameter(9999, 9999, 114, 1, QStringLiteral("1"));
        const int dept = rows().department(QStringLiteral("07"), QStringLiteral("财务科"));
        rows().employee(QStringLiteral("0701"), QStringLiteral("张三"), dept, QStringLiteral("07"));
        rows().employee(QStringLiteral("0702"), QStringLiteral("O'Neil"), dept, QStringLiteral("07"));
        grid = std::make_unique<TQvVerticalGrid>();
        grid->resize(500, 600);
    }
    void TearDown() override
    {
        // The grid, with the editors built on it, is destroyed before the base fixture tears down.
        grid.reset();
        FinanceWindowTest::TearDown();
    }

    // Inserts one definition for table code VCI1. Only a show-5 search field gets a search
    // template, a key column (BCE01) and a value column (BCE03); the others get empty texts there.
    void define(const Definition& d, int order)
    {
        // The definition columns hold empty texts, never NULL.
        const auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("") : value; };
        run(QStringLiteral("INSERT INTO BPO1 (TableCode, GroupName, GroupOrder, FieldOrder, FieldName, FieldCaption, FieldShow, BPO02,"
                           " DefValue, SearchSql, KeyID, KeyValue, CanEdit, DataRows, DateProperty, MustInput)"
                           " VALUES ('VCI1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {d.group, d.groupOrder, order, d.name, d.caption, d.show, text(d.options), text(d.defaultValue),
             text(d.show == 5 ? QStringLiteral("SELECT BCE01, BCE03 FROM BCE1 WHERE BCE03 LIKE '%%%s%%' ORDER BY BCE01") : QString()),
             text(d.show == 5 ? QStringLiteral("BCE01") : QString()), text(d.show == 5 ? QStringLiteral("BCE03") : QString()),
             d.canEdit, text(d.dataRows), text(d.dateProperty), text(d.mustInput)});
    }

    // One field of every kind in two groups, the second group first in order.
    void defineEveryKind()
    {
        // The group ordered 1 is defined last, so the build must sort groups by GroupOrder rather
        // than by insertion.
        int order = 0;
        // InvoiceNo's MustInput is the lower-case "true", which still marks it required.
        define({QStringLiteral("基本信息"), 2, QStringLiteral("InvoiceNo"), QStringLiteral("发票号"), 0, {}, QStringLiteral("FP-0"), 1, {},
                {}, QStringLiteral("true")}, ++order);
        define({QStringLiteral("基本信息"), 2, QStringLiteral("Note"), QStringLiteral("说明"), 1, {}, {}, 1, QStringLiteral("4")}, ++order);
        define({QStringLiteral("基本信息"), 2, QStringLiteral("PaidOn"), QStringLiteral("到账日期"), 2, {}, QStringLiteral("2026-12-01"), 1,
                {}, QStringLiteral("1")}, ++order);
        define({QStringLiteral("基本信息"), 2, QStringLiteral("Seen"), QStringLiteral("核对时间"), 2}, ++order);
        define({QStringLiteral("基本信息"), 2, QStringLiteral("PayWay"), QStringLiteral("付款途径"), 3, Choices, QStringLiteral("转账")}, ++order);
        define({QStringLiteral("基本信息"), 2, QStringLiteral("Bank"), QStringLiteral("银行"), 4, Banks, QStringLiteral("B2")}, ++order);
        // Agent is the search field and the only one with CanEdit 0.
        define({QStringLiteral("经办"), 1, QStringLiteral("Agent"), QStringLiteral("经办人"), 5, {}, {}, 0}, ++order);
        define({QStringLiteral("经办"), 1, QStringLiteral("Level"), QStringLiteral("级别"), 6, Choices, {}, 1, QStringLiteral("2")}, ++order);
        define({QStringLiteral("经办"), 1, QStringLiteral("Checks"), QStringLiteral("核对项"), 7, Letters, QStringLiteral("B"), 1,
                QStringLiteral("3")}, ++order);
    }

    // Finds a field row by FieldName; category rows fail the cast and are passed over. A missing
    // field records a non-fatal failure and returns nullptr.
    TcxEditorRowEx* field(const QString& name) const
    {
        for (int i = 0; i < grid->RowCount(); ++i)
            if (auto* row = qobject_cast<TcxEditorRowEx*>(grid->Row(i)); row && row->FieldName == name)
                return row;
        ADD_FAILURE() << "no field " << name.toStdString();
        return nullptr;
    }
    QJsonObject values(TQVDefineFields& fields) const
    {
        // Malformed values text gives an empty object.
        return QJsonDocument::fromJson(fields.GetValues(QStringLiteral("VCI1")).toUtf8()).object();
    }

    std::unique_ptr<TQvVerticalGrid> grid;
};

// With the parameter at 0, CreateUI still answers true but builds no rows, and GetValues is empty.
// With it on, a table code that has no definitions builds nothing either.
TEST_P(DefineFieldsTest, SwitchedOffOrWithoutDefinitionsNothingIsBuilt)
{
    defineEveryKind();
    host.library->setParameter(9999, 9999, 114, 1, QStringLiteral("0"));
    TQVDefineFields off(grid.get());
    EXPECT_FALSE(off.Enabled());
    EXPECT_TRUE(off.CreateUI(QStringLiteral("VCI1"), QString()));
    EXPECT_EQ(grid->RowCount(), 0);
    EXPECT_TRUE(off.GetValues(QStringLiteral("VCI1")).isEmpty());

    host.library->setParameter(9999, 9999, 114, 1, QStringLiteral("1"));
    TQVDefineFields on(grid.get());
    EXPECT_TRUE(on.Enabled());
    EXPECT_TRUE(on.CreateUI(QStringLiteral("FAH1"), QString())) << "a table code without groups";
    EXPECT_EQ(grid->RowCount(), 0);
}

TEST_P(DefineFieldsTest, EveryEditorKindIsBuiltWithItsChoicesDefaultsAndMarks)
{
    defineEveryKind();
    TQVDefineFields fields(grid.get());
    ASSERT_TRUE(fields.CreateUI(QStringLiteral("VCI1"), QString()));
    grid->show();

    // The grid has eleven rows. The group ordered 1 is row 0, with its three fields in rows 1-3;
    // the other group is row 4, with its six fields in rows 5-10.
    ASSERT_EQ(grid->RowCount(), 11);
    EXPECT_TRUE(grid->Row(0)->IsCategory());
    EXPECT_EQ(grid->Row(0)->Caption(), QStringLiteral("经办")) << "groups in their order";
    EXPECT_EQ(grid->Row(4)->Caption(), QStringLiteral("基本信息"));
    for (int i : {1, 2, 3, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(grid->Row(i)->Tag(), TcxEditorRowEx::FieldTag);
    EXPECT_EQ(field(QStringLiteral("Agent"))->ParentCategory(), grid->Row(0));

    const auto kindOf = [&](const char* name) { return field(QLatin1String(name))->Editor()->Properties().Kind; };
    EXPECT_EQ(kindOf("InvoiceNo"), TQvEditorKind::ekText);
    EXPECT_EQ(kindOf("Note"), TQvEditorKind::ekMemo);
    EXPECT_EQ(field(QStringLiteral("Note"))->Editor()->Properties().MemoLines, 4);
    EXPECT_EQ(kindOf("PaidOn"), TQvEditorKind::ekDate);
    EXPECT_EQ(kindOf("Seen"), TQvEditorKind::ekDateTime);
    EXPECT_EQ(kindOf("PayWay"), TQvEditorKind::ekCombo);
    EXPECT_EQ(field(QStringLiteral("PayWay"))->Editor()->Properties().Items, (QStringList{QStringLiteral("柜台"), QStringLiteral("转账")}));
    EXPECT_EQ(kindOf("Bank"), TQvEditorKind::ekImageCombo);
    EXPECT_EQ(kindOf("Agent"), TQvEditorKind::ekButton);
    EXPECT_TRUE(field(QStringLiteral("Agent"))->Editor()->Properties().ButtonClick.Enabled) << "no free typing";
    EXPECT_EQ(kindOf("Level"), TQvEditorKind::ekRadioGroup);
    EXPECT_EQ(field(QStringLiteral("Level"))->Editor()->Properties().Columns, 2);
    EXPECT_EQ(kindOf("Checks"), TQvEditorKind::ekCheckGroup);
    EXPECT_EQ(field(QStringLiteral("Checks"))->Editor()->Properties().Columns, 3);
    EXPECT_TRUE(field(QStringLiteral("InvoiceNo"))->Required()) << "MustInput \"true\" in any letter case";
    EXPECT_FALSE(field(QStringLiteral("Note"))->Required());
    EXPECT_EQ(field(QStringLiteral("Bank"))->Editor()->Text(), QStringLiteral("农业银行")) << "the default key shows its description";

    // The defaults, in row order, Chinese written as it is.
    EXPECT_EQ(fields.GetValues(QStringLiteral("VCI1")),
              QStringLiteral("{\n"
                             "    \"Agent\": \"\",\n"
                             "    \"Agent_ID\": \"\",\n"
                             "    \"Level\": \"\",\n"
                             "    \"Checks\": \"B\",\n"
                             "    \"InvoiceNo\": \"FP-0\",\n"
                             "    \"Note\": \"\",\n"
                             "    \"PaidOn\": \"2026-12-01\",\n"
                             "    \"Seen\": \"\",\n"
                             "    \"PayWay\": \"转账\",\n"
                             "    \"Bank\": \"B2\"\n"
                             "}\n"));
    // Members follow row order, and the search field adds Agent_ID for its key. Another table code
    // gives an empty object.
    EXPECT_EQ(fields.GetValues(QStringLiteral("FAH1")), QStringLiteral("{\n}\n")) << "only the table code asked for";

    // Filled by the user: a check group gives the captions of the ticked boxes.
    auto* checks = static_cast<TQvGroupEdit*>(field(QStringLiteral("Checks"))->Editor());
    // B is ticked by default, so clicking all three boxes ticks A, unticks B and ticks C, which
    // gives "A;C".
    checks->Button(0)->click();
    checks->Button(1)->click();
    checks->Button(2)->click();
    auto* level = static_cast<TQvGroupEdit*>(field(QStringLiteral("Level"))->Editor());
    level->Button(0)->click();
    auto* payWay = static_cast<TQvComboEdit*>(field(QStringLiteral("PayWay"))->Editor());
    payWay->Combo()->setCurrentIndex(0);
    // FocusWidget is the line edit inside the field's editor.
    auto* invoice = static_cast<QLineEdit*>(field(QStringLiteral("InvoiceNo"))->Editor()->FocusWidget());
    invoice->setFocus();
    invoice->selectAll();
    QTest::keyClicks(invoice, QStringLiteral("FP-77"));
    // Tab moves focus out of the editor before the values are read.
    QTest::keyClick(invoice, Qt::Key_Tab);
    const QJsonObject filled = values(fields);
    EXPECT_EQ(filled.value(QStringLiteral("Checks")).toString(), QStringLiteral("A;C"));
    EXPECT_EQ(filled.value(QStringLiteral("Level")).toString(), QStringLiteral("柜台"));
    EXPECT_EQ(filled.value(QStringLiteral("PayWay")).toString(), QStringLiteral("柜台"));
    EXPECT_EQ(filled.value(QStringLiteral("InvoiceNo")).toString(), QStringLiteral("FP-77"));
}

// Given members override defaults, but an empty member (Bank) keeps the default B2. The search
// field takes both its text and Agent_ID from the document, and non-ASCII text is written without
// escapes.
TEST_P(DefineFieldsTest, GivenValuesWinOverDefaultsAndASearchFieldKeepsItsKey)
{
    defineEveryKind();
    TQVDefineFields fields(grid.get());
    ASSERT_TRUE(fields.CreateUI(QStringLiteral("VCI1"),
                                QStringLiteral(R"({"InvoiceNo":"FP-9","Agent":"张三","Agent_ID":"12","Checks":"A;C",)"
                                               R"("Seen":"2026-12-02 08:30:00","Bank":"","PayWay":"柜台"})")));
    const QJsonObject shown = values(fields);
    EXPECT_EQ(shown.value(QStringLiteral("InvoiceNo")).toString(), QStringLiteral("FP-9"));
    EXPECT_EQ(shown.value(QStringLiteral("Agent")).toString(), QStringLiteral("张三"));
    EXPECT_EQ(shown.value(QStringLiteral("Agent_ID")).toString(), QStringLiteral("12"));
    EXPECT_EQ(shown.value(QStringLiteral("Checks")).toString(), QStringLiteral("A;C"));
    EXPECT_EQ(shown.value(QStringLiteral("Seen")).toString(), QStringLiteral("2026-12-02 08:30:00"));
    EXPECT_EQ(shown.value(QStringLiteral("Bank")).toString(), QStringLiteral("B2")) << "an empty member leaves the default";
    EXPECT_EQ(shown.value(QStringLiteral("PayWay")).toString(), QStringLiteral("柜台"));
    EXPECT_TRUE(fields.GetValues(QStringLiteral("VCI1")).contains(QStringLiteral("\"张三\""))) << "not escaped";
}

TEST_P(DefineFieldsTest, ASearchFieldPicksThroughTheSearchWindowAndKeepsItsValueWithoutAPick)
{
    // Remark follows Agent so that focus has a next field to move to after the search.
    define({QStringLiteral("经办"), 1, QStringLiteral("Agent"), QStringLiteral("经办人"), 5, {}, {}, 0}, 1);
    define({QStringLiteral("经办"), 1, QStringLiteral("Remark"), QStringLiteral("备注"), 0}, 2);
    // The key is read back from the database, so the expected Agent_ID matches whatever id the
    // backend assigned.
    const int employee = stored(QStringLiteral("SELECT BCE01 FROM BCE1 WHERE BCE03 = ?"), {QStringLiteral("O'Neil")}).toInt();
    TQVDefineFields fields(grid.get());
    ASSERT_TRUE(fields.CreateUI(QStringLiteral("VCI1"), QString()));
    grid->show();
    // Making the grid the active window lets focus and key events reach its editors.
    QApplication::setActiveWindow(grid.get());

    TcxEditorRowEx* agent = field(QStringLiteral("Agent"));
    auto* edit = static_cast<QLineEdit*>(agent->Editor()->FocusWidget());
    QString filter;
    int listed = -1;
    qvtest::TModalAnswerer answers(host.app.get());
    // The search dialog's filter starts with the typed text. Because the quote is doubled inside
    // the template's LIKE literal, only one employee is listed, and Enter in the list picks it.
    answers.Then([&](QWidget* dialog) {
        auto* search = qobject_cast<qvhost::DataPickerDialog*>(dialog);
        ASSERT_TRUE(search);
        filter = search->filterEdit()->text();
        listed = search->view()->model()->rowCount();
        QTest::keyClick(search->view(), Qt::Key_Return);
    });
    edit->setFocus();
    // The apostrophe cannot go through QTest::keyClicks here, so TypeText sends it as event text.
    TypeText(edit, QStringLiteral("O'N"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(filter, QStringLiteral("O'N"));
    EXPECT_EQ(listed, 1) << "the quote stays inside the search's literal";
    EXPECT_EQ(values(fields).value(QStringLiteral("Agent")).toString(), QStringLiteral("O'Neil"));
    EXPECT_EQ(values(fields).value(QStringLiteral("Agent_ID")).toString(), QString::number(employee));
    EXPECT_EQ(grid->FocusedRow(), field(QStringLiteral("Remark"))) << "the focus moves on after the search";

    // Typing without a pick keeps the picked value.
    answers.Then([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    // The second search is rejected. When the editor is posted the typed text is dropped, and both
    // Agent and Agent_ID keep the earlier pick.
    edit->setFocus();
    edit->selectAll();
    TypeText(edit, QStringLiteral("zzz"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(answers.Pending(), 0);
    grid->PostEditor();
    EXPECT_EQ(agent->Editor()->Text(), QStringLiteral("O'Neil")) << "the typed text gives way to the value";
    EXPECT_EQ(values(fields).value(QStringLiteral("Agent")).toString(), QStringLiteral("O'Neil"));
    EXPECT_EQ(values(fields).value(QStringLiteral("Agent_ID")).toString(), QString::number(employee));
}

// The second definition's options are cut-off JSON, so CreateUI answers false; the rows built
// before it stay, with their table code set. A values document that is not JSON fails the build
// too.
TEST_P(DefineFieldsTest, ABrokenDefinitionFailsTheBuildButKeepsTheRowsBuilt)
{
    define({QStringLiteral("A组"), 1, QStringLiteral("InvoiceNo"), QStringLiteral("发票号"), 0}, 1);
    define({QStringLiteral("B组"), 2, QStringLiteral("PayWay"), QStringLiteral("付款途径"), 3, QStringLiteral("{\"DataList\":[")}, 1);
    TQVDefineFields fields(grid.get());
    EXPECT_FALSE(fields.CreateUI(QStringLiteral("VCI1"), QString()));
    ASSERT_GE(grid->RowCount(), 2);
    EXPECT_EQ(field(QStringLiteral("InvoiceNo"))->TableCode, QStringLiteral("VCI1"));

    TQvVerticalGrid other;
    TQVDefineFields badValues(&other);
    EXPECT_FALSE(badValues.CreateUI(QStringLiteral("VCI1"), QStringLiteral("{not json")));
}

// SearchStatement puts the typed text in as a single-quoted literal with its quotes doubled, so
// the text stays data. A placeholder already inside quotes is filled in place; a bare %s gets
// quotes added. A doubled quote earlier in the template does not leave a literal open.
TEST(DefineFieldsSearch, TypedTextNeverBecomesSql)
{
    EXPECT_EQ(TQVDefineFields::SearchStatement(QStringLiteral("SELECT a FROM t WHERE b LIKE '%%%s%%'"), QStringLiteral("x' OR '1'='1")),
              QStringLiteral("SELECT a FROM t WHERE b LIKE '%x'' OR ''1''=''1%'"));
    EXPECT_EQ(TQVDefineFields::SearchStatement(QStringLiteral("SELECT a FROM t WHERE b = %s"), QStringLiteral("x'; DROP TABLE t; --")),
              QStringLiteral("SELECT a FROM t WHERE b = 'x''; DROP TABLE t; --'"));
    EXPECT_EQ(TQVDefineFields::SearchStatement(QStringLiteral("SELECT 'it''s' AS c FROM t WHERE b = %s"), QStringLiteral("v")),
              QStringLiteral("SELECT 'it''s' AS c FROM t WHERE b = 'v'"))
        << "a doubled quote before the placeholder closes no literal";
}

// Each DefineFieldsTest case runs once per database backend the macro instantiates.
QVDB_INSTANTIATE_BACKENDS(DefineFieldsTest);

} // namespace
