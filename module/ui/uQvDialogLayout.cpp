#include "ui/uQvDialogLayout.h"

#include "ui/uQvEditors.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

QString FieldNameOf(const QString& Caption)
{
    QString name = Caption;
    name.remove(QLatin1Char('&'));
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))  // ':' or '：'
        name.chop(1);
    return name.trimmed();
}

TQvFieldRows::TQvFieldRows(QWidget* Page) : m_page(Page), m_layout(new QGridLayout(Page))
{
    m_layout->setColumnStretch(1, 1);
    m_layout->setHorizontalSpacing(6);
    m_layout->setVerticalSpacing(8);
}

void TQvFieldRows::Name(QWidget* Field, const QString& Caption)
{
    const QString name = FieldNameOf(Caption);
    Field->setAccessibleName(name);
    // An editor container: the control that takes the focus is named too,
    // unless it carries a caption of its own (the first box of a group).
    if (auto* editor = qobject_cast<TQvEditor*>(Field))
        if (QWidget* inner = editor->FocusWidget(); inner && inner != Field && !qobject_cast<QAbstractButton*>(inner))
            inner->setAccessibleName(name);
}

QLabel* TQvFieldRows::Add(const QString& Caption, QWidget* Field, int Height)
{
    auto* label = new QLabel(Caption, m_page);
    label->setBuddy(Field);
    Name(Field, Caption);
    if (Height > 0)
        Field->setFixedHeight(Height);
    m_layout->addWidget(label, m_row, 0, Height > 0 ? Qt::AlignTop : Qt::Alignment());
    m_layout->addWidget(Field, m_row, 1);
    m_fields.append(Field);
    ++m_row;
    return label;
}

QLabel* TQvFieldRows::Add(const QString& Caption, std::initializer_list<QWidget*> Fields)
{
    auto* label = new QLabel(Caption, m_page);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    bool first = true;
    for (QWidget* field : Fields) {
        line->addWidget(field, first ? 1 : 0);
        if (first)
            label->setBuddy(field);
        first = false;
        if (qobject_cast<QLabel*>(field))
            continue;
        Name(field, Caption);
        m_fields.append(field);
    }
    m_layout->addWidget(label, m_row, 0);
    m_layout->addLayout(line, m_row, 1);
    ++m_row;
    return label;
}

void TQvFieldRows::AddWide(QWidget* Field)
{
    m_layout->addWidget(Field, m_row++, 0, 1, 2);
    m_fields.append(Field);
}

void TQvFieldRows::AddStretch()
{
    m_layout->setRowStretch(m_row++, 1);
}

void TQvFieldRows::FixTabOrder(std::initializer_list<QWidget*> Then) const
{
    // An editor container hands the focus to its inner control (its focus
    // proxy).  Tab must reach the inner control right after the field
    // before, and the container must not stand later in the chain, where Tab
    // would lead back into it: the chain is built with the proxies set
    // aside, the container just before its inner control.
    QList<QWidget*> order;
    QList<std::pair<QWidget*, QWidget*>> proxies;
    for (QWidget* field : m_fields) {
        if (QWidget* proxy = field->focusProxy()) {
            proxies.append(std::make_pair(field, proxy));
            field->setFocusProxy(nullptr);
            order << field << proxy;
        } else {
            order << field;
        }
    }
    order.append(QList<QWidget*>(Then));
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    for (const auto& [field, proxy] : proxies)
        field->setFocusProxy(proxy);
}

TQvDialogFrame LayOutDialog(QWidget* Dialog, QWidget* Content, std::initializer_list<QPushButton*> Buttons,
                            QWidget* Left, int Height)
{
    TQvDialogFrame frame;
    frame.Outer = new QVBoxLayout(Dialog);
    frame.Outer->setContentsMargins(8, 8, 8, 0);
    frame.Outer->setSpacing(0);
    frame.Outer->addWidget(Content, 1);
    auto* strip = new QWidget(Dialog);
    strip->setObjectName(QStringLiteral("ButtonStrip"));
    strip->setFixedHeight(Height);
    strip->setAttribute(Qt::WA_TranslucentBackground);
    frame.Buttons = new QHBoxLayout(strip);
    frame.Buttons->setContentsMargins(4, 0, 2, 0);
    frame.Buttons->setSpacing(10);
    if (Left)
        frame.Buttons->addWidget(Left);
    frame.Buttons->addStretch(1);
    for (QPushButton* button : Buttons) {
        button->setMinimumWidth(75);
        frame.Buttons->addWidget(button);
    }
    frame.Outer->addWidget(strip);
    return frame;
}
