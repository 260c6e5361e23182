// A workstation drawing bill numbers: draws `count` numbers through the
// module's statement and prints each on its own line.  Used by the
// concurrency tests as a separate process.
//   qvdb_draw_worker URL BILLKIND EMPLOYEE HOST COUNT
#include "calllayer/QvCallLayer.h"
#include "connection/QvDbConnection.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        QTextStream(stderr) << "usage: qvdb_draw_worker URL BILLKIND EMPLOYEE HOST COUNT\n";
        return 2;
    }
    QTextStream out(stdout);
    try {
        auto connection = qvdb::Connection::open(args[1]);
        qvdb::CallLayer calls(*connection);
        const int count = args[5].toInt();
        for (int i = 0; i < count; ++i) {
            QList<qvdb::BoundParam> params = {
                {QStringLiteral("BillId"), args[2].toInt(), qvdb::ParamDirection::InputOutput},
                {QStringLiteral("Bill"), QString(), qvdb::ParamDirection::Output},
                {QStringLiteral("BCE01"), args[3].toInt(), qvdb::ParamDirection::Input},
                {QStringLiteral("HostId"), args[4].toInt(), qvdb::ParamDirection::Input},
                {QStringLiteral("@BillApplyPlace"), QString(), qvdb::ParamDirection::Output}};
            calls.run(QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, "
                                     ":@BillApplyPlace out  "),
                      params, false);
            out << params[1].value.toString() << '\n';
        }
    } catch (const qvdb::DbError& error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
    return 0;
}
