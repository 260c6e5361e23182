// Rendering: pagination and content, read back from the produced PDF.
#include "PdfText.h"

#include "AmountInWords.h"
#include "report/LayoutXml.h"
#include "report/ReportRenderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace qvreport;
using qvreporttest::PdfText;

namespace {

// Parses UTF-8 CSV into an immutable data set. The name given here is what dataSet="…" and
// "name.field" refer to.
DataSetPtr csv(const QString& name, const QString& text)
{
    return std::make_shared<const DataSet>(CsvReader::read(text.toUtf8(), name));
}

class RenderTest : public testing::Test {
protected:
    // Data sets are indexed in list order, so data[0] is "#0". amountInWords is wired to the
    // host's converter, and now is fixed so the Date variable is stable.
    ReportInput input(const QString& layoutXml, const QList<DataSetPtr>& data = {}) const
    {
        ReportInput in;
        in.layout = readLayout(layoutXml);
        for (int i = 0; i < data.size(); ++i)
            in.indexedDataSets.insert(i, data.at(i));
        in.amountInWords = [](Currency amount) { return qvhost::amountInWords(amount); };
        in.now = QDateTime(QDate(2024, 5, 6), QTime(10, 0));
        return in;
    }

    // Each call writes a new numbered file, so several renders in one test do not overwrite each
    // other. The page count pdftotext sees must equal the count writePdf returned.
    PdfText render(ReportInput in, int* pages = nullptr)
    {
        ReportDocument document(std::move(in));
        const QString file = m_dir.filePath(QStringLiteral("r%1.pdf").arg(++m_files));
        const int count = writePdf(document, file);
        if (pages)
            *pages = count;
        PdfText text = qvreporttest::readPdf(file);
        EXPECT_TRUE(text.error.isEmpty()) << text.error.toStdString();
        EXPECT_EQ(text.pageCount(), count);
        return text;
    }

    // The default page is A5 with 10 mm margins: 210 − 20 leaves 190 mm of height, which the
    // page-count arithmetic in the tests is based on.
    static QString page(const QString& bands, const QString& pageAttributes = QStringLiteral("paper=\"A5\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\""))
    {
        return QStringLiteral("<Report version=\"1\"><Page %1/>%2</Report>").arg(pageAttributes, bands);
    }

    // A box at the band origin, 60 × 6 mm unless given. The content is HTML-escaped, so '>' and
    // '&' in expressions survive the XML.
    static QString text(const QString& content, const QString& extra = QString(), double w = 60, double h = 6)
    {
        return QStringLiteral("<Text x=\"0\" y=\"0\" w=\"%1\" h=\"%2\" %3>%4</Text>").arg(w).arg(h).arg(extra, content.toHtmlEscaped());
    }

    // Row markers "R001" … in the order they appear, per page.
    static QList<QStringList> markersPerPage(const PdfText& pdf, const QString& prefix)
    {
        QList<QStringList> pages;
        // globalMatch walks the text from start to end, so the markers keep the order in which
        // pdftotext printed them.
        const QRegularExpression marker(QRegularExpression::escape(prefix) + QStringLiteral("\\d+"));
        for (const QString& pageText : pdf.pages) {
            QStringList found;
            for (auto it = marker.globalMatch(pageText); it.hasNext();)
                found << it.next().captured();
            pages << found;
        }
        return pages;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

// The header line first, then rows 1 to count, each ended by CRLF.
QString numberedRows(int count, const std::function<QString(int)>& row, const QString& header)
{
    QString text = header + QStringLiteral("\r\n");
    for (int i = 1; i <= count; ++i)
        text += row(i) + QStringLiteral("\r\n");
    return text;
}

} // namespace

TEST_F(RenderTest, PagesAListWithRepeatedHeadersPageNumbersAndExactTotals)
{
    Currency total;
    const QString rows = numberedRows(100, [&](int i) {
        // Raw units are ten-thousandths: 1000 + 100·i gives 0.11 for row 1 up to 1.10 for row 100.
        const Currency amount = Currency::fromRaw(1000 + int64_t(i) * 100);   // 0.11, 0.12, … exact in 1/10000
        total += amount;
        return QStringLiteral("R%1,%2").arg(i, 3, 10, QLatin1Char('0')).arg(QString::fromStdString(amount.toString(4)));
    }, QStringLiteral("No,Amount"));
    const QString layout = page(
        QStringLiteral("<PageHeader height=\"10\">%1</PageHeader>").arg(text(QStringLiteral("收费清单页眉")))
        + QStringLiteral("<Title height=\"15\">%1</Title>").arg(text(QStringLiteral("收费清单"), QStringLiteral("size=\"16\"")))
        + QStringLiteral("<Data dataSet=\"#0\"><Header height=\"7\" repeat=\"true\">%1</Header><Row height=\"7\">%2%3</Row>"
                         "<Footer height=\"8\">%4</Footer></Data>")
              .arg(text(QStringLiteral("编号 金额 COLHDR")), text(QStringLiteral("[No]"), QString(), 30),
                   QStringLiteral("<Text x=\"40\" y=\"0\" w=\"30\" h=\"7\" align=\"right\" format=\"0.00\">[Amount]</Text>"),
                   text(QStringLiteral("合计 [sum(Amount):#,##0.00]")))
        + QStringLiteral("<Summary height=\"10\">%1</Summary>").arg(text(QStringLiteral("大写 [capital(sum(Amount))]"), QString(), 120))
        + QStringLiteral("<PageFooter height=\"8\">%1</PageFooter>").arg(text(QStringLiteral("第[Page]页 共[TotalPages]页"))));
    int pages = 0;
    const PdfText pdf = render(input(layout, {csv(QStringLiteral("清单"), rows)}), &pages);

    // 190 mm of body less header and footer: 21 rows under the title, then 23 a page.
    ASSERT_EQ(pages, 5);
    const QList<QStringList> markers = markersPerPage(pdf, QStringLiteral("R"));
    // Header 10 and footer 8 leave 172 mm. Page 1 loses the title (15) and column header (7),
    // leaving 150, and 150 / 7 fits 21 rows. Later pages have 172 − 7 = 165, which fits 23 rows.
    // 21 + 3 × 23 = 90, so page 5 has 10 rows plus the footer and summary.
    const QList<int> perPage = {21, 23, 23, 23, 10};
    QStringList all;
    for (int p = 0; p < pages; ++p) {
        EXPECT_EQ(markers[p].size(), perPage[p]) << "page " << p + 1;
        all << markers[p];
        EXPECT_TRUE(pdf.pages[p].contains(QStringLiteral("第%1页 共5页").arg(p + 1))) << pdf.pages[p].toStdString();
        EXPECT_TRUE(pdf.pages[p].contains(QStringLiteral("COLHDR")));
        EXPECT_TRUE(pdf.pages[p].contains(QStringLiteral("收费清单页眉")));
    }
    ASSERT_EQ(all.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(all[i], QStringLiteral("R%1").arg(i + 1, 3, 10, QLatin1Char('0')));
    // The page header text begins with the title, so only the title followed by a newline or space
    // is counted.
    EXPECT_EQ(pdf.count(QStringLiteral("收费清单\n")) + pdf.count(QStringLiteral("收费清单 ")), 1);   // the title once
    EXPECT_TRUE(pdf.pages[0].contains(QStringLiteral("0.11")));
    const QString sum = QString::fromStdString(total.toString(2));
    // 100 × 0.10 + 0.01 × (1 + … + 100) = 10 + 50.50.
    ASSERT_EQ(sum, QStringLiteral("60.50"));
    EXPECT_TRUE(pdf.pages[4].contains(QStringLiteral("合计 60.50")));
    EXPECT_TRUE(pdf.pages[4].contains(QStringLiteral("大写 ") + qvhost::amountInWords(total)));
}

TEST_F(RenderTest, KeepsAGroupHeaderWithItsFirstRowAndRepeatsItOnTheNextPage)
{
    // Group A: 16 rows fill page 1 to 190 mm with header and footer; B's
    // header would fit there alone but must move with its first row.
    QString rows = QStringLiteral("G,N,A\r\n");
    for (int i = 1; i <= 16; ++i)
        rows += QStringLiteral("A,%1,1.10\r\n").arg(i);
    for (int i = 17; i <= 41; ++i)
        rows += QStringLiteral("B,%1,0.05\r\n").arg(i);
    const QString layout = page(QStringLiteral(
        "<Data dataSet=\"#0\"><Group by=\"G\"><Header height=\"10\" repeat=\"true\">%1</Header><Footer height=\"10\">%2</Footer></Group>"
        "<Row height=\"10\">%3</Row></Data>")
        .arg(text(QStringLiteral("GH-[G] 第[Row]行起")), text(QStringLiteral("GF-[G] [sum(A):0.00] [count()]笔")), text(QStringLiteral("R-[N]"))));
    const PdfText pdf = render(input(layout, {csv(QStringLiteral("d"), rows)}));
    ASSERT_EQ(pdf.pageCount(), 3);
    // Page 1 holds A's header 10 + 16 rows × 10 + footer 10 = 180 mm, leaving 10. B's header alone
    // would fit there, but its first row would not, so both move. Page 2 holds the header and 18
    // rows (190 mm). Page 3 holds the repeated header, 7 rows and the footer. Sums: 16 × 1.10 =
    // 17.60 and 25 × 0.05 = 1.25.
    EXPECT_TRUE(pdf.lines(0).last().startsWith(QStringLiteral("GF-A 17.60 16笔"))) << pdf.pages[0].toStdString();
    EXPECT_FALSE(pdf.pages[0].contains(QStringLiteral("GH-B")));
    EXPECT_TRUE(pdf.lines(1).first().startsWith(QStringLiteral("GH-B"))) << pdf.pages[1].toStdString();
    EXPECT_TRUE(pdf.lines(2).first().startsWith(QStringLiteral("GH-B"))) << pdf.pages[2].toStdString();   // repeated
    EXPECT_EQ(markersPerPage(pdf, QStringLiteral("R-"))[1].size(), 18);
    EXPECT_EQ(markersPerPage(pdf, QStringLiteral("R-"))[2].size(), 7);
    EXPECT_TRUE(pdf.lines(2).last().startsWith(QStringLiteral("GF-B 1.25 25笔")));
}

TEST_F(RenderTest, ForcedBreaksStartNewPagesWithoutEmptyOnes)
{
    const QString rows = QStringLiteral("G,N\r\nA,1\r\nA,2\r\nB,3\r\nC,4\r\n");
    // pageBreakBefore on the group header puts each group on its own page, and A breaks away from
    // the title too: title, A, B, C gives 4 pages.
    const QString byGroup = page(QStringLiteral(
        "<Title height=\"10\">%1</Title><Data dataSet=\"#0\"><Group by=\"G\"><Header height=\"10\" pageBreakBefore=\"true\">%2</Header></Group>"
        "<Row height=\"10\">%3</Row></Data>")
        .arg(text(QStringLiteral("TITLE")), text(QStringLiteral("GH-[G]")), text(QStringLiteral("R-[N]"))));
    const PdfText groups = render(input(byGroup, {csv(QStringLiteral("d"), rows)}));
    ASSERT_EQ(groups.pageCount(), 4);   // the title, then one group a page
    EXPECT_EQ(groups.lines(0), QStringList{QStringLiteral("TITLE")});
    EXPECT_EQ(groups.lines(1), (QStringList{QStringLiteral("GH-A"), QStringLiteral("R-1"), QStringLiteral("R-2")}));
    EXPECT_EQ(groups.lines(3), (QStringList{QStringLiteral("GH-C"), QStringLiteral("R-4")}));

    // pageBreakAfter on every row breaks after rows 1 to 3 only; the last row makes no trailing
    // empty page.
    const QString afterEachRow = page(QStringLiteral("<Data dataSet=\"#0\"><Row height=\"10\" pageBreakAfter=\"true\">%1</Row></Data>")
                                          .arg(text(QStringLiteral("R-[N]"))));
    const PdfText rowsOnly = render(input(afterEachRow, {csv(QStringLiteral("d"), rows)}));
    ASSERT_EQ(rowsOnly.pageCount(), 4);   // no empty page after the last row
    EXPECT_EQ(rowsOnly.lines(3), QStringList{QStringLiteral("R-4")});
}

TEST_F(RenderTest, AGrowingBandIsNeverSplitAcrossPages)
{
    QString rows = QStringLiteral("N,Words\r\n");
    // Row n has 4 + (n × 7 mod 23) words, between 4 and 26. Row 3 has 25 words and row 4 has 9, so
    // some rows grow past their 6 mm.
    for (int n = 1; n <= 30; ++n) {
        QStringList words;
        for (int w = 1; w <= 4 + (n * 7) % 23; ++w)
            words << QStringLiteral("W%1x%2").arg(n).arg(w);
        rows += QStringLiteral("%1,%2\r\n").arg(n).arg(words.join(u' '));
    }
    const QString layout = page(QStringLiteral(
        "<Data dataSet=\"#0\"><Row height=\"6\"><Text x=\"0\" y=\"0\" w=\"40\" h=\"6\" grow=\"true\" border=\"all\">[Words]</Text>"
        "<Text x=\"50\" y=\"0\" w=\"20\" h=\"6\" stretch=\"true\" border=\"all\">END[N]</Text></Row></Data>"));
    int pages = 0;
    const PdfText pdf = render(input(layout, {csv(QStringLiteral("d"), rows)}), &pages);
    ASSERT_GT(pages, 2);
    for (int n = 1; n <= 30; ++n) {
        int pageOfRow = -1;
        for (int w = 1; w <= 4 + (n * 7) % 23; ++w) {
            const QString word = QStringLiteral("W%1x%2 ").arg(n).arg(w);
            int found = -1;
            for (int p = 0; p < pages; ++p)
                if ((pdf.pages[p] + u' ').contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(word.trimmed()))))
                    found = p;
            ASSERT_GE(found, 0) << word.toStdString();
            if (pageOfRow < 0)
                pageOfRow = found;
            EXPECT_EQ(found, pageOfRow) << "row " << n << " split at " << word.toStdString();
        }
        EXPECT_TRUE(pdf.pages[pageOfRow].contains(QStringLiteral("END%1").arg(n)));
    }
}

TEST_F(RenderTest, PrintsDetailRowsUnderTheirMasterWithSums)
{
    const DataSetPtr master = csv(QStringLiteral("缴款"), QStringLiteral("FAD01,FAD02\r\n7,JK-7\r\n8,JK-8\r\n9,JK-9\r\n"));
    const DataSetPtr detail = csv(QStringLiteral("支付"), QStringLiteral("FAD01,VBL14,VBL13\r\n8,银联卡,10.0100\r\n7,现金,1.2000\r\n8,现金,5.0000\r\n"));
    // Detail rows join their master where FAD01 is equal, in the detail data's own order.
    // sum(支付.VBL13) in the master row adds only that master's details, so JK-8 gets 10.01 + 5.00 =
    // 15.01. JK-9 has no details but still prints its footer with 0.00. The 'report' scope adds
    // all details: 1.20 + 15.01 = 16.21.
    const QString layout = page(QStringLiteral(
        "<Data dataSet=\"缴款\"><Row height=\"8\">%1</Row>"
        "<Data dataSet=\"支付\" masterField=\"FAD01\" detailField=\"FAD01\"><Row height=\"8\">%2</Row><Footer height=\"8\">%3</Footer></Data>"
        "<Footer height=\"8\">%4</Footer></Data>"
        "<Summary height=\"8\">%5</Summary>")
        .arg(text(QStringLiteral("M-[FAD02] 共[sum(支付.VBL13):0.00]"), QString(), 100), text(QStringLiteral("D-[VBL14] [VBL13:0.00]")),
             text(QStringLiteral("小计[FAD02] [sum(VBL13):0.00]")), text(QStringLiteral("缴款[count()]张")),
             text(QStringLiteral("全部[sum(VBL13, 'report'):0.00] [VBL14]"), QString(), 100)));
    ReportInput in = input(layout);
    // The data sets are given by name here, not by index, so dataSet="缴款" finds them by their CSV
    // names.
    in.namedDataSets = {master, detail};
    const PdfText pdf = render(std::move(in));
    QStringList lines = pdf.lines(0);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("M-JK-7 共1.20"), QStringLiteral("D-现金 1.20"), QStringLiteral("小计JK-7 1.20"),
                                  QStringLiteral("M-JK-8 共15.01"), QStringLiteral("D-银联卡 10.01"), QStringLiteral("D-现金 5.00"),
                                  QStringLiteral("小计JK-8 15.01"), QStringLiteral("M-JK-9 共0.00"), QStringLiteral("小计JK-9 0.00"),
                                  QStringLiteral("缴款3张"), QStringLiteral("全部16.21 银联卡")}));
}

TEST_F(RenderTest, SumsThePageAndUsesVariables)
{
    const QString rows = numberedRows(30, [](int i) { return QStringLiteral("R%1,%2").arg(i).arg(i); }, QStringLiteral("N,A"));
    // 标题 is not supplied and falls back to its default; FAD01 is overridden by the input's
    // variables to 42.
    const QString layout = page(QStringLiteral(
        "<Variable name=\"标题\" default=\"默认标题\"/><Variable name=\"FAD01\" default=\"0\"/>"
        "<Title height=\"10\">%1</Title><Data dataSet=\"#0\"><Row height=\"10\">%2</Row></Data>"
        "<PageFooter height=\"10\">%3</PageFooter>")
        .arg(text(QStringLiteral("[标题]-[FAD01]-[Date:yyyy-MM-dd]")), text(QStringLiteral("[N]")),
             text(QStringLiteral("页小计[sum(A, 'page')] 行[count(A, 'page')]"))));
    ReportInput in = input(layout, {csv(QStringLiteral("d"), rows)});
    in.variables.insert(QStringLiteral("FAD01"), QStringLiteral("42"));
    const PdfText pdf = render(std::move(in));
    // Page 1: the title 10 + 17 rows × 10 + the footer 10 = 190 mm. The page sums are 1 + … + 17 =
    // 153 and 465 − 153 = 312 for rows 18 to 30.
    ASSERT_EQ(pdf.pageCount(), 2);   // 17 rows under the title, 13 on page 2
    EXPECT_TRUE(pdf.pages[0].contains(QStringLiteral("默认标题-42-2024-05-06")));
    EXPECT_TRUE(pdf.pages[0].contains(QStringLiteral("页小计153 行17"))) << pdf.pages[0].toStdString();   // 1 + … + 17
    EXPECT_TRUE(pdf.pages[1].contains(QStringLiteral("页小计312 行13")));   // 18 + … + 30
}

TEST_F(RenderTest, ABandTallerThanThePageGetsAPageOfItsOwn)
{
    // A 400 mm row is taller than the 190 mm body, so each row takes a page of its own.
    const QString layout = page(QStringLiteral("<Title height=\"20\">%1</Title><Data dataSet=\"#0\"><Row height=\"400\">%2</Row></Data>")
                                    .arg(text(QStringLiteral("TITLE")), text(QStringLiteral("TALL-[N]"))));
    const PdfText pdf = render(input(layout, {csv(QStringLiteral("d"), QStringLiteral("N\r\n1\r\n2\r\n"))}));
    // It does not fit under the title: it starts the next page and is cut at its bottom.
    ASSERT_EQ(pdf.pageCount(), 3);
    EXPECT_EQ(pdf.lines(0), QStringList{QStringLiteral("TITLE")});
    EXPECT_EQ(pdf.lines(1), QStringList{QStringLiteral("TALL-1")});
    EXPECT_EQ(pdf.lines(2), QStringList{QStringLiteral("TALL-2")});
}

// With no rows, the header and footer still print and no Row band appears; count() is 0 and sum()
// is 0.
TEST_F(RenderTest, AnEmptyDataSetStillGivesOnePage)
{
    const QString layout = page(QStringLiteral("<Data dataSet=\"#0\"><Header height=\"8\">%1</Header><Row height=\"8\">%2</Row>"
                                               "<Footer height=\"8\">%3</Footer></Data>")
                                    .arg(text(QStringLiteral("HEAD")), text(QStringLiteral("[N]")), text(QStringLiteral("共[count()]行 [sum(N)]"))));
    const PdfText pdf = render(input(layout, {csv(QStringLiteral("d"), QStringLiteral("N\r\n"))}));
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_EQ(pdf.lines(0), (QStringList{QStringLiteral("HEAD"), QStringLiteral("共0行 0")}));
}

TEST_F(RenderTest, ReportsLayoutAndDataFaultsClearly)
{
    const DataSetPtr data = csv(QStringLiteral("支付"), QStringLiteral("N,A\r\n1,x\r\n"));
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("<Data dataSet=\"缴款\"><Row/></Data>"), QStringLiteral("数据集[缴款]不存在（已有：支付）")},
        {QStringLiteral("<Data dataSet=\"#0\"><Row>%1</Row></Data>").arg(text(QStringLiteral("[NoSuch]"))),
         QStringLiteral("未知的字段或变量[NoSuch]")},
        {QStringLiteral("<Summary>%1</Summary>").arg(text(QStringLiteral("[sum(A)]"))), QStringLiteral("sum 的值“x”不是数字")},
        {QStringLiteral("<Summary>%1</Summary>").arg(text(QStringLiteral("[支付.Z]"))), QStringLiteral("数据集[支付]没有字段[Z]")},
        {QStringLiteral("<Data dataSet=\"#0\"><Row/><Data dataSet=\"#0\" masterField=\"Q\" detailField=\"N\"><Row/></Data></Data>"),
         QStringLiteral("主数据集[#0]没有字段[Q]")},
        {QStringLiteral("<Data dataSet=\"#0\"><Group by=\"1 +\"/><Row/></Data>"), QStringLiteral("分组的条件 [1 +] 有误")},
    };
    // A fault may surface when the document is built, counted or drawn, so all three happen inside
    // the try. Every case has a non-empty fragment, so getting past the drawing is a failure.
    for (const auto& [bands, fragment] : cases) {
        try {
            ReportDocument document(input(page(bands), {data}));
            document.pageCount();
            QImage image(100, 100, QImage::Format_ARGB32);
            QPainter painter(&image);
            document.drawPage(painter, 0, 1);
            EXPECT_TRUE(fragment.isEmpty()) << "accepted " << bands.toStdString();
        } catch (const ReportError& e) {
            EXPECT_FALSE(fragment.isEmpty()) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(fragment)) << fragment.toStdString() << " → " << e.text().toStdString();
        }
    }
}

TEST_F(RenderTest, DrawsAnyPageOnItsOwn)
{
    const QString rows = numberedRows(60, [](int i) { return QStringLiteral("%1").arg(i); }, QStringLiteral("N"));
    const QString layout = page(QStringLiteral("<Data dataSet=\"#0\"><Row height=\"10\">%1</Row></Data>").arg(text(QStringLiteral("[N]"))));
    ReportDocument document(input(layout, {csv(QStringLiteral("d"), rows)}));
    // 60 rows of 10 mm at 19 per 190 mm page give 19, 19, 19 and 3: four pages.
    ASSERT_EQ(document.pageCount(), 4);
    QImage image(148, 210, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Draws only the last page, without drawing earlier ones; any dark pixel shows its row text
    // was painted.
    document.drawPage(painter, 3, 1.0);
    painter.end();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 0);
    // A new painter, because the first one was ended; index 4 is one past the last page and must
    // throw.
    QPainter again(&image);
    EXPECT_THROW(document.drawPage(again, 4, 1.0), ReportError);
}
