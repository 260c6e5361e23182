// The bill management window and its dialogs, driven offscreen over a real
// SQLite database served by the real host: the list, the range actions, the
// issue editor's save through the server and the query dialog's state.
#include "FinanceWindowTest.h"
#include "ModalAnswerer.h"
#include "ModuleTestHost.h"
#include "TestPrinters.h"

#include "bills/QVFiacct_FAA1.h"
#include "bills/QVFiacct_FAA1_Edit.h"
#include "bills/QVFiacct_Query.h"
#include "bills/UQVFiacct_Param.h"
#include "DataPickerDialog.h"
#include "data/CoreDataModule.h"
#include "frame/uIApplication.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"

#include "DataPicker.h"
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "schema/QvSchema.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Results handed to QDialog::done when a question is answered yes or a message is acknowledged;
// the windows under test read these values as the user's choice.
constexpr int IdYes = 6;
constexpr int IdOk = 1;

// Answers dialogs in order; of a message box it keeps the message, of any
// other dialog its title.
class TBoxAnswers {
public:
    // The wrapped answerer runs the queued callbacks as the host's modal dialogs open, one
    // callback per dialog, in queue order.
    explicit TBoxAnswers(qvhost::HostApplication* host) : m_answers(host) {}
    // Queues a callback that records what the dialog shows and then closes it with result; it
    // returns *this so answers can be chained in the order the dialogs are expected.
    TBoxAnswers& Answer(int result)
    {
        m_answers.Then([this, result](QWidget* dialog) {
            const auto* box = qobject_cast<TMsgBoxEx*>(dialog);
            // A message box contributes its message, not its title, so tests can compare Seen()
            // against the exact texts the code produces.
            m_seen << (box ? box->Message() : dialog->windowTitle());
            static_cast<QDialog*>(dialog)->done(result);
        });
        return *this;
    }
    // Records the title before the callback runs. Because of this, Seen() holds exactly one entry
    // per dialog in queue order, which is why index 0 is usually the editor's title and later
    // indexes are messages.
    TBoxAnswers& Then(const qvtest::TModalAnswerer::Callback& callback)
    {
        m_answers.Then([this, callback](QWidget* dialog) {
            m_seen << dialog->windowTitle();
            callback(dialog);
        });
        return *this;
    }
    // Callbacks not yet used; tests expect 0 to prove every expected dialog really opened.
    int Pending() const { return m_answers.Pending(); }
    const QStringList& Seen() const { return m_seen; }

private:
    qvtest::TModalAnswerer m_answers;
    // Filled as dialogs open, including dialogs that open inside another callback, such as a
    // message raised by a click in the editor.
    QStringList m_seen;
};

class BillWindowsTest : public qvtest::FinanceWindowTest {
protected:
    // The base class may skip the test or fail while preparing the database, so seeding only runs
    // when both checks pass. The employees must exist before loginAs, and the grants are given to
    // program 4, the same id OpenWindow assigns.
    void SetUp() override
    {
        FinanceWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Seeds the bill kinds; the opening test expects five of them, with kind 1 first.
        rows().billKinds();
        const int department = rows().department(QStringLiteral("D1"), QStringLiteral("收费处"));
        // keeper is both the logged-in user and the default receiver in the filter; cashier is a
        // second employee of the same department, used to check filtering and explicit receivers.
        keeper = rows().employee(QStringLiteral("E1"), QStringLiteral("票据员"), department);
        cashier = rows().employee(QStringLiteral("E2"), QStringLiteral("收费员乙"), department);
        loginAs(keeper, QStringLiteral("票据员"));
        // Each action the tests trigger by object name is granted here; an action missing from
        // this list could not be tested through ActionNamed.
        grantCommand(4, {QStringLiteral("Action_Add"), QStringLiteral("Action_Edit"), QStringLiteral("Action_Delete"),
                         QStringLiteral("Action_CanUse"), QStringLiteral("Action_Tzxz"), QStringLiteral("Act_AsynQua"),
                         QStringLiteral("Act_RecoverBill"), QStringLiteral("Act_Paramters"),
                         QStringLiteral("Action_Filter"), QStringLiteral("Action_Refresh"),
                         QStringLiteral("Action_Close")});
    }

    // The window is destroyed before the base teardown, so it never outlives the host and database
    // it reads from.
    void TearDown() override
    {
        window.reset();
        FinanceWindowTest::TearDown();
    }

    // Inserts one range of prefix plus first and last number for an employee and issue date, and
    // returns the new row's id, which tests then Locate by FAA01. The kind defaults to 1.
    int Range(const QString& prefix, const QString& first, const QString& last, int employee, QDate issued,
              int kind = 1)
    {
        qvdbtest::FinanceRows::Range range;
        range.kind = kind;
        range.prefix = prefix;
        range.first = first;
        range.last = last;
        range.employeeId = employee;
        range.issued = issued;
        return rows().range(range);
    }

    // Thin wrappers over the base helpers: Run executes a statement, and Stored returns the first
    // value of a query, or an invalid QVariant when there is no row.
    void Run(const QString& text, const QVariantList& values) { run(text, values); }
    QVariant Stored(const QString& text, const QVariantList& values) { return stored(text, values); }

    // With embedding off, the window shows as its own top-level widget; program id 4 matches the
    // grants made in SetUp.
    TFrmQVFiacct_FAA1& OpenWindow()
    {
        window = std::make_unique<TFrmQVFiacct_FAA1>();
        window->SetEmbedInHost(false);
        window->SetProgramID(4);
        window->show();
        return *window;
    }

    // Walks the whole range table collecting start numbers (FAA06), then returns to the saved
    // bookmark. Without that, the current row would end up past the last record, and the action
    // states and fields the tests read next would change.
    QStringList RangeNumbers()
    {
        QStringList numbers;
        TMemTable& ranges = window->Ranges();
        const auto here = ranges.GetBookmark();
        for (ranges.First(); !ranges.Eof(); ranges.Next())
            numbers << ranges.FieldByName(QStringLiteral("FAA06")).AsString();
        ranges.GotoBookmark(here);
        return numbers;
    }

    // Reads the enabled state of a window action found by its object name, as granted in SetUp.
    bool Enabled(const char* action) { return window->ActionNamed(QString::fromLatin1(action))->isEnabled(); }

    int keeper = 0;
    int cashier = 0;
    std::unique_ptr<TFrmQVFiacct_FAA1> window;
};

// Five ranges probe the default filter: issued today, 30 days back, 31 days back, another
// employee's, and one of kind 2.
TEST_P(BillWindowsTest, OpensOnTheFirstKindWithTheRecentRangesOfTheCurrentEmployee)
{
    const QDate today = QDate::currentDate();
    Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today);
    Range(QStringLiteral("GH"), QStringLiteral("0101"), QStringLiteral("0200"), keeper, today.addDays(-30));
    Range(QStringLiteral("GH"), QStringLiteral("0201"), QStringLiteral("0300"), keeper, today.addDays(-31));
    Range(QStringLiteral("GH"), QStringLiteral("0301"), QStringLiteral("0400"), cashier, today);
    Range(QStringLiteral("MZ"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today, 2);

    OpenWindow();

    // The kind list opens on its first entry, and only kind 1 ranges are loaded.
    ASSERT_EQ(window->KindList()->count(), 5);
    EXPECT_EQ(window->KindList()->currentItem()->text(), QStringLiteral("挂号票据"));
    EXPECT_EQ(window->CurrentKindId(), 1);
    QStringList listed = RangeNumbers();
    // Sorted because the row order of the list is not under test.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("GH0001"), QStringLiteral("GH0101")}))
        << "today and 30 days back are listed, 31 days back and another cashier's range are not";
    EXPECT_TRUE(window->FilterText().contains(QStringLiteral(" and BCE01=") + QString::number(keeper)));
    const TQvGrid* grid = window->RangeGrid();
    // Columns are found by field name, so this checks the caption and visibility mapping without
    // depending on column positions.
    EXPECT_EQ(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("FAA06"))).Caption, QStringLiteral("开始号码"));
    EXPECT_FALSE(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("FAA01"))).Visible);

    // The second kind is made current and then clicked, as a mouse click on it would; the list
    // must then reload for kind 2.
    window->KindList()->setCurrentRow(1);
    QTest::mouseClick(window->KindList()->viewport(), Qt::LeftButton, {},
                      window->KindList()->visualItemRect(window->KindList()->item(1)).center());
    EXPECT_EQ(window->CurrentKindId(), 2);
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("MZ0001")});
}

TEST_P(BillWindowsTest, RangeActionsFollowTheCurrentNumberAndTheRemainingBills)
{
    const QDate today = QDate::currentDate();
    // Three states of a range: untouched (no current number), partly used (current number set, 99
    // left) and used up (0 left).
    const int unused = Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today);
    const int used = Range(QStringLiteral("GH"), QStringLiteral("0101"), QStringLiteral("0200"), keeper, today);
    const int spent = Range(QStringLiteral("GH"), QStringLiteral("0201"), QStringLiteral("0202"), keeper, today);
    // FAA15 holds the current number and FAA17 the remaining count; they are written directly so
    // no bill-use rows are needed.
    Run(QStringLiteral("UPDATE FAA1 SET FAA15 = ?, FAA17 = ? WHERE FAA01 = ?"), {QStringLiteral("GH0101"), 99, used});
    Run(QStringLiteral("UPDATE FAA1 SET FAA15 = ?, FAA17 = ? WHERE FAA01 = ?"), {QStringLiteral("GH0202"), 0, spent});

    OpenWindow();
    struct Case {
        int range;
        bool deletable;
        bool billsLeft;
    };
    // Locating a range makes it the current row, and the action states must follow it, as
    // TFAA1WindowRules::ActionsFor does in the rules test.
    for (const Case& c : {Case{unused, true, true}, Case{used, false, true}, Case{spent, false, false}}) {
        ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA01"), c.range));
        EXPECT_EQ(Enabled("Action_Delete"), c.deletable) << c.range;
        EXPECT_EQ(Enabled("Action_CanUse"), c.billsLeft) << c.range;
        EXPECT_EQ(Enabled("Act_RecoverBill"), c.billsLeft) << c.range;
    }
}

TEST_P(BillWindowsTest, DeleteAsksAndRemovesTheRangeOrShowsTheServersRefusal)
{
    const QDate today = QDate::currentDate();
    const int unused = Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today);
    const int used = Range(QStringLiteral("GH"), QStringLiteral("0101"), QStringLiteral("0200"), keeper, today);
    // A recorded use in the second range makes the server refuse to delete it.
    rows().billUse(used, QStringLiteral("GH0150"), 1, keeper);
    OpenWindow();

    TBoxAnswers answers(host.app.get());
    ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA01"), used));
    // Two dialogs are expected for the refused delete: the confirmation, answered yes, then the
    // refusal, acknowledged.
    answers.Answer(IdYes).Answer(IdOk);
    // DeleteRange is called directly here; the second delete goes through the action, covering
    // both entry points.
    window->DeleteRange();
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(answers.Seen().size(), 2);
    EXPECT_TRUE(answers.Seen()[0].contains(QStringLiteral("你确定删除范围在[GH0101～GH0200]的领用票据吗？")));
    EXPECT_TRUE(answers.Seen()[1].contains(QStringLiteral("保存失败."))) << answers.Seen()[1].toStdString();
    // After the refusal both ranges are still listed, so nothing was removed on the client side
    // either.
    EXPECT_EQ(RangeNumbers().size(), 2) << "the refused range stays listed";

    ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA01"), unused));
    answers.Answer(IdYes);
    window->ActionNamed(QStringLiteral("Action_Delete"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("GH0101")});
    // Stored gives an invalid value when the query finds no row, which proves the row left the
    // database.
    EXPECT_FALSE(Stored(QStringLiteral("SELECT FAA01 FROM FAA1 WHERE FAA01 = ?"), {unused}).isValid());
}

TEST_P(BillWindowsTest, SwitchingTheNatureTwiceAsksTheOppositeQuestion)
{
    const int range = Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper,
                            QDate::currentDate());
    OpenWindow();
    TBoxAnswers answers(host.app.get());
    // Both answers are queued up front; each trigger of the action opens one question and uses one
    // of them.
    answers.Answer(IdYes).Answer(IdYes);
    window->ActionNamed(QStringLiteral("Action_Tzxz"))->trigger();
    // NFAA25 is the displayed text of the nature and FAA25 its stored number; both must change
    // after the first switch.
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("NFAA25")).AsString(), QStringLiteral("收据"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT FAA25 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), 1);
    window->ActionNamed(QStringLiteral("Action_Tzxz"))->trigger();

    ASSERT_EQ(answers.Seen().size(), 2);
    EXPECT_TRUE(answers.Seen()[0].contains(QStringLiteral("当前领用记录性质为[普通]，要调整为[收据]吗？")));
    EXPECT_TRUE(answers.Seen()[1].contains(QStringLiteral("当前领用记录性质为[收据]，要调整为[普通]吗？")));
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("NFAA25")).AsString(), QStringLiteral("普通"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT FAA25 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), 0);
}

TEST_P(BillWindowsTest, ReconcilingWritesTheServersCountIntoTheRow)
{
    const int range = Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper,
                            QDate::currentDate());
    // Two uses out of 100 numbers: the server's recount should give 98 left, with GH0002 as the
    // current number.
    rows().billUse(range, QStringLiteral("GH0001"), 1, keeper);
    rows().billUse(range, QStringLiteral("GH0002"), 1, keeper);
    OpenWindow();
    TBoxAnswers answers(host.app.get());
    // Each recount asks first (yes) and then reports (acknowledged), so two recounts use four
    // answers.
    answers.Answer(IdYes).Answer(IdOk).Answer(IdYes).Answer(IdOk);
    window->ReconcileRemaining();
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("FAA17")).AsInteger(), 98);
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("FAA15")).AsString(), QStringLiteral("GH0002"));
    // The second recount finds the row already correct, so its report is the single no-change
    // sentence.
    window->ReconcileRemaining();

    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(answers.Seen().size(), 4);
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("剩余数量由[100]校对为[98].\n当前号码由[无]改为[GH0002]."))
        << "the user is told what the recount changed";
    EXPECT_EQ(answers.Seen()[3], QStringLiteral("剩余数量[98]无误，没有改变."));
}

// Returns the first push button whose text equals caption exactly, or nullptr if there is none.
QPushButton* ButtonCaptioned(QWidget* dialog, const QString& caption)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

// Fills the issue editor as a bill keeper would and confirms it.
void IssueThroughEditor(QWidget* dialog, int receiver, const QString& prefix, const QString& start,
                        const QString& end)
{
    auto* editor = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog);
    editor->TakeReceiver(receiver, QStringLiteral("收费员乙"));
    editor->PrefixEdit()->setFocus();
    QTest::keyClicks(editor->PrefixEdit(), prefix);
    editor->StartEdit()->setFocus();
    QTest::keyClicks(editor->StartEdit(), start);
    editor->EndEdit()->setFocus();
    QTest::keyClicks(editor->EndEdit(), end);
    editor->InvoiceCodeEdit()->setFocus();
    QTest::mouseClick(editor->OkButton(), Qt::LeftButton);
}

// Four dialogs are expected: the editor, the empty-places message, the length message, and the
// closing question that done(2) raises for unsaved edits, answered yes.
TEST_P(BillWindowsTest, EditorChecksStopAtTheFirstProblem)
{
    OpenWindow();
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* editor = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog);
            // The places group gets a value under which the first OK stops at the places check, as
            // the expected message at index 1 shows.
            editor->PlacesGroup()->SetValue(QStringLiteral("00000"));
            IssueThroughEditor(dialog, cashier, QStringLiteral("GH"), QStringLiteral("001"), QStringLiteral("100"));
            // A 10-letter prefix plus an 11-digit number gives 21 characters, one over the 20
            // allowed by the second message.
            editor->PrefixEdit()->setText(QStringLiteral("ABCDEFGHIJ"));
            editor->StartEdit()->setText(QStringLiteral("12345678901"));
            editor->EndEdit()->setText(QStringLiteral("12345678909"));
            QTest::mouseClick(editor->OkButton(), Qt::LeftButton);
            dialog->setProperty("startHasFocus", editor->StartEdit()->hasFocus());
            editor->done(2);
        })
        .Answer(IdOk)
        .Answer(IdOk)
        .Answer(IdYes);
    window->AddRange();
    ASSERT_EQ(answers.Seen().size(), 4);
    EXPECT_TRUE(answers.Seen()[1].contains(QStringLiteral("应用场合不能为空.")));
    EXPECT_TRUE(answers.Seen()[2].contains(QStringLiteral("票据长度不能超过20位.")));
    // Neither attempt stored anything.
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM FAA1"), {}).toInt(), 0);
}

TEST_P(BillWindowsTest, IssuingThroughTheEditorStoresTheRangeAndListsIt)
{
    OpenWindow();
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            // Issued to the cashier, not to the logged-in keeper, so the stored BCE01 shows which
            // employee the editor wrote.
            IssueThroughEditor(dialog, cashier, QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"));
        })
        .Answer(IdOk);
    window->ActionNamed(QStringLiteral("Action_Add"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(answers.Seen().size(), 2);
    // The editor's title, then the success message, with no closing question, because a successful
    // save closes the editor itself.
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("保存成功."));
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("GH0001")});
    // FAA07 is the end number with its prefix, built from the typed prefix and end.
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("FAA07")).AsString(), QStringLiteral("GH0100"));
    const int stored = window->Ranges().FieldByName(QStringLiteral("FAA01")).AsInteger();
    EXPECT_GT(stored, 0);
    EXPECT_EQ(Stored(QStringLiteral("SELECT BCE01 FROM FAA1 WHERE FAA01 = ?"), {stored}).toInt(), cashier);
    // 0001 to 0100 is 100 bills, stored as the remaining count.
    EXPECT_EQ(Stored(QStringLiteral("SELECT FAA17 FROM FAA1 WHERE FAA01 = ?"), {stored}).toInt(), 100);
}

TEST_P(BillWindowsTest, AnOverlappingRangeIsRefusedAndTheEditorStaysOpen)
{
    Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, QDate::currentDate());
    OpenWindow();
    bool openAfterRefusal = false;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            // 0050 to 0060 lies inside the existing GH0001 to GH0100, so the server refuses the
            // save.
            IssueThroughEditor(dialog, cashier, QStringLiteral("GH"), QStringLiteral("0050"), QStringLiteral("0060"));
            // IssueThroughEditor returns only after the OK click and the refusal answered inside
            // it, so this reads visibility after the refusal.
            openAfterRefusal = dialog->isVisible();
            static_cast<QDialog*>(dialog)->done(2);
        })
        .Answer(IdOk);
    window->AddRange();

    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_GE(answers.Seen().size(), 2);
    EXPECT_TRUE(answers.Seen()[1].startsWith(QStringLiteral("保存失败.")));
    // The refusal names the range it overlaps, with its full prefixed numbers.
    EXPECT_TRUE(answers.Seen()[1].contains(QStringLiteral("已领用的范围[GH0001～GH0100]重叠")))
        << answers.Seen()[1].toStdString();
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("GH0001")});
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM FAA1"), {}).toInt(), 1);
}

TEST_P(BillWindowsTest, ModifyingWritesThePacketWithTheNewEnd)
{
    const int range = Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper,
                            QDate::currentDate());
    OpenWindow();
    ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA01"), range));
    bool startLocked = false;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* editor = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog);
            // When modifying, the start number is read-only; only the end can change.
            startLocked = editor->StartEdit()->isReadOnly();
            editor->EndEdit()->setFocus();
            editor->EndEdit()->selectAll();
            QTest::keyClicks(editor->EndEdit(), QStringLiteral("0150"));
            editor->InvoiceCodeEdit()->setFocus();
            QTest::mouseClick(editor->OkButton(), Qt::LeftButton);
        })
        .Answer(IdOk);
    window->EditRange();

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(startLocked);
    ASSERT_EQ(answers.Seen().size(), 2);
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("保存成功."));
    // The save leaves the packet it sent as FAA1.xml in the work folder; the bare end number
    // appears there as FAA09A.
    QFile packet(QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("FAA1.xml")));
    ASSERT_TRUE(packet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(packet.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("FAA09A=\"0150\""))) << text.toStdString();
    EXPECT_EQ(Stored(QStringLiteral("SELECT FAA07 FROM FAA1 WHERE FAA01 = ?"), {range}).toString(),
              QStringLiteral("GH0150"));
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("GH0001")});
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("FAA07")).AsString(), QStringLiteral("GH0150"))
        << "the list shows the stored end at once";
    // 0001 to 0150 is 150 bills, so the remaining count follows the new end.
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("FAA17")).AsInteger(), 150);
}

TEST_P(BillWindowsTest, ModifyKeepsAStoredUseStyleTheComboCannotShow)
{
    qvdbtest::FinanceRows::Range shared;
    shared.kind = 1;
    shared.prefix = QStringLiteral("GH");
    shared.first = QStringLiteral("0001");
    shared.last = QStringLiteral("0100");
    shared.employeeId = keeper;
    shared.issued = QDate::currentDate();
    // The range is stored with use style 1, which the editor's combo does not offer while shared
    // bills are off.
    shared.useStyle = 1;
    const int range = rows().range(shared);
    OpenWindow();
    ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA01"), range));
    int offered = -1;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* editor = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog);
            offered = editor->UseStyleCombo()->count();
            editor->InvoiceCodeEdit()->setFocus();
            // Only the invoice code is changed, so any change to FAA11 would come from the editor
            // rewriting the unshown style.
            QTest::keyClicks(editor->InvoiceCodeEdit(), QStringLiteral("1234"));
            QTest::mouseClick(editor->OkButton(), Qt::LeftButton);
        })
        .Answer(IdOk);
    window->EditRange();

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(offered, 1) << "shared bills are off: only \"个人\" is offered";
    EXPECT_EQ(Stored(QStringLiteral("SELECT FAA29 FROM FAA1 WHERE FAA01 = ?"), {range}).toString(), QStringLiteral("1234"));
    // The stored style survives a save even though the combo offered only one entry.
    EXPECT_EQ(Stored(QStringLiteral("SELECT FAA11 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), 1)
        << "the stored shared use stays";
}

TEST_P(BillWindowsTest, EscOnTheClosingQuestionKeepsTheEditorOpen)
{
    OpenWindow();
    bool openAfterEsc = false;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            // Esc on the editor opens the closing question; that question is the second queued
            // callback, which presses Esc on it in turn before this line returns.
            QTest::keyClick(dialog, Qt::Key_Escape);
            openAfterEsc = dialog->isVisible();
            static_cast<QDialog*>(dialog)->done(2);
        })
        .Then([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); })
        .Answer(IdYes);
    // Opened through the static entry point with no host window involved; the result is the value
    // the editor was closed with.
    EXPECT_EQ(TFrmQVFiacct_FAA1_Edit::Open(QStringLiteral("Append"), window->Ranges(), 1, -1), 2);

    EXPECT_EQ(answers.Pending(), 0);
    // Editor title, the question's title (recorded by Then), then the question's message (recorded
    // by Answer) when done(2) asks again and gets yes.
    ASSERT_EQ(answers.Seen().size(), 3);
    EXPECT_TRUE(openAfterEsc) << "Esc on the question answers neither Yes nor No: the editor stays";
    EXPECT_EQ(answers.Seen()[2], QStringLiteral("当前数据处于编辑状态，确定不保存退出吗?"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM FAA1"), {}).toInt(), 0);
}

// One large-range attempt: numbers typed, the dialogs expected in order, and the range count the
// table must then hold.
struct TLargeRangeCase {
    const char* name;
    QString start;
    QString end;
    QStringList messages;  // what the user is told or asked, in order
    int ranges;            // ranges stored afterwards
};

TEST_P(BillWindowsTest, TheLargeRangeQuestionComesAtTheThresholdAndOnlyForRangesWithinTheLimit)
{
    OpenWindow();
    const QString question = QStringLiteral("当前批次领用票据数量大于1000000,可能会影响系统性能，是否继续保存？");
    // 999,999 bills save without a question; exactly 1,000,000 asks. Ten digits span 9,999,999,999
    // bills, over 2147483647, so they are refused before any question. The count stays 1 because
    // only the first case saves.
    const QList<TLargeRangeCase> cases = {
        {"999,999 bills", QStringLiteral("0000001"), QStringLiteral("0999999"), {QStringLiteral("保存成功.")}, 1},
        {"1,000,000 bills", QStringLiteral("1000000"), QStringLiteral("1999999"), {question}, 1},
        {"ten digits", QStringLiteral("0000000001"), QStringLiteral("9999999999"),
         {QStringLiteral("一次领用的票据不能超过2147483647张")}, 1},
    };
    for (const TLargeRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool endFocused = false;
        TBoxAnswers answers(host.app.get());
        answers.Then([&](QWidget* dialog) {
            auto* editor = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog);
            IssueThroughEditor(dialog, cashier, QStringLiteral("LR"), c.start, c.end);
            // A successful save has already closed the editor; otherwise the focus is recorded and
            // the editor closed.
            if (!dialog->isVisible())
                return;
            endFocused = dialog->focusWidget() == editor->EndEdit();
            editor->done(2);
        });
        // A question is answered No; every message OK; then the closing question Yes.
        for (const QString& message : c.messages)
            answers.Answer(message == question ? 7 : IdOk);
        // Only an editor left open raises the closing question when it is closed.
        if (c.messages.last() != QStringLiteral("保存成功."))
            answers.Answer(IdYes);
        window->AddRange();
        EXPECT_EQ(answers.Pending(), 0);
        ASSERT_GE(answers.Seen().size(), c.messages.size() + 1);
        // Index 0 is the editor's title, so the messages start at index 1.
        EXPECT_EQ(answers.Seen().mid(1, c.messages.size()), c.messages);
        if (c.messages.last() != QStringLiteral("保存成功.")) {
            EXPECT_TRUE(endFocused) << "the refusal and a No to the question go back to the end number";
        }
        EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM FAA1"), {}).toInt(), c.ranges);
    }
}

TEST_P(BillWindowsTest, EnterWalksTheIssueEditorPastItsReadOnlyBoxes)
{
    OpenWindow();
    QList<QWidget*> walked;
    QList<QWidget*> expected;
    QString end;
    QString shownPrefix;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* editor = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog);
            // Keyboard focus and focusWidget only follow the keys in the active window, so the
            // dialog is activated before typing.
            QApplication::setActiveWindow(dialog);
            editor->PrefixEdit()->setFocus();
            // Typed in lower case; the prefix shown between the numbers reads it back in upper
            // case.
            QTest::keyClicks(editor->PrefixEdit(), QStringLiteral("gh"));
            // Each Return moves to the next box, whose text is then typed, so the start and end
            // receive 0001 and 0100.
            for (const QString& typed : {QStringLiteral("0001"), QStringLiteral("0100")}) {
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
                walked << dialog->focusWidget();
                QTest::keyClicks(dialog->focusWidget(), typed);
            }
            // Three more Returns must land on the nature, the use style and the date's inner
            // editor, passing over the read-only boxes.
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
                walked << dialog->focusWidget();
            }
            // The date editor is a composite, so the widget that takes focus is its FocusWidget,
            // not the control itself.
            expected = {editor->StartEdit(), editor->EndEdit(), editor->NatureCombo(), editor->UseStyleCombo(),
                        dialog->findChild<TQvDateEdit*>(QStringLiteral("cde_Date"))->FocusWidget()};
            end = editor->EndEdit()->text();
            shownPrefix = editor->PrefixDisplay()->text();
            editor->done(2);
        })
        .Answer(IdYes);
    window->AddRange();

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(walked, expected) << "the prefix shown between the numbers and the batch are passed over";
    EXPECT_EQ(end, QStringLiteral("0100"));
    EXPECT_EQ(shownPrefix, QStringLiteral("GH"));
}

TEST_P(BillWindowsTest, LeavingTheEndByEnterPadsTheShorterNumber)
{
    OpenWindow();
    QString start;
    QString end;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* editor = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog);
            QApplication::setActiveWindow(dialog);
            editor->PrefixEdit()->setFocus();
            QTest::keyClicks(dialog->focusWidget(), QStringLiteral("mz"));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            // The start is typed with 8 digits and the end with 4; leaving the end by Return pads
            // 4500 to the start's width, giving 00004500.
            QTest::keyClicks(dialog->focusWidget(), QStringLiteral("00004001"));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            QTest::keyClicks(dialog->focusWidget(), QStringLiteral("4500"));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            start = editor->StartEdit()->text();
            end = editor->EndEdit()->text();
            editor->done(2);
        })
        .Answer(IdYes);
    window->AddRange();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(start, QStringLiteral("00004001"));
    EXPECT_EQ(end, QStringLiteral("00004500"));
}

TEST_P(BillWindowsTest, AnEndBelowTheStartSendsModifyBackToTheEnd)
{
    // Modifying 0101 to 0200 with a new end of 0050 puts the end below the start.
    const int range = Range(QStringLiteral("GH"), QStringLiteral("0101"), QStringLiteral("0200"), keeper,
                            QDate::currentDate());
    OpenWindow();
    ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA01"), range));
    QWidget* focused = nullptr;
    QLineEdit* end = nullptr;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* editor = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog);
            QApplication::setActiveWindow(dialog);
            end = editor->EndEdit();
            end->setFocus();
            end->selectAll();
            QTest::keyClicks(end, QStringLiteral("0050"));
            // Focus taken by a mouse reason stands for a click elsewhere; leaving the end that way
            // runs the check, whose message is acknowledged before focus is read.
            editor->NatureCombo()->setFocus(Qt::MouseFocusReason);  // a click elsewhere
            focused = dialog->focusWidget();
            editor->done(2);
        })
        .Answer(IdOk)
        .Answer(IdYes);
    window->EditRange();
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_GE(answers.Seen().size(), 2);
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("开始号码不能大于终止号码！"));
    // The check returns focus to the end, since the start cannot be edited.
    EXPECT_EQ(focused, end) << "the start is read-only when modifying: the end is what to correct";
}

TEST_P(BillWindowsTest, AQueryStartDateThatIsNoDateIsRefusedAsSuch)
{
    OpenWindow();
    bool openAfterOk = false;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* query = static_cast<TfrmFiacct_Query*>(dialog);
            auto* line = static_cast<QLineEdit*>(query->BeginEdit()->FocusWidget());
            line->setFocus();
            line->selectAll();
            // Month 13 and day 45 fail, and the message quotes the text exactly as typed.
            QTest::keyClicks(line, QStringLiteral("2024-13-45"));
            // Leaving the begin field is not enough to refuse it; the refusal comes from OK, and
            // the dialog stays open afterwards.
            query->EndEdit()->FocusWidget()->setFocus();
            QTest::mouseClick(ButtonCaptioned(query, QStringLiteral("确定")), Qt::LeftButton);
            openAfterOk = !query->Closed();
            query->done(2);
        })
        .Answer(IdOk);
    const QString filter = window->FilterText();
    window->OpenFilter();

    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(answers.Seen().size(), 2);
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("开始时间：[2024-13-45]不是有效的日期."));
    EXPECT_TRUE(openAfterOk);
    // The filter captured before opening is unchanged, so a refused query applies nothing.
    EXPECT_EQ(window->FilterText(), filter);
}

TEST_P(BillWindowsTest, ASavedRangeShowsItsStoredValuesAtOnce)
{
    OpenWindow();
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            IssueThroughEditor(dialog, cashier, QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"));
        })
        .Answer(IdOk);
    window->ActionNamed(QStringLiteral("Action_Add"))->trigger();
    TMemTable& ranges = window->Ranges();
    // Right after the save, the computed columns (nature text, receiver name) and the remaining
    // count are already filled in the row, with no reload.
    EXPECT_EQ(ranges.FieldByName(QStringLiteral("NFAA25")).AsString(), QStringLiteral("普通"));
    EXPECT_EQ(ranges.FieldByName(QStringLiteral("BCE03A")).AsString(), QStringLiteral("收费员乙"));
    EXPECT_EQ(ranges.FieldByName(QStringLiteral("FAA17")).AsInteger(), 100);
    const TQvGrid* grid = window->RangeGrid();
    const QModelIndex nature = grid->Model()->index(0, grid->ColumnOfField(QStringLiteral("NFAA25")));
    // The grid cell shows the same text as the table field, so the model is notified of the new
    // row's values.
    EXPECT_EQ(nature.data().toString(), QStringLiteral("普通")) << "the grid's \"性质\" cell is filled";

    answers
        .Then([&](QWidget* dialog) {
            auto* editor = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog);
            // Picks the combo entry whose data is 1, not index 1, so the stored number is what is
            // tested.
            editor->NatureCombo()->setCurrentIndex(editor->NatureCombo()->findData(1));
            QTest::mouseClick(editor->OkButton(), Qt::LeftButton);
        })
        .Answer(IdOk);
    window->ActionNamed(QStringLiteral("Action_Edit"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(ranges.FieldByName(QStringLiteral("FAA25")).AsInteger(), 1);
    EXPECT_EQ(ranges.FieldByName(QStringLiteral("NFAA25")).AsString(), QStringLiteral("收据"));
}

TEST_P(BillWindowsTest, TheGridsShowTheirLevelCaptionsAndTheStatisticsItsHeadersWhileEmpty)
{
    OpenWindow();
    QCoreApplication::processEvents();
    // Both grids must show their captions even with no rows.
    ASSERT_TRUE(window->Ranges().IsEmpty());
    for (auto [grid, caption] : {std::pair{window->RangeGrid(), QStringLiteral("领用记录")},
                                 std::pair{window->UsageGrid(), QStringLiteral("使用记录")}}) {
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(grid->LevelCaption(), caption);
        ASSERT_TRUE(grid->LevelCaptionStrip());
        EXPECT_TRUE(grid->LevelCaptionStrip()->isVisible());
        EXPECT_EQ(grid->LevelCaptionStrip()->text(), caption);
        EXPECT_EQ(grid->accessibleName(), caption);
        EXPECT_TRUE(grid->toolTip().isEmpty());
    }
    const TQvGrid* usage = window->UsageGrid();
    QStringList captions;
    // For each visual position, the column shown there is looked up, so the captions come out in
    // on-screen order; hidden columns are skipped.
    for (int position = 0; position < usage->ColumnCount(); ++position)
        for (int column = 0; column < usage->ColumnCount(); ++column)
            if (usage->ColumnPosition(column) == position && usage->ColumnOptions(column).Visible)
                captions << usage->ColumnOptions(column).Caption;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("使用人"), QStringLiteral("正常"), QStringLiteral("重打"),
                                     QStringLiteral("报损"), QStringLiteral("总数"), QStringLiteral("退单"),
                                     QStringLiteral("补打"), QStringLiteral("补打回收"), QStringLiteral("总数")}));
    EXPECT_FALSE(usage->View()->header()->isHidden());
    EXPECT_GT(usage->View()->header()->height(), 0);
    // The usage grid has three bands; band 1 spans the four usage columns, so its width must equal
    // the sum of their section widths.
    ASSERT_EQ(usage->BandCount(), 3);
    EXPECT_EQ(usage->Band(1).Caption, QStringLiteral("使用"));
    EXPECT_EQ(usage->BandWidth(1), usage->View()->header()->sectionSize(usage->ColumnOfField(QStringLiteral("sum1")))
                                        + usage->View()->header()->sectionSize(usage->ColumnOfField(QStringLiteral("sum3")))
                                        + usage->View()->header()->sectionSize(usage->ColumnOfField(QStringLiteral("sum6")))
                                        + usage->View()->header()->sectionSize(usage->ColumnOfField(QStringLiteral("sum7"))));
}

TEST_P(BillWindowsTest, TheCurrentKindFollowsTheKeyboardAsItFollowsTheMouse)
{
    const QDate today = QDate::currentDate();
    Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today);
    Range(QStringLiteral("MZ"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today, 2);
    OpenWindow();
    QListWidget* kinds = window->KindList();
    kinds->setFocus();
    // Right arrow moves the current kind just as a click does, and the list reloads at once.
    QTest::keyClick(kinds, Qt::Key_Right);
    ASSERT_EQ(kinds->currentRow(), 1);
    EXPECT_EQ(window->CurrentKindId(), 2);
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("MZ0001")});

    QVariant offeredKind;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            offeredKind = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog)->KindCombo()->currentData();
            static_cast<QDialog*>(dialog)->done(2);
        })
        .Answer(IdYes);
    window->ActionNamed(QStringLiteral("Action_Add"))->trigger();
    // The editor's kind combo starts on the highlighted kind, 2 here, not on the first kind.
    EXPECT_EQ(offeredKind, QVariant(2)) << "\"领用\" issues the highlighted kind";

    QTest::keyClick(kinds, Qt::Key_Left);
    ASSERT_EQ(window->CurrentKindId(), 1);
    // A range added while GH is current is not listed until the kind is read again, so the click
    // on the current kind must reload.
    Range(QStringLiteral("GH"), QStringLiteral("0101"), QStringLiteral("0200"), keeper, today);
    QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, kinds->visualItemRect(kinds->item(0)).center());
    QStringList listed = RangeNumbers();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("GH0001"), QStringLiteral("GH0101")}))
        << "a click on the current kind reads its ranges again";
}

// What a screen reader finds under an accessible object: "role:name" of
// every object, depth first, and "role:label" of an object a label names
// (a combo box's name is its value, its label comes as a relation); of a
// table only its column headers.
QStringList AccessibleNames(QAccessibleInterface* root)
{
    // Invisible nodes are skipped along with everything under them. Role numbers are printed as
    // integers, so Named must build entries the same way. A table stops the walk: only the headers
    // of row 0's cells are listed, never the cells themselves.
    QStringList found;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || node->state().invisible)
            return;
        found << QStringLiteral("%1:%2").arg(int(node->role())).arg(node->text(QAccessible::Name));
        // Each object that names this one as its label adds another entry with the same role, so a
        // combo can be found by its label.
        for (const auto& [label, relation] : node->relations(QAccessible::Label))
            found << QStringLiteral("%1:%2").arg(int(node->role())).arg(FieldNameOf(label->text(QAccessible::Name)));
        if (QAccessibleTableInterface* table = node->tableInterface()) {
            for (int column = 0; column < table->columnCount(); ++column)
                if (QAccessibleTableCellInterface* cell = table->cellAt(0, column) ? table->cellAt(0, column)->tableCellInterface() : nullptr)
                    for (QAccessibleInterface* header : cell->columnHeaderCells())
                        found << QStringLiteral("%1:%2").arg(int(header->role())).arg(header->text(QAccessible::Name));
            return;
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(root);
    return found;
}

// Builds the same "role:name" text that AccessibleNames produces, for comparison.
QString Named(QAccessible::Role role, const QString& name)
{
    return QStringLiteral("%1:%2").arg(int(role)).arg(name);
}

// The accessible object of a role and name under root, depth first.
QAccessibleInterface* FindAccessible(QAccessibleInterface* root, QAccessible::Role role, const QString& name)
{
    // Depth first, stopping at tables as AccessibleNames does, so a name inside a table is never
    // matched.
    if (!root)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    if (root->tableInterface())
        return nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = FindAccessible(root->child(i), role, name))
            return found;
    return nullptr;
}

TEST_P(BillWindowsTest, TheBillWindowReadsWithoutEyes)
{
    Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, QDate::currentDate());
    OpenWindow();
    // Pending events are processed first, so the layout and the accessible tree exist before they
    // are read.
    QCoreApplication::processEvents();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->role(), QAccessible::Window);
    EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("票据管理"));
    const QStringList names = AccessibleNames(root);
    for (const QString& expected : {Named(QAccessible::List, QStringLiteral("票据种类")),
                                    Named(QAccessible::ToolBar, QStringLiteral("票据管理工具栏")),
                                    Named(QAccessible::Button, QStringLiteral("领用")),
                                    Named(QAccessible::Table, QStringLiteral("领用记录")),
                                    Named(QAccessible::Table, QStringLiteral("使用记录"))})
        EXPECT_TRUE(names.contains(expected)) << expected.toStdString();

    QAccessibleInterface* rangeTable = FindAccessible(root, QAccessible::Table, QStringLiteral("领用记录"));
    ASSERT_TRUE(rangeTable);
    QAccessibleTableInterface* ranges = rangeTable->tableInterface();
    ASSERT_TRUE(ranges);
    QStringList headers;
    for (int column = 0; column < ranges->columnCount(); ++column)
        headers << ranges->columnDescription(column);
    // Only visible columns appear, in their visual order; FAA01 and the other hidden fields are
    // absent.
    EXPECT_EQ(headers, (QStringList{QStringLiteral("发票代码"), QStringLiteral("开始号码"), QStringLiteral("终止号码"),
                                    QStringLiteral("领用人"), QStringLiteral("当前号码"), QStringLiteral("剩余数量"),
                                    QStringLiteral("批次"), QStringLiteral("性质"), QStringLiteral("使用方式"),
                                    QStringLiteral("登记时间"), QStringLiteral("登记人"), QStringLiteral("核对人"),
                                    QStringLiteral("应用场合")}))
        << "only the columns shown, in their order";
    ASSERT_EQ(ranges->rowCount(), 1);
    // Column 1 is the start number and column 7 the nature text, counted in that same visible
    // order.
    EXPECT_EQ(ranges->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("GH0001"));
    EXPECT_EQ(ranges->cellAt(0, 7)->text(QAccessible::Name), QStringLiteral("普通"));
    // After FAA07 moves to the front, both its header and its cell are read at index 0, so the
    // accessible table follows the visual order.
    window->RangeGrid()->MoveColumn(window->RangeGrid()->ColumnOfField(QStringLiteral("FAA07")), 0);
    EXPECT_EQ(ranges->columnDescription(0), QStringLiteral("终止号码")) << "a moved column reads where it shows";
    EXPECT_EQ(ranges->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("GH0100"));

    QAccessibleInterface* usageTable = FindAccessible(root, QAccessible::Table, QStringLiteral("使用记录"));
    ASSERT_TRUE(usageTable);
    QAccessibleTableInterface* usage = usageTable->tableInterface();
    ASSERT_TRUE(usage);
    QStringList usageHeaders;
    for (int column = 0; column < usage->columnCount(); ++column)
        usageHeaders << usage->columnDescription(column);
    // Each usage column is announced with its band caption in front, separated by a space.
    EXPECT_EQ(usageHeaders, (QStringList{QStringLiteral("使用人"), QStringLiteral("使用 正常"), QStringLiteral("使用 重打"),
                                         QStringLiteral("使用 报损"), QStringLiteral("使用 总数"), QStringLiteral("回收 退单"),
                                         QStringLiteral("回收 补打"), QStringLiteral("回收 补打回收"), QStringLiteral("回收 总数")}))
        << "columns with their band captions";
}

TEST_P(BillWindowsTest, TheIssueEditorAndItsMessagesReadWithoutEyes)
{
    OpenWindow();
    QStringList editorNames;
    QStringList boxNames;
    bool editorModal = false;
    bool boxModal = false;
    QString boxKind;
    QAccessible::Role editorRole = QAccessible::NoRole;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(dialog);
            editorRole = editor->role();
            editorModal = editor->state().modal;
            editorNames = AccessibleNames(editor);
            // OK on an empty editor raises the error box; its callback runs inside this click,
            // before the editor is closed with done(2). The closing question is then answered yes.
            QTest::mouseClick(static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog)->OkButton(), Qt::LeftButton);
            static_cast<QDialog*>(dialog)->done(2);
        })
        .Then([&](QWidget* box) {
            QAccessibleInterface* message = QAccessible::queryAccessibleInterface(box);
            boxModal = message->state().modal;
            // The box's kind is given as its accessible description, separate from its message
            // text.
            boxKind = message->text(QAccessible::Description);
            boxNames = AccessibleNames(message);
            static_cast<QDialog*>(box)->done(IdOk);
        })
        .Answer(IdYes);
    window->AddRange();

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(editorRole, QAccessible::Dialog);
    EXPECT_TRUE(editorModal);
    for (const QString& field : {QStringLiteral("入库批次"), QStringLiteral("领用人"),
                                 QStringLiteral("发票代码"), QStringLiteral("票据前缀"), QStringLiteral("开始号码"),
                                 QStringLiteral("终止号码前缀"), QStringLiteral("终止号码"), QStringLiteral("批次"),
                                 QStringLiteral("登记时间")})
        EXPECT_TRUE(editorNames.contains(Named(QAccessible::EditableText, field))) << field.toStdString();
    for (const QString& field : {QStringLiteral("票据种类"), QStringLiteral("性质"), QStringLiteral("使用方式")})
        EXPECT_TRUE(editorNames.contains(Named(QAccessible::ComboBox, field))) << field.toStdString();
    EXPECT_TRUE(editorNames.contains(Named(QAccessible::Grouping, QStringLiteral("应用场合"))));
    for (const QString& place : {QStringLiteral("挂号"), QStringLiteral("门诊"), QStringLiteral("预交款"),
                                 QStringLiteral("住院"), QStringLiteral("会员卡")})
        EXPECT_TRUE(editorNames.contains(Named(QAccessible::CheckBox, place))) << "each place keeps its own caption";
    EXPECT_TRUE(editorNames.contains(Named(QAccessible::EditableText, QStringLiteral("详细情况"))));
    // The two picker buttons are named by their task, and no button is left with the ellipsis or
    // an empty name.
    EXPECT_EQ(editorNames.count(Named(QAccessible::Button, QStringLiteral("选择"))), 2) << "the two \"…\" buttons";
    EXPECT_TRUE(editorNames.contains(Named(QAccessible::Button, QStringLiteral("日历"))));
    EXPECT_TRUE(editorNames.contains(Named(QAccessible::Button, QStringLiteral("确定"))));
    EXPECT_FALSE(editorNames.contains(Named(QAccessible::Button, QStringLiteral("…"))));
    EXPECT_FALSE(editorNames.contains(Named(QAccessible::Button, QString())));

    EXPECT_TRUE(boxModal);
    EXPECT_EQ(boxKind, QStringLiteral("错误"));
    EXPECT_TRUE(boxNames.contains(Named(QAccessible::StaticText, QStringLiteral("请输入票据前缀."))))
        << boxNames.join(u'|').toStdString();
    EXPECT_TRUE(boxNames.contains(Named(QAccessible::Graphic, QStringLiteral("错误"))));
    EXPECT_TRUE(boxNames.contains(Named(QAccessible::Button, QStringLiteral("确定(O)"))));
}

TEST_P(BillWindowsTest, ShiftF10OpensTheRangeActionsFromTheKeyboard)
{
    Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, QDate::currentDate());
    OpenWindow();
    QTreeView* view = window->RangeGrid()->View();
    QApplication::setActiveWindow(window.get());
    view->setFocus();
    // Shift+F10 is the keyboard way to open the context menu; it must open without a menu key.
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "no keyboard without a menu key could reach the actions";
    QStringList offered;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            offered << action->text();
    // The menu is closed before the checks, so no popup is left open even if one fails.
    menu->close();
    EXPECT_TRUE(offered.contains(QStringLiteral("领用")));
    EXPECT_TRUE(offered.contains(QStringLiteral("编辑")));
    EXPECT_TRUE(offered.contains(QStringLiteral("校对剩余数量")));
}

TEST_P(BillWindowsTest, QueryDialogKeepsItsStateBetweenUses)
{
    OpenWindow();
    const QDate begin = QDate::currentDate().addDays(-90);
    const QDate end = QDate::currentDate().addDays(-10);
    QVariant shownBegin;
    QVariant shownEnd;
    QString shownReceiver;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* query = static_cast<TfrmFiacct_Query*>(dialog);
            query->BeginEdit()->SetValue(begin);
            query->EndEdit()->SetValue(end);
            // An empty receiver drops the employee clause from the filter entirely, as the check
            // on BCE01 shows.
            query->ReceiverEdit()->SetValue(QString());
            QPushButton* ok = ButtonCaptioned(query, QStringLiteral("确定"));
            ASSERT_TRUE(ok);
            QTest::mouseClick(ok, Qt::LeftButton);
        })
        .Then([&](QWidget* dialog) {
            auto* query = static_cast<TfrmFiacct_Query*>(dialog);
            shownBegin = query->BeginEdit()->Value();
            shownEnd = query->EndEdit()->Value();
            shownReceiver = query->ReceiverEdit()->Text();
            // The second opening only reads what the dialog shows and then closes with 2, which
            // must leave the saved state alone.
            query->done(2);
        });
    window->OpenFilter();
    // The query's state is kept by the window as text and handed back to the dialog on the next
    // opening.
    const QString saved = window->QueryState();
    EXPECT_FALSE(saved.isEmpty());
    EXPECT_TRUE(window->FilterText().contains(TBillQueryRules::DateText(end))) << window->FilterText().toStdString();
    EXPECT_FALSE(window->FilterText().contains(QStringLiteral("BCE01")));
    window->OpenFilter();

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(shownBegin.toDate(), begin);
    EXPECT_EQ(shownEnd.toDate(), end);
    EXPECT_TRUE(shownReceiver.trimmed().isEmpty());
    EXPECT_EQ(window->QueryState(), saved) << "a cancelled query keeps the saved state";
}

TEST_P(BillWindowsTest, ParametersDialogStoresTheSwitchesInOrder)
{
    // Built directly, with no window or host callback, to test the dialog's loading and saving
    // alone.
    TfrmQvFiacct_Param dialog;
    dialog.show();
    EXPECT_EQ(dialog.PlacesGroup()->Value().toString(), QStringLiteral(";0,1,2,3")) << "empty item 51: every place";
    // Only item 50 changes; 51 and 53 are stored as shown, so every switch is written on save, not
    // only the changed ones.
    dialog.SwitchBox(50)->click();
    dialog.SaveSwitches();
    EXPECT_EQ(Stored(QStringLiteral("SELECT PValue FROM UserParameters WHERE ProductID = 100 AND ProgramID = 101001 "
                             "AND ParamNo = ?"), {50}).toString(), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT PValue FROM UserParameters WHERE ProductID = 100 AND ProgramID = 101001 "
                             "AND ParamNo = ?"), {51}).toString(), QStringLiteral(";0,1,2,3"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT PValue FROM UserParameters WHERE ProductID = 100 AND ProgramID = 101001 "
                             "AND ParamNo = ?"), {53}).toString(), QStringLiteral("0"));
}


TEST_P(BillWindowsTest, RangeGridOpensAtItsFirstColumnAndStaysThereWhileMoving)
{
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 3; ++i)
        Range(QStringLiteral("GH"), QString::number(i * 100 + 1).rightJustified(4, u'0'),
              QString::number(i * 100 + 100).rightJustified(4, u'0'), keeper, today);
    OpenWindow();
    QCoreApplication::processEvents();
    QTreeView* view = window->RangeGrid()->View();
    ASSERT_GT(view->horizontalScrollBar()->maximum(), 0) << "the columns are wider than the grid";
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    // logicalIndexAt takes a pixel position, so this asks which column lies at the left edge of
    // the view.
    EXPECT_EQ(view->header()->logicalIndexAt(1), window->RangeGrid()->ColumnOfField(QStringLiteral("FAA29")))
        << "the first column shown is \"发票代码\"";
    // Moving to the last record and reloading must not scroll the grid sideways to follow a
    // column.
    window->Ranges().Last();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    window->ReloadRanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
}

TEST_P(BillWindowsTest, F5ReadsTheRangeListAgain)
{
    const QDate today = QDate::currentDate();
    Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today);
    OpenWindow();
    QApplication::setActiveWindow(window.get());
    // F5 only reaches the window's shortcut once the window is really active, so the test waits
    // for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Range(QStringLiteral("GH"), QStringLiteral("0101"), QStringLiteral("0200"), keeper, today);
    // The range added after opening is not listed until the list is read again.
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("GH0001")});

    window->RangeGrid()->View()->setFocus();
    QTest::keyClick(window->RangeGrid()->View(), Qt::Key_F5);
    QStringList listed = RangeNumbers();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("GH0001"), QStringLiteral("GH0101")}));
}

TEST_P(BillWindowsTest, ParametersDefaultClearsTheSwitchesButTheReminderAndManagesEveryPlace)
{
    OpenWindow();
    const struct {
        int item;
        const char* value;
    } stored[] = {{50, "1"}, {51, ";1"}, {52, "1"}, {53, "1"}, {55, "1"}};
    // Every item is stored as a system-wide value, so the dialog opens with all switches checked
    // and only place 1 managed.
    for (const auto& item : stored)
        Run(QStringLiteral("INSERT INTO SysParameter (ProductID, ProgramID, ParamNo, Kind, PName, PValue)"
                           " VALUES (100, 101001, ?, 1, 'p', ?)"),
            {item.item, QString::fromLatin1(item.value)});

    QMap<int, bool> shownBefore;
    QMap<int, bool> shownAfter;
    QString placesAfter;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* parameters = static_cast<TfrmQvFiacct_Param*>(dialog);
            for (int item : {50, 52, 53, 55})
                shownBefore[item] = parameters->SwitchBox(item)->isChecked();
            // The default box clears switches 50, 52 and 53, keeps 55, and sets the places back to
            // all of them.
            QTest::mouseClick(parameters->DefaultBox(), Qt::LeftButton);
            for (int item : {50, 52, 53, 55})
                shownAfter[item] = parameters->SwitchBox(item)->isChecked();
            placesAfter = parameters->PlacesGroup()->Value().toString();
            QPushButton* ok = ButtonCaptioned(parameters, QStringLiteral("确定"));
            ASSERT_TRUE(ok);
            QTest::mouseClick(ok, Qt::LeftButton);
        })
        .Answer(IdOk);
    window->ActionNamed(QStringLiteral("Act_Paramters"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(answers.Seen().size(), 2);
    // The OK writes the values and reports success in one message box.
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("操作成功."));
    EXPECT_EQ(shownBefore, (QMap<int, bool>{{50, true}, {52, true}, {53, true}, {55, true}}));
    EXPECT_EQ(shownAfter, (QMap<int, bool>{{50, false}, {52, false}, {53, false}, {55, true}}));
    EXPECT_EQ(placesAfter, QStringLiteral(";0,1,2,3"));
    // The saved values go to the user's own parameters, keyed by the logged-in user's id; the
    // system rows stay as inserted.
    const QString saved = QStringLiteral("SELECT PValue FROM UserParameters WHERE ProductID = 100 AND ProgramID = 101001 "
                                         "AND ParamNo = ? AND UserID = ?");
    const int user = host.app->options().user.id;
    EXPECT_EQ(Stored(saved, {50, user}).toString(), QStringLiteral("0"));
    EXPECT_EQ(Stored(saved, {51, user}).toString(), QStringLiteral(";0,1,2,3"));
    EXPECT_EQ(Stored(saved, {52, user}).toString(), QStringLiteral("0"));
    EXPECT_EQ(Stored(saved, {53, user}).toString(), QStringLiteral("0"));
    EXPECT_EQ(Stored(saved, {55, user}).toString(), QStringLiteral("1"));
}

TEST_P(BillWindowsTest, QueryDefaultPutsBackTheLastMonthAndTheCurrentEmployee)
{
    OpenWindow();
    const QDate today = QDate::currentDate();
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* query = static_cast<TfrmFiacct_Query*>(dialog);
            query->BeginEdit()->SetValue(today.addDays(-200));
            query->EndEdit()->SetValue(today.addDays(-100));
            query->ReceiverEdit()->SetValue(QString());
            // The default sets one calendar month back and the logged-in employee, not the 30-day
            // span the window starts with.
            QTest::mouseClick(query->DefaultBox(), Qt::LeftButton);
            EXPECT_EQ(query->BeginEdit()->Value().toDate(), today.addMonths(-1));
            EXPECT_EQ(query->EndEdit()->Value().toDate(), today);
            EXPECT_EQ(query->ReceiverEdit()->Text(), QStringLiteral("票据员"));
            QTest::mouseClick(ButtonCaptioned(query, QStringLiteral("确定")), Qt::LeftButton);
        });
    window->OpenFilter();
    EXPECT_EQ(answers.Pending(), 0);
    // The end date is given a 23:59:59 upper bound, so ranges issued at any time on the last day
    // are included.
    EXPECT_EQ(window->FilterText(), QStringLiteral(" and FAA12 between '%1' and '%2 23:59:59' and BCE01=%3")
                                        .arg(TBillQueryRules::DateText(today.addMonths(-1)), TBillQueryRules::DateText(today))
                                        .arg(keeper));
}

TEST_P(BillWindowsTest, QueryWithAnUnreadableSavedBeginDateOpensAtNow)
{
    const QDate today = QDate::currentDate();
    QString filter;
    // The begin date cannot be read, while the end date and employee are valid; only the begin
    // falls back.
    QString saved = QStringLiteral("<Parameters><Item cde_BeginDate=\"not a date\" cde_EndDate=\"%1\" "
                                   "btn_LyPerson=\"收费员乙\" EmpId=\"%2\"/></Parameters>")
                        .arg(TBillQueryRules::DateText(today.addDays(-3)))
                        .arg(cashier);
    QVariant shownBegin;
    bool refreshed = false;
    TBoxAnswers answers(host.app.get());
    answers.Then([&](QWidget* dialog) {
        auto* query = static_cast<TfrmFiacct_Query*>(dialog);
        shownBegin = query->BeginEdit()->Value();
        QTest::mouseClick(ButtonCaptioned(query, QStringLiteral("确定")), Qt::LeftButton);
    });
    // The static Open writes the filter into filter, reads and updates the saved state, and calls
    // the callback when the query is applied.
    TfrmFiacct_Query::Open(filter, saved, [&] { refreshed = true; });

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(shownBegin.toDate(), today);
    EXPECT_TRUE(refreshed);
    // The filter is built from the values shown: begin today, end three days back, and the
    // cashier's id taken from the saved state.
    EXPECT_EQ(filter, QStringLiteral(" and FAA12 between '%1' and '%2 23:59:59' and BCE01=%3")
                          .arg(TBillQueryRules::DateText(today), TBillQueryRules::DateText(today.addDays(-3)))
                          .arg(cashier));
}

TEST_P(BillWindowsTest, QueryReceiverComesFromTheHostsSearchWindow)
{
    Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, QDate::currentDate());
    Range(QStringLiteral("GH"), QStringLiteral("0101"), QStringLiteral("0200"), cashier, QDate::currentDate());
    OpenWindow();
    QString searched;
    QStringList offered;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* query = static_cast<TfrmFiacct_Query*>(dialog);
            query->ReceiverEdit()->SetValue(QStringLiteral("乙"));
            // The first button of the receiver edit opens the host's picker, filtered by the typed
            // text; the picker's callback below runs inside this click.
            QTest::mouseClick(query->ReceiverEdit()->Button(0), Qt::LeftButton);
            EXPECT_EQ(query->ReceiverEdit()->Text(), QStringLiteral("收费员乙"));
            QTest::mouseClick(ButtonCaptioned(query, QStringLiteral("确定")), Qt::LeftButton);
        })
        .Then([&](QWidget* dialog) {
            auto* search = qobject_cast<qvhost::DataPickerDialog*>(dialog);
            ASSERT_TRUE(search);
            searched = search->filterEdit()->text();
            for (int row = 0; row < search->view()->model()->rowCount(); ++row)
                offered << search->view()->model()->index(row, 2).data().toString();
            // Return picks the current row, the only match, and the receiver edit then shows that
            // employee's name.
            QTest::keyClick(search->view(), Qt::Key_Return);
        });
    window->OpenFilter();

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(searched, QStringLiteral("乙"));
    EXPECT_EQ(offered, QStringList{QStringLiteral("收费员乙")}) << "only employees whose name holds the typed text";
    EXPECT_TRUE(window->FilterText().endsWith(QStringLiteral(" and BCE01=") + QString::number(cashier)));
    // Only the cashier's range is listed once the filter names the cashier.
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("GH0101")});
}


// Counts the rows the grid's own delegate paints or measures, forwarding to it.
class TRowCountingDelegate : public QAbstractItemDelegate {
public:
    // Wraps the grid's existing delegate: every paint and size request is forwarded unchanged, and
    // only the row number is recorded.
    TRowCountingDelegate(QAbstractItemDelegate* inner, QObject* parent) : QAbstractItemDelegate(parent), m_inner(inner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_rows.insert(index.row());
        m_inner->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_rows.insert(index.row());
        return m_inner->sizeHint(option, index);
    }
    qsizetype RowsTouched() const { return m_rows.size(); }
    bool Touched(int row) const { return m_rows.contains(row); }

private:
    QAbstractItemDelegate* m_inner;
    // Mutable because paint and sizeHint are const overrides; a set counts each row once however
    // often it is drawn.
    mutable QSet<int> m_rows;
};

TEST_P(BillWindowsTest, AHundredThousandRangesShowWithoutTouchingEveryRow)
{
    constexpr int Count = 100000;
    // One generated row per range: range i covers i*10+1 to i*10+10 padded to 8 digits; i = 0
    // gives GH00000001 to GH00000010. SQLite uses a recursive CTE and PostgreSQL generate_series.
    const QString numbers = backend() == qvdb::Backend::SQLite
                                ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)"
                                                 " SELECT i, printf('%08d', i * 10 + 1) AS a, printf('%08d', i * 10 + 10) AS b FROM n")
                                : QStringLiteral("SELECT i, lpad((i * 10 + 1)::text, 8, '0') AS a, lpad((i * 10 + 10)::text, 8, '0') AS b"
                                                 " FROM generate_series(0, ? - 1) AS n(i)");
    // The placeholders bind in text order: issue date, keeper, then the row count inside the
    // generator. Every range is 10 bills with 10 left.
    Run(QStringLiteral("INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA11, FAA12, FAA17, FAA25,"
                       " FAA28, BCE01, BCE03A)"
                       " SELECT 1, 'GH', 'GH' || a, 'GH' || b, i * 10 + 1, i * 10 + 10, 10, 0, ?, 10, 0, '10000', ?, '票据员'"
                       " FROM (") + numbers + QStringLiteral(") AS seed"),
        {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), keeper, Count});
    // The window is built by hand so the counting delegate is installed before show; the first
    // paint is then counted too.
    window = std::make_unique<TFrmQVFiacct_FAA1>();
    window->SetEmbedInHost(false);
    window->SetProgramID(4);
    QTreeView* view = window->RangeGrid()->View();
    // Parented to the view, so it is destroyed with it.
    auto* counter = new TRowCountingDelegate(view->itemDelegate(), view);
    view->setItemDelegate(counter);
    window->show();
    // grab forces an offscreen paint, so the delegate is actually called.
    window->grab();

    ASSERT_EQ(window->Ranges().RecordCount(), Count);
    ASSERT_EQ(view->model()->rowCount(), Count);
    EXPECT_GT(counter->RowsTouched(), 0);
    // Both the view and the table move to the end, so the last row must be painted.
    view->scrollToBottom();
    window->Ranges().Last();
    QCoreApplication::processEvents();
    window->grab();
    EXPECT_TRUE(counter->Touched(Count - 1)) << "the last row is painted after scrolling to the end";
    // Under 1000 rows touched out of 100000 means the grid neither measures nor paints rows that
    // never come on screen.
    EXPECT_LT(counter->RowsTouched(), 1000) << "only the rows on screen are painted or measured";
}

// Runs every test of the fixture once per database backend; backend() tells the current one, as
// the large-range test uses.
QVDB_INSTANTIATE_BACKENDS(BillWindowsTest);

} // namespace
