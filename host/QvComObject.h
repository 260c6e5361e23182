// Base of every host object that crosses the binary boundary: reference
// counting, QueryInterface over the interface chain, and the guard that keeps
// C++ exceptions on this side of the boundary.
#pragma once

#include <QvQt.h>

#include <QString>

#include <atomic>
#include <exception>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <vector>

namespace qvhost {

// An error raised inside a host object: its text becomes the object's
// GetLastError text, hr the HRESULT the caller sees.
class HostError : public std::runtime_error {
public:
    explicit HostError(const QString& text, HRESULT hr = E_FAIL)
        : std::runtime_error(text.toStdString()), m_hr(hr)
    {
    }
    QString text() const { return QString::fromUtf8(what()); }
    HRESULT hr() const { return m_hr; }

private:
    HRESULT m_hr;
};

// Throws HostError(E_POINTER) for a null out-parameter.
template <class T>
T* required(T* pointer, const char* name)
{
    if (!pointer)
        throw HostError(QStringLiteral("参数 %1 为空").arg(QLatin1String(name)), E_POINTER);
    return pointer;
}

// Interface implements one chain of the contract (IQVLibrary3 derives from
// IQVLibrary2 from IQVExtention ...); ids lists the identifier of every
// interface of that chain, IUnknown included, so one pointer answers them all.
template <class Interface>
class ComObject : public QvInterfacedObject<Interface> {
public:
    QString lastError() const { return m_lastError; }

protected:
    explicit ComObject(std::initializer_list<GUID> ids) : QvInterfacedObject<Interface>(ids) {}

    // Runs body; whatever it throws is caught, its text kept for
    // GetLastError and turned into a failure HRESULT.
    template <class Body>
    HRESULT guarded(Body&& body) noexcept
    {
        try {
            body();
            return S_OK;
        } catch (const HostError& e) {
            return fail(e.text(), e.hr());
        } catch (const std::bad_alloc&) {
            return fail(QStringLiteral("内存不足"), E_FAIL);
        } catch (const std::exception& e) {
            return fail(QString::fromUtf8(e.what()), E_FAIL);
        } catch (...) {
            return fail(QStringLiteral("未知异常"), E_UNEXPECTED);
        }
    }

    // The GetLastError slot of every interface.
    HRESULT lastErrorOut(WideString* text) noexcept
    {
        return guarded([&] { QvSetOut(required(text, "Text"), m_lastError); });
    }

    void setLastError(const QString& text) noexcept
    {
        try {
            m_lastError = text;
        } catch (...) {
        }
    }

private:
    HRESULT fail(const QString& text, HRESULT hr) noexcept
    {
        setLastError(text);
        return hr;
    }

    QString m_lastError;
};

// Creates an object carrying its first reference.
template <class T, class... Args>
QvPtr<T> makeObject(Args&&... args)
{
    return QvPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

// Calling side of the boundary: a failure HRESULT becomes a HostError with
// the callee's GetLastError text.
template <class T>
void check(HRESULT hr, T* callee)
{
    if (QvSucceeded(hr))
        return;
    QString text;
    if (callee) {
        QvWide error;
        if (QvSucceeded(callee->GetLastError(error.out())))
            text = error.toQString();
    }
    if (text.isEmpty())
        text = QStringLiteral("调用失败 (HRESULT 0x%1)").arg(static_cast<uint32_t>(hr), 8, 16, QLatin1Char('0'));
    throw HostError(text, hr);
}

} // namespace qvhost
