// The cashier remittance window ("收费员缴款"): the signed-in cashier's money
// in hand per payment kind, loans and balances, and the remittances made;
// the cashier chooses outpatient, inpatient or both, remits in the
// remittance editor, settles the card terminal and prints the slip.
#pragma once

#include "print/uReportFormatPicker.h"
#include "remit/uQVRate_CaptureView.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"

#include <QDateTime>

class QComboBox;
class QToolBar;
class TQvGroupEdit;

class TFrmQVRate_EmpPerson_Caption : public TCForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrmQVRate_EmpPerson_Caption(QWidget* owner = nullptr);
    ~TFrmQVRate_EmpPerson_Caption() override;

    void LoadCashier(int Employee);
    void ShowRange();
    void Remit(bool CheckRange);
    void Refresh();
    void OpenFilter();
    void SettleTerminal();
    void PrintReport(TReportFormatPicker::TPrintMode Mode);

    QAction* ActionNamed(const char* Name) const { return m_actions[Name]; }
    TQVRateCaptureView* View() const { return m_view; }
    TQvGroupEdit* RangeChoice() const { return m_rangeChoice; }
    bool RangeChoiceShown() const { return m_rangeChoiceShown; }
    QComboBox* ReportPicker() const { return m_report.List(); }
    int Range() const { return m_range; }
    int ReportId() const { return m_report.ReportId(); }
    QDateTime Start() const { return m_start; }
    QDateTime End() const { return m_end; }

protected:
    void ProgramIDChanged() override;
    void DoFirstShow() override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void RangeChosen();

    TQvActionSet m_actions;
    QToolBar* m_toolBar = nullptr;
    TQvGroupEdit* m_rangeChoice = nullptr;
    QAction* m_rangeChoiceAction = nullptr;
    TQVRateCaptureView* m_view = nullptr;
    int m_range = 3;
    TReportFormatPicker m_report{QStringLiteral("HIS.S.0000100")};
    QDateTime m_start;
    QDateTime m_end;
    bool m_rangeChoiceShown = false;
};
