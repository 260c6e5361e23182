/*
 * Builds the view shared by the charge monitor and the cashier window. A red span label sits above
 * two tabbed splitters: takings beside loans on top, and remittances beside the focused
 * remittance's payments below. Load opens takings, remittances and loans in one call from a
 * TCaptureLoad and sets footer sums. Each scroll of the remittance table then reloads the payments
 * for its FAD01 and calls the optional scrolled handler. While Load fills the tables, m_loading is
 * handed to the remittance update guard and RemittanceScrolled returns early; Load runs that step
 * once afterwards.
 */
#include "remit/uQVRate_CaptureView.h"

#include "data/CoreDataModule.h"
#include "data/uQvTableUpdate.h"
#include "frame/uQvFormat.h"
#include "ui/uQvGrid.h"

#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int RemittancesScript = 1153;
constexpr int LoansScript = 11174;
constexpr int PaymentsScript = 11171;

// Items for the loan nature column: values 1 to 3, each captioned by TCaptureRules::LoanNature for
// this window kind.
TQvEditorProperties NatureEditor(bool cashierWindow)
{
    TQvEditorProperties properties;
    properties.Kind = TQvEditorKind::ekImageCombo;
    for (int nature : {1, 2, 3})
        properties.EditItems.push_back({nature, TCaptureRules::LoanNature(nature, cashierWindow)});
    return properties;
}

} // namespace

TQVRateCaptureView::TQVRateCaptureView(bool CashierWindow, QWidget* parent) : QWidget(parent), m_cashierWindow(CashierWindow)
{
    m_span = new QLabel(this);
    m_span->setObjectName(QStringLiteral("lbl_Range"));
    m_span->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));

    // Only the captions differ by window kind; the takings and loan column specs are the same in
    // both.
    m_takingsGrid = NewGrid(this, "grd_Takings", CashierWindow ? QStringLiteral("支付记录") : QStringLiteral("支付方式记录"));
    m_takingsGrid->SetColumnSpecs({{"类别", QStringLiteral("类型")}, {"VBL14", QStringLiteral("结算方式")},
                                   {"VBL13", QStringLiteral("总存金额")}, {"VBL25", QStringLiteral("已缴合计")},
                                   {"NotJkMoney", QStringLiteral("应缴金额")}});
    m_loansGrid = NewGrid(this, "grd_Loans", CashierWindow ? QStringLiteral("缴款记录余额") : QStringLiteral("人员缴款记录余额"));
    m_loansGrid->SetColumnSpecs({{"FAK04", QStringLiteral("性质"), -1, 0, NatureEditor(CashierWindow)},
                                 {"FAK06", QStringLiteral("金额")}});
    m_remittanceGrid = NewGrid(this, "grd_Remittances", QStringLiteral("缴款记录"));
    std::vector<TQvColumnSpec> remittanceColumns = {
        {"NACF01", QStringLiteral("缴款范围")}, {"CreateDate", QStringLiteral("缴款日期")}, {"FAD02", QStringLiteral("缴款单号")},
        {"FAD08", QStringLiteral("结算金额")},  {"FAD16", QStringLiteral("起始时间")},   {"FAD10", QStringLiteral("截止时间")}};
    // The cashier window lists the registrant before the department and has no auditor or
    // audit-time column. The monitor adds both after the department.
    if (CashierWindow) {
        remittanceColumns.push_back({"BCE03A", QStringLiteral("登记人")});
        remittanceColumns.push_back({"BCK03", QStringLiteral("缴款部门")});
    } else {
        remittanceColumns.push_back({"BCK03", QStringLiteral("缴款部门")});
        remittanceColumns.push_back({"BCE03A", QStringLiteral("登记人")});
        remittanceColumns.push_back({"BCE03B", QStringLiteral("审核人")});
        remittanceColumns.push_back({"FAD15", QStringLiteral("审核时间")});
    }
    remittanceColumns.push_back({"FAD09", QStringLiteral("摘要")});
    m_remittanceGrid->SetColumnSpecs(std::move(remittanceColumns));
    m_paymentsGrid = NewGrid(this, "grd_Payments", QStringLiteral("支付记录"));
    m_paymentsGrid->SetColumnSpecs({{"VBL14", QStringLiteral("支付方式")}, {"VBL13", QStringLiteral("金额")}});

    // Every scroll of m_remittances drives the payments pane and the scrolled handler.
    m_remittances.Events().AfterScroll = [this](TMemTable&) { RemittanceScrolled(); };

    auto* top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(m_takingsGrid);
    top->addWidget(m_loansGrid);
    top->setStretchFactor(0, 3);
    auto* bottom = new QSplitter(Qt::Horizontal, this);
    bottom->addWidget(m_remittanceGrid);
    bottom->addWidget(m_paymentsGrid);
    bottom->setStretchFactor(0, 3);
    auto* topTabs = new QTabWidget(this);
    topTabs->addTab(top, QStringLiteral("暂存金额"));
    auto* bottomTabs = new QTabWidget(this);
    bottomTabs->addTab(bottom, QStringLiteral("缴款记录"));
    auto* panes = new QSplitter(Qt::Vertical, this);
    panes->addWidget(topTabs);
    panes->addWidget(bottomTabs);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_span);
    layout->addWidget(panes, 1);
}

TQVRateCaptureView::~TQVRateCaptureView()
{
    // The AfterScroll handler captures this, so it is removed before the member tables are
    // destroyed.
    m_remittances.Events().AfterScroll = nullptr;
}

// Shared grid setup: editing off, footer on, no grouping box and no column filtering.
TQvGrid* TQVRateCaptureView::NewGrid(QWidget* parent, const char* name, const QString& level)
{
    auto* grid = new TQvGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    TQvGridViewOptions options;
    options.Footer = true;
    options.GroupByBox = false;
    options.Editing = false;
    options.ColumnFiltering = false;
    grid->SetViewOptions(options);
    grid->SetLevelCaption(level);
    return grid;
}

QList<TQvGrid*> TQVRateCaptureView::MainGrids() const
{
    // Only the takings and remittance grids count as main grids; the loans and payments grids are
    // left out.
    return {m_takingsGrid, m_remittanceGrid};
}

// Fields with no column in the grid are skipped, so a script lacking a field simply shows no sum
// for it.
void TQVRateCaptureView::ShowSums(TQvGrid* grid, std::initializer_list<const char*> fields)
{
    grid->ClearFooterSummaries();
    for (const char* field : fields)
        if (const int column = grid->ColumnOfField(QString::fromUtf8(field)); column >= 0)
            grid->AddFooterSummary(column, TQvSummaryKind::skSum);
}

void TQVRateCaptureView::SetSpanText(const QString& Text)
{
    m_span->setText(Text);
}

QString TQVRateCaptureView::SpanText() const
{
    return m_span->text();
}

// The flag is stored so that Load can reapply it after binding the grids.
void TQVRateCaptureView::SetRangeColumnShown(bool Shown)
{
    m_rangeShown = Shown;
    if (const int column = m_remittanceGrid->ColumnOfField(QStringLiteral("NACF01")); column >= 0)
        m_remittanceGrid->SetColumnVisible(column, Shown);
}

void TQVRateCaptureView::Load(const TCaptureLoad& What)
{
    // Span bounds are narrowed by TCaptureRules and quoted. The takings and remittance scripts
    // take the same four arguments (start, end, cashier, range); the loan script takes only the
    // loan employee.
    const QString start = QuotedStr(TCaptureRules::StartBound(What.Span.Start));
    const QString end = QuotedStr(TCaptureRules::EndBound(What.Span.End));
    {
        const TQvControlsDisabled takings(m_takings);
        const TQvControlsDisabled loans(m_loans);
        // These guards last only for this block, so scrolls that happen during the open are not
        // handled.
        const TQvTableUpdate remittances(m_remittances, feAfterScroll, &m_loading);
        // Read at one moment: money remitted meanwhile shows either as taken
        // and not yet remitted, or in a remittance, never in both.
        CoreDM->OpenSQLTogether(
            {{m_takings, Format(CoreDM->GetScript(What.TakingsScript), {start, end, What.Cashier, What.Range})},
             {m_remittances, Format(CoreDM->GetScript(RemittancesScript), {start, end, What.Cashier, What.Range})},
             {m_loans, Format(CoreDM->GetScript(LoansScript), {What.LoanEmployee})}});
    }
    // All three grids are bound together on the first load; the takings grid's data set decides
    // whether that has happened.
    if (m_takingsGrid->DataSet() != &m_takings) {
        m_takingsGrid->SetDataSet(&m_takings);
        m_loansGrid->SetDataSet(&m_loans);
        m_remittanceGrid->SetDataSet(&m_remittances);
    }
    ShowSums(m_takingsGrid, {"VBL13", "VBL25", "NotJkMoney"});
    ShowSums(m_loansGrid, {"FAK06"});
    ShowSums(m_remittanceGrid, {"FAD08"});
    SetRangeColumnShown(m_rangeShown);
    // Called explicitly because scrolls were ignored during the load. It makes the payments and
    // m_currentRemittance match the remittance that is now focused.
    RemittanceScrolled();
}

void TQVRateCaptureView::RemittanceScrolled()
{
    if (m_loading)
        return;
    // With no remittance, the id becomes 0 and any open payments are emptied, so the pane keeps no
    // rows from an earlier remittance.
    if (!m_remittances.Active() || m_remittances.IsEmpty()) {
        m_currentRemittance = 0;
        if (m_payments.Active())
            m_payments.EmptyDataSet();
    } else {
        m_currentRemittance = m_remittances.FieldByName(QStringLiteral("FAD01")).AsInteger();
        const TQvControlsDisabled quiet(m_payments);
        // Payments are reopened on each scroll using the focused FAD01.
        CoreDM->OpenSQL(m_payments, Format(CoreDM->GetScript(PaymentsScript), {m_currentRemittance}), false, true, false);
    }
    // The payments grid is bound the first time its table is active.
    if (m_paymentsGrid->DataSet() != &m_payments && m_payments.Active())
        m_paymentsGrid->SetDataSet(&m_payments);
    ShowSums(m_paymentsGrid, {"VBL13"});
    // The handler is optional and runs after the payments are up to date.
    if (m_onScrolled)
        m_onScrolled();
}

QString TQVRateCaptureView::FocusedAuditor()
{
    if (!m_remittances.Active() || m_remittances.IsEmpty())
        return {};
    // FindField allows BCE03B to be missing from the result, in which case an empty string is
    // returned.
    const TField* auditor = m_remittances.FindField(QStringLiteral("BCE03B"));
    return auditor ? auditor->AsString() : QString();
}
