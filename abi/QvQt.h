// Qt-side helpers for the binary contract: an owning WideString wrapper,
// a reference-counting smart pointer and QString conversions.  Optional for a
// host or plug-in: the contract itself is QvTypes.h and QvInterfaces.h.
#pragma once

#include "QvInterfaces.h"

#include <QString>

#include <atomic>
#include <initializer_list>
#include <utility>
#include <vector>

// Owns one WideString block; converts to and from QString.
class QvWide {
public:
    QvWide() = default;
    explicit QvWide(const QString& text) : m_s(alloc(text)) {}
    QvWide(const QvWide&) = delete;
    QvWide& operator=(const QvWide&) = delete;
    QvWide(QvWide&& other) noexcept : m_s(std::exchange(other.m_s, nullptr)) {}
    QvWide& operator=(QvWide&& other) noexcept
    {
        if (this != &other) {
            QvFreeWide(m_s);
            m_s = std::exchange(other.m_s, nullptr);
        }
        return *this;
    }
    ~QvWide() { QvFreeWide(m_s); }

    // For passing as an in-parameter.
    const char16_t* in() const { return m_s; }
    // For receiving an out-parameter: frees what is held first.
    WideString* out()
    {
        QvFreeWide(m_s);
        m_s = nullptr;
        return &m_s;
    }
    // For an in/out (var) parameter: the callee may free and replace it.
    WideString* inout() { return &m_s; }

    QString toQString() const { return toQString(m_s); }
    WideString release() { return std::exchange(m_s, nullptr); }

    static WideString alloc(const QString& text)
    {
        if (text.isEmpty())
            return nullptr;
        return QvAllocWide(reinterpret_cast<const char16_t*>(text.utf16()),
                           static_cast<uint32_t>(text.size()));
    }
    // A WideString (or any NUL-terminated UTF-16 text from the contract).
    static QString toQString(const char16_t* s)
    {
        if (!s)
            return QString();
        return QString::fromUtf16(s, static_cast<qsizetype>(QvWideLength(s)));
    }

private:
    WideString m_s = nullptr;
};

// Writes text into an out-parameter; null targets are ignored.
inline void QvSetOut(WideString* target, const QString& text)
{
    if (target)
        *target = QvWide::alloc(text);
}

// Intrusive smart pointer over AddRef/Release.
template <class T>
class QvPtr {
public:
    QvPtr() = default;
    QvPtr(std::nullptr_t) {}
    // Takes a pointer and adds a reference.
    explicit QvPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    QvPtr(const QvPtr& o) : QvPtr(o.m_p) {}
    QvPtr(QvPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    QvPtr& operator=(QvPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~QvPtr() { reset(); }

    // Adopts a pointer that already carries a reference (an out-parameter).
    static QvPtr adopt(T* p)
    {
        QvPtr r;
        r.m_p = p;
        return r;
    }
    void reset()
    {
        if (m_p)
            std::exchange(m_p, nullptr)->Release();
    }
    // For receiving an out-parameter.
    T** out()
    {
        reset();
        return &m_p;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* detach() { return std::exchange(m_p, nullptr); }

    // QueryInterface for another interface; empty when not offered.
    template <class U>
    QvPtr<U> query(const GUID& iid) const
    {
        QvPtr<U> r;
        if (m_p)
            m_p->QueryInterface(iid, reinterpret_cast<void**>(r.out()));
        return r;
    }

private:
    T* m_p = nullptr;
};

// Reference counting and QueryInterface for an object that implements one
// interface chain (IQVLibrary3 derives from IQVLibrary2 from IQVExtention
// ...); ids lists every interface of that chain, IUnknown included, so one
// pointer answers them all.  An object starts with one reference.
template <class Interface>
class QvInterfacedObject : public Interface {
public:
    QvInterfacedObject(const QvInterfacedObject&) = delete;
    QvInterfacedObject& operator=(const QvInterfacedObject&) = delete;

    HRESULT QV_STDCALL QueryInterface(const GUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        for (const GUID& id : m_ids) {
            if (id == iid) {
                *object = static_cast<Interface*>(this);
                AddRef();
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }
    uint32_t QV_STDCALL AddRef() override { return ++m_refs; }
    uint32_t QV_STDCALL Release() override
    {
        const uint32_t left = --m_refs;
        if (left == 0)
            LastReleased();
        return left;
    }

protected:
    explicit QvInterfacedObject(std::initializer_list<GUID> ids) : m_ids(ids) {}
    virtual ~QvInterfacedObject() = default;
    // Runs when the last reference goes; the object is still whole here.
    virtual void LastReleased() noexcept { delete this; }

private:
    std::atomic<uint32_t> m_refs{1};
    std::vector<GUID> m_ids;
};
