/*
 * Converts Qt date-times to and from day counts since 1899-12-30, whose fraction is the time of
 * day.
 */
#include "QvDateTime.h"

#include <cmath>

namespace qvhost {

namespace {
const QDate epoch(1899, 12, 30);
constexpr double msPerDay = 86400000.0;
}

TDateTime toTDateTime(const QDateTime& value)
{
    const qint64 days = epoch.daysTo(value.date());
    const double fraction = value.time().msecsSinceStartOfDay() / msPerDay;
    // Before the epoch the time is subtracted. Example: 1899-12-29 12:00 gives days -1 and
    // fraction 0.5, so -1.5.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime fromTDateTime(TDateTime value)
{
    double whole = 0;
    const double fraction = std::fabs(std::modf(value, &whole));
    qint64 days = static_cast<qint64>(whole);
    qint64 ms = std::llround(fraction * msPerDay);
    // Rounding can reach a whole day. Example: 0.9999999999 rounds to 86400000 ms and becomes the
    // next day at 00:00; a negative value moves one day further back.
    if (ms >= qint64(msPerDay)) {
        ms -= qint64(msPerDay);
        days += value < 0 ? -1 : 1;
    }
    return QDateTime(epoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace qvhost
