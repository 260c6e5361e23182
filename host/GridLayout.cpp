/*
 * Reads and writes grid layout documents. parse streams through the XML with a depth counter and
 * keeps three things: the root's attributes, the attributes of each depth-2 Ie element, and the
 * text of depth-2 CustomFilter elements. Everything else is discarded. toXml writes those three
 * parts back in a fixed shape. XmlAttributeList holds attributes as an ordered list of name/value
 * pairs, so a round trip keeps their order.
 */
#include "GridLayout.h"

#include "QvComObject.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace qvhost {

namespace {

const QString RootName = QStringLiteral("Root");
const QString FilterName = QStringLiteral("CustomFilter");
const QString ColumnName = QStringLiteral("Ie");

[[noreturn]] void refuse(const QString& why)
{
    throw HostError(QStringLiteral("表格设置不是有效的布局文档: %1").arg(why));
}

XmlAttributeList attributesOf(const QXmlStreamReader& reader)
{
    XmlAttributeList list;
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        list.set(attribute.qualifiedName().toString(), attribute.value().toString());
    return list;
}

void writeAttributes(QXmlStreamWriter& writer, const XmlAttributeList& attributes)
{
    for (const auto& [name, value] : attributes.items())
        writer.writeAttribute(name, value);
}

} // namespace

bool XmlAttributeList::has(const QString& name) const
{
    for (const auto& item : m_items)
        if (item.first == name)
            return true;
    return false;
}

QString XmlAttributeList::value(const QString& name) const
{
    for (const auto& item : m_items)
        if (item.first == name)
            return item.second;
    return QString();
}

// Replacing in place keeps the attribute's position in the list; only a new name goes to the end.
void XmlAttributeList::set(const QString& name, const QString& value)
{
    for (auto& item : m_items)
        if (item.first == name) {
            item.second = value;
            return;
        }
    m_items.append({name, value});
}

GridLayout GridLayout::parse(const QString& text)
{
    // Checked before any parsing, so an oversized text is refused without being read.
    if (text.size() > MaxTextLength)
        refuse(QStringLiteral("长度 %1 超过 %2 个字符").arg(text.size()).arg(MaxTextLength));
    GridLayout layout;
    QXmlStreamReader reader(text);
    // With namespace processing off, names are compared as written, prefix included.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    bool rootSeen = false;
    bool inFilter = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // refuse never returns, so these cases cannot fall through into the next.
            refuse(QStringLiteral("不允许文档类型定义"));
        case QXmlStreamReader::EntityReference:
            refuse(QStringLiteral("不允许实体引用"));
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1) {
                if (reader.qualifiedName() != RootName)
                    refuse(QStringLiteral("根元素是 %1 而不是 Root").arg(reader.qualifiedName().toString()));
                rootSeen = true;
                layout.root = attributesOf(reader);
            } else if (depth == 2 && reader.qualifiedName() == ColumnName) {
                layout.columns.append({attributesOf(reader)});
            } else if (depth == 2 && reader.qualifiedName() == FilterName) {
                inFilter = true;
            }
            break;
        case QXmlStreamReader::EndElement:
            // Any end tag clears inFilter. Take text a, an empty child element, then text c inside
            // CustomFilter: only a is kept. Text from several CustomFilter elements is
            // concatenated.
            inFilter = false;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (inFilter && depth == 2)
                layout.customFilter += reader.text();
            break;
        default:
            break;
        }
    }
    // The reader stops at its first error, which ends the loop; the error is reported here with
    // its line and column.
    if (reader.hasError())
        refuse(QStringLiteral("%1 (行 %2, 列 %3)").arg(reader.errorString()).arg(reader.lineNumber()).arg(reader.columnNumber()));
    if (!rootSeen)
        refuse(QStringLiteral("没有根元素"));
    return layout;
}

QString GridLayout::toXml() const
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeStartElement(RootName);
    writeAttributes(writer, root);
    // CustomFilter is always written, even when empty, and comes before the Ie elements wherever
    // it stood in the input.
    writer.writeTextElement(FilterName, customFilter);
    for (const GridLayoutColumn& column : columns) {
        writer.writeEmptyElement(ColumnName);
        // The attributes attach to the empty element just opened, so they must follow
        // writeEmptyElement directly.
        writeAttributes(writer, column.attributes);
    }
    writer.writeEndElement();
    return text;
}

} // namespace qvhost
