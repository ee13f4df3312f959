// The archive's location as the operator writes it: a file, or a
// PostgreSQL URI that never carries a password.
#include <gtest/gtest.h>

#include "app/archive_location.h"
#include "app/read_archive.h"
#include "test_support.h"

TEST(ArchiveLocation, APasswordInTheLocationIsRefused) {
    for (const char* text : {"postgresql://bench:secret@host/quorvan",
                             "postgresql://bench@host/quorvan?password=secret"}) {
        const ArchiveLocation location{QLatin1String(text)};
        EXPECT_TRUE(location.isPostgreSQL());
        EXPECT_TRUE(location.error().contains(QStringLiteral("must not hold a password"))) << text;
        expectThrowWithMessage<EArchiveError>([&] { ReadArchive(QLatin1String(text)).open(); },
                                              location.error());
    }
    const ArchiveLocation floor(
        QStringLiteral("postgresql://bench@db.floor:5433/quorvan?sslmode=require"));
    EXPECT_EQ(floor.error(), QString());
    EXPECT_TRUE(floor.connectionString().startsWith(
        QStringLiteral("host='db.floor' port='5433' dbname='quorvan' user='bench' "
                       "sslmode='require' connect_timeout='5'")))
        << floor.connectionString().toStdString();
    EXPECT_FALSE(ArchiveLocation(QStringLiteral("/srv/postgresql/archive.sqlite")).isPostgreSQL());
}
