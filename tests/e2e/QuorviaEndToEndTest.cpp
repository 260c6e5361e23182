// End to end: the real quorvia executable, started as tools and tests start
// it, loading the real finance plug-in or the test plug-in.
#include "../host/TestPrinters.h"

#include "QvDbTestSupport.h"
#include "connection/QvBoundQuery.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QXmlStreamReader>

#include <memory>

namespace {

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

enum ExitCode { Ok = 0, Usage = 1, DatabaseFailed = 4, NotLoggedIn = 5 };

// A database seeded once for the whole suite through --init-db, with a
// password known only to this run.
struct SeededDatabase {
    QTemporaryDir dir;
    QString url;
    QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

class Quorvia : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        seeded = std::make_unique<SeededDatabase>();
        seeded->url = QStringLiteral("sqlite:") + seeded->dir.filePath(QStringLiteral("e2e.db"));
        QTemporaryDir home;
        const Finished init = start(home, {QStringLiteral("--init-db"), seeded->url, QStringLiteral("--demo-days"), QStringLiteral("1")},
                                    {{QStringLiteral("QUORVIA_DEMO_PASSWORD"), seeded->password}});
        ASSERT_EQ(init.exitCode, Ok) << init.err.toStdString();
    }
    static void TearDownTestSuite() { seeded.reset(); }

    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    static Finished start(const QTemporaryDir& home, const QStringList& arguments,
                          const QList<std::pair<QString, QString>>& extra = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.remove(QStringLiteral("QUORVIA_PASSWORD"));
        env.remove(QStringLiteral("QUORVIA_DEMO_PASSWORD"));
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QV_QUORVIA), arguments);
        EXPECT_TRUE(process.waitForFinished(120000)) << arguments.join(' ').toStdString();
        Finished result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    Finished run(const QStringList& arguments, const QList<std::pair<QString, QString>>& extra = {})
    {
        return start(home, arguments, extra);
    }

    // Logged in as the demo administrator on the suite's database.
    Finished runLoggedIn(const QStringList& arguments, const QString& user = QStringLiteral("admin"))
    {
        return run(QStringList{QStringLiteral("--db"), seeded->url, QStringLiteral("--user"), user} + arguments,
                   {{QStringLiteral("QUORVIA_PASSWORD"), seeded->password}});
    }

    static inline std::unique_ptr<SeededDatabase> seeded;
    QTemporaryDir home;
};

#ifdef QV_FIACCT
struct Item {
    int id;
    QString formClass;
    QString caption;
};

QList<Item> items(const QString& xml, QString* version)
{
    QList<Item> list;
    QXmlStreamReader reader(xml.trimmed());
    EXPECT_TRUE(reader.readNextStartElement());
    EXPECT_EQ(reader.name().toString(), QStringLiteral("FormList"));
    *version = reader.attributes().value(QStringLiteral("Ver")).toString();
    while (reader.readNextStartElement()) {
        const auto a = reader.attributes();
        list.append({a.value(QStringLiteral("ID")).toInt(), a.value(QStringLiteral("FormClass")).toString(),
                     a.value(QStringLiteral("Caption")).toString()});
        reader.skipCurrentElement();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return list;
}
#endif

} // namespace

TEST_F(Quorvia, VersionAndUnknownModule)
{
    const Finished version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("quorvia 8.0"))) << version.out.toStdString();

    const Finished missing = run({QStringLiteral("--module"), home.filePath(QStringLiteral("none.so")), QStringLiteral("--list-commands")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.contains(QStringLiteral("none.so"))) << missing.err.toStdString();

    const Finished failing = run({QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_fails.so"),
                             QStringLiteral("--list-commands")});
    EXPECT_EQ(failing.exitCode, 2);
    EXPECT_TRUE(failing.err.contains(QStringLiteral("测试插件初始化失败"))) << failing.err.toStdString();
}

TEST_F(Quorvia, CommandThatFailsGivesItsTextAndExitCode)
{
    const QString shot = home.filePath(QStringLiteral("shot.png"));
    const Finished failed = runLoggedIn({QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so"),
                                         QStringLiteral("--command"), QStringLiteral("3"), QStringLiteral("--screenshot"), shot});
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("命令失败"))) << failed.err.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());  // the frame is still captured
}

TEST_F(Quorvia, WindowThatShowsAnErrorFailsItsScreenshotRun)
{
    const QString shot = home.filePath(QStringLiteral("error.png"));
    const Finished shown = runLoggedIn({QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so"),
                                        QStringLiteral("--command"), QStringLiteral("7"), QStringLiteral("--screenshot"), shot});
    EXPECT_EQ(shown.exitCode, 3);
    EXPECT_TRUE(shown.err.contains(QStringLiteral("窗口数据加载失败"))) << shown.err.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());  // the frame is still captured
}

TEST_F(Quorvia, BadNumbersAreUsageErrors)
{
    for (const QStringList& arguments : {QStringList{QStringLiteral("--command"), QStringLiteral("x")},
                                         QStringList{QStringLiteral("--command"), QStringLiteral("0")},
                                         QStringList{QStringLiteral("--window-mode"), QStringLiteral("two")},
                                         QStringList{QStringLiteral("--demo-days"), QStringLiteral("0")}}) {
        const Finished bad = runLoggedIn(QStringList{QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so")} + arguments);
        EXPECT_EQ(bad.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_FALSE(bad.err.isEmpty());
    }
}

TEST_F(Quorvia, WindowModeTwoPicturesTheSeparateDocumentWindow)
{
    const QString shot = home.filePath(QStringLiteral("separate.png"));
    const Finished opened = runLoggedIn({QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so"),
                                         QStringLiteral("--window-mode"), QStringLiteral("2"), QStringLiteral("--command"),
                                         QStringLiteral("6"), QStringLiteral("--screenshot"), shot});
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // No frame around it: the whole picture is the green document window.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(0x22, 0xaa, 0x66));
}

TEST_F(Quorvia, TourOfTheTestPluginPicturesEveryWindowCommand)
{
    const QString dir = home.filePath(QStringLiteral("tour"));
    const Finished tour = runLoggedIn({QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so"),
                                       QStringLiteral("--tour"), dir});
    ASSERT_EQ(tour.exitCode, 0) << tour.err.toStdString();
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("command-1.png"), QStringLiteral("command-3.png"), QStringLiteral("command-6.png"),
                           QStringLiteral("command-7.png")}));
    EXPECT_TRUE(tour.err.contains(QStringLiteral("命令失败"))) << tour.err.toStdString();  // command 3, answered unattended
    const QImage before(QDir(dir).filePath(QStringLiteral("command-1.png")));
    const QImage embedded(QDir(dir).filePath(QStringLiteral("command-6.png")));
    ASSERT_FALSE(embedded.isNull());
    EXPECT_NE(before, embedded);  // the document window shows in the frame
    EXPECT_EQ(embedded.pixelColor(embedded.width() / 2, embedded.height() / 2), QColor(0x22, 0xaa, 0x66));
}

TEST_F(Quorvia, RefusedLoginNeverStartsTheFrame)
{
    const QString shot = home.filePath(QStringLiteral("refused.png"));
    const QString plugin = QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so");
    const struct {
        QString user;
        QString password;
    } refusals[] = {{QStringLiteral("admin"), QStringLiteral("not-the-password")}, {QStringLiteral("nobody"), seeded->password}};
    for (const auto& refusal : refusals) {
        const Finished refused = run({QStringLiteral("--module"), plugin, QStringLiteral("--db"), seeded->url,
                                      QStringLiteral("--user"), refusal.user, QStringLiteral("--screenshot"), shot},
                                     {{QStringLiteral("QUORVIA_PASSWORD"), refusal.password}});
        EXPECT_EQ(refused.exitCode, NotLoggedIn) << refusal.user.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("用户名或密码错误"))) << refused.err.toStdString();
        EXPECT_FALSE(refused.err.contains(refusal.password));
        EXPECT_FALSE(QFile::exists(shot));
    }
    // Unattended runs never ask: without --user and QUORVIA_PASSWORD they stop.
    const Finished unasked = run({QStringLiteral("--module"), plugin, QStringLiteral("--db"), seeded->url,
                                  QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--screenshot"), shot});
    EXPECT_EQ(unasked.exitCode, Usage) << unasked.err.toStdString();
    EXPECT_TRUE(unasked.err.contains(QStringLiteral("QUORVIA_PASSWORD")));
    EXPECT_FALSE(QFile::exists(shot));
}

TEST_F(Quorvia, FirstStartCreatesTheEmbeddedDatabaseOnceAndSaysWhere)
{
    const QString password = QStringLiteral("first-start-pass");
    const QList<std::pair<QString, QString>> env = {{QStringLiteral("QUORVIA_DEMO_PASSWORD"), password},
                                                    {QStringLiteral("QUORVIA_PASSWORD"), password}};
    const QString shot = home.filePath(QStringLiteral("first.png"));
    const QStringList arguments = {QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so"),
                                   QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--demo-days"),
                                   QStringLiteral("1"), QStringLiteral("--screenshot"), shot};
    const QString file = home.filePath(QStringLiteral("data/quorvia/quorvia.db"));

    const Finished first = run(arguments, env);
    ASSERT_EQ(first.exitCode, Ok) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(file)) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("已生成演示数据"))) << first.out.toStdString();
    EXPECT_FALSE(first.out.contains(password));  // a password the user chose is never printed
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QImage(shot).isNull());

    const Finished second = run(arguments, env);
    ASSERT_EQ(second.exitCode, Ok) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(file));
    EXPECT_FALSE(second.out.contains(QStringLiteral("已生成演示数据"))) << second.out.toStdString();
}

TEST_F(Quorvia, InitDbCreatesMigratesSeedsAndExits)
{
    QStringList urls = {QStringLiteral("sqlite:") + home.filePath(QStringLiteral("init/fresh.db"))};
    std::unique_ptr<qvdbtest::FreshDatabase> postgres;
    if (!qvdbtest::FreshDatabase::postgresServerUrl().isEmpty()) {
        postgres = std::make_unique<qvdbtest::FreshDatabase>(qvdb::Backend::PostgreSQL);
        urls << postgres->url();
    }
    for (const QString& url : urls) {
        const Finished created = run({QStringLiteral("--init-db"), url, QStringLiteral("--demo-days"), QStringLiteral("1")});
        ASSERT_EQ(created.exitCode, Ok) << created.err.toStdString();
        EXPECT_TRUE(created.out.contains(url)) << created.out.toStdString();
        EXPECT_TRUE(created.out.contains(QStringLiteral("已生成演示数据")));
        // No password chosen: a generated one is printed this once.
        EXPECT_TRUE(created.out.contains(QStringLiteral("只显示这一次"))) << created.out.toStdString();

        const Finished again = run({QStringLiteral("--init-db"), url});
        ASSERT_EQ(again.exitCode, Ok) << again.err.toStdString();
        EXPECT_FALSE(again.out.contains(QStringLiteral("已生成演示数据"))) << again.out.toStdString();
    }
    const Finished bad = run({QStringLiteral("--init-db"), QStringLiteral("postgresql://u:topsecret@127.0.0.1:1/none")});
    EXPECT_EQ(bad.exitCode, DatabaseFailed);
    EXPECT_FALSE(bad.err.contains(QStringLiteral("topsecret"))) << bad.err.toStdString();
}

// --db names a database that must already hold the schema: a mistyped
// SQLite path, another program's file or an empty server database are
// refused, with a pointer to --init-db, and nothing is created or changed.
TEST_F(Quorvia, DbRefusesADatabaseWithoutTheSchemaAndChangesNothing)
{
    const QString plugin = QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so");
    const QString typo = home.filePath(QStringLiteral("typo/quorvia.db"));
    const QString other = home.filePath(QStringLiteral("other.db"));
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // an empty file: no tables at all
    }
    QStringList urls = {QStringLiteral("sqlite:") + typo, QStringLiteral("sqlite:") + other};
    std::unique_ptr<qvdbtest::FreshDatabase> postgres;
    if (!qvdbtest::FreshDatabase::postgresServerUrl().isEmpty()) {
        postgres = std::make_unique<qvdbtest::FreshDatabase>(qvdb::Backend::PostgreSQL);
        urls << postgres->url();
    }
    for (const QString& url : urls) {
        const Finished refused = run({QStringLiteral("--module"), plugin, QStringLiteral("--db"), url, QStringLiteral("--user"),
                                      QStringLiteral("admin"), QStringLiteral("--screenshot"), home.filePath(QStringLiteral("x.png"))},
                                     {{QStringLiteral("QUORVIA_PASSWORD"), seeded->password},
                                      {QStringLiteral("QUORVIA_DEMO_PASSWORD"), seeded->password}});
        EXPECT_EQ(refused.exitCode, DatabaseFailed) << url.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("--init-db"))) << refused.err.toStdString();
        EXPECT_FALSE(refused.out.contains(QStringLiteral("演示"))) << refused.out.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(typo));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(typo).path()));
    EXPECT_EQ(QFileInfo(other).size(), 0);
    if (postgres) {
        const auto connection = qvdb::Connection::open(postgres->url());
        EXPECT_TRUE(connection->database().tables().isEmpty());
    }
}

// --init-db without --demo-days: a production database with one
// administrator, whose password comes from QUORVIA_PASSWORD (without it and
// without a terminal there is none, and nothing is created).
TEST_F(Quorvia, InitDbWithoutDemoDaysMakesOneAdministratorWithTheChosenPassword)
{
    QStringList urls = {QStringLiteral("sqlite:") + home.filePath(QStringLiteral("prod/fiacct.db"))};
    std::unique_ptr<qvdbtest::FreshDatabase> postgres;
    if (!qvdbtest::FreshDatabase::postgresServerUrl().isEmpty()) {
        postgres = std::make_unique<qvdbtest::FreshDatabase>(qvdb::Backend::PostgreSQL);
        urls << postgres->url();
    }
    const QString chosen = QStringLiteral("Prod-pass-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    for (const QString& url : urls) {
        const Finished unasked = run({QStringLiteral("--init-db"), url});
        EXPECT_EQ(unasked.exitCode, DatabaseFailed) << unasked.err.toStdString();
        EXPECT_TRUE(unasked.err.contains(QStringLiteral("QUORVIA_PASSWORD"))) << unasked.err.toStdString();

        const Finished created = run({QStringLiteral("--init-db"), url}, {{QStringLiteral("QUORVIA_PASSWORD"), chosen}});
        ASSERT_EQ(created.exitCode, Ok) << created.err.toStdString();
        EXPECT_TRUE(created.out.contains(QStringLiteral("已创建管理员 admin"))) << created.out.toStdString();
        EXPECT_FALSE(created.out.contains(QStringLiteral("演示"))) << created.out.toStdString();
        EXPECT_FALSE(created.out.contains(chosen));

        const QString shot = home.filePath(QStringLiteral("prod.png"));
        const QString plugin = QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so");
        const Finished admin = run({QStringLiteral("--module"), plugin, QStringLiteral("--db"), url, QStringLiteral("--user"),
                                    QStringLiteral("admin"), QStringLiteral("--screenshot"), shot},
                                   {{QStringLiteral("QUORVIA_PASSWORD"), chosen}});
        EXPECT_EQ(admin.exitCode, Ok) << admin.err.toStdString();
        const Finished demoUser = run({QStringLiteral("--module"), plugin, QStringLiteral("--db"), url, QStringLiteral("--user"),
                                       QStringLiteral("pjgl"), QStringLiteral("--screenshot"), shot},
                                      {{QStringLiteral("QUORVIA_PASSWORD"), chosen}});
        EXPECT_EQ(demoUser.exitCode, NotLoggedIn) << demoUser.err.toStdString();
        const auto connection = qvdb::Connection::open(url);
        QSqlQuery users = qvdb::runBound(*connection, QStringLiteral("SELECT UserCode FROM SysUser"), {});
        QStringList codes;
        while (users.next())
            codes << users.value(0).toString();
        EXPECT_EQ(codes, QStringList{QStringLiteral("admin")});
    }
}

TEST_F(Quorvia, AUrlThatDoesNotParseIsNeverPrintedWithItsPassword)
{
    for (const QString& url : {QStringLiteral("postgresql://qv:topsecret@127.0.0.1:99999/fiacct"),
                               QStringLiteral("postgresql://qv:topsecret@db^host/fiacct"),
                               QStringLiteral("qv:topsecret@127.0.0.1/fiacct")}) {
        for (const char* option : {"--db", "--init-db"}) {
            const Finished failed = run({QString::fromLatin1(option), url, QStringLiteral("--user"), QStringLiteral("admin")},
                                        {{QStringLiteral("QUORVIA_PASSWORD"), QStringLiteral("whatever-1")}});
            EXPECT_EQ(failed.exitCode, DatabaseFailed) << option << ' ' << url.toStdString();
            EXPECT_FALSE(failed.err.contains(QStringLiteral("topsecret"))) << failed.err.toStdString();
            EXPECT_FALSE(failed.out.contains(QStringLiteral("topsecret"))) << failed.out.toStdString();
            const QString log = home.filePath(QStringLiteral("state/quorvia/log/quorvia.jsonl"));
            QFile records(log);
            if (records.open(QIODevice::ReadOnly)) {
                EXPECT_FALSE(records.readAll().contains("topsecret"));
            }
        }
    }
}

// A cut-off plug-in file would kill quorvia with a bus error inside the
// loader; it is refused with the plug-in exit code and a message instead.
TEST_F(Quorvia, ACutOffPluginIsRefusedWithAMessageNotACrash)
{
    QFile whole(QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = home.filePath(QStringLiteral("cut.so"));
    QFile copy(cut);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes.left(bytes.size() / 2));
    copy.close();
    const Finished refused = run({QStringLiteral("--module"), cut, QStringLiteral("--list-commands")});
    EXPECT_EQ(refused.exitCode, 2) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(cut)) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("不完整"))) << refused.err.toStdString();

    // A bare name is reported as given, not as a variant the loader tried.
    const Finished missing = run({QStringLiteral("--module"), QStringLiteral("nonesuch"), QStringLiteral("--list-commands")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("[nonesuch]"))) << missing.err.toStdString();
    EXPECT_FALSE(missing.err.contains(QStringLiteral("libnonesuch"))) << missing.err.toStdString();
}

TEST_F(Quorvia, FrameShowsWhoIsLoggedInAndTheDatabase)
{
    const QString shot = home.filePath(QStringLiteral("frame-login.png"));
    const Finished opened = runLoggedIn({QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so"),
                                         QStringLiteral("--screenshot"), shot},
                                        QStringLiteral("pjgl"));
    ASSERT_EQ(opened.exitCode, Ok) << opened.err.toStdString();
    EXPECT_TRUE(opened.out.contains(seeded->url));
    ASSERT_FALSE(QImage(shot).isNull());
}

#ifdef QV_FIACCT
TEST_F(Quorvia, ListsTheCommandsOfTheRealModule)
{
    const Finished listed = run({QStringLiteral("--module"), QStringLiteral(QV_FIACCT), QStringLiteral("--list-commands")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    QString version;
    const QList<Item> list = items(listed.out, &version);
    EXPECT_EQ(version, QStringLiteral("2.8"));
    const auto separator = [&](int id) {
        for (const Item& item : list)
            if (item.id == id)
                return item.formClass == QLatin1String("Separator") ? item.caption : QStringLiteral("not a separator");
        return QStringLiteral("missing");
    };
    EXPECT_EQ(separator(38), QStringLiteral("银联交易实用工具包"));
    EXPECT_EQ(separator(39), QStringLiteral("机打发票实用工具包"));
}

TEST_F(Quorvia, DefaultModuleIsTheOneBesideTheExecutable)
{
    const Finished listed = run({QStringLiteral("--list-commands")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("银联交易实用工具包")));
}

TEST_F(Quorvia, ToolCommandOpensAndTheFrameIsCaptured)
{
    const QString shot = home.filePath(QStringLiteral("frame.png"));
    const Finished opened = runLoggedIn({QStringLiteral("--module"), QStringLiteral(QV_FIACCT), QStringLiteral("--command"),
                                         QStringLiteral("38"), QStringLiteral("--screenshot"), shot});
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    // The module reports a missing or failing tool plug-in in a message box,
    // which an unattended run prints.
    EXPECT_FALSE(opened.err.contains(QStringLiteral("quorvia: ["))) << opened.err.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 200);
    const QString log = home.filePath(QStringLiteral("state/quorvia/log/quorvia.jsonl"));
    EXPECT_TRUE(QFile::exists(log));  // the module logged through the host library
}

// The run paths of quorvia, the plug-in and libqvdb.so name their own
// folder ($ORIGIN), never the build folder: copied together elsewhere, they
// find each other there.
TEST_F(Quorvia, RunsFromACopyInAnotherFolder)
{
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    ASSERT_FALSE(readelf.isEmpty()) << "readelf (binutils) is needed";
    const QString buildDir = QFileInfo(QStringLiteral(QV_QUORVIA)).absolutePath();
    const QStringList files = {QStringLiteral(QV_QUORVIA), QStringLiteral(QV_FIACCT), QStringLiteral(QV_QVDB)};
    for (const QString& file : files) {
        QProcess process;
        process.start(readelf, {QStringLiteral("-d"), file});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString dynamic = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString& line : dynamic.split(QLatin1Char('\n'))) {
            if (!line.contains(QStringLiteral("RPATH")) && !line.contains(QStringLiteral("RUNPATH")))
                continue;
            EXPECT_FALSE(line.contains(buildDir)) << file.toStdString() << ": " << line.toStdString();
            const QString paths = line.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
            for (const QString& path : paths.split(QLatin1Char(':'), Qt::SkipEmptyParts))
                EXPECT_TRUE(path.startsWith(QStringLiteral("$ORIGIN"))) << file.toStdString() << ": " << path.toStdString();
        }
    }

    const QString elsewhere = home.filePath(QStringLiteral("installed"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (const QString& file : files)
        ASSERT_TRUE(QFile::copy(file, QDir(elsewhere).filePath(QFileInfo(file).fileName()))) << file.toStdString();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    process.setProcessEnvironment(env);
    process.start(QDir(elsewhere).filePath(QStringLiteral("quorvia")), {QStringLiteral("--list-commands")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    ASSERT_EQ(process.exitCode(), 0) << err.right(2000).toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("银联交易实用工具包")));
    // The copies were loaded, not the build's files.
    for (const QString& name : {QStringLiteral("libqvdb.so"), QStringLiteral("QVFiacct.so")}) {
        EXPECT_TRUE(err.contains(QStringLiteral("calling init: %1").arg(QDir(elsewhere).filePath(name))))
            << name.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("calling init: %1").arg(QDir(buildDir).filePath(name))))
            << name.toStdString();
    }
}

TEST_F(Quorvia, TourWritesOnePicturePerWindowCommandAndItsDialogs)
{
    const Finished listed = run({QStringLiteral("--module"), QStringLiteral(QV_FIACCT), QStringLiteral("--list-commands")});
    QString version;
    QStringList expected;
    // The tour opens the window commands the bill keeper may run.
    QList<int> allowed;
    {
        const auto db = qvdb::Connection::open(seeded->url);
        QSqlQuery rights = qvdb::runBound(*db, QStringLiteral("SELECT r.CommandNo FROM SysCommandRight r JOIN SysUser u ON"
                                                              " u.UserID = r.UserID WHERE u.UserCode = 'pjgl'"), {});
        while (rights.next())
            allowed << rights.value(0).toInt();
    }
    for (const Item& item : items(listed.out, &version))
        if (item.formClass != QLatin1String("Separator"))
            expected << QStringLiteral("command-%1.png").arg(item.id);
    // The remittance windows are the finance office's and the cashiers':
    // the keeper's tour pictures the frame with their refusal.
    EXPECT_FALSE(allowed.contains(21));
    EXPECT_FALSE(allowed.contains(33));

    // The bill keeper's windows also show the dialogs the tour opens: the
    // demo keeps a range of the keeper's with bills left.
    expected << QStringLiteral("command-4-Action_CanUse.png") << QStringLiteral("command-4-Act_RecoverBill.png")
             << QStringLiteral("command-37-Act_Add.png") << QStringLiteral("command-37-Action_Filter.png")
             << QStringLiteral("command-23-Act_MakeInvoice.png");

    const QString dir = home.filePath(QStringLiteral("tour"));
    const Finished tour = runLoggedIn({QStringLiteral("--module"), QStringLiteral(QV_FIACCT), QStringLiteral("--tour"), dir},
                                      QStringLiteral("pjgl"));
    ASSERT_EQ(tour.exitCode, 0) << tour.err.toStdString();
    // The bill keeper may not open the finance windows: each says so, the
    // tour opens none of their dialogs and goes on; nothing else goes wrong.
    QStringList problems;
    for (const QString& line : tour.err.split(u'\n'))
        if (line.contains(QStringLiteral("quorvia: ")))
            problems << line;
    const QStringList refused = {QStringLiteral("收费财务监控"), QStringLiteral("收费员缴款"), QStringLiteral("应收款管理")};
    ASSERT_EQ(problems.size(), refused.size()) << tour.err.toStdString();
    for (qsizetype i = 0; i < refused.size(); ++i)
        EXPECT_TRUE(problems[i].endsWith(QStringLiteral(":没有权限操作[%1].").arg(refused[i]))) << problems[i].toStdString();
    QStringList written = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    expected.sort();
    EXPECT_EQ(written, expected);
    for (const QString& file : written)
        EXPECT_FALSE(QImage(QDir(dir).filePath(file)).isNull()) << file.toStdString();

    // A finance user's tour pictures the finance windows' dialogs.
    const QString financeDir = home.filePath(QStringLiteral("finance-tour"));
    const Finished finance = runLoggedIn({QStringLiteral("--module"), QStringLiteral(QV_FIACCT), QStringLiteral("--tour"), financeDir},
                                         QStringLiteral("1007"));
    ASSERT_EQ(finance.exitCode, 0) << finance.err.toStdString();
    const QStringList financeWritten = QDir(financeDir).entryList({QStringLiteral("command-*-*.png")}, QDir::Files, QDir::Name);
    for (const char* dialog : {"command-21-Act_All.png", "command-21-Act_BatCheck.png", "command-21-Act_BackMoney.png",
                               "command-21-Act_Filter.png", "command-21-Act_Param.png", "command-33-Act_All.png",
                               "command-33-Act_Filter.png", "command-36-Act_Add.png", "command-36-Act_Check.png",
                               "command-36-Action_Filter.png", "command-36-Act_Param.png"}) {
        EXPECT_TRUE(financeWritten.contains(QString::fromLatin1(dialog))) << dialog << " " << finance.err.toStdString();
        EXPECT_FALSE(QImage(QDir(financeDir).filePath(QString::fromLatin1(dialog))).isNull()) << dialog;
    }
}
#endif
