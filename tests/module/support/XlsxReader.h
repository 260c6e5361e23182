// What the export tests share.  Reads an Excel workbook back: the zip
// opened with minizip, the first sheet's cells, its merged ranges, the
// shared (or inline) strings and the number format of each cell's style,
// read with QXmlStreamReader.  And a folder the test cannot write to.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>

namespace qvtest {

struct TXlsxCell {
    QString Type;          // the cell's t attribute: "" or "n" number, "s"/"inlineStr" text, "b" Boolean
    QString Value;         // a number's or Boolean's text, or the text itself
    QString NumberFormat;  // the format code of its style, empty for General
    bool Bold = false;
};

struct TXlsxSheet {
    QString Name;
    // Cells by (row, column), both from 0.
    std::map<std::pair<int, int>, TXlsxCell> Cells;
    QStringList Merges;  // "B1:C1"
    QString FrozenBelow; // the top-left cell of the unfrozen pane, "A3"
    int RowCount = 0;    // rows holding cells

    // The cell, or an empty one when the sheet has none there.
    TXlsxCell At(int row, int column) const;
    // The texts and number texts of a row, empty where there is no cell.
    QStringList RowValues(int row, int columns) const;
};

// The names of the files in a zip.
QStringList ZipEntries(const QString& zipFile);
// One file of a zip; empty when there is none.
QByteArray ZipEntry(const QString& zipFile, const QString& entry);
// The first sheet of a workbook; an empty sheet named "" when it cannot be
// read (the test's own checks then fail).
TXlsxSheet ReadFirstSheet(const QString& workbookFile);
// A cell reference from row and column (both from 0): (0, 1) is "B1".
QString CellRef(int row, int column);

// A folder the process cannot create files in: a read-only folder made
// under parent, or, for a user the permissions do not hold back (root),
// /sys, where nobody creates files.
QString UnwritableFolder(const QString& parent);

} // namespace qvtest
