// The stock-in record editor: one stock-in record in a property grid bound
// to its row, saved as an XML packet through the server's stock-in
// procedure.
#pragma once

#include "bills/UQVRate_FAH1_EditRules.h"
#include "data/uMemTable.h"
#include "ui/CForms.h"

class QPushButton;
class TQvEditorRow;
class TQvVerticalGrid;

class TfrmQVRate_FAH1_Update : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmQVRate_FAH1_Update(QWidget* owner = nullptr);

    // Shows the editor for the record (0 or less: a new one) modally;
    // answers the modal result.
    static int Open(int recordId);

    void SetRecordId(int recordId) { m_recordId = recordId; }
    int RecordId() const { return m_recordId; }
    TMemTable& Row() { return m_row; }
    TQvVerticalGrid* Grid() const { return m_grid; }
    // The row of a field (AAK01, FAH06, FAH22, FAH07, FAH10, FAH11, FAH12,
    // BCE03A, BCE03B, FAH21).
    TQvEditorRow* RowOf(const QString& field) const;
    QPushButton* OkButton() const { return m_ok; }
    QString PacketText() const { return m_packet; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildGrid();
    void LoadRecord();
    void PickKeeper();
    void Confirm();
    QString FieldText(const char* name) const;
    QString BuildPacket();
    void Save();

    TQvVerticalGrid* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    TMemTable m_row;
    int m_recordId = 0;
    bool m_loaded = false;
    QString m_packet;
};
