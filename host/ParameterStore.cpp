#include "ParameterStore.h"

#include "QvBoundQuery.h"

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

namespace {

QVariantList keyValues(const ParameterAddress& a) { return {a.product, a.program, a.number, a.kind}; }

} // namespace

QString DatabaseParameterStore::value(const ParameterAddress& address) const
{
    QSqlQuery query = qvdb::runBound(m_connection,
                                     QStringLiteral("SELECT PValue FROM SysParameter"
                                                    " WHERE ProductID = ? AND ProgramID = ? AND ParamNo = ? AND Kind = ?"),
                                     keyValues(address));
    return query.next() ? query.value(0).toString() : QString();
}

void DatabaseParameterStore::setValue(const ParameterAddress& address, const QString& value)
{
    m_connection.beginWrite();
    try {
        QSqlQuery update = qvdb::runBound(m_connection,
                                          QStringLiteral("UPDATE SysParameter SET PValue = ?"
                                                         " WHERE ProductID = ? AND ProgramID = ? AND ParamNo = ? AND Kind = ?"),
                                          QVariantList{value} + keyValues(address));
        if (update.numRowsAffected() == 0)
            qvdb::runBound(m_connection,
                           QStringLiteral("INSERT INTO SysParameter (ProductID, ProgramID, ParamNo, Kind, PName, PValue)"
                                          " VALUES (?, ?, ?, ?, ?, ?)"),
                           keyValues(address) + QVariantList{SettingsParameterStore::key(address), value});
        m_connection.commit();
    } catch (...) {
        m_connection.rollback();
        throw;
    }
}

} // namespace qvhost
