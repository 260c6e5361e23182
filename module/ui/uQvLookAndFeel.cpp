/*
 * Holds one application-wide look-and-feel singleton with a drawing kind and a colour scheme. Its
 * setters emit Changed only when what is drawn differs. The colour getters index a static table of
 * five top, bottom and group colour triples by the drawn scheme.
 */
#include "ui/uQvLookAndFeel.h"

#include <array>

namespace {
struct TDockColors {
    QColor top;
    QColor bottom;
    QColor group;
};

const std::array<TDockColors, TQvLookAndFeel::SchemeCount>& Schemes()
{
    static const std::array<TDockColors, TQvLookAndFeel::SchemeCount> schemes{{
        {QColor(158, 190, 245), QColor(196, 218, 250), QColor(176, 196, 222)},  // blue
        {QColor(217, 217, 167), QColor(242, 241, 228), QColor(208, 213, 166)},  // olive
        {QColor(215, 215, 229), QColor(243, 243, 247), QColor(200, 200, 215)},  // silver
        {QColor(212, 208, 200), QColor(236, 233, 216), QColor(203, 199, 184)},  // classic
        {QColor(225, 225, 225), QColor(250, 250, 250), QColor(214, 214, 214)},  // light grey
    }};
    return schemes;
}
} // namespace

TQvLookAndFeel& TQvLookAndFeel::Root()
{
    static TQvLookAndFeel root;
    return root;
}

void TQvLookAndFeel::SetKind(TLookAndFeelKind Kind)
{
    if (Kind == m_kind)
        return;
    m_kind = Kind;
    emit Changed();
}

bool TQvLookAndFeel::SetColorScheme(int Scheme, bool On)
{
    // Numbers outside the range are refused before anything is stored.
    if (Scheme < 0 || Scheme >= SchemeCount)
        return false;
    // A repaint is needed when the switch toggles, or while it is on and the number changes; with
    // the switch off, for example changing from 0 to 2 stores the number silently, because scheme
    // 0 is still drawn.
    const bool refresh = On != m_schemeOn || (m_schemeOn && Scheme != m_scheme);
    m_scheme = Scheme;
    m_schemeOn = On;
    if (refresh)
        emit Changed();
    return true;
}

QColor TQvLookAndFeel::DockColor1() const
{
    return Schemes()[DrawnScheme()].top;
}

QColor TQvLookAndFeel::DockColor2() const
{
    return Schemes()[DrawnScheme()].bottom;
}

QColor TQvLookAndFeel::GroupColor() const
{
    // Kinds other than Office 2003 ignore the scheme.
    if (m_kind != TLookAndFeelKind::lfOffice11)
        return QColor(212, 208, 200);
    return Schemes()[DrawnScheme()].group;
}

QColor TQvLookAndFeel::GroupTextColor() const
{
    return QColor(Qt::black);
}

bool SetLookAndFeelIndex(int Index)
{
    // The order follows the host's numbering, not the enum's declaration order; for example index
    // 1 maps to lfOffice11, which the enum declares last.
    static constexpr TLookAndFeelKind kinds[] = {TLookAndFeelKind::lfFlat, TLookAndFeelKind::lfOffice11,
                                                 TLookAndFeelKind::lfStandard, TLookAndFeelKind::lfUltraFlat};
    // 4 is the number of entries in kinds.
    if (Index < 0 || Index >= 4)
        return false;
    TQvLookAndFeel::Root().SetKind(kinds[Index]);
    return true;
}
