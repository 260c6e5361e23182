// Display formats of report values.
//
// Number patterns: an optional literal prefix, digits '0' (always shown) and
// '#' (shown when needed), ',' anywhere in the integer digits for groups of
// three, '.' then the decimals ('0' always shown, '#' only when not zero),
// an optional literal suffix: "0.00", "#,##0.00", "0.####", "#.##",
// "¥#,##0.00", "0.00元".  Up to three sections separated by ';' give the
// pattern of positive, negative (shown without its sign) and zero amounts.
// Rounding is half away from zero on the exact amount.
//
// Date-time patterns are Qt's (yyyy, MM, dd, HH, mm, ss, zzz, 年月日 as
// literal text): "yyyy-MM-dd", "yyyy年MM月dd日 HH:mm".
//
// A value that does not fit the pattern (a text under a number pattern) is
// shown as it is.
#pragma once

#include "report/ReportValue.h"

namespace qvreport {

QString formatValue(const Value& value, const QString& pattern);

// True when the pattern is a number pattern (digits placeholders and no
// date letters).
bool isNumberPattern(const QString& pattern);

} // namespace qvreport
