// The module's root look-and-feel: the drawing kind every form and editor
// follows and the Office-2003 colour scheme of the gradients.  Forms repaint
// when it changes.
#pragma once

#include <QColor>
#include <QObject>

enum class TLookAndFeelKind { lfFlat, lfStandard, lfUltraFlat, lfOffice11 };

class TQvLookAndFeel : public QObject {
    Q_OBJECT
public:
    static constexpr int SchemeCount = 5;

    static TQvLookAndFeel& Root();

    TLookAndFeelKind Kind() const { return m_kind; }
    // Native drawing is on exactly for the standard kind.
    bool NativeStyle() const { return m_kind == TLookAndFeelKind::lfStandard; }
    void SetKind(TLookAndFeelKind Kind);

    int ColorScheme() const { return m_scheme; }
    bool ColorSchemeOn() const { return m_schemeOn; }
    // Scheme 0 blue, 1 olive, 2 silver, 3 classic, 4 light grey; with the
    // switch off the blue scheme is drawn.  Numbers outside 0-4 are refused.
    bool SetColorScheme(int Scheme, bool On);

    // The two Office-2003 dock colours (top and bottom of a gradient).
    QColor DockColor1() const;
    QColor DockColor2() const;
    // The colours the painter gives group rows: the drawn scheme's for the
    // Office-2003 kind, button face for the others.
    QColor GroupColor() const;
    QColor GroupTextColor() const;

signals:
    void Changed();

private:
    TQvLookAndFeel() = default;
    int DrawnScheme() const { return m_schemeOn ? m_scheme : 0; }

    TLookAndFeelKind m_kind = TLookAndFeelKind::lfOffice11;
    int m_scheme = 0;
    bool m_schemeOn = false;
};

// The host's style number: 0 flat, 1 Office 2003, 2 standard, 3 ultra flat;
// false (and nothing changes) for any other number.
bool SetLookAndFeelIndex(int Index);
