/*
 * Keeps a single TQvAppearance alive from the library-bound stage to the unbound stage. It pushes
 * CoreDM's edit font and button style, and the look-and-feel's group colours, onto the module's
 * widgets. The constructor applies the current values at once and registers as CoreDM's listener,
 * so later changes arrive through the overrides. The destructor disconnects and unregisters, so no
 * notice reaches a destroyed object.
 */
#include "ui/uQvAppearance.h"

#include "data/CoreDataModule.h"
#include "frame/uIApplication.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGridStyles.h"
#include "ui/uQvLookAndFeel.h"

#include <QApplication>

#include <memory>

namespace {
std::unique_ptr<TQvAppearance> g_appearance;
} // namespace

TQvAppearance::TQvAppearance()
{
    // The slot is static, so the connection has no receiver to end it; it is kept so the
    // destructor can disconnect it.
    m_lookAndFeelNotice = QObject::connect(&TQvLookAndFeel::Root(), &TQvLookAndFeel::Changed, &LookAndFeelChanged);
    LookAndFeelChanged();
    if (CoreDM) {
        EditFontChanged(CoreDM->EditStyles().Normal);
        ButtonStyleChanged(CoreDM->EditStyles().ButtonStyle);
        CoreDM->SetAppearanceListener(this);
    }
}

TQvAppearance::~TQvAppearance()
{
    QObject::disconnect(m_lookAndFeelNotice);
    if (CoreDM)
        CoreDM->SetAppearanceListener(nullptr);
}

void TQvAppearance::ReapplyHostAppearance()
{
    ApplyHostAppearance();
}

void TQvAppearance::EditFontChanged(const QFont& Font)
{
    // Every editor of the module takes the font; the host's widgets keep theirs.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(Font, TQvEditor::staticMetaObject.className());
}

void TQvAppearance::ButtonStyleChanged(TEditButtonStyle Style)
{
    TQvEditorLook::Root().SetFocusedButtonStyle(Style);
}

// The grids' S_Group takes the group colours of the look-and-feel.
void TQvAppearance::LookAndFeelChanged()
{
    const TQvLookAndFeel& look = TQvLookAndFeel::Root();
    TQvGridStyles::SetStandardGroup({look.GroupColor(), look.GroupTextColor()});
}

void AppearanceLifecycle(uint8_t Stage)
{
    // A repeated bound stage keeps the existing instance rather than registering a second
    // listener.
    if (Stage == lsLibraryBound && !g_appearance)
        g_appearance = std::make_unique<TQvAppearance>();
    else if (Stage == lsLibraryUnbound)
        g_appearance.reset();
}
