/*
 * Builds a window's actions from specs and lays them out on toolbars and menus by name. Add
 * creates each QAction owned by the window and runs its handler through QvGuard. It records the
 * action in m_actions, and guarded actions also go into m_guarded for ApplyPrivileges. The first
 * Ctrl shortcut of a set creates one application-wide event filter, which lets that shortcut win
 * over a focused text editor. The name lookup throws on an unknown name, so a misspelt toolbar or
 * menu entry fails loudly. LoadIcons maps each action's stored icon number to a position in
 * CoreDM's image lists, so those lists must be loaded first, as LoadStandardIcons does.
 */
#include "ui/uQvActionSet.h"

#include "data/CoreDataModule.h"
#include "frame/uIApplication.h"
#include "frame/uQvException.h"
#include "frame/uQvFormat.h"
#include "frame/uQvUserInfo.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Text editors claim Ctrl keys of their own (Ctrl+E end of line, Ctrl+Del
// delete word, Ctrl+Y …) before any shortcut is tried, so "保存 (Ctrl+E)"
// would do nothing while the cursor is in a box.  Inside its window, an
// action's Ctrl shortcut comes first; plain keys (Delete, arrows, letters)
// stay the editor's.
class TCtrlShortcutsFirst : public QObject {
public:
    // The filter watches the whole application because ShortcutOverride goes to the focused
    // widget, not to the owner; being a child of Owner, it is destroyed with the window.
    explicit TCtrlShortcutsFirst(QWidget* Owner) : QObject(Owner), m_owner(Owner) { qApp->installEventFilter(this); }

    void Watch(QAction* Action) { m_actions.append(Action); }

protected:
    // Swallowing the ShortcutOverride keeps the focused editor from accepting it, so Qt goes on to
    // match the shortcut; every other event passes through untouched.
    bool eventFilter(QObject* Receiver, QEvent* Event) override
    {
        if (Event->type() != QEvent::ShortcutOverride)
            return false;
        auto* widget = qobject_cast<QWidget*>(Receiver);
        // The filter sees events of every window, so widgets outside the owner keep their own
        // keys.
        if (!widget || (widget != m_owner && !m_owner->isAncestorOf(widget)))
            return false;
        // keyCombination carries the modifiers, so Ctrl+E pressed compares equal to an action
        // whose shortcut is Ctrl+E.
        const QKeySequence pressed(static_cast<QKeyEvent*>(Event)->keyCombination());
        // QPointer turns null once an action is deleted, so removed actions are skipped rather
        // than dereferenced.
        for (const QPointer<QAction>& action : m_actions)
            if (action && action->isEnabled() && action->shortcut() == pressed)
                return true;  // not overridden: the shortcut runs
        return false;
    }

private:
    QWidget* m_owner;
    QList<QPointer<QAction>> m_actions;
};

// Only single-chord shortcuts count: a sequence such as Ctrl+K, Ctrl+S has count 2 and is not
// watched.
bool HasCtrl(const QKeySequence& Shortcut)
{
    return Shortcut.count() == 1 && Shortcut[0].keyboardModifiers().testFlag(Qt::ControlModifier);
}

} // namespace

TQvActionSet::TQvActionSet(QWidget* Owner) : m_owner(Owner) {}

void TQvActionSet::Add(std::initializer_list<TQvActionSpec> Specs)
{
    for (const TQvActionSpec& spec : Specs)
        Add(spec);
}

QAction* TQvActionSet::Add(const TQvActionSpec& Spec)
{
    auto* action = new QAction(Spec.Caption, m_owner);
    action->setObjectName(QString::fromLatin1(Spec.Name));
    action->setProperty("qvIcon", Spec.Icon);
    if (!Spec.Shortcut.isEmpty()) {
        action->setShortcut(Spec.Shortcut);
        // The shortcut fires only while the focus is on the owner or one of its children.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (HasCtrl(Spec.Shortcut)) {
            // Created lazily, so a set without Ctrl shortcuts installs no application filter; one
            // filter serves all Ctrl actions of the set.
            if (!m_ctrlFirst)
                m_ctrlFirst = new TCtrlShortcutsFirst(m_owner);
            static_cast<TCtrlShortcutsFirst*>(m_ctrlFirst)->Watch(action);
        }
    }
    if (Spec.Run)
        QObject::connect(action, &QAction::triggered, m_owner, [run = Spec.Run] { QvGuard(run); });
    // An action's shortcut is only live once the action is added to a widget; here that is the
    // owner, matching the shortcut context.
    m_owner->addAction(action);
    m_actions.append(action);
    if (Spec.Guarded)
        m_guarded.append(action);
    return action;
}

QAction* TQvActionSet::operator[](const char* Name) const
{
    const QString name = QString::fromLatin1(Name);
    for (QAction* action : m_actions)
        if (action->objectName() == name)
            return action;
    // A linear search by object name; with duplicate names the first action added wins.
    throw Exception(QStringLiteral("没有动作[%1].").arg(name));
}

void TQvActionSet::ApplyPrivileges() const
{
    // Without a privilege list the guarded actions keep their current state.
    if (QVPrivileges)
        QVPrivileges->ApplyToActions(m_guarded);
}

void TQvActionSet::LoadStandardIcons() const
{
    if (CoreDM) {
        CoreDM->LoadImages(CoreDM->ImgList_16());
        CoreDM->LoadImages(CoreDM->ImgList_24());
    }
    LoadIcons();
}

void TQvActionSet::LoadIcons() const
{
    if (!CoreDM)
        return;
    const QList<int>& standard = TCoreDM::StandardIcons();
    for (QAction* action : m_actions) {
        // The icon number's position in StandardIcons is the index into both image lists; 0 or an
        // unknown number gives -1 and the action keeps its icon.
        const int index = standard.indexOf(action->property("qvIcon").toInt());
        if (index < 0)
            continue;
        QIcon icon;
        // A list shorter than the index adds no pixmap; both sizes go into one QIcon so Qt picks
        // the one that fits.
        for (TImageList* images : {&CoreDM->ImgList_16(), &CoreDM->ImgList_24()})
            if (index < images->Count())
                icon.addPixmap(images->Image(index));
        action->setIcon(icon);
    }
}

void TQvActionSet::AddItems(QWidget* Target, std::initializer_list<TQvBarItem> Items) const
{
    auto* bar = qobject_cast<QToolBar*>(Target);
    auto* menu = qobject_cast<QMenu*>(Target);
    for (const TQvBarItem& item : Items) {
        // Inside a menu a sub-menu nests; otherwise Target is taken as a toolbar and the sub-menu
        // becomes an instant-popup text button.
        if (QMenu* const* sub = std::get_if<QMenu*>(&item)) {
            if (menu) {
                menu->addMenu(*sub);
                continue;
            }
            auto* button = new QToolButton(bar);
            button->setText((*sub)->title());
            button->setMenu(*sub);
            button->setPopupMode(QToolButton::InstantPopup);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            bar->addWidget(button);
            continue;
        }
        const char* name = std::get<const char*>(item);
        // The separator is recognised by content, so any "|" string works, not just one literal.
        if (qstrcmp(name, "|") == 0) {
            if (bar)
                bar->addSeparator();
            else
                menu->addSeparator();
            continue;
        }
        // An unknown name throws here, leaving the bar or menu filled up to that entry.
        Target->addAction((*this)[name]);
    }
}

QToolBar* TQvActionSet::ToolBar(QWidget* Parent, std::initializer_list<TQvBarItem> Items) const
{
    auto* bar = new QToolBar(Parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AddItems(bar, Items);
    return bar;
}

QMenu* TQvActionSet::Menu(const QString& Title, QWidget* Parent, std::initializer_list<TQvBarItem> Items) const
{
    auto* menu = new QMenu(Title, Parent);
    AddItems(menu, Items);
    return menu;
}

void RequireCommandRight(const QWidget& Window, int ProgramID)
{
    // With no privilege list loaded, every command is refused.
    if (!QVPrivileges || !QVPrivileges->CanRun(ProgramID))
        throw Exception(Format(QStringLiteral("[%s]:没有权限操作[%s]."), {QVUserInfo::UserName(), Window.windowTitle()}));
}
