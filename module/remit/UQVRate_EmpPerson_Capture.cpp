/*
 * Runs the cashier remittance window for the signed-in employee. The constructor builds the
 * actions, the toolbar with the outpatient/inpatient choice, and the capture view. On the first
 * show the span starts at the time the last-remittance script returns and ends at the server time.
 * LoadCashier then narrows that span with a second script and hands the view a TCaptureLoad.
 * m_start, m_end and m_range are the state every reload reads. Refresh, the filter and a completed
 * remittance each reload through LoadCashier. Printing runs the chosen report format for the
 * remittance the view has focused.
 */
#include "remit/UQVRate_EmpPerson_Capture.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"
#include "frame/uQvFormat.h"
#include "frame/uQvUserInfo.h"
#include "print/uCommonPOS.h"
#include "remit/uQVRate_Employee_AllCaptureEdit.h"
#include "remit/uQVRate_Employee_Capture_Find.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"

#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int NarrowScript = 7984;
constexpr int LastRemittanceScript = 2029;
constexpr int ProductId = 100;
// Product 100, program 101008, parameter 1 is the same stored switch that Tfrm_Capture_Paramters
// saves, and it decides whether the range choice is shown.
constexpr int SplitProgram = 101008;

// Returns an empty QVariant when the query is closed or has no rows; otherwise it moves to the
// first row and reads the first column, or the named field.
QVariant FirstCell(TQvQuery& query, const QString& field = QString())
{
    TMemTable& rows = query.DataSet();
    if (!rows.Active() || rows.IsEmpty())
        return {};
    rows.First();
    return field.isEmpty() ? rows.Fields(0).Value() : rows.FieldByName(field).Value();
}

} // namespace

TFrmQVRate_EmpPerson_Caption::TFrmQVRate_EmpPerson_Caption(QWidget* owner) : TCForm(owner), m_actions(this)
{
    setWindowTitle(QStringLiteral("收费员缴款"));
    using enum TReportFormatPicker::TPrintMode;
    m_actions.Add({
        {"Act_All", QStringLiteral("全额缴款"), [this] { Remit(true); }, 1115},
        {"Act_Date", QStringLiteral("按日期缴款"), [this] { Remit(false); }, 1115},
        // The terminal settlement is no privilege node: every cashier settles.
        {"Act_POS", QStringLiteral("银联POS结帐"), [this] { SettleTerminal(); }, 0, {}, false},
        {"Act_Refresh", QStringLiteral("刷新"), [this] { Refresh(); }, 1109, Qt::Key_F5, false},
        {"Act_Filter", QStringLiteral("过滤"), [this] { OpenFilter(); }, 1122, {}, false},
        {"Act_Print", QStringLiteral("打印"), [this] { PrintReport(pmPrint); }, 1113, {}, false},
        {"Act_PrintReport", QStringLiteral("打印报表"), [this] { PrintReport(pmPrint); }, 1113, Qt::Key_F6, false},
        {"Act_Preview", QStringLiteral("预览报表"), [this] { PrintReport(pmPreview); }, 1114, Qt::Key_F7, false},
        {"Act_Design", QStringLiteral("设置格式"), [this] { PrintReport(pmDesign); }, 0, Qt::Key_F8, false},
        {"Act_Help", QStringLiteral("帮助"), nullptr, 0, Qt::Key_F1, false},
        {"Act_Close", QStringLiteral("关闭"), [this] { close(); }, 1110, {}, false},
    });
    // Act_Date is hidden, so of the two remit actions only Act_All, labelled 缴款, is offered in the
    // toolbar, menus and grid popups.
    m_actions["Act_All"]->setIconText(QStringLiteral("缴款"));
    m_actions["Act_Date"]->setVisible(false);
    BuildLayout();
    resize(1000, 640);
    // The report formats of the remittance slip, the default one chosen.
    QvGuard([this] { m_report.Fill(); });
}

TFrmQVRate_EmpPerson_Caption::~TFrmQVRate_EmpPerson_Caption()
{
    TFrmQVRate_Employee_Capture_Find::FreeInstance();
}

void TFrmQVRate_EmpPerson_Caption::BuildLayout()
{
    QMenu* basic = m_actions.Menu(QStringLiteral("基本操作"), this, {"Act_All", "Act_Date", "Act_Refresh"});
    QMenu* helpers = m_actions.Menu(QStringLiteral("辅助操作"), this, {"Act_Filter", "Act_Print"});
    QMenu* mainMenu = m_actions.Menu(QStringLiteral("菜单"), this, {basic, helpers, "Act_Help", "Act_Close"});
    QMenu* printMenu = m_actions.Menu(QStringLiteral("打印"), this, {"Act_PrintReport", "Act_Preview", "Act_Design"});

    TQvEditorProperties choice;
    choice.Kind = TQvEditorKind::ekCheckGroup;
    choice.Columns = 3;
    choice.EditItems = {{0, QStringLiteral("门诊")}, {1, QStringLiteral("住院")}};
    m_rangeChoice = static_cast<TQvGroupEdit*>(CreateQvEditor(choice, this));
    m_rangeChoice->setObjectName(QStringLiteral("cbg_Range"));
    m_rangeChoice->setAccessibleName(QStringLiteral("缴款范围"));
    // "11" starts with both items ticked. Remit treats "00" as nothing chosen.
    m_rangeChoice->SetValue(QStringLiteral("11"));
    // A committed choice only updates m_range. The view is not reloaded until a refresh, a filter
    // or a remittance.
    connect(m_rangeChoice, &TQvEditor::ValueCommitted, this, [this] { QvGuard([this] { RangeChosen(); }); });

    m_toolBar = m_actions.ToolBar(this, {mainMenu});
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    // The QAction returned by addWidget is kept because DoFirstShow shows or hides the embedded
    // choice through it.
    m_rangeChoiceAction = m_toolBar->addWidget(m_rangeChoice);
    for (const char* name : {"Act_All", "Act_Date", "Act_POS", "Act_Refresh", "Act_Filter"})
        m_toolBar->addAction(m_actions[name]);
    m_report.AddToToolBar(m_toolBar, this);
    AddPrintDropDown(m_toolBar, m_actions["Act_Print"], printMenu);
    m_toolBar->addAction(m_actions["Act_Help"]);
    m_toolBar->addAction(m_actions["Act_Close"]);

    m_view = new TQVRateCaptureView(true, this);
    const QList<QAction*> popup = {m_actions["Act_All"], m_actions["Act_Date"], m_actions["Act_Refresh"], m_actions["Act_Filter"]};
    // Every main grid of the view gets the same popup actions.
    for (TQvGrid* grid : m_view->MainGrids())
        grid->SetPopupActions(popup);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);
}

void TFrmQVRate_EmpPerson_Caption::ProgramIDChanged()
{
    RequireCommandRight(*this, ProgramID());
    // Privileges are applied again whenever the program id changes.
    m_actions.ApplyPrivileges();
}

void TFrmQVRate_EmpPerson_Caption::showEvent(QShowEvent* event)
{
    m_actions.LoadStandardIcons();
    TCForm::showEvent(event);
}

void TFrmQVRate_EmpPerson_Caption::DoFirstShow()
{
    TCForm::DoFirstShow();
    QvGuard([this] {
        // The range is set to 3 before the last-remittance lookup, so that lookup and the first
        // load use this value.
        m_range = 3;
        const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
        RunScriptFmt(*query, LastRemittanceScript, {QVUserInfo::EmpId(), m_range}, 1);
        // The span starts at the first cell the last-remittance script returns for this employee
        // and range, converted by TCaptureRules::DateTimeOrZero.
        m_start = TCaptureRules::DateTimeOrZero(FirstCell(*query));
        // The end comes from the server clock, not the local one.
        m_end = CoreDM->GetServerTime();
        LoadCashier(QVUserInfo::EmpId());
        ShowRange();
        // The choice is shown only when the stored text is exactly "1".
        m_rangeChoiceShown = QvApplication->GetParameter(ProductId, SplitProgram, 1, 1) == QStringLiteral("1");
        m_rangeChoiceAction->setVisible(m_rangeChoiceShown);
        m_view->SetRangeColumnShown(m_rangeChoiceShown);
        // After the first load, the choice is set back to "11" and m_range to 3, so both start out
        // together.
        m_rangeChoice->SetValue(QStringLiteral("11"));
        m_range = 3;
    });
}

void TFrmQVRate_EmpPerson_Caption::RangeChosen()
{
    const QVariant value = m_rangeChoice->Value();
    // An invalid value leaves m_range as it is; otherwise RangeOfChoice gets the current range to
    // go with the choice.
    if (value.isValid())
        m_range = TCaptureRules::RangeOfChoice(value.toString(), m_range);
}

void TFrmQVRate_EmpPerson_Caption::LoadCashier(int Employee)
{
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
    // The span bounds go to the script as quoted literals, together with the employee and the
    // range.
    RunScriptFmt(*query, NarrowScript,
                 {Employee, QuotedStr(TCaptureRules::StartBound(m_start)), QuotedStr(TCaptureRules::EndBound(m_end)), m_range}, 1);
    TCaptureLoad load;
    load.Cashier = Employee;
    // Cashier is the employee loaded, while LoanEmployee is always the signed-in user.
    load.LoanEmployee = QVUserInfo::EmpId();
    // The span is narrowed by MinVBL18 and MaxVBL18 from the script's first row; both are empty
    // QVariants when it returns no rows.
    load.Span = TCaptureRules::Narrowed({m_start, m_end}, FirstCell(*query, QStringLiteral("MinVBL18")),
                                        FirstCell(*query, QStringLiteral("MaxVBL18")));
    load.Range = m_range;
    load.TakingsScript = TCaptureRules::TakingsScript(m_range);
    m_view->Load(load);
}

void TFrmQVRate_EmpPerson_Caption::ShowRange()
{
    m_view->SetSpanText(TCaptureRules::CashierSpanText(m_start, m_end));
}

void TFrmQVRate_EmpPerson_Caption::Remit(bool CheckRange)
{
    // Only Act_All asks for the check; Act_Date passes false and remits even with nothing ticked.
    if (CheckRange && m_rangeChoice->Value().toString() == QStringLiteral("00")) {
        MsgBox(QStringLiteral("请选择缴款范围门诊、住院！"), QStringLiteral("提示"), MB_ICONINFORMATION);
        return;
    }
    TRemitCashier cashier;
    cashier.ReportId = m_report.ReportId();
    cashier.EmpId = QVUserInfo::EmpId();
    cashier.DeptId = QVUserInfo::DeptId();
    cashier.EmpNo = QVUserInfo::EmpNo();
    cashier.EmpName = QVUserInfo::EmpName();
    cashier.DeptNo = QVUserInfo::DeptNo();
    cashier.DeptName = QVUserInfo::DeptName();
    cashier.Range = m_range;
    // The remittance just made is listed: the span runs to now, as after 刷新
    // (with the end kept from the opening it fell outside the span).
    if (TFrmQVRate_Employee_AllCaptureEdit::Execute(cashier) == mrOk)
        Refresh();
}

void TFrmQVRate_EmpPerson_Caption::Refresh()
{
    // Only the end moves to the server's current time; the start is kept.
    m_end = CoreDM->GetServerTime();
    LoadCashier(QVUserInfo::EmpId());
    ShowRange();
}

void TFrmQVRate_EmpPerson_Caption::OpenFilter()
{
    bool notKept = false;
    QDateTime start = m_start;
    QDateTime end = m_end;
    // The dialog edits copies, so a cancelled filter leaves m_start and m_end as they were.
    if (TFrmQVRate_Employee_Capture_Find::Execute(start, end, QVUserInfo::EmpId(), notKept, true, true, m_range) != mrOk)
        return;
    m_start = start;
    m_end = end;
    ShowRange();
    LoadCashier(QVUserInfo::EmpId());
}

void TFrmQVRate_EmpPerson_Caption::SettleTerminal()
{
    TCommonPOS pos;
    QString answer;
    pos.Transact(TCommonPOS::SettlementCommand, answer);
}

void TFrmQVRate_EmpPerson_Caption::PrintReport(TReportFormatPicker::TPrintMode Mode)
{
    TMemTable& remittances = m_view->Remittances();
    TMemTable& takings = m_view->Takings();
    // THideWait's destructor hides the wait text on every way out, including the early return and
    // an exception.
    QvApplication->ShowWaitText(QStringLiteral("系统正在加载数据，请稍候......"));
    struct THideWait {
        ~THideWait() { QvApplication->HideWaitText(); }
    } hide;
    // Nothing is printed unless both the remittances and the takings are open and hold rows.
    if (!remittances.Active() || remittances.IsEmpty() || !takings.Active() || takings.IsEmpty())
        return;
    // The report gets the focused remittance as parameter FAD01.
    m_report.Run(Mode, {{QStringLiteral("FAD01"), QString::number(m_view->CurrentRemittance())}});
}
