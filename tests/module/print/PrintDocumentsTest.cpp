// The bill configuration documents the module hands the host's bill
// interfaces, and the query runner's request text: built and read without a
// host.
#include "../bills/TestPrinters.h"

#include "frame/uIApplication.h"
#include "print/uQVInvoice.h"
#include "print/uReportQuery.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// The element names and values of a document, in order; empty when it is
// not well-formed XML.
QList<std::pair<QString, QString>> ReadDocument(const QString& Text)
{
    // Collects a name and its text for each start element except the Root and Config wrappers.
    // readElementText reads up to the matching end element, so the values are the elements
    // directly under Config. Any parse error drops the whole list, so a malformed document shows
    // up as empty rather than as a partial match.
    QList<std::pair<QString, QString>> values;
    QXmlStreamReader xml(Text);
    QString name;
    while (!xml.atEnd()) {
        xml.readNext();
        // Root and Config clear the current name, so the wrappers are never recorded as values of
        // their own.
        if (xml.isStartElement() && xml.name() != QLatin1String("Root") && xml.name() != QLatin1String("Config"))
            name = xml.name().toString();
        else if (xml.isStartElement())
            name.clear();
        if (xml.isStartElement() && !name.isEmpty())
            values.append({name, xml.readElementText()});
    }
    // An error found after some values were read still discards them all.
    if (xml.hasError())
        return {};
    return values;
}

// Only the element names, in document order, so a document's shape can be compared with an
// expected list.
QStringList Names(const QList<std::pair<QString, QString>>& Values)
{
    QStringList names;
    for (const auto& value : Values)
        names << value.first;
    return names;
}

// The first element of the name wins. A missing element gives "(missing)" rather than an empty
// string, so a check that expects empty text, such as an empty VAK01S, fails when the element is
// left out.
QString ValueOf(const QList<std::pair<QString, QString>>& Values, const QString& Name)
{
    for (const auto& value : Values)
        if (value.first == Name)
            return value.second;
    return QStringLiteral("(missing)");
}

// A bill whose fields each hold a distinct value, so each value's place in a document can be told
// apart. The cases below start from it and override single fields.
TBillPrint Bill()
{
    TBillPrint bill;
    bill.PrintMode = 1;
    bill.BillNo = QStringLiteral("MZ000123");
    bill.FAC04 = 41;
    bill.FAC03 = QStringLiteral("F-9");
    bill.VAA07 = 3;
    bill.Remark = QStringLiteral("备注");
    bill.Title = QStringLiteral("某某公司");
    bill.TaxpayerId = QStringLiteral("91110000");
    bill.FormatId = 17;
    return bill;
}

TEST(BillDocuments, EachDocumentHasItsElementsInOrderWithoutDeclarationOrAttributes)
{
    const TBillPrint bill = Bill();
    // Compared as exact text: no XML declaration, no attributes, and every element inside
    // Root/Config in a fixed order. Both VAK01 and FAC04 carry bill.FAC04 (41), and FAC08/FAC09
    // are written even though the bill sets nothing for them.
    const QString registration = TQVInvoice::RegistrationDocument(bill, 0);
    EXPECT_EQ(registration,
              QStringLiteral("<Root><Config><PrintMode>1</PrintMode><BillType>1</BillType><BillNO>MZ000123</BillNO>"
                             "<VAA07>3</VAA07><VAK01>41</VAK01><FAC04>41</FAC04><Place>4</Place><VAI04>F-9</VAI04>"
                             "<FAB14>备注</FAB14><FAC05>某某公司</FAC05><FAC06>91110000</FAC06><FAC08></FAC08><FAC09></FAC09>"
                             "<ReportCode>HIS.S.000001</ReportCode><ReportFormID>17</ReportFormID></Config></Root>"));
    // The second argument 1 changes the report code.
    EXPECT_EQ(ValueOf(ReadDocument(TQVInvoice::RegistrationDocument(bill, 1)), QStringLiteral("ReportCode")),
              QStringLiteral("QV.Rate.S.000002"));
    // Compared with the registration document, the outpatient one drops VAA07 and adds VAK01S,
    // VAK28, PEC01 and FAC01.
    EXPECT_EQ(Names(ReadDocument(TQVInvoice::OutpatientDocument(bill, 0))),
              (QStringList{"PrintMode", "BillType", "BillNO", "VAK01", "VAK01S", "FAC04", "Place", "VAI04", "FAB14", "FAC05",
                           "FAC06", "FAC08", "FAC09", "VAK28", "PEC01", "FAC01", "ReportCode", "ReportFormID"}));
    // The prepayment builder takes no second argument. It writes VBL01 and ACF01 where the others
    // write VAK01 and Place.
    const auto prepayment = ReadDocument(TQVInvoice::PrepaymentDocument(bill));
    EXPECT_EQ(Names(prepayment), (QStringList{"PrintMode", "BillType", "BillNO", "VAA07", "VBL01", "FAC04", "ACF01", "VAI04",
                                              "FAB14", "FAC05", "FAC06", "FAC08", "FAC09", "ReportCode", "ReportFormID"}));
    // The test bill sets none of BillType, ACF01 or ReportCode, so these three values come from
    // the builder itself.
    EXPECT_EQ(ValueOf(prepayment, QStringLiteral("BillType")), QStringLiteral("0"));
    EXPECT_EQ(ValueOf(prepayment, QStringLiteral("ACF01")), QStringLiteral("2"));
    EXPECT_EQ(ValueOf(prepayment, QStringLiteral("ReportCode")), QStringLiteral("HIS.S.000003"));
    // The inpatient names are the outpatient names without VAK28, PEC01 and FAC01.
    const auto inpatient = ReadDocument(TQVInvoice::InpatientDocument(bill, 0));
    EXPECT_EQ(Names(inpatient), (QStringList{"PrintMode", "BillType", "BillNO", "VAK01", "VAK01S", "FAC04", "Place", "VAI04",
                                             "FAB14", "FAC05", "FAC06", "FAC08", "FAC09", "ReportCode", "ReportFormID"}));
    EXPECT_EQ(ValueOf(inpatient, QStringLiteral("ReportCode")), QStringLiteral("HIS.S.000006"));
    EXPECT_EQ(ValueOf(ReadDocument(TQVInvoice::InpatientDocument(bill, 1)), QStringLiteral("ReportCode")),
              QStringLiteral("QV.Rate.S.000001"));
}

// Four keys are tried in order: FAC04, FAC04S, VAK28, PEC01. Each key has a bill code and a paper
// code, and the receipt flag picks between them. Trace of {0, "", 5, 0, 1}: FAC04 is 0 and FAC04S
// is empty, so both are skipped. VAK28 is 5, which selects the ByVAK28 pair, and flag 1 selects
// the Paper code. The first row keeps its FAC04 code even though every later key is set too.
TEST(BillDocuments, TheOutpatientReportCodeFollowsTheFirstKeyThatIsGiven)
{
    struct Case {
        int FAC04;
        QString FAC04S;
        int VAK28;
        int PEC01;
        int ReceiptFlag;
        QString Code;
    };
    // In the last two rows no key counts as given; a FAC04 of -3 counts as not given as well.
    // ReportCode must then still be present, but with empty text.
    const QList<Case> cases = {
        {41, QStringLiteral("S1"), 5, 6, 0, QStringLiteral("HIS.S.000004")},
        {41, QString(), 0, 0, 1, QStringLiteral("HIS.S.000005")},
        {0, QStringLiteral("S1"), 5, 6, 0, QStringLiteral("ZD.MP00110")},
        {0, QStringLiteral("S1"), 0, 0, 1, QStringLiteral("ZD.MP00111")},
        {0, QString(), 5, 6, 0, QStringLiteral("GroupInspection_Bill_ByVAK28")},
        {0, QString(), 5, 0, 1, QStringLiteral("GroupInspection.Paper_ByVAK28")},
        {0, QString(), 0, 6, 0, QStringLiteral("GroupInspection_Bill_ByPEC01")},
        {0, QString(), 0, 6, 1, QStringLiteral("GroupInspection.Paper_ByPEC01")},
        {0, QString(), 0, 0, 0, QString()},
        {-3, QString(), 0, 0, 0, QString()},
    };
    for (const Case& c : cases) {
        TBillPrint bill = Bill();
        bill.FAC04 = c.FAC04;
        bill.FAC04S = c.FAC04S;
        bill.VAK28 = c.VAK28;
        bill.PEC01 = c.PEC01;
        const auto document = ReadDocument(TQVInvoice::OutpatientDocument(bill, c.ReceiptFlag));
        EXPECT_EQ(ValueOf(document, QStringLiteral("ReportCode")), c.Code) << c.Code.toStdString();
        // VAK01S carries FAC04S exactly as given, including when it is empty.
        EXPECT_EQ(ValueOf(document, QStringLiteral("VAK01S")), c.FAC04S);
        // BillType is 1 minus the flag: "1" for flag 0 and "0" for flag 1.
        EXPECT_EQ(ValueOf(document, QStringLiteral("BillType")), QString::number(1 - c.ReceiptFlag));
    }
}

// A remark, title or number holding markup characters must not break the
// document the host reads.
TEST(BillDocuments, ValuesWithMarkupCharactersKeepTheDocumentWellFormed)
{
    TBillPrint bill = Bill();
    // These values contain <, &, > and both kinds of quote. The bill number would close BillNO and
    // open a new element if it were written unescaped.
    bill.Remark = QStringLiteral("押金<500元 & 退款>0");
    bill.Title = QStringLiteral("A&B \"公司\" 'x'");
    bill.BillNo = QStringLiteral("MZ</BillNO><X>");
    for (const QString& document : {TQVInvoice::RegistrationDocument(bill, 0), TQVInvoice::OutpatientDocument(bill, 0),
                                    TQVInvoice::PrepaymentDocument(bill), TQVInvoice::InpatientDocument(bill, 1)}) {
        const auto values = ReadDocument(document);
        // ReadDocument returns empty on a parse error, so the assertion proves the document is
        // well-formed. Reading back the original text then proves each value was escaped and
        // unescaped exactly.
        ASSERT_FALSE(values.isEmpty()) << document.toStdString();
        EXPECT_EQ(ValueOf(values, QStringLiteral("FAB14")), bill.Remark);
        EXPECT_EQ(ValueOf(values, QStringLiteral("FAC05")), bill.Title);
        EXPECT_EQ(ValueOf(values, QStringLiteral("BillNO")), bill.BillNo);
    }
}

TEST(QueryRequest, ValuesAreTheFirstLineOfTheirNameAndTheStatementIsHexadecimalGbk)
{
    const QString sql = QStringLiteral("SELECT FAB03 FROM FAB1 WHERE BCE03 = :Who -- 收费员");
    // A "$SQL=" line holding StrToHex of the statement, then name=value lines separated by CRLF.
    // The last line is separated by a bare "\n".
    const QString request = QStringLiteral("$SQL=") + StrToHex(sql) +
                            QStringLiteral("\r\nwho=王芳\r\n#Who=显示\r\nWho=李强\r\nEmpty=\r\nPlain=a=b\nLast=1");
    // Statement undoes StrToHex, so the statement comes back intact, including its non-ASCII
    // comment.
    EXPECT_EQ(Report_Query::Statement(request), sql);
    // The names are matched without regard to case. The earlier "who" line wins over the later
    // "Who" line.
    EXPECT_EQ(Report_Query::Value(request, QStringLiteral("Who")), QStringLiteral("王芳"));
    // The '#' is part of the name, so "#who" finds the "#Who" line and not the "Who" lines.
    EXPECT_EQ(Report_Query::Value(request, QStringLiteral("#who")), QStringLiteral("显示"));
    EXPECT_EQ(Report_Query::Value(request, QStringLiteral("Empty")), QString());
    // Only the first '=' splits a line. The bare "\n" also ends a line, which is why Plain gives
    // "a=b" and Last can still be found.
    EXPECT_EQ(Report_Query::Value(request, QStringLiteral("Plain")), QStringLiteral("a=b"));
    EXPECT_EQ(Report_Query::Value(request, QStringLiteral("Last")), QStringLiteral("1"));
    EXPECT_TRUE(Report_Query::Value(request, QStringLiteral("Missing")).isEmpty());
    // Text without a "$SQL=" line gives no statement.
    EXPECT_TRUE(Report_Query::Statement(QStringLiteral("Who=1")).isEmpty());
}

} // namespace
