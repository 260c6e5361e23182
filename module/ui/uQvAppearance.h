// The editors' look applied to widgets: the editor font on every editor of
// the module, the focused editors' button style, and the grids' group style
// following the look-and-feel.  Lives while CoreDM lives (lifecycle
// procedure registered right after CoreDM's).
#pragma once

#include "data/uQvEditLook.h"

#include <QMetaObject>

class TQvAppearance final : public TQvAppearanceListener {
public:
    // Applies CoreDM's current values at once and follows its changes.
    TQvAppearance();
    ~TQvAppearance();
    TQvAppearance(const TQvAppearance&) = delete;
    TQvAppearance& operator=(const TQvAppearance&) = delete;

    void ReapplyHostAppearance() override;
    void EditFontChanged(const QFont& Font) override;
    void ButtonStyleChanged(TEditButtonStyle Style) override;

private:
    static void LookAndFeelChanged();

    QMetaObject::Connection m_lookAndFeelNotice;
};

// Lifecycle procedure: stage 0 attaches the look to CoreDM, stage 1 lets go.
void AppearanceLifecycle(uint8_t Stage);
