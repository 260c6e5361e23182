// The packet reader every saving procedure uses: what it refuses, with which
// words, and the typed values it hands out.
#include "limits/QvBillLimits.h"
#include "procedures/QvPacketReader.h"

#include <gmock/gmock.h>

namespace {

using qvdb::Packet;
using qvdb::PacketRow;
using testing::HasSubstr;

// Runs the call and returns the DbError message it throws, or an empty string when it throws
// nothing, so an empty result means the input was accepted; any other exception type passes
// through.
template <class Call>
std::string refusal(Call call)
{
    try {
        call();
    } catch (const qvdb::DbError& e) {
        return e.message().toStdString();
    }
    return {};
}

// A packet with one row holding the attribute `name` = `value`.
PacketRow rowWith(const QString& name, const QString& value)
{
    // The value goes into one attribute of the single FAH1 record with RecordID 1, and 入库记录 is the
    // packet name the refusal messages start with; onlyRow then requires exactly one Ie under
    // FAH1.
    const QString xml = QStringLiteral("<Root><FAH1><Ie RecordID=\"1\" %1=\"%2\"/></FAH1></Root>").arg(name, value);
    return Packet::read(xml, QStringLiteral("入库记录")).onlyRow(QStringLiteral("FAH1"));
}

// Refusals name the packet, the 1-based row position and its RecordID: the second Ie under VCI is
// reported as 第2行(RecordID=7).
TEST(PacketReader, RowsOperInfoAndTheirNamesAsTheRefusalsGiveThem)
{
    const Packet packet = Packet::read(
        QStringLiteral("<?xml version=\"1.0\"?><Root><VCI><Ie RecordID=\"1\" A=\"1\"/><Ie RecordID=\"7\" A=\"x\"/></VCI>"
                       "<VBL><Ie RecordID=\"1\" B=\"2\"/></VBL><OperInfo EmpId=\"5\" EmpName=\"王芳\"/></Root>"),
        QStringLiteral("收款记录"));
    ASSERT_EQ(packet.rows(QStringLiteral("VCI")).size(), 2);
    EXPECT_EQ(packet.rows(QStringLiteral("VBL")).size(), 1);
    EXPECT_TRUE(packet.rows(QStringLiteral("FAA")).isEmpty());
    EXPECT_TRUE(packet.hasOperInfo());
    EXPECT_EQ(packet.operInfo().int32(QStringLiteral("EmpId")), 5);
    const PacketRow second = packet.rows(QStringLiteral("VCI")).at(1);
    // "x" is refused as not an integer before the 0 to 9 bounds come into play.
    EXPECT_EQ(refusal([&] { second.integer(QStringLiteral("A"), 0, 9); }), "收款记录数据包第2行(RecordID=7)的[A]值[x]不是整数");
    // An absent attribute is reported as missing, whatever the length limit.
    EXPECT_EQ(refusal([&] { second.text(QStringLiteral("C"), 10); }), "收款记录数据包第2行(RecordID=7)缺少[C]");
    // onlyRow reports the expected element path and the actual count, here 2.
    EXPECT_EQ(refusal([&] { packet.onlyRow(QStringLiteral("VCI")); }), "收款记录数据包应含一条收款记录(/Root/VCI/Ie)，实有2条");
    EXPECT_EQ(refusal([&] { packet.operInfo().text(QStringLiteral("HostName"), 40); }), "收款记录数据包OperInfo缺少[HostName]");
}

// One malformed document: a trace label, the XML, and a fragment the refusal message must contain.
struct DocumentCase {
    const char* name;
    QString xml;
    const char* message;
};

TEST(PacketReader, RefusesWhatNoPacketNeeds)
{
    // Limits small enough that each case crosses exactly one: the long case is 6+400+7=413
    // characters against 400; the element case has Root, FAA and five Ie, 7 against 6; Root/A/B/C
    // is 4 levels against 3; four attributes against 3; a nine-character value or text against 8.
    qvdb::PacketLimits small;
    small.maxDocumentLength = 400;
    small.maxElements = 6;
    small.maxDepth = 3;
    small.maxAttributes = 3;
    small.maxValueLength = 8;
    const QList<DocumentCase> cases = {
        {"document type", QStringLiteral("<!DOCTYPE Root [<!ENTITY x \"1\">]><Root/>"), "不能含有文档类型定义"},
        {"undeclared entity", QStringLiteral("<Root><FAA><Ie A=\"&x;\"/></FAA></Root>"), "格式错误"},
        {"not XML", QStringLiteral("<Root><FAA>"), "格式错误"},
        {"empty", QString(), "为空"},
        {"other root", QStringLiteral("<Data/>"), "根元素应为Root，实为[Data]"},
        {"two OperInfo", QStringLiteral("<Root><OperInfo/><OperInfo/></Root>"), "含有多个OperInfo"},
        {"too long", QStringLiteral("<Root>") + QString(400, u' ') + QStringLiteral("</Root>"), "过大"},
        {"too many elements", QStringLiteral("<Root><FAA><Ie/><Ie/><Ie/><Ie/><Ie/></FAA></Root>"), "元素超过6个"},
        {"too deep", QStringLiteral("<Root><A><B><C/></B></A></Root>"), "嵌套超过3层"},
        {"too many attributes", QStringLiteral("<Root><FAA><Ie a=\"1\" b=\"2\" c=\"3\" d=\"4\"/></FAA></Root>"), "属性超过3个"},
        {"too long a value", QStringLiteral("<Root><FAA><Ie a=\"123456789\"/></FAA></Root>"), "[a]超过8个字符"},
        {"too long a text", QStringLiteral("<Root><FAA>123456789</FAA></Root>"), "文本超过8个字符"},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(refusal([&] { Packet::read(c.xml, QStringLiteral("测试"), small); }), HasSubstr(c.message));
    }
    // A value of exactly eight characters sits at the limit and is accepted, so refusal returns
    // "".
    EXPECT_EQ(refusal([&] { Packet::read(QStringLiteral("<Root><FAA><Ie a=\"12345678\"/></FAA></Root>"), QStringLiteral("测试"), small); }),
              "");
}

TEST(PacketReader, IntegersAsTheTypedSetterWritesThemWithinTheirBounds)
{
    // An empty message marks an accepted text; the rest must be refused with a message containing
    // the fragment.
    const struct {
        const char* text;
        qint64 value;
        const char* message;
    } cases[] = {
        {"12", 12, ""},
        {" -1 ", -1, ""},
        {"12.0000", 12, ""},
        {"12.5", 0, "值[12.5]不是整数"},
        {"1e3", 0, "值[1e3]不是整数"},
        {"", 0, "值[]不是整数"},
        {"0x10", 0, "不是整数"},
        {"1001", 0, "值[1001]超出范围[-5～1000]"},
        {"99999999999999999999", 0, "超出范围"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PacketRow row = rowWith(QStringLiteral("FAH10"), QString::fromUtf8(c.text));
        qint64 value = 0;
        EXPECT_THAT(refusal([&] { value = row.integer(QStringLiteral("FAH10"), -5, 1000); }), HasSubstr(c.message));
        // HasSubstr("") matches any message, so for accepted texts the parsed value is what proves
        // acceptance: a refusal leaves value at 0, which differs from every expected value here. "
        // -1 " shows that surrounding spaces are trimmed and "12.0000" that a zero fraction is
        // allowed, while 1001 exceeds the upper bound 1000 and twenty digits are reported as out
        // of range.
        if (*c.message == '\0') {
            EXPECT_EQ(value, c.value);
        }
    }
    // choice returns a listed value as given, and the default 0 when the attribute is absent (X is
    // set, FAA11 is not); a value outside {0, 1} is refused even though a default exists.
    EXPECT_EQ(rowWith(QStringLiteral("FAA11"), QStringLiteral("1")).choice(QStringLiteral("FAA11"), {0, 1}, 0), 1);
    EXPECT_EQ(rowWith(QStringLiteral("X"), QStringLiteral("1")).choice(QStringLiteral("FAA11"), {0, 1}, 0), 0);
    EXPECT_THAT(refusal([] { rowWith(QStringLiteral("FAA11"), QStringLiteral("2")).choice(QStringLiteral("FAA11"), {0, 1}, 0); }),
                HasSubstr("[FAA11]值[2]无效"));
}

TEST(PacketReader, AmountsAreExactDecimalTextWithAtMostFourDecimals)
{
    // raw is the amount in ten-thousandths: 1234.5678 gives 12345678, -0.5 gives -5000, and "+7."
    // gives 70000.
    const struct {
        const char* text;
        int64_t raw;
        const char* message;
    } cases[] = {
        {"1234.5678", 12345678, ""},
        {"-0.5", -5000, ""},
        {"+7.", 70000, ""},
        {"100", 1000000, ""},
        {"0.1", 1000, ""},                       // exact, not the double nearest 0.1
        {"12.34567", 0, "不是最多4位小数的金额"},
        {"1e3", 0, "不是最多4位小数的金额"},
        {"1,000.00", 0, "不是最多4位小数的金额"},
        {"nan", 0, "不是最多4位小数的金额"},
        {"1000000.0001", 0, "超出范围[-1000.0000～1000000.0000]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PacketRow row = rowWith(QStringLiteral("VCI04"), QString::fromUtf8(c.text));
        // The bounds are -1000 and 1000000 whole units, so 1000000.0001 is over by one raw step,
        // that is 10000000001 against 10000000000.
        Currency amount;
        EXPECT_THAT(refusal([&] { amount = row.amount(QStringLiteral("VCI04"), Currency::fromUnits(-1000), Currency::fromUnits(1000000)); }),
                    HasSubstr(c.message));
        if (*c.message == '\0') {
            EXPECT_EQ(amount.raw(), c.raw);
        }
    }
}

TEST(PacketReader, DatesAsPacketsWriteThem)
{
    // Both ":000" and ".250" are accepted as the millisecond part, and a date-only text is read
    // through date().
    EXPECT_EQ(rowWith(QStringLiteral("D"), QStringLiteral("2014-03-05 08:30:00:000")).dateTime(QStringLiteral("D")),
              QDateTime(QDate(2014, 3, 5), QTime(8, 30)));
    EXPECT_EQ(rowWith(QStringLiteral("D"), QStringLiteral("2014-03-05 08:30:00.250")).dateTime(QStringLiteral("D")),
              QDateTime(QDate(2014, 3, 5), QTime(8, 30, 0, 250)));
    EXPECT_EQ(rowWith(QStringLiteral("D"), QStringLiteral("2014-03-05")).date(QStringLiteral("D")), QDate(2014, 3, 5));
    // Only the time is checked for this 1899-12-30 value.
    EXPECT_EQ(rowWith(QStringLiteral("D"), QStringLiteral("1899-12-30 10:15:00:000")).dateTime(QStringLiteral("D")).time(),
              QTime(10, 15));
    // Each text fails a different rule: 30 February, an unpadded month and day, a dotted day-first
    // order, hour 25, and a word.
    for (const char* bad : {"2014-02-30 00:00:00:000", "2014-3-5", "05.03.2014", "2014-03-05 25:00:00:000", "yesterday"}) {
        SCOPED_TRACE(bad);
        EXPECT_THAT(refusal([&] { rowWith(QStringLiteral("D"), QString::fromUtf8(bad)).dateTime(QStringLiteral("D")); }),
                    HasSubstr("不是有效的日期"));
    }
}

TEST(PacketReader, BillPrefixesAndDigitsStayWithinTheSharedLimits)
{
    // billPrefix trims surrounding whitespace, so " MZ " gives "MZ"; exactly MaxBillPrefixLength
    // characters pass, one more is refused, and inner whitespace is refused.
    EXPECT_EQ(rowWith(QStringLiteral("P"), QStringLiteral(" MZ ")).billPrefix(QStringLiteral("P")), QStringLiteral("MZ"));
    EXPECT_EQ(rowWith(QStringLiteral("P"), QString(qvlimits::MaxBillPrefixLength, u'A')).billPrefix(QStringLiteral("P")).size(),
              qvlimits::MaxBillPrefixLength);
    EXPECT_THAT(refusal([] { rowWith(QStringLiteral("P"), QString(qvlimits::MaxBillPrefixLength + 1, u'A')).billPrefix(QStringLiteral("P")); }),
                HasSubstr("票据前缀不能超过10个字符"));
    EXPECT_THAT(refusal([] { rowWith(QStringLiteral("P"), QStringLiteral("M Z")).billPrefix(QStringLiteral("P")); }),
                HasSubstr("含有空白或控制字符"));

    // The length rule covers prefix plus digits, at most 20: twenty digits pass with prefix length
    // 0 and fail with 1, eighteen nines pass with 2. Separately, the numeric value must fit, so
    // nineteen digits are refused as unmanageable even with no prefix.
    const struct {
        const char* digits;
        int prefixLength;
        const char* message;
    } cases[] = {
        {"000123", 2, ""},
        {"00000000000000000001", 0, ""},                      // leading zeros count towards the length only
        {"00000000000000000001", 1, "票据长度不能超过20位."},
        {"999999999999999999", 2, ""},
        {"1234567890123456789", 0, "票据号码[1234567890123456789]超出可管理的范围"},
        {"12a4", 0, "票据号码[12a4]必须是数字"},
        {"-12", 0, "必须是数字"},
        {"", 0, "必须是数字"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        const PacketRow row = rowWith(QStringLiteral("N"), QString::fromUtf8(c.digits));
        QString digits;
        // Accepted digits come back exactly as written, leading zeros included.
        EXPECT_THAT(refusal([&] { digits = row.billDigits(QStringLiteral("N"), c.prefixLength); }), HasSubstr(c.message));
        if (*c.message == '\0') {
            EXPECT_EQ(digits, QString::fromUtf8(c.digits));
        }
    }
}

} // namespace
