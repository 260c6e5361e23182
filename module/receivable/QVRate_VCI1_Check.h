// The batch audit of collections ("批量审核"): the collections not yet
// audited, ticked one by one or all at once, audited together.
#pragma once

#include "data/uMemTable.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"

class QAction;
class TQvGrid;

class TfrmQVRate_VCI1_Check : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmQVRate_VCI1_Check(QWidget* owner = nullptr);
    ~TfrmQVRate_VCI1_Check() override;

    // Shows the dialog modally; answers the modal result (OK after an audit).
    static int Execute();

    TQvGrid* Grid() const { return m_grid; }
    TMemTable& Rows() { return m_rows; }
    QAction* ActionNamed(const QString& name) const;

    void Refresh();
    void SelectAll();
    void InvertSelection();
    void Save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Sets `selected` of every row by its old value, keeping the focused row.
    void SetSelection(const std::function<int(int)>& change);
    QString BuildPacket();

    TQvActionSet m_actions;
    TQvGrid* m_grid = nullptr;
    TMemTable m_rows;
    bool m_loaded = false;
};
