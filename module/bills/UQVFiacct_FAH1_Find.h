// The stock-in window's filter dialog: the stock-in date span and the person
// who took the paper in.
#pragma once

#include "bills/UQVFiacct_FAH1_Rules.h"
#include "ui/CForms.h"

class QCheckBox;
class QPushButton;
class TQvButtonEdit;
class TQvDateEdit;

class TfrmQVFiacct_FAH1_Find : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmQVFiacct_FAH1_Find(QWidget* owner = nullptr);

    // Shows the dialog over the filter; on OK writes the dialog's filter
    // back.  Answers the modal result.
    static int Open(TStockInFilter& filter);

    TQvDateEdit* BeginEdit() const { return m_begin; }
    TQvDateEdit* EndEdit() const { return m_end; }
    TQvButtonEdit* PersonEdit() const { return m_person; }
    QCheckBox* DefaultBox() const { return m_default; }
    QPushButton* OkButton() const { return m_ok; }
    TStockInFindState State() const;
    void ShowState(const TStockInFindState& state);

protected:
    void CheckBeforeOK(bool& CanClose) override;
    void AllowEnterAsTab(bool& Allow, QWidget* Control) override;

private:
    void PickPerson();

    TQvDateEdit* m_begin;
    TQvDateEdit* m_end;
    TQvButtonEdit* m_person;
    QCheckBox* m_default;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    int m_personId = 0;
};
