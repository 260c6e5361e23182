// Where quorvia finds its plug-in and its numbered scripts, relative to its
// own folder: beside it in the build folder (build/bin/QVFiacct.so,
// build/bin/scripts), or in an installation's folders (bin/quorvia,
// lib/quorvia/QVFiacct.so, share/quorvia/scripts), wherever it was
// installed or unpacked.
#pragma once

#include <QString>

namespace qvhost {

struct InstallLayout {
    QString modulePath;    // the finance plug-in
    QString scriptFolder;  // the numbered SQL scripts
};

// The installation's folders when `<appFolder>/../lib/quorvia` exists and
// no plug-in lies beside the executable; otherwise the build folder's.
InstallLayout installLayoutOf(const QString& appFolder);

} // namespace qvhost
