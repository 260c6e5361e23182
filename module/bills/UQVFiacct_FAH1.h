// The stock-in window: the bill kinds on the left, the stock-in records of
// the selected kind within the filter's span on the right; new records are
// entered in the record editor, records from which nothing was issued can
// be deleted.
#pragma once

#include "bills/UQVFiacct_FAH1_Rules.h"
#include "data/uMemTable.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"

class QAction;
class QListWidget;
class QMenu;
class QToolBar;
class TQvGrid;

class TfrmQVFiacct_FAH1 : public TCForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmQVFiacct_FAH1(QWidget* owner = nullptr);
    ~TfrmQVFiacct_FAH1() override;

    QListWidget* KindList() const { return m_kindList; }
    TQvGrid* StockGrid() const { return m_grid; }
    TMemTable& Records() { return m_records; }
    QAction* ActionNamed(const QString& name) const;
    const TStockInFilter& Filter() const { return m_filter; }
    // The kind id of the selected list item; -1 when none is selected.
    int CurrentKindId() const;

    void Refresh();
    void AddRecord();
    void DeleteRecord();
    void OpenFilter();

protected:
    void ProgramIDChanged() override;
    void DoFirstShow() override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void LoadKinds();

    TQvActionSet m_actions;
    QListWidget* m_kindList = nullptr;
    TQvGrid* m_grid = nullptr;
    QToolBar* m_toolBar = nullptr;
    TMemTable m_records;
    TStockInFilter m_filter;
};
