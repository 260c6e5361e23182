/*
 * Holds one print job's state and turns it into a printed, previewed or designed report. That
 * state is the indexed data sets, the variables, the report code, the print switch and the last
 * page count. Printing, previewing and document() all go through prepare(). prepare() loads the
 * format through the `database` service, parses its layout, runs the layout's queries on the
 * `readDatabase` service with the job's variables, and builds a ReportDocument from the result.
 * The host supplies connections, the design right, the user id, logging and the owner window
 * through ReportServices, and the code checks each of these for absence before using it. Designing
 * also needs the design right, and it hands the designer its own query runner and a format store.
 */
#include "report/ReportEngine.h"

#include "report/DesignerWindow.h"
#include "report/LayoutXml.h"
#include "report/PreviewWindow.h"
#include "report/ReportFormatStore.h"
#include "report/ReportQueries.h"
#include "report/ReportRenderer.h"

#include <QApplication>
#include <QWidget>

namespace qvreport {

// Keeps the format row next to the document built from it, so that callers can title windows and
// write log lines with the format's name, code and id.
struct ReportEngine::Prepared {
    ReportFormat format;
    std::shared_ptr<ReportDocument> document;
};

ReportEngine::ReportEngine(std::shared_ptr<const ReportServices> services) : m_services(std::move(services)) {}

ReportEngine::~ReportEngine() = default;

void ReportEngine::reset()
{
    m_dataSets.clear();
    m_variables.clear();
    m_code.clear();
    m_printEnabled = true;
    m_pageCount = 0;
}

// The CSV is parsed under `name` only after the index check, so a negative index throws before any
// parsing.
void ReportEngine::addDataSet(int index, const QString& name, const QByteArray& csv)
{
    if (index < 0)
        throw ReportError(QStringLiteral("数据集序号 %1 无效").arg(index));
    addDataSet(index, std::make_shared<const DataSet>(CsvReader::read(csv, name)));
}

void ReportEngine::addDataSet(int index, DataSetPtr data)
{
    if (index < 0)
        throw ReportError(QStringLiteral("数据集序号 %1 无效").arg(index));
    // QMap::insert replaces whatever already sits at this index, so handing over index 0 twice
    // keeps only the second data set.
    m_dataSets.insert(index, std::move(data));
}

// Variables from earlier calls are kept. Lines in `variables` overwrite them, while lines in
// `extra` only fill names that are still missing. For example, "A=1" with extra "A=2" and "B=3"
// gives A=1 and B=3.
void ReportEngine::loadReportByCode(const QString& code, const QString& variables, const QString& extra)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        throw ReportError(QStringLiteral("报表编码为空"));
    m_code = trimmed;
    const QMap<QString, QString> given = parseVariableLines(variables);
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        m_variables.insert(it.key(), it.value());
    const QMap<QString, QString> more = parseVariableLines(extra);
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        if (!m_variables.contains(it.key()))
            m_variables.insert(it.key(), it.value());
}

// Every recognised command except .CheckUser and .PageCount answers 1. .CheckUser answers 1 or 0
// from the design right, and .PageCount answers the count left by the last print or preview.
int ReportEngine::command(const QString& text)
{
    static const QString setVars = QStringLiteral("SetVars ");
    // Unlike loadReportByCode, this replaces all variables. A bare "SetVars" matches the second
    // test, and mid(8) of a 7-character text is empty, so it clears the variables.
    if (text.startsWith(setVars, Qt::CaseInsensitive) || text.compare(setVars.trimmed(), Qt::CaseInsensitive) == 0) {
        m_variables = parseVariableLines(text.mid(setVars.size()));
        return 1;
    }
    const QString trimmed = text.trimmed();
    // The command name is the first space-separated word and the rest is its argument, so
    // ".EnabledPrint 1" splits into ".EnabledPrint" and "1".
    const QString name = trimmed.section(u' ', 0, 0);
    const QString argument = trimmed.section(u' ', 1).trimmed();
    if (name.compare(QLatin1String(".EnabledPrint"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const int value = argument.toInt(&ok);
        if (!ok)
            throw ReportError(QStringLiteral(".EnabledPrint 需要 0 或 1，不是“%1”").arg(argument));
        // Any number other than 0 enables printing, while a non-numeric argument throws instead.
        m_printEnabled = value != 0;
        return 1;
    }
    if (name.compare(QLatin1String(".CheckUser"), Qt::CaseInsensitive) == 0)
        return mayDesign() ? 1 : 0;
    if (name.compare(QLatin1String(".PageCount"), Qt::CaseInsensitive) == 0)
        return m_pageCount;
    throw ReportError(QStringLiteral("未知的打印命令“%1”").arg(trimmed.left(40)));
}

bool ReportEngine::mayDesign() const
{
    // A host that gives no mayDesign service grants no design right.
    return m_services->mayDesign && m_services->mayDesign();
}

QWidget* ReportEngine::owner() const
{
    QWidget* window = m_services->ownerWindow ? m_services->ownerWindow() : nullptr;
    // Falls back to the application's active window, which is null when none of its windows is
    // active.
    return window ? window : QApplication::activeWindow();
}

void ReportEngine::log(const QString& title, const QString& text) const
{
    if (m_services->log)
        m_services->log(title, text);
}

// Formats are read through the writable `database` service, not readDatabase. With no id and no
// code there is nothing to look up. find() itself throws for an unknown id or an id of another
// code, and it answers none only when the code has no format.
ReportFormat ReportEngine::loadFormat(int formatId)
{
    qvdb::Connection* database = m_services->database ? m_services->database() : nullptr;
    if (!database)
        throw ReportError(QStringLiteral("没有连接数据库，无法读取打印格式"));
    if (formatId <= 0 && m_code.isEmpty())
        throw ReportError(QStringLiteral("没有指定报表编码，也没有指定打印格式"));
    const std::optional<ReportFormat> format = ReportFormatStore(*database).find(m_code, formatId);
    if (!format)
        throw ReportError(QStringLiteral("报表[%1]还没有打印格式，请先设计报表格式").arg(m_code));
    return *format;
}

QList<DataSetPtr> ReportEngine::queryData(const ReportLayout& layout) const
{
    // A layout without queries needs no read connection, so it still renders with no database
    // attached.
    if (layout.queries.isEmpty())
        return {};
    qvdb::Connection* database = m_services->readDatabase ? m_services->readDatabase() : nullptr;
    if (!database)
        throw ReportError(QStringLiteral("没有连接数据库，无法查询报表数据"));
    return runQueries(*database, layout.queries, withDefaults(layout, m_variables));
}

ReportEngine::Prepared ReportEngine::prepare(int formatId)
{
    Prepared prepared;
    // The format is loaded outside the try, so its errors keep their own message. Only parse,
    // query and build errors get the format's name, code and id prepended.
    prepared.format = loadFormat(formatId);
    try {
        ReportInput input;
        input.layout = readLayout(prepared.format.layout);
        input.indexedDataSets = m_dataSets;
        input.namedDataSets = queryData(input.layout);
        input.variables = m_variables;
        input.amountInWords = m_services->amountInWords;
        // A layout saved without a name takes the name of its format row.
        if (input.layout.name.isEmpty())
            input.layout.name = prepared.format.name;
        prepared.document = std::make_shared<ReportDocument>(std::move(input));
        // Called inside the try so that any ReportError raised while counting pages is caught and
        // labelled with the format, instead of surfacing later from a window.
        prepared.document->pageCount();
    } catch (const ReportError& e) {
        throw ReportError(QStringLiteral("打印格式“%1”（报表[%2]，格式 %3）：%4")
                              .arg(prepared.format.name, prepared.format.code).arg(prepared.format.id).arg(e.text()));
    }
    return prepared;
}

std::shared_ptr<ReportDocument> ReportEngine::document(int formatId)
{
    return prepare(formatId).document;
}

bool ReportEngine::print(int formatId, bool previewFirst, bool askPrinter)
{
    Prepared prepared = prepare(formatId);
    int sheets = 0;
    // Printing from this preview is always allowed, whatever .EnabledPrint set. The sheet count is
    // whatever the user printed from the window, which may be 0.
    if (previewFirst) {
        PreviewOptions options;
        options.title = prepared.format.name;
        options.printEnabled = true;
        options.hooks = m_services->hooks;
        PreviewWindow window(prepared.document, options, owner());
        window.exec();
        sheets = window.printedSheets();
    } else {
        sheets = printDocument(*prepared.document, owner(), m_services->hooks, askPrinter);
    }
    // .PageCount then reports the sheets printed, 0 when nothing was printed, not the document's
    // page count. Only a print of at least one sheet is logged.
    m_pageCount = sheets;
    if (sheets > 0)
        log(QStringLiteral("打印报表"), QStringLiteral("报表[%1] 格式“%2”（%3）打印 %4 页")
                                           .arg(prepared.format.code, prepared.format.name).arg(prepared.format.id).arg(sheets));
    return sheets > 0;
}

bool ReportEngine::preview(int formatId, bool modeless)
{
    Prepared prepared = prepare(formatId);
    // Unlike print(), this sets .PageCount to the document's page count even if nothing is
    // printed.
    m_pageCount = prepared.document->pageCount();
    PreviewOptions options;
    options.title = prepared.format.name;
    options.printEnabled = m_printEnabled;
    options.hooks = m_services->hooks;
    // A modeless preview may outlive this job, so only a modal one designs.
    if (mayDesign() && !modeless) {
        const int id = prepared.format.id;
        // The callback captures `this`. After a save it rebuilds the document from the saved
        // format with the job's current data, and it answers null when the designer saved nothing.
        options.design = [this, id](QWidget* preview) -> std::shared_ptr<ReportDocument> {
            const int saved = designFormat(id, preview);
            return saved > 0 ? document(saved) : nullptr;
        };
    }
    // Allocated on the heap with delete-on-close, so a modeless window outlives this call and
    // frees itself when closed. In both modes the function answers true.
    auto* window = new PreviewWindow(prepared.document, options, owner());
    window->setAttribute(Qt::WA_DeleteOnClose);
    log(QStringLiteral("预览报表"), QStringLiteral("报表[%1] 格式“%2”（%3）共 %4 页")
                                       .arg(prepared.format.code, prepared.format.name).arg(prepared.format.id).arg(m_pageCount));
    if (modeless) {
        window->show();
        return true;
    }
    window->exec();
    return true;
}

bool ReportEngine::design(int formatId)
{
    // The saved format id is dropped. Failures reach the caller only as thrown ReportError.
    designFormat(formatId, owner());
    return true;
}

int ReportEngine::designFormat(int formatId, QWidget* parent)
{
    // The right is checked before any connection is asked for.
    if (!mayDesign())
        throw ReportError(QStringLiteral("没有设计报表的权限"));
    qvdb::Connection* database = m_services->database ? m_services->database() : nullptr;
    if (!database)
        throw ReportError(QStringLiteral("没有连接数据库，无法保存报表格式"));
    ReportFormatStore store(*database);
    DesignerContext context;
    context.reportCode = m_code;
    // With no id and no code there is nothing to open. With only a code that has no format, find()
    // answers none and the designer starts a new layout named after the code.
    if (formatId > 0 || !m_code.isEmpty())
        context.format = store.find(m_code, formatId);
    else
        throw ReportError(QStringLiteral("没有指定报表编码，也没有指定打印格式"));
    if (context.format) {
        try {
            context.layout = readLayout(context.format->layout);
        } catch (const ReportError& e) {
            throw ReportError(QStringLiteral("打印格式“%1”无法打开：%2").arg(context.format->name, e.text()));
        }
    } else {
        context.layout.name = m_code;
    }
    context.indexedDataSets = m_dataSets;
    context.variables = m_variables;
    context.amountInWords = m_services->amountInWords;
    // The runner copies the readDatabase function rather than capturing the engine. It asks for a
    // connection on each run, so a missing read database only fails when queries run.
    const auto readDatabase = m_services->readDatabase;
    context.runQueries = [readDatabase](const ReportLayout& layout, const QMap<QString, QString>& variables) {
        qvdb::Connection* connection = readDatabase ? readDatabase() : nullptr;
        if (!connection)
            throw ReportError(QStringLiteral("没有连接数据库，无法查询报表数据"));
        return runQueries(*connection, layout.queries, withDefaults(layout, variables));
    };
    // `store` lives on this stack frame, so the pointer stays valid only while the modal window
    // below runs.
    context.store = &store;
    context.userId = m_services->userId ? m_services->userId() : 0;
    context.printEnabled = m_printEnabled;
    context.hooks = m_services->hooks;
    DesignerWindow window(std::move(context), parent);
    window.exec();
    if (window.savedFormatId() > 0)
        log(QStringLiteral("设计报表"), QStringLiteral("报表[%1] 保存格式“%2”（%3）")
                                           .arg(window.format()->code, window.format()->name).arg(window.savedFormatId()));
    // Answers the id of the format saved last, or 0 when nothing was saved. The log line uses the
    // designer's current format.
    return window.savedFormatId();
}

} // namespace qvreport
