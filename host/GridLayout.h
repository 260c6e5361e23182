// A grid layout document as the host's grid-settings dialog edits it:
//
//   <Root Indicator="1" Footer="0" GroupsShow="1" ...>
//     <CustomFilter>text</CustomFilter>
//     <Ie ByBox="-1" Name="FAA06" Caption="开始号码" Visible="1" Width="90" F_Sum="0" .../>
//     ...
//   </Root>
//
// Attributes keep their document order; the dialog changes values and the
// order of the Ie elements and writes the document back.  Layouts come from
// plug-ins and from the database, so reading is bounded and refuses DTDs
// and entity references.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace qvhost {

// Attributes of one element, in document order.
class XmlAttributeList {
public:
    bool has(const QString& name) const;
    // Empty when the attribute is missing.
    QString value(const QString& name) const;
    // Replaces the value, or appends the attribute.
    void set(const QString& name, const QString& value);
    const QList<QPair<QString, QString>>& items() const { return m_items; }

private:
    QList<QPair<QString, QString>> m_items;
};

struct GridLayoutColumn {
    XmlAttributeList attributes;
};

struct GridLayout {
    // The longest layout text read or stored (characters).
    static constexpr qsizetype MaxTextLength = 1 << 20;

    XmlAttributeList root;
    QString customFilter;
    QList<GridLayoutColumn> columns;

    // Throws HostError when the text is no layout document (not well-formed
    // XML, a DTD or entity reference, another root element, too long).
    static GridLayout parse(const QString& text);
    QString toXml() const;
};

} // namespace qvhost
