/*
 * Filter dialog over the caller's filter lines. Execute points the dialog at the caller's list,
 * fills the editors from it through the rules' reader and shows it modally. The default button
 * puts in the rules' default span for the server's current date and the signed-in employee's name.
 * On OK the rules' refusal check and the editors' own checks must both pass before the operator
 * and the trimmed date texts are written under BCE03, BDate and EDate and the dialog closes with
 * OK. Cancel leaves the list as it was.
 */
#include "receivable/QVRate_VCI1_Find.h"

#include "receivable/QVRate_VCI_Rules.h"

#include "data/CoreDataModule.h"
#include "frame/uQvUserInfo.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uQvEditors.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

TfrmQVRate_VCI1_Find::TfrmQVRate_VCI1_Find(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("过滤设置"));
    resize(360, 220);
    TQvEditorProperties dateTime;
    dateTime.Kind = TQvEditorKind::ekDateTime;
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("基本条件"));
    m_start = new TQvDateEdit(dateTime, page);
    m_end = new TQvDateEdit(dateTime, page);
    m_operator = new QLineEdit(page);
    m_start->setObjectName(QStringLiteral("cde_BDate"));
    m_end->setObjectName(QStringLiteral("cde_EDate"));
    m_operator->setObjectName(QStringLiteral("edt_Operator"));
    TQvFieldRows rows(page);
    rows.Add(QStringLiteral("开始日期:"), m_start);
    rows.Add(QStringLiteral("结束日期:"), m_end);
    rows.Add(QStringLiteral("操作员:"), m_operator);
    rows.AddStretch();
    m_default = new QPushButton(QStringLiteral("缺省(&D)"), this);
    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_ok->setObjectName(QStringLiteral("btn_OK"));
    m_cancel->setObjectName(QStringLiteral("btn_Cancel"));
    LayOutDialog(this, tabs, {m_ok, m_cancel}, m_default);
    rows.FixTabOrder({m_ok, m_cancel, m_default});
    m_ok->setDefault(true);
    connect(m_default, &QPushButton::clicked, this, [this] { QvGuard([this] { ShowDefaults(); }); });
    connect(m_ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    SetEnterAsTab(true);
}

int TfrmQVRate_VCI1_Find::Execute(QStringList& filter)
{
    TfrmQVRate_VCI1_Find dialog;
    // The caller's list outlives the dialog, because the dialog is local to this call and
    // ShowModal returns before it ends.
    dialog.m_filter = &filter;
    dialog.ShowFilter(filter);
    return dialog.ShowModal();
}

void TfrmQVRate_VCI1_Find::ShowFilter(const QStringList& filter)
{
    const TCollectionFilter shown = TVCIRules::ReadFilter(filter);
    m_operator->setText(shown.operatorName);
    // A missing or unreadable date in the filter shows as an empty editor rather than as an
    // invalid date value.
    m_start->SetValue(shown.start.isValid() ? QVariant(shown.start) : QVariant());
    m_end->SetValue(shown.end.isValid() ? QVariant(shown.end) : QVariant());
}

void TfrmQVRate_VCI1_Find::ShowDefaults()
{
    // The span is worked out from the server's date, not the local machine's.
    const TCollectionFilter defaults = TVCIRules::DefaultFilter(CoreDM->GetServerTime().date(), QVUserInfo::EmpName());
    m_start->SetValue(defaults.start);
    m_end->SetValue(defaults.end);
    m_operator->setText(defaults.operatorName);
}

void TfrmQVRate_VCI1_Find::Confirm()
{
    // The raw editor texts are checked first. A refusal is appended to "保存失败." and the dialog
    // stays open.
    const std::optional<QString> refusal = TVCIRules::FindRefusal(m_start->Text(), m_end->Text());
    if (refusal) {
        MsgBox(QStringLiteral("保存失败.") + *refusal, QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    if (!CheckEntries())   // a date text that is no date
        return;
    // m_filter is set only by Execute. A dialog built directly just closes on OK.
    if (m_filter) {
        TVCIRules::SetFilterValue(*m_filter, QStringLiteral("BCE03"), m_operator->text());
        TVCIRules::SetFilterValue(*m_filter, QStringLiteral("BDate"), m_start->Text().trimmed());
        TVCIRules::SetFilterValue(*m_filter, QStringLiteral("EDate"), m_end->Text().trimmed());
    }
    done(mrOk);
}
