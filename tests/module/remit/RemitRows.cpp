/*
 * Seeds a test database through the fixture's connection with bound inserts. The constructor
 * writes the reference rows once and keeps their ids in the public fields. settle, line and loan
 * then add rows that refer to those ids, so the constructor must have run first. Amounts pass
 * through money and moneyOf, which convert between exact Currency values and the stored form for
 * the chosen backend.
 */
#include "RemitRows.h"

#include "connection/QvBoundQuery.h"
#include "schema/QvMoney.h"

#include <QSqlQuery>

namespace qvtest {

// Precondition: the text must parse as money, because the parse result is dereferenced without a
// check.
Currency Yuan(const char* text)
{
    return *Currency::parse(text);
}

// Walks the table from First to Eof, so the cursor is left past the last row. An inactive table,
// like an empty one, gives a zero Currency.
Currency SumOf(TMemTable& table, const QString& field)
{
    Currency sum;
    if (!table.Active())
        return sum;
    for (table.First(); !table.Eof(); table.Next())
        sum += table.FieldByName(field).AsCurrency();
    return sum;
}

TRemitRows::TRemitRows(qvdbtest::FinanceRows& rows, qvdb::Backend backend, bool WithBillKinds)
    : m_db(rows.connection()), m_backend(backend)
{
    if (WithBillKinds)
        rows.billKinds();
    // The cashier and the finance employee are both placed in this department and are referred to
    // later by id.
    department = rows.department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
    cashier = rows.employee(QStringLiteral("C1"), QStringLiteral("收费员甲"), department);
    finance = rows.employee(QStringLiteral("F1"), QStringLiteral("财务员"), department, QStringLiteral("07"));
    // ACF01 ids 1 to 3 are written explicitly: settle always uses 1, and line uses 2 for type 2
    // and 1 otherwise.
    for (const auto& [id, name] : {std::pair(1, "门诊"), std::pair(2, "住院"), std::pair(3, "门诊住院")})
        run(QStringLiteral("INSERT INTO ACF1 (ACF01, ACF02) VALUES (?, ?)"), {id, QString::fromUtf8(name)});
    // Each payment code gets a BBP1 row whose BBP02 is the kind name, so line can look a kind up
    // by name and get both its BBP01 and AAO01.
    for (const auto& [code, name] : {std::pair("01", "现金"), std::pair("03", "银联卡"), std::pair("99", "[冲预交款]")}) {
        run(QStringLiteral("INSERT INTO AAO1 (AAO01, AAO02) VALUES (?, ?)"), {QString::fromLatin1(code), QString::fromUtf8(name)});
        run(QStringLiteral("INSERT INTO BBP1 (BBP02, AAO01) VALUES (?, ?)"), {QString::fromUtf8(name), QString::fromLatin1(code)});
    }
    run(QStringLiteral("INSERT INTO ABF1 (ABF02) VALUES ('西药费')"));
    run(QStringLiteral("INSERT INTO BAX1 (BAX02, BAX03, ABF01) VALUES ('西药费', '西药费', 1)"));
    // The new id is read as the column maximum right after the insert, so it assumes no larger id
    // already exists.
    item = stored(QStringLiteral("SELECT MAX(BAX01) FROM BAX1")).toInt();
    run(QStringLiteral("INSERT INTO VAA1 (VAA03, VAA05, VAA07, VAA10) VALUES ('P1', '病人', 1, 30)"));
    patient = stored(QStringLiteral("SELECT MAX(VAA01) FROM VAA1")).toInt();
}

void TRemitRows::run(const QString& sql, const QVariantList& values)
{
    qvdb::runBound(m_db, sql, values);
}

QVariant TRemitRows::stored(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = qvdb::runBound(m_db, sql, values);
    return query.next() ? query.value(0) : QVariant();
}

QVariant TRemitRows::money(const char* amount) const
{
    return qvdb::moneyToDb(Yuan(amount), m_backend);
}

Currency TRemitRows::moneyOf(const QVariant& value) const
{
    return qvdb::moneyFromDb(value, m_backend);
}

// The header total is the exact sum of the line amounts; for example, ("现金", "30") plus ("银联卡",
// "20.5") writes 50.5 to both VAK04 and VAJ13. Numbers run JS1, JS2, and so on, per TRemitRows
// object.
void TRemitRows::settle(const QString& at, const QList<std::pair<const char*, const char*>>& lines)
{
    Currency total;
    for (const auto& line : lines)
        total += Yuan(line.second);
    run(QStringLiteral("INSERT INTO VAK1 (VAK02, VAK03, VAA01, VAK04, VAK10, ACF01, BCE01) VALUES (?, 2, ?, ?, ?, 1, ?)"),
        {QStringLiteral("JS%1").arg(++m_settlements), patient, qvdb::moneyToDb(total, m_backend), at, cashier});
    const int id = stored(QStringLiteral("SELECT MAX(VAK01) FROM VAK1")).toInt();
    run(QStringLiteral("INSERT INTO VAJ1 (VAK01, BAX01, VAJ13) VALUES (?, ?, ?)"), {id, item, qvdb::moneyToDb(total, m_backend)});
    for (const auto& [kind, amount] : lines)
        line(1, id, at, QString::fromUtf8(kind), amount);
}

// An unknown kind name leaves kindId null and code empty. A settlement of 0 or less writes a null
// typed as int instead of a link.
void TRemitRows::line(int type, int settlement, const QString& at, const QString& kind, const char* amount)
{
    const QVariant kindId = stored(QStringLiteral("SELECT BBP01 FROM BBP1 WHERE BBP02 = ?"), {kind});
    const QString code = stored(QStringLiteral("SELECT AAO01 FROM BBP1 WHERE BBP02 = ?"), {kind}).toString();
    run(QStringLiteral("INSERT INTO VBL1 (VBL02, VAK01, VAA01, BBP01, VBL13, VBL14, VBL15, VBL18, VBL19, ACF01, BCE01)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {type, settlement > 0 ? QVariant(settlement) : QVariant(QMetaType::fromType<int>()), patient, kindId, money(amount), kind,
         code, at, at, type == 2 ? 2 : 1, cashier});
}

// BCE01A is the cashier's id and BCE01 the finance employee's id, with their names written as
// fixed text.
void TRemitRows::loan(const char* amount, const QString& at)
{
    run(QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, FAK04, FAK06, FAK10, BCE01, BCE03) VALUES (?, '收费员甲', 1, ?, ?, ?, '财务员')"),
        {cashier, money(amount), at, finance});
}

} // namespace qvtest
