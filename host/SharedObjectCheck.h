// A look at a plug-in file before it is loaded: the dynamic loader maps the
// file's segments as its program headers say, and a segment beyond the end
// of a cut-off file kills the process with a bus error on first touch,
// before any message could be given.
#pragma once

#include <QString>

namespace qvhost {

// Empty when `fileName` is a whole 64-bit ELF shared object of this
// machine; otherwise what is wrong with it, fit for the user.
QString sharedObjectProblem(const QString& fileName);

} // namespace qvhost
