// TDateTime (days since 1899-12-30, fraction = time of day) to and from Qt.
#pragma once

#include <QvTypes.h>

#include <QDateTime>

namespace qvhost {

TDateTime toTDateTime(const QDateTime& value);
// The fraction is the time of day also for days before 1899-12-30.
QDateTime fromTDateTime(TDateTime value);

} // namespace qvhost
