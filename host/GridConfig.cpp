/*
 * Serves the grid-layout interface: GridConfigService hands out GridConfigObject instances that
 * share one GridLayoutStore. An object collects module, form and grid names through its three
 * setters. Each later call checks them together through key() before reading, editing or deleting
 * the stored layout. GetLayout validates stored text with GridLayout::parse before building an XML
 * document from it, and Edit runs GridSettingsDialog and stores its result.
 */
#include "GridConfig.h"

#include "GridLayout.h"
#include "GridSettingsDialog.h"
#include "XmlObjects.h"

namespace qvhost {

GridConfigObject::GridConfigObject(std::shared_ptr<GridLayoutStore> store)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVGridConfig}), m_store(std::move(store))
{
}

HRESULT GridConfigObject::GetVersion(double* Version)
{
    return guarded([&] { *required(Version, "Version") = 1.0; });
}

HRESULT GridConfigObject::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), GridConfigService::Name); });
}

HRESULT GridConfigObject::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT GridConfigObject::SetModuleName(const char16_t* Name)
{
    return guarded([&] { m_key.module = QvWide::toQString(Name); });
}

HRESULT GridConfigObject::SetFormName(const char16_t* Name)
{
    return guarded([&] { m_key.form = QvWide::toQString(Name); });
}

HRESULT GridConfigObject::SetGridName(const char16_t* Name)
{
    return guarded([&] { m_key.grid = QvWide::toQString(Name); });
}

const GridLayoutKey& GridConfigObject::key() const
{
    // An empty name fails with E_INVALIDARG; the message lists all three names as they stand, so
    // the missing one shows blank.
    if (m_key.module.isEmpty() || m_key.form.isEmpty() || m_key.grid.isEmpty())
        throw HostError(QStringLiteral("表格设置需要模块名[%1]、窗体名[%2]和表格名[%3]")
                            .arg(m_key.module, m_key.form, m_key.grid),
                        E_INVALIDARG);
    return m_key;
}

HRESULT GridConfigObject::GetLayout(TQVXMLNode** Root)
{
    return guarded([&] {
        TQVXMLNode** out = required(Root, "Root");
        *out = nullptr;
        const std::optional<QString> stored = m_store->layout(key());
        if (!stored)
            return;
        try {
            // Parsed only to validate. The element handed out comes from the XML document built
            // from the same text, and a parse error is rethrown with the grid's three names
            // prefixed.
            GridLayout::parse(*stored);
        } catch (const HostError& error) {
            throw HostError(QStringLiteral("表格[%1/%2/%3]保存的设置无法读取: %4")
                                .arg(m_key.module, m_key.form, m_key.grid, error.text()));
        }
        auto document = makeObject<XmlDocumentObject>();
        WordBool loaded = QvFalse;
        check(document->LoadXML(QvWide(*stored).in(), &loaded), document.get());
        if (!loaded)
            throw HostError(document->lastError());
        check(document->GetDocumentElement(out), document.get());
    });
}

HRESULT GridConfigObject::Edit(QvHandle Owner, const char16_t* Layout, WordBool* Confirmed)
{
    return guarded([&] {
        WordBool& confirmed = *required(Confirmed, "Confirmed");
        confirmed = QvFalse;
        // Checked before the dialog opens, so an incomplete key fails without showing any window.
        const GridLayoutKey& target = key();
        auto* owner = reinterpret_cast<QWidget*>(Owner);
        // An invalid Layout throws here before any window appears. The dialog sits over the
        // owner's top-level window, or has no parent when Owner is null.
        GridSettingsDialog dialog(GridLayout::parse(QvWide::toQString(Layout)), owner ? owner->window() : nullptr);
        if (dialog.exec() != QDialog::Accepted)
            return;
        m_store->store(target, dialog.layout().toXml());
        confirmed = QvTrue;
    });
}

HRESULT GridConfigObject::DeleteLayout()
{
    return guarded([&] { m_store->remove(key()); });
}

GridConfigService::GridConfigService(std::shared_ptr<GridLayoutStore> store)
    : HostService(Name), m_store(std::move(store))
{
}

HRESULT GridConfigService::GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result)
{
    return guarded([&] {
        IUnknown** out = required(Intf, "Intf");
        int32_t& given = *required(Result, "Result");
        *out = nullptr;
        given = 0;
        if (QvWide::toQString(Name).compare(GridConfigService::Name, Qt::CaseInsensitive) != 0)
            throw HostError(QStringLiteral("接口[%1]不存在").arg(QvWide::toQString(Name)), E_NOINTERFACE);
        QvPtr<GridConfigObject> config;
        // Flag 1 gives the caller an object with its own names. Any other flag returns one object
        // created on first use and shared, so names one caller sets are seen by the next.
        if (Flag == 1) {
            config = makeObject<GridConfigObject>(m_store);
        } else {
            if (!m_shared)
                m_shared = makeObject<GridConfigObject>(m_store);
            config = m_shared;
        }
        *out = static_cast<IQVGridConfig*>(config.detach());
        // Set only after the pointer is filled; any earlier failure leaves 0 and a null pointer.
        given = 1;
    });
}

} // namespace qvhost
