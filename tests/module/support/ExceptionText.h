// The message of the module exception a piece of code raises, or an empty
// text when it raises none.
#pragma once

#include "frame/uQvException.h"

#include <QString>
#include <functional>

namespace qvtest {

inline QString ExceptionText(const std::function<void()>& Body)
{
    try {
        Body();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

} // namespace qvtest
