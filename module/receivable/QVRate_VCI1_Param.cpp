/*
 * Shows and saves the receivable settings in a modal dialog. It builds one tri-state check box for
 * each stored parameter after the first (numbers 2 to 5) and three exclusive radio buttons for
 * print modes 0 to 2. On its first show it reads the stored print mode from the user's own
 * parameter rows and the four flags from the application's parameters, and ShowSettings puts them
 * into the controls. Confirm turns Settings() into the five stored values through
 * TVCIParamRules::Values, saves each one in turn, reports the outcome and then closes with mrOk.
 */
#include "receivable/QVRate_VCI1_Param.h"

#include "data/CoreDataModule.h"
#include "frame/uIApplication.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

Tfrm_VCI1_Param::Tfrm_VCI1_Param(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("参数设置"));
    resize(420, 300);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("基础设置"));
    auto* layout = new QVBoxLayout(page);
    // mid(1) skips number 1, the print mode, so m_switches[0] is setting 2 and m_switches[3] is
    // setting 5, the same order ShowSettings and SwitchBox rely on.
    for (const TReceivableParameter& parameter : TVCIParamRules::Parameters().mid(1)) {
        auto* box = new QCheckBox(parameter.caption, page);
        // Grey until the stored value is shown.
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        m_switches << box;
        layout->addWidget(box);
    }
    auto* printGroup = new QGroupBox(QStringLiteral("收款后打印"), page);
    auto* printLayout = new QHBoxLayout(printGroup);
    // A QButtonGroup is exclusive by default, so at most one print mode radio button can be
    // checked at a time.
    auto* exclusive = new QButtonGroup(printGroup);
    // The order of these captions fixes the mode numbers: index 0 prints automatically, 1 does not
    // print and 2 asks; Settings and PrintButton use the list index as the mode.
    for (const QString& caption : {QStringLiteral("自动打印"), QStringLiteral("不打印"), QStringLiteral("选择是否打印")}) {
        auto* button = new QRadioButton(caption, printGroup);
        exclusive->addButton(button);
        m_printModes << button;
        printLayout->addWidget(button);
    }
    layout->addWidget(printGroup);
    layout->addStretch(1);

    m_ok = new QPushButton(QStringLiteral("确定(F3)"), this);
    m_cancel = new QPushButton(QStringLiteral("取消(F4)"), this);
    LayOutDialog(this, tabs, {m_ok, m_cancel});
    connect(m_ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // The F3 and F4 shortcuts click the buttons, so the keyboard path runs the same Confirm and
    // cancel handlers.
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, m_ok, &QPushButton::click);
    connect(new QShortcut(QKeySequence(Qt::Key_F4), this), &QShortcut::activated, m_cancel, &QPushButton::click);
}

int Tfrm_VCI1_Param::Execute()
{
    Tfrm_VCI1_Param dialog;
    return dialog.ShowModal();
}

QCheckBox* Tfrm_VCI1_Param::SwitchBox(int number) const
{
    // Setting number 2 maps to index 0. QList::value returns nullptr outside the list, for example
    // for number 1 or 6.
    return m_switches.value(number - 2);
}

QRadioButton* Tfrm_VCI1_Param::PrintButton(int mode) const
{
    // Returns nullptr for any mode outside 0 to 2, which ShowSettings checks before checking a
    // button.
    return m_printModes.value(mode);
}

void Tfrm_VCI1_Param::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    // The stored values are read on the first show only, so showing the dialog again keeps what
    // the user has changed.
    if (m_loaded)
        return;
    m_loaded = true;
    QvGuard([this] { LoadSettings(); });
}

void Tfrm_VCI1_Param::LoadSettings()
{
    TMemTable own;
    CoreDM->OpenUserParameters(own, TVCIParamRules::ProductId, TVCIParamRules::ProgramId, 1);
    TReceivableSettings settings;
    // With no own row the text is empty and PrintModeOf gives 1, so by default nothing is printed.
    settings.printMode = TVCIParamRules::PrintModeOf(own.IsEmpty() ? QString() : own.FieldByName(QStringLiteral("Value")).AsString());
    // FlagOf is true only for the integer 1, so a missing parameter, "0" or "2" each leave the box
    // unticked.
    const auto flag = [](int number) {
        return TVCIParamRules::FlagOf(QvApplication->GetParameter(TVCIParamRules::ProductId, TVCIParamRules::ProgramId, number, 1));
    };
    settings.allowOverpay = flag(2);
    settings.payerIsGroupUnit = flag(3);
    settings.payerIsDebtor = flag(4);
    settings.amountIsSelection = flag(5);
    ShowSettings(settings);
}

TReceivableSettings Tfrm_VCI1_Param::Settings() const
{
    TReceivableSettings settings;
    // No mode chosen is saved as printing.
    settings.printMode = 0;
    // If several buttons were checked the last one would win, but the exclusive group allows at
    // most one.
    for (int mode = 0; mode < m_printModes.size(); ++mode)
        if (m_printModes[mode]->isChecked())
            settings.printMode = mode;
    // A box still partially checked counts as unticked, so Settings called before ShowSettings
    // reports all four flags as false.
    const auto ticked = [this](int number) { return SwitchBox(number)->checkState() == Qt::Checked; };
    settings.allowOverpay = ticked(2);
    settings.payerIsGroupUnit = ticked(3);
    settings.payerIsDebtor = ticked(4);
    settings.amountIsSelection = ticked(5);
    return settings;
}

void Tfrm_VCI1_Param::ShowSettings(const TReceivableSettings& settings)
{
    // A stored mode outside 0 to 2, such as 5, checks no button, and Settings would then save 0.
    if (QRadioButton* mode = PrintButton(settings.printMode))
        mode->setChecked(true);
    // The four entries follow the m_switches order (settings 2 to 5), and the loop indexes this
    // array by the box position.
    const bool flags[] = {settings.allowOverpay, settings.payerIsGroupUnit, settings.payerIsDebtor, settings.amountIsSelection};
    for (int i = 0; i < m_switches.size(); ++i) {
        m_switches[i]->setCheckState(flags[i] ? Qt::Checked : Qt::Unchecked);
        // Turning off the third state after setting the value stops the user from cycling a box
        // back to the grey state.
        m_switches[i]->setTristate(false);
    }
}

void Tfrm_VCI1_Param::Confirm()
{
    try {
        // Values lists number 1 first and then 2 to 5, each saved separately; if one save throws,
        // the ones after it are not saved.
        for (const TReceivableParameterValue& value : TVCIParamRules::Values(Settings()))
            CoreDM->SaveUserParameter(TVCIParamRules::ProductId, TVCIParamRules::ProgramId, value.parameter.number,
                                      value.parameter.name, value.value, value.parameter.description, 0, 0, QStringLiteral(""));
        MsgBox(QStringLiteral("保存成功."), QStringLiteral("提示"), MB_ICONINFORMATION);
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("保存失败.") + QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
    }
    // This runs after either the success or the failure message.
    done(mrOk);
}
