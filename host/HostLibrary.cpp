/*
 * Implements the library object that plug-ins call for scripts, parameters, login values, lookup
 * tables, logging, host commands and database connections. Until openDatabase runs, parameters
 * come from parameters.ini in the config folder. openDatabase opens a main connection and a
 * separate read side, which may be a standby or a second connection to the main URL, and makes it
 * read-only. It wraps the read side in a CallLayer used by lookups and switches parameters to a
 * store on the main connection. closeDatabase reverses this in dependency order. Each interface
 * method runs its body through guarded and returns that HRESULT.
 */
#include "HostLibrary.h"

#include "AmountInWords.h"
#include "HostApplication.h"
#include "ResourceTexts.h"
#include "Workstation.h"
#include "XmlObjects.h"

#include "connection/QvBoundQuery.h"
#include "calllayer/QvCallLayer.h"
#include "connection/QvDbConnection.h"
#include "connection/QvReadSide.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QVersionNumber>

namespace qvhost {

QString urlWithoutPassword(const QString& url)
{
    // Any ":***@" left in the masked text is dropped, so a masked "u:***@h" reads "u@h".
    return maskSecrets(url).replace(QStringLiteral(":***@"), QStringLiteral("@"));
}

QvPtr<HostLibrary> HostLibrary::create(const LibraryOptions& options)
{
    return QvPtr<HostLibrary>::adopt(new HostLibrary(options));
}

HostLibrary::HostLibrary(const LibraryOptions& options)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVExtention, IID_IQVLibrary2, IID_IQVLibrary3}),
      m_scriptsDir(options.scriptsDir)
{
    // An empty configDir or logFile falls back to the host's XDG folders.
    const QString configDir = options.configDir.isEmpty() ? defaultConfigFolder() : options.configDir;
    m_parameters = std::make_unique<SettingsParameterStore>(QDir(configDir).filePath(QStringLiteral("parameters.ini")));
    QString logFile = options.logFile;
    if (logFile.isEmpty())
        logFile = QDir(defaultStateFolder()).filePath(QStringLiteral("log/quorvia.jsonl"));
    // A log file of "-" is passed to HostLog as an empty name.
    m_log = std::make_unique<HostLog>(logFile == QLatin1String("-") ? QString() : logFile);
    // The lambda captures `this` and checks m_readCalls at each call. A lookup table made before
    // openDatabase therefore reports "no connection" when it queries, and every lookup runs on the
    // read side.
    m_lookupQuery = [this](const QString& sql, const LookupParams& params) {
        if (!m_readCalls)
            throw HostError(QStringLiteral("数据库没有连接"));
        return runReadOnlyQuery(*m_readCalls, sql, params);
    };
}

HostLibrary::~HostLibrary() { closeDatabase(); }

QString HostLibrary::script(int32_t number) const
{
    // Lookup order: a script set in m_scripts, then "<dir>/<backend>/N.sql", then "<dir>/N.sql".
    // For number 12 on PostgreSQL that is postgresql/12.sql, then 12.sql.
    const auto override = m_scripts.constFind(number);
    if (override != m_scripts.constEnd())
        return override.value();
    if (!m_scriptsDir.isEmpty()) {
        const QDir dir(m_scriptsDir);
        const QString name = QStringLiteral("%1.sql").arg(number);
        for (const QString& path : {dir.filePath(scriptBackend() + QLatin1Char('/') + name), dir.filePath(name)}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                return QString::fromUtf8(file.readAll());
        }
    }
    // A script that is not found is returned as a text saying it is missing, not as an error.
    return QStringLiteral("脚本[%1]不存在").arg(number);
}

QString HostLibrary::scriptBackend() const
{
    // Any scheme other than postgresql or postgres, including the empty URL before openDatabase,
    // selects the sqlite folder.
    const QString scheme = QUrl(m_databaseUrl).scheme().toLower();
    if (scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres"))
        return QStringLiteral("postgresql");
    return QStringLiteral("sqlite");
}

void HostLibrary::setParameter(int32_t product, int32_t program, int32_t number, int32_t kind, const QString& value)
{
    // Writes go to whichever store is current: the INI file before openDatabase, the database
    // after it.
    m_parameters->setValue({product, program, number, kind}, value);
}

QString HostLibrary::parameter(int32_t product, int32_t program, int32_t number, int32_t kind) const
{
    return m_parameters->value({product, program, number, kind}, m_parameterOwner);
}

namespace {

// The read side only reads: SQLite refuses writes on it, PostgreSQL runs its
// transactions read-only.
void makeReadOnly(const qvdb::Connection& connection)
{
    // Runs on the read side for both the standby and the fallback connection.
    qvdb::runBound(connection,
                   connection.backend() == qvdb::Backend::SQLite
                       ? QStringLiteral("PRAGMA query_only = ON")
                       : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"),
                   {});
}

} // namespace

void HostLibrary::openDatabase(const QString& url, const QString& standbyUrl)
{
    // Closing first makes a reopen drop the previous connections and restore the file parameter
    // store.
    closeDatabase();
    QString fallbackReason;
    try {
        m_main = qvdb::Connection::open(url);
        if (standbyUrl.isEmpty()) {
            // Without a standby, the read side is a second connection to the same URL, kept apart
            // so makeReadOnly does not affect the main connection.
            m_read = qvdb::Connection::open(url);
            m_readUrl = m_main->safeUrl();
        } else {
            qvdb::ReadSide side = qvdb::openReadSide(url, standbyUrl);
            m_read = std::move(side.connection);
            m_readUrl = side.url;
            m_readsFromStandby = side.onStandby;
            fallbackReason = side.fallbackReason;
        }
        makeReadOnly(*m_read);
    } catch (const qvdb::DbError& e) {
        // Any partial state is cleared before the error is rethrown. The URL in the message is
        // masked.
        closeDatabase();
        throw HostError(QStringLiteral("无法打开数据库[%1]: %2").arg(urlWithoutPassword(url), e.message()));
    }
    // A log record is written only when a standby was asked for: level 2 when it is used, level 5
    // with the reason when reads fell back to the main database.
    if (!standbyUrl.isEmpty()) {
        m_log->write(m_readsFromStandby
                         ? LogRecord{QDateTime(), 2, QStringLiteral("Quorvia"), QStringLiteral("数据库"), QStringLiteral("只读库"),
                                     QStringLiteral("列表和报表从备用服务器[%1]读取").arg(m_read->safeUrl())}
                         : LogRecord{QDateTime(), 5, QStringLiteral("Quorvia"), QStringLiteral("数据库"),
                                     QStringLiteral("只读库不可用"),
                                     QStringLiteral("备用服务器[%1]不可用，列表和报表改从主库[%2]读取: %3")
                                         .arg(urlWithoutPassword(standbyUrl), m_main->safeUrl(), fallbackReason)});
    }
    // These steps run only after a successful open. The file store is kept in m_fileParameters so
    // closeDatabase can restore it, and the new store refers to *m_main.
    m_readCalls = std::make_unique<qvdb::CallLayer>(*m_read);
    m_databaseUrl = m_main->safeUrl();
    m_fileParameters = std::move(m_parameters);
    m_parameters = std::make_unique<DatabaseParameterStore>(*m_main);
}

void HostLibrary::closeDatabase()
{
    // The CallLayer goes before m_read because it was built on it, and the parameter store goes
    // back before m_main is reset. The m_fileParameters test makes a second call harmless.
    m_readCalls.reset();
    m_read.reset();
    m_readUrl.clear();
    m_readsFromStandby = false;
    if (m_fileParameters)
        m_parameters = std::move(m_fileParameters);
    m_main.reset();
    m_databaseUrl.clear();
}

QString HostLibrary::connectionName() const { return m_main ? m_main->connectionName() : QString(); }

void HostLibrary::setProgram(const QString& module, int32_t command, int32_t kind, int32_t icon)
{
    // The key is the lower-cased module plus the command: ("Bill", 3) becomes "bill;3", which
    // matches how commandPrograms looks it up.
    m_programs.insert(QStringLiteral("%1;%2").arg(module.toLower()).arg(command), {kind, icon});
}

// --- host commands --------------------------------------------------------------

bool HostLibrary::fileVersionAtLeast(const QString& minimum) const
{
    return QVersionNumber::fromString(m_fileVersion) >= QVersionNumber::fromString(minimum);
}

QString HostLibrary::commandPrograms(const QString& argument) const
{
    // "Bill; 3" splits into two parts, trims to "bill;3" and answers "kind;icon". Anything other
    // than exactly two parts with a numeric second part throws.
    const QStringList parts = argument.split(QLatin1Char(';'));
    bool numeric = false;
    const int command = parts.value(1).trimmed().toInt(&numeric);
    if (parts.size() != 2 || !numeric)
        throw HostError(QStringLiteral("程序参数[%1]无效，应为 模块;命令号").arg(argument));
    const auto it = m_programs.constFind(QStringLiteral("%1;%2").arg(parts[0].trimmed().toLower()).arg(command));
    if (it == m_programs.constEnd())
        throw HostError(QStringLiteral("程序[%1]没有登记").arg(argument));
    return QStringLiteral("%1;%2").arg(it->first).arg(it->second);
}

QString HostLibrary::commandMd5(const QString& argument) const
{
    if (!fileVersionAtLeast(QStringLiteral("8.0.0.61")))
        throw HostError(QStringLiteral("无效的函数。"));
    return QString::fromLatin1(QCryptographicHash::hash(argument.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString HostLibrary::commandReportConfigId(const QString& argument) const
{
    bool numeric = false;
    const int report = argument.trimmed().toInt(&numeric);
    // Both a non-numeric argument and an unconfigured report give the same "not configured" error.
    if (!numeric || !m_reportConfigs.contains(report))
        throw HostError(QStringLiteral("报表[%1]没有配置").arg(argument.trimmed()));
    return QString::number(m_reportConfigs.value(report));
}

// T-SQL declarations of the login's values for report SQL texts that use
// the variables @$HostId, @$EmpId, @$DeptId (int) and @$EmpNo, @$EmpName,
// @$DeptNo, @$DeptName (text).
QString HostLibrary::commandQuerySystemInfo() const
{
    QStringList lines;
    for (const char* key : {"HostId", "EmpId", "DeptId"}) {
        const QString name = QLatin1String(key);
        lines << QStringLiteral("Declare @$%1 int").arg(name)
              << QStringLiteral("Set @$%1 = %2").arg(name).arg(loginValue(name).trimmed().toInt());
    }
    for (const char* key : {"EmpNo", "EmpName", "DeptNo", "DeptName"}) {
        const QString name = QLatin1String(key);
        QString value = loginValue(name);
        // Single quotes are doubled, so O'Neil becomes 'O''Neil' inside the Set line.
        value.replace(QLatin1Char('\''), QStringLiteral("''"));
        lines << QStringLiteral("Declare @$%1 varchar(100)").arg(name)
              << QStringLiteral("Set @$%1 = '%2'").arg(name, value);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool HostLibrary::runCommand(const QString& command, QString* answer) const
{
    // The argument is taken verbatim: ".MD5 " hashes the text as given.
    qsizetype start = 0;
    while (start < command.size() && command[start].isSpace())
        ++start;
    // The name is the first word after any leading whitespace, compared in lower case. The
    // argument is everything after the next space, untrimmed: "  .MD5  abc" gives ".md5" and "
    // abc".
    const qsizetype space = command.indexOf(QLatin1Char(' '), start);
    const QString name = command.mid(start, space < 0 ? -1 : space - start).trimmed().toLower();
    const QString argument = space < 0 ? QString() : command.mid(space + 1);
    QString result;
    try {
        if (name == QLatin1String(".timeout"))
            result = QString::number(m_timeOut);
        else if (name == QLatin1String(".programs"))
            result = commandPrograms(argument);
        else if (name == QLatin1String(".md5"))
            result = commandMd5(argument);
        else if (name == QLatin1String(".getreportconfigid"))
            result = commandReportConfigId(argument);
        else if (name == QLatin1String(".querysysteminfo"))
            result = commandQuerySystemInfo();
        else
            throw HostError(QStringLiteral("未知的主程序命令[%1]").arg(name));
    } catch (const HostError& e) {
        if (answer)
            *answer = e.text();
        return false;
    }
    if (answer)
        *answer = result;
    return true;
}

// --- IQVInterface / IQVExtention ------------------------------------------------

HRESULT HostLibrary::GetVersion(double* Version)
{
    return guarded([&] { *required(Version, "Version") = m_version; });
}

HRESULT HostLibrary::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), QStringLiteral("Qv.Library")); });
}

HRESULT HostLibrary::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT HostLibrary::GetModuleHandle(QvHandle* Handle)
{
    return guarded([&] { *required(Handle, "Handle") = 0; });
}

HRESULT HostLibrary::GetInitialized(WordBool* Ok)
{
    return guarded([&] { *required(Ok, "Ok") = QvTrue; });
}

HRESULT HostLibrary::Execute(int32_t, int32_t, WideString*, int32_t* Result)
{
    // Every request gets 2 as its result.
    return guarded([&] { *required(Result, "Result") = 2; });
}

HRESULT HostLibrary::GetInterface(IUnknown** Intf, int32_t, const char16_t*, int32_t* Result)
{
    return guarded([&] {
        *required(Intf, "Intf") = nullptr;
        *required(Result, "Result") = 0;
    });
}

// --- IQVLibrary2 ----------------------------------------------------------------

HRESULT HostLibrary::GetConnectionObject(IQVDbConnection** Connection)
{
    return guarded([&] {
        *required(Connection, "Connection") =
            m_main ? new DbConnectionObject(m_databaseUrl, m_main->connectionName()) : nullptr;
    });
}

HRESULT HostLibrary::GetConnectionMode(int32_t* Mode)
{
    return guarded([&] { *required(Mode, "Mode") = m_connectionMode; });
}

HRESULT HostLibrary::GetConnectionString(WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), m_databaseUrl); });
}

HRESULT HostLibrary::GetDebug(WordBool* Flag)
{
    return guarded([&] { *required(Flag, "Flag") = m_debug ? QvTrue : QvFalse; });
}

HRESULT HostLibrary::GetResModule(QvHandle* Module)
{
    return guarded([&] { *required(Module, "Module") = m_resModule; });
}

HRESULT HostLibrary::NewLookupTable(IQVLookupTable** Table)
{
    // Every table shares m_lookupQuery, so its queries use the current read side and fail while no
    // database is open.
    return guarded([&] { *required(Table, "Table") = new LookupTableObject(m_lookupQuery); });
}

HRESULT HostLibrary::NewXMLDocument(TQVXMLDocument** Document)
{
    return guarded([&] { *required(Document, "Document") = new XmlDocumentObject(); });
}

HRESULT HostLibrary::GetScript(int32_t ScriptNo, WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), script(ScriptNo)); });
}

HRESULT HostLibrary::GetParameter(int32_t ProductID, int32_t ProgramID, int32_t ParamNo, int32_t Kind,
                                  WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), parameter(ProductID, ProgramID, ParamNo, Kind)); });
}

HRESULT HostLibrary::GetResourceText(const char16_t* Name, int32_t, WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), resourceText(QvWide::toQString(Name))); });
}

HRESULT HostLibrary::GetLoginValue(const char16_t* Key, WideString* Text)
{
    return guarded([&] {
        const QString key = QvWide::toQString(Key);
        QString value = m_loginValues.value(key);
        // An exact key match wins. Otherwise the last key that matches without case in iteration
        // order is used, and no match gives an empty string.
        if (!m_loginValues.contains(key)) {
            for (auto it = m_loginValues.cbegin(); it != m_loginValues.cend(); ++it)
                if (it.key().compare(key, Qt::CaseInsensitive) == 0)
                    value = it.value();
        }
        QvSetOut(required(Text, "Text"), value);
    });
}

HRESULT HostLibrary::Log(int32_t Level, const char16_t* Module, const char16_t* Source, const char16_t* Title,
                         const char16_t* Text)
{
    return guarded([&] {
        m_log->write({QDateTime(), Level, QvWide::toQString(Module), QvWide::toQString(Source),
                      QvWide::toQString(Title), QvWide::toQString(Text)});
    });
}

// Every style gives the capital form.
HRESULT HostLibrary::AmountToText(int32_t, double Value, WideString* Text)
{
    // The value is converted to Currency before being spelled out, whatever the style number.
    return guarded([&] { QvSetOut(required(Text, "Text"), amountInWords(Currency::fromDouble(Value))); });
}

int32_t HostLibrary::HostCommand(const char16_t* Command, WideString* Answer)
{
    int32_t done = 0;
    const HRESULT hr = guarded([&] {
        QString answer;
        done = runCommand(QvWide::toQString(Command), &answer) ? 1 : 0;
        QvSetOut(Answer, answer);
    });
    // The result is 1 or 0, not an HRESULT; a failure inside guarded also gives 0.
    return QvSucceeded(hr) ? done : 0;
}

HRESULT HostLibrary::GetHostName(WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), currentWorkstation().name); });
}

HRESULT HostLibrary::GetHostIp(WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), currentWorkstation().ip); });
}

HRESULT HostLibrary::GetHostMac(WideString* Text)
{
    return guarded([&] { QvSetOut(required(Text, "Text"), currentWorkstation().mac); });
}

// --- IQVLibrary3 ----------------------------------------------------------------

HRESULT HostLibrary::GetSecondaryConnection(IQVDbConnection** Connection)
{
    return guarded([&] {
        *required(Connection, "Connection") =
            m_read ? new DbConnectionObject(m_readUrl, m_read->connectionName()) : nullptr;
    });
}

} // namespace qvhost
