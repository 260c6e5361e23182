// An amount in the standard Chinese capital form ("壹佰贰拾叁元肆角伍分").
#pragma once

#include <QvCurrency.h>

#include <QString>

namespace qvhost {

// Rounded to fen (half away from zero); "整" when there is no jiao and fen,
// "零元整" for zero, "负" in front of a negative amount.
QString amountInWords(Currency amount);

} // namespace qvhost
