#include "ParameterStore.h"

namespace qvhost {

SettingsParameterStore::SettingsParameterStore(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
}

QString SettingsParameterStore::key(const ParameterAddress& a)
{
    return QStringLiteral("%1/%2/%3.%4").arg(a.product).arg(a.program).arg(a.number).arg(a.kind);
}

QString SettingsParameterStore::value(const ParameterAddress& address) const
{
    return m_settings->value(key(address)).toString();
}

void SettingsParameterStore::setValue(const ParameterAddress& address, const QString& value)
{
    m_settings->setValue(key(address), value);
    m_settings->sync();
}

} // namespace qvhost
