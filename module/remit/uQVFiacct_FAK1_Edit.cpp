/*
 * Builds and runs the loan dialog: a vertical grid with borrower, amount and memo rows, bound to
 * one in-memory record that is read from a script for the given loan. The record loads on the
 * first show. The borrower is chosen through the shared data picker, which copies three picker
 * fields into the record. Confirm saves the record. Saving posts the record, whose BeforePost
 * handler forces four status fields, then serialises it with operator info into an XML packet,
 * writes a copy to the work folder and passes the packet text to the server's update procedure.
 */
#include "remit/uQVFiacct_FAK1_Edit.h"

#include "data/CoreDataModule.h"
#include "data/uDataSetXML.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"
#include "ui/uCoreDlg.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uQvEditors.h"
#include "ui/uQvLookupEdit.h"
#include "ui/uQvVerticalGrid.h"

#include <QDir>
#include <QPushButton>

namespace {

// Script opened with the loan id as its only argument to fill m_record.
constexpr int LoanScript = 11173;
constexpr int EmployeesScript = 343;
// Passed unchanged to DataPicker->Pick as its mode argument.
constexpr int PickMode = 1572865;
// The batch declares @FAK01, lets the procedure fill it as an output and selects it back as a
// one-row result column named FAK01.
const QString SaveStatement =
    QStringLiteral("Declare @FAK01 int \nExec QVFiacct_FAK1_Update :XML , @FAK01 out \nselect @FAK01 FAK01 ");

} // namespace

TfrmQVFiacct_FAK1_Edit::TfrmQVFiacct_FAK1_Edit(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("借款"));
    resize(380, 260);
    m_grid = new TQvVerticalGrid(this);
    m_grid->setObjectName(QStringLiteral("grd_Loan"));
    TQvCategoryRow* info = m_grid->AddCategory(QStringLiteral("领用信息"));
    TQvEditorProperties borrower;
    borrower.Kind = TQvEditorKind::ekButton;
    borrower.ButtonClick.Enabled = true;
    TQvEditorProperties amount;
    amount.Kind = TQvEditorKind::ekCurrency;
    TQvEditorProperties memo;
    memo.Kind = TQvEditorKind::ekMemo;
    memo.MemoLines = 4;
    // Rows are bound by field name (BCE03O, FAK06, FAK19), and RowOf finds them later by that
    // name. Only the borrower row has a button, and its click runs PickBorrower inside QvGuard.
    auto* borrowerRow = m_grid->AddEditorRow(QStringLiteral("借款人"), borrower, info, QStringLiteral("BCE03O"));
    m_grid->AddEditorRow(QStringLiteral("金额"), amount, info, QStringLiteral("FAK06"));
    m_grid->AddEditorRow(QStringLiteral("备注"), memo, info, QStringLiteral("FAK19"));
    connect(static_cast<TQvButtonEdit*>(borrowerRow->Editor()), &TQvButtonEdit::ButtonClick, this,
            [this] { QvGuard([this] { PickBorrower(); }); });

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_ok->setObjectName(QStringLiteral("btn_OK"));
    m_cancel->setObjectName(QStringLiteral("btn_Cancel"));
    SetControlTag(m_ok, -1);
    SetControlTag(m_cancel, -1);
    LayOutDialog(this, m_grid, {m_ok, m_cancel});
    // OK does not close the dialog directly: Confirm closes with mrOk only after Save succeeds.
    // Cancel closes with mrCancel at once.
    connect(m_ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // Whatever the record says, what is saved is a new loan not handed in.
    m_record.Events().BeforePost = [](TMemTable& record) {
        // The handler runs on every Post of m_record, including the one in PickBorrower, so these
        // four fields are reset at each post and not only at save.
        record.FieldByName(QStringLiteral("FAK04")).SetAsInteger(1);
        record.FieldByName(QStringLiteral("FAK07")).SetAsInteger(0);
        record.FieldByName(QStringLiteral("FAK15")).SetAsInteger(0);
        record.FieldByName(QStringLiteral("FAD01A")).SetAsInteger(0);
    };
}

TfrmQVFiacct_FAK1_Edit::~TfrmQVFiacct_FAK1_Edit()
{
    // Detaches the BeforePost handler while m_record is still alive.
    m_record.Events().BeforePost = nullptr;
}

int TfrmQVFiacct_FAK1_Edit::Execute(int Loan)
{
    // The loan id must be set before ShowModal, because Load reads m_loan from the first show
    // event.
    TfrmQVFiacct_FAK1_Edit dialog;
    dialog.SetLoan(Loan);
    return dialog.ShowModal();
}

TQvEditorRow* TfrmQVFiacct_FAK1_Edit::RowOf(const QString& Field) const
{
    // Scans every grid row and skips non-editor rows, which give null from qobject_cast. It
    // returns the first editor row bound to Field, or nullptr when no row matches.
    for (int i = 0; i < m_grid->RowCount(); ++i)
        if (auto* row = qobject_cast<TQvEditorRow*>(m_grid->Row(i)); row && row->FieldName() == Field)
            return row;
    return nullptr;
}

void TfrmQVFiacct_FAK1_Edit::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    // Qt sends a show event each time the window is shown. m_loaded limits Load to the first one,
    // so showing the window again does not reload over the user's edits.
    if (m_loaded)
        return;
    m_loaded = true;
    QvGuard([this] { Load(); });
}

void TfrmQVFiacct_FAK1_Edit::Load()
{
    // Opens m_record from the loan script with m_loan as the argument. First() then positions on
    // the first row, which the grid edits.
    CoreDM->OpenScriptFmt(m_record, {m_loan}, LoanScript, true, true, false);
    m_record.First();
    m_grid->SetDataSet(&m_record);
    m_grid->setFocus();
    // Focus starts on the borrower row, the one with the pick button.
    m_grid->SetFocusedRow(RowOf(QStringLiteral("BCE03O")));
}

void TfrmQVFiacct_FAK1_Edit::PickBorrower()
{
    TQvEditorRow* row = RowOf(QStringLiteral("BCE03O"));
    auto* editor = static_cast<TQvButtonEdit*>(row->Editor());
    // The trimmed editor text is the search text. When Pick returns false the record is left
    // untouched.
    if (!DataPicker->Pick(editor, EmployeesScript, editor->Text().trimmed(), PickMode))
        return;
    // The three copied fields go in under one Edit/Post, and that post also runs BeforePost.
    m_record.Edit();
    m_record.FieldByName(QStringLiteral("BCE01A")).SetAsInteger(DataPicker->FieldByName(QStringLiteral("BCE01")).AsInteger());
    m_record.FieldByName(QStringLiteral("BCE03O")).SetAsString(DataPicker->FieldByName(QStringLiteral("BCE03")).AsString());
    m_record.FieldByName(QStringLiteral("BCK01A")).SetAsInteger(DataPicker->FieldByName(QStringLiteral("BCK01")).AsInteger());
    m_record.Post();
    // The lookup is marked accepted only when the editor has one attached.
    if (editor->Lookup())
        editor->Lookup()->SetAccepted(true);
    m_grid->SetFocusedRow(row);
}

void TfrmQVFiacct_FAK1_Edit::Confirm()
{
    // Any std::exception thrown during Save is shown with its message, and the dialog stays open
    // so the user can retry.
    try {
        Save();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    MsgBox(QStringLiteral("操作成功."), QStringLiteral("提示"), MB_ICONINFORMATION);
    done(mrOk);
}

void TfrmQVFiacct_FAK1_Edit::Save()
{
    // The pending editor value is written to the record first. The record is then posted either
    // way (Edit then Post when already browsing), so BeforePost runs and forces its four fields
    // even if nothing was edited.
    m_grid->PostEditor();
    if (m_record.State() != TDataSetState::dsBrowse)
        m_record.Post();
    else {
        m_record.Edit();
        m_record.Post();
    }
    const QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
    DataSetToXML(m_record, doc.get(), QStringLiteral("/Root/FAK1"));
    AppendOperInfo(doc.get());
    QvWide text;
    OleCheck(doc->GetXML(text.out()), doc.get());
    const QString packetFile = QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("FAK1.XML"));
    OleCheck(doc->SaveToFile(QvWide(packetFile).in()), doc.get());
    m_packet = text.toQString();
    // The packet text is bound to the :XML parameter of SaveStatement.
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    query->SetSQL(SaveStatement);
    query->ParamByName(QStringLiteral("XML")).SetValue(m_packet);
    RunQuery(*query, true, 0, QString(), true, true);
}
