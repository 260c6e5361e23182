/*
 * Implements the bulk-change guard and the row copy: the constructor records how many exceptions
 * are already in flight, so the destructor can tell whether the guarded change itself is
 * unwinding.
 */
#include "data/uQvTableUpdate.h"

#include "frame/uIApplication.h"

#include <exception>

TQvTableUpdate::TQvTableUpdate(TMemTable& Table, int Fire, bool* Loading)
    : m_table(Table), m_fire(Fire), m_loading(Loading), m_failures(std::uncaught_exceptions())
{
    if (m_loading)
        *m_loading = true;
    m_table.DisableControls();
    CoreDM->SuspendEvents(m_table);
}

TQvTableUpdate::~TQvTableUpdate() noexcept(false)
{
    if (m_loading)
        *m_loading = false;
    m_table.EnableControls();
    // Equal counts mean the change ended normally, so an error thrown by a handler may leave the
    // destructor.
    if (std::uncaught_exceptions() == m_failures) {
        CoreDM->RestoreEvents(m_table, m_fire);
        return;
    }
    try {
        CoreDM->RestoreEvents(m_table, m_fire);
    } catch (const std::exception& e) {
        RouteToExceptionHandler(e);
    }
}

void CopyRow(const TMemTable& From, TMemTable& To)
{
    To.Append();
    // Fields of To with no same-named field in From keep the values Append gave them.
    for (int index = 0; index < To.FieldCount(); ++index) {
        TField& target = To.Fields(index);
        if (const TField* source = From.FindField(target.FieldName()))
            target.SetValue(source->Value());
    }
    To.Post();
}
