// The root of the module's form classes.  TQvBaseForm carries what every
// window shares: the first-show and first-activation hooks and the record of
// the module's live forms.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>

class TQvBaseForm : public QDialog {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TQvBaseForm(QWidget* owner = nullptr);
    ~TQvBaseForm() override;

    const QDateTime& CreateTime() const { return m_createTime; }

    // Every form of the module still alive, in creation order.
    static QList<TQvBaseForm*> LiveForms();

protected:
    virtual void DoFirstShow() {}
    virtual void DoFirstActivate() {}

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QDateTime m_createTime;
    bool m_firstShown = false;
    bool m_firstActivated = false;
};
