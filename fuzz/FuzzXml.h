// Whether an XML text holds a document type declaration or an entity
// reference anywhere a reader would meet one (not inside comments or CDATA).
#pragma once

#include <QString>
#include <QXmlStreamReader>

inline bool xmlDeclaresTypeOrEntity(const QString& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return true;
    }
    return false;
}
