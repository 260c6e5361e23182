// The condition dialog "QV.System": a host module whose dialog function 23
// asks the user for the conditions of a report definition (Report_Objects)
// and answers the definition's SQL and the conditions entered:
//
//   Execute(23, <definition id>, var Text, out Result)
//     Text in:  "name=value" lines that preset conditions; a line
//               "##NoDialog=1" answers at once, without asking
//     Text out: "$SQL=<hexadecimal digits of the SQL's GBK text>" and one
//               "name=value" line per condition (CR LF)
//     Result:   1 answered, 2 cancelled (Text unchanged), 3 failed
#pragma once

#include "HostService.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>

class QFormLayout;

namespace qvdb {
class Connection;
}

namespace qvhost {

class HostApplication;
class HostLibrary;

// One condition of a definition, as its "/Root/Params/Ie" element says.
struct ReportCondition {
    QString name;
    QString caption;
    int style = 0;                  // the editor styles 0-14 of the module's report grid
    QString defaultValue;
    QString itemsText;              // list items (key=description lines) or their SQL (styles 10-12)
    QList<QPair<QString, QString>> items;  // (key, description), filled for the list styles
    bool required = false;
    bool hidden = false;            // Privilege 3
    bool readOnly = false;          // Privilege 1
};

struct ReportDefinition {
    int id = 0;
    QString code;
    QString name;
    QList<ReportCondition> conditions;
    QString sql;                    // the SQL of the first "/Root/DTS" item
};

// Reads a definition document; throws HostError when it is no such document
// (a DTD or entity, or no "Root" element).
ReportDefinition readReportDefinition(const QString& config);

// What the condition service takes from its host.
struct ConditionServices {
    std::function<qvdb::Connection*()> database;          // read side
    std::function<QString(int number)> script;            // numbered scripts (72: named days)
    std::function<QString(const QString& key)> loginValue;
    std::function<QString()> systemInfo;                  // the ".QuerySystemInfo" declarations
};

// The running host's: the library's read side, scripts, login values and
// ".QuerySystemInfo"; the user's id and code from the host.
ConditionServices libraryConditionServices(HostApplication& host, HostLibrary& library);

// The defaults of a definition's conditions: login values (styles 0 and 1,
// by number 1-9 as keys), date rules (styles 4 and 5), the default text of
// the others; list items are read.
class ConditionDefaults {
public:
    explicit ConditionDefaults(ConditionServices services) : m_services(std::move(services)) {}

    void readItems(ReportCondition& condition) const;
    QString defaultOf(const ReportCondition& condition, const QDateTime& now) const;
    QString withSystemInfo(const QString& sql) const;

private:
    QString loginKey(int number) const;
    ConditionServices m_services;
};

class ConditionDialog : public QDialog {
    Q_OBJECT
public:
    ConditionDialog(const ReportDefinition& definition, const QMap<QString, QString>& values, QWidget* parent = nullptr);

    // The values of every condition, hidden ones as given.
    QMap<QString, QString> values() const;
    // The editor of a condition (for tests and screenshots).
    QWidget* editor(const QString& name) const { return m_editors.value(name); }

    void accept() override;

private:
    QString valueOf(const ReportCondition& condition) const;

    ReportDefinition m_definition;
    QMap<QString, QString> m_given;
    QMap<QString, QWidget*> m_editors;
};

class ConditionService : public HostService {
public:
    static inline const QString Name = QStringLiteral("QV.System");
    static constexpr int32_t DialogCommand = 23;

    explicit ConditionService(ConditionServices services);

    HRESULT QV_STDCALL Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result) override;
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    ~ConditionService() override = default;
    int32_t askConditions(int32_t definitionId, QString& text);
    ReportDefinition definition(int32_t id) const;

    ConditionServices m_services;
};

// "name=value" lines; the first line of a name wins.
QMap<QString, QString> readValueLines(const QString& text);

} // namespace qvhost
