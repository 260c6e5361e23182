/*
 * Provides the drop-down of a grid column filter. TQvFilterValueModel shows the "all" entry at row
 * 0, followed by the distinct values that the typed text leaves. It makes each value's text only
 * the first time it is needed. TQvFilterDropDown puts a search box above a list view of that
 * model. Typing narrows the model and makes the first match current. Enter, a click, or arrow keys
 * forwarded from the search box choose a row; the popup then closes and emits Picked with that
 * value, or with no value for row 0.
 */
#include "ui/uQvGridFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

#include <numeric>

const QString TQvFilterValueModel::AllText = QStringLiteral("(全部)");
const QString TQvFilterValueModel::BlankText = QStringLiteral("(空白)");

namespace {

// Two nulls are equal, and a null never equals a non-null. Otherwise the values must compare as
// equivalent in Qt.
bool SameFilterValue(const QVariant& a, const QVariant& b)
{
    return a.isNull() == b.isNull() && (a.isNull() || QVariant::compare(a, b) == QPartialOrdering::Equivalent);
}

// Rows shown at once before the list scrolls.
constexpr int kVisibleRows = 15;

} // namespace

// ------------------------------------------------------ TQvFilterValueModel

TQvFilterValueModel::TQvFilterValueModel(const TQvGridModel& grid, int column, std::vector<TQvDistinctValue> values,
                                         QObject* parent)
    : QAbstractListModel(parent), m_grid(grid), m_column(column), m_values(std::move(values)),
      m_texts(m_values.size())
{
    // Narrowing with an empty text lists every value without making any of their texts.
    Narrow(QString());
}

// A text is made once per value and cached, and m_textsMade counts each one made. A null value
// shows BlankText without asking the grid.
const QString& TQvFilterValueModel::TextOf(int value) const
{
    std::optional<QString>& text = m_texts[static_cast<size_t>(value)];
    if (!text) {
        const TQvDistinctValue& cell = m_values[static_cast<size_t>(value)];
        text = cell.Value.isNull() ? BlankText : m_grid.CellDisplayText(cell.SourceRow, m_column);
        ++m_textsMade;
    }
    return *text;
}

// The model is reset around the change so the view reloads. A non-empty text makes the text of
// every value on the first search; later searches reuse the cache.
void TQvFilterValueModel::Narrow(const QString& text)
{
    beginResetModel();
    m_listed.clear();
    const int count = static_cast<int>(m_values.size());
    if (text.isEmpty()) {
        m_listed.resize(m_values.size());
        std::iota(m_listed.begin(), m_listed.end(), 0);
    } else {
        for (int value = 0; value < count; ++value)
            if (TextOf(value).contains(text, Qt::CaseInsensitive))
                m_listed.push_back(value);
    }
    endResetModel();
}

// Row 0, a negative row or one past the list gives no filter. Row n maps to listed entry n-1.
std::optional<QVariant> TQvFilterValueModel::FilterAt(int row) const
{
    if (row <= 0 || row > static_cast<int>(m_listed.size()))
        return std::nullopt;
    return m_values[static_cast<size_t>(m_listed[static_cast<size_t>(row - 1)])].Value;
}

// No filter maps to row 0, and listed positions are shifted by one for the "all" row. The result
// is -1 when the value was narrowed out or never listed.
int TQvFilterValueModel::RowOf(const std::optional<QVariant>& filter) const
{
    if (!filter)
        return 0;
    for (size_t i = 0; i < m_listed.size(); ++i)
        if (SameFilterValue(m_values[static_cast<size_t>(m_listed[i])].Value, *filter))
            return static_cast<int>(i) + 1;
    return -1;
}

int TQvFilterValueModel::rowCount(const QModelIndex& parent) const
{
    // The extra row is the "all" entry.
    return parent.isValid() ? 0 : static_cast<int>(m_listed.size()) + 1;
}

QVariant TQvFilterValueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return index.row() == 0 ? AllText : TextOf(m_listed[static_cast<size_t>(index.row() - 1)]);
}

// -------------------------------------------------------- TQvFilterDropDown

TQvFilterDropDown::TQvFilterDropDown(const TQvGridModel& grid, int column, std::vector<TQvDistinctValue> values,
                                     const std::optional<QVariant>& current, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_search(new QLineEdit(this)), m_list(new QListView(this)),
      m_values(new TQvFilterValueModel(grid, column, std::move(values), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_search);
    layout->addWidget(m_list);
    m_search->setPlaceholderText(QStringLiteral("输入以查找"));
    m_search->setClearButtonEnabled(true);
    m_search->installEventFilter(this);
    // One row height for all: the list never measures the rows out of sight.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setModel(m_values);
    // Because rows are uniform, the first row's height serves for all. For example, three values
    // give four rows of height, while more than fourteen values cap the list at fifteen rows.
    const int rowHeight = m_list->sizeHintForRow(0);
    const int rows = std::min(m_values->rowCount(), kVisibleRows);
    m_list->setFixedHeight(rows * rowHeight + 2 * m_list->frameWidth());
    setFocusProxy(m_search);

    // With -1, because the current value is narrowed out or absent, no row is made current.
    const int currentRow = m_values->RowOf(current);
    if (currentRow >= 0) {
        const QModelIndex index = m_values->index(currentRow);
        m_list->setCurrentIndex(index);
        m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { Pick(index.row()); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_values->Narrow(text.trimmed());
        m_list->scrollToTop();
        // The first value found is the one Enter picks.
        m_list->setCurrentIndex(m_values->index(m_values->rowCount() > 1 && !text.trimmed().isEmpty() ? 1 : 0));
    });
}

QStringList TQvFilterDropDown::Entries() const
{
    QStringList texts;
    for (int row = 0; row < m_values->rowCount(); ++row)
        texts << m_values->index(row).data().toString();
    return texts;
}

void TQvFilterDropDown::Pick(int row)
{
    // An invalid row, such as -1 from a list with no current index, is ignored.
    if (row < 0 || row >= m_values->rowCount())
        return;
    // The filter is read before close() and emitted after it.
    const std::optional<QVariant> filter = m_values->FilterAt(row);
    close();
    emit Picked(filter);
}

bool TQvFilterDropDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Navigation keys go to the list so the selection moves while focus stays in the
            // search box, since the list never takes focus.
            QApplication::sendEvent(m_list, event);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Pick(m_list->currentIndex().row());
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
