/*
 * Shows and saves one stored switch: product 100, program 101008, parameter 1, whether remittances
 * are split into outpatient and inpatient. The check box stays disabled until the first show reads
 * the stored value. Confirm saves "1" or "0", closes with mrOk only when the save succeeds, and
 * otherwise shows the error and stays open.
 */
#include "remit/uQVFiacct_Capture_Parameters.h"

#include "data/CoreDataModule.h"
#include "frame/uIApplication.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

constexpr int ProductId = 100;
constexpr int SplitProgram = 101008;
constexpr int SplitParameter = 1;
const QString SplitName = QStringLiteral("缴款区分门诊、住院");

} // namespace

Tfrm_Capture_Paramters::Tfrm_Capture_Paramters(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("参数设置"));
    resize(320, 160);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    TQvFieldRows rows(page);
    m_split = new QCheckBox(SplitName, page);
    m_split->setObjectName(QStringLiteral("chk_Split"));
    m_split->setEnabled(false);  // grey until loaded
    rows.AddWide(m_split);
    rows.AddStretch();
    tabs->addTab(page, QStringLiteral("参数设置"));
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_ok->setObjectName(QStringLiteral("btn_OK"));
    m_cancel->setObjectName(QStringLiteral("btn_Cancel"));
    LayOutDialog(this, tabs, {m_ok, m_cancel});
    connect(m_ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

int Tfrm_Capture_Paramters::Execute()
{
    Tfrm_Capture_Paramters dialog;
    return dialog.ShowModal();
}

void Tfrm_Capture_Paramters::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    // The value is read on the first show only, so showing the dialog again keeps the user's
    // change.
    if (m_loaded)
        return;
    m_loaded = true;
    bool number = false;
    const int value = QvApplication->GetParameter(ProductId, SplitProgram, SplitParameter, 1).toInt(&number);
    // The box is ticked only when the stored text is an integer equal to 1; empty or non-numeric
    // text leaves it unticked.
    m_split->setChecked(number && value == 1);
    m_split->setEnabled(true);
}

void Tfrm_Capture_Paramters::Confirm()
{
    try {
        // The switch's caption is saved as both its name and its description.
        CoreDM->SaveUserParameter(ProductId, SplitProgram, SplitParameter, SplitName, m_split->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                                  SplitName, 0, 0, QString());
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        // After a failed save the dialog stays open, so the user can try again or cancel.
        return;
    }
    MsgBox(QStringLiteral("保存成功"), QStringLiteral("提示"), MB_ICONINFORMATION);
    done(mrOk);
}
