// The grid-layout service "IQVGridConfig": a plug-in names the module, the
// window class and the grid, then reads the stored layout (the root element
// of a host XML document), lets the user edit a layout in the host's
// grid-settings dialog (stored when confirmed) or deletes it.  Layouts are
// kept per logged-in user.
#pragma once

#include "GridLayoutStore.h"
#include "HostService.h"
#include "QvComObject.h"

#include <memory>

namespace qvhost {

class GridConfigObject : public ComObject<IQVGridConfig> {
public:
    explicit GridConfigObject(std::shared_ptr<GridLayoutStore> store);

    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL SetModuleName(const char16_t* Name) override;
    HRESULT QV_STDCALL SetFormName(const char16_t* Name) override;
    HRESULT QV_STDCALL SetGridName(const char16_t* Name) override;
    // Null when nothing is stored; a stored text that is no layout document
    // is an error.
    HRESULT QV_STDCALL GetLayout(TQVXMLNode** Root) override;
    // Shows the grid-settings dialog over the owner's window; stores the
    // edited layout when the user confirms.
    HRESULT QV_STDCALL Edit(QvHandle Owner, const char16_t* Layout, WordBool* Confirmed) override;
    HRESULT QV_STDCALL DeleteLayout() override;

private:
    ~GridConfigObject() override = default;
    // The three names, all required.
    const GridLayoutKey& key() const;

    std::shared_ptr<GridLayoutStore> m_store;
    GridLayoutKey m_key;
};

// The provider registered under "IQVGridConfig" at login: flag 1 gives a
// fresh object, flag 0 the shared one.
class GridConfigService : public HostService {
public:
    static inline const QString Name = QStringLiteral("IQVGridConfig");

    explicit GridConfigService(std::shared_ptr<GridLayoutStore> store);

    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    ~GridConfigService() override = default;
    std::shared_ptr<GridLayoutStore> m_store;
    QvPtr<GridConfigObject> m_shared;
};

} // namespace qvhost
