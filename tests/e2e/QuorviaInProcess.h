// quorvia in-process for the end-to-end tests that drive its real windows:
// a fresh demo database in a home directory of the test's own (the XDG
// folders and a random demo password point there), then quorvia's own
// start-up signed in as the user the test picks once the database exists,
// the real QVFiacct plug-in loaded by the host and the frame shown.  The
// report engine, and with it the bill printing, may print into PDF files
// instead of onto the default printer.
#pragma once

#include "QuorviaDriving.h"

#include "app/MainFrame.h"
#include "app/QuorviaStart.h"
#include "invoice/BillPrinting.h"
#include "report/ReportService.h"

#include "PrintIntoPdfs.h"

#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"

#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace qvdrive {

class InProcessQuorvia : public testing::Test {
protected:
    // Where the signed-in session prints: onto the default printer as
    // quorvia does, or into the PDF files listed in `printed` (the report
    // engine alone, or it and the bill printing module).
    enum class Printing { OnDefaultPrinter, ReportsIntoFiles, ReportsAndBillsIntoFiles };

    // The demo database of `days` days, as `quorvia --init-db URL
    // --demo-days N` makes it, and the test's own connection to it.
    void makeDemoDatabase(int days)
    {
        ASSERT_TRUE(home.isValid());
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(variable, home.filePath(QString::fromLatin1(variable)).toUtf8());
        const QByteArray password = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        qputenv("QUORVIA_DEMO_PASSWORD", password);
        qputenv("QUORVIA_PASSWORD", password);
        url = QStringLiteral("sqlite:") + home.filePath(QStringLiteral("quorvia.db"));
        demoDays = days;
        ASSERT_EQ(qvhost::initDatabase(url, demoDays), qvhost::ExitOk);
        db = qvdb::Connection::open(url);
    }

    // quorvia's start-up on that database as `userCode`, unattended: the
    // login, the plug-in and the frame with the module's commands.
    void signIn(const QString& userCode, Printing printing = Printing::OnDefaultPrinter)
    {
        qvhost::SessionOptions options;
        options.modulePath = QStringLiteral(QV_FIACCT);
        options.scriptsDir = QStringLiteral(QV_SHIPPED_SCRIPTS);
        session = std::make_unique<qvhost::HostSession>(options);
        qvhost::StartOptions start;
        start.databaseUrl = url;
        start.demoDays = demoDays;
        start.userCode = userCode;
        start.unattended = true;
        ASSERT_EQ(qvhost::openDatabaseAndLogIn(*session, start), qvhost::ExitOk);
        // Before the module is loaded, so that it finds the services it prints through.
        if (printing != Printing::OnDefaultPrinter)
            printIntoFiles(printing == Printing::ReportsAndBillsIntoFiles);
        ASSERT_EQ(qvhost::loadModule(*session), qvhost::ExitOk);
        frame = std::make_unique<qvhost::MainFrame>(*session);
        qvhost::prepareFrame(*frame, *session, false);
        frame->show();
    }

    void signOut()
    {
        if (frame)
            frame->close();
        frame.reset();
        session.reset();
    }

    void TearDown() override
    {
        signOut();
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "QUORVIA_DEMO_PASSWORD",
                                     "QUORVIA_PASSWORD"})
            qunsetenv(variable);
    }

    // The first column of the first row a statement answers; invalid when none.
    QVariant stored(const QString& text, const QVariantList& values = {})
    {
        QSqlQuery query = qvdb::runBound(*db, text, values);
        return query.next() ? query.value(0) : QVariant();
    }

    // Opens command N the way quorvia's start-up does and answers its window,
    // expected of class `className`.
    QWidget* open(int command, const char* className)
    {
        EXPECT_TRUE(frame->openCommand(command));
        settle();
        QWidget* window = frame->tabs()->currentWidget();
        EXPECT_TRUE(window && QByteArray(window->metaObject()->className()) == className) << className;
        return window;
    }

    QTemporaryDir home;
    QString url;
    int demoDays = 0;
    std::unique_ptr<qvdb::Connection> db;
    QStringList printed;  // the PDF files printed into, in order
    std::unique_ptr<qvhost::HostSession> session;
    QvPtr<IQVExtention> reports;
    QvPtr<IQVExtention> bills;
    std::unique_ptr<qvhost::MainFrame> frame;

private:
    // The session's report engine (and bill printing) registered anew,
    // printing into the next PDF file of the home directory.
    void printIntoFiles(bool withBillPrinting)
    {
        qvhost::HostApplication& host = session->host();
        auto services = qvreport::hostReportServices(&host, &session->library());
        services->hooks.choosePrinter = qvreporttest::printIntoNumberedPdfs(home, printed);
        reports = QvPtr<IQVExtention>::adopt(new qvreport::ReportService(services));
        host.unregisterExtension(qvreport::ReportService::Name);
        host.registerExtension(qvreport::ReportService::Name, reports.get());
        if (!withBillPrinting)
            return;
        qvhost::BillPrintServices billServices = qvhost::hostBillPrintServices(&host, &session->library());
        billServices.reports = services;
        bills = QvPtr<IQVExtention>::adopt(new qvhost::BillPrintModule(billServices));
        host.unregisterModule(qvhost::BillPrintModule::Name);
        host.registerModule(qvhost::BillPrintModule::Name, bills.get());
    }
};

} // namespace qvdrive
