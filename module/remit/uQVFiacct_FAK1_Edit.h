// The loan dialog ("借款"): a cash advance handed to a cashier, saved as a
// loan record through the server's loan procedure.
#pragma once

#include "data/uMemTable.h"
#include "ui/CForms.h"

class QPushButton;
class TQvEditorRow;
class TQvVerticalGrid;

class TfrmQVFiacct_FAK1_Edit : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmQVFiacct_FAK1_Edit(QWidget* owner = nullptr);
    ~TfrmQVFiacct_FAK1_Edit() override;

    // The dialog for a loan (-1: a new one); 1 after a save.
    static int Execute(int Loan);

    void SetLoan(int Loan) { m_loan = Loan; }
    void Load();
    void PickBorrower();
    void Confirm();

    TMemTable& Record() { return m_record; }
    TQvVerticalGrid* Grid() const { return m_grid; }
    TQvEditorRow* RowOf(const QString& Field) const;
    QPushButton* OkButton() const { return m_ok; }
    QString PacketText() const { return m_packet; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Save();

    TQvVerticalGrid* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    TMemTable m_record;
    int m_loan = -1;
    bool m_loaded = false;
    QString m_packet;
};
