/*
 * Reads and writes one parameter per address in one of two stores: an ini file keyed by text built
 * from the four address numbers, or the open database. In the database, value asks a stored script
 * for the owner's value, the workstation's or the system's, and setValue writes only the system
 * row. Both stores answer empty text for a parameter they do not find.
 */
#include "ParameterStore.h"

#include "connection/QvBoundQuery.h"
#include "calllayer/QvCallLayer.h"
#include "schema/QvScripts.h"

namespace qvhost {

SettingsParameterStore::SettingsParameterStore(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
}

QString SettingsParameterStore::key(const ParameterAddress& a)
{
    // Example: product 1, program 20, number 3, kind 0 gives "1/20/3.0". The database store also
    // saves this text as a new row's PName.
    return QStringLiteral("%1/%2/%3.%4").arg(a.product).arg(a.program).arg(a.number).arg(a.kind);
}

QString SettingsParameterStore::value(const ParameterAddress& address, const ParameterOwner&) const
{
    return m_settings->value(key(address)).toString();
}

void SettingsParameterStore::setValue(const ParameterAddress& address, const QString& value)
{
    m_settings->setValue(key(address), value);
    // Flushed to the file at once, not left for later.
    m_settings->sync();
}

namespace {

QVariantList keyValues(const ParameterAddress& a) { return {a.product, a.program, a.number, a.kind}; }

// The user's value, else the workstation's, else the system's.
constexpr int OwnParameterScript = 90005;

} // namespace

QString DatabaseParameterStore::value(const ParameterAddress& address, const ParameterOwner& owner) const
{
    QList<qvdb::BoundParam> params = {{QStringLiteral("ProductID"), address.product},
                                      {QStringLiteral("ProgramID"), address.program},
                                      {QStringLiteral("ParamNo"), address.number},
                                      {QStringLiteral("Kind"), address.kind},
                                      {QStringLiteral("UserID"), owner.userId},
                                      {QStringLiteral("HostId"), owner.hostId}};
    // The script text is picked for the connection's backend. The named parameters carry the
    // address and both owner ids.
    qvdb::ResultSet found = qvdb::CallLayer(m_connection)
                                .run(qvdb::scriptText(OwnParameterScript, m_connection.backend()), params, true);
    // Only the first column of the first row counts. No row gives empty text.
    return found.next() ? found.value(0).toString() : QString();
}

void DatabaseParameterStore::setValue(const ParameterAddress& address, const QString& value)
{
    // The update and a possible insert form one write transaction. Any exception rolls it back and
    // is rethrown, so no half-done write stays.
    m_connection.beginWrite();
    try {
        QSqlQuery update = qvdb::runBound(m_connection,
                                          QStringLiteral("UPDATE SysParameter SET PValue = ?"
                                                         " WHERE ProductID = ? AND ProgramID = ? AND ParamNo = ? AND Kind = ?"),
                                          QVariantList{value} + keyValues(address));
        // Zero rows touched is taken as "no system row for this address yet". keyValues is placed
        // in the same order as the placeholders of both statements.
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
