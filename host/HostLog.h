// The host's log: JSON lines in a file of the state folder, plus a ring of
// the latest records for the log viewer.  Passwords and connection secrets
// are masked before a record is kept anywhere.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>

#include <deque>

namespace qvhost {

struct LogRecord {
    QDateTime time;
    int level = 0;  // 0 information, 2 lifecycle, 4 SQL, 5 error, 7 message box
    QString module;
    QString source;
    QString title;
    QString text;
};

// Masks the values of "password=…", "pwd: …", "\"secret\": …", "密码=…" and
// the password of "scheme://user:password@".
QString maskSecrets(QString text);

class HostLog : public QObject {
    Q_OBJECT
public:
    static constexpr int RingSize = 2000;

    // filePath empty: records stay in memory only.
    explicit HostLog(const QString& filePath = QString(), QObject* parent = nullptr);

    QString filePath() const { return m_file.fileName(); }
    void write(LogRecord record);
    const std::deque<LogRecord>& records() const { return m_ring; }

    static QByteArray toJsonLine(const LogRecord& record);

signals:
    void recordAdded(const qvhost::LogRecord& record);

private:
    QFile m_file;
    std::deque<LogRecord> m_ring;
};

} // namespace qvhost
