/*
 * Runs the batch audit dialog over the unaudited remittances. They are held in one in-memory table
 * shown in a grid with a check column. The user ticks rows, may set the summary field FAD09 on the
 * focused row or on all rows, and saves. A remittance id above zero loads that one remittance's
 * script. Otherwise rows are listed by m_range, which the check group turns into a number through
 * TCaptureRules::RangeOfChoice; the range control and column are shown only when a product
 * parameter reads "1". Save requires at least one ticked row, sends FAD01, selected and FAD09 as
 * an XML packet to the audit procedure, keeps the packet in m_packet and closes with mrOk.
 */
#include "remit/uQVRate_Batch_Check.h"

#include "data/CoreDataModule.h"
#include "data/uDataSetXML.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "data/uQvTableUpdate.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "frame/uQvFormat.h"
#include "remit/uQVRate_Employee_CaptureRules.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"

#include <QDir>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Script used when a single remittance id is given; AllScript lists the rows by range instead.
constexpr int OneScript = 11172;
constexpr int AllScript = 8087;
constexpr int ProductId = 100;
constexpr int SplitProgram = 101008;
// The audit procedure takes the packet as :XML and has a :Result output.
const QString SaveStatement = QStringLiteral("Exec QVRate_Batch_Check :XML , :Result out ");

} // namespace

// Actions are registered by name and later looked up with m_actions[name] for the toolbar, the
// grid popup and ActionNamed, so those names must match these.
TfrmQVRate_Batch_Check::TfrmQVRate_Batch_Check(QWidget* owner) : TDForm(owner), m_actions(this)
{
    setWindowTitle(QStringLiteral("批量审核"));
    m_actions.Add({
        {"Act_SelectAll", QStringLiteral("全选"), [this] { SelectAll(); }, 0, QKeySequence(Qt::CTRL | Qt::Key_Y), false},
        {"Act_Invert", QStringLiteral("反选"), [this] { InvertSelection(); }, 0, {}, false},
        {"Act_Refresh", QStringLiteral("刷新"), [this] { Refresh(); }, 1109, {}, false},
        {"Act_Save", QStringLiteral("保存"), [this] { Save(); }, 1115, QKeySequence(Qt::CTRL | Qt::Key_E), false},
        {"Act_Close", QStringLiteral("关闭"), [this] { done(mrCancel); }, 1110, {}, false},
    });
    TQvEditorProperties choice;
    choice.Kind = TQvEditorKind::ekCheckGroup;
    choice.Columns = 2;
    choice.EditItems = {{0, QStringLiteral("门诊")}, {1, QStringLiteral("住院")}};
    m_rangeChoice = static_cast<TQvGroupEdit*>(CreateQvEditor(choice, this));
    m_rangeChoice->setObjectName(QStringLiteral("cbg_Range"));
    m_rangeChoice->setAccessibleName(QStringLiteral("缴款范围"));
    // The group starts with value "11". RangeChosen and Refresh treat "00" as no range chosen.
    m_rangeChoice->SetValue(QStringLiteral("11"));
    // Only a committed value triggers RangeChosen, and it runs inside QvGuard.
    connect(m_rangeChoice, &TQvEditor::ValueCommitted, this, [this] { QvGuard([this] { RangeChosen(); }); });

    m_toolBar = m_actions.ToolBar(this, {"Act_SelectAll", "Act_Invert"});
    // The range editor sits between Invert and Refresh. Its toolbar action is kept so showEvent
    // can hide the editor.
    m_rangeChoiceAction = m_toolBar->addWidget(m_rangeChoice);
    for (const char* name : {"Act_Refresh", "Act_Save", "Act_Close"})
        m_toolBar->addAction(m_actions[name]);

    TQvEditorProperties summary;
    summary.Kind = TQvEditorKind::ekButton;
    summary.Buttons = {{TQvButtonKind::bkText, QStringLiteral("更新选中")}, {TQvButtonKind::bkText, QStringLiteral("更新所有")}};
    m_summary = new TQvButtonEdit(summary, this);
    m_summary->setObjectName(QStringLiteral("edt_Summary"));
    m_summary->setAccessibleName(QStringLiteral("摘要"));
    // Button index 0 updates only the focused row; index 1 updates every row.
    connect(m_summary, &TQvButtonEdit::ButtonClick, this, [this](int index) {
        QvGuard([this, index] { UpdateSummary(index == 1); });
    });

    m_grid = new TQvGrid(this);
    m_grid->setObjectName(QStringLiteral("grd_Unaudited"));
    TQvGridViewOptions options;
    options.Footer = true;
    options.GroupByBox = false;
    options.ColumnFiltering = false;
    m_grid->SetViewOptions(options);
    m_grid->SetLevelCaption(QStringLiteral("未审核缴款"));
    // The selected field comes first, and Reload makes it the grid's check column.
    m_grid->SetColumnSpecs({{"selected", QStringLiteral("选择")},  {"NACF01", QStringLiteral("缴款范围")},
                            {"FAD12", QStringLiteral("日期")},     {"FAD02", QStringLiteral("缴款单号")},
                            {"FAD08", QStringLiteral("结算金额")}, {"FAD16", QStringLiteral("起始时间")},
                            {"FAD10", QStringLiteral("截止时间")}, {"BCK03", QStringLiteral("缴款部门")},
                            {"BCE03A", QStringLiteral("收费员")},  {"FAD09", QStringLiteral("摘要")}});
    m_grid->SetPopupActions({m_actions["Act_SelectAll"], m_actions["Act_Invert"]});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_summary);
    layout->addWidget(m_grid, 1);
    resize(900, 520);
}

// SetRemittance must come before ShowModal, since the first Reload runs from showEvent and reads
// m_remittance.
int TfrmQVRate_Batch_Check::Execute(int Remittance)
{
    TfrmQVRate_Batch_Check dialog;
    dialog.SetRemittance(Remittance);
    return dialog.ShowModal();
}

void TfrmQVRate_Batch_Check::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    // Images and action icons are reloaded on every show; the data load below runs only on the
    // first.
    CoreDM->LoadImages(CoreDM->ImgList_16());
    m_actions.LoadIcons();
    if (m_shown)
        return;
    m_shown = true;
    QvGuard([this] {
        // The first load runs before the range is set: the list script reads
        // 0 as both ranges.
        Reload();
        // After the first load, the range control and the NACF01 column follow the product
        // parameter. m_range then becomes 3, so later reloads pass 3 instead of the initial 0.
        const bool shown = QvApplication->GetParameter(ProductId, SplitProgram, 1, 1) == QStringLiteral("1");
        m_rangeChoiceAction->setVisible(shown);
        if (const int column = m_grid->ColumnOfField(QStringLiteral("NACF01")); column >= 0)
            m_grid->SetColumnVisible(column, shown);
        m_range = 3;
    });
}

void TfrmQVRate_Batch_Check::Reload()
{
    // THideWait's destructor hides the wait text on every exit from Reload, including when OpenSQL
    // throws.
    QvApplication->ShowWaitText(QStringLiteral("系统正在检索数据，请稍候......"));
    struct THideWait {
        ~THideWait() { QvApplication->HideWaitText(); }
    } hide;
    // m_remittance > 0 selects the single-remittance script with that id. Otherwise, for example
    // -1, rows are listed by m_range.
    const QString text = m_remittance > 0 ? Format(CoreDM->GetScript(OneScript), {m_remittance})
                                          : Format(CoreDM->GetScript(AllScript), {m_range});
    {
        // Controls bound to m_rows are quiet while the table is opened and its fields are set up.
        const TQvControlsDisabled quiet(m_rows);
        CoreDM->OpenSQL(m_rows, text, false, true, false);
        for (int i = 0; i < m_rows.FieldCount(); ++i) {
            const QString name = m_rows.Fields(i).FieldName();
            // After each open, only selected, FAD16 and FAD09 stay editable; every other field is
            // made read-only.
            m_rows.Fields(i).SetReadOnly(name != QStringLiteral("selected") && name != QStringLiteral("FAD16")
                                         && name != QStringLiteral("FAD09"));
        }
    }
    // The data set and check column are bound once; later reloads refill the same table.
    if (m_grid->DataSet() != &m_rows) {
        m_grid->SetDataSet(&m_rows);
        m_grid->SetCheckColumn(QStringLiteral("selected"));
    }
    // The footer sum over FAD08 is rebuilt on each reload and skipped when that column is absent.
    m_grid->ClearFooterSummaries();
    if (const int column = m_grid->ColumnOfField(QStringLiteral("FAD08")); column >= 0)
        m_grid->AddFooterSummary(column, TQvSummaryKind::skSum);
}

void TfrmQVRate_Batch_Check::RangeChosen()
{
    const QVariant value = m_rangeChoice->Value();
    // An invalid value leaves both the range and the rows unchanged.
    if (!value.isValid())
        return;
    const QString states = value.toString();
    // The new range is derived from the choice string and the previous range. With "00" the list
    // is emptied, not reloaded, so the table stays active but holds no rows.
    m_range = TCaptureRules::RangeOfChoice(states, m_range);
    if (states != QStringLiteral("00"))
        Reload();
    else if (m_rows.Active())
        m_rows.EmptyDataSet();
}

void TfrmQVRate_Batch_Check::Refresh()
{
    // A "00" choice stops Refresh with a message. Any edit still open on m_rows is posted before
    // the reload.
    if (m_rangeChoice->Value().toString() == QStringLiteral("00"))
        throw Exception(QStringLiteral("请选择门诊、住院缴款。"));
    if (m_rows.State() != TDataSetState::dsBrowse && m_rows.Active())
        m_rows.Post();
    Reload();
}

void TfrmQVRate_Batch_Check::SelectAll()
{
    if (!m_rows.Active() || m_rows.IsEmpty())
        return;
    // The bookmark returns the cursor to the user's row after the loop has walked every row.
    const TBookmark place = m_rows.GetBookmark();
    {
        const TQvControlsDisabled quiet(m_rows);
        for (m_rows.First(); !m_rows.Eof(); m_rows.Next()) {
            m_rows.Edit();
            m_rows.FieldByName(QStringLiteral("selected")).SetAsInteger(1);
            m_rows.Post();
        }
        m_rows.GotoBookmark(place);
    }
}

void TfrmQVRate_Batch_Check::InvertSelection()
{
    if (!m_rows.Active() || m_rows.IsEmpty())
        return;
    const TBookmark place = m_rows.GetBookmark();
    {
        const TQvControlsDisabled quiet(m_rows);
        for (m_rows.First(); !m_rows.Eof(); m_rows.Next()) {
            TField& selected = m_rows.FieldByName(QStringLiteral("selected"));
            m_rows.Edit();
            // XOR with 1 turns 1 into 0 and 0 into 1. Any other value changes only in its lowest
            // bit, for example 2 becomes 3.
            selected.SetAsInteger(selected.AsInteger() ^ 1);
            m_rows.Post();
        }
        m_rows.GotoBookmark(place);
    }
}

void TfrmQVRate_Batch_Check::UpdateSummary(bool AllRows)
{
    // Whitespace-only or empty text does nothing, so neither button can blank the summaries.
    const QString text = m_summary->Text().trimmed();
    if (!m_rows.Active() || m_rows.IsEmpty() || text.isEmpty())
        return;
    // The single-row case writes the current record only and needs no bookmark.
    if (!AllRows) {
        m_rows.Edit();
        m_rows.FieldByName(QStringLiteral("FAD09")).SetAsString(text);
        m_rows.Post();
        return;
    }
    const TBookmark place = m_rows.GetBookmark();
    // This quiet guard lives until the method returns, after GotoBookmark.
    const TQvControlsDisabled quiet(m_rows);
    for (m_rows.First(); !m_rows.Eof(); m_rows.Next()) {
        m_rows.Edit();
        m_rows.FieldByName(QStringLiteral("FAD09")).SetAsString(text);
        m_rows.Post();
    }
    m_rows.GotoBookmark(place);
}

void TfrmQVRate_Batch_Check::Save()
{
    try {
        SaveChecked();
    } catch (const std::exception& e) {
        // On failure the message gets a prefix and the dialog stays open.
        MsgBox(QStringLiteral("保存失败.") + QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    MsgBox(QStringLiteral("保存成功."), QStringLiteral("提示"), MB_ICONINFORMATION);
    done(mrOk);
}

void TfrmQVRate_Batch_Check::SaveChecked()
{
    // An edit still open is posted first, so a box just ticked in the grid counts.
    if (m_rows.Active() && m_rows.State() != TDataSetState::dsBrowse)
        m_rows.Post();
    // Reads cells by row index and stops at the first selected value equal to 1. With none ticked,
    // or the table closed, nothing is sent and the message is thrown.
    bool ticked = false;
    if (m_rows.Active())
        for (int row = 0; row < m_rows.RecordCount() && !ticked; ++row)
            ticked = m_rows.CellAt(row, m_rows.FieldIndex(QStringLiteral("selected"))).toInt() == 1;
    if (!ticked)
        throw Exception(QStringLiteral("没有需要审核的缴款数据..."));
    const QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
    // Only FAD01, selected and FAD09 are written under /Root/FAD. The selected flag itself goes to
    // the server; it is not used to filter rows here.
    DataSetFieldsToXML(m_rows, doc.get(), QStringLiteral("/Root/FAD"),
                       {QStringLiteral("FAD01"), QStringLiteral("selected"), QStringLiteral("FAD09")});
    AppendOperInfo(doc.get());
    QvWide text;
    OleCheck(doc->GetXML(text.out()), doc.get());
    // A copy is written as BatchCheck.XML in the work folder, and m_packet keeps the text for
    // PacketText.
    const QString packetFile = QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("BatchCheck.XML"));
    OleCheck(doc->SaveToFile(QvWide(packetFile).in()), doc.get());
    m_packet = text.toQString();
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    query->SetSQL(SaveStatement);
    query->ParamByName(QStringLiteral("XML")).SetValue(m_packet);
    RunQuery(*query, false, 0, QString(), true, true);
}
