/*
 * Mirrors the host log in a six-column read-only table. The constructor replays the stored
 * records, then follows recordAdded so that new records are appended live.
 */
#include "app/LogViewer.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qvhost {

LogViewer::LogViewer(HostLog& log, QWidget* parent) : QWidget(parent, Qt::Window), m_table(new QTableWidget(0, 6))
{
    setWindowTitle(QStringLiteral("日志"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("级别"), QStringLiteral("模块"),
                                        QStringLiteral("来源"), QStringLiteral("标题"), QStringLiteral("内容")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    for (const LogRecord& record : log.records())
        append(record);
    // Connecting after the replay shows each stored record once. Because the viewer is the
    // receiver, Qt drops the connection when the viewer is destroyed.
    connect(&log, &HostLog::recordAdded, this, &LogViewer::append);
    resize(900, 400);
}

int LogViewer::rowCount() const { return m_table->rowCount(); }

void LogViewer::append(const LogRecord& record)
{
    // A full table loses row 0 before the new row is added, so the row count never exceeds
    // HostLog::RingSize.
    if (m_table->rowCount() >= HostLog::RingSize)
        m_table->removeRow(0);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    const QString cells[] = {record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                             QString::number(record.level), record.module, record.source, record.title,
                             record.text};
    for (int column = 0; column < 6; ++column)
        m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    m_table->scrollToBottom();
}

} // namespace qvhost
