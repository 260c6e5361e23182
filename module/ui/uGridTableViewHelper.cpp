/*
 * Moves a grid's layout between the TQvGrid and the host's per-user layout store as an XML
 * document. The document's root carries the view switches, and its "Ie" children carry one column
 * each, in view order. DescribeGridLayout writes that document from the grid. SetGridSettings
 * hands it to the host's dialog and, once the user confirms, fetches the stored layout and passes
 * it to ApplyGridLayout, which LoadGridSettings also uses for the first load. Every store call
 * goes through NameGrid first, and TGridSettingsInstaller adds the three menu commands and delays
 * the first load until the grid is shown and has columns.
 */
#include "ui/uGridTableViewHelper.h"

#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "ui/uMsgBox.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTreeView>

#include <algorithm>
#include <array>

namespace {

// The extension name asked of the host; if the host does not have it, HostGridConfig answers no
// store even when the host is connected.
const QString GridConfigName = QStringLiteral("IQVGridConfig");
// The number pattern of footer summaries without the layout's own formats.
const QString PlainSummaryFormat = QStringLiteral("0.######");
// How many table rows the automatic width measures.
constexpr int AutoWidthRows = 21;

// Ties a layout attribute of an "Ie" element to the footer summary kind it switches on;
// DescribeGridLayout writes and ApplyGridLayout reads through this same table, so both sides use
// the same names.
struct TSummaryAttribute {
    const char* Attribute;
    TQvSummaryKind Kind;
    const char* Format;  // with FooterFormat "1"
};

// ApplyGridLayout adds a column's summaries in this order: sum, average, max, min, count.
const std::array<TSummaryAttribute, 5> SummaryAttributes = {{
    {"F_Sum", TQvSummaryKind::skSum, "合计(0.######)"},
    {"F_Average", TQvSummaryKind::skAverage, "平均值(0.######)"},
    {"F_Max", TQvSummaryKind::skMax, "最大值(0.######)"},
    {"F_Min", TQvSummaryKind::skMin, "最小值(0.######)"},
    {"F_Count", TQvSummaryKind::skCount, "共(0)条"},
}};

// Layout flags are written as "1" or "0", which FlagFromText reads back as on and off.
QString FlagText(bool Value)
{
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// Each node call goes through OleCheck with the node as its source; the commands' try blocks
// around these helpers catch std::exception.
QString Attribute(TQVXMLNode* Node, const QString& Name)
{
    QvWide value;
    OleCheck(Node->GetAttribute(QvWide(Name).in(), value.out()), Node);
    return value.toQString();
}

void SetAttribute(TQVXMLNode* Node, const QString& Name, const QString& Value)
{
    OleCheck(Node->SetAttribute(QvWide(Name).in(), QvWide(Value).in()), Node);
}

QString NodeName(TQVXMLNode* Node)
{
    QvWide name;
    OleCheck(Node->GetNodeName(name.out()), Node);
    return name.toQString();
}

// Creates a child element named Name under Parent and returns it.
QvPtr<TQVXMLNode> AddChild(TQVXMLDocument* Document, TQVXMLNode* Parent, const QString& Name)
{
    QvPtr<TQVXMLNode> child;
    OleCheck(Document->AddChild(Parent, QvWide(Name).in(), child.out()), Document);
    return child;
}

// The host's layout store, or none when the host offers none.
QvPtr<IQVGridConfig> HostGridConfig()
{
    // No application or no host connection means no store; every caller treats an empty pointer as
    // nothing to do.
    if (!QvApplication || !QvApplication->HostConnected())
        return {};
    QvWide error;
    QvPtr<IQVExtention> provider;
    // The extension lookup only checks that the host offers the layout store; the provider itself
    // is discarded, and the store comes from the application.
    if (QvFailed(QvApplication->Host()->GetExtention(QvWide(GridConfigName).in(), error.out(), provider.out())) ||
        !provider)
        return {};
    return QvApplication->GetGridConfig();
}

// The form holding the grid: the nearest of the module's forms, else the
// grid's window.
QWidget* FormOf(TQvGrid* View)
{
    // Walks up the parents so that a grid inside nested panels is still filed under its form's
    // class; with no enclosing TQvBaseForm, the top-level window is used.
    for (QWidget* widget = View->parentWidget(); widget; widget = widget->parentWidget())
        if (qobject_cast<TQvBaseForm*>(widget))
            return widget;
    return View->window();
}

void NameGrid(IQVGridConfig* Config, TQvGrid* View, const QString& GridName)
{
    // An empty GridName falls back to objectName; grids filed under the same three names share one
    // layout.
    const QString grid = GridName.isEmpty() ? View->objectName() : GridName;
    // The module, form and grid names are set before each GetLayout, Edit or DeleteLayout call,
    // and the store addresses the layout by them.
    OleCheck(Config->SetModuleName(QvWide(QvApplication->ModuleName()).in()), Config);
    OleCheck(Config->SetFormName(QvWide(QString::fromLatin1(FormOf(View)->metaObject()->className())).in()), Config);
    OleCheck(Config->SetGridName(QvWide(grid).in()), Config);
}

// The view paints once, after the whole layout is in place.
class TViewUpdate {
public:
    // Remembers whether updates were on, so a nested suspension does not switch painting back on
    // too early.
    explicit TViewUpdate(TQvGrid* View) : m_view(View), m_enabled(View->updatesEnabled())
    {
        m_view->setUpdatesEnabled(false);
    }
    ~TViewUpdate()
    {
        if (m_view)
            m_view->setUpdatesEnabled(m_enabled);
    }
    TViewUpdate(const TViewUpdate&) = delete;
    TViewUpdate& operator=(const TViewUpdate&) = delete;

private:
    // A QPointer, so the destructor does nothing if the grid was destroyed inside the block.
    QPointer<TQvGrid> m_view;
    bool m_enabled;
};

// The column shown at a place (a column's index in the view is its place).
int ColumnAt(const TQvGrid* View, int Index)
{
    // The header maps a place to a logical column; for example, after logical column 3 is moved to
    // the front, place 0 answers 3.
    return View->View()->header()->logicalIndex(Index);
}

bool HasGroupedColumn(const TQvGrid* View)
{
    return View->Model() && !View->Model()->GroupColumns().empty();
}

void ApplyColumn(TQvGrid* View, int Column, TQVXMLNode* Item, bool AutoWidth, bool CellMerging)
{
    TQvGridColumnOptions options = View->ColumnOptions(Column);
    bool number = false;
    // A ByBox value that is not a number, such as "" or "x", ungroups the column (-1).
    const int group = Attribute(Item, QStringLiteral("ByBox")).toInt(&number);
    options.GroupIndex = number ? group : -1;
    options.Visible = FlagFromText(Attribute(Item, QStringLiteral("Visible")), options.Visible);
    options.Caption = Attribute(Item, QStringLiteral("Caption"));
    // With AutoWidth the stored width is ignored, because AutoWidthColumns recomputes every width
    // after all columns are placed.
    if (!AutoWidth) {
        // In a banded view the band is as wide as its columns together.
        const int width = Attribute(Item, QStringLiteral("Width")).toInt(&number);
        if (number)
            options.Width = width;
    }
    // The root's CellMerg switch is ANDed in: when it is off, no column merges, whatever the
    // column's own attribute says.
    options.CellMerging = CellMerging && FlagFromText(Attribute(Item, QStringLiteral("CellMerg")), options.CellMerging);
    options.Moving = FlagFromText(Attribute(Item, QStringLiteral("Move")), options.Moving);
    options.Sorting = FlagFromText(Attribute(Item, QStringLiteral("Sort")), options.Sorting);
    options.Filtering = FlagFromText(Attribute(Item, QStringLiteral("Filter")), options.Filtering);
    options.Sizing = FlagFromText(Attribute(Item, QStringLiteral("Sizing")), options.Sizing);
    View->SetColumnOptions(Column, options);
}

} // namespace

bool FlagFromText(const QString& Text, bool Current)
{
    // For example, "" returns Current unchanged, while "0", "true" and "yes" all give false.
    if (Text.isEmpty())
        return Current;
    return Text == QLatin1String("1");
}

bool IsDBView(const TQvGrid* View)
{
    // Any grid counts as bound; only a null pointer does not, which makes FindColumnByField answer
    // -1.
    return View != nullptr;
}

int FindColumnByField(const TQvGrid* View, const QString& Name)
{
    return IsDBView(View) ? View->ColumnOfField(Name) : -1;
}

void UpdateBandVisibility(TQvGrid* View)
{
    View->UpdateBandVisibility();
}

bool LoadGridSettings(TQvGrid* View, const QString& GridName)
{
    const QvPtr<IQVGridConfig> config = HostGridConfig();
    if (!config)
        return false;
    try {
        NameGrid(config.get(), View, GridName);
        QvPtr<TQVXMLNode> layout;
        OleCheck(config->GetLayout(layout.out()), config.get());
        // When no layout is stored under these names, the grid keeps its designed layout and the
        // call answers false.
        if (!layout)
            return false;
        ApplyGridLayout(View, layout.get(), IsDBView(View));
        return true;
    } catch (const std::exception& e) {
        QvApplication->Log(llError, QStringLiteral("uGridTableViewHelper"), QStringLiteral("加载表格设置失败."),
                           ExceptionMessage(e));
        QvApplication->ShowHostMessage(QStringLiteral("加载表格设置失败."), 0);
        return false;
    }
}

void SetGridSettings(TQvGrid* View, bool Fixed, const QString& GridName, const QString& CustomFilter)
{
    const bool isDB = IsDBView(View);
    // A bound grid is edited only over an open data set; the message says whether the data set is
    // missing or closed.
    if (isDB && (!View->DataSet() || !View->DataSet()->Active())) {
        QvApplication->ShowHostMessage(View->DataSet() ? QStringLiteral("没有打开数据集, 加载表格设置失败.")
                                                       : QStringLiteral("没有指定数据集, 加载表格设置失败."),
                                       0);
        return;
    }
    const QvPtr<IQVGridConfig> config = HostGridConfig();
    if (!config)
        return;
    try {
        NameGrid(config.get(), View, GridName);
        // An unbound grid is always described as fixed, whatever the caller passed.
        const QString layout = DescribeGridLayout(View, isDB ? Fixed : true, isDB, CustomFilter);
        WordBool confirmed = QvFalse;
        OleCheck(config->Edit(reinterpret_cast<QvHandle>(FormOf(View)), QvWide(layout).in(), &confirmed), config.get());
        // Cancelling the dialog leaves the grid unchanged.
        if (!confirmed)
            return;
        QvPtr<TQVXMLNode> stored;
        // The layout is read back from the store rather than taken from the dialog text, so the
        // grid shows what was saved.
        OleCheck(config->GetLayout(stored.out()), config.get());
        if (stored)
            ApplyGridLayout(View, stored.get(), isDB);
    } catch (const std::exception& e) {
        // Raised again with the cause appended to the command's message.
        throw Exception(QStringLiteral("设置表格设置失败.") + ExceptionMessage(e));
    }
}

void DeleteGridSettings(TQvGrid* View, const QString& GridName)
{
    const QvPtr<IQVGridConfig> config = HostGridConfig();
    if (!config)
        return;
    try {
        NameGrid(config.get(), View, GridName);
        OleCheck(config->DeleteLayout(), config.get());
        QvApplication->ShowHostMessage(QStringLiteral("删除表格设置成功."), 0);
    } catch (const std::exception&) {
        // The cause is dropped; only the fixed message is raised.
        throw Exception(QStringLiteral("删除表格设置失败."));
    }
}

void AutoWidthColumns(TQvGrid* View)
{
    const QFontMetrics metrics = View->View()->fontMetrics();
    TMemTable* table = View->DataSet();
    // Without an active table, only the header text is measured.
    const int rows = table && table->Active() ? std::min(table->RecordCount(), AutoWidthRows) : 0;
    for (int column = 0; column < View->ColumnCount(); ++column) {
        TQvGridColumnOptions options = View->ColumnOptions(column);
        if (!options.Sizing)
            continue;
        // A column inside a valid band is measured by the band's caption instead of its own.
        const QString header = options.Band >= 0 && options.Band < View->BandCount() ? View->Band(options.Band).Caption
                                                                                     : options.Caption;
        int width = metrics.horizontalAdvance(header);
        for (int row = 0; row < rows; ++row)
            width = std::max(width, metrics.horizontalAdvance(View->Model()->CellDisplayText(row, column)));
        // Sortable columns get 30 extra pixels and others get 10; for example, a widest text of 64
        // pixels in a sortable column gives a width of 94.
        options.Width = width + (options.Sorting ? 30 : 10);
        View->SetColumnOptions(column, options);
    }
}

void AddFooterSummary(TQvGrid* View, int Column, TQvSummaryKind Kind, const QString& Format, bool IsDB,
                      bool UseFormat)
{
    const QString field = View->ColumnFieldName(Column);
    const TField* bound = field.isEmpty() || !View->DataSet() ? nullptr : View->DataSet()->FindField(field);
    // In a bound grid, a column without a data-set field can only count; any other kind becomes
    // none.
    if (IsDB && !bound && Kind != TQvSummaryKind::skCount)
        Kind = TQvSummaryKind::skNone;
    // A kind that SummaryKindAllowed rejects for the field's data type also becomes none.
    if (bound && !SummaryKindAllowed(Kind, bound->DataType()))
        Kind = TQvSummaryKind::skNone;
    // With UseFormat the given format is kept even for none, so a sum on a text field still shows
    // "合计(0.######)"; without it, none and count get no format and the other kinds get
    // PlainSummaryFormat.
    QString format;
    if (UseFormat)
        format = Format;
    else if (Kind != TQvSummaryKind::skNone && Kind != TQvSummaryKind::skCount)
        format = PlainSummaryFormat;
    View->AddFooterSummary(Column, Kind, format);
}

QString DescribeGridLayout(TQvGrid* View, bool Fixed, bool IsDB, const QString& CustomFilter)
{
    const QvPtr<TQVXMLDocument> document = QvApplication->NewXMLDocument();
    OleCheck(document->NewDocument(QvWide(QStringLiteral("Root")).in()), document.get());
    QvPtr<TQVXMLNode> root;
    OleCheck(document->GetDocumentElement(root.out()), document.get());

    const TQvGridViewOptions& view = View->ViewOptions();
    SetAttribute(root.get(), QStringLiteral("Indicator"), FlagText(view.Indicator));
    SetAttribute(root.get(), QStringLiteral("Indicator_Serial"), FlagText(view.IndicatorSerial));
    SetAttribute(root.get(), QStringLiteral("Footer"), FlagText(view.Footer));
    SetAttribute(root.get(), QStringLiteral("GroupBox"), FlagText(view.GroupByBox));
    SetAttribute(root.get(), QStringLiteral("Fixed"), FlagText(Fixed));
    SetAttribute(root.get(), QStringLiteral("ReadOnly"), FlagText(view.Editing));
    SetAttribute(root.get(), QStringLiteral("GroupsShow"), QString::number(view.GroupsShow));
    // CustomFilter is stored as the text of its own child element, not as an attribute.
    OleCheck(AddChild(document.get(), root.get(), QStringLiteral("CustomFilter"))->SetText(QvWide(CustomFilter).in()),
             root.get());

    const TQvGridSummaries* summaries = View->FooterSummaries();
    // Columns are walked by place, so the document lists them left to right, the order
    // ApplyGridLayout restores.
    for (int index = 0; index < View->ColumnCount(); ++index) {
        const int column = ColumnAt(View, index);
        const TQvGridColumnOptions options = View->ColumnOptions(column);
        // Columns whose header caption is hidden are left out of the document entirely.
        if (!options.HeaderCaptionShown)
            continue;
        const QString field = IsDB ? View->ColumnFieldName(column) : QString();
        const QvPtr<TQVXMLNode> item = AddChild(document.get(), root.get(), QStringLiteral("Ie"));
        SetAttribute(item.get(), QStringLiteral("ByBox"), QString::number(options.GroupIndex));
        // Fieldless or unbound columns are named by place; for example, the fourth place becomes
        // "Col_3".
        SetAttribute(item.get(), QStringLiteral("Name"), field.isEmpty() ? QStringLiteral("Col_%1").arg(index) : field);
        SetAttribute(item.get(), QStringLiteral("Caption"), options.Caption);
        SetAttribute(item.get(), QStringLiteral("Visible"), FlagText(options.Visible));
        SetAttribute(item.get(), QStringLiteral("Editing"), FlagText(options.Editing));
        SetAttribute(item.get(), QStringLiteral("Sizing"), FlagText(options.Sizing));
        SetAttribute(item.get(), QStringLiteral("Width"), QString::number(options.Width));
        SetAttribute(item.get(), QStringLiteral("Filter"), FlagText(options.Filtering));
        SetAttribute(item.get(), QStringLiteral("Sort"), FlagText(options.Sorting));
        SetAttribute(item.get(), QStringLiteral("Move"), FlagText(options.Moving));
        SetAttribute(item.get(), QStringLiteral("CellMerg"), FlagText(options.CellMerging));
        // A column without a field gets no summary attributes; IsNum "0" is written instead.
        if (field.isEmpty()) {
            SetAttribute(item.get(), QStringLiteral("IsNum"), QStringLiteral("0"));
            continue;
        }
        // An attribute is "1" when any footer item of the field has that kind, so two sums on one
        // field still write a single F_Sum.
        const std::vector<int> items = summaries->ItemsOfField(field);
        for (const TSummaryAttribute& summary : SummaryAttributes) {
            const bool present = std::any_of(items.begin(), items.end(),
                                             [&](int index) { return summaries->Item(index).Kind == summary.Kind; });
            SetAttribute(item.get(), QString::fromLatin1(summary.Attribute), FlagText(present));
        }
    }
    QvWide text;
    OleCheck(document->GetXML(text.out()), document.get());
    return text.toQString();
}

void ApplyGridLayout(TQvGrid* View, TQVXMLNode* Layout, bool IsDB)
{
    // Only an exact "1" switches these on; a missing attribute turns them off.
    const bool autoWidth = Attribute(Layout, QStringLiteral("AutoWidth")) == QLatin1String("1");
    const QString serial = Attribute(Layout, QStringLiteral("Indicator_Serial"));
    const QString indicator = Attribute(Layout, QStringLiteral("Indicator"));
    const bool cellMerging = Attribute(Layout, QStringLiteral("CellMerg")) == QLatin1String("1");
    const bool groupBox = Attribute(Layout, QStringLiteral("GroupBox")) == QLatin1String("1");
    const bool footer = Attribute(Layout, QStringLiteral("Footer")) == QLatin1String("1");
    const bool footerFormat = Attribute(Layout, QStringLiteral("FooterFormat")) == QLatin1String("1");
    const QString fixedText = IsDB ? Attribute(Layout, QStringLiteral("Fixed")) : QString();
    // When fixed, the applied columns are capped at the grid's column count; an unbound grid, or a
    // bound one without the attribute, is always fixed.
    const bool fixed = !IsDB || fixedText.isEmpty() || fixedText == QLatin1String("1");
    bool number = false;
    // A missing or non-numeric GroupsShow counts as 1.
    int groupsShow = Attribute(Layout, QStringLiteral("GroupsShow")).toInt(&number);
    if (!number)
        groupsShow = 1;

    {
        // TViewUpdate lives only in this block, so painting resumes before grouped rows are
        // collapsed or expanded below.
        TViewUpdate update(View);
        TQvGridViewOptions options = View->ViewOptions();
        options.GroupsShow = groupsShow;
        options.Indicator = indicator == QLatin1String("1") || serial == QLatin1String("1");
        options.IndicatorSerial = serial == QLatin1String("1");
        options.GroupByBox = groupBox;
        options.Footer = footer;
        options.MultiRowFooter = footer;
        options.ColumnAutoWidth = false;
        options.GroupFooters = groupBox ? TQvGroupFooters::gfVisibleWhenExpanded : TQvGroupFooters::gfInvisible;
        options.GroupSummaryAligned = groupBox;
        View->SetViewOptions(options);
        // Existing footer summaries are cleared first, so the document's flags alone decide the
        // footer.
        View->ClearFooterSummaries();

        int32_t children = 0;
        OleCheck(Layout->GetChildCount(&children), Layout);
        // index counts only "Ie" children, so other children such as CustomFilter do not shift the
        // places.
        int index = -1;
        for (int32_t i = 0; i < children; ++i) {
            QvPtr<TQVXMLNode> item;
            OleCheck(Layout->GetChild(i, item.out()), Layout);
            if (NodeName(item.get()) != QLatin1String("Ie"))
                continue;
            ++index;
            // With fixed, extra items stop at the grid's last place; for example, 8 items for 6
            // columns apply only the first 6.
            if (fixed && index > View->ColumnCount() - 1)
                break;
            // Bound grids match items by field name and unbound grids by place; an item whose
            // column is not found is skipped but still uses up its place.
            const int column = IsDB ? FindColumnByField(View, Attribute(item.get(), QStringLiteral("Name")))
                                    : (index < View->ColumnCount() ? ColumnAt(View, index) : -1);
            if (column < 0)
                continue;
            // The target place is clamped to the last place.
            View->MoveColumn(column, std::min(index, View->ColumnCount() - 1));
            ApplyColumn(View, column, item.get(), autoWidth, cellMerging);
            for (const TSummaryAttribute& summary : SummaryAttributes)
                if (Attribute(item.get(), QString::fromLatin1(summary.Attribute)) == QLatin1String("1"))
                    AddFooterSummary(View, column, summary.Kind, QString::fromUtf8(summary.Format), IsDB, footerFormat);
        }
        // Bands are refreshed after the columns' visibility is set, so a band left with nothing
        // visible is hidden.
        if (View->BandCount() > 0)
            UpdateBandVisibility(View);
        // Widths are measured last, once Sizing and the band captions are final.
        if (autoWidth)
            AutoWidthColumns(View);
    }
    if (HasGroupedColumn(View)) {
        // GroupsShow 2 collapses all groups; any other value expands them.
        if (groupsShow == 2)
            View->FullCollapse();
        else
            View->FullExpand();
    }
}

// ---------------------------------------------------------------------------
// The layout commands of a grid's context menu and the load on first show.

namespace {

// Owned by the grid as its QObject parent, so it is destroyed with the grid; InstalledMark makes a
// second InstallGridSettings do nothing.
class TGridSettingsInstaller : public QObject {
public:
    TGridSettingsInstaller(TQvGrid* Grid, const QString& GridName) : QObject(Grid), m_grid(Grid), m_gridName(GridName)
    {
        // The grid's own entries, apart from those other helpers add.
        QMenu* menu = Grid->GridMenu();
        // The separator is added only when the menu already has entries.
        if (!menu->isEmpty())
            menu->addSeparator();
        AddCommand(menu, QStringLiteral("表格设置"), [this] { SetGridSettings(m_grid, true, m_gridName, QString()); });
        AddCommand(menu, QStringLiteral("删除表格设置"), [this] { DeleteGridSettings(m_grid, m_gridName); });
        AddCommand(menu, QStringLiteral("自动宽度"), [this] { AutoWidthColumns(m_grid); });
        Grid->setProperty(InstalledMark, true);
        // An already visible grid loads on the next turn of the event loop; a hidden grid waits
        // for its first Show event.
        if (Grid->isVisible())
            QMetaObject::invokeMethod(this, [this] { LoadOnceBound(); }, Qt::QueuedConnection);
        else
            Grid->installEventFilter(this);
    }

    static constexpr const char* InstalledMark = "qvGridSettings";

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // The form finishes its own first show (where windows bind their
        // grids) before the layout is loaded.
        if (Watched == m_grid && Event->type() == QEvent::Show) {
            // The filter removes itself, so only the first show triggers a load.
            m_grid->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this] { LoadOnceBound(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    template <class Command>
    void AddCommand(QMenu* Menu, const QString& Caption, Command command)
    {
        QAction* action = Menu->addAction(Caption);
        // Each command runs through QvGuard, so the exceptions that SetGridSettings and
        // DeleteGridSettings raise go there instead of out of the slot.
        connect(action, &QAction::triggered, this, [command] { QvGuard(command); });
    }

    void LoadOnceBound()
    {
        // A grid that is not yet bound has no columns; the load waits for ColumnsChanged over a
        // queued single-shot connection and reconnects only if the grid is still empty.
        if (m_grid->ColumnCount() == 0) {
            connect(m_grid, &TQvGrid::ColumnsChanged, this, &TGridSettingsInstaller::LoadOnceBound,
                    static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
            return;
        }
        QvGuard([this] { LoadGridSettings(m_grid, m_gridName); });
    }

    TQvGrid* m_grid;
    QString m_gridName;
};

} // namespace

void InstallGridSettings(TQvGrid* Grid, const QString& GridName)
{
    // The mark lives on the grid, so a later call with another GridName keeps the first name.
    if (!Grid->property(TGridSettingsInstaller::InstalledMark).toBool())
        new TGridSettingsInstaller(Grid, GridName);
}

void InstallGridSettingsOfForm(QWidget* Form)
{
    // Unnamed grids are skipped, since their layouts would be filed under an empty grid name.
    for (TQvGrid* grid : Form->findChildren<TQvGrid*>())
        if (!grid->objectName().isEmpty())
            InstallGridSettings(grid);
}
