/*
 * Turns plain values into insert statements and runs them one by one on the connection it was
 * given. Values that may be missing or need quotes go through literal, and the single-row adds
 * then read the new key back as the table's highest ID. That holds only while new keys grow and
 * nothing else inserts into the table in between. palletize builds on the same pieces: it reads an
 * order's stored positions, so these must be written before it is called.
 */
#include "OrderSeeder.h"

#include "DbConnection.h"
#include "Query.h"
#include "SqlDialect.h"

#include <QStringList>
#include <algorithm>

namespace korvane::test {

namespace {

// 250 positions go out as statements of 100, 100 and 50 rows.
constexpr int RowsPerInsert = 100;

// A value as SQL text: null, a quoted text, or a number.
QString literal(const QVariant& value) {
    // A variant holding a null QString does not count as null itself in Qt 6, hence the second
    // test. An empty text that is not null goes on to be quoted.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isNull()))
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::QString)
        return SqlDialect::quoted(value.toString());
    // 17 significant digits let a double be read back as exactly the same value.
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

} // namespace

int OrderSeeder::addCustomer(const QString& name) {
    exec(QStringLiteral("insert into Customers (Name, NameSravn) values (%1, %1)")
             .arg(literal(name)));
    return lastKey(QStringLiteral("Customers"));
}

int OrderSeeder::addMaterial(const QString& name, double thickness, double weight1m2,
                             const QVariant& maxH) {
    exec(QStringLiteral("insert into Materials (Name, Width, Weight1m2, MaxH) values "
                        "(%1, %2, %3, %4)")
             .arg(literal(name), literal(thickness), literal(weight1m2), literal(maxH)));
    return lastKey(QStringLiteral("Materials"));
}

int OrderSeeder::addOrder(const QString& number, const QString& date, int customer, int material,
                          const QVariant& maxW) {
    exec(QStringLiteral("insert into Applicates (Number, Date, CustomerID, MatID, MaxW) values "
                        "(%1, %2, %3, %4, %5)")
             .arg(literal(number), literal(date))
             .arg(customer)
             .arg(material)
             .arg(literal(maxW)));
    return lastKey(QStringLiteral("Applicates"));
}

int OrderSeeder::addPosition(int order, const QVariant& color, int length, int width,
                             const QVariant& quantity, const QString& comment) {
    // The longer side goes into Width and the shorter into Height; queries on this table depend on
    // that. The texts are filled in last and in one call, so a percent sign in a comment is not
    // taken for a marker.
    exec(QStringLiteral("insert into ApplicatePositions (ApplicateID, Width, Height, ColorID, "
                        "Quantity, Comment) values (%1, %2, %3, %4, %5, %6)")
             .arg(order)
             .arg(length)
             .arg(width)
             .arg(literal(color), literal(quantity), literal(comment)));
    return lastKey(QStringLiteral("ApplicatePositions"));
}

void OrderSeeder::addPositions(const QList<Sheets>& positions, bool archive) {
    const auto text = [](const std::optional<int>& value) {
        return value ? QString::number(*value) : QStringLiteral("null");
    };
    // An empty list runs no statement at all.
    for (qsizetype start = 0; start < positions.size(); start += RowsPerInsert) {
        QStringList values;
        for (qsizetype i = start; i < std::min<qsizetype>(positions.size(), start + RowsPerInsert);
             ++i) {
            const Sheets& row = positions[i];
            values.append(QStringLiteral("(%1,%2,%3,%4,%5)")
                              .arg(row.order)
                              .arg(text(row.length), text(row.width))
                              .arg(row.color)
                              .arg(text(row.quantity)));
        }
        exec(QStringLiteral("insert into ApplicatePositions") +
             (archive ? QStringLiteral("_archive") : QString()) +
             QStringLiteral(" (ApplicateID, Width, Height, ColorID, Quantity) values ") +
             values.join(QLatin1Char(',')));
    }
}

int OrderSeeder::addPallet(const QVariant& color, const QVariant& length, const QVariant& width) {
    exec(QStringLiteral("insert into Palletes (ColorID, Length, Width) values (%1, %2, %3)")
             .arg(literal(color), literal(length), literal(width)));
    return lastKey(QStringLiteral("Palletes"));
}

void OrderSeeder::place(int pallet, int position, int quantityInRow, const QString& comment) {
    // Order and sheet count are copied from the stored position, so the two tables agree. An
    // unknown position key selects nothing and adds no row.
    exec(QStringLiteral("insert into Solutions (ApplicateID, PosID, PalleteID, QuantityInRow, "
                        "Quantity, Comment) select ApplicateID, ID, %1, %2, Quantity, %3 from "
                        "ApplicatePositions where ID = %4")
             .arg(pallet)
             .arg(quantityInRow)
             .arg(literal(comment))
             .arg(position));
}

QList<int> OrderSeeder::palletize(int order) {
    QList<int> pallets;
    // Positions without a colour match neither this query nor the ones below and end up on no
    // pallet.
    const QList<int> colours =
        keys(QStringLiteral("select c.ID from Colors c where c.ID in (select ColorID from "
                            "ApplicatePositions where ApplicateID = %1) order by c.Code")
                 .arg(order));
    for (int colour : colours) {
        // The aggregate without grouping yields one row, so one pallet is added per colour, as
        // long and wide as its largest sheet sides. Weight and height limits are not looked at.
        exec(QStringLiteral("insert into Palletes (ColorID, Length, Width) select %1, max(Width), "
                            "max(Height) from ApplicatePositions where ApplicateID = %2 and "
                            "ColorID = %1")
                 .arg(colour)
                 .arg(order));
        // Must be read before another pallet is inserted.
        const int pallet = lastKey(QStringLiteral("Palletes"));
        // The keys are gathered into a list before place starts to write.
        for (int position : keys(QStringLiteral("select ID from ApplicatePositions where "
                                                "ApplicateID = %1 and ColorID = %2 order by ID")
                                     .arg(order)
                                     .arg(colour)))
            place(pallet, position);
        pallets.append(pallet);
    }
    return pallets;
}

int OrderSeeder::lastKey(const QString& table) {
    // An empty table gives a null maximum, which comes back as 0.
    return keys(QStringLiteral("select max(ID) from ") + table).value(0);
}

void OrderSeeder::exec(const QString& sql) {
    TQuery query(FConnection, sql);
    query.exec();
}

QList<int> OrderSeeder::keys(const QString& sql) {
    TQuery query(FConnection, sql);
    query.open();
    QList<int> result;
    for (query.first(); !query.eof(); query.next())
        result.append(query.value(0).toInt());
    return result;
}

} // namespace korvane::test
