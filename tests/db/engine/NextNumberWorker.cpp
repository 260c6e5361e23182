// A workstation drawing numbers: opens the URL and runs the test "next
// number" procedure through the call layer.
// Usage: qvdb_next_number_worker URL COUNT          draws COUNT numbers, prints each
//        qvdb_next_number_worker URL --until FILE   draws until FILE exists, prints how many
//        qvdb_next_number_worker URL --hold         opens a write transaction, prints
//                                                   "holding" and waits to be ended
#include "EngineTestProcedures.h"
#include "calllayer/QvCallLayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

namespace {

qlonglong drawOne(qvdb::CallLayer& layer)
{
    QList<qvdb::BoundParam> params{{QStringLiteral("Kind"), 1}};
    layer.run(QStringLiteral("Exec Test_NextNumber :Kind, :Number out"), params);
    return params.last().value.toLongLong();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool until = args.size() == 4 && args[2] == QLatin1String("--until");
    const bool hold = args.size() == 3 && args[2] == QLatin1String("--hold");
    if (args.size() != 3 && !until) {
        std::fprintf(stderr, "usage: %s URL COUNT | URL --until FILE | URL --hold\n", argv[0]);
        return 2;
    }
    try {
        enginetest::registerTestProcedures();
        auto connection = qvdb::Connection::open(args[1]);
        qvdb::CallLayer layer(*connection);
        if (hold) {
            connection->beginWrite();
            std::printf("holding\n");
            std::fflush(stdout);
            for (;;)
                QThread::sleep(60);
        }
        if (until) {
            // Nothing is printed while drawing: a full pipe would stall the loop.
            qlonglong drawn = 0;
            while (!QFileInfo::exists(args[3])) {
                drawOne(layer);
                ++drawn;
            }
            std::printf("%lld\n", drawn);
            return 0;
        }
        const int count = args[2].toInt();
        for (int i = 0; i < count; ++i)
            std::printf("%lld\n", drawOne(layer));
    } catch (const qvdb::DbError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
