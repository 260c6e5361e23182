// The control localiser: translates Qt's standard texts ("OK", "Cancel", …)
// with the table the host library keeps as the resource text "DEVRES4.3",
// one "English=中文" pair per line.
#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

#include <cstdint>

class TQvLocalizer : public QTranslator {
    Q_OBJECT
public:
    // Locale 2052 (Chinese, PRC).
    static constexpr int LocaleId = 2052;

    explicit TQvLocalizer(QObject* parent = nullptr);
    void LoadTable(const QString& Text);
    int Count() const { return static_cast<int>(m_table.size()); }

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_table.isEmpty(); }

private:
    QHash<QString, QString> m_table;
};

// The localiser in force, or null.
TQvLocalizer* QvLocalizer();

// Lifecycle procedure: stage 0 creates, loads and installs the localiser;
// stage 1 removes and frees it.
void LocalizerLifecycle(uint8_t Stage);
