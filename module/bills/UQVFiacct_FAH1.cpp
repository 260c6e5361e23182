/*
 * Runs the stock-in window. The kinds list on the left is filled once from a script. Each click on
 * a kind reruns the records script for that kind, appends the current filter text, and loads the
 * rows into a memory table bound to the grid. The filter starts as TFAH1Rules' default on first
 * show and is replaced only when the filter dialog closes with OK. Deleting sends a server
 * statement for the current row and removes that row from the table only if the statement
 * succeeds. The actions, their menus and the toolbar all come from one action set, whose
 * privileges are applied when the program id changes.
 */
#include "bills/UQVFiacct_FAH1.h"

#include "bills/UQVFiacct_FAH1_Find.h"
#include "bills/UQVRate_FAH1_Edit.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "data/uQvTableUpdate.h"
#include "frame/uIApplication.h"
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
#include <QVBoxLayout>

namespace {

// FAH01 is bound as a parameter in DeleteRecord, so the record id never becomes part of the
// statement text.
const QString DeleteStatement = QStringLiteral("Exec QVFiacct_FAH1_Delete :FAH01 ");
// These are script ids for RunScript and GetScriptText; the records script is formatted with
// exactly one argument, the kind id.
constexpr int KindsScript = 329;
constexpr int RecordsScript = 10136;

// Pairs each record field with its grid caption, in the order passed to SetColumnSpecs.
std::vector<TQvColumnSpec> RecordColumns()
{
    return {{"FAH02", QStringLiteral("单号")},     {"FAH06", QStringLiteral("名称")},
            {"FAH07", QStringLiteral("前缀")},     {"FAH08", QStringLiteral("起始号码")},
            {"FAH09", QStringLiteral("结束号码")}, {"FAH12", QStringLiteral("数量")},
            {"FAH14", QStringLiteral("库存数量")}, {"BCE03A", QStringLiteral("入库人")},
            {"BCE03B", QStringLiteral("保管人")},  {"FAH21", QStringLiteral("说明")}};
}

} // namespace

TfrmQVFiacct_FAH1::TfrmQVFiacct_FAH1(QWidget* owner) : TCForm(owner), m_actions(this)
{
    setWindowTitle(QStringLiteral("票据入库管理"));
    // Only "新增" is a privilege node; every user of the window may list,
    // filter and delete (the server refuses a record already issued from).
    m_actions.Add({
        {"Act_Add", QStringLiteral("新增"), [this] { AddRecord(); }, 1100},
        {"Action_Delete", QStringLiteral("删除"), [this] { DeleteRecord(); }, 1102, {}, false},
        {"Action_Filter", QStringLiteral("过滤"), [this] { OpenFilter(); }, 1122, {}, false},
        {"Action_Refresh", QStringLiteral("刷新 "), [this] { Refresh(); }, 1109, Qt::Key_F5, false},
        {"Action_Close", QStringLiteral("关闭"), [this] { close(); }, 1110, QKeySequence(Qt::CTRL | Qt::Key_Y), false},
    });
    // BuildLayout must run after the actions are added, because it builds the menus and the
    // toolbar from their names.
    BuildLayout();
    resize(1000, 640);
}

TfrmQVFiacct_FAH1::~TfrmQVFiacct_FAH1() = default;

QAction* TfrmQVFiacct_FAH1::ActionNamed(const QString& name) const
{
    // The action set is keyed by the Latin-1 name given in the constructor, e.g. "Action_Refresh".
    return m_actions[name.toLatin1().constData()];
}

void TfrmQVFiacct_FAH1::BuildLayout()
{
    // The basic submenu is nested inside the main menu, and the main menu is the toolbar's first
    // entry.
    QMenu* basic = m_actions.Menu(QStringLiteral("基本操作"), this, {"Act_Add", "Action_Delete", "Action_Refresh"});
    QMenu* mainMenu = m_actions.Menu(QStringLiteral("菜单 "), this, {basic});
    m_toolBar = m_actions.ToolBar(this, {mainMenu, "Act_Add", "Action_Delete", "|", "Action_Filter", "Action_Refresh",
                                         "Action_Close"});

    m_kindList = new QListWidget(this);
    m_kindList->setObjectName(QStringLiteral("KindList"));
    // Icon mode with static movement and Adjust resizing keeps items from being dragged and lets
    // them reflow when the splitter changes the list's width.
    m_kindList->setViewMode(QListView::IconMode);
    m_kindList->setIconSize(QSize(32, 32));
    m_kindList->setMovement(QListView::Static);
    m_kindList->setResizeMode(QListView::Adjust);
    m_kindList->setMinimumWidth(120);
    // Each click reruns the records query for whatever kind CurrentKindId then reports.
    connect(m_kindList, &QListWidget::itemClicked, this, [this] { QvGuard([this] { Refresh(); }); });

    m_grid = new TQvGrid(this);
    m_grid->setObjectName(QStringLiteral("StockGrid"));
    // The grid is read-only, with a numbered row indicator and no grouping box or column filters.
    TQvGridViewOptions options;
    options.Indicator = true;
    options.IndicatorSerial = true;
    options.GroupByBox = false;
    options.Editing = false;
    options.ColumnFiltering = false;
    m_grid->SetViewOptions(options);
    m_grid->SetColumnSpecs(RecordColumns());

    auto* main = new QSplitter(Qt::Horizontal, this);
    main->addWidget(m_kindList);
    main->addWidget(m_grid);
    // Stretch factor 1 gives any extra width to the grid; the starting split is 150 to 850.
    main->setStretchFactor(1, 1);
    main->setSizes({150, 850});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(main, 1);
}

void TfrmQVFiacct_FAH1::ProgramIDChanged()
{
    // The command right is checked for the program id before the action set applies its
    // privileges.
    RequireCommandRight(*this, ProgramID());
    m_actions.ApplyPrivileges();
}

void TfrmQVFiacct_FAH1::showEvent(QShowEvent* event)
{
    // Icons are loaded on every show, before the base class handles the event.
    m_actions.LoadStandardIcons();
    TCForm::showEvent(event);
}

void TfrmQVFiacct_FAH1::DoFirstShow()
{
    TCForm::DoFirstShow();
    QvGuard([this] {
        // Kinds are loaded and m_filter is set before Refresh, because Refresh reads both the
        // selected kind and FilterText(m_filter).
        LoadKinds();
        m_filter = TFAH1Rules::DefaultFilter(QDate::currentDate(), QVUserInfo::EmpId(), QVUserInfo::EmpName());
        // No kind is selected yet: the list shows its columns and no record
        // until one is clicked.
        Refresh();
    });
}

void TfrmQVFiacct_FAH1::LoadKinds()
{
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
    RunScript(*query, KindsScript, 1);
    // Every kind item shares the first image of the 24-pixel image list, or gets no icon when that
    // list is empty.
    const QIcon icon = CoreDM->ImgList_24().Count() > 0 ? QIcon(CoreDM->ImgList_24().Image(0)) : QIcon();
    TMemTable& kinds = query->DataSet();
    // Each row becomes one item: AAK02 is its caption, and AAK01 is stored under Qt::UserRole for
    // CurrentKindId to read.
    for (kinds.First(); !kinds.Eof(); kinds.Next()) {
        auto* item = new QListWidgetItem(icon, kinds.FieldByName(QStringLiteral("AAK02")).AsString(), m_kindList);
        item->setData(Qt::UserRole, kinds.FieldByName(QStringLiteral("AAK01")).AsInteger());
    }
}

int TfrmQVFiacct_FAH1::CurrentKindId() const
{
    const QListWidgetItem* item = m_kindList->currentItem();
    // A current item that is not selected still counts as no kind, so the method answers -1.
    return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : -1;
}

void TfrmQVFiacct_FAH1::Refresh()
{
    const int kindId = CurrentKindId();   // -1, no kind, lists nothing
    // Example: kind 5 with the default filter gives the script formatted with 5, followed by " and
    // FAH15 >= '…' and FAH15 <= '…'" and, when the employee id is positive, " and BCE01A = <id>".
    const QString text = Format(GetScriptText(RecordsScript), {kindId}) + TFAH1Rules::FilterText(m_filter);
    {
        // The guard exists only for the OpenSQL call and ends before the grid is bound.
        const TQvControlsDisabled quiet(m_records);
        CoreDM->OpenSQL(m_records, text, false, true, false);
    }
    // The grid is bound to m_records on the first Refresh only; later refreshes reopen the same
    // table under it.
    if (m_grid->DataSet() != &m_records)
        m_grid->SetDataSet(&m_records);
}

void TfrmQVFiacct_FAH1::AddRecord()
{
    TfrmQVRate_FAH1_Update::Open(0);
}

void TfrmQVFiacct_FAH1::DeleteRecord()
{
    // With no open table or no rows there is nothing to delete, so no question is asked.
    if (!m_records.Active() || m_records.IsEmpty())
        return;
    // The question names the current row by its FAH06 field.
    const QString question = TFAH1Rules::DeleteQuestion(m_records.FieldByName(QStringLiteral("FAH06")).AsString());
    if (MsgBox(question, QStringLiteral("提示"), MB_YESNO) != mrYes)
        return;
    try {
        const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
        query->SetSQL(DeleteStatement);
        // The current row's FAH01 identifies the record to the server.
        query->ParamByName(QStringLiteral("FAH01")).SetValue(m_records.FieldByName(QStringLiteral("FAH01")).AsInteger());
        RunQuery(*query, false, 0, QString(), true, true);
    } catch (const std::exception& e) {
        // On failure the row stays in the table, and the message is the fixed prefix followed by
        // the exception text.
        MsgBox(TFAH1Rules::DeleteFailure(QString::fromUtf8(e.what())), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    // The row is removed locally only after the server accepted the delete; the list is not read
    // again.
    m_records.Delete();
}

void TfrmQVFiacct_FAH1::OpenFilter()
{
    // Open writes m_filter only on OK, so Cancel leaves both the filter and the list as they were.
    if (TfrmQVFiacct_FAH1_Find::Open(m_filter) == mrOk)
        Refresh();
}
