// The root of the module's form classes and the module's message box.
//
// TQvBaseForm carries what every window shares: the host font, the
// Office-2003 gradient background with an optional bottom button strip of
// its own, the size grip, the first-show and first-activation hooks and the
// record of the module's live forms.  TMsgBoxEx is the message box that
// takes the Windows message-box flags and answers the same result numbers.
#pragma once

#include "frame/uQvMessageFlags.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class QPainter;
class QPixmap;
class QPlainTextEdit;
class QPushButton;
class QSizeGrip;

class TQvBaseForm : public QDialog {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TQvBaseForm(QWidget* owner = nullptr);
    ~TQvBaseForm() override;

    const QDateTime& CreateTime() const { return m_createTime; }

    int BottomBarHeight() const { return m_bottomBarHeight; }
    void SetBottomBarHeight(int Pixels);
    bool SplitBottomBar() const { return m_splitBottomBar; }
    void SetSplitBottomBar(bool Value);
    bool ShowSizeGrip() const { return m_showSizeGrip; }
    void SetShowSizeGrip(bool Value);
    bool GradientBackground() const { return m_gradientBackground; }
    void SetGradientBackground(bool Value);
    // Client rectangle of the size grip (bottom-right corner).
    QRect GripRect() const { return m_gripRect; }
    // The grip is shown: switched on, a resizable window, not maximised.
    bool SizeGripVisible() const;

    // The host font (or the system message font) for forms that build
    // themselves without a designed layout; then FontChanged.
    void ApplyHostFont();

    // Every form of the module still alive, in creation order.
    static QList<TQvBaseForm*> LiveForms();

protected:
    virtual void DoFirstShow() {}
    virtual void DoFirstActivate() {}
    virtual void LookAndFeelChanged();
    virtual void PaintContent(QPainter&) {}
    virtual void FontChanged() {}
    // Every activation: a separate window became the active window, or the
    // focus entered an embedded one from outside.
    virtual void FormActivated() {}

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Activated();
    void FocusMoved(QWidget* Old, QWidget* Now);
    void UpdateGrip();
    void PaintGradient(QPainter& Painter, const QRect& Area) const;

    QDateTime m_createTime;
    int m_gripWidth = 0;
    int m_gripHeight = 0;
    int m_bottomBarHeight = 0;
    QRect m_gripRect;
    bool m_gradientBackground = true;
    bool m_showSizeGrip = true;
    bool m_splitBottomBar = false;
    bool m_firstShown = false;
    bool m_firstActivated = false;
    bool m_created = false;
    QSizeGrip* m_grip = nullptr;
};

// The host's look: tool-tip font, look-and-feel kind and colour scheme.
void ApplyHostAppearance();

// ---------------------------------------------------------------------------
// The message box

// The button kinds in table order.
enum TMsgButtonKind { mbkYes, mbkNo, mbkOK, mbkCancel, mbkAbort, mbkRetry, mbkIgnore };

// The icon a box shows.
enum TMsgIconKind { mikApplication, mikError, mikQuestion, mikWarning, mikInformation, mikCustom };

class TMsgBoxEx : public TQvBaseForm {
    Q_OBJECT
public:
    explicit TMsgBoxEx(QWidget* owner = nullptr);

    void SetMessage(const QString& Text);
    void SetDetails(const QString& Text);
    void SetButtons(int Flags);
    void SetIconImage(const QPixmap& Image);
    QString GetReportText() const;
    virtual void AdjustLayout();

    const QString& Message() const { return m_message; }
    const QString& Details() const { return m_details; }
    int Flags() const { return m_flags; }
    TMsgIconKind IconKind() const { return m_iconKind; }
    QList<QPushButton*> Buttons() const { return m_buttons; }
    // The kind of message for screen readers: "错误", "询问", "警告", "信息",
    // "提示" (the application's icon or a picture of the caller's).
    QString KindName() const;
    // The object name of the child that carries the message for screen
    // readers (the box paints the text itself).
    static inline const QString MessageTextName = QStringLiteral("MessageText");
    QPlainTextEdit* Memo() const { return m_memo; }
    QLabel* IconImage() const { return m_icon; }
    QRect TextRect() const;

    // The icon group and the buttons of a flags value (without -1).
    static int IconGroup(int Flags);
    static QList<TMsgButtonKind> ButtonKinds(int Flags);
    static QString ButtonCaption(TMsgButtonKind Kind);
    static int ButtonResult(TMsgButtonKind Kind);

protected:
    void PaintContent(QPainter& Painter) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleKey(const QKeyEvent* Event);
    void CopyToClipboard() const;
    void ApplyIcon(TMsgIconKind Kind);
    QString SeparatorLine() const;

    QPlainTextEdit* m_memo;
    QLabel* m_icon;
    QWidget* m_text;
    int m_flags = -1;
    bool m_customIcon = false;
    TMsgIconKind m_iconKind = mikApplication;
    QString m_message;
    QString m_details;
    int m_textWidth = 0;
    int m_textHeight = 0;
    int m_textTop = 0;
    int m_buttonAreaHeight = 0;
    int m_memoHeight = 0;
    QList<QPushButton*> m_buttons;
};

// The module's message boxes; Flags are the MB_ flags, each answers the
// result number of the button pressed (mrOk, mrCancel, … mrYes, mrNo).
int MsgBox(const QString& Text, const QString& Caption, int Flags);
int AppMsgBox(const QString& Text, int Flags);
int MsgBoxDetails(const QString& Text, const QString& Details, const QString& Caption, int Flags);
int ShowMsgBoxEx(const QString& Text, const QString& Details, const QString& Caption, int Flags,
                 const QPixmap* IconImage = nullptr);
