// The receivables window ("应收款管理", command 36): the collections of a
// time span and operator, with the receivable lines and payment kinds of the
// focused one; unaudited collections are cancelled here and audited in a
// batch, the filter and the receivable settings are edited from here, and
// the receipt of the focused collection is printed, previewed or designed.
#pragma once

#include "receivable/QVRate_VCI_Rules.h"
#include "data/uMemTable.h"
#include "print/uReportFormatPicker.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"

#include <QStringList>

class QAction;
class QComboBox;
class QToolBar;
class TQvGrid;

class TfrmQVRate_VCI : public TCForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmQVRate_VCI(QWidget* owner = nullptr);
    ~TfrmQVRate_VCI() override;

    TQvGrid* CollectionGrid() const { return m_collectionGrid; }
    TQvGrid* PaymentGrid() const { return m_paymentGrid; }
    TQvGrid* LineGrid() const { return m_lineGrid; }
    TMemTable& Collections() { return m_collections; }
    TMemTable& Lines() { return m_lines; }
    TMemTable& Payments() { return m_payments; }
    QAction* ActionNamed(const QString& name) const;
    const QStringList& FilterLines() const { return m_filterLines; }
    const TCollectionFilter& Filter() const { return m_filter; }
    int CurrentCollection() const { return m_current; }
    QComboBox* ReportPicker() const { return m_report.List(); }
    int ReportId() const { return m_report.ReportId(); }

    void LoadCollections();
    void AddCollection();
    void CancelCollection();
    void AuditCollections();
    void OpenFilter();
    void OpenParameters();
    // The receipt of the focused collection; nothing when none is listed.
    void PrintReceipt(TReportFormatPicker::TPrintMode Mode);

protected:
    void ProgramIDChanged() override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void CollectionScrolled();
    bool CollectionsEmpty() const { return !m_collections.Active() || m_collections.IsEmpty(); }

    TQvActionSet m_actions;
    QToolBar* m_toolBar = nullptr;
    TQvGrid* m_collectionGrid = nullptr;
    TQvGrid* m_paymentGrid = nullptr;
    TQvGrid* m_lineGrid = nullptr;
    TMemTable m_collections;
    TMemTable m_lines;
    TMemTable m_payments;
    TReportFormatPicker m_report{QStringLiteral("QV.Rate.U.000001")};
    QStringList m_filterLines;
    TCollectionFilter m_filter;
    int m_current = 0;
    bool m_loading = false;
    bool m_footersAdded = false;
};
