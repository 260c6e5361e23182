// Who is working and what they may do: QVUserInfo relays the login (the
// host's user record and the library's login values), TQVPrivileges (global
// QVPrivileges) the host's privilege service.  Neither keeps anything of its
// own beyond the service pointer.
#pragma once

#include <QvQt.h>

#include <QList>
#include <QString>

#include <cstdint>

class QAction;

// Class functions only: each asks the host at the moment of the call.
class QVUserInfo {
public:
    QVUserInfo() = delete;

    static int UserId();
    static QString UserCode();
    static QString UserName();
    // The login value "Empid" as a number (0 when it is not one): the
    // employee id statements use as BCE01.
    static int EmpId();
    static QString EmpName();
    static QString EmpNo();
    static int DeptId();
    static QString DeptNo();
    static QString DeptName();
    // The workstation's id.
    static int HostId();
    // A login value by name; empty when no host library is bound or Name is
    // empty.  The host's own errors raise.
    static QString Value(const QString& Name);

private:
    static int IntegerValue(const QString& Name);
};

class TQVPrivileges {
public:
    // This module's name as the privilege service knows it.
    static inline const QString ModuleName = QStringLiteral("Qv.Fiacct");

    // May the user open window CommandNo of Module (empty: this module)?
    // The first call fetches the host's service; without one the answer is
    // always false.
    bool CanRun(int32_t CommandNo, const QString& Module = QString());
    bool Defined(const QString& Name) const;
    // With OnlyIfDefined, an action the host does not define is never
    // granted.
    bool Granted(const QString& Name, bool OnlyIfDefined) const;
    // Hides the visible actions the user is not granted; actions hidden
    // already stay hidden.
    void ApplyToActions(const QList<QAction*>& Actions) const;

    bool Fetched() const { return m_fetched; }
    bool HasService() const { return static_cast<bool>(m_privileges); }

private:
    void Fetch();
    bool DebugTrace() const;

    bool m_fetched = false;
    QvPtr<IQVPrivileges> m_privileges;
};

extern TQVPrivileges* QVPrivileges;

// Lifecycle procedure: stage 0 creates QVPrivileges, stage 1 frees it.
void PrivilegesLifecycle(uint8_t Stage);
