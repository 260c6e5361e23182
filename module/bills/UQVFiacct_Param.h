// The bill management switches (shared bills, managed places, recount by
// cashiers, ranges from stock-in records, remittance reminder).
#pragma once

#include "bills/UQVFiacct_ParamRules.h"
#include "ui/CForms.h"

class QCheckBox;
class QPushButton;
class TQvGroupEdit;

class TfrmQvFiacct_Param : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmQvFiacct_Param(QWidget* owner = nullptr);

    QCheckBox* SwitchBox(int item) const;
    QCheckBox* DefaultBox() const { return m_default; }
    TQvGroupEdit* PlacesGroup() const { return m_places; }
    TBillSwitches Switches() const;
    void ShowSwitches(const TBillSwitches& switches);
    // Reads the stored switches into the controls.
    void LoadSwitches();
    // Stores the switches in their fixed order; an Exception on failure.
    void SaveSwitches() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Confirm();

    QCheckBox* m_shared;
    QCheckBox* m_checkRemaining;
    QCheckBox* m_rangeFromStock;
    QCheckBox* m_remindRemaining;
    TQvGroupEdit* m_places;
    QCheckBox* m_default;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_loaded = false;
};
