// Grid layouts stored per user by the host: a grid's layout (column order,
// captions, widths, visibility, grouping, footer summaries and view
// switches) described as a layout document for the host's grid-settings
// dialog, applied back from the stored document, deleted, and column widths
// fitted to their contents.  The host keeps the layouts under the module's
// name, the class of the form holding the grid and the grid's name (given,
// else the grid's objectName).
//
// A column's index in a layout is its place in the view, left to right.
// Every TQvGrid is a data-bound view (its columns are a table's fields);
// the IsDB argument of the describing and applying calls still lets a
// caller treat a grid as unbound: its columns are then named "Col_<index>"
// and matched by place.
#pragma once

#include "ui/uQvGrid.h"

#include <QvInterfaces.h>

#include <QString>

// The host's stored layout applied to the grid; false when the host keeps
// none (or offers no layout store).  A failure is shown as "加载表格设置失败."
// and answers false.
bool LoadGridSettings(TQvGrid* View, const QString& GridName);
// The "表格设置" command: the host's dialog over the grid's current layout;
// the confirmed layout is applied.  Raises "设置表格设置失败." with the cause.
void SetGridSettings(TQvGrid* View, bool Fixed, const QString& GridName, const QString& CustomFilter);
// The "删除表格设置" command.  Raises "删除表格设置失败.".
void DeleteGridSettings(TQvGrid* View, const QString& GridName);
// The "自动宽度" command: every sizable column as wide as its header and
// the texts of its first 21 rows.
void AutoWidthColumns(TQvGrid* View);
// A footer summary of Kind under Column; a kind the column's values cannot
// take is added as none, which shows Format itself when UseFormat is set.
void AddFooterSummary(TQvGrid* View, int Column, TQvSummaryKind Kind, const QString& Format, bool IsDB,
                      bool UseFormat);
// The layout document of the grid as it is now.
QString DescribeGridLayout(TQvGrid* View, bool Fixed, bool IsDB, const QString& CustomFilter);
// Applies a layout document (its root element).
void ApplyGridLayout(TQvGrid* View, TQVXMLNode* Layout, bool IsDB);
bool IsDBView(const TQvGrid* View);
// The column bound to the field, -1 when none.
int FindColumnByField(const TQvGrid* View, const QString& Name);
// A band is visible when it has visible columns or visible child bands.
void UpdateBandVisibility(TQvGrid* View);

// What a flag attribute of a layout means: empty keeps the current value,
// "1" is on, anything else off.
bool FlagFromText(const QString& Text, bool Current);

// Gives a named grid of a form its stored layout and the layout commands of
// its popup menu (GridMenu: "表格设置", "删除表格设置", "自动宽度"): the
// layout is loaded once the form has been shown and the grid has its
// columns.
//
//   InstallGridSettings(m_rangeGrid);   // stored under the grid's objectName
// A grid given its settings once keeps them (a second call does nothing).
void InstallGridSettings(TQvGrid* Grid, const QString& GridName = QString());
// Every grid of the form that has a name: the module's forms call it at
// their first show, so a window only names its grids.
void InstallGridSettingsOfForm(QWidget* Form);
