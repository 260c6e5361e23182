// TMemSQL: select and update statements over memory tables registered under
// names.  Each registered table is mirrored into a table of the same name in
// a private in-memory SQLite database (its visible rows, in table order;
// mirrored again only when the memory table changed).  After a statement
// that changes rows, triggers on the mirror tell which rows were updated,
// deleted or inserted, and exactly those are copied back into the memory
// table, without its events.
//
// Money columns are mirrored as numbers of 1/10000 precision, and sum() and
// total() add numbers in 1/10000 steps, so money summed here stays exact.
// Statement parameters are always bound, by name (":name") or position.
#pragma once

#include "data/uMemTable.h"

#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class TMemSQL {
public:
    TMemSQL();
    ~TMemSQL();
    TMemSQL(const TMemSQL&) = delete;
    TMemSQL& operator=(const TMemSQL&) = delete;

    void RegisterTable(const QString& name, TMemTable* table);
    void UnregisterTable(const QString& name);

    // Runs a select and loads its rows into target, whose structure is
    // replaced by the result's columns.
    void Open(const QString& sql, TMemTable& target, const QVariantMap& params = {});
    // First column of the first row; null when there is no row.
    QVariant Scalar(const QString& sql, const QVariantMap& params = {});
    // The same as money: a null or missing value counts 0.
    Currency ScalarCurrency(const QString& sql, const QVariantMap& params = {});
    // Runs an update, delete or insert; returns the number of rows changed.
    int Execute(const QString& sql, const QVariantMap& params = {});

private:
    struct TRegistration;
    class TStatement;

    void SyncMirrors();
    void Mirror(TRegistration& registration);
    void WriteBack();
    // Compiles the first statement of sql and binds params (none for the
    // engine's own statements, whose values are bound one by one).
    TStatement Prepare(const QString& sql, const QVariantMap* params);
    TStatement PrepareQuery(const QString& sql, const QVariantMap& params);
    void Run(const QString& sql);
    [[noreturn]] void Fail(const QString& sql) const;

    sqlite3* m_db = nullptr;
    std::vector<std::unique_ptr<TRegistration>> m_tables;
};
