// A window showing the host log's latest records, live.
#pragma once

#include "HostLog.h"

#include <QWidget>

class QTableWidget;

namespace qvhost {

class LogViewer : public QWidget {
    Q_OBJECT
public:
    explicit LogViewer(HostLog& log, QWidget* parent = nullptr);
    int rowCount() const;

private:
    void append(const LogRecord& record);

    QTableWidget* m_table;
};

} // namespace qvhost
