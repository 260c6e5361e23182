// The module's exceptions and the rules by which they meet the binary
// boundary: an interface method never lets one escape (SafeCall), and a
// failure HRESULT coming back from the host becomes one again (OleCheck).
#pragma once

#include <QvQt.h>

#include <QByteArray>
#include <QString>

#include <exception>

// The ordinary exception: a message for the user.  Windows catch it at the
// end of a user action and show the message.
class Exception : public std::exception {
public:
    explicit Exception(const QString& Message);
    const QString& Message() const { return m_message; }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failure HRESULT returned by a host or library object; the message is the
// callee's own error text.
class EOleException : public Exception {
public:
    EOleException(const QString& Message, HRESULT ErrorCode);
    HRESULT ErrorCode() const { return m_errorCode; }
    QString ClassName() const override { return QStringLiteral("EOleException"); }

private:
    HRESULT m_errorCode;
};

// The class name of any exception, as reported in log records.
QString ExceptionClassName(const std::exception& E);
// The message of any exception.
QString ExceptionMessage(const std::exception& E);

namespace qv_detail {
QString OleErrorText(HRESULT hr, const QString& calleeText);
} // namespace qv_detail

// Raises EOleException when hr is a failure.  The text is what the callee's
// GetLastError answers, or a generic text when it has none.
template <class Callee>
void OleCheck(HRESULT hr, Callee* callee)
{
    if (QvSucceeded(hr))
        return;
    QString text;
    if constexpr (requires(Callee* c, WideString* s) { c->GetLastError(s); }) {
        if (callee) {
            QvWide error;
            if (QvSucceeded(callee->GetLastError(error.out())))
                text = error.toQString();
        }
    }
    throw EOleException(qv_detail::OleErrorText(hr, text), hr);
}

// The safe-call conversion of every implemented interface method: runs body,
// keeps the text of anything it throws in lastError and answers a failure
// HRESULT instead of letting the exception cross the boundary.
template <class Body>
HRESULT SafeCall(QString& lastError, Body&& body) noexcept
{
    try {
        body();
        return S_OK;
    } catch (const EOleException& e) {
        lastError = e.Message();
        return QvFailed(e.ErrorCode()) ? e.ErrorCode() : E_FAIL;
    } catch (const std::exception& e) {
        lastError = ExceptionMessage(e);
        return E_FAIL;
    } catch (...) {
        lastError = QStringLiteral("未知异常");
        return E_UNEXPECTED;
    }
}
