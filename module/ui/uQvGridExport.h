// Saving what a grid shows as a CSV file or an Excel workbook, from the
// grid's popup menu ("导出为 CSV...", "导出为 Excel..."), which every grid
// gets when it is made.
//
// The file holds the grid's shown columns in the order shown under their
// captions (and band captions), the rows its column filters and the
// table's filter leave, in the grid's order (grouped: group by group, each
// row with its group values in the grouping columns, which stay shown),
// and the footer summaries as the last rows when the footer shows.  Cells
// keep their types; a column with an image combo, radio group or check
// group holds the texts it shows, a check-box column TRUE/FALSE.
#pragma once

#include "data/uQvTableExport.h"

#include <QString>

class TQvGrid;

// The table a grid shows, for the exporter; it reads the grid's rows while
// the export runs.
TQvExportTable GridExportTable(const TQvGrid& grid);

// The file name offered: the window's caption and the grid's name.
QString GridExportFileName(const TQvGrid& grid, TQvExportFormat format);

// Writes what the grid shows to the file; EQvExportError when it cannot.
void ExportGrid(const TQvGrid& grid, TQvExportFormat format, const QString& fileName);

// Asks for the file in the platform's save dialog and writes the grid; a
// failure shows in the module's message box.  The file written, empty when
// the dialog was cancelled or the export failed.
QString ExportGridAsked(TQvGrid& grid, TQvExportFormat format);

// Adds the export entries to the grid's own menu (TQvGrid::GridMenu).
void AddGridExportEntries(TQvGrid& grid);
