// Packets of memory-table rows in the host library's XML documents.
#include "ModuleTestHost.h"

#include "data/uDataSetXML.h"
#include "data/uMemTable.h"
#include "frame/uIApplication.h"

#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

// Fixture for the dataset-to-XML tests: each test gets a fresh host, a document rooted at Root and
// a three-row table. Members are destroyed in reverse order, so the table goes first, then the
// document, then the host.
class DataSetXMLTest : public qvtest::ModuleTest {
protected:
    void SetUp() override
    {
        qvtest::ModuleTest::SetUp();
        // The user and the EmpId/EmpName login values set here are what AppendOperInfo writes out;
        // the login time surfaces as "2014-03-05 08:30:15".
        host.app->setUser({7, QStringLiteral("u7"), QStringLiteral("用户七"),
                           QDateTime(QDate(2014, 3, 5), QTime(8, 30, 15))});
        host.library->setLoginValue(QStringLiteral("EmpId"), QStringLiteral("12"));
        host.library->setLoginValue(QStringLiteral("EmpName"), QStringLiteral("张三"));
        // The host is set and attached before NewXMLDocument is called, so the document is made by
        // the configured application.
        QvApplication->SetHost(host.app.get());
        QvApplication->Attach();
        doc = QvApplication->NewXMLDocument();
        // The root element is named Root, so every "/Root/..." path below creates or addresses a
        // child of it.
        OleCheck(doc->NewDocument(QvWide(QStringLiteral("Root")).in()), doc.get());

        // Seven fields, one per value kind the writer formats differently; they must all be added
        // before Open.
        table.AddField(QStringLiteral("FAK01"), TFieldType::ftInteger);
        table.AddField(QStringLiteral("Name"), TFieldType::ftString);
        table.AddField(QStringLiteral("Amount"), TFieldType::ftCurrency);
        table.AddField(QStringLiteral("Day"), TFieldType::ftDate);
        table.AddField(QStringLiteral("At"), TFieldType::ftTime);
        table.AddField(QStringLiteral("Photo"), TFieldType::ftBlob);
        table.AddField(QStringLiteral("Done"), TFieldType::ftBoolean);
        table.Open();
        // Currency raw values are scaled by 10000 here: 125000 gives "12.5" and -10000 gives "-1"
        // in the asserts.
        AddRow(1, QStringLiteral("甲"), Currency::fromRaw(125000), true);
        AddRow(2, QStringLiteral("乙"), std::nullopt, false);
        AddRow(3, QStringLiteral("丙"), Currency::fromRaw(-10000), true);
    }

    // Appends and posts one row. A missing amount or withDates false leaves those fields null,
    // which is how the null-omission cases are built. Done is true only for id 1.
    void AddRow(int id, const QString& name, std::optional<Currency> amount, bool withDates)
    {
        table.Append();
        table.FieldByName(QStringLiteral("FAK01")).SetAsInteger(id);
        table.FieldByName(QStringLiteral("Name")).SetAsString(name);
        if (amount)
            table.FieldByName(QStringLiteral("Amount")).SetAsCurrency(*amount);
        if (withDates) {
            table.FieldByName(QStringLiteral("Day")).SetValue(QDate(2014, 3, 5));
            table.FieldByName(QStringLiteral("At")).SetValue(QTime(8, 30, 0, 120));
            // Two raw bytes, 0x01 and 0xAB, expected back as the upper-case hex text "01AB".
            table.FieldByName(QStringLiteral("Photo")).SetAsBytes(QByteArray("\x01\xab", 2));
        }
        table.FieldByName(QStringLiteral("Done")).SetAsBoolean(id == 1);
        table.Post();
    }

    // Reserializes the whole document on each call, so it reflects every write made so far.
    // EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's fatal asserts need a void
    // function.
    QDomDocument Parsed() const
    {
        QvWide text;
        OleCheck(doc->GetXML(text.out()), doc.get());
        QDomDocument dom;
        EXPECT_TRUE(dom.setContent(text.toQString()));
        return dom;
    }

    qvtest::TTestHost host;
    QvPtr<TQVXMLDocument> doc;
    TMemTable table;
};

TEST_F(DataSetXMLTest, RowsWithRecordIdTypedValuesAndNullsLeftOut)
{
    // Start from row 2 to show that a plain export still writes every row from the first and then
    // puts the cursor back.
    table.SetRecNo(2);
    DataSetToXML(table, doc.get(), QStringLiteral("/Root/FAK1"));
    EXPECT_EQ(table.RecNo(), 2) << "the cursor is back where it was";

    const QDomElement fak1 = Parsed().documentElement().firstChildElement(QStringLiteral("FAK1"));
    ASSERT_FALSE(fak1.isNull());
    const QDomNodeList rows = fak1.elementsByTagName(QStringLiteral("Ie"));
    ASSERT_EQ(rows.size(), 3);
    const QDomElement first = rows.at(0).toElement();
    EXPECT_EQ(first.attribute(QStringLiteral("RecordID")), QStringLiteral("1"));
    EXPECT_EQ(first.attribute(QStringLiteral("FAK01")), QStringLiteral("1"));
    EXPECT_EQ(first.attribute(QStringLiteral("Name")), QStringLiteral("甲"));
    EXPECT_EQ(first.attribute(QStringLiteral("Amount")), QStringLiteral("12.5"));
    // A date-only field is written with a zero time, and a time-only field, two lines below, with
    // the date part 1899-12-30; both use milliseconds after a colon.
    EXPECT_EQ(first.attribute(QStringLiteral("Day")), QStringLiteral("2014-03-05 00:00:00:000"));
    EXPECT_EQ(first.attribute(QStringLiteral("At")), QStringLiteral("1899-12-30 08:30:00:120"));
    EXPECT_EQ(first.attribute(QStringLiteral("Photo")), QStringLiteral("01AB"));
    EXPECT_EQ(first.attribute(QStringLiteral("Done")), QStringLiteral("true"));

    const QDomElement second = rows.at(1).toElement();
    EXPECT_EQ(second.attribute(QStringLiteral("RecordID")), QStringLiteral("2"));
    // Row 2 was added with no amount and no dates, so those attributes must be absent rather than
    // empty.
    for (const char* omitted : {"Amount", "Day", "At", "Photo"})
        EXPECT_FALSE(second.hasAttribute(QLatin1String(omitted))) << omitted;
    EXPECT_EQ(rows.at(2).toElement().attribute(QStringLiteral("Amount")), QStringLiteral("-1"));
}

TEST_F(DataSetXMLTest, NamedFieldsInTheirOrderAndMissingOnesSkipped)
{
    // "selected" is not a field of the table and is skipped without error; the fields are written
    // in the listed order.
    DataSetFieldsToXML(table, doc.get(), QStringLiteral("/Root/FAD"),
                       {QStringLiteral("Name"), QStringLiteral("selected"), QStringLiteral("FAK01")});
    const QDomElement row = Parsed().documentElement().firstChildElement(QStringLiteral("FAD")).firstChildElement();
    // Three attributes: the two existing named fields plus one more, which the element-mode test
    // shows is RecordID.
    EXPECT_EQ(row.attributes().size(), 3);
    EXPECT_EQ(row.attribute(QStringLiteral("Name")), QStringLiteral("甲"));
    EXPECT_EQ(row.attribute(QStringLiteral("FAK01")), QStringLiteral("1"));
    EXPECT_FALSE(row.hasAttribute(QStringLiteral("Amount")));
}

TEST_F(DataSetXMLTest, MaxRowsFromTheCurrentRowAndStepPast)
{
    table.SetRecNo(2);
    // With these trailing arguments only one row is written, the current one (row 2). The final
    // true moves the cursor on to row 3.
    DataSetToXML(table, doc.get(), QStringLiteral("/Root/VCI"), QStringLiteral("Ie"), true, 1, true);
    EXPECT_EQ(table.RecNo(), 3);
    // The same call with the final false writes the current row (row 3) and leaves the cursor on
    // it.
    DataSetToXML(table, doc.get(), QStringLiteral("/Root/VBL"), QStringLiteral("Ie"), true, 1, false);
    EXPECT_EQ(table.RecNo(), 3);
    const QDomElement root = Parsed().documentElement();
    EXPECT_EQ(root.firstChildElement(QStringLiteral("VCI")).firstChildElement().attribute(QStringLiteral("FAK01")),
              QStringLiteral("2"));
    EXPECT_EQ(root.firstChildElement(QStringLiteral("VBL")).firstChildElement().attribute(QStringLiteral("FAK01")),
              QStringLiteral("3"));
}

TEST_F(DataSetXMLTest, EmptyTableStillGetsOperInfo)
{
    TMemTable empty;
    empty.AddField(QStringLiteral("A"), TFieldType::ftInteger);
    empty.Open();
    // An empty table still creates its target node, just with no row children.
    DataSetToXML(empty, doc.get(), QStringLiteral("/Root/FAH1"));
    // OperInfo is appended as a separate element under the root, independent of any dataset node.
    AppendOperInfo(doc.get());
    const QDomElement root = Parsed().documentElement();
    const QDomElement fah1 = root.firstChildElement(QStringLiteral("FAH1"));
    ASSERT_FALSE(fah1.isNull());
    EXPECT_TRUE(fah1.firstChildElement().isNull());
    const QDomElement info = root.firstChildElement(QStringLiteral("OperInfo"));
    ASSERT_FALSE(info.isNull());
    EXPECT_EQ(info.attribute(QStringLiteral("UserId")), QStringLiteral("7"));
    EXPECT_EQ(info.attribute(QStringLiteral("UserCode")), QStringLiteral("u7"));
    EXPECT_EQ(info.attribute(QStringLiteral("UserLoginDate")), QStringLiteral("2014-03-05 08:30:15"));
    EXPECT_EQ(info.attribute(QStringLiteral("EmpId")), QStringLiteral("12"));
    EXPECT_EQ(info.attribute(QStringLiteral("EmpName")), QStringLiteral("张三"));
    EXPECT_EQ(info.attribute(QStringLiteral("FileVer")), FileVersion());
    // With no ProxyLogin value, no proxy attributes are written.
    EXPECT_FALSE(info.hasAttribute(QStringLiteral("ProxyEmpNo")));
}

TEST_F(DataSetXMLTest, ProxyLoginAddsTheProxy)
{
    // ProxyLogin "1" is what makes ProxyEmpNo and ProxyEmpName appear in OperInfo.
    host.library->setLoginValue(QStringLiteral("ProxyLogin"), QStringLiteral("1"));
    host.library->setLoginValue(QStringLiteral("ProxyEmpNo"), QStringLiteral("P01"));
    host.library->setLoginValue(QStringLiteral("ProxyEmpName"), QStringLiteral("代理"));
    AppendOperInfo(doc.get());
    const QDomElement info = Parsed().documentElement().firstChildElement(QStringLiteral("OperInfo"));
    EXPECT_EQ(info.attribute(QStringLiteral("ProxyEmpNo")), QStringLiteral("P01"));
    EXPECT_EQ(info.attribute(QStringLiteral("ProxyEmpName")), QStringLiteral("代理"));
}

TEST_F(DataSetXMLTest, ElementModeAndVisibleFieldsOnly)
{
    // Name is hidden, so the visible-only flag must drop it even though it is listed.
    table.FieldByName(QStringLiteral("Name")).SetVisible(false);
    // With these trailing arguments each value becomes a child element with the value as text,
    // RecordID included, instead of an attribute.
    DataSetFieldsToXML(table, doc.get(), QStringLiteral("/Root/BillInfo"),
                       {QStringLiteral("FAK01"), QStringLiteral("Name"), QStringLiteral("Amount")}, QStringLiteral("Ie"),
                       false, 0, true, true);
    const QDomElement row =
        Parsed().documentElement().firstChildElement(QStringLiteral("BillInfo")).firstChildElement(QStringLiteral("Ie"));
    EXPECT_EQ(row.attributes().size(), 0);
    EXPECT_EQ(row.firstChildElement(QStringLiteral("RecordID")).text(), QStringLiteral("1"));
    EXPECT_EQ(row.firstChildElement(QStringLiteral("FAK01")).text(), QStringLiteral("1"));
    EXPECT_EQ(row.firstChildElement(QStringLiteral("Amount")).text(), QStringLiteral("12.5"));
    EXPECT_TRUE(row.firstChildElement(QStringLiteral("Name")).isNull()) << "hidden fields stay out";
}

TEST_F(DataSetXMLTest, AClosedTableIsRefused)
{
    // Exporting from a closed table must throw the library Exception with the exact message below.
    // FAIL is reached only if no exception is raised.
    table.Close();
    try {
        DataSetToXML(table, doc.get(), QStringLiteral("/Root/FAA"));
        FAIL() << "refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("源数据集未打开."));
    }
}

} // namespace
