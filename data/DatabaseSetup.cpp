#include "DatabaseSetup.h"

#include "BDConnect.h"
#include "Errors.h"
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

int insertReturningId(TDataModule1& dm, const QString& insert, const QString& table) {
    TQuery& q = dm.ADOQuery1;
    q.setSql(insert);
    q.exec();
    q.setSql(QStringLiteral("select max(ID) from ") + table);
    q.open();
    const int id = q.value(0).toInt();
    q.close();
    return id;
}

void addOrder(TDataModule1& dm, const DemoOrder& order) {
    const QString customer = QString::fromUtf8(order.customer);
    const int customerId =
        insertReturningId(dm,
                          QStringLiteral("insert into Customers (Name, NameSravn) values (%1, %2)")
                              .arg(SqlDialect::quoted(customer),
                                   SqlDialect::quoted(customer.toLower().remove(QLatin1Char(' ')))),
                          QStringLiteral("Customers"));
    const int orderId = insertReturningId(
        dm,
        QStringLiteral("insert into Applicates (Number, Date, CustomerID, MatID, Comment, MaxW) "
                       "values (%1, %2, %3, %4, %5, %6)")
            .arg(SqlDialect::quoted(QString::fromUtf8(order.number)),
                 SqlDialect::dateLiteral(QDate::currentDate()), QString::number(customerId),
                 QString::number(order.material),
                 SqlDialect::quoted(QString::fromUtf8(order.comment)),
                 QString::number(order.maxWeight)),
        QStringLiteral("Applicates"));
    for (const DemoPosition& p : order.positions) {
        dm.ADOQuery1.setSql(
            QStringLiteral("insert into ApplicatePositions (ApplicateID, Width, Height, ColorID, "
                           "Quantity, Comment) select %1, %2, %3, ID, %4, %5 from Colors where "
                           "Code = %6")
                .arg(QString::number(orderId), QString::number(p.length), QString::number(p.width),
                     QString::number(p.quantity),
                     p.comment ? SqlDialect::quoted(QString::fromUtf8(p.comment))
                               : QStringLiteral("null"),
                     SqlDialect::quoted(QString::fromUtf8(p.color))));
        dm.ADOQuery1.exec();
    }
}

} // namespace

void AddDemoOrders(TDataModule1& dm, const std::function<void()>& calculateOrder) {
    const QList<DemoOrder> orders = {
        {"ООО \"Строй Комплекс\"",
         "СК-114",
         "Отгрузка до пятницы",
         1200,
         2,
         {{"RAL 7024", 3000, 1200, 24, nullptr},
          {"RAL 7024", 2500, 1200, 16, nullptr},
          {"RAL 9010", 3000, 1200, 30, "фасад"},
          {"RAL 9010", 1200, 300, 40, "откосы"}}},
        {"ИП Кузнецов",
         "118/2",
         nullptr,
         900,
         3,
         {{"RAL 3009", 2400, 600, 18, nullptr}, {"RAL 8017", 1800, 350, 27, "карниз"}}},
        {"ООО \"Фасад-Сервис\"",
         "ФС-0457",
         "Самовывоз",
         1000,
         2,
         {{"RAL 7016", 3000, 1200, 20, nullptr},
          {"RAL 7016", 1500, 600, 35, nullptr},
          {"RAL 1015", 2500, 1200, 12, "цоколь"},
          {"RAL 1015", 900, 250, 60, "наличники"},
          {"RAL 6005", 3600, 1500, 8, nullptr}}},
    };
    for (int i = 0; i < orders.size(); ++i) {
        addOrder(dm, orders[i]);
        if (calculateOrder)
            calculateOrder();
        if (i + 1 < orders.size())
            dm.Archivate();
    }
}

} // namespace korvane
