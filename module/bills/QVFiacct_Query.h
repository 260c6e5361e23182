// The range list's query dialog: the registration date span and the
// receiver, remembered between uses as a small XML text.
#pragma once

#include "bills/QVFiacct_QueryRules.h"
#include "ui/CForms.h"

#include <functional>

class QCheckBox;
class QPushButton;
class TQvButtonEdit;
class TQvDateEdit;

class TfrmFiacct_Query : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmFiacct_Query(QWidget* owner = nullptr);

    // Shows the dialog over the saved state; on OK replaces the filter text
    // and the saved state and runs refresh.  Answers the modal result.
    static int Open(QString& filterText, QString& savedState, const std::function<void()>& refresh);

    TQvDateEdit* BeginEdit() const { return m_begin; }
    TQvDateEdit* EndEdit() const { return m_end; }
    TQvButtonEdit* ReceiverEdit() const { return m_receiver; }
    QCheckBox* DefaultBox() const { return m_default; }
    TQueryState State() const;
    void ShowState(const TQueryState& state);

protected:
    void CheckBeforeOK(bool& CanClose) override;

private:
    void PickReceiver();
    static TQueryState Defaults();

    TQvDateEdit* m_begin;
    TQvDateEdit* m_end;
    TQvButtonEdit* m_receiver;
    QCheckBox* m_default;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    int m_receiverId = 0;
};
