// Scripts, parameters, host commands, login values, the log and the other
// services of the host library.
#include "HostLibrary.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace qvhost;

namespace {

// Gives each test a new temporary folder and a library whose scripts, config and log all live
// under it, so tests never share stored parameters or log lines.
class HostLibraryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The three paths are the script folder, the config folder and the log file; the log test
        // later reads state/log.jsonl from this folder.
        library = HostLibrary::create({dir.filePath(QStringLiteral("scripts")), dir.filePath(QStringLiteral("config")),
                                       dir.filePath(QStringLiteral("state/log.jsonl"))});
    }

    // Runs a host command, checks the done value it returns and gives back the answer text; the
    // check is an EXPECT, so the answer is returned even on a mismatch.
    QString command(const QString& text, int32_t expectedDone)
    {
        QvWide answer;
        EXPECT_EQ(library->HostCommand(QvWide(text).in(), answer.out()), expectedDone) << text.toStdString();
        return answer.toQString();
    }

    // Fetches a script by number; GetScript returns S_OK even for a missing script, and the text
    // is then an error message.
    QString script(int32_t number)
    {
        QvWide text;
        EXPECT_EQ(library->GetScript(number, text.out()), S_OK);
        return text.toQString();
    }

    // Creates any missing folders on the path before writing; the ASSERT inside this void helper
    // only returns from the helper, not from the test.
    void writeFile(const QString& name, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir dir;
    QvPtr<HostLibrary> library;
};

} // namespace

TEST_F(HostLibraryTest, ScriptsComeFromFilesOverridesFirstAndMissingOnesSaySo)
{
    writeFile(QStringLiteral("scripts/86.sql"), "select ID from AAK1 where AAK02 = %s -- 编码\n");
    writeFile(QStringLiteral("scripts/329.sql"), "select 1");
    // The file text comes back unchanged, trailing newline and SQL comment included.
    EXPECT_EQ(script(86), QStringLiteral("select ID from AAK1 where AAK02 = %s -- 编码\n"));
    // setScript overrides the file 329.sql for this library, so the text set here wins.
    library->setScript(329, QStringLiteral("select 2"));
    EXPECT_EQ(script(329), QStringLiteral("select 2"));
    // Unknown and negative numbers both yield the not-found text with the number in brackets,
    // still with S_OK.
    EXPECT_EQ(script(4711), QStringLiteral("脚本[4711]不存在"));
    EXPECT_EQ(script(-1), QStringLiteral("脚本[-1]不存在"));
}

TEST_F(HostLibraryTest, BackendScriptWinsOverTheCommonOne)
{
    writeFile(QStringLiteral("scripts/1052.sql"), "select common");
    writeFile(QStringLiteral("scripts/sqlite/1052.sql"), "select sqlite");
    writeFile(QStringLiteral("scripts/postgresql/1485.sql"), "select postgresql");
    writeFile(QStringLiteral("scripts/1485.sql"), "select common 1485");
    // The script backend is sqlite, so sqlite/1052.sql wins over the common file, while 1485 has
    // only a postgresql variant and falls back to the common 1485.sql.
    EXPECT_EQ(library->scriptBackend(), QStringLiteral("sqlite"));
    EXPECT_EQ(script(1052), QStringLiteral("select sqlite"));
    EXPECT_EQ(script(1485), QStringLiteral("select common 1485"));
}

TEST(ShippedScripts, EveryScriptTravelsBesideQuorviaAndIsServed)
{
    // QV_SOURCE_SCRIPTS and QV_SHIPPED_SCRIPTS are build-time paths; every *.sql file in the
    // source folder must be served unchanged from the shipped folder.
    const QDir source(QStringLiteral(QV_SOURCE_SCRIPTS));
    auto library = HostLibrary::create({QStringLiteral(QV_SHIPPED_SCRIPTS), QString(), QStringLiteral("-")});
    const QStringList files = source.entryList({QStringLiteral("*.sql")}, QDir::Files);
    for (const QString& name : files) {
        QFile file(source.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A file's base name is its script number, so 86.sql is fetched as script 86.
        const int number = QFileInfo(name).baseName().toInt();
        QvWide text;
        ASSERT_EQ(library->GetScript(number, text.out()), S_OK);
        EXPECT_EQ(text.toQString(), QString::fromUtf8(file.readAll())) << name.toStdString();
    }
}

TEST_F(HostLibraryTest, ParametersAreKeptInTheSettingsStore)
{
    library->setParameter(100, 101001, 3, 1, QStringLiteral("是"));
    QvWide text;
    ASSERT_EQ(library->GetParameter(100, 101001, 3, 1, text.out()), S_OK);
    EXPECT_EQ(text.toQString(), QStringLiteral("是"));
    // A parameter is keyed by all four numbers; changing only the last one finds nothing and
    // returns an empty string with S_OK.
    ASSERT_EQ(library->GetParameter(100, 101001, 3, 2, text.out()), S_OK);
    EXPECT_EQ(text.toQString(), QString());

    // A second library over the same folder reads what the first stored.
    auto other = HostLibrary::create({QString(), dir.filePath(QStringLiteral("config")), QStringLiteral("-")});
    EXPECT_EQ(other->parameter(100, 101001, 3, 1), QStringLiteral("是"));
}

TEST_F(HostLibraryTest, HostCommands)
{
    // setProgram stores two numbers under a name and a number; .Programs Qv.Fiacct;4 looks them up
    // and answers 12;7.
    library->setProgram(QStringLiteral("Qv.Fiacct"), 4, 12, 7);
    library->setReportConfigId(501, 9001);
    library->setTimeOut(45);

    // Each case gives the command text, the done value it must return and its answer; the
    // lower-case .programs row shows that the command and the program name both match
    // case-insensitively.
    const struct {
        const char* command;
        int32_t done;
        const char* answer;
    } cases[] = {
        {".TimeOut", 1, "45"},
        {".Programs Qv.Fiacct;4", 1, "12;7"},
        {".programs qv.fiacct;4", 1, "12;7"},
        {".MD5 abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
        {".MD5 ", 1, "d41d8cd98f00b204e9800998ecf8427e"},
        {".GetReportConfigId 501", 1, "9001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(command(QString::fromUtf8(c.command), c.done), QString::fromUtf8(c.answer)) << c.command;
    }
    // The MD5 argument is hashed as UTF-8, so non-ASCII text gives the same hex digest as
    // QCryptographicHash over its UTF-8 bytes.
    EXPECT_EQ(command(QStringLiteral(".MD5 收费"), 1),
              QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("收费").toUtf8(), QCryptographicHash::Md5).toHex()));

    // An unknown program number, a missing number, an unknown or non-numeric report id, an unknown
    // command and empty text all return 0 with a non-empty answer.
    for (const char* failing : {".Programs Qv.Fiacct;5", ".Programs Qv.Fiacct", ".GetReportConfigId 1",
                                ".GetReportConfigId x", ".NoSuchCommand", ""}) {
        EXPECT_FALSE(command(QString::fromUtf8(failing), 0).isEmpty()) << failing;
    }

    // After setFileVersion with this value, .MD5 no longer works and answers 0 with a fixed error
    // text.
    library->setFileVersion(QStringLiteral("8.0.0.60"));
    EXPECT_EQ(command(QStringLiteral(".MD5 abc"), 0), QStringLiteral("无效的函数。"));
}

TEST_F(HostLibraryTest, QuerySystemInfoDeclaresTheLoginValuesWithQuotedTexts)
{
    library->setLoginValue(QStringLiteral("HostId"), QStringLiteral("12"));
    library->setLoginValue(QStringLiteral("EmpId"), QStringLiteral("7"));
    library->setLoginValue(QStringLiteral("EmpName"), QStringLiteral("O'Brien"));
    library->setLoginValue(QStringLiteral("DeptId"), QStringLiteral("1; drop table x"));
    // .QuerySystemInfo turns each login value into Declare and Set lines.
    const QString answer = command(QStringLiteral(".QuerySystemInfo"), 1);
    EXPECT_TRUE(answer.contains(QStringLiteral("Declare @$HostId int\nSet @$HostId = 12\n")));
    EXPECT_TRUE(answer.contains(QStringLiteral("Set @$EmpId = 7\n")));
    // DeptId is set as a number and its value is not numeric, so it becomes 0, and none of the
    // text after the semicolon appears.
    EXPECT_TRUE(answer.contains(QStringLiteral("Set @$DeptId = 0\n")));
    // Text values go in single quotes, with any quote inside doubled, so O'Brien becomes
    // 'O''Brien'.
    EXPECT_TRUE(answer.contains(QStringLiteral("Set @$EmpName = 'O''Brien'\n")));
    EXPECT_FALSE(answer.contains(QStringLiteral("drop")));
}

TEST_F(HostLibraryTest, LoginValuesByKey)
{
    library->setLoginValue(QStringLiteral("EmpId"), QStringLiteral("7"));
    library->setLoginValue(QStringLiteral("DeptName"), QStringLiteral("财务科"));
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"EmpId", "7"}, {"Empid", "7"}, {"DeptName", "财务科"}, {"ProxyLogin", ""}, {"", ""}};
    for (const auto& c : cases) {
        QvWide text;
        ASSERT_EQ(library->GetLoginValue(QvWide(QString::fromUtf8(c.key)).in(), text.out()), S_OK);
        EXPECT_EQ(text.toQString(), QString::fromUtf8(c.value)) << c.key;
    }
}

TEST_F(HostLibraryTest, LogWritesOneJsonObjectPerLineWithoutSecrets)
{
    QSignalSpy added(&library->log(), &HostLog::recordAdded);
    // Every call uses the same module and source; an ASSERT inside the lambda only leaves the
    // lambda.
    const auto log = [&](int level, const QString& title, const QString& text) {
        ASSERT_EQ(library->Log(level, QvWide(QStringLiteral("Qv.Fiacct")).in(), QvWide(QStringLiteral("CoreDm")).in(),
                               QvWide(title).in(), QvWide(text).in()),
                  S_OK);
    };
    log(4, QStringLiteral("执行详情"), QStringLiteral("select 1\nfrom \"x\""));
    // These three calls hide secrets three ways: a Password field in a connection string, a
    // password in a URL, and JSON-like password keys in both title and text; none of the secrets
    // may reach the file.
    log(0, QStringLiteral("连接"), QStringLiteral("Provider=SQLOLEDB.1;Password=geheim;User ID=sa"));
    log(0, QStringLiteral("连接"), QStringLiteral("postgresql://qv:s3cret@db/fiacct"));
    log(5, QStringLiteral("pwd=hunter2"), QStringLiteral("{\"password\": \"letmein\", \"密码\"：\"口令九九\"}"));
    EXPECT_EQ(added.count(), 4);
    EXPECT_EQ(library->log().records().size(), 4u);
    // The in-memory record is redacted too, including a value behind a non-ASCII key and a
    // full-width colon.
    EXPECT_FALSE(library->log().records().back().text.contains(QStringLiteral("口令九九")));

    QFile file(dir.filePath(QStringLiteral("state/log.jsonl")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    for (const char* secret : {"geheim", "s3cret", "hunter2", "letmein"})
        EXPECT_FALSE(content.contains(secret)) << secret;
    const QList<QByteArray> lines = content.split('\n');
    // Four records give four lines, each ended by a newline, so the split leaves an empty fifth
    // part.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines.last().isEmpty());
    for (int i = 0; i < 4; ++i) {
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(lines[i], &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        const QJsonObject object = json.object();
        for (const char* key : {"time", "level", "module", "source", "title", "text"})
            EXPECT_TRUE(object.contains(QLatin1String(key))) << key;
        EXPECT_TRUE(QDateTime::fromString(object[QStringLiteral("time")].toString(), Qt::ISODateWithMs).isValid());
        // 23 characters is an ISO date and time with milliseconds and no zone, in the form
        // YYYY-MM-DDTHH:MM:SS.mmm.
        EXPECT_EQ(object[QStringLiteral("time")].toString().size(), 23);  // milliseconds included
    }
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(first[QStringLiteral("level")].toInt(), 4);
    // The text keeps its newline and quotes once the JSON is parsed back.
    EXPECT_EQ(first[QStringLiteral("text")].toString(), QStringLiteral("select 1\nfrom \"x\""));
    // Only the password is removed from the connection string; the user field stays.
    EXPECT_TRUE(lines[1].contains("User ID=sa"));
}

TEST_F(HostLibraryTest, ResourceTextsAndSwitches)
{
    QvWide text;
    ASSERT_EQ(library->GetResourceText(QvWide(QStringLiteral("DEVRES4.3")).in(), 0, text.out()), S_OK);
    // DEVRES4.3 gives key=text lines separated by CRLF, and every line must contain an equals
    // sign.
    const QStringList lines = text.toQString().split(QStringLiteral("\r\n"));
    for (const char* line : {"OK=确定", "Cancel=取消", "&Yes=是(&Y)", "&No=否(&N)", "Close=关闭", "Apply=应用",
                             "Save=保存", "Reset=重置"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QLatin1Char('='))) << line.toStdString();
    // An unknown resource name gives empty text with S_OK.
    ASSERT_EQ(library->GetResourceText(QvWide(QStringLiteral("OTHER")).in(), 0, text.out()), S_OK);
    EXPECT_TRUE(text.toQString().isEmpty());

    // debug starts true, so the first check proves that GetDebug wrote false.
    WordBool debug = QvTrue;
    library->GetDebug(&debug);
    EXPECT_FALSE(debug);
    library->setDebug(true);
    library->GetDebug(&debug);
    EXPECT_TRUE(debug);

    // resources starts at 1, so the check proves that GetResModule wrote 0.
    QvHandle resources = 1;
    EXPECT_EQ(library->GetResModule(&resources), S_OK);
    EXPECT_EQ(resources, 0);

    // Member-function pointers run the same checks for host name and IP, and both values must be
    // non-empty; the MAC is only checked for S_OK.
    for (auto slot : {&HostLibrary::GetHostName, &HostLibrary::GetHostIp}) {
        QvWide value;
        ASSERT_EQ((library.get()->*slot)(value.out()), S_OK);
        EXPECT_FALSE(value.toQString().isEmpty());
    }
    QvWide mac;
    EXPECT_EQ(library->GetHostMac(mac.out()), S_OK);
}

TEST_F(HostLibraryTest, ConnectionObjectsForTheMainAndTheReadSide)
{
    QvPtr<IQVDbConnection> connection;
    ASSERT_EQ(library->GetConnectionObject(connection.out()), S_OK);
    // Before openDatabase the call succeeds but hands out no connection.
    EXPECT_FALSE(connection);  // no database yet

    const QString file = dir.filePath(QStringLiteral("fiacct.db"));
    library->openDatabase(QStringLiteral("sqlite:") + file);
    ASSERT_EQ(library->GetConnectionObject(connection.out()), S_OK);
    ASSERT_TRUE(connection);
    QvPtr<IQVDbConnection> secondary;
    ASSERT_EQ(library->GetSecondaryConnection(secondary.out()), S_OK);
    ASSERT_TRUE(secondary);

    QvWide url, name, readName;
    connection->GetDatabaseUrl(url.out());
    EXPECT_EQ(url.toQString(), QStringLiteral("sqlite:") + file);
    connection->GetConnectionName(name.out());
    secondary->GetConnectionName(readName.out());
    // The main and the read-side connections carry different connection names.
    EXPECT_NE(name.toQString(), readName.toQString());
    WordBool open = QvFalse;
    connection->GetIsOpen(&open);
    EXPECT_TRUE(open);

    QvWide connectionString;
    library->GetConnectionString(connectionString.out());
    EXPECT_EQ(connectionString.toQString(), QStringLiteral("sqlite:") + file);
    int32_t mode = -1;
    library->GetConnectionMode(&mode);
    EXPECT_EQ(mode, 0);

    // closeDatabase closes the connection that the test still holds, so the same object now
    // reports not open.
    library->closeDatabase();
    connection->GetIsOpen(&open);
    EXPECT_FALSE(open);

    try {
        // A URL with a password is refused, and the error leaves the password out.
        library->openDatabase(QStringLiteral("postgresql://u:pw@h/db"));
        ADD_FAILURE() << "a URL with a password was accepted";
    } catch (const HostError& e) {
        EXPECT_FALSE(e.text().contains(QStringLiteral("pw"))) << e.text().toStdString();
    }
    // A SQLite path under missing folders is refused too, and after the failed opens no connection
    // object is handed out.
    EXPECT_THROW(library->openDatabase(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("no/such/dir/x.db"))),
                 HostError);
    ASSERT_EQ(library->GetConnectionObject(connection.out()), S_OK);
    EXPECT_FALSE(connection);
    // urlWithoutPassword drops only the password and its colon, keeping the user, host and
    // database.
    EXPECT_EQ(urlWithoutPassword(QStringLiteral("postgresql://u:pw@h/db")), QStringLiteral("postgresql://u@h/db"));
}

TEST_F(HostLibraryTest, AnswersEveryInterfaceOfItsChain)
{
    // QueryInterface must answer each of the five interface ids; each answer holds a reference,
    // which is released straight away.
    for (const GUID& iid : {IID_IUnknown, IID_IQVInterface, IID_IQVExtention, IID_IQVLibrary2, IID_IQVLibrary3}) {
        void* answer = nullptr;
        ASSERT_EQ(library->QueryInterface(iid, &answer), S_OK);
        static_cast<IUnknown*>(answer)->Release();
    }
    double version = 0;
    library->GetVersion(&version);
    EXPECT_GE(version, 3.0);
    QvWide name;
    library->GetName(name.out());
    EXPECT_EQ(name.toQString(), QStringLiteral("Qv.Library"));
}
