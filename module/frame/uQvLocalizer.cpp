/*
 * Holds one translator that answers by source text alone, ignoring context, disambiguation and
 * plural count, with a table built from the host's resource text. The lifecycle publishes the
 * global pointer only after loading succeeds, and removes it from the application before freeing
 * it.
 */
#include "frame/uQvLocalizer.h"

#include "frame/uIApplication.h"

#include <QCoreApplication>

#include <utility>

namespace {
TQvLocalizer* g_localizer = nullptr;
}

TQvLocalizer::TQvLocalizer(QObject* parent) : QTranslator(parent) {}

void TQvLocalizer::LoadTable(const QString& Text)
{
    m_table.clear();
    const QStringList lines = Text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines without '=' (index -1) or starting with it (index 0, an empty key) are skipped;
        // "OK=确定" splits at 2. A repeated key keeps its last value.
        if (equals <= 0)
            continue;
        m_table.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
}

QString TQvLocalizer::translate(const char*, const char* sourceText, const char*, int) const
{
    if (!sourceText)
        return QString();
    // An empty answer lets Qt fall back to other translators or to the source text.
    return m_table.value(QString::fromUtf8(sourceText));
}

TQvLocalizer* QvLocalizer()
{
    return g_localizer;
}

void LocalizerLifecycle(uint8_t Stage)
{
    if (Stage == lsLibraryBound && !g_localizer) {
        auto* localizer = new TQvLocalizer;
        try {
            if (QvApplication && QvApplication->LibraryConnected())
                localizer->LoadTable(QvApplication->GetResourceText(QStringLiteral("DEVRES4.3")));
        } catch (...) {
            delete localizer;
            throw;
        }
        g_localizer = localizer;
        if (QCoreApplication::instance())
            QCoreApplication::installTranslator(g_localizer);
    } else if (Stage == lsLibraryUnbound && g_localizer) {
        if (QCoreApplication::instance())
            QCoreApplication::removeTranslator(g_localizer);
        delete std::exchange(g_localizer, nullptr);
    }
}
