// The editors of the module's grids and property grids: one widget per
// editor kind, all answering Value/SetValue in the types the memory table
// takes (Currency for money, QDate/QDateTime for dates), created from a
// TQvEditorProperties by CreateQvEditor.
#pragma once

#include <QvCurrency.h>

#include "data/uQvEditLook.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QStyle;
class TQvLookupBehavior;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// The look every editor of the module shares: the button style of the
// focused editor.  Editors without the focus draw their buttons as the
// root look-and-feel's kind says.  Open editors repaint when either changes.
class TQvEditorLook : public QObject {
    Q_OBJECT
public:
    static TQvEditorLook& Root();

    TEditButtonStyle FocusedButtonStyle() const { return m_focusedButtons; }
    void SetFocusedButtonStyle(TEditButtonStyle style);
    // The style that draws the buttons of the module's editors (their tool
    // buttons, combo arrows and spin buttons).
    static QStyle* ButtonPainter();

signals:
    void Changed();

private:
    TQvEditorLook() = default;
    TEditButtonStyle m_focusedButtons = TEditButtonStyle::Office11;
};

enum class TQvEditorKind {
    ekText,
    ekMemo,
    ekDate,
    ekDateTime,
    ekCombo,
    ekImageCombo,
    ekButton,
    ekCheckBox,
    ekCheckGroup,
    ekRadioGroup,
    ekCurrency,
    ekSpin,
    ekCalc,
};

// One entry of an image combo, radio group or check group.
struct TQvEditItem {
    QVariant Value;
    QString Description;
    int ImageIndex = -1;
};

enum class TQvButtonKind { bkEllipsis, bkDropDown, bkText };

struct TQvEditButton {
    TQvButtonKind Kind = TQvButtonKind::bkEllipsis;
    QString Caption;  // for text buttons
};

// The lookup switches of a button editor (the search window's editors).
struct TQvButtonClickOptions {
    bool Enabled = false;       // typed text is stored only through the button action
    bool NullDisabled = false;  // Enter on an empty value runs no action
    bool MustInput = false;     // Enter on an empty value is consumed
};

// How a check group answers its value: "10100" (one digit per item) or
// ";0,2" (the ticked indexes).
enum class TQvCheckGroupValue { States, IndexList };

struct TQvEditorProperties {
    TQvEditorKind Kind = TQvEditorKind::ekText;
    bool ReadOnly = false;
    QString EmptyText;        // hint shown while the editor is empty
    QColor EmptyTextColor;    // invalid: the platform's hint colour
    QStringList Items;        // combo
    std::vector<TQvEditItem> EditItems;  // image combo, radio group, check group
    QList<QIcon> Images;      // image combo pictures by TQvEditItem::ImageIndex
    int Columns = 1;          // radio and check groups
    TQvCheckGroupValue CheckGroupValue = TQvCheckGroupValue::States;
    QVariant CheckedValue = 1;    // check box
    QVariant UncheckedValue = 0;
    int DecimalPlaces = 4;    // currency and calculator editors
    QString DisplayFormat;    // currency and calculator text while not focused
    int MinValue = -2147483647;  // spin
    int MaxValue = 2147483647;
    int MemoLines = 3;
    std::vector<TQvEditButton> Buttons;  // button editor; one ellipsis when empty
    bool ClickOnEnter = false;           // Enter in a button editor clicks button -1
    TQvButtonClickOptions ButtonClick;   // button editor: the lookup behaviour
};

// Index of the item whose value equals value (compared as text), -1 if none.
int EditItemIndexOf(const std::vector<TQvEditItem>& items, const QVariant& value);

// Check-group values: the ticked flags of count items from a value, and back.
std::vector<bool> CheckGroupStates(TQvCheckGroupValue format, const QString& value, int count);
QString CheckGroupText(TQvCheckGroupValue format, const std::vector<bool>& states);

class TQvEditor : public QWidget {
    Q_OBJECT
public:
    explicit TQvEditor(const TQvEditorProperties& properties, QWidget* parent = nullptr);
    ~TQvEditor() override;

    const TQvEditorProperties& Properties() const { return m_properties; }
    // How the buttons are drawn now: the focused style while the focus is
    // in the editor, the look-and-feel's otherwise.
    TEditButtonStyle ButtonStyle() const;
    bool HasEditorFocus() const;
    // An invalid QVariant is the empty (null) value.
    virtual QVariant Value() const = 0;
    virtual void SetValue(const QVariant& value) = 0;
    // What the editor shows.
    virtual QString Text() const;
    bool IsNull() const { return !Value().isValid(); }
    // Locks the whole editor (its buttons too), as a read-only grid row
    // does; the properties' ReadOnly only stops typing.
    virtual void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return m_locked || m_properties.ReadOnly; }
    // The widget that takes the keyboard focus.
    virtual QWidget* FocusWidget() { return this; }
    // Why the editor cannot take what it holds (text that is no date, ...);
    // empty when it can.
    virtual QString EntryProblem() const { return QString(); }
    // Set when the user changed the value since the last SetValue.
    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }

signals:
    // The user finished changing the value (Enter, leaving the editor, a
    // pick in a list, a click on a box).
    void ValueCommitted();

protected:
    void Commit();
    // A button, combo or spin box of the editor draws with the editor's
    // button style.
    static void TakeButtonStyle(QWidget* widget);
    TQvEditorProperties m_properties;

    bool m_locked = false;

private:
    bool m_modified = false;
};

class TQvTextEdit : public TQvEditor {
    Q_OBJECT
public:
    explicit TQvTextEdit(const TQvEditorProperties& properties, QWidget* parent = nullptr);
    ~TQvTextEdit() override;
    QVariant Value() const override;
    void SetValue(const QVariant& value) override;
    QString Text() const override;
    void SetReadOnly(bool readOnly) override;
    QWidget* FocusWidget() override;
    QLineEdit* LineEdit() const { return m_edit; }

protected:
    // Whether text the user typed may become the editor's committed value.
    virtual bool TypedValueStorable() const { return true; }
    // Shows a value as text; empty for null.
    virtual QString FormatValue(const QVariant& value) const;
    // The value of a text, invalid for an empty or unreadable text.
    virtual QVariant ParseText(const QString& text) const;
    QLineEdit* m_edit;
};

// A text editor with buttons.  With the properties' ButtonClick.Enabled on,
// the lookup behaviour sits on it: a handler connected to ButtonClick is
// the button action (Enter runs it with index -1), and only a value it
// accepted (Lookup()->SetAccepted(true)) is committed.
class TQvButtonEdit : public TQvTextEdit {
    Q_OBJECT
public:
    explicit TQvButtonEdit(const TQvEditorProperties& properties, QWidget* parent = nullptr);
    QAbstractButton* Button(int index) const { return m_buttons.value(index); }
    int ButtonCount() const { return static_cast<int>(m_buttons.size()); }
    void SetReadOnly(bool readOnly) override;
    void SetValue(const QVariant& value) override;
    // The lookup behaviour, null unless ButtonClick.Enabled is on.
    TQvLookupBehavior* Lookup() const { return m_lookup; }

signals:
    // index is the button's position, -1 when Enter clicked it.
    void ButtonClick(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool TypedValueStorable() const override;
    void connectNotify(const QMetaMethod& signal) override;

private:
    void ClickButton(int index);
    bool LookupActive() const;

    QList<QAbstractButton*> m_buttons;
    TQvLookupBehavior* m_lookup = nullptr;
};

class TQvCurrencyEdit : public TQvTextEdit {
    Q_OBJECT
public:
    explicit TQvCurrencyEdit(const TQvEditorProperties& properties, QWidget* parent = nullptr);
    // Currency, exact; invalid when empty.
    QVariant Value() const override { return m_value; }
    void SetValue(const QVariant& value) override;

protected:
    QString FormatValue(const QVariant& value) const override;
    QVariant ParseText(const QString& text) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVariant m_value;  // the value behind the display text while not focused
};

class TQvCalcEdit : public TQvTextEdit {
    Q_OBJECT
public:
    explicit TQvCalcEdit(const TQvEditorProperties& properties, QWidget* parent = nullptr);

protected:
    QString FormatValue(const QVariant& value) const override;
    QVariant ParseText(const QString& text) const override;
};

// Date ("yyyy-MM-dd") or date and time ("yyyy-MM-dd HH:mm:ss"); empty text is
// null.  A date typed into a date-time editor gets " 00:00:00".
class TQvDateEdit : public TQvTextEdit {
    Q_OBJECT
public:
    explicit TQvDateEdit(const TQvEditorProperties& properties, QWidget* parent = nullptr);
    QString DisplayPattern() const;
    // Text that is not empty and no date: "[…]不是有效的日期.", named after
    // the editor's field.
    QString EntryProblem() const override;

protected:
    QString FormatValue(const QVariant& value) const override;
    QVariant ParseText(const QString& text) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowCalendar();
    class QToolButton* m_calendarButton;
};

class TQvMemoEdit : public TQvEditor {
    Q_OBJECT
public:
    explicit TQvMemoEdit(const TQvEditorProperties& properties, QWidget* parent = nullptr);
    QVariant Value() const override;
    void SetValue(const QVariant& value) override;
    void SetReadOnly(bool readOnly) override;
    QWidget* FocusWidget() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* m_edit;
};

class TQvComboEdit : public TQvEditor {
    Q_OBJECT
public:
    explicit TQvComboEdit(const TQvEditorProperties& properties, QWidget* parent = nullptr);
    QVariant Value() const override;
    void SetValue(const QVariant& value) override;
    QString Text() const override;
    void SetReadOnly(bool readOnly) override;
    QWidget* FocusWidget() override;
    QComboBox* Combo() const { return m_combo; }

private:
    QComboBox* m_combo;
    bool m_images;  // an image combo: items by value, no free text
};

class TQvCheckEdit : public TQvEditor {
    Q_OBJECT
public:
    explicit TQvCheckEdit(const TQvEditorProperties& properties, QWidget* parent = nullptr);
    // The checked or unchecked value; a null value shows unticked.
    QVariant Value() const override;
    void SetValue(const QVariant& value) override;
    QString Text() const override;
    void SetReadOnly(bool readOnly) override;
    QWidget* FocusWidget() override;
    QCheckBox* CheckBox() const { return m_box; }

private:
    QCheckBox* m_box;
};

// Radio group (value: the picked item's value) or check group (value: the
// ticked items as states or index list).
class TQvGroupEdit : public TQvEditor {
    Q_OBJECT
public:
    explicit TQvGroupEdit(const TQvEditorProperties& properties, QWidget* parent = nullptr);
    QVariant Value() const override;
    void SetValue(const QVariant& value) override;
    QString Text() const override;
    void SetReadOnly(bool readOnly) override;
    QWidget* FocusWidget() override;
    QAbstractButton* Button(int index) const { return m_buttons.value(index); }

private:
    bool IsCheckGroup() const { return m_properties.Kind == TQvEditorKind::ekCheckGroup; }
    QList<QAbstractButton*> m_buttons;
};

class TQvSpinEdit : public TQvEditor {
    Q_OBJECT
public:
    explicit TQvSpinEdit(const TQvEditorProperties& properties, QWidget* parent = nullptr);
    QVariant Value() const override;
    void SetValue(const QVariant& value) override;
    void SetReadOnly(bool readOnly) override;
    QWidget* FocusWidget() override;

private:
    QSpinBox* m_spin;
};

TQvEditor* CreateQvEditor(const TQvEditorProperties& properties, QWidget* parent = nullptr);
