/*
 * Shows a cashier monitor: a list of cashiers on the left and the selected cashier's takings and
 * remittances in TQVRateCaptureView. On first show it lists cashiers still holding money and sets
 * the span from midnight to the configured cut-off. Selecting a row only records m_cashier, and a
 * click, a filter, or a refresh calls LoadCashier, which narrows the span and loads the view. The
 * toolbar actions open the remittance editor, auditing, loans, the filter and the report
 * printouts, and the cashier's data is reloaded after an OK result. m_listed holds the cashiers in
 * list order, and each item stores its index into it.
 */
#include "remit/uQVRate_Employee_Capture.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"
#include "frame/uQvFormat.h"
#include "frame/uQvUserInfo.h"
#include "print/uReportFormatPicker.h"
#include "remit/uQVFiacct_Capture_Parameters.h"
#include "remit/uQVFiacct_FAK1_Edit.h"
#include "remit/uQVRate_Batch_Check.h"
#include "remit/uQVRate_Employee_AllCaptureEdit.h"
#include "remit/uQVRate_Employee_Capture_Find.h"
#include "ui/uMsgBox.h"
#include "ui/uQvGrid.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int CashiersScript = 1154;
constexpr int NarrowScript = 7984;
constexpr int LastRemittanceScript = 2029;
constexpr int ProductId = 100;
constexpr int SplitProgram = 101008;
constexpr int CutOffProgram = 103010;
constexpr int CutOffKind = 56;
// Passed as the range to every script and load here. It matches value 3, "both", in
// TRemitCashier::Range.
constexpr int AllRanges = 3;
// Cashiers holding money not yet remitted: the list's condition.
const QString WithMoney =
    QStringLiteral(" exists (select * From V_VBL_FUll c Where c.BCE01 = a.BCE01 and (VBL17 = 0 Or VBL17 Is Null)) and ");

// Returns an invalid QVariant when the query is closed or has no rows. Otherwise it moves to the
// first row and reads the named field, or column 0 when no name is given.
QVariant FirstCell(TQvQuery& query, const QString& field = QString())
{
    TMemTable& rows = query.DataSet();
    if (!rows.Active() || rows.IsEmpty())
        return {};
    rows.First();
    return field.isEmpty() ? rows.Fields(0).Value() : rows.FieldByName(field).Value();
}

} // namespace

TFrmQVRate_Employee_Capture::TFrmQVRate_Employee_Capture(QWidget* owner) : TCForm(owner), m_actions(this)
{
    setWindowTitle(QStringLiteral("收费财务监控"));
    // An action the rights hid does nothing, also through its shortcut.
    const auto visibleOnly = [this](const char* name, std::function<void()> run) {
        return [this, name, run] {
            if (m_actions[name]->isVisible())
                run();
        };
    };
    using enum TReportFormatPicker::TPrintMode;
    // Both Act_All and Act_Date run Remit. Act_Date is hidden right after, so its wrapper makes it
    // do nothing.
    m_actions.Add({
        {"Act_All", QStringLiteral("缴款"), visibleOnly("Act_All", [this] { Remit(); }), 1115},
        {"Act_Date", QStringLiteral("按日期缴款"), visibleOnly("Act_Date", [this] { Remit(); }), 1115},
        {"Act_Check", QStringLiteral("审核"), visibleOnly("Act_Check", [this] { Audit(true); }), 0},
        {"Act_BatCheck", QStringLiteral("批量审核"), visibleOnly("Act_BatCheck", [this] { Audit(false); }), 0},
        {"Act_BackMoney", QStringLiteral("备用金领取"), visibleOnly("Act_BackMoney", [this] { Lend(); }), 1100},
        {"Act_Refresh", QStringLiteral("刷新"), [this] { Refresh(); }, 1109, Qt::Key_F5, false},
        {"Act_Filter", QStringLiteral("过滤"), [this] { OpenFilter(); }, 1122, {}, false},
        {"Act_Param", QStringLiteral("参数设置"), visibleOnly("Act_Param", [this] { OpenParameters(); }), 0},
        {"Act_Print", QStringLiteral("打印"), [this] { PrintReport(pmPrint); }, 1113, Qt::Key_F6, false},
        {"Act_PrintReport", QStringLiteral("打印报表"), [this] { PrintReport(pmPrint); }, 1113, {}, false},
        {"Act_Preview", QStringLiteral("预览报表"), [this] { PrintReport(pmPreview); }, 1114, Qt::Key_F7, false},
        {"Act_Design", QStringLiteral("设置格式"), [this] { PrintReport(pmDesign); }, 0, Qt::Key_F8, false},
        {"Act_Help", QStringLiteral("帮助"), nullptr, 0, Qt::Key_F1, false},
        {"Act_Close", QStringLiteral("关闭"), [this] { close(); }, 1110, {}, false},
        {"Act_ShowAll", QStringLiteral("显示所有收费员"), [this] { ListCashiers(false, true); }, 0,
         QKeySequence(Qt::CTRL | Qt::Key_A), false},
        {"Act_ShowWithMoney", QStringLiteral("显示所有暂存金额收费员"), [this] { ListCashiers(true, true); }, 0,
         QKeySequence(Qt::CTRL | Qt::Key_B), false},
        {"Act_LargeIcons", QStringLiteral("大图标"), [this] { SetViewMode(0); }, 0, Qt::Key_F9, false},
        {"Act_SmallIcons", QStringLiteral("小图标"), [this] { SetViewMode(1); }, 0, Qt::Key_F10, false},
        {"Act_ListMode", QStringLiteral("列表"), [this] { SetViewMode(2); }, 0, Qt::Key_F11, false},
    });
    m_actions["Act_BackMoney"]->setIconText(QStringLiteral("借款"));
    m_actions["Act_PrintReport"]->setVisible(false);
    m_actions["Act_Date"]->setVisible(false);
    // The two list-filter toggles and the three view-mode toggles are checkable so that they can
    // show the current choice. ListCashiers and SetViewMode keep each group exclusive.
    for (const char* name : {"Act_ShowAll", "Act_ShowWithMoney", "Act_LargeIcons", "Act_SmallIcons", "Act_ListMode"})
        m_actions[name]->setCheckable(true);
    m_actions["Act_ShowWithMoney"]->setChecked(true);
    m_actions["Act_LargeIcons"]->setChecked(true);
    BuildLayout();
    resize(1100, 660);
    QvGuard([this] { m_report.Fill(); });
}

TFrmQVRate_Employee_Capture::~TFrmQVRate_Employee_Capture()
{
    // Frees the filter dialog's instance together with this window.
    TFrmQVRate_Employee_Capture_Find::FreeInstance();
}

void TFrmQVRate_Employee_Capture::BuildLayout()
{
    QMenu* basic = m_actions.Menu(QStringLiteral("基本操作"), this, {"Act_All", "Act_Date", "Act_Refresh"});
    QMenu* helpers = m_actions.Menu(QStringLiteral("辅助操作"), this, {"Act_Filter", "Act_Print"});
    QMenu* mainMenu = m_actions.Menu(QStringLiteral("菜单"), this, {basic, helpers, "Act_Param", "Act_Help", "Act_Close"});
    QMenu* printMenu = m_actions.Menu(QStringLiteral("打印"), this, {"Act_PrintReport", "Act_Preview", "Act_Design"});

    m_toolBar = m_actions.ToolBar(this, {mainMenu, "Act_All", "Act_Date", "Act_Check", "Act_BatCheck", "Act_BackMoney",
                                         "Act_Refresh", "Act_Filter"});
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(false);
    AddPrintDropDown(m_toolBar, m_actions["Act_Print"], printMenu);
    m_report.AddToToolBar(m_toolBar, this);
    m_toolBar->addAction(m_actions["Act_Help"]);
    m_toolBar->addAction(m_actions["Act_Close"]);

    auto* left = new QWidget(this);
    auto* title = new QLabel(QStringLiteral("     收费员信息"), left);
    m_list = new QListWidget(left);
    m_list->setObjectName(QStringLiteral("lv_Cashiers"));
    m_list->setAccessibleName(QStringLiteral("收费员"));
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    // The list's right-click menu is built from the actions added below, so the filter and
    // view-mode toggles are reached there.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const char* name : {"Act_ShowAll", "Act_ShowWithMoney", "Act_LargeIcons", "Act_SmallIcons", "Act_ListMode"})
        m_list->addAction(m_actions[name]);
    // Changing the row only records the selection. The takings load on a click, which arrives
    // after the row change has already updated m_cashier, so moving through the list with the
    // keyboard does not load anything.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { ItemSelected(); });
    connect(m_list, &QListWidget::itemClicked, this, [this] { QvGuard([this] { LoadCashier(m_cashier); }); });
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(title);
    leftLayout->addWidget(m_list, 1);

    m_view = new TQVRateCaptureView(false, this);
    // Each time the focused remittance changes, the Check action's enabled state is re-evaluated.
    m_view->SetOnRemittanceScrolled([this] { RemittanceScrolled(); });
    auto* main = new QSplitter(Qt::Horizontal, this);
    main->addWidget(left);
    main->addWidget(m_view);
    main->setStretchFactor(1, 1);
    main->setSizes({180, 920});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(main, 1);
}

void TFrmQVRate_Employee_Capture::ProgramIDChanged()
{
    // The command right for this program is checked before the action privileges are applied.
    RequireCommandRight(*this, ProgramID());
    m_actions.ApplyPrivileges();
}

void TFrmQVRate_Employee_Capture::showEvent(QShowEvent* event)
{
    m_actions.LoadStandardIcons();
    TCForm::showEvent(event);
}

void TFrmQVRate_Employee_Capture::DoFirstShow()
{
    TCForm::DoFirstShow();
    QvGuard([this] {
        // With this set, every LoadCashier restarts the span at the cashier's latest remittance.
        m_fromLast = true;
        // This selects the first cashier without loading them; the takings wait for a click, a
        // filter or a refresh.
        ListCashiers(true, true);
        TMemTable parameters;
        CoreDM->OpenUserParameters(parameters, ProductId, CutOffProgram, CutOffKind);
        const TField* value = parameters.FindField(QStringLiteral("Value"));
        // The comma operator moves to the first row before the value is read. A missing field or
        // no rows gives an empty cut-off.
        const QString cutOff = value && !parameters.IsEmpty() ? (parameters.First(), value->AsString()) : QString();
        m_start = QDateTime(QDate::currentDate(), QTime(0, 0));
        m_end = TCaptureRules::CutOffEnd(QDate::currentDate(), cutOff);
        ShowRange();
        // The range column appears only when the split parameter is exactly "1".
        m_view->SetRangeColumnShown(QvApplication->GetParameter(ProductId, SplitProgram, 1, 1) == QStringLiteral("1"));
        // Sets the initial state of the Check action before any remittances have loaded.
        RemittanceScrolled();
    });
}

void TFrmQVRate_Employee_Capture::ListCashiers(bool OnlyWithMoney, bool LargeIcons)
{
    m_actions["Act_ShowWithMoney"]->setChecked(OnlyWithMoney);
    m_actions["Act_ShowAll"]->setChecked(!OnlyWithMoney);
    // Fills the script's placeholders in order: the with-money condition, or empty to list every
    // cashier, followed by the four quoted codes.
    const QString text = Format(CoreDM->GetScript(CashiersScript),
                                {OnlyWithMoney ? WithMoney : QString(), QuotedStr(QStringLiteral("04")),
                                 QuotedStr(QStringLiteral("05")), QuotedStr(QStringLiteral("06")), QuotedStr(QStringLiteral("07"))});
    CoreDM->OpenSQL(m_cashiers, text, false, true, false);
    {
        // Blocks currentRowChanged while the list is cleared and refilled. ItemSelected is called
        // once explicitly at the end instead.
        const QSignalBlocker quiet(m_list);
        m_list->setUpdatesEnabled(false);
        m_list->clear();
        m_listed.clear();
        try {
            const TImageList& images = CoreDM->ImgList_24();
            for (m_cashiers.First(); !m_cashiers.Eof(); m_cashiers.Next()) {
                FChargeEmp emp;
                emp.BCE01 = m_cashiers.FieldByName(QStringLiteral("BCE01")).AsInteger();
                emp.BCK01 = m_cashiers.FieldByName(QStringLiteral("BCK01")).AsInteger();
                emp.BCE02 = m_cashiers.FieldByName(QStringLiteral("BCE02")).AsString();
                emp.BCE03 = m_cashiers.FieldByName(QStringLiteral("BCE03")).AsString();
                emp.BCK02 = m_cashiers.FieldByName(QStringLiteral("BCK02")).AsString();
                emp.BCK03 = m_cashiers.FieldByName(QStringLiteral("BCK03")).AsString();
                // Icon 5 is used when ABW01 is "2" and icon 4 otherwise. The icon is skipped when
                // the image list is shorter than that.
                const int image = m_cashiers.FieldByName(QStringLiteral("ABW01")).AsString() == QStringLiteral("2") ? 5 : 4;
                auto* item = new QListWidgetItem(emp.BCE03, m_list);
                if (image < images.Count())
                    item->setIcon(QIcon(images.Image(image)));
                // The item keeps its position in m_listed, so CashierOf can find the cashier's
                // full record.
                item->setData(Qt::UserRole, static_cast<int>(m_listed.size()));
                m_listed.append(emp);
            }
        } catch (const std::exception& e) {
            MsgBox(QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        }
        m_list->setUpdatesEnabled(true);
    }
    if (LargeIcons)
        SetViewMode(0);
    if (m_list->count() > 0) {
        m_list->setFocus();
        // Selects the first cashier whenever the list has rows, so m_cashier becomes that cashier.
        m_list->setCurrentRow(0);
        ItemSelected();
    }
}

void TFrmQVRate_Employee_Capture::ItemSelected()
{
    const int row = m_list->currentRow();
    // With no current row, a non-empty list counts as row 0. An empty list gives -1 and leaves
    // m_cashier as it was.
    m_selected = row >= 0 ? row : (m_list->count() > 0 ? 0 : -1);
    if (m_selected >= 0 && m_selected < m_list->count())
        m_cashier = CashierOf(m_list->item(m_selected)).BCE01;
}

void TFrmQVRate_Employee_Capture::SelectCashier(int Index)
{
    m_list->setCurrentRow(Index);
    ItemSelected();
    LoadCashier(m_cashier);
}

// Mode 0 is icon mode with 32px icons, mode 1 is icon mode with 16px icons flowing left to right,
// and mode 2 is list mode with 16px icons.
void TFrmQVRate_Employee_Capture::SetViewMode(int Mode)
{
    m_list->setViewMode(Mode == 2 ? QListView::ListMode : QListView::IconMode);
    m_list->setIconSize(Mode == 0 ? QSize(32, 32) : QSize(16, 16));
    if (Mode == 1)
        m_list->setFlow(QListView::LeftToRight);
    m_actions["Act_LargeIcons"]->setChecked(Mode == 0);
    m_actions["Act_SmallIcons"]->setChecked(Mode == 1);
    m_actions["Act_ListMode"]->setChecked(Mode == 2);
}

void TFrmQVRate_Employee_Capture::LoadCashier(int Cashier)
{
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
    // Runs the narrowing script with the cashier, the quoted start and end bounds, and all ranges.
    // The span is then cut to the MinVBL18 and MaxVBL18 of its first row.
    RunScriptFmt(*query, NarrowScript,
                 {Cashier, QuotedStr(TCaptureRules::StartBound(m_start)), QuotedStr(TCaptureRules::EndBound(m_end)), AllRanges}, 1);
    TCaptureSpan span = TCaptureRules::Narrowed({m_start, m_end}, FirstCell(*query, QStringLiteral("MinVBL18")),
                                                FirstCell(*query, QStringLiteral("MaxVBL18")));
    // The last-remittance query uses m_cashier rather than Cashier. Its first cell replaces
    // m_start, so the shown span changes too.
    if (m_fromLast) {
        RunScriptFmt(*query, LastRemittanceScript, {m_cashier, AllRanges}, 1);
        m_start = TCaptureRules::DateTimeOrZero(FirstCell(*query));
        span.Start = m_start;
        ShowRange();
    }
    TCaptureLoad load;
    load.Cashier = Cashier;
    load.LoanEmployee = m_cashier;
    load.Span = span;
    load.Range = AllRanges;
    load.TakingsScript = TCaptureRules::TakingsScript(AllRanges);
    m_view->Load(load);
}

void TFrmQVRate_Employee_Capture::ShowRange()
{
    m_view->SetSpanText(TCaptureRules::MonitorSpanText(m_start, m_end));
}

void TFrmQVRate_Employee_Capture::RemittanceScrolled()
{
    TMemTable& remittances = m_view->Remittances();
    // Check is enabled only when remittances are listed and the focused one has no auditor yet.
    m_actions["Act_Check"]->setEnabled(remittances.Active() && !remittances.IsEmpty() && m_view->FocusedAuditor().isEmpty());
}

FChargeEmp TFrmQVRate_Employee_Capture::CashierOf(const QListWidgetItem* item) const
{
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    // A null item or an index outside m_listed gives a default FChargeEmp.
    return index >= 0 && index < m_listed.size() ? m_listed.at(index) : FChargeEmp();
}

FChargeEmp TFrmQVRate_Employee_Capture::SelectedCashier() const
{
    QListWidgetItem* item = m_list->currentItem();
    return CashierOf(item);
}

void TFrmQVRate_Employee_Capture::Remit()
{
    // Without a current item there is no cashier to remit, so nothing opens.
    if (m_list->count() == 0 || !m_list->currentItem())
        return;
    const FChargeEmp emp = SelectedCashier();
    TRemitCashier cashier;
    cashier.ReportId = m_report.ReportId();
    cashier.EmpId = emp.BCE01;
    cashier.DeptId = emp.BCK01;
    cashier.EmpNo = emp.BCE02;
    cashier.EmpName = emp.BCE03;
    cashier.DeptNo = emp.BCK02;
    cashier.DeptName = emp.BCK03;
    cashier.Range = AllRanges;
    // Only a saved remittance, reported as mrOk, reloads the takings.
    if (TFrmQVRate_Employee_AllCaptureEdit::Execute(cashier) == mrOk)
        LoadCashier(m_cashier);
}

void TFrmQVRate_Employee_Capture::Audit(bool One)
{
    TMemTable& remittances = m_view->Remittances();
    if (One && (!remittances.Active() || remittances.IsEmpty()))
        return;
    // A single audit passes the current remittance's id. A batch audit passes -1 instead.
    if (TfrmQVRate_Batch_Check::Execute(One ? m_view->CurrentRemittance() : -1) == mrOk)
        LoadCashier(m_cashier);
}

void TFrmQVRate_Employee_Capture::Lend()
{
    TfrmQVFiacct_FAK1_Edit::Execute(-1);
}

void TFrmQVRate_Employee_Capture::Refresh()
{
    // Keeps the show-all or with-money choice and the view mode. Because ListCashiers reselects
    // row 0, the reload is for the first listed cashier.
    ListCashiers(!m_actions["Act_ShowAll"]->isChecked(), false);
    LoadCashier(m_cashier);
}

void TFrmQVRate_Employee_Capture::OpenFilter()
{
    if (m_list->count() == 0 || !m_list->currentItem())
        return;
    // Blocks row-change signals until the method returns, so the reselection below changes neither
    // m_selected nor m_cashier.
    const QSignalBlocker quiet(m_list);
    const int index = m_selected < 0 ? 0 : m_selected;
    const int cashier = CashierOf(m_list->item(index)).BCE01;
    // Works on copies, so cancelling the dialog leaves the span unchanged.
    QDateTime start = m_start;
    QDateTime end = m_end;
    if (TFrmQVRate_Employee_Capture_Find::Execute(start, end, cashier, m_fromLast, true, true, AllRanges) == mrOk) {
        m_start = start;
        m_end = end;
        ShowRange();
        LoadCashier(cashier);
    }
    // Puts the filtered cashier back as the current row. If several rows share the id, the last
    // one wins.
    for (int i = 0; i < m_list->count(); ++i)
        if (CashierOf(m_list->item(i)).BCE01 == cashier)
            m_list->setCurrentRow(i);
}

void TFrmQVRate_Employee_Capture::OpenParameters()
{
    Tfrm_Capture_Paramters::Execute();
}

void TFrmQVRate_Employee_Capture::PrintReport(TReportFormatPicker::TPrintMode Mode)
{
    QvApplication->ShowWaitText(QStringLiteral("系统正在加载数据，请稍候......"));
    // The destructor hides the wait text on every exit, including the early return and any
    // exception.
    struct THideWait {
        ~THideWait() { QvApplication->HideWaitText(); }
    } hide;
    TMemTable& remittances = m_view->Remittances();
    if (!m_list->currentItem() || !remittances.Active() || remittances.IsEmpty())
        return;
    // The report takes the current remittance's id as FAD01.
    m_report.Run(Mode, {{QStringLiteral("FAD01"), QString::number(m_view->CurrentRemittance())}});
}
