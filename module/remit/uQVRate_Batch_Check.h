// The batch audit ("批量审核"): the remittances not yet audited (one given
// remittance, or all of a range); the user ticks those to audit, may edit
// their summaries, and saves them through the server's audit procedure.
#pragma once

#include "data/uMemTable.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"

class QToolBar;
class TQvButtonEdit;
class TQvGrid;
class TQvGroupEdit;

class TfrmQVRate_Batch_Check : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmQVRate_Batch_Check(QWidget* owner = nullptr);

    // The dialog for one remittance (FAD01) or -1 for all; 1 after a save.
    static int Execute(int Remittance);

    void SetRemittance(int Remittance) { m_remittance = Remittance; }
    void Reload();
    void Refresh();
    void SelectAll();
    void InvertSelection();
    // The summary box's two buttons: the focused row only, or every row.
    void UpdateSummary(bool AllRows);
    void Save();

    QAction* ActionNamed(const char* Name) const { return m_actions[Name]; }
    TMemTable& Remittances() { return m_rows; }
    TQvGrid* Grid() const { return m_grid; }
    TQvGroupEdit* RangeChoice() const { return m_rangeChoice; }
    TQvButtonEdit* SummaryBox() const { return m_summary; }
    int Range() const { return m_range; }
    QString PacketText() const { return m_packet; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RangeChosen();
    void SaveChecked();

    TQvActionSet m_actions;
    QToolBar* m_toolBar = nullptr;
    TQvGroupEdit* m_rangeChoice = nullptr;
    QAction* m_rangeChoiceAction = nullptr;
    TQvButtonEdit* m_summary = nullptr;
    TQvGrid* m_grid = nullptr;
    TMemTable m_rows;
    int m_remittance = -1;
    int m_range = 0;
    bool m_shown = false;
    QString m_packet;
};
