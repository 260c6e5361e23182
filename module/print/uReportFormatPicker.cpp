/*
 * Ties one report code to a combo box of its formats and runs jobs through the global PrintPackage
 * with the chosen format. Attach keeps one connection copying each chosen item's id into
 * m_reportId; Fill reloads the list and picks the default; Run begins a job, sets the variables,
 * loads the report and prints, previews or designs with m_reportId.
 */
#include "print/uReportFormatPicker.h"

#include "print/uPrintPackage.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

TReportFormatPicker::TReportFormatPicker(QString Code) : m_code(std::move(Code)) {}

TReportFormatPicker::~TReportFormatPicker()
{
    // The lambda captures this, so it must not outlive the picker.
    QObject::disconnect(m_changed);
}

void TReportFormatPicker::Attach(QComboBox* List)
{
    // Only the latest list updates the report id.
    QObject::disconnect(m_changed);
    m_list = List;
    m_changed = QObject::connect(List, &QComboBox::currentIndexChanged, List, [this](int index) {
        // Index -1 or an item without data gives an invalid id, which leaves the last one.
        const QVariant id = index >= 0 ? m_list->itemData(index) : QVariant();
        if (id.isValid())
            m_reportId = id.toInt();
    });
}

QComboBox* TReportFormatPicker::AddToToolBar(QToolBar* Bar, QWidget* Parent)
{
    auto* list = new QComboBox(Parent);
    list->setObjectName(QStringLiteral("cmb_Report"));
    list->setAccessibleName(Caption);
    list->setMinimumWidth(140);
    auto* label = new QLabel(Caption, Bar);
    label->setBuddy(list);
    Bar->addWidget(label);
    Bar->addWidget(list);
    Attach(list);
    return list;
}

void TReportFormatPicker::Fill()
{
    if (!m_list)
        return;
    int32_t defaultId = 0;
    PrintPackage->FillReportFormats(m_list, m_code, defaultId);
    // The list picks its first entry by itself (quietly): undone, so that a
    // later choice of that entry is a change too.
    m_list->setCurrentIndex(-1);
    // Without a default the list stays unchosen and the report id unchanged.
    if (defaultId > 0)
        m_list->setCurrentIndex(m_list->findData(defaultId));
}

void TReportFormatPicker::Run(TPrintMode Mode, std::initializer_list<std::pair<QString, QString>> Variables) const
{
    // Only design asks the engine to check the user.
    if (!PrintPackage->BeginJob(Mode == pmDesign))
        return;
    for (const auto& [name, value] : Variables)
        PrintPackage->SetVariable(name, value);
    PrintPackage->LoadReportByCode(m_code);
    switch (Mode) {
    case pmPrint:
        PrintPackage->Print(m_reportId, false, false);
        break;
    case pmPreview:
        PrintPackage->Preview(m_reportId, false, true);
        break;
    case pmDesign:
        PrintPackage->Design(m_reportId, true);
        break;
    }
}

QToolButton* AddPrintDropDown(QToolBar* Bar, QAction* Print, QMenu* DropDown)
{
    auto* button = new QToolButton(Bar);
    button->setDefaultAction(Print);
    button->setMenu(DropDown);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Bar->addWidget(button);
    return button;
}
