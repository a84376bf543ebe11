/*
 * Creates a database for either engine: a file for the embedded one, a CREATE DATABASE statement
 * for the server. The statement goes over a temporary connection to the "postgres" database,
 * because the new one cannot be connected to before it exists.
 */
#include "DbConnection.h"

#include "DbEngines.h"
#include "DbErrorKinds.h"
#include "DbHandles.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <sqlite3.h>

namespace korvane {

void createEmptyDatabase(const ConnectionParams& params) {
    if (params.engine == Engine::Sqlite) {
        const QString path = sqliteDatabasePath(params);
        if (path.isEmpty())
            throw Exception(QStringLiteral("Не задано имя файла базы данных (Baza)"));
        if (QFileInfo::exists(path))
            throw Exception(QStringLiteral("База данных уже существует: %1").arg(path));
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The handle owns the error text, so it is copied before the close.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        if (rc != SQLITE_OK)
            throw EDatabaseError(message);
        return;
    }
    const QString name = NewConnectionName();
    QString message;
    bool ok = false;
    {
        QSqlDatabase db = AddPostgres(name, params, QStringLiteral("postgres"));
        if (OpenPostgres(db, params)) {
            QString identifier = params.database;
            // A quote inside a quoted identifier is written twice: a"b is sent as "a""b".
            identifier.replace(QLatin1Char('"'), QLatin1String("\"\""));
            QSqlQuery create(db);
            ok = create.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(identifier));
            message = DatabaseErrorText(create.lastError());
        } else {
            message = DatabaseErrorText(db.lastError());
        }
        db.close();
    }
    // Qt wants no object left on a connection whose name is removed; the block above has ended
    // both db and create.
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        throw EDatabaseError(message);
}

} // namespace korvane
