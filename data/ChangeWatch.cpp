/*
 * Turns other programs' commits into one signal, changed(), by a route chosen in follow(): a
 * listening connection on the server, or a timed read of the data version on the embedded file.
 * Both start() and each opening of the watched connection lead to follow(), which drops the
 * earlier watch before it sets up another. A listener that cannot be set up leaves the watch
 * silent.
 */
#include "ChangeWatch.h"

#include "DbConnection.h"

#include <QSqlDriver>
#include <QSqlQuery>

namespace korvane {

TChangeWatch::TChangeWatch(TDbConnection& connection, QObject* parent)
    : QObject(parent), FConnection(connection) {
    FTimer.setInterval(FilePollMs);
    connect(&FTimer, &QTimer::timeout, this, &TChangeWatch::pollFile);
    // A new connection (another database, the server back after a loss) is watched afresh.
    connect(&FConnection, &TDbConnection::opened, this, &TChangeWatch::follow);
}

TChangeWatch::~TChangeWatch() = default;

void TChangeWatch::start() {
    FRunning = true;
    follow();
}

void TChangeWatch::stop() {
    FRunning = false;
    FTimer.stop();
    FListener.reset();
}

void TChangeWatch::follow() {
    FTimer.stop();
    FListener.reset();
    // Versions read on two different connections cannot be compared, so -1 makes the next poll
    // only store its number.
    FDataVersion = -1;
    if (!FRunning || !FConnection.isOpen())
        return;
    if (FConnection.engine() == Engine::Postgres) {
        listen();
        return;
    }
    pollFile();
    FTimer.start();
}

void TChangeWatch::listen() {
    if (!FConnection.params())
        return;
    auto listener = std::make_unique<TDbConnection>();
    try {
        listener->open(*FConnection.params());
    } catch (const std::exception&) {
        return; // the program works on without hearing other programs
    }
    QSqlDriver* driver = listener->database().driver();
    if (!driver->subscribeToNotification(QString::fromLatin1(Channel)))
        return;
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
                onNotice(name, payload);
            });
    FListener = std::move(listener);
}

void TChangeWatch::onNotice(const QString& name, const QVariant& payload) {
    if (name != QLatin1String(Channel))
        return;
    // A payload that is not a number converts to 0, which differs from a known backend id and so
    // counts as another program's write.
    if (payload.toLongLong() == FConnection.backendId())
        return; // this program's own write
    emit changed();
}

void TChangeWatch::pollFile() {
    // Inside the program's own unit of work the file is its own to change.
    if (!FConnection.isOpen() || FConnection.inTransaction())
        return;
    QSqlQuery query(FConnection.database());
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return;
    const qint64 version = query.value(0).toLongLong();
    query.finish();
    // From -1 to 5 emits nothing; from 5 to 7 emits once, however many commits lie between.
    const bool changedSince = FDataVersion >= 0 && version != FDataVersion;
    FDataVersion = version;
    if (changedSince)
        emit changed();
}

} // namespace korvane
