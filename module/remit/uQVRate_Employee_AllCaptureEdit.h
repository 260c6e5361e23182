// The remittance editor ("缴款"): everything a cashier took in and has not
// handed over up to a chosen moment, its sums, the balance kept and the
// loan handed back, saved as one remittance through the server's
// remittance procedure; the remittance slip prints after a save.
#pragma once

#include "data/uMemTable.h"
#include "remit/uQVRate_Employee_AllCaptureEditRules.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"
#include "ui/uQvGrid.h"

#include <QPointer>

#include <memory>

class QToolBar;
class TCommonPOS;
class TQvDateEdit;
class TQvEditorRow;
class TQvVerticalGrid;

// Whose takings the editor remits, as its opener gives them.
struct TRemitCashier {
    int ReportId = 0;
    int EmpId = 0;       // BCE01
    int DeptId = 0;      // BCK01
    QString EmpNo;       // BCE02
    QString EmpName;     // BCE03
    QString DeptNo;      // BCK02
    QString DeptName;    // BCK03
    int Range = 3;       // ACF01: 1 outpatient, 2 inpatient, 3 both
};

class TFrmQVRate_Employee_AllCaptureEdit : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrmQVRate_Employee_AllCaptureEdit(QWidget* owner = nullptr);
    ~TFrmQVRate_Employee_AllCaptureEdit() override;

    // Opens the editor for the cashier modally; the modal result (1 when a
    // remittance was saved).  Raises "[user]:没有权限操作[缴款]." without the
    // right to the cashier remittance command.
    static int Execute(const TRemitCashier& Cashier);

    void SetCashier(const TRemitCashier& Cashier);
    void Refresh();
    void Save();
    void PrintSlip(bool Preview);

    TQvVerticalGrid* Grid() const { return m_grid; }
    TQvGrid* SettlementGrid() const { return m_settlementGrid; }
    TQvGrid* PrepaymentGrid() const { return m_prepaymentGrid; }
    // Rows by their caption (开始时间, 截止时间, 缴款人, ...).
    TQvEditorRow* RowOf(const QString& Caption) const;
    TQvDateEdit* MomentEdit() const { return m_moment; }
    QAction* ActionNamed(const char* Name) const { return m_actions[Name]; }
    TMemTable& Settlements() { return m_settlements; }
    TMemTable& Prepayments() { return m_prepayments; }
    TMemTable& IncomeItems() { return m_items; }
    const TRemittanceSums& Sums() const { return m_sums; }
    Currency Loan() const { return m_loan; }
    Currency PreviousBalance() const { return m_previousBalance; }
    int NewRemittanceId() const { return m_newId; }
    QString PacketText() const { return m_packet; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void BuildGrid();
    TQvGrid* LineGrid(const char* name, const QString& level, std::vector<TQvColumnSpec> columns, const char* amountField);
    QString PrepaymentsStatement(const QString& EndText) const;
    void LoadPrepayments(const QString& EndText);
    // Shows the prepayments' span and takes their sum.
    void PrepaymentsLoaded(const QString& EndText);
    void RowLeft(TQvEditorRow* Old);
    QString RowText(const QString& Caption) const;
    void SetRowText(const QString& Caption, const QString& Text);
    QString BuildPacket();
    void SaveChecked();

    TQvActionSet m_actions;
    QToolBar* m_toolBar = nullptr;
    TQvDateEdit* m_moment = nullptr;
    QAction* m_momentAction = nullptr;
    TQvVerticalGrid* m_grid = nullptr;
    TQvGrid* m_settlementGrid = nullptr;
    TQvGrid* m_prepaymentGrid = nullptr;
    TQvGrid* m_itemGrid = nullptr;
    QPointer<TQvEditorRow> m_lastRow;
    TMemTable m_settlements;
    TMemTable m_prepayments;
    TMemTable m_items;
    TRemitCashier m_cashier;
    TRemittanceSums m_sums;
    Currency m_loan;
    Currency m_previousBalance;
    QDateTime m_start;
    int m_newId = 0;
    bool m_remainingBills = false;
    bool m_shown = false;
    QString m_packet;
    std::unique_ptr<TCommonPOS> m_pos;
};
