// The bill management window and its dialogs, driven offscreen over a real
// SQLite database served by the real host: the list, the range actions, the
// issue editor's save through the server and the query dialog's state.
#include "FinanceFixture.h"
#include "FakePrivileges.h"
#include "ModalAnswerer.h"
#include "ModuleTestHost.h"
#include "TestPrinters.h"

#include <bills/QVFiacct_FAA1.h>
#include <bills/QVFiacct_FAA1_Edit.h>
#include <bills/QVFiacct_Query.h>
#include <bills/UQVFiacct_Param.h>
#include <data/CoreDataModule.h>
#include <frame/uIApplication.h>
#include <ui/uMsgBox.h>
#include <ui/uQvEditors.h>
#include <ui/uQvGrid.h>

#include <QvBoundQuery.h>
#include <QvDbConnection.h>
#include <QvSchema.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int IdYes = 6;
constexpr int IdOk = 1;

// Answers dialogs in order; of a message box it keeps the message, of any
// other dialog its title.
class TBoxAnswers {
public:
    explicit TBoxAnswers(qvhost::HostApplication* host) : m_answers(host) {}
    TBoxAnswers& Answer(int result)
    {
        m_answers.Then([this, result](QWidget* dialog) {
            const auto* box = qobject_cast<TMsgBoxEx*>(dialog);
            m_seen << (box ? box->Message() : dialog->windowTitle());
            static_cast<QDialog*>(dialog)->done(result);
        });
        return *this;
    }
    TBoxAnswers& Then(const qvtest::TModalAnswerer::Callback& callback)
    {
        m_answers.Then([this, callback](QWidget* dialog) {
            m_seen << dialog->windowTitle();
            callback(dialog);
        });
        return *this;
    }
    int Pending() const { return m_answers.Pending(); }
    const QStringList& Seen() const { return m_seen; }

private:
    qvtest::TModalAnswerer m_answers;
    QStringList m_seen;
};

class BillWindowsTest : public qvtest::ModuleTest {
protected:
    void SetUp() override
    {
        url = QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("bills.db"));
        db = qvdb::Connection::open(url);
        qvdb::Schema::migrate(*db);
        rows = std::make_unique<qvdbtest::FinanceRows>(*db);
        rows->billKinds();
        const int department = rows->department(QStringLiteral("D1"), QStringLiteral("收费处"));
        keeper = rows->employee(QStringLiteral("E1"), QStringLiteral("票据员"), department);
        cashier = rows->employee(QStringLiteral("E2"), QStringLiteral("收费员乙"), department);

        host.library->openDatabase(url);
        host.library->setScriptsDir(QStringLiteral(QV_SCRIPTS_DIR));
        host.library->setLoginValue(QStringLiteral("Empid"), QString::number(keeper));
        host.library->setLoginValue(QStringLiteral("EmpName"), QStringLiteral("票据员"));
        host.app->setUser({7, QStringLiteral("pj"), QStringLiteral("票据员"), QDateTime::currentDateTime()});
        qvtest::ModuleTest::SetUp();
        privileges->allowCommand(4, QStringLiteral("Qv.Fiacct"));
        for (const char* action : {"Action_Add", "Action_Edit", "Action_Delete", "Action_CanUse", "Action_Tzxz",
                                   "Act_AsynQua", "Act_RecoverBill", "Act_Paramters", "Action_Filter",
                                   "Action_Refresh", "Action_Close"}) {
            privileges->define(QString::fromLatin1(action));
            privileges->grant(QString::fromLatin1(action));
        }
        provider = qvtest::TPrivilegeProvider::create(privileges.get());
        host.app->registerExtension(QStringLiteral("IQVPrivileges"), provider.get());
        QvApplication->SetHost(host.app.get());
        QvApplication->Attach();
        ASSERT_TRUE(CoreDM);
        CoreDM->SetConnection(url, 30);
    }

    void TearDown() override
    {
        window.reset();
        qvtest::ModuleTest::TearDown();
    }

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
        return rows->range(range);
    }

    void Run(const QString& text, const QVariantList& values) { qvdb::runBound(*db, text, values); }

    QVariant Stored(const QString& text, const QVariantList& values)
    {
        QSqlQuery query = qvdb::runBound(*db, text, values);
        return query.next() ? query.value(0) : QVariant();
    }

    TFrmQVFiacct_FAA1& OpenWindow()
    {
        window = std::make_unique<TFrmQVFiacct_FAA1>();
        window->SetEmbedInHost(false);
        window->SetProgramID(4);
        window->show();
        return *window;
    }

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

    bool Enabled(const char* action) { return window->ActionNamed(QString::fromLatin1(action))->isEnabled(); }

    QTemporaryDir folder;
    QString url;
    std::unique_ptr<qvdb::Connection> db;
    std::unique_ptr<qvdbtest::FinanceRows> rows;
    int keeper = 0;
    int cashier = 0;
    qvtest::TTestHost host;
    QvPtr<qvtest::TFakePrivileges> privileges = qvtest::TFakePrivileges::create();
    QvPtr<qvtest::TPrivilegeProvider> provider;
    std::unique_ptr<TFrmQVFiacct_FAA1> window;
};

TEST_F(BillWindowsTest, OpensOnTheFirstKindWithTheRecentRangesOfTheCurrentEmployee)
{
    const QDate today = QDate::currentDate();
    Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today);
    Range(QStringLiteral("GH"), QStringLiteral("0101"), QStringLiteral("0200"), keeper, today.addDays(-30));
    Range(QStringLiteral("GH"), QStringLiteral("0201"), QStringLiteral("0300"), keeper, today.addDays(-31));
    Range(QStringLiteral("GH"), QStringLiteral("0301"), QStringLiteral("0400"), cashier, today);
    Range(QStringLiteral("MZ"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today, 2);

    OpenWindow();

    ASSERT_EQ(window->KindList()->count(), 5);
    EXPECT_EQ(window->KindList()->currentItem()->text(), QStringLiteral("挂号票据"));
    EXPECT_EQ(window->CurrentKindId(), 1);
    QStringList listed = RangeNumbers();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("GH0001"), QStringLiteral("GH0101")}))
        << "today and 30 days back are listed, 31 days back and another cashier's range are not";
    EXPECT_TRUE(window->FilterText().contains(QStringLiteral(" and BCE01=") + QString::number(keeper)));
    const TQvGrid* grid = window->RangeGrid();
    EXPECT_EQ(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("FAA06"))).Caption, QStringLiteral("开始号码"));
    EXPECT_FALSE(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("FAA01"))).Visible);

    window->KindList()->setCurrentRow(1);
    QTest::mouseClick(window->KindList()->viewport(), Qt::LeftButton, {},
                      window->KindList()->visualItemRect(window->KindList()->item(1)).center());
    EXPECT_EQ(window->CurrentKindId(), 2);
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("MZ0001")});
}

TEST_F(BillWindowsTest, RangeActionsFollowTheCurrentNumberAndTheRemainingBills)
{
    const QDate today = QDate::currentDate();
    const int unused = Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today);
    const int used = Range(QStringLiteral("GH"), QStringLiteral("0101"), QStringLiteral("0200"), keeper, today);
    const int spent = Range(QStringLiteral("GH"), QStringLiteral("0201"), QStringLiteral("0202"), keeper, today);
    Run(QStringLiteral("UPDATE FAA1 SET FAA15 = ?, FAA17 = ? WHERE FAA01 = ?"), {QStringLiteral("GH0101"), 99, used});
    Run(QStringLiteral("UPDATE FAA1 SET FAA15 = ?, FAA17 = ? WHERE FAA01 = ?"), {QStringLiteral("GH0202"), 0, spent});

    OpenWindow();
    struct Case {
        int range;
        bool deletable;
        bool billsLeft;
    };
    for (const Case& c : {Case{unused, true, true}, Case{used, false, true}, Case{spent, false, false}}) {
        ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA01"), c.range));
        EXPECT_EQ(Enabled("Action_Delete"), c.deletable) << c.range;
        EXPECT_EQ(Enabled("Action_CanUse"), c.billsLeft) << c.range;
        EXPECT_EQ(Enabled("Act_RecoverBill"), c.billsLeft) << c.range;
    }
}

TEST_F(BillWindowsTest, DeleteAsksAndRemovesTheRangeOrShowsTheServersRefusal)
{
    const QDate today = QDate::currentDate();
    const int unused = Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, today);
    const int used = Range(QStringLiteral("GH"), QStringLiteral("0101"), QStringLiteral("0200"), keeper, today);
    rows->billUse(used, QStringLiteral("GH0150"), 1, keeper);
    OpenWindow();

    TBoxAnswers answers(host.app.get());
    ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA01"), used));
    answers.Answer(IdYes).Answer(IdOk);
    window->DeleteRange();
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(answers.Seen().size(), 2);
    EXPECT_TRUE(answers.Seen()[0].contains(QStringLiteral("你确定删除范围在[GH0101～GH0200]的领用票据吗？")));
    EXPECT_TRUE(answers.Seen()[1].contains(QStringLiteral("保存失败."))) << answers.Seen()[1].toStdString();
    EXPECT_EQ(RangeNumbers().size(), 2) << "the refused range stays listed";

    ASSERT_TRUE(window->Ranges().Locate(QStringLiteral("FAA01"), unused));
    answers.Answer(IdYes);
    window->ActionNamed(QStringLiteral("Action_Delete"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("GH0101")});
    EXPECT_FALSE(Stored(QStringLiteral("SELECT FAA01 FROM FAA1 WHERE FAA01 = ?"), {unused}).isValid());
}

TEST_F(BillWindowsTest, SwitchingTheNatureTwiceAsksTheOppositeQuestion)
{
    const int range = Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper,
                            QDate::currentDate());
    OpenWindow();
    TBoxAnswers answers(host.app.get());
    answers.Answer(IdYes).Answer(IdYes);
    window->ActionNamed(QStringLiteral("Action_Tzxz"))->trigger();
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("NFAA25")).AsString(), QStringLiteral("收据"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT FAA25 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), 1);
    window->ActionNamed(QStringLiteral("Action_Tzxz"))->trigger();

    ASSERT_EQ(answers.Seen().size(), 2);
    EXPECT_TRUE(answers.Seen()[0].contains(QStringLiteral("当前领用记录性质为[普通]，要调整为[收据]吗？")));
    EXPECT_TRUE(answers.Seen()[1].contains(QStringLiteral("当前领用记录性质为[收据]，要调整为[普通]吗？")));
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("NFAA25")).AsString(), QStringLiteral("普通"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT FAA25 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), 0);
}

TEST_F(BillWindowsTest, ReconcilingWritesTheServersCountIntoTheRow)
{
    const int range = Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper,
                            QDate::currentDate());
    rows->billUse(range, QStringLiteral("GH0001"), 1, keeper);
    rows->billUse(range, QStringLiteral("GH0002"), 1, keeper);
    OpenWindow();
    TBoxAnswers answers(host.app.get());
    answers.Answer(IdYes);
    window->ReconcileRemaining();
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("FAA17")).AsInteger(), 98);
}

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

TEST_F(BillWindowsTest, EditorChecksStopAtTheFirstProblem)
{
    OpenWindow();
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* editor = static_cast<TFrmQVFiacct_FAA1_Edit*>(dialog);
            editor->PlacesGroup()->SetValue(QStringLiteral("00000"));
            IssueThroughEditor(dialog, cashier, QStringLiteral("GH"), QStringLiteral("001"), QStringLiteral("100"));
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
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM FAA1"), {}).toInt(), 0);
}

TEST_F(BillWindowsTest, IssuingThroughTheEditorStoresTheRangeAndListsIt)
{
    OpenWindow();
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            IssueThroughEditor(dialog, cashier, QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"));
        })
        .Answer(IdOk);
    window->ActionNamed(QStringLiteral("Action_Add"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(answers.Seen().size(), 2);
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("保存成功."));
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("GH0001")});
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("FAA07")).AsString(), QStringLiteral("GH0100"));
    const int stored = window->Ranges().FieldByName(QStringLiteral("FAA01")).AsInteger();
    EXPECT_GT(stored, 0);
    EXPECT_EQ(Stored(QStringLiteral("SELECT BCE01 FROM FAA1 WHERE FAA01 = ?"), {stored}).toInt(), cashier);
    EXPECT_EQ(Stored(QStringLiteral("SELECT FAA17 FROM FAA1 WHERE FAA01 = ?"), {stored}).toInt(), 100);
}

TEST_F(BillWindowsTest, AnOverlappingRangeIsRefusedAndTheEditorStaysOpen)
{
    Range(QStringLiteral("GH"), QStringLiteral("0001"), QStringLiteral("0100"), keeper, QDate::currentDate());
    OpenWindow();
    bool openAfterRefusal = false;
    TBoxAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            IssueThroughEditor(dialog, cashier, QStringLiteral("GH"), QStringLiteral("0050"), QStringLiteral("0060"));
            openAfterRefusal = dialog->isVisible();
            static_cast<QDialog*>(dialog)->done(2);
        })
        .Answer(IdOk);
    window->AddRange();

    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_GE(answers.Seen().size(), 2);
    EXPECT_TRUE(answers.Seen()[1].startsWith(QStringLiteral("保存失败.")));
    EXPECT_TRUE(answers.Seen()[1].contains(QStringLiteral("已领用的范围[GH0001～GH0100]重叠")))
        << answers.Seen()[1].toStdString();
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("GH0001")});
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM FAA1"), {}).toInt(), 1);
}

TEST_F(BillWindowsTest, ModifyingWritesThePacketWithTheNewEnd)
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
    QFile packet(QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("FAA1.xml")));
    ASSERT_TRUE(packet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(packet.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("FAA09A=\"0150\""))) << text.toStdString();
    EXPECT_EQ(Stored(QStringLiteral("SELECT FAA07 FROM FAA1 WHERE FAA01 = ?"), {range}).toString(),
              QStringLiteral("GH0150"));
    EXPECT_EQ(RangeNumbers(), QStringList{QStringLiteral("GH0001")});
    EXPECT_EQ(window->Ranges().FieldByName(QStringLiteral("FAA07")).AsString(), QStringLiteral("GH0100"))
        << "the list shows the stored end again only after a reload";
}

TEST_F(BillWindowsTest, QueryDialogKeepsItsStateBetweenUses)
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
            query->done(2);
        });
    window->OpenFilter();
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

TEST_F(BillWindowsTest, ParametersDialogStoresTheSwitchesInOrder)
{
    TfrmQvFiacct_Param dialog;
    dialog.show();
    EXPECT_EQ(dialog.PlacesGroup()->Value().toString(), QStringLiteral(";0,1,2,3")) << "empty item 51: every place";
    dialog.SwitchBox(50)->click();
    dialog.SaveSwitches();
    EXPECT_EQ(Stored(QStringLiteral("SELECT PValue FROM UserParameters WHERE ProductID = 100 AND ProgramID = 101001 "
                             "AND ParamNo = ?"), {50}).toString(), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT PValue FROM UserParameters WHERE ProductID = 100 AND ProgramID = 101001 "
                             "AND ParamNo = ?"), {51}).toString(), QStringLiteral(";0,1,2,3"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT PValue FROM UserParameters WHERE ProductID = 100 AND ProgramID = 101001 "
                             "AND ParamNo = ?"), {53}).toString(), QStringLiteral("0"));
}

} // namespace
