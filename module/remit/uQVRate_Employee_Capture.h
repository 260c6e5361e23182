// The charge finance monitor ("收费财务监控"): the cashiers on the left; for
// the chosen one, within a span, the money held and not yet remitted per
// payment kind, loans and balances, and the remittances with their payment
// kinds.  From here the finance office remits for a cashier, audits
// remittances, hands out a cash advance and prints the slip.
#pragma once

#include "data/uMemTable.h"
#include "print/uReportFormatPicker.h"
#include "remit/uQVRate_CaptureView.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"

#include <QDateTime>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QToolBar;

// The cashier a list item stands for.
struct FChargeEmp {
    int BCE01 = 0;
    int BCK01 = 0;
    QString BCE02;
    QString BCE03;
    QString BCK02;
    QString BCK03;
};

class TFrmQVRate_Employee_Capture : public TCForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrmQVRate_Employee_Capture(QWidget* owner = nullptr);
    ~TFrmQVRate_Employee_Capture() override;

    void ListCashiers(bool OnlyWithMoney, bool LargeIcons);
    void LoadCashier(int Cashier);
    void ShowRange();
    void Remit();
    void Audit(bool One);
    void Lend();
    void Refresh();
    void OpenFilter();
    void OpenParameters();
    void PrintReport(TReportFormatPicker::TPrintMode Mode);
    // A click on the list item at Index.
    void SelectCashier(int Index);

    QAction* ActionNamed(const char* Name) const { return m_actions[Name]; }
    QListWidget* CashierList() const { return m_list; }
    TQVRateCaptureView* View() const { return m_view; }
    TMemTable& Cashiers() { return m_cashiers; }
    int CurrentCashier() const { return m_cashier; }
    int SelectedIndex() const { return m_selected; }
    QDateTime Start() const { return m_start; }
    QDateTime End() const { return m_end; }
    bool StartFromLastRemittance() const { return m_fromLast; }
    int ReportId() const { return m_report.ReportId(); }
    QComboBox* ReportPicker() const { return m_report.List(); }

protected:
    void ProgramIDChanged() override;
    void DoFirstShow() override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void ItemSelected();
    void SetViewMode(int Mode);
    void RemittanceScrolled();
    FChargeEmp SelectedCashier() const;
    // The cashier of a list item, whose data is its index in m_listed (no
    // type of the plug-in goes into a QVariant: Qt's type registry would
    // keep pointing into the plug-in after it is unloaded).
    FChargeEmp CashierOf(const QListWidgetItem* item) const;

    TQvActionSet m_actions;
    QToolBar* m_toolBar = nullptr;
    QListWidget* m_list = nullptr;
    QList<FChargeEmp> m_listed;  // the cashiers of m_list's items, in order
    TQVRateCaptureView* m_view = nullptr;
    TMemTable m_cashiers;
    int m_cashier = 0;
    int m_selected = 0;
    TReportFormatPicker m_report{QStringLiteral("HIS.S.0000100")};
    QDateTime m_start;
    QDateTime m_end;
    bool m_fromLast = true;
};
