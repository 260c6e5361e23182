/*
 * Edits a TQueryState of a start date and time, an end date and a receiver, with the receiver
 * chosen through DataPicker. Open fills the controls from the saved XML text through
 * TBillQueryRules; on OK it turns the state read back from the controls into the filter text and
 * the new saved text, then runs the caller's refresh. CheckBeforeOK keeps the dialog open while
 * either date is empty, and the default box puts the default state back into the controls.
 */
#include "bills/QVFiacct_Query.h"

#include "frame/uIApplication.h"
#include "frame/uQvUserInfo.h"
#include "ui/uCoreDlg.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uQvEditors.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The script DataPicker shows when the receiver is chosen; PickOne is the mode passed with it.
constexpr int ReceiverScript = 1014;
constexpr int PickOne = 1;

} // namespace

TfrmFiacct_Query::TfrmFiacct_Query(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("查询条件设置"));
    resize(340, 200);
    TQvEditorProperties date;
    date.Kind = TQvEditorKind::ekDate;
    TQvEditorProperties button;
    button.Kind = TQvEditorKind::ekButton;
    // Pressing Enter in the receiver field opens the picker as a button click would.
    button.ClickOnEnter = true;
    m_begin = new TQvDateEdit(date, this);
    m_end = new TQvDateEdit(date, this);
    m_receiver = new TQvButtonEdit(button, this);
    m_begin->setObjectName(QStringLiteral("cde_BeginDate"));
    m_end->setObjectName(QStringLiteral("cde_EndDate"));
    m_receiver->setObjectName(QStringLiteral("btn_LyPerson"));
    auto* content = new QWidget(this);
    TQvFieldRows rows(content);
    rows.Add(QStringLiteral("开始时间:"), m_begin);
    rows.Add(QStringLiteral("结束时间:"), m_end);
    rows.Add(QStringLiteral("领用人:"), m_receiver);
    rows.AddStretch();
    m_default = new QCheckBox(QStringLiteral("缺省"), this);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    LayOutDialog(this, content, {m_ok, m_cancel}, m_default);
    // After the field rows, Tab goes to OK, then Cancel, then the default box.
    rows.FixTabOrder({m_ok, m_cancel, m_default});
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(m_receiver, &TQvButtonEdit::ButtonClick, this, [this] { QvGuard([this] { PickReceiver(); }); });
    connect(m_default, &QCheckBox::toggled, this, [this](bool on) {
        // Only checking the box restores the defaults; unchecking it leaves the fields as they
        // are.
        if (on)
            ShowState(Defaults());
    });
    SetEnterAsTab(true);
}

TQueryState TfrmFiacct_Query::Defaults()
{
    // One month back from today to today, with the signed-in employee as the receiver.
    return TBillQueryRules::Defaults(QDate::currentDate(), QVUserInfo::EmpId(), QVUserInfo::EmpName());
}

int TfrmFiacct_Query::Open(QString& filterText, QString& savedState, const std::function<void()>& refresh)
{
    TfrmFiacct_Query dialog;
    dialog.ShowState(TBillQueryRules::Load(savedState, QDateTime::currentDateTime(), Defaults()));
    const int result = dialog.ShowModal();
    // Cancelling leaves filterText and savedState as they were and skips refresh.
    if (result != mrOk)
        return result;
    const TQueryState state = dialog.State();
    filterText = TBillQueryRules::FilterText(state);
    savedState = TBillQueryRules::Save(state);
    if (refresh)
        refresh();
    return result;
}

TQueryState TfrmFiacct_Query::State() const
{
    TQueryState state;
    const QVariant begin = m_begin->Value();
    // The begin editor may answer a QDate or a QDateTime; a plain date is taken as midnight.
    if (begin.isValid())
        state.begin = begin.metaType().id() == QMetaType::QDate ? QDateTime(begin.toDate(), QTime(0, 0))
                                                                 : begin.toDateTime();
    const QVariant end = m_end->Value();
    if (end.isValid())
        state.end = end.metaType().id() == QMetaType::QDate ? end.toDate() : end.toDateTime().date();
    state.receiverText = m_receiver->Text().trimmed();
    state.receiverId = m_receiverId;
    return state;
}

void TfrmFiacct_Query::ShowState(const TQueryState& state)
{
    // Only the date part of begin is shown, so a saved time of day is not seen here.
    m_begin->SetValue(state.begin.isValid() ? QVariant(state.begin.date()) : QVariant());
    m_end->SetValue(state.end.isValid() ? QVariant(state.end) : QVariant());
    m_receiver->SetValue(state.receiverText);
    m_receiverId = state.receiverId;
}

void TfrmFiacct_Query::PickReceiver()
{
    // A cancelled pick leaves the receiver name and id unchanged.
    if (!DataPicker->Pick(m_receiver, ReceiverScript, m_receiver->Text().trimmed(), PickOne))
        return;
    // The id comes from BCE01 and the shown name from BCE03; the id is what FilterText uses.
    m_receiverId = DataPicker->FieldByName(QStringLiteral("BCE01")).AsInteger();
    m_receiver->SetValue(DataPicker->FieldByName(QStringLiteral("BCE03")).AsString());
    focusNextChild();
}

void TfrmFiacct_Query::CheckBeforeOK(bool& CanClose)
{
    // The base check runs first; a validation problem then also clears CanClose.
    TDForm::CheckBeforeOK(CanClose);
    const std::optional<TQueryProblem> problem = TBillQueryRules::Validate(State());
    if (!problem)
        return;
    CanClose = false;
    AppMsgBox(problem->message, 0);
    // Focus goes to the date editor named by the problem.
    TQvDateEdit* target = problem->focus == TQueryField::BeginDate ? m_begin : m_end;
    target->FocusWidget()->setFocus();
}
