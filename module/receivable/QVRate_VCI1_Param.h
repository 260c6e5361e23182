// The receivable settings dialog ("参数设置"): the four switches and the
// print mode the collection editor reads, stored as the user's parameters.
#pragma once

#include "receivable/QVRate_VCI_Rules.h"
#include "ui/CForms.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

class Tfrm_VCI1_Param : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tfrm_VCI1_Param(QWidget* owner = nullptr);

    // Shows the dialog modally; answers the modal result.
    static int Execute();

    // The check box of setting 2-5, the radio button of print mode 0-2.
    QCheckBox* SwitchBox(int number) const;
    QRadioButton* PrintButton(int mode) const;
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    TReceivableSettings Settings() const;
    void ShowSettings(const TReceivableSettings& settings);
    // Reads the stored settings into the controls.
    void LoadSettings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Confirm();

    QList<QCheckBox*> m_switches;       // settings 2-5
    QList<QRadioButton*> m_printModes;  // 0 print, 1 no printing, 2 ask
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_loaded = false;
};
