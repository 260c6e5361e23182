/*
 * Builds the module's common dialog base and its message box on top of it. TQvBaseForm registers
 * each form in QvLiveForms, repaints on look-and-feel changes and watches focus. It paints an
 * optional gradient under whatever a subclass draws in PaintContent and keeps a size grip in the
 * bottom-right corner. It turns activation and focus entry into DoFirstActivate and FormActivated,
 * and the first show into DoFirstShow. TMsgBoxEx turns a flags value into an icon and a row of
 * push buttons, wraps and paints the message itself, and lays everything out in AdjustLayout.
 * AdjustLayout does nothing until the native window exists, so showEvent runs it again;
 * ShowMsgBoxEx fills a box, logs its report text and runs it modally.
 */
#include "ui/uMsgBox.h"

#include "ui/uQvLookAndFeel.h"

#include "frame/uIApplication.h"
#include "frame/uQvCommandWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace {
// The host font when a host library is connected, else the system message font.
std::optional<QFont> FormFont()
{
    // Used both at construction and by ApplyHostFont for plugins; an empty optional leaves the
    // widget's font unchanged.
    if (QvApplication && QvApplication->LibraryConnected())
        return HostOrSystemFont(QvApplication->GetFontInfo());
    return SystemMessageFont();
}
} // namespace

// ---------------------------------------------------------------------------
// TQvBaseForm

TQvBaseForm::TQvBaseForm(QWidget* owner)
    : QDialog(owner), m_createTime(QDateTime::currentDateTime()), m_grip(new QSizeGrip(this))
{
    // The grip is square, as large as the style's scroll bar width; its rectangle is only set by
    // resizeEvent, so until the first resize the grip sits in an empty rectangle.
    m_gripWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_gripHeight = m_gripWidth;
    // Any look-and-feel change goes through the virtual LookAndFeelChanged, so subclasses can do
    // more than repaint.
    connect(&TQvLookAndFeel::Root(), &TQvLookAndFeel::Changed, this, [this] { LookAndFeelChanged(); });
    // Embedded forms get no activation change of their own, so focus moves across the application
    // are watched to report their activation (see FocusMoved).
    connect(qApp, &QApplication::focusChanged, this, &TQvBaseForm::FocusMoved);
    QvLiveForms::Add(this);
    // Set before the font is applied: FontChange events that arrive earlier in construction do not
    // reach FontChanged, later ones do.
    m_created = true;
    if (const std::optional<QFont> font = FormFont())
        setFont(*font);
    UpdateGrip();
}

TQvBaseForm::~TQvBaseForm()
{
    // Unregisters the form so LiveForms no longer lists it.
    QvLiveForms::Remove(this);
}

QList<TQvBaseForm*> TQvBaseForm::LiveForms()
{
    QList<TQvBaseForm*> forms;
    // QvLiveForms holds plain widgets; only those that are TQvBaseForm are kept, in the order All
    // returns them.
    for (QWidget* form : QvLiveForms::All())
        if (auto* base = qobject_cast<TQvBaseForm*>(form))
            forms.append(base);
    return forms;
}

void TQvBaseForm::SetBottomBarHeight(int Pixels)
{
    // Each of these setters returns early on an unchanged value, so repeated calls cause no
    // repaint.
    if (Pixels == m_bottomBarHeight)
        return;
    m_bottomBarHeight = Pixels;
    update();
}

void TQvBaseForm::SetSplitBottomBar(bool Value)
{
    if (Value == m_splitBottomBar)
        return;
    m_splitBottomBar = Value;
    update();
}

void TQvBaseForm::SetShowSizeGrip(bool Value)
{
    if (Value == m_showSizeGrip)
        return;
    m_showSizeGrip = Value;
    // The grip's visibility depends on this flag, so it is recomputed before the repaint.
    UpdateGrip();
    update();
}

void TQvBaseForm::SetGradientBackground(bool Value)
{
    if (Value == m_gradientBackground)
        return;
    m_gradientBackground = Value;
    update();
}

bool TQvBaseForm::SizeGripVisible() const
{
    // A fixed size (minimum equal to maximum, as setFixedSize makes it in TMsgBoxEx) counts as not
    // resizable, so the grip stays hidden.
    const bool resizable = minimumSize() != maximumSize();
    return m_showSizeGrip && isWindow() && resizable && !isMaximized() && !isFullScreen();
}

void TQvBaseForm::ApplyHostFont()
{
    std::optional<QFont> font;
    // A plugin takes the host or system message font; a standalone form copies the font of
    // whichever other window is active; if neither applies the font is left as is, yet FontChanged
    // still runs.
    if (IsPlugin()) {
        font = FormFont();
    } else if (QWidget* main = QApplication::activeWindow(); main && main != this) {
        font = main->font();
    }
    if (font)
        setFont(*font);
    FontChanged();
}

void TQvBaseForm::LookAndFeelChanged()
{
    update();
}

void TQvBaseForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    UpdateGrip();
    // DoFirstShow runs once per form, after the dialog's own show handling and the grip update.
    if (!m_firstShown) {
        m_firstShown = true;
        DoFirstShow();
    }
}

void TQvBaseForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    switch (event->type()) {
    // Only a top-level form that has become active counts; embedded forms are covered by
    // FocusMoved.
    case QEvent::ActivationChange:
        if (isWindow() && isActiveWindow())
            Activated();
        break;
    case QEvent::FontChange:
        if (m_created)
            FontChanged();
        break;
    case QEvent::WindowStateChange:
    case QEvent::ParentChange:
        // Maximising, full screen or reparenting can change whether the grip may show.
        UpdateGrip();
        break;
    default:
        break;
    }
}

void TQvBaseForm::FocusMoved(QWidget* Old, QWidget* Now)
{
    // Top-level forms are handled by ActivationChange; a null new focus means focus left the
    // application and is no entry.
    if (isWindow() || !Now)
        return;
    // Activation fires only when focus crosses into this form: from a widget of another form to a
    // child of this one it fires, from one child of this form to another it does not.
    const bool inside = Now == this || isAncestorOf(Now);
    const bool wasInside = Old && (Old == this || isAncestorOf(Old));
    if (inside && !wasInside)
        Activated();
}

void TQvBaseForm::Activated()
{
    // DoFirstActivate runs once, before the first FormActivated; every later activation calls only
    // FormActivated.
    if (!m_firstActivated) {
        m_firstActivated = true;
        DoFirstActivate();
    }
    FormActivated();
}

void TQvBaseForm::PaintGradient(QPainter& Painter, const QRect& Area) const
{
    const TQvLookAndFeel& look = TQvLookAndFeel::Root();
    // Vertical gradient from the first dock colour at the top of the area to the second at its
    // bottom.
    QLinearGradient gradient(Area.topLeft(), Area.bottomLeft());
    gradient.setColorAt(0, look.DockColor1());
    gradient.setColorAt(1, look.DockColor2());
    Painter.fillRect(Area, gradient);
}

void TQvBaseForm::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The gradient is drawn only for the lfOffice11 look and feel; under any other the dialog's
    // own background stays.
    if (m_gradientBackground && TQvLookAndFeel::Root().Kind() == TLookAndFeelKind::lfOffice11) {
        QRect area = rect();
        // With a split bar the upper area ends above the bar and the bar gets its own gradient:
        // height 300 and bar 40 give an upper area down to y 259 and a bar from y 260, 40 high.
        if (m_splitBottomBar)
            area.setBottom(area.bottom() - m_bottomBarHeight);
        PaintGradient(painter, area);
        if (m_splitBottomBar && m_bottomBarHeight > 0)
            PaintGradient(painter, QRect(area.left(), area.bottom() + 1, area.width(), m_bottomBarHeight));
    }
    // Subclass content is painted last, over the gradient.
    PaintContent(painter);
}

void TQvBaseForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The grip fills the bottom-right corner: a 400 by 300 form with an extent of 17 gives (383,
    // 283, 17, 17).
    m_gripRect = QRect(width() - m_gripWidth, height() - m_gripHeight, m_gripWidth, m_gripHeight);
    UpdateGrip();
    update();
}

void TQvBaseForm::UpdateGrip()
{
    m_grip->setGeometry(m_gripRect);
    m_grip->setVisible(SizeGripVisible());
    // Raised so that children placed later do not cover the grip.
    m_grip->raise();
}

void ApplyHostAppearance()
{
    // The tool-tip font follows the same choice as FormFont: the host font when the library is
    // connected, else the system message font.
    const bool connected = QvApplication && QvApplication->LibraryConnected();
    if (const std::optional<QFont> font = connected ? HostOrSystemFont(QvApplication->GetFontInfo())
                                                    : SystemMessageFont())
        QToolTip::setFont(*font);
    // Look and feel come from the host only when a host is connected, and the colour scheme
    // applies only to lfOffice11.
    if (!QvApplication || !QvApplication->HostConnected())
        return;
    const TQvConfigInfo config = QvApplication->GetConfigInfo();
    SetLookAndFeelIndex(config.ButtonStyle);
    TQvLookAndFeel& root = TQvLookAndFeel::Root();
    if (root.Kind() == TLookAndFeelKind::lfOffice11)
        root.SetColorScheme(config.ColorScheme, config.ColorSchemeOn);
}

// ---------------------------------------------------------------------------
// TMsgBoxEx

namespace {
// Layout constants in pixels: buttons are 75 wide and placed 90 apart, which leaves 15 between
// neighbours.
constexpr int IconLeft = 15;
constexpr int IconTop = 15;
constexpr int MinMemoHeight = 80;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonStep = 90;

struct TButtonKindInfo {
    const char16_t* caption;
    int result;
};

// Indexed by TMsgButtonKind, so its order must match the enum; each entry pairs a caption, where &
// marks the mnemonic, with the number the box returns for that button.
constexpr TButtonKindInfo ButtonKindTable[] = {
    {u"是(&Y)", 6}, {u"否(&N)", 7}, {u"确定(&O)", 1}, {u"取消(&C)", 2},
    {u"终止(&A)", 3}, {u"重试(&R)", 4}, {u"忽略(&I)", 5},
};

const QString NoDetailsText = QStringLiteral("无详细信息");
const QString CreateTimeLabel = QStringLiteral("消息创建时间：");

QString AppTitle()
{
    // The application's own title wins; an empty one falls back to Qt's display name.
    if (QvApplication && !QvApplication->AppTitle().isEmpty())
        return QvApplication->AppTitle();
    return QApplication::applicationDisplayName();
}

// Word wrap that breaks long runs anywhere, tabs every eight characters and
// line breaks of any kind: the way the system's edit controls lay out text.
class TWrappedText {
public:
    // CR LF pairs are replaced first so each pair becomes one break, not two; every kind of line
    // ending becomes a line separator, which QTextLayout breaks on.
    TWrappedText(QString Text, const QFont& Font, int Width)
        : m_layout(Text.replace(QStringLiteral("\r\n"), QChar(QChar::LineSeparator))
                       .replace(QLatin1Char('\n'), QChar(QChar::LineSeparator))
                       .replace(QLatin1Char('\r'), QChar(QChar::LineSeparator)),
                   Font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTabStopDistance(8 * QFontMetricsF(Font).averageCharWidth());
        m_layout.setTextOption(option);
        // Lines advance by the font's height rather than each line's own, so three lines at 16
        // pixels give a height of 48.
        const qreal lineHeight = QFontMetricsF(Font).height();
        m_layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(Width);
            line.setPosition(QPointF(0, y));
            y += lineHeight;
            // The width is the widest line's natural width, which can be less than the wrap width.
            m_width = std::max(m_width, line.naturalTextWidth());
        }
        m_layout.endLayout();
        m_height = y;
    }
    // Rounded up so fractional pixels are not lost when sizing the box.
    QSize Size() const { return {int(std::ceil(m_width)), int(std::ceil(m_height))}; }
    void Draw(QPainter& Painter, const QPoint& TopLeft) const { m_layout.draw(&Painter, TopLeft); }

private:
    QTextLayout m_layout;
    qreal m_width = 0;
    qreal m_height = 0;
};

QPixmap ApplicationIcon()
{
    // Falls back to the style's desktop icon when the application has none; requested at 32 by 32.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
    return icon.pixmap(32, 32);
}
} // namespace

int TMsgBoxEx::IconGroup(int Flags)
{
    // Values 1 to 5 carry no icon bits; a value up to 5 above 16, 32, 48 or 128 belongs to that
    // group; anything else, 0 included, falls to 64. So 36 gives 32, 67 gives 64 and 0 gives 64.
    if (Flags >= 1 && Flags <= 5)
        return 0;
    for (const int group : {16, 32, 48, 128})
        if (Flags >= group && Flags <= group + 5)
            return group;
    return 64;
}

QList<TMsgButtonKind> TMsgBoxEx::ButtonKinds(int Flags)
{
    // The button set is the offset within the icon group: 36 - 32 = 4 gives Yes and No; 0 gives 0
    // - 64, so the default single OK button.
    switch (Flags - IconGroup(Flags)) {
    case 1:
        return {mbkOK, mbkCancel};
    case 2:
        return {mbkAbort, mbkRetry, mbkIgnore};
    case 3:
        return {mbkYes, mbkNo, mbkCancel};
    case 4:
        return {mbkYes, mbkNo};
    case 5:
        return {mbkRetry, mbkCancel};
    default:
        return {mbkOK};
    }
}

QString TMsgBoxEx::ButtonCaption(TMsgButtonKind Kind)
{
    return QString::fromUtf16(ButtonKindTable[Kind].caption);
}

int TMsgBoxEx::ButtonResult(TMsgButtonKind Kind)
{
    return ButtonKindTable[Kind].result;
}

TMsgBoxEx::TMsgBoxEx(QWidget* owner)
    : TQvBaseForm(owner), m_memo(new QPlainTextEdit(this)), m_icon(new QLabel(this)), m_text(new QWidget(this))
{
    // Over the painted message, naming it; it draws nothing and lets the mouse through.
    m_text->setObjectName(MessageTextName);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setFocusPolicy(Qt::NoFocus);
    m_memo->setAccessibleName(QStringLiteral("详细信息"));
    setWindowFlag(Qt::Dialog);
    m_icon->setPixmap(ApplicationIcon());
    m_icon->setAttribute(Qt::WA_TranslucentBackground);
    m_icon->move(IconLeft, IconTop);
    m_icon->adjustSize();
    m_memo->setReadOnly(true);
    // The details memo always shows its vertical bar, stays hidden until SetDetails gives it text,
    // and passes its keys through eventFilter first.
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->hide();
    m_memo->installEventFilter(this);
    setWindowTitle(AppTitle());
    setLayoutDirection(QApplication::layoutDirection());
    // An initial size only; AdjustLayout replaces it with a fixed size computed from the content.
    setFixedSize(350, 120);
    ApplyHostFont();
}

void TMsgBoxEx::SetMessage(const QString& Text)
{
    if (Text == m_message)
        return;
    m_message = Text;
    // The message is painted rather than held by a label, so the invisible m_text child carries it
    // for screen readers.
    m_text->setAccessibleName(Text);
    AdjustLayout();
    update();
}

void TMsgBoxEx::SetDetails(const QString& Text)
{
    if (Text == m_details)
        return;
    m_details = Text;
    m_memo->setPlainText(Text);
    // While there are details the memo height stays at least MinMemoHeight, and it drops to 0 when
    // they go; it takes effect at the next AdjustLayout, which this setter does not call.
    m_memo->setVisible(!Text.isEmpty());
    m_memoHeight = Text.isEmpty() ? 0 : std::max(m_memoHeight, MinMemoHeight);
}

void TMsgBoxEx::ApplyIcon(TMsgIconKind Kind)
{
    // Indexed by TMsgIconKind; entry 0 is never used, since mikApplication takes the application's
    // icon instead.
    static constexpr QStyle::StandardPixmap standard[] = {
        QStyle::SP_CustomBase, QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion,
        QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxInformation};
    m_iconKind = Kind;
    m_icon->setPixmap(Kind == mikApplication ? ApplicationIcon() : style()->standardIcon(standard[Kind]).pixmap(32, 32));
    m_icon->adjustSize();
    m_icon->setAccessibleName(KindName());
}

QString TMsgBoxEx::KindName() const
{
    switch (m_iconKind) {
    case mikError: return QStringLiteral("错误");
    case mikQuestion: return QStringLiteral("询问");
    case mikWarning: return QStringLiteral("警告");
    case mikInformation: return QStringLiteral("信息");
    case mikApplication:
    case mikCustom: break;
    }
    return QStringLiteral("提示");
}

void TMsgBoxEx::SetButtons(int Flags)
{
    if (Flags == m_flags)
        return;
    // Old buttons are deleted before new ones are made, so the list holds only the current set.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_flags = Flags;
    // -1 means no buttons and leaves the icon alone; any other value picks the icon from its group
    // unless SetIconImage has set a custom one.
    if (Flags != -1) {
        if (!m_customIcon) {
            switch (IconGroup(Flags)) {
            case 16:
                ApplyIcon(mikError);
                break;
            case 32:
                ApplyIcon(mikQuestion);
                break;
            case 48:
                ApplyIcon(mikWarning);
                break;
            case 64:
                ApplyIcon(mikInformation);
                break;
            default:
                ApplyIcon(mikApplication);
                break;
            }
        }
        for (const TMsgButtonKind kind : ButtonKinds(Flags)) {
            auto* button = new QPushButton(ButtonCaption(kind), this);
            button->resize(ButtonWidth, ButtonHeight);
            // Only the first button becomes the default; each click ends the dialog with that
            // button's result number.
            button->setDefault(m_buttons.isEmpty());
            button->installEventFilter(this);
            connect(button, &QPushButton::clicked, this, [this, kind] { done(ButtonResult(kind)); });
            button->show();
            m_buttons.append(button);
        }
    }
    AdjustLayout();
}

void TMsgBoxEx::SetIconImage(const QPixmap& Image)
{
    m_icon->setPixmap(Image);
    m_icon->adjustSize();
    // Marks the icon as custom, so a later SetButtons does not replace it with the group's icon.
    m_customIcon = true;
    m_iconKind = mikCustom;
    m_icon->setAccessibleName(KindName());
}

void TMsgBoxEx::AdjustLayout()
{
    // Before the native window exists nothing is laid out; showEvent calls this again once it
    // does.
    if (!testAttribute(Qt::WA_WState_Created))
        return;
    // The bottom strip holds the memo plus 40 pixels for the buttons; with flags -1 there is
    // neither.
    m_buttonAreaHeight = m_flags != -1 ? m_memoHeight + 40 : 0;
    const QRect workArea = screen()->availableGeometry();
    const QRect icon(IconLeft, IconTop, m_icon->width(), m_icon->height());
    if (m_message.isEmpty()) {
        m_textWidth = m_textHeight = 0;
    } else {
        // The text may use the work area's width less the icon and 45 pixels of margins, and its
        // height less the bottom strip and 30.
        const int maxWidth = workArea.width() - icon.width() - 45;
        const QSize measured = TWrappedText(m_message, font(), maxWidth).Size();
        m_textWidth = std::min(measured.width(), maxWidth);
        m_textHeight = std::min(measured.height(), workArea.height() - m_buttonAreaHeight - 30);
    }
    m_icon->move(icon.topLeft());

    int clientHeight;
    // A taller icon centres the text beside it: icon 32 and text 20 give a text top of 15 + 6 = 21
    // and a height of 15 + 32 + 40 + 7 + 10 = 104 with no memo.
    if (icon.height() > m_textHeight) {
        m_textTop = icon.top() + (icon.height() - m_textHeight) / 2;
        clientHeight = icon.top() + icon.height() + m_buttonAreaHeight + 7;
    } else {
        m_textTop = 15;
        clientHeight = 15 + m_textHeight + m_buttonAreaHeight + 22;
    }
    clientHeight += 10;
    // The width is the icon, the text and three 15-pixel margins, but at least 400 with details
    // and 320 without: icon 32 and text 200 give 277, raised to 320.
    int clientWidth = icon.left() + icon.width() + 15 + m_textWidth + 15;
    clientWidth = std::max(clientWidth, m_memo->isVisibleTo(this) ? 400 : 320);

    const int count = static_cast<int>(m_buttons.size());
    // The buttons span 90 each less the last gap and are centred, and the box widens when they
    // would come within 15 pixels of an edge; two buttons span 165, so at width 320 the first
    // starts at 77.
    const int span = count * ButtonStep - 15;
    if (span > clientWidth - 10)
        clientWidth = span + 10;
    int left = (clientWidth - span) / 2;
    if (left < 15) {
        clientWidth = span + 30;
        left = 15;
    }
    const bool memoShown = m_memo->isVisibleTo(this);
    for (QPushButton* button : m_buttons) {
        // Buttons sit 40 pixels above the bottom edge, 33 when the memo is shown.
        button->move(left, clientHeight - 40 + (memoShown ? 7 : 0));
        left += ButtonStep;
    }
    if (memoShown) {
        // With details a lone button moves to the right edge, and the memo fills the strip above
        // the buttons between 15-pixel margins.
        if (count == 1)
            m_buttons.first()->move(clientWidth - ButtonStep, m_buttons.first()->y());
        m_memo->setGeometry(15, clientHeight - m_buttonAreaHeight, clientWidth - 30, m_memoHeight);
    }
    setFixedSize(clientWidth, clientHeight);
    m_text->setGeometry(TextRect());
}

QRect TMsgBoxEx::TextRect() const
{
    // Starts 15 pixels right of the icon and ends 15 from the right edge; after AdjustLayout its
    // width equals m_textWidth unless a minimum width or the buttons widened the box.
    const int left = m_icon->x() + m_icon->width() + 15;
    return QRect(left, m_textTop, std::max(0, width() - 15 - left), m_textHeight);
}

void TMsgBoxEx::PaintContent(QPainter& Painter)
{
    if (m_message.isEmpty())
        return;
    const QRect area = TextRect();
    Painter.setPen(palette().color(QPalette::WindowText));
    // The message is laid out again at the text rectangle's width on every paint, in the window
    // text colour.
    TWrappedText(m_message, font(), area.width()).Draw(Painter, area.topLeft());
}

void TMsgBoxEx::showEvent(QShowEvent* event)
{
    TQvBaseForm::showEvent(event);
    // The beep sounds on every show; layout runs now that the native window exists, and a box
    // without a visible parent is centred on its screen's work area.
    QApplication::beep();
    AdjustLayout();
    if (!parentWidget() || !parentWidget()->isVisible())
        move(screen()->availableGeometry().center() - rect().center());
}

bool TMsgBoxEx::HandleKey(const QKeyEvent* Event)
{
    // Ctrl+C beeps and copies; Escape ends the box with the cancel result even when no Cancel
    // button is shown; other keys are left to the caller.
    if (Event->key() == Qt::Key_C && Event->modifiers() == Qt::ControlModifier) {
        QApplication::beep();
        CopyToClipboard();
        return true;
    }
    if (Event->key() == Qt::Key_Escape) {
        done(ButtonResult(mbkCancel));
        return true;
    }
    return false;
}

void TMsgBoxEx::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event))
        TQvBaseForm::keyPressEvent(event);
}

bool TMsgBoxEx::eventFilter(QObject* watched, QEvent* event)
{
    // The box sees the keys of its controls first.
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)))
        return true;
    // Accepting the shortcut override for Ctrl+C makes Qt deliver it as a key press to the memo or
    // button, where the branch above takes it before the control's own handling.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier) {
            event->accept();
            return true;
        }
    }
    return TQvBaseForm::eventFilter(watched, event);
}

void TMsgBoxEx::CopyToClipboard() const
{
    // The memo's whole text is copied when it is shown and has focus; otherwise the full report.
    const bool memoText = m_memo->isVisible() && m_memo->hasFocus();
    QApplication::clipboard()->setText(memoText ? m_memo->toPlainText() : GetReportText());
}

QString TMsgBoxEx::SeparatorLine() const
{
    const int dash = QFontMetrics(font()).horizontalAdvance(QLatin1Char('-'));
    // As many dashes as fit the text width: 200 pixels at 5 per dash give 40; a zero dash width
    // gives only the line break.
    return QString(dash > 0 ? m_textWidth / dash : 0, QLatin1Char('-')) + QLatin1Char('\n');
}

QString TMsgBoxEx::GetReportText() const
{
    const QString separator = SeparatorLine();
    const QString lineBreak = QStringLiteral("\n");
    QString buttons;
    for (const QPushButton* button : m_buttons)
        buttons += QString(button->text()).remove(QLatin1Char('&')) + QStringLiteral("   ");
    // Title, message, details or NoDetailsText, creation time and buttons, each between dash
    // lines.
    return separator + windowTitle() + lineBreak + separator + m_message + lineBreak + separator
           + (m_details.isEmpty() ? NoDetailsText : m_details) + lineBreak + separator + CreateTimeLabel
           + DateTimeText(CreateTime()) + lineBreak + separator + buttons + lineBreak + separator;
}

// ---------------------------------------------------------------------------
// Unit functions

int ShowMsgBoxEx(const QString& Text, const QString& Details, const QString& Caption, int Flags,
                 const QPixmap* IconImage)
{
    // The box is owned by the active window's top-level window, or by none when no window is
    // active.
    QWidget* owner = QApplication::activeWindow();
    TMsgBoxEx box(owner ? owner->window() : nullptr);
    box.SetMessage(Text);
    box.SetDetails(Details);
    // Line breaks are removed so the title stays on one line.
    box.setWindowTitle(QString(Caption).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')));
    // Buttons are set before the custom icon, so SetIconImage replaces the group icon they
    // applied.
    box.SetButtons(Flags);
    if (IconImage)
        box.SetIconImage(*IconImage);
    if (QvApplication)
        QvApplication->Log(llMessageBox, QStringLiteral("消息窗口"), QStringLiteral("对话框"), box.GetReportText());
    const int result = box.exec();
    // Every button result is non-zero, so Rejected (0) comes only from closing the box another
    // way, such as its close button, and is answered as Cancel.
    return result == QDialog::Rejected ? ButtonKindTable[mbkCancel].result : result;
}

// MsgBox, AppMsgBox and MsgBoxDetails differ only in the details and caption they pass on.
int MsgBox(const QString& Text, const QString& Caption, int Flags)
{
    return ShowMsgBoxEx(Text, QString(), Caption, Flags);
}

int AppMsgBox(const QString& Text, int Flags)
{
    return ShowMsgBoxEx(Text, QString(), AppTitle(), Flags);
}

int MsgBoxDetails(const QString& Text, const QString& Details, const QString& Caption, int Flags)
{
    return ShowMsgBoxEx(Text, Details, Caption, Flags);
}
