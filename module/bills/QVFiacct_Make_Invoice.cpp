/*
 * Edits a single invoice record in a vertical grid and its fee items in a table grid loaded from a
 * script, then prints the invoice through PrintPackage and records it on the server. The editor
 * rows carry the field names as object names: RowOf looks them up, CopyEditors copies them into
 * the one-row m_invoice table, and BuildPacket serialises that table with the fees to XML.
 * m_posted mirrors the posted fee amounts row by row, so a fee edit can be checked against the
 * invoice total before it is accepted. Issue runs the server check, then printing, then the save,
 * and CopyEditors must run before BuildPacket so the packet holds the current values.
 */
#include "bills/QVFiacct_Make_Invoice.h"

#include "bills/QVFiacct_Bill_UseRules.h"

#include "data/CoreDataModule.h"
#include "data/uDataSetXML.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "data/uQvTableUpdate.h"
#include "frame/uIApplication.h"
#include "print/uPrintPackage.h"
#include "print/uQVInvoice.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"
#include "ui/uQvVerticalGrid.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The script that Load opens into m_fees.
constexpr int FeeScript = 18622;
// Takes the XML packet and the page count from the issuing print.
const QString SaveStatement = QStringLiteral("Exec QVFiacct_Make_Invoice :Xml , :PrintCount");
// Asked before the invoice is printed: would the server record it?
const QString CheckStatement = QStringLiteral("Exec QVFiacct_Make_Invoice_Check :Xml");

TQvEditorProperties Editor(TQvEditorKind kind)
{
    TQvEditorProperties properties;
    properties.Kind = kind;
    return properties;
}

// Used for both the invoice total row and the fee amount column, so both are edited without
// decimal places.
TQvEditorProperties WholeAmount()
{
    TQvEditorProperties amount = Editor(TQvEditorKind::ekCurrency);
    amount.DecimalPlaces = 0;
    amount.DisplayFormat = QStringLiteral("#.##");
    return amount;
}

Currency AmountOf(const QVariant& value)
{
    // An empty value, or one that cannot convert, gives a default Currency instead of failing.
    return value.canConvert<Currency>() && value.isValid() ? value.value<Currency>() : Currency();
}

} // namespace

Tfrm_Make_Invoice::Tfrm_Make_Invoice(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("开票"));
    setObjectName(QStringLiteral("Tfrm_Make_Invoice"));
    resize(560, 560);
    // These field names are the ones CopyEditors writes; the format choice lives in m_format and
    // is not a field here.
    m_invoice.AddField(QStringLiteral("BillType"), TFieldType::ftInteger);
    m_invoice.AddField(QStringLiteral("BillNo"), TFieldType::ftString, 30);
    m_invoice.AddField(QStringLiteral("InvoiceTitle"), TFieldType::ftString, 50);
    m_invoice.AddField(QStringLiteral("InvoiceId"), TFieldType::ftString, 50);
    m_invoice.AddField(QStringLiteral("InvoiceMoney"), TFieldType::ftCurrency);
    m_invoice.AddField(QStringLiteral("Memo"), TFieldType::ftString, 256);
    BuildInfoGrid();
    BuildFeeGrid();

    m_preview = new QPushButton(QStringLiteral("预览"), this);
    m_preview->setObjectName(QStringLiteral("btn_Preview"));
    m_design = new QPushButton(QStringLiteral("设计"), this);
    m_design->setObjectName(QStringLiteral("btn_Design"));
    m_issue = new QPushButton(QStringLiteral("开票"), this);
    m_issue->setObjectName(QStringLiteral("btn_OK"));
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("btn_Cancel"));
    // Printing failures show in an error box and leave the dialog open.
    const auto guarded = [this](int mode) {
        try {
            PrintStep(mode);
        } catch (const std::exception& e) {
            // The module's Exception carries its own message; any other std::exception shows
            // what().
            const auto* own = dynamic_cast<const Exception*>(&e);
            MsgBox(own ? own->Message() : QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        }
    };
    // Only preview and design go through this wrapper; issuing goes through Issue, which calls
    // PrintStep(0) inside its own error handling.
    connect(m_preview, &QPushButton::clicked, this, [guarded] { guarded(1); });
    connect(m_design, &QPushButton::clicked, this, [guarded] { guarded(2); });
    connect(m_issue, &QPushButton::clicked, this, [this] { Issue(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_info);
    split->addWidget(m_feeGrid);
    split->setSizes({260, 240});
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {m_preview, m_design, m_issue, m_cancel})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
}

Tfrm_Make_Invoice::~Tfrm_Make_Invoice() = default;

int Tfrm_Make_Invoice::Open(QWidget* owner)
{
    // The dialog lives on the stack for the duration of exec, so its result is the modal result.
    Tfrm_Make_Invoice dialog(owner);
    return dialog.exec();
}

QPushButton* Tfrm_Make_Invoice::Button(const QString& name) const
{
    // Finds a button by object name ("btn_Preview", "btn_Design", "btn_OK", "btn_Cancel"); any
    // other name gives nullptr.
    for (QPushButton* button : {m_preview, m_design, m_issue, m_cancel})
        if (button->objectName() == name)
            return button;
    return nullptr;
}

void Tfrm_Make_Invoice::BuildInfoGrid()
{
    m_info = new TQvVerticalGrid(this);
    m_info->setObjectName(QStringLiteral("grd_Invoice"));
    m_info->SetRowHeaderWidth(100);
    TQvCategoryRow* category = m_info->AddCategory(QStringLiteral("开票信息"));
    // Each row's object name is its field name, which RowOf searches by; the required flag is what
    // Issue scans.
    const auto add = [&](const char* caption, const TQvEditorProperties& properties, const char* field, bool required) {
        TQvEditorRow* row = m_info->AddEditorRow(QString::fromUtf8(caption), properties, category);
        row->setObjectName(QString::fromLatin1(field));
        row->SetRequired(required);
        return row;
    };
    TQvEditorProperties billType = Editor(TQvEditorKind::ekRadioGroup);
    billType.Columns = 3;
    // The stored values are 2, 4 and 3, not the order of the buttons.
    billType.EditItems = {{2, QStringLiteral("门诊")}, {4, QStringLiteral("住院")}, {3, QStringLiteral("预交款")}};
    add("票据类型", billType, "BillType", false);
    add("票据号", Editor(TQvEditorKind::ekButton), "BillNo", true);
    TQvEditorRow* format = add("票据格式", Editor(TQvEditorKind::ekImageCombo), "FormatId", true);
    // The image-combo editor is taken to be a TQvComboEdit; m_format fills this combo and reports
    // the chosen format as ReportId.
    QComboBox* formats = static_cast<TQvComboEdit*>(format->Editor())->Combo();
    m_format.Attach(formats);
    add("票据抬头", Editor(TQvEditorKind::ekText), "InvoiceTitle", true);
    add("纳税人识别号", Editor(TQvEditorKind::ekText), "InvoiceId", false);
    add("发票金额", WholeAmount(), "InvoiceMoney", true);
    TQvEditorProperties memo = Editor(TQvEditorKind::ekMemo);
    memo.MemoLines = 2;
    add("备注", memo, "Memo", false);
}

void Tfrm_Make_Invoice::BuildFeeGrid()
{
    m_feeGrid = new TQvGrid(this);
    m_feeGrid->setObjectName(QStringLiteral("grd_Fees"));
    m_feeGrid->SetLevelCaption(QStringLiteral("票据费目"));
    TQvGridViewOptions options;
    options.Indicator = true;
    options.GroupByBox = false;
    options.Footer = true;
    options.EnterMovesToNextCell = true;
    options.ColumnFiltering = false;
    m_feeGrid->SetViewOptions(options);
    m_feeGrid->SetColumnSpecs({{"ABF02", QStringLiteral("费目")}, {"PayMoney", QStringLiteral("金额"), -1, 0, WholeAmount()}});
    // Throwing from BeforePost refuses the post, so a refused amount never reaches m_posted.
    m_fees.Events().BeforePost = [this](TMemTable& fees) { CheckFee(fees); };
    m_fees.Events().AfterPost = [this](TMemTable& fees) {
        // RecNo is 1-based; a row past the list built in Load gets no slot, and its amount stays
        // out of FeeSum.
        const int row = fees.RecNo() - 1;
        if (row >= 0 && row < m_posted.size())
            m_posted[row] = fees.FieldByName(QStringLiteral("PayMoney")).AsCurrency();
    };
}

TQvEditorRow* Tfrm_Make_Invoice::RowOf(const QString& field) const
{
    // A linear scan over the rows; a name not found gives nullptr, and callers dereference the
    // result directly, so field names must match BuildInfoGrid.
    for (int i = 0; i < m_info->RowCount(); ++i)
        if (auto* row = qobject_cast<TQvEditorRow*>(m_info->Row(i)); row && row->objectName() == field)
            return row;
    return nullptr;
}

void Tfrm_Make_Invoice::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Load runs on the first show only; a later show keeps the user's entries.
    if (m_loaded)
        return;
    m_loaded = true;
    QvGuard([this] { Load(); });
}

void Tfrm_Make_Invoice::Load()
{
    {
        // Grid controls stay detached while the script fills the table.
        const TQvControlsDisabled quiet(m_fees);
        CoreDM->OpenScript(m_fees, FeeScript, false, true, false);
    }
    // Rebuilt in table order so that index RecNo - 1 matches each row.
    m_posted.clear();
    for (m_fees.First(); !m_fees.Eof(); m_fees.Next())
        m_posted << m_fees.FieldByName(QStringLiteral("PayMoney")).AsCurrency();
    // The loop leaves the cursor at the end; it goes back to the first fee before the grid is
    // attached.
    m_fees.First();
    m_feeGrid->SetDataSet(&m_fees);
    const int amountColumn = m_feeGrid->ColumnOfField(QStringLiteral("PayMoney"));
    m_feeGrid->SetColumnEditing(m_feeGrid->ColumnOfField(QStringLiteral("ABF02")), false);
    m_feeGrid->SetColumnDisplayFormat(amountColumn, QStringLiteral("#.##"));
    m_feeGrid->ClearFooterSummaries();
    m_feeGrid->AddFooterSummary(amountColumn, TQvSummaryKind::skSum, QStringLiteral("#.##"));

    m_pageCount = 0;
    // The bill type starts as outpatient, and Fill is called after it.
    RowOf(QStringLiteral("BillType"))->SetValue(TQVInvoice::dkOutpatient);
    m_format.Fill();
    // The number of an outpatient bill; another type chosen later keeps it.
    // Drawn last: a user without outpatient bills is told so and still
    // finds the dialog filled.
    RowOf(QStringLiteral("BillNo"))->SetValue(TQVInvoice::NextBillNo(TQVInvoice::dkOutpatient));
}

Currency Tfrm_Make_Invoice::FeeSum() const
{
    Currency sum;
    // Sums the posted amounts, not the table, so a cell still being edited is not counted.
    for (const Currency& amount : m_posted)
        sum += amount;
    return sum;
}

Currency Tfrm_Make_Invoice::Total() const
{
    // The total is always the whole-number form of the entered invoice amount.
    return TMakeInvoiceRules::Whole(AmountOf(RowOf(QStringLiteral("InvoiceMoney"))->Value()));
}

void Tfrm_Make_Invoice::CheckFee(TMemTable& fees)
{
    TField& amount = fees.FieldByName(QStringLiteral("PayMoney"));
    const int row = fees.RecNo() - 1;
    // A row with no slot in m_posted, such as a new one, has a previous amount of a default
    // Currency.
    const Currency before = row >= 0 && row < m_posted.size() ? m_posted[row] : Currency();
    // An empty cell is judged as a default Currency, and the accepted value is written back in its
    // whole-number form.
    const Currency entered = amount.IsNull() ? Currency() : amount.AsCurrency();
    if (!TMakeInvoiceRules::FeeAccepted(entered, before, Total(), FeeSum()))
        throw EDatabaseError(TMakeInvoiceRules::FeeRefusal());
    amount.SetAsCurrency(TMakeInvoiceRules::Whole(entered));
}

void Tfrm_Make_Invoice::CopyEditors()
{
    // Commits a pending cell edit first so Text() reflects what the user typed.
    m_info->PostEditor();
    if (!m_invoice.Active())
        m_invoice.Open();
    // The table holds one row: it is appended on the first copy and edited after that.
    if (m_invoice.IsEmpty())
        m_invoice.Append();
    else
        m_invoice.Edit();
    const auto text = [this](const char* field) { return RowOf(QString::fromLatin1(field))->Editor()->Text().trimmed(); };
    m_invoice.FieldByName(QStringLiteral("BillType")).SetAsInteger(RowOf(QStringLiteral("BillType"))->Value().toInt());
    m_invoice.FieldByName(QStringLiteral("BillNo")).SetAsString(text("BillNo"));
    m_invoice.FieldByName(QStringLiteral("InvoiceTitle")).SetAsString(text("InvoiceTitle"));
    m_invoice.FieldByName(QStringLiteral("InvoiceId")).SetAsString(text("InvoiceId"));
    m_invoice.FieldByName(QStringLiteral("InvoiceMoney")).SetAsCurrency(Total());
    // Unlike the other text fields, the memo is copied without trimming.
    m_invoice.FieldByName(QStringLiteral("Memo")).SetAsString(RowOf(QStringLiteral("Memo"))->Editor()->Text());
    m_invoice.Post();
}

void Tfrm_Make_Invoice::PrintStep(int mode)
{
    // The report reads m_invoice, so the editors are copied before each print step.
    CopyEditors();
    // BeginJob is told whether the job is a design session; when it answers false nothing else
    // happens.
    if (!PrintPackage->BeginJob(mode == 2))
        return;
    PrintPackage->AddDataSet(m_invoice, 0, QStringLiteral("票据信息"));
    PrintPackage->AddDataSet(m_fees, 1, QStringLiteral("票据费目"));
    if (mode == 1)
        PrintPackage->Preview(m_format.ReportId(), false, false);
    else if (mode == 2)
        PrintPackage->Design(m_format.ReportId(), false);
    else {
        PrintPackage->Print(m_format.ReportId(), false, true);
        m_pageCount = PrintPackage->PageCount();
    }
}

QString Tfrm_Make_Invoice::BuildPacket()
{
    const QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
    DataSetToXML(m_invoice, doc.get(), QStringLiteral("/Root/BillInfo"));
    // Only the fee id, name and amount go into each item node.
    DataSetFieldsToXML(m_fees, doc.get(), QStringLiteral("/Root/BillItem"),
                       {QStringLiteral("ABF01"), QStringLiteral("ABF02"), QStringLiteral("PayMoney")});
    AppendOperInfo(doc.get());
    QvWide text;
    OleCheck(doc->GetXML(text.out()), doc.get());
    const QString packetFile = QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("MakeInvoice.xml"));
    // Each call also writes the packet to MakeInvoice.xml in the work folder, replacing the
    // previous file.
    OleCheck(doc->SaveToFile(QvWide(packetFile).in()), doc.get());
    return text.toQString();
}

void Tfrm_Make_Invoice::Issue()
{
    TQvEditorRow* emptyRow = nullptr;
    try {
        m_info->PostEditor();
        // Without a chosen format the format row gets focus and the issue stops here.
        if (m_format.ReportId() <= 0) {
            m_info->SetFocusedRow(RowOf(QStringLiteral("FormatId")));
            throw Exception(TMakeInvoiceRules::NoFormat());
        }
        // Remembers the last required row left empty; it gets focus only when something in this
        // block throws.
        for (int i = 0; i < m_info->RowCount(); ++i)
            if (auto* row = qobject_cast<TQvEditorRow*>(m_info->Row(i));
                row && row->Required() && row->Editor()->Text().trimmed().isEmpty())
                emptyRow = row;
        if (const std::optional<QString> problem = TMakeInvoiceRules::IssueProblem(m_format.ReportId(), FeeSum(), Total()))
            throw Exception(*problem);

        // What the server would refuse is refused before the paper is used.
        CopyEditors();
        // The server check runs before printing, so a packet the server would refuse uses no
        // paper.
        const QString checked = BuildPacket();
        {
            const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
            query->SetSQL(CheckStatement);
            query->ParamByName(QStringLiteral("Xml")).SetValue(checked);
            RunQuery(*query, false, 0, QString(), true, true);
        }
        // The real print sets m_pageCount, which the save passes as PrintCount.
        PrintStep(0);
        // The packet is built again after printing, from the same m_invoice and m_fees.
        const QString packet = BuildPacket();
        const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
        query->SetSQL(SaveStatement);
        query->ParamByName(QStringLiteral("Xml")).SetValue(packet);
        query->ParamByName(QStringLiteral("PrintCount")).SetValue(m_pageCount);
        RunQuery(*query, false, 0, QString(), true, true);
    } catch (const std::exception& e) {
        // Any failure in the sequence shows a message and keeps the dialog open, so the user can
        // retry.
        if (emptyRow)
            m_info->SetFocusedRow(emptyRow);
        const auto* own = dynamic_cast<const Exception*>(&e);
        MsgBox(own ? own->Message() : QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    MsgBox(TMakeInvoiceRules::Issued(), QStringLiteral("提示"), MB_ICONINFORMATION);
    // Closes with mrOk only after the check, the print and the save have all completed.
    done(mrOk);
}
