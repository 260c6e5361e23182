// The report parameter grid over report definitions in the database, with
// the host's search window, card reader and numbered scripts: every editor
// style with its default, the date rules, lookups filled from the other rows,
// the parameter lines and the SQL line.
#include "PrintTestFixture.h"
#include "../bills/TestPrinters.h"

#include "DataPicker.h"
#include "DataPickerDialog.h"
#include "frame/uIApplication.h"
#include "frame/uQvUserInfo.h"
#include "ui/uQvEditors.h"
#include "ui/uReportEmbeded.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Runs Body and returns the message of the Exception it throws, or an empty string when Body
// returns normally. Other exception types pass through.
QString ExceptionText(const std::function<void()>& Body)
{
    try {
        Body();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

class ReportGridTest : public qvtest::TPrintTest {
protected:
    // SetUp installs a search service that records every statement's SQL and always answers the
    // three fixed rows. It logs in 赵敏 of department 07 with user key 9, and puts the grid into a
    // 420×600 window.
    void SetUp() override
    {
        TPrintTest::SetUp();
        if (IsSkipped())
            return;
        pickRows.columns = {QStringLiteral("BCE01"), QStringLiteral("BCE03")};
        pickRows.rows = {{1, QStringLiteral("张三")}, {2, QStringLiteral("李四")}, {3, QStringLiteral("王五")}};
        picker = QvPtr<IQVExtention>::adopt(new qvhost::DataPickerService(
            [this](const qvhost::PickStatement& statement) {
                statements << statement.sql;
                return pickRows;
            },
            [](int32_t) { return QString(); }));
        host.app->registerExtension(qvhost::DataPickerService::Name, picker.get());
        const int dept = rows().department(QStringLiteral("07"), QStringLiteral("财务科"));
        employee = rows().employee(QStringLiteral("0701"), QStringLiteral("赵敏"), dept, QStringLiteral("07"));
        loginAs(employee, QStringLiteral("赵敏"), 9);
        host.library->setLoginValue(QStringLiteral("EmpId"), QString::number(employee));
        host.library->setLoginValue(QStringLiteral("EmpNo"), QStringLiteral("0701"));
        window.resize(420, 600);
        grid = new TcxVerticalGridEx2;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
    }

    // Builds a report definition and stores it with category 3 and group 票据管理, returning its id.
    // Only Sql is HTML-escaped. Params and Root go in as written, so callers escape their own XML,
    // e.g. &lt;&gt; in list SQL.
    int define(const QString& Code, const QString& Params, const QString& Sql = QStringLiteral("SELECT 1 AS One"),
               const QString& Root = QStringLiteral("<Root>"))
    {
        const QString config = Root + QStringLiteral("<Params>") + Params + QStringLiteral("</Params><DTS><Ie><Sql>")
                               + Sql.toHtmlEscaped() + QStringLiteral("</Sql></Ie></DTS></Root>");
        run(QStringLiteral("INSERT INTO Report_Objects (Code, Name, Config, Description, GroupName, CategoryID) VALUES (?, ?, ?, ?, ?, 3)"),
            {Code, Code + QStringLiteral("查询"), config, QStringLiteral("说明"), QStringLiteral("票据管理")});
        return QvApplication->LookupId(Code);
    }

    TcxEditorRow* row(const QString& Name) const
    {
        // A missing row records a failure naming it, and null is still returned.
        TcxEditorRow* found = grid->ParamRow(Name);
        EXPECT_NE(found, nullptr) << Name.toStdString();
        return found;
    }
    // Casts the row's editor without a check, so it is only used for button-style rows.
    TQvButtonEdit* button(const QString& Name) const { return static_cast<TQvButtonEdit*>(row(Name)->Editor()); }

    // Rows the search service answers with, whatever the statement.
    qvhost::LookupRows pickRows;
    // SQL of every statement the search service received, in order.
    QStringList statements;
    QvPtr<IQVExtention> picker;
    QWidget window;
    TcxVerticalGridEx2* grid = nullptr;
    int employee = 0;
};

TEST_P(ReportGridTest, EveryStyleGetsItsEditorAndItsDefault)
{
    const int id = define(QStringLiteral("T.Styles"),
                          QStringLiteral("<Ie Name=\"Emp\" Style=\"0\" DefaultValue=\"1\"/>"
                                         "<Ie Name=\"Fixed\" Style=\"0\" DefaultValue=\"12\"/>"
                                         "<Ie Name=\"Free\" Alias=\"自由文本\" Style=\"0\" NotNull=\"1\"/>"
                                         "<Ie Name=\"User\" Style=\"1\" DefaultValue=\"7\"><Config KeyField=\"BCE01\" DispField=\"BCE03\"/></Ie>"
                                         "<Ie Name=\"Pick\" Style=\"2\" DefaultValue=\"乙\">甲\n乙\n丙</Ie>"
                                         "<Ie Name=\"Kind\" Style=\"3\" DefaultValue=\"2\" GroupName=\"选项\">1=挂号\n2=门诊</Ie>"
                                         "<Ie Name=\"From\" Style=\"4\" DefaultValue=\"6\" GroupName=\"日期\"/>"
                                         "<Ie Name=\"At\" Style=\"5\" DefaultValue=\"7\" GroupName=\"日期\"/>"
                                         "<Ie Name=\"Side\" Style=\"6\" DefaultValue=\"1\" GroupName=\"选项\">0=病人\n1=单位</Ie>"
                                         "<Ie Name=\"Ways\" Style=\"7\" DefaultValue=\";0,2\" GroupName=\"选项\">a=现金\nb=银行卡\nc=支票</Ie>"
                                         "<Ie Name=\"Count\" Style=\"8\" DefaultValue=\"x\"/>"
                                         "<Ie Name=\"Rate\" Style=\"9\" DefaultValue=\"1.5\"/>"
                                         "<Ie Name=\"File\" Style=\"13\"/>"
                                         "<Ie Name=\"Card\" Style=\"14\"/>"
                                         "<Ie Name=\"Odd\" Style=\"15\"/>"
                                         "<Ie Name=\"Negative\" Style=\"-1\" Privilege=\"1\"/>"
                                         "<Ie Name=\"Secret\" Style=\"0\" Privilege=\"3\"/>"
                                         "<Ie Name=\"Guarded\" Style=\"0\" Privilege=\"2\"/>"
                                         "<Ie Alias=\"没有名字\" Style=\"0\"/>"),
                          QStringLiteral("SELECT 1 AS One"),
                          QStringLiteral("<Root YIBAO=\"1\" NoDialog=\"1\"><Config BrowMode=\"x\"><BrowUrl User=\"u\" Pass=\"p\">http://q</BrowUrl></Config>"));
    // Of the 19 Ie elements, the one without a Name gets no row, hence 18 rows. A non-numeric
    // BrowMode reads as 0.
    grid->LoadReport(id);
    ASSERT_TRUE(grid->Loaded());
    EXPECT_EQ(grid->ReportName(), QStringLiteral("T.Styles查询"));
    EXPECT_EQ(grid->ReportCode(), QStringLiteral("T.Styles"));
    EXPECT_EQ(grid->CategoryID(), 3);
    EXPECT_EQ(grid->GroupName(), QStringLiteral("票据管理"));
    EXPECT_TRUE(grid->YiBao());
    EXPECT_TRUE(grid->NoDialog());
    EXPECT_EQ(grid->BrowMode(), 0);
    EXPECT_EQ(grid->BrowUrl(), QStringLiteral("http://q"));
    EXPECT_EQ(grid->BrowUser(), QStringLiteral("u"));
    EXPECT_EQ(grid->BrowPass(), QStringLiteral("p"));
    ASSERT_EQ(grid->ParamRows().size(), 18);

    // Styles 15 and -1 fall back to a plain text editor. File (13) and Card (14) use button
    // editors.
    const QList<std::pair<QString, TQvEditorKind>> kinds = {
        {QStringLiteral("Emp"), TQvEditorKind::ekText},        {QStringLiteral("User"), TQvEditorKind::ekButton},
        {QStringLiteral("Pick"), TQvEditorKind::ekCombo},      {QStringLiteral("Kind"), TQvEditorKind::ekImageCombo},
        {QStringLiteral("From"), TQvEditorKind::ekDate},       {QStringLiteral("At"), TQvEditorKind::ekDateTime},
        {QStringLiteral("Side"), TQvEditorKind::ekRadioGroup}, {QStringLiteral("Ways"), TQvEditorKind::ekCheckGroup},
        {QStringLiteral("Count"), TQvEditorKind::ekSpin},      {QStringLiteral("Rate"), TQvEditorKind::ekCalc},
        {QStringLiteral("File"), TQvEditorKind::ekButton},     {QStringLiteral("Card"), TQvEditorKind::ekButton},
        {QStringLiteral("Odd"), TQvEditorKind::ekText},        {QStringLiteral("Negative"), TQvEditorKind::ekText},
    };
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(row(name)->Editor()->Properties().Kind, kind) << name.toStdString();

    // Login values: fixed and read-only for text rows, a first choice for lookups.
    EXPECT_TRUE(row(QStringLiteral("Emp"))->FixedValue);
    EXPECT_TRUE(row(QStringLiteral("Emp"))->ReadOnly());
    EXPECT_EQ(row(QStringLiteral("Emp"))->DisplayText(), QStringLiteral("赵敏"));
    EXPECT_EQ(row(QStringLiteral("Emp"))->Key, QString::number(employee));
    EXPECT_TRUE(row(QStringLiteral("Fixed"))->FixedValue && row(QStringLiteral("Fixed"))->ReadOnly());
    EXPECT_TRUE(row(QStringLiteral("Fixed"))->DisplayText().isEmpty());
    // A lookup row with default 7 starts on the login user: display 赵敏, key 9 from the login, and
    // a drop-down button.
    EXPECT_EQ(row(QStringLiteral("User"))->DisplayText(), QStringLiteral("赵敏"));
    EXPECT_EQ(row(QStringLiteral("User"))->Key, QStringLiteral("9"));
    EXPECT_EQ(row(QStringLiteral("User"))->KeyField, QStringLiteral("BCE01"));
    EXPECT_EQ(row(QStringLiteral("User"))->DispField, QStringLiteral("BCE03"));
    EXPECT_EQ(button(QStringLiteral("User"))->Properties().Buttons.at(0).Kind, TQvButtonKind::bkDropDown);
    EXPECT_TRUE(button(QStringLiteral("User"))->Properties().ButtonClick.Enabled);
    EXPECT_EQ(row(QStringLiteral("Pick"))->Editor()->Value().toString(), QStringLiteral("乙"));
    EXPECT_EQ(row(QStringLiteral("Kind"))->Editor()->Text(), QStringLiteral("门诊"));
    EXPECT_EQ(row(QStringLiteral("Side"))->Editor()->Value().toString(), QStringLiteral("1"));
    EXPECT_EQ(row(QStringLiteral("Ways"))->Editor()->Value().toString(), QStringLiteral(";0,2"));
    // From (rule 6) starts at today. At (rule 7) starts at today 23:59:59. A non-numeric spin
    // default gives 0.
    EXPECT_EQ(row(QStringLiteral("From"))->Editor()->Value().toDate(), QDate::currentDate());
    EXPECT_EQ(row(QStringLiteral("At"))->Editor()->Value().toDateTime(), QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    EXPECT_EQ(row(QStringLiteral("Count"))->Editor()->Value().toInt(), 0);
    EXPECT_EQ(row(QStringLiteral("Rate"))->Editor()->Value().toDouble(), 1.5);
    EXPECT_TRUE(button(QStringLiteral("File"))->Properties().ReadOnly);
    EXPECT_EQ(button(QStringLiteral("File"))->Properties().Buttons.at(0).Kind, TQvButtonKind::bkEllipsis);
    const TQvEditorProperties& card = button(QStringLiteral("Card"))->Properties();
    // The card row cannot be typed into. Its 刷卡 button is its only input.
    EXPECT_TRUE(card.ReadOnly && card.ButtonClick.Enabled);
    EXPECT_EQ(card.Buttons.at(0).Caption, QStringLiteral("刷卡"));
    EXPECT_EQ(card.EmptyText, QStringLiteral("请刷卡检索病人"));

    // Required rows, privileges and categories.
    EXPECT_EQ(row(QStringLiteral("Free"))->Caption(), QStringLiteral("自由文本(*)"));
    EXPECT_TRUE(row(QStringLiteral("Free"))->Required());
    EXPECT_EQ(row(QStringLiteral("Free"))->Editor()->Properties().EmptyText, QStringLiteral("(*必填项)"));
    EXPECT_EQ(row(QStringLiteral("Free"))->Editor()->Properties().EmptyTextColor, QColor(Qt::red));
    EXPECT_FALSE(row(QStringLiteral("Free"))->ReadOnly());
    // Privilege 1 makes the row read-only and privilege 3 hides it. Privilege 2 is read-only
    // unless act_EditQuery is granted.
    EXPECT_TRUE(row(QStringLiteral("Negative"))->ReadOnly());
    EXPECT_FALSE(row(QStringLiteral("Secret"))->RowVisible());
    EXPECT_TRUE(row(QStringLiteral("Guarded"))->ReadOnly());  // act_EditQuery not granted
    // Rows sharing a GroupName share one category row captioned with it. Rows without one have no
    // category.
    ASSERT_NE(row(QStringLiteral("From"))->ParentCategory(), nullptr);
    EXPECT_EQ(row(QStringLiteral("From"))->ParentCategory(), row(QStringLiteral("At"))->ParentCategory());
    EXPECT_EQ(row(QStringLiteral("From"))->ParentCategory()->Caption(), QStringLiteral("日期"));
    EXPECT_EQ(row(QStringLiteral("Kind"))->ParentCategory(), row(QStringLiteral("Ways"))->ParentCategory());
    EXPECT_EQ(row(QStringLiteral("Emp"))->ParentCategory(), nullptr);
}

TEST_P(ReportGridTest, DateRulesGiveTheirDaysAndTimesWithNamedDaysFromScript72)
{
    // Fixed reference time with milliseconds, so the cases show which rules keep or drop the time.
    const QDateTime now(QDate(2026, 5, 20), QTime(14, 15, 16, 500));
    struct Case {
        QString rule;
        QDateTime expected;
    };
    const QDate today = QDate::currentDate();
    // Bracketed day names resolve against the real current date rather than the given now, so the
    // expected value is built from today.
    const QDate lastMonth = QDate(today.year(), today.month(), 1).addMonths(-1);
    const QList<Case> cases = {
        {QStringLiteral("2 08:30:00"), QDateTime(QDate(2026, 5, 1), QTime(8, 30))},
        {QStringLiteral("1 00:00:00"), now},
        {QStringLiteral("1"), now},
        {QStringLiteral("6"), QDateTime(QDate(2026, 5, 20), QTime(0, 0))},
        {QStringLiteral("3"), QDateTime(QDate(2026, 5, 31), QTime(23, 59, 59, 999))},
        {QStringLiteral("4"), QDateTime(QDate(2026, 1, 1), QTime(0, 0))},
        {QStringLiteral("5 12:00"), QDateTime(QDate(2026, 12, 31), QTime(12, 0))},
        {QStringLiteral("7"), QDateTime(QDate(2026, 5, 20), QTime(23, 59, 59))},
        {QStringLiteral("8"), now.addDays(-1)},
        {QStringLiteral("9 7:05:09"), QDateTime(QDate(2026, 5, 18), QTime(7, 5, 9))},
        {QStringLiteral("1 [上月初]"), QDateTime(lastMonth, QTime(0, 0))},
        {QStringLiteral("8 [上月初] 08:00:00"), QDateTime(lastMonth, QTime(8, 0))},
        {QStringLiteral("6 [没有这天]"), QDateTime(QDate(2026, 5, 20), QTime(0, 0))},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> value = TcxVerticalGridEx::DefaultDate(c.rule, now);
        ASSERT_TRUE(value.has_value()) << c.rule.toStdString();
        EXPECT_EQ(*value, c.expected) << c.rule.toStdString();
    }
    // Rule 0, an empty rule, a non-number, and rule 0 with a time all give no value.
    for (const QString& none : {QStringLiteral("0"), QString(), QStringLiteral("x"), QStringLiteral("0 08:00")})
        EXPECT_FALSE(TcxVerticalGridEx::DefaultDate(none, now).has_value()) << none.toStdString();
    // A time that does not parse throws, quoting the whole rule and the time part.
    EXPECT_EQ(ExceptionText([&] { TcxVerticalGridEx::DefaultDate(QStringLiteral("2 25:61"), now); }),
              QStringLiteral("日期默认值[2 25:61]的时间[25:61]无效"));
}

TEST_P(ReportGridTest, OptionGroupsSpreadLongListsAndSqlListsTakeKeyAndValue)
{
    // Builds an 8-item and a 21-item list in the "key=text" form.
    QString eight, twentyOne;
    for (int i = 0; i < 21; ++i) {
        if (i < 8)
            eight += QStringLiteral("%1=项%1\n").arg(i);
        twentyOne += QStringLiteral("%1=项%1\n").arg(i);
    }
    const int dept = rows().department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
    rows().employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
    rows().employee(QStringLiteral("0102"), QStringLiteral("李强"), dept);
    const int id = define(QStringLiteral("T.Lists"),
                          QStringLiteral("<Ie Name=\"Eight\" Style=\"7\">") + eight + QStringLiteral("</Ie>")
                              + QStringLiteral("<Ie Name=\"Many\" Style=\"7\">") + twentyOne + QStringLiteral("</Ie>")
                              + QStringLiteral("<Ie Name=\"Few\" Style=\"6\">0=病人\n1=单位</Ie>")
                              + QStringLiteral("<Ie Name=\"Staff\" Style=\"10\">SELECT BCE02 AS \"Value\", BCE03 AS \"Ignored\", BCE01 AS \"Key\""
                                               " FROM BCE1 WHERE BCE01 &lt;&gt; @$EmpId ORDER BY BCE02</Ie>")
                              + QStringLiteral("<Ie Name=\"Codes\" Style=\"12\">SELECT CASE WHEN BCE02 = '0101' THEN '' ELSE BCE02 END AS \"C\","
                                               " BCE03 AS \"N\" FROM BCE1 ORDER BY BCE02</Ie>"));
    grid->LoadReport(id);
    // Eight options spread over 4 columns, 21 over 7, and two over 2.
    EXPECT_EQ(row(QStringLiteral("Eight"))->Editor()->Properties().Columns, 4);
    EXPECT_EQ(row(QStringLiteral("Many"))->Editor()->Properties().Columns, 7);
    EXPECT_EQ(row(QStringLiteral("Few"))->Editor()->Properties().Columns, 2);
    // Key and Value by name, the logged-in employee left out through "@$EmpId".
    const std::vector<TQvEditItem>& staff = row(QStringLiteral("Staff"))->Editor()->Properties().EditItems;
    ASSERT_EQ(staff.size(), 2u);
    EXPECT_EQ(staff[0].Description, QStringLiteral("0101"));
    EXPECT_NE(staff[0].Value.toString(), QString::number(employee));
    // Without them the first two fields; a row without a key is passed over.
    const std::vector<TQvEditItem>& codes = row(QStringLiteral("Codes"))->Editor()->Properties().EditItems;
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].Value.toString(), QStringLiteral("0102"));
    EXPECT_EQ(codes[0].Description, QStringLiteral("李强"));
    EXPECT_EQ(codes[1].Description, QStringLiteral("赵敏"));
}

TEST_P(ReportGridTest, TheParameterLinesGiveKeysDatesAndShownTexts)
{
    const int id = define(QStringLiteral("T.Params"),
                          QStringLiteral("<Ie Name=\"Emp\" Style=\"0\" DefaultValue=\"2\"/>"
                                         "<Ie Name=\"Who\" Style=\"1\" DefaultValue=\"1\"><Config KeyField=\"BCE01\" DispField=\"BCE03\"/></Ie>"
                                         "<Ie Name=\"BDate\" Style=\"4\" DefaultValue=\"2\"/>"
                                         "<Ie Name=\"EDate\" Style=\"5\" DefaultValue=\"3\"/>"
                                         "<Ie Name=\"NoDate\" Style=\"4\"/>"
                                         "<Ie Name=\"Kind\" Style=\"3\" DefaultValue=\"2\">1=挂号\n2=门诊</Ie>"
                                         "<Ie Name=\"Ways\" Style=\"7\" DefaultValue=\";1\">a=现金\nb=银行卡</Ie>"
                                         "<Ie Name=\"Text\" Style=\"0\"/>"
                                         "<Ie Name=\"Card\" Style=\"14\"/>"
                                         "<Ie Name=\"BDate\" Style=\"5\" DefaultValue=\"6 07:30:00\"/>"));
    grid->LoadReport(id);
    // The text row's value contains '=', which the parameter line keeps as is.
    row(QStringLiteral("Text"))->Editor()->SetValue(QStringLiteral("a=b"));
    const QDate today = QDate::currentDate();
    const QString monthStart = QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString monthEnd = QDate(today.year(), today.month(), today.daysInMonth()).toString(QStringLiteral("yyyy-MM-dd"));
    const QString todayText = today.toString(QStringLiteral("yyyy-MM-dd"));
    // The second "BDate" replaces the first one's line.
    EXPECT_EQ(grid->GetParams(), QStringLiteral("Emp=%1\r\nWho=%1\r\n#Who=赵敏\r\nBDate=%2 07:30:00\r\nEDate=%3 23:59:59\r\n"
                                                "NoDate=\r\nKind=2\r\nWays=;1\r\nText=a=b\r\nCard=\r\n#Card=\r\n")
                                     .arg(QString::number(employee), todayText, monthEnd));
    // The first BDate's rule 2, the month's first day, no longer appears anywhere.
    EXPECT_FALSE(grid->GetParams().contains(monthStart));
    // A lookup row whose text was cleared gives both lines empty.
    static_cast<TQvButtonEdit*>(row(QStringLiteral("Who"))->Editor())->LineEdit()->clear();
    EXPECT_TRUE(grid->GetParams().contains(QStringLiteral("\r\nWho=\r\n#Who=\r\n")));
}

TEST_P(ReportGridTest, ALookupIsConfiguredWithTheOtherRowsValuesAndTakesThePickedRows)
{
    // The lookup SQL names other rows in angle brackets. Flag is 1 for One and 2 for Several.
    const QString config = QStringLiteral(
        "<Config KeyField=\"BCE01\" DispField=\"BCE03\" Flag=\"%1\"><Configs><Win SZ=\"1\"/><Grid Head=\"1\" RecNo=\"1\" AWS=\"1\">"
        "<Sql>SELECT BCE01, BCE03 FROM BCE1 WHERE '&lt;BDate&gt;' &lt;&gt; '' AND BCE03 &lt;&gt; '&lt;Other&gt;'"
        " AND BCE02 = '&lt;Fixed&gt;' AND '&lt;Unset&gt;' = '&lt;Unset&gt;'</Sql></Grid></Configs></Config>");
    const int id = define(QStringLiteral("T.Lookup"),
                          QStringLiteral("<Ie Name=\"BDate\" Style=\"4\" DefaultValue=\"4\"/>"
                                         "<Ie Name=\"Other\" Style=\"0\"/>"
                                         "<Ie Name=\"Fixed\" Style=\"0\" DefaultValue=\"3\"/>"
                                         "<Ie Name=\"Unset\" Style=\"2\"/>"
                                         "<Ie Name=\"One\" Style=\"1\">")
                              + config.arg(1) + QStringLiteral("</Ie><Ie Name=\"Several\" Style=\"1\">") + config.arg(2)
                              + QStringLiteral("</Ie><Ie Name=\"Last\" Style=\"0\"/>"));
    grid->LoadReport(id);
    window.show();
    // A quote and angle brackets, to see how substitution escapes them.
    row(QStringLiteral("Other"))->Editor()->SetValue(QStringLiteral("O'Brien <Jr>"));

    answers.Then([](QWidget* shown) {
        auto* dialog = qobject_cast<qvhost::DataPickerDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->view()->selectRow(1);
        dialog->accept();
    });
    button(QStringLiteral("One"))->Button(0)->click();
    ASSERT_FALSE(statements.isEmpty());
    const QString year = QString::number(QDate::currentDate().year());
    // BDate (rule 4) substitutes the year's first day. Other's quote is doubled and its brackets
    // stay literal.
    EXPECT_TRUE(statements.last().contains(QStringLiteral("WHERE '%1-01-01' <> ''").arg(year))) << statements.last().toStdString();
    EXPECT_TRUE(statements.last().contains(QStringLiteral("BCE03 <> 'O''Brien <Jr>'")));
    // Fixed has default 3 and is read-only, and it substitutes its key from the login, 0701.
    EXPECT_TRUE(statements.last().contains(QStringLiteral("BCE02 = '0701'")));  // a fixed row gives its key
    EXPECT_TRUE(statements.last().contains(QStringLiteral("'<Unset>' = '<Unset>'")));  // no value: left as written
    // Row 1 of the three answered rows is key 2, 李四. After the pick the focus moves to the next
    // row.
    EXPECT_EQ(row(QStringLiteral("One"))->Key, QStringLiteral("2"));
    EXPECT_EQ(row(QStringLiteral("One"))->DisplayText(), QStringLiteral("李四"));
    EXPECT_EQ(grid->FocusedRow(), row(QStringLiteral("Several")));

    answers.Then([](QWidget* shown) {
        auto* dialog = qobject_cast<qvhost::DataPickerDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        // Flag 2 opens the picker for several rows. Keys join with commas and shown texts with
        // semicolons.
        EXPECT_EQ(dialog->view()->selectionMode(), QAbstractItemView::ExtendedSelection);
        dialog->view()->selectAll();
        dialog->accept();
    });
    button(QStringLiteral("Several"))->Button(0)->click();
    EXPECT_EQ(row(QStringLiteral("Several"))->Key, QStringLiteral("1,2,3"));
    EXPECT_EQ(row(QStringLiteral("Several"))->DisplayText(), QStringLiteral("张三;李四;王五"));

    // A cancelled search leaves the row; Delete empties it.
    answers.Then([](QWidget* shown) { static_cast<QDialog*>(shown)->reject(); });
    button(QStringLiteral("One"))->Button(0)->click();
    EXPECT_EQ(row(QStringLiteral("One"))->Key, QStringLiteral("2"));
    // Delete in the lookup's line edit clears both key and shown text.
    QTest::keyClick(button(QStringLiteral("One"))->LineEdit(), Qt::Key_Delete);
    EXPECT_TRUE(row(QStringLiteral("One"))->Key.isEmpty());
    EXPECT_TRUE(row(QStringLiteral("One"))->DisplayText().isEmpty());
}

TEST_P(ReportGridTest, TheCardReaderFillsItsRowAndAFileChosenBecomesTheValue)
{
    run(QStringLiteral("INSERT INTO VAA1 (VAA03, VAA05) VALUES (?, ?)"), {QStringLiteral("P0007"), QStringLiteral("张三")});
    const int patient = stored(QStringLiteral("SELECT VAA01 FROM VAA1 WHERE VAA03 = 'P0007'")).toInt();
    const int id = define(QStringLiteral("T.Card"), QStringLiteral("<Ie Name=\"Card\" Style=\"14\"/><Ie Name=\"File\" Style=\"13\"/>"));
    grid->LoadReport(id);
    // With no card read the row stays empty.
    button(QStringLiteral("Card"))->Button(0)->click();  // no card on the reader
    EXPECT_TRUE(row(QStringLiteral("Card"))->DisplayText().isEmpty());
    cardNumber = QStringLiteral("P0007");
    // A card number found in VAA1 shows the patient's name and takes the patient's VAA01 as key.
    button(QStringLiteral("Card"))->Button(0)->click();
    EXPECT_EQ(row(QStringLiteral("Card"))->DisplayText(), QStringLiteral("张三"));
    EXPECT_EQ(row(QStringLiteral("Card"))->Key, QString::number(patient));
    cardNumber = QStringLiteral("P9999");  // a card nobody has leaves the row
    button(QStringLiteral("Card"))->Button(0)->click();
    EXPECT_EQ(row(QStringLiteral("Card"))->Key, QString::number(patient));

    const QString chosen = QDir::temp().filePath(QStringLiteral("qv-report-grid.xlsx"));
    answers.Then([&chosen](QWidget* shown) {
        auto* dialog = qobject_cast<QFileDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->nameFilters().contains(QStringLiteral("Excel 2007 (*.xlsx)")));
        dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept();
    });
    // The chosen file exists when the dialog is answered and is removed right after the click.
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    button(QStringLiteral("File"))->Button(0)->click();
    QFile::remove(chosen);
    // The accepted file path becomes the row's value.
    EXPECT_EQ(row(QStringLiteral("File"))->Editor()->Value().toString(), chosen);
}

TEST_P(ReportGridTest, LoadingTheSameReportAgainKeepsItsRowsAndTheSqlLineIsHexadecimalGbk)
{
    const QString sql = QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 <> @$EmpId -- 本人除外");
    const int id = define(QStringLiteral("T.Sql"), QStringLiteral("<Ie Name=\"A\" Style=\"0\"/>"), sql);
    grid->LoadReport(id);
    TcxEditorRow* first = row(QStringLiteral("A"));
    // Reloading the same id keeps the row objects rather than rebuilding them.
    grid->LoadReport(id);
    EXPECT_EQ(row(QStringLiteral("A")), first);
    // The stored SQL ends the grid's SQL after a Declare header for @$HostId.
    EXPECT_TRUE(grid->SQL().endsWith(QStringLiteral("\r\n") + sql));
    EXPECT_TRUE(grid->SQL().startsWith(QStringLiteral("Declare @$HostId int")));
    // The SQL line is "$SQL=" plus the hex text, and decoding everything after those five
    // characters gives the SQL back.
    EXPECT_EQ(grid->GetSQLLine(), QStringLiteral("$SQL=") + StrToHex(grid->SQL()));
    EXPECT_EQ(HexToStr(grid->GetSQLLine().mid(5)), grid->SQL());
    // No such definition: nothing changes.
    grid->LoadReport(id + 100);
    EXPECT_EQ(grid->ReportId(), id);
    EXPECT_EQ(grid->ParamRows().size(), 1);
    // A definition that is no XML gives no rows and no error.
    grid->SetConfig(QStringLiteral("<Root><Params>"));
    EXPECT_TRUE(grid->ParamRows().isEmpty());
    EXPECT_TRUE(grid->SQL().isEmpty());
}

TEST_P(ReportGridTest, TheRightToEditQueriesIsAskedOnceInTheModulesLife)
{
    const int id = define(QStringLiteral("T.Right"), QStringLiteral("<Ie Name=\"Guarded\" Style=\"0\" Privilege=\"2\"/>"));
    grid->LoadReport(id);
    EXPECT_TRUE(row(QStringLiteral("Guarded"))->ReadOnly());
    // Granting the right after the first load does not help a new grid, because the answer was
    // kept from the first check.
    grantCommand(16, {QStringLiteral("act_EditQuery")});
    TcxVerticalGridEx2 later;
    later.LoadReport(id);
    EXPECT_TRUE(later.ParamRow(QStringLiteral("Guarded"))->ReadOnly());
    // Only after the kept answer is dropped does a new grid ask again and make Guarded editable.
    ForgetQueryEditRight();  // a new module life
    TcxVerticalGridEx2 renewed;
    renewed.LoadReport(id);
    EXPECT_FALSE(renewed.ParamRow(QStringLiteral("Guarded"))->ReadOnly());
}

// Runs the grid tests once per database backend.
QVDB_INSTANTIATE_BACKENDS(ReportGridTest);

} // namespace
