// The host's resource module: the icon set and the busy cursor as a Qt
// resource tree under ":/qvres" (library slot 20 answers its handle), and
// the program kind and icon of the module's commands (".Programs").
#pragma once

#include "HostLibrary.h"

#include <QList>

namespace qvhost {

// The resource "Name" is the image ":/qvres/<Name>.png": icons "I<number>",
// the busy cursor "busy" (its first frame) and its frames "busy1" … "busy8".
inline const QString ResourceRoot = QStringLiteral(":/qvres/");
constexpr int BusyCursorFrames = 8;

// The 36 standard icon numbers in the order of the module's image lists.
QList<int> standardIconNumbers();

// Registers the resource tree; the handle library slot 20 answers (never 0
// once the icons are there).
QvHandle registerHostResources();

// Kind and icon of every window command of the finance module.
void registerPrograms(HostLibrary& library);

} // namespace qvhost
