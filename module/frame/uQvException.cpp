/*
 * Implements the module's exception classes and the helpers that name and describe any
 * std::exception, for log records and for the text that SafeCall and OleCheck carry.
 */
#include "frame/uQvException.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

// The UTF-8 copy is stored so that what() returns a pointer that stays valid as long as the
// exception lives.
Exception::Exception(const QString& Message) : m_message(Message), m_utf8(Message.toUtf8()) {}

EOleException::EOleException(const QString& Message, HRESULT ErrorCode)
    : Exception(Message), m_errorCode(ErrorCode)
{
}

QString ExceptionClassName(const std::exception& E)
{
    if (auto* own = dynamic_cast<const Exception*>(&E))
        return own->ClassName();
    // Other exceptions are named by their demangled type, or by the raw mangled name when
    // demangling fails.
    const char* mangled = typeid(E).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}

QString ExceptionMessage(const std::exception& E)
{
    if (auto* own = dynamic_cast<const Exception*>(&E))
        return own->Message();
    return QString::fromUtf8(E.what());
}

namespace qv_detail {
QString OleErrorText(HRESULT hr, const QString& calleeText)
{
    if (!calleeText.isEmpty())
        return calleeText;
    // The code is written as eight uppercase hex digits, zero-padded on the left.
    const QString code = QString::number(static_cast<uint32_t>(hr), 16).toUpper();
    return QStringLiteral("OLE error %1").arg(code.rightJustified(8, QLatin1Char('0')));
}
} // namespace qv_detail
