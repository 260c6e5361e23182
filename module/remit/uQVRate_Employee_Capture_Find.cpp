/*
 * Runs the filter dialog for the span of takings and the cashier, with one instance held in a
 * guarded pointer at file scope. Execute makes the dialog on its first call and opens the
 * employees script into m_employees then. Each call loads the caller's cashier, span, picker
 * visibility and range, and only a modal call shows it. The cashier edit is filled by SetCashier
 * from m_employees or by PickCashier from the data picker. LastRemittanceToNow reads the cashier's
 * last remittance through a script keyed on m_cashierId and m_range.
 */
#include "remit/uQVRate_Employee_Capture_Find.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"
#include "frame/uQvFormat.h"
#include "remit/uQVRate_Employee_CaptureRules.h"
#include "ui/uCoreDlg.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uQvEditors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

namespace {

constexpr int EmployeesScript = 23;
constexpr int CashiersScript = 1154;
constexpr int LastRemittanceScript = 2029;

// The QPointer turns null when the dialog is deleted, by FreeInstance or otherwise, so Instance
// then returns null and Execute makes a new dialog.
QPointer<TFrmQVRate_Employee_Capture_Find> TheDialog;

} // namespace

TFrmQVRate_Employee_Capture_Find::TFrmQVRate_Employee_Capture_Find(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("过滤设置"));
    resize(360, 210);
    TQvEditorProperties dateTime;
    dateTime.Kind = TQvEditorKind::ekDateTime;
    TQvEditorProperties button;
    button.Kind = TQvEditorKind::ekButton;
    button.ClickOnEnter = true;
    m_start = new TQvDateEdit(dateTime, this);
    m_end = new TQvDateEdit(dateTime, this);
    m_cashier = new TQvButtonEdit(button, this);
    m_start->setObjectName(QStringLiteral("edt_Start"));
    m_end->setObjectName(QStringLiteral("edt_End"));
    m_cashier->setObjectName(QStringLiteral("edt_Cashier"));
    m_fromLast = new QCheckBox(QStringLiteral("默认开始时间上次收费员缴款时间"), this);
    // The box is checked before its toggled signal is connected below, so LastRemittanceToNow does
    // not run during construction.
    m_fromLast->setChecked(true);
    m_fromLast->setVisible(false);

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    TQvFieldRows rows(page);
    rows.Add(QStringLiteral("病人缴款开始时间"), m_start);
    rows.Add(QStringLiteral("病人缴款结束时间"), m_end);
    rows.Add(QStringLiteral("缴款人"), m_cashier);
    rows.AddWide(m_fromLast);
    rows.AddStretch();
    tabs->addTab(page, QStringLiteral("条件"));
    m_default = new QPushButton(QStringLiteral("缺省(F5)"), this);
    m_ok = new QPushButton(QStringLiteral("确定(F3)"), this);
    m_cancel = new QPushButton(QStringLiteral("取消(F4)"), this);
    m_ok->setObjectName(QStringLiteral("btn_OK"));
    m_cancel->setObjectName(QStringLiteral("btn_Cancel"));
    LayOutDialog(this, tabs, {m_default, m_ok, m_cancel});
    rows.FixTabOrder({m_default, m_ok, m_cancel});

    connect(m_default, &QPushButton::clicked, this, [this] { QvGuard([this] { Defaults(); }); });
    // Through TQvForm::done and TDForm::CloseQuery, an OK first runs the editors' entry checks and
    // CheckBeforeOK; a failed check keeps the dialog open.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(m_cashier, &TQvButtonEdit::ButtonClick, this, [this] { QvGuard([this] { PickCashier(); }); });
    connect(m_fromLast, &QCheckBox::toggled, this, [this](bool on) { QvGuard([this, on] { LastRemittanceToNow(on); }); });
    // eventFilter below tries the dialog's own keys first and hands every other event to TDForm's
    // Enter-as-Tab handling.
    SetEnterAsTab(true);
    // The dialog sees its keys before the focused editor, which would take
    // Alt+B as the letter b.
    qApp->installEventFilter(this);
}

TFrmQVRate_Employee_Capture_Find* TFrmQVRate_Employee_Capture_Find::Instance()
{
    return TheDialog.data();
}

void TFrmQVRate_Employee_Capture_Find::FreeInstance()
{
    delete TheDialog.data();
}

int TFrmQVRate_Employee_Capture_Find::Execute(QDateTime& Start, QDateTime& End, int Cashier, bool& FromLast, bool Modal,
                                               bool ShowPicker, int Range)
{
    if (!TheDialog) {
        TheDialog = new TFrmQVRate_Employee_Capture_Find();
        // The employees script is opened only together with a new dialog, so later calls reuse the
        // list read at that time.
        CoreDM->OpenScript(TheDialog->m_employees, EmployeesScript, true, true, false);
    }
    TFrmQVRate_Employee_Capture_Find& dialog = *TheDialog;
    dialog.SetCashier(Cashier);
    dialog.m_start->SetValue(Start);
    dialog.m_end->SetValue(End);
    // m_showPicker takes effect in showEvent, so it changes the picker button only when the dialog
    // is next shown.
    dialog.m_showPicker = ShowPicker;
    dialog.m_range = Range;
    // A non-modal call only primes the dialog: Start, End and FromLast stay untouched and the
    // result is 0.
    if (!Modal)
        return 0;
    const int result = dialog.ShowModal();
    // ShowModal turns mrNone into mrCancel, so any close other than OK leaves the caller's values
    // as they were.
    if (result == mrOk) {
        Start = dialog.m_start->Value().toDateTime();
        End = dialog.m_end->Value().toDateTime();
        FromLast = false;
    }
    return result;
}

void TFrmQVRate_Employee_Capture_Find::SetCashier(int Id)
{
    m_cashierId = Id;
    // The edit is cleared first, so an id of 0, a closed list or an id not in the list leaves it
    // empty while m_cashierId still holds Id.
    m_cashier->SetValue(QString());
    if (Id > 0 && m_employees.Active() && m_employees.Locate(QStringLiteral("BCE01"), Id))
        m_cashier->SetValue(m_employees.FieldByName(QStringLiteral("BCE03")).AsString());
}

void TFrmQVRate_Employee_Capture_Find::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    // Only the first button is shown or hidden, and only when the edit has one.
    if (m_cashier->ButtonCount() > 0)
        m_cashier->Button(0)->setVisible(m_showPicker);
}

bool TFrmQVRate_Employee_Capture_Find::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses made while the dialog is visible and aimed at a widget of this window are
    // tried; keys of other windows pass on untouched.
    if (event->type() == QEvent::KeyPress && isVisible() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && HandleKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return TDForm::eventFilter(watched, event);
}

bool TFrmQVRate_Employee_Capture_Find::HandleKey(const QKeyEvent& event)
{
    // Plain F4 cancels, as the "取消(F4)" caption says; F4 with any modifier is not taken here.
    if (event.modifiers() == Qt::NoModifier && event.key() == Qt::Key_F4) {
        done(mrCancel);
        return true;
    }
    if (event.modifiers() != Qt::AltModifier)
        return false;
    TQvEditor* target = nullptr;
    if (event.key() == Qt::Key_B)
        target = m_start;
    else if (event.key() == Qt::Key_E)
        target = m_end;
    else if (event.key() == Qt::Key_M)
        target = m_cashier;
    if (!target)
        return false;
    // A known shortcut is consumed even when its editor is hidden or disabled, so the letter never
    // reaches the focused editor.
    if (target->isEnabled() && target->isVisible())
        target->FocusWidget()->setFocus();
    return true;
}

void TFrmQVRate_Employee_Capture_Find::PickCashier()
{
    // The cashier list's script takes the only-with-money fragment and the
    // duty codes; the picker lists every cashier.
    const QString script = Format(CoreDM->GetScript(CashiersScript),
                                  {QString(), QuotedStr(QStringLiteral("04")), QuotedStr(QStringLiteral("05")),
                                   QuotedStr(QStringLiteral("06")), QuotedStr(QStringLiteral("07"))});
    // The typed text seeds the picker; when nothing is picked, the edit and m_cashierId stay as
    // they were.
    if (!DataPicker->PickSQL(m_cashier, CashiersScript, script, m_cashier->Text().trimmed(), false))
        return;
    m_cashierId = DataPicker->FieldByName(QStringLiteral("BCE01")).AsInteger();
    m_cashier->SetValue(DataPicker->FieldByName(QStringLiteral("BCE03")).AsString());
    // After a pick the focus moves on from the cashier edit.
    focusNextChild();
}

void TFrmQVRate_Employee_Capture_Find::LastRemittanceToNow(bool On)
{
    // The start is locked while the box is checked; unchecking only unlocks it and leaves both
    // dates as they are.
    m_start->SetReadOnly(On);
    if (!On)
        return;
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
    // Before any cashier is set m_cashierId is 0, and the script runs with that.
    RunScriptFmt(*query, LastRemittanceScript, {m_cashierId, m_range}, 1);
    TMemTable& rows = query->DataSet();
    // The comma operator moves to the first row before field 0 is read; with no rows last stays
    // null, which DateTimeOrZero turns into 1899-12-30 so that every open taking falls into the
    // span.
    const QVariant last = rows.IsEmpty() ? QVariant() : (rows.First(), rows.Fields(0).Value());
    m_start->SetValue(TCaptureRules::DateTimeOrZero(last));
    m_end->SetValue(CoreDM->GetServerTime());
}

void TFrmQVRate_Employee_Capture_Find::Defaults()
{
    // The defaults follow the server clock: at 15:20 the span runs from today's midnight to
    // tomorrow's.
    const QDateTime start(CoreDM->GetServerTime().date(), QTime(0, 0));
    m_start->SetValue(start);
    m_end->SetValue(start.addDays(1));
}
