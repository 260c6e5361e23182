// Where the host library reads system parameters (product, program, number,
// kind): the database's system parameters, or an ini file while no database
// is open.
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

class ParameterStore {
public:
    virtual ~ParameterStore() = default;
    // Empty text when the parameter is not set.
    virtual QString value(const ParameterAddress& address) const = 0;
    virtual void setValue(const ParameterAddress& address, const QString& value) = 0;
};

// Keys "<product>/<program>/<number>.<kind>" of an ini file.
class SettingsParameterStore : public ParameterStore {
public:
    explicit SettingsParameterStore(const QString& iniFile);
    QString value(const ParameterAddress& address) const override;
    void setValue(const ParameterAddress& address, const QString& value) override;
    // "<product>/<program>/<number>.<kind>"
    static QString key(const ParameterAddress& address);

private:
    std::unique_ptr<QSettings> m_settings;
};

// The table SysParameter of the open database.
class DatabaseParameterStore : public ParameterStore {
public:
    explicit DatabaseParameterStore(qvdb::Connection& connection) : m_connection(connection) {}
    QString value(const ParameterAddress& address) const override;
    void setValue(const ParameterAddress& address, const QString& value) override;

private:
    qvdb::Connection& m_connection;
};

} // namespace qvhost
