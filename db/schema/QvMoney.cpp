/*
 * Converts amounts between Currency and a bindable QVariant for each backend.
 */
#include "schema/QvMoney.h"

namespace qvdb {

QVariant moneyToDb(Currency amount, Backend backend)
{
    if (backend == Backend::SQLite)
        return QVariant::fromValue<qlonglong>(amount.raw());
    // PostgreSQL receives decimal text with four places.
    return QString::fromStdString(amount.toString(4));
}

Currency moneyFromDb(const QVariant& value, Backend backend)
{
    if (value.isNull())
        return {};
    bool ok = false;
    if (backend == Backend::SQLite) {
        const qlonglong raw = value.toLongLong(&ok);
        if (ok)
            return Currency::fromRaw(raw);
    } else if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        if (const auto parsed = Currency::parse(value.toString().toStdString()))
            return *parsed;
    } else {
        const double number = value.toDouble(&ok);
        if (ok)
            return Currency::fromDouble(number);
    }
    throw DbError(QStringLiteral("金额[%1]无法识别").arg(value.toString()));
}

} // namespace qvdb
