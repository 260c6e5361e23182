#include "XmlObjects.h"

#include "QvDateTime.h"

#include <QvCurrency.h>

#include <cmath>
#include <optional>

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace qvhost {

namespace {

QStringList pathParts(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

QDomElement childNamed(const QDomElement& parent, const QString& name)
{
    return parent.firstChildElement(name);
}

// The common case without the pattern: every name of a packet passes here,
// once per attribute.  Names with surrogate pairs take the pattern.
std::optional<bool> quickNameCheck(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (QChar::isSurrogate(c))
            return std::nullopt;
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80;
        const bool later = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
        if (!letter && (i == 0 || !later))
            return false;
    }
    return true;
}

void checkName(const QString& name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_\\x{80}-\\x{FFFF}][\\w.\\-\\x{80}-\\x{FFFF}]*$"));
    const std::optional<bool> quick = quickNameCheck(name);
    if (!(quick ? *quick : valid.match(name).hasMatch()))
        throw HostError(QStringLiteral("无效的 XML 名称[%1]").arg(name), E_INVALIDARG);
}

QDomElement appendElement(QDomElement parent, const QString& name)
{
    checkName(name);
    QDomElement child = parent.ownerDocument().createElement(name);
    parent.appendChild(child);
    return child;
}

// Walks parts from start; with force, creates what is missing.
QDomElement walk(QDomElement start, const QStringList& parts, qsizetype from, bool force)
{
    QDomElement current = start;
    for (qsizetype i = from; i < parts.size() && !current.isNull(); ++i) {
        QDomElement next = childNamed(current, parts[i]);
        if (next.isNull() && force)
            next = appendElement(current, parts[i]);
        current = next;
    }
    return current;
}

void outNode(TQVXMLNode** target, const QDomElement& element)
{
    *target = element.isNull() ? nullptr : new XmlNodeObject(element);
}

QStringList sortedAttributeNames(const QDomElement& element)
{
    QStringList names;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i)
        names << attributes.item(i).nodeName();
    names.sort();
    return names;
}

// QDom keeps attributes in a hash; they are written sorted by name so that
// the same document always gives the same text.
void writeNode(QXmlStreamWriter& writer, const QDomNode& node)
{
    if (node.isElement()) {
        const QDomElement element = node.toElement();
        writer.writeStartElement(element.tagName());
        for (const QString& name : sortedAttributeNames(element))
            writer.writeAttribute(name, element.attribute(name));
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            writeNode(writer, child);
        writer.writeEndElement();
    } else if (node.isCDATASection()) {
        writer.writeCDATA(node.nodeValue());
    } else if (node.isText()) {
        writer.writeCharacters(node.nodeValue());
    } else if (node.isComment()) {
        writer.writeComment(node.nodeValue());
    } else if (node.isProcessingInstruction() && node.nodeName() != QLatin1String("xml")) {
        writer.writeProcessingInstruction(node.nodeName(), node.nodeValue());
    }
}

QString elementXml(const QDomNode& node)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writeNode(writer, node);
    return text;
}

// The document's text without an XML declaration: the text is UTF-16 here,
// and a file gets its own declaration.
QString documentXml(const QDomDocument& doc)
{
    QString text;
    QXmlStreamWriter writer(&text);
    for (QDomNode node = doc.firstChild(); !node.isNull(); node = node.nextSibling())
        writeNode(writer, node);
    return text;
}

QString currencyText(int64_t raw)
{
    QString text = QString::fromStdString(Currency::fromRaw(raw).toString(4));
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

QString typedValueText(const QvVariant& value)
{
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return QString();
    case VT_I2:
        return QString::number(value.iVal);
    case VT_I4:
        return QString::number(value.lVal);
    case VT_I8:
        return QString::number(value.llVal);
    case VT_UI1:
        return QString::number(value.bVal);
    case VT_R8:
        if (!std::isfinite(value.dblVal))
            throw HostError(QStringLiteral("无效的数值"), E_INVALIDARG);
        return QString::number(value.dblVal, 'f', QLocale::FloatingPointShortest);
    case VT_CY:
        return currencyText(value.cyVal);
    case VT_BOOL:
        return value.boolVal ? QStringLiteral("true") : QStringLiteral("false");
    case VT_DATE:
        return fromTDateTime(value.date).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
    case VT_BSTR:
        return QvWide::toQString(value.bstrVal);
    default:
        throw HostError(QStringLiteral("不支持的值类型[%1]").arg(value.vt), E_INVALIDARG);
    }
}

// --- document ----------------------------------------------------------------

XmlDocumentObject::XmlDocumentObject() : ComObject({IID_IUnknown, IID_TQVXMLDocument}) {}

HRESULT XmlDocumentObject::GetDocumentElement(TQVXMLNode** Node)
{
    return guarded([&] { outNode(required(Node, "Node"), m_doc.documentElement()); });
}

template <class Content>
bool XmlDocumentObject::load(const Content& data)
{
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(data, &message, &line, &column)) {
        setLastError(QStringLiteral("XML 解析失败: %1 (行 %2, 列 %3)").arg(message).arg(line).arg(column));
        return false;
    }
    m_doc = doc;
    return true;
}

HRESULT XmlDocumentObject::LoadXML(const char16_t* Text, WordBool* Ok)
{
    return guarded([&] {
        WordBool& ok = *required(Ok, "Ok");
        ok = load(QvWide::toQString(Text)) ? QvTrue : QvFalse;
    });
}

HRESULT XmlDocumentObject::LoadFromFile(const char16_t* FileName, WordBool* Ok)
{
    return guarded([&] {
        WordBool& ok = *required(Ok, "Ok");
        QFile file(QvWide::toQString(FileName));
        if (!file.open(QIODevice::ReadOnly)) {
            setLastError(QStringLiteral("无法打开文件[%1]: %2").arg(file.fileName(), file.errorString()));
            ok = QvFalse;
            return;
        }
        ok = load(file.readAll()) ? QvTrue : QvFalse;
    });
}

HRESULT XmlDocumentObject::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT XmlDocumentObject::GetXML(WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), documentXml(m_doc)); });
}

HRESULT XmlDocumentObject::SaveToFile(const char16_t* FileName)
{
    return guarded([&] {
        QFile file(QvWide::toQString(FileName));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw HostError(QStringLiteral("无法写入文件[%1]: %2").arg(file.fileName(), file.errorString()));
        const QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + documentXml(m_doc).toUtf8();
        if (file.write(data) != data.size() || !file.flush())
            throw HostError(QStringLiteral("无法写入文件[%1]: %2").arg(file.fileName(), file.errorString()));
    });
}

HRESULT XmlDocumentObject::SelectNode(const char16_t* Path, TQVXMLNode** Node)
{
    return guarded([&] {
        TQVXMLNode** out = required(Node, "Node");
        const QStringList parts = pathParts(QvWide::toQString(Path));
        const QDomElement root = m_doc.documentElement();
        if (parts.isEmpty() || root.isNull() || root.tagName() != parts.first()) {
            *out = nullptr;
            return;
        }
        outNode(out, walk(root, parts, 1, false));
    });
}

HRESULT XmlDocumentObject::ForceNode(const char16_t* Path, TQVXMLNode** Node)
{
    return guarded([&] {
        TQVXMLNode** out = required(Node, "Node");
        *out = nullptr;
        const QString path = QvWide::toQString(Path);
        const QStringList parts = pathParts(path);
        if (parts.isEmpty())
            throw HostError(QStringLiteral("无效的路径[%1]").arg(path), E_INVALIDARG);
        QDomElement root = m_doc.documentElement();
        if (root.isNull()) {
            checkName(parts.first());
            root = m_doc.createElement(parts.first());
            m_doc.appendChild(root);
        } else if (root.tagName() != parts.first()) {
            throw HostError(QStringLiteral("路径[%1]与根节点[%2]不符").arg(path, root.tagName()), E_INVALIDARG);
        }
        outNode(out, walk(root, parts, 1, true));
    });
}

HRESULT XmlDocumentObject::NewDocument(const char16_t* RootName)
{
    return guarded([&] {
        const QString name = QvWide::toQString(RootName);
        checkName(name);
        QDomDocument doc;
        doc.appendChild(doc.createElement(name));
        m_doc = doc;
    });
}

HRESULT XmlDocumentObject::AddChild(TQVXMLNode* Parent, const char16_t* Name, TQVXMLNode** Node)
{
    return guarded([&] {
        TQVXMLNode** out = required(Node, "Node");
        *out = nullptr;
        const QString name = QvWide::toQString(Name);
        if (Parent) {
            QDomElement parent = XmlNodeObject::from(Parent)->element();
            if (parent.ownerDocument() != m_doc)
                throw HostError(QStringLiteral("父节点不属于此文档"), E_INVALIDARG);
            outNode(out, appendElement(parent, name));
            return;
        }
        if (!m_doc.documentElement().isNull())
            throw HostError(QStringLiteral("文档已有根节点"), E_INVALIDARG);
        checkName(name);
        QDomElement root = m_doc.createElement(name);
        m_doc.appendChild(root);
        outNode(out, root);
    });
}

// --- node --------------------------------------------------------------------

XmlNodeObject::XmlNodeObject(const QDomElement& element)
    : ComObject({IID_IUnknown, IID_TQVXMLNode}), m_element(element)
{
}

XmlNodeObject* XmlNodeObject::from(TQVXMLNode* node)
{
    auto* object = dynamic_cast<XmlNodeObject*>(node);
    if (!object)
        throw HostError(QStringLiteral("节点不是本程序库创建的"), E_INVALIDARG);
    return object;
}

HRESULT XmlNodeObject::GetNodeName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), m_element.tagName()); });
}

HRESULT XmlNodeObject::GetText(WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), m_element.text()); });
}

HRESULT XmlNodeObject::GetAttribute(const char16_t* Name, WideString* Value)
{
    return guarded([&] { QvSetOut(required(Value, "Value"), m_element.attribute(QvWide::toQString(Name))); });
}

HRESULT XmlNodeObject::HasAttribute(const char16_t* Name, WordBool* Has)
{
    return guarded([&] {
        *required(Has, "Has") = m_element.hasAttribute(QvWide::toQString(Name)) ? QvTrue : QvFalse;
    });
}

HRESULT XmlNodeObject::GetAttributeCount(int32_t* Count)
{
    return guarded([&] { *required(Count, "Count") = static_cast<int32_t>(m_element.attributes().count()); });
}

HRESULT XmlNodeObject::GetAttributeName(int32_t Index, WideString* Name)
{
    return guarded([&] {
        WideString* out = required(Name, "Name");
        const QStringList names = sortedAttributeNames(m_element);
        if (Index < 0 || Index >= names.size())
            throw HostError(QStringLiteral("属性序号[%1]越界").arg(Index), E_INVALIDARG);
        QvSetOut(out, names[Index]);
    });
}

HRESULT XmlNodeObject::GetChildCount(int32_t* Count)
{
    return guarded([&] {
        int32_t count = 0;
        for (QDomElement e = m_element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            ++count;
        *required(Count, "Count") = count;
    });
}

HRESULT XmlNodeObject::GetChild(int32_t Index, TQVXMLNode** Child)
{
    return guarded([&] {
        TQVXMLNode** out = required(Child, "Child");
        *out = nullptr;
        QDomElement e = m_element.firstChildElement();
        for (int32_t i = 0; i < Index && !e.isNull(); ++i)
            e = e.nextSiblingElement();
        if (Index < 0 || e.isNull())
            throw HostError(QStringLiteral("子节点序号[%1]越界").arg(Index), E_INVALIDARG);
        outNode(out, e);
    });
}

HRESULT XmlNodeObject::SelectNode(const char16_t* Path, TQVXMLNode** Node)
{
    return guarded([&] {
        TQVXMLNode** out = required(Node, "Node");
        *out = nullptr;
        const QString path = QvWide::toQString(Path);
        const QStringList parts = pathParts(path);
        if (!path.startsWith(QLatin1Char('/'))) {
            outNode(out, walk(m_element, parts, 0, false));
            return;
        }
        const QDomElement root = m_element.ownerDocument().documentElement();
        if (!parts.isEmpty() && root.tagName() == parts.first())
            outNode(out, walk(root, parts, 1, false));
    });
}

HRESULT XmlNodeObject::AddChild(const char16_t* Name, TQVXMLNode** Child)
{
    return guarded([&] {
        TQVXMLNode** out = required(Child, "Child");
        *out = nullptr;
        outNode(out, appendElement(m_element, QvWide::toQString(Name)));
    });
}

HRESULT XmlNodeObject::SetText(const char16_t* Text)
{
    return guarded([&] {
        for (QDomNode child = m_element.firstChild(); !child.isNull();) {
            QDomNode next = child.nextSibling();
            if (child.isText() || child.isCDATASection())
                m_element.removeChild(child);
            child = next;
        }
        const QString text = QvWide::toQString(Text);
        if (!text.isEmpty())
            m_element.insertBefore(m_element.ownerDocument().createTextNode(text), m_element.firstChild());
    });
}

HRESULT XmlNodeObject::GetXML(WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), elementXml(m_element)); });
}

HRESULT XmlNodeObject::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT XmlNodeObject::RemoveChild(TQVXMLNode* Child)
{
    return guarded([&] {
        QDomElement child = from(required(Child, "Child"))->element();
        if (child.parentNode() != m_element)
            throw HostError(QStringLiteral("节点[%1]不是[%2]的子节点").arg(child.tagName(), m_element.tagName()),
                            E_INVALIDARG);
        m_element.removeChild(child);
    });
}

HRESULT XmlNodeObject::GetParent(TQVXMLNode** Parent)
{
    return guarded([&] { outNode(required(Parent, "Parent"), m_element.parentNode().toElement()); });
}

HRESULT XmlNodeObject::SetAttribute(const char16_t* Name, const char16_t* Text)
{
    return guarded([&] {
        const QString name = QvWide::toQString(Name);
        checkName(name);
        m_element.setAttribute(name, QvWide::toQString(Text));
    });
}

HRESULT XmlNodeObject::SetTypedAttribute(const char16_t* Name, const QvVariant* Value)
{
    return guarded([&] {
        const QString name = QvWide::toQString(Name);
        checkName(name);
        m_element.setAttribute(name, typedValueText(*required(Value, "Value")));
    });
}

} // namespace qvhost
