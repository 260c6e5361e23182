/*
 * A report designer dialog: a field tree, the DesignCanvas in a scroll area, and a property panel
 * above a live page preview, all sharing one DesignModel built from the context's layout. Toolbar
 * actions turn into model change() calls for adding objects, bands, groups and data regions,
 * deleting, editing text and editing queries, so every edit lands on the undo stack. Each
 * layoutChanged schedules a preview refresh, at most one per event-loop pass. Query results from
 * the context's runQueries callback feed both the field tree and the document's named data sets.
 * Saving writes the layout through the context's store and marks the undo stack clean, which
 * drives the title's modified mark and the close prompt.
 */
#include "report/DesignerWindow.h"

#include "report/DesignCanvas.h"
#include "report/DesignModel.h"
#include "report/LayoutXml.h"
#include "report/PreviewWindow.h"
#include "report/PropertyPanel.h"
#include "report/ReportRenderer.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvreport {

namespace {

// Item data role holding the text a field-tree leaf inserts. Heading items leave it empty, which
// is how drags and double-clicks tell them apart from leaves.
constexpr int InsertRole = Qt::UserRole + 1;

// The data fields, variables and built-in values; a leaf drags as the text
// "[name]".
class FieldTree : public QTreeWidget {
public:
    explicit FieldTree(QWidget* parent) : QTreeWidget(parent)
    {
        setHeaderHidden(true);
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setAccessibleName(QStringLiteral("字段"));
    }

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        // Returning null for a heading means no drag starts. Only the first dragged item's text is
        // carried.
        if (items.isEmpty() || items.first()->data(0, InsertRole).toString().isEmpty())
            return nullptr;
        auto* data = new QMimeData;
        data->setText(items.first()->data(0, InsertRole).toString());
        return data;
    }
};

// The layout's queries and variable defaults, edited together.
class QueriesDialog : public QDialog {
public:
    // Works on a copy of the layout's queries. The layout changes only when editQueries applies
    // the results after OK. The name and SQL fields always show the entry at m_current; store()
    // writes them back before the current row changes or the results are read.
    QueriesDialog(const ReportLayout& layout, QWidget* parent) : QDialog(parent), m_queries(layout.queries)
    {
        setWindowTitle(QStringLiteral("查询与变量"));
        auto* layoutBox = new QVBoxLayout(this);
        auto* tabs = new QTabWidget(this);
        layoutBox->addWidget(tabs);

        auto* queryPage = new QWidget(tabs);
        auto* queryLayout = new QHBoxLayout(queryPage);
        auto* left = new QVBoxLayout;
        m_list = new QListWidget(queryPage);
        left->addWidget(m_list);
        auto* add = new QPushButton(QStringLiteral("新增"), queryPage);
        auto* remove = new QPushButton(QStringLiteral("删除"), queryPage);
        left->addWidget(add);
        left->addWidget(remove);
        queryLayout->addLayout(left);
        auto* right = new QFormLayout;
        m_name = new QLineEdit(queryPage);
        m_sql = new QPlainTextEdit(queryPage);
        m_sql->setPlaceholderText(QStringLiteral("SELECT … WHERE 字段 = :变量名"));
        right->addRow(QStringLiteral("名称"), m_name);
        right->addRow(QStringLiteral("SQL"), m_sql);
        queryLayout->addLayout(right, 1);
        tabs->addTab(queryPage, QStringLiteral("查询"));

        m_variables = new QTableWidget(static_cast<int>(layout.variables.size()), 2, tabs);
        m_variables->setHorizontalHeaderLabels({QStringLiteral("变量"), QStringLiteral("默认值")});
        m_variables->horizontalHeader()->setStretchLastSection(true);
        for (int i = 0; i < layout.variables.size(); ++i) {
            m_variables->setItem(i, 0, new QTableWidgetItem(layout.variables.at(i).name));
            m_variables->setItem(i, 1, new QTableWidgetItem(layout.variables.at(i).value));
        }
        auto* variablePage = new QWidget(tabs);
        auto* variableLayout = new QVBoxLayout(variablePage);
        variableLayout->addWidget(m_variables);
        auto* addVariable = new QPushButton(QStringLiteral("新增变量"), variablePage);
        variableLayout->addWidget(addVariable);
        tabs->addTab(variablePage, QStringLiteral("变量"));

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layoutBox->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // store() runs first so edits to the current query survive the list rebuild. The new name
        // is numbered by the new count: with 2 queries, the new one gets number 3.
        connect(add, &QPushButton::clicked, this, [this] {
            store();
            m_queries.append({QStringLiteral("查询%1").arg(m_queries.size() + 1), QStringLiteral("SELECT 1 AS x")});
            fillList(static_cast<int>(m_queries.size()) - 1);
        });
        // m_current is cleared before the rebuild so no store() copies the removed query's fields
        // into a surviving entry. The new row is min(last index, old row), read while the list
        // still has its old items. Removing row 2 of 3 selects 1, removing row 0 of 3 selects 0,
        // and removing the only query selects -1, which disables the fields.
        connect(remove, &QPushButton::clicked, this, [this] {
            if (m_current < 0)
                return;
            m_queries.removeAt(m_current);
            m_current = -1;
            fillList(std::min(static_cast<int>(m_queries.size()) - 1, m_list->currentRow()));
        });
        connect(addVariable, &QPushButton::clicked, this, [this] { m_variables->insertRow(m_variables->rowCount()); });
        // The fields are stored into the previously current entry before switching and loading the
        // new one.
        connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
            store();
            m_current = row;
            load();
        });
        fillList(m_queries.isEmpty() ? -1 : 0);
        resize(720, 420);
    }

    // Stores any pending field edits first. Entries whose name is blank after trimming are
    // dropped; kept names are trimmed, and the SQL is kept as typed.
    QList<Query> queries()
    {
        store();
        QList<Query> result;
        for (const Query& q : std::as_const(m_queries))
            if (!q.name.trimmed().isEmpty())
                result.append({q.name.trimmed(), q.sql});
        return result;
    }

    // Rows without a name are dropped. A row added with the add-variable button has no cells until
    // edited, so a missing value cell becomes an empty default.
    QList<VariableDefault> variables() const
    {
        QList<VariableDefault> result;
        for (int row = 0; row < m_variables->rowCount(); ++row) {
            const QTableWidgetItem* name = m_variables->item(row, 0);
            const QTableWidgetItem* value = m_variables->item(row, 1);
            if (name && !name->text().trimmed().isEmpty())
                result.append({name->text().trimmed(), value ? value->text() : QString()});
        }
        return result;
    }

private:
    void fillList(int select)
    {
        // Blocking signals stops setCurrentRow from running the currentRowChanged handler, whose
        // store() would use a stale m_current against the rebuilt list. load() is called
        // explicitly instead.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (const Query& q : std::as_const(m_queries))
            m_list->addItem(q.name);
        m_current = select;
        m_list->setCurrentRow(select);
        load();
    }
    void store()
    {
        if (m_current >= 0 && m_current < m_queries.size()) {
            m_queries[m_current].name = m_name->text();
            m_queries[m_current].sql = m_sql->toPlainText();
            // The list item is renamed as well, so a changed name shows in the list before the row
            // changes.
            if (QListWidgetItem* item = m_list->item(m_current))
                item->setText(m_name->text());
        }
    }
    void load()
    {
        // With no valid current entry both fields are cleared and disabled, so typing into them
        // cannot go anywhere.
        const bool valid = m_current >= 0 && m_current < m_queries.size();
        m_name->setEnabled(valid);
        m_sql->setEnabled(valid);
        m_name->setText(valid ? m_queries.at(m_current).name : QString());
        m_sql->setPlainText(valid ? m_queries.at(m_current).sql : QString());
    }

    QList<Query> m_queries;
    int m_current = -1;
    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_sql = nullptr;
    QTableWidget* m_variables = nullptr;
};

} // namespace

DesignerWindow::DesignerWindow(DesignerContext context, QWidget* parent) : QDialog(parent), m_context(std::move(context))
{
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    // The model is parented to the window. The canvas and panel get no parent here and become
    // children when placed into the scroll area and splitter below.
    m_model = new DesignModel(m_context.layout, this);
    m_canvas = new DesignCanvas(m_model);
    m_properties = new PropertyPanel(m_model);
    m_fields = new FieldTree(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_fields);
    auto* scroll = new QScrollArea(split);
    scroll->setWidget(m_canvas);
    scroll->setBackgroundRole(QPalette::Mid);
    split->addWidget(scroll);
    auto* right = new QSplitter(Qt::Vertical, split);
    right->addWidget(m_properties);
    auto* previewBox = new QWidget(right);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(4, 4, 4, 4);
    auto* previewHead = new QHBoxLayout;
    previewHead->addWidget(new QLabel(QStringLiteral("实时预览  第"), previewBox));
    m_previewPage = new QSpinBox(previewBox);
    m_previewPage->setRange(1, 1);
    previewHead->addWidget(m_previewPage);
    previewHead->addWidget(new QLabel(QStringLiteral("页"), previewBox));
    previewHead->addStretch();
    previewLayout->addLayout(previewHead);
    m_preview = new QLabel(previewBox);
    m_preview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_preview->setWordWrap(true);
    m_preview->setMinimumSize(300, 300);
    previewLayout->addWidget(m_preview, 1);
    right->addWidget(previewBox);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 620, 320});
    layout->addWidget(split, 1);
    m_status = new QLabel(this);
    m_status->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_status);

    buildActions();
    for (const QString& name : {QStringLiteral("save"), QStringLiteral("saveAs"), QStringLiteral("undo"), QStringLiteral("redo")})
        bar->addAction(m_actions.value(name));
    bar->addSeparator();
    for (const QString& name : {QStringLiteral("text"), QStringLiteral("line"), QStringLiteral("rect"), QStringLiteral("image")})
        bar->addAction(m_actions.value(name));
    auto* bandMenu = new QMenu(QStringLiteral("添加带区"), this);
    for (const QString& name : {QStringLiteral("addTitle"), QStringLiteral("addPageHeader"), QStringLiteral("addPageFooter"),
                                QStringLiteral("addSummary"), QStringLiteral("addData"), QStringLiteral("addDataHeader"),
                                QStringLiteral("addDataFooter"), QStringLiteral("addGroup"), QStringLiteral("addDetail")})
        bandMenu->addAction(m_actions.value(name));
    auto* bandButton = new QToolButton(bar);
    bandButton->setText(QStringLiteral("添加带区"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    bar->addAction(m_actions.value(QStringLiteral("delete")));
    bar->addSeparator();
    for (const QString& name : {QStringLiteral("zoomOut"), QStringLiteral("zoomIn"), QStringLiteral("queries"), QStringLiteral("preview"),
                                QStringLiteral("close")})
        bar->addAction(m_actions.value(name));

    // Several layoutChanged signals in a row, as during a live drag, set the flag once and queue a
    // single refreshPreview for the next event-loop pass. refreshPreview clears the flag.
    connect(m_model, &DesignModel::layoutChanged, this, [this] {
        if (!m_previewPending) {
            m_previewPending = true;
            QTimer::singleShot(0, this, &DesignerWindow::refreshPreview);
        }
    });
    // The title's modified mark follows the undo stack's clean state, so undoing back to the saved
    // state removes it.
    connect(m_model->undoStack(), &QUndoStack::cleanChanged, this, &DesignerWindow::updateTitle);
    connect(m_previewPage, &QSpinBox::valueChanged, this, &DesignerWindow::refreshPreview);
    connect(m_canvas, &DesignCanvas::editTextRequested, this, &DesignerWindow::editText);
    connect(m_properties, &PropertyPanel::editQueriesRequested, this, &DesignerWindow::editQueries);
    // Inserts the item's text as a new text object into the selected band, or into the first strip
    // when the report itself is selected. Headings and an empty report do nothing.
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString text = item->data(0, InsertRole).toString();
        BandRef target = m_model->selection().band;
        if (!target.isValid() && !m_model->bands().isEmpty())
            target = m_model->bands().first().ref;
        if (text.isEmpty() || !target.isValid())
            return;
        m_model->change(QStringLiteral("添加字段"), [&](ReportLayout& l, DesignSelection& selection) {
            Band* band = DesignModel::bandIn(l, target);
            ReportObject object;
            object.text = text;
            // The height follows the band but stays between 1 and 6: band height 4 gives 4, 10
            // gives 6, and 0.5 gives 1.
            object.height = std::min(6.0, std::max(1.0, band->height));
            band->objects.append(object);
            selection = {target, static_cast<int>(band->objects.size()) - 1};
        });
    });

    // Queries run before the first preview, so the preview already has their data sets and the
    // field tree lists their columns.
    refreshQueries();
    updateTitle();
    resize(1200, 780);
    refreshPreview();
    m_canvas->setFocus();
}

DesignerWindow::~DesignerWindow() = default;

QAction* DesignerWindow::action(const QString& name) const
{
    // Gives null for an unknown name.
    return m_actions.value(name);
}

void DesignerWindow::buildActions()
{
    // Each action is also added to the window, so its shortcut works anywhere inside the designer
    // (WindowShortcut), not only while it is on the toolbar.
    const auto make = [this](const QString& name, const QString& text, const QKeySequence& key, auto slot) {
        auto* action = new QAction(text, this);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        m_actions.insert(name, action);
        return action;
    };
    make(QStringLiteral("save"), QStringLiteral("保存"), QKeySequence::Save, [this] { save(); });
    make(QStringLiteral("saveAs"), QStringLiteral("另存为新格式"), QKeySequence(), [this] { saveAs(); });
    // The stack's own undo and redo actions enable and disable themselves and carry the text of
    // the step they would undo or redo.
    QAction* undo = m_model->undoStack()->createUndoAction(this, QStringLiteral("撤销"));
    undo->setShortcut(QKeySequence::Undo);
    addAction(undo);
    m_actions.insert(QStringLiteral("undo"), undo);
    QAction* redo = m_model->undoStack()->createRedoAction(this, QStringLiteral("重做"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    addAction(redo);
    m_actions.insert(QStringLiteral("redo"), redo);
    make(QStringLiteral("text"), QStringLiteral("文本"), QKeySequence(), [this] { addObject(ObjectKind::Text); });
    make(QStringLiteral("line"), QStringLiteral("线条"), QKeySequence(), [this] { addObject(ObjectKind::Line); });
    make(QStringLiteral("rect"), QStringLiteral("矩形"), QKeySequence(), [this] { addObject(ObjectKind::Rect); });
    make(QStringLiteral("image"), QStringLiteral("图片"), QKeySequence(), [this] { addObject(ObjectKind::Image); });
    make(QStringLiteral("addTitle"), QStringLiteral("报表标题"), QKeySequence(), [this] { addBand(BandKind::Title); });
    make(QStringLiteral("addPageHeader"), QStringLiteral("页眉"), QKeySequence(), [this] { addBand(BandKind::PageHeader); });
    make(QStringLiteral("addPageFooter"), QStringLiteral("页脚"), QKeySequence(), [this] { addBand(BandKind::PageFooter); });
    make(QStringLiteral("addSummary"), QStringLiteral("报表合计"), QKeySequence(), [this] { addBand(BandKind::Summary); });
    make(QStringLiteral("addData"), QStringLiteral("数据带..."), QKeySequence(), [this] { addData(false); });
    make(QStringLiteral("addDataHeader"), QStringLiteral("数据头（选中数据带）"), QKeySequence(), [this] { addBand(BandKind::DataHeader); });
    make(QStringLiteral("addDataFooter"), QStringLiteral("数据脚（选中数据带）"), QKeySequence(), [this] { addBand(BandKind::DataFooter); });
    make(QStringLiteral("addGroup"), QStringLiteral("分组...（选中数据带）"), QKeySequence(), [this] { addGroup(); });
    make(QStringLiteral("addDetail"), QStringLiteral("明细数据带...（选中数据带）"), QKeySequence(), [this] { addData(true); });
    make(QStringLiteral("delete"), QStringLiteral("删除"), QKeySequence(), [this] { deleteSelection(); });
    make(QStringLiteral("zoomIn"), QStringLiteral("放大"), QKeySequence::ZoomIn, [this] { m_canvas->setZoom(m_canvas->zoom() * 1.25); });
    make(QStringLiteral("zoomOut"), QStringLiteral("缩小"), QKeySequence::ZoomOut, [this] { m_canvas->setZoom(m_canvas->zoom() / 1.25); });
    make(QStringLiteral("queries"), QStringLiteral("查询与变量"), QKeySequence(), [this] { editQueries(); });
    make(QStringLiteral("preview"), QStringLiteral("预览"), QKeySequence(Qt::Key_F7), [this] { openPreview(); });
    make(QStringLiteral("close"), QStringLiteral("关闭"), QKeySequence(), [this] { close(); });
}

// Rebuilds the tree from scratch: indexed data sets (null ones skipped), query results, variables,
// built-in values, and an error node when queries failed. Unnamed indexed data sets are listed as
// "#" plus their key. The collected names go to the property panel as the data set choices.
// Variables are the context's names followed by layout defaults not already among them, so each
// name appears once.
void DesignerWindow::buildFieldTree()
{
    m_fields->clear();
    QStringList dataSetNames;
    const auto addData = [&](const QString& caption, const DataSetPtr& data) {
        auto* top = new QTreeWidgetItem(m_fields, {caption});
        for (const QString& column : data->columns()) {
            auto* item = new QTreeWidgetItem(top, {column});
            item->setData(0, InsertRole, QStringLiteral("[%1]").arg(column));
        }
        top->setExpanded(true);
    };
    for (auto it = m_context.indexedDataSets.cbegin(); it != m_context.indexedDataSets.cend(); ++it) {
        if (!it.value())
            continue;
        const QString name = it.value()->name();
        dataSetNames << (name.isEmpty() ? QStringLiteral("#%1").arg(it.key()) : name);
        addData(QStringLiteral("数据集 %1 %2").arg(QStringLiteral("#%1").arg(it.key()), name), it.value());
    }
    for (const DataSetPtr& data : std::as_const(m_queryData)) {
        dataSetNames << data->name();
        addData(QStringLiteral("查询 %1").arg(data->name()), data);
    }
    auto* variables = new QTreeWidgetItem(m_fields, {QStringLiteral("变量")});
    QStringList names = m_context.variables.keys();
    for (const VariableDefault& v : m_model->layout().variables)
        if (!names.contains(v.name))
            names << v.name;
    for (const QString& name : std::as_const(names)) {
        auto* item = new QTreeWidgetItem(variables, {name});
        item->setData(0, InsertRole, QStringLiteral("[%1]").arg(name));
    }
    variables->setExpanded(true);
    auto* builtIns = new QTreeWidgetItem(m_fields, {QStringLiteral("系统")});
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("页码"), QStringLiteral("第[Page]页 共[TotalPages]页")}, {QStringLiteral("日期"), QStringLiteral("[Date:yyyy-MM-dd]")},
        {QStringLiteral("时间"), QStringLiteral("[Now:yyyy-MM-dd HH:mm:ss]")}, {QStringLiteral("行号"), QStringLiteral("[Row]")}};
    for (const auto& [caption, insert] : values) {
        auto* item = new QTreeWidgetItem(builtIns, {caption});
        item->setData(0, InsertRole, insert);
    }
    builtIns->setExpanded(true);
    if (!m_queryError.isEmpty()) {
        auto* error = new QTreeWidgetItem(m_fields, {QStringLiteral("查询出错")});
        error->setToolTip(0, m_queryError);
        error->setForeground(0, Qt::red);
    }
    m_properties->setDataSetNames(dataSetNames);
}

// Queries run only when the context supplies a runner and the layout has at least one query. A
// ReportError leaves no query data and keeps its text for the tree, preview and status line.
void DesignerWindow::refreshQueries()
{
    m_queryData.clear();
    m_queryError.clear();
    if (m_context.runQueries && !m_model->layout().queries.isEmpty()) {
        try {
            m_queryData = m_context.runQueries(m_model->layout(), m_context.variables);
        } catch (const ReportError& e) {
            m_queryError = e.text();
        }
    }
    buildFieldTree();
}

// Builds a document from the current layout and data. Calling pageCount() inside the try means a
// ReportError thrown there becomes a null result with the message in *error, rather than escaping
// to the caller.
std::shared_ptr<ReportDocument> DesignerWindow::document(QString* error)
{
    try {
        ReportInput input;
        input.layout = m_model->layout();
        input.indexedDataSets = m_context.indexedDataSets;
        input.namedDataSets = m_queryData;
        input.variables = m_context.variables;
        input.amountInWords = m_context.amountInWords;
        auto document = std::make_shared<ReportDocument>(std::move(input));
        document->pageCount();
        return document;
    } catch (const ReportError& e) {
        if (error)
            *error = e.text();
        return nullptr;
    }
}

void DesignerWindow::refreshPreview()
{
    m_previewPending = false;
    QString error;
    std::shared_ptr<ReportDocument> doc = document(&error);
    if (!doc) {
        m_preview->setPixmap(QPixmap());
        // The document error and any query error are shown together, HTML-escaped inside a red
        // span.
        m_preview->setText(QStringLiteral("<span style=\"color:#c00000\">%1</span>").arg((error + m_queryError).toHtmlEscaped()));
        m_status->setText(QStringLiteral("报表有错误"));
        return;
    }
    const int pages = doc->pageCount();
    {
        // Blocked so that narrowing the range, which can clamp the spin box value, does not
        // re-enter refreshPreview through valueChanged.
        const QSignalBlocker blocker(m_previewPage);
        m_previewPage->setRange(1, pages);
    }
    // The page is scaled to the label's width minus 8, but never narrower than 200. With a
    // 608-pixel label and a page 210 wide, width is 600, dotsPerMm about 2.857, and a page 297
    // high becomes an 849-pixel-tall image.
    const double width = std::max(200, m_preview->width() - 8);
    const double dotsPerMm = width / doc->pageSize().width();
    QImage image(qRound(width), qRound(doc->pageSize().height() * dotsPerMm), QImage::Format_RGB32);
    // The image carries the same scale as its resolution: 2.857 dots per mm gives 2857 dots per
    // metre.
    const int dotsPerMeter = qRound(dotsPerMm * 1000);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    try {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The spin box is 1-based and drawPage takes a 0-based page index.
        doc->drawPage(painter, m_previewPage->value() - 1, dotsPerMm);
        painter.setPen(Qt::gray);
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    } catch (const ReportError& e) {
        m_preview->setText(QStringLiteral("<span style=\"color:#c00000\">%1</span>").arg(e.text().toHtmlEscaped()));
        return;
    }
    m_preview->setPixmap(QPixmap::fromImage(image));
    m_status->setText(m_queryError.isEmpty() ? QStringLiteral("共 %1 页").arg(pages)
                                             : QStringLiteral("共 %1 页；查询出错：%2").arg(pages).arg(m_queryError));
}

QImage DesignerWindow::livePreview() const
{
    // Whatever the preview label shows as a pixmap; after an error it holds a null pixmap.
    return m_preview->pixmap().toImage();
}

void DesignerWindow::updateTitle()
{
    // The code comes from the context's report code, or from the loaded format when that code is
    // empty. The bracketed part is the format's name, or a fixed marker when there is no format
    // yet.
    QString title = QStringLiteral("报表设计 - %1").arg(m_context.reportCode.isEmpty() && m_context.format ? m_context.format->code
                                                                                                          : m_context.reportCode);
    title += m_context.format ? QStringLiteral(" [%1]").arg(m_context.format->name) : QStringLiteral(" [新格式]");
    if (isModified())
        title += QStringLiteral(" *");
    setWindowTitle(title);
}

bool DesignerWindow::isModified() const
{
    // The undo stack is marked clean at each save, so this is true for any state other than the
    // saved one.
    return !m_model->undoStack()->isClean();
}

void DesignerWindow::addObject(ObjectKind kind)
{
    // Objects go into the selected band, or into the first strip when the report itself is
    // selected.
    BandRef target = m_model->selection().band;
    if (!target.isValid()) {
        if (m_model->bands().isEmpty()) {
            showError(QStringLiteral("请先添加一个带区"));
            return;
        }
        target = m_model->bands().first().ref;
    }
    m_model->change(QStringLiteral("添加对象"), [&](ReportLayout& l, DesignSelection& selection) {
        Band* band = DesignModel::bandIn(l, target);
        ReportObject object;
        object.kind = kind;
        object.left = 2;
        // Starting at most 1 below the band top, and never below its middle, keeps new objects
        // inside short bands.
        object.top = std::min(1.0, band->height / 2);
        if (kind == ObjectKind::Text)
            object.text = QStringLiteral("文本");
        if (kind == ObjectKind::Line) {
            object.width = 50;
            object.height = 0;
        }
        if (kind == ObjectKind::Rect)
            object.borders = BorderAll;
        if (kind == ObjectKind::Image) {
            object.width = 20;
            object.height = std::min(15.0, band->height);
        }
        // Lines keep zero height. Other kinds are cut to the space below their top, but not under
        // 1. An image in a band of height 4 gets top min(1, 2) = 1 and height min(min(15, 4),
        // max(1, 4 − 1)) = 3.
        object.height = kind == ObjectKind::Line ? 0 : std::min(object.height, std::max(1.0, band->height - object.top));
        band->objects.append(object);
        selection = {target, static_cast<int>(band->objects.size()) - 1};
    });
}

// Page bands, title and summary are created only when absent; otherwise the existing band is just
// selected. Data header and footer go on the region of the selected band, whichever of its bands
// is selected. Kinds not handled leave the layout and selection unchanged, so change() pushes
// nothing.
void DesignerWindow::addBand(BandKind kind)
{
    const BandRef selected = m_model->selection().band;
    if ((kind == BandKind::DataHeader || kind == BandKind::DataFooter) && !selected.inRegion()) {
        showError(QStringLiteral("请先选中一个数据带"));
        return;
    }
    m_model->change(QStringLiteral("添加%1").arg(bandKindCaption(kind)), [&](ReportLayout& l, DesignSelection& selection) {
        BandRef ref;
        std::optional<Band>* band = nullptr;
        switch (kind) {
        case BandKind::Title:
            band = &l.title;
            ref.place = BandRef::Place::Title;
            break;
        case BandKind::PageHeader:
            band = &l.pageHeader;
            ref.place = BandRef::Place::PageHeader;
            break;
        case BandKind::PageFooter:
            band = &l.pageFooter;
            ref.place = BandRef::Place::PageFooter;
            break;
        case BandKind::Summary:
            band = &l.summary;
            ref.place = BandRef::Place::Summary;
            break;
        case BandKind::DataHeader:
        case BandKind::DataFooter: {
            DataRegion* region = DesignModel::regionIn(l, selected.region);
            band = kind == BandKind::DataHeader ? &region->header : &region->footer;
            ref.place = kind == BandKind::DataHeader ? BandRef::Place::DataHeader : BandRef::Place::DataFooter;
            ref.region = selected.region;
            break;
        }
        default:
            return;
        }
        // An existing band keeps its objects; only the selection moves to it.
        if (!*band)
            *band = makeBand(kind);
        selection = {ref, -1};
    });
}

// Asks for the grouping expression. Cancel or an empty answer adds nothing. The new group is
// appended after the region's existing groups, so it nests innermost. It gets both a header and a
// footer, and the header starts with a text object showing the expression's value.
void DesignerWindow::addGroup()
{
    const BandRef selected = m_model->selection().band;
    if (!selected.inRegion()) {
        showError(QStringLiteral("请先选中一个数据带"));
        return;
    }
    bool ok = false;
    const QString by = QInputDialog::getText(this, QStringLiteral("添加分组"), QStringLiteral("分组条件（字段或表达式，值变化时开始新的一组）："),
                                             QLineEdit::Normal, QString(), &ok).trimmed();
    if (!ok || by.isEmpty())
        return;
    m_model->change(QStringLiteral("添加分组"), [&](ReportLayout& l, DesignSelection& selection) {
        DataRegion* region = DesignModel::regionIn(l, selected.region);
        Group group;
        group.by = by;
        group.header = makeBand(BandKind::GroupHeader);
        ReportObject caption;
        caption.text = QStringLiteral("[%1]").arg(by);
        caption.width = 60;
        group.header->objects.append(caption);
        group.footer = makeBand(BandKind::GroupFooter);
        region->groups.append(group);
        BandRef ref;
        ref.place = BandRef::Place::GroupHeader;
        ref.region = selected.region;
        ref.group = static_cast<int>(region->groups.size()) - 1;
        selection = {ref, -1};
    });
}

// The choices are the indexed data sets (unnamed ones as "#" plus their key) and the query
// results. The combo is editable, so any name can be typed. For a detail region, an empty master
// field skips the link prompt and leaves both fields empty; otherwise the link prompt defaults to
// the master field's name. Cancelling any prompt adds nothing.
void DesignerWindow::addData(bool detail)
{
    const BandRef selected = m_model->selection().band;
    if (detail && !selected.inRegion()) {
        showError(QStringLiteral("请先选中一个数据带，明细数据带放在它的下面"));
        return;
    }
    QStringList names;
    for (auto it = m_context.indexedDataSets.cbegin(); it != m_context.indexedDataSets.cend(); ++it)
        if (it.value())
            names << (it.value()->name().isEmpty() ? QStringLiteral("#%1").arg(it.key()) : it.value()->name());
    for (const DataSetPtr& data : std::as_const(m_queryData))
        names << data->name();
    bool ok = false;
    const QString dataSet = QInputDialog::getItem(this, QStringLiteral("添加数据带"), QStringLiteral("数据集："), names, 0, true, &ok).trimmed();
    if (!ok || dataSet.isEmpty())
        return;
    QString master;
    QString link;
    if (detail) {
        master = QInputDialog::getText(this, QStringLiteral("明细数据带"), QStringLiteral("主表字段（留空则每行打印全部明细）："),
                                       QLineEdit::Normal, QString(), &ok).trimmed();
        if (!ok)
            return;
        if (!master.isEmpty()) {
            link = QInputDialog::getText(this, QStringLiteral("明细数据带"), QStringLiteral("明细表中对应的字段："), QLineEdit::Normal, master, &ok)
                       .trimmed();
            if (!ok || link.isEmpty())
                return;
        }
    }
    // The new region goes after its siblings, either under the selected band's region or at top
    // level. The selection moves to its data row, whose path ends in the new index.
    m_model->change(QStringLiteral("添加数据带"), [&](ReportLayout& l, DesignSelection& selection) {
        DataRegion region;
        region.dataSet = dataSet;
        region.masterField = master;
        region.detailField = link;
        region.row = makeBand(BandKind::DataRow);
        BandRef ref;
        ref.place = BandRef::Place::DataRow;
        if (detail) {
            DataRegion* parent = DesignModel::regionIn(l, selected.region);
            parent->details.push_back(region);
            ref.region = selected.region;
            ref.region.push_back(static_cast<int>(parent->details.size()) - 1);
        } else {
            l.data.push_back(region);
            ref.region = {static_cast<int>(l.data.size()) - 1};
        }
        selection = {ref, -1};
    });
}

void DesignerWindow::deleteSelection()
{
    const DesignSelection selection = m_model->selection();
    // A selected object is removed without asking, and the selection falls back to its band.
    if (m_model->selectedObject()) {
        m_model->change(QStringLiteral("删除对象"), [](ReportLayout& l, DesignSelection& current) {
            DesignModel::bandIn(l, current.band)->objects.removeAt(current.object);
            current.object = -1;
        });
        return;
    }
    if (!selection.band.isValid())
        return;
    // Deleting a data row removes its whole region through removeBand, so the question says so.
    // After deletion the selection is reset to the report itself.
    const bool wholeData = selection.band.place == BandRef::Place::DataRow;
    const QString question = wholeData ? QStringLiteral("删除这个数据带和它的数据头、分组、明细与数据脚吗？") : QStringLiteral("删除这个带区吗？");
    if (QMessageBox::question(this, QStringLiteral("报表设计"), question) != QMessageBox::Yes)
        return;
    m_model->change(QStringLiteral("删除带区"), [&](ReportLayout& l, DesignSelection& current) {
        DesignModel::removeBand(l, selection.band);
        current = DesignSelection();
    });
}

void DesignerWindow::editText()
{
    const ReportObject* object = m_model->selectedObject();
    // Only text objects are edited; others, or no object, do nothing.
    if (!object || object->kind != ObjectKind::Text)
        return;
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(this, QStringLiteral("文本"),
                                                        QStringLiteral("内容（[字段]、[变量]、[表达式:格式]）："), object->text, &ok);
    if (!ok)
        return;
    // The edit writes to whatever object is selected when change() runs. The modal dialog above
    // blocks other edits in between.
    m_model->change(QStringLiteral("修改文本"), [&](ReportLayout& l, DesignSelection& selection) {
        DesignModel::bandIn(l, selection.band)->objects[selection.object].text = text;
    });
}

void DesignerWindow::editQueries()
{
    QueriesDialog dialog(m_model->layout(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QList<Query> queries = dialog.queries();
    const QList<VariableDefault> variables = dialog.variables();
    m_model->change(QStringLiteral("修改查询与变量"), [&](ReportLayout& l, DesignSelection&) {
        l.queries = queries;
        l.variables = variables;
    });
    // The new query list is run again at once, and the preview is redrawn with its results without
    // waiting for the queued refresh.
    refreshQueries();
    refreshPreview();
}

void DesignerWindow::openPreview()
{
    QString error;
    // Builds a fresh document for the modal preview, separate from the live one. A document error
    // is shown as a message and no preview opens.
    std::shared_ptr<ReportDocument> doc = document(&error);
    if (!doc) {
        showError(error);
        return;
    }
    PreviewOptions options;
    options.title = m_model->layout().name;
    options.printEnabled = m_context.printEnabled;
    options.hooks = m_context.hooks;
    PreviewWindow preview(doc, options, this);
    preview.exec();
}

bool DesignerWindow::save()
{
    // A design that was never saved as a format goes through Save As instead of updating a record.
    if (!m_context.format)
        return saveAs();
    if (!m_context.store) {
        showError(QStringLiteral("没有数据库，无法保存报表格式"));
        return false;
    }
    try {
        m_context.store->update(m_context.format->id, writeLayout(m_model->layout()), m_context.userId);
    } catch (const ReportError& e) {
        showError(e.text());
        return false;
    }
    m_savedId = m_context.format->id;
    // Marking the stack clean clears the modified state used by the title and the close prompt.
    m_model->undoStack()->setClean();
    m_status->setText(QStringLiteral("已保存格式“%1”").arg(m_context.format->name));
    updateTitle();
    return true;
}

bool DesignerWindow::saveAs()
{
    // The code comes from the context, or else from the loaded format. Without a code or a store
    // there is nothing to save under.
    const QString code = !m_context.reportCode.isEmpty() ? m_context.reportCode : m_context.format ? m_context.format->code : QString();
    if (code.isEmpty() || !m_context.store) {
        showError(QStringLiteral("没有报表编码，无法保存报表格式"));
        return false;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("另存为新格式"));
    auto* form = new QFormLayout(&dialog);
    auto* name = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("formatName"));
    name->setText(m_context.format ? m_context.format->name + QStringLiteral(" 副本") : m_model->layout().name);
    auto* makeDefault = new QCheckBox(QStringLiteral("设为默认格式"), &dialog);
    makeDefault->setObjectName(QStringLiteral("makeDefault"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(QStringLiteral("报表"), new QLabel(code, &dialog));
    form->addRow(QStringLiteral("格式名称"), name);
    form->addRow(QString(), makeDefault);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // On a store error the message is shown and the dialog reopens with the entered name and
    // choice, so the user can retry or cancel. Only OK followed by a successful insert returns
    // true.
    while (dialog.exec() == QDialog::Accepted) {
        try {
            const int id = m_context.store->insert(code, name->text(), writeLayout(m_model->layout()), m_context.userId, makeDefault->isChecked());
            // From here on the window is editing the newly inserted format, so later saves update
            // that record.
            m_context.format = ReportFormat{id, code, name->text().trimmed(), makeDefault->isChecked(), QString()};
            m_savedId = id;
            m_model->undoStack()->setClean();
            m_status->setText(QStringLiteral("已另存为格式“%1”").arg(m_context.format->name));
            updateTitle();
            return true;
        } catch (const ReportError& e) {
            showError(e.text());
        }
    }
    return false;
}

bool DesignerWindow::confirmClose()
{
    if (!isModified())
        return true;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QStringLiteral("报表设计"), QStringLiteral("报表格式已修改，是否保存？"),
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel)
        return false;
    // Choosing Save closes only if save() succeeds. A failed or cancelled save keeps the designer
    // open.
    return answer == QMessageBox::Discard || save();
}

void DesignerWindow::closeEvent(QCloseEvent* event)
{
    if (confirmClose())
        event->accept();
    else
        event->ignore();
}

void DesignerWindow::reject()
{
    // Escape and Cancel go through the same unsaved-changes prompt as closing the window. done()
    // is called directly so this check is not repeated.
    if (confirmClose())
        QDialog::done(QDialog::Rejected);
}

void DesignerWindow::showError(const QString& text)
{
    QMessageBox::warning(this, QStringLiteral("报表设计"), text);
}

} // namespace qvreport
