/*
 * Builds the search dialog. The constructor lays out a filter line, a read-only table and a status
 * label. It learns the searchable columns from a one-row sample of the statement, then runs the
 * first search, locates the key row and widens to fit. Each edit of the filter reruns the
 * statement through filteredStatement, and showRows rebuilds the model from the returned rows.
 * Those rows are also kept in m_rows, so picked() and locate() read the kept values rather than
 * the model's display text. Enter, the OK button and a double click all go through pick(), which
 * accepts only when a row is selected.
 */
#include "DataPickerDialog.h"

#include "FieldDictionary.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace qvhost {

namespace {
// A null value shows as an empty cell. locate compares keys through the same conversion, so a null
// first column never matches a key.
QString displayText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// The columns the typed text is looked for in: the text columns of a sample
// row (a null value may be text as well).
QStringList searchableColumns(const LookupRows& sample)
{
    QStringList columns;
    if (sample.rows.isEmpty())
        return columns;
    const QVariantList& row = sample.rows.first();
    // Only the first row's types decide. A column whose first value is a number is never searched,
    // even if later rows hold text. A null first value counts as text because its type cannot be
    // told. With no sample row, nothing is searchable.
    for (int i = 0; i < sample.columns.size(); ++i) {
        const QVariant& value = row.value(i);
        if (value.isNull() || value.typeId() == QMetaType::QString)
            columns << sample.columns[i];
    }
    return columns;
}
} // namespace

DataPickerDialog::DataPickerDialog(PickQuery query, PickStatement statement, const PickConfig& config,
                                   bool multiSelect, const QString& text, const QString& key, QWidget* owner)
    : QDialog(owner), m_query(std::move(query)), m_statement(std::move(statement)), m_captions(config.captions),
      m_filter(new QLineEdit),
      m_view(new QTableView), m_model(new QStandardItemModel(this)), m_status(new QLabel)
{
    setWindowTitle(QStringLiteral("公共检索窗口"));
    resize(640, 420);
    m_filter->setPlaceholderText(QStringLiteral("输入编码或名称检索"));
    m_filter->setAccessibleName(QStringLiteral("检索"));
    m_view->setAccessibleName(QStringLiteral("检索结果"));
    // The filter line and the view both send key presses through eventFilter, so Enter picks and
    // the arrows move the selection from either one.
    m_filter->installEventFilter(this);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
    m_view->horizontalHeader()->setVisible(config.header);
    m_view->verticalHeader()->setVisible(config.rowNumbers);
    if (config.autoWidth)
        m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->installEventFilter(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DataPickerDialog::pick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_view, &QTableView::doubleClicked, this, &DataPickerDialog::pick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filter);
    layout->addWidget(m_view, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    setSizeGripEnabled(config.sizeable);
    // A dialog that is not sizeable is fixed at its current size, which is the 640 by 420 set
    // above.
    if (!config.sizeable)
        setFixedSize(size());

    // The sample query runs once, before any search. A failure here, like one in the first search
    // below, throws out of the constructor instead of reaching the status label.
    m_searchable = searchableColumns(m_query(sampleStatement(m_statement)));
    // setText does not emit textEdited, and the edit connection is made only after the first
    // search, so the initial text is searched once.
    m_filter->setText(text);
    search(text);
    locate(key);
    if (config.autoWidth)
        fitToColumns();
    connect(m_filter, &QLineEdit::textEdited, this, [this](const QString& typed) {
        try {
            search(typed);
        } catch (const HostError& e) {
            m_status->setText(e.text());
        }
    });
}

void DataPickerDialog::search(const QString& text)
{
    showRows(m_query(filteredStatement(m_statement, m_searchable, text)));
}

void DataPickerDialog::showRows(const LookupRows& rows)
{
    m_rows = rows;
    // clear also removes the header items, so each search rebuilds the captions from the columns
    // of its own result.
    m_model->clear();
    for (int column = 0; column < rows.columns.size(); ++column) {
        auto* header = new QStandardItem(captionOf(rows.columns[column]));
        // The header shows the caption, while the field code is kept in FieldRole and the tooltip
        // so a header can be mapped back to its column.
        header->setData(rows.columns[column], FieldRole);
        header->setToolTip(rows.columns[column]);
        m_model->setHorizontalHeaderItem(column, header);
    }
    for (const QVariantList& row : rows.rows) {
        QList<QStandardItem*> items;
        for (const QVariant& value : row)
            items << new QStandardItem(displayText(value));
        m_model->appendRow(items);
    }
    // Selecting the first row lets Enter pick at once after a search. An empty result leaves no
    // selection, so pick() keeps the dialog open.
    if (!rows.rows.isEmpty())
        m_view->selectRow(0);
    m_status->setText(QStringLiteral("共 %1 条").arg(rows.rows.size()));
}

QString DataPickerDialog::captionOf(const QString& field) const
{
    // Configured captions are keyed upper case, so a field "code" finds the entry "CODE". An empty
    // configured caption falls through to the dictionary.
    if (const QString own = m_captions.value(field.toUpper()); !own.isEmpty())
        return own;
    const QString known = fieldCaption(field);
    return known.isEmpty() ? field : known;
}

// The dialog widens (up to the screen) so the columns, sized to their
// captions and contents, show without cutting.
void DataPickerDialog::fitToColumns()
{
    m_view->resizeColumnsToContents();
    const QHeaderView* header = m_view->horizontalHeader();
    // For example: a 600 px header length, a 30 px row-number header, 1 px frames, a 16 px
    // scrollbar hint and 9 px margins on each side. Then wanted is 9 + 600 + 30 + 2 + 16 + 9 =
    // 666.
    const int columns = header->length() + (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0)
                        + 2 * m_view->frameWidth() + m_view->verticalScrollBar()->sizeHint().width();
    const QMargins margins = layout()->contentsMargins();
    const int wanted = margins.left() + columns + margins.right();
    const int room = screen() ? screen()->availableGeometry().width() : wanted;
    // The dialog only widens, never shrinks. A 640 px dialog grows to 666 unless the available
    // screen width is smaller. Without a screen, the cap is wanted itself.
    if (wanted > width())
        resize(std::min(wanted, room), height());
}

void DataPickerDialog::locate(const QString& key)
{
    // With no key, the first row selected by showRows stays selected.
    if (key.isEmpty())
        return;
    for (int row = 0; row < m_rows.rows.size(); ++row) {
        // Only the first column is compared, as display text, so the key must equal it exactly,
        // case included. The first match wins, and no match keeps the current selection.
        if (displayText(m_rows.rows[row].value(0)) == key) {
            m_view->selectRow(row);
            m_view->scrollTo(m_model->index(row, 0));
            return;
        }
    }
}

QString DataPickerDialog::statusText() const
{
    return m_status->text();
}

LookupRows DataPickerDialog::picked() const
{
    LookupRows picked;
    picked.columns = m_rows.columns;
    QModelIndexList selected = m_view->selectionModel()->selectedRows();
    // QModelIndex orders by row first, so sorting turns the order of selection into list order.
    std::sort(selected.begin(), selected.end());
    for (const QModelIndex& index : selected)
        picked.rows << m_rows.rows.value(index.row());
    return picked;
}

void DataPickerDialog::pick()
{
    // Without a selection, OK, Enter and a double click all leave the dialog open.
    if (m_view->selectionModel()->selectedRows().isEmpty())
        return;
    accept();
}

bool DataPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pick();
            // Enter is consumed even when nothing is picked, so it never reaches the dialog's
            // default button.
            return true;
        }
        // The arrows move through the list from the filter line too.
        if (watched == m_filter && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            m_view->setFocus();
            // The same key event is forwarded after the focus moves, so the first arrow press
            // already moves the selection instead of only moving the focus.
            QCoreApplication::sendEvent(m_view, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qvhost
