// TQvGridModel: what a grid view shows of a TMemTableModel.  Without grouping
// or sorting it passes the table's rows straight through (nothing is read
// ahead, so a million-row table opens at once).  Grouped, it shows a tree of
// group rows, one level per grouping column, with the table's rows under the
// last level; sorted, it orders the rows (within their groups) by a column.
#pragma once

#include "data/uMemTableModel.h"
#include "ui/uQvGridSummary.h"
#include "ui/uQvEditors.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Where a grouped grid shows a footer row with each group's summaries.
enum class TQvGroupFooters { gfInvisible, gfVisibleWhenExpanded, gfAlwaysVisible };

struct TQvDistinctValue {
    QVariant Value;
    int SourceRow = -1;
};

class TQvGridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum { GroupRowRole = Qt::UserRole + 1, GroupLevelRole, SourceRowRole, GroupFooterRole };

    explicit TQvGridModel(TMemTableModel* source, QObject* parent = nullptr);
    ~TQvGridModel() override;

    TMemTableModel* Source() const { return m_source; }
    TMemTable* Table() const { return m_source ? m_source->Table() : nullptr; }

    // Grouping columns (source columns) in grouping order; empty ungroups.
    void SetGroupColumns(const std::vector<int>& columns);
    const std::vector<int>& GroupColumns() const { return m_groupColumns; }
    // Sorts the rows by one column; -1 restores the table's order.
    void SetSortColumn(int column, Qt::SortOrder order = Qt::AscendingOrder);
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    // How a column shows its values: an image combo shows the item's
    // description and picture, a check group its ticked captions; a display
    // format overrides the field's own.
    void SetColumnProperties(int column, const TQvEditorProperties& properties);
    const TQvEditorProperties* ColumnProperties(int column) const;
    void SetColumnDisplayFormat(int column, const QString& format);
    QString ColumnDisplayFormat(int column) const;
    // The header caption of a column (the field's label until set) and
    // whether the header shows it.
    void SetColumnCaption(int column, const QString& caption);
    QString ColumnCaption(int column) const;
    void SetHeaderCaptionShown(int column, bool shown);
    bool HeaderCaptionShown(int column) const;

    // Group footers: a row under each group (the group's last child while it
    // is expanded, or its next sibling, always shown) with the summaries of
    // the items under their columns.  None while no item is given.
    void SetGroupFooters(TQvGroupFooters mode);
    TQvGroupFooters GroupFooters() const { return m_groupFooters; }
    void SetGroupFooterItems(const std::vector<TQvSummaryItem>& items);
    const std::vector<TQvSummaryItem>& GroupFooterItems() const { return m_footerItems; }
    // Whether footer rows are shown now (grouped, a mode and items).
    bool GroupFootersShown() const;

    // The text colour of a table row's cells (Qt::ForegroundRole); an
    // invalid colour leaves the grid's own.
    using TRowTextColor = std::function<QColor(int sourceRow)>;
    void SetRowTextColor(TRowTextColor color) { m_rowTextColor = std::move(color); }

    // Column filters: only rows whose cell equals the column's value (a null
    // value picks the empty cells: null or empty text) are shown; the table
    // keeps every row.
    void SetColumnFilter(int column, const std::optional<QVariant>& value);
    std::optional<QVariant> ColumnFilter(int column) const;
    void ClearColumnFilters();
    bool Filtered() const { return !m_filters.empty(); }
    // Whether a table row passes every column filter but the one of exceptColumn.
    bool RowPassesFilters(int sourceRow, int exceptColumn = -1) const;
    // The distinct cells of a column (empty ones as one null, first, then
    // in order) over the
    // rows the other columns' filters let through, each with a table row
    // showing it (for its text, made only when needed).
    std::vector<TQvDistinctValue> DistinctValues(int column) const;
    // The text a table row's cell shows in a column.
    QString CellDisplayText(int sourceRow, int column) const;

    bool IsGroupRow(const QModelIndex& index) const;
    bool IsGroupFooterRow(const QModelIndex& index) const;
    // A table row, not a group or footer row.
    bool IsDataRow(const QModelIndex& index) const;
    // The table row behind an index, -1 for a group row.
    int SourceRow(const QModelIndex& index) const;
    QModelIndex IndexOfSourceRow(int row, int column = 0) const;
    // The key path of a group row (values of its grouping columns), to keep
    // expanded groups across a rebuild.
    QString GroupPath(const QModelIndex& index) const;
    // A summary over the table rows of a group (given by its group row or
    // its footer row), in the item's format; kept until the rows change.
    QString GroupSummaryText(const QModelIndex& group, const TQvSummaryItem& item) const;
    // The summary's value: Currency for money sums, invalid when null.
    QVariant GroupSummaryValue(const QModelIndex& group, const TQvSummaryItem& item) const;
    // What a footer row shows under a column: its items' texts.
    QString GroupFooterText(const QModelIndex& footer, int column) const;
    // Every group row, depth first.
    QModelIndexList GroupRows() const;
    // The text a cell shows.
    QString DisplayText(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct TNode;
    enum class TRowKind { None, Group, Footer, Data };
    struct TRowRef {
        TRowKind Kind = TRowKind::None;
        TNode* Group = nullptr;  // the group of a group or footer row
        int SourceRow = -1;      // the table row of a data row
    };

    bool Arranged() const { return !m_groupColumns.empty() || m_sortColumn >= 0 || !m_filters.empty(); }
    TRowRef RowAt(const QModelIndex& index) const;
    int GroupStride() const;
    int BaseRowCount(const TNode* node) const;
    int RowOfGroup(const TNode* group) const;
    QModelIndex FooterIndexOf(TNode* group) const;
    TNode* NodeOf(const QModelIndex& index) const;
    TNode* ParentNodeOf(const QModelIndex& index) const;
    const TQvSummaryAccumulator* GroupAccumulator(const QModelIndex& group, const TQvSummaryItem& item) const;
    void EmitGroupsChanged(int sourceRow);
    void Rebuild();
    void BuildTree();
    void SortRows(std::vector<int>& rows) const;
    bool RowStillInPlace(int sourceRow) const;
    QVariant Cell(int sourceRow, int column) const;
    QString ColumnText(int sourceRow, int column, const QString& fallback) const;
    QVariant DecorationOf(int sourceRow, int column) const;

    void OnSourceReset();
    void OnSourceRowsInserted(const QModelIndex& parent, int first, int last);
    void OnSourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void OnSourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void OnSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    QPointer<TMemTableModel> m_source;
    std::unique_ptr<TNode> m_root;
    std::vector<int> m_groupColumns;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // Where each table row sits while arranged: its node and position.
    std::vector<std::pair<TNode*, int>> m_location;
    std::vector<std::unique_ptr<TQvEditorProperties>> m_columnProperties;
    std::vector<QString> m_columnFormats;
    mutable std::map<std::pair<const TNode*, QString>, TQvSummaryAccumulator> m_groupSummaries;
    TQvGroupFooters m_groupFooters = TQvGroupFooters::gfInvisible;
    std::vector<TQvSummaryItem> m_footerItems;
    std::map<int, QVariant> m_filters;
    std::vector<std::optional<QString>> m_captions;
    std::vector<bool> m_captionHidden;
    TRowTextColor m_rowTextColor;
};
