/*
 * Drives the receivables main window. The collection list in m_collections feeds the payment and
 * receivable-line grids, which are reloaded for the focused collection each time the list scrolls.
 * Showing the window resets the filter to the server's date and the signed-in employee, then loads
 * the list. The filter, add and batch-audit dialogs and a cancel each end in LoadCollections when
 * they change anything. m_loading keeps scroll events quiet while the list is replaced, and
 * LoadCollections then calls CollectionScrolled once so the detail grids match the final focused
 * row.
 */
#include "receivable/QVRate_VCI.h"

#include "receivable/QVRate_VCI1_Check.h"
#include "receivable/QVRate_VCI1_Edit.h"
#include "receivable/QVRate_VCI1_Find.h"
#include "receivable/QVRate_VCI1_Param.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "data/uQvTableUpdate.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "frame/uQvFormat.h"
#include "frame/uQvUserInfo.h"
#include "ui/uMsgBox.h"
#include "ui/uQvGrid.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int CollectionsScript = 8092;
constexpr int LinesScript = 16747;
constexpr int PaymentsScript = 18856;
const QString CancelStatement = QStringLiteral("Exec QVFiacct_VCI1_Delete :VCI01 , :EmpId , :EmpNo , :EmpName ");
const QString AmountFormat = QStringLiteral("0.####");

std::vector<TQvColumnSpec> CollectionColumns()
{
    return {{"VCI02", QStringLiteral("单号")},     {"VCI04", QStringLiteral("应付金额")}, {"VCI05", QStringLiteral("付款金额")},
            {"VCI06", QStringLiteral("付款人")},   {"BCE03A", QStringLiteral("收款人")},  {"VCI08", QStringLiteral("状态")},
            {"VCI10", QStringLiteral("收款时间")}, {"BCE03B", QStringLiteral("审核人")},  {"VCI13", QStringLiteral("审核时间")},
            {"VCI07", QStringLiteral("备注")}};
}

// Builds a read-only grid with a serial-numbered indicator and a footer. Group footers are kept
// visible only when groupFooters is true, and only the collection grid asks for them.
TQvGrid* NewGrid(QWidget* parent, const char* name, std::vector<TQvColumnSpec> columns, bool groupFooters)
{
    auto* grid = new TQvGrid(parent);
    grid->setObjectName(QLatin1String(name));
    TQvGridViewOptions options;
    options.Indicator = true;
    options.IndicatorSerial = true;
    options.GroupByBox = false;
    options.Editing = false;
    options.ColumnFiltering = false;
    options.Footer = true;
    if (groupFooters)
        options.GroupFooters = TQvGroupFooters::gfAlwaysVisible;
    grid->SetViewOptions(options);
    grid->SetColumnSpecs(std::move(columns));
    return grid;
}

// Amount columns show "0.####" and sum up in the footer.
void SumAmounts(TQvGrid& grid, std::initializer_list<const char*> fields)
{
    grid.ClearFooterSummaries();
    for (const char* field : fields) {
        const int column = grid.ColumnOfField(QLatin1String(field));
        // A field the grid does not have is skipped, so a script lacking one of the amount columns
        // still loads.
        if (column < 0)
            continue;
        grid.SetColumnDisplayFormat(column, AmountFormat);
        grid.AddFooterSummary(column, TQvSummaryKind::skSum, AmountFormat);
    }
}

} // namespace

// BuildLayout refers to the actions by name when it fills the menus and the toolbar, so they are
// added first.
TfrmQVRate_VCI::TfrmQVRate_VCI(QWidget* owner) : TCForm(owner), m_actions(this)
{
    setWindowTitle(QStringLiteral("应收款管理"));
    using enum TReportFormatPicker::TPrintMode;
    m_actions.Add({
        {"Act_Add", QStringLiteral("收款"), [this] { AddCollection(); }, 1100},
        {"Act_Cancel", QStringLiteral("取消"), [this] { CancelCollection(); }, 1102},
        {"Act_Check", QStringLiteral("审核"), [this] { AuditCollections(); }, 1101},
        {"Act_Param", QStringLiteral("参数设置"), [this] { OpenParameters(); }, 0},
        {"Action_Filter", QStringLiteral("过滤"), [this] { OpenFilter(); }, 1122, {}, false},
        {"Action_Refresh", QStringLiteral("刷新"), [this] { LoadCollections(); }, 1109, Qt::Key_F5, false},
        {"Act_Print", QStringLiteral("打印"), [this] { PrintReceipt(pmPrint); }, 1113, {}, false},
        {"Act_Preview", QStringLiteral("预览报表"), [this] { PrintReceipt(pmPreview); }, 1114, {}, false},
        {"Act_Design", QStringLiteral("设计报表"), [this] { PrintReceipt(pmDesign); }, 0, {}, false},
        {"Act_Help", QStringLiteral("帮助"), nullptr, 0, Qt::Key_F1, false},
        {"Action_Close", QStringLiteral("关闭"), [this] { close(); }, 1110, {}, false},
    });
    BuildLayout();
    QvGuard([this] { m_report.Fill(); });
    // Every scroll of the collection list, including the user's focus moves, reloads the detail
    // tables for the new row.
    m_collections.Events().AfterScroll = [this](TMemTable&) { CollectionScrolled(); };
    resize(1000, 640);
}

TfrmQVRate_VCI::~TfrmQVRate_VCI() = default;

QAction* TfrmQVRate_VCI::ActionNamed(const QString& name) const
{
    return m_actions[name.toLatin1().constData()];
}

// The main menu nests the basic and assist menus, and "|" marks a separator. The print button is a
// drop-down whose own action prints, while its menu offers preview and design.
void TfrmQVRate_VCI::BuildLayout()
{
    QMenu* basic = m_actions.Menu(QStringLiteral("基本操作"), this, {"Act_Add", "Action_Refresh"});
    QMenu* assist = m_actions.Menu(QStringLiteral("辅助操作"), this, {"Action_Filter"});
    QMenu* mainMenu =
        m_actions.Menu(QStringLiteral("菜单"), this, {basic, assist, "Act_Param", "|", "Act_Help", "Action_Close"});
    QMenu* printMenu = m_actions.Menu(QStringLiteral("打印"), this, {"Act_Preview", "Act_Design"});
    m_toolBar = m_actions.ToolBar(this, {mainMenu, "Act_Add", "Act_Cancel", "Act_Check", "|", "Action_Filter", "Action_Refresh", "|"});
    AddPrintDropDown(m_toolBar, m_actions["Act_Print"], printMenu);
    m_report.AddToToolBar(m_toolBar, this);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actions["Act_Help"]);
    m_toolBar->addAction(m_actions["Action_Close"]);

    m_collectionGrid = NewGrid(this, "CollectionGrid", CollectionColumns(), true);
    m_collectionGrid->SetLevelCaption(QStringLiteral("收款"));
    m_paymentGrid = NewGrid(this, "PaymentGrid",
                            {{"VBL14", QStringLiteral("支付方式")}, {"VBL13", QStringLiteral("金额")}, {"VBL19", QStringLiteral("时间")}},
                            false);
    m_paymentGrid->SetLevelCaption(QStringLiteral("支付方式"));
    m_lineGrid = NewGrid(this, "LineGrid",
                         {{"VBL14", QStringLiteral("支付方式")}, {"VBL19", QStringLiteral("结账时间")},
                          {"VDF04", QStringLiteral("应付金额")}, {"VDF05", QStringLiteral("付款金额")}},
                         false);
    m_lineGrid->SetLevelCaption(QStringLiteral("应收款明细"));

    // The collection and payment grids share the top splitter and the lines fill the bottom.
    // Stretch factor 1 on the first pane of each splitter gives that pane the extra space on
    // resize.
    auto* top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(m_collectionGrid);
    top->addWidget(m_paymentGrid);
    top->setStretchFactor(0, 1);
    top->setSizes({720, 280});
    auto* main = new QSplitter(Qt::Vertical, this);
    main->addWidget(top);
    main->addWidget(m_lineGrid);
    main->setStretchFactor(0, 1);
    main->setSizes({420, 220});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(main, 1);
}

// The command right for the program id is checked first; the action privileges are applied only
// after that check returns.
void TfrmQVRate_VCI::ProgramIDChanged()
{
    RequireCommandRight(*this, ProgramID());
    m_actions.ApplyPrivileges();
}

// Every show starts from today and the signed-in employee.  The lines are
// set, not appended again, so the list, the load and the filter dialog
// always agree.
void TfrmQVRate_VCI::showEvent(QShowEvent* event)
{
    m_actions.LoadStandardIcons();
    TCForm::showEvent(event);
    QvGuard([this] {
        m_filter = TVCIRules::DefaultFilter(CoreDM->GetServerTime().date(), QVUserInfo::EmpName());
        TVCIRules::WriteFilter(m_filterLines, m_filter);
        LoadCollections();
    });
}

void TfrmQVRate_VCI::LoadCollections()
{
    const QString text = GetScriptText(CollectionsScript) + TVCIRules::CollectionsCondition(m_filter);
    {
        // m_loading is handed to the update guard and CollectionScrolled returns early while it is
        // set, so scroll events raised by the reload do not reload the detail grids.
        const TQvTableUpdate update(m_collections, feAfterScroll, &m_loading);
        CoreDM->OpenSQL(m_collections, text, false, true, false);
    }
    // The grid is bound only once; later reloads refill the same table.
    if (m_collectionGrid->DataSet() != &m_collections)
        m_collectionGrid->SetDataSet(&m_collections);
    // Footer sums are added on the first load only, after the grid has its columns from the bound
    // table.
    if (!m_footersAdded) {
        m_footersAdded = true;
        SumAmounts(*m_collectionGrid, {"VCI04", "VCI05"});
    }
    CollectionScrolled();
}

void TfrmQVRate_VCI::CollectionScrolled()
{
    if (m_loading)
        return;
    // With no collection listed the id is 0, and the detail scripts still run, formatted with 0.
    m_current = CollectionsEmpty() ? 0 : m_collections.FieldByName(QStringLiteral("VCI01")).AsInteger();
    // Each detail table is reloaded with its script formatted by the current id, its controls
    // disabled during the open. The grid is bound and its sums added only the first time.
    const auto load = [this](TMemTable& table, TQvGrid& grid, int script, std::initializer_list<const char*> amounts) {
        {
            const TQvControlsDisabled quiet(table);
            CoreDM->OpenSQL(table, Format(GetScriptText(script), {m_current}), false, true, false);
        }
        if (grid.DataSet() != &table) {
            grid.SetDataSet(&table);
            SumAmounts(grid, amounts);
        }
    };
    load(m_lines, *m_lineGrid, LinesScript, {"VDF04", "VDF05"});
    load(m_payments, *m_paymentGrid, PaymentsScript, {"VBL13"});
}

void TfrmQVRate_VCI::CancelCollection()
{
    if (CollectionsEmpty())
        return;
    // The rule decides from the row's BCE03B value whether cancelling is refused. A refusal is
    // raised before the user is asked anything.
    if (const std::optional<QString> refusal = TVCIRules::CancelRefusal(m_collections.FieldByName(QStringLiteral("BCE03B")).AsString()))
        throw Exception(*refusal);
    if (MsgBox(TVCIRules::CancelQuestion(), QStringLiteral("提示"), MB_YESNO) != mrYes)
        return;
    // Errors from the cancel are shown here and leave the list as it was; LoadCollections runs
    // only after the procedure succeeded.
    try {
        const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
        query->SetSQL(CancelStatement);
        // The procedure gets the collection id plus the signed-in employee's id, number and name.
        query->ParamByName(QStringLiteral("VCI01")).SetValue(m_collections.FieldByName(QStringLiteral("VCI01")).AsInteger());
        query->ParamByName(QStringLiteral("EmpId")).SetValue(QVUserInfo::EmpId());
        query->ParamByName(QStringLiteral("EmpNo")).SetValue(QVUserInfo::EmpNo());
        query->ParamByName(QStringLiteral("EmpName")).SetValue(QVUserInfo::EmpName());
        RunQuery(*query, false, 0, QString(), true, true);
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    LoadCollections();
}

void TfrmQVRate_VCI::AddCollection()
{
    // Both dialogs answer mrOk only after they saved, so the list is reloaded only then.
    if (TfrmQVRate_VCI1_Edit::Execute() == mrOk)
        LoadCollections();
}

void TfrmQVRate_VCI::AuditCollections()
{
    if (TfrmQVRate_VCI1_Check::Execute() == mrOk)
        LoadCollections();
}

void TfrmQVRate_VCI::OpenFilter()
{
    // The dialog edits m_filterLines in place. Only on OK are they parsed back into m_filter,
    // which LoadCollections reads.
    if (TfrmQVRate_VCI1_Find::Execute(m_filterLines) != mrOk)
        return;
    m_filter = TVCIRules::ReadFilter(m_filterLines);
    LoadCollections();
}

void TfrmQVRate_VCI::OpenParameters()
{
    Tfrm_VCI1_Param::Execute();
}

void TfrmQVRate_VCI::PrintReceipt(TReportFormatPicker::TPrintMode Mode)
{
    if (CollectionsEmpty())
        return;
    // The receipt report receives the focused collection's VCI01 as text under the name VCI01;
    // Mode picks print, preview or design.
    m_report.Run(Mode, {{QStringLiteral("VCI01"), m_collections.FieldByName(QStringLiteral("VCI01")).AsString()}});
}
