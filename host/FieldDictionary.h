// The host's field dictionary: the captions of the field codes its search
// windows list, so a list is headed "姓名" rather than "BCE03".
#pragma once

#include <QString>

namespace qvhost {

// The caption of a field code (letter case ignored); empty when the
// dictionary does not know the code.
QString fieldCaption(const QString& field);

} // namespace qvhost
