// The lookup behaviour of a button editor (the ButtonClick option set): with
// Enabled on, text typed into the editor is never stored by itself; Enter or
// the button runs the editor's button action (a search), and only a value the
// action accepted is stored.
//
// It sits on a plain line edit or, through TQvButtonEdit's ButtonClick
// options, on the button editors of grids and property grids.
#pragma once

#include "ui/uQvEditors.h"

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

class TQvLookupBehavior : public QObject {
    Q_OBJECT
public:
    // The action gets the button index (-1 for Enter) and marks the value
    // accepted after a successful pick; Store writes an accepted value into
    // the row.
    using TButtonAction = std::function<void(TQvLookupBehavior& Sender, int ButtonIndex)>;
    using TStore = std::function<void(const QString& Value)>;

    TQvLookupBehavior(QLineEdit* Editor, const TQvButtonClickOptions& Options);

    void SetButtonAction(TButtonAction Action) { m_action = std::move(Action); }
    void SetStore(TStore Store) { m_store = std::move(Store); }
    // Typed text may reach the row only while the behaviour is off.
    bool StoresTypedText() const { return !Active(); }

    // The value the editor had when editing began.
    void BeginEdit();
    bool Accepted() const { return m_accepted; }
    void SetAccepted(bool Value) { m_accepted = Value; }

    // The editor's button was clicked.
    void ButtonClick(int ButtonIndex);

    // Switched on and given a button action.
    bool Active() const { return m_options.Enabled && static_cast<bool>(m_action); }
    // Whether the editor's text may be stored: the value it began with or
    // the one the action accepted last, or any while the behaviour is off.
    bool ValueStorable() const;
    // What Enter does, for owners that see the key first; true when Enter
    // is consumed (the focus stays in the editor).
    bool HandleEnter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool RunAction(int ButtonIndex);

    QLineEdit* m_editor;
    TQvButtonClickOptions m_options;
    TButtonAction m_action;
    TStore m_store;
    QString m_editStartValue;
    bool m_accepted = false;
};
