#include "bills/QVFiacct_FAA1.h"

#include "bills/QVFiacct_FAA1_Edit.h"
#include "bills/QVFiacct_FAA1_Rules.h"
#include "bills/QVFiacct_Query.h"
#include "bills/UQVFiacct_Param.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "frame/uQvFormat.h"
#include "frame/uQvUserInfo.h"
#include "ui/uGridTableViewHelper.h"
#include "ui/uMsgBox.h"
#include "ui/uQvGrid.h"

#include <QAction>
#include <QDate>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString DeleteStatement = QStringLiteral("QVRate_FAA1_Delete :FAA01 ");
const QString ReconcileStatement = QStringLiteral("Exec QVFiacct_FAA1_SynQua :FAA01 , :FAA17 out ");
constexpr int KindsScript = 329;
constexpr int RangesScript = 358;
constexpr int UsageScript = 1230;
constexpr int NatureScript = 8107;
constexpr int MbYesNo = 4;
constexpr int MbIconError = 16;
constexpr int IdYes = 6;

struct TColumn {
    const char* field;
    const char* caption;
};

const TColumn RangeColumns[] = {
    {"FAA29", "发票代码"}, {"FAA06", "开始号码"}, {"FAA07", "终止号码"}, {"BCE03A", "领用人"},
    {"FAA15", "当前号码"}, {"FAA17", "剩余数量"}, {"FAA18", "批次"},     {"NFAA25", "性质"},
    {"FAA11", "使用方式"}, {"FAA12", "登记时间"}, {"BCE03B", "登记人"},  {"BCE03C", "核对人"},
    {"FAA28", "应用场合"},
};

// Band -1: the first band without caption.
struct TUsageColumn {
    const char* field;
    const char* caption;
    int band;
};

const TUsageColumn UsageColumns[] = {
    {"BCE03", "使用人", 0}, {"sum1", "正常", 1}, {"sum3", "重打", 1},     {"sum6", "报损", 1}, {"sum7", "总数", 1},
    {"sum2", "退单", 2},    {"sum4", "补打", 2}, {"sum5", "补打回收", 2}, {"sum8", "总数", 2},
};

// Disables a table's controls and suspends its events for a bulk change;
// puts both back and fires the after-scroll handler once, whatever happens.
class TTableSuspension {
public:
    explicit TTableSuspension(TMemTable& table) : m_table(table)
    {
        m_table.DisableControls();
        CoreDM->SuspendEvents(m_table);
    }
    ~TTableSuspension()
    {
        m_table.EnableControls();
        CoreDM->RestoreEvents(m_table, feAfterScroll);
    }
    TTableSuspension(const TTableSuspension&) = delete;
    TTableSuspension& operator=(const TTableSuspension&) = delete;

private:
    TMemTable& m_table;
};

} // namespace

TFrmQVFiacct_FAA1::TFrmQVFiacct_FAA1(QWidget* owner) : TCForm(owner)
{
    setWindowTitle(QStringLiteral("票据管理"));
    BuildActions();
    BuildLayout();
    m_ranges.Events().AfterScroll = [this](TMemTable&) { RangeScrolled(); };
    resize(1000, 640);
}

// The grids go before the tables they show.
TFrmQVFiacct_FAA1::~TFrmQVFiacct_FAA1()
{
    delete m_rangeGrid;
    delete m_usageGrid;
}

QAction* TFrmQVFiacct_FAA1::NewAction(const QString& name, const QString& caption)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    addAction(action);
    return action;
}

QAction* TFrmQVFiacct_FAA1::ActionNamed(const QString& name) const
{
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void TFrmQVFiacct_FAA1::BuildActions()
{
    connect(NewAction(QStringLiteral("Action_Add"), QStringLiteral("领用")), &QAction::triggered, this,
            [this] { QvGuard([this] { AddRange(); }); });
    connect(NewAction(QStringLiteral("Action_Edit"), QStringLiteral("编辑")), &QAction::triggered, this,
            [this] { QvGuard([this] { EditRange(); }); });
    connect(NewAction(QStringLiteral("Action_Delete"), QStringLiteral("删除")), &QAction::triggered, this,
            [this] { QvGuard([this] { DeleteRange(); }); });
    connect(NewAction(QStringLiteral("Action_Tzxz"), QStringLiteral("调整性质")), &QAction::triggered, this,
            [this] { QvGuard([this] { SwitchNature(); }); });
    connect(NewAction(QStringLiteral("Act_AsynQua"), QStringLiteral("校对剩余数量")), &QAction::triggered, this,
            [this] { QvGuard([this] { ReconcileRemaining(); }); });
    connect(NewAction(QStringLiteral("Act_Paramters"), QStringLiteral("参数设置")), &QAction::triggered, this,
            [this] { QvGuard([this] { OpenParameters(); }); });
    // Write-off and recovery open their own dialogs; they are enabled here
    // by what the current range has left.
    NewAction(QStringLiteral("Action_CanUse"), QStringLiteral("报损"));
    NewAction(QStringLiteral("Act_RecoverBill"), QStringLiteral("回收"));
    connect(NewAction(QStringLiteral("Action_Filter"), QStringLiteral("过滤")), &QAction::triggered, this,
            [this] { QvGuard([this] { OpenFilter(); }); });
    QAction* refresh = NewAction(QStringLiteral("Action_Refresh"), QStringLiteral("刷新 "));
    refresh->setShortcut(Qt::Key_F5);
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QAction::triggered, this, [this] { QvGuard([this] { ReloadRanges(); }); });
    connect(NewAction(QStringLiteral("Action_Close"), QStringLiteral("关闭")), &QAction::triggered, this,
            &QWidget::close);
}

void TFrmQVFiacct_FAA1::BuildLayout()
{
    auto action = [this](const char* name) { return ActionNamed(QString::fromLatin1(name)); };

    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* mainMenu = new QMenu(QStringLiteral("菜单 "), this);
    m_basicMenu = mainMenu->addMenu(QStringLiteral("基本操作"));
    m_basicMenu->addActions({action("Action_Add"), action("Action_Edit"), action("Action_Delete")});
    m_basicMenu->addSeparator();
    m_basicMenu->addAction(action("Action_Tzxz"));
    m_basicMenu->addSeparator();
    m_basicMenu->addAction(action("Act_AsynQua"));
    m_basicMenu->addSeparator();
    m_basicMenu->addAction(action("Action_Refresh"));
    mainMenu->addMenu(QStringLiteral("帮助"));
    mainMenu->addAction(action("Act_Paramters"));
    mainMenu->addAction(action("Action_Close"));
    auto* menuButton = new QToolButton(m_toolBar);
    menuButton->setText(mainMenu->title());
    menuButton->setMenu(mainMenu);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    m_toolBar->addWidget(menuButton);
    m_toolBar->addActions({action("Action_Add"), action("Action_Edit"), action("Action_Tzxz"), action("Action_Delete")});
    m_toolBar->addSeparator();
    m_toolBar->addActions({action("Act_RecoverBill"), action("Action_CanUse")});
    m_toolBar->addSeparator();
    m_toolBar->addActions({action("Action_Filter"), action("Action_Refresh")});
    m_toolBar->addSeparator();
    m_toolBar->addAction(action("Action_Close"));

    m_kindList = new QListWidget(this);
    m_kindList->setViewMode(QListView::IconMode);
    m_kindList->setIconSize(QSize(32, 32));
    m_kindList->setMovement(QListView::Static);
    m_kindList->setResizeMode(QListView::Adjust);
    m_kindList->setMinimumWidth(120);
    connect(m_kindList, &QListWidget::itemClicked, this, [this] { QvGuard([this] { KindClicked(); }); });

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
    m_rangeGrid->setToolTip(QStringLiteral("领用记录"));
    m_rangePopup = m_rangeGrid->ContextMenu();
    InstallGridSettings(m_rangeGrid);
    connect(m_rangeGrid->View(), &QAbstractItemView::doubleClicked, this,
            [this] { QvGuard([this] { EditRange(); }); });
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
    m_usageGrid->setToolTip(QStringLiteral("使用记录"));
    m_usageGrid->setMinimumHeight(120);
    m_usageGrid->AddBand({QString(), true, -1});
    m_usageGrid->AddBand({QStringLiteral("使用"), true, -1});
    m_usageGrid->AddBand({QStringLiteral("回收"), true, -1});
}

void TFrmQVFiacct_FAA1::ProgramIDChanged()
{
    if (!QVPrivileges->CanRun(ProgramID()))
        throw Exception(Format(QStringLiteral("[%s]:没有权限操作[%s]."), {QVUserInfo::UserName(), windowTitle()}));
    // Filter, refresh and close are open to everyone who may open the window.
    QList<QAction*> guarded;
    for (const char* name : {"Action_Add", "Action_Edit", "Action_Delete", "Action_CanUse", "Action_Tzxz",
                             "Act_AsynQua", "Act_RecoverBill", "Act_Paramters"})
        guarded << ActionNamed(QString::fromLatin1(name));
    QVPrivileges->ApplyToActions(guarded);
    ActionNamed(QStringLiteral("Act_RecoverBill"))
        ->setVisible(QVPrivileges->Granted(QStringLiteral("Act_RecoverBill"), true));
}

void TFrmQVFiacct_FAA1::showEvent(QShowEvent* event)
{
    CoreDM->LoadImages(CoreDM->ImgList_16());
    CoreDM->LoadImages(CoreDM->ImgList_24());
    TCForm::showEvent(event);
}

void TFrmQVFiacct_FAA1::DoFirstShow()
{
    TCForm::DoFirstShow();
    QvGuard([this] {
        m_filterText = TFAA1WindowRules::DefaultFilter(QDate::currentDate(), QVUserInfo::EmpId());
        LoadKinds();
        // The window's own commands come before the grid's.
        m_rangePopup->insertActions(m_rangePopup->actions().value(0), m_basicMenu->actions());
    });
}

void TFrmQVFiacct_FAA1::LoadKinds()
{
    CoreDM->OpenSQL(m_kinds, GetScriptText(KindsScript), false, true, false);
    const QIcon icon = CoreDM->ImgList_24().Count() > 0 ? QIcon(CoreDM->ImgList_24().Image(0)) : QIcon();
    m_kindList->setUpdatesEnabled(false);
    m_kindList->clear();
    for (m_kinds.First(); !m_kinds.Eof(); m_kinds.Next())
        m_kindList->addItem(new QListWidgetItem(icon, m_kinds.FieldByName(QStringLiteral("AAK02")).AsString()));
    m_kindList->setUpdatesEnabled(true);
    if (m_kindList->count() == 0)
        return;
    m_kindList->setCurrentRow(0);
    KindClicked();
}

int TFrmQVFiacct_FAA1::KindIdOf(const QString& caption)
{
    if (!m_kinds.Active() || !m_kinds.Locate(QStringLiteral("AAK02"), caption))
        return -1;
    return m_kinds.FieldByName(QStringLiteral("AAK01")).AsInteger();
}

void TFrmQVFiacct_FAA1::KindClicked()
{
    const QListWidgetItem* item = m_kindList->currentItem();
    if (!item)
        return;
    m_kindId = KindIdOf(item->text());
    ReloadRanges();
}

void TFrmQVFiacct_FAA1::ReloadRanges()
{
    m_loading = true;
    {
        TTableSuspension suspended(m_ranges);
        struct TLoadingFlag {
            bool& flag;
            ~TLoadingFlag() { flag = false; }
        } clearAfterLoad{m_loading};
        const QString text = Format(GetScriptText(RangesScript), {m_kindId}) + m_filterText;
        CoreDM->OpenSQL(m_ranges, text, false, true, false);
        if (m_rangeGrid->DataSet() != &m_ranges) {
            m_rangeGrid->SetDataSet(&m_ranges);
            for (int column = 0; column < m_rangeGrid->ColumnCount(); ++column)
                m_rangeGrid->SetColumnVisible(column, false);
            int position = 0;
            for (const TColumn& shown : RangeColumns) {
                const int column = m_rangeGrid->ColumnOfField(QString::fromLatin1(shown.field));
                if (column < 0)
                    continue;
                m_rangeGrid->SetColumnVisible(column, true);
                m_rangeGrid->SetColumnCaption(column, QString::fromUtf8(shown.caption));
                m_rangeGrid->MoveColumn(column, position++);
            }
            TQvEditorProperties useStyle;
            useStyle.Kind = TQvEditorKind::ekImageCombo;
            useStyle.ReadOnly = true;
            useStyle.EditItems = {{0, QStringLiteral("个人")}, {1, QStringLiteral("共用")}};
            m_rangeGrid->SetColumnEditor(m_rangeGrid->ColumnOfField(QStringLiteral("FAA11")), useStyle);
            TQvEditorProperties places;
            places.Kind = TQvEditorKind::ekCheckGroup;
            places.ReadOnly = true;
            places.Columns = 3;
            places.EditItems = {{0, QStringLiteral("挂号")},   {1, QStringLiteral("门诊")}, {2, QStringLiteral("预交款")},
                                {3, QStringLiteral("住院")}, {4, QStringLiteral("会员卡")}};
            m_rangeGrid->SetColumnEditor(m_rangeGrid->ColumnOfField(QStringLiteral("FAA28")), places);
        }
    }
}

void TFrmQVFiacct_FAA1::RangeScrolled()
{
    m_rangeId = RangesEmpty() ? 0 : m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger();
    if (m_loading)
        return;
    const TRangeActions allowed =
        RangesEmpty() ? TRangeActions{}
                      : TFAA1WindowRules::ActionsFor(m_ranges.FieldByName(QStringLiteral("FAA15")).AsString(),
                                                     m_ranges.FieldByName(QStringLiteral("FAA17")).AsLargeInt());
    ActionNamed(QStringLiteral("Action_CanUse"))->setEnabled(allowed.writeOffEnabled);
    ActionNamed(QStringLiteral("Action_Delete"))->setEnabled(allowed.deleteEnabled);
    ActionNamed(QStringLiteral("Act_RecoverBill"))->setEnabled(allowed.recoverEnabled);
    if (RangesEmpty()) {
        if (m_usage.Active())
            m_usage.EmptyDataSet();
        return;
    }
    if (m_rangeId == 0)
        return;
    m_usage.DisableControls();
    struct TEnable {
        TMemTable& table;
        ~TEnable() { table.EnableControls(); }
    } enableAfterLoad{m_usage};
    CoreDM->OpenSQL(m_usage, Format(GetScriptText(UsageScript), {m_rangeId, m_rangeId}), false, true, false);
    if (m_usageGrid->DataSet() != &m_usage) {
        m_usageGrid->SetDataSet(&m_usage);
        int position = 0;
        for (const TUsageColumn& shown : UsageColumns) {
            const int column = m_usageGrid->ColumnOfField(QString::fromLatin1(shown.field));
            if (column < 0)
                continue;
            m_usageGrid->SetColumnCaption(column, QString::fromUtf8(shown.caption));
            TQvGridColumnOptions columnOptions = m_usageGrid->ColumnOptions(column);
            columnOptions.Band = shown.band;
            columnOptions.Caption = QString::fromUtf8(shown.caption);
            m_usageGrid->SetColumnOptions(column, columnOptions);
            m_usageGrid->MoveColumn(column, position++);
        }
    }
}

bool TFrmQVFiacct_FAA1::eventFilter(QObject* watched, QEvent* event)
{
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
    const int kindId = item ? std::max(KindIdOf(item->text()), 0) : 0;
    TFrmQVFiacct_FAA1_Edit::Open(QStringLiteral("Append"), m_ranges, kindId, -1);
}

void TFrmQVFiacct_FAA1::EditRange()
{
    if (RangesEmpty())
        return;
    TFrmQVFiacct_FAA1_Edit::Open(QStringLiteral("Modify"), m_ranges, -1,
                                 m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger());
}

void TFrmQVFiacct_FAA1::DeleteRange()
{
    if (RangesEmpty())
        return;
    const QString question = TFAA1WindowRules::DeleteQuestion(m_ranges.FieldByName(QStringLiteral("FAA06")).AsString(),
                                                              m_ranges.FieldByName(QStringLiteral("FAA07")).AsString());
    if (MsgBox(question, QStringLiteral("提示"), MbYesNo) != IdYes)
        return;
    try {
        const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
        query->SetSQL(DeleteStatement);
        query->ParamByName(QStringLiteral("FAA01")).SetValue(m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger());
        RunQuery(*query, false, 0, QString(), true, true);
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("保存失败.") + QString::fromUtf8(e.what()), QStringLiteral("提示"), MbIconError);
        return;
    }
    m_ranges.Delete();
}

void TFrmQVFiacct_FAA1::SwitchNature()
{
    if (RangesEmpty())
        return;
    const auto change = TFAA1WindowRules::NatureSwitch(m_ranges.FieldByName(QStringLiteral("FAA25")).AsInteger());
    if (!change || MsgBox(change->question, QStringLiteral("提示"), MbYesNo) != IdYes)
        return;
    const int rangeId = m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger();
    CoreDM->ExecSQL(nullptr, Format(GetScriptText(NatureScript), {change->newNature, rangeId}), true);
    m_ranges.Edit();
    m_ranges.FieldByName(QStringLiteral("FAA25")).SetAsInteger(change->newNature);
    m_ranges.FieldByName(QStringLiteral("NFAA25")).SetAsString(change->newNatureText);
    m_ranges.Post();
}

void TFrmQVFiacct_FAA1::ReconcileRemaining()
{
    if (RangesEmpty())
        return;
    if (MsgBox(TFAA1WindowRules::ReconcileQuestion(), QStringLiteral("提示"), MbYesNo) != IdYes)
        return;
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    query->SetSQL(ReconcileStatement);
    query->ParamByName(QStringLiteral("FAA01")).SetValue(m_ranges.FieldByName(QStringLiteral("FAA01")).AsInteger());
    TQvParameter& remaining = query->ParamByName(QStringLiteral("FAA17"));
    remaining.SetDirection(TParamDirection::Output);
    remaining.SetDataType(TParamType::Integer);
    RunQuery(*query, false, 0, QString(), true, true);
    m_ranges.Edit();
    m_ranges.FieldByName(QStringLiteral("FAA17")).SetAsInteger(remaining.Value().toLongLong());
    m_ranges.Post();
}

void TFrmQVFiacct_FAA1::OpenParameters()
{
    TfrmQvFiacct_Param dialog;
    dialog.ShowModal();
}

void TFrmQVFiacct_FAA1::OpenFilter()
{
    TfrmFiacct_Query::Open(m_filterText, m_queryState, [this] { ReloadRanges(); });
}
