// A cashier's day closed end to end, in-process: quorvia's own start-up on a
// fresh demo database with the real QVFiacct plug-in.  A cashier signs in,
// opens the cashier remittance window (command 33), remits everything taken
// in through the remittance editor and settles the card terminal; then the
// finance office signs in, finds the remittance in the charge finance
// monitor (command 21) and audits it.
#include "QuorviaInProcess.h"

#include "ModalAnswerer.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvhost;
// A message box's text: the host's message box shows it in a label, the
// module's copies it with Ctrl+C.
QString textOf(QWidget* box)
{
    if (!box)
        return QString();
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        return label->text();
    return qvdrive::boxText(box);
}

using namespace qvdrive;

class RemittanceInQuorvia : public InProcessQuorvia {
protected:
    void SetUp() override { makeDemoDatabase(2); }

    void TearDown() override
    {
        signOutSettled();
        InProcessQuorvia::TearDown();
    }

    // Signs out once the closed frame's windows have had their events, as
    // before another user signs in.
    void signOutSettled()
    {
        if (frame)
            frame->close();
        settle();
        signOut();
    }
};

TEST_F(RemittanceInQuorvia, ACashierRemitsTheDayAndTheFinanceOfficeAuditsIt)
{
    // The demo's first outpatient cashier, with takings not yet remitted.
    const QString cashierCode = QStringLiteral("1001");
    const int cashier = stored(QStringLiteral("SELECT BCE01 FROM BCE1 WHERE BCE02 = ?"), {cashierCode}).toInt();
    const QString cashierName = stored(QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {cashier}).toString();
    const qint64 inHand = stored(QStringLiteral("SELECT SUM(VBL13) FROM VBL1 WHERE BCE01 = ? AND (VBL17 IS NULL OR VBL17 = 0)"),
                               {cashier}).toLongLong();
    ASSERT_GT(inHand, 0);
    const int before = stored(QStringLiteral("SELECT COUNT(*) FROM FAD1 WHERE FAD04 = ?"), {cashier}).toInt();

    // 1. The cashier remits everything in hand and settles the terminal.
    signIn(cashierCode);
    QWidget* own = open(33, "TFrmQVRate_EmpPerson_Caption");
    ASSERT_TRUE(own);
    QStringList seen;
    qvtest::TModalAnswerer answers;
    answers
        .Then([&](QWidget* editor) {
            seen << editor->windowTitle();
            clickToolButton(editor, "Act_Save");
            clickToolButton(editor, "Act_Close");
            if (editor->isVisible())
                static_cast<QDialog*>(editor)->reject();
        })
        .Then([&](QWidget* box) {  // the bills left to the cashier (the demo asks for it)
            seen << textOf(box);
            static_cast<QDialog*>(box)->accept();
        })
        .Then([&](QWidget* box) {  // the host's success note
            seen << textOf(box);
            static_cast<QDialog*>(box)->accept();
        });
    clickToolButton(own, "Act_All");
    settle();
    ASSERT_EQ(answers.Pending(), 0) << seen.join(u'|').toStdString();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], QStringLiteral("缴款"));
    EXPECT_TRUE(seen[1].contains(QStringLiteral("剩余"))) << seen[1].toStdString();
    EXPECT_TRUE(seen[2].contains(QStringLiteral("操作成功！"))) << seen[2].toStdString();
    ASSERT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAD1 WHERE FAD04 = ?"), {cashier}).toInt(), before + 1);
    const int remittance = stored(QStringLiteral("SELECT MAX(FAD01) FROM FAD1 WHERE FAD04 = ?"), {cashier}).toInt();
    EXPECT_EQ(stored(QStringLiteral("SELECT FAD08 FROM FAD1 WHERE FAD01 = ?"), {remittance}).toLongLong(), inHand);
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE BCE01 = ? AND (VBL17 IS NULL OR VBL17 = 0)"), {cashier}).toInt(), 0);
    const QString number = stored(QStringLiteral("SELECT FAD02 FROM FAD1 WHERE FAD01 = ?"), {remittance}).toString();

    clickToolButton(own, "Act_POS");  // the terminal is ready: nothing to answer
    settle();
    EXPECT_EQ(answers.Pending(), 0);
    signOutSettled();

    // 2. The finance office finds the remittance in the monitor and audits it.
    const QString financeCode = stored(QStringLiteral("SELECT MIN(u.UserCode) FROM SysUser u JOIN SysCommandRight r ON r.UserID = u.UserID"
                                                      " WHERE r.CommandNo = 21 AND u.BCE01 IS NOT NULL")).toString();
    ASSERT_FALSE(financeCode.isEmpty());
    signIn(financeCode);
    const int financeUser = stored(QStringLiteral("SELECT UserID FROM SysUser WHERE UserCode = ?"), {financeCode}).toInt();
    // The day shown ends at the cut-off; this user's ends at midnight.
    qvdb::runBound(*db, QStringLiteral("INSERT INTO UserParameters (ProductID, ProgramID, ParamNo, UserID, Privilege, PName, PValue,"
                                       " ModifiedAt) VALUES (100, 103010, 56, ?, 0, '缴款截止时间', '23:59:59', ?)"),
                   {financeUser, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))});
    QWidget* monitor = open(21, "TFrmQVRate_Employee_Capture");
    ASSERT_TRUE(monitor);
    auto* cashiers = named<QListWidget>(monitor, "lv_Cashiers");
    ASSERT_TRUE(cashiers);
    monitor->findChild<QAction*>(QStringLiteral("Act_ShowAll"))->trigger();  // from the list's context menu
    settle();
    const QList<QListWidgetItem*> items = cashiers->findItems(cashierName, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTest::mouseClick(cashiers->viewport(), Qt::LeftButton, {}, cashiers->visualItemRect(items[0]).center());
    settle();
    GridReader remittances(monitor, "grd_Remittances", QStringLiteral("缴款单号"));
    ASSERT_TRUE(remittances.values().contains(number)) << remittances.values().join(u',').toStdString();
    remittances.clickRow(number);
    settle();

    seen.clear();
    answers
        .Then([&](QWidget* audit) {
            seen << audit->windowTitle();
            clickToolButton(audit, "Act_Save");
            if (audit->isVisible())  // not saved: the failure is recorded, the test goes on
                static_cast<QDialog*>(audit)->reject();
        })
        .Then([&](QWidget* box) {
            seen << textOf(box);
            static_cast<QDialog*>(box)->accept();
        });
    clickToolButton(monitor, "Act_Check");
    settle();
    ASSERT_EQ(answers.Pending(), 0) << seen.join(u'|').toStdString();
    EXPECT_EQ(seen.value(0), QStringLiteral("批量审核"));
    EXPECT_TRUE(seen.value(1).contains(QStringLiteral("保存成功."))) << seen.value(1).toStdString();
    EXPECT_FALSE(stored(QStringLiteral("SELECT BCE03B FROM FAD1 WHERE FAD01 = ?"), {remittance}).toString().isEmpty());
    // Audited: 审核 is greyed for it now.
    auto* check = monitor->findChild<QAction*>(QStringLiteral("Act_Check"));
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->isEnabled());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
