// Stands in for the core data module where the package drives it: records
// each request so a test can see what the package asked for.
#pragma once

#include "frame/uCaseCore.h"

#include <QStringList>

namespace qvtest {

class TRecordingCoreDMLink : public TCoreDMLink {
public:
    void ShareHostConnection(IQVDbConnection* Connection) override
    {
        calls << QStringLiteral("share:%1").arg(Connection ? QStringLiteral("object") : QStringLiteral("null"));
    }
    void SetConnection(const QString& ConnectionString, int CommandTimeout) override
    {
        calls << QStringLiteral("connect:%1:%2").arg(ConnectionString).arg(CommandTimeout);
    }
    void ApplyEditFont(const TQvFontInfo& Font) override { calls << QStringLiteral("font:%1").arg(Font.FontName); }
    void ApplyButtonStyle(int Style) override { calls << QStringLiteral("buttons:%1").arg(Style); }
    void ReopenConnection() override
    {
        calls << QStringLiteral("reopen");
        if (failReopen)
            throw Exception(QStringLiteral("连接失败"));
    }
    void DetachConnection() override { calls << QStringLiteral("detach"); }
    void LogEnvironment() override { calls << QStringLiteral("environment"); }

    QStringList calls;
    bool failReopen = false;
};

} // namespace qvtest
