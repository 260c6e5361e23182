// XML document and node objects of the host library.
//
// Paths: "/Root/FAA/Ie" names elements from the document element down (the
// first part must be the document element's name); a node takes a path
// without leading "/" relative to itself.  Each part picks the first child
// element of that name.  Attributes are listed and written sorted by name.
//
// The document is a light tree of its own rather than QDom: packets of a
// hundred thousand rows are built attribute by attribute through these
// objects, and QDom's per-attribute nodes and hashed attribute maps cost
// more than the rest of the packet together.
#pragma once

#include "QvComObject.h"
#include "QvReserved.h"

#include <memory>

class QXmlStreamReader;

namespace qvhost {

struct XmlNode;
using XmlNodePtr = std::shared_ptr<XmlNode>;

class XmlDocumentObject : public ComObject<TQVXMLDocument> {
public:
    XmlDocumentObject();

    HRESULT QV_STDCALL GetDocumentElement(TQVXMLNode** Node) override;
    HRESULT QV_STDCALL LoadXML(const char16_t* Text, WordBool* Ok) override;
    HRESULT QV_STDCALL LoadFromFile(const char16_t* FileName, WordBool* Ok) override;
    QV_RESERVED(6)
    QV_RESERVED(7)
    QV_RESERVED(8)
    QV_RESERVED(9)
    QV_RESERVED(10)
    QV_RESERVED(11)
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL GetXML(WideString* Text) override;
    QV_RESERVED(14)
    QV_RESERVED(15)
    QV_RESERVED(16)
    QV_RESERVED(17)
    HRESULT QV_STDCALL SaveToFile(const char16_t* FileName) override;
    QV_RESERVED(19)
    HRESULT QV_STDCALL SelectNode(const char16_t* Path, TQVXMLNode** Node) override;
    HRESULT QV_STDCALL ForceNode(const char16_t* Path, TQVXMLNode** Node) override;
    HRESULT QV_STDCALL NewDocument(const char16_t* RootName) override;
    QV_RESERVED(23)
    QV_RESERVED(24)
    QV_RESERVED(25)
    QV_RESERVED(26)
    HRESULT QV_STDCALL AddChild(TQVXMLNode* Parent, const char16_t* Name, TQVXMLNode** Node) override;

private:
    ~XmlDocumentObject() override = default;
    bool load(QXmlStreamReader& reader);

    XmlNodePtr m_doc;
};

class XmlNodeObject : public ComObject<TQVXMLNode> {
public:
    explicit XmlNodeObject(XmlNodePtr node);

    const XmlNodePtr& node() const { return m_node; }
    // The host's own object behind a node pointer, or a HostError.
    static XmlNodeObject* from(TQVXMLNode* node);

    HRESULT QV_STDCALL GetNodeName(WideString* Name) override;
    HRESULT QV_STDCALL GetText(WideString* Text) override;
    HRESULT QV_STDCALL GetAttribute(const char16_t* Name, WideString* Value) override;
    HRESULT QV_STDCALL HasAttribute(const char16_t* Name, WordBool* Has) override;
    HRESULT QV_STDCALL GetAttributeCount(int32_t* Count) override;
    HRESULT QV_STDCALL GetAttributeName(int32_t Index, WideString* Name) override;
    HRESULT QV_STDCALL GetChildCount(int32_t* Count) override;
    HRESULT QV_STDCALL GetChild(int32_t Index, TQVXMLNode** Child) override;
    HRESULT QV_STDCALL SelectNode(const char16_t* Path, TQVXMLNode** Node) override;
    HRESULT QV_STDCALL AddChild(const char16_t* Name, TQVXMLNode** Child) override;
    HRESULT QV_STDCALL SetText(const char16_t* Text) override;
    HRESULT QV_STDCALL GetXML(WideString* Text) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL RemoveChild(TQVXMLNode* Child) override;
    HRESULT QV_STDCALL GetParent(TQVXMLNode** Parent) override;
    HRESULT QV_STDCALL SetAttribute(const char16_t* Name, const char16_t* Text) override;
    QV_RESERVED(19)
    QV_RESERVED(20)
    QV_RESERVED(21)
    QV_RESERVED(22)
    QV_RESERVED(23)
    QV_RESERVED(24)
    QV_RESERVED(25)
    QV_RESERVED(26)
    QV_RESERVED(27)
    QV_RESERVED(28)
    QV_RESERVED(29)
    QV_RESERVED(30)
    HRESULT QV_STDCALL SetTypedAttribute(const char16_t* Name, const QvVariant* Value) override;
    QV_RESERVED(32)

private:
    ~XmlNodeObject() override = default;

    XmlNodePtr m_node;
    // The tree holds its nodes only downwards: a node object keeps the
    // document it was made in, as long as the node is used.
    XmlNodePtr m_document;
};

// The text form of a typed attribute value (see TQVXMLNode::SetTypedAttribute).
QString typedValueText(const QvVariant& value);

} // namespace qvhost
