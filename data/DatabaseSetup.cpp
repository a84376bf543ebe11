/*
 * Builds databases from scripts and fills them with rights or sample data. For the embedded engine
 * the schema script runs on a file under a temporary name, which gets its final name only after
 * the connection has closed; for the server an empty database is created first and the script runs
 * over a fresh connection to it. Granting rights runs its script in one transaction on a
 * connection the caller has opened. Sample orders go through the same order entry and archiving
 * calls of the data module, one after another.
 */
#include "DatabaseSetup.h"

#include "BDConnect.h"
#include "Errors.h"
#include "NewOrder.h"
#include "Query.h"
#include "ScriptRunner.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvane {

void CreateKorvaneDatabase(const ConnectionParams& params, const QString& scriptFolder) {
    const QString script =
        QDir(scriptFolder).filePath(SchemaScriptName(params.engine == Engine::Postgres));
    // Checked before anything is created, so a missing script leaves no empty database behind.
    if (!QFileInfo::exists(script))
        throw Exception(QStringLiteral("Не найден сценарий создания базы данных: %1").arg(script));
    if (params.engine == Engine::Sqlite) {
        const QString path = sqliteDatabasePath(params);
        if (path.isEmpty())
            throw Exception(QStringLiteral("Не задано имя файла базы данных (Baza)"));
        CreateSqliteFile(path,
                         [&](TDbConnection& connection) { ExecuteScript(connection, script); });
        return;
    }
    createEmptyDatabase(params);
    TDbConnection connection;
    connection.open(params);
    ExecuteScript(connection, script);
}

namespace {

[[noreturn]] void databaseExists(const QString& path) {
    throw Exception(QStringLiteral("База данных уже существует: %1").arg(path));
}

// Takes errno as an argument, so the calls that build the message cannot change it first.
[[noreturn]] void cannotCreate(const QString& path, int error) {
    throw EDatabaseError(QStringLiteral("Не удалось создать файл базы данных %1: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// Gives the finished file its name unless that name is taken: a hard link fails on an existing
// name, where a rename would replace it. A file system without hard links gets a rename after
// a last look.
void takeName(const QString& building, const QString& path) {
    const QByteArray from = QFile::encodeName(building);
    const QByteArray to = QFile::encodeName(path);
    if (::link(from.constData(), to.constData()) == 0)
        return;
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    if (error == EEXIST)
        databaseExists(path);
    // Only these codes are taken to mean that hard links are unavailable here; others, such as a
    // full disk or a denied folder, are reported.
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP)
        cannotCreate(path, error);
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        databaseExists(path);
    if (std::rename(from.constData(), to.constData()) != 0)
        cannotCreate(path, errno);
}

// A new empty file beside `path`, with the permissions a new file gets there.
QString newFileBeside(const QString& path) {
    // A name looks like base.sqlite.new-4120-9f3a1c; a name already taken costs one attempt and a
    // new random number is drawn.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = path + QStringLiteral(".new-%1-%2")
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(QRandomGenerator::global()->generate(), 0, 16);
        // O_EXCL makes creation itself the test that the name is free, with no gap between looking
        // and creating. The process's umask narrows 0666.
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            cannotCreate(path, errno);
    }
    cannotCreate(path, EEXIST);
}

} // namespace

void CreateSqliteFile(const QString& path, const std::function<void(TDbConnection&)>& fill) {
    // An early refusal that spares the work of filling; takeName decides again at the end, since
    // the name may be taken meanwhile.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        databaseExists(path);
    // The empty file has to exist before the connection opens, because openSqlite refuses a
    // missing file.
    const QString building = newFileBeside(path);
    // The file being built goes, with its journals, whatever happens; once complete it has
    // another name too.
    const auto removeBuilding = qScopeGuard([&] {
        // After a hard link this drops only the temporary name and the data stays under `path`;
        // after a rename there is nothing left to remove here.
        for (const QString& suffix : SqliteFileSuffixes())
            QFile::remove(building + suffix);
    });
    {
        ConnectionParams params;
        params.engine = Engine::Sqlite;
        // The part after the last dot, new-4120-9f3a1c for example, counts as an extension, so
        // sqliteDatabasePath adds no ".sqlite" and opens this very file.
        params.database = building;
        TDbConnection connection;
        connection.open(params);
        fill(connection);
        // The last connection to close folds the write-ahead journal into the file.
        connection.close();
    }
    // Must follow the block above: until the connection closes, part of the data may still be in
    // the journal, which does not move with the name.
    takeName(building, path);
}

// The length limit counts UTF-8 bytes, not letters: 32 Cyrillic letters make 64 bytes and are
// refused. Any failure after the transaction begins leaves it uncommitted, so its destructor rolls
// back every grant made so far.
void GrantOperator(TDbConnection& connection, const QString& role, const QString& scriptFolder) {
    if (connection.engine() != Engine::Postgres)
        throw Exception(QStringLiteral("Права оператора выдаются только на сервере PostgreSQL "
                                       "(Engine=postgres): встроенная база данных ролей не знает"));
    // A server name has at most 63 bytes.
    if (role.trimmed().isEmpty() || role.toUtf8().size() > 63)
        throw Exception(
            QStringLiteral("Имя роли должно быть непустым, не длиннее 63 байт: %1").arg(role));
    const QString script =
        QDir(scriptFolder).filePath(QString::fromLatin1(GrantOperatorScriptName));
    // Read and split before the transaction begins, so an unreadable script fails with nothing to
    // roll back.
    const QStringList batches = SplitScriptBatches(ReadScriptLines(script));
    TTransaction transaction(connection);
    // The role reaches the script as a value, never as SQL text.
    TQuery name(connection,
                QStringLiteral("select set_config('korvane.operator_role', :role, true)"));
    // The third argument of set_config, true, limits the setting to this transaction, so the
    // batches must run inside it and the value is gone afterwards.
    name.setParam(QStringLiteral("role"), role);
    name.open();
    try {
        for (const QString& batch : batches)
            connection.executeBatch(batch);
    } catch (const EDatabaseError& e) {
        // The script's own refusals are whole sentences: without the server's "ERROR:" and
        // context lines.
        QString reason = e.message().section(QLatin1Char('\n'), 0, 0).trimmed();
        // Six is the length of "ERROR:"; "ERROR:  no such role" becomes "no such role". The error
        // kind is passed on unchanged.
        if (reason.startsWith(QLatin1String("ERROR:")))
            reason = reason.mid(6).trimmed();
        throw EDatabaseError(reason, e.kind());
    }
    transaction.commit();
}

namespace {

// The strings are UTF-8 literals. A null comment is stored as NULL, and color is a code looked up
// in Colors.
struct DemoPosition {
    const char* color;
    int length;
    int width;
    int quantity;
    const char* comment;
};

struct DemoOrder {
    const char* customer;
    const char* number;
    const char* comment;
    double maxWeight;
    int material;
    QList<DemoPosition> positions;
};

// Saves the order first, because its positions need the new id. Each insert selects from Colors,
// so the colour's ID is found by code in the same statement, and a code that Colors lacks adds no
// row. The length goes into the Width column and the width into Height.
void addOrder(TDataModule1& dm, const DemoOrder& order) {
    // Entered as the operator would in the new order dialog.
    const int orderId =
        TNewOrder(dm)
            .Save({QDate::currentDate(), QString::fromUtf8(order.number),
                   QString::fromUtf8(order.customer), QString::number(order.maxWeight),
                   QString::number(order.material),
                   order.comment ? QString::fromUtf8(order.comment) : QStringLiteral("")})
            .orderId;
    for (const DemoPosition& p : order.positions)
        dm.Execute(
            QStringLiteral("insert into ApplicatePositions (ApplicateID, Width, Height, "
                           "ColorID, Quantity, Comment) select :order, :length, :width, ID, "
                           ":quantity, :comment from Colors where Code = :code"),
            {{QStringLiteral("order"), orderId},
             {QStringLiteral("length"), p.length},
             {QStringLiteral("width"), p.width},
             {QStringLiteral("quantity"), p.quantity},
             {QStringLiteral("comment"), p.comment ? QString::fromUtf8(p.comment) : QVariant()},
             {QStringLiteral("code"), QString::fromUtf8(p.color)}});
}

} // namespace

// The order of steps matters: calculateOrder has to see the order while it is still the working
// one, and Archivate makes room for the next.
void AddDemoOrders(TDataModule1& dm, const std::function<void()>& calculateOrder) {
    // clang-format off
    const QList<DemoOrder> orders = {
        {"ООО \"Строй Комплекс\"", "СК-114", "Отгрузка до пятницы", 1200, 2,
         {{"RAL 7024", 3000, 1200, 24, nullptr}, {"RAL 7024", 2500, 1200, 16, nullptr},
          {"RAL 9010", 3000, 1200, 30, "фасад"}, {"RAL 9010", 1200, 300, 40, "откосы"}}},
        {"ИП Кузнецов", "118/2", nullptr, 900, 3,
         {{"RAL 3009", 2400, 600, 18, nullptr}, {"RAL 8017", 1800, 350, 27, "карниз"}}},
        {"ООО \"Фасад-Сервис\"", "ФС-0457", "Самовывоз", 1000, 2,
         {{"RAL 7016", 3000, 1200, 20, nullptr}, {"RAL 7016", 1500, 600, 35, nullptr},
          {"RAL 1015", 2500, 1200, 12, "цоколь"}, {"RAL 1015", 900, 250, 60, "наличники"},
          {"RAL 6005", 3600, 1500, 8, nullptr}}},
    };
    // clang-format on
    for (int i = 0; i < orders.size(); ++i) {
        addOrder(dm, orders[i]);
        if (calculateOrder)
            calculateOrder();
        // With three orders, i = 0 and 1 are archived; at i = 2 the test 3 < 3 fails and the last
        // stays working.
        if (i + 1 < orders.size())
            dm.Archivate();
    }
}

} // namespace korvane
