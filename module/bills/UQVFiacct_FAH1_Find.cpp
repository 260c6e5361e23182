/*
 * Edits the stock-in filter in a modal dialog. Open converts the filter into a dialog state
 * through TFAH1Rules, shows it, and on OK converts the controls' state back into a filter. The
 * person field keeps the picked person's id beside its text; that id changes only when a pick
 * succeeds or a state is shown. CheckBeforeOK keeps the dialog open while either date is empty and
 * moves focus to the empty one.
 */
#include "bills/UQVFiacct_FAH1_Find.h"

#include "frame/uIApplication.h"
#include "frame/uQvUserInfo.h"
#include "ui/uCoreDlg.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uQvEditors.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

constexpr int PersonScript = 1014;
constexpr int PickOne = 1;

// An editor may answer either a QDate or a QDateTime, and both become a date. An invalid value
// becomes a null date, which ValidateFind then reports as empty.
QDate DateOf(const QVariant& value)
{
    if (!value.isValid())
        return {};
    return value.metaType().id() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
}

} // namespace

TfrmQVFiacct_FAH1_Find::TfrmQVFiacct_FAH1_Find(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("查询条件设置"));
    resize(340, 200);
    TQvEditorProperties date;
    date.Kind = TQvEditorKind::ekDate;
    TQvEditorProperties button;
    button.Kind = TQvEditorKind::ekButton;
    // ClickOnEnter, together with AllowEnterAsTab's refusal for this field, makes Enter in the
    // person field start a pick.
    button.ClickOnEnter = true;
    m_begin = new TQvDateEdit(date, this);
    m_end = new TQvDateEdit(date, this);
    m_person = new TQvButtonEdit(button, this);
    m_begin->setObjectName(QStringLiteral("cde_BeginDate"));
    m_end->setObjectName(QStringLiteral("cde_EndDate"));
    m_person->setObjectName(QStringLiteral("btn_Person"));
    auto* content = new QWidget(this);
    TQvFieldRows rows(content);
    rows.Add(QStringLiteral("开始时间:"), m_begin);
    rows.Add(QStringLiteral("结束时间:"), m_end);
    rows.Add(QStringLiteral("领用人:"), m_person);
    rows.AddStretch();
    m_default = new QCheckBox(QStringLiteral("缺省"), this);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_ok->setObjectName(QStringLiteral("btn_OK"));
    m_cancel->setObjectName(QStringLiteral("btn_Cancel"));
    LayOutDialog(this, content, {m_ok, m_cancel}, m_default);
    // The tab order runs through the field rows, then OK, Cancel and the default box.
    rows.FixTabOrder({m_ok, m_cancel, m_default});
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(m_person, &TQvButtonEdit::ButtonClick, this, [this] { QvGuard([this] { PickPerson(); }); });
    // Only checking the box fills in the defaults; unchecking it leaves the shown state as it is.
    connect(m_default, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            ShowState(TFAH1Rules::FindDefaults(QDate::currentDate(), QVUserInfo::EmpId(), QVUserInfo::EmpName()));
    });
    SetEnterAsTab(true);
}

int TfrmQVFiacct_FAH1_Find::Open(TStockInFilter& filter)
{
    // Each call creates a fresh dialog that is destroyed on return, so the default box always
    // starts unchecked.
    TfrmQVFiacct_FAH1_Find dialog;
    dialog.ShowState(TFAH1Rules::FindStateOf(filter));
    const int result = dialog.ShowModal();
    if (result == mrOk)
        filter = TFAH1Rules::FilterOf(dialog.State());
    return result;
}

TStockInFindState TfrmQVFiacct_FAH1_Find::State() const
{
    // The person text is trimmed, so a field holding only spaces counts as empty, and FilterOf
    // reads that as everybody.
    return {DateOf(m_begin->Value()), DateOf(m_end->Value()), m_personId, m_person->Text().trimmed()};
}

void TfrmQVFiacct_FAH1_Find::ShowState(const TStockInFindState& state)
{
    // An invalid date becomes an empty QVariant, which leaves the editor blank.
    m_begin->SetValue(state.begin.isValid() ? QVariant(state.begin) : QVariant());
    m_end->SetValue(state.end.isValid() ? QVariant(state.end) : QVariant());
    m_person->SetValue(state.personText);
    // The id is kept beside the text so State hands both back even when no new pick was made.
    m_personId = state.personId;
}

void TfrmQVFiacct_FAH1_Find::AllowEnterAsTab(bool& Allow, QWidget* Control)
{
    TDForm::AllowEnterAsTab(Allow, Control);
    // Enter in the person field clicks its button; a pick moves on.
    if (Control == m_person || Control == m_person->FocusWidget())
        Allow = false;
}

void TfrmQVFiacct_FAH1_Find::PickPerson()
{
    // The current text is the search text; if the pick does not succeed, the previous id and text
    // stay.
    if (!DataPicker->Pick(m_person, PersonScript, m_person->Text().trimmed(), PickOne))
        return;
    m_personId = DataPicker->FieldByName(QStringLiteral("BCE01")).AsInteger();
    m_person->SetValue(DataPicker->FieldByName(QStringLiteral("BCE03")).AsString());
    // Focus goes back into the field first, so that focusNextChild moves on to the control after
    // it.
    m_person->FocusWidget()->setFocus();
    focusNextChild();
}

void TfrmQVFiacct_FAH1_Find::CheckBeforeOK(bool& CanClose)
{
    // The base check runs first; the date check after it can only keep the dialog open.
    TDForm::CheckBeforeOK(CanClose);
    const std::optional<TStockInFindProblem> problem = TFAH1Rules::ValidateFind(State());
    if (!problem)
        return;
    // After the message, focus moves to the empty editor, checking begin before end.
    CanClose = false;
    MsgBox(problem->message, QStringLiteral("提示"), MB_ICONERROR);
    (problem->focus == TStockInFindField::BeginDate ? m_begin : m_end)->FocusWidget()->setFocus();
}
