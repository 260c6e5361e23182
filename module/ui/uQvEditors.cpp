/*
 * Builds the module's field editors. Each TQvEditor subclass wraps one Qt control in a zero-margin
 * row, makes it the focus proxy and converts between QVariant values and the control's text.
 * SetValue loads a value and clears the modified flag; typing sets the flag. Then an
 * editing-finished, focus-out, click or activation handler calls Commit, which emits
 * ValueCommitted. CreateQvEditor picks the subclass from the properties' Kind. The free helpers
 * compare values as text and convert check-group ticks to and from their stored string.
 */
#include "ui/uQvEditors.h"

#include "data/uMemTable.h"
#include "ui/uQvLookAndFeel.h"
#include "ui/uMsgBox.h"
#include "ui/uQvLookupEdit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QToolButton>

namespace {

const QString kDatePattern = QStringLiteral("yyyy-MM-dd");
const QString kDateTimePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Zero margins and spacing make the inner control fill the container exactly, so the container's
// size is the control's size.
QHBoxLayout* TightRow(QWidget* owner)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The placeholder colour changes only when the properties give a valid colour; otherwise the
// palette's default stays.
void ApplyEmptyText(QLineEdit* edit, const TQvEditorProperties& properties)
{
    edit->setPlaceholderText(properties.EmptyText);
    if (properties.EmptyTextColor.isValid()) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::PlaceholderText, properties.EmptyTextColor);
        edit->setPalette(palette);
    }
}

// Currency is written with four decimals, so equal Currency amounts always give equal text; every
// other type uses QVariant's own string conversion.
QString ValueText(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<Currency>())
        return QString::fromStdString(value.value<Currency>().toString(4));
    return value.toString();
}

} // namespace

// Values are compared by text, so an int 1 matches an item holding "1". An invalid value matches
// nothing, and with duplicate items the first one wins.
int EditItemIndexOf(const std::vector<TQvEditItem>& items, const QVariant& value)
{
    if (!value.isValid())
        return -1;
    const QString text = ValueText(value);
    for (size_t i = 0; i < items.size(); ++i)
        if (ValueText(items[i].Value) == text)
            return static_cast<int>(i);
    return -1;
}

// States format has one character per box, '1' ticked: "101" with count 4 gives ticked, unticked,
// ticked, unticked. Index format lists positions: ";0,2" ticks boxes 0 and 2. The leading ';' is
// dropped, and non-numeric or out-of-range parts are ignored. A negative count gives an empty
// vector.
std::vector<bool> CheckGroupStates(TQvCheckGroupValue format, const QString& value, int count)
{
    std::vector<bool> states(static_cast<size_t>(std::max(count, 0)), false);
    if (format == TQvCheckGroupValue::States) {
        for (int i = 0; i < count && i < value.size(); ++i)
            states[static_cast<size_t>(i)] = value[i] == u'1';
        return states;
    }
    QString list = value.trimmed();
    if (list.startsWith(u';'))
        list.remove(0, 1);
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int index = part.trimmed().toInt(&ok);
        if (ok && index >= 0 && index < count)
            states[static_cast<size_t>(index)] = true;
    }
    return states;
}

QString CheckGroupText(TQvCheckGroupValue format, const std::vector<bool>& states)
{
    QString text;
    if (format == TQvCheckGroupValue::States) {
        for (bool ticked : states)
            text += ticked ? u'1' : u'0';
        return text;
    }
    QStringList indexes;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i])
            indexes << QString::number(i);
    // The index form always starts with ';', so no ticks gives ";" and boxes 1 and 3 give ";1,3";
    // CheckGroupStates strips the ';' again.
    return u';' + indexes.join(u',');
}

// ---------------------------------------------------------------- TQvEditor

TQvEditor::TQvEditor(const TQvEditorProperties& properties, QWidget* parent)
    : QWidget(parent), m_properties(properties)
{
    // The buttons change their look with the shared look and the focus.
    const auto repaint = [this] { update(); };
    // The buttons repaint whenever either shared look announces a change.
    connect(&TQvEditorLook::Root(), &TQvEditorLook::Changed, this, repaint);
    connect(&TQvLookAndFeel::Root(), &TQvLookAndFeel::Changed, this, repaint);
    // Focus moving into or out of the editor or any child repaints it, so the focused button style
    // follows the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old == this || now == this || isAncestorOf(old) || isAncestorOf(now))
            update();
    });
}

TQvEditor::~TQvEditor()
{
    // The focus leaves the inner widgets while they are taken down.
    disconnect(qApp, nullptr, this, nullptr);
}

QString TQvEditor::Text() const
{
    return ValueText(Value());
}

void TQvEditor::SetReadOnly(bool readOnly)
{
    // The base only records the lock; subclasses pass it on to their control.
    m_locked = readOnly;
}

void TQvEditor::Commit()
{
    // Commit also sets the modified flag, so a committed entry still counts as changed until the
    // next SetValue.
    m_modified = true;
    emit ValueCommitted();
}

// -------------------------------------------------------------- TQvTextEdit

TQvTextEdit::TQvTextEdit(const TQvEditorProperties& properties, QWidget* parent)
    : TQvEditor(properties, parent), m_edit(new QLineEdit(this))
{
    TightRow(this)->addWidget(m_edit);
    // Focus given to the editor goes to the line, so labels' buddies and tab order reach the text.
    setFocusProxy(m_edit);
    m_edit->setReadOnly(properties.ReadOnly);
    ApplyEmptyText(m_edit, properties);
    connect(m_edit, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    // editingFinished fires on Enter and on focus loss. Only a value the user typed, and one the
    // lookup allows, is committed. The text is reformatted only after the focus has left, so after
    // Enter the user keeps typing on their own text.
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        if (!Modified() || !TypedValueStorable())
            return;
        const QVariant value = Value();
        if (value.isValid() && !m_edit->hasFocus())
            m_edit->setText(FormatValue(value));
        Commit();
    });
}

TQvTextEdit::~TQvTextEdit()
{
    // Destroying an editor that holds the focus moves the focus out of the
    // inner line while this object is already half destroyed: its slots must
    // not run then.
    disconnect(m_edit, nullptr, this, nullptr);
}

QVariant TQvTextEdit::Value() const
{
    // Value is parsed from the text on every call, so each subclass's ParseText decides the
    // value's type.
    return ParseText(m_edit->text());
}

void TQvTextEdit::SetValue(const QVariant& value)
{
    m_edit->setText(FormatValue(value));
    // Loading a value is not a user change, so the flag is cleared after the text is set.
    SetModified(false);
}

QString TQvTextEdit::Text() const
{
    return m_edit->text();
}

void TQvTextEdit::SetReadOnly(bool readOnly)
{
    TQvEditor::SetReadOnly(readOnly);
    m_edit->setReadOnly(ReadOnly());
}

QWidget* TQvTextEdit::FocusWidget()
{
    return m_edit;
}

QString TQvTextEdit::FormatValue(const QVariant& value) const
{
    return value.isValid() ? ValueText(value) : QString();
}

QVariant TQvTextEdit::ParseText(const QString& text) const
{
    // Empty text reads as a null value, not as an empty string.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// ------------------------------------------------------------ TQvButtonEdit

TQvButtonEdit::TQvButtonEdit(const TQvEditorProperties& properties, QWidget* parent)
    : TQvTextEdit(properties, parent)
{
    // With no buttons defined, one default-constructed button is still added.
    std::vector<TQvEditButton> buttons = properties.Buttons;
    if (buttons.empty())
        buttons.push_back({});
    for (const TQvEditButton& definition : buttons) {
        auto* button = new QToolButton(this);
        button->setFocusPolicy(Qt::NoFocus);
        TakeButtonStyle(button);
        // A button that shows only a sign is named for screen readers.
        switch (definition.Kind) {
        case TQvButtonKind::bkEllipsis:
            button->setText(QStringLiteral("…"));
            button->setAccessibleName(QStringLiteral("选择"));
            break;
        case TQvButtonKind::bkDropDown:
            button->setArrowType(Qt::DownArrow);
            button->setAccessibleName(QStringLiteral("展开"));
            break;
        case TQvButtonKind::bkText: button->setText(definition.Caption); break;
        }
        // The button's position in m_buttons is the index ClickButton and ButtonClick report.
        const int index = static_cast<int>(m_buttons.size());
        connect(button, &QToolButton::clicked, this, [this, index] { ClickButton(index); });
        // layout() is the row made by the base constructor, so the buttons sit right of the line.
        layout()->addWidget(button);
        m_buttons.push_back(button);
    }
    // Installed here so eventFilter can catch Enter in the line.
    m_edit->installEventFilter(this);
    if (properties.ButtonClick.Enabled) {
        // Installed after the editor's own filter, so it sees Enter first.
        m_lookup = new TQvLookupBehavior(m_edit, properties.ButtonClick);
        // Whatever the lookup stores is committed as a user entry.
        m_lookup->SetStore([this](const QString&) { Commit(); });
    }
}

// Qt calls this whenever something connects to a signal. Once a ButtonClick handler exists, the
// lookup's button action re-emits it; before that, the lookup keeps its own action.
void TQvButtonEdit::connectNotify(const QMetaMethod& signal)
{
    // A handler of ButtonClick is the lookup's button action.
    if (m_lookup && signal == QMetaMethod::fromSignal(&TQvButtonEdit::ButtonClick))
        m_lookup->SetButtonAction([this](TQvLookupBehavior&, int index) { emit ButtonClick(index); });
    TQvTextEdit::connectNotify(signal);
}

bool TQvButtonEdit::LookupActive() const
{
    return m_lookup && m_lookup->Active();
}

void TQvButtonEdit::ClickButton(int index)
{
    // With a lookup, a button click goes through it and reaches ButtonClick only through the
    // action set in connectNotify.
    if (m_lookup)
        m_lookup->ButtonClick(index);
    else
        emit ButtonClick(index);
}

void TQvButtonEdit::SetValue(const QVariant& value)
{
    TQvTextEdit::SetValue(value);
    // The lookup is told after every loaded value, including values loaded while it is active.
    if (m_lookup)
        m_lookup->BeginEdit();
}

bool TQvButtonEdit::TypedValueStorable() const
{
    // While a lookup is active, typed text is stored only if the lookup accepts it; with none
    // active it always is.
    return !LookupActive() || m_lookup->ValueStorable();
}

void TQvButtonEdit::SetReadOnly(bool readOnly)
{
    TQvTextEdit::SetReadOnly(readOnly);
    for (QAbstractButton* button : m_buttons)
        button->setEnabled(!readOnly);
}

bool TQvButtonEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Enter emits ButtonClick(-1), an index no button has, and the key is consumed. This happens
    // only with ClickOnEnter set, the editor unlocked and no lookup active.
    if (watched == m_edit && event->type() == QEvent::KeyPress && m_properties.ClickOnEnter && !m_locked &&
        !LookupActive()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit ButtonClick(-1);
            return true;
        }
    }
    return TQvTextEdit::eventFilter(watched, event);
}

// ---------------------------------------------------------- TQvCurrencyEdit

TQvCurrencyEdit::TQvCurrencyEdit(const TQvEditorProperties& properties, QWidget* parent)
    : TQvTextEdit(properties, parent)
{
    // Decimals are clamped to 0..4. DecimalPlaces 2 gives the pattern -?\d*(\.\d{0,2})?, which
    // accepts "-12.3" and rejects "1.234".
    const int decimals = std::clamp(properties.DecimalPlaces, 0, 4);
    const QString pattern = decimals == 0 ? QStringLiteral("-?\\d*")
                                          : QStringLiteral("-?\\d*(\\.\\d{0,%1})?").arg(decimals);
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), m_edit));
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->installEventFilter(this);
    // m_value follows every keystroke, so the focus-out handler formats what was typed.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) { m_value = ParseText(text); });
}

void TQvCurrencyEdit::SetValue(const QVariant& value)
{
    // Any value is normalised through its text into a Currency; text that does not parse leaves
    // the editor empty.
    m_value = value.isValid() ? ParseText(ValueText(value)) : QVariant();
    // A value set while the line has focus shows as plain text, so the display format never
    // reaches the user's typing.
    m_edit->setText(m_edit->hasFocus() ? TQvTextEdit::FormatValue(m_value) : FormatValue(m_value));
    SetModified(false);
}

QString TQvCurrencyEdit::FormatValue(const QVariant& value) const
{
    if (!value.isValid())
        return {};
    const QString format = m_properties.DisplayFormat.isEmpty() ? QStringLiteral("0.####") : m_properties.DisplayFormat;
    // Without a DisplayFormat the amount shows with up to four decimals.
    return MemCell::FormatMoney(value.value<Currency>(), format);
}

QVariant TQvCurrencyEdit::ParseText(const QString& text) const
{
    QString plain = text;
    // Thousands separators from the display format are dropped first, so "1,234.5" parses.
    plain.remove(u',');
    if (const auto money = Currency::parse(plain.toStdString()))
        return QVariant::fromValue(*money);
    return {};
}

bool TQvCurrencyEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Plain digits while typing, the display format otherwise.
    if (watched == m_edit && event->type() == QEvent::FocusIn)
        m_edit->setText(m_value.isValid() ? QString::fromStdString(m_value.value<Currency>().toString(4)) : QString());
    else if (watched == m_edit && event->type() == QEvent::FocusOut)
        m_edit->setText(FormatValue(m_value));
    return TQvTextEdit::eventFilter(watched, event);
}

// -------------------------------------------------------------- TQvCalcEdit

TQvCalcEdit::TQvCalcEdit(const TQvEditorProperties& properties, QWidget* parent) : TQvTextEdit(properties, parent)
{
    // The pattern also accepts partial input such as "-" or "1."; "-" fails ParseText and reads as
    // null.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d*(\\.\\d*)?")), m_edit));
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QString TQvCalcEdit::FormatValue(const QVariant& value) const
{
    if (!value.isValid())
        return {};
    // The DisplayFormat is passed on even when empty, with no default substituted here.
    return MemCell::FormatNumber(value.toDouble(), m_properties.DisplayFormat);
}

QVariant TQvCalcEdit::ParseText(const QString& text) const
{
    QString plain = text;
    plain.remove(u',');
    bool ok = false;
    const double value = plain.toDouble(&ok);
    // Text that does not convert to a number reads as null rather than 0.
    return ok ? QVariant(value) : QVariant();
}

// -------------------------------------------------------------- TQvDateEdit

TQvDateEdit::TQvDateEdit(const TQvEditorProperties& properties, QWidget* parent)
    : TQvTextEdit(properties, parent), m_calendarButton(new QToolButton(this))
{
    m_calendarButton->setArrowType(Qt::DownArrow);
    m_calendarButton->setFocusPolicy(Qt::NoFocus);
    TakeButtonStyle(m_calendarButton);
    layout()->addWidget(m_calendarButton);
    connect(m_calendarButton, &QToolButton::clicked, this, &TQvDateEdit::ShowCalendar);
    m_calendarButton->setAccessibleName(QStringLiteral("日历"));
    // Only what a date or a time is written with can be typed.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 :.\\-]*")), m_edit));
    m_edit->installEventFilter(this);
    // A finished entry shows in the editor's own pattern ("2024-03-01" in a
    // date-time editor becomes "2024-03-01 00:00:00").
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        const QVariant value = Value();
        if (value.isValid())
            m_edit->setText(FormatValue(value));
    });
}

QString TQvDateEdit::DisplayPattern() const
{
    return m_properties.Kind == TQvEditorKind::ekDateTime ? kDateTimePattern : kDatePattern;
}

QString TQvDateEdit::FormatValue(const QVariant& value) const
{
    if (!value.isValid())
        return {};
    QDateTime moment;
    switch (value.metaType().id()) {
    case QMetaType::QDate: moment = QDateTime(value.toDate(), QTime(0, 0)); break;
    case QMetaType::QDateTime: moment = value.toDateTime(); break;
    // Other types, such as strings, are parsed and then formatted again; text that does not parse
    // is shown unchanged.
    default: {
        const QVariant parsed = ParseText(value.toString());
        if (!parsed.isValid())
            return value.toString();
        return FormatValue(parsed);
    }
    }
    return moment.toString(DisplayPattern());
}

QVariant TQvDateEdit::ParseText(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    int64_t msecs = 0;
    // Text shorter than ten characters is refused even when it parses, so "24-3-1" is no date
    // while "2024-03-01" is.
    if (!ParseDateTimeText(trimmed, msecs) || trimmed.size() < 10)
        return {};
    const QDateTime moment = DateTimeFromMSecs(msecs);
    // A date editor returns a QDate and drops any time that was typed.
    if (m_properties.Kind == TQvEditorKind::ekDate)
        return moment.date();
    return moment;
}

QString TQvDateEdit::EntryProblem() const
{
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty() || ParseText(text).isValid())
        return QString();
    const QString field = accessibleName();
    // The field name set by the dialog layout prefixes the message, giving
    // "开始时间：[2024-13-01]不是有效的日期."; an unnamed editor gives the message alone.
    return (field.isEmpty() ? QString() : field + QStringLiteral("：")) + QStringLiteral("[%1]不是有效的日期.").arg(text);
}

bool TQvDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on text that is no date: the editor says so and keeps the key.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Swallowing Enter keeps invalid text from being committed through editingFinished; the
        // text is reselected for retyping.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !EntryProblem().isEmpty()) {
            MsgBox(EntryProblem(), QStringLiteral("提示"), MB_ICONERROR);
            m_edit->setFocus();
            m_edit->selectAll();
            return true;
        }
    }
    return TQvTextEdit::eventFilter(watched, event);
}

void TQvDateEdit::ShowCalendar()
{
    if (ReadOnly())
        return;
    // A new popup is made per click and deletes itself on close.
    auto* calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    const QVariant current = Value();
    if (current.isValid())
        calendar->setSelectedDate(current.metaType().id() == QMetaType::QDate ? current.toDate()
                                                                                : current.toDateTime().date());
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](QDate date) {
        const QVariant old = Value();
        // A date-time editor keeps the time it held; a date editor or an empty one uses midnight.
        const QTime time = old.metaType().id() == QMetaType::QDateTime ? old.toDateTime().time() : QTime(0, 0);
        m_edit->setText(FormatValue(QDateTime(date, time)));
        calendar->close();
        Commit();
    });
    // The popup opens just below the editor's bottom edge.
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
}

// -------------------------------------------------------------- TQvMemoEdit

TQvMemoEdit::TQvMemoEdit(const TQvEditorProperties& properties, QWidget* parent)
    : TQvEditor(properties, parent), m_edit(new QPlainTextEdit(this))
{
    TightRow(this)->addWidget(m_edit);
    setFocusProxy(m_edit);
    m_edit->setReadOnly(properties.ReadOnly);
    m_edit->setPlaceholderText(properties.EmptyText);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const int lines = std::max(properties.MemoLines, 1);
    // Height is line spacing times lines plus frame and padding: spacing 17, MemoLines 3 and frame
    // width 1 give 17×3+2+8 = 61. MemoLines below 1 counts as 1.
    m_edit->setFixedHeight(m_edit->fontMetrics().lineSpacing() * lines + 2 * m_edit->frameWidth() + 8);
    m_edit->installEventFilter(this);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires from setPlainText; only changes made while focused count as user
        // edits.
        if (m_edit->hasFocus())
            SetModified(true);
    });
}

QVariant TQvMemoEdit::Value() const
{
    const QString text = m_edit->toPlainText();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void TQvMemoEdit::SetValue(const QVariant& value)
{
    m_edit->setPlainText(value.toString());
    SetModified(false);
}

void TQvMemoEdit::SetReadOnly(bool readOnly)
{
    TQvEditor::SetReadOnly(readOnly);
    m_edit->setReadOnly(ReadOnly());
}

QWidget* TQvMemoEdit::FocusWidget()
{
    return m_edit;
}

bool TQvMemoEdit::eventFilter(QObject* watched, QEvent* event)
{
    // A memo commits only when the focus leaves it modified; Enter inserts a line break.
    if (watched == m_edit && event->type() == QEvent::FocusOut && Modified())
        Commit();
    return TQvEditor::eventFilter(watched, event);
}

// ------------------------------------------------------------- TQvComboEdit

TQvComboEdit::TQvComboEdit(const TQvEditorProperties& properties, QWidget* parent)
    : TQvEditor(properties, parent), m_combo(new QComboBox(this)),
      m_images(properties.Kind == TQvEditorKind::ekImageCombo)
{
    TightRow(this)->addWidget(m_combo);
    setFocusProxy(m_combo);
    TakeButtonStyle(m_combo);
    // An image combo is a fixed list whose items carry their values as data; the other kind is
    // editable free text.
    if (m_images) {
        for (const TQvEditItem& item : properties.EditItems)
            m_combo->addItem(properties.Images.value(item.ImageIndex), item.Description, item.Value);
    } else {
        m_combo->setEditable(true);
        m_combo->addItems(properties.Items);
        m_combo->lineEdit()->setReadOnly(properties.ReadOnly);
        ApplyEmptyText(m_combo->lineEdit(), properties);
        connect(m_combo->lineEdit(), &QLineEdit::textEdited, this, [this] { SetModified(true); });
        connect(m_combo->lineEdit(), &QLineEdit::editingFinished, this, [this] {
            if (Modified())
                Commit();
        });
    }
    // No item is selected at first, so Value stays null until SetValue or a user choice.
    m_combo->setCurrentIndex(-1);
    // activated fires only on a user's choice, not on SetValue, so loading never commits.
    connect(m_combo, &QComboBox::activated, this, [this] { Commit(); });
}

QVariant TQvComboEdit::Value() const
{
    if (m_images)
        return m_combo->currentIndex() >= 0 ? m_combo->currentData() : QVariant();
    const QString text = m_combo->currentText();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void TQvComboEdit::SetValue(const QVariant& value)
{
    if (m_images) {
        // The items the combo holds, also those filled in at run time
        // (FillImageCombo), compared as text.
        int index = -1;
        // Matching stops at the first item whose data equals the value as text; no match clears
        // the selection.
        for (int i = 0; value.isValid() && i < m_combo->count() && index < 0; ++i)
            if (ValueText(m_combo->itemData(i)) == ValueText(value))
                index = i;
        m_combo->setCurrentIndex(index);
    } else
        m_combo->setEditText(value.toString());
    SetModified(false);
}

QString TQvComboEdit::Text() const
{
    return m_combo->currentText();
}

void TQvComboEdit::SetReadOnly(bool readOnly)
{
    TQvEditor::SetReadOnly(readOnly);
    // The combo is disabled rather than made read-only, since a dropdown can still change a
    // read-only combo.
    m_combo->setEnabled(!readOnly);
}

QWidget* TQvComboEdit::FocusWidget()
{
    return m_combo;
}

// ------------------------------------------------------------- TQvCheckEdit

TQvCheckEdit::TQvCheckEdit(const TQvEditorProperties& properties, QWidget* parent)
    : TQvEditor(properties, parent), m_box(new QCheckBox(this))
{
    TightRow(this)->addWidget(m_box);
    setFocusProxy(m_box);
    m_box->setEnabled(!properties.ReadOnly);
    connect(m_box, &QCheckBox::clicked, this, [this] { Commit(); });
}

QVariant TQvCheckEdit::Value() const
{
    // The value is one of the two configured values, whatever they are; null only if so
    // configured.
    return m_box->isChecked() ? m_properties.CheckedValue : m_properties.UncheckedValue;
}

void TQvCheckEdit::SetValue(const QVariant& value)
{
    // Any value whose text differs from CheckedValue, null included, unticks the box.
    m_box->setChecked(value.isValid() && ValueText(value) == ValueText(m_properties.CheckedValue));
    SetModified(false);
}

QString TQvCheckEdit::Text() const
{
    return ValueText(Value());
}

void TQvCheckEdit::SetReadOnly(bool readOnly)
{
    TQvEditor::SetReadOnly(readOnly);
    m_box->setEnabled(!ReadOnly());
}

QWidget* TQvCheckEdit::FocusWidget()
{
    return m_box;
}

// ------------------------------------------------------------- TQvGroupEdit

TQvGroupEdit::TQvGroupEdit(const TQvEditorProperties& properties, QWidget* parent) : TQvEditor(properties, parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 0, 2, 0);
    grid->setVerticalSpacing(0);
    auto* group = new QButtonGroup(this);
    // Check boxes may be ticked together; radio buttons exclude each other.
    group->setExclusive(!IsCheckGroup());
    const int columns = std::max(properties.Columns, 1);
    for (size_t i = 0; i < properties.EditItems.size(); ++i) {
        QAbstractButton* button = IsCheckGroup() ? static_cast<QAbstractButton*>(new QCheckBox(this))
                                                 : new QRadioButton(this);
        button->setText(properties.EditItems[i].Description);
        button->setEnabled(!properties.ReadOnly);
        group->addButton(button, static_cast<int>(i));
        // Items fill rows left to right: five items in two columns land at (0,0), (0,1), (1,0),
        // (1,1), (2,0).
        grid->addWidget(button, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        connect(button, &QAbstractButton::clicked, this, [this] { Commit(); });
        m_buttons.push_back(button);
    }
    if (!m_buttons.isEmpty())
        setFocusProxy(m_buttons.front());
}

QVariant TQvGroupEdit::Value() const
{
    if (IsCheckGroup()) {
        std::vector<bool> states;
        for (QAbstractButton* button : m_buttons)
            states.push_back(button->isChecked());
        // A check group's value is its stored string in the configured format, never null.
        return CheckGroupText(m_properties.CheckGroupValue, states);
    }
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked())
            return m_properties.EditItems[static_cast<size_t>(i)].Value;
    return {};
}

void TQvGroupEdit::SetValue(const QVariant& value)
{
    if (IsCheckGroup()) {
        const std::vector<bool> states =
            CheckGroupStates(m_properties.CheckGroupValue, value.toString(), static_cast<int>(m_buttons.size()));
        for (int i = 0; i < m_buttons.size(); ++i)
            m_buttons[i]->setChecked(states[static_cast<size_t>(i)]);
    } else {
        const int picked = EditItemIndexOf(m_properties.EditItems, value);
        auto* group = m_buttons.isEmpty() ? nullptr : m_buttons.front()->group();
        // An exclusive group refuses to untick its last checked button, so exclusivity is lifted
        // while setting; a value matching no item then leaves all unticked.
        if (group)
            group->setExclusive(false);
        for (int i = 0; i < m_buttons.size(); ++i)
            m_buttons[i]->setChecked(i == picked);
        if (group)
            group->setExclusive(true);
    }
    SetModified(false);
}

QString TQvGroupEdit::Text() const
{
    QStringList ticked;
    for (QAbstractButton* button : m_buttons)
        if (button->isChecked())
            ticked << button->text();
    // Text lists the ticked captions joined by ';', empty when none is ticked.
    return ticked.join(u';');
}

void TQvGroupEdit::SetReadOnly(bool readOnly)
{
    TQvEditor::SetReadOnly(readOnly);
    for (QAbstractButton* button : m_buttons)
        button->setEnabled(!ReadOnly());
}

QWidget* TQvGroupEdit::FocusWidget()
{
    // With no items the editor itself is the focus widget.
    return m_buttons.isEmpty() ? static_cast<QWidget*>(this) : m_buttons.front();
}

// -------------------------------------------------------------- TQvSpinEdit

TQvSpinEdit::TQvSpinEdit(const TQvEditorProperties& properties, QWidget* parent)
    : TQvEditor(properties, parent), m_spin(new QSpinBox(this))
{
    TightRow(this)->addWidget(m_spin);
    setFocusProxy(m_spin);
    TakeButtonStyle(m_spin);
    // QSpinBox clamps any value into MinValue..MaxValue.
    m_spin->setRange(properties.MinValue, properties.MaxValue);
    m_spin->setReadOnly(properties.ReadOnly);
    connect(m_spin, &QSpinBox::editingFinished, this, [this] { Commit(); });
}

QVariant TQvSpinEdit::Value() const
{
    return m_spin->value();
}

void TQvSpinEdit::SetValue(const QVariant& value)
{
    // A null or non-numeric value converts to 0, which the spin box then clamps into its range.
    m_spin->setValue(value.toInt());
    SetModified(false);
}

void TQvSpinEdit::SetReadOnly(bool readOnly)
{
    TQvEditor::SetReadOnly(readOnly);
    m_spin->setReadOnly(ReadOnly());
}

QWidget* TQvSpinEdit::FocusWidget()
{
    return m_spin;
}

TQvEditor* CreateQvEditor(const TQvEditorProperties& properties, QWidget* parent)
{
    switch (properties.Kind) {
    case TQvEditorKind::ekText: return new TQvTextEdit(properties, parent);
    case TQvEditorKind::ekMemo: return new TQvMemoEdit(properties, parent);
    case TQvEditorKind::ekDate:
    case TQvEditorKind::ekDateTime: return new TQvDateEdit(properties, parent);
    case TQvEditorKind::ekCombo:
    case TQvEditorKind::ekImageCombo: return new TQvComboEdit(properties, parent);
    case TQvEditorKind::ekButton: return new TQvButtonEdit(properties, parent);
    case TQvEditorKind::ekCheckBox: return new TQvCheckEdit(properties, parent);
    case TQvEditorKind::ekCheckGroup:
    case TQvEditorKind::ekRadioGroup: return new TQvGroupEdit(properties, parent);
    case TQvEditorKind::ekCurrency: return new TQvCurrencyEdit(properties, parent);
    case TQvEditorKind::ekSpin: return new TQvSpinEdit(properties, parent);
    case TQvEditorKind::ekCalc: return new TQvCalcEdit(properties, parent);
    }
    // A Kind outside the listed cases falls back to a plain text editor.
    return new TQvTextEdit(properties, parent);
}
