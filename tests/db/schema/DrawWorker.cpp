// A workstation drawing bill numbers through the module's statement, as a
// separate process for the concurrency and backup tests:
//   qvdb_draw_worker URL BILLKIND EMPLOYEE HOST COUNT          draws COUNT, prints each number
//   qvdb_draw_worker URL BILLKIND EMPLOYEE HOST --until FILE   draws until FILE exists, prints how many
#include "calllayer/QvCallLayer.h"
#include "connection/QvDbConnection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool until = args.size() == 7 && args[5] == QLatin1String("--until");
    if (args.size() != 6 && !until) {
        QTextStream(stderr) << "usage: qvdb_draw_worker URL BILLKIND EMPLOYEE HOST COUNT|--until FILE\n";
        return 2;
    }
    QTextStream out(stdout);
    try {
        auto connection = qvdb::Connection::open(args[1]);
        qvdb::CallLayer calls(*connection);
        const auto draw = [&] {
            QList<qvdb::BoundParam> params = {
                {QStringLiteral("BillId"), args[2].toInt(), qvdb::ParamDirection::InputOutput},
                {QStringLiteral("Bill"), QString(), qvdb::ParamDirection::Output},
                {QStringLiteral("BCE01"), args[3].toInt(), qvdb::ParamDirection::Input},
                {QStringLiteral("HostId"), args[4].toInt(), qvdb::ParamDirection::Input},
                {QStringLiteral("@BillApplyPlace"), QString(), qvdb::ParamDirection::Output}};
            calls.run(QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, "
                                     ":@BillApplyPlace out  "),
                      params, false);
            return params[1].value.toString();
        };
        if (until) {
            // Nothing is printed while drawing: a full pipe would stall the loop.
            qlonglong drawn = 0;
            for (; !QFileInfo::exists(args[6]); ++drawn)
                draw();
            out << drawn << '\n';
            return 0;
        }
        const int count = args[5].toInt();
        for (int i = 0; i < count; ++i)
            out << draw() << '\n';
    } catch (const qvdb::DbError& error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
    return 0;
}
