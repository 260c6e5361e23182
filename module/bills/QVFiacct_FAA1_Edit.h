// The issue editor: issues a range of bill numbers to a cashier ("Append")
// or changes an issued range ("Modify"), saves it as one XML packet through
// the server's range procedure and hands the saved row back to the list.
#pragma once

#include "bills/QVFiacct_FAA1_EditRules.h"
#include "data/uMemTable.h"
#include "ui/CForms.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TQvButtonEdit;
class TQvDateEdit;
class TQvGroupEdit;

class TFrmQVFiacct_FAA1_Edit : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrmQVFiacct_FAA1_Edit(QWidget* owner = nullptr);

    // Shows the editor modally for the range; on OK puts the saved row into
    // the caller's table.  Answers the modal result.
    static int Open(const QString& mode, TMemTable& rangeTable, int kindId, int rangeId);

    void Prepare(const QString& mode, int kindId, int rangeId);
    TMemTable& Row() { return m_row; }
    int RangeId() const { return m_rangeId; }
    QString PacketText() const { return m_packet; }

    QComboBox* KindCombo() const { return m_kind; }
    TQvButtonEdit* StockEdit() const { return m_stock; }
    TQvButtonEdit* ReceiverEdit() const { return m_receiver; }
    QLineEdit* InvoiceCodeEdit() const { return m_invoiceCode; }
    QLineEdit* PrefixEdit() const { return m_prefix; }
    QLineEdit* StartEdit() const { return m_start; }
    QLineEdit* PrefixDisplay() const { return m_prefixDisplay; }
    QLineEdit* EndEdit() const { return m_end; }
    QComboBox* NatureCombo() const { return m_nature; }
    QComboBox* UseStyleCombo() const { return m_useStyle; }
    QLineEdit* BatchEdit() const { return m_batch; }
    TQvGroupEdit* PlacesGroup() const { return m_places; }
    QPlainTextEdit* Memo() const { return m_memo; }
    QPushButton* OkButton() const { return m_ok; }

    // The receiver and stock-in record the search windows picked.
    void TakeReceiver(int employeeId, const QString& name);
    void TakeStockIn(int stockId, const QString& name, const QString& prefix, const QString& first,
                     const QString& last);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void AllowEnterAsTab(bool& Allow, QWidget* Control) override;
    void FormCloseQuery(bool& CanClose) override;

private:
    void BuildControls();
    void LoadData();
    void ShowStoredRow();
    void ShowUseStyles(bool sharedBills);
    void FillBillKinds();
    void MarkEdited();
    void PrefixTyped();
    void NumbersChanged();
    void EndLeft();
    void PickReceiver();
    void PickStockIn();
    void Confirm();
    void Save();
    void WriteControlsToRow();
    void FillDerivedFields();
    QString BuildPacket();
    // The saved row read back from the server.
    void ReadSavedRow();
    QStringList MemoLines() const;
    void SetMemoLines(const QStringList& lines);
    QWidget* FieldControl(TIssueField field) const;
    QString ScriptValue(int scriptNo, const QString& field);

    QComboBox* m_kind = nullptr;
    TQvButtonEdit* m_stock = nullptr;
    TQvButtonEdit* m_receiver = nullptr;
    QLineEdit* m_invoiceCode = nullptr;
    QLineEdit* m_prefix = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_prefixDisplay = nullptr;
    QLineEdit* m_end = nullptr;
    QComboBox* m_nature = nullptr;
    QComboBox* m_useStyle = nullptr;
    QLineEdit* m_batch = nullptr;
    TQvDateEdit* m_date = nullptr;
    TQvGroupEdit* m_places = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;

    TMemTable m_row;
    TMemTable m_kinds;
    QString m_mode;
    int m_kindId = -1;
    int m_rangeId = -1;
    int m_receiverId = 0;
    bool m_rangeFromStock = false;
    bool m_loaded = false;
    bool m_showing = false;
    QString m_packet;
};
