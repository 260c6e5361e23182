// The remittance parameters ("参数设置"): whether remittances are split
// into outpatient and inpatient.
#pragma once

#include "ui/CForms.h"

class QCheckBox;
class QPushButton;

class Tfrm_Capture_Paramters : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tfrm_Capture_Paramters(QWidget* owner = nullptr);

    static int Execute();

    QCheckBox* SplitBox() const { return m_split; }
    QPushButton* OkButton() const { return m_ok; }
    void Confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_split = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_loaded = false;
};
