// Where the host library reads parameters (product, program, number, kind):
// the database (the user's own value, else the workstation's, else the
// system's), or an ini file while no database is open.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace qvdb {
class Connection;
} // namespace qvdb

namespace qvhost {

struct ParameterAddress {
    int32_t product = 0;
    int32_t program = 0;
    int32_t number = 0;
    int32_t kind = 0;
};

// Whose stored values come before the system's: the logged-in user's, then
// the workstation's (0: nobody logged in).
struct ParameterOwner {
    int32_t userId = 0;
    int32_t hostId = 0;
};

class ParameterStore {
public:
    virtual ~ParameterStore() = default;
    // Empty text when the parameter is not set.
    virtual QString value(const ParameterAddress& address, const ParameterOwner& owner) const = 0;
    virtual void setValue(const ParameterAddress& address, const QString& value) = 0;
};

// Keys "<product>/<program>/<number>.<kind>" of an ini file.
class SettingsParameterStore : public ParameterStore {
public:
    explicit SettingsParameterStore(const QString& iniFile);
    // The file holds no one's own values: the owner is not asked.
    QString value(const ParameterAddress& address, const ParameterOwner& owner) const override;
    void setValue(const ParameterAddress& address, const QString& value) override;
    // "<product>/<program>/<number>.<kind>"
    static QString key(const ParameterAddress& address);

private:
    std::unique_ptr<QSettings> m_settings;
};

// The open database: values saved for the user or the workstation
// (UserParameters, as the module's SaveUserParameter stores them) come
// before the system's (SysParameter), which setValue writes.
class DatabaseParameterStore : public ParameterStore {
public:
    explicit DatabaseParameterStore(qvdb::Connection& connection) : m_connection(connection) {}
    QString value(const ParameterAddress& address, const ParameterOwner& owner) const override;
    void setValue(const ParameterAddress& address, const QString& value) override;

private:
    qvdb::Connection& m_connection;
};

} // namespace qvhost
