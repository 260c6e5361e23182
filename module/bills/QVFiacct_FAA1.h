// The bill management window: the bill kinds on the left, the issue ranges
// of the selected kind with the usage statistics of the current range on the
// right, and the range actions (issue, edit, delete, nature, recount).
#pragma once

#include "data/uMemTable.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"

#include <QString>

// The tables are returned by reference, so callers that move or change rows through Kinds, Ranges
// or Usage act on the window's own data.
class QAction;
class QListWidget;
class QMenu;
class QToolBar;
class TQvGrid;

// The forward-declared widgets are held as raw pointers that start as null. The three TMemTable
// members are held by value, so each lives exactly as long as the window.
class TFrmQVFiacct_FAA1 : public TCForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFrmQVFiacct_FAA1(QWidget* owner = nullptr);
    ~TFrmQVFiacct_FAA1() override;

    QListWidget* KindList() const { return m_kindList; }
    TQvGrid* RangeGrid() const { return m_rangeGrid; }
    TQvGrid* UsageGrid() const { return m_usageGrid; }
    TMemTable& Kinds() { return m_kinds; }
    TMemTable& Ranges() { return m_ranges; }
    TMemTable& Usage() { return m_usage; }
    QAction* ActionNamed(const QString& name) const;
    const QString& FilterText() const { return m_filterText; }
    const QString& QueryState() const { return m_queryState; }
    int CurrentKindId() const { return m_kindId; }

    void ReloadRanges();
    void AddRange();
    void EditRange();
    void DeleteRange();
    void SwitchNature();
    void ReconcileRemaining();
    void WriteOff();
    void RecoverBills();
    void OpenParameters();
    void OpenFilter();

protected:
    void ProgramIDChanged() override;
    void DoFirstShow() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildRangeGrid();
    void BuildUsageGrid();
    void LoadKinds();
    void KindClicked();
    int KindIdOf(const QString& caption);
    void RangeScrolled();
    // Gives true both when the range table is not open and when it is open with no rows, so one
    // test covers both cases.
    bool RangesEmpty() const { return !m_ranges.Active() || m_ranges.IsEmpty(); }

    TQvActionSet m_actions;
    QListWidget* m_kindList = nullptr;
    TQvGrid* m_rangeGrid = nullptr;
    TQvGrid* m_usageGrid = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_basicMenu = nullptr;
    TMemTable m_kinds;
    TMemTable m_ranges;
    TMemTable m_usage;
    // Starts at -1; CurrentKindId returns this until some member assigns a kind.
    int m_kindId = -1;
    int m_kindRowAtPress = -1;
    // Starts at 0, unlike the kind id, which starts at -1.
    int m_rangeId = 0;
    QString m_filterText;
    QString m_queryState;
    // Starts false.
    bool m_loading = false;
};
