// Resource texts of the host library, by name.
#pragma once

#include <QString>

namespace qvhost {

// "DEVRES4.3": the localisation table of the standard dialog and editor
// texts, one "English=中文" line each.  Unknown names give an empty text.
QString resourceText(const QString& name);

} // namespace qvhost
