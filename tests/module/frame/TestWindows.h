// Window classes the package tests register.
#pragma once

#include "frame/uQvException.h"
#include "ui/CForms.h"

#include <QLineEdit>

#include <stdexcept>

// A document window that records what the package hands it.
class TTestDocument : public TCForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestDocument(QWidget* owner = nullptr) : TCForm(owner)
    {
        setWindowTitle(QStringLiteral("测试文档"));
    }
    void SetParams(const QString& Params) override { params << Params; }
    QStringList params;
    int programIdChanges = 0;

protected:
    void ProgramIDChanged() override { ++programIdChanges; }
};

// A document window with the alpha-blend value 99: always shown modally.
class TTestTranslucentDocument : public TTestDocument {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestTranslucentDocument(QWidget* owner = nullptr) : TTestDocument(owner)
    {
        setWindowOpacity(99 / 255.0);
    }
    void GetResult(QString& Text) override { Text = QStringLiteral("半透明"); }
};

// A dialog whose result is its parameter text.
class TTestDialog : public TDForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestDialog(QWidget* owner = nullptr) : TDForm(owner)
    {
        setWindowTitle(QStringLiteral("测试对话框"));
    }
    void SetParams(const QString& Params) override { m_params = Params; }
    void GetResult(QString& Text) override { Text = QStringLiteral("结果:") + m_params; }

private:
    QString m_params;
};

// A window whose construction fails with an ordinary error.
class TTestFailingWindow : public TCForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestFailingWindow(QWidget* owner = nullptr) : TCForm(owner)
    {
        throw Exception(QStringLiteral("窗体创建失败"));
    }
};

// A window whose construction fails with an error that is not the module's.
class TTestBrokenWindow : public TCForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestBrokenWindow(QWidget* owner = nullptr) : TCForm(owner)
    {
        throw std::runtime_error("意外错误");
    }
};

// An editor declaring the input-method property itself.
class TTestImeEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString ImeName MEMBER imeName)
public:
    using QLineEdit::QLineEdit;
    QString imeName;
};

// The properties object of a pack editor.
class TTestEditProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ImeName MEMBER imeName)
public:
    using QObject::QObject;
    QString imeName;
};

// A pack editor: the input-method name goes to its Properties object.
class TTestPackEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* Properties READ properties)
public:
    explicit TTestPackEdit(QWidget* parent) : QWidget(parent), m_properties(new TTestEditProperties(this)) {}
    QObject* properties() const { return m_properties; }
    TTestEditProperties* editProperties() const { return m_properties; }

private:
    TTestEditProperties* m_properties;
};

class TTestEditorWindow : public TCForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestEditorWindow(QWidget* owner = nullptr)
        : TCForm(owner), ime(new TTestImeEdit(this)), pack(new TTestPackEdit(this)), plain(new QLineEdit(this))
    {
    }
    TTestImeEdit* ime;
    TTestPackEdit* pack;
    QLineEdit* plain;
};

// A window that is no form of the module.
class TTestPlainWindow : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTestPlainWindow(QWidget* owner = nullptr) : QWidget(owner) {}
};
