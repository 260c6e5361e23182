// The rows the remittance window tests need, inserted with bound values: a
// counter with a cashier and a finance employee, the remittance ranges,
// payment kinds (现金 01, 银联卡 03, [冲预交款] 99), an income item, a
// patient, and settlements, prepayments and loans of the cashier.
#pragma once

#include "FinanceFixture.h"

#include "data/uMemTable.h"

#include <QvCurrency.h>

#include <QList>
#include <QString>

#include <utility>

namespace qvtest {

class TRemitRows {
public:
    // WithBillKinds: also the five standard bill kinds.
    TRemitRows(qvdbtest::FinanceRows& rows, qvdb::Backend backend, bool WithBillKinds = true);

    // A settlement of the cashier at `at` (outpatient), paid by the lines
    // (kind name, amount); its income is one item.
    void settle(const QString& at, const QList<std::pair<const char*, const char*>>& lines);
    // A money line: type 1 settlement payment, 2 prepayment (inpatient).
    void line(int type, int settlement, const QString& at, const QString& kind, const char* amount);
    void loan(const char* amount, const QString& at);
    QVariant money(const char* amount) const;
    Currency moneyOf(const QVariant& stored) const;
    QVariant stored(const QString& sql, const QVariantList& values = {});
    void run(const QString& sql, const QVariantList& values = {});

    int department = 0;
    int cashier = 0;
    int finance = 0;
    int item = 0;
    int patient = 0;

private:
    qvdb::Connection& m_db;
    qvdb::Backend m_backend;
    int m_settlements = 0;
};

Currency Yuan(const char* text);
// The sum of a money column read row by row as exact money (a column the
// driver typed as text included).
Currency SumOf(TMemTable& table, const QString& field);

} // namespace qvtest
