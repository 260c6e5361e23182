/*
 * Holds an XML tree in memory for plug-ins. Parents own their children through shared pointers;
 * each child points back to its parent and document weakly. XmlDocumentObject owns a document node
 * and replaces it whole on load or NewDocument. XmlNodeObject wraps one node and also holds its
 * document, so a handed-out node outlives a replaced or removed tree. Names are checked on every
 * path that creates elements or attributes. Attributes stay sorted by name, so lookup is a binary
 * search and output is in name order. writeNode produces the text.
 */
#include "XmlObjects.h"

#include "QvDateTime.h"

#include <QvCurrency.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace qvhost {

// A node of the tree: the document, an element, text, a CDATA section, a
// comment or a processing instruction.
struct XmlNode {
    enum class Kind { Document, Element, Text, CData, Comment, Instruction };
    using Attribute = std::pair<QString, QString>;

    XmlNode(Kind kind, QString name, std::weak_ptr<XmlNode> document)
        : kind(kind), name(std::move(name)), document(std::move(document))
    {
    }

    Kind kind;
    QString name;                       // element tag or instruction target
    QString value;                      // text, comment or instruction data
    // The order is kept by setAttribute. findAttribute searches it in halves, GetAttributeName
    // indexes it, and writeNode writes in it.
    std::vector<Attribute> attributes;  // sorted by name
    std::vector<XmlNodePtr> children;
    // Weak, so a tree has no ownership cycle. RemoveChild and SetText reset it, and GetParent then
    // answers null.
    std::weak_ptr<XmlNode> parent;
    std::weak_ptr<XmlNode> document;    // the document it was made in, also once removed
};

namespace {

using Kind = XmlNode::Kind;

QStringView wideView(const char16_t* text)
{
    return QStringView(text, static_cast<qsizetype>(QvWideLength(text)));
}

// Empty parts are dropped: "/a//b/" gives ["a", "b"]. Whether a path starts at the root is decided
// by the caller.
QStringList pathParts(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// The common case without the pattern: every name of a packet passes here.
// Names with surrogate pairs take the pattern.
std::optional<bool> quickNameCheck(QStringView name)
{
    // An empty name is never valid.
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // Surrogates are left to the pattern, which knows the ranges above U+FFFF.
        if (QChar::isSurrogate(c))
            return std::nullopt;
        // The first character must be a letter, "_" or any non-ASCII character. Digits, "." and
        // "-" may only follow. Example: "a-1" passes, while "9a" and "a:b" fail.
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80;
        const bool later = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
        if (!letter && (i == 0 || !later))
            return false;
    }
    return true;
}

void checkName(const QString& name)
{
    // Only reached for names with surrogates. Its result matches quickNameCheck on the ranges both
    // handle.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_\\x{80}-\\x{FFFF}\\x{10000}-\\x{EFFFF}]"
                                                         "[\\w.\\-\\x{80}-\\x{FFFF}\\x{10000}-\\x{EFFFF}]*$"));
    const std::optional<bool> quick = quickNameCheck(name);
    if (!(quick ? *quick : valid.match(name).hasMatch()))
        throw HostError(QStringLiteral("无效的 XML 名称[%1]").arg(name), E_INVALIDARG);
}

// A packet sets the same few names on every row: a name met lately is
// shared, already checked, instead of being converted and checked again.
QString checkedName(const char16_t* wide)
{
    // thread_local: each thread has its own cache of up to 64 names, so no locking is needed. A
    // hit costs a linear compare and returns the stored string without checking it again.
    constexpr size_t Kept = 64;
    thread_local std::vector<QString> recent;
    thread_local size_t next = 0;
    const QStringView name = wideView(wide);
    for (const QString& known : recent)
        if (known == name)
            return known;
    QString text = name.toString();
    checkName(text);
    if (recent.size() < Kept) {
        recent.push_back(text);
    } else {
        // Once the cache is full, slots are overwritten in turn from slot 0, oldest first.
        recent[next] = text;
        next = (next + 1) % Kept;
    }
    return text;
}

std::vector<XmlNode::Attribute>::iterator findAttribute(XmlNode& element, QStringView name)
{
    auto& list = element.attributes;
    // Binary search by name. A name not present gives end().
    const auto at = std::lower_bound(list.begin(), list.end(), name,
                                     [](const XmlNode::Attribute& a, QStringView n) { return a.first < n; });
    return at != list.end() && at->first == name ? at : list.end();
}

void setAttribute(XmlNode& element, const QString& name, QString value)
{
    auto& list = element.attributes;
    // Rows mostly arrive in name order: the new name goes last.
    if (list.empty() || list.back().first < name) {
        list.emplace_back(name, std::move(value));
        return;
    }
    // Otherwise a binary search either replaces an existing name's value or inserts the name in
    // place. Example: [a, c] with b gives [a, b, c]; setting c again only changes its value.
    const auto at = std::lower_bound(list.begin(), list.end(), name,
                                     [](const XmlNode::Attribute& a, const QString& n) { return a.first < n; });
    if (at != list.end() && at->first == name)
        at->second = std::move(value);
    else
        list.emplace(at, name, std::move(value));
}

// Text, comments and instructions are skipped. With a name, the match is exact and case-sensitive.
XmlNodePtr firstElement(const XmlNode& parent, const QString* name = nullptr)
{
    for (const XmlNodePtr& child : parent.children)
        if (child->kind == Kind::Element && (!name || child->name == *name))
            return child;
    return nullptr;
}

XmlNodePtr appendNode(const XmlNodePtr& parent, Kind kind, QString name)
{
    // The name is not checked here; element callers check it first. The child belongs to the
    // parent's document.
    auto child = std::make_shared<XmlNode>(kind, std::move(name), parent->document);
    child->parent = parent;
    // Only reserves memory; the attribute list itself starts empty.
    if (kind == Kind::Element && !parent->children.empty()) {
        // Rows of a packet are alike: room for as many attributes as the row before.
        const XmlNode& previous = *parent->children.back();
        if (previous.kind == Kind::Element && previous.name == child->name)
            child->attributes.reserve(previous.attributes.size());
    }
    parent->children.push_back(child);
    return child;
}

XmlNodePtr appendElement(const XmlNodePtr& parent, const QString& name)
{
    checkName(name);
    return appendNode(parent, Kind::Element, name);
}

XmlNodePtr newDocument()
{
    // The document node points to itself weakly, so document.lock() works for it like for any
    // node, without a cycle.
    auto doc = std::make_shared<XmlNode>(Kind::Document, QString(), std::weak_ptr<XmlNode>());
    doc->document = doc;
    return doc;
}

// Walks parts from start; with force, creates what is missing.
XmlNodePtr walk(XmlNodePtr start, const QStringList& parts, qsizetype from, bool force)
{
    XmlNodePtr current = std::move(start);
    // Without force, a missing part makes current null and ends the loop. Example: "a/x" where a
    // has no x gives null.
    for (qsizetype i = from; i < parts.size() && current; ++i) {
        XmlNodePtr next = firstElement(*current, &parts[i]);
        if (!next && force)
            next = appendElement(current, parts[i]);
        current = std::move(next);
    }
    return current;
}

// A null node gives a null out-pointer. Otherwise the node is wrapped in a new XmlNodeObject.
void outNode(TQVXMLNode** target, XmlNodePtr node)
{
    *target = node ? new XmlNodeObject(std::move(node)) : nullptr;
}

void collectText(const XmlNode& node, QString& text)
{
    // Text and CDATA of every descendant are joined in document order. Comments and instructions
    // add nothing.
    for (const XmlNodePtr& child : node.children) {
        if (child->kind == Kind::Text || child->kind == Kind::CData)
            text += child->value;
        else if (child->kind == Kind::Element)
            collectText(*child, text);
    }
}

// --- writing -------------------------------------------------------------------

bool plainChar(char16_t c)
{
    // Control characters, markup characters, U+FFFE and U+FFFF are not plain. Surrogate halves are
    // plain, so pairs pass through unchanged.
    return c >= 0x20 && c != u'<' && c != u'>' && c != u'&' && c != u'"' && c < 0xFFFE;
}

// Escapes as QXmlStreamWriter does: markup characters always, tab, line feed
// and carriage return inside attribute values; characters XML cannot carry
// are dropped.
void appendEscaped(QString& out, const QString& text, bool attribute)
{
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = begin + text.size();
    const char16_t* plain = begin;
    for (const char16_t* p = begin; p != end; ++p) {
        if (plainChar(*p))
            continue;
        // Each run of plain characters is copied with one append before the special character is
        // handled.
        out.append(QStringView(plain, p - plain));
        plain = p + 1;
        switch (*p) {
        case u'<':
            out.append(QLatin1String("&lt;"));
            break;
        case u'>':
            out.append(QLatin1String("&gt;"));
            break;
        case u'&':
            out.append(QLatin1String("&amp;"));
            break;
        case u'"':
            out.append(QLatin1String("&quot;"));
            break;
        case u'\t':
            out.append(attribute ? QStringView(u"&#9;") : QStringView(u"\t"));
            break;
        case u'\n':
            out.append(attribute ? QStringView(u"&#10;") : QStringView(u"\n"));
            break;
        case u'\r':
            out.append(attribute ? QStringView(u"&#13;") : QStringView(u"\r"));
            break;
        default:
            break;
        }
    }
    // The run after the last special character.
    out.append(QStringView(plain, end - plain));
}

void writeNode(QString& out, const XmlNode& node)
{
    switch (node.kind) {
    case Kind::Document:
        for (const XmlNodePtr& child : node.children)
            writeNode(out, *child);
        break;
    case Kind::Element:
        // A name was checked when it was set, so it is written unescaped. Attributes come out in
        // sorted order.
        out.append(QLatin1Char('<')).append(node.name);
        for (const auto& [name, value] : node.attributes) {
            out.append(QLatin1Char(' ')).append(name).append(QLatin1String("=\""));
            appendEscaped(out, value, true);
            out.append(QLatin1Char('"'));
        }
        // An element without children of any kind is written self-closing, as <a/>.
        if (node.children.empty()) {
            out.append(QLatin1String("/>"));
            break;
        }
        out.append(QLatin1Char('>'));
        for (const XmlNodePtr& child : node.children)
            writeNode(out, *child);
        out.append(QLatin1String("</")).append(node.name).append(QLatin1Char('>'));
        break;
    case Kind::Text:
        appendEscaped(out, node.value, false);
        break;
    case Kind::CData:
        // A "]]>" inside is split across two sections. Example: "a]]>b" gives
        // <![CDATA[a]]]]><![CDATA[>b]]>.
        out.append(QLatin1String("<![CDATA["))
            .append(QString(node.value).replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>")))
            .append(QLatin1String("]]>"));
        break;
    case Kind::Comment:
        // Comment and instruction data are written as stored, without escaping.
        out.append(QLatin1String("<!--")).append(node.value).append(QLatin1String("-->"));
        break;
    case Kind::Instruction:
        out.append(QLatin1String("<?")).append(node.name);
        if (!node.value.isEmpty())
            out.append(QLatin1Char(' ')).append(node.value);
        out.append(QLatin1String("?>"));
        break;
    }
}

// The text without an XML declaration: the text is UTF-16 here, and a file
// gets its own declaration.
QString xmlText(const XmlNode& node)
{
    QString text;
    writeNode(text, node);
    return text;
}

QString currencyText(int64_t raw)
{
    const bool negative = raw < 0;
    // The value counts ten-thousandths. The magnitude is taken with unsigned negation, so the most
    // negative value works too.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    QString text = QString::number(magnitude / 10000);
    if (negative)
        text.prepend(QLatin1Char('-'));
    uint64_t fraction = magnitude % 10000;
    if (fraction == 0)
        return text;
    // Trailing zeros are cut and leading zeros restored. Example: 12345000 gives "1234.5"; 10005
    // gives fraction 5 with 4 digits, so "1.0005"; -5 gives "-0.0005".
    int digits = 4;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    text.append(QLatin1Char('.'));
    const QString decimals = QString::number(fraction);
    text.append(QString(digits - decimals.size(), QLatin1Char('0'))).append(decimals);
    return text;
}

} // namespace

QString typedValueText(const QvVariant& value)
{
    // Empty and null give empty text. Any type not listed throws E_INVALIDARG.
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
        // NaN and infinities are refused. Other doubles get the shortest digits that read back
        // exactly, never in exponent form.
        if (!std::isfinite(value.dblVal))
            throw HostError(QStringLiteral("无效的数值"), E_INVALIDARG);
        return QString::number(value.dblVal, 'f', QLocale::FloatingPointShortest);
    case VT_CY:
        return currencyText(value.cyVal);
    case VT_BOOL:
        return value.boolVal ? QStringLiteral("true") : QStringLiteral("false");
    case VT_DATE:
        // Milliseconds follow a colon, as in "2024-01-02 03:04:05:006".
        return fromTDateTime(value.date).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
    case VT_BSTR:
        return QvWide::toQString(value.bstrVal);
    default:
        throw HostError(QStringLiteral("不支持的值类型[%1]").arg(value.vt), E_INVALIDARG);
    }
}

// --- document ----------------------------------------------------------------

XmlDocumentObject::XmlDocumentObject() : ComObject({IID_IUnknown, IID_TQVXMLDocument}), m_doc(newDocument()) {}

HRESULT XmlDocumentObject::GetDocumentElement(TQVXMLNode** Node)
{
    // The first element child of the document. A document without a root answers null.
    return guarded([&] { outNode(required(Node, "Node"), firstElement(*m_doc)); });
}

// Reads the whole text into a new tree; the document changes only when it
// is well-formed.  Like QDom, text between elements that is only white space
// is not kept.
bool XmlDocumentObject::load(QXmlStreamReader& reader)
{
    // Names stay as written, as QDom keeps them: xmlns declarations are
    // attributes and a prefix needs no declaration.
    reader.setNamespaceProcessing(false);
    // The new tree is built aside. m_doc is replaced only after a clean read, so a failed load
    // keeps the old tree.
    const XmlNodePtr doc = newDocument();
    XmlNodePtr current = doc;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Attributes go through setAttribute so they end up sorted.
            current = appendNode(current, Kind::Element, reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                setAttribute(*current, attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        }
        case QXmlStreamReader::EndElement:
            // The reader reports unbalanced tags as errors, so current never climbs above the
            // document node on good input.
            current = current->parent.lock();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA()) {
                appendNode(current, Kind::CData, QString())->value = reader.text().toString();
            } else if (!current->children.empty() && current->children.back()->kind == Kind::Text) {
                // Character events that follow a text node are merged into it. Once merged, white
                // space stays part of the text.
                current->children.back()->value += reader.text();
            } else if (!reader.isWhitespace() && current != doc) {
                // White space alone does not start a text node, and text outside the root is never
                // kept.
                appendNode(current, Kind::Text, QString())->value = reader.text().toString();
            }
            break;
        case QXmlStreamReader::Comment:
            appendNode(current, Kind::Comment, QString())->value = reader.text().toString();
            break;
        case QXmlStreamReader::ProcessingInstruction:
            appendNode(current, Kind::Instruction, reader.processingInstructionTarget().toString())->value =
                reader.processingInstructionData().toString();
            break;
        default:
            break;
        }
    }
    // The message carries line and column. The call still returns S_OK, with Ok false.
    if (reader.hasError()) {
        setLastError(QStringLiteral("XML 解析失败: %1 (行 %2, 列 %3)")
                         .arg(reader.errorString())
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber()));
        return false;
    }
    m_doc = doc;
    return true;
}

HRESULT XmlDocumentObject::LoadXML(const char16_t* Text, WordBool* Ok)
{
    return guarded([&] {
        WordBool& ok = *required(Ok, "Ok");
        QXmlStreamReader reader(QvWide::toQString(Text));
        ok = load(reader) ? QvTrue : QvFalse;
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
        // Raw bytes, so the reader takes the encoding from the file's own declaration.
        QXmlStreamReader reader(file.readAll());
        ok = load(reader) ? QvTrue : QvFalse;
    });
}

HRESULT XmlDocumentObject::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT XmlDocumentObject::GetXML(WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), xmlText(*m_doc)); });
}

HRESULT XmlDocumentObject::SaveToFile(const char16_t* FileName)
{
    return guarded([&] {
        QFile file(QvWide::toQString(FileName));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw HostError(QStringLiteral("无法写入文件[%1]: %2").arg(file.fileName(), file.errorString()));
        // The declaration is added only here, and the text is encoded to match it.
        const QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + xmlText(*m_doc).toUtf8();
        // A short write or a failed flush also throws, with the file's error text.
        if (file.write(data) != data.size() || !file.flush())
            throw HostError(QStringLiteral("无法写入文件[%1]: %2").arg(file.fileName(), file.errorString()));
    });
}

HRESULT XmlDocumentObject::SelectNode(const char16_t* Path, TQVXMLNode** Node)
{
    return guarded([&] {
        TQVXMLNode** out = required(Node, "Node");
        const QStringList parts = pathParts(QvWide::toQString(Path));
        const XmlNodePtr root = firstElement(*m_doc);
        // The first part must name the root, and the leading "/" is optional. Example: "/Root/A/B"
        // walks A, then B, below Root. Any mismatch answers null with S_OK.
        if (parts.isEmpty() || !root || root->name != parts.first()) {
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
        // An empty document gets its root from the path. A root with another name is refused
        // rather than replaced.
        XmlNodePtr root = firstElement(*m_doc);
        if (!root)
            root = appendElement(m_doc, parts.first());
        else if (root->name != parts.first())
            throw HostError(QStringLiteral("路径[%1]与根节点[%2]不符").arg(path, root->name), E_INVALIDARG);
        outNode(out, walk(root, parts, 1, true));
    });
}

HRESULT XmlDocumentObject::NewDocument(const char16_t* RootName)
{
    return guarded([&] {
        const QString name = QvWide::toQString(RootName);
        // The name is checked before anything is replaced, so a bad name leaves the current
        // document as it was.
        checkName(name);
        const XmlNodePtr doc = newDocument();
        appendNode(doc, Kind::Element, name);
        m_doc = doc;
    });
}

HRESULT XmlDocumentObject::AddChild(TQVXMLNode* Parent, const char16_t* Name, TQVXMLNode** Node)
{
    return guarded([&] {
        TQVXMLNode** out = required(Node, "Node");
        *out = nullptr;
        // The name is checked first, so a bad name fails before any parent test.
        const QString name = checkedName(Name);
        if (Parent) {
            const XmlNodePtr& parent = XmlNodeObject::from(Parent)->node();
            // Nodes from an earlier tree of this object, or from another document, are refused.
            if (parent->document.lock() != m_doc)
                throw HostError(QStringLiteral("父节点不属于此文档"), E_INVALIDARG);
            outNode(out, appendNode(parent, Kind::Element, name));
            return;
        }
        // Without a parent the new element becomes the root, and a document takes only one.
        if (firstElement(*m_doc))
            throw HostError(QStringLiteral("文档已有根节点"), E_INVALIDARG);
        outNode(out, appendNode(m_doc, Kind::Element, name));
    });
}

// --- node --------------------------------------------------------------------

XmlNodeObject::XmlNodeObject(XmlNodePtr node)
    : ComObject({IID_IUnknown, IID_TQVXMLNode}), m_node(std::move(node)), m_document(m_node->document.lock())
{
}

XmlNodeObject* XmlNodeObject::from(TQVXMLNode* node)
{
    // Works only for nodes this library created. Any other object with the interface is refused.
    auto* object = dynamic_cast<XmlNodeObject*>(node);
    if (!object)
        throw HostError(QStringLiteral("节点不是本程序库创建的"), E_INVALIDARG);
    return object;
}

HRESULT XmlNodeObject::GetNodeName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), m_node->name); });
}

HRESULT XmlNodeObject::GetText(WideString* Text)
{
    return guarded([&] {
        WideString* out = required(Text, "Text");
        QString text;
        // All text below the node, nested elements included.
        collectText(*m_node, text);
        QvSetOut(out, text);
    });
}

HRESULT XmlNodeObject::GetAttribute(const char16_t* Name, WideString* Value)
{
    return guarded([&] {
        WideString* out = required(Value, "Value");
        // A missing attribute gives empty text, the same as an empty value. HasAttribute tells the
        // two apart.
        const auto at = findAttribute(*m_node, wideView(Name));
        QvSetOut(out, at == m_node->attributes.end() ? QString() : at->second);
    });
}

HRESULT XmlNodeObject::HasAttribute(const char16_t* Name, WordBool* Has)
{
    return guarded([&] {
        *required(Has, "Has") = findAttribute(*m_node, wideView(Name)) != m_node->attributes.end() ? QvTrue : QvFalse;
    });
}

HRESULT XmlNodeObject::GetAttributeCount(int32_t* Count)
{
    return guarded([&] { *required(Count, "Count") = static_cast<int32_t>(m_node->attributes.size()); });
}

HRESULT XmlNodeObject::GetAttributeName(int32_t Index, WideString* Name)
{
    return guarded([&] {
        WideString* out = required(Name, "Name");
        // Indexes follow the sorted order, so index 0 is the alphabetically first name.
        if (Index < 0 || size_t(Index) >= m_node->attributes.size())
            throw HostError(QStringLiteral("属性序号[%1]越界").arg(Index), E_INVALIDARG);
        QvSetOut(out, m_node->attributes[size_t(Index)].first);
    });
}

HRESULT XmlNodeObject::GetChildCount(int32_t* Count)
{
    // Only element children count, and GetChild numbers them the same way.
    return guarded([&] {
        *required(Count, "Count") = static_cast<int32_t>(
            std::count_if(m_node->children.begin(), m_node->children.end(),
                          [](const XmlNodePtr& child) { return child->kind == Kind::Element; }));
    });
}

HRESULT XmlNodeObject::GetChild(int32_t Index, TQVXMLNode** Child)
{
    return guarded([&] {
        TQVXMLNode** out = required(Child, "Child");
        *out = nullptr;
        int32_t seen = 0;
        for (const XmlNodePtr& child : m_node->children) {
            if (child->kind != Kind::Element)
                continue;
            // A negative or too large index never matches and ends in the throw below.
            if (seen++ == Index) {
                outNode(out, child);
                return;
            }
        }
        throw HostError(QStringLiteral("子节点序号[%1]越界").arg(Index), E_INVALIDARG);
    });
}

HRESULT XmlNodeObject::SelectNode(const char16_t* Path, TQVXMLNode** Node)
{
    return guarded([&] {
        TQVXMLNode** out = required(Node, "Node");
        *out = nullptr;
        const QString path = QvWide::toQString(Path);
        const QStringList parts = pathParts(path);
        // A relative path walks from this node. An empty relative path gives a new object for this
        // same node.
        if (!path.startsWith(QLatin1Char('/'))) {
            outNode(out, walk(m_node, parts, 0, false));
            return;
        }
        // An absolute path starts at this node's document root, even for a removed node, which
        // keeps its document.
        const XmlNodePtr doc = m_node->document.lock();
        const XmlNodePtr root = doc ? firstElement(*doc) : nullptr;
        if (!parts.isEmpty() && root && root->name == parts.first())
            outNode(out, walk(root, parts, 1, false));
    });
}

HRESULT XmlNodeObject::AddChild(const char16_t* Name, TQVXMLNode** Child)
{
    return guarded([&] {
        TQVXMLNode** out = required(Child, "Child");
        *out = nullptr;
        // No document test is needed: the child joins this node's tree.
        outNode(out, appendNode(m_node, Kind::Element, checkedName(Name)));
    });
}

HRESULT XmlNodeObject::SetText(const char16_t* Text)
{
    return guarded([&] {
        auto& children = m_node->children;
        const auto textual = [](const XmlNodePtr& child) {
            return child->kind == Kind::Text || child->kind == Kind::CData;
        };
        // Removed text nodes are detached, so objects still holding them see no parent.
        for (const XmlNodePtr& child : children)
            if (textual(child))
                child->parent.reset();
        // Only text and CDATA go; elements, comments and instructions stay in order.
        children.erase(std::remove_if(children.begin(), children.end(), textual), children.end());
        const QString text = QvWide::toQString(Text);
        if (text.isEmpty())
            return;
        const XmlNodePtr node = appendNode(m_node, Kind::Text, QString());
        node->value = text;
        // The new text moves to the front. Example: [text, b] becomes [b] after removal, then [b,
        // text], and after the rotation [text, b]. Empty text only removes.
        std::rotate(children.begin(), children.end() - 1, children.end());
    });
}

HRESULT XmlNodeObject::GetXML(WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), xmlText(*m_node)); });
}

HRESULT XmlNodeObject::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT XmlNodeObject::RemoveChild(TQVXMLNode* Child)
{
    return guarded([&] {
        const XmlNodePtr& child = from(required(Child, "Child"))->node();
        // Only a direct child may be removed.
        if (child->parent.lock() != m_node)
            throw HostError(QStringLiteral("节点[%1]不是[%2]的子节点").arg(child->name, m_node->name), E_INVALIDARG);
        auto& children = m_node->children;
        children.erase(std::find(children.begin(), children.end(), child));
        // The removed subtree lives on while any object holds it, and it keeps its document link.
        child->parent.reset();
    });
}

HRESULT XmlNodeObject::GetParent(TQVXMLNode** Parent)
{
    return guarded([&] {
        TQVXMLNode** out = required(Parent, "Parent");
        XmlNodePtr parent = m_node->parent.lock();
        // The document node is never handed out, so the root's parent is null.
        outNode(out, parent && parent->kind == Kind::Element ? parent : nullptr);
    });
}

HRESULT XmlNodeObject::SetAttribute(const char16_t* Name, const char16_t* Text)
{
    return guarded([&] { setAttribute(*m_node, checkedName(Name), QvWide::toQString(Text)); });
}

HRESULT XmlNodeObject::SetTypedAttribute(const char16_t* Name, const QvVariant* Value)
{
    return guarded([&] {
        const QString name = checkedName(Name);
        // The value is converted by typedValueText, so unsupported types and non-finite numbers
        // throw before the attribute changes.
        setAttribute(*m_node, name, typedValueText(*required(Value, "Value")));
    });
}

} // namespace qvhost
