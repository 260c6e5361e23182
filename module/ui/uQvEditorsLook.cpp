// The editors' shared look and the style that draws their buttons in the
// four button styles.
#include "ui/uQvEditors.h"

#include "ui/uQvLookAndFeel.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

#include <memory>

namespace {

// Office 2003 hot and pressed button gradients.
const QColor kHotTop(255, 244, 204);
// The hot and pressed colours are used only by the Office11 face: each pair runs top to bottom as
// a vertical gradient.
const QColor kHotBottom(255, 208, 145);
const QColor kPressedTop(254, 145, 78);
const QColor kPressedBottom(255, 211, 142);

// The three flags the face drawing reads. Office11 and UltraFlat show Hot and Pressed only while
// Enabled is set; Default and Flat read Hot and Pressed whatever Enabled says.
struct TButtonState {
    bool Hot = false;
    bool Pressed = false;
    bool Enabled = true;
};

// Walks from the widget up through its parents to the first TQvEditor and returns that editor's
// style. A button drawn inside an editor therefore follows the editor's focus and look. A widget
// with no editor among its ancestors, or a null widget, gets Default.
TEditButtonStyle ButtonStyleOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* editor = qobject_cast<const TQvEditor*>(w))
            return editor->ButtonStyle();
    return TEditButtonStyle::Default;
}

void FillGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(rect, gradient);
}

void DrawBorder(QPainter& painter, const QRect& rect, const QColor& color)
{
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

// save and restore keep the pen and brush that DrawBorder sets from reaching the label or arrow
// drawn next with the same painter.
void DrawButtonFace(QPainter& painter, const QRect& rect, TButtonState state, TEditButtonStyle style,
                    const QPalette& palette)
{
    painter.save();
    // For example, a disabled button under a pressed mouse is not active, so Office11 draws the
    // dock gradient and UltraFlat draws only the base colour.
    const bool active = state.Enabled && (state.Hot || state.Pressed);
    switch (style) {
    case TEditButtonStyle::Default:
        // Raised, sunk while pressed.
        qDrawShadePanel(&painter, rect, palette, state.Pressed, 2, &palette.brush(QPalette::Button));
        break;
    case TEditButtonStyle::Flat:
        // Pressed darkens the button colour by 15 % and hot lightens it by 5 %; pressed is tested
        // first, so a pressed and hot button draws darker.
        painter.fillRect(rect, state.Pressed ? palette.button().color().darker(115)
                               : state.Hot   ? palette.button().color().lighter(105)
                                             : palette.button().color());
        DrawBorder(painter, rect, palette.color(QPalette::Dark));
        break;
    case TEditButtonStyle::Office11: {
        const TQvLookAndFeel& look = TQvLookAndFeel::Root();
        // Pressed takes the pressed gradient before hot is checked; a disabled button always falls
        // through to the dock colours.
        if (state.Pressed && state.Enabled)
            FillGradient(painter, rect, kPressedTop, kPressedBottom);
        else if (active)
            FillGradient(painter, rect, kHotTop, kHotBottom);
        else
            FillGradient(painter, rect, look.DockColor1(), look.DockColor2());
        // Active buttons get a navy border; idle ones get the dock's second colour darkened by 30
        // %.
        DrawBorder(painter, rect, active ? QColor(0, 0, 128) : look.DockColor2().darker(130));
        break;
    }
    case TEditButtonStyle::UltraFlat:
        // Nothing but the edit field's colour until the mouse comes.
        if (active) {
            const QColor highlight = palette.color(QPalette::Highlight);
            // A lower lighter() factor gives a deeper tint, so a pressed button (130) shows
            // stronger than a hot one (170).
            painter.fillRect(rect, highlight.lighter(state.Pressed ? 130 : 170));
            DrawBorder(painter, rect, highlight);
        } else {
            painter.fillRect(rect, palette.base());
        }
        break;
    }
    painter.restore();
}

// Draws the editors' tool buttons, combo arrows and spin buttons; the rest
// is left to the application's style.
class TQvEditorButtonPainter : public QProxyStyle {
public:
    // The proxy wraps a new instance of the application's current style, created by name, so
    // everything not overridden here draws as the application does. QProxyStyle takes ownership of
    // that base style.
    TQvEditorButtonPainter() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    // Each branch needs both the option type and the control to match; anything else goes to the
    // base style unchanged.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const TEditButtonStyle style = ButtonStyleOf(widget);
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
            button && control == CC_ToolButton) {
            DrawButtonFace(*painter, button->rect, StateOf(option, SC_ToolButton), style, option->palette);
            QStyleOptionToolButton label = *button;
            // The label is inset 2 px on each side so it does not cover the face's border.
            label.rect = button->rect.adjusted(2, 2, -2, -2);
            drawControl(CE_ToolButtonLabel, &label, painter, widget);
            return;
        }
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            combo && control == CC_ComboBox) {
            QStyleOptionComboBox field = *combo;
            // The arrow sub-control is removed so the base style draws the frame and field without
            // its own arrow; the face and arrow are then drawn over the arrow's rectangle.
            field.subControls &= ~SC_ComboBoxArrow;
            QProxyStyle::drawComplexControl(control, &field, painter, widget);
            DrawArrowButton(*painter, option, subControlRect(control, option, SC_ComboBoxArrow, widget),
                            SC_ComboBoxArrow, PE_IndicatorArrowDown, style, widget);
            return;
        }
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option); spin && control == CC_SpinBox) {
            QStyleOptionSpinBox field = *spin;
            // Both spin buttons are removed from the base drawing and each is then drawn as its
            // own arrow button with its own state.
            field.subControls &= ~(SC_SpinBoxUp | SC_SpinBoxDown);
            QProxyStyle::drawComplexControl(control, &field, painter, widget);
            DrawArrowButton(*painter, option, subControlRect(control, option, SC_SpinBoxUp, widget), SC_SpinBoxUp,
                            PE_IndicatorArrowUp, style, widget);
            DrawArrowButton(*painter, option, subControlRect(control, option, SC_SpinBoxDown, widget), SC_SpinBoxDown,
                            PE_IndicatorArrowDown, style, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

private:
    // Hot while the mouse is over the control (over the part, where the
    // control tells which part it is over); pressed while the part is down.
    static TButtonState StateOf(const QStyleOptionComplex* option, SubControl part)
    {
        // When activeSubControls is SC_None, the control does not say which part the mouse is on,
        // so the whole control's hover and sunken state applies to every part. Example: with the
        // mouse over the up button of a spin box, activeSubControls is SC_SpinBoxUp, so only the
        // up button is hot.
        const bool onPart = option->activeSubControls & part;
        const bool hot = (option->state & State_MouseOver) && (onPart || option->activeSubControls == SC_None);
        const bool pressed = (option->state & State_Sunken) && (onPart || option->activeSubControls == SC_None);
        return {hot, pressed, (option->state & State_Enabled) != 0};
    }

    void DrawArrowButton(QPainter& painter, const QStyleOptionComplex* option, const QRect& rect, SubControl part,
                         PrimitiveElement arrow, TEditButtonStyle style, const QWidget* widget) const
    {
        DrawButtonFace(painter, rect, StateOf(option, part), style, option->palette);
        QStyleOption arrowOption = *option;
        // The inset is at most 3 px and a quarter of the height. A 20 px button gets 3 px; an 8 px
        // button gets 2 px, which leaves room for the arrow.
        const int inset = std::min(3, rect.height() / 4);
        arrowOption.rect = rect.adjusted(inset, inset, -inset, -inset);
        drawPrimitive(arrow, &arrowOption, &painter, widget);
    }
};

} // namespace

// A function-local static, created on the first call and shared by every editor.
TQvEditorLook& TQvEditorLook::Root()
{
    static TQvEditorLook look;
    return look;
}

void TQvEditorLook::SetFocusedButtonStyle(TEditButtonStyle style)
{
    // Changed is emitted only when the style actually changes, so listeners do not repaint for a
    // repeated setting.
    if (style == m_focusedButtons)
        return;
    m_focusedButtons = style;
    emit Changed();
}

QStyle* TQvEditorLook::ButtonPainter()
{
    // One painter, owned by the module rather than the application: the
    // application outlives an unloaded module and could not delete it then.
    static const std::unique_ptr<TQvEditorButtonPainter> painter = std::make_unique<TQvEditorButtonPainter>();
    return painter.get();
}

TEditButtonStyle TQvEditor::ButtonStyle() const
{
    // An editor that holds focus uses the look's focused style; otherwise the style follows the
    // global look-and-feel kind. A kind not listed falls back to Default.
    if (HasEditorFocus())
        return TQvEditorLook::Root().FocusedButtonStyle();
    switch (TQvLookAndFeel::Root().Kind()) {
    case TLookAndFeelKind::lfFlat: return TEditButtonStyle::Flat;
    case TLookAndFeelKind::lfStandard: return TEditButtonStyle::Default;
    case TLookAndFeelKind::lfUltraFlat: return TEditButtonStyle::UltraFlat;
    case TLookAndFeelKind::lfOffice11: return TEditButtonStyle::Office11;
    }
    return TEditButtonStyle::Default;
}

bool TQvEditor::HasEditorFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    // Focus on the editor itself or on any widget inside it, such as its inner line edit, counts
    // as editor focus.
    return focus && (focus == this || isAncestorOf(focus));
}

void TQvEditor::TakeButtonStyle(QWidget* widget)
{
    // Every editor shares the one painter. QWidget::setStyle does not take ownership, so the
    // painter stays owned by ButtonPainter.
    widget->setStyle(TQvEditorLook::ButtonPainter());
}
