/*
 * Shows a TMemTable as an editable grid: the table's TMemTableModel (m_source) feeds a
 * TQvGridModel (m_model), which a tree view displays, with grouping, column filters, footer and
 * group summaries, bands, a row indicator and a group-by box. TQvGrid owns these inner widgets and
 * stacks them in one vertical layout, drawing the side widgets in the view's coordinates. While no
 * column is grouped, the view lays out rows itself by arithmetic; grouping switches it back to the
 * tree view's own layout. The grid keeps m_columns, one options record per model column, sized to
 * the model on every reset. It also keeps the view's current row and the table's RecNo in step in
 * both directions, with m_syncing stopping the echo. Column drags go through BeginColumnDrag,
 * MoveColumnDrag and EndColumnDrag, called in that order by the header or the group-by box.
 */
#include "ui/uQvGrid.h"

#include <QStandardItemModel>

#include "ui/uQvGridExport.h"
#include "ui/uQvLookupEdit.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

// A light grey used for every cell frame, the group-footer top line and the filter button's
// border.
const QColor kGridLine(0xC0, 0xC0, 0xC0);
// What the group-by box says while nothing is grouped.
const QString kGroupByBoxHint = QStringLiteral("拖动列标题到此处, 按该列分组");
// How far a header is dragged up out of the header before it becomes a
// column drag into the group-by box.
constexpr int kDragOutDistance = 4;

// Font height plus 6 px of padding; a 14 px font gives 20 px. The footer, band header and group-by
// box all size their lines with it.
int LineHeight(const QWidget* widget)
{
    return widget->fontMetrics().height() + 6;
}

// Draws only the right and bottom edges, so neighbouring cells share one line instead of doubling
// it; a cell's top and left lines come from the cells above and to its left.
void DrawCellFrame(QPainter& painter, const QRect& rect)
{
    painter.setPen(kGridLine);
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

// Picks an editor kind from the field's data type. Only currency keeps the field's display format.
// Integer types use the calculator editor with no decimals. Any other type gets a text editor. The
// delegate uses this only for columns without editor properties of their own.
TQvEditorProperties EditorForField(const TField& field)
{
    TQvEditorProperties properties;
    switch (field.DataType()) {
    case TFieldType::ftCurrency:
        properties.Kind = TQvEditorKind::ekCurrency;
        properties.DisplayFormat = field.DisplayFormat();
        break;
    case TFieldType::ftFloat: properties.Kind = TQvEditorKind::ekCalc; break;
    case TFieldType::ftDate: properties.Kind = TQvEditorKind::ekDate; break;
    case TFieldType::ftDateTime: properties.Kind = TQvEditorKind::ekDateTime; break;
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: properties.Kind = TQvEditorKind::ekCalc; properties.DecimalPlaces = 0; break;
    default: properties.Kind = TQvEditorKind::ekText; break;
    }
    return properties;
}

} // namespace

// ------------------------------------------------------------ inner widgets

class TQvGridTreeView : public QTreeView {
public:
    explicit TQvGridTreeView(TQvGrid* grid) : QTreeView(grid), m_grid(grid) {}

    // The width is the row indicator's; updateGeometries reapplies it through PlaceHeader as the
    // viewport's left margin.
    void SetLeftMargin(int width)
    {
        m_leftMargin = width;
        updateGeometries();
    }
    // Set by the delegate when the table refused an edit: the editor stays.
    bool CommitFailed = false;
    // Gives the delegate a way to call the protected commitData, so an editor can store its value
    // without being closed.
    void CommitEditor(QWidget* editor) { commitData(editor); }
    // Called after each scroll and after each viewport event the tree view handles, so the grid's
    // side widgets repaint together with the rows.
    std::function<void()> OnScrolled;

    // Rows without grouping are laid out here, not by the tree view: one
    // row height for all, a row found by arithmetic.  The tree view keeps a
    // layout item per row and walks every row at each reset, which for a
    // table of a million rows costs tens of megabytes and a pass over it on
    // every open.  The grid switches this on while the model is flat.
    void SetFlat(bool flat)
    {
        // The cached row height is cleared because flat rows all take the first row's height,
        // which may differ between the two modes.
        if (flat == m_flat)
            return;
        m_flat = flat;
        m_rowHeight = 0;
        scheduleDelayedItemsLayout();
    }
    bool Flat() const { return m_flat; }

    // The cell under a cell (same column), in the tree's order when grouped.
    QModelIndex RowBelow(const QModelIndex& index) const
    {
        // In flat mode the next row is found by row number; an index that is not a top-level row
        // of this model, or the last row, gives an invalid index.
        if (!m_flat)
            return indexBelow(index);
        if (!IsFlatRow(index) || index.row() + 1 >= FlatRowCount())
            return {};
        return index.siblingAtRow(index.row() + 1);
    }

    // The x position comes from the header section and the y position from row arithmetic.
    // Example: row 10 with 20 px rows at a vertical offset of 150 starts at 50. Hidden columns and
    // foreign indexes give an empty rectangle.
    QRect visualRect(const QModelIndex& index) const override
    {
        if (!m_flat)
            return QTreeView::visualRect(index);
        if (!IsFlatRow(index) || isColumnHidden(index.column()))
            return {};
        return QRect(header()->sectionViewportPosition(index.column()), RowTop(index.row()),
                     header()->sectionSize(index.column()), RowHeight());
    }

    // A point below the last row, or left or right of every section, gives an invalid index.
    QModelIndex indexAt(const QPoint& point) const override
    {
        if (!m_flat)
            return QTreeView::indexAt(point);
        const int row = RowAt(point.y());
        const int column = header()->logicalIndexAt(point.x());
        if (row < 0 || column < 0)
            return {};
        return model()->index(row, column, rootIndex());
    }

    // Vertical and horizontal scrolling are settled separately, by row and by column.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        if (!m_flat) {
            QTreeView::scrollTo(index, hint);
            return;
        }
        if (!IsFlatRow(index))
            return;
        ScrollToRow(index.row(), hint);
        ScrollToColumn(index.column(), hint);
    }

    // The tree view's layout pass, which walks every row, is skipped by calling
    // QAbstractItemView's version directly; the header is laid out here because
    // QTreeView::doItemsLayout would otherwise do it.
    void doItemsLayout() override
    {
        if (!m_flat) {
            QTreeView::doItemsLayout();
            return;
        }
        m_rowHeight = 0;
        QAbstractItemView::doItemsLayout();
        header()->doItemsLayout();
    }

protected:
    // In per-item mode the scroll bar counts rows, so the offset is rows times height; a value of
    // 5 with 20 px rows is 100 px. In per-pixel mode the value is already in pixels.
    int verticalOffset() const override
    {
        if (!m_flat)
            return QTreeView::verticalOffset();
        return verticalScrollMode() == ScrollPerItem ? verticalScrollBar()->value() * RowHeight()
                                                     : verticalScrollBar()->value();
    }

    // Without a current index, any key goes to row 0 in the first shown column; otherwise the
    // current column is kept and only the row changes.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (!m_flat)
            return QTreeView::moveCursor(action, modifiers);
        const int rows = FlatRowCount();
        if (rows == 0)
            return {};
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return model()->index(0, FirstShownColumn(), rootIndex());
        // A page is the number of whole rows the viewport holds, at least 1. The inner max guards
        // the division when the row height is 0.
        const int page = std::max(1, viewport()->height() / std::max(1, RowHeight()));
        int row = current.row();
        switch (action) {
        case MoveNext:
        // Every vertical move is clamped to rows 0 through rows - 1, so keys at either end stay on
        // the edge row.
        case MoveDown: row = std::min(row + 1, rows - 1); break;
        case MovePrevious:
        case MoveUp: row = std::max(row - 1, 0); break;
        case MovePageDown: row = std::min(row + page, rows - 1); break;
        case MovePageUp: row = std::max(row - page, 0); break;
        case MoveHome: row = 0; break;
        case MoveEnd: row = rows - 1; break;
        case MoveLeft:
        case MoveRight: {
            // Whole rows are selected: sideways keys scroll, as in the tree.
            QScrollBar* bar = horizontalScrollBar();
            // left is true for MoveLeft in left-to-right layout and for MoveRight in
            // right-to-left. The row is unchanged, so the current index stays where it was.
            const bool left = (action == MoveLeft) != isRightToLeft();
            bar->setValue(bar->value() + (left ? -bar->singleStep() : bar->singleStep()));
            break;
        }
        }
        return current.siblingAtRow(row);
    }

    // Selects whole rows across every column, whatever columns the rectangle spans. An edge
    // outside the rows clamps to the first or last row. Example: with 20 px rows and no offset, a
    // rectangle from y = -10 to 45 gives top -1 and bottom 2, so rows 0 to 2 are selected.
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override
    {
        if (!m_flat) {
            QTreeView::setSelection(rect, command);
            return;
        }
        const int rows = FlatRowCount();
        const QRect area = rect.normalized();
        if (!selectionModel() || rect.isNull() || rows == 0 || model()->columnCount(rootIndex()) == 0)
            return;
        const int top = RowAt(area.top());
        const int bottom = RowAt(area.bottom());
        // When both edges miss the rows, nothing is selected, and the current selection is cleared
        // only if the command asks for Clear.
        if (top < 0 && bottom < 0) {
            if (command & QItemSelectionModel::Clear)
                selectionModel()->clear();
            return;
        }
        const int first = top < 0 ? 0 : top;
        const int last = bottom < 0 ? rows - 1 : bottom;
        const QItemSelection selection(model()->index(first, 0, rootIndex()),
                                       model()->index(last, model()->columnCount(rootIndex()) - 1, rootIndex()));
        selectionModel()->select(selection, command);
    }

    // Each range is painted as a full-width band of its rows, clipped to the viewport; ranges
    // under another parent are not flat rows and are skipped.
    QRegion visualRegionForSelection(const QItemSelection& selection) const override
    {
        if (!m_flat)
            return QTreeView::visualRegionForSelection(selection);
        QRegion region;
        const QRect shown = viewport()->rect();
        for (const QItemSelectionRange& range : selection) {
            if (range.parent() != rootIndex())
                continue;
            const QRect rows(0, RowTop(range.top()), shown.width(), (range.bottom() - range.top() + 1) * RowHeight());
            region += rows.intersected(shown);
        }
        return region;
    }

    // Only the rows now shown are measured, so the cost does not grow with the table. The range
    // runs from the row at the viewport's top (0 if none) to the row at its bottom, or to the last
    // row when the rows end above the bottom.
    int sizeHintForColumn(int column) const override
    {
        if (!m_flat)
            return QTreeView::sizeHintForColumn(column);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        int hint = 0;
        const int last = std::min(FlatRowCount() - 1, RowAt(viewport()->height() - 1) < 0 ? FlatRowCount() - 1
                                                                                          : RowAt(viewport()->height() - 1));
        for (int row = std::max(0, RowAt(0)); row <= last; ++row) {
            const QModelIndex index = model()->index(row, column, rootIndex());
            hint = std::max(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        return hint;
    }

    // Only rows meeting the dirty rectangle are drawn. Example: area top 0 and bottom 99, offset
    // 40, 20 px rows gives rows 40 / 20 = 2 through 139 / 20 = 6.
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_flat) {
            QTreeView::paintEvent(event);
            return;
        }
        const int rows = FlatRowCount();
        const int height = RowHeight();
        if (rows == 0 || height <= 0)
            return;
        QPainter painter(viewport());
        const QRect area = event->rect();
        const int offset = verticalOffset();
        const int last = std::min(rows - 1, (area.bottom() + offset) / height);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        for (int row = std::max(0, (area.top() + offset) / height); row <= last; ++row)
            DrawFlatRow(painter, option, row);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // The tree view leaves a double click outside its own layout alone.
        if (m_flat)
            QAbstractItemView::mouseDoubleClickEvent(event);
        else
            QTreeView::mouseDoubleClickEvent(event);
    }

    // The focus frame spans the whole row, so both rows are repainted across the full viewport
    // width, not just the changed cells.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QTreeView::currentChanged(current, previous);
        if (!m_flat)
            return;
        // The whole row shows the focus, the old one loses it.
        for (const QModelIndex& index : {previous, current})
            if (IsFlatRow(index))
                viewport()->update(QRect(0, RowTop(index.row()), viewport()->width(), RowHeight()));
    }

    // The tree view's own painting calls this, so it runs only while grouped; flat rows go through
    // DrawFlatRow. Group footer rows and group rows are drawn here, and data rows are left to the
    // tree view.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = static_cast<const TQvGridModel*>(index.model());
        if (model->IsGroupFooterRow(index)) {
            DrawGroupFooter(painter, option, index);
            return;
        }
        if (!model->IsGroupRow(index)) {
            QTreeView::drawRow(painter, option, index);
            return;
        }
        const TQvCellStyle& style = m_grid->Styles().Group;
        painter->fillRect(option.rect, style.Color);
        // The branch area is one indentation wider than the group's level, starting at the first
        // visual column's left edge. Level 1 with an indentation of 16 gives 32 px.
        const int level = index.data(TQvGridModel::GroupLevelRole).toInt();
        const int left = header()->sectionViewportPosition(header()->logicalIndex(0));
        const QRect branch(left, option.rect.top(), indentation() * (level + 1), option.rect.height());
        drawBranches(painter, branch, index);
        painter->setPen(style.TextColor);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        QString caption = index.data().toString();
        // With group footers the summaries are in the footers.
        const QStringList summaries = m_grid->GroupFootersShown() ? QStringList() : m_grid->GroupSummaryTexts(index);
        // Aligned summaries go under their columns where the caption leaves
        // room; the others follow the caption.
        const int captionEnd = branch.right() + 12 + QFontMetrics(bold).horizontalAdvance(caption);
        QStringList following;
        for (size_t i = 0; i < static_cast<size_t>(summaries.size()); ++i) {
            const QString text = summaries.value(static_cast<int>(i));
            // The texts come from GroupSummaryTexts, one per GroupSummaries entry in the same
            // order, so the i-th text belongs to the i-th item.
            const int column = m_grid->ColumnOfField(m_grid->GroupSummaries()[i].FieldName);
            const bool aligned = m_grid->ViewOptions().GroupSummaryAligned && column >= 0 && !header()->isSectionHidden(column) &&
                                 header()->sectionViewportPosition(column) >= captionEnd;
            if (!aligned) {
                following << text;
                continue;
            }
            const QRect cell(header()->sectionViewportPosition(column), option.rect.top(), header()->sectionSize(column),
                             option.rect.height());
            painter->setFont(option.font);
            // An aligned summary is right-aligned in its column in the normal font; the bold font
            // is set back afterwards for the caption.
            painter->drawText(cell.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
            painter->setFont(bold);
        }
        if (!following.isEmpty())
            caption += QStringLiteral("  ") + following.join(QStringLiteral("  "));
        painter->drawText(option.rect.adjusted(branch.right() + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, caption);
        DrawCellFrame(*painter, option.rect);
    }

    // A group footer: the group's summaries under their columns.
    void DrawGroupFooter(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        // The footer band starts at the indentation of its own level; the part to its left takes
        // the content colour so the indent matches the body. Example: first column at 0,
        // indentation 16, level 1: the band starts at 32 px.
        const TQvCellStyle& style = m_grid->Styles().Footer;
        const int level = index.data(TQvGridModel::GroupLevelRole).toInt();
        const int left = header()->sectionViewportPosition(header()->logicalIndex(0));
        const QRect row = option.rect.adjusted(std::max(left + indentation() * (level + 1) - option.rect.left(), 0), 0, 0, 0);
        painter->fillRect(option.rect, m_grid->Styles().Content.Color);
        painter->fillRect(row, style.Color);
        painter->setPen(kGridLine);
        painter->drawLine(row.topLeft(), row.topRight());
        painter->setPen(style.TextColor);
        painter->setFont(option.font);
        for (int column = 0; column < header()->count(); ++column) {
            if (header()->isSectionHidden(column))
                continue;
            // Each column of the footer row holds that column's summary text; an empty text draws
            // nothing.
            const QString text = index.siblingAtColumn(column).data().toString();
            const QRect cell(header()->sectionViewportPosition(column), option.rect.top(), header()->sectionSize(column),
                             option.rect.height());
            if (!text.isEmpty())
                painter->drawText(cell.intersected(row).adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        }
        DrawCellFrame(*painter, row);
    }

    // The flag is cleared before each commit; setModelData sets it again only if this commit is
    // refused.
    void commitData(QWidget* editor) override
    {
        CommitFailed = false;
        QTreeView::commitData(editor);
    }

    // After a refused commit the editor stays open and takes focus back, unless the hint is
    // RevertModelCache, which closes it and drops the value.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        if (CommitFailed && hint != QAbstractItemDelegate::RevertModelCache) {
            CommitFailed = false;
            editor->setFocus();
            return;
        }
        CommitFailed = false;
        // When Enter submitted the value and the option is on, the editor closes with NoHint so
        // the tree view does not move the cursor itself; EditNextCell then opens the next editable
        // cell.
        const bool moveOn = hint == QAbstractItemDelegate::SubmitModelCache && m_grid->ViewOptions().EnterMovesToNextCell;
        QTreeView::closeEditor(editor, moveOn ? QAbstractItemDelegate::NoHint : hint);
        if (moveOn)
            m_grid->EditNextCell();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Shift+F10 opens the popup menu as the menu key does, at the current row.
        if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
            // With no current cell the menu opens at the viewport's top-left corner.
            const QRect current = visualRect(currentIndex());
            emit customContextMenuRequested(current.isValid() ? current.center() : QPoint(0, 0));
            return;
        }
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Enter while not editing opens the next editable cell. If EditNextCell finds none, the
        // key falls through to the tree view.
        if (enter && state() != EditingState && m_grid->ViewOptions().EnterMovesToNextCell && m_grid->EditNextCell())
            return;
        QTreeView::keyPressEvent(event);
    }

    // The tree view keeps only the header's margin; the indicator's goes
    // on the left of it, and the header moves along.
    void updateGeometries() override
    {
        // m_updatingGeometries keeps a nested call made during this pass from running it again.
        // The header's updateGeometries is protected, so it is invoked by name.
        if (m_flat) {
            if (m_updatingGeometries)
                return;
            m_updatingGeometries = true;
            QMetaObject::invokeMethod(header(), "updateGeometries");
            PlaceHeader();
            UpdateFlatScrollBars();
            QAbstractItemView::updateGeometries();
            m_updatingGeometries = false;
            return;
        }
        QTreeView::updateGeometries();
        // PlaceHeader runs after the tree view's own pass so the viewport margin includes the
        // indicator's width.
        PlaceHeader();
    }

    void scrollContentsBy(int dx, int dy) override
    {
        // The tree view moves the header; flat rows move here.
        QTreeView::scrollContentsBy(dx, dy);
        if (m_flat) {
            const int pixels = verticalScrollMode() == ScrollPerItem ? dy * RowHeight() : dy;
            viewport()->scroll(isRightToLeft() ? -dx : dx, pixels);
        }
        if (OnScrolled)
            OnScrolled();
    }

    bool viewportEvent(QEvent* event) override
    {
        // The side widgets are repainted after every paint of the viewport, not only after
        // scrolling.
        const bool handled = QTreeView::viewportEvent(event);
        if (event->type() == QEvent::Paint && OnScrolled)
            OnScrolled();
        return handled;
    }

    void changeEvent(QEvent* event) override
    {
        // A new font or style can change the row height, so the cached value is cleared and
        // measured again on the next use.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_rowHeight = 0;
        QTreeView::changeEvent(event);
    }

private:
    // Counts top-level rows under the root; without a model it counts 0.
    int FlatRowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }
    bool IsFlatRow(const QModelIndex& index) const
    {
        return index.isValid() && index.model() == model() && index.parent() == rootIndex();
    }
    // One height for every row, as the first row's cells ask for it.
    int RowHeight() const
    {
        // Without rows, or when the first row asks for no height, the font height plus 4 px is
        // used.
        if (m_rowHeight <= 0) {
            const QModelIndex first = model() ? model()->index(0, 0, rootIndex()) : QModelIndex();
            m_rowHeight = first.isValid() ? indexRowSizeHint(first) : 0;
            if (m_rowHeight <= 0)
                m_rowHeight = fontMetrics().height() + 4;
        }
        return m_rowHeight;
    }
    // Example: row 3 with 20 px rows at offset 30 starts at y = 30.
    int RowTop(int row) const { return row * RowHeight() - verticalOffset(); }
    // The row at a viewport height, -1 outside the rows.
    int RowAt(int y) const
    {
        // Example: y = 45 at offset 30 with 20 px rows is position 75, row 3; a position before
        // row 0 or after the last row gives -1.
        const int position = y + verticalOffset();
        const int row = position < 0 ? -1 : position / RowHeight();
        return row < FlatRowCount() ? row : -1;
    }
    // Searches in visual order and returns the logical index; if every column is hidden it returns
    // 0.
    int FirstShownColumn() const
    {
        for (int visual = 0; visual < header()->count(); ++visual)
            if (!header()->isSectionHidden(header()->logicalIndex(visual)))
                return header()->logicalIndex(visual);
        return 0;
    }

    // The viewport moves right by the indicator width and down by the header height, and the
    // header is placed just above the viewport at the same width. The indicator column is left of
    // both, and a hidden header takes no height.
    void PlaceHeader()
    {
        const int headerHeight = header()->isHidden() ? 0 : header()->sizeHint().height();
        setViewportMargins(m_leftMargin, headerHeight, 0, 0);
        const QRect area = viewport()->geometry();
        header()->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    }

    // In per-item mode the bar counts rows. For example, 100 rows with 20 px rows in a 200 px
    // viewport give a page of 10 and a range of 0 to 90. In per-pixel mode the same rows give a
    // range of 0 to 1800.
    void UpdateFlatScrollBars()
    {
        const int rows = FlatRowCount();
        const int height = RowHeight();
        const QSize shown = viewport()->size();
        QScrollBar* vertical = verticalScrollBar();
        if (verticalScrollMode() == ScrollPerItem) {
            const int page = std::max(1, shown.height() / height);
            vertical->setSingleStep(1);
            vertical->setPageStep(page);
            vertical->setRange(0, std::max(0, rows - page));
        } else {
            vertical->setSingleStep(height);
            vertical->setPageStep(shown.height());
            vertical->setRange(0, std::max(0, rows * height - shown.height()));
        }
        QScrollBar* horizontal = horizontalScrollBar();
        horizontal->setPageStep(shown.width());
        horizontal->setRange(0, std::max(0, header()->length() - shown.width()));
    }

    // QScrollBar::setValue clamps to the range, so a negative value near the top, as
    // PositionAtBottom can give, lands on 0.
    void ScrollToRow(int row, ScrollHint hint)
    {
        const int height = RowHeight();
        const bool perItem = verticalScrollMode() == ScrollPerItem;
        // Positions in scroll-bar units: rows or pixels.
        const int unit = perItem ? 1 : height;
        const int shown = perItem ? std::max(1, viewport()->height() / height) : viewport()->height();
        const int top = row * unit;
        QScrollBar* bar = verticalScrollBar();
        int value = bar->value();
        switch (hint) {
        case PositionAtTop: value = top; break;
        case PositionAtBottom: value = top + unit - shown; break;
        case PositionAtCenter: value = top - (shown - unit) / 2; break;
        // Example in per-item mode: row 25, bar at 10, 10 rows shown. The row ends after 20, so
        // the value becomes 26 - 10 = 16 and row 25 is the last row shown.
        case EnsureVisible:
            if (top < value)
                value = top;
            else if (top + unit > value + shown)
                value = top + unit - shown;
            break;
        }
        bar->setValue(value);
    }

    // Sideways as the tree view scrolls to a cell.
    void ScrollToColumn(int column, ScrollHint hint)
    {
        if (isColumnHidden(column))
            return;
        const int shown = viewport()->width();
        const int position = header()->sectionPosition(column);
        const int width = header()->sectionSize(column);
        QScrollBar* bar = horizontalScrollBar();
        if (hint == PositionAtCenter)
            bar->setValue(position - (shown - width) / 2);
        else if (position - header()->offset() < 0 || width > shown)
            bar->setValue(position);
        else if (position - header()->offset() + width > shown)
            bar->setValue(position - shown + width);
    }

    // A data row as the tree view draws one: each shown cell through the
    // delegate, the row selected whole, the current row framed while the
    // view has the focus.
    void DrawFlatRow(QPainter& painter, QStyleOptionViewItem option, int row) const
    {
        // Only columns that meet the viewport are collected, in visual order, so Beginning and End
        // fall on the first and last shown cells. The incoming state is kept because the selected
        // and disabled flags are set again for each cell.
        const QHeaderView* head = header();
        const int top = RowTop(row);
        const int height = RowHeight();
        const int width = viewport()->width();
        std::vector<int> columns;
        for (int visual = 0; visual < head->count(); ++visual) {
            const int column = head->logicalIndex(visual);
            const int left = head->sectionViewportPosition(column);
            if (!head->isSectionHidden(column) && left < width && left + head->sectionSize(column) > 0)
                columns.push_back(column);
        }
        const QStyle::State state = option.state;
        // With this set, the selection colour covers the whole cell, not just its text.
        option.showDecorationSelected = true;
        for (size_t i = 0; i < columns.size(); ++i) {
            const QModelIndex index = model()->index(row, columns[i], rootIndex());
            option.rect = QRect(head->sectionViewportPosition(columns[i]), top, head->sectionSize(columns[i]), height);
            option.state = state;
            option.viewItemPosition = columns.size() == 1 ? QStyleOptionViewItem::OnlyOne
                : i == 0                                   ? QStyleOptionViewItem::Beginning
                : i + 1 == columns.size()                  ? QStyleOptionViewItem::End
                                                           : QStyleOptionViewItem::Middle;
            if (selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (state & QStyle::State_Enabled) {
                // The colour group follows the window's activation. An item without ItemIsEnabled
                // is drawn disabled even inside an enabled view.
                QPalette::ColorGroup group = (state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
                if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                    option.state &= ~QStyle::State_Enabled;
                    group = QPalette::Disabled;
                }
                option.palette.setCurrentColorGroup(group);
            }
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
        const QModelIndex current = currentIndex();
        // The focus frame is drawn only while the view has focus and the current index is in this
        // row. It spans the header's full length shifted by its offset, so it runs under columns
        // scrolled out of view.
        if (hasFocus() && current.isValid() && current.row() == row && current.parent() == rootIndex()) {
            QStyleOptionFocusRect focus;
            // Only the QStyleOption base part is copied from the cell option.
            focus.QStyleOption::operator=(option);
            focus.state = state | QStyle::State_KeyboardFocusChange;
            focus.backgroundColor = option.palette.color(
                (state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled,
                selectionModel()->isRowSelected(row, rootIndex()) ? QPalette::Highlight : QPalette::Window);
            focus.rect = style()->visualRect(layoutDirection(), viewport()->rect(),
                                             QRect(-head->offset(), top, head->length(), height));
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter);
        }
    }

    TQvGrid* m_grid;
    int m_leftMargin = 0;
    bool m_flat = false;
    bool m_updatingGeometries = false;
    // A cache filled by the const RowHeight; 0 means not yet measured.
    mutable int m_rowHeight = 0;
};

class TQvGridDelegate : public QStyledItemDelegate {
public:
    TQvGridDelegate(TQvGrid* grid, TQvGridTreeView* view) : QStyledItemDelegate(view), m_grid(grid), m_view(view) {}

    // The colour comes from the selection style, or from the even or odd content style by the row
    // number within its parent. CustomDrawCell may then change the colours and font, or paint the
    // cell itself and set Handled.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const TQvGridStyles& styles = m_grid->Styles();
        const bool selected = opt.state & QStyle::State_Selected;
        const TQvCellStyle& style = selected ? styles.Selection : (index.row() % 2 == 0 ? styles.ContentEven : styles.ContentOdd);
        TQvCustomDrawCell cell;
        cell.Painter = painter;
        cell.Rect = opt.rect;
        cell.SourceRow = index.data(TQvGridModel::SourceRowRole).toInt();
        cell.Column = index.column();
        cell.Selected = selected;
        cell.Background = style.Color;
        cell.TextColor = style.TextColor;
        // The model's foreground colour applies only to unselected cells, so selected text keeps
        // the selection's text colour.
        if (!selected)
            if (const QVariant foreground = index.data(Qt::ForegroundRole); foreground.canConvert<QBrush>())
                cell.TextColor = foreground.value<QBrush>().color();
        cell.Font = opt.font;
        m_grid->CustomDrawCell(cell);
        if (cell.Handled)
            return;
        painter->fillRect(opt.rect, cell.Background);
        // The background is already filled, so selection, focus and background are stripped from
        // the option and the style draws only text and decoration.
        opt.state &= ~QStyle::State_Selected;
        opt.state &= ~QStyle::State_HasFocus;
        opt.backgroundBrush = Qt::NoBrush;
        opt.palette.setColor(QPalette::Text, cell.TextColor);
        opt.font = cell.Font;
        // A merged cell keeps its frame and background but shows no text, so a run of equal values
        // reads as one cell.
        if (m_grid->CellMergedWithAbove(index))
            opt.text.clear();
        const QWidget* widget = opt.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        DrawCellFrame(*painter, opt.rect);
    }

    // No editor is made for a column that is not editable, for a group or footer row, or for a
    // check-box column; QStyledItemDelegate::editorEvent, reached below, toggles checkable cells.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const auto* model = static_cast<const TQvGridModel*>(index.model());
        if (!m_grid->ColumnEditing(index.column()) || !model->IsDataRow(index))
            return nullptr;
        const TQvEditorProperties* own = model->ColumnProperties(index.column());
        const TField& field = m_grid->DataSet()->Fields(model->Source()->FieldOfColumn(index.column()));
        // The column's own editor properties take priority; without them the kind comes from the
        // field's data type.
        const TQvEditorProperties properties = own ? *own : EditorForField(field);
        if (properties.Kind == TQvEditorKind::ekCheckBox)
            return nullptr;
        TQvEditor* editor = CreateQvEditor(properties, parent);
        // The editor paints its own background so the cell underneath does not show through.
        editor->setAutoFillBackground(true);
        if (auto* button = qobject_cast<TQvButtonEdit*>(editor))
            ConnectButtons(button, index.column());
        return editor;
    }

    // The grid's button handler is the editor's button action; a value the
    // lookup accepted is stored at once.
    void ConnectButtons(TQvButtonEdit* button, int column) const
    {
        if (!m_grid->HasEditorButtonHandler())
            return;
        connect(button, &TQvButtonEdit::ButtonClick, m_grid,
                [grid = m_grid, button, column](int index) { grid->EditorButtonClick(*button, column, index); });
        if (button->Lookup())
            connect(button, &TQvEditor::ValueCommitted, m_view, [view = m_view, button] { view->CommitEditor(button); });
    }

    void setEditorData(QWidget* editorWidget, const QModelIndex& index) const override
    {
        auto* editor = static_cast<TQvEditor*>(editorWidget);
        if (editor->Modified())
            return;  // a refused value stays in the editor
        const auto* model = static_cast<const TQvGridModel*>(index.model());
        const int field = model->Source()->FieldOfColumn(index.column());
        TMemTable* table = m_grid->DataSet();
        // The value is read from the table cell of the row's source row and converted by the
        // field's data type.
        editor->SetValue(MemCell::ToValue(table->Fields(field).DataType(), table->CellAt(model->SourceRow(index), field)));
    }

    void setModelData(QWidget* editorWidget, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* editor = static_cast<TQvEditor*>(editorWidget);
        // Text typed into a lookup editor is never stored by itself.
        if (const auto* button = qobject_cast<TQvButtonEdit*>(editor); button && button->Lookup() &&
                                                                        !button->Lookup()->ValueStorable())
            return;
        const auto* gridModel = static_cast<const TQvGridModel*>(model);
        const TField& field = m_grid->DataSet()->Fields(gridModel->Source()->FieldOfColumn(index.column()));
        QVariant value = editor->Value();
        // For text fields, an invalid value is stored as an empty string.
        if (IsTextType(field.DataType()) && !value.isValid())
            value = QString();
        // A refusal sets CommitFailed, which closeEditor reads to keep the editor open. A success
        // clears Modified so the next setEditorData loads from the table again.
        if (!model->setData(index, value, Qt::EditRole))
            m_view->CommitFailed = true;
        else
            editor->SetModified(false);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The editor covers exactly the cell's rectangle.
        editor->setGeometry(option.rect);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Columns that are not editable ignore mouse and key events here, so their check boxes
        // cannot be toggled.
        if (!m_grid->ColumnEditing(index.column()))
            return false;
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    TQvGrid* m_grid;
    TQvGridTreeView* m_view;
};

class TQvRowIndicator : public QWidget {
public:
    TQvRowIndicator(TQvGrid* grid, TQvGridTreeView* view) : QWidget(view), m_grid(grid), m_view(view) {}

protected:
    // The indicator is a child of the view spanning its inner height. It walks rows from the
    // viewport's top with RowBelow until one starts below the viewport, so it works both flat and
    // grouped.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const TQvCellStyle& style = m_grid->Styles().Indicator;
        painter.fillRect(rect(), style.Color);
        // The part above the viewport, beside the header, is framed as an empty corner cell. With
        // the indicator at y = 1 and the viewport at y = 25, it is 24 px tall.
        const int top = m_view->viewport()->y() - y();
        DrawCellFrame(painter, QRect(0, 0, width(), top));
        const QModelIndex current = m_view->currentIndex();
        for (QModelIndex index = m_view->indexAt(QPoint(0, 0)); index.isValid(); index = m_view->RowBelow(index)) {
            const QRect row = m_view->visualRect(index);
            if (row.top() > m_view->viewport()->height())
                break;
            const QRect cell(0, top + row.top(), width(), row.height());
            DrawCellFrame(painter, cell);
            // Rows are compared by row and parent, because the current index may be in any column.
            const bool isCurrent = current.isValid() && current.row() == index.row() && current.parent() == index.parent();
            const QString text = m_grid->IndicatorText(index);
            painter.setPen(style.TextColor);
            // With serial numbers, the current row's number is bold; without them, the current row
            // shows a small arrow pointing right, 4 px wide and 8 px tall.
            if (!text.isEmpty()) {
                QFont font = painter.font();
                font.setBold(isCurrent);
                painter.setFont(font);
                painter.drawText(cell.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
            } else if (isCurrent) {
                const QPoint middle = cell.center();
                const QPolygon arrow({QPoint(middle.x() - 2, middle.y() - 4), QPoint(middle.x() + 2, middle.y()),
                                      QPoint(middle.x() - 2, middle.y() + 4)});
                painter.setBrush(style.TextColor);
                painter.drawPolygon(arrow);
            }
        }
    }

private:
    TQvGrid* m_grid;
    TQvGridTreeView* m_view;
};

class TQvGridFooter : public QWidget {
public:
    TQvGridFooter(TQvGrid* grid, QTreeView* view) : QWidget(grid), m_grid(grid), m_view(view) {}

    // With a multi-row footer, the line count is the largest number of summaries on any one
    // column's field, at least 1; otherwise it is always 1.
    int Lines() const
    {
        int lines = 1;
        if (m_grid->ViewOptions().MultiRowFooter)
            for (int column = 0; column < m_grid->ColumnCount(); ++column)
                lines = std::max<int>(lines, static_cast<int>(
                    m_grid->FooterSummaries()->ItemsOfField(m_grid->ColumnFieldName(column)).size()));
        return lines;
    }
    // Two lines of 20 px give a height of 42.
    QSize sizeHint() const override { return {100, Lines() * LineHeight(this) + 2}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const TQvCellStyle& style = m_grid->Styles().Footer;
        painter.fillRect(rect(), style.Color);
        const int lineHeight = LineHeight(this);
        QHeaderView* header = m_view->header();
        for (int column = 0; column < m_grid->ColumnCount(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            // ColumnLeft adds the view's frame and the indicator width, so footer cells line up
            // with the grid's cells.
            const QRect cell(m_grid->ColumnLeft(column), 0, header->sectionSize(column), height());
            DrawCellFrame(painter, cell);
            painter.setPen(style.TextColor);
            const QStringList texts = m_grid->FooterTexts(column);
            // FooterTexts returns one text per footer line, drawn right-aligned on its own line.
            for (int line = 0; line < texts.size(); ++line)
                painter.drawText(QRect(cell.left() + 2, 1 + line * lineHeight, cell.width() - 6, lineHeight),
                                 Qt::AlignRight | Qt::AlignVCenter, texts[line]);
        }
    }

private:
    TQvGrid* m_grid;
    QTreeView* m_view;
};

class TQvBandHeader : public QWidget {
public:
    TQvBandHeader(TQvGrid* grid, QTreeView* view, std::function<std::vector<int>(int)> bandColumns)
        : QWidget(grid), m_grid(grid), m_view(view), m_bandColumns(std::move(bandColumns))
    {
    }

    // Counts the ParentBand steps until a band without a parent; a top band has depth 0.
    int Depth(int band) const
    {
        int depth = 0;
        for (int parent = m_grid->Band(band).ParentBand; parent >= 0; parent = m_grid->Band(parent).ParentBand)
            ++depth;
        return depth;
    }
    // The deepest band's depth plus one; with no bands it is 0 and the header has no height.
    int Levels() const
    {
        int levels = 0;
        for (int band = 0; band < m_grid->BandCount(); ++band)
            levels = std::max(levels, Depth(band) + 1);
        return levels;
    }
    QSize sizeHint() const override { return {100, Levels() * LineHeight(this)}; }

protected:
    // A band spans from the leftmost to the rightmost shown column of its own and its descendants'
    // columns. A band with children takes one line at its depth; a band without children reaches
    // down to the bottom. Example: two levels of 20 px put a parent at y 0–20 and a top band
    // without children at y 0–40.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const TQvCellStyle& style = m_grid->Styles().Header;
        painter.fillRect(rect(), style.Color);
        const int lineHeight = LineHeight(this);
        const int levels = Levels();
        for (int band = 0; band < m_grid->BandCount(); ++band) {
            if (!m_grid->Band(band).Visible)
                continue;
            int left = INT_MAX;
            int right = INT_MIN;
            for (int column : m_bandColumns(band)) {
                if (m_view->header()->isSectionHidden(column))
                    continue;
                left = std::min(left, m_grid->ColumnLeft(column));
                right = std::max(right, m_grid->ColumnLeft(column) + m_view->header()->sectionSize(column));
            }
            // A band with no shown column is not drawn.
            if (left >= right)
                continue;
            bool hasChildren = false;
            for (int child = 0; child < m_grid->BandCount(); ++child)
                hasChildren = hasChildren || m_grid->Band(child).ParentBand == band;
            const int depth = Depth(band);
            const int bottom = hasChildren ? (depth + 1) * lineHeight : levels * lineHeight;
            const QRect cell(left, depth * lineHeight, right - left, bottom - depth * lineHeight);
            DrawCellFrame(painter, cell.adjusted(0, 0, -1, -1));
            painter.setPen(style.TextColor);
            painter.drawText(cell, Qt::AlignCenter, m_grid->Band(band).Caption);
        }
    }

private:
    TQvGrid* m_grid;
    QTreeView* m_view;
    std::function<std::vector<int>(int)> m_bandColumns;
};

class TQvGroupByBox : public QWidget {
public:
    explicit TQvGroupByBox(TQvGrid* grid) : QWidget(grid), m_grid(grid) {}
    QSize sizeHint() const override { return {100, LineHeight(this) + 10}; }

    // Buttons run left to right from x = 6, each its caption width plus 16 px, with 9 px gaps. For
    // example, captions of 40 and 60 px give buttons at 6–61 and 70–145. A position beyond the
    // grouped columns gives an empty rectangle.
    QRect ButtonRect(int position) const
    {
        int left = 6;
        const std::vector<int>& columns = m_grid->Model() ? m_grid->Model()->GroupColumns() : std::vector<int>();
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            const QRect box(left, 5, fontMetrics().horizontalAdvance(Caption(columns[static_cast<size_t>(i)])) + 16,
                            LineHeight(this));
            if (i == position)
                return box;
            left = box.right() + 9;
        }
        return {};
    }
    // The grouping position a drop at x takes: before the first button whose
    // middle lies right of it.
    int DropPosition(int x) const
    {
        // With the buttons above, centres at 33 and 107, a drop at x = 50 gives position 1 and one
        // at x = 200 gives 2.
        const int count = m_grid->Model() ? static_cast<int>(m_grid->Model()->GroupColumns().size()) : 0;
        for (int position = 0; position < count; ++position)
            if (x < ButtonRect(position).center().x())
                return position;
        return count;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const TQvCellStyle& style = m_grid->Styles().GroupByBox;
        painter.fillRect(rect(), style.Color);
        const std::vector<int>& columns = m_grid->Model() ? m_grid->Model()->GroupColumns() : std::vector<int>();
        if (columns.empty()) {
            painter.setPen(style.TextColor);
            painter.drawText(rect().adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kGroupByBoxHint);
            return;
        }
        for (int position = 0; position < static_cast<int>(columns.size()); ++position) {
            const QRect box = ButtonRect(position);
            painter.fillRect(box, m_grid->Styles().Header.Color);
            painter.setPen(m_grid->Styles().Header.TextColor);
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.drawText(box, Qt::AlignCenter, Caption(columns[static_cast<size_t>(position)]));
            if (position > 0)  // the chain from one grouping level to the next
                painter.drawLine(box.left() - 9, box.center().y(), box.left(), box.center().y());
        }
    }

    // m_pressed holds the pressed button's column, not its position, and stays -1 when the press
    // misses every button.
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = -1;
        if (event->button() != Qt::LeftButton || !m_grid->Model())
            return;
        const std::vector<int>& columns = m_grid->Model()->GroupColumns();
        for (int position = 0; position < static_cast<int>(columns.size()); ++position)
            if (ButtonRect(position).contains(event->position().toPoint())) {
                m_pressed = columns[static_cast<size_t>(position)];
                m_pressPoint = event->position().toPoint();
            }
    }
    // The drag starts only after the pointer moves the platform's drag distance; after that, moves
    // only carry the drag label.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint point = event->position().toPoint();
        if (m_grid->ColumnDragging())
            m_grid->MoveColumnDrag(event->globalPosition().toPoint());
        else if (m_pressed >= 0 && (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
            m_grid->BeginColumnDrag(m_pressed, true, event->globalPosition().toPoint());
    }
    // The drag ends wherever the button is released; EndColumnDrag decides what the drop does.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_pressed = -1;
        if (m_grid->ColumnDragging())
            m_grid->EndColumnDrag(event->globalPosition().toPoint());
    }

private:
    // Reads the caption through Model(); callers check the model exists first.
    QString Caption(int column) const { return m_grid->Model()->ColumnCaption(column); }

    TQvGrid* m_grid;
    int m_pressed = -1;
    QPoint m_pressPoint;
};

// The column header: a filter button on each filterable column, and a
// header dragged up out of it becomes a column drag into the group-by box.
class TQvGridHeader : public QHeaderView {
public:
    // Created without a parent; QTreeView::setHeader in the grid's constructor reparents it to the
    // view.
    explicit TQvGridHeader(TQvGrid* grid) : QHeaderView(Qt::Horizontal), m_grid(grid) {}

    // The rectangle is in viewport coordinates, which mouse events also use.
    QRect FilterButtonRect(int column) const
    {
        return ButtonIn(QRect(sectionViewportPosition(column), 0, sectionSize(column), height()));
    }

protected:
    // save and restore keep the base painting's pen and brush out of the button. An active filter
    // draws the button in the selection colours.
    void paintSection(QPainter* painter, const QRect& rect, int column) const override
    {
        painter->save();
        QHeaderView::paintSection(painter, rect, column);
        painter->restore();
        if (!m_grid->FilterButtonShown(column))
            return;
        const QRect button = ButtonIn(rect);
        const bool active = m_grid->ColumnFilter(column).has_value();
        const TQvCellStyle& style = m_grid->Styles().Header;
        painter->fillRect(button, active ? m_grid->Styles().Selection.Color : style.Color.lighter(110));
        painter->setPen(kGridLine);
        painter->drawRect(button.adjusted(0, 0, -1, -1));
        const QPoint middle = button.center();
        const QColor arrow = active ? m_grid->Styles().Selection.TextColor : style.TextColor;
        painter->setPen(arrow);
        painter->setBrush(arrow);
        painter->drawPolygon(QPolygon({QPoint(middle.x() - 3, middle.y() - 1), QPoint(middle.x() + 3, middle.y() - 1),
                                       QPoint(middle.x(), middle.y() + 2)}));
    }

    // A press on the filter button opens the drop-down and is not passed to the header, so it
    // neither sorts nor starts a move. A press within 5 px of a section edge is left to the header
    // for resizing and is not a drag candidate.
    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint point = event->position().toPoint();
        const int column = logicalIndexAt(point);
        m_filterPressed = false;
        m_dragCandidate = -1;
        if (event->button() == Qt::LeftButton && column >= 0 && m_grid->FilterButtonShown(column) &&
            FilterButtonRect(column).contains(point)) {
            m_filterPressed = true;
            m_grid->OpenFilterDropDown(column);
            return;
        }
        if (event->button() == Qt::LeftButton && column >= 0 && !NearSectionEdge(column, point.x())) {
            m_dragCandidate = column;
            m_pressPoint = point;
        }
        QHeaderView::mousePressEvent(event);
    }

    // Once the filter button was pressed, the header ignores mouse moves until the release.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint point = event->position().toPoint();
        if (m_filterPressed)
            return;
        if (m_grid->ColumnDragging()) {
            m_grid->MoveColumnDrag(event->globalPosition().toPoint());
            return;
        }
        // Only an ungrouped column can be dragged into a visible group-by box.
        const bool groupable = m_dragCandidate >= 0 && m_grid->GroupByBox()->isVisible() &&
                               !Contains(m_grid->Model()->GroupColumns(), m_dragCandidate);
        // The pointer must go more than 4 px above the header's top edge before the header drag
        // turns into a grouping drag.
        if (groupable && point.y() < -kDragOutDistance) {
            // The header's own section move goes back to where it began.
            Forward(QEvent::MouseMove, m_pressPoint, event);
            m_grid->BeginColumnDrag(m_dragCandidate, false, event->globalPosition().toPoint());
            return;
        }
        QHeaderView::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_dragCandidate = -1;
        if (m_filterPressed) {
            m_filterPressed = false;
            return;
        }
        if (m_grid->ColumnDragging()) {
            // Ends the header's own move where it began, on no section, so
            // that it neither moves nor sorts.
            Forward(QEvent::MouseButtonRelease, QPoint(-1, m_pressPoint.y()), event);
            m_grid->EndColumnDrag(event->globalPosition().toPoint());
            return;
        }
        QHeaderView::mouseReleaseEvent(event);
    }

private:
    static bool Contains(const std::vector<int>& columns, int column)
    {
        return std::find(columns.begin(), columns.end(), column) != columns.end();
    }
    QRect ButtonIn(const QRect& section) const
    {
        // A square of at most 14 px, 2 px in from the section's right edge, centred vertically. A
        // 22 px section gets 14 px; a 16 px section gets 12 px.
        const int side = std::min(14, section.height() - 4);
        return QRect(section.right() - side - 2, section.top() + (section.height() - side) / 2, side, side);
    }
    bool NearSectionEdge(int column, int x) const
    {
        const int left = sectionViewportPosition(column);
        // Within 5 px of either edge, a press belongs to the header's resize handling.
        return x - left < 5 || left + sectionSize(column) - x < 5;
    }
    // The made-up event goes straight to the base handlers, past this class's own overrides and
    // the checks in them.
    void Forward(QEvent::Type type, const QPoint& point, const QMouseEvent* original)
    {
        QMouseEvent event(type, QPointF(point), QPointF(viewport()->mapToGlobal(point)), original->button(),
                          original->buttons(), original->modifiers());
        if (type == QEvent::MouseMove)
            QHeaderView::mouseMoveEvent(&event);
        else
            QHeaderView::mouseReleaseEvent(&event);
    }

    TQvGrid* m_grid;
    bool m_filterPressed = false;
    int m_dragCandidate = -1;
    QPoint m_pressPoint;
};

// ------------------------------------------------------------ TQvGrid

TQvGrid::TQvGrid(QWidget* parent)
    : QWidget(parent), m_view(new TQvGridTreeView(this)), m_indicator(new TQvRowIndicator(this, m_view)),
      m_footer(new TQvGridFooter(this, m_view)),
      m_bandHeader(new TQvBandHeader(this, m_view, [this](int band) { return BandColumns(band); })),
      m_groupBox(new TQvGroupByBox(this)), m_header(new TQvGridHeader(this)), m_errorLabel(new QLabel(this)),
      m_dragLabel(new QLabel(this)), m_levelCaption(new QLabel(this)), m_gridMenu(new QMenu(this)),
      m_summaries(new TQvGridSummaries(this))
{
    // setHeader gives the view the custom header with its filter buttons and group drags.
    m_view->setHeader(m_header);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is built fresh for each request. WA_DeleteOnClose removes a shown menu once it
        // closes, and an empty one is deleted at once without showing.
        QMenu* menu = PopupMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (menu->isEmpty())
            delete menu;
        else
            menu->popup(m_view->viewport()->mapToGlobal(at));
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // From top to bottom: level caption, group-by box, band header, the view (which takes all
    // spare height), footer, error label.
    layout->addWidget(m_levelCaption);
    layout->addWidget(m_groupBox);
    layout->addWidget(m_bandHeader);
    m_levelCaption->setObjectName(QStringLiteral("LevelCaption"));
    m_levelCaption->setContentsMargins(4, 2, 4, 2);
    m_levelCaption->setAutoFillBackground(true);
    m_levelCaption->setBackgroundRole(QPalette::Button);
    m_levelCaption->hide();
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    layout->addWidget(m_errorLabel);
    m_errorLabel->setStyleSheet(QStringLiteral("color: red"));
    m_errorLabel->hide();
    m_dragLabel->hide();

    m_view->setItemDelegate(new TQvGridDelegate(this, m_view));
    // Uniform heights serve the tree view's layout while grouped; flat rows use their own single
    // height.
    m_view->setUniformRowHeights(true);
    m_view->setRootIsDecorated(false);
    // No indentation until a column is grouped; UpdateGrouping sets it.
    m_view->setIndentation(0);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_view->setExpandsOnDoubleClick(true);
    QHeaderView* header = m_view->header();
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    // The sort indicator stays hidden until the first sorting click.
    header->setSortIndicatorShown(false);
    header->setSectionsClickable(true);
    ApplyStyles();
    connect(&TQvGridStylesNotice::Instance(), &TQvGridStylesNotice::Changed, this, [this] {
        // Grids with styles of their own ignore the shared styles' changes.
        if (!HasOwnStyles())
            ApplyStyles();
    });
    connect(header, &QHeaderView::sectionMoved, this, &TQvGrid::OnSectionMoved);
    connect(header, &QHeaderView::sectionClicked, this, &TQvGrid::OnHeaderClicked);
    connect(header, &QHeaderView::sectionResized, this, [this] { UpdateChrome(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { UpdateChrome(); });
    // Keeps the indicator, footer and band header drawn in step with the view's scrolling.
    m_view->OnScrolled = [this] {
        m_indicator->update();
        m_footer->update();
        m_bandHeader->update();
    };
    connect(m_summaries, &TQvGridSummaries::Changed, m_footer, qOverload<>(&QWidget::update));
    // Pushes the default options through the same path as later changes, so the group-by box,
    // footer, indicator and resize modes start consistent.
    SetViewOptions(m_options);
    AddGridExportEntries(*this);
}

TQvGrid::~TQvGrid()
{
    // The view goes before the models it shows.
    delete m_view;
}

QTreeView* TQvGrid::View() const
{
    return m_view;
}

void TQvGrid::SetLevelCaption(const QString& caption)
{
    // An empty caption hides the label. The caption also becomes the accessible name of the grid
    // and of its view.
    m_levelCaption->setText(caption);
    m_levelCaption->setVisible(!caption.isEmpty());
    setAccessibleName(caption);
    m_view->setAccessibleName(caption);
}

QString TQvGrid::LevelCaption() const
{
    return m_levelCaption->text();
}

TMemTable* TQvGrid::DataSet() const
{
    return m_source ? m_source->Table() : nullptr;
}

void TQvGrid::SetDataSet(TMemTable* table)
{
    // The grid makes and owns a model for the table. SetSourceModel resets m_ownSource after
    // detaching the view, so the new model is moved in only afterwards; moving it in first would
    // let that reset destroy it.
    if (!table) {  // lets go of its table
        SetSourceModel(nullptr);
        m_ownSource.reset();
        return;
    }
    auto own = std::make_unique<TMemTableModel>(table);
    TMemTableModel* model = own.get();
    SetSourceModel(model);
    m_ownSource = std::move(own);
}

void TQvGrid::SetSourceModel(TMemTableModel* model)
{
    // The old source's and the old table's connections to this grid are dropped, so their signals
    // no longer reach it.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    if (DataSet())
        disconnect(DataSet(), nullptr, this, nullptr);
    // An open filter drop-down lists the values of the model going away.
    if (m_filterDropDown)
        m_filterDropDown->close();
    // The view lets go of the grid model before the model is destroyed.
    m_view->setModel(nullptr);
    m_model.reset();
    m_ownSource.reset();
    m_source = model;
    Rebind();
}

void TQvGrid::Rebind()
{
    // One default options record per source column, so options set for an earlier source do not
    // carry over.
    m_columns.assign(static_cast<size_t>(m_source ? m_source->columnCount() : 0), TQvGridColumnOptions());
    m_summaries->SetTable(DataSet());
    // Without a source, the view shows at most the spec captions.
    if (!m_source) {
        ShowHeadersOnly();
        return;
    }
    m_model = std::make_unique<TQvGridModel>(m_source);
    m_model->SetRowTextColor(m_rowTextColor);
    m_model->SetGroupFooters(m_options.GroupFooters);
    UpdateGroupFooterItems();
    UpdateSummaryFilter();
    // Grouping starts empty, so the view starts in flat layout.
    m_view->SetFlat(true);
    m_view->setItemsExpandable(false);
    ShowModel();
    connect(m_source, &TMemTableModel::EditFailed, this, &TQvGrid::ReportPostFailure);
    connect(DataSet(), &TMemTable::CurrentChanged, this, &TQvGrid::OnTableCurrentChanged);
    // The table may go before the grid (a window's tables die before its
    // child widgets): the grid lets go of it and shows nothing.
    connect(DataSet(), &QObject::destroyed, this, [this] { SetSourceModel(nullptr); });
    // Expansion is recorded before a reset and restored after it, keyed by group path, because the
    // group indexes do not survive the reset.
    connect(m_model.get(), &QAbstractItemModel::modelAboutToBeReset, this, &TQvGrid::RememberExpanded);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] {
        if (!DataSet())
            return;  // the table is going; the grid detaches right after
        // ColumnsChanged is emitted only when the column count changed.
        const bool columnsChanged = m_columns.size() != static_cast<size_t>(ColumnCount());
        m_columns.resize(static_cast<size_t>(ColumnCount()));
        // A table that gains fields after the grid showed captions only now gets its real model.
        if (m_headersOnly && ColumnCount() > 0)
            ShowModel();
        ApplyColumnSpecs();
        RestoreExpanded();
        UpdateIndicator();
        // RecNo counts from 1 and the grid's rows from 0.
        OnTableCurrentChanged(DataSet()->RecNo() - 1);
        if (columnsChanged)
            emit ColumnsChanged();
    });
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateIndicator(); });
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateIndicator(); });
    // Clearing the remembered field list makes ApplyColumnSpecs run even if the new table has the
    // same fields.
    m_specFields.clear();
    ApplyColumnSpecs();
    UpdateIndicator();
    OnTableCurrentChanged(DataSet()->RecNo() - 1);
    emit ColumnsChanged();
}

QMenu* TQvGrid::PopupMenu(QWidget* parent) const
{
    // The menu belongs to the parent passed in; the caller decides when it goes. The grid's own
    // popup actions come first, then a separator, then the grid menu's actions.
    auto* menu = new QMenu(parent);
    menu->addActions(m_popupActions);
    if (!m_popupActions.isEmpty() && !m_gridMenu->isEmpty())
        menu->addSeparator();
    menu->addActions(m_gridMenu->actions());
    return menu;
}

// ------------------------------------------------------------ columns

void TQvGrid::SetColumnSpecs(std::vector<TQvColumnSpec> specs)
{
    m_columnSpecs = std::move(specs);
    m_specFields.clear();
    // Without a model, the specs show as captions only until a table is bound.
    if (m_model)
        ApplyColumnSpecs();
    else
        ShowHeadersOnly();
}

// The view shows the table's model, or the named captions while the table
// has no fields yet (bound before its first load).
void TQvGrid::ShowModel()
{
    if (ColumnCount() == 0 && !m_columnSpecs.empty()) {
        ShowHeadersOnly();
        return;
    }
    // setModel gives the view a new selection model, which is why currentChanged is connected
    // again here.
    m_view->setModel(m_model.get());
    m_headersOnly.reset();
    for (int column = 0; column < ColumnCount(); ++column)
        m_columns[static_cast<size_t>(column)].Width = m_view->header()->sectionSize(column);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &TQvGrid::OnViewCurrentChanged);
}

void TQvGrid::ShowHeadersOnly()
{
    if (m_columnSpecs.empty())
        return;
    // An empty model with one column per spec, kept in m_headersOnly until ShowModel resets it.
    auto headers = std::make_unique<QStandardItemModel>(0, static_cast<int>(m_columnSpecs.size()));
    for (int column = 0; column < headers->columnCount(); ++column)
        headers->setHeaderData(column, Qt::Horizontal, m_columnSpecs[static_cast<size_t>(column)].Caption);
    m_view->setModel(headers.get());
    m_headersOnly = std::move(headers);
}

void TQvGrid::ApplyColumnSpecs()
{
    // Runs only when the table's field list differs from the one last applied, so reloading the
    // same table keeps the user's changes.
    if (m_columnSpecs.empty() || !m_model)
        return;
    QStringList fields;
    for (int column = 0; column < ColumnCount(); ++column)
        fields << ColumnFieldName(column);
    if (fields == m_specFields)
        return;
    m_specFields = fields;
    // Every column is hidden first; only spec fields found in the table are shown, in spec order
    // from position 0. Example: specs A, X, B with X not in the table put A at 0 and B at 1.
    for (int column = 0; column < ColumnCount(); ++column)
        SetColumnVisible(column, false);
    int position = 0;
    for (const TQvColumnSpec& spec : m_columnSpecs) {
        const int column = ColumnOfField(QString::fromUtf8(spec.Field));
        if (column < 0)
            continue;
        TQvGridColumnOptions options = ColumnOptions(column);
        options.Caption = spec.Caption;
        options.Visible = true;
        options.Band = spec.Band;
        if (spec.Width > 0)
            options.Width = spec.Width;
        SetColumnOptions(column, options);
        if (spec.Editor)
            SetColumnEditor(column, *spec.Editor);
        MoveColumn(column, position++);
    }
}

int TQvGrid::ColumnCount() const
{
    return m_model ? m_model->columnCount() : 0;
}

int TQvGrid::ColumnOfField(const QString& fieldName) const
{
    return m_source ? m_source->ColumnOfField(fieldName) : -1;
}

QString TQvGrid::ColumnFieldName(int column) const
{
    const int field = m_source ? m_source->FieldOfColumn(column) : -1;
    return field >= 0 ? DataSet()->Fields(field).FieldName() : QString();
}

TQvGridColumnOptions TQvGrid::ColumnOptions(int column) const
{
    // The stored record is merged with the live caption, header-caption flag and, for a shown
    // column, the header's width; a hidden column keeps its stored width.
    TQvGridColumnOptions options = m_columns.at(static_cast<size_t>(column));
    options.Caption = m_model->ColumnCaption(column);
    options.HeaderCaptionShown = m_model->HeaderCaptionShown(column);
    if (!m_view->header()->isSectionHidden(column))
        options.Width = m_view->header()->sectionSize(column);
    return options;
}

void TQvGrid::SetColumnOptions(int column, const TQvGridColumnOptions& options)
{
    // Out-of-range columns are ignored.
    if (column < 0 || column >= ColumnCount())
        return;
    const bool regroup = m_columns[static_cast<size_t>(column)].GroupIndex != options.GroupIndex;
    m_columns[static_cast<size_t>(column)] = options;
    m_model->SetColumnCaption(column, options.Caption);
    m_model->SetHeaderCaptionShown(column, options.HeaderCaptionShown);
    m_view->setColumnHidden(column, !options.Visible);
    if (options.Width > 0)
        m_view->header()->resizeSection(column, options.Width);
    // With auto width, every column stretches, so the column's own sizing switch does not apply.
    if (!m_options.ColumnAutoWidth)
        m_view->header()->setSectionResizeMode(column, options.Sizing ? QHeaderView::Interactive : QHeaderView::Fixed);
    // Turning filtering off for a column also removes its filter.
    if (!options.Filtering)
        SetColumnFilter(column, std::nullopt);
    // The grouping is rebuilt only when the group index changed.
    if (regroup)
        UpdateGrouping();
    UpdateBandVisibility();
    UpdateChrome();
    m_header->viewport()->update();
}

void TQvGrid::SetColumnCaption(int column, const QString& caption)
{
    // Each single setter reads the full options and writes them back, so all of SetColumnOptions'
    // side effects apply.
    TQvGridColumnOptions options = ColumnOptions(column);
    options.Caption = caption;
    SetColumnOptions(column, options);
}

void TQvGrid::SetColumnVisible(int column, bool visible)
{
    TQvGridColumnOptions options = ColumnOptions(column);
    options.Visible = visible;
    SetColumnOptions(column, options);
}

void TQvGrid::SetColumnWidth(int column, int width)
{
    TQvGridColumnOptions options = ColumnOptions(column);
    options.Width = width;
    SetColumnOptions(column, options);
}

void TQvGrid::SetColumnEditing(int column, bool editing)
{
    TQvGridColumnOptions options = ColumnOptions(column);
    options.Editing = editing;
    SetColumnOptions(column, options);
}

void TQvGrid::SetColumnGroupIndex(int column, int groupIndex)
{
    TQvGridColumnOptions options = ColumnOptions(column);
    options.GroupIndex = groupIndex;
    SetColumnOptions(column, options);
}

int TQvGrid::ColumnPosition(int column) const
{
    return m_view->header()->visualIndex(column);
}

void TQvGrid::MoveColumn(int column, int position)
{
    // m_movingBack makes OnSectionMoved accept the move even for a column whose Moving switch is
    // off.
    m_movingBack = true;  // a move by the program is allowed whatever the column's switch
    m_view->header()->moveSection(ColumnPosition(column), position);
    m_movingBack = false;
}

void TQvGrid::SetColumnEditor(int column, const TQvEditorProperties& properties)
{
    m_model->SetColumnProperties(column, properties);
}

const TQvEditorProperties* TQvGrid::ColumnEditor(int column) const
{
    return m_model->ColumnProperties(column);
}

void TQvGrid::SetCheckColumn(const QString& fieldName, const QVariant& checkedValue, const QVariant& uncheckedValue)
{
    // The source stores the check mapping, and the check-box kind makes the delegate create no
    // editor for the column.
    m_source->SetCheckColumn(fieldName, checkedValue, uncheckedValue);
    TQvEditorProperties properties;
    properties.Kind = TQvEditorKind::ekCheckBox;
    properties.CheckedValue = checkedValue;
    properties.UncheckedValue = uncheckedValue;
    m_model->SetColumnProperties(ColumnOfField(fieldName), properties);
}

void TQvGrid::SetColumnDisplayFormat(int column, const QString& format)
{
    m_model->SetColumnDisplayFormat(column, format);
    m_view->viewport()->update();
}

bool TQvGrid::ColumnEditing(int column) const
{
    // The grid option and the column's own switch must both allow editing. The source's flags are
    // then read at row 0 only, and an empty table counts as editable.
    if (!m_options.Editing || column < 0 || column >= ColumnCount() || !m_columns[static_cast<size_t>(column)].Editing)
        return false;
    const Qt::ItemFlags flags = m_source->flags(m_source->index(0, column));
    return m_source->rowCount() == 0 || (flags & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
}

bool TQvGrid::CellMergedWithAbove(const QModelIndex& index) const
{
    // The first row of a parent is never merged. In grouped mode the row above is looked up within
    // the same parent.
    if (index.row() == 0 || !m_columns.at(static_cast<size_t>(index.column())).CellMerging)
        return false;
    const QModelIndex above = index.siblingAtRow(index.row() - 1);
    // A cell merges only with a data row above it that shows the same display text.
    return m_model->IsDataRow(above) && m_model->DisplayText(above) == m_model->DisplayText(index);
}

void TQvGrid::SetRowTextColor(TQvGridModel::TRowTextColor color)
{
    m_rowTextColor = std::move(color);
    if (m_model)
        m_model->SetRowTextColor(m_rowTextColor);
    m_view->viewport()->update();
}

void TQvGrid::CustomDrawCell(TQvCustomDrawCell& cell)
{
    if (m_onCustomDrawCell)
        m_onCustomDrawCell(*this, cell);
}

int TQvGrid::ColumnLeft(int column) const
{
    // In grid coordinates: frame plus indicator plus the section's viewport position. Frame 1,
    // indicator 12 and a section at 100 give 113.
    return m_view->frameWidth() + IndicatorWidth() + m_view->header()->sectionViewportPosition(column);
}

void TQvGrid::OnSectionMoved(int logical, int oldVisual, int newVisual)
{
    // A user's move of a column with Moving off is undone by moving it back. m_movingBack is set
    // during the undo so the signal that undo raises is let through.
    if (m_movingBack || m_columns.at(static_cast<size_t>(logical)).Moving) {
        UpdateChrome();
        return;
    }
    m_movingBack = true;
    m_view->header()->moveSection(newVisual, oldVisual);
    m_movingBack = false;
}

void TQvGrid::OnHeaderClicked(int column)
{
    if (column < 0 || column >= ColumnCount() || !m_columns[static_cast<size_t>(column)].Sorting)
        return;
    // Clicking the column sorted ascending sorts it descending; any other click sorts ascending.
    const Qt::SortOrder order = m_model->SortColumn() == column && m_model->SortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    m_model->SetSortColumn(column, order);
    m_view->header()->setSortIndicatorShown(true);
    m_view->header()->setSortIndicator(column, order);
}

// ------------------------------------------------------------ view options

void TQvGrid::SetViewOptions(const TQvGridViewOptions& options)
{
    m_options = options;
    if (m_model) {
        m_model->SetGroupFooters(options.GroupFooters);
        // Turning column filtering off removes every column's filter.
        if (!options.ColumnFiltering)
            m_model->ClearColumnFilters();
        UpdateSummaryFilter();
    }
    m_header->viewport()->update();
    m_groupBox->setVisible(options.GroupByBox);
    m_footer->setVisible(options.Footer);
    QHeaderView* header = m_view->header();
    // Auto width stretches every column; otherwise each column is resizable or fixed by its Sizing
    // switch.
    for (int column = 0; column < ColumnCount(); ++column)
        header->setSectionResizeMode(column, options.ColumnAutoWidth ? QHeaderView::Stretch
                                             : m_columns[static_cast<size_t>(column)].Sizing ? QHeaderView::Interactive
                                                                                             : QHeaderView::Fixed);
    UpdateIndicator();
    ApplyGroupsShow();
    UpdateChrome();
}

void TQvGrid::SetGroupsShow(int value)
{
    m_options.GroupsShow = value;
    ApplyGroupsShow();
}

void TQvGrid::ApplyGroupsShow()
{
    if (!m_model || m_model->GroupColumns().empty())
        return;
    // A GroupsShow of 2 collapses every group; any other value expands them all.
    if (m_options.GroupsShow == 2)
        FullCollapse();
    else
        FullExpand();
}

void TQvGrid::FullExpand()
{
    // Flat mode has no groups to expand or collapse.
    if (!m_view->Flat())
        m_view->expandAll();
}

void TQvGrid::FullCollapse()
{
    if (!m_view->Flat())
        m_view->collapseAll();
}

void TQvGrid::UpdateGrouping()
{
    // Columns with a group index of 0 or more are sorted by it; equal indexes fall back to column
    // order through the pair comparison.
    std::vector<std::pair<int, int>> grouped;
    for (int column = 0; column < ColumnCount(); ++column)
        if (m_columns[static_cast<size_t>(column)].GroupIndex >= 0)
            grouped.emplace_back(m_columns[static_cast<size_t>(column)].GroupIndex, column);
    std::stable_sort(grouped.begin(), grouped.end());
    std::vector<int> columns;
    for (const auto& entry : grouped)
        columns.push_back(entry.second);
    m_view->setRootIsDecorated(!columns.empty());
    m_view->setIndentation(columns.empty() ? 0 : 16);
    m_view->setItemsExpandable(!columns.empty());
    // The old groups' expansion no longer applies to the new grouping, so it is forgotten.
    m_expandedPaths.clear();
    m_view->SetFlat(columns.empty());
    m_model->SetGroupColumns(columns);
    ApplyGroupsShow();
    m_groupBox->update();
}

void TQvGrid::SetGroupingOrder(const std::vector<int>& columns)
{
    // Each column's group index becomes its place in the list, and -1 if it is absent. Example:
    // {5, 2} gives column 5 index 0 and column 2 index 1.
    for (int column = 0; column < ColumnCount(); ++column) {
        const auto found = std::find(columns.begin(), columns.end(), column);
        m_columns[static_cast<size_t>(column)].GroupIndex =
            found == columns.end() ? -1 : static_cast<int>(found - columns.begin());
    }
    UpdateGrouping();
}

void TQvGrid::GroupByColumn(int column, int position)
{
    if (!m_model || column < 0 || column >= ColumnCount())
        return;
    std::vector<int> columns = m_model->GroupColumns();
    // A column already grouped is first removed and then inserted at the clamped position.
    // Example: [3, 7, 1] with column 1 at position 0 gives [1, 3, 7].
    std::erase(columns, column);
    position = std::clamp(position, 0, static_cast<int>(columns.size()));
    columns.insert(columns.begin() + position, column);
    SetGroupingOrder(columns);
}

void TQvGrid::UngroupColumn(int column)
{
    if (!m_model)
        return;
    std::vector<int> columns = m_model->GroupColumns();
    std::erase(columns, column);
    SetGroupingOrder(columns);
}

QWidget* TQvGrid::GroupByBox() const
{
    return m_groupBox;
}

QRect TQvGrid::GroupByBoxButtonRect(int position) const
{
    return m_groupBox->ButtonRect(position);
}

// ------------------------------------------------------------ column drags

void TQvGrid::BeginColumnDrag(int column, bool fromGroupByBox, const QPoint& globalPos)
{
    m_dragColumn = column;
    m_dragFromBox = fromGroupByBox;
    // The label shows the column's caption and stays centred on the pointer through
    // MoveColumnDrag.
    m_dragLabel->setText(m_model->ColumnCaption(column));
    m_dragLabel->adjustSize();
    m_dragLabel->raise();
    m_dragLabel->show();
    MoveColumnDrag(globalPos);
}

void TQvGrid::MoveColumnDrag(const QPoint& globalPos)
{
    m_dragLabel->move(mapFromGlobal(globalPos) - QPoint(m_dragLabel->width() / 2, m_dragLabel->height() / 2));
}

void TQvGrid::EndColumnDrag(const QPoint& globalPos)
{
    const int column = m_dragColumn;
    m_dragColumn = -1;
    m_dragLabel->hide();
    const QPoint inBox = m_groupBox->mapFromGlobal(globalPos);
    if (m_groupBox->isVisible() && m_groupBox->rect().contains(inBox)) {
        int position = m_groupBox->DropPosition(inBox.x());
        const std::vector<int>& columns = m_model->GroupColumns();
        const auto current = std::find(columns.begin(), columns.end(), column);
        // Example: grouping [3, 7, 1] with column 3 dropped at position 2. It sits at 0, before 2,
        // so the position becomes 1: after removal, [7, 1] becomes [7, 3, 1].
        if (current != columns.end() && current - columns.begin() < position)
            --position;  // the column leaves its own place first
        GroupByColumn(column, position);
        return;
    }
    // A drag from the header dropped outside the box changes nothing; a drag from the box dropped
    // outside ungroups the column.
    if (!m_dragFromBox)
        return;
    UngroupColumn(column);
    // Dropped on the header: the column goes where it was dropped.
    const QPoint inHeader = m_header->viewport()->mapFromGlobal(globalPos);
    if (m_header->viewport()->rect().contains(inHeader)) {
        const int target = m_header->visualIndexAt(inHeader.x());
        if (target >= 0)
            MoveColumn(column, target);
    }
}

// ------------------------------------------------------------ column filters

bool TQvGrid::FilterButtonShown(int column) const
{
    // Needs both the grid's filtering option and the column's own switch.
    return m_options.ColumnFiltering && column >= 0 && column < ColumnCount() &&
           m_columns[static_cast<size_t>(column)].Filtering;
}

QRect TQvGrid::FilterButtonRect(int column) const
{
    return m_header->FilterButtonRect(column);
}

void TQvGrid::SetColumnFilter(int column, const std::optional<QVariant>& value)
{
    // Setting a filter needs a shown filter button; clearing one (nullopt) is always allowed.
    if (!m_model || (value && !FilterButtonShown(column)))
        return;
    m_model->SetColumnFilter(column, value);
    UpdateSummaryFilter();
    m_header->viewport()->update();
    // With serial numbers, the indicator's width depends on the rows, so it is laid out again.
    UpdateIndicator();
    FollowFilteredCurrentRow();
}

// The table's current row is the one the window's actions work on: a filter
// hiding it moves it to the first row shown.
void TQvGrid::FollowFilteredCurrentRow()
{
    TMemTable* table = DataSet();
    // Nothing changes when no row is current or the current row still passes the filters.
    if (!table || table->RecNo() < 1 || m_model->IndexOfSourceRow(table->RecNo() - 1).isValid())
        return;
    QModelIndex first = m_model->index(0, 0);
    // When grouped, the first data row is reached by following each group's first child down.
    while (first.isValid() && !m_model->IsDataRow(first))
        first = m_model->index(0, 0, first);
    if (!first.isValid())
        return;
    // A table that refuses the move reports through ReportPostFailure instead of throwing out of
    // the filter change.
    try {
        table->SetRecNo(m_model->SourceRow(first) + 1);
    } catch (const EDatabaseError& error) {
        ReportPostFailure(error.Message());
    }
}

std::optional<QVariant> TQvGrid::ColumnFilter(int column) const
{
    return m_model ? m_model->ColumnFilter(column) : std::nullopt;
}

void TQvGrid::UpdateSummaryFilter()
{
    if (!m_model || !m_model->Filtered()) {
        m_summaries->SetRowFilter(nullptr);
        return;
    }
    // Footer summaries count only rows that pass the column filters; without filters they count
    // all rows.
    m_summaries->SetRowFilter([model = m_model.get()](int row) { return model->RowPassesFilters(row); });
}

TQvFilterDropDown* TQvGrid::OpenFilterDropDown(int column)
{
    if (!FilterButtonShown(column) || !m_model)
        return nullptr;
    // Only one drop-down is open at a time; opening another closes the first.
    if (m_filterDropDown)
        m_filterDropDown->close();
    auto* dropDown =
        new TQvFilterDropDown(*m_model, column, m_model->DistinctValues(column), ColumnFilter(column), this);
    connect(dropDown, &TQvFilterDropDown::Picked, this,
            [this, column](const std::optional<QVariant>& filter) { SetColumnFilter(column, filter); });
    // The values name table rows: a drop-down outlives no change of them.
    connect(m_source.data(), &QAbstractItemModel::modelAboutToBeReset, dropDown, &QWidget::close);
    connect(m_source.data(), &QAbstractItemModel::rowsAboutToBeInserted, dropDown, &QWidget::close);
    connect(m_source.data(), &QAbstractItemModel::rowsAboutToBeRemoved, dropDown, &QWidget::close);
    m_filterDropDown = dropDown;
    const QRect button = FilterButtonRect(column);
    // At least 220 px wide, or the section's width if wider, and placed just below the header at
    // the button's left edge.
    dropDown->resize(std::max(220, m_header->sectionSize(column)), dropDown->sizeHint().height());
    dropDown->move(m_header->viewport()->mapToGlobal(QPoint(button.left(), m_header->height())));
    dropDown->show();
    // Focus starts in the search box, so typing filters the listed values at once.
    dropDown->SearchBox()->setFocus();
    return dropDown;
}

void TQvGrid::EditorButtonClick(TQvButtonEdit& editor, int column, int buttonIndex)
{
    if (m_onEditorButtonClick)
        m_onEditorButtonClick(*this, editor, column, buttonIndex);
}

void TQvGrid::RememberExpanded()
{
    if (!m_model || m_model->GroupColumns().empty())
        return;
    m_expandedPaths.clear();
    // Each group path is stored with a leading "+" if expanded and "-" if collapsed.
    for (const QModelIndex& group : m_model->GroupRows())
        m_expandedPaths << (m_view->isExpanded(group) ? QStringLiteral("+") : QStringLiteral("-")) +
                               m_model->GroupPath(group);
}

void TQvGrid::RestoreExpanded()
{
    if (m_model->GroupColumns().empty())
        return;
    const std::set<QString> known(m_expandedPaths.begin(), m_expandedPaths.end());
    for (const QModelIndex& group : m_model->GroupRows()) {
        const QString path = m_model->GroupPath(group);
        // A group not seen before follows GroupsShow; a recorded "+" or "-" overrides it, so a
        // group the user opened stays open even when GroupsShow is 2.
        bool expand = m_options.GroupsShow != 2;
        if (known.count(QStringLiteral("+") + path))
            expand = true;
        else if (known.count(QStringLiteral("-") + path))
            expand = false;
        m_view->setExpanded(group, expand);
    }
}

// ------------------------------------------------------------ footer

int TQvGrid::AddFooterSummary(int column, TQvSummaryKind kind, const QString& format)
{
    const int index = m_summaries->Add({ColumnFieldName(column), kind, format});
    // A footer summary can add a footer line, and it also feeds group footers while no group
    // summaries are set.
    m_footer->updateGeometry();
    UpdateGroupFooterItems();
    return index;
}

void TQvGrid::ClearFooterSummaries()
{
    m_summaries->Clear();
    m_footer->updateGeometry();
    UpdateGroupFooterItems();
    UpdateChrome();
}

QStringList TQvGrid::FooterTexts(int column) const
{
    QStringList texts;
    for (int item : m_summaries->ItemsOfField(ColumnFieldName(column))) {
        texts << m_summaries->DisplayText(item);
        // Only the first summary is returned unless the footer has several lines.
        if (!m_options.MultiRowFooter)
            break;
    }
    return texts;
}

void TQvGrid::AddGroupSummary(int column, TQvSummaryKind kind, const QString& format)
{
    m_groupSummaries.push_back({ColumnFieldName(column), kind, format});
    UpdateGroupFooterItems();
    m_view->viewport()->update();
}

void TQvGrid::ClearGroupSummaries()
{
    m_groupSummaries.clear();
    UpdateGroupFooterItems();
    m_view->viewport()->update();
}

void TQvGrid::UpdateGroupFooterItems()
{
    if (!m_model)
        return;
    // Group summaries take priority. Without them, group footers repeat the footer summaries whose
    // kind is not skNone.
    std::vector<TQvSummaryItem> items = m_groupSummaries;
    if (items.empty())
        for (int index = 0; index < m_summaries->Count(); ++index)
            if (m_summaries->Item(index).Kind != TQvSummaryKind::skNone)
                items.push_back(m_summaries->Item(index));
    m_model->SetGroupFooterItems(items);
}

QStringList TQvGrid::GroupSummaryTexts(const QModelIndex& group) const
{
    QStringList texts;
    // One text per group summary, in the same order drawRow pairs them with GroupSummaries.
    for (const TQvSummaryItem& item : m_groupSummaries)
        texts << m_model->GroupSummaryText(group, item);
    return texts;
}

// ------------------------------------------------------------ bands

int TQvGrid::AddBand(const TQvGridBand& band)
{
    m_bands.push_back(band);
    m_bandHeader->setVisible(true);
    m_bandHeader->updateGeometry();
    UpdateChrome();
    // Returns the new band's index, which children pass as their ParentBand.
    return BandCount() - 1;
}

void TQvGrid::SetBandCaption(int band, const QString& caption)
{
    m_bands.at(static_cast<size_t>(band)).Caption = caption;
    m_bandHeader->update();
}

std::vector<int> TQvGrid::BandColumns(int band) const
{
    std::vector<int> columns;
    for (int column = 0; column < ColumnCount(); ++column) {
        // A column belongs to its own band and to every ancestor of it. Example: a column in band
        // 2 whose parent is band 0 belongs to both 2 and 0.
        for (int owner = m_columns[static_cast<size_t>(column)].Band; owner >= 0; owner = m_bands[static_cast<size_t>(owner)].ParentBand)
            if (owner == band) {
                columns.push_back(column);
                break;
            }
    }
    return columns;
}

int TQvGrid::BandWidth(int band) const
{
    int width = 0;
    for (int column : BandColumns(band))
        if (!m_view->header()->isSectionHidden(column))
            width += m_view->header()->sectionSize(column);
    return width;
}

void TQvGrid::SetBandWidth(int band, int width)
{
    std::vector<int> visible;
    for (int column : BandColumns(band))
        if (!m_view->header()->isSectionHidden(column))
            visible.push_back(column);
    const int current = BandWidth(band);
    if (visible.empty() || current <= 0 || width <= 0)
        return;
    int given = 0;
    for (size_t i = 0; i < visible.size(); ++i) {
        const int size = m_view->header()->sectionSize(visible[i]);
        // Each shown column gets a share in proportion to its width, and the last takes the
        // remainder, so the total is exactly the requested width. Example: 100 and 50 px set to
        // 300 give 200 and 100. The product is taken in 64 bits so it cannot overflow.
        const int share = i + 1 == visible.size() ? width - given
                                                  : static_cast<int>(static_cast<qint64>(size) * width / current);
        m_view->header()->resizeSection(visible[i], std::max(share, 1));
        given += share;
    }
}

void TQvGrid::UpdateBandVisibility()
{
    // Children come after their parents, so one pass from the end settles
    // every band from the bottom up.
    std::vector<bool> visible(m_bands.size(), false);
    // A band is visible when it directly holds a shown column, or, through the next loop, when a
    // descendant does.
    for (int column = 0; column < ColumnCount(); ++column) {
        const int band = m_columns[static_cast<size_t>(column)].Band;
        if (band >= 0 && band < BandCount() && !m_view->header()->isSectionHidden(column))
            visible[static_cast<size_t>(band)] = true;
    }
    for (int band = BandCount() - 1; band >= 0; --band) {
        const int parent = m_bands[static_cast<size_t>(band)].ParentBand;
        if (visible[static_cast<size_t>(band)] && parent >= 0)
            visible[static_cast<size_t>(parent)] = true;
    }
    for (size_t band = 0; band < m_bands.size(); ++band)
        m_bands[band].Visible = visible[band];
    m_bandHeader->update();
}

void TQvGrid::SetStyles(const TQvGridStyles& styles)
{
    m_ownStyles = styles;
    ApplyStyles();
}

void TQvGrid::ApplyStyles()
{
    const TQvCellStyle& header = Styles().Header;
    // The header's colours reach the drag label and the header sections through style sheets; the
    // section's right padding leaves room for the filter button.
    m_dragLabel->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border: 1px solid #808080; padding: 2px 6px;")
                                   .arg(header.Color.name(), header.TextColor.name()));
    m_header->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: none;"
                                           " border-right: 1px solid #c0c0c0; border-bottom: 1px solid #c0c0c0;"
                                           " padding: 2px 18px 2px 4px; }")
                                .arg(header.Color.name(), header.TextColor.name()));
    update();
    m_view->viewport()->update();
}

// ------------------------------------------------------------ indicator

int TQvGrid::IndicatorWidth() const
{
    // Off gives 0 and the arrow alone gives 12 px. With serial numbers the width fits as many 9s
    // as the record count has digits, plus 10 px and at least 12 px; 1500 rows measure "9999".
    if (!m_options.Indicator && !m_options.IndicatorSerial)
        return 0;
    if (!m_options.IndicatorSerial)
        return 12;
    const int rows = DataSet() && DataSet()->Active() ? DataSet()->RecordCount() : 0;
    const QString widest(QString::number(std::max(rows, 1)).size(), u'9');
    return std::max(12, fontMetrics().horizontalAdvance(widest) + 10);
}

QString TQvGrid::IndicatorText(const QModelIndex& index) const
{
    if (!m_options.IndicatorSerial || !m_model || !m_model->IsDataRow(index))
        return {};
    // The number is the row within its parent, so numbering restarts in each group.
    return QString::number(index.row() + 1);
}

void TQvGrid::UpdateIndicator()
{
    const int width = IndicatorWidth();
    // The margin is set before placing the indicator so the viewport has already moved aside when
    // the indicator covers that strip inside the frame.
    m_view->SetLeftMargin(width);
    m_indicator->setVisible(width > 0);
    m_indicator->setGeometry(m_view->frameWidth(), m_view->frameWidth(), width,
                             m_view->height() - 2 * m_view->frameWidth());
    m_indicator->update();
    UpdateChrome();
}

void TQvGrid::UpdateChrome()
{
    m_bandHeader->setVisible(!m_bands.empty());
    // The band header and footer take fixed heights from their line counts, so the layout gives
    // the view exactly the rest.
    m_bandHeader->setFixedHeight(m_bandHeader->sizeHint().height());
    m_footer->setFixedHeight(m_footer->sizeHint().height());
    m_footer->update();
    m_bandHeader->update();
    m_groupBox->update();
}

void TQvGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The indicator's height follows the view's, so it is placed again on every resize.
    UpdateIndicator();
}

// ------------------------------------------------------------ current row

int TQvGrid::CurrentSourceRow() const
{
    return m_model ? m_model->SourceRow(m_view->currentIndex()) : -1;
}

void TQvGrid::OnViewCurrentChanged(const QModelIndex& current)
{
    m_indicator->update();
    const int row = m_model->SourceRow(current);
    // m_syncing is set while OnTableCurrentChanged moves the view, so a move coming from the table
    // is not written back; group and footer rows have no source row and are skipped.
    if (m_syncing || row < 0 || !DataSet())
        return;
    if (DataSet()->RecNo() != row + 1) {
        m_syncing = true;
        // The table may refuse the move; the failure is reported, and FocusedRowChanged is still
        // emitted for the view's row.
        try {
            DataSet()->SetRecNo(row + 1);
        } catch (const EDatabaseError& error) {
            ReportPostFailure(error.Message());
        }
        m_syncing = false;
    }
    emit FocusedRowChanged(row);
}

void TQvGrid::OnTableCurrentChanged(int row)
{
    if (m_syncing || !m_model)
        return;
    // The current column is kept; with no current index the first shown column is used.
    const int column = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : FirstShownColumn();
    const QModelIndex target = m_model->IndexOfSourceRow(row, column);
    if (!target.isValid() || target == m_view->currentIndex())
        return;
    // Following the cursor scrolls to the row but opens no folded group.
    m_syncing = true;
    // Auto-scroll is off while the index is set, so setting it neither scrolls nor opens a
    // collapsed group.
    m_view->setAutoScroll(false);
    m_view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->setAutoScroll(true);
    m_syncing = false;
    bool shown = true;
    // The view scrolls only when every ancestor group is expanded, and it keeps its horizontal
    // position.
    for (QModelIndex group = target.parent(); group.isValid(); group = group.parent())
        shown = shown && m_view->isExpanded(group);
    if (shown) {
        // Following the cursor moves up and down only.
        const int left = m_view->horizontalScrollBar()->value();
        m_view->scrollTo(target);
        m_view->horizontalScrollBar()->setValue(left);
    }
    m_indicator->update();
    emit FocusedRowChanged(row);
}

int TQvGrid::FirstShownColumn() const
{
    const QHeaderView* header = m_view->header();
    for (int position = 0; position < header->count(); ++position)
        if (!header->isSectionHidden(header->logicalIndex(position)))
            return header->logicalIndex(position);
    return 0;
}

bool TQvGrid::EditNextCell()
{
    // The search starts one position right of the current cell in visual order, then goes through
    // each following row from position 0.
    QModelIndex row = m_view->currentIndex();
    if (!row.isValid())
        return false;
    QHeaderView* header = m_view->header();
    int position = header->visualIndex(row.column()) + 1;
    for (; row.isValid(); row = m_view->RowBelow(row), position = 0) {
        // Group and footer rows are passed over, and so are hidden or non-editable columns.
        if (!m_model->IsDataRow(row))
            continue;
        for (; position < header->count(); ++position) {
            const int column = header->logicalIndex(position);
            if (header->isSectionHidden(column) || !ColumnEditing(column))
                continue;
            const QModelIndex target = row.siblingAtColumn(column);
            const TQvEditorProperties* editor = m_model->ColumnProperties(column);
            m_view->setCurrentIndex(target);
            // A check-box column becomes current but opens no editor, since it is toggled in
            // place.
            if (!editor || editor->Kind != TQvEditorKind::ekCheckBox)
                m_view->edit(target);
            return true;
        }
    }
    // Returns false when no editable cell follows, so the caller can handle the key itself.
    return false;
}

void TQvGrid::ReportPostFailure(const QString& message)
{
    // The message stays shown in the red label and in m_lastError until the next failure replaces
    // it.
    m_lastError = message;
    m_errorLabel->setText(message);
    m_errorLabel->show();
    emit PostFailed(message);
}
