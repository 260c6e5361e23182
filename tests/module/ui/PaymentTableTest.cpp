// The payment table over the payment kinds of a real database (SQLite and
// PostgreSQL) and the host's parameters, bound to a real property grid:
// the kinds' rows and fields, which editors open, the whole amount given to
// the balancing kind, the remainder after the user's amounts, the owner's
// handlers.
#include "FinanceWindowTest.h"

#include "ui/uQvEditors.h"
#include "ui/uQvVerticalGrid.h"
#include "ui/uRateCommonEx.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

Currency yuan(const char* text)
{
    // The caller must pass valid text, because the parse result is dereferenced without a check.
    return *Currency::parse(text);
}

// The fields map to columns: code to AAO01, name to BBP02, isDefault to BBS03, setting09 to BBP09,
// setting12 to BBP12. BBP12 defaults to 1.
struct Kind {
    const char* code;
    const char* name;
    bool isDefault = false;
    int setting09 = 0;
    int setting12 = 1;
};

class PaymentTableTest : public qvtest::FinanceWindowTest {
protected:
    void SetUp() override
    {
        FinanceWindowTest::SetUp();
        // When the backend is skipped there is no database, so nothing is inserted.
        if (IsSkipped())
            return;
        // Each payment code is inserted once, with the code in both columns, so every kind below
        // can refer to it.
        for (const char* code : {"01", "03", "04", "05", "11", "42", "98"})
            run(QStringLiteral("INSERT INTO AAO1 (AAO01, AAO02) VALUES (?, ?)"), {QString::fromLatin1(code), QString::fromLatin1(code)});
        loginAs(1, QStringLiteral("收费员"));
    }

    // The kinds of a scene in list order; their BBP01 in that order.
    QList<int> kinds(const QString& scene, const QList<Kind>& list)
    {
        // Each kind gets a BBP1 row, its BBP01 read back by name, and a BBS1 link to the scene
        // with the default flag and a 1-based order. Names must be unique within a test for the
        // read-back to find the right row.
        QList<int> ids;
        int order = 0;
        for (const Kind& k : list) {
            run(QStringLiteral("INSERT INTO BBP1 (BBP02, AAO01, BBP09, BBP12) VALUES (?, ?, ?, ?)"),
                {QString::fromUtf8(k.name), QString::fromLatin1(k.code), k.setting09, k.setting12});
            const int id = stored(QStringLiteral("SELECT BBP01 FROM BBP1 WHERE BBP02 = ?"), {QString::fromUtf8(k.name)}).toInt();
            run(QStringLiteral("INSERT INTO BBS1 (BBS01, BBP01, BBS03, BBS04) VALUES (?, ?, ?, ?)"),
                {scene, id, k.isDefault ? 1 : 0, ++order});
            ids << id;
        }
        return ids;
    }

    // The editor's focus widget must be a line edit. Selecting all makes the text replace the old
    // value, and Return commits it.
    static void type(TQvEditor* editor, const QString& text)
    {
        auto* line = qobject_cast<QLineEdit*>(editor->FocusWidget());
        ASSERT_TRUE(line);
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }

    TQvVerticalGrid grid;
};

TEST_P(PaymentTableTest, BuildsOneRowAndFiveFieldsPerKindAndGivesTheTotalToTheDefault)
{
    // The third kind opens its number editor (setting09 1) but blocks typing in it (setting12 0).
    const QList<int> ids = kinds(QStringLiteral("02"), {{"01", "现金"}, {"03", "银行卡", true}, {"04", "医保", false, 1, 0}});
    TPaymentTable table;
    table.SetScene(QStringLiteral("02"));
    table.BindGrid(&grid);

    ASSERT_TRUE(table.Active());
    ASSERT_EQ(table.KindCount(), 3);
    EXPECT_EQ(table.RecordCount(), 1);
    // There are five fields per kind, so 3 kinds give 15. Field 5 is the first field of kind 1,
    // its amount; field 9 is its last, PayInfo, sized 1024.
    ASSERT_EQ(table.FieldCount(), 15);
    EXPECT_EQ(table.Fields(5).FieldName(), QStringLiteral("AAO_03%1").arg(ids[1]));
    EXPECT_EQ(table.Fields(5).DataType(), TFieldType::ftCurrency);
    EXPECT_EQ(table.Fields(9).FieldName(), QStringLiteral("AAO_03%1_PayInfo").arg(ids[1]));
    EXPECT_EQ(table.Fields(9).Size(), 1024);
    EXPECT_EQ(table.NumberField(2).FieldName(), QStringLiteral("AAO_04%1_No").arg(ids[2]));
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(table.KindRow(1)->EditorCaption(0), QStringLiteral("银行卡"));
    EXPECT_EQ(table.DefaultKindName(), QStringLiteral("银行卡"));
    EXPECT_EQ(table.CashKindName(), QStringLiteral("现金"));
    EXPECT_EQ(table.CashField(), &table.AmountField(0));

    // The default kind and the insurance kind take no typed amount; the
    // insurance number opens (BBP09 > 0) but takes no typing (BBP12 = 0).
    EXPECT_FALSE(table.KindRow(0)->Editor(0)->ReadOnly());
    EXPECT_TRUE(table.KindRow(1)->Editor(0)->ReadOnly());
    EXPECT_TRUE(table.KindRow(2)->Editor(0)->ReadOnly());
    EXPECT_TRUE(table.KindRow(2)->Editor(1)->Properties().ReadOnly);

    // The whole total goes to the default kind, and cash stays zero.
    table.SetTotal(yuan("123.4567"));
    EXPECT_EQ(table.AmountField(1).AsCurrency(), yuan("123.4567"));
    EXPECT_EQ(table.AmountField(0).AsCurrency(), Currency());
    EXPECT_EQ(table.KindRow(1)->Editor(0)->Value().value<Currency>(), yuan("123.4567"));
    // AmountOf matches code and name together. The right code with another kind's name gives zero.
    EXPECT_EQ(table.AmountOf(QStringLiteral("03"), QStringLiteral("银行卡")), yuan("123.4567"));
    EXPECT_EQ(table.AmountOf(QStringLiteral("03"), QStringLiteral("现金")), Currency());

    // Typed cash goes into its field; the default kind takes the remainder.
    type(table.KindRow(0)->Editor(0), QStringLiteral("20.5"));
    EXPECT_EQ(table.AmountField(0).AsCurrency(), yuan("20.5"));
    // The default kind takes the remainder: 123.4567 − 20.5 = 102.9567.
    EXPECT_TRUE(table.Spread(yuan("123.4567")));
    EXPECT_EQ(table.AmountField(1).AsCurrency(), yuan("102.9567"));
    EXPECT_EQ(table.KindRow(1)->Editor(0)->Value().value<Currency>(), yuan("102.9567"));
    // More than the total is refused and changes nothing.
    EXPECT_FALSE(table.Spread(yuan("20.4999")));
    EXPECT_EQ(table.AmountField(1).AsCurrency(), yuan("102.9567"));

    table.SetNumber(QStringLiteral("04"), QStringLiteral("YB-1"));
    EXPECT_EQ(table.NumberField(2).AsString(), QStringLiteral("YB-1"));
    // The third argument names a kind that does not have code 04, so the number stays "YB-1".
    table.SetNumber(QStringLiteral("04"), QStringLiteral("YB-2"), QStringLiteral("现金"));  // no such kind
    EXPECT_EQ(table.NumberField(2).AsString(), QStringLiteral("YB-1"));
    // A new total clears every number.
    table.SetTotal(yuan("5"));
    EXPECT_TRUE(table.NumberField(2).IsNull() || table.NumberField(2).AsString().isEmpty());
    // SetTotal also clears the typed cash back to zero.
    EXPECT_EQ(table.AmountField(0).AsCurrency(), Currency());
}

TEST_P(PaymentTableTest, WithoutDefaultTheLastCashKindTakesTheTotalAndCashIsLocked)
{
    kinds(QStringLiteral("02"), {{"01", "现金"}, {"03", "银行卡"}, {"01", "零钱"}});
    TPaymentTable table;
    table.SetScene(QStringLiteral("02"));
    table.BindGrid(&grid);
    table.SetTotal(yuan("88.0001"));
    EXPECT_EQ(table.AmountField(2).AsCurrency(), yuan("88.0001"));
    EXPECT_EQ(table.AmountField(0).AsCurrency(), Currency());
    // With no default kind, the last cash kind (index 2) balances. Both cash rows have their
    // amount and number editors closed.
    EXPECT_EQ(table.BalancingField(), &table.AmountField(2));
    EXPECT_EQ(table.DefaultKindName(), QStringLiteral("零钱"));
    for (int cash : {0, 2}) {
        EXPECT_TRUE(table.KindRow(cash)->Editor(0)->ReadOnly());
        EXPECT_TRUE(table.KindRow(cash)->Editor(1)->ReadOnly());
    }
    EXPECT_FALSE(table.KindRow(1)->Editor(0)->ReadOnly());
}

TEST_P(PaymentTableTest, NoKindsLeaveTheTableInactiveAndNothingTakesAnAmount)
{
    kinds(QStringLiteral("01"), {{"01", "现金", true}});
    TPaymentTable table;
    // Kinds exist only for scene 01. Scene 02 has none, so SetTotal is harmless and Spread
    // refuses.
    table.SetScene(QStringLiteral("02"));
    table.BindGrid(&grid);
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.KindCount(), 0);
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_NO_THROW(table.SetTotal(yuan("10")));
    EXPECT_FALSE(table.Spread(yuan("10")));
}

TEST_P(PaymentTableTest, AKindsTotalWithNobodyToTakeItIsRefused)
{
    kinds(QStringLiteral("02"), {{"03", "银行卡"}, {"05", "支票"}});
    TPaymentTable table;
    table.SetScene(QStringLiteral("02"));
    table.BindGrid(&grid);
    ASSERT_TRUE(table.Active());
    // Without a default kind and without a cash kind, nothing balances. A non-zero total throws,
    // while a zero total is accepted.
    EXPECT_EQ(table.BalancingField(), nullptr);
    EXPECT_THROW(table.SetTotal(yuan("10")), std::exception);
    EXPECT_NO_THROW(table.SetTotal(Currency()));
}

TEST_P(PaymentTableTest, CrmModeAndKind11SwitchComeFromTheParameters)
{
    // The two parameter rows give the CRM mode value and the kind-11 text: the first kind-11 name
    // switched on, the second off.
    run(QStringLiteral("INSERT INTO SysParameter (ProductID, ProgramID, ParamNo, Kind, PName, PValue) VALUES (9999, 9999, 201, 1, 'crm', '1')"));
    run(QStringLiteral("INSERT INTO SysParameter (ProductID, ProgramID, ParamNo, Kind, PName, PValue) VALUES (100, 103010, 312, 1, 'k11', ?)"),
        {QStringLiteral("会员卡,x,1;储值卡,y,0;")});
    kinds(QStringLiteral("02"), {{"01", "现金", true}, {"11", "会员卡"}, {"11", "储值卡"}, {"42", "积分"}});
    kinds(QStringLiteral("03"), {});
    TPaymentTable table;
    table.SetScene(QStringLiteral("02"));
    // CrmMode is already known after SetScene, before any grid is bound.
    EXPECT_EQ(table.CrmMode(), 1);
    table.BindGrid(&grid);
    EXPECT_TRUE(table.KindRow(1)->Editor(0)->ReadOnly());   // switched on: closed
    EXPECT_FALSE(table.KindRow(2)->Editor(0)->ReadOnly());  // switched off: open
    EXPECT_TRUE(table.KindRow(3)->Editor(0)->ReadOnly());   // 42 closed under CRM
    table.SetScene(QStringLiteral("03"));                   // the inpatient mode is not set
    EXPECT_EQ(table.CrmMode(), 0);
}

TEST_P(PaymentTableTest, OwnersHandlersGetTheTypedAmountAndTheNumberButtons)
{
    kinds(QStringLiteral("02"), {{"01", "现金", true}, {"03", "银行卡", false, 1}, {"05", "支票", false, 0}});
    TPaymentTable table;
    table.SetScene(QStringLiteral("02"));
    table.BindGrid(&grid);
    table.SetTotal(yuan("100"));

    QList<Currency> oldValues;
    QList<Currency> newValues;
    table.SetOnAmountChanged([&](TQvEditor*, TPaymentTable& t, const QVariant& value, TField& field) {
        // The old value is read before the write, so it shows the zero the card held. The handler
        // then writes and spreads 100, leaving 69.75 for the default cash kind.
        oldValues << field.AsCurrency();
        newValues << value.value<Currency>();
        t.Edit();
        field.SetValue(value);
        t.Post();
        t.Spread(yuan("100"));
    });
    QStringList buttons;
    // The handler receives the kind's code and name, so the card's click records "03银行卡".
    table.SetOnNumberButton([&](TQvEditor*, const QString& code, const QString& name) { buttons << code + name; });

    type(table.KindRow(1)->Editor(0), QStringLiteral("30.25"));
    EXPECT_EQ(oldValues, QList<Currency>{Currency()});
    EXPECT_EQ(newValues, QList<Currency>{yuan("30.25")});
    EXPECT_EQ(table.AmountField(0).AsCurrency(), yuan("69.75"));
    EXPECT_EQ(table.KindRow(0)->Editor(0)->Value().value<Currency>(), yuan("69.75"));

    auto* card = qobject_cast<TQvButtonEdit*>(table.KindRow(1)->Editor(1));
    auto* cheque = qobject_cast<TQvButtonEdit*>(table.KindRow(2)->Editor(1));
    ASSERT_TRUE(card && cheque);
    QTest::mouseClick(card->Button(0), Qt::LeftButton);
    QTest::mouseClick(cheque->Button(0), Qt::LeftButton);  // BBP09 = 0: no handler
    EXPECT_EQ(buttons, QStringList{QStringLiteral("03银行卡")});
}

QVDB_INSTANTIATE_BACKENDS(PaymentTableTest);

} // namespace
