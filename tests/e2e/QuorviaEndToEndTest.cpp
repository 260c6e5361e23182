// End to end: the real quorvia executable, started as tools and tests start
// it, loading the real finance plug-in or the test plug-in.
#include "../host/TestPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

class Quorvia : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    Finished run(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QV_QUORVIA), arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
        Finished result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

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
    const Finished failed = run({QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so"),
                            QStringLiteral("--command"), QStringLiteral("3"), QStringLiteral("--screenshot"), shot});
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("命令失败"))) << failed.err.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());  // the frame is still captured
}

TEST_F(Quorvia, BadNumbersAreUsageErrors)
{
    for (const QStringList& arguments : {QStringList{QStringLiteral("--command"), QStringLiteral("x")},
                                         QStringList{QStringLiteral("--command"), QStringLiteral("0")},
                                         QStringList{QStringLiteral("--window-mode"), QStringLiteral("two")}}) {
        const Finished bad = run(QStringList{QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so")} + arguments);
        EXPECT_EQ(bad.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_FALSE(bad.err.isEmpty());
    }
}

TEST_F(Quorvia, WindowModeTwoPicturesTheSeparateDocumentWindow)
{
    const QString shot = home.filePath(QStringLiteral("separate.png"));
    const Finished opened = run({QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so"),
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
    const Finished tour = run({QStringLiteral("--module"), QStringLiteral(QV_TEST_PLUGIN_DIR "/qvtest_plugin_ok.so"),
                               QStringLiteral("--tour"), dir});
    ASSERT_EQ(tour.exitCode, 0) << tour.err.toStdString();
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("command-1.png"), QStringLiteral("command-3.png"), QStringLiteral("command-6.png")}));
    EXPECT_TRUE(tour.err.contains(QStringLiteral("命令失败"))) << tour.err.toStdString();  // command 3, answered unattended
    const QImage before(QDir(dir).filePath(QStringLiteral("command-1.png")));
    const QImage embedded(QDir(dir).filePath(QStringLiteral("command-6.png")));
    ASSERT_FALSE(embedded.isNull());
    EXPECT_NE(before, embedded);  // the document window shows in the frame
    EXPECT_EQ(embedded.pixelColor(embedded.width() / 2, embedded.height() / 2), QColor(0x22, 0xaa, 0x66));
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
    const Finished opened = run({QStringLiteral("--module"), QStringLiteral(QV_FIACCT), QStringLiteral("--command"),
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

TEST_F(Quorvia, TourWritesOnePicturePerWindowCommand)
{
    const Finished listed = run({QStringLiteral("--module"), QStringLiteral(QV_FIACCT), QStringLiteral("--list-commands")});
    QString version;
    QStringList expected;
    for (const Item& item : items(listed.out, &version))
        if (item.formClass != QLatin1String("Separator"))
            expected << QStringLiteral("command-%1.png").arg(item.id);

    const QString dir = home.filePath(QStringLiteral("tour"));
    const Finished tour = run({QStringLiteral("--module"), QStringLiteral(QV_FIACCT), QStringLiteral("--tour"), dir});
    ASSERT_EQ(tour.exitCode, 0) << tour.err.toStdString();
    QStringList written = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    expected.sort();
    EXPECT_EQ(written, expected);
    for (const QString& file : written)
        EXPECT_FALSE(QImage(QDir(dir).filePath(file)).isNull()) << file.toStdString();
}
#endif
