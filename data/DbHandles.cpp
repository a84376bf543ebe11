/*
 * Numbers connection names uniquely within the process and reaches the SQLite handle beneath a Qt
 * connection.
 */
#include "DbHandles.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace korvane {

namespace {

QAtomicInt connectionCounter;

} // namespace

QString NewConnectionName() {
    return QStringLiteral("korvane-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
}

sqlite3* SqliteHandle(QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    // Another driver's handle has a different type name and gives null instead of a wrong cast.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

} // namespace korvane
