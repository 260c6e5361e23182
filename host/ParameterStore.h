// Where the host library reads system and user parameters (product, program,
// number, kind).  Until the database holds them, an ini file does.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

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

private:
    static QString key(const ParameterAddress& address);
    std::unique_ptr<QSettings> m_settings;
};

} // namespace qvhost
