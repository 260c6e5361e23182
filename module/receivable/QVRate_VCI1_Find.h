// The receivables window's filter dialog ("过滤设置"): the collection time
// span and the operator, edited in the window's filter lines.
#pragma once

#include "ui/CForms.h"

#include <QStringList>

class QLineEdit;
class QPushButton;
class TQvDateEdit;

class TfrmQVRate_VCI1_Find : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrmQVRate_VCI1_Find(QWidget* owner = nullptr);

    // Shows the dialog over the filter lines (BCE03, BDate, EDate); on OK
    // writes the operator and the two editors' texts back.  Answers the
    // modal result.
    static int Execute(QStringList& filter);

    TQvDateEdit* StartEdit() const { return m_start; }
    TQvDateEdit* EndEdit() const { return m_end; }
    QLineEdit* OperatorEdit() const { return m_operator; }
    QPushButton* DefaultButton() const { return m_default; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void ShowFilter(const QStringList& filter);
    void ShowDefaults();
    void Confirm();

    TQvDateEdit* m_start;
    TQvDateEdit* m_end;
    QLineEdit* m_operator;
    QPushButton* m_default;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QStringList* m_filter = nullptr;
};
