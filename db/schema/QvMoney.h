// How an amount is stored: PostgreSQL numeric(18,4); SQLite an INTEGER count
// of 1/10000 (the raw value of Currency), so that SUM() stays exact there too.
#pragma once

#include "QvCurrency.h"
#include "connection/QvDbConnection.h"

#include <QVariant>

namespace qvdb {

// The value to bind for `amount` on `backend`.
QVariant moneyToDb(Currency amount, Backend backend);

// An amount read back from `backend`: an integer count of 1/10000 from
// SQLite; exact decimal text (or a number, rounded once) from PostgreSQL.
// A NULL reads as zero.  Throws DbError on a value that is no amount.
Currency moneyFromDb(const QVariant& value, Backend backend);

} // namespace qvdb
