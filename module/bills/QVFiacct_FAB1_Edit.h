// The write-off dialog: writes off one bill or a run of consecutive bills of
// an issue range as spoiled or lost, proposing the range's next number and
// showing what is already used.
#pragma once

#include "bills/QVFiacct_FAB1_EditRules.h"
#include "data/uMemTable.h"
#include "ui/CForms.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TQvButtonEdit;
class TQvDateEdit;

class Tfrm_QVFiacct_FAB1 : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tfrm_QVFiacct_FAB1(QWidget* owner = nullptr);

    // Shows the dialog for the range modally; answers the modal result (OK
    // when a write-off was recorded).
    static int Open(int rangeId);

    void SetRangeId(int rangeId) { m_rangeId = rangeId; }
    QLineEdit* KindEdit() const { return m_kind; }
    QRadioButton* SingleButton() const { return m_single; }
    QRadioButton* MultipleButton() const { return m_multiple; }
    QLineEdit* StartEdit() const { return m_start; }
    QLineEdit* EndEdit() const { return m_end; }
    TQvButtonEdit* PersonEdit() const { return m_person; }
    TQvDateEdit* DateEdit() const { return m_date; }
    QPlainTextEdit* Memo() const { return m_memo; }
    QPushButton* OkButton() const { return m_ok; }
    int PersonId() const { return m_personId; }

protected:
    void showEvent(QShowEvent* event) override;
    void AllowEnterAsTab(bool& Allow, QWidget* Control) override;

private:
    void BuildControls();
    void LoadRange();
    QString NextBill();
    QString ScriptValue(int scriptNo);
    void ModeChanged();
    void NumberLeft(QLineEdit* field);
    void PickPerson();
    void Confirm();
    bool SpanHasUsedNumber();
    QDate IssueDate();
    void WriteOff();
    QWidget* FieldControl(TWriteOffField field) const;

    QLineEdit* m_kind = nullptr;
    QRadioButton* m_single = nullptr;
    QRadioButton* m_multiple = nullptr;
    QLineEdit* m_prefix = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_prefixAgain = nullptr;
    QLineEdit* m_end = nullptr;
    TQvButtonEdit* m_person = nullptr;
    TQvDateEdit* m_date = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;

    TMemTable m_range;
    int m_rangeId = 0;
    int m_personId = 0;
    int m_digits = 0;
    bool m_loaded = false;
};
