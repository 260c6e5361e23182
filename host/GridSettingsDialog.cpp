/*
 * Builds the grid-settings dialog from a GridLayout. The constructor fills one table row per Ie
 * element through fillRow, adds check boxes for the root switches and a combo box for GroupsShow,
 * and wires buttons and shortcuts to moveCurrent. Each cell remembers the attribute text it
 * started from, and the name cell remembers which element it came from, so rows can be reordered
 * freely. layout() rebuilds the document from the copy kept in m_layout and writes only values
 * that differ from where they started. Attributes the dialog does not show, and values left alone,
 * therefore pass through unchanged.
 */
#include "GridSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qvhost {

namespace {

// What a cell keeps besides its shown value: the attribute's text as it came
// (null when the element had none) and, on the name cell, the element's
// place in the document.
constexpr int OriginalRole = Qt::UserRole + 1;
constexpr int SourceRole = Qt::UserRole + 2;

enum class CellKind { Name, Text, Number, Flag };

struct ColumnSpec {
    const char* attribute;
    const char* caption;
    CellKind kind;
};

// Indexed by the Column enum, so the entries must stay in the enum's order and number.
const ColumnSpec Columns[GridSettingsDialog::ColumnCount] = {
    {"Name", "字段", CellKind::Name},      {"Caption", "标题", CellKind::Text},  {"Width", "宽度", CellKind::Number},
    {"Visible", "显示", CellKind::Flag},   {"ByBox", "分组", CellKind::Number},  {"CellMerg", "合并", CellKind::Flag},
    {"F_Sum", "合计", CellKind::Flag},     {"F_Average", "平均值", CellKind::Flag}, {"F_Max", "最大值", CellKind::Flag},
    {"F_Min", "最小值", CellKind::Flag},   {"F_Count", "计数", CellKind::Flag},
};

struct SwitchSpec {
    const char* attribute;
    const char* caption;
};

// CellMerg appears both here, as the view switch, and in Columns, as the per-column flag;
// updateMergeCells ties the two together.
const SwitchSpec Switches[] = {
    {"Indicator", "显示行指示器"},     {"Indicator_Serial", "指示器显示行号"}, {"Footer", "显示合计行"},
    {"GroupBox", "显示分组框"},        {"AutoWidth", "自动列宽"},             {"CellMerg", "合并相同内容的单元格"},
    {"FooterFormat", "合计显示说明文字"},
};

const QString GroupsShowAttribute = QStringLiteral("GroupsShow");
// The GroupsShow value that means collapsed; any other value selects the expanded entry in the
// combo box.
const QString Collapsed = QStringLiteral("2");

QString attributeOf(int column) { return QString::fromLatin1(Columns[column].attribute); }

// Width and group index are edited in spin boxes; a column not grouped
// shows "不分组".
class GridSettingsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only cells holding an int get a spin box; a width or group whose text did not parse as a
        // number is edited as plain text.
        if (index.data(Qt::EditRole).typeId() != QMetaType::Int)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* spin = new QSpinBox(parent);
        spin->setFrame(false);
        if (index.column() == GridSettingsDialog::GroupColumn) {
            // -1 is the spin box minimum, and the special value text replaces it with 不分组,
            // matching what initStyleOption shows outside editing.
            spin->setRange(-1, 99);
            spin->setSpecialValueText(QStringLiteral("不分组"));
        } else {
            spin->setRange(0, 4000);
        }
        return spin;
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == GridSettingsDialog::GroupColumn && index.data(Qt::EditRole).typeId() == QMetaType::Int &&
            index.data(Qt::EditRole).toInt() < 0)
            option->text = QStringLiteral("不分组");
    }
};

// Only the exact text "1" counts as on; empty, "0" or anything else reads as off.
bool flagOn(const QString& text) { return text == QLatin1String("1"); }

QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

GridSettingsDialog::GridSettingsDialog(GridLayout layout, QWidget* owner)
    : QDialog(owner), m_layout(std::move(layout)), m_table(new QTableWidget(this)),
      m_up(new QPushButton(QStringLiteral("上移(&U)"), this)), m_down(new QPushButton(QStringLiteral("下移(&D)"), this)),
      m_ok(nullptr), m_groupsShow(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("表格设置"));
    setModal(true);

    m_table->setColumnCount(ColumnCount);
    QStringList headers;
    for (const ColumnSpec& spec : Columns)
        headers << QString::fromUtf8(spec.caption);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_table->setItemDelegate(new GridSettingsDelegate(m_table));
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setRowCount(static_cast<int>(m_layout.columns.size()));
    for (int row = 0; row < m_table->rowCount(); ++row)
        fillRow(row, row, m_layout.columns[row].attributes);
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto* order = new QVBoxLayout;
    order->addWidget(m_up);
    order->addWidget(m_down);
    order->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(m_table, 1);
    columns->addLayout(order);

    auto* view = new QGroupBox(QStringLiteral("视图"), this);
    auto* switches = new QGridLayout(view);
    int place = 0;
    for (const SwitchSpec& spec : Switches) {
        const QString attribute = QString::fromLatin1(spec.attribute);
        auto* box = new QCheckBox(QString::fromUtf8(spec.caption), view);
        box->setObjectName(attribute);
        box->setChecked(flagOn(m_layout.root.value(attribute)));
        // Three switches per grid row: places 0 to 2 go on row 0, 3 to 5 on row 1 and 6 on row 2.
        switches->addWidget(box, place / 3, place % 3);
        m_switches.insert(attribute, box);
        ++place;
    }
    m_groupsShow->addItems({QStringLiteral("分组全部展开"), QStringLiteral("分组全部折叠")});
    m_groupsShow->setCurrentIndex(m_layout.root.value(GroupsShowAttribute) == Collapsed ? 1 : 0);
    auto* groupsShowLabel = new QLabel(QStringLiteral("打开时分组(&G):"), view);
    groupsShowLabel->setBuddy(m_groupsShow);
    // The first grid row after the switches. With seven switches, (7 + 2) / 3 = 3.
    const int groupsRow = (place + 2) / 3;
    switches->addWidget(groupsShowLabel, groupsRow, 0);
    switches->addWidget(m_groupsShow, groupsRow, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* main = new QVBoxLayout(this);
    main->addLayout(columns, 1);
    main->addWidget(view);
    main->addWidget(buttons);

    connect(m_up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    for (const auto& [key, step] : {std::pair{Qt::Key_Up, -1}, std::pair{Qt::Key_Down, 1}}) {
        // WidgetShortcut limits Ctrl+Up and Ctrl+Down to when the table has focus.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), m_table, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] { moveCurrent(step); });
    }
    connect(m_table, &QTableWidget::currentCellChanged, this, [this] { updateButtons(); });
    connect(m_switches.value(QStringLiteral("CellMerg")), &QCheckBox::toggled, this, [this] { updateMergeCells(); });
    // Starting on the caption column puts the cursor on the first editable cell. The two updates
    // then set the button and merge-cell states for the starting row.
    if (m_table->rowCount() > 0)
        m_table->setCurrentCell(0, CaptionColumn);
    updateButtons();
    updateMergeCells();
    resize(std::max(sizeHint().width(), 760), 480);
}

void GridSettingsDialog::fillRow(int row, int source, const XmlAttributeList& attributes)
{
    for (int column = 0; column < ColumnCount; ++column) {
        const QString attribute = attributeOf(column);
        // A missing attribute gives an empty text, so an untouched cell compares equal to it in
        // layout() and the attribute stays missing.
        const QString text = attributes.has(attribute) ? attributes.value(attribute) : QString();
        auto* item = new QTableWidgetItem;
        item->setData(OriginalRole, text);
        switch (Columns[column].kind) {
        case CellKind::Name:
            item->setText(text);
            // The name cell is read-only and carries its element's index in m_layout.columns,
            // which travels with the row when rows are swapped.
            item->setData(SourceRole, source);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            break;
        case CellKind::Text:
            item->setText(text);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            break;
        case CellKind::Number: {
            bool number = false;
            const int value = text.toInt(&number);
            // Parsable text is stored as an int so the delegate offers a spin box; otherwise the
            // text is kept as it came.
            item->setData(Qt::EditRole, number ? QVariant(value) : QVariant(text));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            break;
        }
        case CellKind::Flag:
            // A column not bound to a field has no summaries to offer.
            if (!attributes.has(attribute) && column >= SumColumn) {
                // Without ItemIsUserCheckable the cell has no check box and layout() skips it, so
                // the missing summary attribute stays missing. Visible and merge cells are always
                // checkable and start unchecked when their attribute is missing.
                item->setFlags(Qt::ItemIsSelectable);
                break;
            }
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(flagOn(text) ? Qt::Checked : Qt::Unchecked);
            break;
        }
        m_table->setItem(row, column, item);
    }
}

void GridSettingsDialog::moveCurrent(int step)
{
    const int row = m_table->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= m_table->rowCount())
        return;
    // A current column of -1 (none) is clamped to 0 so setCurrentCell gets a real cell.
    const int column = std::max(m_table->currentColumn(), 0);
    for (int c = 0; c < ColumnCount; ++c) {
        // Both items are taken out before either is put back, so each row ends up with the other's
        // items, roles included.
        QTableWidgetItem* moving = m_table->takeItem(row, c);
        QTableWidgetItem* other = m_table->takeItem(target, c);
        m_table->setItem(row, c, other);
        m_table->setItem(target, c, moving);
    }
    m_table->setCurrentCell(target, column);
    updateButtons();
}

void GridSettingsDialog::updateButtons()
{
    const int row = m_table->currentRow();
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row + 1 < m_table->rowCount());
}

// Cell merging of a column counts only while the view's switch is on.
void GridSettingsDialog::updateMergeCells()
{
    const bool on = m_switches.value(QStringLiteral("CellMerg"))->isChecked();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* item = m_table->item(row, MergeColumn);
        // Only the enabled flag changes. The cell stays checkable, so layout() still compares its
        // state with the original while the switch is off.
        item->setFlags(on ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    }
}

GridLayout GridSettingsDialog::layout() const
{
    GridLayout result = m_layout;
    result.columns.clear();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const int source = m_table->item(row, NameColumn)->data(SourceRole).toInt();
        // Each row starts from its source element's full attribute list, which keeps attributes
        // the table does not show and their order.
        GridLayoutColumn column = m_layout.columns[source];
        for (int c = CaptionColumn; c < ColumnCount; ++c) {
            const QTableWidgetItem* item = m_table->item(row, c);
            const QString original = item->data(OriginalRole).toString();
            if (Columns[c].kind == CellKind::Flag) {
                // Skips summary cells that had no attribute to edit.
                if (!(item->flags() & Qt::ItemIsUserCheckable))
                    continue;
                const bool on = item->checkState() == Qt::Checked;
                // Written only on change, so an untouched unchecked flag that was missing or "0"
                // stays as it was.
                if (on != flagOn(original))
                    column.attributes.set(attributeOf(c), flagText(on));
                continue;
            }
            // EditRole's text covers both int and text cells; for a missing attribute both sides
            // are empty, so nothing is added.
            const QString text = item->data(Qt::EditRole).toString();
            if (text != original)
                column.attributes.set(attributeOf(c), text);
        }
        result.columns.append(column);
    }
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it)
        if (it.value()->isChecked() != flagOn(m_layout.root.value(it.key())))
            result.root.set(it.key(), flagText(it.value()->isChecked()));
    const bool collapsed = m_groupsShow->currentIndex() == 1;
    // Written only when the expanded or collapsed choice changed. Expanding writes "1", so an
    // original "0" left alone stays "0".
    if (collapsed != (m_layout.root.value(GroupsShowAttribute) == Collapsed))
        result.root.set(GroupsShowAttribute, collapsed ? Collapsed : QStringLiteral("1"));
    return result;
}

} // namespace qvhost
