// The grid layouts a user stored, per module, window class and grid: the
// table Grid_Layouts of the database the host library has open.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace qvdb {
class Connection;
} // namespace qvdb

namespace qvhost {

struct GridLayoutKey {
    QString module;
    QString form;
    QString grid;
};

class GridLayoutStore {
public:
    // The database is asked for at every call (it may be reopened); null
    // means no database is open.
    using Database = std::function<qvdb::Connection*()>;

    GridLayoutStore(Database database, int32_t userId);

    int32_t userId() const { return m_userId; }
    // The stored text, or nothing.  Throws HostError (no database, a
    // failing statement).
    std::optional<QString> layout(const GridLayoutKey& key) const;
    // Stores the text, replacing the one stored before.
    void store(const GridLayoutKey& key, const QString& layout);
    // Removes the stored text; false when there was none.
    bool remove(const GridLayoutKey& key);

private:
    qvdb::Connection& database() const;

    Database m_database;
    int32_t m_userId;
};

} // namespace qvhost
