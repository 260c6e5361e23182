/*
 * Keeps each log record in a ring of the latest records in memory and, when a log file could be
 * opened, also appends it there as one compact JSON line. write masks secrets in the module,
 * source, title and text before either copy is made. It also stamps records that have no time and
 * signals recordAdded.
 */
#include "HostLog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace qvhost {

QString maskSecrets(QString text)
{
    // The lookbehind skips names inside longer words, so "mypassword=" is left alone. The value is
    // a quoted run or the text up to ";", whitespace, "," or "&". Groups 1 and 2 are kept, so "pwd
    // = x;y" becomes "pwd = ***;y".
    static const QRegularExpression keyValue(
        QStringLiteral("(?<![A-Za-z0-9_])(password|passwd|pwd|secret|密码)(\"?\\s*[=:：]\\s*)"
                       "('[^']*'|\"[^\"]*\"|[^;\\s,&]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression urlPassword(QStringLiteral("(://[^/:@\\s]*):[^@\\s/]*@"));
    text.replace(keyValue, QStringLiteral("\\1\\2***"));
    text.replace(urlPassword, QStringLiteral("\\1:***@"));
    return text;
}

HostLog::HostLog(const QString& filePath, QObject* parent) : QObject(parent)
{
    if (filePath.isEmpty())
        return;
    // With an empty path the constructor has already returned, so records live only in the ring. A
    // failed open leaves m_file closed, and write checks for that.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    m_file.setFileName(filePath);
    if (!m_file.open(QIODevice::Append | QIODevice::WriteOnly))
        qWarning("quorvia: cannot open the log file %s: %s", qPrintable(filePath), qPrintable(m_file.errorString()));
}

QByteArray HostLog::toJsonLine(const LogRecord& record)
{
    const QJsonObject object{
        {QStringLiteral("time"), record.time.toString(Qt::ISODateWithMs)},
        {QStringLiteral("level"), record.level},
        {QStringLiteral("module"), record.module},
        {QStringLiteral("source"), record.source},
        {QStringLiteral("title"), record.title},
        {QStringLiteral("text"), record.text},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

void HostLog::write(LogRecord record)
{
    // A record without a valid time gets the time of writing.
    if (!record.time.isValid())
        record.time = QDateTime::currentDateTime();
    for (QString* field : {&record.module, &record.source, &record.title, &record.text})
        *field = maskSecrets(*field);
    if (m_file.isOpen()) {
        m_file.write(toJsonLine(record));
        m_file.flush();
    }
    // Past RingSize the oldest record is dropped, so the ring holds at most the latest 2000.
    m_ring.push_back(record);
    if (m_ring.size() > RingSize)
        m_ring.pop_front();
    emit recordAdded(record);
}

} // namespace qvhost
