// The recovery dialog: takes back from a cashier the part of an issue range
// not yet used, between a first and a last number the user confirms.
#pragma once

#include "ui/CForms.h"

class QPushButton;
class TQvEditorRow;
class TQvVerticalGrid;

class Tfrm_Recover_Bill : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tfrm_Recover_Bill(QWidget* owner = nullptr);

    // Shows the dialog for the range modally; answers the modal result (OK
    // when the recovery was recorded).
    static int Open(int rangeId);

    void SetRangeId(int rangeId) { m_rangeId = rangeId; }
    TQvVerticalGrid* Grid() const { return m_grid; }
    TQvEditorRow* PlaceRow() const { return m_place; }
    TQvEditorRow* TypeRow() const { return m_type; }
    TQvEditorRow* ReceiverRow() const { return m_receiver; }
    TQvEditorRow* StartRow() const { return m_start; }
    TQvEditorRow* EndRow() const { return m_end; }
    TQvEditorRow* RemarkRow() const { return m_remark; }
    QPushButton* RecoverButton() const { return m_recover; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadRange();
    void Recover();
    void RunRecovery();

    TQvVerticalGrid* m_grid = nullptr;
    TQvEditorRow* m_place = nullptr;
    TQvEditorRow* m_type = nullptr;
    TQvEditorRow* m_receiver = nullptr;
    TQvEditorRow* m_start = nullptr;
    TQvEditorRow* m_end = nullptr;
    TQvEditorRow* m_remark = nullptr;
    QPushButton* m_recover = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_rangeId = 0;
    bool m_loaded = false;
};
