// TQvGrid: the module's data grid over a memory table.  A QTreeView shows the
// rows (grouped rows as a tree, with group footers), a row indicator in its
// left margin numbers them, a band header above the column header groups
// columns into bands, a footer below shows the summaries, and a group-by box
// above lists the grouping columns: a column header dragged into it groups by
// the column, dragged out of it ungroups.  A filter button on a header opens
// the column's distinct values (a list narrowed by typing); picking one shows
// only its rows.  The grid
// keeps its current row and the table's cursor together; edits go through
// the table's edit and post.
#pragma once

#include "ui/uQvGridFilter.h"
#include "ui/uQvGridModel.h"
#include "ui/uQvGridStyles.h"
#include "ui/uQvGridSummary.h"

#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class TQvButtonEdit;
class TQvGrid;
class TQvGridHeader;
class TQvGridTreeView;
class TQvRowIndicator;
class TQvGridFooter;
class TQvBandHeader;
class TQvGroupByBox;

// Everything a column can be told; what the grid-settings exchange reads and
// writes.
struct TQvGridColumnOptions {
    QString Caption;
    bool HeaderCaptionShown = true;
    bool Visible = true;
    int Width = 0;
    bool Editing = true;
    bool Sorting = true;
    bool Moving = true;
    bool Sizing = true;
    bool Filtering = true;
    bool CellMerging = false;
    int GroupIndex = -1;  // -1: not grouped
    int Band = -1;        // banded grids: the band the column belongs to
};

struct TQvGridViewOptions {
    bool Indicator = false;
    bool IndicatorSerial = false;  // the indicator numbers the rows and widens to fit
    bool Footer = false;
    bool MultiRowFooter = true;    // several summaries of one column in rows
    bool GroupByBox = true;
    bool Editing = true;
    bool ColumnAutoWidth = false;  // columns share the grid's width
    int GroupsShow = 1;            // 2: groups start collapsed
    bool EnterMovesToNextCell = false;  // Enter posts and opens the next editable cell
    TQvGroupFooters GroupFooters = TQvGroupFooters::gfInvisible;
    bool GroupSummaryAligned = false;
    bool ColumnFiltering = true;   // filter buttons on the headers of filterable columns
};

// A column a window shows: its field, caption, band (banded grids) and
// width (0: the grid's own), and an editor when the field is not shown as
// plain text.
struct TQvColumnSpec {
    const char* Field;  // UTF-8: a script may name a column "类别"
    QString Caption;
    int Band = -1;
    int Width = 0;
    std::optional<TQvEditorProperties> Editor = std::nullopt;
};

struct TQvGridBand {
    QString Caption;
    bool Visible = true;
    int ParentBand = -1;
};

// A cell about to be painted; a handler may change the colours and font or
// paint it itself and set Handled.
struct TQvCustomDrawCell {
    QPainter* Painter = nullptr;
    QRect Rect;
    int SourceRow = -1;
    int Column = -1;
    bool Selected = false;
    QColor Background;
    QColor TextColor;
    QFont Font;
    bool Handled = false;
};
using TQvCustomDrawCellEvent = std::function<void(TQvGrid&, TQvCustomDrawCell&)>;
// A button of a cell's button editor was clicked (index -1: Enter).  With
// the editor's ButtonClick option Enabled, the handler marks a picked value
// accepted (Editor.Lookup()->SetAccepted(true)) and the grid stores it.
using TQvEditorButtonClickEvent = std::function<void(TQvGrid&, TQvButtonEdit& Editor, int Column, int ButtonIndex)>;

class TQvGrid : public QWidget {
    Q_OBJECT
public:
    explicit TQvGrid(QWidget* parent = nullptr);
    ~TQvGrid() override;

    // Binds the grid to a table through a model of its own.
    void SetDataSet(TMemTable* table);
    // Binds the grid to a given table model (kept by its owner).
    void SetSourceModel(TMemTableModel* model);
    TMemTable* DataSet() const;
    TMemTableModel* SourceModel() const { return m_source; }
    TQvGridModel* Model() const { return m_model.get(); }
    QTreeView* View() const;

    // Columns: one per visible field of the table, addressed by index or
    // field name.
    int ColumnCount() const;
    int ColumnOfField(const QString& fieldName) const;
    QString ColumnFieldName(int column) const;
    TQvGridColumnOptions ColumnOptions(int column) const;
    void SetColumnOptions(int column, const TQvGridColumnOptions& options);
    void SetColumnCaption(int column, const QString& caption);
    void SetColumnVisible(int column, bool visible);
    void SetColumnWidth(int column, int width);
    void SetColumnEditing(int column, bool editing);
    void SetColumnGroupIndex(int column, int groupIndex);
    // The visual position of a column and moving it there.
    int ColumnPosition(int column) const;
    void MoveColumn(int column, int position);
    // Editor of a column: image combo, check group, currency, date, button...
    void SetColumnEditor(int column, const TQvEditorProperties& properties);
    const TQvEditorProperties* ColumnEditor(int column) const;
    // A check-box column storing checkedValue / uncheckedValue (1 and 0).
    void SetCheckColumn(const QString& fieldName, const QVariant& checkedValue = 1, const QVariant& uncheckedValue = 0);
    // A number pattern overriding the field's own ("0.####").
    void SetColumnDisplayFormat(int column, const QString& format);

    // The columns a window shows, in this order; every other field's column
    // is hidden, a field the table lacks is passed over.  Applied whenever
    // the grid binds a table and whenever the table's fields change.
    void SetColumnSpecs(std::vector<TQvColumnSpec> specs);

    // The level's caption, shown in a strip above the grid and naming the
    // grid for screen readers; an empty caption hides the strip.
    void SetLevelCaption(const QString& caption);
    QString LevelCaption() const;
    QLabel* LevelCaptionStrip() const { return m_levelCaption; }

    const TQvGridViewOptions& ViewOptions() const { return m_options; }
    void SetViewOptions(const TQvGridViewOptions& options);
    void SetGroupsShow(int value);
    // Expands or collapses every group row.
    void FullExpand();
    void FullCollapse();

    // Footer summaries, computed when the footer first shows them.
    TQvGridSummaries* FooterSummaries() const { return m_summaries; }
    int AddFooterSummary(int column, TQvSummaryKind kind, const QString& format = QString());
    void ClearFooterSummaries();
    // The footer texts of a column, one per summary item on it.
    QStringList FooterTexts(int column) const;

    // Group summaries, shown in each group footer when group footers show,
    // otherwise in each group row: under their columns when
    // GroupSummaryAligned, else after the group's caption.  A grid without
    // group summaries shows its footer summaries in the group footers.
    void AddGroupSummary(int column, TQvSummaryKind kind, const QString& format = QString());
    const std::vector<TQvSummaryItem>& GroupSummaries() const { return m_groupSummaries; }
    void ClearGroupSummaries();
    // The texts a group row (or its footer) shows for its summaries.
    QStringList GroupSummaryTexts(const QModelIndex& group) const;
    bool GroupFootersShown() const { return m_model && m_model->GroupFootersShown(); }

    // Grouping as the group-by box does it: a column joins the grouping
    // columns at a position, or leaves them.
    void GroupByColumn(int column, int position);
    void UngroupColumn(int column);
    QWidget* GroupByBox() const;
    // Where the box shows the grouping column at a position (box coordinates).
    QRect GroupByBoxButtonRect(int position) const;

    // Column filters (the memory table keeps its rows; the footer summaries
    // count the rows shown).
    bool FilterButtonShown(int column) const;
    // The filter button on a column's header (header viewport coordinates).
    QRect FilterButtonRect(int column) const;
    void SetColumnFilter(int column, const std::optional<QVariant>& value);
    std::optional<QVariant> ColumnFilter(int column) const;
    // Opens the drop-down of the column's values under its filter button.
    TQvFilterDropDown* OpenFilterDropDown(int column);
    TQvFilterDropDown* FilterDropDown() const { return m_filterDropDown; }

    // Bands (banded grids): added in order; columns join them through
    // TQvGridColumnOptions::Band.
    int AddBand(const TQvGridBand& band);
    int BandCount() const { return static_cast<int>(m_bands.size()); }
    const TQvGridBand& Band(int index) const { return m_bands[static_cast<size_t>(index)]; }
    void SetBandCaption(int band, const QString& caption);
    // A band's width is the sum of its visible columns; setting it spreads
    // the change over them.
    int BandWidth(int band) const;
    void SetBandWidth(int band, int width);
    // A band is visible when it has visible columns or visible child bands.
    void UpdateBandVisibility();

    // The popup menu of the grid's rows: the window's own actions first
    // (SetPopupActions), then the entries every grid has (GridMenu: layout
    // settings, export ...), which the window kit adds.
    void SetPopupActions(const QList<QAction*>& actions) { m_popupActions = actions; }
    QMenu* GridMenu() const { return m_gridMenu; }
    // The popup menu as a right click at Pos (view viewport coordinates)
    // shows it; the caller owns it.
    QMenu* PopupMenu(QWidget* parent) const;

    void SetOnCustomDrawCell(TQvCustomDrawCellEvent handler) { m_onCustomDrawCell = std::move(handler); }
    // The text colour of a row's cells, drawn on every row but the selected
    // one and told through the model's Qt::ForegroundRole.
    void SetRowTextColor(TQvGridModel::TRowTextColor color);
    void SetOnEditorButtonClick(TQvEditorButtonClickEvent handler) { m_onEditorButtonClick = std::move(handler); }
    bool HasEditorButtonHandler() const { return static_cast<bool>(m_onEditorButtonClick); }
    void EditorButtonClick(TQvButtonEdit& editor, int column, int buttonIndex);
    // The shared style sheet (followed while it changes) until the grid is
    // given styles of its own.
    const TQvGridStyles& Styles() const { return m_ownStyles ? *m_ownStyles : TQvGridStyles::Standard(); }
    void SetStyles(const TQvGridStyles& styles);
    bool HasOwnStyles() const { return m_ownStyles.has_value(); }

    // The table row of the grid's current row, -1 when none (or a group row).
    int CurrentSourceRow() const;
    // The message of the last refused edit, shown under the grid.
    QString LastPostError() const { return m_lastError; }
    // The indicator's width and the number it shows for a row.
    int IndicatorWidth() const;
    QString IndicatorText(const QModelIndex& index) const;

    // Internal views and painters reach the grid's settings through these.
    bool ColumnEditing(int column) const;
    bool CellMergedWithAbove(const QModelIndex& index) const;
    void CustomDrawCell(TQvCustomDrawCell& cell);
    int ColumnLeft(int column) const;
    void ReportPostFailure(const QString& message);
    // Moves to the next editable cell (on along the row, then to the next
    // row) and opens its editor; false when there is none.
    bool EditNextCell();
    // A column header (or a grouping column of the box) being dragged.
    void BeginColumnDrag(int column, bool fromGroupByBox, const QPoint& globalPos);
    void MoveColumnDrag(const QPoint& globalPos);
    void EndColumnDrag(const QPoint& globalPos);
    bool ColumnDragging() const { return m_dragColumn >= 0; }

signals:
    void PostFailed(const QString& message);
    void FocusedRowChanged(int sourceRow);
    // The columns were made anew: the grid was bound to a table, or its
    // table came back with another number of fields.
    void ColumnsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Rebind();
    void UpdateGrouping();
    void ApplyGroupsShow();
    void UpdateIndicator();
    void UpdateChrome();
    void ApplyStyles();
    void OnViewCurrentChanged(const QModelIndex& current);
    void OnTableCurrentChanged(int row);
    // The leftmost column shown, where a new current row starts.
    int FirstShownColumn() const;
    void OnSectionMoved(int logical, int oldVisual, int newVisual);
    void OnHeaderClicked(int column);
    void RememberExpanded();
    void RestoreExpanded();
    void SetGroupingOrder(const std::vector<int>& columns);
    void UpdateGroupFooterItems();
    void UpdateSummaryFilter();
    void FollowFilteredCurrentRow();
    // Applies the column specs when the table's fields are others than at
    // the last time.
    void ApplyColumnSpecs();
    void ShowModel();
    void ShowHeadersOnly();
    std::vector<int> BandColumns(int band) const;

    std::unique_ptr<TMemTableModel> m_ownSource;
    QPointer<TMemTableModel> m_source;
    std::unique_ptr<TQvGridModel> m_model;
    // Before a table is bound, the named columns' captions (an empty list
    // that shows what it will hold).
    std::unique_ptr<QAbstractItemModel> m_headersOnly;
    TQvGridTreeView* m_view;
    TQvRowIndicator* m_indicator;
    TQvGridFooter* m_footer;
    TQvBandHeader* m_bandHeader;
    TQvGroupByBox* m_groupBox;
    TQvGridHeader* m_header;
    QLabel* m_errorLabel;
    QLabel* m_dragLabel;
    QLabel* m_levelCaption;
    QPointer<TQvFilterDropDown> m_filterDropDown;
    QMenu* m_gridMenu;
    QList<QAction*> m_popupActions;
    TQvGridSummaries* m_summaries;
    TQvGridViewOptions m_options;
    std::optional<TQvGridStyles> m_ownStyles;
    std::vector<TQvGridColumnOptions> m_columns;
    std::vector<TQvGridBand> m_bands;
    std::vector<TQvSummaryItem> m_groupSummaries;
    std::vector<TQvColumnSpec> m_columnSpecs;
    QStringList m_specFields;  // the fields the specs were last applied to
    TQvCustomDrawCellEvent m_onCustomDrawCell;
    TQvGridModel::TRowTextColor m_rowTextColor;
    TQvEditorButtonClickEvent m_onEditorButtonClick;
    QString m_lastError;
    QStringList m_expandedPaths;
    bool m_syncing = false;
    bool m_movingBack = false;
    int m_dragColumn = -1;
    bool m_dragFromBox = false;
};
