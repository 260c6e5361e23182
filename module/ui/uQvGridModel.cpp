/*
 * Presents the source table model to the grid either as a flat list or as a tree. When Arranged()
 * holds, BuildTree filters, sorts and groups the source rows into TNode groups and records each
 * source row's node and position in m_location. Otherwise, row n is source row n. Every index
 * carries its parent TNode as its internal pointer, and RowAt decodes an index into a data, group
 * or group-footer row from GroupStride and the footer mode. Source signals are passed straight on
 * when the model is not arranged; when it is, they become rebuilds or targeted dataChanged
 * signals. Group summaries are computed lazily and cached per node and item until the tree or the
 * data changes.
 */
#include "ui/uQvGridModel.h"

#include <QBrush>

#include <algorithm>

// A node has either child groups or table rows, never both. Rows is filled only at the deepest
// group level, or at the root when there are no group columns. Parents own their children through
// Groups.
struct TQvGridModel::TNode {
    TNode* Parent = nullptr;
    int IndexInParent = 0;
    int Level = -1;   // -1 for the root
    int Column = -1;  // the grouping column of this level
    QVariant Key;
    QString KeyText;
    std::vector<std::unique_ptr<TNode>> Groups;
    std::vector<int> Rows;  // table rows of the last level (or of the root when only sorted)
};

namespace {

// Nulls first, then the cells' own order.
int CompareCells(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    return 0;
}

// What a column filter compares: an empty text is a blank cell, like null.
QVariant FilterKey(const QVariant& cell)
{
    // This makes an empty string and a null fall under the same filter value and the same "blank"
    // entry.
    if (cell.typeId() == QMetaType::QString && cell.toString().isEmpty())
        return {};
    return cell;
}

} // namespace

TQvGridModel::TQvGridModel(TMemTableModel* source, QObject* parent)
    : QAbstractItemModel(parent), m_source(source), m_root(std::make_unique<TNode>())
{
    // The begin and end calls have to pair up across handlers. This reset pairs with endResetModel
    // in OnSourceReset. An insert begins here only when the model is not arranged; otherwise
    // OnSourceRowsInserted calls Rebuild, which makes its own reset.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, &TQvGridModel::OnSourceReset);
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (!Arranged())
                    beginInsertRows(QModelIndex(), first, last);
            });
    connect(source, &QAbstractItemModel::rowsInserted, this, &TQvGridModel::OnSourceRowsInserted);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TQvGridModel::OnSourceRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &TQvGridModel::OnSourceRowsRemoved);
    connect(source, &QAbstractItemModel::dataChanged, this, &TQvGridModel::OnSourceDataChanged);
}

TQvGridModel::~TQvGridModel() = default;

void TQvGridModel::SetGroupColumns(const std::vector<int>& columns)
{
    m_groupColumns = columns;
    Rebuild();
}

void TQvGridModel::SetSortColumn(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    Rebuild();
}

// Only the top-level rows are repainted, because rowCount() is asked for the root alone.
void TQvGridModel::SetColumnProperties(int column, const TQvEditorProperties& properties)
{
    if (column < 0)
        return;
    if (m_columnProperties.size() <= static_cast<size_t>(column))
        m_columnProperties.resize(static_cast<size_t>(column) + 1);
    m_columnProperties[static_cast<size_t>(column)] = std::make_unique<TQvEditorProperties>(properties);
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

const TQvEditorProperties* TQvGridModel::ColumnProperties(int column) const
{
    if (column < 0 || static_cast<size_t>(column) >= m_columnProperties.size())
        return nullptr;
    return m_columnProperties[static_cast<size_t>(column)].get();
}

void TQvGridModel::SetColumnDisplayFormat(int column, const QString& format)
{
    if (column < 0)
        return;
    if (m_columnFormats.size() <= static_cast<size_t>(column))
        m_columnFormats.resize(static_cast<size_t>(column) + 1);
    m_columnFormats[static_cast<size_t>(column)] = format;
}

QString TQvGridModel::ColumnDisplayFormat(int column) const
{
    return column >= 0 && static_cast<size_t>(column) < m_columnFormats.size() ? m_columnFormats[static_cast<size_t>(column)]
                                                                              : QString();
}

void TQvGridModel::SetColumnCaption(int column, const QString& caption)
{
    if (column < 0)
        return;
    if (m_captions.size() <= static_cast<size_t>(column))
        m_captions.resize(static_cast<size_t>(column) + 1);
    m_captions[static_cast<size_t>(column)] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString TQvGridModel::ColumnCaption(int column) const
{
    if (column >= 0 && static_cast<size_t>(column) < m_captions.size() && m_captions[static_cast<size_t>(column)])
        return *m_captions[static_cast<size_t>(column)];
    return m_source ? m_source->headerData(column, Qt::Horizontal).toString() : QString();
}

void TQvGridModel::SetHeaderCaptionShown(int column, bool shown)
{
    if (column < 0)
        return;
    if (m_captionHidden.size() <= static_cast<size_t>(column))
        m_captionHidden.resize(static_cast<size_t>(column) + 1);
    m_captionHidden[static_cast<size_t>(column)] = !shown;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

bool TQvGridModel::HeaderCaptionShown(int column) const
{
    // A column that was never set shows its caption.
    return column < 0 || static_cast<size_t>(column) >= m_captionHidden.size() || !m_captionHidden[static_cast<size_t>(column)];
}

// ------------------------------------------------------------ arrangement

void TQvGridModel::Rebuild()
{
    beginResetModel();
    BuildTree();
    endResetModel();
}

// The sort is done in place. cells is indexed by source row and sized to the whole table, so rows
// may hold any subset of rows. The stable sort keeps equal keys in their incoming order.
void TQvGridModel::SortRows(std::vector<int>& rows) const
{
    if (m_sortColumn < 0)
        return;
    // Each cell is read once, not once per comparison.
    std::vector<QVariant> cells(static_cast<size_t>(m_source->rowCount()));
    for (int row : rows)
        cells[static_cast<size_t>(row)] = Cell(row, m_sortColumn);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const int order = CompareCells(cells[static_cast<size_t>(a)], cells[static_cast<size_t>(b)]);
        return descending ? order > 0 : order < 0;
    });
}

void TQvGridModel::BuildTree()
{
    m_groupSummaries.clear();
    m_root = std::make_unique<TNode>();
    m_location.clear();
    const int columns = columnCount();
    // Settings that point past the current column count are dropped, for example after a reset
    // that left fewer columns.
    std::erase_if(m_groupColumns, [columns](int column) { return column < 0 || column >= columns; });
    std::erase_if(m_filters, [columns](const auto& filter) { return filter.first >= columns; });
    if (m_sortColumn >= columns)
        m_sortColumn = -1;
    if (!Arranged() || !m_source)
        return;
    const int count = m_source->rowCount();
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row)
        if (m_filters.empty() || RowPassesFilters(row))
            rows.push_back(row);
    SortRows(rows);
    // Group keys read once per row and level.
    const size_t levels = m_groupColumns.size();
    // The keys are stored flat at row*levels+level. For example, with two levels, row 3's second
    // key sits at index 7.
    std::vector<QVariant> keys(static_cast<size_t>(count) * levels);
    for (int row : rows)
        for (size_t level = 0; level < levels; ++level)
            keys[static_cast<size_t>(row) * levels + level] = Cell(row, m_groupColumns[level]);
    auto keyOf = [&](int row, size_t level) -> const QVariant& { return keys[static_cast<size_t>(row) * levels + level]; };
    // This second stable sort orders rows by their group keys while keeping the sort-column order
    // inside each group. Groups themselves always ascend by key, whatever m_sortOrder is.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        for (size_t level = 0; level < levels; ++level)
            if (const int order = CompareCells(keyOf(a, level), keyOf(b, level)); order != 0)
                return order < 0;
        return false;
    });
    m_location.assign(static_cast<size_t>(count), {nullptr, -1});
    // path holds the last node made at each level. Because rows now arrive grouped, a new node is
    // needed only when a key differs or the parent changed. Making a node clears the deeper levels
    // so they restart under it.
    std::vector<TNode*> path(levels, nullptr);
    for (int row : rows) {
        TNode* parent = m_root.get();
        for (size_t level = 0; level < levels; ++level) {
            TNode* node = path[level];
            if (!node || node->Parent != parent || CompareCells(node->Key, keyOf(row, level)) != 0) {
                auto created = std::make_unique<TNode>();
                created->Parent = parent;
                created->IndexInParent = static_cast<int>(parent->Groups.size());
                created->Level = static_cast<int>(level);
                created->Column = m_groupColumns[level];
                created->Key = keyOf(row, level);
                // The group's text goes through ColumnText, so, for example, a group of an
                // image-combo column shows the item's description rather than the raw value.
                created->KeyText = ColumnText(row, created->Column, Table()->DisplayTextAt(row, m_source->FieldOfColumn(created->Column)));
                node = created.get();
                parent->Groups.push_back(std::move(created));
                path[level] = node;
                for (size_t deeper = level + 1; deeper < levels; ++deeper)
                    path[deeper] = nullptr;
            }
            parent = node;
        }
        // Rows removed by the filters keep {nullptr, -1}, which IndexOfSourceRow and
        // RowStillInPlace read as "not shown".
        m_location[static_cast<size_t>(row)] = {parent, static_cast<int>(parent->Rows.size())};
        parent->Rows.push_back(row);
    }
}

// This tells whether a changed row still belongs exactly where the tree holds it. A filtered-out
// row must still fail the filters, and a shown row must still pass them. Every group key on its
// path must still match, and its sort neighbours must still bracket it. For example, in ascending
// order between neighbours 3 and 7, a new value of 5 stays in place but 9 does not.
bool TQvGridModel::RowStillInPlace(int sourceRow) const
{
    if (sourceRow < 0 || static_cast<size_t>(sourceRow) >= m_location.size())
        return false;
    const auto [node, position] = m_location[static_cast<size_t>(sourceRow)];
    const bool passes = RowPassesFilters(sourceRow);
    if (!node)
        return !passes;
    if (!passes)
        return false;
    for (const TNode* group = node; group && group->Level >= 0; group = group->Parent)
        if (CompareCells(Cell(sourceRow, group->Column), group->Key) != 0)
            return false;
    if (m_sortColumn < 0)
        return true;
    // sign turns the neighbour checks around for descending order.
    const int sign = m_sortOrder == Qt::DescendingOrder ? -1 : 1;
    const QVariant cell = Cell(sourceRow, m_sortColumn);
    if (position > 0 &&
        sign * CompareCells(Cell(node->Rows[static_cast<size_t>(position) - 1], m_sortColumn), cell) > 0)
        return false;
    const size_t next = static_cast<size_t>(position) + 1;
    return next >= node->Rows.size() || sign * CompareCells(cell, Cell(node->Rows[next], m_sortColumn)) <= 0;
}

// ------------------------------------------------------------ source signals

void TQvGridModel::OnSourceReset()
{
    // This ends the reset begun in the modelAboutToBeReset connection.
    if (Arranged())
        BuildTree();
    else
        m_root = std::make_unique<TNode>();
    endResetModel();
}

void TQvGridModel::OnSourceRowsInserted(const QModelIndex&, int, int)
{
    // Rebuild resets the whole model, which is why no beginInsertRows was issued while arranged.
    if (Arranged())
        Rebuild();
    else
        endInsertRows();
}

void TQvGridModel::OnSourceRowsAboutToBeRemoved(const QModelIndex&, int first, int last)
{
    // This begin pairs with the end in OnSourceRowsRemoved. While arranged, the whole model
    // resets, because the removed rows shift every later source row number kept in the tree.
    if (Arranged())
        beginResetModel();
    else
        beginRemoveRows(QModelIndex(), first, last);
}

void TQvGridModel::OnSourceRowsRemoved(const QModelIndex&, int, int)
{
    if (Arranged()) {
        BuildTree();
        endResetModel();
    } else {
        endRemoveRows();
    }
}

void TQvGridModel::OnSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles)
{
    if (!Arranged()) {
        emit dataChanged(index(topLeft.row(), topLeft.column()), index(bottomRight.row(), bottomRight.column()), roles);
        return;
    }
    // Cached summaries are dropped because any changed cell may feed them.
    m_groupSummaries.clear();
    // Every row in the range is checked before anything is emitted, so a single Rebuild covers the
    // whole range.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        if (!RowStillInPlace(row)) {
            Rebuild();
            return;
        }
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex first = IndexOfSourceRow(row, topLeft.column());
        if (!first.isValid())
            continue;  // filtered out
        emit dataChanged(first, IndexOfSourceRow(row, bottomRight.column()), roles);
        EmitGroupsChanged(row);
    }
}

// The group rows and footers above a row show summaries that include it.
void TQvGridModel::EmitGroupsChanged(int sourceRow)
{
    const int last = columnCount() - 1;
    // The walk goes from the data row's node up to the root's children; the root, at level -1, is
    // skipped.
    for (TNode* group = m_location[static_cast<size_t>(sourceRow)].first; group && group->Level >= 0; group = group->Parent) {
        const int row = RowOfGroup(group);
        emit dataChanged(createIndex(row, 0, group->Parent), createIndex(row, last, group->Parent));
        const QModelIndex footer = FooterIndexOf(group);
        if (footer.isValid())
            emit dataChanged(footer, footer.siblingAtColumn(last));
    }
}

// ------------------------------------------------------------ mapping
//
// A node's children: its groups (each followed by its footer when footers
// are always shown) or its table rows, then, for a group whose footer shows
// while it is expanded, that footer.

int TQvGridModel::GroupStride() const
{
    return GroupFootersShown() && m_groupFooters == TQvGroupFooters::gfAlwaysVisible ? 2 : 1;
}

int TQvGridModel::BaseRowCount(const TNode* node) const
{
    return node->Groups.empty() ? static_cast<int>(node->Rows.size())
                                : static_cast<int>(node->Groups.size()) * GroupStride();
}

int TQvGridModel::RowOfGroup(const TNode* group) const
{
    return group->IndexInParent * GroupStride();
}

QModelIndex TQvGridModel::FooterIndexOf(TNode* group) const
{
    if (!GroupFootersShown())
        return {};
    if (m_groupFooters == TQvGroupFooters::gfAlwaysVisible)
        return createIndex(RowOfGroup(group) + 1, 0, group->Parent);
    // In expanded-only mode, the footer is the group's own last child, after its base rows.
    return createIndex(BaseRowCount(group), 0, group);
}

TQvGridModel::TNode* TQvGridModel::ParentNodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : m_root.get();
}

// Worked example with stride 2: row 5 is group 5/2=2, and since 5%2 is 1, it is that group's
// footer. A row past the base rows can only be the footer inside an expanded group.
TQvGridModel::TRowRef TQvGridModel::RowAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    TNode* parent = ParentNodeOf(index);
    const int row = index.row();
    if (parent == m_root.get() && !Arranged())
        return {TRowKind::Data, nullptr, row};
    if (row < BaseRowCount(parent)) {
        if (parent->Groups.empty())
            return {TRowKind::Data, nullptr, parent->Rows[static_cast<size_t>(row)]};
        const int stride = GroupStride();
        TNode* group = parent->Groups[static_cast<size_t>(row / stride)].get();
        return {row % stride == 0 ? TRowKind::Group : TRowKind::Footer, group, -1};
    }
    return {TRowKind::Footer, parent, -1};  // the footer of an expanded group
}

TQvGridModel::TNode* TQvGridModel::NodeOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return m_root.get();
    const TRowRef ref = RowAt(index);
    // Data and footer rows give a null node, meaning they have no children.
    return ref.Kind == TRowKind::Group ? ref.Group : nullptr;
}

bool TQvGridModel::IsGroupRow(const QModelIndex& index) const
{
    return RowAt(index).Kind == TRowKind::Group;
}

bool TQvGridModel::IsGroupFooterRow(const QModelIndex& index) const
{
    return RowAt(index).Kind == TRowKind::Footer;
}

bool TQvGridModel::IsDataRow(const QModelIndex& index) const
{
    return RowAt(index).Kind == TRowKind::Data;
}

int TQvGridModel::SourceRow(const QModelIndex& index) const
{
    const TRowRef ref = RowAt(index);
    return ref.Kind == TRowKind::Data ? ref.SourceRow : -1;
}

QModelIndex TQvGridModel::IndexOfSourceRow(int row, int column) const
{
    if (!m_source || row < 0 || row >= m_source->rowCount())
        return {};
    // When the model is not arranged, the source row is the view row under the root.
    if (!Arranged())
        return createIndex(row, column, m_root.get());
    if (static_cast<size_t>(row) >= m_location.size())
        return {};
    const auto [node, position] = m_location[static_cast<size_t>(row)];
    // A row hidden by the filters has no index.
    if (!node)
        return {};
    return createIndex(position, column, node);
}

QString TQvGridModel::GroupPath(const QModelIndex& index) const
{
    QStringList keys;
    // Each level contributes "column=key", outermost first, and the parts are joined by the 0x1F
    // character. For example, a group of column 5 inside a group of column 2 gives "2=East", then
    // 0x1F, then "5=Red".
    for (const TNode* node = NodeOf(index); index.isValid() && node && node->Level >= 0; node = node->Parent)
        keys.prepend(QString::number(node->Column) + u'=' + node->Key.toString());
    return keys.join(QChar(0x1F));
}

// ------------------------------------------------------------ group summaries and footers

void TQvGridModel::SetGroupFooters(TQvGroupFooters mode)
{
    if (mode == m_groupFooters)
        return;
    beginResetModel();
    m_groupFooters = mode;
    endResetModel();
}

void TQvGridModel::SetGroupFooterItems(const std::vector<TQvSummaryItem>& items)
{
    const bool shownBefore = GroupFootersShown();
    m_footerItems = items;
    // When footers appear or disappear, row counts change, so the model resets. Otherwise only the
    // footer cells are repainted, after the cache is cleared.
    if (shownBefore != GroupFootersShown()) {
        beginResetModel();
        endResetModel();
    } else if (shownBefore) {
        m_groupSummaries.clear();
        for (const QModelIndex& group : GroupRows()) {
            const QModelIndex footer = FooterIndexOf(NodeOf(group));
            emit dataChanged(footer, footer.siblingAtColumn(columnCount() - 1));
        }
    }
}

bool TQvGridModel::GroupFootersShown() const
{
    // Footers need a visible mode, at least one item and at least one group column.
    return m_groupFooters != TQvGroupFooters::gfInvisible && !m_footerItems.empty() && !m_groupColumns.empty();
}

// The result is cached per node under a key of field name and kind, so items that share both share
// one accumulator. A miss walks every descendant group and adds each of their rows. An unknown
// field or a kind not allowed for its type yields an skNone accumulator, which is cached as well.
const TQvSummaryAccumulator* TQvGridModel::GroupAccumulator(const QModelIndex& group, const TQvSummaryItem& item) const
{
    const TRowRef ref = RowAt(group);
    if (ref.Kind != TRowKind::Group && ref.Kind != TRowKind::Footer)
        return nullptr;
    const TNode* node = ref.Group;
    const QString key = item.FieldName + u'\x1F' + QString::number(static_cast<int>(item.Kind));
    const auto cached = m_groupSummaries.find({node, key});
    if (cached != m_groupSummaries.end())
        return &cached->second;
    const int field = Table() ? Table()->FieldIndex(item.FieldName) : -1;
    const TFieldType type = field >= 0 ? Table()->Fields(field).DataType() : TFieldType::ftString;
    const bool allowed = field >= 0 && SummaryKindAllowed(item.Kind, type);
    TQvSummaryAccumulator accumulator(allowed ? item.Kind : TQvSummaryKind::skNone, type);
    std::vector<const TNode*> pending{node};
    while (allowed && !pending.empty()) {
        const TNode* current = pending.back();
        pending.pop_back();
        for (const auto& child : current->Groups)
            pending.push_back(child.get());
        for (int row : current->Rows)
            accumulator.Add(Table()->CellAt(row, field));
    }
    return &m_groupSummaries.emplace(std::make_pair(node, key), accumulator).first->second;
}

QString TQvGridModel::GroupSummaryText(const QModelIndex& group, const TQvSummaryItem& item) const
{
    const TQvSummaryAccumulator* accumulator = GroupAccumulator(group, item);
    return accumulator ? accumulator->DisplayText(item.Format) : QString();
}

QVariant TQvGridModel::GroupSummaryValue(const QModelIndex& group, const TQvSummaryItem& item) const
{
    const TQvSummaryAccumulator* accumulator = GroupAccumulator(group, item);
    return accumulator ? accumulator->Value() : QVariant();
}

// Every footer item on this column's field counts, with names matched in any case. Their non-empty
// texts are joined by two spaces.
QString TQvGridModel::GroupFooterText(const QModelIndex& footer, int column) const
{
    if (!IsGroupFooterRow(footer) || column < 0 || column >= columnCount())
        return {};
    const QString field = Table()->Fields(m_source->FieldOfColumn(column)).FieldName();
    QStringList texts;
    for (const TQvSummaryItem& item : m_footerItems)
        if (item.FieldName.compare(field, Qt::CaseInsensitive) == 0)
            if (const QString text = GroupSummaryText(footer, item); !text.isEmpty())
                texts << text;
    return texts.join(QStringLiteral("  "));
}

// ------------------------------------------------------------ column filters

void TQvGridModel::SetColumnFilter(int column, const std::optional<QVariant>& value)
{
    if (column < 0 || column >= columnCount())
        return;
    // Setting a value always rebuilds, even when it is unchanged. Removing a filter that was not
    // set returns without a rebuild.
    if (value)
        m_filters[column] = FilterKey(*value);
    else if (!m_filters.erase(column))
        return;
    Rebuild();
}

std::optional<QVariant> TQvGridModel::ColumnFilter(int column) const
{
    const auto found = m_filters.find(column);
    return found == m_filters.end() ? std::nullopt : std::optional<QVariant>(found->second);
}

void TQvGridModel::ClearColumnFilters()
{
    if (m_filters.empty())
        return;
    m_filters.clear();
    Rebuild();
}

// exceptColumn leaves one column's own filter out. DistinctValues uses this so a filtered column
// still offers its other values.
bool TQvGridModel::RowPassesFilters(int sourceRow, int exceptColumn) const
{
    for (const auto& [column, value] : m_filters)
        if (column != exceptColumn && CompareCells(FilterKey(Cell(sourceRow, column)), value) != 0)
            return false;
    return true;
}

std::vector<TQvDistinctValue> TQvGridModel::DistinctValues(int column) const
{
    std::vector<TQvDistinctValue> cells;
    // Rows are kept when they pass the other columns' filters. The stable sort followed by unique
    // keeps, for each value, the first source row holding it. That row lets the drop-down ask for
    // the value's display text.
    const int count = m_source && column >= 0 && column < columnCount() ? m_source->rowCount() : 0;
    for (int row = 0; row < count; ++row)
        if (RowPassesFilters(row, column))
            cells.push_back({FilterKey(Cell(row, column)), row});
    std::stable_sort(cells.begin(), cells.end(),
                     [](const auto& a, const auto& b) { return CompareCells(a.Value, b.Value) < 0; });
    const auto last = std::unique(cells.begin(), cells.end(),
                                  [](const auto& a, const auto& b) { return CompareCells(a.Value, b.Value) == 0; });
    cells.erase(last, cells.end());
    return cells;
}

// The walk is depth-first in preorder. Children are pushed in reverse so the first child is popped
// first, which matches the order the grid shows them in.
QModelIndexList TQvGridModel::GroupRows() const
{
    QModelIndexList found;
    std::vector<const TNode*> pending;
    for (auto it = m_root->Groups.rbegin(); it != m_root->Groups.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        const TNode* node = pending.back();
        pending.pop_back();
        found << createIndex(RowOfGroup(node), 0, node->Parent);
        for (auto it = node->Groups.rbegin(); it != node->Groups.rend(); ++it)
            pending.push_back(it->get());
    }
    return found;
}

QModelIndex TQvGridModel::index(int row, int column, const QModelIndex& parent) const
{
    // A data or footer parent gives NodeOf null and so a row count of 0, which rejects every row
    // here.
    if (row < 0 || column < 0 || column >= columnCount() || row >= rowCount(parent))
        return {};
    return createIndex(row, column, NodeOf(parent));
}

QModelIndex TQvGridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const TNode* parentNode = ParentNodeOf(child);
    if (parentNode == m_root.get())
        return {};
    // The parent's index is its group row within the grandparent node.
    return createIndex(RowOfGroup(parentNode), 0, parentNode->Parent);
}

int TQvGridModel::rowCount(const QModelIndex& parent) const
{
    if (!m_source)
        return 0;
    // Only column 0 of a group row has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TNode* node = NodeOf(parent);
    if (!node)
        return 0;
    if (node == m_root.get() && !Arranged())
        return m_source->rowCount();
    // The extra row is the footer inside an expanded group; the root never gets one.
    const bool footerInside = node->Level >= 0 && GroupFootersShown() &&
                              m_groupFooters == TQvGroupFooters::gfVisibleWhenExpanded;
    return BaseRowCount(node) + (footerInside ? 1 : 0);
}

int TQvGridModel::columnCount(const QModelIndex&) const
{
    return m_source ? m_source->columnCount() : 0;
}

bool TQvGridModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    return IsGroupRow(parent) && parent.column() == 0;
}

// ------------------------------------------------------------ cells

QVariant TQvGridModel::Cell(int sourceRow, int column) const
{
    return Table()->CellAt(sourceRow, m_source->FieldOfColumn(column));
}

QString TQvGridModel::ColumnText(int sourceRow, int column, const QString& fallback) const
{
    const TQvEditorProperties* properties = ColumnProperties(column);
    const auto hasFormat = [&] {
        return static_cast<size_t>(column) < m_columnFormats.size() && !m_columnFormats[static_cast<size_t>(column)].isEmpty();
    };
    if (!properties && !hasFormat())
        return fallback;
    const int field = m_source->FieldOfColumn(column);
    // A currency cell is converted with MemCell::ToValue, so edit items and formats see a Currency
    // value rather than its raw integer.
    const QVariant value = Table()->Fields(field).DataType() == TFieldType::ftCurrency
                               ? MemCell::ToValue(TFieldType::ftCurrency, Cell(sourceRow, column))
                               : Cell(sourceRow, column);
    if (properties && (properties->Kind == TQvEditorKind::ekImageCombo || properties->Kind == TQvEditorKind::ekRadioGroup)) {
        // A value that matches no item shows empty.
        const int item = EditItemIndexOf(properties->EditItems, value);
        return item >= 0 ? properties->EditItems[static_cast<size_t>(item)].Description : QString();
    }
    if (properties && properties->Kind == TQvEditorKind::ekCheckGroup) {
        // The ticked items' descriptions are joined by semicolons.
        const std::vector<bool> states = CheckGroupStates(properties->CheckGroupValue, value.toString(),
                                                          static_cast<int>(properties->EditItems.size()));
        QStringList ticked;
        for (size_t i = 0; i < states.size(); ++i)
            if (states[i])
                ticked << properties->EditItems[i].Description;
        return ticked.join(u';');
    }
    if (hasFormat() && value.isValid()) {
        const QString& format = m_columnFormats[static_cast<size_t>(column)];
        if (value.metaType() == QMetaType::fromType<Currency>())
            return MemCell::FormatMoney(value.value<Currency>(), format);
        // Any non-currency value is formatted as a double.
        return MemCell::FormatNumber(value.toDouble(), format);
    }
    return fallback;
}

QVariant TQvGridModel::DecorationOf(int sourceRow, int column) const
{
    const TQvEditorProperties* properties = ColumnProperties(column);
    if (!properties || properties->Kind != TQvEditorKind::ekImageCombo)
        return {};
    const int item = EditItemIndexOf(properties->EditItems, Cell(sourceRow, column));
    if (item < 0)
        return {};
    const QIcon icon = properties->Images.value(properties->EditItems[static_cast<size_t>(item)].ImageIndex);
    return icon.isNull() ? QVariant() : QVariant(icon);
}

QString TQvGridModel::DisplayText(const QModelIndex& index) const
{
    return data(index, Qt::DisplayRole).toString();
}

QString TQvGridModel::CellDisplayText(int sourceRow, int column) const
{
    const QString fallback = m_source->data(m_source->index(sourceRow, column), Qt::DisplayRole).toString();
    // Without editor properties or a format, the source model's text is used as it is.
    if (!ColumnProperties(column) &&
        (static_cast<size_t>(column) >= m_columnFormats.size() || m_columnFormats[static_cast<size_t>(column)].isEmpty()))
        return fallback;
    return ColumnText(sourceRow, column, fallback);
}

QVariant TQvGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_source)
        return {};
    const TRowRef ref = RowAt(index);
    if (ref.Kind == TRowKind::Group) {
        switch (role) {
        case GroupRowRole: return true;
        case GroupLevelRole: return ref.Group->Level;
        case Qt::DisplayRole:
            if (index.column() != 0)
                return {};
            return ColumnCaption(ref.Group->Column) + QStringLiteral(" : ") + ref.Group->KeyText;
        default: return {};
        }
    }
    if (ref.Kind == TRowKind::Footer) {
        switch (role) {
        case GroupRowRole: return false;
        case GroupFooterRole: return true;
        case GroupLevelRole: return ref.Group->Level;
        case Qt::DisplayRole: return GroupFooterText(index, index.column());
        default: return {};
        }
    }
    const int row = ref.SourceRow;
    switch (role) {
    case GroupRowRole:
    case GroupFooterRole: return false;
    case SourceRowRole: return row;
    case Qt::DisplayRole: {
        const QVariant fallback = m_source->data(m_source->index(row, index.column()), role);
        if (!ColumnProperties(index.column()) &&
            (static_cast<size_t>(index.column()) >= m_columnFormats.size() || m_columnFormats[static_cast<size_t>(index.column())].isEmpty()))
            return fallback;
        return ColumnText(row, index.column(), fallback.toString());
    }
    case Qt::DecorationRole: return DecorationOf(row, index.column());
    case Qt::ForegroundRole:
        // The row colour callback, when set and valid for the row, overrides the table's own
        // foreground.
        if (m_rowTextColor)
            if (const QColor color = m_rowTextColor(row); color.isValid())
                return QBrush(color);
        return m_source->data(m_source->index(row, index.column()), role);
    case Qt::TextAlignmentRole:
        // Items of a list read as text, whatever the type of their values.
        if (ColumnProperties(index.column()) && ColumnProperties(index.column())->Kind != TQvEditorKind::ekCheckBox)
            return QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));  // an int, as the table's own
        return m_source->data(m_source->index(row, index.column()), role);
    default: return m_source->data(m_source->index(row, index.column()), role);
    }
}

QVariant TQvGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return HeaderCaptionShown(section) ? ColumnCaption(section) : QString();
    return m_source ? m_source->headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags TQvGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (IsGroupRow(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (IsGroupFooterRow(index))
        return Qt::NoItemFlags;  // passed over by the keyboard and the mouse
    // A table row never has rows under it: the tree view need not ask.
    return m_source->flags(m_source->index(SourceRow(index), index.column())) | Qt::ItemNeverHasChildren;
}

bool TQvGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Group and footer rows have no source row, so they refuse edits.
    const int row = SourceRow(index);
    if (row < 0)
        return false;
    return m_source->setData(m_source->index(row, index.column()), value, role);
}
