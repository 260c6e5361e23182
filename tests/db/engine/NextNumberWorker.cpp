// A workstation drawing numbers: opens the URL, runs the test "next number"
// procedure COUNT times through the call layer and prints each number.
// Usage: qvdb_next_number_worker URL COUNT
#include "EngineTestProcedures.h"
#include "calllayer/QvCallLayer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL COUNT\n", argv[0]);
        return 2;
    }
    try {
        enginetest::registerTestProcedures();
        auto connection = qvdb::Connection::open(QString::fromUtf8(argv[1]));
        qvdb::CallLayer layer(*connection);
        const int count = QString::fromUtf8(argv[2]).toInt();
        for (int i = 0; i < count; ++i) {
            QList<qvdb::BoundParam> params{{QStringLiteral("Kind"), 1}};
            layer.run(QStringLiteral("Exec Test_NextNumber :Kind, :Number out"), params);
            std::printf("%lld\n", params.last().value.toLongLong());
        }
    } catch (const qvdb::DbError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
