/*
 * Tests how bill numbers are drawn from issued ranges, both through the call-layer statement the
 * module sends and through qvdb::drawNextBill. Each test starts from a migrated database with bill
 * kinds, one department, two employees and two hosts, adds ranges through addRange, and checks the
 * numbers drawn, the refusals and the counters left in FAA1. The cases cover consecutive draws,
 * skipping written-off and used numbers, moving on from an exhausted range, personal before shared
 * ranges by workstation, unusable ranges and unknown kinds, 18-digit numbers, and concurrent draws
 * from threads and from separate processes.
 */
#include "FinanceFixture.h"
#include "procedures/QvBillNumbers.h"
#include "procedures/QvBillRuns.h"
#include "calllayer/QvCallLayer.h"
#include "QvDbTestSupport.h"
#include "schema/QvSchema.h"

#include <QProcess>
#include <QSet>
#include <mutex>
#include <thread>

namespace {

using qvdb::ParamDirection;
using Range = qvdbtest::FinanceRows::Range;

// The result of one call-layer draw. The range id comes back through BillId, which goes in as the
// kind.
struct Drawn {
    int rangeId;
    QString bill;
    // The @BillApplyPlace output, compared with the kind's place name.
    QString place;
};

// Draws through the statement the module sends.
Drawn drawThroughCallLayer(qvdb::Connection& connection, int kind, int employee, int host)
{
    // Builds a CallLayer on whatever connection it is given, so each thread can pass its own.
    qvdb::CallLayer calls(connection);
    // BillId is bound in both directions. After the run, params[0] holds the range id, params[1]
    // the number and params[4] the place.
    QList<qvdb::BoundParam> params = {{QStringLiteral("BillId"), kind, ParamDirection::InputOutput},
                                      {QStringLiteral("Bill"), QString(), ParamDirection::Output},
                                      {QStringLiteral("BCE01"), employee, ParamDirection::Input},
                                      {QStringLiteral("HostId"), host, ParamDirection::Input},
                                      {QStringLiteral("@BillApplyPlace"), QString(), ParamDirection::Output}};
    calls.run(QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  "),
              params, false);
    return {params[0].value.toInt(), params[1].value.toString(), params[4].value.toString()};
}

// Builds count consecutive numbers: ("MZ", 1, 3, 6) gives MZ000001, MZ000002 and MZ000003.
QStringList expectedNumbers(const QString& prefix, int first, int count, int width)
{
    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers << prefix + QString::number(first + i).rightJustified(width, u'0');
    return numbers;
}

class BillNumberTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        qvdb::Schema::migrate(db());
        qvdbtest::FinanceRows rows(db());
        rows.billKinds();
        const int dept = rows.department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
        cashier = rows.employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
        colleague = rows.employee(QStringLiteral("0102"), QStringLiteral("李强"), dept);
        hostA = rows.host(QStringLiteral("SF-01"));
        hostB = rows.host(QStringLiteral("SF-02"));
    }

    // A range with employeeId 0 is given to the cashier, so any range without a named owner
    // belongs to the cashier.
    int addRange(Range range)
    {
        if (range.employeeId == 0)
            range.employeeId = cashier;
        return qvdbtest::FinanceRows(db()).range(range);
    }

    int cashier = 0;
    int colleague = 0;
    int hostA = 0;
    int hostB = 0;
};

TEST_P(BillNumberTest, DrawsConsecutiveNumbersAndKeepsTheRangeCurrent)
{
    const int rangeId = addRange({.first = QStringLiteral("000001"), .last = QStringLiteral("000010")});

    const Drawn first = drawThroughCallLayer(db(), 2, cashier, hostA);
    const Drawn second = drawThroughCallLayer(db(), 2, cashier, hostA);

    EXPECT_EQ(first.bill, QStringLiteral("MZ000001"));
    EXPECT_EQ(second.bill, QStringLiteral("MZ000002"));
    EXPECT_EQ(first.rangeId, rangeId);
    EXPECT_EQ(first.place, QStringLiteral("门诊"));
    // After two draws, FAA15 holds the last number drawn, and FAA17 is 10 - 2 = 8.
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAA15 FROM FAA1 WHERE FAA01 = ?"), {rangeId}).toString(),
              QStringLiteral("MZ000002"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAA17 FROM FAA1 WHERE FAA01 = ?"), {rangeId}).toInt(), 8);
}

TEST_P(BillNumberTest, SkipsNumbersAlreadyWrittenOffOrUsed)
{
    const int rangeId = addRange({.first = QStringLiteral("000001"), .last = QStringLiteral("000010")});
    qvdbtest::FinanceRows rows(db());
    // Numbers 1, 2, 4 and 6 to 8 are taken, so the free ones in order are 3, 5, 9 and 10.
    rows.writeOff(rangeId, 1, 2, cashier);
    rows.billUse(rangeId, QStringLiteral("MZ000004"), 1, cashier);
    rows.writeOff(rangeId, 6, 8, cashier);

    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, hostA).number, QStringLiteral("MZ000003"));
    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, hostA).number, QStringLiteral("MZ000005"));
    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, hostA).number, QStringLiteral("MZ000009"));
}

TEST_P(BillNumberTest, AnExhaustedRangeIsClosedAndTheNextRangeServes)
{
    const int older = addRange({.first = QStringLiteral("000001"), .last = QStringLiteral("000002"),
                                .issued = QDate(2026, 1, 2)});
    const int newer = addRange({.first = QStringLiteral("000101"), .last = QStringLiteral("000102"),
                                .issued = QDate(2026, 1, 3)});
    // Writing off number 2 leaves only 000001 in the older range. Once that is drawn, the older
    // range is marked closed in FAA16 and the newer one serves.
    qvdbtest::FinanceRows(db()).writeOff(older, 2, 2, cashier);

    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, hostA).number, QStringLiteral("MZ000001"));
    const qvdb::DrawnBill next = qvdb::drawNextBill(db(), 2, cashier, hostA);
    EXPECT_EQ(next.number, QStringLiteral("MZ000101"));
    EXPECT_EQ(next.rangeId, newer);
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAA16 FROM FAA1 WHERE FAA01 = ?"), {older}).toInt(), 1);
}

TEST_P(BillNumberTest, PersonalRangesComeFirstAndSharedRangesServeOnlyTheirWorkstation)
{
    // Two shared ranges of the colleague, one per host, plus a one-number personal range of the
    // cashier. The personal number goes first, then the shared range of the drawing host.
    addRange({.employeeId = colleague, .prefix = QStringLiteral("GY"), .useStyle = 1, .hostId = hostB});
    addRange({.employeeId = colleague, .prefix = QStringLiteral("GX"), .useStyle = 1, .hostId = hostA});
    addRange({.prefix = QStringLiteral("MZ"), .first = QStringLiteral("000001"), .last = QStringLiteral("000001")});

    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, hostA).number, QStringLiteral("MZ000001"));
    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, hostA).number, QStringLiteral("GX000001"));
    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, hostB).number, QStringLiteral("GY000001"));
}

TEST_P(BillNumberTest, RangesOfOthersOrOfAnotherPlaceAreNeverUsed)
{
    // None of these serves kind 2 for the cashier: one belongs to the colleague, one has only the
    // first place flag set, and one is kind 4.
    addRange({.employeeId = colleague});
    addRange({.prefix = QStringLiteral("GH"), .applyPlaces = QStringLiteral("10000")});
    addRange({.kind = 4, .prefix = QStringLiteral("ZY")});

    try {
        qvdb::drawNextBill(db(), 2, cashier, hostA);
        FAIL() << "a number was drawn without a usable range";
    } catch (const qvdb::DbError& error) {
        // The refusal must name the cashier and carry the fixed prompt text.
        EXPECT_TRUE(error.message().contains(QStringLiteral("王芳"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("请先领用票据"))) << error.what();
    }
    // The kind 4 range still serves a kind 4 draw.
    EXPECT_EQ(qvdb::drawNextBill(db(), 4, cashier, hostA).number, QStringLiteral("ZY000001"));
}

TEST_P(BillNumberTest, AnUnknownKindOrAKindOfNoKnownPlaceIsNamed)
{
    addRange({});
    // Kind 9 exists, but its place text is not one the procedures accept, which gives the second
    // message.
    exec(QStringLiteral("INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (?, ?, ?)"),
         {9, QStringLiteral("急诊发票"), QStringLiteral("急诊")});
    const struct {
        int kind;
        QString message;
    } cases[] = {{99, QStringLiteral("票据种类[99]不存在")},
                 {9, QStringLiteral("票据种类[急诊发票]的应用场合[急诊]无效")}};
    for (const auto& c : cases) {
        try {
            qvdb::drawNextBill(db(), c.kind, cashier, hostA);
            ADD_FAILURE() << "kind " << c.kind << " gave a number";
        } catch (const qvdb::DbError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // Neither refusal consumed anything, so the first draw still returns the range's first number.
    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, hostA).number, QStringLiteral("MZ000001"));
}

// Beyond 2^53 a double (and so a float-based counter) can no longer tell
// neighbouring numbers apart.
TEST_P(BillNumberTest, NumbersBeyondDoublePrecisionStillCount)
{
    // The two 18-digit numbers sit near 10^18, beyond 2^53 but within qint64. A third draw finds
    // the range exhausted and throws.
    addRange({.prefix = QStringLiteral("A"), .first = QStringLiteral("999999999999999998"),
              .last = QStringLiteral("999999999999999999")});
    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, hostA).number, QStringLiteral("A999999999999999998"));
    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, hostA).number, QStringLiteral("A999999999999999999"));
    EXPECT_THROW(qvdb::drawNextBill(db(), 2, cashier, hostA), qvdb::DbError);
}

TEST_P(BillNumberTest, ConnectionsDrawingAtOnceNeverShareANumber)
{
    // Four threads of 25 draws each take 100 of the 500 numbers.
    constexpr int Drawers = 4;
    constexpr int Each = 25;
    addRange({.first = QStringLiteral("000001"), .last = QStringLiteral("000500")});

    std::mutex lock;
    QStringList drawn;
    QStringList failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < Drawers; ++t) {
        threads.emplace_back([&] {
            try {
                // Each thread opens its own connection, so the draws compete in the database
                // rather than queueing on one connection.
                auto connection = qvdb::Connection::open(url());
                for (int i = 0; i < Each; ++i) {
                    const Drawn bill = drawThroughCallLayer(*connection, 2, cashier, hostA);
                    // The lock guards only the shared lists and is held just for the append, not
                    // for the draw.
                    std::lock_guard guard(lock);
                    drawn << bill.bill;
                }
            } catch (const qvdb::DbError& error) {
                std::lock_guard guard(lock);
                failures << error.message();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    drawn.sort();
    // Sorted, the draws must be exactly MZ000001 to MZ000100, so any duplicate or gap breaks the
    // equality.
    EXPECT_EQ(drawn, expectedNumbers(QStringLiteral("MZ"), 1, Drawers * Each, 6));
    // Only one range exists, so the query needs no WHERE: 500 - 100 = 400 numbers remain.
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAA17 FROM FAA1")).toInt(), 500 - Drawers * Each);
}

TEST_P(BillNumberTest, WorkstationProcessesDrawingAtOnceNeverShareANumber)
{
    constexpr int Workers = 3;
    constexpr int Each = 20;
    addRange({.first = QStringLiteral("000001"), .last = QStringLiteral("000500")});

    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < Workers; ++w) {
        auto worker = std::make_unique<QProcess>();
        // Each worker process gets the url, kind 2, the cashier, the host and its draw count, and
        // prints one drawn number per line.
        worker->start(QStringLiteral(QV_DRAW_WORKER),
                      {url(), QStringLiteral("2"), QString::number(cashier), QString::number(hostA), QString::number(Each)});
        workers.push_back(std::move(worker));
    }
    QStringList drawn;
    for (auto& worker : workers) {
        // Waits up to 120 seconds per worker; a nonzero exit code reports the worker's stderr.
        ASSERT_TRUE(worker->waitForFinished(120000));
        ASSERT_EQ(worker->exitCode(), 0) << worker->readAllStandardError().toStdString();
        drawn << QString::fromUtf8(worker->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    drawn.sort();
    // 3 × 20 = 60 numbers must come out as MZ000001 to MZ000060, with none shared.
    EXPECT_EQ(drawn, expectedNumbers(QStringLiteral("MZ"), 1, Workers * Each, 6));
}

// Needs no database: checks RangeNumbers formatting and parsing at width 4.
TEST(BillDigits, NumbersOfARangeKeepItsPrefixAndWidth)
{
    qvdb::RangeNumbers range;
    range.prefix = QStringLiteral("MZ");
    range.width = 4;
    EXPECT_EQ(range.number(9), QStringLiteral("MZ0009"));
    EXPECT_EQ(range.number(1234), QStringLiteral("MZ1234"));
    EXPECT_EQ(range.valueOf(QStringLiteral("MZ0200")), 200);
    // valueOf accepts only the exact prefix followed by exactly width digits. A wrong prefix,
    // three or five digits, a letter, a missing prefix and empty text all give nullopt.
    for (const char* foreign : {"MX0200", "MZ200", "MZ00200", "MZ02a0", "0200", ""})
        EXPECT_EQ(range.valueOf(QString::fromLatin1(foreign)), std::nullopt) << foreign;
}

// Runs the fixture's tests once for each backend.
QVDB_INSTANTIATE_BACKENDS(BillNumberTest);

} // namespace
