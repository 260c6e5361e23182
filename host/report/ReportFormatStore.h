// The print formats of a report code in the table Report_Formats: each row
// holds one layout (the XML of LayoutXml.h) under a name; xDefault = 1 marks
// the code's default.  Every statement runs with bound values.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qvdb {
class Connection;
}

namespace qvreport {

struct ReportFormat {
    int id = 0;
    QString code;
    QString name;
    bool isDefault = false;
    QString layout;   // empty in lists
};

class ReportFormatStore {
public:
    explicit ReportFormatStore(qvdb::Connection& connection) : m_connection(connection) {}

    // The formats of a code in the order they were made, without layouts.
    QList<ReportFormat> list(const QString& code) const;
    // The format to print: `id` when above 0 (it must belong to `code`),
    // else the code's default (of two marked, the later one), else its
    // first; none when the code has no format.  Throws ReportError for an id
    // that does not exist or belongs to another code.
    std::optional<ReportFormat> find(const QString& code, int id) const;
    // Saves a new format; with makeDefault it becomes the only default of the
    // code.  Answers its id.  Throws ReportError ("格式名称已存在", …).
    int insert(const QString& code, const QString& name, const QString& layout, int userId, bool makeDefault);
    // Replaces the layout of a format.
    void update(int id, const QString& layout, int userId);

private:
    qvdb::Connection& m_connection;
};

} // namespace qvreport
