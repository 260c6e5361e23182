// Reads a rendered PDF back as text, one entry per page, with poppler's
// pdftotext (tests check what a report says, not its pixels).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qvreporttest {

struct PdfText {
    QStringList pages;   // the text of each page
    QString error;

    int pageCount() const { return static_cast<int>(pages.size()); }
    QString all() const { return pages.join(u'\n'); }
    // The non-empty lines of a page, trimmed.
    QStringList lines(int page) const
    {
        QStringList result;
        for (const QString& line : pages.value(page).split(u'\n'))
            if (!line.trimmed().isEmpty())
                result << line.trimmed();
        return result;
    }
    // How many times `text` occurs in the whole document.
    int count(const QString& text) const { return static_cast<int>(all().count(text)); }
};

inline PdfText readPdf(const QString& file, bool layout = true)
{
    PdfText result;
    QProcess process;
    QStringList arguments;
    if (layout)
        arguments << QStringLiteral("-layout");
    arguments << QStringLiteral("-enc") << QStringLiteral("UTF-8") << file << QStringLiteral("-");
    process.start(QStringLiteral("pdftotext"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        result.error = QStringLiteral("pdftotext failed: ") + QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    result.pages = pages;
    return result;
}

} // namespace qvreporttest
