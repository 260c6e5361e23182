/*
 * Reads an xlsx workbook back for the export tests. minizip opens the archive and extracts one
 * entry at a time, and QXmlStreamReader walks the workbook, shared strings, styles and worksheet
 * parts. ReadFirstSheet ties these together: it takes the first sheet's name and builds the
 * shared-string and cell-style tables. It then reads each cell of sheet1.xml and resolves its
 * string and style indexes against those tables. A missing entry comes back as an empty byte
 * array, so the reader over it finds nothing. UnwritableFolder gives a folder the process cannot
 * create files in.
 */
#include "XlsxReader.h"

#include <unzip.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

#include <unistd.h>

namespace qvtest {

namespace {

// This is the deleter that closes the zip handle whenever a TZip leaves scope, early returns
// included; unique_ptr never calls it for a null handle.
struct TZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using TZip = std::unique_ptr<void, TZipCloser>;

TZip OpenZip(const QString& zipFile)
{
    // A failed open yields an empty TZip, which callers test with !zip.
    return TZip(unzOpen(QFile::encodeName(zipFile).constData()));
}

// Spreadsheet strings escape characters as "_xHHHH_".
QString Unescape(const QString& text)
{
    static const QRegularExpression escaped(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString result;
    qsizetype from = 0;
    // Text between matches is copied unchanged, and each match becomes the UTF-16 unit its four
    // hex digits give. For example, "a_x0041_b" becomes "aAb". A "_x" not followed by four hex
    // digits and "_" stays as text.
    for (auto match = escaped.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        result += QStringView(text).mid(from, m.capturedStart() - from);
        result += QChar(static_cast<char16_t>(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

// The text of an <si> or <is> element: its <t> runs joined.
QString ReadStringItem(QXmlStreamReader& xml)
{
    const QString end = xml.name().toString();
    QString text;
    // Reads up to the end tag named like the start element, so <t> runs nested anywhere inside,
    // such as in <r> runs, are joined. It leaves xml on that end tag.
    while (!(xml.atEnd() || (xml.isEndElement() && xml.name() == end))) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"t")
            text += xml.readElementText();
    }
    return Unescape(text);
}

std::vector<QString> ReadSharedStrings(const QByteArray& data)
{
    std::vector<QString> strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        // A string's position in the vector is the index that "s" cells carry in their <v>.
        if (xml.isStartElement() && xml.name() == u"si")
            strings.push_back(ReadStringItem(xml));
    }
    return strings;
}

struct TStyle {
    QString NumberFormat;
    bool Bold = false;
};

// The cell styles (cellXfs) with their number format codes and boldness.
std::vector<TStyle> ReadStyles(const QByteArray& data)
{
    // Id 14 is a built-in date format that workbooks do not list among their numFmt elements, so
    // its code is seeded here. Any other unlisted id gives no code.
    std::map<int, QString> formats = {{14, QStringLiteral("m/d/yyyy")}};
    std::vector<bool> boldFonts;
    std::vector<TStyle> styles;
    QXmlStreamReader xml(data);
    QString section;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        // section holds the last of these containers opened, so font and xf elements are credited
        // to the right list; an xf under cellStyleXfs is ignored.
        if (name == u"fonts" || name == u"cellXfs" || name == u"cellStyleXfs")
            section = name.toString();
        else if (name == u"numFmt")
            formats[xml.attributes().value(QLatin1String("numFmtId")).toInt()] = xml.attributes().value(QLatin1String("formatCode")).toString();
        else if (name == u"font" && section == u"fonts")
            boldFonts.push_back(false);
        else if (name == u"b" && section == u"fonts" && !boldFonts.empty())
            boldFonts.back() = true;
        else if (name == u"xf" && section == u"cellXfs") {
            const int format = xml.attributes().value(QLatin1String("numFmtId")).toInt();
            const size_t font = xml.attributes().value(QLatin1String("fontId")).toUInt();
            // An unknown format id gives an empty code (General), and a fontId beyond the fonts
            // read counts as not bold.
            styles.push_back({formats.count(format) ? formats[format] : QString(),
                              font < boldFonts.size() && boldFonts[font]});
        }
    }
    return styles;
}

// "BC12" as (11, 54).
std::pair<int, int> ParseRef(QStringView ref)
{
    int column = 0;
    qsizetype i = 0;
    // Letters form a base-26 number with A=1, so "BC" is 2*26+3 = 55, which is column 54; "12"
    // gives row 11. Only uppercase letters map correctly.
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        column = column * 26 + (ref[i].unicode() - 'A' + 1);
    return {ref.mid(i).toInt() - 1, column - 1};
}

} // namespace

TXlsxCell TXlsxSheet::At(int row, int column) const
{
    const auto found = Cells.find({row, column});
    return found == Cells.end() ? TXlsxCell{} : found->second;
}

QStringList TXlsxSheet::RowValues(int row, int columns) const
{
    QStringList values;
    for (int column = 0; column < columns; ++column)
        values << At(row, column).Value;
    return values;
}

QString CellRef(int row, int column)
{
    QString letters;
    // This is the inverse of ParseRef. For column 27, n=28 gives 'B', then n=1 gives 'A', so the
    // result is "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters + QString::number(row + 1);
}

QStringList ZipEntries(const QString& zipFile)
{
    QStringList names;
    const TZip zip = OpenZip(zipFile);
    if (!zip)
        return names;
    for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
        char name[512];
        // An entry whose info cannot be read is left out of the list.
        if (unzGetCurrentFileInfo(zip.get(), nullptr, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK)
            names << QString::fromUtf8(name);
    }
    return names;
}

QByteArray ZipEntry(const QString& zipFile, const QString& entry)
{
    const TZip zip = OpenZip(zipFile);
    // The 1 asks for a case-sensitive name match; a missing entry, or one that cannot be opened,
    // yields an empty array.
    if (!zip || unzLocateFile(zip.get(), entry.toUtf8().constData(), 1) != UNZ_OK
        || unzOpenCurrentFile(zip.get()) != UNZ_OK)
        return {};
    QByteArray data;
    char chunk[1 << 16];
    // Reads in 64 KiB chunks until unzReadCurrentFile returns 0 at the end or a negative error;
    // data read before an error is kept.
    for (int read; (read = unzReadCurrentFile(zip.get(), chunk, sizeof chunk)) > 0;)
        data.append(chunk, read);
    unzCloseCurrentFile(zip.get());
    return data;
}

TXlsxSheet ReadFirstSheet(const QString& workbookFile)
{
    TXlsxSheet sheet;
    {
        QXmlStreamReader workbook(ZipEntry(workbookFile, QStringLiteral("xl/workbook.xml")));
        // Only the first <sheet> element's name is taken; the loop stops once Name is set.
        while (!workbook.atEnd() && sheet.Name.isEmpty()) {
            workbook.readNext();
            if (workbook.isStartElement() && workbook.name() == u"sheet")
                sheet.Name = workbook.attributes().value(QLatin1String("name")).toString();
        }
    }
    const std::vector<QString> shared = ReadSharedStrings(ZipEntry(workbookFile, QStringLiteral("xl/sharedStrings.xml")));
    const std::vector<TStyle> styles = ReadStyles(ZipEntry(workbookFile, QStringLiteral("xl/styles.xml")));
    // Cells come from the part named sheet1.xml whatever the workbook's sheet list says.
    QXmlStreamReader xml(ZipEntry(workbookFile, QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"mergeCell") {
            sheet.Merges << xml.attributes().value(QLatin1String("ref")).toString();
        } else if (xml.name() == u"pane") {
            sheet.FrozenBelow = xml.attributes().value(QLatin1String("topLeftCell")).toString();
        } else if (xml.name() == u"c") {
            const auto at = ParseRef(xml.attributes().value(QLatin1String("r")));
            TXlsxCell cell;
            cell.Type = xml.attributes().value(QLatin1String("t")).toString();
            // A missing s attribute reads as 0, so the cell takes style 0; an index beyond the
            // styles leaves the cell unformatted.
            const size_t style = xml.attributes().value(QLatin1String("s")).toUInt();
            if (style < styles.size()) {
                cell.NumberFormat = styles[style].NumberFormat;
                cell.Bold = styles[style].Bold;
            }
            // Reads to the cell's end tag. <v> holds numbers, Booleans and shared-string indexes,
            // and <is> holds an inline string.
            while (!(xml.atEnd() || (xml.isEndElement() && xml.name() == u"c"))) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"v")
                    cell.Value = xml.readElementText();
                else if (xml.isStartElement() && xml.name() == u"is")
                    cell.Value = ReadStringItem(xml);
            }
            if (cell.Type == u"s") {
                const size_t index = cell.Value.toUInt();
                // For type "s" the <v> text is an index into the shared strings; an index out of
                // range gives an empty value.
                cell.Value = index < shared.size() ? shared[index] : QString();
            }
            // RowCount is one past the highest row holding a cell, so empty rows above it count
            // too.
            sheet.RowCount = std::max(sheet.RowCount, at.first + 1);
            sheet.Cells[at] = cell;
        }
    }
    return sheet;
}

QString UnwritableFolder(const QString& parent)
{
    const QString folder = QDir(parent).filePath(QStringLiteral("readonly"));
    QDir().mkpath(folder);
    // Leaves the owner read and execute but no write.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // If writing is still allowed, as for a user the permissions do not hold back, /sys is
    // returned instead.
    if (access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return folder;
    return QStringLiteral("/sys");
}

} // namespace qvtest
