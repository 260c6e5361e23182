// The editors' look as plain values: the fonts every editor of the module
// takes and the focused editors' button style.  The data core keeps them;
// the window layer applies them to widgets.
#pragma once

#include <QFont>

// How an editor's buttons are drawn: 0 flat, 1 Office 2003, 2 default
// (raised), 3 ultra flat.
enum class TEditButtonStyle { Flat, Office11, Default, UltraFlat };

// The fonts every editor of the module takes and the focused editors'
// button style (which the editors' shared look follows).
struct TQvEditStyles {
    QFont Normal;
    QFont Disabled;
    QFont Focused;
    QFont Hot;
    QFont Hint;
    QFont HintCaption;
    TEditButtonStyle ButtonStyle = TEditButtonStyle::Office11;
};

// Applies the editor look to the widgets.  CoreDM only keeps the values; the
// window layer registers one of these while CoreDM lives and hears of every
// change.
class TQvAppearanceListener {
public:
    // Settings item 2 asks first for the host's look-and-feel again.
    virtual void ReapplyHostAppearance() = 0;
    virtual void EditFontChanged(const QFont& Font) = 0;
    virtual void ButtonStyleChanged(TEditButtonStyle Style) = 0;

protected:
    ~TQvAppearanceListener() = default;
};

