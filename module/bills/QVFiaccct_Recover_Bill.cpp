/*
 * Dialog that recovers bills from one bill range. On its first show it loads the range with script
 * RangeScript, keyed by the range id, fills the read-only rows and proposes start and end numbers.
 * Recover checks the two numbers with TRecoverBillRules and, on a problem, focuses the faulty row
 * and shows the message. Otherwise it posts the editor, runs the recovery statement, reports
 * success and closes with mrOk. The range id must be set before the dialog is shown, which Open
 * does.
 */
#include "bills/QVFiaccct_Recover_Bill.h"

#include "bills/QVFiaccct_Recover_BillRules.h"
#include "data/CoreDataModule.h"
#include "data/uMemTable.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "frame/uQvUserInfo.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uQvVerticalGrid.h"

#include <QPushButton>

namespace {

// The parameters are bound by name in RunRecovery, so the names here must match those bindings.
const QString RecoverStatement =
    QStringLiteral("Exec QVFiacct_Recover_Bill :FAA01 , :StartBill , :EndBill , :Remark , :Empname");
constexpr int RangeScript = 18878;
constexpr int RowHeaderWidth = 131;

// Default editor properties with only read-only toggled: place, type and receiver are read-only,
// while start and end stay editable.
TQvEditorProperties TextRow(bool readOnly = false)
{
    TQvEditorProperties text;
    text.ReadOnly = readOnly;
    return text;
}

} // namespace

Tfrm_Recover_Bill::Tfrm_Recover_Bill(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("回收票据"));
    resize(400, 300);
    m_grid = new TQvVerticalGrid(this);
    m_grid->setObjectName(QStringLiteral("grd_Bill"));
    m_grid->SetRowHeaderWidth(RowHeaderWidth);
    TQvCategoryRow* info = m_grid->AddCategory(QStringLiteral("票据信息"));
    m_place = m_grid->AddEditorRow(QStringLiteral("使用场合"), TextRow(true), info);
    m_type = m_grid->AddEditorRow(QStringLiteral("票据类型"), TextRow(true), info);
    m_receiver = m_grid->AddEditorRow(QStringLiteral("领用人"), TextRow(true), info);
    m_start = m_grid->AddEditorRow(QStringLiteral("回收起始票据"), TextRow(), info);
    m_end = m_grid->AddEditorRow(QStringLiteral("回收结束号段"), TextRow(), info);
    TQvEditorProperties memo;
    memo.Kind = TQvEditorKind::ekMemo;
    memo.MemoLines = 3;
    m_remark = m_grid->AddEditorRow(QStringLiteral("备注"), memo, info);
    // Names for the tools and tests that drive the dialog without its class.
    const std::pair<TQvEditorRow*, const char*> names[] = {{m_place, "AAK03"},     {m_type, "BillType"},
                                                           {m_receiver, "BCE03A"}, {m_start, "StartBill"},
                                                           {m_end, "EndBill"},     {m_remark, "Remark"}};
    // The object names match the range script's field names where one exists (AAK03, BCE03A) and
    // the statement's parameter names otherwise.
    for (const auto& [row, name] : names)
        row->setObjectName(QString::fromLatin1(name));

    m_recover = new QPushButton(QStringLiteral("回收"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_recover->setObjectName(QStringLiteral("btn_Recover"));
    m_cancel->setObjectName(QStringLiteral("btn_Cancel"));
    LayOutDialog(this, m_grid, {m_recover, m_cancel});
    // Recover runs inside QvGuard, just as LoadRange does.
    connect(m_recover, &QPushButton::clicked, this, [this] { QvGuard([this] { Recover(); }); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

int Tfrm_Recover_Bill::Open(int rangeId)
{
    // The dialog is a local shown modally. Its result is mrOk after a recovery and mrCancel after
    // Cancel.
    Tfrm_Recover_Bill dialog;
    dialog.SetRangeId(rangeId);
    return dialog.ShowModal();
}

void Tfrm_Recover_Bill::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    // showEvent runs on every show; m_loaded stops a second show from reloading the range over the
    // user's edits.
    if (m_loaded)
        return;
    m_loaded = true;
    QvGuard([this] { LoadRange(); });
    // Focus goes to the remark row even when loading found nothing.
    m_grid->SetFocusedRow(m_remark);
}

void Tfrm_Recover_Bill::LoadRange()
{
    TMemTable range;
    CoreDM->OpenScriptFmt(range, {m_rangeId}, RangeScript, true, true, false);
    // An unknown range id leaves every row blank and shows no message.
    if (range.IsEmpty())
        return;
    auto text = [&range](const char* name) { return range.FieldByName(QString::fromLatin1(name)).AsString(); };
    m_place->SetValue(text("AAK03"));
    m_type->SetValue(text("BillType"));
    m_receiver->SetValue(text("BCE03A"));
    // The proposed start is derived by the rules from FAA15 and FAA06, while the end is FAA07 as
    // stored.
    m_start->SetValue(TRecoverBillRules::ProposedStart(text("FAA15"), text("FAA06")));
    m_end->SetValue(text("FAA07"));
}

void Tfrm_Recover_Bill::Recover()
{
    try {
        // Validation reads the editors' live text rather than posted values, so a number still
        // being typed is checked.
        const std::optional<TRecoverProblem> problem =
            TRecoverBillRules::Validate(m_start->Editor()->Text(), m_end->Editor()->Text());
        if (problem) {
            m_grid->SetFocusedRow(problem->focus == TRecoverField::Start ? m_start : m_end);
            throw Exception(problem->message);
        }
        // PostEditor commits the edit in progress, so the remark row's Value includes text still
        // in its editor; start and end are read from the editors directly.
        m_grid->PostEditor();
        RunRecovery();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    // The success box and mrOk are reached only when no exception was caught.
    MsgBox(TRecoverBillRules::Succeeded(), QStringLiteral("提示"), MB_ICONINFORMATION);
    done(mrOk);
}

void Tfrm_Recover_Bill::RunRecovery()
{
    // The query belongs to the unique_ptr and is freed on return, even when RunQuery throws.
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    query->SetSQL(RecoverStatement);
    auto param = [&query](const char* name) -> TQvParameter& { return query->ParamByName(QString::fromLatin1(name)); };
    param("FAA01").SetValue(m_rangeId);
    param("StartBill").SetValue(m_start->Editor()->Text());
    param("EndBill").SetValue(m_end->Editor()->Text());
    param("Remark").SetValue(m_remark->Value().toString());
    // The current user's employee name is sent as Empname.
    param("Empname").SetValue(QVUserInfo::EmpName());
    RunQuery(*query, false, 0, QString(), true, true);
}
