/*
 * Runs the bill management window: the bill kinds in a list, the issue ranges of the current kind,
 * and the usage counts of the current range. Choosing a kind reloads the ranges through a script
 * with the filter text appended. Each scroll of the ranges outside a load enables write-off,
 * delete and recovery from the range's current number and remaining count, then reads that range's
 * usage. The range actions open dialogs or run statements on the current range, then update its
 * row or reload the list. An event filter records the kind row at mouse press and turns wheel
 * movement on the range grid into row steps.
 */
#include "bills/QVFiacct_FAA1.h"

#include "bills/QVFiaccct_Recover_Bill.h"
#include "bills/QVFiacct_FAA1_Edit.h"
#include "bills/QVFiacct_FAA1_Rules.h"
#include "bills/QVFiacct_FAB1_Edit.h"
#include "bills/QVFiacct_Query.h"
#include "bills/UQVFiacct_Param.h"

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
#include <QDate>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// :FAA01 is filled from the current range.
const QString DeleteStatement = QStringLiteral("QVRate_FAA1_Delete :FAA01 ");
// :FAA17 is set up as an integer output parameter that returns the recounted remaining quantity.
const QString ReconcileStatement = QStringLiteral("Exec QVFiacct_FAA1_SynQua :FAA01 , :FAA17 out ");
// These are script ids read through GetScriptText. Apart from KindsScript they are formatted with
// ids: ranges with the kind id, usage with the range id twice, nature with the new nature and the
// range id, row with the range id.
constexpr int KindsScript = 329;
constexpr int RangesScript = 358;
constexpr int UsageScript = 1230;
constexpr int NatureScript = 8107;
constexpr int RowScript = 342;

// Shows FAA11 values 0 and 1 as their captions in a read-only combo.
TQvEditorProperties UseStyleEditor()
{
    TQvEditorProperties editor;
    editor.Kind = TQvEditorKind::ekImageCombo;
    editor.ReadOnly = true;
    editor.EditItems = {{0, QStringLiteral("个人")}, {1, QStringLiteral("共用")}};
    return editor;
}

// Shows FAA28 as five read-only checks in three columns.
TQvEditorProperties ApplyPlacesEditor()
{
    TQvEditorProperties editor;
    editor.Kind = TQvEditorKind::ekCheckGroup;
    editor.ReadOnly = true;
    editor.Columns = 3;
    editor.EditItems = {{0, QStringLiteral("挂号")}, {1, QStringLiteral("门诊")}, {2, QStringLiteral("预交款")},
                        {3, QStringLiteral("住院")}, {4, QStringLiteral("会员卡")}};
    return editor;
}

std::vector<TQvColumnSpec> RangeColumns()
{
    return {{"FAA29", QStringLiteral("发票代码")}, {"FAA06", QStringLiteral("开始号码")},
            {"FAA07", QStringLiteral("终止号码")}, {"BCE03A", QStringLiteral("领用人")},
            {"FAA15", QStringLiteral("当前号码")}, {"FAA17", QStringLiteral("剩余数量")},
            {"FAA18", QStringLiteral("批次")},     {"NFAA25", QStringLiteral("性质")},
            {"FAA11", QStringLiteral("使用方式"), -1, 0, UseStyleEditor()},
            {"FAA12", QStringLiteral("登记时间")}, {"BCE03B", QStringLiteral("登记人")},
            {"BCE03C", QStringLiteral("核对人")},
            {"FAA28", QStringLiteral("应用场合"), -1, 0, ApplyPlacesEditor()}};
}

// Band 0 has no caption; bands 1 and 2 are "使用" and "回收".
std::vector<TQvColumnSpec> UsageColumns()
{
    // The third value is the band index, matching the order of the AddBand calls.
    return {{"BCE03", QStringLiteral("使用人"), 0}, {"sum1", QStringLiteral("正常"), 1},
            {"sum3", QStringLiteral("重打"), 1},    {"sum6", QStringLiteral("报损"), 1},
            {"sum7", QStringLiteral("总数"), 1},    {"sum2", QStringLiteral("退单"), 2},
            {"sum4", QStringLiteral("补打"), 2},    {"sum5", QStringLiteral("补打回收"), 2},
            {"sum8", QStringLiteral("总数"), 2}};
}

} // namespace

TFrmQVFiacct_FAA1::TFrmQVFiacct_FAA1(QWidget* owner) : TCForm(owner), m_actions(this)
{
    setWindowTitle(QStringLiteral("票据管理"));
    m_actions.Add({
        {"Action_Add", QStringLiteral("领用"), [this] { AddRange(); }, 1100},
        {"Action_Edit", QStringLiteral("编辑"), [this] { EditRange(); }, 1101},
        {"Action_Delete", QStringLiteral("删除"), [this] { DeleteRange(); }, 1102},
        {"Action_Tzxz", QStringLiteral("调整性质"), [this] { SwitchNature(); }, 1118},
        {"Act_AsynQua", QStringLiteral("校对剩余数量"), [this] { ReconcileRemaining(); }, 1129},
        {"Act_Paramters", QStringLiteral("参数设置"), [this] { OpenParameters(); }, 1118},
        {"Action_CanUse", QStringLiteral("报损"), [this] { WriteOff(); }, 1160},
        {"Act_RecoverBill", QStringLiteral("回收"), [this] { RecoverBills(); }, 1128},
        {"Action_Filter", QStringLiteral("过滤"), [this] { OpenFilter(); }, 1122, {}, false},
        {"Action_Refresh", QStringLiteral("刷新 "), [this] { ReloadRanges(); }, 1109, Qt::Key_F5, false},
        {"Action_Close", QStringLiteral("关闭"), [this] { close(); }, 1110, {}, false},
    });
    // The layout is built before the AfterScroll hook, so RangeScrolled always finds the grids and
    // actions in place.
    BuildLayout();
    m_ranges.Events().AfterScroll = [this](TMemTable&) { RangeScrolled(); };
    resize(1000, 640);
}

TFrmQVFiacct_FAA1::~TFrmQVFiacct_FAA1() = default;

QAction* TFrmQVFiacct_FAA1::ActionNamed(const QString& name) const
{
    return m_actions[name.toLatin1().constData()];
}

void TFrmQVFiacct_FAA1::BuildLayout()
{
    m_basicMenu = m_actions.Menu(QStringLiteral("基本操作"), this,
                                 {"Action_Add", "Action_Edit", "Action_Delete", "|", "Action_Tzxz", "|",
                                  "Act_AsynQua", "|", "Action_Refresh"});
    QMenu* mainMenu = m_actions.Menu(QStringLiteral("菜单 "), this,
                                     {m_basicMenu, new QMenu(QStringLiteral("帮助"), this), "Act_Paramters",
                                      "Action_Close"});
    m_toolBar = m_actions.ToolBar(this, {mainMenu, "Action_Add", "Action_Edit", "Action_Tzxz", "Action_Delete", "|",
                                         "Act_RecoverBill", "Action_CanUse", "|", "Action_Filter",
                                         "Action_Refresh", "|", "Action_Close"});

    m_kindList = new QListWidget(this);
    m_kindList->setViewMode(QListView::IconMode);
    m_kindList->setIconSize(QSize(32, 32));
    m_kindList->setMovement(QListView::Static);
    m_kindList->setResizeMode(QListView::Adjust);
    m_kindList->setMinimumWidth(120);
    m_kindList->setAccessibleName(QStringLiteral("票据种类"));
    m_toolBar->setAccessibleName(QStringLiteral("票据管理工具栏"));
    // The current kind follows the highlight, by keyboard as by mouse; a
    // click on the kind already current reads its ranges again.
    connect(m_kindList, &QListWidget::currentRowChanged, this, [this] { QvGuard([this] { KindClicked(); }); });
    // A click that moves the highlight was already handled by currentRowChanged. Only a click on
    // the row that was current at press time, stored by eventFilter, reloads here.
    connect(m_kindList, &QListWidget::itemClicked, this, [this] {
        if (m_kindList->currentRow() == m_kindRowAtPress)
            QvGuard([this] { KindClicked(); });
    });
    // The press is recorded in eventFilter before the click changes the current row.
    m_kindList->viewport()->installEventFilter(this);

    BuildRangeGrid();
    BuildUsageGrid();

    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(m_rangeGrid);
    right->addWidget(m_usageGrid);
    right->setStretchFactor(0, 1);
    right->setSizes({440, 200});
    auto* main = new QSplitter(Qt::Horizontal, this);
    main->addWidget(m_kindList);
    main->addWidget(right);
    main->setStretchFactor(1, 1);
    main->setSizes({150, 850});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(main, 1);
}

void TFrmQVFiacct_FAA1::BuildRangeGrid()
{
    m_rangeGrid = new TQvGrid(this);
    m_rangeGrid->setObjectName(QStringLiteral("RangeGrid"));
    TQvGridViewOptions options;
    options.Indicator = true;
    options.GroupByBox = false;
    options.Editing = false;
    m_rangeGrid->SetViewOptions(options);
    m_rangeGrid->SetLevelCaption(QStringLiteral("领用记录"));
    m_rangeGrid->SetColumnSpecs(RangeColumns());
    connect(m_rangeGrid->View(), &QAbstractItemView::doubleClicked, this,
            [this] { QvGuard([this] { EditRange(); }); });
    // The wheel filter steps the range table itself instead of scrolling the view.
    m_rangeGrid->View()->viewport()->installEventFilter(this);
}

void TFrmQVFiacct_FAA1::BuildUsageGrid()
{
    m_usageGrid = new TQvGrid(this);
    m_usageGrid->setObjectName(QStringLiteral("UsageGrid"));
    TQvGridViewOptions options;
    options.GroupByBox = false;
    options.Editing = false;
    m_usageGrid->SetViewOptions(options);
    m_usageGrid->SetLevelCaption(QStringLiteral("使用记录"));
    m_usageGrid->setMinimumHeight(120);
    // Bands 0–2 in this order; UsageColumns refers to them by index.
    m_usageGrid->AddBand({QString(), true, -1});
    m_usageGrid->AddBand({QStringLiteral("使用"), true, -1});
    m_usageGrid->AddBand({QStringLiteral("回收"), true, -1});
    m_usageGrid->SetColumnSpecs(UsageColumns());
    // The grid shows its bands and columns before the first range is read.
    for (const TQvColumnSpec& column : UsageColumns())
        m_usage.AddField(QString::fromLatin1(column.Field),
                         column.Band == 0 ? TFieldType::ftString : TFieldType::ftInteger, column.Band == 0 ? 40 : 0);
    m_usage.Open();
    m_usageGrid->SetDataSet(&m_usage);
}

void TFrmQVFiacct_FAA1::ProgramIDChanged()
{
    RequireCommandRight(*this, ProgramID());
    m_actions.ApplyPrivileges();
    // The recovery action is shown only when Act_RecoverBill is granted, beyond the normal enable
    // rules.
    m_actions["Act_RecoverBill"]->setVisible(QVPrivileges->Granted(QStringLiteral("Act_RecoverBill"), true));
}

void TFrmQVFiacct_FAA1::showEvent(QShowEvent* event)
{
    m_actions.LoadStandardIcons();
    TCForm::showEvent(event);
}

void TFrmQVFiacct_FAA1::DoFirstShow()
{
    TCForm::DoFirstShow();
    QvGuard([this] {
        // This filter is appended to every range query until the filter dialog changes it.
        m_filterText = TFAA1WindowRules::DefaultFilter(QDate::currentDate(), QVUserInfo::EmpId());
        LoadKinds();
        m_rangeGrid->SetPopupActions(m_basicMenu->actions());
    });
}

void TFrmQVFiacct_FAA1::LoadKinds()
{
    CoreDM->OpenSQL(m_kinds, GetScriptText(KindsScript), false, true, false);
    // Every kind shows the first image of ImgList_24, or no icon when that list is empty.
    const QIcon icon = CoreDM->ImgList_24().Count() > 0 ? QIcon(CoreDM->ImgList_24().Image(0)) : QIcon();
    {
        // Signals are blocked while the list fills, so currentRowChanged does not run KindClicked
        // for each row. KindClicked is called once, below, for row 0.
        const QSignalBlocker quiet(m_kindList);
        m_kindList->setUpdatesEnabled(false);
        m_kindList->clear();
        for (m_kinds.First(); !m_kinds.Eof(); m_kinds.Next())
            m_kindList->addItem(new QListWidgetItem(icon, m_kinds.FieldByName(QStringLiteral("AAK02")).AsString()));
        m_kindList->setUpdatesEnabled(true);
        // With no kinds, no range load happens; the blocker and the update flag are restored on
        // the way out.
        if (m_kindList->count() == 0)
            return;
        m_kindList->setCurrentRow(0);
    }
    KindClicked();
}

int TFrmQVFiacct_FAA1::KindIdOf(const QString& caption)
{
    // Returns -1 when the kinds table is closed or no kind has this caption.
    if (!m_kinds.Active() || !m_kinds.Locate(QStringLiteral("AAK02"), caption))
        return -1;
    return m_kinds.FieldByName(QStringLiteral("AAK01")).AsInteger();
}

void TFrmQVFiacct_FAA1::KindClicked()
{
    const QListWidgetItem* item = m_kindList->currentItem();
    if (!item)
        return;
    // The id is found by the caption shown, not by the row index; an unknown caption sets m_kindId
    // to -1.
    m_kindId = KindIdOf(item->text());
    ReloadRanges();
}

void TFrmQVFiacct_FAA1::ReloadRanges()
{
    // m_loading stays set through the reload, so RangeScrolled only records m_rangeId.
    const TQvTableUpdate update(m_ranges, feAfterScroll, &m_loading);
    // The kind's script, formatted with m_kindId, is followed by the current filter text.
    const QString text = Format(GetScriptText(RangesScript), {m_kindId}) + m_filterText;
    CoreDM->OpenSQL(m_ranges, text, false, true, false);
    if (m_rangeGrid->DataSet() != &m_ranges)
        m_rangeGrid->SetDataSet(&m_ranges);
}

void TFrmQVFiacct_FAA1::RangeScrolled()
{
    // m_rangeId is kept current even during loads, because it is set before the early return.
    m_rangeId = RangesEmpty() ? 0 : m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger();
    if (m_loading)
        return;
    // An empty list takes the default actions; otherwise ActionsFor decides from FAA15 and FAA17.
    const TRangeActions allowed =
        RangesEmpty() ? TRangeActions{}
                      : TFAA1WindowRules::ActionsFor(m_ranges.FieldByName(QStringLiteral("FAA15")).AsString(),
                                                     m_ranges.FieldByName(QStringLiteral("FAA17")).AsLargeInt());
    m_actions["Action_CanUse"]->setEnabled(allowed.writeOffEnabled);
    m_actions["Action_Delete"]->setEnabled(allowed.deleteEnabled);
    m_actions["Act_RecoverBill"]->setEnabled(allowed.recoverEnabled);
    if (RangesEmpty()) {
        // With no range the usage rows are cleared, but the fields stay for the grid.
        if (m_usage.Active())
            m_usage.EmptyDataSet();
        return;
    }
    // A row whose FAA01 reads 0 loads no usage.
    if (m_rangeId == 0)
        return;
    const TQvControlsDisabled quiet(m_usage);
    CoreDM->OpenSQL(m_usage, Format(GetScriptText(UsageScript), {m_rangeId, m_rangeId}), false, true, false);
}

bool TFrmQVFiacct_FAA1::eventFilter(QObject* watched, QEvent* event)
{
    // Stores the current kind row before the press can change it, for the itemClicked check.
    if (event->type() == QEvent::MouseButtonPress && watched == m_kindList->viewport())
        m_kindRowAtPress = m_kindList->currentRow();
    // The event is consumed so the view never scrolls: a negative step moves to the prior range
    // and any other step to the next. With no ranges the wheel passes on.
    if (event->type() == QEvent::Wheel && watched == m_rangeGrid->View()->viewport() && !RangesEmpty()) {
        const int step = TFAA1WindowRules::WheelRowStep(static_cast<QWheelEvent*>(event)->angleDelta().y());
        QvGuard([this, step] { step < 0 ? m_ranges.Prior() : m_ranges.Next(); });
        update();
        return true;
    }
    return TCForm::eventFilter(watched, event);
}

void TFrmQVFiacct_FAA1::AddRange()
{
    if (!m_kinds.Active() || m_kinds.IsEmpty())
        return;
    const QListWidgetItem* item = m_kindList->currentItem();
    // An unknown kind is sent as 0; Append gets -1 as the range id.
    const int kindId = item ? std::max(KindIdOf(item->text()), 0) : 0;
    TFrmQVFiacct_FAA1_Edit::Open(QStringLiteral("Append"), m_ranges, kindId, -1);
}

void TFrmQVFiacct_FAA1::EditRange()
{
    if (RangesEmpty())
        return;
    // Modify gets -1 as the kind and the current range's FAA01.
    TFrmQVFiacct_FAA1_Edit::Open(QStringLiteral("Modify"), m_ranges, -1,
                                 m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger());
}

void TFrmQVFiacct_FAA1::DeleteRange()
{
    if (RangesEmpty())
        return;
    // The question quotes the range's first and last numbers.
    const QString question = TFAA1WindowRules::DeleteQuestion(m_ranges.FieldByName(QStringLiteral("FAA06")).AsString(),
                                                              m_ranges.FieldByName(QStringLiteral("FAA07")).AsString());
    if (MsgBox(question, QStringLiteral("提示"), MB_YESNO) != mrYes)
        return;
    // When the delete fails the error is shown and the row stays. The local row is removed only
    // after the statement has run.
    try {
        const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
        query->SetSQL(DeleteStatement);
        query->ParamByName(QStringLiteral("FAA01")).SetValue(m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger());
        RunQuery(*query, false, 0, QString(), true, true);
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("保存失败.") + QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    m_ranges.Delete();
}

void TFrmQVFiacct_FAA1::SwitchNature()
{
    if (RangesEmpty())
        return;
    // With no switch for the current nature, or a No answer, nothing changes.
    const auto change = TFAA1WindowRules::NatureSwitch(m_ranges.FieldByName(QStringLiteral("FAA25")).AsInteger());
    if (!change || MsgBox(change->question, QStringLiteral("提示"), MB_YESNO) != mrYes)
        return;
    const int rangeId = m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger();
    // The server update runs first, so the local row is edited only when ExecSQL returns.
    CoreDM->ExecSQL(nullptr, Format(GetScriptText(NatureScript), {change->newNature, rangeId}), true);
    // Both the code and its caption are set, so the grid shows the new nature without a reload.
    m_ranges.Edit();
    m_ranges.FieldByName(QStringLiteral("FAA25")).SetAsInteger(change->newNature);
    m_ranges.FieldByName(QStringLiteral("NFAA25")).SetAsString(change->newNatureText);
    m_ranges.Post();
}

void TFrmQVFiacct_FAA1::ReconcileRemaining()
{
    if (RangesEmpty())
        return;
    if (MsgBox(TFAA1WindowRules::ReconcileQuestion(), QStringLiteral("提示"), MB_YESNO) != mrYes)
        return;
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    query->SetSQL(ReconcileStatement);
    query->ParamByName(QStringLiteral("FAA01")).SetValue(m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger());
    TQvParameter& remaining = query->ParamByName(QStringLiteral("FAA17"));
    remaining.SetDirection(TParamDirection::Output);
    remaining.SetDataType(TParamType::Integer);
    const int rangeId = m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger();
    // The values before the recount are kept for the report shown afterwards.
    const qint64 remainingBefore = m_ranges.FieldByName(QStringLiteral("FAA17")).AsLargeInt();
    const QString currentBefore = m_ranges.FieldByName(QStringLiteral("FAA15")).AsString();
    RunQuery(*query, false, 0, QString(), true, true);
    const qint64 remainingAfter = remaining.Value().toLongLong();
    // The recount may also move the current number up to the last bill drawn.
    TMemTable stored;
    // Reads the stored row again; an empty result keeps the old current number.
    CoreDM->OpenSQL(stored, Format(GetScriptText(RowScript), {rangeId}), false, true, false);
    const QString currentAfter = stored.IsEmpty() ? currentBefore : stored.FieldByName(QStringLiteral("FAA15")).AsString();
    m_ranges.Edit();
    m_ranges.FieldByName(QStringLiteral("FAA17")).SetAsInteger(remainingAfter);
    // The current number is written only when the recount moved it.
    if (currentAfter != currentBefore)
        m_ranges.FieldByName(QStringLiteral("FAA15")).SetAsString(currentAfter);
    m_ranges.Post();
    MsgBox(TFAA1WindowRules::ReconcileReport(remainingBefore, remainingAfter, currentBefore, currentAfter),
           QStringLiteral("提示"), MB_ICONINFORMATION);
}

void TFrmQVFiacct_FAA1::WriteOff()
{
    if (RangesEmpty())
        return;
    // The ranges reload only when the write-off dialog closes with OK.
    if (Tfrm_QVFiacct_FAB1::Open(m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger()) == mrOk)
        ReloadRanges();
}

void TFrmQVFiacct_FAA1::RecoverBills()
{
    if (RangesEmpty())
        return;
    // A refusal based on the remaining count is thrown to whoever ran the action, before any
    // dialog opens.
    if (const auto refusal = TFAA1WindowRules::RecoverRefusal(m_ranges.FieldByName(QStringLiteral("FAA17")).AsLargeInt()))
        throw Exception(*refusal);
    // The ranges reload only when the recovery dialog closes with OK, meaning the recovery was
    // recorded.
    if (Tfrm_Recover_Bill::Open(m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger()) == mrOk)
        ReloadRanges();
}

void TFrmQVFiacct_FAA1::OpenParameters()
{
    TfrmQvFiacct_Param dialog;
    dialog.ShowModal();
}

void TFrmQVFiacct_FAA1::OpenFilter()
{
    // The filter dialog gets the filter text, its state and ReloadRanges to call.
    TfrmFiacct_Query::Open(m_filterText, m_queryState, [this] { ReloadRanges(); });
}
