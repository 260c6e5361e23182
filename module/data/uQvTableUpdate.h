// Guards for changing a window's memory table in bulk, and copying a saved
// row into the window's table.
#pragma once

#include "data/CoreDataModule.h"

// Disables a table's controls and suspends its events for a bulk change;
// puts both back and fires the handlers Fire names once (RestoreEvents),
// whatever happens in between.  With Loading, the flag is set meanwhile and
// cleared before the handlers fire.  A handler's failure propagates, unless
// the change itself failed: then the change's error goes on and the
// handler's is reported to the exception handler.
class TQvTableUpdate {
public:
    explicit TQvTableUpdate(TMemTable& Table, int Fire = feAfterScroll, bool* Loading = nullptr);
    ~TQvTableUpdate() noexcept(false);
    TQvTableUpdate(const TQvTableUpdate&) = delete;
    TQvTableUpdate& operator=(const TQvTableUpdate&) = delete;

private:
    TMemTable& m_table;
    int m_fire;
    bool* m_loading;
    int m_failures;
};

// Only the controls: the grids hear nothing until the guard ends.
class TQvControlsDisabled {
public:
    explicit TQvControlsDisabled(TMemTable& Table) : m_table(Table) { m_table.DisableControls(); }
    ~TQvControlsDisabled() { m_table.EnableControls(); }
    TQvControlsDisabled(const TQvControlsDisabled&) = delete;
    TQvControlsDisabled& operator=(const TQvControlsDisabled&) = delete;

private:
    TMemTable& m_table;
};

// Appends to To a row with the values of From's current row, field by field
// where the names match.
void CopyRow(const TMemTable& From, TMemTable& To);
