/*
 * Keeps the frame's ordered list of document windows and the active one, driven by form notices.
 * apply registers or renames a window, activates it or removes it, and reports whether anything
 * the frame shows has changed.
 */
#include "app/WindowList.h"

namespace qvhost {

qsizetype WindowList::indexOf(QvHandle window) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].window == window)
            return i;
    return -1;
}

bool WindowList::apply(const FormNotice& notice)
{
    // A notice without a window handle is ignored.
    if (!notice.window)
        return false;
    const qsizetype index = indexOf(notice.window);
    switch (notice.kind) {
    case 0:
        if (index >= 0)
            m_entries[index].caption = notice.caption;
        else
            m_entries.append({notice.window, notice.caption});
        // Registering a window that is already listed only updates its caption, but it still
        // becomes the active one.
        m_active = notice.window;
        return true;
    case 1:
        if (index < 0 || m_active == notice.window)
            return false;
        m_active = notice.window;
        return true;
    case 2:
        if (index < 0)
            return false;
        m_entries.removeAt(index);
        if (m_active == notice.window)
            m_active = m_entries.isEmpty() ? 0 : m_entries.last().window;
        return true;
    default:
        return false;
    }
}

void WindowList::setCaption(QvHandle window, const QString& caption)
{
    const qsizetype index = indexOf(window);
    if (index >= 0)
        m_entries[index].caption = caption;
}

} // namespace qvhost
