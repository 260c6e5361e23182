// Reference counting and QueryInterface for the module's objects that cross
// the binary boundary.  One object implements one interface chain; ids names
// every interface of that chain, IUnknown included.
#pragma once

#include <QvQt.h>

#include <initializer_list>
#include <vector>

template <class Interface>
class TQvInterfacedObject : public Interface {
public:
    TQvInterfacedObject(const TQvInterfacedObject&) = delete;
    TQvInterfacedObject& operator=(const TQvInterfacedObject&) = delete;

    HRESULT QV_STDCALL QueryInterface(const GUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        for (const GUID& id : m_ids) {
            if (id == iid) {
                *object = static_cast<Interface*>(this);
                AddRef();
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }
    uint32_t QV_STDCALL AddRef() override { return ++m_refs; }
    uint32_t QV_STDCALL Release() override
    {
        const uint32_t left = --m_refs;
        if (left == 0)
            LastReleased();
        return left;
    }

protected:
    explicit TQvInterfacedObject(std::initializer_list<GUID> ids) : m_ids(ids) {}
    virtual ~TQvInterfacedObject() = default;
    // Runs when the last reference goes; the object is still whole here.
    virtual void LastReleased() noexcept { delete this; }

private:
    uint32_t m_refs = 1;
    std::vector<GUID> m_ids;
};
