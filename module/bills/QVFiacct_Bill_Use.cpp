/*
 * Builds and runs the bill usage window: a toolbar and menus of actions, a print panel and a
 * condition box on the left, and a grouped grid of uses on the right. The condition grid is made
 * on first show from a report definition, and Query then runs that report into m_uses. Each scroll
 * of m_uses outside a load enables the reprint actions by the use's reason and fills the print
 * panel. PrintUse checks the formats, reads the use's print record through a script, builds a
 * TBillPrint and hands it to the invoice printer of the use's kind, querying again after a print.
 */
#include "bills/QVFiacct_Bill_Use.h"

#include "bills/QVFiacct_Make_Invoice.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "data/uQvTableUpdate.h"
#include "frame/uIApplication.h"
#include "print/uQVInvoice.h"
#include "print/uReportQuery.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"
#include "ui/uReportEmbeded.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// The report definition whose id DoFirstShow looks up to load the condition grid.
const QString DefinitionCode = QStringLiteral("Invoice_Use_Info");
// Script that PrintUse runs with the use's FAC01 and its bill kind to read the print record.
constexpr int PrintRecordScript = 18488;

// The report codes of the four bill documents, by bill kind 1–4, and the
// captions of their format combos.
struct TFormatSource {
    const char* Code;
    const char* Caption;
};
// Entry i belongs to bill kind i+1. BuildFormatMenu makes one picker per entry in this order, and
// FormatCombo and Formats index the pickers the same way.
constexpr std::array<TFormatSource, 4> FormatSources = {{{"HIS.S.000001", "挂号单"},
                                                         {"HIS.S.000004", "门诊票据"},
                                                         {"HIS.S.000003", "预交款"},
                                                         {"HIS.S.000006", "住院发票"}}};

// Columns by field and caption; after each Query, BillType and FAB08 become hidden grouping
// columns.
std::vector<TQvColumnSpec> UseColumns()
{
    return {{"BillType", QStringLiteral("票据类型")}, {"FAB08", QStringLiteral("打印日期")},
            {"FAB03", QStringLiteral("票据号码")},    {"NFAB04", QStringLiteral("使用原因")},
            {"BCE03", QStringLiteral("打印人")},      {"FAB14", QStringLiteral("备注")}};
}

} // namespace

Tfrm_Bill_Use::Tfrm_Bill_Use(QWidget* owner) : TCForm(owner), m_actions(this)
{
    setWindowTitle(QStringLiteral("票据使用记录"));
    // Act_Reprint and Act_Invoicing get no handler here; they carry only the enabled state that
    // UseScrolled sets and the radio buttons follow.
    m_actions.Add({
        {"Act_Query", QStringLiteral("查询(F5)"), [this] { Query(); }, 1139, Qt::Key_F5, false},
        {"Act_MakeInvoice", QStringLiteral("开票"), [this] { MakeInvoice(); }, 1158},
        {"Act_Preview", QStringLiteral("预览"), [this] { PrintUse(1); }, 1107},
        {"Act_Print", QStringLiteral("打印"), [this] { PrintUse(0); }, 1113},
        {"Act_Reprint", QStringLiteral("重打")},
        {"Act_Invoicing", QStringLiteral("补打")},
        {"Act_Close", QStringLiteral("关闭"), [this] { close(); }, 1110, QKeySequence(Qt::CTRL | Qt::Key_Y), false},
    });
    // UseScrolled uses the radio buttons and edits made in BuildLayout, so m_uses must not scroll
    // before the next line has run.
    m_uses.Events().AfterScroll = [this](TMemTable&) { UseScrolled(); };
    BuildLayout();
    resize(1100, 680);
}

Tfrm_Bill_Use::~Tfrm_Bill_Use() = default;

QAction* Tfrm_Bill_Use::ActionNamed(const QString& name) const
{
    // The action is found by the name it was given in the constructor list, converted to Latin-1.
    return m_actions[name.toLatin1().constData()];
}

void Tfrm_Bill_Use::BuildLayout()
{
    // The actions of this menu also become the grid's popup actions, so Preview and Print are
    // offered on right click.
    QMenu* basic = m_actions.Menu(QStringLiteral("基本操作"), this, {"Act_Preview", "Act_Print"});
    QMenu* formats = BuildFormatMenu();
    QMenu* help = new QMenu(QStringLiteral("帮助"), this);
    QMenu* mainMenu = m_actions.Menu(QStringLiteral("菜单 "), this, {basic, formats, help, "|", "Act_Close"});
    // The format menu sits both in the main menu and on the toolbar, and both show the same combo
    // widgets.
    m_toolBar = m_actions.ToolBar(this, {mainMenu, "Act_Query", "|", "Act_MakeInvoice", "|", "Act_Preview", "Act_Print",
                                         "|", formats, "Act_Close"});
    m_toolBar->setAccessibleName(QStringLiteral("票据使用记录工具栏"));

    m_grid = new TQvGrid(this);
    m_grid->setObjectName(QStringLiteral("UseGrid"));
    TQvGridViewOptions options;
    options.Indicator = true;
    options.IndicatorSerial = true;
    options.GroupByBox = false;
    options.Editing = false;
    m_grid->SetViewOptions(options);
    m_grid->SetColumnSpecs(UseColumns());
    m_grid->SetPopupActions(basic->actions());
    // Selected rows take the palette highlight with white text and skip the reason look. Other
    // rows start from the base colours and are then tinted by the use's FAB04.
    m_grid->SetOnCustomDrawCell([this](TQvGrid&, TQvCustomDrawCell& cell) {
        if (!m_uses.Active() || m_uses.IsEmpty() || cell.SourceRow < 0)
            return;
        const QPalette& colours = palette();
        if (cell.Selected) {
            cell.Background = colours.color(QPalette::Highlight);
            cell.TextColor = Qt::white;
            return;
        }
        cell.Background = colours.color(QPalette::Base);
        cell.TextColor = colours.color(QPalette::Text);
        const TField* reason = m_uses.FindField(QStringLiteral("FAB04"));
        // The reason is read from the model row at the FAB04 column, or at column 0 when the table
        // has no FAB04. Look compares the text exactly, so "2" draws red and "5" bold gray.
        const QModelIndex index = m_grid->SourceModel()->index(cell.SourceRow, reason ? m_grid->ColumnOfField(reason->FieldName()) : 0);
        switch (TBillUseRules::Look(index.data(Qt::EditRole).toString())) {
        case TBillUseLook::Returned:
            cell.TextColor = Qt::red;
            break;
        case TBillUseLook::TakenBack:
            cell.TextColor = Qt::gray;
            cell.Font.setBold(true);
            break;
        case TBillUseLook::Plain:
            break;
        }
    });

    // The print panel sits on top and the condition box below it takes the spare height. The
    // condition grid is added to the box's layout later, in DoFirstShow.
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    leftLayout->addWidget(BuildPrintPanel());
    m_conditionBox = new QGroupBox(left);
    m_conditionBox->setObjectName(QStringLiteral("ConditionBox"));
    auto* conditionLayout = new QVBoxLayout(m_conditionBox);
    conditionLayout->setContentsMargins(2, 2, 2, 2);
    leftLayout->addWidget(m_conditionBox, 1);

    auto* main = new QSplitter(Qt::Horizontal, this);
    main->addWidget(left);
    main->addWidget(m_grid);
    main->setStretchFactor(1, 1);
    // These are the starting widths; the stretch factor gives any extra width to the use grid.
    main->setSizes({351, 750});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(main, 1);
}

QWidget* Tfrm_Bill_Use::BuildPrintPanel()
{
    auto* box = new QGroupBox(QStringLiteral("打印信息(重打使用原来的票据号，补打取新的票据号)"), this);
    TQvEditorProperties button;
    button.Kind = TQvEditorKind::ekButton;
    m_billNo = new TQvButtonEdit(button, box);
    m_billNo->setObjectName(QStringLiteral("edt_BillNo"));
    m_title = new QLineEdit(box);
    m_title->setObjectName(QStringLiteral("edt_Title"));
    m_taxpayer = new QLineEdit(box);
    m_taxpayer->setObjectName(QStringLiteral("edt_TaxpayerId"));
    m_remark = new QPlainTextEdit(box);
    m_remark->setObjectName(QStringLiteral("mmo_Remark"));
    m_remark->setMaximumHeight(70);
    m_reprint = new QRadioButton(QStringLiteral("重打"), box);
    m_reprint->setObjectName(QStringLiteral("rb_Reprint"));
    m_reissue = new QRadioButton(QStringLiteral("补打"), box);
    m_reissue->setObjectName(QStringLiteral("rb_Invoicing"));
    // Reprint fills in the use's own number and reissue the next number of its kind; neither runs
    // when no use is listed.
    connect(m_reprint, &QRadioButton::clicked, this, [this] { QvGuard([this] { ReprintClicked(); }); });
    connect(m_reissue, &QRadioButton::clicked, this, [this] { QvGuard([this] { ReissueClicked(); }); });
    // The radio buttons follow their actions' enabled state.
    connect(m_actions["Act_Reprint"], &QAction::changed, this, [this] { m_reprint->setEnabled(m_actions["Act_Reprint"]->isEnabled()); });
    connect(m_actions["Act_Invoicing"], &QAction::changed, this,
            [this] { m_reissue->setEnabled(m_actions["Act_Invoicing"]->isEnabled()); });

    auto* form = new QFormLayout(box);
    // Each field gets a label as its buddy and takes the caption as its accessible name.
    const auto add = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, box);
        label->setBuddy(field);
        field->setAccessibleName(caption);
        form->addRow(label, field);
    };
    add(QStringLiteral("票据号"), m_billNo);
    add(QStringLiteral("发票抬头"), m_title);
    add(QStringLiteral("纳税人识别号"), m_taxpayer);
    add(QStringLiteral("备注"), m_remark);
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_reprint);
    radios->addWidget(m_reissue);
    radios->addStretch(1);
    form->addRow(radios);
    return box;
}

QMenu* Tfrm_Bill_Use::BuildFormatMenu()
{
    auto* menu = new QMenu(QStringLiteral("报表格式"), this);
    for (size_t i = 0; i < FormatSources.size(); ++i) {
        // A separator goes between the second and third kinds.
        if (i == 2)
            menu->addSeparator();
        auto* holder = new QWidget(menu);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(6, 2, 6, 2);
        auto* label = new QLabel(QString::fromUtf8(FormatSources[i].Caption), holder);
        auto* combo = new QComboBox(holder);
        // The combos are named cmb_Format1 to cmb_Format4 by kind.
        combo->setObjectName(QStringLiteral("cmb_Format%1").arg(i + 1));
        combo->setMinimumWidth(160);
        combo->setAccessibleName(label->text());
        label->setBuddy(combo);
        row->addWidget(label);
        row->addWidget(combo, 1);
        // Each picker holds the report code of its kind and drives its combo. The combo's items
        // are loaded later, by FillFormats on first show.
        m_formatPickers[i] = std::make_unique<TReportFormatPicker>(QString::fromLatin1(FormatSources[i].Code));
        m_formatPickers[i]->Attach(combo);
        auto* action = new QWidgetAction(menu);
        action->setDefaultWidget(holder);
        menu->addAction(action);
    }
    return menu;
}

void Tfrm_Bill_Use::ProgramIDChanged()
{
    // Checks the command right for the program id, then applies the privileges to the actions.
    RequireCommandRight(*this, ProgramID());
    m_actions.ApplyPrivileges();
}

void Tfrm_Bill_Use::showEvent(QShowEvent* event)
{
    // Runs on every show, before the base class handles the event.
    m_actions.LoadStandardIcons();
    TCForm::showEvent(event);
}

void Tfrm_Bill_Use::DoFirstShow()
{
    TCForm::DoFirstShow();
    QvGuard([this] {
        // The condition grid exists only from here on. Until the first show m_conditions is null
        // and Query returns at once.
        m_conditions = new TcxVerticalGridEx2(m_conditionBox);
        m_conditions->setObjectName(QStringLiteral("ConditionGrid"));
        m_conditionBox->layout()->addWidget(m_conditions);
        m_conditions->LoadReport(QvApplication->LookupId(DefinitionCode));
        m_conditionBox->setTitle(m_conditions->ReportName());
        FillFormats();
        // The uses of the default conditions (today) show at once.
        Query();
    });
}

void Tfrm_Bill_Use::FillFormats()
{
    for (const std::unique_ptr<TReportFormatPicker>& picker : m_formatPickers)
        picker->Fill();
}

void Tfrm_Bill_Use::Query()
{
    if (!m_conditions)
        return;
    m_conditions->PostEditor();
    // The local guard struct hides the wait text on every way out of Query, also when opening the
    // report throws.
    QvApplication->ShowWaitText(TBillUseRules::WaitText());
    struct TWaitText {
        ~TWaitText() { QvApplication->HideWaitText(); }
    } waitText;
    {
        // The load is scoped with m_loading, which UseScrolled checks so that it does nothing
        // while the rows come in.
        const TQvTableUpdate update(m_uses, feAfterScroll, &m_loading);
        // The report gets its SQL text and its parameters, joined by a line break.
        Report_Query::Open(m_conditions->GetSQLLine() + QStringLiteral("\r\n") + m_conditions->GetParams(), &m_uses);
        // The grid is bound only once, on the first query.
        if (m_grid->DataSet() != &m_uses)
            m_grid->SetDataSet(&m_uses);
        // Grouped by bill type, then by day; both grouping columns hidden.
        int groupIndex = 0;
        // BillType becomes group level 0 and FAB08 level 1. A missing column is skipped and does
        // not use up a level.
        for (const QString& field : {QStringLiteral("BillType"), QStringLiteral("FAB08")}) {
            const int column = m_grid->ColumnOfField(field);
            if (column < 0)
                continue;
            m_grid->SetColumnGroupIndex(column, groupIndex++);
            m_grid->SetColumnVisible(column, false);
        }
    }
    // Expanded after the update scope has closed, so every group shows open.
    m_grid->FullExpand();
}

QString Tfrm_Bill_Use::UseText(const char* field) const
{
    const TField* value = m_uses.FindField(QString::fromLatin1(field));
    // Gives empty text when the field is missing or there is no current row.
    return value && m_uses.Active() && !m_uses.IsEmpty() ? value->AsString() : QString();
}

void Tfrm_Bill_Use::UseScrolled()
{
    // Skipped during a Query load; the actions and panel keep their state until the next scroll.
    if (m_loading)
        return;
    const bool listed = m_uses.Active() && !m_uses.IsEmpty();
    // FAB04 is parsed as an integer; text that is not a number gives 0, which allows neither
    // reprint.
    const int reason = listed ? UseText("FAB04").toInt() : 0;
    m_actions["Act_Reprint"]->setEnabled(listed && TBillUseRules::ReprintAllowed(reason));
    m_actions["Act_Invoicing"]->setEnabled(listed && TBillUseRules::ReissueAllowed(reason));
    m_reprint->setEnabled(m_actions["Act_Reprint"]->isEnabled());
    m_reissue->setEnabled(m_actions["Act_Invoicing"]->isEnabled());
    // With no row listed, the panel keeps the values of the last row shown.
    if (listed) {
        m_billNo->SetValue(UseText("FAB03"));
        m_title->setText(UseText("FAC05"));
        m_taxpayer->setText(UseText("FAC06"));
    }
    // The reprint or reissue choice is cleared on every row change, so ReprintMode is 0 until the
    // user picks one.
    UncheckRadios();
}

void Tfrm_Bill_Use::UncheckRadios()
{
    // Checked auto-exclusive radio buttons cannot all be unchecked, so exclusivity is lifted while
    // each one is cleared.
    for (QRadioButton* radio : {m_reprint, m_reissue}) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
}

void Tfrm_Bill_Use::ReprintClicked()
{
    if (m_uses.Active() && !m_uses.IsEmpty())
        m_billNo->SetValue(UseText("FAB03"));
}

void Tfrm_Bill_Use::ReissueClicked()
{
    if (m_uses.Active() && !m_uses.IsEmpty())
        m_billNo->SetValue(TQVInvoice::NextBillNo(UseText("AAK01").toInt()));
}

TBillUseRules::TFormats Tfrm_Bill_Use::Formats() const
{
    TBillUseRules::TFormats formats{};
    // A kind with no format chosen holds 0, which PrintProblem refuses for kinds 1–4.
    for (size_t i = 0; i < formats.size(); ++i)
        formats[i] = m_formatPickers[i]->ReportId();
    return formats;
}

QComboBox* Tfrm_Bill_Use::FormatCombo(int kind) const
{
    // Expects kind 1–4, mapped to picker index kind-1.
    return m_formatPickers[static_cast<size_t>(kind - 1)]->List();
}

void Tfrm_Bill_Use::PrintUse(int printMode)
{
    const bool listed = m_uses.Active() && !m_uses.IsEmpty();
    // AAK01 chooses both the format and the printer; it is 0 when nothing is listed.
    const int kind = listed ? UseText("AAK01").toInt() : 0;
    try {
        // Refusals are thrown and shown by the catch below, in the same way as other errors.
        if (const std::optional<QString> problem = TBillUseRules::PrintProblem(listed, kind, Formats()))
            throw Exception(*problem);

        const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
        // The print record is read by the use's FAC01 and its kind.
        RunScriptFmt(*query, PrintRecordScript, {UseText("FAC01").toInt(), kind}, 1);
        TMemTable& record = query->DataSet();
        const bool found = record.Active() && !record.IsEmpty();
        // Every field reads empty when the script gives no row. HasDocument is then false and the
        // print ends without a message.
        const auto value = [&](const char* field) {
            return found ? record.FieldByName(QString::fromLatin1(field)).AsString() : QString();
        };
        TBillPrint bill;
        bill.PrintMode = printMode;
        // 3 when "重打" is checked, 4 when "补打" is checked, 0 when neither is.
        bill.ReprintMode = TBillUseRules::ReprintMode(m_reprint->isChecked(), m_reissue->isChecked());
        bill.FAC04 = value("FAC04").toInt();
        bill.FAC04S = value("FAC04S");
        bill.FAC03 = value("FAC03");
        bill.VAA07 = value("VAA07").toInt();
        bill.Remark = m_remark->toPlainText().trimmed();
        // The trimmed typed title, or FAC05 from the use when nothing was typed.
        bill.Title = TBillUseRules::Title(m_title->text(), UseText("FAC05"));
        bill.TaxpayerId = m_taxpayer->text().trimmed();
        bill.BillNo = m_billNo->Text().trimmed();
        bill.FormatId = TBillUseRules::FormatOf(kind, Formats());
        // A record with neither FAC04 nor FAC04S returns silently, with no print and no query.
        if (!TBillUseRules::HasDocument(bill.FAC04, bill.FAC04S))
            return;

        bool printed = false;
        // Prepayment prints through the printer object obtained with (1, 0). The other kinds in
        // 1–4 use (0, 1) and are chosen by kind, so any kind that is not registration or
        // outpatient prints as inpatient. A kind outside 1–4 prints nothing.
        if (kind == TQVInvoice::dkPrepayment) {
            if (TQVInvoice* receipts = TQVInvoice::GetObject(1, 0))
                printed = receipts->PrintPrepayment(bill);
        } else if (kind >= 1 && kind <= 4) {
            if (TQVInvoice* invoices = TQVInvoice::GetObject(0, 1)) {
                if (kind == TQVInvoice::dkRegistration)
                    printed = invoices->PrintRegistration(bill);
                else if (kind == TQVInvoice::dkOutpatient)
                    printed = invoices->PrintOutpatient(bill);
                else
                    printed = invoices->PrintInpatient(bill);
            }
        }
        // The new use shows in the list at once.
        if (printed)
            Query();
    } catch (const std::exception& e) {
        // Own exceptions show their message; any other std::exception shows its what() text.
        const auto* own = dynamic_cast<const Exception*>(&e);
        MsgBox(own ? own->Message() : QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
    }
}

void Tfrm_Bill_Use::MakeInvoice()
{
    // Opens the invoice dialog with this window as its owner.
    Tfrm_Make_Invoice::Open(this);
}
