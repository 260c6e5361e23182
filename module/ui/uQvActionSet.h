// The window kit's actions: a window names its actions (caption, shortcut,
// icon, privilege node, handler) and lays out its toolbar and menus by those
// names; the set creates the actions, runs each handler through the
// exception guard, gives them their icons and applies the user's rights.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <variant>

class QAction;
class QMenu;
class QObject;
class QToolBar;
class QWidget;

// One action.  Its name is also its privilege node.
struct TQvActionSpec {
    const char* Name;
    QString Caption;
    // Runs through the exception guard; none: the window only enables or
    // disables the action, another part opens what it stands for.
    std::function<void()> Run = nullptr;
    // A standard icon number of the host's resources (1100 新增, 1109 刷新 …), 0 none.
    int Icon = 0;
    QKeySequence Shortcut = {};
    // The user's rights show or hide it; actions every user of the window
    // has (filter, refresh, close) are not guarded.
    bool Guarded = true;
};

// An entry of a toolbar or menu: an action by name, "|" for a separator, or
// a sub-menu (on a toolbar: a button that pops it up).
using TQvBarItem = std::variant<const char*, QMenu*>;

class TQvActionSet {
public:
    // The actions belong to Owner; their shortcuts work inside it.
    explicit TQvActionSet(QWidget* Owner);

    void Add(std::initializer_list<TQvActionSpec> Specs);
    QAction* Add(const TQvActionSpec& Spec);
    // The action of that name; throws when there is none (a misspelt name
    // is a programming fault that must not pass silently).
    QAction* operator[](const char* Name) const;
    const QList<QAction*>& All() const { return m_actions; }

    // The privilege list shows or hides every guarded action.
    void ApplyPrivileges() const;
    // The actions take their icons from CoreDM's standard image lists.
    void LoadIcons() const;
    // A document window's show: CoreDM's standard image lists (16 and 24
    // pixels) are loaded, then the actions take their icons from them.
    void LoadStandardIcons() const;

    QToolBar* ToolBar(QWidget* Parent, std::initializer_list<TQvBarItem> Items) const;
    QMenu* Menu(const QString& Title, QWidget* Parent, std::initializer_list<TQvBarItem> Items) const;

private:
    void AddItems(QWidget* Target, std::initializer_list<TQvBarItem> Items) const;

    QWidget* m_owner;
    QObject* m_ctrlFirst = nullptr;  // lets Ctrl shortcuts run before a text editor's own keys; owned by m_owner
    QList<QAction*> m_actions;
    QList<QAction*> m_guarded;
};

// The check every document window makes when it is bound to its command:
// "[user]:没有权限操作[caption]." unless the user may run the command.
void RequireCommandRight(const QWidget& Window, int ProgramID);
