// The base forms on the offscreen platform against a real in-process host:
// dialogs (close query, OK check, Enter as Tab, button strip), document
// windows (embedding, window notices, system commands, freeing) and the
// look the host asks for.
#include "UiTestFixture.h"

#include "HostResources.h"
#include "frame/uCaseCore.h"
#include "frame/uQvRes.h"
#include "frame/uQvException.h"
#include "ui/CForms.h"
#include "ui/uQvLookAndFeel.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSizeGrip>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qvtest::TModalAnswerer;

// A dialog as the module's editors build it: fields, a grid, OK and Cancel
// on the bottom strip.  Its OK check wants a name.
class TSampleDialog : public TDForm {
    Q_OBJECT
public:
    // Every child widget is parented to the dialog, so the dialog frees them. The label rows
    // advance y by 34 from 16 and end at 118. The grid spans 118 to 208, and last sits at 214. The
    // buttons sit at 266, inside the 300-pixel height set below.
    explicit TSampleDialog(QWidget* owner = nullptr)
        : TDForm(owner), name(new QLineEdit(this)), code(new QLineEdit(this)), remark(new QLineEdit(this)),
          grid(new QTableView(this)), last(new QLineEdit(this)), ok(new QPushButton(QStringLiteral("确定"), this)),
          cancel(new QPushButton(QStringLiteral("取消"), this))
    {
        setWindowTitle(QStringLiteral("票据领用"));
        resize(420, 300);
        const QStringList labels{QStringLiteral("领用人"), QStringLiteral("票据号"), QStringLiteral("备注")};
        int y = 16;
        for (QLineEdit* edit : {name, code, remark}) {
            // (y - 16) / 34 maps y = 16, 50, 84 to 0, 1, 2, so each edit gets the label at the
            // same position in labels.
            auto* label = new QLabel(labels[(y - 16) / 34], this);
            label->setGeometry(16, y, 70, 24);
            edit->setGeometry(90, y, 300, 24);
            y += 34;
        }
        auto* model = new QStandardItemModel(3, 2, grid);
        model->setHorizontalHeaderLabels({QStringLiteral("起始号"), QStringLiteral("终止号")});
        grid->setModel(model);
        grid->setGeometry(16, y, 374, 90);
        last->setGeometry(16, y + 96, 374, 24);
        // 300 - 34 = 266 repeats the height given to resize, which places both buttons inside the
        // bottom 42 pixels that the strip test measures as BottomBarHeight.
        ok->setGeometry(230, 300 - 34, 75, 25);
        cancel->setGeometry(315, 300 - 34, 75, 25);
        // As the default button, OK is what Enter triggers when Enter-as-Tab is off, or when the
        // focused control is tagged -1.
        ok->setDefault(true);
        // The tests show that done(mrOk) asks FormCloseQuery first and runs CheckBeforeOK only
        // when closing is allowed. A throwing check keeps the dialog open.
        connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
        // The parameterised close tests expect checks to stay 0 on this path, so done(mrCancel)
        // must never reach CheckBeforeOK.
        connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
        // The chain name, code, remark, grid, last is the order Enter-as-Tab walks in the
        // EnterAsTab tests.
        setTabOrder(name, code);
        setTabOrder(code, remark);
        setTabOrder(remark, grid);
        setTabOrder(grid, last);
    }

    // checks counts entries into CheckBeforeOK, including calls that end by throwing, so a failed
    // and a passed check add up to 2.
    int checks = 0;
    // vetoClose is read by FormCloseQuery on every close attempt, so a test can refuse and later
    // allow closing on the same dialog.
    bool vetoClose = false;
    QLineEdit* name;
    QLineEdit* code;
    QLineEdit* remark;
    QTableView* grid;
    QLineEdit* last;
    QPushButton* ok;
    QPushButton* cancel;

protected:
    // The counter rises before the base check so that every call is counted even if something
    // throws. A name made only of spaces counts as empty because it is trimmed. The Exception
    // thrown here is what the host shows as its one error box.
    void CheckBeforeOK(bool& CanClose) override
    {
        ++checks;
        TDForm::CheckBeforeOK(CanClose);
        if (name->text().trimmed().isEmpty())
            throw Exception(QStringLiteral("领用人不能为空."));
    }
    // The incoming CanClose is overwritten, not combined, so this vote alone decides.
    void FormCloseQuery(bool& CanClose) override { CanClose = !vetoClose; }
};

// A document window that counts its hooks and may refuse in its close event.
class TSampleDocument : public TCForm {
    Q_OBJECT
public:
    explicit TSampleDocument(QWidget* owner = nullptr) : TCForm(owner)
    {
        setWindowTitle(QStringLiteral("票据管理"));
        resize(640, 420);
        // The grid and its model hang off the document and die with it, and only row 0 of the four
        // rows is filled.
        auto* grid = new QTableView(this);
        auto* model = new QStandardItemModel(4, 3, grid);
        model->setHorizontalHeaderLabels({QStringLiteral("票据类型"), QStringLiteral("起始号"), QStringLiteral("领用人")});
        model->setItem(0, 0, new QStandardItem(QStringLiteral("门诊收费票据")));
        model->setItem(0, 1, new QStandardItem(QStringLiteral("MZ0000001")));
        model->setItem(0, 2, new QStandardItem(QStringLiteral("张三")));
        grid->setModel(model);
        grid->setGeometry(12, 12, 616, 396);
        // edit sits under the grid's top-left corner and is lowered beneath it. It is a focus
        // target the tests use to make focus enter the document and count activations.
        edit = new QLineEdit(this);
        edit->setGeometry(12, 12, 10, 10);
        edit->lower();
    }
    int firstShows = 0;
    int firstActivations = 0;
    bool refuseInCloseEvent = false;
    QLineEdit* edit;

protected:
    // The base DoFirstShow runs first. A single show must leave firstShows at 1.
    void DoFirstShow() override
    {
        TCForm::DoFirstShow();
        ++firstShows;
    }
    // The base DoFirstActivate is not called. The hook only counts, and the embedding test expects
    // 1 after two focus entries.
    void DoFirstActivate() override { ++firstActivations; }
    // With refuseInCloseEvent set, the event is ignored and TCForm::closeEvent is skipped. The
    // refusal test still expects close() to return true, the window to be freed and one close
    // notice to be sent.
    void closeEvent(QCloseEvent* event) override
    {
        if (refuseInCloseEvent)
            event->ignore();
        else
            TCForm::closeEvent(event);
    }
};

class FormsTest : public qvtest::UiTest {
protected:
    // The look-and-feel root is shared by all tests, and the appearance test switches kind and
    // scheme. Resetting it to lfOffice11 with scheme 0 before the base teardown keeps later tests
    // starting from the same look.
    void TearDown() override
    {
        TQvLookAndFeel::Root().SetKind(TLookAndFeelKind::lfOffice11);
        TQvLookAndFeel::Root().SetColorScheme(0, false);
        UiTest::TearDown();
    }
    // The host's notices are filtered by kind. The tests read kind 0 after a show, kind 1 after an
    // activation and kind 2 after a close, each carrying the window handle.
    QList<qvhost::FormNotice> Notices(int kind) const
    {
        QList<qvhost::FormNotice> found;
        for (const qvhost::FormNotice& notice : host.app->formNotices())
            if (notice.kind == kind)
                found << notice;
        return found;
    }
};

// --- dialogs -------------------------------------------------------------------

struct CloseWay {
    // name becomes the suffix of the generated test name, for example
    // DialogCloseTest.CancelWaysNeverRunTheOkCheck/Esc.
    const char* name;
    std::function<void(TSampleDialog&)> close;
};

class DialogCloseTest : public FormsTest, public testing::WithParamInterface<CloseWay> {};

// The answerer runs the Then callback once the modal dialog is shown. It passes that dialog, so
// the cast is to the one TSampleDialog here. Each way must end in mrCancel with no OK check and no
// host message.
TEST_P(DialogCloseTest, CancelWaysNeverRunTheOkCheck)
{
    TSampleDialog dialog;
    TModalAnswerer answers(host.app.get());
    answers.Then([](QWidget* shown) { GetParam().close(*static_cast<TSampleDialog*>(shown)); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    EXPECT_EQ(dialog.checks, 0);
    EXPECT_TRUE(dialog.Closed());
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(host.app->messages().isEmpty());
}

// The three ways are Escape pressed in the name field, a click on Cancel, and close() standing in
// for the close box.
INSTANTIATE_TEST_SUITE_P(
    Ways, DialogCloseTest,
    testing::Values(CloseWay{"Esc", [](TSampleDialog& d) { QTest::keyClick(d.name, Qt::Key_Escape); }},
                    CloseWay{"CancelButton", [](TSampleDialog& d) { QTest::mouseClick(d.cancel, Qt::LeftButton); }},
                    CloseWay{"CloseBox", [](TSampleDialog& d) { d.close(); }}),
    [](const testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

// The answers are consumed in order. Then runs inside the modal loop. Its first click fails the
// check on an empty name, and the host's error box takes Answer(1). The second click passes, so
// checks ends at 2 and exactly one message is logged.
TEST_F(FormsTest, OkCheckFailureIsShownByTheHostAndKeepsTheDialogOpen)
{
    TSampleDialog dialog;
    TModalAnswerer answers(host.app.get());
    answers
        .Then([&](QWidget*) {
            QTest::mouseClick(dialog.ok, Qt::LeftButton);  // the check fails: host box, still open
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(dialog.Closed());
            dialog.name->setText(QStringLiteral("张三"));
            QTest::mouseClick(dialog.ok, Qt::LeftButton);
        })
        .Answer(1);  // the host's error box
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(dialog.checks, 2);
    ASSERT_EQ(host.app->messages().size(), 1);
    EXPECT_EQ(host.app->messages()[0].text, QStringLiteral("领用人不能为空."));
    EXPECT_EQ(host.app->messages()[0].flags, 16);
    EXPECT_EQ(answers.Pending(), 0);
}

// Both OK and Escape are refused while vetoClose is set, and checks stays 0, which shows the close
// query is asked before the OK check. Clearing the veto lets the next OK run the check once.
TEST_F(FormsTest, CloseQueryVetoKeepsTheDialogOpenWithoutTheOkCheck)
{
    TSampleDialog dialog;
    dialog.name->setText(QStringLiteral("张三"));
    dialog.vetoClose = true;
    TModalAnswerer answers(host.app.get());
    answers.Then([&](QWidget*) {
        QTest::mouseClick(dialog.ok, Qt::LeftButton);
        QTest::keyClick(dialog.name, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.checks, 0);
        dialog.vetoClose = false;
        QTest::mouseClick(dialog.ok, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(dialog.checks, 1);
}

class EnterAsTabTest : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        dialog->SetEnterAsTab(true);
        // The dialog is shown without a modal loop, so closing frees it. The QPointer lets
        // TearDown and the tests see that.
        dialog->setModal(false);  // shown without a modal loop: freed when it closes
        dialog->show();
        Activate(dialog);
    }
    void TearDown() override
    {
        // If the dialog has already been freed, data() is null and deleting null does nothing.
        delete dialog.data();
        FormsTest::TearDown();
    }
    // The assertion makes sure focus really reached the control before Return is sent. A failing
    // ASSERT only leaves this helper, not the test.
    void PressEnterOn(QWidget* control)
    {
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Return);
    }
    QPointer<TSampleDialog> dialog = new TSampleDialog;
};

// Both Return and the keypad Enter move focus one step along the tab chain, and neither runs the
// OK check.
TEST_F(EnterAsTabTest, EnterMovesToTheNextControl)
{
    PressEnterOn(dialog->name);
    EXPECT_EQ(QApplication::focusWidget(), dialog->code);
    QTest::keyClick(dialog->code, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), dialog->remark);
    EXPECT_EQ(dialog->checks, 0);
}

// Tag -1 turns Enter into a press of the default button. The name is empty, so the check fails,
// and the host's box takes Answer(1). The dialog stays open with focus on code.
TEST_F(EnterAsTabTest, TagMinusOnePerformsTheDefaultButton)
{
    SetControlTag(dialog->code, -1);
    TModalAnswerer answers(host.app.get());
    answers.Answer(1);  // the OK check fails without a name: the host's box
    PressEnterOn(dialog->code);
    EXPECT_EQ(QApplication::focusWidget(), dialog->code);
    EXPECT_EQ(dialog->checks, 1);
    EXPECT_EQ(answers.Pending(), 0);
}

// Editing a cell puts focus in an editor inside the grid. Although the editor is tagged 0, the
// grid's tag -1 decides, and focus does not move on to last. With the grid retagged 0, Enter on
// the grid moves to last.
TEST_F(EnterAsTabTest, OnTheGridTheGridsTagDecides)
{
    const QModelIndex cell = dialog->grid->model()->index(1, 1);
    dialog->grid->setCurrentIndex(cell);
    dialog->grid->edit(cell);
    QWidget* cellEditor = QApplication::focusWidget();
    ASSERT_NE(cellEditor, dialog->grid);
    ASSERT_TRUE(dialog->grid->isAncestorOf(cellEditor));
    SetControlTag(cellEditor, 0);
    SetControlTag(dialog->grid, -1);
    TModalAnswerer answers(host.app.get());
    answers.Answer(1);
    QTest::keyClick(cellEditor, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), dialog->last);  // not moved on: the grid is tagged -1

    SetControlTag(dialog->grid, 0);
    PressEnterOn(dialog->grid);
    EXPECT_EQ(QApplication::focusWidget(), dialog->last);
}

// With Enter-as-Tab off, Enter presses the default OK. A name is set, so the check passes once and
// the dialog closes. After deferred deletes the non-modal dialog is gone and the QPointer is null.
TEST_F(EnterAsTabTest, SwitchedOffEnterIsTheFrameworksAgain)
{
    dialog->SetEnterAsTab(false);
    dialog->name->setText(QStringLiteral("张三"));
    PressEnterOn(dialog->name);
    EXPECT_EQ(dialog->checks, 1);  // the default button
    EXPECT_TRUE(dialog->Closed());
    FlushDeletes();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(FormsTest, DialogsHaveTheirButtonStripAndGrip)
{
    TSampleDialog dialog;
    dialog.setModal(false);
    dialog.show();
    EXPECT_EQ(dialog.BottomBarHeight(), 42);
    EXPECT_TRUE(dialog.SplitBottomBar());
    EXPECT_FALSE(dialog.HighlightFrame()->isVisible());
    EXPECT_FALSE(dialog.HighlightFrame()->Blinking());
    // The grip rectangle ends at the dialog's bottom-right corner, and the QSizeGrip child is
    // placed exactly on it.
    const QRect grip = dialog.GripRect();
    EXPECT_EQ(grip.bottomRight(), dialog.rect().bottomRight());
    EXPECT_TRUE(dialog.SizeGripVisible());
    EXPECT_EQ(dialog.findChild<QSizeGrip*>()->geometry(), grip);

    // The strip is a gradient band of its own: its top is the top colour again.
    const QImage image = dialog.grab().toImage();
    // Column 4 is sampled. Row 0 is the top of the body gradient. Row height - 42 is the first row
    // of the 42-pixel strip, which starts its gradient again at DockColor1. Row height - 43, the
    // body's last row, must differ.
    const TQvLookAndFeel& look = TQvLookAndFeel::Root();
    const int x = 4;
    EXPECT_EQ(image.pixelColor(x, 0), look.DockColor1());
    EXPECT_EQ(image.pixelColor(x, image.height() - 42), look.DockColor1());
    EXPECT_NE(image.pixelColor(x, image.height() - 43), look.DockColor1());
    SavePicture(&dialog, QStringLiteral("sample-dialog"));

    // Once the size is fixed, SizeGripVisible must report false.
    dialog.setFixedSize(dialog.size());
    dialog.resize(dialog.size());
    EXPECT_FALSE(dialog.SizeGripVisible());
}

TEST_F(FormsTest, TheHostLookDecidesTheBackground)
{
    // A second host supplies the options. Connect switches the application to it, and
    // ApplyHostAppearance copies its button style and colour scheme into the root look.
    qvhost::HostOptions options;
    options.buttonStyle = 2;  // standard
    options.colorSchemeOn = true;
    options.colorScheme = 2;
    qvtest::TTestHost standardHost(options);
    Connect(standardHost);
    ApplyHostAppearance();
    EXPECT_EQ(TQvLookAndFeel::Root().Kind(), TLookAndFeelKind::lfStandard);
    EXPECT_TRUE(TQvLookAndFeel::Root().NativeStyle());

    TSampleDialog dialog;
    dialog.setModal(false);
    dialog.show();
    // In native style the top pixel is not DockColor1, so the gradient background is not painted.
    EXPECT_NE(dialog.grab().toImage().pixelColor(4, 0), TQvLookAndFeel::Root().DockColor1());

    standardHost.app->setButtonStyle(1);  // Office 2003 with the silver scheme
    ApplyHostAppearance();
    EXPECT_EQ(TQvLookAndFeel::Root().Kind(), TLookAndFeelKind::lfOffice11);
    EXPECT_EQ(TQvLookAndFeel::Root().ColorScheme(), 2);
    EXPECT_EQ(dialog.grab().toImage().pixelColor(4, 0), QColor(215, 215, 229));

    // An unknown style value leaves the previous kind in place. Detaching and reconnecting the
    // fixture's host keeps TearDown and later tests working against it.
    standardHost.app->setButtonStyle(7);  // unknown: nothing changes
    ApplyHostAppearance();
    EXPECT_EQ(TQvLookAndFeel::Root().Kind(), TLookAndFeelKind::lfOffice11);
    QvApplication->Detach();
    Connect(host);
}

TEST_F(FormsTest, FormsTakeTheHostFont)
{
    qvhost::HostOptions options;
    // A dialog built after connecting takes the family, size 12, bold and italic from the host's
    // font settings.
    options.font = {QStringLiteral("WenQuanYi Micro Hei"), true, 12, 3};
    qvtest::TTestHost fontHost(options);
    Connect(fontHost);
    TSampleDialog dialog;
    EXPECT_EQ(dialog.font().family(), QStringLiteral("WenQuanYi Micro Hei"));
    EXPECT_EQ(dialog.font().pointSize(), 12);
    EXPECT_TRUE(dialog.font().bold());
    EXPECT_TRUE(dialog.font().italic());
    QvApplication->Detach();
    Connect(host);
}

// Three endings are tried in turn. A queued mrOk runs the check once. Closing the shown dialog
// gives mrCancel. Setting the terminated flag also gives mrCancel and hides the dialog. The flag
// is cleared so that later loops run normally.
TEST_F(FormsTest, ShowModalExEndsWithTheResultOrCancel)
{
    TSampleDialog dialog;
    dialog.name->setText(QStringLiteral("张三"));
    TModalAnswerer answers(host.app.get());
    answers.Answer(mrOk);
    EXPECT_EQ(dialog.ShowModalEx(), mrOk);
    EXPECT_EQ(dialog.checks, 1);

    answers.Then([](QWidget* shown) { shown->close(); });
    EXPECT_EQ(dialog.ShowModalEx(), mrCancel);

    answers.Then([](QWidget*) { QvApplication->SetTerminated(true); });
    EXPECT_EQ(dialog.ShowModalEx(), mrCancel);
    EXPECT_FALSE(dialog.isVisible());
    QvApplication->SetTerminated(false);
    EXPECT_EQ(answers.Pending(), 0);
}

// A mouse grab, a keyboard grab and an open popup are set up on another window. Inside the modal
// loop all three must already be gone, so ShowModalEx cancels them before its loop starts.
TEST_F(FormsTest, ShowModalExFirstCancelsTheMouseModeOfTheWindowHoldingIt)
{
    TSampleDialog owner;
    owner.show();
    owner.remark->grabMouse();
    owner.remark->grabKeyboard();
    auto* popup = new QMenu(&owner);
    popup->addAction(QStringLiteral("全选"));
    popup->popup(owner.mapToGlobal(QPoint(20, 20)));
    ASSERT_EQ(QApplication::activePopupWidget(), popup);

    TSampleDialog dialog;
    dialog.name->setText(QStringLiteral("张三"));
    TModalAnswerer answers(host.app.get());
    answers.Then([&](QWidget* shown) {
        EXPECT_EQ(shown, &dialog);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        dialog.done(mrOk);
    });
    EXPECT_EQ(dialog.ShowModalEx(), mrOk);
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(FormsTest, ProgramIdTakesKindAndIconFromTheHost)
{
    // Unbinding and rebinding QvRes makes it take the newly set resource module. The host then
    // registers program 4 with kind 3 and a standard icon number.
    host.library->setResModule(qvhost::registerHostResources());
    QvResLifecycle(lsLibraryUnbound);  // QvRes takes the resource module anew
    QvResLifecycle(lsLibraryBound);
    const int iconNumber = qvhost::standardIconNumbers().first();
    host.library->setProgram(QvApplication->ModuleName(), 4, 3, iconNumber);
    TSampleDocument document;
    ASSERT_TRUE(document.windowIcon().isNull());
    document.SetProgramID(4);
    EXPECT_EQ(document.ProgramID(), 4);
    EXPECT_EQ(document.ProgramKind(), 3);
    EXPECT_EQ(document.ProgramIcon(), iconNumber);
    ASSERT_FALSE(document.windowIcon().isNull());
    EXPECT_EQ(document.windowIcon().pixmap(16, 16).size(), QSize(16, 16));
    const QImage icon = document.windowIcon().pixmap(16, 16).toImage();

    // Only the ID changes for an ID the host does not know. The kind, the icon number and the
    // pixels of the 16x16 icon stay as they were.
    document.SetProgramID(77);  // the host does not know it: kind and icon stay
    EXPECT_EQ(document.ProgramID(), 77);
    EXPECT_EQ(document.ProgramKind(), 3);
    EXPECT_EQ(document.ProgramIcon(), iconNumber);
    EXPECT_EQ(document.windowIcon().pixmap(16, 16).toImage(), icon);
}

// --- document windows ------------------------------------------------------------

class DocumentTest : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        // The tab widget plays both the host's main window and its client window, with its pointer
        // passed as the handle. It is shown and activated before each test, so embedding and
        // activation happen against it.
        frame.resize(800, 600);
        frame.addTab(new QWidget, QStringLiteral("首页"));
        host.app->setMainWindow(reinterpret_cast<QvHandle>(&frame));
        host.app->setClientWindow(reinterpret_cast<QvHandle>(&frame));
        frame.show();
        Activate(&frame);
    }
    void TearDown() override
    {
        // A document freed by the test leaves the QPointer null, and deleting null does nothing.
        delete document.data();
        FormsTest::TearDown();
    }
    QTabWidget frame;
    QPointer<TSampleDocument> document = new TSampleDocument;
};

TEST_F(DocumentTest, IsEmbeddedIntoTheHostAndReportsItsLife)
{
    // Showing reparents the document into the frame and sends one notice of kind 0. That notice
    // carries the document's pointer as its handle and its title as its caption.
    document->show();
    EXPECT_EQ(document->parentWidget(), &frame);
    EXPECT_TRUE(document->Embedded());
    EXPECT_EQ(document->OldParent(), nullptr);
    EXPECT_FALSE(document->SizeGripVisible());
    ASSERT_EQ(Notices(0).size(), 1);
    EXPECT_EQ(Notices(0)[0].window, reinterpret_cast<QvHandle>(document.data()));
    EXPECT_EQ(Notices(0)[0].caption, QStringLiteral("票据管理"));
    EXPECT_EQ(document->firstShows, 1);

    // Focus enters the document twice, with the tab bar between. That gives two activation notices
    // but only one DoFirstActivate.
    frame.setCurrentIndex(frame.addTab(document, document->windowTitle()));  // the host adopts it as a tab
    document->edit->setFocus();  // the focus enters: an activation
    frame.tabBar()->setFocus();
    document->edit->setFocus();
    EXPECT_EQ(Notices(1).size(), 2);
    EXPECT_EQ(document->firstActivations, 1);
    SavePicture(&frame, QStringLiteral("sample-document"));

    // The handle is taken before closing, because after deferred deletes the QPointer is null. The
    // close notice must still name this handle.
    const QvHandle handle = reinterpret_cast<QvHandle>(document.data());
    document->close();
    FlushDeletes();
    EXPECT_TRUE(document.isNull());
    ASSERT_EQ(Notices(2).size(), 1);
    EXPECT_EQ(Notices(2)[0].window, handle);
    EXPECT_EQ(host.logged(QStringLiteral("创建窗体")).size(), 1);
    EXPECT_EQ(host.logged(QStringLiteral("显示窗体")).size(), 1);
    ASSERT_EQ(host.logged(QStringLiteral("关闭窗体")).size(), 1);
    EXPECT_EQ(host.logged(QStringLiteral("关闭窗体"))[0].text, QStringLiteral("票据管理"));
}

TEST_F(DocumentTest, AClosedWindowGoesEvenWhenItsCloseEventRefused)
{
    document->refuseInCloseEvent = true;
    document->show();
    // close() reports true and the window is freed even though its closeEvent ignored the event.
    EXPECT_TRUE(document->close());
    FlushDeletes();
    EXPECT_TRUE(document.isNull());
    EXPECT_EQ(Notices(2).size(), 1);
}

TEST_F(DocumentTest, WindowModeTwoKeepsASeparateWindow)
{
    // Window mode 2 keeps the document a top-level window. Showing and activating it still send
    // one show notice and one activation notice.
    host.app->setWindowMode(2);
    document->show();
    EXPECT_TRUE(document->isWindow());
    EXPECT_FALSE(document->Embedded());
    EXPECT_EQ(Notices(0).size(), 1);
    Activate(document);
    EXPECT_EQ(Notices(1).size(), 1);
    EXPECT_EQ(document->firstActivations, 1);

    host.app->setWindowBorder(false);
    // Posting SC_FRAMESETTINGCHANGED and delivering it at once makes the document reread the
    // host's border setting. Turning the border off makes the window frameless. Turning it on
    // restores the frame and leaves the window maximised.
    QCoreApplication::postEvent(document, new TQvSysCommandEvent(SC_FRAMESETTINGCHANGED));
    QCoreApplication::sendPostedEvents(document);
    EXPECT_TRUE(document->windowFlags().testFlag(Qt::FramelessWindowHint));
    host.app->setWindowBorder(true);
    QCoreApplication::postEvent(document, new TQvSysCommandEvent(SC_FRAMESETTINGCHANGED));
    QCoreApplication::sendPostedEvents(document);
    EXPECT_FALSE(document->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(document->isMaximized());
}

TEST_F(DocumentTest, MinimisingHidesAndTheCommandShowsItAgain)
{
    host.app->setWindowMode(2);
    document->show();
    // In window mode 2, minimising hides the document rather than minimising it. SC_SHOWANDRAISE
    // makes it visible again.
    document->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(document->isHidden());
    EXPECT_FALSE(document->isMinimized());

    QCoreApplication::postEvent(document, new TQvSysCommandEvent(SC_SHOWANDRAISE));
    QCoreApplication::sendPostedEvents(document);
    EXPECT_TRUE(document->isVisible());
}

TEST_F(DocumentTest, EmbeddedShowAndRaiseAsksTheHostToBringItForward)
{
    document->show();
    QCoreApplication::postEvent(document, new TQvSysCommandEvent(SC_MINIMIZE));
    QCoreApplication::sendPostedEvents(document);
    EXPECT_TRUE(document->isHidden());
    // The activation count is taken first because showing already produced notices. Showing again
    // must add at least one notice naming the document.
    const int activations = static_cast<int>(Notices(1).size());
    QCoreApplication::postEvent(document, new TQvSysCommandEvent(SC_SHOWANDRAISE));
    QCoreApplication::sendPostedEvents(document);
    EXPECT_TRUE(document->isVisible());
    EXPECT_GT(Notices(1).size(), activations);
    EXPECT_EQ(Notices(1).last().window, reinterpret_cast<QvHandle>(document.data()));
}

// The cancel-mode notice: a document window keeps the mouse (the
// framework's answer is not run) and, embedded, brings the host's frame
// forward; with window mode 2 it does nothing.
TEST_F(DocumentTest, CancelModeBringsTheEmbeddingFrameForward)
{
    document->show();
    ASSERT_TRUE(document->Embedded());
    QWidget other;
    other.show();
    // Another window is activated first, so the frame becoming active proves the notice acted. The
    // ASSERT only leaves the lambda.
    auto activateOther = [&] {
        other.activateWindow();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &other);
    };
    activateOther();
    document->edit->grabMouse();
    // When the notice is sent straight to an embedded document, the frame becomes active and the
    // line edit keeps the mouse grab.
    TQvCancelModeEvent notice;
    QCoreApplication::sendEvent(document, &notice);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &frame);
    EXPECT_EQ(QWidget::mouseGrabber(), document->edit);
    document->edit->releaseMouse();

    // Sent by a modal loop starting elsewhere: the mouse is released anyway.
    activateOther();
    document->edit->grabMouse();
    // When the cancel-mouse-mode path runs, the grab is released and the frame is still brought
    // forward.
    CancelMouseMode();
    QCoreApplication::processEvents();
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), &frame);
}

TEST_F(DocumentTest, CancelModeInWindowModeTwoLeavesTheFrameAlone)
{
    host.app->setWindowMode(2);
    document->show();
    Activate(document);
    TQvCancelModeEvent notice;
    // In window mode 2 the notice leaves the document as the active window.
    QCoreApplication::sendEvent(document, &notice);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), document.data());
}

TEST_F(DocumentTest, EscDoesNotCloseADocumentWindow)
{
    document->show();
    document->edit->setFocus();
    // Escape in a document window leaves it shown and not closed, unlike the dialog.
    QTest::keyClick(document->edit, Qt::Key_Escape);
    EXPECT_TRUE(document->isVisible());
    EXPECT_FALSE(document->Closed());
}

TEST_F(DocumentTest, ModalDocumentWindowsAreNeitherEmbeddedNorFreed)
{
    // A document run modally is not embedded. It survives deferred deletes and sends neither a
    // show notice nor a close notice.
    TModalAnswerer answers(host.app.get());
    answers.Answer(mrOk);
    EXPECT_EQ(document->ShowModal(), mrOk);
    EXPECT_FALSE(document->Embedded());
    FlushDeletes();
    EXPECT_FALSE(document.isNull());
    EXPECT_TRUE(Notices(0).isEmpty());
    EXPECT_TRUE(Notices(2).isEmpty());
}

} // namespace

#include "FormsTest.moc"
