/*
 * Runs the remittance dialog for one cashier. A vertical grid of totals sits above grids of
 * settlements, prepayments and income items, and Refresh reads them all in one call up to the
 * chosen remittance moment. Execute checks the remit privilege, sets the moment from the cut-off
 * user parameter, sets the cashier and refreshes before showing. TAllCaptureRules supplies the
 * sums, default moment, loan hand-in and validation. Save validates, sends an XML packet to the
 * entry procedure, keeps the new id, reveals preview and print, may run a POS settlement and a
 * remaining-bills message, then refreshes. PrintSlip moves the start to the cashier's latest
 * remittance end, reloads prepayments and prints the slip for the saved id.
 */
#include "remit/uQVRate_Employee_AllCaptureEdit.h"

#include "data/CoreDataModule.h"
#include "data/uDataSetXML.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "data/uQvTableUpdate.h"
#include "frame/uCommonUtils.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "frame/uQvFormat.h"
#include "frame/uQvUserInfo.h"
#include "print/uCommonPOS.h"
#include "print/uPrintPackage.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvVerticalGrid.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Command whose privilege Execute checks before building the dialog.
constexpr int RemitCommand = 33;
constexpr int LoanScript = 11175;
constexpr int BalanceScript = 11176;
constexpr int SettlementScript = 1871;
constexpr int PrepaymentScript = 1872;
constexpr int IncomeScript = 16671;
constexpr int RemainingBillsScript = 20381;
constexpr int ProductId = 100;
constexpr int RemittanceProgram = 103010;
constexpr int CutOffKind = 56;
constexpr int BillProgram = 101001;
constexpr int RemainingBillsParameter = 55;
const QString ReportCode = QStringLiteral("HIS.S.0000100");
// The XML parameter is spelled :XMl, and SaveChecked binds it by that same name. :Id out returns
// the new remittance id.
const QString SaveStatement = QStringLiteral("Exec QVRate_Contributions_Entry :XMl, :Id out , :ACF01 ");
// Latest remittance end (FAD10) for one FAD04; PrintSlip binds the cashier's id to it.
const QString LatestEndStatement = QStringLiteral("SELECT TOP 1 Max(FAD10) FAD10 FROM FAD1 WHERE FAD04 = :FAD04");
// Fixed lower bound for prepayments: the prepayment script always reads from this moment, not from
// m_start, and it is also the text of the start row.
const QString PrepaymentStart = QStringLiteral("1900-1-1 00:00:00.001");

TQvEditorProperties Editor(TQvEditorKind kind, bool readOnly)
{
    TQvEditorProperties properties;
    properties.Kind = kind;
    properties.ReadOnly = readOnly;
    return properties;
}

// Returns the named field of the query's first row, or an invalid QVariant when the result is
// closed or empty.
QVariant FirstValue(TQvQuery& query, const QString& field)
{
    TMemTable& rows = query.DataSet();
    if (!rows.Active() || rows.IsEmpty())
        return {};
    rows.First();
    return rows.FieldByName(field).Value();
}

// The lines as the editor adds them up; amounts are read as exact money
// whatever type the driver gave the column.
Currency FirstMoney(TMemTable& rows, const QString& field)
{
    // A closed or empty table gives a default-constructed Currency.
    if (!rows.Active() || rows.IsEmpty())
        return {};
    rows.First();
    return rows.FieldByName(field).AsCurrency();
}

// Collects one line per row from VBL14, the given amount field and VBL15. It then rewinds to the
// first row so the cursor is not left past the end. A closed or empty table gives no lines.
std::vector<TRemitLine> LinesOf(TMemTable& table, const QString& amountField)
{
    std::vector<TRemitLine> lines;
    if (!table.Active() || table.IsEmpty())
        return lines;
    const TField& kind = table.FieldByName(QStringLiteral("VBL14"));
    const TField& amount = table.FieldByName(amountField);
    const TField& code = table.FieldByName(QStringLiteral("VBL15"));
    for (table.First(); !table.Eof(); table.Next())
        lines.push_back({kind.AsString(), amount.AsCurrency(), code.AsString()});
    table.First();
    return lines;
}

QString MoneyText(Currency amount)
{
    // Rendered with four decimals. Used for the packet's FAD08 and for row values that hold a
    // Currency.
    return QString::fromStdString(amount.toString(4));
}

} // namespace

TFrmQVRate_Employee_AllCaptureEdit::TFrmQVRate_Employee_AllCaptureEdit(QWidget* owner) : TDForm(owner), m_actions(this)
{
    setWindowTitle(QStringLiteral("缴款"));
    m_actions.Add({
        {"Act_Refresh", QStringLiteral("刷新"), [this] { Refresh(); }, 1109, {}, false},
        {"Act_Preview", QStringLiteral("预览"), [this] { PrintSlip(true); }, 1114, QKeySequence(Qt::CTRL | Qt::Key_Y), false},
        {"Act_Print", QStringLiteral("打印"), [this] { PrintSlip(false); }, 1113, {}, false},
        {"Act_Save", QStringLiteral("保存"), [this] { Save(); }, 1115, QKeySequence(Qt::CTRL | Qt::Key_E), false},
        // After a save the opener reloads its view: closing then answers OK.
        {"Act_Close", QStringLiteral("关闭"), [this] { done(m_newId > 0 ? mrOk : mrCancel); }, 1110, {}, false},
    });
    // Preview and print show once a remittance is saved.
    m_actions["Act_Preview"]->setVisible(false);
    m_actions["Act_Print"]->setVisible(false);
    BuildLayout();
    resize(820, 620);
}

TFrmQVRate_Employee_AllCaptureEdit::~TFrmQVRate_Employee_AllCaptureEdit() = default;

void TFrmQVRate_Employee_AllCaptureEdit::BuildLayout()
{
    // The moment editor is a date-time field in the toolbar. Its action is kept so that showEvent
    // can disable it by privilege.
    m_moment = static_cast<TQvDateEdit*>(CreateQvEditor(Editor(TQvEditorKind::ekDateTime, false), this));
    m_moment->setObjectName(QStringLiteral("edt_Date"));
    m_moment->setFixedWidth(170);
    m_moment->setAccessibleName(QStringLiteral("缴款日期"));
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->addWidget(new QLabel(QStringLiteral("缴款日期 "), m_toolBar));
    m_momentAction = m_toolBar->addWidget(m_moment);
    for (const char* name : {"Act_Refresh", "Act_Preview", "Act_Print", "Act_Save", "Act_Close"})
        m_toolBar->addAction(m_actions[name]);

    BuildGrid();
    // Each line grid stores its amount field as the dynamic property amountField, which Refresh
    // reads back to place the footer sum.
    m_settlementGrid = LineGrid("grd_Settlements", QStringLiteral("结算明细"),
                                {{"VBL14", QStringLiteral("结算方式")}, {"EndMoney", QStringLiteral("金额")},
                                 {"PayCode", QStringLiteral("结算号码")}},
                                "EndMoney");
    m_prepaymentGrid = LineGrid("grd_Prepayments", QStringLiteral("预交款"),
                                {{"VBL14", QStringLiteral("结算方式")}, {"FirstMoney", QStringLiteral("金额")},
                                 {"PayCode", QStringLiteral("结算号码")}},
                                "FirstMoney");
    m_itemGrid = LineGrid("grd_Items", QStringLiteral("收入明细"),
                          {{"BAX03", QStringLiteral("收入项目")}, {"SumMoney", QStringLiteral("金额")}}, "SumMoney");
    // Prepayment offsets show in red; they are listed but not remitted twice.
    const auto offsetsInRed = [this](TQvGrid* grid) {
        // A row is red when its VBL14 is an offset according to TAllCaptureRules::IsOffset;
        // otherwise the default colour is used. Both colourings stay default while the settlements
        // table is closed or empty, and also when the grid has no data set.
        return [this, grid](int row) {
            TMemTable* table = grid->DataSet();
            if (!m_settlements.Active() || m_settlements.IsEmpty() || !table)
                return QColor();
            const int kind = table->FieldIndex(QStringLiteral("VBL14"));
            const bool offset = kind >= 0 && TAllCaptureRules::IsOffset(table->CellAt(row, kind).toString());
            return offset ? QColor(Qt::red) : QColor();
        };
    };
    m_settlementGrid->SetRowTextColor(offsetsInRed(m_settlementGrid));
    m_prepaymentGrid->SetRowTextColor(offsetsInRed(m_prepaymentGrid));

    // Settlements sit above prepayments on the left with income items on the right, all below the
    // totals grid.
    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(m_settlementGrid);
    left->addWidget(m_prepaymentGrid);
    auto* bottom = new QSplitter(Qt::Horizontal, this);
    bottom->addWidget(left);
    bottom->addWidget(m_itemGrid);
    auto* main = new QSplitter(Qt::Vertical, this);
    main->addWidget(m_grid);
    main->addWidget(bottom);
    main->setSizes({330, 290});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(main, 1);
}

void TFrmQVRate_Employee_AllCaptureEdit::BuildGrid()
{
    m_grid = new TQvVerticalGrid(this);
    m_grid->setObjectName(QStringLiteral("grd_Remittance"));
    m_grid->SetRowHeaderWidth(104);
    TQvCategoryRow* info = m_grid->AddCategory(QStringLiteral("结算信息"));
    // Rows are added without a field name, so RowOf finds them by caption. Captions used elsewhere
    // in this file must match these strings exactly.
    const auto add = [&](const char* caption, TQvEditorProperties properties) {
        return m_grid->AddEditorRow(QString::fromUtf8(caption), properties, info);
    };
    // The start row is hidden but still holds the prepayment start text.
    add("开始时间", Editor(TQvEditorKind::ekText, true))->SetRowVisible(false);
    add("截止时间", Editor(TQvEditorKind::ekText, true));
    add("缴款人", Editor(TQvEditorKind::ekText, true));
    add("科室", Editor(TQvEditorKind::ekText, true));
    add("经手人", Editor(TQvEditorKind::ekText, true));
    add("现金金额", Editor(TQvEditorKind::ekCurrency, true));
    add("实结算款", Editor(TQvEditorKind::ekCurrency, true));
    add("缴款合计", Editor(TQvEditorKind::ekText, true));
    // Only the loan hand-in check, the current balance and the memo are editable.
    add("借款上缴", Editor(TQvEditorKind::ekCheckBox, false));
    add("借款金额", Editor(TQvEditorKind::ekCurrency, true));
    add("上期余额", Editor(TQvEditorKind::ekCurrency, true));
    add("本期余额", Editor(TQvEditorKind::ekCurrency, false));
    TQvEditorProperties memo = Editor(TQvEditorKind::ekMemo, false);
    memo.MemoLines = 2;
    add("备注信息", memo);
    // m_lastRow still holds the row being left when RowLeft runs, and then moves to the new row.
    // The first change passes nullptr, which RowLeft ignores.
    connect(m_grid, &TQvVerticalGrid::FocusedRowChanged, this, [this](TQvEditorRow* row) {
        QvGuard([this] { RowLeft(m_lastRow); });
        m_lastRow = row;
    });
}

TQvGrid* TFrmQVRate_Employee_AllCaptureEdit::LineGrid(const char* name, const QString& level,
                                                      std::vector<TQvColumnSpec> columns, const char* amountField)
{
    auto* grid = new TQvGrid(this);
    grid->setObjectName(QString::fromLatin1(name));
    TQvGridViewOptions options;
    options.Footer = true;
    options.GroupByBox = false;
    options.Editing = false;
    options.ColumnFiltering = false;
    grid->SetViewOptions(options);
    grid->SetLevelCaption(level);
    grid->SetColumnSpecs(std::move(columns));
    grid->setProperty("amountField", QString::fromLatin1(amountField));
    return grid;
}

TQvEditorRow* TFrmQVRate_Employee_AllCaptureEdit::RowOf(const QString& Caption) const
{
    for (int i = 0; i < m_grid->RowCount(); ++i)
        if (auto* row = qobject_cast<TQvEditorRow*>(m_grid->Row(i)); row && row->Caption() == Caption)
            return row;
    // A missing caption throws, so callers use the result without a null check.
    throw Exception(QStringLiteral("没有[%1]行").arg(Caption));
}

QString TFrmQVRate_Employee_AllCaptureEdit::RowText(const QString& Caption) const
{
    // An unset value gives an empty string. A value holding a Currency goes through MoneyText, and
    // anything else through toString.
    const QVariant value = RowOf(Caption)->Value();
    if (!value.isValid())
        return {};
    if (value.canConvert<Currency>() && value.metaType() == QMetaType::fromType<Currency>())
        return MoneyText(value.value<Currency>());
    return value.toString();
}

void TFrmQVRate_Employee_AllCaptureEdit::SetRowText(const QString& Caption, const QString& Text)
{
    TQvEditorRow* row = RowOf(Caption);
    // Empty text clears the editor to an invalid value instead of storing an empty string.
    row->Editor()->SetValue(Text.isEmpty() ? QVariant() : QVariant(Text));
}

void TFrmQVRate_Employee_AllCaptureEdit::SetCashier(const TRemitCashier& Cashier)
{
    // The payer and handler rows both show the cashier's name; the department row shows its
    // department.
    m_cashier = Cashier;
    SetRowText(QStringLiteral("缴款人"), Cashier.EmpName);
    SetRowText(QStringLiteral("经手人"), Cashier.EmpName);
    SetRowText(QStringLiteral("科室"), Cashier.DeptName);
}

int TFrmQVRate_Employee_AllCaptureEdit::Execute(const TRemitCashier& Cashier)
{
    // Without the privilege the dialog is never built.
    if (!QVPrivileges->CanRun(RemitCommand))
        throw Exception(QStringLiteral("[%1]:没有权限操作[%2].").arg(QVUserInfo::UserName(), QStringLiteral("缴款")));
    TFrmQVRate_Employee_AllCaptureEdit editor;
    // The remittance moment: today's cut-off once it has passed, now before it.
    TMemTable parameters;
    CoreDM->OpenUserParameters(parameters, ProductId, RemittanceProgram, CutOffKind);
    const TField* value = parameters.FindField(QStringLiteral("Value"));
    // The cut-off is the Value of the first parameter row, or an empty string when the field or
    // rows are missing. DefaultMoment then decides using today, that text and the server time.
    const QString cutOff = value && !parameters.IsEmpty() ? (parameters.First(), value->AsString()) : QString();
    editor.m_moment->SetValue(TAllCaptureRules::DefaultMoment(QDate::currentDate(), cutOff, CoreDM->GetServerTime()));
    editor.SetCashier(Cashier);
    // Data loads before the dialog shows, so a failing refresh throws out of Execute.
    editor.Refresh();
    return editor.ShowModal();
}

void TFrmQVRate_Employee_AllCaptureEdit::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    CoreDM->LoadImages(CoreDM->ImgList_16());
    m_actions.LoadIcons();
    if (m_shown)
        return;
    m_shown = true;
    // The POS helper is created on the first show only.
    m_pos = std::make_unique<TCommonPOS>();
    m_grid->SetFocusedRow(RowOf(QStringLiteral("备注信息")));
    // The moment can be changed only when the Act_ForbitDate privilege check returns false.
    m_momentAction->setEnabled(!QVPrivileges->Granted(QStringLiteral("Act_ForbitDate"), true));
    // The remaining-bills message after a save is on only when this parameter reads "1".
    m_remainingBills = QvApplication->GetParameter(ProductId, BillProgram, RemainingBillsParameter, 1) == QStringLiteral("1");
}

void TFrmQVRate_Employee_AllCaptureEdit::Refresh()
{
    // Refresh resets m_start each time, so the settlement and income lists always start at
    // BeginningOfTime; only PrintSlip moves m_start.
    m_start = TAllCaptureRules::BeginningOfTime();
    const QDateTime end = m_moment->Value().toDateTime();
    // An invalid moment stops the refresh with a message before anything is read.
    if (!end.isValid())
        throw Exception(QStringLiteral("请输入缴款日期."));
    // endText is passed unquoted to PrepaymentsStatement, which quotes it itself, and to the end
    // row. The other scripts get it quoted.
    const QString endText = TAllCaptureRules::EndText(end);
    const QString startText = QuotedStr(TAllCaptureRules::StartText(m_start));
    // The loan and balance are the signed-in employee's, whoever remits.
    // Everything is read at one moment: the remittance covers exactly the
    // takings its lists show.
    TMemTable loan;
    TMemTable balance;
    {
        const TQvControlsDisabled prepayments(m_prepayments);
        const TQvControlsDisabled settlements(m_settlements);
        const TQvControlsDisabled items(m_items);
        CoreDM->OpenSQLTogether(
            {{loan, Format(CoreDM->GetScript(LoanScript), {QVUserInfo::EmpId()})},
             {balance, Format(CoreDM->GetScript(BalanceScript), {QVUserInfo::EmpId()})},
             {m_prepayments, PrepaymentsStatement(endText)},
             {m_settlements, Format(CoreDM->GetScript(SettlementScript),
                                    {startText, QuotedStr(endText), m_cashier.EmpId, m_cashier.Range})},
             {m_items, Format(CoreDM->GetScript(IncomeScript),
                              {startText, QuotedStr(endText), QuotedStr(m_cashier.EmpNo), m_cashier.Range})}});
    }
    // The loan comes from BackMoney and the previous balance from RemainMoney, each read from the
    // first row and defaulted when no row exists.
    m_loan = FirstMoney(loan, QStringLiteral("BackMoney"));
    m_previousBalance = FirstMoney(balance, QStringLiteral("RemainMoney"));
    // The current balance resets to a zero Currency on each refresh; the previous balance shows
    // the value just read.
    RowOf(QStringLiteral("本期余额"))->Editor()->SetValue(QVariant::fromValue(Currency()));
    RowOf(QStringLiteral("上期余额"))->Editor()->SetValue(QVariant::fromValue(m_previousBalance));
    // Sets the start and end rows and the prepayment sum. The Sums call below then replaces the
    // whole of m_sums from both lists.
    PrepaymentsLoaded(endText);
    m_sums = TAllCaptureRules::Sums(LinesOf(m_settlements, QStringLiteral("EndMoney")),
                                    LinesOf(m_prepayments, QStringLiteral("FirstMoney")));
    // Each grid is given its table and a footer sum on the amount field that LineGrid stored.
    for (TQvGrid* grid : {m_settlementGrid, m_prepaymentGrid, m_itemGrid}) {
        TMemTable* table = grid == m_settlementGrid ? &m_settlements : grid == m_prepaymentGrid ? &m_prepayments : &m_items;
        grid->SetDataSet(table);
        grid->ClearFooterSummaries();
        const int column = grid->ColumnOfField(grid->property("amountField").toString());
        if (column >= 0)
            grid->AddFooterSummary(column, TQvSummaryKind::skSum);
    }
    RowOf(QStringLiteral("现金金额"))->Editor()->SetValue(QVariant::fromValue(m_sums.Cash));
    RowOf(QStringLiteral("实结算款"))->Editor()->SetValue(QVariant::fromValue(m_sums.Settled));
    // The total is shown with %f, followed in brackets by CommonUtil->AmountText of the same
    // total.
    SetRowText(QStringLiteral("缴款合计"),
               Format(QStringLiteral("%f(%S)"), {m_sums.Total, CommonUtil->AmountText(2, m_sums.Total.toDouble())}));
}

// Prepayments run from PrepaymentStart, not m_start, up to the end, for the cashier's id and
// range.
QString TFrmQVRate_Employee_AllCaptureEdit::PrepaymentsStatement(const QString& EndText) const
{
    return Format(CoreDM->GetScript(PrepaymentScript),
                  {QuotedStr(PrepaymentStart), QuotedStr(EndText), m_cashier.EmpId, m_cashier.Range});
}

// Reopens only the prepayments, as PrintSlip needs, then rewrites the start row, end row and
// prepayment sum.
void TFrmQVRate_Employee_AllCaptureEdit::LoadPrepayments(const QString& EndText)
{
    {
        const TQvControlsDisabled quiet(m_prepayments);
        CoreDM->OpenSQL(m_prepayments, PrepaymentsStatement(EndText), false, true, false);
    }
    PrepaymentsLoaded(EndText);
}

void TFrmQVRate_Employee_AllCaptureEdit::PrepaymentsLoaded(const QString& EndText)
{
    SetRowText(QStringLiteral("开始时间"), PrepaymentStart);
    SetRowText(QStringLiteral("截止时间"), EndText);
    // Sums is called with no settlement lines and only its Prepayments part is kept; the other
    // sums keep their values.
    m_sums.Prepayments = TAllCaptureRules::Sums({}, LinesOf(m_prepayments, QStringLiteral("FirstMoney"))).Prepayments;
}

void TFrmQVRate_Employee_AllCaptureEdit::RowLeft(TQvEditorRow* Old)
{
    // Acts only when focus leaves the hand-in check row. The loan amount row then gets LoanHandIn
    // of the check's value and the loaded loan.
    if (!Old || Old->Caption() != QStringLiteral("借款上缴"))
        return;
    RowOf(QStringLiteral("借款金额"))
        ->Editor()
        ->SetValue(QVariant::fromValue(TAllCaptureRules::LoanHandIn(Old->Value(), m_loan)));
}

void TFrmQVRate_Employee_AllCaptureEdit::Save()
{
    QAction* save = m_actions["Act_Save"];
    // Disabled while saving so the action cannot start a second save, and re-enabled on both the
    // failure and success paths.
    save->setEnabled(false);
    try {
        SaveChecked();
    } catch (const std::exception& e) {
        save->setEnabled(true);
        MsgBox(QStringLiteral("保存失败.") + QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    save->setEnabled(true);
}

void TFrmQVRate_Employee_AllCaptureEdit::SaveChecked()
{
    // Leaving the current row posts its edit (and the loan hand-in).
    m_grid->PostEditor();
    // Runs RowLeft on the still-focused row, so a hand-in set without leaving its row updates the
    // loan amount before validation and packet building.
    RowLeft(m_grid->FocusedRow());
    const bool noSettlements = !m_settlements.Active() || m_settlements.IsEmpty();
    const bool noPrepayments = !m_prepayments.Active() || m_prepayments.IsEmpty();
    // Validate receives the total, whether each list is empty, and the balance text. A returned
    // problem may first move focus to the balance row; its message is then thrown and shown by
    // Save.
    if (const auto problem = TAllCaptureRules::Validate(m_sums.Total, noSettlements, noPrepayments, RowText(QStringLiteral("本期余额")))) {
        if (problem->FocusBalance)
            m_grid->SetFocusedRow(RowOf(QStringLiteral("本期余额")));
        throw Exception(problem->Message);
    }
    // m_packet keeps the text that was sent.
    m_packet = BuildPacket();
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    query->SetSQL(SaveStatement);
    query->ParamByName(QStringLiteral("XMl")).SetValue(m_packet);
    query->ParamByName(QStringLiteral("ACF01")).SetValue(m_cashier.Range);
    RunQuery(*query, false, 0, QString(), true, true);
    // The id returned through :Id makes Close answer mrOk and becomes the FAD01 that the slip
    // prints.
    m_newId = query->ParamByName(QStringLiteral("Id")).Value().toInt();

    m_actions["Act_Preview"]->setVisible(true);
    m_actions["Act_Print"]->setVisible(true);
    // A POS settlement is sent only when the device reports ready, and its answer is not used.
    if (m_pos && m_pos->Ready()) {
        QString answer;
        m_pos->Transact(TCommonPOS::SettlementCommand, answer);
    }
    if (m_remainingBills) {
        const std::unique_ptr<TQvQuery> bills = CoreDM->NewQuery(false);
        RunScriptFmt(*bills, RemainingBillsScript, {QVUserInfo::EmpId()}, 1);
        MsgBox(FirstValue(*bills, QStringLiteral("MsgInfo")).toString(), QStringLiteral("提示"), MB_ICONINFORMATION);
    }
    // The lists are reread at the same moment after the save.
    Refresh();
    AppMsgBox(QStringLiteral("操作成功！"), MB_ICONINFORMATION);
}

QString TFrmQVRate_Employee_AllCaptureEdit::BuildPacket()
{
    const QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
    TQVXMLNode* node = nullptr;
    // Every value is set as an attribute of the single /Root/FAD1/Ie node. The node from ForceNode
    // is adopted, so element releases it.
    OleCheck(doc->ForceNode(QvWide(QStringLiteral("/Root/FAD1/Ie")).in(), &node), doc.get());
    const QvPtr<TQVXMLNode> element = QvPtr<TQVXMLNode>::adopt(node);
    const auto set = [&](const char* name, const QString& value) {
        OleCheck(element->SetAttribute(QvWide(QString::fromLatin1(name)).in(), QvWide(value).in()), element.get());
    };
    // Empty balance and loan rows are sent as "0".
    const QString balance = RowText(QStringLiteral("本期余额"));
    const QString loan = RowText(QStringLiteral("借款金额"));
    set("EmpId", QString::number(QVUserInfo::EmpId()));
    set("EmpNo", QVUserInfo::EmpNo());
    set("EmpName", QVUserInfo::EmpName());
    set("CEmpId", QString::number(m_cashier.EmpId));
    set("CEmpNo", m_cashier.EmpNo);
    set("CEmpName", m_cashier.EmpName);
    set("CDeptId", QString::number(m_cashier.DeptId));
    set("FAD08", MoneyText(m_sums.Total));
    set("FAD09", RowText(QStringLiteral("备注信息")));
    set("BDate", TAllCaptureRules::PacketStart(m_start));
    set("EDate", RowText(QStringLiteral("截止时间")));
    set("BackMoney", loan.isEmpty() ? QStringLiteral("0") : loan);
    set("RemainMoney", balance.isEmpty() ? QStringLiteral("0") : balance);
    AppendOperInfo(doc.get());
    QvWide text;
    OleCheck(doc->GetXML(text.out()), doc.get());
    // A copy of the packet is written as FAD1.xml in the work folder.
    const QString packetFile = QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("FAD1.xml"));
    OleCheck(doc->SaveToFile(QvWide(packetFile).in()), doc.get());
    return text.toQString();
}

void TFrmQVRate_Employee_AllCaptureEdit::PrintSlip(bool Preview)
{
    {
        const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
        query->SetSQL(LatestEndStatement);
        query->ParamByName(QStringLiteral("FAD04")).SetValue(m_cashier.EmpId);
        RunQuery(*query, true, 0, QString(), true, false);
        // m_start becomes TAllCaptureRules::PrintStart of the cashier's latest FAD10. Prepayments
        // are then reloaded up to the end row's text.
        m_start = TAllCaptureRules::PrintStart(FirstValue(*query, QStringLiteral("FAD10")));
    }
    LoadPrepayments(RowText(QStringLiteral("截止时间")));
    // When BeginJob returns false nothing is printed, but the data loaded above stays.
    if (!PrintPackage->BeginJob(false))
        return;
    // The slip is found by report code and given the saved remittance id as FAD01; the cashier's
    // ReportId is passed to both preview and print.
    PrintPackage->SetVariable(QStringLiteral("FAD01"), QString::number(m_newId));
    PrintPackage->LoadReportByCode(ReportCode);
    if (Preview)
        PrintPackage->Preview(m_cashier.ReportId, false, true);
    else
        PrintPackage->Print(m_cashier.ReportId, false, false);
}
