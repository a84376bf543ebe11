#include "DatabaseSetup.h"

#include "BDConnect.h"
#include "Errors.h"
#include "NewOrder.h"
#include "Query.h"
#include "ScriptRunner.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace korvane {

void CreateKorvaneDatabase(const ConnectionParams& params, const QString& scriptFolder) {
    const QString script =
        QDir(scriptFolder).filePath(SchemaScriptName(params.engine == Engine::Postgres));
    if (!QFileInfo::exists(script))
        throw Exception(QStringLiteral("Не найден сценарий создания базы данных: %1").arg(script));
    createEmptyDatabase(params);
    TDbConnection connection;
    try {
        connection.open(params);
        ExecuteScript(connection, script);
    } catch (...) {
        connection.close();
        // A half-made embedded file would stop the next attempt: remove it.
        if (params.engine == Engine::Sqlite)
            QFile::remove(sqliteDatabasePath(params));
        throw;
    }
}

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
    const QStringList batches = SplitScriptBatches(ReadScriptLines(script));
    TTransaction transaction(connection);
    // The role reaches the script as a value, never as SQL text.
    TQuery name(connection,
                QStringLiteral("select set_config('korvane.operator_role', :role, true)"));
    name.setParam(QStringLiteral("role"), role);
    name.open();
    try {
        for (const QString& batch : batches)
            connection.executeBatch(batch);
    } catch (const EDatabaseError& e) {
        // The script's own refusals are whole sentences: without the server's "ERROR:" and
        // context lines.
        QString reason = e.message().section(QLatin1Char('\n'), 0, 0).trimmed();
        if (reason.startsWith(QLatin1String("ERROR:")))
            reason = reason.mid(6).trimmed();
        throw EDatabaseError(reason, e.kind());
    }
    transaction.commit();
}

namespace {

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
        if (i + 1 < orders.size())
            dm.Archivate();
    }
}

} // namespace korvane
