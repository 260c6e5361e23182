/*
 * Edits one stock-in record in a vertical grid whose rows are bound by field name to a one-row
 * memory table, and saves it as an XML packet. The constructor builds the grid and buttons. The
 * first show loads the kind list and the record, and appends a new row when the id is 0 or less.
 * The keeper button sets the keeper id through a picker. OK posts the grid, runs the rule checks,
 * saves the packet and keeps the id the server returns. SetRecordId must be called before the
 * first show, because only loading reads the id.
 */
#include "bills/UQVRate_FAH1_Edit.h"

#include "data/CoreDataModule.h"
#include "data/uDataSetXML.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"
#include "frame/uQvUserInfo.h"
#include "ui/uCoreDlg.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uQvImageCombo.h"
#include "ui/uQvLookupEdit.h"
#include "ui/uQvVerticalGrid.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// Script numbers handed to CoreDM and the picker for the kind list, the record and the keeper
// list; the mode goes unchanged to DataPicker->Pick.
constexpr int KindsScript = 329;
constexpr int RecordScript = 10133;
constexpr int KeeperScript = 343;
constexpr int PickKeeperMode = 0x180001;

// Only the editor kind is set; every other property keeps its default.
TQvEditorProperties Editor(TQvEditorKind kind)
{
    TQvEditorProperties properties;
    properties.Kind = kind;
    return properties;
}

// The number rows take digits only and keep every one of them: a bill
// number's value can exceed what an amount editor holds exactly.
void DigitsOnly(TQvEditorRow* row, int maxDigits)
{
    // The cast requires an ekText row. The validator is parented to the line edit, so it lives as
    // long as that editor.
    QLineEdit* line = static_cast<TQvTextEdit*>(row->Editor())->LineEdit();
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
    line->setMaxLength(maxDigits);
    line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

// OK runs Confirm inside QvGuard; Cancel closes with mrCancel and leaves the row untouched.
TfrmQVRate_FAH1_Update::TfrmQVRate_FAH1_Update(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("编辑"));
    resize(420, 420);
    BuildGrid();
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_ok->setObjectName(QStringLiteral("btn_OK"));
    m_cancel->setObjectName(QStringLiteral("btn_Cancel"));
    LayOutDialog(this, m_grid, {m_ok, m_cancel});
    connect(m_ok, &QPushButton::clicked, this, [this] { QvGuard([this] { Confirm(); }); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TfrmQVRate_FAH1_Update::BuildGrid()
{
    m_grid = new TQvVerticalGrid(this);
    m_grid->setObjectName(QStringLiteral("grd_StockIn"));
    m_grid->SetRowHeaderWidth(90);
    TQvCategoryRow* info = m_grid->AddCategory(QStringLiteral("入库信息"));
    // Each row gets the field name as both its binding and its object name, under the one
    // category.
    const auto add = [&](const char* caption, const TQvEditorProperties& properties, const char* field) {
        TQvEditorRow* row =
            m_grid->AddEditorRow(QString::fromUtf8(caption), properties, info, QString::fromLatin1(field));
        row->setObjectName(QString::fromLatin1(field));
        return row;
    };
    add("票种", Editor(TQvEditorKind::ekImageCombo), "AAK01");
    add("名称", Editor(TQvEditorKind::ekText), "FAH06");
    DigitsOnly(add("长度", Editor(TQvEditorKind::ekText), "FAH22"), TFAH1EditRules::MaxLengthDigits);
    static_cast<TQvTextEdit*>(add("前缀", Editor(TQvEditorKind::ekText), "FAH07")->Editor())
        ->LineEdit()
        ->setMaxLength(TFAH1EditRules::MaxPrefixLength);
    DigitsOnly(add("起始值", Editor(TQvEditorKind::ekText), "FAH10"), TFAH1EditRules::MaxValueDigits);
    DigitsOnly(add("结束值", Editor(TQvEditorKind::ekText), "FAH11"), TFAH1EditRules::MaxValueDigits);
    // FAH12 stays bound to its field but is hidden from the user.
    add("数量", Editor(TQvEditorKind::ekText), "FAH12")->SetRowVisible(false);
    // Read-only: for a new record LoadRecord fills it with the current employee.
    add("入库人", Editor(TQvEditorKind::ekButton), "BCE03A")->SetReadOnly(true);
    // Only this row's button is enabled, and its click opens the keeper picker.
    TQvEditorProperties keeper = Editor(TQvEditorKind::ekButton);
    keeper.ButtonClick.Enabled = true;
    auto* keeperEdit = static_cast<TQvButtonEdit*>(add("保管人", keeper, "BCE03B")->Editor());
    connect(keeperEdit, &TQvButtonEdit::ButtonClick, this, [this] { QvGuard([this] { PickKeeper(); }); });
    TQvEditorProperties memo = Editor(TQvEditorKind::ekMemo);
    memo.MemoLines = 4;
    add("说明", memo, "FAH21");
}

// Walks the rows in order, skips rows that are not editor rows and returns the first one bound to
// field, or nullptr. Every caller in this file dereferences the result, so the field must be one
// that BuildGrid created.
TQvEditorRow* TfrmQVRate_FAH1_Update::RowOf(const QString& field) const
{
    for (int i = 0; i < m_grid->RowCount(); ++i)
        if (auto* row = qobject_cast<TQvEditorRow*>(m_grid->Row(i)); row && row->FieldName() == field)
            return row;
    return nullptr;
}

// The form lives on the stack, so it is destroyed as soon as the modal loop returns its result.
int TfrmQVRate_FAH1_Update::Open(int recordId)
{
    TfrmQVRate_FAH1_Update editor;
    editor.SetRecordId(recordId);
    return editor.ShowModal();
}

void TfrmQVRate_FAH1_Update::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    // Loading happens only on the first show, so showing the form again keeps the edits.
    if (m_loaded)
        return;
    m_loaded = true;
    QvGuard([this] { LoadRecord(); });
}

void TfrmQVRate_FAH1_Update::LoadRecord()
{
    // Fills the kind combo from the KindsScript result, using its AAK01 and AAK02 columns.
    FillImageCombo(static_cast<TQvComboEdit*>(RowOf(QStringLiteral("AAK01"))->Editor())->Combo(),
                   CoreDM->GetScript(KindsScript), QStringLiteral("AAK01"), QStringLiteral("AAK02"));
    // The record id is formatted into RecordScript. Rebuild is true, so m_row takes its fields
    // fresh from the result.
    CoreDM->OpenScriptFmt(m_row, {m_recordId}, RecordScript, false, true, false);
    // With an id of 0 or less, one row is appended that holds the current employee's id and name
    // as the person entering the record.
    if (m_recordId <= 0) {
        m_row.Append();
        m_row.FieldByName(QStringLiteral("BCE01A")).SetAsInteger(QVUserInfo::EmpId());
        m_row.FieldByName(QStringLiteral("BCE03A")).SetAsString(QVUserInfo::EmpName());
        m_row.Post();
    }
    m_grid->SetDataSet(&m_row);
    m_grid->SetFocusedRow(RowOf(QStringLiteral("AAK01")));
}

void TfrmQVRate_FAH1_Update::PickKeeper()
{
    TQvEditorRow* row = RowOf(QStringLiteral("BCE03B"));
    auto* editor = static_cast<TQvButtonEdit*>(row->Editor());
    // The keeper text, trimmed, seeds the picker. A cancelled pick leaves the row and the editor
    // unchanged.
    if (!DataPicker->Pick(editor, KeeperScript, editor->Text().trimmed(), PickKeeperMode))
        return;
    // The picked id goes into BCE01B in the row. The name is set on the editor, flagged modified
    // and accepted, and focus returns to the keeper row.
    m_row.Edit();
    m_row.FieldByName(QStringLiteral("BCE01B")).SetAsInteger(DataPicker->FieldByName(QStringLiteral("BCE01")).AsInteger());
    m_row.Post();
    editor->SetValue(DataPicker->FieldByName(QStringLiteral("BCE03")).AsString());
    editor->SetModified(true);
    editor->Lookup()->SetAccepted(true);
    m_grid->SetFocusedRow(row);
}

QString TfrmQVRate_FAH1_Update::FieldText(const char* name) const
{
    // A missing field or an empty table gives an empty string, which Validate then reports as
    // blank.
    const TField* field = m_row.FindField(QString::fromLatin1(name));
    return field && !m_row.IsEmpty() ? field->AsString() : QString();
}

void TfrmQVRate_FAH1_Update::Confirm()
{
    // Posts the editor being typed in, so its text reaches m_row before the values are read.
    m_grid->PostEditor();
    const TStockInInput input{FieldText("AAK01"), FieldText("FAH06"), FieldText("FAH07"), FieldText("FAH10"),
                              FieldText("FAH11")};
    if (const std::optional<TStockInProblem> problem = TFAH1EditRules::Validate(input)) {
        // Indexed by TStockInField, so this order must stay Kind, Name, Prefix, Start, End. For
        // example, a blank prefix gives Prefix, index 2, which focuses FAH07.
        static const char* const rows[] = {"AAK01", "FAH06", "FAH07", "FAH10", "FAH11"};
        MsgBox(problem->message, QStringLiteral("提示"), MB_ICONERROR);
        m_grid->SetFocusedRow(RowOf(QString::fromLatin1(rows[static_cast<int>(problem->focus)])));
        return;
    }
    // Only a std::exception is shown here, with its text, and the dialog stays open for another
    // try. Any other exception leaves Confirm and reaches QvGuard.
    try {
        Save();
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("保存失败.") + QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    MsgBox(TFAH1EditRules::Saved(), QStringLiteral("提示"), MB_ICONINFORMATION);
    done(mrOk);
}

QString TfrmQVRate_FAH1_Update::BuildPacket()
{
    // The row is written under /Root/FAH1, and the operator info is appended. The XML text is what
    // gets returned, and a copy is also saved as FAH1.XML in the work folder.
    const QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
    DataSetToXML(m_row, doc.get(), QStringLiteral("/Root/FAH1"));
    AppendOperInfo(doc.get());
    QvWide text;
    OleCheck(doc->GetXML(text.out()), doc.get());
    const QString packetFile = QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("FAH1.XML"));
    OleCheck(doc->SaveToFile(QvWide(packetFile).in()), doc.get());
    return text.toQString();
}

void TfrmQVRate_FAH1_Update::Save()
{
    m_packet = BuildPacket();
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    // The batch selects the saved id as FAH01, and that id replaces m_recordId. A new record's
    // later saves on this form therefore pass its real id instead of 0.
    query->SetSQL(TFAH1EditRules::SaveBatch(m_recordId));
    query->ParamByName(QStringLiteral("Xml")).SetValue(m_packet);
    RunQuery(*query, true, 0, QString(), true, true);
    m_recordId = query->FieldByName(QStringLiteral("FAH01")).AsInteger();
}
