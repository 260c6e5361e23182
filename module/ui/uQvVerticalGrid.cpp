/*
 * Builds a property grid inside a scroll area, with rows as child widgets stacked in a vertical
 * layout in the same order as m_rows. Category rows fold the rows beneath them, and editor rows
 * place one or more editors beside a painted caption header. Editors that name a field are filled
 * from the bound table's current record by LoadBoundValues and write back through CommitEditor,
 * which edits or appends, posts, and cancels on an exception. While CommitEditor posts, m_posting
 * stops the table's own change signals from reloading editors. The grid tracks the focused row
 * from application focus changes and filters key presses on every editor widget, so Up, Down and
 * Enter move between rows; an active lookup button editor decides Enter first.
 */
#include "ui/uQvVerticalGrid.h"

#include "ui/uQvLookupEdit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Light grey used for each row's bottom separator line and the header divider.
const QColor kRowLine(0xC0, 0xC0, 0xC0);

void SetFieldValue(TField& field, const QVariant& value)
{
    // An invalid variant nulls the field. Strings go through SetAsString so the field converts
    // text to its own type; any other type is set as it is.
    if (!value.isValid())
        field.Clear();
    else if (value.metaType().id() == QMetaType::QString)
        field.SetAsString(value.toString());
    else
        field.SetValue(value);
}

// Keys a row editor keeps for itself instead of moving between rows.
bool EditorKeepsKey(const TQvEditor* editor, int key)
{
    // Memo editors keep every key, so Up, Down and Enter stay inside multi-line text. Spin editors
    // keep only Up and Down to step their value. A button editor keeps Enter only when
    // ClickOnEnter is set. Every other case returns false, and the grid moves between rows.
    const TQvEditorKind kind = editor->Properties().Kind;
    const bool upDown = key == Qt::Key_Up || key == Qt::Key_Down;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (kind == TQvEditorKind::ekMemo)
        return true;
    if (kind == TQvEditorKind::ekSpin && upDown)
        return true;
    return enter && kind == TQvEditorKind::ekButton && editor->Properties().ClickOnEnter;
}

} // namespace

// ------------------------------------------------------------ rows

TQvGridRow::TQvGridRow(TQvVerticalGrid* grid, const QString& caption) : QWidget(nullptr), m_grid(grid), m_caption(caption)
{
}

void TQvGridRow::SetCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

// Only the flag is stored here; the grid recomputes visibility for all rows, because rows below a
// category depend on the category's own switch.
void TQvGridRow::SetRowVisible(bool visible)
{
    m_visible = visible;
    m_grid->RowLayoutChanged();
}

TQvCategoryRow::TQvCategoryRow(TQvVerticalGrid* grid, const QString& caption) : TQvGridRow(grid, caption)
{
    // A category is exactly one text line high, taken from the grid's RowHeight at construction.
    setFixedHeight(grid->RowHeight());
    setCursor(Qt::PointingHandCursor);
}

void TQvCategoryRow::SetExpanded(bool expanded)
{
    m_expanded = expanded;
    update();
    // Folding or unfolding changes which rows under this category show, so the grid re-evaluates
    // every row.
    m_grid->RowLayoutChanged();
}

void TQvCategoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TQvCellStyle& style = m_grid->Styles().Group;
    painter.fillRect(rect(), style.Color);
    painter.setPen(kRowLine);
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    painter.setPen(style.TextColor);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    // The 9-pixel sign square sits 4 px from the left and is centred vertically. With a row height
    // of 24 it starts at y=7. The horizontal bar is always drawn; the vertical bar turns it into a
    // plus only while folded.
    const QRect sign(4, (height() - 9) / 2, 9, 9);
    painter.drawRect(sign);
    painter.drawLine(sign.left() + 2, sign.center().y(), sign.right() - 2, sign.center().y());
    if (!m_expanded)
        painter.drawLine(sign.center().x(), sign.top() + 2, sign.center().x(), sign.bottom() - 2);
    // The caption starts 6 px past the sign's right edge and is vertically centred.
    painter.drawText(rect().adjusted(sign.right() + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
}

// Only the left button toggles folding; other buttons are ignored.
void TQvCategoryRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        SetExpanded(!m_expanded);
}

TQvEditorRow::TQvEditorRow(TQvVerticalGrid* grid, const std::vector<TQvRowEditorDef>& editors)
    : TQvGridRow(grid, editors.empty() ? QString() : editors.front().Caption)
{
    auto* layout = new QHBoxLayout(this);
    // The left margin keeps the painted header free, so editors start one pixel right of the
    // header divider.
    layout->setContentsMargins(grid->RowHeaderWidth() + 1, 1, 1, 1);
    layout->setSpacing(1);
    int height = grid->RowHeight();
    for (const TQvRowEditorDef& def : editors) {
        TQvEditor* editor = CreateQvEditor(def.Properties, this);
        editor->setAccessibleName(def.Caption);   // the caption is painted, not a label: it names the editor
        if (def.Width > 0)
            editor->setFixedWidth(def.Width);
        // An editor with a width is fixed and gets stretch 0. Editors with width 0 get stretch 1
        // each and share the space that is left.
        layout->addWidget(editor, def.Width > 0 ? 0 : 1);
        // The row takes the larger of the grid's one-line height and the tallest editor's size
        // hint plus 2, which covers the 1-px top and bottom margins.
        height = std::max(height, editor->sizeHint().height() + 2);
        m_editors.push_back({editor, def.Caption, def.FieldName});
        // The index is captured by value, so each editor's commit reaches CommitEditor with its
        // own position. m_editors is not reordered after construction.
        const int index = static_cast<int>(m_editors.size()) - 1;
        connect(editor, &TQvEditor::ValueCommitted, this, [this, index] { m_grid->CommitEditor(this, index); });
    }
    setFixedHeight(height);
}

void TQvEditorRow::SetEditorCaption(int index, const QString& caption)
{
    // at() throws std::out_of_range for a bad index. Editor 0's caption doubles as the row caption
    // returned by Caption().
    m_editors.at(static_cast<size_t>(index)).Caption = caption;
    m_editors.at(static_cast<size_t>(index)).Editor->setAccessibleName(caption);
    if (index == 0)
        m_caption = caption;
    update();
}

int TQvEditorRow::EditorIndexOf(const QWidget* widget) const
{
    // Matches the editor widget itself or any widget inside it, so a key on an inner line edit
    // maps to its editor. A null widget, or one outside this row, gives -1.
    for (size_t i = 0; i < m_editors.size(); ++i)
        if (widget && (widget == m_editors[i].Editor || m_editors[i].Editor->isAncestorOf(widget)))
            return static_cast<int>(i);
    return -1;
}

void TQvEditorRow::SetValue(const QVariant& value, int index)
{
    TQvEditor* editor = Editor(index);
    editor->SetValue(value);
    // An unbound editor just takes the value, and no ValueChanged is emitted. A bound editor is
    // marked modified before committing, because LoadBoundValues skips modified editors and
    // CommitEditor clears the flag only after a successful post; a refused value therefore stays
    // shown.
    if (!FieldName(index).isEmpty()) {
        editor->SetModified(true);
        m_grid->CommitEditor(this, index);
    }
}

void TQvEditorRow::SetRequired(bool required)
{
    m_required = required;
    update();
}

void TQvEditorRow::SetReadOnly(bool readOnly)
{
    // The row flag overrides per-editor settings in both directions. SetReadOnly(false) makes
    // every editor writable, including ones locked one by one.
    m_readOnly = readOnly;
    for (const TEntry& entry : m_editors)
        entry.Editor->SetReadOnly(readOnly);
}

void TQvEditorRow::SetEditorReadOnly(int index, bool readOnly)
{
    // Ored with the row flag, so an editor of a read-only row cannot be made writable.
    Editor(index)->SetReadOnly(readOnly || m_readOnly);
}

void TQvEditorRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TQvGridStyles& styles = m_grid->Styles();
    const int headerWidth = m_grid->RowHeaderWidth();
    painter.fillRect(QRect(0, 0, headerWidth, height()), styles.Header.Color);
    painter.setPen(kRowLine);
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    painter.drawLine(headerWidth, 0, headerWidth, height());
    // The focused row is marked by a bar and a bold caption.
    if (m_grid->FocusedRow() == this) {
        painter.fillRect(QRect(0, 0, 3, height()), styles.Selection.Color);
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
    }
    // A row of several editors splits its header among the captions they
    // have (a payment kind's number editor has none: the kind's name gets
    // the whole header).
    QStringList captions;
    for (int i = 0; i < EditorCount(); ++i)
        if (!m_editors[static_cast<size_t>(i)].Caption.isEmpty())
            captions << m_editors[static_cast<size_t>(i)].Caption;
    // The header is split evenly among the non-empty captions. For example, 100 px and two
    // captions gives shares of 50, drawn at x=5 and x=55, each 43 px wide. With no captions the
    // divisor is 1 and nothing is drawn.
    const int share = headerWidth / std::max<int>(static_cast<int>(captions.size()), 1);
    // Captions of required rows use the MustInput text colour.
    painter.setPen(m_required ? styles.MustInput.TextColor : styles.Header.TextColor);
    for (int i = 0; i < captions.size(); ++i) {
        const QRect cell(i * share + 5, 0, share - 7, height());
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, captions[i]);
    }
}

void TQvEditorRow::mousePressEvent(QMouseEvent* event)
{
    // A left click on a row with editors focuses editor 0; the base handler still runs afterwards.
    if (event->button() == Qt::LeftButton && EditorCount() > 0)
        m_grid->SetFocusedRow(this);
    TQvGridRow::mousePressEvent(event);
}

// ------------------------------------------------------------ grid

TQvVerticalGrid::TQvVerticalGrid(QWidget* parent)
    : QScrollArea(parent), m_content(new QWidget), m_layout(new QVBoxLayout(m_content))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The trailing stretch keeps rows packed at the top. Rows are inserted before it by index, so
    // it stays last and layout positions match m_rows positions.
    m_layout->addStretch(1);
    setWidget(m_content);
    // With widgetResizable the content follows the viewport width, so rows stretch; horizontal
    // scrolling is switched off.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setAutoFillBackground(true);
    ApplyStyles();
    connect(&TQvGridStylesNotice::Instance(), &TQvGridStylesNotice::Changed, this, &TQvVerticalGrid::ApplyStyles);
    // Application-wide focus changes drive the focused row. The destructor disconnects this link
    // before the rows are deleted.
    connect(qApp, &QApplication::focusChanged, this, &TQvVerticalGrid::OnFocusChanged);
}

void TQvVerticalGrid::ApplyStyles()
{
    // The rows paint from the shared sheet; this repaints them all.
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, Styles().Content.Color);
    m_content->setPalette(palette);
    m_content->update();
}

TQvVerticalGrid::~TQvVerticalGrid()
{
    // Focus moves while the rows are taken down; they are gone by then.
    disconnect(qApp, nullptr, this, nullptr);
}

int TQvVerticalGrid::RowHeight() const
{
    // Follows the grid's current font. Rows keep the fixed height set when they were built, so a
    // later font change affects only new rows.
    return fontMetrics().boundingRect(QStringLiteral("Wg")).height() + 10;
}

void TQvVerticalGrid::SetRowHeaderWidth(int width)
{
    m_headerWidth = width;
    for (TQvGridRow* row : m_rows) {
        // Category rows create no layout, so only editor rows get the new left margin. Every row
        // repaints its header.
        if (!row->IsCategory())
            row->layout()->setContentsMargins(width + 1, 1, 1, 1);
        row->update();
    }
}

TQvCategoryRow* TQvVerticalGrid::AddCategory(const QString& caption, TQvCategoryRow* parent)
{
    auto* row = new TQvCategoryRow(this, caption);
    AddRow(row, parent);
    return row;
}

TQvEditorRow* TQvVerticalGrid::AddEditorRow(const QString& caption, const TQvEditorProperties& properties,
                                            TQvCategoryRow* parent, const QString& fieldName)
{
    // A single editor with width 0 fills the whole editor area of the row.
    return AddMultiEditorRow({TQvRowEditorDef{properties, caption, fieldName, 0}}, parent);
}

TQvEditorRow* TQvVerticalGrid::AddMultiEditorRow(const std::vector<TQvRowEditorDef>& editors, TQvCategoryRow* parent)
{
    auto* row = new TQvEditorRow(this, editors);
    AddRow(row, parent);
    return row;
}

void TQvVerticalGrid::AddRow(TQvGridRow* row, TQvCategoryRow* parent)
{
    row->m_parent = parent;
    // A row under a category goes after the category's last row.
    int position = static_cast<int>(m_rows.size());
    if (parent) {
        position = IndexOfRow(parent) + 1;
        while (position < RowCount()) {
            bool below = false;
            for (TQvCategoryRow* owner = m_rows[static_cast<size_t>(position)]->ParentCategory(); owner; owner = owner->ParentCategory())
                below = below || owner == parent;
            if (!below)
                break;
            ++position;
        }
    }
    m_rows.insert(m_rows.begin() + position, row);
    // Same index as in m_rows, because the stretch item is always last in the layout.
    m_layout->insertWidget(position, row);
    // qobject_cast also finds a caller's own class derived from TQvEditorRow, so its editors get
    // the key filter too.
    if (auto* editorRow = qobject_cast<TQvEditorRow*>(row))
        for (int i = 0; i < editorRow->EditorCount(); ++i)
            WatchEditor(editorRow->Editor(i));
    // The new row's visibility depends on its categories. Its bound editors take the current table
    // values at once.
    RowLayoutChanged();
    LoadBoundValues();
}

void TQvVerticalGrid::WatchEditor(TQvEditor* editor)
{
    // Filters go on the focus widget and every child that exists now. Children created later are
    // not watched.
    editor->FocusWidget()->installEventFilter(this);
    for (QWidget* inner : editor->findChildren<QWidget*>())
        inner->installEventFilter(this);
}

void TQvVerticalGrid::ClearRows()
{
    // The focused row is cleared before deletion. Deleting a row widget removes it from the
    // layout, while the stretch item remains.
    m_focused = nullptr;
    for (TQvGridRow* row : m_rows)
        delete row;
    m_rows.clear();
}

int TQvVerticalGrid::IndexOfRow(const TQvGridRow* row) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] == row)
            return static_cast<int>(i);
    return -1;
}

TQvCategoryRow* TQvVerticalGrid::FindCategory(const QString& caption) const
{
    for (TQvGridRow* row : m_rows)
        if (row->IsCategory() && row->Caption().compare(caption, Qt::CaseInsensitive) == 0)
            return static_cast<TQvCategoryRow*>(row);
    return nullptr;
}

bool TQvVerticalGrid::RowShown(const TQvGridRow* row) const
{
    // A row is hidden by its own switch, or by any category above it that is folded or itself
    // switched off.
    if (!row->RowVisible())
        return false;
    for (const TQvCategoryRow* owner = row->ParentCategory(); owner; owner = owner->ParentCategory())
        if (!owner->Expanded() || !owner->RowVisible())
            return false;
    return true;
}

void TQvVerticalGrid::RowLayoutChanged()
{
    // Every row is re-evaluated on each change, because a single fold can affect a whole subtree.
    for (TQvGridRow* row : m_rows)
        row->setVisible(RowShown(row));
}

// ------------------------------------------------------------ binding

void TQvVerticalGrid::SetDataSet(TMemTable* table)
{
    // Drops every connection from the previous table to this grid, so its changes stop reloading
    // editors.
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    if (table) {
        // Moving the current record, changing a row, or resetting the data all reload the bound
        // editors.
        connect(table, &TMemTable::CurrentChanged, this, &TQvVerticalGrid::LoadBoundValues);
        connect(table, &TMemTable::RowChanged, this, &TQvVerticalGrid::LoadBoundValues);
        connect(table, &TMemTable::DataReset, this, &TQvVerticalGrid::LoadBoundValues);
    }
    LoadBoundValues();
}

void TQvVerticalGrid::LoadBoundValues()
{
    // Skipped while CommitEditor posts; CommitEditor reloads once the post succeeds.
    if (m_posting)
        return;
    // RecNo above zero means there is a current record. Without one, every unmodified bound editor
    // is emptied with an invalid QVariant.
    const bool hasRow = m_table && m_table->Active() && m_table->RecNo() > 0;
    for (TQvGridRow* row : m_rows) {
        auto* editorRow = qobject_cast<TQvEditorRow*>(row);
        if (!editorRow)
            continue;
        for (int i = 0; i < editorRow->EditorCount(); ++i) {
            const QString name = editorRow->FieldName(i);
            TQvEditor* editor = editorRow->Editor(i);
            // A value being typed, or one the table refused, stays.
            if (name.isEmpty() || editor->Modified())
                continue;
            // A field name that the table lacks, or having no table, also empties the editor.
            const TField* field = m_table ? m_table->FindField(name) : nullptr;
            editor->SetValue(hasRow && field ? field->Value() : QVariant());
        }
    }
}

void TQvVerticalGrid::CommitEditor(TQvEditorRow* row, int index)
{
    TQvEditor* editor = row->Editor(index);
    const QString name = row->FieldName(index);
    // Unbound editors, or a grid without a table, only signal the change.
    if (name.isEmpty() || !m_table) {
        emit ValueChanged(row, index);
        return;
    }
    // Any Exception raised while finding the field, starting the edit, setting the value or
    // posting cancels the edit, keeps the message for LastPostError and emits PostFailed. The
    // editor stays modified, so reloads do not overwrite what the user typed.
    m_posting = true;
    try {
        TField& field = m_table->FieldByName(name);
        // From browse state an empty table gets a new record and a non-empty one edits its current
        // record. In an edit or insert state the field is set directly.
        if (m_table->State() == TDataSetState::dsBrowse) {
            if (m_table->IsEmpty())
                m_table->Append();
            else
                m_table->Edit();
        }
        SetFieldValue(field, editor->Value());
        m_table->Post();
    } catch (const Exception& error) {
        m_table->Cancel();
        m_posting = false;
        m_lastError = error.Message();
        emit PostFailed(m_lastError);
        return;
    }
    m_posting = false;
    // The flag is cleared only after a successful post, so the reload that follows shows the value
    // as the table stored it.
    editor->SetModified(false);
    LoadBoundValues();
    emit ValueChanged(row, index);
}

void TQvVerticalGrid::PostEditor()
{
    // Commits only those editors of the focused row that are flagged modified; with no focused row
    // it does nothing.
    if (!m_focused)
        return;
    for (int i = 0; i < m_focused->EditorCount(); ++i)
        if (m_focused->Editor(i)->Modified())
            CommitEditor(m_focused, i);
}

// ------------------------------------------------------------ focus and keys

void TQvVerticalGrid::SetFocusedRow(TQvEditorRow* row, int editor)
{
    // A null row or an editor index out of range is ignored.
    if (!row || editor < 0 || editor >= row->EditorCount())
        return;
    ensureWidgetVisible(row);
    row->Editor(editor)->FocusWidget()->setFocus(Qt::OtherFocusReason);
    // Called directly so m_focused and the painted bar update even when setFocus causes no
    // focusChanged signal.
    OnFocusChanged(nullptr, row->Editor(editor)->FocusWidget());
}

bool TQvVerticalGrid::FocusNextRow(bool forward)
{
    // Starts from the focused row's index, or -1 without one: forward then begins at row 0,
    // backward finds nothing. Categories, hidden rows and rows without editors are skipped. Past
    // either end it returns false and focus stays.
    int index = IndexOfRow(m_focused);
    for (index += forward ? 1 : -1; index >= 0 && index < RowCount(); index += forward ? 1 : -1) {
        auto* row = qobject_cast<TQvEditorRow*>(m_rows[static_cast<size_t>(index)]);
        if (row && RowShown(row) && row->EditorCount() > 0) {
            SetFocusedRow(row);
            return true;
        }
    }
    return false;
}

void TQvVerticalGrid::OnFocusChanged(QWidget*, QWidget* now)
{
    // The first editor row that contains the new focus widget becomes focused, and the old and new
    // rows repaint their bars. Focus moving outside all rows, or within the focused row, leaves
    // m_focused unchanged.
    for (TQvGridRow* row : m_rows) {
        auto* editorRow = qobject_cast<TQvEditorRow*>(row);
        if (!editorRow || editorRow->EditorIndexOf(now) < 0 || editorRow == m_focused)
            continue;
        TQvEditorRow* old = m_focused;
        m_focused = editorRow;
        if (old)
            old->update();
        editorRow->update();
        emit FocusedRowChanged(editorRow);
        return;
    }
}

bool TQvVerticalGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QScrollArea::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool move = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
                      key->key() == Qt::Key_Enter;
    // Handles only Up, Down, Return and Enter without Ctrl or Alt, and only while a row is
    // focused; Shift does not block handling.
    if (!move || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier) || !m_focused)
        return QScrollArea::eventFilter(watched, event);
    const int editor = m_focused->EditorIndexOf(static_cast<QWidget*>(watched));
    // The key must come from one of the focused row's editors; other watched widgets get the
    // default handling.
    if (editor < 0)
        return QScrollArea::eventFilter(watched, event);
    // A lookup editor decides first whether Enter may move on.
    const auto* button = qobject_cast<TQvButtonEdit*>(m_focused->Editor(editor));
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // With an active lookup, Enter is always consumed here. When HandleEnter does not consume it,
    // the grid moves on to the next row.
    if (enter && button && button->Lookup() && button->Lookup()->Active()) {
        if (!button->Lookup()->HandleEnter())
            FocusNextRow();
        return true;
    }
    // Keys the editor keeps go to the base filter and so reach the editor.
    if (EditorKeepsKey(m_focused->Editor(editor), key->key()))
        return QScrollArea::eventFilter(watched, event);
    // Up moves back; Down, Return and Enter move forward. The key is consumed even when no row
    // lies beyond.
    FocusNextRow(key->key() != Qt::Key_Up);
    return true;
}
