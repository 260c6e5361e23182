// The collection editor ("收款"): a unit or a patient picked, its open
// receivable lines loaded, the paid amount spread over the chosen lines and
// over the payment kinds, saved through the collection procedure and the
// receipt printed.
#pragma once

#include "receivable/QVRate_VCI_Rules.h"
#include "data/uMemTable.h"
#include "ui/CForms.h"
#include "ui/uQvActionSet.h"
#include "ui/uRateCommonEx.h"

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class TcxVerticalGridEx2;
class TQVDefineFields;
class TQvEditorRow;
class TQvGrid;
class TQvVerticalGrid;

class TfrmQVRate_VCI1_Edit : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmQVRate_VCI1_Edit(QWidget* owner = nullptr);
    ~TfrmQVRate_VCI1_Edit() override;

    // Shows the editor modally; OK after a collection was saved.
    static int Execute();

    static inline const QString ReportCode = QStringLiteral("QV.Rate.U.000001");
    static inline const QString SettingsFile = QStringLiteral("VCIParam.ini");

    TQvVerticalGrid* HeaderGrid() const { return m_headerGrid; }
    TQvVerticalGrid* PaymentGrid() const { return m_paymentGrid; }
    TQvVerticalGrid* AttributeGrid() const { return m_attributeGrid; }
    TQvGrid* LineGrid() const { return m_lineGrid; }
    TcxVerticalGridEx2* SearchGrid() const { return m_searchGrid; }
    QGroupBox* SearchBox() const { return m_searchBox; }
    QCheckBox* CombinedSearch() const { return m_combined; }
    QLabel* SelectedLabel() const { return m_selectedLabel; }
    TMemTable& Header() { return m_header; }
    TMemTable& Lines() { return m_lines; }
    TPaymentTable& Payments() { return *m_payments; }
    TQvEditorRow* RowOf(const QString& field) const;
    QAction* ActionNamed(const QString& name) const;
    int NewCollection() const { return m_newCollection; }
    // Where the combined-search switch is kept between sessions.
    static QString SettingsPath();

    void PickUnit();
    void PickPatient();
    // The condition text of a debtor's open lines: a patient (kind 0) or a
    // unit by name (kind 1).
    static QString DebtorCondition(int patient, const QString& unit, int kind);
    // Loads the lines report's rows for the condition text, as after a
    // pick; AskConditions: the report's condition dialog comes first (false:
    // the host's condition service answers without asking).
    void LoadLines(const QString& condition, bool askConditions = true);
    void Search();
    void SelectAll();
    void InvertSelection();
    // The header's paid amount changed (validated) and spread.
    void PaidEntered(const QVariant& value);
    // The "√" button: the paid amount as typed, spread over the lines.
    void SpreadTyped();
    // A line posted by the user: its tick or its paid amount changed.
    void LineEdited();
    void Save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void SetUpCollection();
    void ReadSettings();
    void LinesLoaded(bool recomputePaid);
    void SpreadOverLines(Currency amount);
    std::vector<TDueLine> ReadLines();
    void WriteLines(const std::vector<TDueLine>& lines);
    void SetHeader(const QString& field, const QVariant& value);
    void ShowSelected(Currency due);
    void SetSelection(const std::function<int(int)>& change);
    // The ticks as last seen, to tell a tick from a paid amount on a post.
    void RememberSelection();
    void PaymentChanged(TPaymentTable& table, const QVariant& value, TField& field);
    void NumberButton(const QString& code);
    QString BuildPacket();
    void Print();
    bool LinesEmpty() const { return !m_lines.Active() || m_lines.IsEmpty(); }

    TQvActionSet m_actions;
    QCheckBox* m_combined = nullptr;
    QComboBox* m_reportPicker = nullptr;
    QGroupBox* m_searchBox = nullptr;
    QWidget* m_attributePanel = nullptr;
    TcxVerticalGridEx2* m_searchGrid = nullptr;
    TQvVerticalGrid* m_headerGrid = nullptr;
    TQvEditorRow* m_paidRow = nullptr;
    TQvVerticalGrid* m_attributeGrid = nullptr;
    TQvVerticalGrid* m_paymentGrid = nullptr;
    TQvGrid* m_lineGrid = nullptr;
    QLabel* m_selectedLabel = nullptr;
    TMemTable m_header;
    TMemTable m_lines;
    std::unique_ptr<TPaymentTable> m_payments;
    std::unique_ptr<TQVDefineFields> m_attributes;
    TReceivableSettings m_settings;
    bool m_attributesShown = false;
    int m_patient = 0;
    int m_newCollection = 0;
    int m_reportId = 0;
    bool m_shown = false;
    bool m_spreading = false;
    std::vector<bool> m_chosen;
    QString m_errorRow;
};
