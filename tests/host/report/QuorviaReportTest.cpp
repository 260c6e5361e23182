// End to end: quorvia --report CODE [--format ID] --pdf FILE, the real
// executable on a demo database it seeded itself.
#include "PdfText.h"

#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// exitCode stays -1 when the process did not end normally, for example when it crashed.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

class QuorviaReportTest : public testing::Test {
protected:
    // Runs once for the suite. It makes one SQLite database in a temporary folder and seeds it by
    // running the executable with --init-db and two demo days, passing the generated demo password
    // in the environment. Every test then reports from that database.
    static void SetUpTestSuite()
    {
        // Allocated on the heap because it must live across all tests; TearDownTestSuite deletes
        // it.
        s_folder = new QTemporaryDir;
        s_url = QStringLiteral("sqlite:") + s_folder->filePath(QStringLiteral("report.db"));
        const Finished init = run({QStringLiteral("--init-db"), s_url, QStringLiteral("--demo-days"), QStringLiteral("2")},
                                  {{QStringLiteral("QUORVIA_DEMO_PASSWORD"), password()}});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    // A function-local static, so the seeding run and every later login in the process see the
    // same random value.
    static QString password() { static const QString secret = QUuid::createUuid().toString(QUuid::WithoutBraces); return secret; }

    // Each run gets an isolated environment. The offscreen platform means no display is needed,
    // and the XDG folders under the temporary directory keep state and configuration out of the
    // real home.
    static Finished run(const QStringList& arguments, const QList<std::pair<QString, QString>>& extra = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = s_folder->path();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        // Both password variables are dropped from the inherited environment, so only `extra`
        // decides which password the child sees.
        env.remove(QStringLiteral("QUORVIA_PASSWORD"));
        env.remove(QStringLiteral("QUORVIA_DEMO_PASSWORD"));
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QV_QUORVIA), arguments);
        // On timeout the expectation fails, but the test goes on with whatever output was
        // collected.
        EXPECT_TRUE(process.waitForFinished(120000));
        Finished result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // As the admin, with the password the database was seeded with.
    Finished report(const QStringList& arguments, const QString& secret = password())
    {
        QStringList all = {QStringLiteral("--db"), s_url, QStringLiteral("--user"), QStringLiteral("admin")};
        all << arguments;
        return run(all, {{QStringLiteral("QUORVIA_PASSWORD"), secret}});
    }

    QString file(const QString& name) const { return m_out.filePath(name); }

    // Reads the database directly; returns 0 when no Report_Formats row has that report code.
    static int formatId(const QString& code)
    {
        std::unique_ptr<qvdb::Connection> db = qvdb::Connection::open(s_url);
        QSqlQuery query = qvdb::runBound(*db, QStringLiteral("SELECT id FROM Report_Formats WHERE ReportCode = ?"), {code});
        return query.next() ? query.value(0).toInt() : 0;
    }

    static QTemporaryDir* s_folder;
    static QString s_url;
    // A fresh output folder for each test, so PDFs from different tests never collide.
    QTemporaryDir m_out;
};

QTemporaryDir* QuorviaReportTest::s_folder = nullptr;
QString QuorviaReportTest::s_url;

} // namespace

// Each demo report must exit 0, print its code on stdout, and write a PDF whose first page carries
// the expected title.
TEST_F(QuorviaReportTest, WritesTheReportsOfTheDemoDatabaseAsPdf)
{
    const QList<std::pair<QString, QString>> reports = {{QStringLiteral("HIS.S.0000100"), QStringLiteral("收费员缴款单")},
                                                        {QStringLiteral("QV.Rate.U.000001"), QStringLiteral("应收款收款收据")},
                                                        {QStringLiteral("HIS.S.000004"), QStringLiteral("门诊收费票据")},
                                                        {QStringLiteral("HIS.S.000003"), QStringLiteral("住院预交款收据")},
                                                        {QStringLiteral("MakeInvoice"), QStringLiteral("门诊收费票据")},
                                                        {QStringLiteral("ZD.MP00110"), QStringLiteral("门诊收费票据（结算号）")},
                                                        {QStringLiteral("GroupInspection_Bill_ByPEC01"), QStringLiteral("团检收费票据（按单位）")}};
    for (const auto& [code, title] : reports) {
        const Finished done = report({QStringLiteral("--report"), code, QStringLiteral("--pdf"), file(code + QStringLiteral(".pdf"))});
        ASSERT_EQ(done.exitCode, 0) << code.toStdString() << done.err.toStdString();
        EXPECT_TRUE(done.out.contains(QStringLiteral("报表 %1").arg(code))) << done.out.toStdString();
        const qvreporttest::PdfText pdf = qvreporttest::readPdf(file(code + QStringLiteral(".pdf")));
        ASSERT_GE(pdf.pageCount(), 1) << pdf.error.toStdString();
        EXPECT_TRUE(pdf.pages[0].contains(title)) << code.toStdString() << pdf.pages[0].toStdString();
    }
}

// A format id is accepted for its own report. The same id given to another report exits 3 with a
// message that names that report, and no PDF is written.
TEST_F(QuorviaReportTest, TakesAFormatById)
{
    const int receipt = formatId(QStringLiteral("QV.Rate.U.000001"));
    ASSERT_GT(receipt, 0);
    Finished done = report({QStringLiteral("--report"), QStringLiteral("QV.Rate.U.000001"), QStringLiteral("--format"),
                            QString::number(receipt), QStringLiteral("--pdf"), file(QStringLiteral("r.pdf"))});
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    done = report({QStringLiteral("--report"), QStringLiteral("HIS.S.0000100"), QStringLiteral("--format"), QString::number(receipt),
                   QStringLiteral("--pdf"), file(QStringLiteral("wrong.pdf"))});
    EXPECT_EQ(done.exitCode, 3);
    EXPECT_TRUE(done.err.contains(QStringLiteral("不属于报表[HIS.S.0000100]"))) << done.err.toStdString();
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("wrong.pdf"))));
}

// Exit codes by fault: 1 for bad arguments (missing --pdf, non-numeric --format), 3 for report
// faults (unknown code, unwritable path), 5 for a rejected password.
TEST_F(QuorviaReportTest, AnswersFaultsWithTheExitCodesOfItsTable)
{
    struct Case {
        QStringList arguments;
        QString secret;
        int exitCode;
        QString message;
    };
    const QString pdf = file(QStringLiteral("x.pdf"));
    const QList<Case> cases = {
        {{QStringLiteral("--report"), QStringLiteral("HIS.S.0000100")}, password(), 1, QStringLiteral("--pdf")},
        {{QStringLiteral("--report"), QStringLiteral("HIS.S.0000100"), QStringLiteral("--format"), QStringLiteral("x"), QStringLiteral("--pdf"), pdf},
         password(), 1, QStringLiteral("--format")},
        {{QStringLiteral("--report"), QStringLiteral("NO.SUCH"), QStringLiteral("--pdf"), pdf}, password(), 3, QStringLiteral("还没有打印格式")},
        {{QStringLiteral("--report"), QStringLiteral("HIS.S.0000100"), QStringLiteral("--pdf"), QStringLiteral("/nonexistent-folder/x.pdf")},
         password(), 3, QStringLiteral("无法写入PDF文件")},
        {{QStringLiteral("--report"), QStringLiteral("HIS.S.0000100"), QStringLiteral("--pdf"), pdf}, QStringLiteral("wrong"), 5,
         QStringLiteral("用户名或密码错误")},
    };
    for (const Case& c : cases) {
        const Finished done = report(c.arguments, c.secret);
        EXPECT_EQ(done.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString() << done.err.toStdString();
        EXPECT_TRUE(done.err.contains(c.message)) << c.message.toStdString() << " / " << done.err.toStdString();
    }
    // No failing case may leave the target PDF behind.
    EXPECT_FALSE(QFile::exists(pdf));
}
