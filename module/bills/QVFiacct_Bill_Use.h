// The bill usage window: every use of a bill number within the conditions
// of the report definition "Invoice_Use_Info", grouped by bill type and day.
// A listed bill is printed again through the host's bill printing, under
// its number ("重打") or under the next one ("补打"); the invoice dialog is
// opened from here.
#pragma once

#include "bills/QVFiacct_Bill_UseRules.h"
#include "data/uMemTable.h"
#include "print/uReportFormatPicker.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"

#include <array>
#include <memory>

class QAction;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QToolBar;
class TQvButtonEdit;
class TQvGrid;
class TcxVerticalGridEx2;

class Tfrm_Bill_Use : public TCForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tfrm_Bill_Use(QWidget* owner = nullptr);
    ~Tfrm_Bill_Use() override;

    TQvGrid* UseGrid() const { return m_grid; }
    TcxVerticalGridEx2* Conditions() const { return m_conditions; }
    QGroupBox* ConditionBox() const { return m_conditionBox; }
    TMemTable& Uses() { return m_uses; }
    QAction* ActionNamed(const QString& name) const;
    TQvButtonEdit* BillNoEdit() const { return m_billNo; }
    QLineEdit* TitleEdit() const { return m_title; }
    QLineEdit* TaxpayerEdit() const { return m_taxpayer; }
    QPlainTextEdit* RemarkEdit() const { return m_remark; }
    QRadioButton* ReprintButton() const { return m_reprint; }
    QRadioButton* ReissueButton() const { return m_reissue; }
    // The format combos by bill kind 1–4.
    QComboBox* FormatCombo(int kind) const;
    // The chosen format of each kind (0 none).
    TBillUseRules::TFormats Formats() const;

    void Query();
    // Prints the current use again: 1 preview, 0 print.
    void PrintUse(int printMode);
    void MakeInvoice();

protected:
    void ProgramIDChanged() override;
    void DoFirstShow() override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildPrintPanel();
    QMenu* BuildFormatMenu();
    void FillFormats();
    void UseScrolled();
    void ReprintClicked();
    void ReissueClicked();
    void UncheckRadios();
    QString UseText(const char* field) const;

    TQvActionSet m_actions;
    TMemTable m_uses;
    TQvGrid* m_grid = nullptr;
    QToolBar* m_toolBar = nullptr;
    TQvButtonEdit* m_billNo = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_taxpayer = nullptr;
    QPlainTextEdit* m_remark = nullptr;
    QRadioButton* m_reprint = nullptr;
    QRadioButton* m_reissue = nullptr;
    QGroupBox* m_conditionBox = nullptr;
    TcxVerticalGridEx2* m_conditions = nullptr;
    std::array<std::unique_ptr<TReportFormatPicker>, 4> m_formatPickers;
    bool m_loading = false;
};
