// Types shared by the memory table, its filter, its SQL engine and its CSV
// stream.
#pragma once

#include "frame/uQvException.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string_view>

// A failure of a dataset operation: the module's ordinary exception, with a
// message meant for the user.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EDatabaseError"); }
};

enum class TFieldType {
    ftInteger,   // 32-bit
    ftLargeint,  // 64-bit
    ftFloat,
    ftCurrency,  // Currency, 1/10000
    ftBoolean,
    ftString,    // text with a size
    ftMemo,      // long text
    ftDate,
    ftTime,
    ftDateTime,
    ftBlob,
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

bool IsTextType(TFieldType type);
bool IsDateTimeType(TFieldType type);
QString FieldTypeName(TFieldType type);

// Date-times are kept as milliseconds since 1899-12-30 00:00:00 without a
// time zone, the same instant scale as the system's TDateTime.
int64_t MSecsFromDateTime(const QDateTime& value);
// Midnight of a day.
int64_t MSecsFromDate(QDate day);
QDateTime DateTimeFromMSecs(int64_t msecs);
// Parses "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.zzz]]" (also with 'T' or a
// colon before the milliseconds) and "HH:mm[:ss[.zzz]]"; false when none fits.
bool ParseDateTimeText(const QString& text, int64_t& msecs);
// Fast path for the stored form "yyyy-MM-dd[ HH:mm:ss[.fraction]]" in UTF-8,
// as databases deliver it (a fraction of 1 to 9 digits is rounded to the
// nearest millisecond; "HH:mm:ss:zzz" is taken too); false for anything else.
bool ParseIsoDateTime(std::string_view text, int64_t& msecs);
