// The host's standard icons and busy-cursor frames, drawn with QPainter.
// Each icon is a simple glyph in a colour of its meaning, drawn on a 32×32
// grid and scaled to the size asked for.
#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace qvicons {

struct IconMeaning {
    int number;
    QString meaning;
};

// Every icon number the host ships, with what it shows.
QList<IconMeaning> iconTable();

// The icon of `number` at size×size; a null image for an unknown number.
QImage paintIcon(int number, int size);

constexpr int BusyFrameCount = 8;
// Frame `index` (0 … BusyFrameCount-1) of the busy cursor, 32×32.
QImage paintBusyFrame(int index);

} // namespace qvicons
