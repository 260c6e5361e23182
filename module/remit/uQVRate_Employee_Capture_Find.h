// The filter of the charge finance monitor and the cashier remittance
// window ("过滤设置"): the span of takings shown.  One dialog serves the
// module: made at its first use, hidden when closed, freed when the window
// that used it goes.
#pragma once

#include "data/uMemTable.h"
#include "ui/CForms.h"

#include <QDateTime>

class QCheckBox;
class QPushButton;
class TQvButtonEdit;
class TQvDateEdit;

class TFrmQVRate_Employee_Capture_Find : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrmQVRate_Employee_Capture_Find(QWidget* owner = nullptr);

    // Puts start, end and cashier into the dialog and, when Modal, shows
    // it: on OK Start and End take the dialog's values and FromLast is
    // cleared.  The modal result, 0 when not shown.
    static int Execute(QDateTime& Start, QDateTime& End, int Cashier, bool& FromLast, bool Modal, bool ShowPicker, int Range);
    // The one dialog, null before its first use.
    static TFrmQVRate_Employee_Capture_Find* Instance();
    static void FreeInstance();

    TQvDateEdit* StartEdit() const { return m_start; }
    TQvDateEdit* EndEdit() const { return m_end; }
    TQvButtonEdit* CashierEdit() const { return m_cashier; }
    int CashierId() const { return m_cashierId; }
    QPushButton* DefaultButton() const { return m_default; }
    QPushButton* OkButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Alt+B, Alt+E, Alt+M and F4; false for any other key.
    bool HandleKey(const QKeyEvent& event);
    void SetCashier(int Id);
    void PickCashier();
    void LastRemittanceToNow(bool On);
    void Defaults();

    TQvDateEdit* m_start = nullptr;
    TQvDateEdit* m_end = nullptr;
    TQvButtonEdit* m_cashier = nullptr;
    QCheckBox* m_fromLast = nullptr;
    QPushButton* m_default = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    TMemTable m_employees;
    int m_cashierId = 0;
    int m_range = 3;
    bool m_showPicker = true;
};
