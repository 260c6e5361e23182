// The smallest plug-in the host can load: the baseline of the module-loading
// benchmark.  It answers the command list with "nothing to report".
#include "QvInterfaces.h"

#include <atomic>
#include <cstring>

namespace {

// Reference-counted extension that starts with one reference, owned by whoever CreateInstance
// hands it to, and deletes itself when Release brings the count to zero.
class EmptyExtension final : public IQVExtention {
public:
    HRESULT QueryInterface(const GUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Each of the three ids yields the same object, cast to IQVExtention; the AddRef gives the
        // caller a reference of its own to release, and any other id clears *object.
        if (iid == IID_IUnknown || iid == IID_IQVInterface || iid == IID_IQVExtention) {
            *object = static_cast<IQVExtention*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        // The count is kept in a local because after delete this the member must not be read.
        const uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetVersion(double* version) override { return version ? (*version = 1.0, S_OK) : E_POINTER; }
    HRESULT GetName(WideString* name) override
    {
        if (!name)
            return E_POINTER;
        *name = QvAllocWide(u"Empty", 5);
        return S_OK;
    }
    // These getters return E_POINTER for a null output, otherwise a fixed value: no error text,
    // handle 0, always initialized.
    HRESULT GetLastError(WideString* text) override { return text ? (*text = nullptr, S_OK) : E_POINTER; }
    HRESULT GetModuleHandle(QvHandle* handle) override { return handle ? (*handle = 0, S_OK) : E_POINTER; }
    HRESULT GetInitialized(WordBool* ok) override { return ok ? (*ok = QvTrue, S_OK) : E_POINTER; }
    HRESULT Execute(int32_t, int32_t, WideString*, int32_t* result) override
    {
        return result ? (*result = 0, S_OK) : E_POINTER;
    }
    // Clears whichever outputs were given and still returns S_OK.
    HRESULT GetInterface(IUnknown** intf, int32_t, const char16_t*, int32_t* result) override
    {
        if (intf)
            *intf = nullptr;
        if (result)
            *result = 0;
        return S_OK;
    }

private:
    // A private destructor leaves Release as the only way to destroy the object.
    ~EmptyExtension() = default;
    std::atomic<uint32_t> m_refs{1};
};

} // namespace

// C linkage and default visibility let the host find it by name; the application pointer is
// unused.
extern "C" __attribute__((visibility("default"))) void CreateInstance(IQVExtention** plugin, IQvApplication*)
{
    if (plugin)
        *plugin = new EmptyExtension();
}

extern "C" __attribute__((visibility("default"))) int32_t ReleaseInstance()
{
    return 0;
}
