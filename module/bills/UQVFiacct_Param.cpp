/*
 * Shows the bill switches as check boxes that stay partly checked until the stored values are read
 * on first show; after that they become two-state. Loading reads each item from the application's
 * parameters into TBillParamRules::FromValues. OK saves each switch through CoreDM in the order of
 * Parameters and closes only if no save throws. The places group is loaded and saved like the
 * switches, but it stays hidden.
 */
#include "bills/UQVFiacct_Param.h"

#include "data/CoreDataModule.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "ui/uMsgBox.h"
#include "ui/uQvDialogLayout.h"
#include "ui/uQvEditors.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The third state marks a switch whose stored value has not been shown yet.
QCheckBox* NewSwitch(const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    return box;
}

QString SwitchValue(const QCheckBox* box)
{
    // A partly checked box, as before loading, gives "0".
    return box->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
}

void ShowSwitch(QCheckBox* box, bool on)
{
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    // Once a value is shown, the box toggles only between on and off.
    box->setTristate(false);
}

} // namespace

TfrmQvFiacct_Param::TfrmQvFiacct_Param(QWidget* owner) : TDForm(owner)
{
    setWindowTitle(QStringLiteral("参数设置"));
    resize(460, 300);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("参数设置"));
    m_shared = NewSwitch(QStringLiteral("启用票据共用"), page);
    TQvEditorProperties group;
    group.Kind = TQvEditorKind::ekCheckGroup;
    // The group's value is an index-list string and is stored unchanged as item 51.
    group.CheckGroupValue = TQvCheckGroupValue::IndexList;
    group.Columns = 4;
    group.EditItems = {{0, QStringLiteral("门诊挂号")}, {1, QStringLiteral("门诊结算")},
                       {2, QStringLiteral("预交款")},   {3, QStringLiteral("住院结算")}};
    m_places = new TQvGroupEdit(group, page);
    m_places->setToolTip(QStringLiteral("票据管理应用场合(不勾选的场合，票据可以正常打印，系统不再管理票据号码)"));
    // Although hidden, the group's value is still read and saved.
    m_places->setVisible(false);
    m_checkRemaining = NewSwitch(QStringLiteral("允许收费员使用票据时校对剩余数量"), page);
    m_rangeFromStock = NewSwitch(QStringLiteral("票据领用时领用范围默认票据入库领用范围"), page);
    m_remindRemaining = NewSwitch(QStringLiteral("缴款时提示剩余票据数量"), page);
    auto* layout = new QVBoxLayout(page);
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_shared, m_places, m_checkRemaining, m_rangeFromStock, m_remindRemaining})
        layout->addWidget(control);
    layout->addStretch(1);

    m_default = new QCheckBox(QStringLiteral("缺省"), this);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    LayOutDialog(this, tabs, {m_ok, m_cancel}, m_default);
    connect(m_ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // Defaults are built from the current switches, so remindRemaining keeps what its box shows.
    connect(m_default, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            ShowSwitches(TBillParamRules::WithDefaults(Switches()));
    });
}

QCheckBox* TfrmQvFiacct_Param::SwitchBox(int item) const
{
    // Items are numbered as in TBillParamRules; item 51 (the places) and any unknown item give
    // nullptr.
    switch (item) {
    case TBillParamRules::SharedBillsItem: return m_shared;
    case TBillParamRules::CheckRemainingItem: return m_checkRemaining;
    case TBillParamRules::RangeFromStockItem: return m_rangeFromStock;
    case TBillParamRules::RemindRemainingItem: return m_remindRemaining;
    default: return nullptr;
    }
}

void TfrmQvFiacct_Param::showEvent(QShowEvent* event)
{
    TDForm::showEvent(event);
    // Loading happens on the first show only, so later shows keep the user's edits.
    if (m_loaded)
        return;
    m_loaded = true;
    QvGuard([this] { LoadSwitches(); });
}

void TfrmQvFiacct_Param::LoadSwitches()
{
    QHash<int, QString> values;
    for (const TBillParameter& parameter : TBillParamRules::Parameters())
        values.insert(parameter.item, QvApplication->GetParameter(TBillParamRules::ProductId,
                                                                  TBillParamRules::ProgramId, parameter.item, 1));
    ShowSwitches(TBillParamRules::FromValues(values));
}

TBillSwitches TfrmQvFiacct_Param::Switches() const
{
    TBillSwitches switches;
    // The comparison with "1" makes a partly checked box count as off.
    switches.sharedBills = SwitchValue(m_shared) == QLatin1String("1");
    switches.applyPlaces = m_places->Value().toString();
    switches.checkRemaining = SwitchValue(m_checkRemaining) == QLatin1String("1");
    switches.rangeFromStock = SwitchValue(m_rangeFromStock) == QLatin1String("1");
    switches.remindRemaining = SwitchValue(m_remindRemaining) == QLatin1String("1");
    return switches;
}

void TfrmQvFiacct_Param::ShowSwitches(const TBillSwitches& switches)
{
    ShowSwitch(m_shared, switches.sharedBills);
    m_places->SetValue(switches.applyPlaces);
    ShowSwitch(m_checkRemaining, switches.checkRemaining);
    ShowSwitch(m_rangeFromStock, switches.rangeFromStock);
    ShowSwitch(m_remindRemaining, switches.remindRemaining);
}

void TfrmQvFiacct_Param::SaveSwitches() const
{
    // One save is made per parameter, in the order of Parameters; an exception stops the loop, and
    // the items saved before it stay saved.
    for (const TParameterValue& value : TBillParamRules::Values(Switches()))
        CoreDM->SaveUserParameter(TBillParamRules::ProductId, TBillParamRules::ProgramId, value.parameter.item,
                                  value.parameter.name, value.value, value.parameter.name, 0, 0, QStringLiteral(""));
}

void TfrmQvFiacct_Param::Confirm()
{
    try {
        // On an exception the error is shown and the dialog stays open; the success message
        // appears only after every item was saved.
        SaveSwitches();
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    MsgBox(QStringLiteral("操作成功."), QStringLiteral("提示"), MB_ICONINFORMATION);
    done(mrOk);
}
