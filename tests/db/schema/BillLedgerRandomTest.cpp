// Long random sequences of stock-in, issue, draw, write-off, recovery,
// deletion and change through the statements the windows send, on both
// backends.  After every step the bill ledger balances, and a refused step
// changed nothing and was refused with the procedure's own message (never a
// constraint or trigger of the database catching what the procedure missed).
#include "BillCalls.h"
#include "FinanceFixture.h"
#include "QvDbTestSupport.h"
#include "connection/QvBoundQuery.h"
#include "procedures/QvBillLedger.h"
#include "schema/QvSchema.h"

#include <gmock/gmock.h>
#include <QMap>
#include <QSqlRecord>
#include <random>

namespace {

using qvdbtest::refusalOf;

// Each value is one operation the sequence can pick. The weight list in runSequence fixes their
// order for the distribution.
enum class Step { StockIn, Issue, Draw, WriteOff, Recover, DeleteRange, DeleteStock, Modify, Reconcile };

// Display names used in step descriptions and in the message for a kind that never went through;
// the map is built once, on first use.
const QMap<Step, QString>& stepNames()
{
    static const QMap<Step, QString> names = {
        {Step::StockIn, QStringLiteral("入库")},   {Step::Issue, QStringLiteral("领用")},
        {Step::Draw, QStringLiteral("取号")},      {Step::WriteOff, QStringLiteral("报损")},
        {Step::Recover, QStringLiteral("回收")},   {Step::DeleteRange, QStringLiteral("删除领用")},
        {Step::DeleteStock, QStringLiteral("删除入库")}, {Step::Modify, QStringLiteral("修改领用")},
        {Step::Reconcile, QStringLiteral("校对")},
    };
    return names;
}

// A snapshot of one FAA1 row as step() needs it: first and last parsed to integers, current kept
// as text.
struct RangeRow {
    int id = 0;
    int kind = 0;
    QString prefix;
    qint64 first = 0;
    qint64 last = 0;
    // FAA15 as stored, possibly empty. Recover uses it as a start number only when it is set.
    QString current;
};

// A snapshot of one FAH1 row; Issue takes its kind, prefix and bounds from it.
struct StockRow {
    int id = 0;
    int kind = 0;
    QString prefix;
    qint64 first = 0;
    qint64 last = 0;
};

// Prepares one backend with three cashiers, a keeper and a host, then drives random sequences and
// checks the ledger after each step.
class BillLedgerRandomTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        qvdb::Schema::migrate(db());
        qvdbtest::FinanceRows rows(db());
        rows.billKinds();
        const int dept = rows.department(QStringLiteral("01"), QStringLiteral("收费处"));
        // Cashier codes are 0100, 0101 and 0102, so anyOf(cashiers) never sees an empty list.
        for (int i = 0; i < 3; ++i)
            cashiers << rows.employee(QStringLiteral("010%1").arg(i), QStringLiteral("收费员%1").arg(i), dept);
        keeper = rows.employee(QStringLiteral("0701"), QStringLiteral("赵敏"), dept, QStringLiteral("07"));
        host = rows.host(QStringLiteral("SF-01"));
    }

    // Inclusive at both ends: pick(0, 1) returns 0 or 1. It needs low <= high, which is why
    // list-based steps return early on empty lists.
    qint64 pick(qint64 low, qint64 high) { return std::uniform_int_distribution<qint64>(low, high)(random); }
    // Picks one element uniformly; the list must not be empty.
    template <class T>
    const T& anyOf(const QList<T>& items) { return items.at(static_cast<qsizetype>(pick(0, items.size() - 1))); }
    // Pads to six digits without cutting longer values: ("A", 42) gives "A000042", and ("A",
    // 1234567) gives "A1234567".
    QString number(const QString& prefix, qint64 value) { return prefix + QString::number(value).rightJustified(6, u'0'); }

    QList<StockRow> stock()
    {
        QList<StockRow> rows;
        // Rows are ordered by id, so anyOf picks the same rows for the same seed and the same
        // data.
        QSqlQuery q = qvdb::runBound(db(), QStringLiteral("SELECT FAH01, AAK01, FAH07, FAH10, FAH11 FROM FAH1 ORDER BY FAH01"), {});
        while (q.next())
            rows.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toLongLong(),
                         q.value(4).toLongLong()});
        return rows;
    }

    QList<RangeRow> ranges()
    {
        QList<RangeRow> rows;
        QSqlQuery q = qvdb::runBound(db(), QStringLiteral("SELECT FAA01, AAK01, FAA05, FAA08, FAA09, FAA15 FROM FAA1 ORDER BY FAA01"), {});
        // FAA08 and FAA09 are read as text and then parsed; text that is not a plain integer
        // becomes 0.
        while (q.next())
            rows.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString().toLongLong(),
                         q.value(4).toString().toLongLong(), q.value(5).toString()});
        return rows;
    }

    // What every table holds, in one text: unchanged means nothing was written.
    QString fingerprint()
    {
        QStringList parts;
        // Counts, sums and maxima for each table. A write that left all of them unchanged would
        // pass as no write.
        for (const char* sql : {"SELECT COUNT(*), SUM(FAH14), SUM(FAH11), MAX(FAH06) FROM FAH1",
                                "SELECT COUNT(*), SUM(FAA17), SUM(FAA09), MAX(FAA15), SUM(BCE01), SUM(FAA16) FROM FAA1",
                                "SELECT COUNT(*), SUM(FAF07), MAX(FAF06) FROM FAF1", "SELECT COUNT(*) FROM FAB1"}) {
            QSqlQuery q = qvdb::runBound(db(), QString::fromLatin1(sql), {});
            // An aggregate query without GROUP BY yields exactly one row, so the result of next()
            // is not checked.
            q.next();
            for (int i = 0; i < q.record().count(); ++i)
                parts << q.value(i).toString();
        }
        return parts.join(u'|');
    }

    // Runs one random step; its description.
    QString step(Step kind, QString& refusal)
    {
        // Stock and ranges are reread before every step, so each choice follows what earlier steps
        // left behind.
        qvdbtest::BillCalls calls(db());
        const QList<StockRow> papers = stock();
        const QList<RangeRow> issued = ranges();
        const QString name = stepNames().value(kind);
        switch (kind) {
        case Step::StockIn: {
            qvdbtest::StockPaper p;
            p.kind = static_cast<int>(pick(1, 3));
            p.prefix = pick(0, 1) ? QStringLiteral("A") : QStringLiteral("B");
            // First falls between 1 and 20000, and last lies up to 3000 beyond it. The length of 7
            // equals one prefix letter plus the six digits that number() writes.
            const qint64 first = pick(1, 20000);
            p.first = QString::number(first);
            p.last = QString::number(first + pick(0, 3000));
            p.length = QStringLiteral("7");
            p.name = QStringLiteral("批次%1").arg(first);
            p.receiver = keeper;
            // The returned id is ignored; the outcome is judged only from the refusal text, the
            // fingerprint and the ledger.
            refusal = refusalOf([&] { calls.saveStock(qvdbtest::stockPacket(p)); });
            return QStringLiteral("%1 %2 %3%4～%5").arg(name).arg(p.kind).arg(p.prefix, p.first, p.last);
        }
        case Step::Issue: {
            if (papers.isEmpty())
                return {};
            const StockRow& s = anyOf(papers);
            qvdbtest::IssuedRange r;
            r.kind = s.kind;
            r.prefix = s.prefix;
            // The start may lie up to five below the stock row and is clamped at 0. The end may
            // run up to 400 past the start, so some ranges reach outside their stock row.
            const qint64 first = pick(s.first - 5, s.last);
            r.first = number(s.prefix, std::max<qint64>(0, first));
            r.last = number(s.prefix, std::max<qint64>(0, first) + pick(0, 400));
            r.receiver = anyOf(cashiers);
            r.stockId = s.id;
            refusal = refusalOf([&] { calls.issue(qvdbtest::issuePacket(r)); });
            return QStringLiteral("%1 %2～%3 入库%4").arg(name, r.first, r.last).arg(s.id);
        }
        case Step::Draw: {
            // Kinds 1 to 3 match the kinds that stock-in uses; every draw comes from the fixture's
            // single host.
            const int kind = static_cast<int>(pick(1, 3));
            const int cashier = anyOf(cashiers);
            QString drawn;
            refusal = refusalOf([&] { drawn = calls.draw(kind, cashier, host); });
            return QStringLiteral("%1 种类%2 收费员%3 → %4").arg(name).arg(kind).arg(cashier).arg(drawn);
        }
        case Step::WriteOff: {
            if (issued.isEmpty())
                return {};
            const RangeRow& r = anyOf(issued);
            // Spans start from two below the range up to one past its end. Three times in four,
            // last lies 0 to 30 past first; otherwise it lies up to 300 past.
            const qint64 first = pick(r.first - 2, r.last + 1);
            const qint64 last = first + (pick(0, 3) ? pick(0, 30) : pick(0, 300));
            refusal = refusalOf([&] {
                calls.writeOff(r.id, r.kind, anyOf(cashiers), QDateTime(QDate(2026, 12, 20), QTime(9, 0)), first, last);
            });
            return QStringLiteral("%1 领用%2 %3～%4").arg(name).arg(r.id).arg(first).arg(last);
        }
        case Step::Recover: {
            if (issued.isEmpty())
                return {};
            const RangeRow& r = anyOf(issued);
            // One time in three, the start is the range's current number when it has one;
            // otherwise it is a random number in the range. The end is the range's last number
            // half the time, and otherwise anything up to one past it.
            const QString start = pick(0, 2) == 0 && !r.current.isEmpty() ? r.current : number(r.prefix, pick(r.first, r.last));
            const QString end = pick(0, 1) ? number(r.prefix, r.last) : number(r.prefix, pick(r.first, r.last + 1));
            refusal = refusalOf([&] { calls.recover(r.id, start, end, QStringLiteral("交回"), QStringLiteral("赵敏")); });
            return QStringLiteral("%1 领用%2 %3～%4").arg(name).arg(r.id).arg(start, end);
        }
        case Step::DeleteRange: {
            if (issued.isEmpty())
                return {};
            const int id = anyOf(issued).id;
            refusal = refusalOf([&] { calls.deleteRange(id); });
            return QStringLiteral("%1 %2").arg(name).arg(id);
        }
        case Step::DeleteStock: {
            if (papers.isEmpty())
                return {};
            const int id = anyOf(papers).id;
            refusal = refusalOf([&] { calls.deleteStock(id); });
            return QStringLiteral("%1 %2").arg(name).arg(id);
        }
        case Step::Modify: {
            if (issued.isEmpty())
                return {};
            const RangeRow& r = anyOf(issued);
            // The packet is rebuilt from the stored row. stockId stays 0, so no FAH01 attribute is
            // sent.
            qvdbtest::IssuedRange changed;
            changed.kind = r.kind;
            changed.prefix = r.prefix;
            changed.first = number(r.prefix, r.first);
            changed.last = number(r.prefix, r.last);
            changed.receiver = anyOf(cashiers);
            // The new end moves last by -40 to +40 but never goes below first. For example, first
            // 100, last 120 and a pick of -40 give max(100, 80) = 100.
            const qint64 newEnd = std::max(r.first, r.last + pick(-40, 40));
            // The first replace turns the new-range FAA01="-1" into this range's id, so issue
            // updates that row. The second inserts FAA09A before the row's close, padded to six
            // digits with no prefix.
            const QString xml = qvdbtest::issuePacket(changed)
                                    .replace(QStringLiteral("FAA01=\"-1\""), QStringLiteral("FAA01=\"%1\"").arg(r.id))
                                    .replace(QStringLiteral("/></FAA>"),
                                             QStringLiteral(" FAA09A=\"%1\"/></FAA>")
                                                 .arg(QString::number(newEnd).rightJustified(6, u'0')));
            refusal = refusalOf([&] { calls.issue(xml); });
            return QStringLiteral("%1 %2 终止%3").arg(name).arg(r.id).arg(newEnd);
        }
        case Step::Reconcile: {
            if (issued.isEmpty())
                return {};
            const int id = anyOf(issued).id;
            refusal = refusalOf([&] { calls.reconcile(id); });
            return QStringLiteral("%1 %2").arg(name).arg(id);
        }
        }
        // Reached only for a value outside the enum; the empty text makes runSequence skip the
        // step.
        return {};
    }

    // A refused step must leave fingerprint() unchanged, every step must leave checkBillLedger
    // balanced, and each kind must go through at least once per seed.
    void runSequence(unsigned seed, int steps)
    {
        random.seed(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // The weights sum to 36, so Draw is picked about one step in three, and DeleteStock and
        // Reconcile about one in 36 each.
        const QList<std::pair<Step, int>> weights = {
            {Step::StockIn, 3}, {Step::Issue, 5}, {Step::Draw, 12}, {Step::WriteOff, 6}, {Step::Recover, 3},
            {Step::DeleteRange, 2}, {Step::DeleteStock, 1}, {Step::Modify, 3}, {Step::Reconcile, 1}};
        std::vector<int> odds;
        for (const auto& [kind, weight] : weights)
            odds.push_back(weight);
        // choose returns an index into weights, which is why odds is filled in the same order.
        std::discrete_distribution<int> choose(odds.begin(), odds.end());
        QMap<Step, int> done;
        for (int i = 0; i < steps; ++i) {
            const Step kind = weights.at(choose(random)).first;
            const QString before = fingerprint();
            QString refusal;
            const QString what = step(kind, refusal);
            // An empty description means the step had nothing to act on; it is neither counted nor
            // checked.
            if (what.isEmpty())
                continue;
            // Holds the step index, the description and the refusal text, and is attached to every
            // assertion below.
            const QString context = QStringLiteral("第%1步 %2: %3").arg(i).arg(what, refusal);
            if (refusal.isEmpty()) {
                ++done[kind];
            } else {
                // ASSERT_* returns from runSequence, so the first failing step ends this seed's
                // sequence.
                ASSERT_EQ(fingerprint(), before) << context.toStdString();
                ASSERT_FALSE(refusal.contains(QStringLiteral("SQL语句执行失败"))) << context.toStdString();
            }
            const qvdb::LedgerReport ledger = qvdb::checkBillLedger(db());
            ASSERT_TRUE(ledger.balanced()) << context.toStdString() << '\n' << ledger.lines().join(u'\n').toStdString();
        }
        // A kind that was only ever refused or skipped fails here, so a run of refusals alone
        // cannot pass.
        for (const auto& [kind, weight] : weights)
            EXPECT_GT(done.value(kind), 0) << stepNames().value(kind).toStdString() << " never went through";
    }

    // Reseeded at the start of each runSequence, so a seed repeats its choices when the database
    // contents are the same.
    std::mt19937 random;
    QList<int> cashiers;
    int keeper = 0;
    int host = 0;
};

TEST_P(BillLedgerRandomTest, TheLedgerBalancesAfterEveryStep)
{
    // Takes fewer steps on backends other than SQLite.
    const int steps = backend() == qvdb::Backend::SQLite ? 600 : 250;
    // Both seeds run in one test on the same database, so the second sequence starts from whatever
    // the first left.
    for (const unsigned seed : {20261213u, 7u})
        runSequence(seed, steps);
}

// Runs the fixture's tests once for each backend.
QVDB_INSTANTIATE_BACKENDS(BillLedgerRandomTest);

} // namespace
