// The report engine behind "Qv.Print": one print job's data sets, variables
// and report code, and the print, preview and design of a format.  The
// object the module holds (ReportEngineObject) forwards to it.
#pragma once

#include "report/DataSet.h"
#include "report/ReportPrinting.h"
#include "report/ReportValue.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace qvdb {
class Connection;
}

namespace qvreport {

class ReportDocument;
struct ReportFormat;
struct ReportLayout;

// What the engine takes from its host.
struct ReportServices {
    std::function<qvdb::Connection*()> database;       // print formats; null without a database
    std::function<qvdb::Connection*()> readDatabase;   // the layouts' queries (read-only)
    std::function<bool()> mayDesign;                   // the user's right to design reports
    std::function<int()> userId;
    std::function<QString(Currency)> amountInWords;
    std::function<void(const QString& title, const QString& text)> log;
    std::function<QWidget*()> ownerWindow;
    PrintHooks hooks;
};

class ReportEngine {
public:
    explicit ReportEngine(std::shared_ptr<const ReportServices> services);
    ~ReportEngine();

    // Forgets the job: data sets, variables, report code, the print switch,
    // the page count.
    void reset();
    // A CSV stream of the module's memory table (or of a query's recordset).
    void addDataSet(int index, const QString& name, const QByteArray& csv);
    void addDataSet(int index, DataSetPtr data);
    // Takes the code and the variable lines ("name=value", CR LF) of both texts.
    void loadReportByCode(const QString& code, const QString& variables, const QString& extra);
    // "SetVars <lines>", ".EnabledPrint 0|1", ".CheckUser", ".PageCount";
    // throws ReportError for another command.
    int command(const QString& text);

    // Print: with preview first the user prints from the preview; with
    // askPrinter the platform's print dialog chooses printer, pages and
    // copies; else the default printer.  False when nothing was printed.
    bool print(int formatId, bool previewFirst, bool askPrinter);
    // Preview: modal unless `modeless`; printing from it only when enabled.
    bool preview(int formatId, bool modeless);
    // Opens the designer on the format (or the code's default; a new layout
    // when the code has none).  Throws ReportError without the right.
    bool design(int formatId);

    int pageCount() const { return m_pageCount; }
    QString reportCode() const { return m_code; }
    QMap<QString, QString> variables() const { return m_variables; }
    bool printEnabled() const { return m_printEnabled; }
    bool mayDesign() const;

    // The document of a format with the job's data (ReportError when the
    // format or the data do not fit).
    std::shared_ptr<ReportDocument> document(int formatId);

private:
    struct Prepared;
    Prepared prepare(int formatId);
    ReportFormat loadFormat(int formatId);
    QList<DataSetPtr> queryData(const ReportLayout& layout) const;
    // The designer over `parent`; the id of the format it saved last, 0 for
    // none.
    int designFormat(int formatId, QWidget* parent);
    QWidget* owner() const;
    void log(const QString& title, const QString& text) const;

    std::shared_ptr<const ReportServices> m_services;
    QMap<int, DataSetPtr> m_dataSets;
    QMap<QString, QString> m_variables;
    QString m_code;
    bool m_printEnabled = true;
    int m_pageCount = 0;
};

} // namespace qvreport
