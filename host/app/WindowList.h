// The frame's list of document windows, kept from the window notices:
// kind 0 registers a window, 1 activates it, 2 removes it.
#pragma once

#include "HostApplication.h"

#include <QList>

namespace qvhost {

class WindowList {
public:
    struct Entry {
        QvHandle window = 0;
        QString caption;
    };

    // Applies a notice; true when the list or the active window changed.
    bool apply(const FormNotice& notice);
    void setCaption(QvHandle window, const QString& caption);

    const QList<Entry>& entries() const { return m_entries; }
    QvHandle active() const { return m_active; }

private:
    qsizetype indexOf(QvHandle window) const;

    QList<Entry> m_entries;
    QvHandle m_active = 0;
};

} // namespace qvhost
