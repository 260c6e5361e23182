// The payment table: how one amount is paid, one amount per payment kind,
// shown as the rows of a property grid, one kind taking the remainder.  Its
// one record carries five fields per kind (amount, number, id, payment
// number, payment info); the kinds come from the kinds script for a scene
// and the signed-in employee.  Remittances and receivables both use it.
#pragma once

#include "data/uMemTable.h"
#include "ui/uQvVerticalGrid.h"
#include "ui/uRateCommonExRules.h"

#include <QPointer>

#include <functional>
#include <vector>

// A kind's row: its amount editor and its number editor, with the kind.
class TcxDBMultiEditorRowEx : public TQvEditorRow {
    Q_OBJECT
public:
    TcxDBMultiEditorRowEx(TQvVerticalGrid* grid, const TPaymentKind& kind, const std::vector<TQvRowEditorDef>& editors);

    const TPaymentKind& Kind() const { return m_kind; }
    QString KindCode() const { return m_kind.Code; }
    QString KindName() const { return m_kind.Name; }
    int BBP09() const { return m_kind.Setting09; }
    int BBP10() const { return m_kind.Setting10; }
    int BBP11() const { return m_kind.Setting11; }
    int BBP12() const { return m_kind.Setting12; }

private:
    TPaymentKind m_kind;
};

class TPaymentTable : public TMemTable {
    Q_OBJECT
public:
    // The owner's handlers: an amount the user changed (the handler stores
    // it; without a handler the table does), a kind's number button.
    using TAmountChanged = std::function<void(TQvEditor* editor, TPaymentTable& table, const QVariant& value, TField& field)>;
    using TNumberButton = std::function<void(TQvEditor* editor, const QString& code, const QString& name)>;

    explicit TPaymentTable(QObject* parent = nullptr);
    ~TPaymentTable() override;

    // A new scene reads its CRM mode ("03": the inpatient one).
    void SetScene(const QString& Code);
    QString Scene() const { return m_scene; }
    int CrmMode() const { return m_crmMode; }
    // Binding a grid builds the kinds into it.
    void BindGrid(TQvVerticalGrid* Grid);
    TQvVerticalGrid* Grid() const { return m_grid; }

    // Clears every field and gives the whole amount to the balancing kind.
    void SetTotal(Currency Amount);
    // The balancing kind := Total less every other kind but "98"; false,
    // nothing changed, when the others already take more than Total.
    bool Spread(Currency Total);

    int KindCount() const { return static_cast<int>(m_kinds.size()); }
    const std::vector<TPaymentKind>& Kinds() const { return m_kinds; }
    QString KindCode(int Index) const { return m_kinds.at(static_cast<size_t>(Index)).Code; }
    QString KindName(int Index) const { return m_kinds.at(static_cast<size_t>(Index)).Name; }
    int KindSetting(int Index) const { return m_kinds.at(static_cast<size_t>(Index)).Setting09; }
    TField& AmountField(int Index) { return Fields(5 * Index); }
    TField& NumberField(int Index) { return Fields(5 * Index + 1); }
    TcxDBMultiEditorRowEx* KindRow(int Index) const { return m_rows.at(static_cast<size_t>(Index)); }

    void SetNumber(const QString& Code, const QString& Text, const QString& Name = QString());
    Currency AmountOf(const QString& Code, const QString& Name) const;

    TField* BalancingField() { return Role(m_roles.Balancing); }
    TField* CashField() { return Role(m_roles.Cash); }
    TField* Field98() { return Role(m_roles.Code98); }
    QString DefaultKindName() const { return m_roles.DefaultName; }
    QString CashKindName() const { return m_roles.CashName; }

    void SetOnAmountChanged(TAmountChanged Handler) { m_onAmountChanged = std::move(Handler); }
    void SetOnNumberButton(TNumberButton Handler) { m_onNumberButton = std::move(Handler); }

private:
    void BuildKinds();
    void AddKindRow(const TPaymentKind& Kind, bool Kind11Flag);
    TField* Role(int Index) { return Index >= 0 && Active() ? &AmountField(Index) : nullptr; }
    void AmountEdited(TcxDBMultiEditorRowEx* Row);
    void NumberButton(TcxDBMultiEditorRowEx* Row);
    void ShowAmounts();

    QPointer<TQvVerticalGrid> m_grid;
    QString m_scene;
    int m_crmMode = 0;
    std::vector<TPaymentKind> m_kinds;
    std::vector<TcxDBMultiEditorRowEx*> m_rows;
    TPaymentRoles m_roles;
    TAmountChanged m_onAmountChanged;
    TNumberButton m_onNumberButton;
};
