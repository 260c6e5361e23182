/*
 * Answers who is logged in and what they may do by asking the host on every call. User record
 * fields come from the host connection, employee and department values from the library's login
 * values, and privileges from a host service that only CanRun fetches. Numeric login values are
 * parsed from text and fall back to 0. PrivilegesLifecycle owns the global TQVPrivileges.
 */
#include "frame/uQvUserInfo.h"

#include "frame/uIApplication.h"

#include <QAction>

#include <utility>

TQVPrivileges* QVPrivileges = nullptr;

namespace {
QString TrueFalse(bool Value)
{
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

bool HostBound()
{
    return QvApplication && QvApplication->HostConnected();
}
} // namespace

// ---------------------------------------------------------------------------
// QVUserInfo

int QVUserInfo::UserId()
{
    // Without a connected host the user id is 0 and the text fields are empty.
    return HostBound() ? QvApplication->GetUserInfo().UserId : 0;
}

QString QVUserInfo::UserCode()
{
    return HostBound() ? QvApplication->GetUserInfo().UserCode : QString();
}

QString QVUserInfo::UserName()
{
    return HostBound() ? QvApplication->GetUserInfo().UserName : QString();
}

int QVUserInfo::EmpId()
{
    return IntegerValue(QStringLiteral("Empid"));
}

QString QVUserInfo::EmpName()
{
    return Value(QStringLiteral("EmpName"));
}

QString QVUserInfo::EmpNo()
{
    return Value(QStringLiteral("EmpNo"));
}

int QVUserInfo::DeptId()
{
    return IntegerValue(QStringLiteral("DeptId"));
}

QString QVUserInfo::DeptNo()
{
    return Value(QStringLiteral("DeptNo"));
}

QString QVUserInfo::DeptName()
{
    return Value(QStringLiteral("DeptName"));
}

int QVUserInfo::HostId()
{
    return IntegerValue(QStringLiteral("HostId"));
}

QString QVUserInfo::Value(const QString& Name)
{
    if (Name.isEmpty() || !QvApplication || !QvApplication->LibraryConnected())
        return QString();
    IQVLibrary2* library = QvApplication->Library();
    QvWide text;
    // A host error raises through OleCheck rather than giving an empty value.
    OleCheck(library->GetLoginValue(QvWide(Name).in(), text.out()), library);
    return text.toQString();
}

int QVUserInfo::IntegerValue(const QString& Name)
{
    bool isNumber = false;
    // The text is trimmed before parsing: " 42 " gives 42, while "", "abc" or "4.2" give 0.
    const int value = Value(Name).trimmed().toInt(&isNumber);
    return isNumber ? value : 0;
}

// ---------------------------------------------------------------------------
// TQVPrivileges

void TQVPrivileges::Fetch()
{
    // The flag is set before the attempt, so a failed fetch is never retried; the service then
    // stays null and every CanRun answers false.
    m_fetched = true;
    try {
        m_privileges = QvApplication->GetHostInterface(QStringLiteral("IQVPrivileges"))
                           .query<IQVPrivileges>(IID_IQVPrivileges);
    } catch (...) {
        // No privilege service: every window is refused.
        m_privileges = QvPtr<IQVPrivileges>();
    }
}

bool TQVPrivileges::CanRun(int32_t CommandNo, const QString& Module)
{
    // Without QvApplication nothing is fetched and m_fetched stays false, so a later call tries
    // again.
    if (!m_fetched && QvApplication)
        Fetch();
    if (!m_privileges)
        return false;
    WordBool allowed = QvFalse;
    // An empty Module means this module, ModuleName.
    const QString module = Module.isEmpty() ? ModuleName : Module;
    OleCheck(m_privileges->CanRun(CommandNo, QvWide(module).in(), -1, &allowed), m_privileges.get());
    return allowed != 0;
}

bool TQVPrivileges::Defined(const QString& Name) const
{
    if (!m_privileges)
        return false;
    WordBool isDefined = QvFalse;
    OleCheck(m_privileges->Defined(QvWide(Name).in(), &isDefined), m_privileges.get());
    return isDefined != 0;
}

bool TQVPrivileges::Granted(const QString& Name, bool OnlyIfDefined) const
{
    // Defined and Granted never fetch the service: before the first CanRun they answer false.
    if (!m_privileges)
        return false;
    // With OnlyIfDefined, an undefined name costs one extra host call and answers false.
    if (OnlyIfDefined && !Defined(Name))
        return false;
    int32_t grant = 0;
    OleCheck(m_privileges->Granted(QvWide(Name).in(), &grant), m_privileges.get());
    return grant != 0;
}

bool TQVPrivileges::DebugTrace() const
{
    if (!QvApplication || !QvApplication->LibraryConnected())
        return false;
    IQVLibrary2* library = QvApplication->Library();
    WordBool debug = QvFalse;
    OleCheck(library->GetDebug(&debug), library);
    return debug != 0;
}

void TQVPrivileges::ApplyToActions(const QList<QAction*>& Actions) const
{
    // The debug flag is read once per call, not once per action.
    const bool trace = DebugTrace();
    for (QAction* action : Actions) {
        if (!action)
            continue;
        const QString name = action->objectName();
        // The trace logs a line such as "actPrint:True -> False": the name, the visibility before,
        // and the grant.
        if (trace)
            QvApplication->Log(llInformation, QStringLiteral("权限"), QStringLiteral("设置权限节点"),
                               Format(QStringLiteral("%s:%s -> %s"),
                                      {name, TrueFalse(action->isVisible()), TrueFalse(Granted(name, false))}));
        // Only visible actions are changed, so a granted action that is hidden stays hidden.
        if (action->isVisible())
            action->setVisible(Granted(name, false));
    }
}

void PrivilegesLifecycle(uint8_t Stage)
{
    if (Stage == lsLibraryBound && !QVPrivileges)
        QVPrivileges = new TQVPrivileges;
    else if (Stage == lsLibraryUnbound)
        delete std::exchange(QVPrivileges, nullptr);
}
