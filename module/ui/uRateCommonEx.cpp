/*
 * Builds a payment memory table and the vertical-grid rows that show it. BuildKinds queries the
 * payment kinds for the scene and employee, and for each kind adds five fields to this table and
 * an editor row holding an amount editor and a number button editor. The table holds one record.
 * The grid is bound to it, so number editors post through the grid, while amount editors are
 * refreshed by ShowAmounts and written by AmountEdited, optionally through an owner handler.
 * BindGrid builds with the scene and CRM mode current at that moment; SetScene does not rebuild.
 * SetTotal and Spread place amounts on the balancing kind.
 */
#include "ui/uRateCommonEx.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "frame/uQvFormat.h"
#include "frame/uQvUserInfo.h"

namespace {

constexpr int KindsScript = 4203;
constexpr int ProductId = 100;
constexpr int RemittanceProgram = 103010;
constexpr int Kind11Parameter = 312;

QVariant FirstValue(const QString& Statement)
{
    // The query is owned by the unique_ptr and freed on return. No rows or no columns gives an
    // invalid QVariant; otherwise the first column of the first row is returned.
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
    query->SetSQL(Statement);
    RunQuery(*query, true, 0, QString(), true, true);
    TMemTable& rows = query->DataSet();
    if (rows.IsEmpty() || rows.FieldCount() == 0)
        return {};
    rows.First();
    return rows.Fields(0).Value();
}

} // namespace

TcxDBMultiEditorRowEx::TcxDBMultiEditorRowEx(TQvVerticalGrid* grid, const TPaymentKind& kind,
                                             const std::vector<TQvRowEditorDef>& editors)
    : TQvEditorRow(grid, editors), m_kind(kind)
{
    // The row's tag is the kind's Tag value.
    SetTag(kind.Tag);
}

TPaymentTable::TPaymentTable(QObject* parent) : TMemTable(parent)
{
    // The amount editors are not bound to fields, so every table change refreshes them here.
    connect(this, &TMemTable::RowChanged, this, &TPaymentTable::ShowAmounts);
    connect(this, &TMemTable::CurrentChanged, this, &TPaymentTable::ShowAmounts);
    connect(this, &TMemTable::DataReset, this, &TPaymentTable::ShowAmounts);
}

TPaymentTable::~TPaymentTable() = default;

void TPaymentTable::SetScene(const QString& Code)
{
    // An unchanged code does nothing. Scene "03" reads its mode from a different function, and a
    // missing value gives mode 0.
    if (Code == m_scene)
        return;
    m_scene = Code;
    const QVariant mode = FirstValue(Code == QStringLiteral("03") ? QStringLiteral("select dbo.GetInHosCRMMode()")
                                                                  : QStringLiteral("select dbo.GetCRMMode()"));
    m_crmMode = mode.isValid() ? mode.toInt() : 0;
}

void TPaymentTable::BindGrid(TQvVerticalGrid* Grid)
{
    // Binding the same grid again does nothing. A null grid only clears the pointer and builds
    // nothing.
    if (Grid == m_grid)
        return;
    m_grid = Grid;
    if (m_grid)
        BuildKinds();
}

void TPaymentTable::BuildKinds()
{
    const QString parameter = QvApplication->GetParameter(ProductId, RemittanceProgram, Kind11Parameter, 1);
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(false);
    query->SetSQL(Format(CoreDM->GetScript(KindsScript), {QuotedStr(m_scene), QVUserInfo::EmpId()}));
    RunQuery(*query, true, 0, QString(), true, true);
    TMemTable& rows = query->DataSet();

    // The table, its fields, the kinds, rows, roles and grid rows are all cleared first, so a
    // rebuild replaces the rows rather than adding to them. Repainting is off while rows are
    // added.
    Close();
    ClearFields();
    m_kinds.clear();
    m_rows.clear();
    m_roles = TPaymentRoles();
    m_grid->setUpdatesEnabled(false);
    m_grid->ClearRows();
    bool kind11Flag = false;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TPaymentKind kind;
        kind.Id = rows.FieldByName(QStringLiteral("BBP01")).AsInteger();
        kind.IsDefault = rows.FieldByName(QStringLiteral("ISDEF")).AsInteger() == 1;
        kind.Name = rows.FieldByName(QStringLiteral("BBP02")).AsString();
        kind.Code = rows.FieldByName(QStringLiteral("AAO01")).AsString();
        kind.Tag = rows.FieldByName(QStringLiteral("BBP06")).AsInteger();
        kind.Setting09 = rows.FieldByName(QStringLiteral("BBP09")).AsInteger();
        kind.Setting10 = rows.FieldByName(QStringLiteral("BBP10")).AsInteger();
        kind.Setting11 = rows.FieldByName(QStringLiteral("BBP11")).AsInteger();
        kind.Setting12 = rows.FieldByName(QStringLiteral("BBP12")).AsInteger();
        // The flag carries forward: each code-"11" kind receives the previous result, and every
        // kind that follows is built with the current flag.
        if (kind.Code == QStringLiteral("11"))
            kind11Flag = TPaymentKindRules::Kind11Flag(parameter, kind.Name, kind11Flag);
        m_kinds.push_back(kind);
        AddKindRow(kind, kind11Flag);
    }
    m_grid->setUpdatesEnabled(true);
    // With no kinds the table stays closed and the grid is not bound to it.
    if (FieldCount() == 0)
        return;
    Open();
    QvApplication->Log(0, QStringLiteral("支付方式创建"), QStringLiteral("支付方式表状态"), QStringLiteral("激活"));

    m_roles = TPaymentKindRules::Roles(m_kinds);
    for (int index : m_roles.Locked) {
        // Locked kinds get both editors read-only, whatever AddKindRow allowed.
        KindRow(index)->SetEditorReadOnly(0, true);
        KindRow(index)->SetEditorReadOnly(1, true);
    }
    // One empty record is posted so there is a current record before the grid binds and loads its
    // values.
    Append();
    Post();
    m_grid->SetDataSet(this);
    ShowAmounts();
}

void TPaymentTable::AddKindRow(const TPaymentKind& Kind, bool Kind11Flag)
{
    // Each kind adds five fields in a fixed order, amount first, so kind i's amount is field 5*i
    // (kind 2 uses field 10). AmountOf relies on this order.
    AddField(TPaymentKindRules::AmountFieldName(Kind), TFieldType::ftCurrency);
    AddField(TPaymentKindRules::NumberFieldName(Kind), TFieldType::ftString, 64);
    AddField(TPaymentKindRules::IdFieldName(Kind), TFieldType::ftString, 64);
    AddField(TPaymentKindRules::PayNoFieldName(Kind), TFieldType::ftString, 64);
    AddField(TPaymentKindRules::PayInfoFieldName(Kind), TFieldType::ftString, 1024);

    // The amount editor is shown by the table itself (its changes go to the
    // owner's handler first); the number editor is bound to its field.
    TQvRowEditorDef amount;
    amount.Properties.Kind = TQvEditorKind::ekCurrency;
    amount.Properties.DecimalPlaces = 4;
    amount.Caption = Kind.Name;
    TQvRowEditorDef number;
    number.Properties.Kind = TQvEditorKind::ekButton;
    number.Properties.ClickOnEnter = true;
    // A kind whose Setting12 is 0 starts with a read-only number editor.
    number.Properties.ReadOnly = Kind.Setting12 == 0;
    number.FieldName = TPaymentKindRules::NumberFieldName(Kind);

    // Editor 0 (amount) has no field name, so the grid's CommitEditor only emits ValueChanged for
    // it. Editor 1 is bound to the number field. Only the amount carries a caption, so the kind's
    // name takes the whole header.
    auto* row = new TcxDBMultiEditorRowEx(m_grid, Kind, {amount, number});
    m_grid->AddRow(row);
    m_rows.push_back(row);
    const TPaymentKindEditing editing = TPaymentKindRules::Editing(Kind, Kind11Flag, m_crmMode);
    // The editing rules may lock either editor further, based on the kind, the flag and the CRM
    // mode.
    row->SetEditorReadOnly(0, !editing.AmountEditable);
    row->SetEditorReadOnly(1, !editing.NumberEditable);

    connect(row->Editor(0), &TQvEditor::ValueCommitted, this, [this, row] { AmountEdited(row); });
    if (auto* button = qobject_cast<TQvButtonEdit*>(row->Editor(1)))
        connect(button, &TQvButtonEdit::ButtonClick, this, [this, row] { NumberButton(row); });
}

void TPaymentTable::AmountEdited(TcxDBMultiEditorRowEx* Row)
{
    // A row not in m_rows gives KindCount and is ignored.
    const int index = static_cast<int>(std::find(m_rows.begin(), m_rows.end(), Row) - m_rows.begin());
    if (index >= KindCount() || !Active())
        return;
    TQvEditor* editor = Row->Editor(0);
    const QVariant value = editor->Value();
    // Cleared before writing, so ShowAmounts afterwards shows the stored amount. When set, the
    // owner's handler takes over writing the field; otherwise the value is written and posted
    // directly.
    editor->SetModified(false);
    TField& field = AmountField(index);
    if (m_onAmountChanged) {
        m_onAmountChanged(editor, *this, value, field);
    } else {
        Edit();
        field.SetValue(value);
        Post();
    }
    ShowAmounts();
}

void TPaymentTable::NumberButton(TcxDBMultiEditorRowEx* Row)
{
    if (!m_onNumberButton || !m_grid)
        return;
    const int index = static_cast<int>(std::find(m_rows.begin(), m_rows.end(), Row) - m_rows.begin());
    if (index >= KindCount() || !Active())
        return;
    // When BBP09() is below 1, the click only posts the grid's focused row.
    if (Row->BBP09() < 1) {
        m_grid->PostEditor();
        return;
    }
    // The owner's handler runs only when the amount field is writable or the number is still
    // empty; the focused row is then posted.
    if (!AmountField(index).ReadOnly() || NumberField(index).IsNull() || NumberField(index).AsString().isEmpty()) {
        m_onNumberButton(Row->Editor(1), Row->KindCode(), Row->KindName());
        m_grid->PostEditor();
    }
}

void TPaymentTable::ShowAmounts()
{
    if (!m_grid)
        return;
    const bool hasRow = Active() && !IsEmpty();
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        TQvEditor* editor = m_rows[static_cast<size_t>(i)]->Editor(0);
        // Editors the user is changing keep their text. The others show the stored amount, or are
        // emptied when there is no record.
        if (!editor->Modified())
            editor->SetValue(hasRow ? AmountField(i).Value() : QVariant());
    }
}

void TPaymentTable::SetTotal(Currency Amount)
{
    if (!Active())
        return;
    TField* balancing = BalancingField();
    // With neither a default nor a cash kind nobody could take the amount.
    if (!balancing && Amount != Currency())
        throw Exception(QStringLiteral("没有接收金额的支付方式。"));
    Edit();
    // Every field is made writable and reset, currency fields to zero and others to null, before
    // the whole amount goes to the balancing field.
    for (int i = 0; i < FieldCount(); ++i) {
        TField& field = Fields(i);
        field.SetReadOnly(false);
        if (field.DataType() == TFieldType::ftCurrency)
            field.SetAsCurrency(Currency());
        else
            field.Clear();
    }
    if (balancing)
        balancing->SetAsCurrency(Amount);
    Post();
}

bool TPaymentTable::Spread(Currency Total)
{
    if (!Active())
        return false;
    std::vector<Currency> amounts;
    for (int i = 0; i < KindCount(); ++i)
        amounts.push_back(AmountField(i).AsCurrency());
    // The current amount of each kind goes to the rules. If they refuse, nothing is written;
    // otherwise only the balancing kind's amount changes, to the remainder.
    const TPaymentSpread spread = TPaymentKindRules::Spread(m_kinds, amounts, m_roles.Balancing, Total);
    if (!spread.Accepted)
        return false;
    Edit();
    AmountField(m_roles.Balancing).SetAsCurrency(spread.Remainder);
    Post();
    return true;
}

void TPaymentTable::SetNumber(const QString& Code, const QString& Text, const QString& Name)
{
    for (int i = 0; i < KindCount(); ++i) {
        const TPaymentKind& kind = m_kinds[static_cast<size_t>(i)];
        // The first kind with the code, and with the name when one is given, takes the text. No
        // match changes nothing.
        if (kind.Code == Code && (Name.isEmpty() || kind.Name == Name)) {
            Edit();
            NumberField(i).SetAsString(Text);
            Post();
            return;
        }
    }
}

Currency TPaymentTable::AmountOf(const QString& Code, const QString& Name) const
{
    for (int i = 0; i < KindCount(); ++i) {
        const TPaymentKind& kind = m_kinds[static_cast<size_t>(i)];
        // Both code and name must match. An inactive or empty table, or no match, gives zero.
        if (kind.Code == Code && kind.Name == Name)
            return Active() && !IsEmpty() ? Fields(5 * i).AsCurrency() : Currency();
    }
    return Currency();
}
