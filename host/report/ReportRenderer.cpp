/*
 * Compiles a report layout into bands holding parsed expressions and text templates. It walks
 * those bands as a resumable stream over nested data regions, splits the stream into pages and
 * draws pages with any QPainter. The Impl constructor gathers data sets and variables and compiles
 * every band up front, so syntax and data-set errors surface before any output. pageCount lays out
 * all pages once without drawing and keeps the StreamState at each page start. drawPage restarts
 * from the saved state of a page, lays that page out again with the real page total, and draws it.
 * BandContext answers names, aggregates and built-in values while expressions are evaluated.
 */
#include "report/ReportRenderer.h"

#include "report/LayoutXml.h"
#include "report/TextTemplate.h"

#include <QSaveFile>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <array>
#include <functional>
#include <cmath>

namespace qvreport {

namespace {

// The nesting depth of data regions. Frames and entries are fixed arrays of this size, and deeper
// nesting throws instead of overflowing them.
constexpr int MaxFrames = LayoutLimits::MaxDataDepth;
constexpr int MaxGroups = LayoutLimits::MaxGroups;
// Heights are measured at this resolution whatever the output device.
constexpr double MeasureDotsPerMm = 1200.0 / 25.4;
// While laying out, TotalPages is not known yet: texts are measured with
// this stand-in, in both passes, so the passes break pages alike.
constexpr int TotalPagesStandIn = 99999;
// A tolerance added to the page bottom, so a band that fits exactly is not pushed to the next page
// by rounding in the millimetre sums.
constexpr double Epsilon = 1e-6;

// The rows of one data region: all rows of its data set, or the detail
// rows of one master row.
struct RowSet {
    const DataSet* data = nullptr;
    const std::vector<int>* rows = nullptr;
    int count = 0;

    // Without an index list, a position is the row number itself. With one, for example rows {4,
    // 9}, position 1 maps to row 9.
    int at(int position) const { return rows ? (*rows)[static_cast<size_t>(position)] : position; }
};

RowSet allRows(const DataSet* data)
{
    // A null data set gives an empty row set rather than a crash later.
    return RowSet{data, nullptr, data ? data->rowCount() : 0};
}

// A layout object with its parsed parts. image holds decoded static image data, and imageColumn is
// the column of the band's data set that supplies an image per row, or -1.
struct CompiledObject {
    const ReportObject* spec = nullptr;
    TextTemplate text;
    Expression visible;
    QFont font;
    int flags = 0;
    QImage image;
    int imageColumn = -1;
};

struct CompiledBand {
    const Band* spec = nullptr;
    QString caption;
    std::vector<CompiledObject> objects;
    Expression visible;
    bool measured = false;       // has text that grows
    bool keepWithNext = false;   // data and group headers
    // This is mutable because check() reaches the band only through the const pointer held in an
    // Item.
    mutable bool checked = false;   // evaluated once before anything is printed
};

struct CompiledGroup {
    Expression by;
    std::optional<CompiledBand> header;
    std::optional<CompiledBand> footer;
};

// masterColumn and detailColumn stay -1 for top-level and unlinked regions. Such a region shows
// all rows of its data set, even when it is nested.
struct CompiledRegion {
    const DataRegion* spec = nullptr;
    const DataSet* data = nullptr;
    int masterColumn = -1;
    int detailColumn = -1;
    std::optional<CompiledBand> header;
    std::vector<CompiledGroup> groups;
    CompiledBand row;
    std::vector<std::unique_ptr<CompiledRegion>> details;
    std::optional<CompiledBand> footer;
};

// One data region being walked.
enum class Phase { Header, GroupHeader, Row, Details, GroupFooter, Footer, Done };

// The meaning of level depends on phase. In GroupHeader it is the next group header to emit, in
// Details the next detail region, and in GroupFooter the group being closed, counting down.
// groupStart and groupEnd hold the half-open position range of the current group at each level.
struct Frame {
    const CompiledRegion* region = nullptr;
    RowSet rows;
    int pos = 0;
    Phase phase = Phase::Header;
    int level = 0;
    std::array<int, MaxGroups> groupStart{};
    std::array<int, MaxGroups> groupEnd{};
};

enum class Stage { Title, Data, Summary, End };

// Where the band sequence stands: small and copied freely (a page start is
// one of these).
struct StreamState {
    // regionIndex is the next top-level region to start. depth is the number of active frames, and
    // only frames[0..depth) are meaningful.
    Stage stage = Stage::Title;
    int regionIndex = 0;
    int depth = 0;
    std::array<Frame, MaxFrames> frames;
};

// The data context of a band: per enclosing data region, its rows and the
// current one.
struct Entry {
    const CompiledRegion* region = nullptr;
    RowSet rows;
    int position = -1;   // within rows; -1 none
    int row = -1;        // in the data set; -1 none
    // These bounds are narrowed to the current group only for the innermost entry of a group band.
    // Otherwise they span all rows.
    int groupBegin = 0;
    int groupEnd = 0;
};

struct Item {
    // A band occurrence together with the data context it is evaluated in. groupLevel is -1 except
    // for group headers and footers.
    const CompiledBand* band = nullptr;
    int depth = 0;
    int groupLevel = -1;
    std::array<Entry, MaxFrames> entries;
};

struct PageInfo {
    int page = 0;           // 0-based
    int totalPages = TotalPagesStandIn;
    // Filled while bands are placed, and read by page-scope aggregates.
    std::vector<std::pair<const DataSet*, int>> rows;   // data rows placed on the page
};

// Stored as an int in NameBinding.kind, and read back by casting.
enum class BindingKind { None, EntryField, GlobalField, Variable, BuiltIn };
enum class BuiltIn { Page, TotalPages, Row, Date, Now };

const std::vector<std::unique_ptr<CompiledRegion>>& noDetails()
{
    // An empty list for range-for loops over details when an entry has no region.
    static const std::vector<std::unique_ptr<CompiledRegion>> none;
    return none;
}

bool isGroupBand(const CompiledBand* band)
{
    return band->spec->kind == BandKind::GroupHeader || band->spec->kind == BandKind::GroupFooter;
}

QFont makeFont(const FontSpec& spec)
{
    QFont font(spec.family);
    font.setPointSizeF(spec.size);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    // Hinting is turned off so that text widths depend less on the device resolution. This keeps
    // line breaks measured on measureDevice close to those drawn on the printer or PDF.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

int textFlags(const ReportObject& o)
{
    // Example: centered, bottom-aligned, wrapping text gives AlignHCenter | AlignBottom |
    // TextWordWrap.
    int flags = o.hAlign == HAlign::Left ? Qt::AlignLeft : o.hAlign == HAlign::Center ? Qt::AlignHCenter : Qt::AlignRight;
    flags |= o.vAlign == VAlign::Top ? Qt::AlignTop : o.vAlign == VAlign::Middle ? Qt::AlignVCenter : Qt::AlignBottom;
    if (o.wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

const QPaintDevice& measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        // 1200/25.4 dots per mm times 1000 is about 47244 dots per metre, set on both axes.
        const int dotsPerMeter = static_cast<int>(std::lround(MeasureDotsPerMm * 1000));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

} // namespace

class ReportDocument::Impl {
public:
    // m_layout refers into m_input, so m_input must be declared before it, as it is. Data sets are
    // collected before compiling because compileRegion looks them up.
    explicit Impl(ReportInput input) : m_input(std::move(input)), m_layout(m_input.layout)
    {
        collectDataSets();
        collectVariables();
        if (m_layout.title)
            m_title = compileBand(*m_layout.title, nullptr);
        if (m_layout.pageHeader)
            m_pageHeader = compileBand(*m_layout.pageHeader, nullptr);
        if (m_layout.pageFooter)
            m_pageFooter = compileBand(*m_layout.pageFooter, nullptr);
        if (m_layout.summary)
            m_summary = compileBand(*m_layout.summary, nullptr);
        // Top-level regions have no parent, so they never get a master/detail link.
        for (const DataRegion& region : m_layout.data)
            m_regions.push_back(compileRegion(region, nullptr));
    }

    const ReportLayout& layout() const { return m_layout; }
    // Width and height are in millimetres. print builds a QPageSize in millimetres from this
    // value.
    QSizeF pageSize() const { return QSizeF(m_layout.page.pageWidth(), m_layout.page.pageHeight()); }

    // The result is computed once and cached. Layout or evaluation errors therefore throw here, on
    // the first call, before print or writePdf draw anything.
    int pageCount()
    {
        if (!m_pageStarts.empty())
            return static_cast<int>(m_pageStarts.size());
        StreamState state;
        std::vector<StreamState> starts;
        bool more = true;
        // Every page records its starting state before it is laid out. At least one page always
        // exists, even when no band is shown.
        for (int page = 0; more; ++page) {
            starts.push_back(state);
            PageInfo info;
            info.page = page;
            more = layoutPage(state, info, nullptr);
        }
        m_pageStarts = std::move(starts);
        return static_cast<int>(m_pageStarts.size());
    }

    void drawPage(QPainter& painter, int page, double dotsPerMm)
    {
        const int total = pageCount();
        if (page < 0 || page >= total)
            throw ReportError(QStringLiteral("没有第%1页（共%2页）").arg(page + 1).arg(total));
        // The saved start is copied, so drawing never changes the cache and pages can be drawn in
        // any order.
        StreamState state = m_pageStarts[static_cast<size_t>(page)];
        PageInfo info;
        info.page = page;
        info.totalPages = total;
        Drawer drawer{&painter, dotsPerMm};
        layoutPage(state, info, &drawer);
    }

    // ---------------------------------------------------------------------
    // Names and aggregates

    class BandContext : public EvalContext {
    public:
        BandContext(Impl& doc, const Item& item, const PageInfo* page, bool measuring)
            : m_doc(doc), m_item(item), m_page(page), m_measuring(measuring)
        {
        }

        Value name(const NameRef& ref) override
        {
            NameBinding& binding = ref.binding;
            // The binding is cached on the NameRef itself and tagged with its document. A binding
            // made for a different document is resolved again.
            if (binding.owner != &m_doc)
                binding = resolve(ref);
            switch (static_cast<BindingKind>(binding.kind)) {
            case BindingKind::EntryField: {
                const Entry& entry = m_item.entries[static_cast<size_t>(binding.slot)];
                // With no current row, for example in a header of an empty region, the field is
                // blank.
                return entry.row < 0 ? Value() : Value::text(entry.rows.data->cell(entry.row, binding.column));
            }
            case BindingKind::GlobalField: {
                const DataSet& data = *m_doc.m_dataSets[static_cast<size_t>(binding.slot)];
                // A field of a data set outside the band's regions reads that set's first row, and
                // is blank when the set is empty.
                return data.rowCount() == 0 ? Value() : Value::text(data.cell(0, binding.column));
            }
            case BindingKind::Variable:
                return Value::text(m_doc.m_variables[static_cast<size_t>(binding.slot)].second);
            case BindingKind::BuiltIn:
                return builtIn(static_cast<BuiltIn>(binding.slot));
            case BindingKind::None:
                break;
            }
            return Value();
        }

        Value aggregate(const AggregateCall& call) override
        {
            if (call.binding.owner != &m_doc)
                call.binding = aggregateTarget(call);
            const bool inEntry = static_cast<BindingKind>(call.binding.kind) == BindingKind::EntryField;
            const int slot = call.binding.slot;
            const DataSet* data = inEntry ? m_item.entries[static_cast<size_t>(slot)].rows.data
                                          : m_doc.m_dataSets[static_cast<size_t>(slot)].get();
            Accumulator sum(call);
            // Each visited row is evaluated in a copy of the item with that row made current. For
            // a data set outside the context, the copy gets one more entry, so that names resolve
            // to that set first.
            const auto visit = [&](int row, int position) {
                Item sub = m_item;
                if (inEntry) {
                    Entry& entry = sub.entries[static_cast<size_t>(slot)];
                    entry.row = row;
                    entry.position = position;
                } else {
                    if (sub.depth >= MaxFrames)
                        throw ReportError(QStringLiteral("汇总嵌套太深"));
                    Entry& entry = sub.entries[static_cast<size_t>(sub.depth++)];
                    entry = Entry();
                    entry.rows = allRows(data);
                    entry.row = row;
                    entry.position = position;
                }
                BandContext context(m_doc, sub, m_page, m_measuring);
                sum.add(call.evaluateArgument(context));
            };
            // Page scope adds up the rows of this set placed on the page so far. The page footer
            // is drawn after the band loop, so there it covers the whole page. Without page info
            // it adds nothing.
            if (call.scope == AggregateScope::Page) {
                if (m_page) {
                    int position = 0;
                    for (const auto& [set, row] : m_page->rows)
                        if (set == data)
                            visit(row, position++);
                }
            } else if (call.scope == AggregateScope::Report) {
                // Report scope visits every row of the data set, whatever region the band is in.
                for (int row = 0; row < data->rowCount(); ++row)
                    visit(row, row);
            } else if (inEntry) {
                const Entry& entry = m_item.entries[static_cast<size_t>(slot)];
                // Only a group band working on its own innermost region is limited to its group.
                // For example, a group spanning positions 3 to 6 visits 3, 4 and 5. Any other band
                // visits all rows of that entry, so a data footer totals its whole region.
                const bool groupRange = slot == m_item.depth - 1 && isGroupBand(m_item.band);
                const int begin = groupRange ? entry.groupBegin : 0;
                const int end = groupRange ? entry.groupEnd : entry.rows.count;
                for (int position = begin; position < end; ++position)
                    visit(entry.rows.at(position), position);
            } else {
                // An aggregate over a data set outside the band's context falls back to the detail
                // rows of the current master row, or to all rows.
                const RowSet rows = detailRowsOfCurrent(data);
                for (int position = 0; position < rows.count; ++position)
                    visit(rows.at(position), position);
            }
            return sum.result();
        }

        QString amountInWords(Currency amount) override
        {
            if (!m_doc.m_input.amountInWords)
                throw ReportError(QStringLiteral("没有金额大写的转换"));
            // The converter comes from the ReportInput. Layouts that use amounts in words fail
            // when none is given.
            return m_doc.m_input.amountInWords(amount);
        }

        // The time comes from the input rather than the clock, so both layout passes and every
        // page agree.
        QDateTime now() override { return m_doc.m_input.now; }

    private:
        // Adds up the values of one aggregate exactly.
        class Accumulator {
        public:
            explicit Accumulator(const AggregateCall& call) : m_call(call) {}

            void add(const Value& value)
            {
                // An aggregate without an argument counts every visited row. With an argument,
                // blank values are skipped and not counted.
                if (!m_call.argument) {
                    ++m_count;
                    return;
                }
                if (value.isBlank())
                    return;
                ++m_count;
                switch (m_call.kind) {
                case AggregateKind::Sum:
                case AggregateKind::Avg: {
                    const std::optional<Currency> number = value.toNumber();
                    if (!number)
                        throw ReportError(QStringLiteral("%1 的值“%2”不是数字").arg(m_call.kindName(), value.toText()));
                    // Sums are added as Currency amounts rather than doubles, so decimal amounts
                    // add up exactly.
                    m_sum = addAmounts(m_sum, *number);
                    break;
                }
                case AggregateKind::Min:
                    // The first non-blank value starts the running minimum or maximum, and
                    // Value::compare decides after that.
                    if (m_extreme.isNull() || Value::compare(value, m_extreme) < 0)
                        m_extreme = value;
                    break;
                case AggregateKind::Max:
                    if (m_extreme.isNull() || Value::compare(value, m_extreme) > 0)
                        m_extreme = value;
                    break;
                case AggregateKind::Count:
                    break;
                }
            }

            Value result() const
            {
                switch (m_call.kind) {
                case AggregateKind::Sum:
                    return Value::number(m_sum);
                case AggregateKind::Count:
                    return Value::number(Currency::fromUnits(m_count));
                case AggregateKind::Avg:
                    // The average runs over counted, non-blank values only. Values 10, blank and
                    // 20 give count 2 and average 15. With no values it is blank.
                    return m_count == 0 ? Value() : Value::number(divideAmounts(m_sum, Currency::fromUnits(m_count)));
                case AggregateKind::Min:
                case AggregateKind::Max:
                    return m_extreme;
                }
                return Value();
            }

        private:
            const AggregateCall& m_call;
            Currency m_sum;
            int64_t m_count = 0;
            Value m_extreme;
        };

        Value builtIn(BuiltIn which) const
        {
            switch (which) {
            case BuiltIn::Page:
                // Page numbers are 1-based. Without a page, for example while evaluating group
                // keys, Page is 1.
                return Value::number(Currency::fromUnits(m_page ? m_page->page + 1 : 1));
            case BuiltIn::TotalPages:
                return Value::number(Currency::fromUnits(m_measuring || !m_page ? TotalPagesStandIn : m_page->totalPages));
            case BuiltIn::Row: {
                // Row is the 1-based position within the innermost region's rows. Positions are
                // counted within the rows of the current master, so a detail region starts again
                // at 1 for each master row.
                if (m_item.depth == 0)
                    return Value();
                const Entry& entry = m_item.entries[static_cast<size_t>(m_item.depth - 1)];
                return entry.position < 0 ? Value() : Value::number(Currency::fromUnits(entry.position + 1));
            }
            case BuiltIn::Date:
                // Date is midnight of the input's current day.
                return Value::dateTime(QDateTime(m_doc.m_input.now.date(), QTime(0, 0)));
            case BuiltIn::Now:
                return Value::dateTime(m_doc.m_input.now);
            }
            return Value();
        }

        NameBinding binding(BindingKind kind, int slot, int column = -1) const
        {
            NameBinding b;
            b.owner = &m_doc;
            b.kind = static_cast<int>(kind);
            b.slot = slot;
            b.column = column;
            return b;
        }

        // A field of the name: in the data of an enclosing region (innermost
        // first), else in any data set (its first row).
        std::optional<NameBinding> resolveField(const NameRef& ref) const
        {
            // A name qualified with a data set must name an existing set and column, or the report
            // fails. If that set is also the data of an enclosing region, the current row is used
            // instead of the first row.
            if (!ref.dataSet.isEmpty()) {
                const int global = m_doc.dataSetIndex(ref.dataSet);
                if (global < 0)
                    throw ReportError(QStringLiteral("没有数据集[%1]").arg(ref.dataSet));
                const DataSet* data = m_doc.m_dataSets[static_cast<size_t>(global)].get();
                const int column = data->columnIndex(ref.name);
                if (column < 0)
                    throw ReportError(QStringLiteral("数据集[%1]没有字段[%2]").arg(ref.dataSet, ref.name));
                for (int slot = m_item.depth - 1; slot >= 0; --slot)
                    if (m_item.entries[static_cast<size_t>(slot)].rows.data == data)
                        return binding(BindingKind::EntryField, slot, column);
                return binding(BindingKind::GlobalField, global, column);
            }
            // An unqualified name is looked up from the innermost region outward. When both master
            // and detail have a field "Id", the detail's is used.
            for (int slot = m_item.depth - 1; slot >= 0; --slot) {
                const DataSet* data = m_item.entries[static_cast<size_t>(slot)].rows.data;
                const int column = data ? data->columnIndex(ref.name) : -1;
                if (column >= 0)
                    return binding(BindingKind::EntryField, slot, column);
            }
            return std::nullopt;
        }

        std::optional<NameBinding> resolveGlobalField(const NameRef& ref) const
        {
            for (size_t i = 0; i < m_doc.m_dataSets.size(); ++i) {
                const int column = m_doc.m_dataSets[i]->columnIndex(ref.name);
                if (column >= 0)
                    return binding(BindingKind::GlobalField, static_cast<int>(i), column);
            }
            return std::nullopt;
        }

        // The order of lookup is enclosing region fields, then variables, then built-ins, then any
        // data set's first row. So a column named "page" in an enclosing region hides the variable
        // of that name, and a variable named "page" hides the built-in.
        NameBinding resolve(const NameRef& ref) const
        {
            if (std::optional<NameBinding> field = resolveField(ref))
                return *field;
            const int variable = m_doc.variableIndex(ref.name);
            if (variable >= 0)
                return binding(BindingKind::Variable, variable);
            static const QList<std::pair<QString, BuiltIn>> builtIns = {
                {QStringLiteral("page"), BuiltIn::Page}, {QStringLiteral("totalpages"), BuiltIn::TotalPages},
                {QStringLiteral("row"), BuiltIn::Row},   {QStringLiteral("date"), BuiltIn::Date},
                {QStringLiteral("now"), BuiltIn::Now}};
            const QString lower = ref.name.toLower();
            for (const auto& [name, which] : builtIns)
                if (name == lower)
                    return binding(BindingKind::BuiltIn, static_cast<int>(which));
            if (std::optional<NameBinding> field = resolveGlobalField(ref))
                return *field;
            throw ReportError(QStringLiteral("未知的字段或变量[%1]").arg(ref.display()));
        }

        // The rows an aggregate adds up: the data of the first name that is a
        // field; without one, the band's own data.
        NameBinding aggregateTarget(const AggregateCall& call) const
        {
            for (const NameRef* ref : call.names) {
                std::optional<NameBinding> field = resolveField(*ref);
                // An unqualified name that is a variable is not looked up in other data sets. This
                // keeps Sum over a variable from adding up some other set's column.
                if (!field && ref->dataSet.isEmpty() && m_doc.variableIndex(ref->name) < 0)
                    field = resolveGlobalField(*ref);
                if (field)
                    return *field;
            }
            // Without a field argument the aggregate runs over the band's innermost region.
            // Outside any region it runs over the first top-level region's data. These bindings
            // carry no column.
            if (m_item.depth > 0)
                return binding(BindingKind::EntryField, m_item.depth - 1);
            if (!m_doc.m_regions.empty() && m_doc.m_regions.front()->data) {
                const int global = m_doc.dataSetIndexOf(m_doc.m_regions.front()->data);
                return binding(BindingKind::GlobalField, global);
            }
            throw ReportError(QStringLiteral("%1() 没有可汇总的数据").arg(call.kindName()));
        }

        // A data set outside the band's context: the detail rows of the
        // current master row when it is the data of a detail region of the
        // band's region, else all of its rows.
        RowSet detailRowsOfCurrent(const DataSet* data) const
        {
            if (m_item.depth > 0) {
                const Entry& entry = m_item.entries[static_cast<size_t>(m_item.depth - 1)];
                // Example: a master row band that sums a field of one of its detail sets gets only
                // the detail rows belonging to that master row.
                for (const std::unique_ptr<CompiledRegion>& detail : entry.region ? entry.region->details : noDetails())
                    if (detail->data == data)
                        return m_doc.detailRows(*detail, entry.rows.data, entry.row);
            }
            return allRows(data);
        }

        Impl& m_doc;
        const Item& m_item;
        const PageInfo* m_page;
        bool m_measuring;
    };

private:

    struct Drawer {
        QPainter* painter;
        double dotsPerMm;
    };

    // ---------------------------------------------------------------------
    // Compiling

    void collectDataSets()
    {
        // Indexed sets come first, and m_indexSlots maps each handed-over index to its slot so
        // "#N" can find it. Null sets are skipped in both loops.
        for (auto it = m_input.indexedDataSets.cbegin(); it != m_input.indexedDataSets.cend(); ++it) {
            if (!it.value())
                continue;
            m_indexSlots.insert(it.key(), static_cast<int>(m_dataSets.size()));
            m_dataSets.push_back(it.value());
        }
        for (const DataSetPtr& data : std::as_const(m_input.namedDataSets))
            if (data)
                m_dataSets.push_back(data);
    }

    void collectVariables()
    {
        for (const VariableDefault& variable : std::as_const(m_layout.variables))
            setVariable(variable.name, variable.value);
        for (auto it = m_input.variables.cbegin(); it != m_input.variables.cend(); ++it)
            setVariable(it.key(), it.value());
    }

    void setVariable(const QString& name, const QString& value)
    {
        for (auto& [known, text] : m_variables) {
            if (known == name) {
                text = value;
                return;
            }
        }
        m_variables.emplace_back(name, value);
    }

    int variableIndex(const QString& name) const
    {
        // An exact name wins. Otherwise the first variable, in insertion order, that matches
        // ignoring case is used.
        for (size_t i = 0; i < m_variables.size(); ++i)
            if (m_variables[i].first == name)
                return static_cast<int>(i);
        for (size_t i = 0; i < m_variables.size(); ++i)
            if (m_variables[i].first.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }

    // "#N" the N-th handed-over data set, else by name (any letter case).
    int dataSetIndex(const QString& name) const
    {
        // "#2" gives the slot of handed-over index 2. A non-number or an unknown index gives -1
        // instead of falling back to a name lookup.
        if (name.startsWith(u'#')) {
            bool ok = false;
            const int index = name.mid(1).toInt(&ok);
            return ok ? m_indexSlots.value(index, -1) : -1;
        }
        for (size_t i = 0; i < m_dataSets.size(); ++i)
            if (m_dataSets[i]->name().compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    }

    int dataSetIndexOf(const DataSet* data) const
    {
        for (size_t i = 0; i < m_dataSets.size(); ++i)
            if (m_dataSets[i].get() == data)
                return static_cast<int>(i);
        return -1;
    }

    QString knownDataSets() const
    {
        QStringList names;
        for (const DataSetPtr& data : m_dataSets)
            names << (data->name().isEmpty() ? QStringLiteral("(未命名)") : data->name());
        // Used only in error text, to list the data sets the layout could have named.
        return names.isEmpty() ? QStringLiteral("没有数据集") : QStringLiteral("已有：") + names.join(u'、');
    }

    CompiledBand compileBand(const Band& band, const CompiledRegion* region, const QString& group = QString())
    {
        CompiledBand compiled;
        compiled.spec = &band;
        // The caption names the band in error messages, adding the region's data set and the group
        // expression when there are any.
        compiled.caption = bandKindCaption(band.kind);
        if (region)
            compiled.caption += QStringLiteral("[%1]").arg(region->spec->dataSet);
        if (!group.isEmpty())
            compiled.caption += QStringLiteral("[%1]").arg(group);
        compiled.keepWithNext = band.kind == BandKind::DataHeader || band.kind == BandKind::GroupHeader;
        compiled.visible = parseExpression(band.visibleIf, compiled.caption, QStringLiteral("显示条件"));
        for (const ReportObject& object : band.objects) {
            CompiledObject c;
            c.spec = &object;
            const QString where = objectName(compiled, object);
            c.visible = parseExpression(object.visibleIf, where, QStringLiteral("显示条件"));
            if (object.kind == ObjectKind::Text) {
                try {
                    c.text = TextTemplate::parse(object.text);
                } catch (const ReportError& e) {
                    throw ReportError(QStringLiteral("%1：%2").arg(where, e.text()));
                }
                c.font = makeFont(object.font);
                c.flags = textFlags(object);
                // A band needs measuring if any text object can grow. Otherwise bandHeight uses
                // the fixed height without evaluating text.
                compiled.measured = compiled.measured || object.canGrow;
            } else if (object.kind == ObjectKind::Image) {
                if (!object.imageField.isEmpty()) {
                    // Image fields must be columns of the band's own region. Bands outside any
                    // region cannot use them.
                    c.imageColumn = region && region->data ? region->data->columnIndex(object.imageField) : -1;
                    if (c.imageColumn < 0)
                        throw ReportError(QStringLiteral("%1：图片字段[%2]不在这个数据带的数据集中").arg(where, object.imageField));
                } else if (!object.imageData.isEmpty() && !c.image.loadFromData(object.imageData)) {
                    throw ReportError(QStringLiteral("%1：图片数据无法识别").arg(where));
                }
            }
            compiled.objects.push_back(std::move(c));
        }
        return compiled;
    }

    static QString objectName(const CompiledBand& band, const ReportObject& object)
    {
        if (!object.name.isEmpty())
            return QStringLiteral("%1的对象[%2]").arg(band.caption, object.name);
        // Unnamed objects are identified in errors by the first 30 characters of their text.
        return QStringLiteral("%1的对象“%2”").arg(band.caption, object.text.left(30));
    }

    static Expression parseExpression(const QString& text, const QString& where, const QString& what)
    {
        try {
            return Expression::parse(text);
        } catch (const ReportError& e) {
            throw ReportError(QStringLiteral("%1的%2 [%3] 有误：%4").arg(where, what, text, e.text()));
        }
    }

    std::unique_ptr<CompiledRegion> compileRegion(const DataRegion& spec, const CompiledRegion* parent)
    {
        auto region = std::make_unique<CompiledRegion>();
        region->spec = &spec;
        const int index = dataSetIndex(spec.dataSet);
        if (index < 0)
            throw ReportError(QStringLiteral("数据带使用的数据集[%1]不存在（%2）").arg(spec.dataSet, knownDataSets()));
        region->data = m_dataSets[static_cast<size_t>(index)].get();
        // Only nested regions with a master field are linked, and both key columns must exist.
        if (parent && !spec.masterField.isEmpty()) {
            region->masterColumn = parent->data->columnIndex(spec.masterField);
            region->detailColumn = region->data->columnIndex(spec.detailField);
            if (region->masterColumn < 0)
                throw ReportError(QStringLiteral("主数据集[%1]没有字段[%2]").arg(parent->spec->dataSet, spec.masterField));
            if (region->detailColumn < 0)
                throw ReportError(QStringLiteral("明细数据集[%1]没有字段[%2]").arg(spec.dataSet, spec.detailField));
        }
        if (spec.header)
            region->header = compileBand(*spec.header, region.get());
        for (const Group& group : spec.groups) {
            CompiledGroup compiled;
            compiled.by = parseExpression(group.by, QStringLiteral("数据带[%1]的分组").arg(spec.dataSet), QStringLiteral("条件"));
            if (group.header)
                compiled.header = compileBand(*group.header, region.get(), group.by);
            if (group.footer)
                compiled.footer = compileBand(*group.footer, region.get(), group.by);
            region->groups.push_back(std::move(compiled));
        }
        region->row = compileBand(spec.row, region.get());
        for (const DataRegion& detail : spec.details)
            region->details.push_back(compileRegion(detail, region.get()));
        if (spec.footer)
            region->footer = compileBand(*spec.footer, region.get());
        return region;
    }

    // ---------------------------------------------------------------------
    // The band sequence

    RowSet detailRows(const CompiledRegion& detail, const DataSet* masterData, int masterRow) const
    {
        // An unlinked detail region repeats all its rows under every master row. A missing master
        // row gives no rows.
        if (detail.masterColumn < 0)
            return allRows(detail.data);
        if (masterRow < 0)
            return RowSet{detail.data, nullptr, 0};
        const std::vector<int>& rows = detail.data->rowsWithKey(detail.detailColumn, masterData->cell(masterRow, detail.masterColumn));
        // The RowSet keeps a pointer to the vector rowsWithKey returns by reference, so stream
        // states saved for later pages point into it.
        return RowSet{detail.data, &rows, static_cast<int>(rows.size())};
    }

    void makeItem(const StreamState& s, int depth, const CompiledBand* band, int groupLevel, Item& item) const
    {
        item.band = band;
        item.depth = depth;
        item.groupLevel = groupLevel;
        for (int i = 0; i < depth; ++i) {
            const Frame& f = s.frames[static_cast<size_t>(i)];
            Entry& e = item.entries[static_cast<size_t>(i)];
            e.region = f.region;
            e.rows = f.rows;
            // After the last row, pos equals the row count in the footer phases, so it is clamped.
            // With 5 rows, pos 5 gives position 4, and footers see the last row.
            e.position = f.rows.count == 0 ? -1 : std::min(f.pos, f.rows.count - 1);
            e.row = e.position < 0 ? -1 : f.rows.at(e.position);
            e.groupBegin = 0;
            e.groupEnd = f.rows.count;
            // Only the innermost entry of a group band gets that group's bounds.
            if (i == depth - 1 && groupLevel >= 0) {
                e.groupBegin = f.groupStart[static_cast<size_t>(groupLevel)];
                e.groupEnd = f.groupEnd[static_cast<size_t>(groupLevel)];
            }
        }
    }

    QString groupKey(const StreamState& s, const Frame& f, int level, int position)
    {
        Item item;
        // The group key is evaluated as if on the region's row band, with the frame's row moved to
        // the given position. It runs in measuring mode without page info.
        makeItem(s, s.depth, &f.region->row, -1, item);
        Entry& e = item.entries[static_cast<size_t>(s.depth - 1)];
        e.position = position;
        e.row = f.rows.at(position);
        BandContext context(*this, item, nullptr, true);
        const CompiledGroup& group = f.region->groups[static_cast<size_t>(level)];
        try {
            return group.by.evaluate(context).toText();
        } catch (const ReportError& e) {
            throw ReportError(QStringLiteral("数据带[%1]的分组 [%2] 出错：%3").arg(f.region->spec->dataSet, group.by.text(), e.text()));
        }
    }

    // Groups from `level` inward start at the frame's current row: find
    // where each ends (a group never reaches past its outer group).
    void startGroups(StreamState& s, Frame& f, int level)
    {
        // Each inner group is limited by the end of the group just outside it. Level keys A,A,B
        // over x,y,y start with an outer group of positions 0 to 2. The inner group is cut to
        // position 0, since row 1 has key y.
        const int groups = static_cast<int>(f.region->groups.size());
        int limit = level == 0 ? f.rows.count : f.groupEnd[static_cast<size_t>(level - 1)];
        for (int l = level; l < groups; ++l) {
            const QString key = groupKey(s, f, l, f.pos);
            int end = f.pos + 1;
            // Keys are compared as text, by evaluating the following rows until the key changes or
            // the limit is reached.
            while (end < limit && groupKey(s, f, l, end) == key)
                ++end;
            f.groupStart[static_cast<size_t>(l)] = f.pos;
            f.groupEnd[static_cast<size_t>(l)] = end;
            limit = end;
        }
    }

    void pushFrame(StreamState& s, const CompiledRegion& region, RowSet rows) const
    {
        if (s.depth >= MaxFrames)
            throw ReportError(QStringLiteral("数据带嵌套太深"));
        Frame& f = s.frames[static_cast<size_t>(s.depth++)];
        // The reused slot is reset, so no phase, level or group bounds carry over from an earlier
        // region.
        f = Frame();
        f.region = &region;
        f.rows = rows;
    }

    // The next band of the sequence; false after the last.
    bool next(StreamState& s, Item& item)
    {
        while (true) {
            switch (s.stage) {
            // The title is emitted once before data and the summary once after it. Absent bands
            // just advance the stage.
            case Stage::Title:
                s.stage = Stage::Data;
                if (m_title) {
                    makeItem(s, 0, &*m_title, -1, item);
                    return true;
                }
                continue;
            case Stage::Summary:
                s.stage = Stage::End;
                if (m_summary) {
                    makeItem(s, 0, &*m_summary, -1, item);
                    return true;
                }
                continue;
            case Stage::End:
                return false;
            case Stage::Data:
                break;
            }
            // With no active frame, the next top-level region starts. After the last one the
            // summary follows.
            if (s.depth == 0) {
                if (s.regionIndex >= static_cast<int>(m_regions.size())) {
                    s.stage = Stage::Summary;
                    continue;
                }
                const CompiledRegion& region = *m_regions[static_cast<size_t>(s.regionIndex++)];
                pushFrame(s, region, allRows(region.data));
            }
            Frame& f = s.frames[static_cast<size_t>(s.depth - 1)];
            const CompiledRegion& region = *f.region;
            const int groups = static_cast<int>(region.groups.size());
            switch (f.phase) {
            case Phase::Header:
                // An empty region skips its groups, rows and details and goes straight to its
                // footer, but its header is still emitted. Groups are found before the header so
                // that repeated headers know them.
                if (f.rows.count > 0) {
                    f.phase = Phase::GroupHeader;
                    f.level = 0;
                    startGroups(s, f, 0);
                } else {
                    f.phase = Phase::Footer;
                }
                if (region.header) {
                    makeItem(s, s.depth, &*region.header, -1, item);
                    return true;
                }
                continue;
            case Phase::GroupHeader:
                // Group headers are emitted outermost first, starting at f.level. After a footer,
                // that lets only the groups that changed open again.
                if (f.level < groups) {
                    const int level = f.level++;
                    if (const std::optional<CompiledBand>& header = region.groups[static_cast<size_t>(level)].header) {
                        makeItem(s, s.depth, &*header, level, item);
                        return true;
                    }
                    continue;
                }
                f.phase = Phase::Row;
                continue;
            case Phase::Row:
                f.phase = Phase::Details;
                f.level = 0;
                makeItem(s, s.depth, &region.row, -1, item);
                return true;
            case Phase::Details:
                if (f.level < static_cast<int>(region.details.size())) {
                    const CompiledRegion& detail = *region.details[static_cast<size_t>(f.level++)];
                    // Each detail region becomes a new frame for the current master row. When it
                    // reaches Done it is popped, and this frame continues with the next detail.
                    const RowSet rows = detailRows(detail, f.rows.data, f.rows.at(f.pos));
                    pushFrame(s, detail, rows);
                    continue;
                }
                f.phase = Phase::GroupFooter;
                f.level = groups - 1;
                continue;
            case Phase::GroupFooter:
                // Footers close groups from the innermost outward, but only those ending at this
                // row. The loop stops at the first group still open. With two levels, when only
                // the inner group ends at this row, the inner footer is emitted, f.level stops at
                // 0 and only level 1 is started again.
                if (f.level >= 0 && f.groupEnd[static_cast<size_t>(f.level)] == f.pos + 1) {
                    const int level = f.level--;
                    if (const std::optional<CompiledBand>& footer = region.groups[static_cast<size_t>(level)].footer) {
                        makeItem(s, s.depth, &*footer, level, item);
                        return true;
                    }
                    continue;
                }
                {
                    const int firstNew = f.level + 1;
                    ++f.pos;
                    // Moving past the last row goes to the region footer instead of reopening
                    // groups.
                    if (f.pos >= f.rows.count) {
                        f.phase = Phase::Footer;
                        continue;
                    }
                    f.phase = Phase::GroupHeader;
                    f.level = firstNew;
                    startGroups(s, f, firstNew);
                }
                continue;
            case Phase::Footer:
                f.phase = Phase::Done;
                if (region.footer) {
                    makeItem(s, s.depth, &*region.footer, -1, item);
                    return true;
                }
                continue;
            case Phase::Done:
                // Popping a finished frame returns control to the parent's Details phase, or at
                // depth 0 to the next region.
                --s.depth;
                continue;
            }
        }
    }

    // The headers printed again at the top of a page that continues rows:
    // repeating data headers and the headers of the groups still open.
    std::vector<Item> repeatedHeaders(const StreamState& s) const
    {
        std::vector<Item> items;
        if (s.stage != Stage::Data)
            return items;
        for (int i = 0; i < s.depth; ++i) {
            const Frame& f = s.frames[static_cast<size_t>(i)];
            const bool inner = i == s.depth - 1;
            // An innermost frame that has not started its rows, or has finished them, repeats
            // nothing.
            if (inner && (f.phase == Phase::Header || f.phase == Phase::Footer || f.phase == Phase::Done))
                continue;
            const CompiledRegion& region = *f.region;
            Item item;
            if (region.header && region.header->spec->repeatOnNewPage) {
                makeItem(s, i + 1, &*region.header, -1, item);
                items.push_back(item);
            }
            const int groups = static_cast<int>(region.groups.size());
            int open = groups;
            // In GroupHeader, the headers from f.level on are about to be emitted anyway, so only
            // lower levels repeat. In GroupFooter, levels above f.level are already closed, so
            // levels up to f.level stay open.
            if (inner && f.phase == Phase::GroupHeader)
                open = f.level;
            else if (inner && f.phase == Phase::GroupFooter)
                open = f.level + 1;
            for (int level = 0; level < open; ++level) {
                const std::optional<CompiledBand>& header = region.groups[static_cast<size_t>(level)].header;
                if (header && header->spec->repeatOnNewPage) {
                    makeItem(s, i + 1, &*header, level, item);
                    items.push_back(item);
                }
            }
        }
        return items;
    }

    // ---------------------------------------------------------------------
    // Measuring and laying out

    bool visible(const Item& item, const PageInfo& page)
    {
        if (item.band->visible.isEmpty())
            return true;
        BandContext context(*this, item, &page, true);
        try {
            return item.band->visible.evaluate(context).toBool();
        } catch (const ReportError& e) {
            throw ReportError(QStringLiteral("%1的显示条件 [%2] 出错：%3").arg(item.band->caption, item.band->visible.text(), e.text()));
        }
    }

    static double textHeight(const CompiledObject& object, const QString& text)
    {
        const ReportObject& o = *object.spec;
        // Example: a width of 40 mm and padding of 1 mm give 38 mm, about 1795 measuring dots. The
        // height is then converted back to mm and the padding added.
        const double innerWidth = std::max(0.0, o.width - 2 * o.padding) * MeasureDotsPerMm;
        const QFontMetricsF metrics(object.font, &measureDevice());
        // The very tall box and the removed vertical alignment make the bounding rect start at the
        // top and hold all wrapped lines.
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, innerWidth, 1e7), object.flags & ~Qt::AlignVertical_Mask, text);
        return bounds.height() / MeasureDotsPerMm + 2 * o.padding;
    }

    QString objectText(const CompiledObject& object, BandContext& context, const CompiledBand& band)
    {
        try {
            return object.text.evaluate(context, object.spec->format);
        } catch (const ReportError& e) {
            throw ReportError(QStringLiteral("%1出错：%2").arg(objectName(band, *object.spec), e.text()));
        }
    }

    bool objectVisible(const CompiledObject& object, BandContext& context, const CompiledBand& band)
    {
        if (object.visible.isEmpty())
            return true;
        try {
            return object.visible.evaluate(context).toBool();
        } catch (const ReportError& e) {
            throw ReportError(QStringLiteral("%1的显示条件出错：%2").arg(objectName(band, *object.spec), e.text()));
        }
    }

    // Evaluates every text and condition of a band once, on its first
    // occurrence while pages are counted, so a layout fault (an unknown
    // name, a misplaced aggregate) stops the job before anything is printed.
    void check(const Item& item, const PageInfo& page)
    {
        const CompiledBand& band = *item.band;
        // The flag lives on the compiled band, so a band is checked once per document, not per
        // occurrence.
        if (band.checked)
            return;
        band.checked = true;
        BandContext context(*this, item, &page, true);
        for (const CompiledObject& object : band.objects) {
            objectVisible(object, context, band);
            if (object.spec->kind == ObjectKind::Text)
                objectText(object, context, band);
        }
    }

    double bandHeight(const Item& item, const PageInfo& page)
    {
        const CompiledBand& band = *item.band;
        check(item, page);
        // Growing text can only add height. For example, a band 8 mm high with an object at top 2
        // whose text needs 10 mm becomes 12 mm.
        double height = band.spec->height;
        if (!band.measured)
            return height;
        BandContext context(*this, item, &page, true);
        for (const CompiledObject& object : band.objects) {
            const ReportObject& o = *object.spec;
            if (o.kind != ObjectKind::Text || !o.canGrow || !objectVisible(object, context, band))
                continue;
            const double grown = std::max(o.height, textHeight(object, objectText(object, context, band)));
            height = std::max(height, o.top + grown);
        }
        return height;
    }

    // Lays out one page from `s` (advanced past what the page holds),
    // drawing it when a drawer is given.  True when more pages follow.
    bool layoutPage(StreamState& s, PageInfo& page, Drawer* drawer)
    {
        const PageSetup& setup = m_layout.page;
        double y = setup.marginTop;
        // Page header and footer are checked on the first page laid out even when they will not be
        // shown there, but only when their own condition lets them show.
        for (const std::optional<CompiledBand>& band : {std::cref(m_pageHeader), std::cref(m_pageFooter)}) {
            if (band && !band->checked) {
                Item item;
                makeItem(s, 0, &*band, -1, item);
                if (visible(item, page))
                    check(item, page);
            }
        }
        // Page header space is reserved on every page after the first, and on the first only when
        // onFirstPage is set. Whether it is drawn on the last page does not change the space, so
        // both passes break pages alike.
        if (m_pageHeader && (page.page > 0 || m_pageHeader->spec->onFirstPage)) {
            Item item;
            makeItem(s, 0, &*m_pageHeader, -1, item);
            const double height = m_pageHeader->spec->height;
            // page.page + 1 < totalPages means this is not the last page. This is only known while
            // drawing, when the real total is set.
            if (drawer && (page.page + 1 < page.totalPages || m_pageHeader->spec->onLastPage) && visible(item, page))
                drawBand(*drawer, item, page, y, height, false);
            y += height;
        }
        const double footerHeight = m_pageFooter ? m_pageFooter->spec->height : 0;
        // Space for the page footer is reserved on every page, even where the footer will not be
        // drawn.
        const double bottom = setup.pageHeight() - setup.marginBottom - footerHeight;
        if (page.page > 0) {
            // Repeated headers are placed even if they overflow, because they go first on a
            // continuation page. They are clipped when drawn.
            for (const Item& item : repeatedHeaders(s)) {
                if (!visible(item, page))
                    continue;
                const double height = bandHeight(item, page);
                if (drawer)
                    drawBand(*drawer, item, page, y, height, y + height > bottom + Epsilon);
                y += height;
            }
        }
        bool placed = false;
        bool more = false;
        while (true) {
            // Bands are taken from a copy of the state. A band that does not fit leaves s pointing
            // at itself, so it starts the next page.
            StreamState peek = s;
            Item item;
            if (!next(peek, item))
                break;
            // Hidden bands are consumed without taking space.
            if (!visible(item, page)) {
                s = peek;
                continue;
            }
            // A forced break before a band is ignored when nothing is placed yet, so it never
            // produces an empty page.
            if (item.band->spec->pageBreakBefore && placed) {
                more = true;
                break;
            }
            const double height = bandHeight(item, page);
            // A header keeps room for the headers after it and the first band after those. For
            // example, a header of 5, a group header of 4 and a row of 6 need 15 mm.
            const double needed = height + (item.band->keepWithNext ? followingHeight(peek, page) : 0);
            // The first band of a page is always placed, even when it is taller than the space, so
            // layout cannot loop over empty pages. Its overflow is clipped.
            if (placed && y + needed > bottom + Epsilon) {
                more = true;
                break;
            }
            if (drawer)
                drawBand(*drawer, item, page, y, height, y + height > bottom + Epsilon);
            // Data rows are recorded in placement order for page-scope aggregates in later bands
            // and in the page footer.
            if (item.band->spec->kind == BandKind::DataRow)
                page.rows.emplace_back(item.entries[static_cast<size_t>(item.depth - 1)].rows.data,
                                       item.entries[static_cast<size_t>(item.depth - 1)].row);
            y += height;
            placed = true;
            s = peek;
            if (item.band->spec->pageBreakAfter) {
                StreamState after = s;
                Item following;
                // After a forced break, another page follows only if the stream has another band.
                // A break after the last band adds no page.
                more = next(after, following);
                break;
            }
        }
        if (m_pageFooter && drawer) {
            Item item;
            makeItem(s, 0, &*m_pageFooter, -1, item);
            const bool last = !more;
            // last comes from the layout just done. The footer is shown on the first page only
            // with onFirstPage, and on the last only with onLastPage.
            const bool shown = (page.page > 0 || m_pageFooter->spec->onFirstPage) && (!last || m_pageFooter->spec->onLastPage);
            if (shown && visible(item, page))
                drawBand(*drawer, item, page, bottom, footerHeight, false);
        }
        return more;
    }

    // The height of the bands that must stay with a header: the following
    // headers and the first band after them.
    double followingHeight(StreamState s, const PageInfo& page)
    {
        double height = 0;
        // At most 8 following bands are looked at, and hidden ones use up that count too. Because
        // s is a copy, the real stream does not move.
        for (int i = 0; i < 8; ++i) {
            Item item;
            if (!next(s, item))
                break;
            if (!visible(item, page))
                continue;
            height += bandHeight(item, page);
            if (!item.band->keepWithNext)
                break;
        }
        return height;
    }

    // ---------------------------------------------------------------------
    // Drawing

    void drawBand(Drawer& drawer, const Item& item, const PageInfo& page, double y, double height, bool overflows)
    {
        QPainter& p = *drawer.painter;
        // k converts millimetres into device dots. Every layout value is multiplied by it.
        const double k = drawer.dotsPerMm;
        const PageSetup& setup = m_layout.page;
        if (overflows) {
            p.save();
            // An overflowing band is clipped at the bottom margin, so it cannot run past the
            // printable page.
            p.setClipRect(QRectF(0, 0, setup.pageWidth() * k, (setup.pageHeight() - setup.marginBottom) * k));
        }
        BandContext context(*this, item, &page, false);
        const CompiledBand& band = *item.band;
        const double x0 = setup.marginLeft;
        for (const CompiledObject& object : band.objects) {
            if (!objectVisible(object, context, band))
                continue;
            const ReportObject& o = *object.spec;
            if (o.kind == ObjectKind::Line) {
                // A line is drawn at least one device dot wide, even when its width converts to
                // less.
                p.setPen(QPen(QColor::fromRgba(o.lineColor), std::max(o.lineWidth * k, 1.0)));
                p.drawLine(QPointF((x0 + o.left) * k, (y + o.top) * k), QPointF((x0 + o.left + o.width) * k, (y + o.top + o.height) * k));
                continue;
            }
            double h = o.height;
            QString text;
            if (o.kind == ObjectKind::Text) {
                text = objectText(object, context, band);
                if (o.canGrow)
                    h = std::max(h, textHeight(object, text));
            }
            // Stretching objects fill to the band's bottom, and growing text is capped there. With
            // a band of 12 mm and an object at top 2, a stretch gives 10 mm.
            if (o.stretch || (o.kind == ObjectKind::Text && o.canGrow))
                h = o.stretch ? height - o.top : std::min(h, height - o.top);
            const QRectF box((x0 + o.left) * k, (y + o.top) * k, o.width * k, h * k);
            if (o.background)
                p.fillRect(box, QColor::fromRgba(*o.background));
            if (o.kind == ObjectKind::Text && !text.isEmpty()) {
                p.setFont(object.font);
                p.setPen(QColor::fromRgba(o.textColor));
                p.drawText(box.adjusted(o.padding * k, o.padding * k, -o.padding * k, -o.padding * k), object.flags, text);
            } else if (o.kind == ObjectKind::Image) {
                drawImage(p, object, item, box);
            }
            if (o.borders)
                drawBorders(p, o, box, k);
        }
        if (overflows)
            p.restore();
    }

    static void drawBorders(QPainter& p, const ReportObject& o, const QRectF& box, double k)
    {
        p.setPen(QPen(QColor::fromRgba(o.lineColor), std::max(o.lineWidth * k, 1.0)));
        if (o.borders & BorderLeft)
            p.drawLine(box.topLeft(), box.bottomLeft());
        if (o.borders & BorderTop)
            p.drawLine(box.topLeft(), box.topRight());
        if (o.borders & BorderRight)
            p.drawLine(box.topRight(), box.bottomRight());
        if (o.borders & BorderBottom)
            p.drawLine(box.bottomLeft(), box.bottomRight());
    }

    static void drawImage(QPainter& p, const CompiledObject& object, const Item& item, const QRectF& box)
    {
        // A field image is decoded from the row's hex cell on every draw. Cells that do not decode
        // leave a null image, and nothing is drawn.
        QImage image = object.image;
        if (object.imageColumn >= 0 && item.depth > 0) {
            const Entry& entry = item.entries[static_cast<size_t>(item.depth - 1)];
            if (entry.row >= 0)
                image = QImage::fromData(QByteArray::fromHex(entry.rows.data->cell(entry.row, object.imageColumn).toLatin1()));
        }
        if (image.isNull())
            return;
        QRectF target = box;
        if (object.spec->keepAspect) {
            // Example: a 200 × 100 image in a 40 × 40 box becomes 40 × 20, centred with 10 units
            // above and below.
            const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            target = QRectF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
        }
        p.drawImage(target, image);
    }

    ReportInput m_input;
    const ReportLayout& m_layout;
    // Indexed sets come first, then named ones. Every slot index in a binding refers to this
    // order.
    std::vector<DataSetPtr> m_dataSets;
    QHash<int, int> m_indexSlots;
    // Insertion order is kept, and variable bindings store indexes into this vector.
    std::vector<std::pair<QString, QString>> m_variables;
    std::optional<CompiledBand> m_title;
    std::optional<CompiledBand> m_pageHeader;
    std::optional<CompiledBand> m_pageFooter;
    std::optional<CompiledBand> m_summary;
    std::vector<std::unique_ptr<CompiledRegion>> m_regions;
    // Empty until pageCount runs, and after that one state per page.
    std::vector<StreamState> m_pageStarts;
};

ReportDocument::ReportDocument(ReportInput input) : d(std::make_unique<Impl>(std::move(input))) {}

ReportDocument::~ReportDocument() = default;

const ReportLayout& ReportDocument::layout() const
{
    return d->layout();
}

QSizeF ReportDocument::pageSize() const
{
    return d->pageSize();
}

int ReportDocument::pageCount()
{
    return d->pageCount();
}

void ReportDocument::drawPage(QPainter& painter, int page, double dotsPerMm)
{
    d->drawPage(painter, page, dotsPerMm);
}

void ReportDocument::print(QPagedPaintDevice& device, int from, int to, int copies)
{
    // An out-of-range to means the last page, and from is clamped to [0, to]. With 5 pages, from 7
    // and to -1 give pages 4 to 4.
    const int total = pageCount();
    if (to < 0 || to >= total)
        to = total - 1;
    from = std::clamp(from, 0, to);
    // The device's page becomes the report's paper size with zero margins, because the layout
    // places everything itself.
    device.setPageLayout(QPageLayout(QPageSize(pageSize(), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(QStringLiteral("无法开始打印（打印设备不可用）"));
    // At 300 dpi this is 300 / 25.4, about 11.81 dots per mm.
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    for (int copy = 0; copy < std::max(1, copies); ++copy) {
        for (int page = from; page <= to; ++page) {
            // Every page after the very first needs newPage, including the first page of each
            // later copy.
            if ((page > from || copy > 0) && !device.newPage())
                throw ReportError(QStringLiteral("无法开始新的一页"));
            d->drawPage(painter, page, dotsPerMm);
        }
    }
    painter.end();
}

int writePdf(ReportDocument& document, const QString& fileName, const QString& title)
{
    // The pages are counted before the file opens, so layout errors throw before any file is
    // created.
    const int pages = document.pageCount();
    // The file appears only when the whole document was written.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("无法写入PDF文件 %1：%2").arg(fileName, file.errorString()));
    {
        // The writer is kept in its own scope so it is destroyed before the file is committed.
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Quorvia"));
        writer.setTitle(title.isEmpty() ? document.layout().name : title);
        document.print(writer);
    }
    // If printing threw, commit is never reached, and QSaveFile drops the partial file.
    if (!file.commit())
        throw ReportError(QStringLiteral("无法写入PDF文件 %1：%2").arg(fileName, file.errorString()));
    return pages;
}

QMap<QString, QString> parseVariableLines(const QString& text)
{
    QMap<QString, QString> variables;
    // Each line is "name=value". The name is trimmed but the value is kept as written, except a
    // trailing carriage return. Lines without "=", or starting with it, are skipped, and later
    // lines replace earlier names. "A = 1\r\n=x\nB" gives {"A": " 1"}.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        variables.insert(line.left(equals).trimmed(), line.mid(equals + 1));
    }
    return variables;
}

} // namespace qvreport
