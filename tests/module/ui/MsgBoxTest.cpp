// The module's message box: flags, buttons and icons, the layout rules,
// details, the Ctrl+C report, Esc, and the log record before it shows.
#include "UiTestFixture.h"

#include "ui/CForms.h"
#include "ui/uMsgBox.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qvtest::TModalAnswerer;

// Captions come back in the order of Buttons(), which is the order the flag cases compare against.
QStringList Captions(const TMsgBoxEx& box)
{
    QStringList captions;
    for (const QPushButton* button : box.Buttons())
        captions << button->text();
    return captions;
}

// Searches every child push button by its exact caption, the & mnemonic included. It returns null
// when none matches.
QPushButton* ButtonOf(QWidget* box, const QString& caption)
{
    for (QPushButton* button : box->findChildren<QPushButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

class MsgBoxTest : public qvtest::UiTest {};

// Holds the flags passed to SetButtons, the icon kind expected, and the captions expected in
// order.
struct FlagsCase {
    int flags;
    TMsgIconKind icon;
    QStringList buttons;
};

class MsgBoxFlagsTest : public MsgBoxTest, public testing::WithParamInterface<FlagsCase> {};

TEST_P(MsgBoxFlagsTest, IconAndButtons)
{
    TMsgBoxEx box;
    box.SetMessage(QStringLiteral("确认删除?"));
    box.SetButtons(GetParam().flags);
    EXPECT_EQ(box.IconKind(), GetParam().icon);
    EXPECT_EQ(Captions(box), GetParam().buttons);
    // With flags -1 there are no buttons, so the default-button checks are skipped. Otherwise only
    // the first button is the default.
    if (!box.Buttons().isEmpty()) {
        EXPECT_TRUE(box.Buttons().first()->isDefault());
        for (int i = 1; i < box.Buttons().size(); ++i)
            EXPECT_FALSE(box.Buttons()[i]->isDefault());
    }
}

// The captions carry an & mnemonic. The logged and copied report shows them without it, for
// example "确定(O)".
const QString Ok = QStringLiteral("确定(&O)");
const QString Cancel = QStringLiteral("取消(&C)");
const QString Yes = QStringLiteral("是(&Y)");
const QString No = QStringLiteral("否(&N)");
const QString Retry = QStringLiteral("重试(&R)");

// As the cases show, the two parts combine: 20 gives 16's error icon with 4's Yes/No, 36 gives the
// question icon with Yes/No, and 65 gives the information icon with Ok/Cancel.
INSTANTIATE_TEST_SUITE_P(
    Flags, MsgBoxFlagsTest,
    testing::Values(FlagsCase{0, mikInformation, {Ok}}, FlagsCase{1, mikApplication, {Ok, Cancel}},
                    FlagsCase{2, mikApplication, {QStringLiteral("终止(&A)"), Retry, QStringLiteral("忽略(&I)")}},
                    FlagsCase{3, mikApplication, {Yes, No, Cancel}}, FlagsCase{4, mikApplication, {Yes, No}},
                    FlagsCase{5, mikApplication, {Retry, Cancel}}, FlagsCase{16, mikError, {Ok}},
                    FlagsCase{20, mikError, {Yes, No}}, FlagsCase{36, mikQuestion, {Yes, No}},
                    FlagsCase{48, mikWarning, {Ok}}, FlagsCase{64, mikInformation, {Ok}},
                    FlagsCase{65, mikInformation, {Ok, Cancel}}, FlagsCase{132, mikApplication, {Yes, No}},
                    FlagsCase{292, mikInformation, {Ok}}, FlagsCase{-1, mikApplication, {}}),
    [](const testing::TestParamInfo<FlagsCase>& info) {
        // A negative flag would put a minus sign in the test name, so that case is named None.
        return info.param.flags < 0 ? std::string("None") : "F" + std::to_string(info.param.flags);
    });

// `act` runs on the shown box, and `result` is what MsgBox must return.
struct AnswerCase {
    const char* name;
    int flags;
    std::function<void(QWidget*)> act;
    int result;
};

class MsgBoxAnswerTest : public MsgBoxTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(MsgBoxAnswerTest, AnswersTheSystemsNumber)
{
    TModalAnswerer answers(host.app.get());
    answers.Then(GetParam().act);
    EXPECT_EQ(MsgBox(QStringLiteral("是否继续?"), QStringLiteral("提示"), GetParam().flags), GetParam().result);
    EXPECT_EQ(answers.Pending(), 0);
}

// Esc, Esc on a button and closing a box without buttons all give 2, like Cancel. Enter presses
// the first (default) button, so with flags 4 it gives 6, like Yes.
INSTANTIATE_TEST_SUITE_P(
    Answers, MsgBoxAnswerTest,
    testing::Values(
        AnswerCase{"OkOfFlagsZero", 0, [](QWidget* b) { QTest::mouseClick(ButtonOf(b, Ok), Qt::LeftButton); }, 1},
        AnswerCase{"YesOfFlagsFour", 4, [](QWidget* b) { QTest::mouseClick(ButtonOf(b, Yes), Qt::LeftButton); }, 6},
        AnswerCase{"NoOfFlagsFour", 4, [](QWidget* b) { QTest::mouseClick(ButtonOf(b, No), Qt::LeftButton); }, 7},
        AnswerCase{"EscOfFlagsFour", 4, [](QWidget* b) { QTest::keyClick(b, Qt::Key_Escape); }, 2},
        AnswerCase{"RetryOfFlagsFive", 5, [](QWidget* b) { QTest::mouseClick(ButtonOf(b, Retry), Qt::LeftButton); }, 4},
        AnswerCase{"CancelOfFlagsFive", 5,
                   [](QWidget* b) { QTest::mouseClick(ButtonOf(b, Cancel), Qt::LeftButton); }, 2},
        AnswerCase{"EnterPressesTheFirstButton", 4, [](QWidget* b) { QTest::keyClick(b, Qt::Key_Return); }, 6},
        AnswerCase{"EscOnAButton", 0, [](QWidget* b) { QTest::keyClick(ButtonOf(b, Ok), Qt::Key_Escape); }, 2},
        AnswerCase{"CloseBoxWithoutButtons", -1, [](QWidget* b) { b->close(); }, 2}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(MsgBoxTest, CaptionLosesItsLineBreaksAndTheBoxIsLoggedFirst)
{
    TModalAnswerer answers(host.app.get());
    QString shownTitle;
    int logRecordsWhenShown = -1;
    // The callback runs while the box is on screen, so it captures the title and the log count at
    // that moment before done(1) closes it.
    answers.Then([&](QWidget* box) {
        shownTitle = box->windowTitle();
        // A count of 1 here proves the record was written before the box was shown.
        logRecordsWhenShown = static_cast<int>(host.logged(QStringLiteral("对话框")).size());
        static_cast<QDialog*>(box)->done(1);
    });
    // The caption holds "\r\n" and "\n" breaks. Both are dropped, giving the title asserted below.
    MsgBoxDetails(QStringLiteral("保存失败.主键冲突"), QStringLiteral("详细: FAA01=12"),
                  QStringLiteral("保存\r\n失败\n提示"), 16);
    EXPECT_EQ(shownTitle, QStringLiteral("保存失败提示"));
    EXPECT_EQ(logRecordsWhenShown, 1);
    const QList<qvhost::LogRecord> records = host.logged(QStringLiteral("对话框"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].level, 7);
    EXPECT_EQ(records[0].source, QStringLiteral("消息窗口"));
    // Not laid out yet when logged: the separator lines are empty.
    EXPECT_TRUE(records[0].text.startsWith(QStringLiteral("\n保存失败提示\n\n保存失败.主键冲突\n\n详细: FAA01=12\n")));
    // The report ends with each caption, mnemonic removed, followed by three spaces.
    EXPECT_TRUE(records[0].text.endsWith(QStringLiteral("\n确定(O)   \n\n")));
}

TEST_F(MsgBoxTest, AppMsgBoxTakesTheApplicationTitle)
{
    // A second host is given a system title, and its system info is handed to the application.
    // AppMsgBox is expected to use the resulting AppTitle.
    qvhost::HostOptions options;
    options.systemTitle = QStringLiteral("医院信息系统");
    qvtest::TTestHost titled(options);
    QvApplication->TakeSystemInfo(QvApplication->GetSystemInfo());
    // No application is passed here. The queued answer 7 comes back as the result, and Seen()
    // records the shown window's title.
    TModalAnswerer answers;
    answers.Answer(7);
    EXPECT_EQ(AppMsgBox(QStringLiteral("是否打印?"), 4), 7);
    ASSERT_EQ(answers.Seen().size(), 1);
    EXPECT_EQ(answers.Seen()[0], QvApplication->AppTitle());
}

class MsgBoxLayoutTest : public MsgBoxTest {
protected:
    void Show(const QString& message, const QString& details, int flags)
    {
        box.SetMessage(message);
        box.SetDetails(details);
        box.SetButtons(flags);
        // The box is made non-modal so show() returns at once and its geometry can be read.
        box.setModal(false);
        box.show();
    }
    TMsgBoxEx box;
};

TEST_F(MsgBoxLayoutTest, EmptyMessageGivesTheMinimumSize)
{
    Show(QString(), QString(), 0);
    const int icon = box.IconImage()->height();
    // The box is 320 wide and 15 + icon + 40 + 7 + 10 high. The 75×25 button is centred at x =
    // (320 − 75) / 2 = 122, 40 above the bottom.
    EXPECT_EQ(box.width(), 320);
    EXPECT_EQ(box.height(), 15 + icon + 40 + 7 + 10);
    ASSERT_EQ(box.Buttons().size(), 1);
    EXPECT_EQ(box.Buttons()[0]->geometry(), QRect((320 - 75) / 2, box.height() - 40, 75, 25));
}

TEST_F(MsgBoxLayoutTest, EmptyMessageWithDetailsIsFourHundredWide)
{
    Show(QString(), QStringLiteral("明细"), 0);
    EXPECT_EQ(box.width(), 400);
}

TEST_F(MsgBoxLayoutTest, WithoutButtonsThereIsNoButtonArea)
{
    Show(QString(), QString(), -1);
    // Without buttons the 40-pixel button area is gone from the height.
    EXPECT_EQ(box.height(), 15 + box.IconImage()->height() + 7 + 10);
    EXPECT_TRUE(box.Buttons().isEmpty());
}

TEST_F(MsgBoxLayoutTest, AShortMessageIsCentredOnTheIcon)
{
    Show(QStringLiteral("已保存"), QString(), 64);
    const QRect icon = box.IconImage()->geometry();
    const QRect text = box.TextRect();
    ASSERT_GT(text.height(), 0);
    ASSERT_LT(text.height(), icon.height());
    // The text is centred vertically on the icon. It starts 15 pixels right of the icon's last
    // column.
    EXPECT_EQ(text.top(), icon.top() + (icon.height() - text.height()) / 2);
    EXPECT_EQ(text.left(), icon.right() + 1 + 15);
}

TEST_F(MsgBoxLayoutTest, ALongMessageWrapsAndSetsTheHeight)
{
    // Thirty repeats make the text taller than the icon, so it starts at the top margin and sets
    // the height itself.
    const QString message = QString(QStringLiteral("票据号段与已有号段重叠，")).repeated(30);
    Show(message, QString(), 48);
    const QRect text = box.TextRect();
    EXPECT_GT(text.height(), box.IconImage()->height());
    EXPECT_EQ(text.top(), 15);
    EXPECT_EQ(box.height(), 15 + text.height() + 40 + 22 + 10);
    EXPECT_LE(box.width(), box.screen()->availableGeometry().width());
    EXPECT_EQ(box.Buttons()[0]->y(), box.height() - 40);
}

TEST_F(MsgBoxLayoutTest, DetailsWithOneButtonPutTheButtonRightBelowTheMemo)
{
    Show(QStringLiteral("保存失败."), QStringLiteral("第 3 行: 起始号大于终止号"), 16);
    QPlainTextEdit* memo = box.Memo();
    ASSERT_TRUE(memo->isVisible());
    EXPECT_TRUE(memo->isReadOnly());
    // The read-only memo is 80 high and inset 15 on both sides. Its lower edge sits 40 above the
    // bottom of the box.
    EXPECT_EQ(memo->geometry(), QRect(15, box.height() - 120, box.width() - 30, 80));
    QPushButton* ok = box.Buttons()[0];
    // A single button with details is right-aligned 90 from the edge, 7 lower than the plain
    // button row, and not above the memo's bottom.
    EXPECT_EQ(ok->x(), box.width() - 90);
    EXPECT_EQ(ok->y(), box.height() - 40 + 7);
    EXPECT_GE(ok->y(), memo->geometry().bottom());
    SavePicture(&box, QStringLiteral("message-box-details"));
}

TEST_F(MsgBoxLayoutTest, ThreeButtonsAreCentredInARow)
{
    Show(QStringLiteral("票据未打印完,是否继续?"), QString(), 35);
    const QList<QPushButton*> buttons = box.Buttons();
    ASSERT_EQ(buttons.size(), 3);
    // Buttons step by 90 (a 75 button plus 15 gap), so three span 3 × 90 − 15 = 255, centred at
    // (width − 255) / 2.
    const int span = 3 * 90 - 15;
    EXPECT_EQ(buttons[0]->x(), (box.width() - span) / 2);
    EXPECT_EQ(buttons[1]->x() - buttons[0]->x(), 90);
    EXPECT_EQ(buttons[2]->x() - buttons[1]->x(), 90);
    SavePicture(&box, QStringLiteral("message-box"));
}

TEST_F(MsgBoxLayoutTest, CtrlCCopiesTheReportOrTheMemo)
{
    Show(QStringLiteral("领用人不能为空."), QString(), 0);
    box.setWindowTitle(QStringLiteral("提示"));
    // Ctrl+C on a button copies the whole report while the box stays open. With no details, the
    // report says so in its own line.
    QTest::keyClick(box.Buttons()[0], Qt::Key_C, Qt::ControlModifier);
    const QString report = QApplication::clipboard()->text();
    EXPECT_EQ(report, box.GetReportText());
    EXPECT_TRUE(report.contains(QStringLiteral("\n无详细信息\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("消息创建时间：") + DateTimeText(box.CreateTime())));
    EXPECT_TRUE(report.contains(QStringLiteral("\n确定(O)   \n")));
    // The report's first line is a row of dashes, which also frames the title.
    const QString separator = report.section(QLatin1Char('\n'), 0, 0);
    EXPECT_FALSE(separator.isEmpty());
    EXPECT_EQ(separator, QString(separator.size(), QLatin1Char('-')));
    EXPECT_TRUE(report.startsWith(separator + QStringLiteral("\n提示\n") + separator + QStringLiteral("\n领用人不能为空.\n")));
    EXPECT_TRUE(box.isVisible());

    box.SetDetails(QStringLiteral("BCE01 为空"));
    // The layout is redone after SetDetails so that the memo appears before it is focused.
    box.AdjustLayout();
    Activate(&box);
    box.Memo()->setFocus();
    // Ctrl+C inside the memo copies only the details. From a button, the report includes them.
    QTest::keyClick(box.Memo(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("BCE01 为空"));
    box.Buttons()[0]->setFocus();
    QTest::keyClick(box.Buttons()[0], Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("\nBCE01 为空\n")));
}

TEST_F(MsgBoxLayoutTest, ACustomIconStays)
{
    QPixmap picture(48, 48);
    picture.fill(Qt::darkGreen);
    // The picture is set before Show. Flags 16 would otherwise give the error icon, but the kind
    // stays custom at the picture's size.
    box.SetIconImage(picture);
    Show(QStringLiteral("读卡成功"), QString(), 16);
    EXPECT_EQ(box.IconKind(), mikCustom);
    EXPECT_EQ(box.IconImage()->size(), QSize(48, 48));
}

} // namespace
