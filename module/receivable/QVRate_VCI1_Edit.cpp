/*
 * Runs the dialog that records one collection: a one-row header in m_header, the debtor's due
 * lines in m_lines and the amount per payment kind in m_payments. Picking a unit or a patient, or
 * a search, loads the lines. LinesLoaded and LineEdited turn the ticked lines into the header's
 * due (VCI04) and paid (VCI05) amounts. A paid amount typed into the unbound paid row is spread
 * over the lines by TVCISpreadRules. m_spreading turns off the line checks and reactions while the
 * code writes lines itself, and m_chosen keeps the ticks as last seen. Save checks the header,
 * sends header, lines and payments as one XML packet, then prints according to the print mode.
 */
#include "receivable/QVRate_VCI1_Edit.h"

#include "data/CoreDataModule.h"
#include "data/uDataSetXML.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "data/uQvTableUpdate.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "frame/uQvUserInfo.h"
#include "print/uPrintPackage.h"
#include "print/uReportQuery.h"
#include "ui/uCoreDlg.h"
#include "ui/uDefine_Fields_Obj.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"
#include "ui/uQvVerticalGrid.h"
#include "ui/uReportEmbeded.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int HeaderScript = 8090;
constexpr int PatientsScript = 8089;
constexpr int UnitsScript = 12075;
constexpr int GroupUnitScript = 20102;
constexpr int PickMode = 1572865;
// The report definition that loads due lines through the condition service; LinesLoaded requires
// it to yield a VDF05 column.
const QString LinesReport = QStringLiteral("ZD.1AccountDueInfo");
const QString SearchReport = QStringLiteral("ZD.AccountDueQuery");
// VCI01 comes back as an output parameter holding the new collection's id.
const QString SaveStatement = QStringLiteral("Exec QVRate_VCI1_Update :XML , :VCI01 out , :ATTRS");
const QString AmountFormat = QStringLiteral("0.####");
const QString Hint = QStringLiteral("     提示：输入付款金额后，请点击对勾按钮，系统自动分配到明细");

// Field names here are plain ASCII, so the Latin-1 conversion is exact.
QString Field(const char* name)
{
    return QString::fromLatin1(name);
}

// Null and text that does not parse both give zero. The text is trimmed first, so " 12.5 " reads
// as 12.5 and "abc" as 0.
Currency CurrencyOf(const QVariant& value)
{
    if (value.isNull())
        return Currency();
    return Currency::parse(value.toString().trimmed().toStdString()).value_or(Currency());
}

// `selected` comes first; LinesLoaded makes it the check column and, with VDF05, the only editable
// one.
std::vector<TQvColumnSpec> LineColumns()
{
    std::vector<TQvColumnSpec> columns = {{"selected", QStringLiteral("选择")},   {"Type", QStringLiteral("类型")},
                                          {"VDF04", QStringLiteral("应付金额")}, {"VDF05", QStringLiteral("付款金额")},
                                          {"VBL14", QStringLiteral("支付方式")}, {"VBL18", QStringLiteral("时间")},
                                          {"BCE03", QStringLiteral("操作员")}};
    return columns;
}

} // namespace

TfrmQVRate_VCI1_Edit::TfrmQVRate_VCI1_Edit(QWidget* owner) : TDForm(owner), m_actions(this)
{
    setWindowTitle(QStringLiteral("收款"));
    m_actions.Add({
        {"Act_SelectAll", QStringLiteral("全选"), [this] { SelectAll(); }, 0, QKeySequence(Qt::CTRL | Qt::Key_Y), false},
        {"Act_Invert", QStringLiteral("反选"), [this] { InvertSelection(); }, 0, {}, false},
        {"Act_Search", QStringLiteral("查询"), [this] { Search(); }, 1122, {}, false},
        {"Act_Save", QStringLiteral("保存"), [this] { Save(); }, 1115, QKeySequence(Qt::CTRL | Qt::Key_E), false},
        {"Act_Close", QStringLiteral("取消"), [this] { done(mrCancel); }, 1110, QKeySequence(Qt::CTRL | Qt::Key_Delete), false},
    });
    BuildLayout();
    // The payment table is created after BuildLayout because it binds to m_paymentGrid, which is
    // built there.
    m_payments = std::make_unique<TPaymentTable>();
    QvGuard([this] {
        m_payments->SetScene(QStringLiteral("02"));
        m_payments->BindGrid(m_paymentGrid);
        m_payments->SetOnAmountChanged(
            [this](TQvEditor*, TPaymentTable& table, const QVariant& value, TField& field) { PaymentChanged(table, value, field); });
        m_payments->SetOnNumberButton([this](TQvEditor*, const QString& code, const QString&) { NumberButton(code); });
        // Comes after the payment table is set up, because it resets that table's total.
        SetUpCollection();
    });
    // Settings are read before the attribute panel is touched, since its visibility follows
    // m_attributesShown set in ReadSettings.
    QvGuard([this] {
        ReadSettings();
        m_lineGrid->SetDataSet(&m_lines);
        m_attributePanel->setVisible(m_attributesShown);
        if (m_attributesShown) {
            m_attributes = std::make_unique<TQVDefineFields>(m_attributeGrid);
            m_attributes->CreateUI(QStringLiteral("VCI1"), QString());
            // The panel stays shown only when the site's field definitions created at least one
            // row.
            m_attributePanel->setVisible(m_attributeGrid->RowCount() > 0);
        }
        PrintPackage->FillReportFormats(m_reportPicker, ReportCode, m_reportId);
    });
    resize(1000, 680);
}

TfrmQVRate_VCI1_Edit::~TfrmQVRate_VCI1_Edit()
{
    // The line handlers capture this, so they are removed before the members they use go away.
    m_lines.Events().BeforePost = nullptr;
    m_lines.Events().AfterPost = nullptr;
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    // The combined-search choice is stored as 1 or 0 and read back on the next first show.
    settings.setValue(QStringLiteral("Params/Assembly"), m_combined->isChecked() ? 1 : 0);
}

int TfrmQVRate_VCI1_Edit::Execute()
{
    TfrmQVRate_VCI1_Edit dialog;
    return dialog.ShowModal();
}

QString TfrmQVRate_VCI1_Edit::SettingsPath()
{
    // The user's own configuration folder: a workstation's users never share
    // or need write access to the program folder.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(base).filePath(QStringLiteral("Config/") + SettingsFile);
}

// Example: patient 15, empty unit and kind 0 give
// "VAA01=15\r\nBAQ03=\r\nAType=0\r\nStartDate=\r\nEndDate=". Unit picks pass patient 0 and kind 1;
// patient picks pass an empty unit and kind 0.
QString TfrmQVRate_VCI1_Edit::DebtorCondition(int patient, const QString& unit, int kind)
{
    return QStringLiteral("VAA01=%1\r\nBAQ03=%2\r\nAType=%3\r\nStartDate=\r\nEndDate=").arg(patient).arg(unit).arg(kind);
}

QAction* TfrmQVRate_VCI1_Edit::ActionNamed(const QString& name) const
{
    return m_actions[name.toLatin1().constData()];
}

// The paid row is bound to no field, so VCI05 is answered from m_paidRow. Other names are matched
// against the rows' field names, and nullptr comes back when none matches.
TQvEditorRow* TfrmQVRate_VCI1_Edit::RowOf(const QString& field) const
{
    if (field == QLatin1String("VCI05"))
        return m_paidRow;
    for (int i = 0; i < m_headerGrid->RowCount(); ++i)
        if (auto* row = qobject_cast<TQvEditorRow*>(m_headerGrid->Row(i)); row && row->FieldName() == field)
            return row;
    return nullptr;
}

void TfrmQVRate_VCI1_Edit::BuildLayout()
{
    m_combined = new QCheckBox(QStringLiteral("组合查询"), this);
    m_reportPicker = new QComboBox(this);
    m_reportPicker->setVisible(false);
    QToolBar* bar = m_actions.ToolBar(this, {"Act_SelectAll", "Act_Invert", "Act_Search", "|", "Act_Save", "Act_Close"});
    auto* hint = new QLabel(Hint, this);
    hint->setStyleSheet(QStringLiteral("color: red;"));
    bar->addWidget(hint);
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    bar->addWidget(m_combined);

    m_searchBox = new QGroupBox(this);
    m_searchGrid = new TcxVerticalGridEx2(m_searchBox);
    auto* searchLayout = new QVBoxLayout(m_searchBox);
    searchLayout->addWidget(m_searchGrid);
    // The search pane shows only while the combined-search box is ticked.
    connect(m_combined, &QCheckBox::toggled, m_searchBox, &QWidget::setVisible);

    m_headerGrid = new TQvVerticalGrid(this);
    m_headerGrid->setObjectName(QStringLiteral("grd_Collection"));
    m_headerGrid->SetRowHeaderWidth(123);
    TQvEditorProperties button;
    button.Kind = TQvEditorKind::ekButton;
    TQvEditorProperties readOnly;
    readOnly.ReadOnly = true;
    TQvEditorProperties currency;
    currency.Kind = TQvEditorKind::ekCurrency;
    currency.DisplayFormat = AmountFormat;
    TQvEditorProperties paid;
    paid.Kind = TQvEditorKind::ekButton;
    paid.Buttons = {{TQvButtonKind::bkText, QStringLiteral("√")}};
    paid.EmptyText = QStringLiteral("此处输入金额后，点击对勾按钮可自动分配到明细");
    paid.EmptyTextColor = Qt::red;
    TQvEditorProperties dateTime;
    dateTime.Kind = TQvEditorKind::ekDateTime;
    TQvEditorProperties memo;
    memo.Kind = TQvEditorKind::ekMemo;
    memo.MemoLines = 4;
    TQvCategoryRow* unitInfo = m_headerGrid->AddCategory(QStringLiteral("单位信息"));
    TQvEditorRow* unit = m_headerGrid->AddEditorRow(QStringLiteral("单位"), button, unitInfo, Field("BAQ03"));
    TQvCategoryRow* patientInfo = m_headerGrid->AddCategory(QStringLiteral("病人信息"));
    TQvEditorRow* patient = m_headerGrid->AddEditorRow(QStringLiteral("姓名"), button, patientInfo, Field("VAA05"));
    m_headerGrid->AddEditorRow(QStringLiteral("年龄"), readOnly, patientInfo, Field("VAA10"));
    m_headerGrid->AddEditorRow(QStringLiteral("性别"), readOnly, patientInfo, Field("ABW02"));
    TQvCategoryRow* payInfo = m_headerGrid->AddCategory(QStringLiteral("缴款信息"));
    m_headerGrid->AddEditorRow(QStringLiteral("应付金额"), currency, payInfo, Field("VCI04"));
    // No field name: this row is reached through m_paidRow, and PaidEntered writes its value to
    // the header.
    TQvEditorRow* paidRow = m_headerGrid->AddEditorRow(QStringLiteral("付款金额"), paid, payInfo);
    paidRow->SetRequired(true);
    m_paidRow = paidRow;
    // The payer is required here, yet Save also accepts an empty payer when a unit is set.
    m_headerGrid->AddEditorRow(QStringLiteral("付款人"), TQvEditorProperties{}, payInfo, Field("VCI06"))->SetRequired(true);
    m_headerGrid->AddEditorRow(QStringLiteral("收款人"), readOnly, payInfo, Field("BCE03A"));
    m_headerGrid->AddEditorRow(QStringLiteral("收款时间"), dateTime, payInfo, Field("VCI10"));
    m_headerGrid->AddEditorRow(QStringLiteral("备注"), memo, payInfo, Field("VCI07"));
    unit->Editor()->setObjectName(QStringLiteral("UnitEditor"));
    patient->Editor()->setObjectName(QStringLiteral("PatientEditor"));
    connect(static_cast<TQvButtonEdit*>(unit->Editor()), &TQvButtonEdit::ButtonClick, this, [this] { QvGuard([this] { PickUnit(); }); });
    connect(static_cast<TQvButtonEdit*>(patient->Editor()), &TQvButtonEdit::ButtonClick, this,
            [this] { QvGuard([this] { PickPatient(); }); });
    // The paid amount is not bound: what is typed is checked before it is
    // stored, and the "√" button spreads what the editor holds.
    auto* paidEditor = static_cast<TQvButtonEdit*>(paidRow->Editor());
    paidEditor->setObjectName(QStringLiteral("PaidEditor"));
    connect(paidEditor, &TQvButtonEdit::ButtonClick, this, [this] { QvGuard([this] { SpreadTyped(); }); });
    // Committing a value in the paid editor spreads it just as the √ button does; both go through
    // PaidEntered.
    connect(paidEditor, &TQvEditor::ValueCommitted, this, [this, paidEditor] { QvGuard([this, paidEditor] { PaidEntered(paidEditor->Value()); }); });

    m_attributeGrid = new TQvVerticalGrid(this);
    m_attributeGrid->setObjectName(QStringLiteral("grd_Attributes"));
    // The attribute panel is the grid itself, so hiding the panel hides the grid.
    m_attributePanel = m_attributeGrid;

    auto* paymentPanel = new QWidget(this);
    auto* paymentLayout = new QVBoxLayout(paymentPanel);
    paymentLayout->setContentsMargins(0, 0, 0, 0);
    auto* sections = new QHBoxLayout;
    for (const char* section : {"结算方式", "金额", "结算号码"})
        sections->addWidget(new QLabel(QString::fromUtf8(section), paymentPanel));
    paymentLayout->addLayout(sections);
    paymentLayout->addWidget(new QLabel(QStringLiteral("结算号码为银联结帐后返回结算号码"), paymentPanel));
    m_paymentGrid = new TQvVerticalGrid(paymentPanel);
    m_paymentGrid->setObjectName(QStringLiteral("grd_Payments"));
    m_paymentGrid->SetRowHeaderWidth(81);
    paymentLayout->addWidget(m_paymentGrid, 1);

    m_selectedLabel = new QLabel(QStringLiteral("选中金额合计：0"), this);
    m_selectedLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));

    m_lineGrid = new TQvGrid(this);
    m_lineGrid->setObjectName(QStringLiteral("LineGrid"));
    TQvGridViewOptions options;
    options.Indicator = true;
    options.GroupByBox = false;
    options.Footer = true;
    m_lineGrid->SetViewOptions(options);
    m_lineGrid->SetColumnSpecs(LineColumns());
    m_lineGrid->SetLevelCaption(QStringLiteral("应收款信息"));

    auto* top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(m_headerGrid);
    top->addWidget(m_attributeGrid);
    top->addWidget(paymentPanel);
    // Room for every pane's values: the site's fields are typed into too.
    m_attributeGrid->setMinimumWidth(200);
    top->setStretchFactor(0, 3);
    top->setStretchFactor(1, 2);
    top->setStretchFactor(2, 2);
    top->setSizes({450, 240, 300});
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(top, 1);
    rightLayout->addWidget(m_selectedLabel);
    rightLayout->addWidget(m_lineGrid, 1);
    auto* main = new QSplitter(Qt::Horizontal, this);
    main->addWidget(m_searchBox);
    main->addWidget(right);
    main->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(main, 1);

    // A line's paid amount typed above its due is refused; the spread may
    // put an allowed overpayment on the last chosen line.
    m_lines.Events().BeforePost = [this](TMemTable& lines) {
        // Example: a line due 50 with 60 typed as paid is refused when the user posts it.
        if (!m_spreading && lines.FieldByName(Field("VDF05")).AsCurrency() > lines.FieldByName(Field("VDF04")).AsCurrency())
            throw Exception(QStringLiteral("付款金额不能大于应付金额。"));
    };
}

// An empty collection by the signed-in employee, every payment kind at 0.
void TfrmQVRate_VCI1_Edit::SetUpCollection()
{
    // The header script is formatted with -1 and its first row becomes the new header. The
    // payments total goes back to zero and no patient is held.
    CoreDM->OpenScriptFmt(m_header, {-1}, HeaderScript, false, true, false);
    m_header.First();
    m_patient = 0;
    m_payments->SetTotal(Currency());
    m_header.Edit();
    // The collection time is the server's time, not the workstation's, and the receiver is the
    // signed-in employee.
    m_header.FieldByName(Field("VCI10")).SetValue(CoreDM->GetServerTime());
    m_header.FieldByName(Field("BCE03A")).SetAsString(QVUserInfo::EmpName());
    m_header.Post();
    m_headerGrid->SetDataSet(&m_header);
    // The due editor is given the field's value directly, as LinesLoaded and LineEdited also do
    // after each change.
    RowOf(Field("VCI04"))->Editor()->SetValue(m_header.FieldByName(Field("VCI04")).Value());
    m_headerGrid->SetFocusedRow(RowOf(Field("VAA05")));
}

void TfrmQVRate_VCI1_Edit::ReadSettings()
{
    TMemTable printMode;
    // The print mode comes from the user parameter row's Value field; with no row, PrintModeOf
    // gets an empty string.
    CoreDM->OpenUserParameters(printMode, TVCIParamRules::ProductId, TVCIParamRules::ProgramId, 1);
    const TField* value = printMode.Active() && !printMode.IsEmpty() ? printMode.FindField(QStringLiteral("Value")) : nullptr;
    m_settings.printMode = TVCIParamRules::PrintModeOf(value ? value->AsString() : QString());
    // Each flag is on only when its parameter reads exactly "1".
    const auto flag = [](int number) {
        return QvApplication->GetParameter(TVCIParamRules::ProductId, TVCIParamRules::ProgramId, number, 1) == QLatin1String("1");
    };
    m_settings.allowOverpay = flag(2);
    m_settings.payerIsGroupUnit = flag(3);
    m_settings.payerIsDebtor = flag(4);
    m_settings.amountIsSelection = flag(5);
    m_attributesShown = QvApplication->GetParameter(9999, 9999, 114, 1) == QLatin1String("1");
}

void TfrmQVRate_VCI1_Edit::showEvent(QShowEvent* event)
{
    m_actions.LoadIcons();
    TDForm::showEvent(event);
    // The combined-search choice and the search report load on the first show only; icons load on
    // every show.
    if (m_shown)
        return;
    m_shown = true;
    const QSettings settings(SettingsPath(), QSettings::IniFormat);
    m_combined->setChecked(settings.value(QStringLiteral("Params/Assembly"), 0).toInt() == 1);
    m_searchBox->setVisible(m_combined->isChecked());
    QvGuard([this] {
        m_searchGrid->LoadReport(QvApplication->LookupId(SearchReport));
        m_searchBox->setTitle(m_searchGrid->ReportName());
    });
}

// Every header change is one Edit and Post of the single header row.
void TfrmQVRate_VCI1_Edit::SetHeader(const QString& field, const QVariant& value)
{
    m_header.Edit();
    m_header.FieldByName(field).SetValue(value);
    m_header.Post();
}

void TfrmQVRate_VCI1_Edit::ShowSelected(Currency due)
{
    m_selectedLabel->setText(TVCISpreadRules::SelectedLabel(due));
}

void TfrmQVRate_VCI1_Edit::PickUnit()
{
    auto* editor = static_cast<TQvButtonEdit*>(RowOf(Field("BAQ03"))->Editor());
    // A cancelled pick leaves header and lines untouched; the editor's trimmed text seeds the
    // search.
    if (!DataPicker->Pick(editor, UnitsScript, editor->Text().trimmed(), PickMode))
        return;
    const QString unit = DataPicker->FieldByName(Field("BAQ03")).AsString();
    SetHeader(Field("BAQ03"), unit);
    // When the payer is set to follow the debtor, the unit also becomes the payer.
    if (m_settings.payerIsDebtor)
        SetHeader(Field("VCI06"), unit);
    LoadLines(DebtorCondition(0, unit, 1));
    m_headerGrid->setFocus();
}

void TfrmQVRate_VCI1_Edit::PickPatient()
{
    auto* editor = static_cast<TQvButtonEdit*>(RowOf(Field("VAA05"))->Editor());
    if (!DataPicker->Pick(editor, PatientsScript, editor->Text().trimmed(), PickMode))
        return;
    m_patient = DataPicker->FieldByName(Field("VAA01")).AsInteger();
    const QString name = DataPicker->FieldByName(Field("VAA05")).AsString();
    // All the patient's fields are written in one edit and post.
    m_header.Edit();
    m_header.FieldByName(Field("VAA01")).SetAsInteger(m_patient);
    m_header.FieldByName(Field("VAA05")).SetAsString(name);
    m_header.FieldByName(Field("VAA10")).SetAsInteger(DataPicker->FieldByName(Field("VAA10")).AsInteger());
    m_header.FieldByName(Field("ABW02")).SetAsString(DataPicker->FieldByName(Field("ABW02")).AsString());
    if (m_settings.payerIsDebtor)
        m_header.FieldByName(Field("VCI06")).SetAsString(name);
    m_header.Post();
    // When the payer is to be the patient's group unit, a unit found here overrides the payer name
    // set just above. With none found, the name stays.
    if (m_settings.payerIsGroupUnit) {
        TMemTable group;
        CoreDM->OpenScriptFmt(group, {m_patient}, GroupUnitScript, true, true, false);
        const QString unit = group.Active() && !group.IsEmpty() ? group.FieldByName(Field("PEB03")).AsString() : QString();
        if (!unit.isEmpty())
            SetHeader(Field("VCI06"), unit);
    }
    LoadLines(DebtorCondition(m_patient, QString(), 0));
    // Focus moves to the due amount once the lines are in.
    m_headerGrid->SetFocusedRow(RowOf(Field("VCI04")));
}

void TfrmQVRate_VCI1_Edit::LoadLines(const QString& condition, bool askConditions)
{
    {
        const TQvControlsDisabled quiet(m_lines);
        // NoDialog is the inverse of askConditions. The service's answer is not checked here, so
        // LinesLoaded runs whatever the service answered.
        Report_Query::OpenWithDialog(LinesReport, condition, &m_lines, !askConditions);
    }
    LinesLoaded(false);
}

// After a load: the due and paid amounts of the chosen lines.
void TfrmQVRate_VCI1_Edit::LinesLoaded(bool recomputePaid)
{
    m_lineGrid->SetDataSet(&m_lines);
    // A missing table or a missing VDF05 column stops here, before any grid setup.
    if (!m_lines.Active() || !m_lines.FindField(Field("VDF05")))
        throw Exception(QStringLiteral("未找到系统必须的字段[VDF05]，请联系管理员调整报表[ZD.1AccountDueInfo]"));
    m_lineGrid->SetCheckColumn(Field("selected"));
    m_lineGrid->ClearFooterSummaries();
    for (const char* amount : {"VDF04", "VDF05"}) {
        const int column = m_lineGrid->ColumnOfField(Field(amount));
        m_lineGrid->SetColumnDisplayFormat(column, AmountFormat);
        m_lineGrid->AddFooterSummary(column, TQvSummaryKind::skSum, AmountFormat);
    }
    for (int column = 0; column < m_lineGrid->ColumnCount(); ++column) {
        const QString field = m_lineGrid->ColumnFieldName(column);
        // Only the tick and the paid amount can be edited.
        m_lineGrid->SetColumnEditing(column, field == QLatin1String("selected") || field == QLatin1String("VDF05"));
    }
    // Set again on every load. Posts made by the user go to LineEdited; posts made while
    // m_spreading is set do not.
    m_lines.Events().AfterPost = [this](TMemTable&) {
        if (!m_spreading)
            QvGuard([this] { LineEdited(); });
    };
    // The tick snapshot is taken before any spread, so LineEdited compares against the loaded
    // ticks.
    RememberSelection();
    if (LinesEmpty()) {
        ShowSelected(Currency());
        return;
    }
    const std::vector<TDueLine> lines = ReadLines();
    const Currency due = TVCISpreadRules::SelectedDue(lines);
    SetHeader(Field("VCI04"), QString::fromStdString(due.toString(4)));
    // A plain load with the amount following the selection sets paid to the due and spreads it
    // when positive. A search (recomputePaid) or the other setting takes paid as the sum of the
    // ticked lines' paid amounts. Example: ticked dues 30 and 20 give a due of 50, then a paid of
    // 50 that is spread.
    if (!recomputePaid && m_settings.amountIsSelection) {
        SetHeader(Field("VCI05"), QString::fromStdString(due.toString(4)));
        m_payments->SetTotal(due);
        if (due > Currency())
            SpreadOverLines(due);
    } else {
        SetHeader(Field("VCI05"), QString::fromStdString(TVCISpreadRules::SelectedPaid(lines).toString(4)));
    }
    // Both editors are given the header's values explicitly; the paid one is bound to no field.
    RowOf(Field("VCI04"))->Editor()->SetValue(m_header.FieldByName(Field("VCI04")).Value());
    RowOf(Field("VCI05"))->Editor()->SetValue(TVCISpreadRules::AmountText(m_header.FieldByName(Field("VCI05")).AsCurrency()));
    ShowSelected(due);
}

void TfrmQVRate_VCI1_Edit::Search()
{
    m_searchGrid->PostEditor();
    QvApplication->ShowWaitText(QStringLiteral("系统正在检索数据，请稍后......"));
    // The wait text is hidden by this local object's destructor on every exit, exceptions
    // included.
    struct TWaitText {
        ~TWaitText() { QvApplication->HideWaitText(); }
    } waitText;
    {
        const TQvControlsDisabled quiet(m_lines);
        // The request is the search grid's SQL line followed by its parameters, run without the
        // condition service.
        Report_Query::Open(m_searchGrid->GetSQLLine() + QStringLiteral("\r\n") + m_searchGrid->GetParams(), &m_lines);
    }
    // true: a search keeps the loaded paid amounts instead of replacing them with the due.
    LinesLoaded(true);
}

std::vector<TDueLine> TfrmQVRate_VCI1_Edit::ReadLines()
{
    // One entry per record in table order, which WriteLines and LineEdited rely on to match
    // entries to records by position; empty when there are no lines.
    std::vector<TDueLine> lines;
    if (LinesEmpty())
        return lines;
    const TQvControlsDisabled quiet(m_lines);
    const int focused = m_lines.RecNo();
    // Fields found once: a look-up by name per line would cost more than the line.
    const TField& due = m_lines.FieldByName(Field("VDF04"));
    const TField& paid = m_lines.FieldByName(Field("VDF05"));
    const TField& selected = m_lines.FieldByName(Field("selected"));
    lines.reserve(static_cast<size_t>(m_lines.RecordCount()));
    for (m_lines.First(); !m_lines.Eof(); m_lines.Next())
        lines.push_back({due.AsCurrency(), paid.AsCurrency(), selected.AsInteger() == 1});
    // The focused record is restored, so reading does not move the user's place.
    m_lines.SetRecNo(focused);
    return lines;
}

void TfrmQVRate_VCI1_Edit::WriteLines(const std::vector<TDueLine>& lines)
{
    const TQvControlsDisabled quiet(m_lines);
    const int focused = m_lines.RecNo();
    // With m_spreading set, posts here skip the overpay check and the AfterPost reaction. It is
    // reset on both the normal and the exception path.
    m_spreading = true;
    size_t index = 0;
    TField& paid = m_lines.FieldByName(Field("VDF05"));
    try {
        // Stops at the shorter of the table and the vector.
        for (m_lines.First(); !m_lines.Eof() && index < lines.size(); m_lines.Next(), ++index) {
            // A line already holding the value is skipped, except when its paid field is null, in
            // which case the value is written.
            if (paid.AsCurrency() == lines[index].paid && !paid.IsNull())
                continue;
            m_lines.Edit();
            paid.SetAsCurrency(lines[index].paid);
            m_lines.Post();
        }
    } catch (...) {
        m_spreading = false;
        throw;
    }
    m_spreading = false;
    m_lines.SetRecNo(focused);
}

void TfrmQVRate_VCI1_Edit::SpreadOverLines(Currency amount)
{
    // A pending edit is posted first, so the spread reads what the user just typed.
    if (m_lines.Active() && m_lines.State() != TDataSetState::dsBrowse)
        m_lines.Post();
    std::vector<TDueLine> lines = ReadLines();
    // The rule either fills in the paid amounts in lines or answers why it refuses; on a refusal
    // nothing is written.
    if (const std::optional<QString> refusal = TVCISpreadRules::Spread(lines, amount))
        throw Exception(*refusal);
    WriteLines(lines);
}

void TfrmQVRate_VCI1_Edit::SetSelection(const std::function<int(int)>& change)
{
    if (LinesEmpty())
        return;
    {
        const TQvControlsDisabled quiet(m_lines);
        const int focused = m_lines.RecNo();
        // m_spreading keeps each post from running LineEdited. The label is updated once after the
        // loop, and the header amounts stay as they were.
        m_spreading = true;
        TField& selected = m_lines.FieldByName(Field("selected"));
        for (m_lines.First(); !m_lines.Eof(); m_lines.Next()) {
            m_lines.Edit();
            selected.SetAsInteger(change(selected.AsInteger()));
            m_lines.Post();
        }
        m_spreading = false;
        m_lines.SetRecNo(focused);
    }
    RememberSelection();
    ShowSelected(TVCISpreadRules::SelectedDue(ReadLines()));
}

void TfrmQVRate_VCI1_Edit::SelectAll()
{
    SetSelection([](int) { return 1; });
}

void TfrmQVRate_VCI1_Edit::InvertSelection()
{
    SetSelection([](int old) { return old ^ 1; });
}

// A line posted by the user: a tick re-reads the due amount (and with the
// amount following the selection spreads it again); a paid amount becomes
// the header's paid amount.
void TfrmQVRate_VCI1_Edit::LineEdited()
{
    // RecNo counts from 1 and the snapshot from 0. Example: with snapshot [true, false], ticking
    // record 2 reads index 1, false before and true now, so the tick changed. A post with the tick
    // unchanged counts as a paid edit.
    const size_t row = static_cast<size_t>(m_lines.RecNo() - 1);
    const bool tickChanged =
        row < m_chosen.size() && m_chosen[row] != (m_lines.FieldByName(Field("selected")).AsInteger() == 1);
    const std::vector<TDueLine> lines = ReadLines();
    const Currency due = TVCISpreadRules::SelectedDue(lines);
    if (tickChanged) {
        SetHeader(Field("VCI04"), QString::fromStdString(due.toString(4)));
        if (m_settings.amountIsSelection) {
            SetHeader(Field("VCI05"), QString::fromStdString(due.toString(4)));
            m_payments->SetTotal(due);
            if (due > Currency())
                SpreadOverLines(due);
        }
        ShowSelected(due);
    } else {
        // A paid edit: the header paid and the payments total become the sum of the ticked lines'
        // paid amounts.
        const Currency paid = TVCISpreadRules::SelectedPaid(lines);
        SetHeader(Field("VCI05"), QString::fromStdString(paid.toString(4)));
        m_payments->SetTotal(paid);
    }
    RowOf(Field("VCI04"))->Editor()->SetValue(m_header.FieldByName(Field("VCI04")).Value());
    RowOf(Field("VCI05"))->Editor()->SetValue(TVCISpreadRules::AmountText(m_header.FieldByName(Field("VCI05")).AsCurrency()));
    // The snapshot is refreshed, so the next post is compared with the ticks as they are now.
    RememberSelection();
}

void TfrmQVRate_VCI1_Edit::RememberSelection()
{
    m_chosen.clear();
    for (const TDueLine& line : ReadLines())
        m_chosen.push_back(line.selected);
}

void TfrmQVRate_VCI1_Edit::PaidEntered(const QVariant& value)
{
    // Example: with a due of 100, typing 120 is refused unless overpayment is allowed. Typing 80
    // sets the header paid and the payments total to 80, then spreads 80.
    const Currency due = m_header.FieldByName(Field("VCI04")).AsCurrency();
    const Currency paid = CurrencyOf(value);
    if (paid > due && !m_settings.allowOverpay)
        throw Exception(QStringLiteral("付款金额不能大于应付金额。"));
    SetHeader(Field("VCI05"), QString::fromStdString(paid.toString(4)));
    m_payments->SetTotal(paid);
    SpreadOverLines(paid);
}

void TfrmQVRate_VCI1_Edit::SpreadTyped()
{
    // Without a paid row there is nothing to spread.
    TQvEditor* editor = RowOf(Field("VCI05")) ? RowOf(Field("VCI05"))->Editor() : nullptr;
    if (!editor)
        return;
    PaidEntered(editor->Value());
}

// A kind's amount typed: the balancing kind takes what the others leave of
// the paid amount; more than the paid amount is refused and undone.
void TfrmQVRate_VCI1_Edit::PaymentChanged(TPaymentTable& table, const QVariant& value, TField& field)
{
    // Nothing happens with no lines loaded, or for the balancing kind's own field.
    if (LinesEmpty() || &field == table.BalancingField())
        return;
    const QVariant old = field.Value();
    table.Edit();
    field.SetValue(value);
    table.Post();
    // Spread is checked against the header's paid amount. On a refusal the old value is put back
    // and the user told, so the rejected amount is not kept.
    if (!table.Spread(m_header.FieldByName(Field("VCI05")).AsCurrency())) {
        table.Edit();
        field.SetValue(old);
        table.Post();
        MsgBox(QStringLiteral("病人所交金额大于应付金额，请检查."), QStringLiteral("提示"), MB_ICONINFORMATION);
        return;
    }
    // Index 0 is not searched, and when several kinds have code "06" the last one is used.
    int unitKind = -1;
    for (int i = 1; i < table.KindCount(); ++i)
        if (table.KindCode(i) == QLatin1String("06"))
            unitKind = i;
    // A positive amount on kind "06" gets the header's unit (BAQ03) as its number.
    if (unitKind >= 0 && table.AmountField(unitKind).AsCurrency() > Currency()) {
        table.Edit();
        table.NumberField(unitKind).SetAsString(m_header.FieldByName(Field("BAQ03")).AsString());
        table.Post();
    }
}

void TfrmQVRate_VCI1_Edit::NumberButton(const QString& code)
{
    // Only kind "06" has a pick behind its number button. The focused line edit's trimmed text, if
    // there is one, seeds the pick.
    if (code != QLatin1String("06"))
        return;
    QWidget* active = focusWidget();
    const auto* editor = qobject_cast<QLineEdit*>(active);
    if (!DataPicker->Pick(active, UnitsScript, editor ? editor->text().trimmed() : QString(), PickMode))
        return;
    m_payments->SetNumber(QStringLiteral("06"), DataPicker->FieldByName(Field("BAQ03")).AsString());
}

QString TfrmQVRate_VCI1_Edit::BuildPacket()
{
    const QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
    DataSetToXML(m_header, doc.get(), QStringLiteral("/Root/VCI"));
    DataSetToXML(m_lines, doc.get(), QStringLiteral("/Root/VBL"));
    TQVXMLNode* node = nullptr;
    // ForceNode hands back a node that adopt takes over, as with each child below, so each is
    // released when its QvPtr goes.
    OleCheck(doc->ForceNode(QvWide(QStringLiteral("/Root/PayMents")).in(), &node), doc.get());
    const QvPtr<TQVXMLNode> payments = QvPtr<TQVXMLNode>::adopt(node);
    for (int i = 0; i < m_payments->KindCount(); ++i) {
        const Currency amount = m_payments->AmountField(i).AsCurrency();
        // Kinds with a zero amount are left out of the packet.
        if (amount == Currency())
            continue;
        TQVXMLNode* child = nullptr;
        OleCheck(payments->AddChild(QvWide(QStringLiteral("Ie")).in(), &child), payments.get());
        const QvPtr<TQVXMLNode> element = QvPtr<TQVXMLNode>::adopt(child);
        const auto set = [&](const char* name, const QString& text) {
            OleCheck(element->SetAttribute(QvWide(Field(name)).in(), QvWide(text).in()), element.get());
        };
        set("VBL13", QString::fromStdString(amount.toString(4)));
        set("VBL14", m_payments->KindName(i));
        set("VBL15", m_payments->KindCode(i));
    }
    // Operator information is appended, and a copy of the packet is saved as VCI1.XML in the work
    // folder before the text is returned.
    AppendOperInfo(doc.get());
    QvWide text;
    OleCheck(doc->GetXML(text.out()), doc.get());
    const QString packetFile = QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("VCI1.XML"));
    OleCheck(doc->SaveToFile(QvWide(packetFile).in()), doc.get());
    return text.toQString();
}

void TfrmQVRate_VCI1_Edit::Print()
{
    // When no print job starts, nothing is printed and Save carries on to its success message.
    if (!PrintPackage->BeginJob(false))
        return;
    // The report gets the new collection's id as the variable VCI01.
    PrintPackage->SetVariable(QStringLiteral("VCI01"), QString::number(m_newCollection));
    PrintPackage->LoadReportByCode(ReportCode);
    PrintPackage->Print(m_reportId, false, false);
}

void TfrmQVRate_VCI1_Edit::Save()
{
    // m_errorRow names the header field to focus when a check fails; it is cleared so an earlier
    // failure does not move focus.
    m_errorRow.clear();
    try {
        // Open editors in the header and the line grid are posted first, so the checks see what
        // was typed.
        m_headerGrid->PostEditor();
        if (m_lines.Active() && m_lines.State() != TDataSetState::dsBrowse)
            m_lines.Post();
        m_headerGrid->setFocus();
        if (m_header.FieldByName(Field("VCI04")).AsCurrency() == Currency()) {
            m_errorRow = Field("VCI04");
            throw Exception(QStringLiteral("该病人没有要需要支付的应收款."));
        }
        // Either the payer or the unit must be filled in; with both blank the save is refused and
        // the payer row focused.
        if (m_header.FieldByName(Field("VCI06")).AsString().trimmed().isEmpty() &&
            m_header.FieldByName(Field("BAQ03")).AsString().trimmed().isEmpty()) {
            m_errorRow = Field("VCI06");
            throw Exception(QStringLiteral("付款人不能为空."));
        }
        const Currency paid = m_header.FieldByName(Field("VCI05")).AsCurrency();
        // When the lines' paid sum differs from the header's paid amount, the header amount is
        // spread again before the packet is built.
        if (paid != TVCISpreadRules::SelectedPaid(ReadLines()))
            SpreadOverLines(paid);

        const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
        query->SetSQL(SaveStatement);
        query->ParamByName(QStringLiteral("XML")).SetValue(BuildPacket());
        TQvParameter& id = query->ParamByName(QStringLiteral("VCI01"));
        // VCI01 is set up as an input-output integer starting at 0, and is read back after the run
        // as the new collection's id.
        id.SetDirection(TParamDirection::InputOutput);
        id.SetDataType(TParamType::Integer);
        id.SetValue(0);
        // Without the site's attribute fields, an empty string is sent.
        query->ParamByName(QStringLiteral("ATTRS")).SetValue(m_attributes ? m_attributes->GetValues(QStringLiteral("VCI1")) : QString());
        RunQuery(*query, false, 0, QStringLiteral("保存收款"), true, true);
        m_newCollection = id.Value().toInt();

        // Print mode 0 always prints, and mode 2 asks, printing unless the answer is No. Any other
        // mode saves without printing.
        if (m_settings.printMode == 0 ||
            (m_settings.printMode == 2 && MsgBox(QStringLiteral("是否打印？"), QStringLiteral("提示"), MB_YESNO) != mrNo))
            Print();
    } catch (const std::exception& e) {
        // Focus goes to the failing header row before the message is shown.
        if (!m_errorRow.isEmpty()) {
            m_headerGrid->setFocus();
            m_headerGrid->SetFocusedRow(RowOf(m_errorRow));
        }
        MsgBox(QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        // m_newCollection is set only after the save procedure has run, so a nonzero id here means
        // the save itself went through.
        if (m_newCollection != 0) {
            // Saved, then printing failed: a fresh collection, the lines kept.
            QvGuard([this] {
                SetUpCollection();
                ReadSettings();
            });
            m_newCollection = 0;
        }
        return;
    }
    // Only a full success closes with mrOk, which makes the main window reload its list.
    MsgBox(QStringLiteral("操作成功."), QStringLiteral("提示"), MB_ICONINFORMATION);
    done(mrOk);
}
