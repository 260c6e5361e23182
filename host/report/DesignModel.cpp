/*
 * Holds the designer's layout, its selection and an undo history, and flattens the layout's nested
 * data regions into band strips in print order. Edits are callbacks run on the live layout and
 * selection. change() snapshots both before the edit and pushes a LayoutChange with the before and
 * after states only when something differs. A drag instead uses beginLive, then liveEdit per step,
 * then endLive, so each step shows at once and the whole drag becomes one undo step. Undo and redo
 * come back through restore(). Bands are addressed by BandRef and resolved by the static
 * bandIn/regionIn helpers, which give null when a reference no longer fits the layout.
 */
#include "report/DesignModel.h"

namespace qvreport {

namespace {

// An undo step that keeps whole-layout snapshots, with the selection at each end. Undo and redo
// swap snapshots through DesignModel::restore instead of replaying the edit.
class LayoutChange : public QUndoCommand {
public:
    LayoutChange(DesignModel* model, const QString& text, ReportLayout before, DesignSelection selectionBefore, ReportLayout after,
                 DesignSelection selectionAfter, int mergeId)
        : QUndoCommand(text), m_model(model), m_before(std::move(before)), m_after(std::move(after)),
          m_selectionBefore(std::move(selectionBefore)), m_selectionAfter(std::move(selectionAfter)), m_mergeId(mergeId)
    {
    }

    void undo() override { m_model->restore(m_before, m_selectionBefore); }
    void redo() override
    {
        // The first redo is the change itself, already made.
        if (m_done)
            m_model->restore(m_after, m_selectionAfter);
        // Later redos, after an undo, reapply the stored after-state wholesale.
        m_done = true;
    }
    // QUndoStack only tries mergeWith between consecutive commands whose ids are equal and not -1,
    // so the default mergeId and live drags (pushed with -1) never merge.
    int id() const override { return m_mergeId; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const LayoutChange*>(other);
        // Merging only when the next step starts from the selection this one ended with keeps runs
        // of arrow-key nudges on one object together. A step on a different selection starts a new
        // undo entry. m_before is kept, so one undo goes back to before the first nudge.
        if (next->m_selectionBefore != m_selectionAfter)
            return false;
        m_after = next->m_after;
        m_selectionAfter = next->m_selectionAfter;
        return true;
    }

private:
    DesignModel* m_model;
    ReportLayout m_before;
    ReportLayout m_after;
    DesignSelection m_selectionBefore;
    DesignSelection m_selectionAfter;
    int m_mergeId;
    bool m_done = false;
};

// The data set name in square brackets, used in every strip caption of a region.
QString regionCaption(const DataRegion& region)
{
    return QStringLiteral("[%1]").arg(region.dataSet);
}

// Appends one region's strips in print order: data header, group headers from first group to last,
// the data row, each detail region recursively at depth + 1, group footers from last group to
// first, then the data footer. For path {0}, with group 0 having a header and a footer and one
// detail, the result is: group header (group 0), row {0}, row {0,0}, group footer (group 0).
void addRegionSlots(const DataRegion& region, std::vector<int> path, int depth, QList<DesignModel::BandSlot>& strips)
{
    const QString data = regionCaption(region);
    // Each call builds a BandRef carrying this region's full index path, plus the group index for
    // group bands.
    const auto strip = [&](BandRef::Place place, const QString& caption, int group = -1) {
        BandRef ref;
        ref.place = place;
        ref.region = path;
        ref.group = group;
        strips.append({ref, caption, depth});
    };
    if (region.header)
        strip(BandRef::Place::DataHeader, QStringLiteral("数据头 %1").arg(data));
    for (int g = 0; g < region.groups.size(); ++g)
        if (region.groups.at(g).header)
            strip(BandRef::Place::GroupHeader, QStringLiteral("分组头 %1 按 %2").arg(data, region.groups.at(g).by), g);
    // The data row is always listed, so every region yields at least one strip.
    strip(BandRef::Place::DataRow, QStringLiteral("数据 %1").arg(data));
    for (size_t d = 0; d < region.details.size(); ++d) {
        std::vector<int> child = path;
        child.push_back(static_cast<int>(d));
        addRegionSlots(region.details[d], child, depth + 1, strips);
    }
    // Walking the groups backwards closes them in the reverse of the order their headers opened
    // them, nesting the footers like the headers.
    for (int g = static_cast<int>(region.groups.size()) - 1; g >= 0; --g)
        if (region.groups.at(g).footer)
            strip(BandRef::Place::GroupFooter, QStringLiteral("分组脚 %1 按 %2").arg(data, region.groups.at(g).by), g);
    if (region.footer)
        strip(BandRef::Place::DataFooter, QStringLiteral("数据脚 %1").arg(data));
}

} // namespace

DesignModel::DesignModel(ReportLayout layout, QObject* parent) : QObject(parent), m_layout(std::move(layout))
{
    // QUndoStack drops the oldest steps beyond 200, so very old changes can no longer be undone.
    m_undo.setUndoLimit(200);
}

// Strips in print order: page header, title, each top-level data region with its nested bands,
// summary, page footer. Optional bands that are absent are skipped. Fixed bands get depth 0 and an
// empty region path.
QList<DesignModel::BandSlot> DesignModel::bands() const
{
    QList<BandSlot> strips;
    const auto fixed = [&](const std::optional<Band>& band, BandRef::Place place, BandKind kind) {
        if (band) {
            BandRef ref;
            ref.place = place;
            strips.append({ref, bandKindCaption(kind), 0});
        }
    };
    fixed(m_layout.pageHeader, BandRef::Place::PageHeader, BandKind::PageHeader);
    fixed(m_layout.title, BandRef::Place::Title, BandKind::Title);
    for (size_t i = 0; i < m_layout.data.size(); ++i)
        addRegionSlots(m_layout.data[i], {static_cast<int>(i)}, 0, strips);
    fixed(m_layout.summary, BandRef::Place::Summary, BandKind::Summary);
    fixed(m_layout.pageFooter, BandRef::Place::PageFooter, BandKind::PageFooter);
    return strips;
}

// Follows the index chain: the first index picks from layout.data, and each further index picks
// from the previous region's details. For example, {1,0} gives data[1].details[0]. An empty path,
// or any negative or out-of-range index, gives null.
DataRegion* DesignModel::regionIn(ReportLayout& layout, const std::vector<int>& path)
{
    if (path.empty() || path.front() < 0 || path.front() >= static_cast<int>(layout.data.size()))
        return nullptr;
    DataRegion* region = &layout.data[static_cast<size_t>(path.front())];
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] < 0 || path[i] >= static_cast<int>(region->details.size()))
            return nullptr;
        region = &region->details[static_cast<size_t>(path[i])];
    }
    return region;
}

// Fixed places resolve straight to their optional band. Region places first resolve the path and
// then pick the band. Group places also need ref.group within the region's groups. The data row is
// not optional, so it resolves whenever its region does.
Band* DesignModel::bandIn(ReportLayout& layout, const BandRef& ref)
{
    const auto optional = [](std::optional<Band>& band) { return band ? &*band : nullptr; };
    switch (ref.place) {
    case BandRef::Place::None:
        return nullptr;
    case BandRef::Place::Title:
        return optional(layout.title);
    case BandRef::Place::PageHeader:
        return optional(layout.pageHeader);
    case BandRef::Place::PageFooter:
        return optional(layout.pageFooter);
    case BandRef::Place::Summary:
        return optional(layout.summary);
    default:
        break;
    }
    DataRegion* region = regionIn(layout, ref.region);
    if (!region)
        return nullptr;
    switch (ref.place) {
    case BandRef::Place::DataHeader:
        return optional(region->header);
    case BandRef::Place::DataRow:
        return &region->row;
    case BandRef::Place::DataFooter:
        return optional(region->footer);
    case BandRef::Place::GroupHeader:
    case BandRef::Place::GroupFooter:
        if (ref.group < 0 || ref.group >= region->groups.size())
            return nullptr;
        return optional(ref.place == BandRef::Place::GroupHeader ? region->groups[ref.group].header : region->groups[ref.group].footer);
    default:
        return nullptr;
    }
}

const Band* DesignModel::band(const BandRef& ref) const
{
    // bandIn only looks the band up, so casting away const lets one resolver serve both the const
    // accessors and edits.
    return bandIn(const_cast<ReportLayout&>(m_layout), ref);
}

const DataRegion* DesignModel::region(const std::vector<int>& path) const
{
    return regionIn(const_cast<ReportLayout&>(m_layout), path);
}

// References with an empty region path (the fixed bands) give an empty name without a lookup.
QString DesignModel::dataSetOf(const BandRef& ref) const
{
    const DataRegion* r = ref.inRegion() ? region(ref.region) : nullptr;
    return r ? r->dataSet : QString();
}

// Resets the referenced optional band. A DataRow reference erases the region itself from its
// parent's details, or from layout.data at top level, taking its header, groups, details and
// footer with it. Path {2} erases data[2]; path {0,1} erases data[0].details[1]. Later siblings
// shift down one index, so a BandRef to them taken earlier then points elsewhere.
void DesignModel::removeBand(ReportLayout& layout, const BandRef& ref)
{
    switch (ref.place) {
    case BandRef::Place::None:
        return;
    case BandRef::Place::Title:
        layout.title.reset();
        return;
    case BandRef::Place::PageHeader:
        layout.pageHeader.reset();
        return;
    case BandRef::Place::PageFooter:
        layout.pageFooter.reset();
        return;
    case BandRef::Place::Summary:
        layout.summary.reset();
        return;
    default:
        break;
    }
    DataRegion* region = regionIn(layout, ref.region);
    if (!region)
        return;
    switch (ref.place) {
    case BandRef::Place::DataHeader:
        region->header.reset();
        break;
    case BandRef::Place::DataFooter:
        region->footer.reset();
        break;
    case BandRef::Place::DataRow: {
        std::vector<int> parentPath(ref.region.begin(), ref.region.end() - 1);
        std::vector<DataRegion>& siblings = parentPath.empty() ? layout.data : regionIn(layout, parentPath)->details;
        siblings.erase(siblings.begin() + ref.region.back());
        break;
    }
    case BandRef::Place::GroupHeader:
    case BandRef::Place::GroupFooter: {
        if (ref.group < 0 || ref.group >= region->groups.size())
            return;
        Group& group = region->groups[ref.group];
        (ref.place == BandRef::Place::GroupHeader ? group.header : group.footer).reset();
        // A group with neither header nor footer left is removed, which also shifts the indices of
        // later groups.
        if (!group.header && !group.footer)
            region->groups.removeAt(ref.group);
        break;
    }
    default:
        break;
    }
}

void DesignModel::select(const DesignSelection& selection)
{
    // Selecting what is already selected emits nothing. After validation the stored selection may
    // be narrower than the requested one.
    if (selection == m_selection)
        return;
    m_selection = selection;
    validateSelection();
    emit selectionChanged();
}

const Band* DesignModel::selectedBand() const
{
    return band(m_selection.band);
}

const ReportObject* DesignModel::selectedObject() const
{
    const Band* b = selectedBand();
    if (!b || m_selection.object < 0 || m_selection.object >= b->objects.size())
        return nullptr;
    return &b->objects.at(m_selection.object);
}

// Keeps the selection pointing at something that exists. A band reference that no longer resolves
// falls back to the report itself; an object index past the band's end falls back to the band. It
// runs after every edit and restore.
void DesignModel::validateSelection()
{
    const Band* b = band(m_selection.band);
    if (!b)
        m_selection = DesignSelection();
    else if (m_selection.object >= b->objects.size())
        m_selection.object = -1;
}

// Copies the whole layout before the edit and compares whole layouts afterwards. An edit that
// changes nothing pushes no undo step and emits no signal. Validation runs before the push, so the
// stored after-selection is always one that resolves.
void DesignModel::change(const QString& text, const Edit& edit, int mergeId)
{
    ReportLayout before = m_layout;
    DesignSelection selectionBefore = m_selection;
    edit(m_layout, m_selection);
    validateSelection();
    if (m_layout == before && m_selection == selectionBefore)
        return;
    m_undo.push(new LayoutChange(this, text, std::move(before), selectionBefore, m_layout, m_selection, mergeId));
    emit layoutChanged();
    if (!(m_selection == selectionBefore))
        emit selectionChanged();
}

// Snapshots the state that endLive compares against and that undoing the drag returns to.
void DesignModel::beginLive()
{
    m_live = true;
    m_liveBefore = m_layout;
    m_liveSelection = m_selection;
}

// Applies one drag step without touching the undo stack. selectionChanged is not emitted here even
// if the step moves the selection.
void DesignModel::liveEdit(const Edit& edit)
{
    edit(m_layout, m_selection);
    validateSelection();
    emit layoutChanged();
}

// Without a preceding beginLive this returns at once. A drag that ends where it started pushes
// nothing.
void DesignModel::endLive(const QString& text)
{
    if (!m_live)
        return;
    m_live = false;
    if (m_layout == m_liveBefore && m_selection == m_liveSelection)
        return;
    // The pushed command's first redo does nothing, so the already-applied layout is not set
    // again.
    m_undo.push(new LayoutChange(this, text, m_liveBefore, m_liveSelection, m_layout, m_selection, -1));
    emit layoutChanged();
}

void DesignModel::restore(const ReportLayout& layout, const DesignSelection& selection)
{
    m_layout = layout;
    // The comparison is taken before assignment, so selectionChanged fires only when undo or redo
    // actually moves the selection.
    const bool moved = !(m_selection == selection);
    m_selection = selection;
    validateSelection();
    emit layoutChanged();
    if (moved)
        emit selectionChanged();
}

} // namespace qvreport
