// The window kit: the action set (handlers, rights, icons, toolbars and
// menus), the table-update guard and the dialog layout (captions naming
// their fields, tab order, a layout that grows with the font).
#include "FakePrivileges.h"
#include "UiTestFixture.h"

#include "data/CoreDataModule.h"
#include "data/uQvTableUpdate.h"
#include "frame/uQvException.h"
#include "frame/uQvUserInfo.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"

#include <QAction>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Registers a fake rights provider with the host once the base setup has connected. Teardown
// unregisters it before the base teardown detaches.
class WindowKitTest : public qvtest::UiTest {
protected:
    void SetUp() override
    {
        qvtest::UiTest::SetUp();
        // privileges is made when the member is initialised, before SetUp, so the provider wraps
        // an object that lives as long as the fixture.
        provider = qvtest::TPrivilegeProvider::create(privileges.get());
        host.app->registerExtension(QStringLiteral("IQVPrivileges"), provider.get());
    }
    void TearDown() override
    {
        host.app->unregisterExtension(QStringLiteral("IQVPrivileges"));
        qvtest::UiTest::TearDown();
    }

    QvPtr<qvtest::TFakePrivileges> privileges = qvtest::TFakePrivileges::create();
    QvPtr<qvtest::TPrivilegeProvider> provider;
};

TEST_F(WindowKitTest, ActionsRunTheirHandlersAndTheRightsHideOnlyGuardedOnes)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("票据管理"));
    TQvActionSet actions(&window);
    int added = 0;
    // Each entry gives a name, a caption, a handler (null allowed), a number, then an optional
    // shortcut and a flag; the last check shows Refresh, marked false, stays visible without any
    // grant.
    actions.Add({{"Action_Add", QStringLiteral("领用"), [&] { ++added; }, 1100},
                 {"Action_Delete", QStringLiteral("删除"), nullptr, 1102},
                 {"Action_Refresh", QStringLiteral("刷新 "), nullptr, 1109, Qt::Key_F5, false}});
    actions["Action_Add"]->trigger();
    EXPECT_EQ(added, 1);
    EXPECT_EQ(actions["Action_Refresh"]->shortcut(), QKeySequence(Qt::Key_F5));
    // An unknown name makes the lookup throw Exception rather than return null.
    EXPECT_THROW(actions["Action_Nothing"], Exception) << "a misspelt action name is refused";

    // Command 4 has no right yet; the message ends with the window title in brackets.
    try {
        RequireCommandRight(window, 4);
        FAIL() << "a command the user may not run is refused";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(":没有权限操作[票据管理]."))) << qPrintable(e.Message());
    }
    // Allows command 4 under a module name, then defines and grants Action_Add, so only Add has a
    // right of its own.
    privileges->allowCommand(4, QStringLiteral("Qv.Fiacct"));
    privileges->define(QStringLiteral("Action_Add"));
    privileges->grant(QStringLiteral("Action_Add"));
    EXPECT_NO_THROW(RequireCommandRight(window, 4));
    // Hides guarded actions the user lacks: Delete has no grant and goes, Add has one and stays.
    actions.ApplyPrivileges();
    EXPECT_TRUE(actions["Action_Add"]->isVisible());
    EXPECT_FALSE(actions["Action_Delete"]->isVisible()) << "not granted";
    EXPECT_TRUE(actions["Action_Refresh"]->isVisible()) << "open to everyone who may open the window";
}

TEST_F(WindowKitTest, ActionsTakeTheirStandardIcons)
{
    ASSERT_TRUE(CoreDM);
    // Both image lists are loaded before LoadIcons; the test shows number 1100 picks up an icon
    // and 0 gives none.
    CoreDM->LoadImages(CoreDM->ImgList_16());
    CoreDM->LoadImages(CoreDM->ImgList_24());
    ASSERT_GT(CoreDM->ImgList_16().Count(), 0) << "the host's resources give the standard icons";
    QWidget window;
    TQvActionSet actions(&window);
    actions.Add({{"Action_Add", QStringLiteral("领用"), nullptr, 1100},
                 {"Action_Plain", QStringLiteral("无图标"), nullptr, 0}});
    actions.LoadIcons();
    EXPECT_FALSE(actions["Action_Add"]->icon().isNull());
    // The icon also yields a 24-pixel pixmap, not only a 16-pixel one.
    EXPECT_FALSE(actions["Action_Add"]->icon().pixmap(24, 24).isNull());
    EXPECT_TRUE(actions["Action_Plain"]->icon().isNull());
}

TEST_F(WindowKitTest, ToolbarsAndMenusFollowTheirItemLists)
{
    QWidget window;
    TQvActionSet actions(&window);
    actions.Add({{"A", QStringLiteral("甲")}, {"B", QStringLiteral("乙")}, {"C", QStringLiteral("丙")}});
    // An item list mixes action names, "|" for a separator and menus for submenus: basic holds A,
    // a separator and B, three actions in all.
    QMenu* basic = actions.Menu(QStringLiteral("基本操作"), &window, {"A", "|", "B"});
    QMenu* main = actions.Menu(QStringLiteral("菜单 "), &window, {basic, "C"});
    // A submenu in a toolbar shows as a tool button with the menu's title as its text and the menu
    // attached, followed here by A, a separator and C.
    QToolBar* bar = actions.ToolBar(&window, {main, "A", "|", "C"});

    ASSERT_EQ(basic->actions().size(), 3);
    EXPECT_TRUE(basic->actions().at(1)->isSeparator());
    EXPECT_EQ(main->actions().at(0)->menu(), basic);
    const QList<QAction*> items = bar->actions();
    ASSERT_EQ(items.size(), 4);
    auto* menuButton = qobject_cast<QToolButton*>(bar->widgetForAction(items.at(0)));
    ASSERT_NE(menuButton, nullptr);
    EXPECT_EQ(menuButton->text(), QStringLiteral("菜单 "));
    EXPECT_EQ(menuButton->menu(), main);
    EXPECT_EQ(items.at(1), actions["A"]);
    EXPECT_TRUE(items.at(2)->isSeparator());
}

// A text box claims Ctrl+E (end of line), Ctrl+Del (delete word) and the
// like for itself: the window's own Ctrl shortcuts must still run from it,
// while the plain keys stay the box's.
TEST_F(WindowKitTest, CtrlShortcutsRunFromATextBoxAndPlainKeysStayTheBoxs)
{
    QWidget window;
    TQvActionSet actions(&window);
    QMap<QString, int> runs;
    // Ctrl+E, Ctrl+Del and Ctrl+Y each mean something to a text box of their own; plain Delete is
    // kept to check that ordinary keys still go to the box.
    actions.Add({{"Act_Save", QStringLiteral("保存"), [&] { ++runs["save"]; }, 0, QKeySequence(Qt::CTRL | Qt::Key_E)},
                 {"Act_Close", QStringLiteral("取消"), [&] { ++runs["close"]; }, 0, QKeySequence(Qt::CTRL | Qt::Key_Delete)},
                 {"Act_SelectAll", QStringLiteral("全选"), [&] { ++runs["all"]; }, 0, QKeySequence(Qt::CTRL | Qt::Key_Y)},
                 {"Act_Remove", QStringLiteral("删除"), [&] { ++runs["remove"]; }, 0, QKeySequence(Qt::Key_Delete)}});
    auto* line = new QLineEdit(QStringLiteral("付款人"), &window);
    auto* memo = new QPlainTextEdit(QStringLiteral("备注"), &window);
    memo->move(0, 40);
    window.show();
    window.activateWindow();
    // Shortcuts fire only in the active window, so the test waits for the window to become active
    // before pressing keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const struct {
        QWidget* box;
        QKeyCombination key;
        const char* run;
    } cases[] = {{line, Qt::CTRL | Qt::Key_E, "save"}, {line, Qt::CTRL | Qt::Key_Delete, "close"},
                 {line, Qt::CTRL | Qt::Key_Y, "all"},  {memo, Qt::CTRL | Qt::Key_E, "save"},
                 {memo, Qt::CTRL | Qt::Key_Delete, "close"}};
    for (const auto& c : cases) {
        // Cleared per case, so a count of 1 means this key alone ran its handler exactly once.
        runs.clear();
        c.box->setFocus();
        QTest::keyClick(c.box, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(runs.value(QString::fromLatin1(c.run)), 1) << c.run << " from " << c.box->metaObject()->className();
    }
    // The line's text is unchanged, so none of the Ctrl keys also edited it.
    EXPECT_EQ(line->text(), QStringLiteral("付款人")) << "the box did not take the Ctrl keys";

    runs.clear();
    line->setFocus();
    // With the cursor at the start, Delete removes the first character, leaving the two after it.
    line->setCursorPosition(0);
    QTest::keyClick(line, Qt::Key_Delete);
    EXPECT_EQ(runs.value(QStringLiteral("remove")), 0) << "Delete in a box deletes a character";
    EXPECT_EQ(line->text(), QStringLiteral("款人"));

    // Once the action is disabled, Ctrl+E runs nothing; the message on the check says the key goes
    // back to the box.
    actions["Act_Save"]->setEnabled(false);
    runs.clear();
    line->setFocus();
    QTest::keyClick(line, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(runs.value(QStringLiteral("save")), 0) << "a disabled action leaves the key to the box";
}

TEST_F(WindowKitTest, TableUpdateClearsTheLoadingFlagBeforeTheScrollHandlerRunsOnce)
{
    TMemTable table;
    table.AddField(QStringLiteral("ID"), TFieldType::ftInteger);
    table.Open();
    bool loading = false;
    QList<bool> seen;
    // Records the loading flag each time the scroll handler runs.
    table.Events().AfterScroll = [&](TMemTable&) { seen << loading; };
    {
        // While the guard lives the flag is set; the three appends would each scroll, yet seen
        // ends up with one false entry: the handler ran once, after the guard ended and the flag
        // was cleared.
        const TQvTableUpdate update(table, feAfterScroll, &loading);
        EXPECT_TRUE(loading);
        for (int id = 1; id <= 3; ++id) {
            table.Append();
            table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            table.Post();
        }
    }
    EXPECT_EQ(seen, QList<bool>{false}) << "once, after the change, with the flag already cleared";
    // Leaving the guard turns the table's controls back on.
    EXPECT_FALSE(table.ControlsDisabled());

    // A failing change: the error goes on, controls and handlers come back.
    seen.clear();
    // The guard ends through an exception here: its cleanup still clears the flag, turns the
    // controls back on and runs the handler once, and the exception still reaches the caller.
    EXPECT_THROW(
        {
            const TQvTableUpdate update(table, feAfterScroll, &loading);
            throw Exception(QStringLiteral("读取失败"));
        },
        Exception);
    EXPECT_FALSE(loading);
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_EQ(seen.size(), 1);
    // Moving the cursor fires the handler again, so the guard put it back.
    table.First();
    EXPECT_EQ(seen.size(), 2) << "the handler is back in place";
}

TEST_F(WindowKitTest, FieldRowsNameTheirFieldsAndKeepTheTabOrder)
{
    // Drops a trailing colon, both the ASCII and the full-width one.
    EXPECT_EQ(FieldNameOf(QStringLiteral("开始时间:")), QStringLiteral("开始时间"));
    EXPECT_EQ(FieldNameOf(QStringLiteral("领用人：")), QStringLiteral("领用人"));

    TDForm dialog;
    auto* page = new QWidget(&dialog);
    auto* first = new QLineEdit(page);
    auto* second = new QLineEdit(page);
    TQvEditorProperties button;
    button.Kind = TQvEditorKind::ekButton;
    auto* picker = new TQvButtonEdit(button, page);
    TQvFieldRows rows(page);
    QLabel* label = rows.Add(QStringLiteral("开始号码:"), first);
    rows.Add(QStringLiteral("领用人:"), picker);
    // A row of several widgets: only the first one is taken as the field, so the list of fields
    // below has second but not the "~" label.
    rows.Add(QStringLiteral("号码范围:"), {second, new QLabel(QStringLiteral("~"), page)});
    auto* ok = new QPushButton(QStringLiteral("确定"), &dialog);
    auto* cancel = new QPushButton(QStringLiteral("取消"), &dialog);
    LayOutDialog(&dialog, page, {ok, cancel});
    // Called after the layout, with the buttons placed after the fields.
    rows.FixTabOrder({ok, cancel});

    EXPECT_EQ(label->buddy(), first);
    EXPECT_EQ(first->accessibleName(), QStringLiteral("开始号码"));
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("领用人"));
    EXPECT_EQ(picker->FocusWidget()->accessibleName(), QStringLiteral("领用人")) << "the focus control is named too";
    EXPECT_EQ(second->accessibleName(), QStringLiteral("号码范围"));
    EXPECT_EQ((rows.Fields()), (QList<QWidget*>{first, picker, second}));

    dialog.resize(360, 220);
    dialog.show();
    Activate(&dialog);
    first->setFocus();
    // Tab goes from first into the picker's inner focus widget, then to second, then to OK.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picker->FocusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ok);
    const QRect okBox(ok->mapTo(&dialog, QPoint(0, 0)), ok->size());
    EXPECT_GT(okBox.top(), second->mapTo(&dialog, QPoint(0, second->height())).y()) << "the buttons sit below the fields";
    // OK has to sit in the bottom 42 pixels, and Cancel's right edge within 20 pixels of the right
    // border, with OK to its left.
    EXPECT_GT(okBox.top(), dialog.height() - 42) << "in the bottom strip";
    EXPECT_GT(cancel->mapTo(&dialog, QPoint(cancel->width(), 0)).x(), dialog.width() - 20) << "at its right";
    EXPECT_LT(okBox.left(), cancel->mapTo(&dialog, QPoint(0, 0)).x());
}

TEST_F(WindowKitTest, ALargerFontGrowsTheDialogInsteadOfOverlappingItsRows)
{
    TDForm dialog;
    auto* page = new QWidget(&dialog);
    TQvFieldRows rows(page);
    QList<QLineEdit*> edits;
    for (const char* caption : {"开始时间:", "结束时间:", "领用人:"}) {
        edits << new QLineEdit(page);
        rows.Add(QString::fromUtf8(caption), edits.last());
    }
    LayOutDialog(&dialog, page, {new QPushButton(QStringLiteral("确定"), &dialog)});
    QFont large = dialog.font();
    // Triples the point size; adjustSize then lets the dialog grow to what the layout asks for.
    large.setPointSize(large.pointSize() * 3);
    dialog.setFont(large);
    dialog.adjustSize();
    dialog.show();
    QApplication::processEvents();
    // Each edit's top is at or below the bottom of the one before it, so no two rows overlap.
    for (int i = 1; i < edits.size(); ++i)
        EXPECT_GE(edits[i]->geometry().top(), edits[i - 1]->geometry().bottom())
            << "row " << i << " starts below the row above";
    EXPECT_GE(edits.first()->height(), QFontMetrics(large).height()) << "a field is as tall as its text";
}

// A dialog of the kit: one row per field, Enter as Tab, OK as the default
// button counting its clicks.
struct TKitDialog {
    TKitDialog()
    {
        page = new QWidget(&dialog);
        // The dialog owns page as its parent; the rows helper is held here and freed with the
        // struct.
        rows = std::make_unique<TQvFieldRows>(page);
        ok = new QPushButton(QStringLiteral("确定"), &dialog);
        ok->setDefault(true);
        // Enter reaching the default button shows up as a click counted here.
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        dialog.SetEnterAsTab(true);
    }
    // Called once the rows are added: lays out, puts OK last in the tab order and makes the dialog
    // active at once.
    void Show()
    {
        LayOutDialog(&dialog, page, {ok});
        rows->FixTabOrder({ok});
        dialog.resize(360, 360);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QCoreApplication::processEvents();
    }
    TDForm dialog;
    QWidget* page;
    std::unique_ptr<TQvFieldRows> rows;
    QPushButton* ok;
    int okClicks = 0;
};

TEST_F(WindowKitTest, EnterOnAnEditorContainerTaggedMinusOneIsLeftToTheDefaultButton)
{
    for (const TQvEditorKind kind : {TQvEditorKind::ekText, TQvEditorKind::ekButton, TQvEditorKind::ekDate,
                                     TQvEditorKind::ekCurrency}) {
        // Names the editor kind in any failure message, as a number.
        SCOPED_TRACE(static_cast<int>(kind));
        // A fresh dialog for each kind, so no tag or focus carries over.
        TKitDialog kit;
        TQvEditorProperties properties;
        properties.Kind = kind;
        TQvEditor* editor = CreateQvEditor(properties, kit.page);
        auto* next = new QLineEdit(kit.page);
        kit.rows->Add(QStringLiteral("字段:"), editor);
        kit.rows->Add(QStringLiteral("下一个:"), next);
        kit.Show();

        editor->FocusWidget()->setFocus();
        QTest::keyClick(editor->FocusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), next) << "untagged: Enter moves on";
        EXPECT_EQ(kit.okClicks, 0);

        // The tag goes on the editor container, not its focus widget; Enter in the inner widget
        // then keeps the focus where it is and clicks OK.
        SetControlTag(editor, -1);
        editor->FocusWidget()->setFocus();
        QTest::keyClick(editor->FocusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), editor->FocusWidget()) << "the container's tag keeps Enter";
        EXPECT_EQ(kit.okClicks, 1) << "Enter reached the default button";
    }
}

TEST_F(WindowKitTest, TabAndEnterPassOverReadOnlyBoxes)
{
    TKitDialog kit;
    auto* first = new QLineEdit(kit.page);
    auto* shown = new QLineEdit(kit.page);
    shown->setReadOnly(true);
    auto* second = new QLineEdit(kit.page);
    TQvEditorProperties readOnlyText;
    readOnlyText.ReadOnly = true;
    auto* batch = new TQvTextEdit(readOnlyText, kit.page);
    TQvEditorProperties readOnlyPicker;
    readOnlyPicker.Kind = TQvEditorKind::ekButton;
    readOnlyPicker.ReadOnly = true;
    auto* picker = new TQvButtonEdit(readOnlyPicker, kit.page);
    auto* memo = new QPlainTextEdit(kit.page);
    memo->setReadOnly(true);
    auto* last = new QLineEdit(kit.page);
    // One row of three boxes, with the read-only one in the middle.
    kit.rows->Add(QStringLiteral("号码:"), {first, shown, second});
    kit.rows->Add(QStringLiteral("批次:"), batch);
    kit.rows->Add(QStringLiteral("领用人:"), picker);
    kit.rows->Add(QStringLiteral("详细情况:"), memo);
    kit.rows->Add(QStringLiteral("备注:"), last);
    kit.Show();

    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second) << "past the read-only box beside it";
    QTest::keyClick(second, Qt::Key_Tab);
    // The read-only text editor is passed over, but a read-only picker still takes the focus.
    EXPECT_EQ(QApplication::focusWidget(), picker->FocusWidget())
        << "past the read-only editor; a read-only picker whose button works still takes the focus";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), last) << "past the read-only memo";
    // Backtab skips the same boxes in reverse.
    QTest::keyClick(last, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), picker->FocusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), first);
    // Enter as Tab skips the read-only box just as Tab does.
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), second) << "Enter as Tab passes over it too";
    QTest::keyClicks(second, QStringLiteral("12"));
    EXPECT_EQ(second->text(), QStringLiteral("12"));
    // The typing went into second; the read-only box stayed empty.
    EXPECT_TRUE(shown->text().isEmpty());
}

TEST_F(WindowKitTest, DateEditorsRefuseTextThatIsNoDateAndSaySo)
{
    TKitDialog kit;
    TQvEditorProperties date;
    date.Kind = TQvEditorKind::ekDate;
    auto* begin = new TQvDateEdit(date, kit.page);
    auto* next = new QLineEdit(kit.page);
    kit.rows->Add(QStringLiteral("开始时间:"), begin);
    kit.rows->Add(QStringLiteral("备注:"), next);
    kit.Show();
    QStringList told;
    // Answers the modal message boxes shown on the host. Three answers are queued, each one noting
    // the message and closing its box with OK.
    qvtest::TModalAnswerer answers(host.app.get());
    const auto tell = [&](QWidget* box) {
        told << static_cast<TMsgBoxEx*>(box)->Message();
        static_cast<QDialog*>(box)->done(mrOk);
    };
    answers.Then(tell).Then(tell).Then(tell);

    QWidget* line = begin->FocusWidget();
    line->setFocus();
    // Letters are dropped as they are typed; digits and dashes are taken, and 2024-13-45 has month
    // 13 and day 45, so the value is invalid.
    QTest::keyClicks(line, QStringLiteral("abc"));
    EXPECT_TRUE(begin->Text().isEmpty()) << "letters are refused as they are typed";
    QTest::keyClicks(line, QStringLiteral("2024-13-45"));
    ASSERT_EQ(begin->Text(), QStringLiteral("2024-13-45"));
    EXPECT_FALSE(begin->Value().isValid());

    // Return, Tab and OK each bring up one refusal and keep the focus on the text, or the dialog
    // open; that makes the three noted messages, matching the three queued answers.
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(kit.dialog.focusWidget(), line) << "Enter stays on the refused text";
    QTest::keyClick(line, Qt::Key_Tab);
    EXPECT_EQ(kit.dialog.focusWidget(), line) << "so does Tab";
    kit.dialog.done(mrOk);
    EXPECT_FALSE(kit.dialog.Closed()) << "and OK";
    // The message names the field by its caption with the colon dropped.
    const QString refusal = QStringLiteral("开始时间：[2024-13-45]不是有效的日期.");
    EXPECT_EQ(told, (QStringList{refusal, refusal, refusal}));
    EXPECT_EQ(answers.Pending(), 0);

    // Cleared first, since keyClicks adds to whatever text is already there.
    static_cast<QLineEdit*>(line)->clear();
    QTest::keyClicks(line, QStringLiteral("2024-03-01"));
    QTest::keyClick(line, Qt::Key_Return);
    // A valid date lets Enter move on to the next box, and the value is now a QDate.
    EXPECT_EQ(kit.dialog.focusWidget(), next);
    EXPECT_EQ(begin->Value(), QVariant(QDate(2024, 3, 1)));
}

} // namespace
