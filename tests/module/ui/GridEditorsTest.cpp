// The editor widgets: every kind answers the value it was given, in the
// types the memory table takes, and reads what the user types or picks.
#include "GridTestFixture.h"

#include "ui/uQvEditors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace gridtest;

namespace {

// Builds an editor of the given kind, letting a callback adjust the properties first; an empty
// callback skips that step. The unique_ptr deletes the editor when the case ends.
std::unique_ptr<TQvEditor> Make(TQvEditorKind kind, const std::function<void(TQvEditorProperties&)>& setup = {})
{
    TQvEditorProperties properties;
    properties.Kind = kind;
    if (setup)
        setup(properties);
    return std::unique_ptr<TQvEditor>(CreateQvEditor(properties));
}

// Five items keyed by the strings "1" to "5". A check group's state string marks them by position,
// so "10100" ticks the first and third.
std::vector<TQvEditItem> Places()
{
    return {{QStringLiteral("1"), QStringLiteral("挂号")}, {QStringLiteral("2"), QStringLiteral("门诊")},
            {QStringLiteral("3"), QStringLiteral("预交款")}, {QStringLiteral("4"), QStringLiteral("住院")},
            {QStringLiteral("5"), QStringLiteral("会员卡")}};
}

} // namespace

TEST(GridEditors, EveryKindAnswersTheValueItWasGiven)
{
    // One round trip: Given goes into SetValue, Value must return Expected, and the shown text
    // must equal Shown.
    struct TCase {
        TQvEditorKind Kind;
        QVariant Given;
        QVariant Expected;
        QString Shown;
    };
    // Eleven whole digits and four decimals, so the currency round trip must keep every digit.
    const Currency money = *Currency::parse("12345678901.2345");
    // Some cases convert. A date editor given a date-time string keeps only the date, a date-time
    // editor given a bare date answers midnight, and a currency editor given "0.1" answers a
    // Currency. The last three check that null stays null with empty text.
    const TCase cases[] = {
        {TQvEditorKind::ekText, QStringLiteral("备注"), QStringLiteral("备注"), QStringLiteral("备注")},
        {TQvEditorKind::ekMemo, QStringLiteral("a\nb"), QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {TQvEditorKind::ekDate, QDate(2024, 3, 1), QDate(2024, 3, 1), QStringLiteral("2024-03-01")},
        {TQvEditorKind::ekDate, QStringLiteral("2024-03-01 10:00:00"), QDate(2024, 3, 1), QStringLiteral("2024-03-01")},
        {TQvEditorKind::ekDateTime, QDateTime(QDate(2024, 3, 1), QTime(8, 30)), QDateTime(QDate(2024, 3, 1), QTime(8, 30)),
         QStringLiteral("2024-03-01 08:30:00")},
        {TQvEditorKind::ekDateTime, QDate(2024, 3, 1), QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
         QStringLiteral("2024-03-01 00:00:00")},
        {TQvEditorKind::ekCombo, QStringLiteral("门诊"), QStringLiteral("门诊"), QStringLiteral("门诊")},
        {TQvEditorKind::ekButton, QStringLiteral("张三"), QStringLiteral("张三"), QStringLiteral("张三")},
        {TQvEditorKind::ekCurrency, QVariant::fromValue(money), QVariant::fromValue(money), QStringLiteral("12345678901.2345")},
        {TQvEditorKind::ekCurrency, QStringLiteral("0.1"), QVariant::fromValue(*Currency::parse("0.1")), QStringLiteral("0.1")},
        {TQvEditorKind::ekSpin, 42, 42, QStringLiteral("42")},
        {TQvEditorKind::ekCalc, 2.5, 2.5, QStringLiteral("2.5")},
        {TQvEditorKind::ekText, QVariant(), QVariant(), QString()},
        {TQvEditorKind::ekDate, QVariant(), QVariant(), QString()},
        {TQvEditorKind::ekCurrency, QVariant(), QVariant(), QString()},
    };
    for (const TCase& c : cases) {
        auto editor = Make(c.Kind);
        editor->SetValue(c.Given);
        EXPECT_EQ(editor->Value(), c.Expected) << static_cast<int>(c.Kind) << " " << c.Given.toString().toStdString();
        // IsNull must agree with Value: it is null exactly when Expected is an invalid QVariant.
        EXPECT_EQ(editor->IsNull(), !c.Expected.isValid());
        // SetValue is a program write, so it must not mark the editor modified; only typing does.
        EXPECT_FALSE(editor->Modified());
        // The currency editor's shown string is read from its QLineEdit rather than from Text().
        if (c.Kind != TQvEditorKind::ekCurrency) {
            EXPECT_EQ(editor->Text(), c.Shown) << static_cast<int>(c.Kind);
        } else {
            EXPECT_EQ(qobject_cast<QLineEdit*>(editor->FocusWidget())->text(), c.Shown);
        }
    }
}

TEST(GridEditors, TypedTextBecomesExactValues)
{
    auto money = Make(TQvEditorKind::ekCurrency, [](TQvEditorProperties& p) { p.DecimalPlaces = 2; });
    auto* line = qobject_cast<QLineEdit*>(money->FocusWidget());
    QSignalSpy committed(money.get(), &TQvEditor::ValueCommitted);
    // With DecimalPlaces 2 the input stops at two decimals, so the 7 is dropped and the text reads
    // -1234.56.
    QTest::keyClicks(line, QStringLiteral("-1234.567"));  // the third decimal is refused
    EXPECT_EQ(line->text(), QStringLiteral("-1234.56"));
    // Return commits: the value becomes the exact Currency -1234.56, ValueCommitted fires once and
    // the editor counts as modified.
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(money->Value().value<Currency>(), *Currency::parse("-1234.56"));
    EXPECT_EQ(committed.count(), 1);
    EXPECT_TRUE(money->Modified());

    // DecimalPlaces 0 with a two-decimal display format: the text shows 1,234,567.00 while the
    // value stays the whole number 1234567.
    auto whole = Make(TQvEditorKind::ekCurrency, [](TQvEditorProperties& p) {
        p.DecimalPlaces = 0;
        p.DisplayFormat = QStringLiteral("#,##0.00");
    });
    whole->SetValue(QVariant::fromValue(*Currency::parse("1234567")));
    EXPECT_EQ(qobject_cast<QLineEdit*>(whole->FocusWidget())->text(), QStringLiteral("1,234,567.00"));
    EXPECT_EQ(whole->Value().value<Currency>(), *Currency::parse("1234567"));

    auto date = Make(TQvEditorKind::ekDateTime);
    auto* dateLine = qobject_cast<QLineEdit*>(date->FocusWidget());
    // A date typed into a date-time editor commits as midnight, and the text is rewritten in the
    // full date-time form. 2024-02-29 is a real leap day.
    QTest::keyClicks(dateLine, QStringLiteral("2024-02-29"));
    QTest::keyClick(dateLine, Qt::Key_Return);
    EXPECT_EQ(date->Value(), QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0))));
    EXPECT_EQ(dateLine->text(), QStringLiteral("2024-02-29 00:00:00"));
    // 2024-02-30 is no date, and Value reads the current text without Return, so it answers null.
    dateLine->setText(QStringLiteral("2024-02-30"));
    EXPECT_FALSE(date->Value().isValid());
}

TEST(GridEditors, ListsAndGroupsPickByValue)
{
    auto images = Make(TQvEditorKind::ekImageCombo, [](TQvEditorProperties& p) {
        p.EditItems = {{0, QStringLiteral("个人")}, {1, QStringLiteral("共用")}};
    });
    // The items' keys are ints, yet the string "1" picks item 1. The value 7 matches no key and
    // leaves the editor null.
    images->SetValue(QStringLiteral("1"));  // keys match by their text
    EXPECT_EQ(images->Text(), QStringLiteral("共用"));
    EXPECT_EQ(images->Value(), QVariant(1));
    images->SetValue(7);
    EXPECT_TRUE(images->IsNull());

    // Items filled in at run time (as FillImageCombo does) pick by value too.
    auto filled = Make(TQvEditorKind::ekImageCombo);
    // The cast relies on ekImageCombo producing a TQvComboEdit. Items added directly carry the
    // string data "1" and "2", and the int 2 still picks the second.
    QComboBox* combo = static_cast<TQvComboEdit*>(filled.get())->Combo();
    combo->addItem(QStringLiteral("挂号票据"), QStringLiteral("1"));
    combo->addItem(QStringLiteral("门诊发票"), QStringLiteral("2"));
    filled->SetValue(2);
    EXPECT_EQ(filled->Text(), QStringLiteral("门诊发票"));
    filled->SetValue(QVariant());
    EXPECT_TRUE(filled->IsNull());

    auto radio = Make(TQvEditorKind::ekRadioGroup, [](TQvEditorProperties& p) {
        // Keys are not in order: Button(2) is the third button, key 3, so the click yields 3, not
        // 2.
        p.EditItems = {{2, QStringLiteral("门诊")}, {4, QStringLiteral("住院")}, {3, QStringLiteral("预交款")}};
        p.Columns = 3;
    });
    // The spy counts one signal after both SetValue(4) and the click, so only the click commits.
    QSignalSpy picked(radio.get(), &TQvEditor::ValueCommitted);
    radio->SetValue(4);
    EXPECT_EQ(radio->Text(), QStringLiteral("住院"));
    ClickIndicator(static_cast<TQvGroupEdit*>(radio.get())->Button(2));
    EXPECT_EQ(radio->Value(), QVariant(3));
    EXPECT_EQ(picked.count(), 1);

    auto states = Make(TQvEditorKind::ekCheckGroup, [](TQvEditorProperties& p) {
        p.EditItems = Places();
        p.Columns = 3;
    });
    // States are read by position: items one and three are ticked, shown joined by ';'. Ticking
    // the fifth button sets the last character, giving "10101".
    states->SetValue(QStringLiteral("10100"));
    EXPECT_EQ(states->Text(), QStringLiteral("挂号;预交款"));
    ClickIndicator(static_cast<TQvGroupEdit*>(states.get())->Button(4));
    EXPECT_EQ(states->Value().toString(), QStringLiteral("10101"));

    auto indexes = Make(TQvEditorKind::ekCheckGroup, [](TQvEditorProperties& p) {
        p.EditItems = Places();
        p.CheckGroupValue = TQvCheckGroupValue::IndexList;
    });
    // In IndexList mode the value lists the ticked indexes after a leading ';'. An empty string
    // means none are ticked and reads back as ";".
    indexes->SetValue(QStringLiteral(";0,1,2,3"));
    EXPECT_EQ(indexes->Value().toString(), QStringLiteral(";0,1,2,3"));
    indexes->SetValue(QString());
    EXPECT_EQ(indexes->Value().toString(), QStringLiteral(";"));

    auto check = Make(TQvEditorKind::ekCheckBox, [](TQvEditorProperties& p) {
        p.CheckedValue = QStringLiteral("1");
        p.UncheckedValue = QStringLiteral("0");
    });
    // The box answers CheckedValue or UncheckedValue rather than a bool. A click from the null
    // start ticks it and gives "1".
    check->SetValue(QVariant());  // null counts as not ticked
    EXPECT_EQ(check->Value(), QVariant(QStringLiteral("0")));
    ClickIndicator(static_cast<TQvCheckEdit*>(check.get())->CheckBox());
    EXPECT_EQ(check->Value(), QVariant(QStringLiteral("1")));
}

TEST(GridEditors, ButtonEditorReportsWhichButtonAndEnter)
{
    auto editor = Make(TQvEditorKind::ekButton, [](TQvEditorProperties& p) {
        // An ellipsis button, then a text button; ClickOnEnter makes Return report as well.
        p.Buttons = {{TQvButtonKind::bkEllipsis, {}}, {TQvButtonKind::bkText, QStringLiteral("刷卡")}};
        p.ClickOnEnter = true;
        p.ReadOnly = true;
        p.EmptyText = QStringLiteral("请刷卡检索病人");
        p.EmptyTextColor = Qt::red;
    });
    auto* button = static_cast<TQvButtonEdit*>(editor.get());
    QSignalSpy clicks(button, &TQvButtonEdit::ButtonClick);
    ASSERT_EQ(button->ButtonCount(), 2);
    EXPECT_EQ(button->Button(1)->text(), QStringLiteral("刷卡"));
    // A click on the second button reports index 1 and Return reports -1, so a handler can tell
    // them apart.
    QTest::mouseClick(button->Button(1), Qt::LeftButton);
    QTest::keyClick(button->FocusWidget(), Qt::Key_Return);
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks[0][0].toInt(), 1);
    EXPECT_EQ(clicks[1][0].toInt(), -1);
    auto* line = qobject_cast<QLineEdit*>(button->FocusWidget());
    // The ReadOnly property only locks the text: the button click above still reported. EmptyText
    // becomes the placeholder, drawn in EmptyTextColor.
    EXPECT_TRUE(line->isReadOnly());  // typing stops, the buttons still work
    EXPECT_EQ(line->placeholderText(), QStringLiteral("请刷卡检索病人"));
    EXPECT_EQ(line->palette().color(QPalette::PlaceholderText), QColor(Qt::red));

    // SetReadOnly called on the editor goes further than the property and stops the buttons, so
    // the count stays at 2.
    button->SetReadOnly(true);  // a locked row stops the buttons too
    QTest::mouseClick(button->Button(0), Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(GridEditors, AFocusedTextEditorIsDestroyedWithoutRunningItsSlots)
{
    // Covers the kinds with a text line: text, date and date-time.
    for (const TQvEditorKind kind : {TQvEditorKind::ekText, TQvEditorKind::ekDate, TQvEditorKind::ekDateTime}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto window = std::make_unique<QWidget>();
        TQvEditorProperties properties;
        properties.Kind = kind;
        TQvEditor* editor = CreateQvEditor(properties);
        editor->setParent(window.get());
        window->show();
        // Making the window active lets setFocus really give focus, which the assertion below
        // checks.
        QApplication::setActiveWindow(window.get());
        editor->FocusWidget()->setFocus();
        ASSERT_TRUE(editor->FocusWidget()->hasFocus());
        QTest::keyClicks(editor->FocusWidget(), QStringLiteral("2024-03-01"));
        // The spy starts after typing, so only a commit fired during deletion would be counted.
        QSignalSpy committed(editor, &TQvEditor::ValueCommitted);
        delete editor;  // the focus leaves the half-destroyed editor: none of its slots may run
        EXPECT_EQ(committed.count(), 0);
        // The editor's line edits went with it, leaving none under the window.
        EXPECT_TRUE(window->findChildren<QLineEdit*>().isEmpty());
    }
}
