// quorvia --report CODE [--format ID] --pdf FILE: a report rendered to PDF
// without a window, with the data it would get in use today: for a bill
// document code the latest recorded use of its bill kind (the variables of
// the bill interface's configuration document; for a group-examination
// document the latest use for a settlement of a group or unit), for the
// remittance slip
// today's latest remittance, for the collection receipt today's latest
// collection (the latest of any day when today has none), for the invoice
// dialog its opening data (next bill number, fee items); any other code with
// its layout's defaults.
#pragma once

#include <QDate>
#include <QString>

namespace qvhost {
class HostApplication;
class HostLibrary;
}

namespace qvreport {

struct ReportRequest {
    QString code;
    int formatId = 0;     // 0: the code's default format
    QString pdfFile;
    QDate today = QDate::currentDate();
};

struct ReportOutcome {
    int pages = 0;
    QString source;       // what was printed ("缴款单 JK20240506 1001", …)
};

// Throws ReportError (no data to print, no format, a layout fault, the file
// cannot be written).
ReportOutcome renderReportToPdf(qvhost::HostApplication& host, qvhost::HostLibrary& library, const ReportRequest& request);

} // namespace qvreport
