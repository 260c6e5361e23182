// The invoice dialog: a free-standing invoice with its bill type, number,
// format, title, taxpayer id, total and memo, the total spread over the
// fee items, printed through the report engine (preview, design, issue)
// and recorded with its pages by QVFiacct_Make_Invoice.  A plain dialog,
// not one of the module's base forms.
#pragma once

#include "data/uMemTable.h"
#include "print/uReportFormatPicker.h"

#include <QDialog>

class QPushButton;
class TQvEditorRow;
class TQvGrid;
class TQvVerticalGrid;

class Tfrm_Make_Invoice : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Make_Invoice(QWidget* owner = nullptr);
    ~Tfrm_Make_Invoice() override;

    // Shows the dialog modally; the modal result (1 issued, 2 cancelled).
    static int Open(QWidget* owner);

    TQvVerticalGrid* InfoGrid() const { return m_info; }
    TQvGrid* FeeGrid() const { return m_feeGrid; }
    TMemTable& Fees() { return m_fees; }
    TMemTable& InvoiceInfo() { return m_invoice; }
    // The editor row of an invoice field (BillType, BillNo, FormatId,
    // InvoiceTitle, InvoiceId, InvoiceMoney, Memo).
    TQvEditorRow* RowOf(const QString& field) const;
    int FormatId() const { return m_format.ReportId(); }
    int PageCount() const { return m_pageCount; }
    QPushButton* Button(const QString& name) const;

    // 0 issue, 1 preview, 2 design.
    void PrintStep(int mode);
    void Issue();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildInfoGrid();
    void BuildFeeGrid();
    void Load();
    void CopyEditors();
    QString BuildPacket();
    void CheckFee(TMemTable& fees);
    Currency FeeSum() const;
    Currency Total() const;

    TMemTable m_invoice;
    TMemTable m_fees;
    // The fee amounts as posted, by row: the cell check needs the value
    // before the edit and the sum the footer shows.
    QList<Currency> m_posted;
    TQvVerticalGrid* m_info = nullptr;
    TQvGrid* m_feeGrid = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_design = nullptr;
    QPushButton* m_issue = nullptr;
    QPushButton* m_cancel = nullptr;
    TReportFormatPicker m_format{QStringLiteral("MakeInvoice")};
    int m_pageCount = 0;
    bool m_loaded = false;
};
