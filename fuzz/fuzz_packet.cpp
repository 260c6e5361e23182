// The packet reader every saving procedure uses: a packet is refused with
// DbError or read, and then every typed accessor on every attribute of every
// row keeps its promise or refuses with DbError:
// - a document type declaration or an entity reference is never accepted,
//   nor a document beyond the size and element limits;
// - integers lie within the asked bounds; amounts have at most four decimals
//   and read back to the same amount; dates are valid; bill prefixes and
//   digits stay within the shared bill-number limits;
// - the issue-range view of the same text accepts it only with exactly one
//   "/Root/FAA/Ie" row.
#include "FuzzCheck.h"
#include "FuzzXml.h"

#include "limits/QvBillLimits.h"
#include "procedures/QvIssueRanges.h"
#include "procedures/QvPacketReader.h"

#include <QRegularExpression>

namespace {

const qvdb::PacketLimits Limits = [] {
    qvdb::PacketLimits limits;
    limits.maxDocumentLength = 8192;
    limits.maxElements = 64;
    limits.maxValueLength = 256;
    return limits;
}();

template <class Access>
void expectPromise(Access access)
{
    try {
        access();
    } catch (const qvdb::DbError&) {
    }
}

void checkRow(const qvdb::PacketRow& row)
{
    for (const QString& field : row.attributes().keys()) {
        expectPromise([&] {
            const qint64 value = row.integer(field, -5, 5000);
            FUZZ_CHECK(value >= -5 && value <= 5000);
        });
        expectPromise([&] {
            const Currency amount = row.amount(field, Currency::fromUnits(-1000), Currency::fromUnits(1000000));
            FUZZ_CHECK(amount >= Currency::fromUnits(-1000) && amount <= Currency::fromUnits(1000000));
            FUZZ_CHECK(Currency::parse(amount.toString(4)) == amount);
            FUZZ_CHECK(Currency::parse(row.attributes().value(field).trimmed().toStdString()) == amount);
        });
        expectPromise([&] { FUZZ_CHECK(row.dateTime(field).isValid()); });
        expectPromise([&] {
            const QString prefix = row.billPrefix(field);
            FUZZ_CHECK(prefix.size() <= qvlimits::MaxBillPrefixLength);
            FUZZ_CHECK(!prefix.contains(QRegularExpression(QStringLiteral("\\s"))));
        });
        expectPromise([&] {
            const QString digits = row.billDigits(field, 3);
            FUZZ_CHECK(!digits.isEmpty() && digits.size() + 3 <= qvlimits::MaxBillNumberLength);
            FUZZ_CHECK(QRegularExpression(QStringLiteral("^[0-9]+$")).match(digits).hasMatch());
            bool ok = false;
            FUZZ_CHECK(digits.toLongLong(&ok) <= qvlimits::MaxBillNumberValue && ok);
        });
        expectPromise([&] { FUZZ_CHECK(row.text(field, 10).size() <= 10); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString xml = fuzzText(data, size);
    try {
        const qvdb::Packet packet = qvdb::Packet::read(xml, QStringLiteral("测试"), Limits);
        FUZZ_CHECK(!xmlDeclaresTypeOrEntity(xml));
        FUZZ_CHECK(xml.size() <= Limits.maxDocumentLength);
        for (const QString& table : {QStringLiteral("FAA"), QStringLiteral("FAH1"), QStringLiteral("VCI")})
            for (const qvdb::PacketRow& row : packet.rows(table))
                checkRow(row);
        checkRow(packet.operInfo());
    } catch (const qvdb::DbError&) {
    }
    try {
        const qvdb::IssueRangePacket range = qvdb::readIssueRangePacket(xml);
        FUZZ_CHECK(!xmlDeclaresTypeOrEntity(xml));
        FUZZ_CHECK(qvdb::Packet::read(xml, QStringLiteral("测试")).rows(QStringLiteral("FAA")).size() == 1);
    } catch (const qvdb::DbError&) {
    }
    return 0;
}
