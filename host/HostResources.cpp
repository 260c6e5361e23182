#include "HostResources.h"

#include <QFile>

// The generated resource tree lives in this static library: it has to be
// pulled in by name.
static void initialiseResourceTree() { Q_INIT_RESOURCE(qvres); }

namespace qvhost {

namespace {

constexpr int ProgramKindWindow = 1;

struct Program {
    int command;
    int icon;
};

} // namespace

QList<int> standardIconNumbers()
{
    return {1116, 1100, 1101, 1102, 1105, 1106, 1115, 1113, 1107, 1139, 1109, 1110, 1112, 1013, 1118, 1117, 1128, 1129,
            1131, 1130, 1119, 1103, 1122, 1123, 1125, 1126, 1132, 1137, 1104, 1127, 1140, 1156, 1157, 1158, 1159, 1160};
}

QvHandle registerHostResources()
{
    initialiseResourceTree();
    static int anchor = 0;  // its address is the handle: unique and never 0
    return QFile::exists(ResourceRoot + QStringLiteral("I1116.png")) ? reinterpret_cast<QvHandle>(&anchor) : 0;
}

void registerPrograms(HostLibrary& library)
{
    // Bill management, cashier monitor, use records, remittance, receivables, bill stock-in.
    static const Program programs[] = {{4, 1116}, {21, 1139}, {23, 1137}, {33, 1159}, {36, 1156}, {37, 1128}};
    for (const Program& program : programs)
        library.setProgram(QStringLiteral("Qv.Fiacct"), program.command, ProgramKindWindow, program.icon);
}

} // namespace qvhost
