// A database made for one benchmark run and removed after it: a SQLite file
// in a temporary folder, or a database of its own created on a PostgreSQL
// server and dropped at the end.  The benchmark migrates and seeds it.
#pragma once

#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace qvbench {

// The server the database tests use (tools/start-postgres.sh).
inline QString testServerUrl()
{
    return qEnvironmentVariable("QV_TEST_PG_URL");
}

// A server of the benchmarks' own when QV_BENCH_PG_URL names one, else the
// test server.
inline QString benchServerUrl()
{
    const QString bench = qEnvironmentVariable("QV_BENCH_PG_URL");
    return bench.isEmpty() ? testServerUrl() : bench;
}

class ScratchDatabase {
public:
    // `label` names the SQLite file (<label>.db) and is part of the server
    // database's name (qvbench_<label>_<random number>): lower-case letters
    // only, as it goes into the CREATE and DROP statements' text.
    ScratchDatabase(qvdb::Backend backend, const QString& label, const QString& serverUrl = {})
    {
        static const QRegularExpression plainLabel(QStringLiteral("^[a-z]+$"));
        if (!plainLabel.match(label).hasMatch())
            throw std::invalid_argument("a scratch database's label is lower-case letters only");
        if (backend == qvdb::Backend::SQLite) {
            m_folder = std::make_unique<QTemporaryDir>();
            if (!m_folder->isValid())
                throw std::runtime_error("no temporary folder for the scratch database: "
                                         + m_folder->errorString().toStdString());
            m_file = m_folder->filePath(label + QStringLiteral(".db"));
            m_url = QStringLiteral("sqlite:") + m_file;
            return;
        }
        QUrl server(serverUrl);
        const QString name = QStringLiteral("qvbench_%1_%2").arg(label).arg(QRandomGenerator::system()->generate());
        qvdb::runBound(*qvdb::Connection::open(server.toString()), QStringLiteral("CREATE DATABASE %1").arg(name), {});
        m_serverUrl = server.toString();
        m_name = name;
        server.setPath(u'/' + name);
        m_url = server.toString();
    }

    // Drops the server database even when connections to it are still open;
    // the benchmark's own are closed before this runs.
    ~ScratchDatabase()
    {
        if (m_name.isEmpty())
            return;
        try {
            qvdb::runBound(*qvdb::Connection::open(m_serverUrl),
                           QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name), {});
        } catch (const qvdb::DbError& error) {
            std::cerr << "the scratch database " << m_name.toStdString() << " was not dropped: " << error.what() << '\n';
        }
    }

    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    QString url() const { return m_url; }
    // The SQLite file; empty on PostgreSQL.
    QString file() const { return m_file; }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_file;
    QString m_url;
    QString m_serverUrl;
    QString m_name;
};

} // namespace qvbench
