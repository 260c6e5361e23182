// The connection URL parser: a URL is refused with DbError or gives a
// connection with no password option whose loggable text parses again to
// the same connection.
#include "FuzzCheck.h"

#include "connection/QvConnectionUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvdb::ConnectionUrl url;
    try {
        url = qvdb::ConnectionUrl::parse(fuzzText(data, size));
    } catch (const qvdb::DbError&) {
        return 0;
    }
    qvdb::ConnectionUrl again;
    try {
        again = qvdb::ConnectionUrl::parse(url.safeText);
    } catch (const qvdb::DbError&) {
        FUZZ_CHECK(!"the loggable text of an accepted URL is refused");
    }
    FUZZ_CHECK(again.backend == url.backend);
    FUZZ_CHECK(again.sqlitePath == url.sqlitePath);
    FUZZ_CHECK(again.user == url.user);
    FUZZ_CHECK(again.host == url.host);
    FUZZ_CHECK(again.port == url.port);
    FUZZ_CHECK(again.databaseName == url.databaseName);
    for (const QString& option : url.connectOptions.split(u';', Qt::SkipEmptyParts))
        FUZZ_CHECK(option.section(u'=', 0, 0).compare(QLatin1String("password"), Qt::CaseInsensitive) != 0);
    return 0;
}
