// Backend-parameterised fixture for database tests: every test gets a fresh
// database, a SQLite file in a temporary folder or a new PostgreSQL database
// (created through the test role of QV_TEST_PG_URL and dropped afterwards),
// so tests run in parallel.  Without QV_TEST_PG_URL the PostgreSQL cases are
// skipped.
//
//   class MyTest : public qvdbtest::BackendTest {};
//   TEST_P(MyTest, Something) { db() ...; auto other = openConnection(); }
//   QVDB_INSTANTIATE_BACKENDS(MyTest);
#pragma once

#include "connection/QvDbConnection.h"

#include <QTemporaryDir>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>

namespace qvdbtest {

// A fresh, empty database on one backend.
class FreshDatabase {
public:
    // Throws qvdb::DbError; PostgreSQL needs QV_TEST_PG_URL.
    explicit FreshDatabase(qvdb::Backend backend);
    ~FreshDatabase();
    FreshDatabase(const FreshDatabase&) = delete;
    FreshDatabase& operator=(const FreshDatabase&) = delete;

    QString url() const { return m_url; }

    // The server URL for PostgreSQL tests, empty when none is configured.
    static QString postgresServerUrl();

private:
    qvdb::Backend m_backend;
    QTemporaryDir m_folder;
    QString m_url;
    QString m_postgresName;
};

class BackendTest : public testing::TestWithParam<qvdb::Backend> {
protected:
    void SetUp() override;
    void TearDown() override;

    qvdb::Backend backend() const { return GetParam(); }
    QString url() const { return m_database->url(); }
    // The test's main connection.
    qvdb::Connection& db() { return *m_connection; }
    // Another connection to the same database (another workstation).
    std::unique_ptr<qvdb::Connection> openConnection() const;
    // Runs SQL with "?" placeholders on the main connection.
    void exec(const QString& sql, const QVariantList& values = {});
    // First column of the first row on the main connection.
    QVariant scalar(const QString& sql, const QVariantList& values = {});

private:
    std::unique_ptr<FreshDatabase> m_database;
    std::unique_ptr<qvdb::Connection> m_connection;
};

std::string backendName(const testing::TestParamInfo<qvdb::Backend>& info);

} // namespace qvdbtest

#define QVDB_INSTANTIATE_BACKENDS(Suite)                                                                 \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                            \
                             testing::Values(qvdb::Backend::SQLite, qvdb::Backend::PostgreSQL),          \
                             qvdbtest::backendName)
