// The view the charge finance monitor and the cashier remittance window
// share: the span label, the money a cashier holds per payment kind with
// the loans and balances beside it, and the remittances made with the
// payment kinds of the focused one.
#pragma once

#include "data/uMemTable.h"
#include "remit/uQVRate_Employee_CaptureRules.h"

#include <QWidget>

#include <functional>

class QLabel;
class QTabWidget;
class TQvGrid;

struct TCaptureLoad {
    int Cashier = 0;       // whose takings and remittances
    int LoanEmployee = 0;  // whose loans and balances
    TCaptureSpan Span;     // the span after narrowing
    int Range = 3;
    int TakingsScript = 1725;
};

class TQVRateCaptureView : public QWidget {
    Q_OBJECT
public:
    // The cashier's own window shows no auditor and names the loans its way.
    TQVRateCaptureView(bool CashierWindow, QWidget* parent = nullptr);
    ~TQVRateCaptureView() override;

    void Load(const TCaptureLoad& What);
    void SetSpanText(const QString& Text);
    QString SpanText() const;
    void SetRangeColumnShown(bool Shown);
    // Asked after every scroll of the remittances (the monitor enables its
    // audit action from it).
    void SetOnRemittanceScrolled(std::function<void()> Handler) { m_onScrolled = std::move(Handler); }
    // FAD01 of the focused remittance, 0 when none.
    int CurrentRemittance() const { return m_currentRemittance; }
    QString FocusedAuditor();

    TMemTable& Takings() { return m_takings; }
    TMemTable& Loans() { return m_loans; }
    TMemTable& Remittances() { return m_remittances; }
    TMemTable& Payments() { return m_payments; }
    TQvGrid* TakingsGrid() const { return m_takingsGrid; }
    TQvGrid* RemittanceGrid() const { return m_remittanceGrid; }
    TQvGrid* PaymentsGrid() const { return m_paymentsGrid; }
    TQvGrid* LoansGrid() const { return m_loansGrid; }
    QList<TQvGrid*> MainGrids() const;

private:
    void RemittanceScrolled();
    static TQvGrid* NewGrid(QWidget* parent, const char* name, const QString& level);
    static void ShowSums(TQvGrid* grid, std::initializer_list<const char*> fields);

    bool m_cashierWindow;
    QLabel* m_span = nullptr;
    TQvGrid* m_takingsGrid = nullptr;
    TQvGrid* m_loansGrid = nullptr;
    TQvGrid* m_remittanceGrid = nullptr;
    TQvGrid* m_paymentsGrid = nullptr;
    TMemTable m_takings;
    TMemTable m_loans;
    TMemTable m_remittances;
    TMemTable m_payments;
    int m_currentRemittance = 0;
    bool m_loading = false;
    bool m_rangeShown = false;
    std::function<void()> m_onScrolled;
};
