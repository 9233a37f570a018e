/*
 * Gives each test a throwaway home whose DB folder exists up front, and can write an empty
 * catalogue there.
 */
#include "TestHome.h"

#include "platform/db/Connection.h"
#include "platform/db/Schema.h"

#include <QDir>

TestHome::TestHome() {
    if (m_dir.isValid())
        QDir(m_dir.path()).mkpath(QStringLiteral("DB"));
}

void TestHome::createCatalogue() const {
    db::Connection conn;
    conn.open(dbPath(), true);
    db::createSchema(conn);
}
