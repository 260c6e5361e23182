/*
 * Gives every backend test a database of its own. FreshDatabase either makes a SQLite file in a
 * temporary folder or creates a randomly named PostgreSQL database through a short-lived admin
 * connection to the server URL. It drops that PostgreSQL database again on destruction.
 * BackendTest::SetUp builds the database and opens the main connection, and TearDown closes the
 * connection before the database goes. backendName turns the backend parameter into the case
 * label.
 */
#include "QvDbTestSupport.h"

#include "connection/QvBoundQuery.h"

#include <QRandomGenerator>
#include <QUrl>

namespace qvdbtest {

QString FreshDatabase::postgresServerUrl()
{
    return qEnvironmentVariable("QV_TEST_PG_URL");
}

FreshDatabase::FreshDatabase(qvdb::Backend backend) : m_backend(backend)
{
    // SQLite needs only a file path; m_postgresName stays empty, which the destructor takes as
    // nothing to drop.
    if (backend == qvdb::Backend::SQLite) {
        if (!m_folder.isValid())
            throw qvdb::DbError(QStringLiteral("cannot create a temporary folder"));
        m_url = QStringLiteral("sqlite:") + m_folder.filePath(QStringLiteral("test.db"));
        return;
    }
    const QString server = postgresServerUrl();
    if (server.isEmpty())
        throw qvdb::DbError(QStringLiteral("QV_TEST_PG_URL is not set"));
    // The name is made here from hex digits only, so it can be spliced.
    m_postgresName = QStringLiteral("qvtest_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    {
        // The admin connection lives only in this block, so it is closed before anything connects
        // to the new database.
        auto admin = qvdb::Connection::open(server);
        qvdb::runBound(*admin, QStringLiteral("CREATE DATABASE %1").arg(m_postgresName), {});
    }
    // The test URL is the server URL with its path replaced by the new database's name.
    QUrl url(server);
    url.setPath(QLatin1Char('/') + m_postgresName);
    m_url = url.toString();
}

FreshDatabase::~FreshDatabase()
{
    if (m_postgresName.isEmpty())
        return;
    // A failed drop becomes a test failure instead of an exception, since this runs in a
    // destructor; WITH (FORCE) drops the database even while connections to it remain.
    try {
        auto admin = qvdb::Connection::open(postgresServerUrl());
        qvdb::runBound(*admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_postgresName), {});
    } catch (const qvdb::DbError& error) {
        ADD_FAILURE() << "dropping test database failed: " << error.what();
    }
}

void BackendTest::SetUp()
{
    if (backend() == qvdb::Backend::PostgreSQL && FreshDatabase::postgresServerUrl().isEmpty())
        GTEST_SKIP() << "PostgreSQL case skipped: QV_TEST_PG_URL is not set (tools/start-postgres.sh sets it)";
    m_database = std::make_unique<FreshDatabase>(backend());
    m_connection = qvdb::Connection::open(m_database->url());
}

void BackendTest::TearDown()
{
    // The connection is closed first so the database is no longer in use when it is removed.
    m_connection.reset();
    m_database.reset();
}

std::unique_ptr<qvdb::Connection> BackendTest::openConnection() const
{
    return qvdb::Connection::open(m_database->url());
}

void BackendTest::exec(const QString& sql, const QVariantList& values)
{
    qvdb::runBound(*m_connection, sql, values);
}

QVariant BackendTest::scalar(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = qvdb::runBound(*m_connection, sql, values);
    // No row gives an invalid QVariant, which callers can test with isValid().
    return query.next() ? query.value(0) : QVariant();
}

std::string backendName(const testing::TestParamInfo<qvdb::Backend>& info)
{
    return info.param == qvdb::Backend::SQLite ? "SQLite" : "PostgreSQL";
}

} // namespace qvdbtest
