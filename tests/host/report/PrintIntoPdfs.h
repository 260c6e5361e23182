// A printer choice for tests that print through the report engine: each
// job goes into the next numbered PDF of a folder ("printed-1.pdf", ...),
// whose path is added to `printed` for the test to read back.
#pragma once

#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace qvreporttest {

inline std::function<bool(QPrinter&, int)> printIntoNumberedPdfs(const QTemporaryDir& folder, QStringList& printed)
{
    return [&folder, &printed](QPrinter& printer, int) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printed << folder.filePath(QStringLiteral("printed-%1.pdf").arg(printed.size() + 1));
        printer.setOutputFileName(printed.last());
        return true;
    };
}

} // namespace qvreporttest
