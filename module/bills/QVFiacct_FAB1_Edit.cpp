/*
 * Records bills of one issued range as written off. Open sets the range id before showing the
 * dialog. On the first show the dialog loads the range row and asks the server for the range's
 * next bill number, which it proposes as the start without taking it. It also fills the memo with
 * the range and its used numbers. Leaving a number field renews the memo and pads the field, and
 * in single mode the end mirrors the start. Confirm validates through TFAB1WriteOffRules, which
 * calls back for the used-number and issue-date checks, then runs the write-off procedure and
 * closes with mrOk.
 */
#include "bills/QVFiacct_FAB1_Edit.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"
#include "frame/uQvFormat.h"
#include "ui/uCoreDlg.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uQvEditors.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>

#include <functional>

namespace {

// The range's next number as the drawer would hand it out, taken by nobody:
// the proposal must not consume a number.
const QString NextBillStatement = QStringLiteral("Exec QVFiacct_FAA1_NextBill :FAA01 , :Bill out ");
// Parameters are bound by name in WriteOff; FAA08 and FAA09 get the numeric start and end values,
// not the prefixed texts.
const QString WriteOffStatement =
    QStringLiteral("Exec QVRate_FAB1_WriteOff :FAA01 , :AAK01 , :BCE01 , :FAB08 , :FAA08 , :FAA09 ");
// Script numbers for GetScriptFmt, each filled with the range id; UsedInSpanScript also takes the
// quoted first and last full numbers.
constexpr int RangeScript = 342;
constexpr int LargestUsedScript = 1181;
constexpr int SmallestUsedScript = 1182;
constexpr int UsedInSpanScript = 1221;
constexpr int PersonScript = 343;
constexpr int PickOne = 1;

// The validator accepts only digits and allows an empty text, so an empty field can still reach
// Confirm.
QLineEdit* NumberEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

// Calls back when the watched control loses the focus.
class TLeaveWatcher : public QObject {
public:
    TLeaveWatcher(QObject* parent, std::function<void(QObject*)> left) : QObject(parent), m_left(std::move(left)) {}

protected:
    // Returns false so the control still gets its own focus-out handling. One watcher serves both
    // number fields and passes on the field that lost focus.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            m_left(watched);
        return false;
    }

private:
    std::function<void(QObject*)> m_left;
};

// A disabled display of the prefix in front of each number field; the user types only the digits.
QLineEdit* PrefixShown(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEnabled(false);
    edit->setFixedWidth(60);
    return edit;
}

} // namespace

Tfrm_QVFiacct_FAB1::Tfrm_QVFiacct_FAB1(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("票据报损"));
    resize(440, 420);
    BuildControls();
    SetEnterAsTab(true);
}

void Tfrm_QVFiacct_FAB1::BuildControls()
{
    auto* page = new QWidget(this);
    m_kind = new QLineEdit(page);
    m_kind->setObjectName(QStringLiteral("edt_Kind"));
    m_kind->setEnabled(false);
    auto* modes = new QWidget(page);
    m_single = new QRadioButton(QStringLiteral("单张报损"), modes);
    m_multiple = new QRadioButton(QStringLiteral("多张报损"), modes);
    m_single->setObjectName(QStringLiteral("rb_Single"));
    m_multiple->setObjectName(QStringLiteral("rb_Multiple"));
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->addWidget(m_single);
    modeRow->addWidget(m_multiple);
    modeRow->addStretch(1);
    // The box is checked before the toggled connection exists, so ModeChanged does not run here;
    // the end field was disabled above to match.
    m_single->setChecked(true);
    m_prefix = PrefixShown(page, "edt_Prefix");
    m_start = NumberEdit(page, "edt_Start");
    m_prefixAgain = PrefixShown(page, "edt_PrefixShown");
    m_end = NumberEdit(page, "edt_End");
    m_end->setEnabled(false);
    TQvEditorProperties person;
    person.Kind = TQvEditorKind::ekButton;
    person.ClickOnEnter = true;
    person.EmptyText = QStringLiteral("请选择报损人");
    person.EmptyTextColor = Qt::red;
    m_person = new TQvButtonEdit(person, page);
    m_person->setObjectName(QStringLiteral("btn_Person"));
    TQvEditorProperties date;
    date.Kind = TQvEditorKind::ekDateTime;
    m_date = new TQvDateEdit(date, page);
    m_date->setObjectName(QStringLiteral("cde_Date"));
    m_memo = new QPlainTextEdit(page);
    m_memo->setObjectName(QStringLiteral("mem_Details"));
    m_memo->setEnabled(false);

    TQvFieldRows rows(page);
    rows.Add(QStringLiteral("票据种类:"), m_kind);
    rows.AddWide(modes);
    rows.Add(QStringLiteral("号码范围:"), {m_prefix, m_start, new QLabel(QStringLiteral("~"), page), m_prefixAgain, m_end});
    rows.Add(QStringLiteral("报损人:"), m_person);
    rows.Add(QStringLiteral("报损时间:"), m_date);
    // Tall enough for MemoLineCount lines of text plus a 12-pixel margin.
    rows.Add(QStringLiteral("详细情况:"), m_memo, m_memo->fontMetrics().lineSpacing() * TFAB1WriteOffRules::MemoLineCount + 12);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_ok->setObjectName(QStringLiteral("btn_OK"));
    m_cancel->setObjectName(QStringLiteral("btn_Cancel"));
    LayOutDialog(this, page, {m_ok, m_cancel});
    rows.FixTabOrder({m_ok, m_cancel});
    connect(m_ok, &QPushButton::clicked, this, [this] { QvGuard([this] { Confirm(); }); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // F5 clicks OK without moving the focus, so Confirm has to run the leave handling itself.
    auto* confirmKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(confirmKey, &QShortcut::activated, m_ok, &QPushButton::click);

    connect(m_single, &QRadioButton::toggled, this, [this] { ModeChanged(); });
    // In single mode each edit of the start is copied to the end, so both name the same bill.
    connect(m_start, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_single->isChecked())
            m_end->setText(text);
    });
    // Focus changes before the first show are ignored, because m_digits and the range are not
    // loaded yet.
    auto* leaving = new TLeaveWatcher(this, [this](QObject* field) {
        if (m_loaded)
            NumberLeft(static_cast<QLineEdit*>(field));
    });
    m_start->installEventFilter(leaving);
    m_end->installEventFilter(leaving);
    connect(m_person, &TQvButtonEdit::ButtonClick, this, [this] { QvGuard([this] { PickPerson(); }); });
}

// The range id must be set before ShowModal, because the first showEvent loads by it.
int Tfrm_QVFiacct_FAB1::Open(int rangeId)
{
    Tfrm_QVFiacct_FAB1 dialog;
    dialog.SetRangeId(rangeId);
    return dialog.ShowModal();
}

void Tfrm_QVFiacct_FAB1::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    // The range loads only once; m_loaded is set before loading, so later shows do not reload.
    if (m_loaded)
        return;
    m_loaded = true;
    QvGuard([this] { LoadRange(); });
    m_start->setFocus();
}

void Tfrm_QVFiacct_FAB1::LoadRange()
{
    CoreDM->OpenSQL(m_range, QvApplication->GetScriptFmt(RangeScript, {m_rangeId}), false, true, false);
    // An unknown range leaves every field blank and the person unset.
    if (m_range.IsEmpty())
        return;
    auto field = [this](const char* name) -> TField& { return m_range.FieldByName(QString::fromLatin1(name)); };
    const QString prefix = field("FAA05").AsString();
    m_kind->setText(field("AAK02").AsString());
    m_prefix->setText(prefix);
    m_prefixAgain->setText(prefix);
    m_personId = field("BCE01").AsInteger();
    m_person->SetValue(field("BCE03A").AsString());
    m_digits = TFAB1WriteOffRules::DigitCount(field("FAA10").AsInteger(), prefix);
    // A digit count of 0 or less leaves the number fields without a length limit.
    if (m_digits > 0) {
        m_start->setMaxLength(m_digits);
        m_end->setMaxLength(m_digits);
    }
    m_start->setText(TFAB1WriteOffRules::ProposedStart(NextBill(), m_digits));
    // The end starts equal to the start, matching the single mode checked at build time.
    m_end->setText(m_start->text());
    m_memo->setPlainText(TFAB1WriteOffRules::OpeningMemo(m_start->text(), field("FAA06").AsString(),
                                                         field("FAA07").AsString(), ScriptValue(SmallestUsedScript),
                                                         ScriptValue(LargestUsedScript))
                             .join(u'\n'));
    // The date defaults to the server's time.
    m_date->SetValue(CoreDM->GetServerTime());
}

QString Tfrm_QVFiacct_FAB1::NextBill()
{
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    query->SetSQL(NextBillStatement);
    query->ParamByName(QStringLiteral("FAA01")).SetValue(m_rangeId);
    TQvParameter& bill = query->ParamByName(QStringLiteral("Bill"));
    // The proposed number comes back in this output parameter and is read after the query has run.
    bill.SetDirection(TParamDirection::Output);
    bill.SetDataType(TParamType::String);
    RunQuery(*query, false, 0, QStringLiteral("获取下一个可用的票据号"), true, true);
    return bill.AsString();
}

// FAB03 of the script's first row; empty when it has none.
QString Tfrm_QVFiacct_FAB1::ScriptValue(int scriptNo)
{
    TMemTable result;
    CoreDM->OpenSQL(result, QvApplication->GetScriptFmt(scriptNo, {m_rangeId}), true, true, false);
    // Also empty when the result has no FAB03 column.
    const TField* used = result.IsEmpty() ? nullptr : result.FindField(QStringLiteral("FAB03"));
    return used ? used->AsString() : QString();
}

void Tfrm_QVFiacct_FAB1::ModeChanged()
{
    // The end field is editable only in multiple mode.
    m_end->setEnabled(m_multiple->isChecked());
    // One bill: whatever the end held in the other mode gives way to the start.
    if (m_single->isChecked())
        m_end->setText(m_start->text());
}

void Tfrm_QVFiacct_FAB1::NumberLeft(QLineEdit* field)
{
    // The memo is renewed from the texts as typed, before the left field is padded to m_digits.
    const QStringList memo = m_memo->toPlainText().split(u'\n');
    m_memo->setPlainText(TFAB1WriteOffRules::WithSpan(memo, m_start->text(), m_end->text()).join(u'\n'));
    const QString padded = TFAB1WriteOffRules::Padded(field->text(), m_digits);
    // The text is set only when padding changed it, which avoids a needless textChanged; in single
    // mode that signal would copy the start into the end again.
    if (padded != field->text())
        field->setText(padded);
}

void Tfrm_QVFiacct_FAB1::AllowEnterAsTab(bool& Allow, QWidget* Control)
{
    TDForm::AllowEnterAsTab(Allow, Control);
    // Enter on a typed name searches; on an empty field it moves on.
    if ((Control == m_person || Control == m_person->FocusWidget()) && !m_person->Text().trimmed().isEmpty())
        Allow = false;
}

void Tfrm_QVFiacct_FAB1::PickPerson()
{
    // A pick that does not succeed keeps the previous person and id.
    if (!DataPicker->Pick(m_person, PersonScript, m_person->Text(), PickOne))
        return;
    m_personId = DataPicker->FieldByName(QStringLiteral("BCE01")).AsInteger();
    m_person->SetValue(DataPicker->FieldByName(QStringLiteral("BCE03")).AsString());
}

QWidget* Tfrm_QVFiacct_FAB1::FieldControl(TWriteOffField field) const
{
    switch (field) {
    case TWriteOffField::Start: return m_start;
    case TWriteOffField::End: return m_end;
    // The date editor returns its inner focus widget, so setFocus lands on the control that takes
    // typing.
    case TWriteOffField::Date: return m_date->FocusWidget();
    }
    return nullptr;
}

void Tfrm_QVFiacct_FAB1::Confirm()
{
    // F5 does not leave the number field: what leaving it does comes first.
    if (QWidget* focused = focusWidget(); focused == m_start || focused == m_end)
        NumberLeft(static_cast<QLineEdit*>(focused));
    const TWriteOffInput input{m_start->text(), m_end->text(), m_single->isChecked(), m_date->Value().toDateTime()};
    // Both bounds are 0 when no range was loaded; otherwise FAA08 and FAA09 are read as numbers.
    const TWriteOffRange range{m_range.IsEmpty() ? 0 : m_range.FieldByName(QStringLiteral("FAA08")).AsLargeInt(),
                               m_range.IsEmpty() ? 0 : m_range.FieldByName(QStringLiteral("FAA09")).AsLargeInt()};
    // The callbacks reach the server only when Validate calls them.
    const std::optional<TWriteOffProblem> problem = TFAB1WriteOffRules::Validate(
        input, range, [this] { return SpanHasUsedNumber(); }, [this] { return IssueDate(); });
    if (problem) {
        // The focus moves before the message, so the field at fault is active once the box closes.
        FieldControl(problem->focus)->setFocus();
        MsgBox(problem->message, QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    // If the write-off throws, the error is shown and the dialog stays open for another try.
    try {
        WriteOff();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    MsgBox(TFAB1WriteOffRules::Succeeded(), QStringLiteral("提示"), MB_ICONINFORMATION);
    done(mrOk);
}

bool Tfrm_QVFiacct_FAB1::SpanHasUsedNumber()
{
    const QString prefix = m_prefix->text();
    TMemTable used;
    // Any row returned for the prefixed first and last numbers means a number inside the span is
    // already used.
    CoreDM->OpenSQL(used,
                    QvApplication->GetScriptFmt(UsedInSpanScript, {m_rangeId, QuotedStr(prefix + m_start->text()),
                                                                   QuotedStr(prefix + m_end->text())}),
                    true, true, false);
    return !used.IsEmpty();
}

QDate Tfrm_QVFiacct_FAB1::IssueDate()
{
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
    RunScriptFmt(*query, RangeScript, {m_rangeId}, 1);
    // No range row gives a null QDate.
    if (query->DataSet().IsEmpty())
        return {};
    return query->FieldByName(QStringLiteral("FAA12")).AsDateTime().date();
}

void Tfrm_QVFiacct_FAB1::WriteOff()
{
    // FAA01 and AAK01 come from the loaded range row, the person from the last load or pick, and
    // the date from the date editor.
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    query->SetSQL(WriteOffStatement);
    auto param = [&query](const char* name) -> TQvParameter& { return query->ParamByName(QString::fromLatin1(name)); };
    param("FAA01").SetValue(m_range.FieldByName(QStringLiteral("FAA01")).AsInteger());
    param("AAK01").SetValue(m_range.FieldByName(QStringLiteral("AAK01")).AsInteger());
    param("BCE01").SetValue(m_personId);
    param("FAB08").SetValue(m_date->Value().toDateTime());
    param("FAA08").SetValue(TFAB1WriteOffRules::NumberValue(m_start->text()));
    param("FAA09").SetValue(TFAB1WriteOffRules::NumberValue(m_end->text()));
    RunQuery(*query, false, 0, QString(), true, true);
}
