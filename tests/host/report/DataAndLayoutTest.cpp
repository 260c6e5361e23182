// The CSV data sets the module hands over and the layout format.
#include "report/DataSet.h"
#include "report/LayoutXml.h"
#include "report/ReportValue.h"

#include <gtest/gtest.h>

using namespace qvreport;

TEST(CsvReaderTest, ReadsTheMemoryTableStream)
{
    // The input has a byte-order mark, CRLF endings, a quoted field with a comma, doubled quotes
    // and an embedded CRLF, then an empty quoted cell, a blank line and a final record ending in a
    // bare LF.
    const QByteArray csv = "\xEF\xBB\xBF"
                           "ABF02,PayMoney,Memo\r\n"
                           "挂号费,12.5000,\"a, \"\"b\"\"\r\nc\"\r\n"
                           "诊查费,,\"\"\r\n"
                           "\r\n"
                           "西药费,0.0001\n";
    const DataSet data = CsvReader::read(csv, QStringLiteral("票据费目"));
    ASSERT_EQ(data.columns(), (QStringList{QStringLiteral("ABF02"), QStringLiteral("PayMoney"), QStringLiteral("Memo")}));
    // Three rows shows the blank line was skipped and the bare-LF record was read.
    ASSERT_EQ(data.rowCount(), 3);
    EXPECT_EQ(data.cell(0, 0), QStringLiteral("挂号费"));
    // Doubled quotes collapse to one, and the CRLF inside the quotes is kept.
    EXPECT_EQ(data.cell(0, 2), QStringLiteral("a, \"b\"\r\nc"));
    EXPECT_TRUE(data.cell(1, 1).isNull());                          // unquoted empty: null
    EXPECT_FALSE(data.cell(1, 2).isNull());                         // quoted empty: empty text
    EXPECT_TRUE(data.cell(1, 2).isEmpty());
    // The third record has only two fields, so its missing third cell is null.
    EXPECT_TRUE(data.cell(2, 2).isNull());                          // short record: null
    EXPECT_EQ(data.columnIndex(QStringLiteral("paymoney")), 1);    // any letter case
    // Empty input gives a data set with no columns instead of an error.
    EXPECT_EQ(CsvReader::read(QByteArray(), QStringLiteral("x")).columnCount(), 0);
}

TEST(CsvReaderTest, KeepsAZeroWidthNoBreakSpaceThatStartsACell)
{
    // Only the stream's first bytes are a byte-order mark; a cell of its own
    // keeps the character, quoted or not.
    const DataSet data = CsvReader::read("\xEF\xBB\xBF" "a,b\r\n\xEF\xBB\xBF" "x,\"\xEF\xBB\xBF\"\r\n", QStringLiteral("t"));
    EXPECT_EQ(data.columns().first(), QStringLiteral("a"));
    EXPECT_EQ(data.cell(0, 0), QString(QChar(0xFEFF)) + u'x');
    EXPECT_EQ(data.cell(0, 1), QString(QChar(0xFEFF)));
}

TEST(CsvReaderTest, RefusesMalformedStreams)
{
    // The cases are: a record with more fields than the header's 2, an unclosed quote, text after
    // a closing quote, an empty header name, and a header of 1101 columns. Each is paired with a
    // fragment of its message.
    const QList<std::pair<QByteArray, QString>> cases = {
        {"a,b\r\n1,2,3\r\n", QStringLiteral("多于2列")},
        {"a,b\r\n\"1,2\r\n", QStringLiteral("引号没有结束")},
        {"a,b\r\n\"1\"x,2\r\n", QStringLiteral("引号后应为逗号")},
        {"a,,b\r\n", QStringLiteral("空的列名")},
        {QByteArray("a") + QByteArray(",a").repeated(1100) + "\r\n", QStringLiteral("列数超过")},
    };
    for (const auto& [csv, fragment] : cases) {
        try {
            CsvReader::read(csv, QStringLiteral("t"));
            // Reaching here means the stream was accepted. ADD_FAILURE records that and lets the
            // loop try the other cases.
            ADD_FAILURE() << "accepted " << csv.left(30).toStdString();
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.text().contains(fragment)) << e.text().toStdString();
        }
    }
}

TEST(CsvReaderTest, IndexesDetailRowsByKey)
{
    // Key "1" occurs in rows 0 and 2, and the rows come back in ascending order. An absent key
    // gives an empty list.
    const DataSet data = CsvReader::read("k,v\r\n1,a\r\n2,b\r\n1,c\r\n", QStringLiteral("d"));
    EXPECT_EQ(data.rowsWithKey(0, QStringLiteral("1")), (std::vector<int>{0, 2}));
    EXPECT_TRUE(data.rowsWithKey(0, QStringLiteral("3")).empty());
}

namespace {

// The layout covers page setup, a variable, a query, page header and footer, title, summary, a
// grouped data region with a nested detail region, and text, rect, line and image objects.
// Entities appear in the query and in conditions.
const char* const FullLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<Report version="1" name="缴款单">
  <Page paper="A5" orientation="landscape" left="10" top="8" right="10" bottom="8"/>
  <Variable name="FAD01" default="0"/>
  <Query name="支付">SELECT VBL14, VBL13 FROM VBL1 WHERE VBL17 = :FAD01 AND VBL13 &gt; 0</Query>
  <PageHeader height="9" firstPage="false"><Text x="0" y="0" w="60" h="6" align="center">[Page]</Text></PageHeader>
  <Title height="15"><Text x="10" y="2" w="100" h="10" size="16" bold="true" align="center" valign="top">收费员缴款单</Text></Title>
  <Data dataSet="缴款单">
    <Header height="7" repeat="true"><Rect x="0" y="0" w="190" h="7" background="#eeeeee"/></Header>
    <Group by="VBL14">
      <Header height="7" repeat="true" pageBreakBefore="true"><Text x="0" y="0" w="50" h="7">[VBL14]</Text></Header>
      <Footer height="7"><Text x="0" y="0" w="50" h="7" format="#,##0.00" border="top bottom" lineWidth="0.5" lineColor="#ff0000">[sum(VBL13)]</Text></Footer>
    </Group>
    <Row height="6" pageBreakAfter="true" visible="VBL13 &lt;&gt; 0">
      <Text name="金额" x="100" y="0" w="30" h="6" grow="true" stretch="true" wrap="false" padding="1" color="#80112233" border="all" format="0.00">[VBL13]</Text>
      <Line x1="0" y1="6" x2="190" y2="6" lineWidth="0.1"/>
      <Image x="150" y="0" w="10" h="6" field="PHOTO" keepAspect="false"/>
    </Row>
    <Data dataSet="明细" masterField="FAD01" detailField="FAD01">
      <Row height="5"><Text x="5" y="0" w="40" h="5" italic="true" underline="true" valign="bottom">[明细.x]</Text></Row>
    </Data>
    <Footer height="8"><Text x="0" y="0" w="50" h="8" visible="count() &gt; 1">[count()]</Text></Footer>
  </Data>
  <Summary height="10"><Text x="0" y="0" w="100" h="10">[capital(sum(VBL13))]</Text></Summary>
  <PageFooter height="8" lastPage="false"><Text x="0" y="0" w="60" h="8" align="right">第[Page]页 共[TotalPages]页</Text></PageFooter>
</Report>
)";

// Every layout error must contain the expected fragment and begin with the prefix that gives the
// line (第…行).
void expectLayoutError(const QString& xml, const QString& fragment)
{
    try {
        readLayout(xml);
        ADD_FAILURE() << "accepted: " << xml.left(80).toStdString();
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.text().contains(fragment)) << fragment.toStdString() << " → " << e.text().toStdString();
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("报表格式有误（第"))) << e.text().toStdString();
    }
}

} // namespace

TEST(LayoutXmlTest, ReadsEveryPartAndWritesItBackTheSame)
{
    const ReportLayout layout = readLayout(QString::fromUtf8(FullLayout));
    EXPECT_EQ(layout.name, QStringLiteral("缴款单"));
    EXPECT_TRUE(layout.page.landscape);
    // A5 is 148 by 210 mm, so landscape swaps it to 210 wide and 148 high.
    EXPECT_DOUBLE_EQ(layout.page.pageWidth(), 210);
    EXPECT_DOUBLE_EQ(layout.page.pageHeight(), 148);
    ASSERT_EQ(layout.queries.size(), 1);
    // The &gt; in the query text is read back as ">".
    EXPECT_TRUE(layout.queries.first().sql.contains(QStringLiteral("VBL13 > 0")));
    ASSERT_TRUE(layout.pageHeader && layout.title && layout.summary && layout.pageFooter);
    EXPECT_FALSE(layout.pageHeader->onFirstPage);
    EXPECT_FALSE(layout.pageFooter->onLastPage);
    ASSERT_EQ(layout.data.size(), 1u);
    const DataRegion& region = layout.data.front();
    EXPECT_TRUE(region.header->repeatOnNewPage);
    ASSERT_EQ(region.groups.size(), 1);
    EXPECT_TRUE(region.groups.first().header->pageBreakBefore);
    EXPECT_EQ(region.row.visibleIf, QStringLiteral("VBL13 <> 0"));
    ASSERT_EQ(region.row.objects.size(), 3);
    const ReportObject& amount = region.row.objects.at(0);
    EXPECT_TRUE(amount.canGrow && amount.stretch && !amount.wordWrap);
    // The eight-digit colour is stored as the same 32-bit number, 0x80112233.
    EXPECT_EQ(amount.textColor, 0x80112233u);
    EXPECT_EQ(amount.borders, BorderAll);
    const ReportObject& line = region.row.objects.at(1);
    EXPECT_EQ(line.kind, ObjectKind::Line);
    // The line from (0,6) to (190,6) is stored as width x2−x1 = 190 and height y2−y1 = 0.
    EXPECT_DOUBLE_EQ(line.width, 190);
    EXPECT_DOUBLE_EQ(line.height, 0);
    EXPECT_EQ(region.groups.first().footer->objects.first().borders, BorderTop | BorderBottom);
    EXPECT_EQ(region.header->objects.first().borders, BorderAll);   // a Rect has borders unless told
    ASSERT_EQ(region.details.size(), 1u);
    EXPECT_EQ(region.details.front().masterField, QStringLiteral("FAD01"));

    // The written form must read back equal, and writing that again must give the same text, so
    // the output is stable.
    const QString written = writeLayout(layout);
    EXPECT_EQ(readLayout(written), layout);
    EXPECT_EQ(writeLayout(readLayout(written)), written);
}

TEST(LayoutXmlTest, KeepsAnEmbeddedImage)
{
    ReportLayout layout;
    Band title = makeBand(BandKind::Title);
    ReportObject image;
    image.kind = ObjectKind::Image;
    // The image bytes include control characters and must survive the Base64 form used inside
    // <Image>.
    image.imageData = QByteArray("\x89PNG\r\n\x1a\n-bytes-", 16);
    title.objects.append(image);
    layout.title = title;
    EXPECT_EQ(readLayout(writeLayout(layout)).title->objects.first().imageData, image.imageData);
}

TEST(LayoutXmlTest, RefusesMalformedLayoutsWithTheirPlace)
{
    // Wraps a fragment in a minimal valid root so that each case fails only on its own part.
    const auto report = [](const QString& body) {
        return QStringLiteral("<Report version=\"1\">%1</Report>").arg(body);
    };
    const QString row = QStringLiteral("<Row height=\"5\"/>");
    // A document type declaration is refused outright whatever it declares. Both a negative and a
    // non-numeric height are reported against the height attribute.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("not xml"), QStringLiteral("第1行")},
        {QString(), QStringLiteral("报表格式是空的")},
        {QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("第")},
        {QStringLiteral("<Layout/>"), QStringLiteral("根元素应为 <Report>")},
        {QStringLiteral("<Report/>"), QStringLiteral("缺少属性 version")},
        {QStringLiteral("<Report version=\"2\"/>"), QStringLiteral("版本 2 高于")},
        {QStringLiteral("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Report version=\"1\">&e;</Report>"),
         QStringLiteral("不允许 DTD")},
        {report(QStringLiteral("<Title height=\"5\"><Text x=\"1\" foo=\"2\"/></Title>")), QStringLiteral("没有属性 foo")},
        {report(QStringLiteral("<Titel/>")), QStringLiteral("未知的元素 <Titel>")},
        {report(QStringLiteral("<Title height=\"-1\"/>")), QStringLiteral("属性 height")},
        {report(QStringLiteral("<Title height=\"abc\"/>")), QStringLiteral("属性 height")},
        {report(QStringLiteral("<Title/><Title/>")), QStringLiteral("只能有一个")},
        {report(QStringLiteral("<Page paper=\"A9\"/>")), QStringLiteral("未知的纸张")},
        {report(QStringLiteral("<Page left=\"200\"/>")), QStringLiteral("页边距太大")},
        {report(QStringLiteral("<Data dataSet=\"d\"/>")), QStringLiteral("缺少 <Row>")},
        {report(QStringLiteral("<Data dataSet=\"d\">%1<Header/></Data>").arg(row)), QStringLiteral("之前")},
        {report(QStringLiteral("<Data dataSet=\"d\" masterField=\"a\" detailField=\"b\">%1</Data>").arg(row)),
         QStringLiteral("只有明细数据")},
        {report(QStringLiteral("<Data dataSet=\"d\">%1<Data dataSet=\"e\" masterField=\"a\">%1</Data></Data>").arg(row)),
         QStringLiteral("要同时给出")},
        {report(QStringLiteral("<Title><Text align=\"middle\"/></Title>")), QStringLiteral("应为 left、center、right 之一")},
        {report(QStringLiteral("<Title><Text color=\"red\"/></Title>")), QStringLiteral("#RRGGBB")},
        {report(QStringLiteral("<Title><Text border=\"diagonal\"/></Title>")), QStringLiteral("diagonal")},
        {report(QStringLiteral("<Title><Image>***</Image></Title>")), QStringLiteral("不是 Base64")},
        {report(QStringLiteral("<Title><Text><b/></Text></Title>")), QStringLiteral("不能有元素 <b>")},
        {report(QStringLiteral("<Title>loose</Title>")), QStringLiteral("不能有文字")},
        {report(QStringLiteral("<Title>")), QStringLiteral("第")},
        {report(QStringLiteral("<Title><Text size=\"900\"/></Title>")), QStringLiteral("字号 900 太大")},
    };
    for (const auto& [xml, fragment] : cases)
        expectLayoutError(xml, fragment);
}

TEST(LayoutXmlTest, BoundsTheDocument)
{
    QString many = QStringLiteral("<Report version=\"1\"><Title>");
    // 1001 lines in a single band is one over the object limit.
    for (int i = 0; i < 1001; ++i)
        many += QStringLiteral("<Line/>");
    expectLayoutError(many + QStringLiteral("</Title></Report>"), QStringLiteral("最多 1000 个对象"));

    QString nested = QStringLiteral("<Report version=\"1\"><Data dataSet=\"a\"><Row/>");
    // The outer region plus five nested ones is six levels. The nesting error is raised even
    // though the document is never closed.
    for (int i = 0; i < 5; ++i)
        nested += QStringLiteral("<Data dataSet=\"a\"><Row/>");
    expectLayoutError(nested, QStringLiteral("最多嵌套 4 层"));

    // A name of 70000 characters is refused as too long.
    expectLayoutError(QStringLiteral("<Report version=\"1\" name=\"%1\"/>").arg(QString(70000, u'x')), QStringLiteral("太长"));
    try {
        // Input one character over MaxBytes is refused as too large. It is checked without
        // expectLayoutError, so its message need not carry the line prefix.
        readLayout(QString(LayoutLimits::MaxBytes + 1, u' '));
        ADD_FAILURE();
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("太大")));
    }
}
