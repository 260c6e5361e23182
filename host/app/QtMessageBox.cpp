/*
 * Turns message flags into a configured QMessageBox and the clicked button into a result number.
 * The low nibble picks the buttons, the next nibble the icon, and bits 8 and 9 the default button.
 */
#include "app/QtMessageBox.h"

#include <QList>

namespace qvhost {

namespace {

QList<QMessageBox::StandardButton> buttonsOf(int32_t flags)
{
    using B = QMessageBox::StandardButton;
    // Button codes 0 and 6 through 15 fall back to a lone OK.
    switch (flags & 0x0F) {
    case 1: return {B::Ok, B::Cancel};
    case 2: return {B::Abort, B::Retry, B::Ignore};
    case 3: return {B::Yes, B::No, B::Cancel};
    case 4: return {B::Yes, B::No};
    case 5: return {B::Retry, B::Cancel};
    default: return {B::Ok};
    }
}

QMessageBox::Icon iconOf(int32_t flags)
{
    switch (flags & 0xF0) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

void configureMessageBox(QMessageBox& box, int32_t flags)
{
    const QList<QMessageBox::StandardButton> buttons = buttonsOf(flags);
    QMessageBox::StandardButtons set;
    for (QMessageBox::StandardButton b : buttons)
        set |= b;
    box.setStandardButtons(set);
    box.setIcon(iconOf(flags));
    // For example, flags 0x104 give Yes/No with index 1, so No is the default. An index beyond the
    // list falls back to the first button.
    const qsizetype defaultIndex = (flags & 0x300) >> 8;
    box.setDefaultButton(buttons.value(defaultIndex < buttons.size() ? defaultIndex : 0));
    // Escape prefers Cancel, then No, else the last button, so Abort/Retry/Ignore escapes to
    // Ignore.
    box.setEscapeButton(set.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                        : set.testFlag(QMessageBox::No) ? QMessageBox::No
                                                        : buttons.last());
}

int resultNumber(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return 1;
    case QMessageBox::Cancel: return 2;
    case QMessageBox::Abort: return 3;
    case QMessageBox::Retry: return 4;
    case QMessageBox::Ignore: return 5;
    case QMessageBox::Yes: return 6;
    case QMessageBox::No: return 7;
    // Any unmapped button, including no clicked button at all, counts as Cancel (2).
    default: return 2;
    }
}

int execMessageBox(const HostMessage& message, QWidget* parent)
{
    QMessageBox box(parent);
    box.setWindowTitle(message.caption);
    box.setText(message.text);
    configureMessageBox(box, message.flags);
    box.exec();
    return resultNumber(box.standardButton(box.clickedButton()));
}

} // namespace qvhost
