/*
 * A modal editor that creates or changes one bill issue range. Open builds the dialog on the stack
 * and calls Prepare with the mode, kind and range id. The first show then loads the stored row and
 * the kind list: Append fills defaults, and any other mode shows the stored row with kind, prefix
 * and stock locked. While the user types, prefix and number changes are passed to TFAA1EditRules,
 * which rebuilds the read-only memo lines. Confirm validates, then Save writes the controls into
 * the row, posts it, and sends it as an XML packet to a server batch that returns the range id.
 * After OK, Open rereads that row and copies it into the caller's range table.
 */
#include "bills/QVFiacct_FAA1_Edit.h"

#include "bills/UQVFiacct_ParamRules.h"

#include "data/CoreDataModule.h"
#include "data/uDataSetXML.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "data/uQvTableUpdate.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "frame/uQvFormat.h"
#include "frame/uQvUserInfo.h"
#include "ui/uCoreDlg.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"

#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTabWidget>

namespace {

// The mode strings are compared by exact match in Open, LoadData, FillDerivedFields and
// BuildPacket.
const QString AppendMode = QStringLiteral("Append");
const QString ModifyMode = QStringLiteral("Modify");
// Passes the XML packet to the procedure and selects its output id as a one-row result column
// FAA01, which Save reads back.
const QString SaveBatch = QStringLiteral("Declare @FAA01 int \n"
                                         "Exec QVRate_FAA1_Update :XML,@FAA01 out \n"
                                         "Select @FAA01 as FAA01 ");
// Script numbers given to the script and picker calls. RowScript and the two used-number scripts
// are formatted with the range id; LastBatchScript is formatted with the employee id.
constexpr int RowScript = 342;
constexpr int KindsScript = 329;
constexpr int LastBatchScript = 1409;
constexpr int SmallestUsedScript = 1182;
constexpr int LargestUsedScript = 1181;
constexpr int ReceiverScript = 343;
constexpr int StockInScript = 10136;
constexpr int PickOne = 1;
constexpr int PickStockMode = 0x180001;

// A maxLength of 0 or less leaves the QLineEdit default limit in place.
QLineEdit* NewLineEdit(QWidget* parent, int maxLength = 0)
{
    auto* edit = new QLineEdit(parent);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

TFrmQVFiacct_FAA1_Edit::TFrmQVFiacct_FAA1_Edit(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("编辑"));
    resize(520, 520);
    BuildControls();
    // Every Post on m_row first runs FillDerivedFields. That method returns at once outside
    // Append, so Modify posts keep the loaded values of those fields.
    m_row.Events().BeforePost = [this](TMemTable&) { FillDerivedFields(); };
}

void TFrmQVFiacct_FAA1_Edit::BuildControls()
{
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("票据领用单"));

    m_kind = new QComboBox(page);
    m_kind->setPlaceholderText(QStringLiteral("请选择票据种类"));
    QPalette kindPalette = m_kind->palette();
    kindPalette.setColor(QPalette::PlaceholderText, Qt::red);
    m_kind->setPalette(kindPalette);
    TQvEditorProperties button;
    button.Kind = TQvEditorKind::ekButton;
    button.ClickOnEnter = true;
    m_stock = new TQvButtonEdit(button, page);
    button.EmptyText = QStringLiteral("请选择领用人");
    button.EmptyTextColor = Qt::red;
    m_receiver = new TQvButtonEdit(button, page);
    m_invoiceCode = NewLineEdit(page);
    m_prefix = NewLineEdit(page, TFAA1EditRules::MaxPrefixLength);
    m_start = NewLineEdit(page, TFAA1EditRules::MaxNumberLength);
    m_prefixDisplay = NewLineEdit(page, TFAA1EditRules::MaxPrefixLength);
    m_prefixDisplay->setReadOnly(true);
    m_end = NewLineEdit(page, TFAA1EditRules::MaxNumberLength);
    // One digits-only validator is shared by start and end. It accepts empty text, and it is
    // parented to the dialog so it outlives both edits.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    m_start->setValidator(digits);
    m_end->setValidator(digits);
    m_nature = new QComboBox(page);
    m_nature->addItem(QStringLiteral("普通"), 0);
    m_nature->addItem(QStringLiteral("收据"), 1);
    m_useStyle = new QComboBox(page);
    ShowUseStyles(true);
    m_batch = NewLineEdit(page);
    m_batch->setReadOnly(true);
    TQvEditorProperties date;
    date.Kind = TQvEditorKind::ekDate;
    m_date = new TQvDateEdit(date, page);
    TQvEditorProperties places;
    places.Kind = TQvEditorKind::ekCheckGroup;
    places.Columns = 3;
    places.EditItems = {{0, QStringLiteral("挂号")}, {1, QStringLiteral("门诊")}, {2, QStringLiteral("预交款")},
                        {3, QStringLiteral("住院")}, {4, QStringLiteral("会员卡")}};
    m_places = new TQvGroupEdit(places, page);
    // Starts with five zeros, one for each of the five items above.
    m_places->SetValue(QStringLiteral("00000"));
    m_memo = new QPlainTextEdit(page);
    m_memo->setReadOnly(true);

    // Names for the tools and tests that drive the editor without its class.
    const std::pair<QWidget*, const char*> names[] = {
        {m_kind, "cmb_Kind"},          {m_stock, "btn_StockIn"},  {m_receiver, "btn_Receiver"},
        {m_invoiceCode, "edt_Code"},   {m_prefix, "edt_Prefix"},  {m_start, "edt_Start"},
        {m_prefixDisplay, "edt_PrefixShown"},                     {m_end, "edt_End"},
        {m_nature, "cmb_Nature"},      {m_useStyle, "cmb_UseStyle"}, {m_batch, "edt_Batch"},
        {m_date, "cde_Date"},          {m_places, "chk_Places"},  {m_memo, "mem_Details"}};
    // Each object name is set once here; changing a name changes how outside tools find the
    // control.
    for (const auto& [control, name] : names)
        control->setObjectName(QString::fromLatin1(name));

    m_prefix->setFixedWidth(60);
    m_prefixDisplay->setFixedWidth(60);
    TQvFieldRows rows(page);
    rows.Add(QStringLiteral("票据种类:"), m_kind);
    rows.Add(QStringLiteral("入库批次:"), m_stock);
    rows.Add(QStringLiteral("领用人:"), m_receiver);
    rows.Add(QStringLiteral("发票代码:"), m_invoiceCode);
    // The range row puts prefix, start, a fixed "~", the read-only end prefix and the end on one
    // line.
    rows.Add(QStringLiteral("号码范围:"), {m_prefix, m_start, new QLabel(QStringLiteral("~"), page), m_prefixDisplay, m_end});
    // The fields of one row are told apart by their own names.
    const std::pair<QWidget*, const char16_t*> numberNames[] = {
        {m_prefix, u"票据前缀"}, {m_start, u"开始号码"}, {m_prefixDisplay, u"终止号码前缀"}, {m_end, u"终止号码"}};
    for (const auto& [field, name] : numberNames)
        field->setAccessibleName(QString::fromUtf16(name));
    rows.Add(QStringLiteral("性质:"), m_nature);
    rows.Add(QStringLiteral("使用方式:"), m_useStyle);
    rows.Add(QStringLiteral("批次:"), m_batch);
    rows.Add(QStringLiteral("登记时间:"), m_date);
    rows.Add(QStringLiteral("应用场合:"), m_places, 56);
    rows.Add(QStringLiteral("详细情况:"), m_memo, 70);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_ok->setObjectName(QStringLiteral("btn_OK"));
    m_cancel->setObjectName(QStringLiteral("btn_Cancel"));
    LayOutDialog(this, tabs, {m_ok, m_cancel});
    // Runs after LayOutDialog so the tab order covers the final layout, with OK and Cancel last.
    rows.FixTabOrder({m_ok, m_cancel});
    connect(m_ok, &QPushButton::clicked, this, [this] { QvGuard([this] { Confirm(); }); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // F5 clicks OK, so it goes through the same guarded Confirm path as a mouse click.
    auto* saveKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(saveKey, &QShortcut::activated, m_ok, &QPushButton::click);

    connect(m_receiver, &TQvButtonEdit::ButtonClick, this, [this] { QvGuard([this] { PickReceiver(); }); });
    connect(m_stock, &TQvButtonEdit::ButtonClick, this, [this] { QvGuard([this] { PickStockIn(); }); });
    // textEdited fires only for user typing, so the setText below does not re-enter this handler.
    // setText moves the cursor to the end, so the saved position is restored; its textChanged
    // still runs PrefixTyped.
    connect(m_prefix, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = m_prefix->cursorPosition();
        m_prefix->setText(TFAA1EditRules::TypedPrefix(text));
        m_prefix->setCursorPosition(cursor);
    });
    connect(m_prefix, &QLineEdit::textChanged, this, [this] { PrefixTyped(); });
    connect(m_start, &QLineEdit::textChanged, this, [this] { NumbersChanged(); });
    connect(m_end, &QLineEdit::textChanged, this, [this] { NumbersChanged(); });
    // eventFilter watches focus loss on these two edits: prefix focus-out resizes the start, and
    // end focus-out checks the range.
    m_prefix->installEventFilter(this);
    m_end->installEventFilter(this);
    // User changes to the combos, code and date put a browsed row into Edit. FormCloseQuery then
    // asks before closing.
    for (QComboBox* combo : {m_kind, m_nature, m_useStyle})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { MarkEdited(); });
    connect(m_invoiceCode, &QLineEdit::textEdited, this, [this] { MarkEdited(); });
    connect(m_date, &TQvEditor::ValueCommitted, this, [this] { MarkEdited(); });
}

void TFrmQVFiacct_FAA1_Edit::ShowUseStyles(bool sharedBills)
{
    // Blocks signals, so clearing and refilling the combo does not trigger MarkEdited.
    const QSignalBlocker quiet(m_useStyle);
    m_useStyle->clear();
    for (const TUseStyle& style : TFAA1EditRules::UseStyles(sharedBills))
        m_useStyle->addItem(style.text, style.value);
}

// In Modify the caller's current row must be the edited range, because it is deleted before the
// reread row is copied in. Append locates the id returned by the save, and Modify locates the id
// it was given. Any result other than mrOk leaves rangeTable untouched.
int TFrmQVFiacct_FAA1_Edit::Open(const QString& mode, TMemTable& rangeTable, int kindId, int rangeId)
{
    TFrmQVFiacct_FAA1_Edit editor;
    editor.Prepare(mode, kindId, rangeId);
    const int result = editor.ShowModal();
    if (result != mrOk)
        return result;
    editor.ReadSavedRow();
    const TQvTableUpdate update(rangeTable);
    if (mode == ModifyMode)
        rangeTable.Delete();
    CopyRow(editor.Row(), rangeTable);
    rangeTable.Locate(QStringLiteral("FAA01"), mode == ModifyMode ? rangeId : editor.RangeId());
    return result;
}

void TFrmQVFiacct_FAA1_Edit::Prepare(const QString& mode, int kindId, int rangeId)
{
    m_mode = mode;
    m_kindId = kindId;
    m_rangeId = rangeId;
}

// Data loads only on the first show; later shows of the same dialog skip it.
void TFrmQVFiacct_FAA1_Edit::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    QvGuard([this] { LoadData(); });
}

void TFrmQVFiacct_FAA1_Edit::LoadData()
{
    // m_showing makes MarkEdited ignore the signals that loading itself fires. The TShown
    // destructor clears the flag even if loading throws.
    m_showing = true;
    struct TShown {
        bool& flag;
        ~TShown() { flag = false; }
    } shown{m_showing};
    const auto parameter = [](int item) {
        return QvApplication->GetParameter(TBillParamRules::ProductId, TBillParamRules::ProgramId, item, 1);
    };
    ShowUseStyles(TBillParamRules::IsOn(parameter(TBillParamRules::SharedBillsItem)));
    m_rangeFromStock = TBillParamRules::IsOn(parameter(TBillParamRules::RangeFromStockItem));
    SetEnterAsTab(true);
    // Append also opens the row for m_rangeId. If that returns a row, Append edits that row
    // instead of appending a new one.
    CoreDM->OpenSQL(m_row, QvApplication->GetScriptFmt(RowScript, {m_rangeId}), false, true, false);
    CoreDM->OpenScript(m_kinds, KindsScript, false, true, false);
    FillBillKinds();
    if (m_mode == AppendMode) {
        if (m_row.IsEmpty())
            m_row.Append();
        else
            m_row.Edit();
        m_row.FieldByName(QStringLiteral("AAK01")).SetAsInteger(m_kindId);
        m_row.FieldByName(QStringLiteral("FAA12")).SetValue(QDate::currentDate());
        m_row.FieldByName(QStringLiteral("FAA11")).SetAsInteger(0);
        m_row.FieldByName(QStringLiteral("FAA25")).SetAsInteger(0);
        m_row.FieldByName(QStringLiteral("BCE03B")).SetAsString(QVUserInfo::UserName());
        // findData returns -1 for a kind missing from the list, which leaves the combo blank with
        // its red placeholder.
        m_kind->setCurrentIndex(m_kind->findData(m_kindId));
        m_date->SetValue(QDate::currentDate());
        m_nature->setCurrentIndex(0);
        m_useStyle->setCurrentIndex(0);
        m_places->SetValue(TFAA1EditRules::DefaultApplyPlaces(m_kindId));
    } else {
        ShowStoredRow();
    }
    m_receiver->FocusWidget()->setFocus();
    // In Modify the start number cannot be edited; EndLeft and FieldControl then send the user to
    // the end instead.
    m_start->setReadOnly(m_mode == ModifyMode);
}

void TFrmQVFiacct_FAA1_Edit::FillBillKinds()
{
    const QSignalBlocker quiet(m_kind);
    m_kind->clear();
    for (m_kinds.First(); !m_kinds.Eof(); m_kinds.Next())
        m_kind->addItem(m_kinds.FieldByName(QStringLiteral("AAK02")).AsString(),
                        m_kinds.FieldByName(QStringLiteral("AAK01")).AsInteger());
    // Leaves no kind selected until LoadData picks one.
    m_kind->setCurrentIndex(-1);
}

void TFrmQVFiacct_FAA1_Edit::ShowStoredRow()
{
    if (m_row.IsEmpty())
        throw Exception(QStringLiteral("领用记录不存在."));
    // In Modify the kind, both prefixes and the stock-in batch are locked; only the other fields
    // stay editable.
    for (QWidget* locked : std::initializer_list<QWidget*>{m_kind, m_prefix, m_prefixDisplay, m_stock})
        locked->setEnabled(false);
    auto field = [this](const char* name) -> TField& { return m_row.FieldByName(QString::fromLatin1(name)); };
    const QString prefix = field("FAA05").AsString();
    const int numberLength = field("FAA10").AsInteger();
    m_kind->setCurrentIndex(m_kind->findData(field("AAK01").AsInteger()));
    m_stock->SetValue(field("FAH06").AsString());
    m_receiverId = field("BCE01").AsInteger();
    m_receiver->SetValue(field("BCE03A").AsString());
    m_invoiceCode->setText(field("FAA29").AsString());
    m_prefix->setText(prefix);
    m_prefixDisplay->setText(prefix);
    // The stored numbers are reduced to their digit part using the stored prefix and number length
    // FAA10.
    m_start->setText(TFAA1EditRules::StoredDigits(field("FAA06").AsString(), prefix, numberLength));
    m_end->setText(TFAA1EditRules::StoredDigits(field("FAA07").AsString(), prefix, numberLength));
    m_nature->setCurrentIndex(m_nature->findData(field("FAA25").AsInteger()));
    m_useStyle->setCurrentIndex(m_useStyle->findData(field("FAA11").AsInteger()));
    m_batch->setText(field("FAA18").AsString());
    m_date->SetValue(field("FAA12").Value());
    m_places->SetValue(field("FAA28").AsString());
    QStringList lines = TFAA1EditRules::DetailLines(field("FAA23").AsString());
    // The memo shows the stored detail lines followed by lines about the smallest and largest used
    // numbers, each read by its own script for this range.
    lines += TFAA1EditRules::UsedNumberLines(ScriptValue(SmallestUsedScript, QStringLiteral("FAB03")),
                                             ScriptValue(LargestUsedScript, QStringLiteral("FAB03")));
    SetMemoLines(lines);
}

// Returns an empty string when the script gives no rows. It reads the named field if it exists,
// otherwise the first column.
QString TFrmQVFiacct_FAA1_Edit::ScriptValue(int scriptNo, const QString& field)
{
    TMemTable result;
    CoreDM->OpenSQL(result, QvApplication->GetScriptFmt(scriptNo, {m_rangeId}), true, true, false);
    if (result.IsEmpty())
        return QString();
    const TField* value = result.FindField(field);
    return value ? value->AsString() : result.Fields(0).AsString();
}

void TFrmQVFiacct_FAA1_Edit::MarkEdited()
{
    // Only a browsed, non-empty open row is switched to Edit. Rows already in Edit or Insert, and
    // any change made during loading, are left alone.
    if (m_showing || !m_row.Active() || m_row.State() != TDataSetState::dsBrowse || m_row.IsEmpty())
        return;
    m_row.Edit();
}

QStringList TFrmQVFiacct_FAA1_Edit::MemoLines() const
{
    const QString text = m_memo->toPlainText();
    // Empty text gives an empty list, not a list with one empty line.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TFrmQVFiacct_FAA1_Edit::SetMemoLines(const QStringList& lines)
{
    m_memo->setPlainText(lines.join(u'\n'));
}

void TFrmQVFiacct_FAA1_Edit::PrefixTyped()
{
    // Only new ranges (id 0 or less) mirror the prefix into the end prefix and rebuild the memo; a
    // saved range keeps both.
    if (m_rangeId > 0)
        return;
    m_prefixDisplay->setText(m_prefix->text());
    SetMemoLines(TFAA1EditRules::PrefixChangedLines(m_prefix->text(), m_start->text(), m_end->text()));
}

void TFrmQVFiacct_FAA1_Edit::NumbersChanged()
{
    // The memo is rebuilt from its own current lines plus the prefix and both numbers, so earlier
    // lines can carry over.
    SetMemoLines(TFAA1EditRules::NumbersChangedLines(MemoLines(), m_prefix->text(), m_start->text(), m_end->text()));
}

void TFrmQVFiacct_FAA1_Edit::EndLeft()
{
    // On a problem the message is shown and focus goes back with the text selected. Otherwise the
    // normalized numbers are written only where they differ, which avoids extra textChanged calls
    // and memo rebuilds.
    const TEndLeft left = TFAA1EditRules::LeaveEnd(m_start->text(), m_end->text());
    if (left.problem) {
        AppMsgBox(left.problem->message, 0);
        // In "Modify" the start cannot change: the end is what to correct.
        QLineEdit* back = m_start->isReadOnly() ? m_end : m_start;
        back->setFocus();
        back->selectAll();
        return;
    }
    if (m_start->text() != left.start && !m_start->isReadOnly())
        m_start->setText(left.start);
    if (m_end->text() != left.end)
        m_end->setText(left.end);
}

bool TFrmQVFiacct_FAA1_Edit::eventFilter(QObject* watched, QEvent* event)
{
    // The end check runs only while the dialog is visible, so losing focus while the dialog hides
    // does not show a message.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_prefix)
            m_start->setMaxLength(TFAA1EditRules::StartMaxLength(m_prefix->text()));
        else if (watched == m_end && isVisible())
            QvGuard([this] { EndLeft(); });
    }
    // Events are never consumed here; the base filter still sees every one.
    return TDForm::eventFilter(watched, event);
}

// Enter does not move on from a picker that already holds text. The key stays with the button
// edit, which was built with ClickOnEnter.
void TFrmQVFiacct_FAA1_Edit::AllowEnterAsTab(bool& Allow, QWidget* Control)
{
    TDForm::AllowEnterAsTab(Allow, Control);
    for (TQvButtonEdit* picker : {m_receiver, m_stock})
        if ((Control == picker || Control == picker->FocusWidget()) && !picker->Text().trimmed().isEmpty())
            Allow = false;
}

void TFrmQVFiacct_FAA1_Edit::PickReceiver()
{
    // A cancelled pick leaves the receiver, the row and the batch unchanged.
    if (!DataPicker->Pick(m_receiver, ReceiverScript, m_receiver->Text(), PickOne))
        return;
    TakeReceiver(DataPicker->FieldByName(QStringLiteral("BCE01")).AsInteger(),
                 DataPicker->FieldByName(QStringLiteral("BCE03")).AsString());
}

void TFrmQVFiacct_FAA1_Edit::TakeReceiver(int employeeId, const QString& name)
{
    m_receiverId = employeeId;
    m_receiver->SetValue(name);
    // Edit is called only from Browse, because Insert and Edit rows are already writable.
    if (m_row.State() == TDataSetState::dsBrowse)
        m_row.Edit();
    m_row.FieldByName(QStringLiteral("BCE01")).SetAsInteger(employeeId);
    m_row.FieldByName(QStringLiteral("BCE03A")).SetAsString(name.trimmed());
    TMemTable lastBatch;
    CoreDM->OpenSQL(lastBatch, QvApplication->GetScriptFmt(LastBatchScript, {employeeId}), true, true, false);
    // With no earlier batch for this employee, NextBatch receives 0.
    const qint64 last = lastBatch.IsEmpty() ? 0 : lastBatch.Fields(0).AsLargeInt();
    const QString batch = TFAA1EditRules::NextBatch(last);
    m_row.FieldByName(QStringLiteral("FAA18")).SetAsString(batch);
    m_batch->setText(batch);
    // Focus is put back on the picker first, so focusNextChild moves to the control after it.
    m_receiver->FocusWidget()->setFocus();
    focusNextChild();
}

void TFrmQVFiacct_FAA1_Edit::PickStockIn()
{
    // The pick is filtered by the kind id given to Prepare, not by the kind shown in the combo.
    if (!DataPicker->PickEx(m_stock, StockInScript, m_stock->Text().trimmed(), PickStockMode, QString(), {},
                            {m_kindId}, QVariant(), QString()))
        return;
    auto picked = [](const char* name) { return DataPicker->FieldByName(QString::fromLatin1(name)); };
    TakeStockIn(picked("FAH01").AsInteger(), picked("FAH06").AsString(), picked("FAH07").AsString(),
                picked("FAH08").AsString(), picked("FAH09").AsString());
}

void TFrmQVFiacct_FAA1_Edit::TakeStockIn(int stockId, const QString& name, const QString& prefix,
                                         const QString& first, const QString& last)
{
    if (m_row.State() == TDataSetState::dsBrowse)
        m_row.Edit();
    m_row.FieldByName(QStringLiteral("FAH01")).SetAsInteger(stockId);
    m_row.FieldByName(QStringLiteral("FAH06")).SetAsString(name);
    m_stock->SetValue(name);
    m_prefix->setText(prefix);
    m_prefixDisplay->setText(prefix);
    // The prefix is always taken from the stock-in. Start and end are copied only when the
    // range-from-stock parameter is on.
    if (m_rangeFromStock) {
        m_start->setText(first);
        m_end->setText(last);
    }
    m_stock->FocusWidget()->setFocus();
    focusNextChild();
}

// Maps the field named by a validation problem to the control that gets focus; an unlisted value
// gives nullptr.
QWidget* TFrmQVFiacct_FAA1_Edit::FieldControl(TIssueField field) const
{
    switch (field) {
    case TIssueField::Kind: return m_kind;
    case TIssueField::Prefix: return m_prefix;
    case TIssueField::Receiver: return m_receiver->FocusWidget();
    case TIssueField::Start: return m_start;
    case TIssueField::End: return m_end;
    case TIssueField::ApplyPlaces: return m_places->FocusWidget();
    }
    return nullptr;
}

// Checks run in order: CheckEntries, then the rules check, then a question about large ranges. A
// failure or a No stops before anything is saved. The wait text is hidden on both the success path
// and the std::exception path.
void TFrmQVFiacct_FAA1_Edit::Confirm()
{
    if (!CheckEntries())
        return;
    const TIssueInput input{m_kind->currentText(), m_prefix->text(), m_receiver->Text(),
                            m_start->text(),       m_end->text(),    m_places->Value().toString()};
    if (const std::optional<TIssueProblem> problem = TFAA1EditRules::Validate(input)) {
        if (QWidget* control = FieldControl(problem->focus))
            control->setFocus();
        MsgBox(problem->message, QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    if (TFAA1EditRules::AsksLargeRange(TFAA1EditRules::Count(m_start->text(), m_end->text()))
        && MsgBox(TFAA1EditRules::LargeRangeQuestion(), QStringLiteral("提示"), MB_YESNO) == mrNo) {
        m_end->setFocus();
        return;
    }
    QvApplication->ShowWaitText(QStringLiteral("系统正在保存数据，请稍候......"));
    try {
        Save();
    } catch (const std::exception& e) {
        QvApplication->HideWaitText();
        MsgBox(QStringLiteral("保存失败.") + QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    QvApplication->HideWaitText();
    MsgBox(QStringLiteral("保存成功."), QStringLiteral("提示"), MB_ICONINFORMATION);
    done(mrOk);
}

void TFrmQVFiacct_FAA1_Edit::WriteControlsToRow()
{
    auto field = [this](const char* name) -> TField& { return m_row.FieldByName(QString::fromLatin1(name)); };
    // A combo with no selection (index -1) leaves its stored field unchanged.
    if (m_kind->currentIndex() >= 0)
        field("AAK01").SetAsInteger(m_kind->currentData().toInt());
    field("FAA29").SetAsString(m_invoiceCode->text());
    // A stored value the combo does not offer (a shared range while shared
    // bills are off) shows blank and stays as it is.
    if (m_nature->currentIndex() >= 0)
        field("FAA25").SetAsInteger(m_nature->currentData().toInt());
    if (m_useStyle->currentIndex() >= 0)
        field("FAA11").SetAsInteger(m_useStyle->currentData().toInt());
    field("FAA12").SetValue(m_date->Value());
    field("FAA28").SetAsString(m_places->Value().toString());
}

void TFrmQVFiacct_FAA1_Edit::FillDerivedFields()
{
    // Only Append derives receiver, prefix, numbers and details from the controls; Modify keeps
    // the loaded values.
    if (m_mode != AppendMode)
        return;
    const TIssueRowFields derived = TFAA1EditRules::AppendFields(m_receiverId, m_receiver->Text(), m_prefix->text(),
                                                                 m_start->text(), m_end->text(), MemoLines());
    auto field = [this](const char* name) -> TField& { return m_row.FieldByName(QString::fromLatin1(name)); };
    field("BCE01").SetAsInteger(derived.BCE01);
    field("BCE03A").SetAsString(derived.BCE03A);
    field("FAA08").SetAsInteger(derived.FAA08);
    field("FAA05").SetAsString(derived.FAA05);
    field("FAA09").SetAsString(derived.FAA09);
    field("FAA06").SetAsString(derived.FAA06);
    field("FAA07").SetAsString(derived.FAA07);
    field("FAA23").SetAsString(derived.FAA23);
    field("FAA10").SetAsInteger(derived.FAA10);
    field("FAA17").SetAsInteger(derived.FAA17);
}

// Serializes the posted row under /Root/FAA. In Modify it also sets FAA09A on the Ie node to the
// trimmed end. It overwrites FAA1.xml in the work folder on every save and returns the same XML
// text.
QString TFrmQVFiacct_FAA1_Edit::BuildPacket()
{
    const QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
    DataSetToXML(m_row, doc.get(), QStringLiteral("/Root/FAA"));
    if (m_mode == ModifyMode) {
        QvPtr<TQVXMLNode> row;
        OleCheck(doc->SelectNode(QvWide(QStringLiteral("/Root/FAA/Ie")).in(), row.out()), doc.get());
        if (!row)
            throw Exception(QStringLiteral("创建XML数据集节点失败."));
        OleCheck(row->SetAttribute(QvWide(QStringLiteral("FAA09A")).in(), QvWide(m_end->text().trimmed()).in()),
                 row.get());
    }
    QvWide text;
    OleCheck(doc->GetXML(text.out()), doc.get());
    const QString packetFile = QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("FAA1.xml"));
    OleCheck(doc->SaveToFile(QvWide(packetFile).in()), doc.get());
    return text.toQString();
}

void TFrmQVFiacct_FAA1_Edit::Save()
{
    // WriteControlsToRow needs a writable row, so a browsed row is put into Edit first.
    if (m_row.State() == TDataSetState::dsBrowse)
        m_row.Edit();
    WriteControlsToRow();
    // This Post fires BeforePost, so in Append the derived fields are filled before the packet is
    // built.
    m_row.Post();
    m_packet = BuildPacket();
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    query->SetSQL(SaveBatch);
    query->ParamByName(QStringLiteral("XML")).SetValue(m_packet);
    RunQuery(*query, true, 0, QString(), true, true);
    // The id selected by SaveBatch replaces m_rangeId. ReadSavedRow and Open's Append locate both
    // rely on it.
    m_rangeId = query->FieldByName(QStringLiteral("FAA01")).AsInteger();
    m_row.Edit();
    m_row.FieldByName(QStringLiteral("FAA01")).SetAsInteger(m_rangeId);
    // In Append this second Post runs FillDerivedFields again and writes the same values.
    m_row.Post();
}

void TFrmQVFiacct_FAA1_Edit::ReadSavedRow()
{
    // The list shows the range as the server stored it: the fields it
    // derives, the receiver's name, the nature's text and a changed end.
    CoreDM->OpenSQL(m_row, QvApplication->GetScriptFmt(RowScript, {m_rangeId}), false, true, false);
    // An empty reread throws before Open copies anything into the caller's table.
    if (m_row.IsEmpty())
        throw Exception(QStringLiteral("领用记录不存在."));
}

void TFrmQVFiacct_FAA1_Edit::FormCloseQuery(bool& CanClose)
{
    TDForm::FormCloseQuery(CanClose);
    if (!CanClose || !m_row.Active())
        return;
    const TDataSetState state = m_row.State();
    // Only an unsaved Edit or Insert row asks for confirmation; a No answer keeps the dialog open.
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
        return;
    CanClose = AppMsgBox(QStringLiteral("当前数据处于编辑状态，确定不保存退出吗?"), MB_YESNO) == mrYes;
}
