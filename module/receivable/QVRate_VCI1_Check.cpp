/*
 * Runs the batch audit dialog. On the first show, the collections not yet audited are loaded into
 * m_rows. The user ticks rows in the `selected` column, the only editable one, or uses select-all
 * and invert. Save sends the table as an XML packet to the audit procedure, and the dialog closes
 * with mrOk only after a successful save.
 */
#include "receivable/QVRate_VCI1_Check.h"

#include "data/CoreDataModule.h"
#include "data/uDataSetXML.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "data/uQvTableUpdate.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "ui/uMsgBox.h"
#include "ui/uQvGrid.h"

#include <QAction>
#include <QDir>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int UnauditedScript = 8093;
const QString AuditStatement = QStringLiteral("Declare @Result int \nExec QVRate_VCI1_Check :XML , @Result out \nselect @Result Result ");

std::vector<TQvColumnSpec> AuditColumns()
{
    return {{"selected", QStringLiteral("选择")},   {"VCI02", QStringLiteral("单号")},     {"VCI04", QStringLiteral("应付金额")},
            {"VCI05", QStringLiteral("付款金额")},  {"VCI06", QStringLiteral("付款人")},   {"BCE03A", QStringLiteral("收款人")},
            {"VCI08", QStringLiteral("状态")},      {"VCI10", QStringLiteral("收款时间")}, {"VCI07", QStringLiteral("备注")}};
}

} // namespace

// Ctrl+Y selects all and Ctrl+E saves; Close ends the dialog with mrCancel.
TfrmQVRate_VCI1_Check::TfrmQVRate_VCI1_Check(QWidget* owner) : TDForm(owner), m_actions(this)
{
    setWindowTitle(QStringLiteral("批量审核"));
    m_actions.Add({
        {"Action_SelectAll", QStringLiteral("全选"), [this] { SelectAll(); }, 0, QKeySequence(Qt::CTRL | Qt::Key_Y), false},
        {"Action_Invert", QStringLiteral("反选"), [this] { InvertSelection(); }, 0, {}, false},
        {"Action_Refresh", QStringLiteral("刷新"), [this] { Refresh(); }, 1109, {}, false},
        {"Action_Save", QStringLiteral("保存"), [this] { Save(); }, 1115, QKeySequence(Qt::CTRL | Qt::Key_E), false},
        {"Action_Close", QStringLiteral("关闭"), [this] { done(mrCancel); }, 1110, {}, false},
    });
    QToolBar* bar = m_actions.ToolBar(this, {"Action_SelectAll", "Action_Invert", "Action_Refresh", "|", "Action_Save", "Action_Close"});
    m_grid = new TQvGrid(this);
    m_grid->setObjectName(QStringLiteral("AuditGrid"));
    TQvGridViewOptions options;
    options.Indicator = true;
    options.IndicatorSerial = true;
    options.GroupByBox = false;
    options.ColumnFiltering = false;
    m_grid->SetViewOptions(options);
    m_grid->SetColumnSpecs(AuditColumns());
    m_grid->SetLevelCaption(QStringLiteral("未审核应收款收款"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(m_grid, 1);
    resize(820, 480);
}

TfrmQVRate_VCI1_Check::~TfrmQVRate_VCI1_Check() = default;

int TfrmQVRate_VCI1_Check::Execute()
{
    TfrmQVRate_VCI1_Check dialog;
    return dialog.ShowModal();
}

QAction* TfrmQVRate_VCI1_Check::ActionNamed(const QString& name) const
{
    return m_actions[name.toLatin1().constData()];
}

void TfrmQVRate_VCI1_Check::showEvent(QShowEvent* event)
{
    m_actions.LoadIcons();
    TDForm::showEvent(event);
    // Icons load on every show but the rows only on the first, so hiding and showing again keeps
    // the user's ticks.
    if (m_loaded)
        return;
    m_loaded = true;
    QvGuard([this] { Refresh(); });
}

void TfrmQVRate_VCI1_Check::Refresh()
{
    {
        const TQvTableUpdate update(m_rows, 0);
        CoreDM->OpenScript(m_rows, UnauditedScript, false, true, false);
    }
    // The grid is bound and its check column set only once; later refreshes refill the same table.
    if (m_grid->DataSet() != &m_rows) {
        m_grid->SetDataSet(&m_rows);
        m_grid->SetCheckColumn(QStringLiteral("selected"));
    }
    // Only the tick can be changed.
    for (int column = 0; column < m_grid->ColumnCount(); ++column)
        m_grid->SetColumnEditing(column, m_grid->ColumnFieldName(column) == QLatin1String("selected"));
}

// Nothing happens when the table is inactive or has no rows.
void TfrmQVRate_VCI1_Check::SetSelection(const std::function<int(int)>& change)
{
    if (!m_rows.Active() || m_rows.IsEmpty())
        return;
    const int focused = m_rows.RecNo();
    {
        const TQvControlsDisabled quiet(m_rows);
        for (m_rows.First(); !m_rows.Eof(); m_rows.Next()) {
            m_rows.Edit();
            TField& selected = m_rows.FieldByName(QStringLiteral("selected"));
            selected.SetAsInteger(change(selected.AsInteger()));
            m_rows.Post();
        }
        m_rows.SetRecNo(focused);
    }
}

void TfrmQVRate_VCI1_Check::SelectAll()
{
    SetSelection([](int) { return 1; });
}

void TfrmQVRate_VCI1_Check::InvertSelection()
{
    // Flips 0 and 1: 0 ^ 1 = 1 and 1 ^ 1 = 0.
    SetSelection([](int old) { return old ^ 1; });
}

// m_rows is written under /Root/VCI and the operator's information appended. A copy is saved as
// VCICheck.Xml in the work folder before the text is returned, and any failed OleCheck raises out
// of here.
QString TfrmQVRate_VCI1_Check::BuildPacket()
{
    const QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
    DataSetToXML(m_rows, doc.get(), QStringLiteral("/Root/VCI"));
    AppendOperInfo(doc.get());
    QvWide text;
    OleCheck(doc->GetXML(text.out()), doc.get());
    const QString packetFile = QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("VCICheck.Xml"));
    OleCheck(doc->SaveToFile(QvWide(packetFile).in()), doc.get());
    return text.toQString();
}

void TfrmQVRate_VCI1_Check::Save()
{
    try {
        // An edit left open in the grid is posted first, so a tick just made counts.
        if (m_rows.State() != TDataSetState::dsBrowse)
            m_rows.Post();
        bool anyTicked = false;
        const int focused = m_rows.Active() ? m_rows.RecNo() : 0;
        if (m_rows.Active()) {
            const TQvControlsDisabled quiet(m_rows);
            // The scan stops at the first ticked row, and the focused row is restored afterwards.
            for (m_rows.First(); !m_rows.Eof() && !anyTicked; m_rows.Next())
                anyTicked = m_rows.FieldByName(QStringLiteral("selected")).AsInteger() == 1;
            m_rows.SetRecNo(focused);
        }
        if (!anyTicked)
            throw Exception(QStringLiteral("未选择待审核的应收款收款记录."));
        const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
        query->SetSQL(AuditStatement);
        query->ParamByName(QStringLiteral("XML")).SetValue(BuildPacket());
        // Any failure, including no ticked row, ends in the error box with the save-failed prefix,
        // and the dialog stays open.
        RunQuery(*query, true, 0, QString(), true, true);
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("保存失败.") + QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    MsgBox(QStringLiteral("保存成功."), QStringLiteral("提示"), MB_ICONINFORMATION);
    done(mrOk);
}
