// What the designer edits: a layout, the selection and the undo history.
// Every change goes through change() (or a live edit closed by endLive()),
// so each one can be undone and redone.
#pragma once

#include "report/ReportLayout.h"

#include <QObject>
#include <QUndoStack>

#include <functional>
#include <vector>

namespace qvreport {

// Where a band lives in a layout.
struct BandRef {
    enum class Place { None, Title, PageHeader, PageFooter, Summary, DataHeader, DataRow, DataFooter, GroupHeader, GroupFooter };
    Place place = Place::None;
    std::vector<int> region;   // data[region[0]].details[region[1]]…
    int group = -1;

    bool isValid() const { return place != Place::None; }
    bool inRegion() const { return !region.empty(); }
    bool operator==(const BandRef&) const = default;
};

struct DesignSelection {
    BandRef band;      // invalid: the report itself
    int object = -1;   // -1: the band itself

    bool operator==(const DesignSelection&) const = default;
};

class DesignModel : public QObject {
    Q_OBJECT
public:
    explicit DesignModel(ReportLayout layout, QObject* parent = nullptr);

    const ReportLayout& layout() const { return m_layout; }
    QUndoStack* undoStack() { return &m_undo; }

    struct BandSlot {
        BandRef ref;
        QString caption;
        int depth = 0;   // data nesting, for indenting the strip's caption
    };
    // The bands in the order they print.
    QList<BandSlot> bands() const;
    const Band* band(const BandRef& ref) const;
    const DataRegion* region(const std::vector<int>& path) const;
    // The data set of the region a band belongs to; empty outside regions.
    QString dataSetOf(const BandRef& ref) const;

    const DesignSelection& selection() const { return m_selection; }
    void select(const DesignSelection& selection);
    const ReportObject* selectedObject() const;
    const Band* selectedBand() const;

    using Edit = std::function<void(ReportLayout& layout, DesignSelection& selection)>;
    // One undoable change.  Changes with the same mergeId that follow each
    // other (arrow keys) become one step.
    void change(const QString& text, const Edit& edit, int mergeId = -1);
    // A change made step by step (a mouse drag): the steps show at once and
    // become one undoable change at endLive (none when nothing changed).
    void beginLive();
    void liveEdit(const Edit& edit);
    void endLive(const QString& text);
    bool isLive() const { return m_live; }

    // Helpers for edits (null when the reference does not fit the layout).
    static Band* bandIn(ReportLayout& layout, const BandRef& ref);
    static DataRegion* regionIn(ReportLayout& layout, const std::vector<int>& path);
    // Removes a band; a data row takes its whole region with it, a group
    // without header and footer goes too.
    static void removeBand(ReportLayout& layout, const BandRef& ref);

    // Restores a state (undo and redo).
    void restore(const ReportLayout& layout, const DesignSelection& selection);

signals:
    void layoutChanged();
    void selectionChanged();

private:
    void validateSelection();

    ReportLayout m_layout;
    DesignSelection m_selection;
    QUndoStack m_undo;
    bool m_live = false;
    ReportLayout m_liveBefore;
    DesignSelection m_liveSelection;
};

} // namespace qvreport
