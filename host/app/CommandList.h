// The module's command list, the answer to host command -1:
// <FormList Ver="2.8" Cmd="…"><Item ID="4" FormClass="…" Caption="…"/>…</FormList>
#pragma once

#include <QList>
#include <QString>

namespace qvhost {

struct CommandEntry {
    int id = 0;
    QString formClass;  // "Separator": a command served by a host plug-in
    QString caption;

    bool opensWindow() const { return formClass != QLatin1String("Separator"); }
};

struct CommandList {
    QString version;
    QList<CommandEntry> commands;
};

// Throws HostError when the text is not a command list or a command number
// is not 1 to 65535.
CommandList parseCommandList(const QString& xml);

} // namespace qvhost
