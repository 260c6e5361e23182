/*
 * Gives screen readers descriptions of the module's forms, the message box text and the grid,
 * through a factory installed with QAccessible. Forms are named by their caption and the message
 * box is described by its kind. The grid's tree view becomes a table whose columns are the header
 * sections shown, in visual order, with an extra row -1 of column headers before the data rows.
 * Cell interfaces are made on demand, registered with QAccessible and cached by row and column;
 * any header or model change, or the view taking another model, deletes them all.
 * AccessibilityLifecycle installs the factory when the library is bound and removes it when
 * unbound.
 */
#include "ui/uQvAccessible.h"

#include "frame/uIApplication.h"
#include "ui/CForms.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTreeView>

namespace {

// ---------------------------------------------------------------- forms

// A form: named by its caption also when embedded (no longer a window); a
// modal dialog says so.  The message box adds its kind as description.
class TQvFormAccessible : public QAccessibleWidget {
public:
    TQvFormAccessible(QWidget* form, QAccessible::Role role) : QAccessibleWidget(form, role) {}

    QString text(QAccessible::Text t) const override
    {
        const QWidget* form = widget();
        // An empty accessible name falls back to the window title, which still works when the form
        // is embedded.
        if (t == QAccessible::Name && form->accessibleName().isEmpty())
            return form->windowTitle();
        // A message box without its own description reports KindName.
        if (t == QAccessible::Description && form->accessibleDescription().isEmpty())
            if (const auto* box = qobject_cast<const TMsgBoxEx*>(form))
                return box->KindName();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Only a top-level modal form is marked modal.
        if (widget()->isWindow() && widget()->isModal())
            state.modal = true;
        return state;
    }
};

// ---------------------------------------------------------------- grids

class TQvGridAccessible;

// A cell of the table, or (row -1) the header of a column.
class TQvGridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TQvGridCellAccessible(TQvGridAccessible* table, int row, int column) : m_table(table), m_row(row), m_column(column) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

private:
    QModelIndex Index() const;

    TQvGridAccessible* m_table;
    int m_row;     // -1: the column header
    int m_column;  // among the columns shown, in their order
};

// The grid's view as a table of the columns it shows.
class TQvGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    TQvGridAccessible(QTreeView* view, TQvGrid* grid) : QAccessibleWidget(view, QAccessible::Table), m_grid(grid)
    {
        // Cells are made on demand and forgotten whenever rows or columns change.
        const auto forget = [this] { Forget(); };
        QObject::connect(view->header(), &QHeaderView::sectionMoved, &m_context, forget);
        QObject::connect(view->header(), &QHeaderView::sectionResized, &m_context, forget);
        QObject::connect(view->header(), &QHeaderView::sectionCountChanged, &m_context, forget);
        // Connects to the current model now; Cell calls WatchModel again to catch a model swapped
        // later.
        WatchModel();
    }
    // The registered cell interfaces are deleted with the table.
    ~TQvGridAccessible() override { DropCells(); }

    QTreeView* View() const { return static_cast<QTreeView*>(widget()); }
    QAbstractItemModel* Model() const { return View()->model(); }

    // The model columns shown, in their order.
    QList<int> ShownColumns() const
    {
        QList<int> columns;
        const QHeaderView* header = View()->header();
        // Walks sections in visual order and keeps each visible logical index: sections shown in
        // the order 2, 0, 1 with 1 hidden give [2, 0].
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (logical >= 0 && !header->isSectionHidden(logical))
                columns << logical;
        }
        return columns;
    }
    // Maps a shown column to its model column, or -1 when out of range.
    int ModelColumn(int column) const { return ShownColumns().value(column, -1); }

    QString Caption(int column) const
    {
        const int logical = ModelColumn(column);
        return logical < 0 || !Model() ? QString() : Model()->headerData(logical, Qt::Horizontal).toString();
    }
    QString BandCaption(int column) const
    {
        const int logical = ModelColumn(column);
        // A missing grid, an unmapped column or a band index out of range gives an empty caption.
        if (logical < 0 || !m_grid || logical >= m_grid->ColumnCount())
            return QString();
        const int band = m_grid->ColumnOptions(logical).Band;
        return band >= 0 && band < m_grid->BandCount() ? m_grid->Band(band).Caption : QString();
    }

    QAccessibleInterface* Cell(int row, int column) const
    {
        // Checked on every lookup so a model swapped without a signal still drops the old cells.
        const_cast<TQvGridAccessible*>(this)->WatchModel();
        // Row -1 is allowed for the header; any other position out of range gives null.
        if (column < 0 || column >= columnCount() || row < -1 || row >= rowCount())
            return nullptr;
        // The row is shifted by one so the header row fits unsigned: row -1, column 2 gives key 2;
        // row 0, column 2 gives 2^32 + 2.
        const quint64 key = (quint64(quint32(row + 1)) << 32) | quint32(column);
        // An id of 0 means not cached; a cached id is resolved through QAccessible's registry
        // rather than kept as a pointer.
        if (const QAccessible::Id id = m_cells.value(key))
            return QAccessible::accessibleInterface(id);
        auto* cell = new TQvGridCellAccessible(const_cast<TQvGridAccessible*>(this), row, column);
        // QAccessible owns the registered interface; DropCells deletes it by id.
        m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    // --- the interface
    QString text(QAccessible::Text t) const override
    {
        // An unnamed view takes the grid's accessible name.
        if (t == QAccessible::Name && View()->accessibleName().isEmpty() && m_grid)
            return m_grid->accessibleName();
        return QAccessibleWidget::text(t);
    }
    // The children are the header row and every data row, each with all shown columns.
    int childCount() const override { return (rowCount() + 1) * columnCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0)
            return nullptr;
        // Indexes 0 to columns - 1 are the headers: with 3 columns, index 4 is row 0, column 1.
        return Cell(index / columns - 1, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only this table's own cells have an index; the formula inverts child().
        const auto* cell = dynamic_cast<const TQvGridCellAccessible*>(child);
        if (!cell || cell->table() != this)
            return -1;
        return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // --- the table
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Headers are reached through child or columnHeaderCells, never through cellAt.
    QAccessibleInterface* cellAt(int row, int column) const override { return row < 0 ? nullptr : Cell(row, column); }
    int columnCount() const override { return static_cast<int>(ShownColumns().size()); }
    int rowCount() const override { return Model() ? Model()->rowCount() : 0; }
    QString columnDescription(int column) const override
    {
        const QString band = BandCaption(column);
        // A band caption, when there is one, prefixes the column caption with a space.
        return band.isEmpty() ? Caption(column) : band + u' ' + Caption(column);
    }
    // Row numbers are reported from 1.
    QString rowDescription(int row) const override { return QString::number(row + 1); }
    // Selection is by whole rows, so the selected cells are the selected rows times the shown
    // columns, and no column counts as selected.
    int selectedCellCount() const override { return static_cast<int>(selectedRows().size()) * columnCount(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows())
            for (int column = 0; column < columnCount(); ++column)
                cells << Cell(row, column);
        return cells;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        // Only top-level rows count; a view without a selection model reports none.
        if (const QItemSelectionModel* selection = View()->selectionModel())
            for (const QModelIndex& index : selection->selectedRows())
                if (!index.parent().isValid())
                    rows << index.row();
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    bool selectRow(int row) override
    {
        // Moves the current index to the row's first shown column; a row out of range or a table
        // with no shown column is refused.
        if (row < 0 || row >= rowCount() || columnCount() == 0)
            return false;
        View()->setCurrentIndex(Model()->index(row, ModelColumn(0)));
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { Forget(); }

private:
    void WatchModel()
    {
        QAbstractItemModel* model = Model();
        // Nothing to do while the model is the same; otherwise only the connections made to
        // m_context are dropped from the old model.
        if (model == m_watched)
            return;
        if (m_watched)
            QObject::disconnect(m_watched, nullptr, &m_context, nullptr);
        m_watched = model;
        if (!model)
            return;
        const auto forget = [this] { Forget(); };
        QObject* context = &m_context;
        // Any reset, layout change, row or column insertion or removal, or header change drops the
        // cached cells.
        QObject::connect(model, &QAbstractItemModel::modelReset, context, forget);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, context, forget);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, context, forget);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, forget);
        QObject::connect(model, &QAbstractItemModel::columnsInserted, context, forget);
        QObject::connect(model, &QAbstractItemModel::columnsRemoved, context, forget);
        QObject::connect(model, &QAbstractItemModel::headerDataChanged, context, forget);
    }
    void DropCells() const
    {
        // Const because Cell fills the cache from const calls; each registered interface is
        // deleted through its id.
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }
    // The grid binds another model when it takes another table.
    void Forget()
    {
        // Cells are deleted first, then the model is checked again in case the view now has a
        // different one.
        DropCells();
        WatchModel();
    }

    QPointer<TQvGrid> m_grid;
    QPointer<QAbstractItemModel> m_watched;
    QObject m_context;  // the connections live as long as the interface
    mutable QHash<quint64, QAccessible::Id> m_cells;
};

QModelIndex TQvGridCellAccessible::Index() const
{
    // The model index is rebuilt from the shown column each time, so it follows moved sections;
    // the header row or an unmapped column gives an invalid index.
    const int logical = m_table->ModelColumn(m_column);
    const QAbstractItemModel* model = m_table->Model();
    return m_row < 0 || logical < 0 || !model ? QModelIndex() : model->index(m_row, logical);
}

bool TQvGridCellAccessible::isValid() const
{
    // A cell is valid while its table is and its position is still in range; the header's -1 is
    // below any row count.
    return m_table->isValid() && m_column < m_table->columnCount() && m_row < m_table->rowCount();
}

QAccessibleInterface* TQvGridCellAccessible::parent() const
{
    return m_table;
}

QAccessibleInterface* TQvGridCellAccessible::table() const
{
    return m_table;
}

QString TQvGridCellAccessible::text(QAccessible::Text t) const
{
    if (m_row < 0) {
        // The header: its caption, with the band caption as description.
        if (t == QAccessible::Name)
            return m_table->Caption(m_column);
        if (t == QAccessible::Description)
            return m_table->BandCaption(m_column);
        return QString();
    }
    // A data cell's name and value are both its display text; its description is the column's band
    // and caption.
    if (t == QAccessible::Name || t == QAccessible::Value)
        return Index().data(Qt::DisplayRole).toString();
    if (t == QAccessible::Description)
        return m_table->columnDescription(m_column);
    return QString();
}

QRect TQvGridCellAccessible::rect() const
{
    const QTreeView* view = m_table->View();
    if (m_row < 0) {
        const QHeaderView* header = view->header();
        const int logical = m_table->ModelColumn(m_column);
        // The header section's rectangle in header viewport coordinates, mapped to the screen.
        const QRect section(header->sectionViewportPosition(logical), 0, header->sectionSize(logical), header->height());
        return QRect(header->viewport()->mapToGlobal(section.topLeft()), section.size());
    }
    // The cell's visual rectangle, mapped from the viewport to screen coordinates.
    const QRect cell = view->visualRect(Index());
    return QRect(view->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::State TQvGridCellAccessible::state() const
{
    QAccessible::State state;
    const QTreeView* view = m_table->View();
    // Header cells report no state flags.
    if (m_row < 0)
        return state;
    state.selectable = true;
    state.selected = isSelected();
    const QModelIndex current = view->currentIndex();
    // Focus follows the current row, not the current cell: every cell of the current top-level row
    // counts as focused while the view has focus.
    state.focused = view->hasFocus() && current.isValid() && current.row() == m_row && !current.parent().isValid();
    // A cell scrolled out of the viewport is marked invisible.
    if (!view->viewport()->rect().intersects(view->visualRect(Index())))
        state.invisible = true;
    return state;
}

bool TQvGridCellAccessible::isSelected() const
{
    return m_row >= 0 && m_table->isRowSelected(m_row);
}

QList<QAccessibleInterface*> TQvGridCellAccessible::columnHeaderCells() const
{
    if (m_row < 0)
        return {};
    return {m_table->Cell(-1, m_column)};
}

// The grid's view is a plain tree view whose parent is the grid.
TQvGrid* GridOfView(QObject* object)
{
    // Only a tree view directly under a TQvGrid that reports it as its view counts.
    auto* view = qobject_cast<QTreeView*>(object);
    auto* grid = view ? qobject_cast<TQvGrid*>(view->parentWidget()) : nullptr;
    return grid && grid->View() == view ? grid : nullptr;
}

bool g_installed = false;

} // namespace

QAccessibleInterface* QvAccessibleFactory(const QString& ClassName, QObject* Object)
{
    // Asked for the most derived class first: answer only then.
    if (!Object || !Object->isWidgetType() || ClassName != QLatin1String(Object->metaObject()->className()))
        return nullptr;
    auto* widget = static_cast<QWidget*>(Object);
    // Message boxes and TDForm are dialogs and other base forms are windows, so the more specific
    // checks must come first.
    if (qobject_cast<TMsgBoxEx*>(widget) || qobject_cast<TDForm*>(widget))
        return new TQvFormAccessible(widget, QAccessible::Dialog);
    if (qobject_cast<TQvBaseForm*>(widget))
        return new TQvFormAccessible(widget, QAccessible::Window);
    // Group edits become groupings, the grid's view a table and the message box's text child
    // static text; anything else gets null and is left to other factories.
    if (qobject_cast<TQvGroupEdit*>(widget))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    if (TQvGrid* grid = GridOfView(widget))
        return new TQvGridAccessible(static_cast<QTreeView*>(widget), grid);
    if (widget->objectName() == TMsgBoxEx::MessageTextName && qobject_cast<TMsgBoxEx*>(widget->parentWidget()))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    return nullptr;
}

void AccessibilityLifecycle(uint8_t Stage)
{
    // g_installed keeps the factory from being installed twice or removed when it is not
    // installed; other stages do nothing.
    if (Stage == lsLibraryBound && !g_installed) {
        QAccessible::installFactory(&QvAccessibleFactory);
        g_installed = true;
    } else if (Stage == lsLibraryUnbound && g_installed) {
        QAccessible::removeFactory(&QvAccessibleFactory);
        g_installed = false;
    }
}
