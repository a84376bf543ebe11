/*
 * Fills a connected database with a made-up customer and order drawn from a seed, and returns the
 * order's key, material, weight limit and position count. Random draws come from one engine in a
 * fixed sequence, so an added or reordered draw changes what follows it for the same seed.
 * Customer and order are inserted first because the positions carry the order's key; positions
 * gather in a list and are written in batches at the end. No transaction is opened here, so that
 * is left to the caller.
 */
#include "OrderGenerator.h"

#include "DbConnection.h"
#include "Query.h"

#include <QStringList>
#include <algorithm>
#include <random>

namespace korvane::bench {

namespace {

constexpr int RowsPerInsert = 100;

// A fixed engine and our own mapping to ranges, so that a seed gives the same order everywhere.
class Dice {
public:
    explicit Dice(quint32 seed) : FEngine(seed) {}
    // Both ends are included and high must not be below low: between(51, 150) takes a remainder by
    // 100, 0 to 99, and adds 51. Each call uses up exactly one number of the engine.
    int between(int low, int high) { return low + int(FEngine() % quint32(high - low + 1)); }
    template <class T, std::size_t N> T pick(const T (&values)[N]) {
        return values[between(0, int(N) - 1)];
    }

private:
    std::mt19937 FEngine;
};

// Length is never less than width in the sheets made here.
struct Sheet {
    int length;
    int width;
    int quantity;
};

const int CommonWidths[] = {190, 250, 300, 350, 400, 450, 600, 750, 900, 1000, 1200, 1250, 1500};

Sheet randomSheet(Dice& dice) {
    // Mostly the plant's usual widths, sometimes a cut to measure.
    const int width =
        dice.between(0, 3) == 0 ? dice.between(19, 150) * 10 : dice.pick(CommonWidths);
    // Lengths are multiples of 50 from 900 to 3600, starting higher for wide sheets: width 1250
    // gives 25 to 72, so 1250 to 3600.
    const int length = dice.between(std::max(900, width) / 50, 72) * 50;
    const int quantity = dice.between(0, 4) == 0 ? dice.between(51, 150) : dice.between(1, 50);
    // The division above rounds down, so width 1010 allows length 1000; the maximum lifts it to
    // 1010.
    return {std::max(length, width), width, quantity};
}

// Three sizes by three quantities give at most nine different sheets, so long orders repeat them.
// The zero quantities are placeholders, overwritten below.
Sheet repeatedSheet(Dice& dice) {
    const Sheet sizes[] = {{3000, 1200, 0}, {2500, 1200, 0}, {1200, 300, 0}};
    const int quantities[] = {10, 20, 30};
    Sheet sheet = dice.pick(sizes);
    sheet.quantity = dice.pick(quantities);
    return sheet;
}

int scalarInt(TDbConnection& connection, const QString& sql) {
    TQuery query(connection, sql);
    query.open();
    return query.value(0).toInt();
}

int insertOrder(TDbConnection& connection, int customer, int material, double maxWeight,
                const QString& number) {
    TQuery insert(connection, QStringLiteral("insert into Applicates (Number, Date, CustomerID, "
                                             "MatID, MaxW) values (:n, :d, :c, :m, :w)"));
    insert.setParam(QStringLiteral("n"), number);
    insert.setParam(QStringLiteral("d"), QStringLiteral("2026-01-15"));
    insert.setParam(QStringLiteral("c"), customer);
    insert.setParam(QStringLiteral("m"), material);
    insert.setParam(QStringLiteral("w"), maxWeight);
    insert.exec();
    // The highest ID is the new order only if keys grow and nobody else inserts orders meanwhile.
    return scalarInt(connection, QStringLiteral("select max(ID) from Applicates"));
}

struct PositionRow {
    int order;
    int color;
    Sheet sheet;
};

// The rows are all numbers made here, so they are written as decimal text.
void insertPositions(TDbConnection& connection, const QList<PositionRow>& rows) {
    // 250 rows go out as 100, 100 and 50; an empty list sends no statement.
    for (int start = 0; start < rows.size(); start += RowsPerInsert) {
        QStringList values;
        for (int i = start; i < std::min<int>(rows.size(), start + RowsPerInsert); ++i) {
            const PositionRow& row = rows[i];
            values.append(QStringLiteral("(%1,%2,%3,%4,%5)")
                              .arg(row.order)
                              .arg(row.sheet.length)
                              .arg(row.sheet.width)
                              .arg(row.color)
                              .arg(row.sheet.quantity));
        }
        // The sheet's length goes into the Width column and its width into Height.
        TQuery insert(connection, QStringLiteral("insert into ApplicatePositions (ApplicateID, "
                                                 "Width, Height, ColorID, Quantity) values ") +
                                      values.join(QLatin1Char(',')));
        insert.exec();
    }
}

} // namespace

GeneratedOrder LoadGeneratedOrder(TDbConnection& connection, const OrderRecipe& recipe) {
    Dice dice(recipe.seed);
    const QList<int> allColors = [&] {
        QList<int> ids;
        TQuery query(connection, QStringLiteral("select ID from Colors order by ID"));
        query.open();
        for (query.first(); !query.eof(); query.next())
            ids.append(query.value(0).toInt());
        return ids;
    }();
    QList<int> colors = allColors;
    if (recipe.overweightSheet)
        colors.removeLast(); // kept for the overweight sheet
    // The shuffle has its own engine, so it takes no draws from the dice, and the sheet sizes of a
    // seed don't depend on how many colours are used.
    std::shuffle(colors.begin(), colors.end(), std::mt19937(recipe.seed));
    // At least one colour must remain here, so the table needs two when the overweight sheet
    // reserves one.
    colors = colors.mid(0, std::clamp(recipe.colors, 1, int(colors.size())));

    TQuery customer(connection,
                    QStringLiteral("insert into Customers (Name, NameSravn) values (:n, :n)"));
    customer.setParam(QStringLiteral("n"), QStringLiteral("Генератор %1").arg(recipe.seed));
    customer.exec();
    const int customerId = scalarInt(connection, QStringLiteral("select max(ID) from Customers"));

    GeneratedOrder result;
    // Relies on four consecutive material IDs from the lowest one up.
    result.material =
        scalarInt(connection, QStringLiteral("select min(ID) from Materials")) + dice.between(0, 3);
    result.maxWeight = dice.between(16, 30) * 50;
    result.order = insertOrder(connection, customerId, result.material, result.maxWeight,
                               QStringLiteral("G-%1-%2").arg(recipe.positions).arg(recipe.seed));

    QList<PositionRow> rows;
    for (int i = 0; i < recipe.positions; ++i) {
        const Sheet sheet = recipe.repeatedSizes ? repeatedSheet(dice) : randomSheet(dice);
        rows.append({result.order, colors[dice.between(0, int(colors.size()) - 1)], sheet});
    }
    if (recipe.overweightSheet) {
        // A colour of its own shared with a few light sheets of the first order only.
        const int color = allColors.last();
        rows.append({result.order, color, {1200, 300, 5}});
        const int second = insertOrder(connection, customerId, result.material, 20,
                                       QStringLiteral("G-heavy-%1").arg(recipe.seed));
        rows.append({second, color, {3000, 1200, 1}});
    }
    insertPositions(connection, rows);
    // Counts the rows of both orders: 1000 positions with the overweight sheet give 1002, though
    // only the first order's key is returned.
    result.positions = int(rows.size());
    return result;
}

} // namespace korvane::bench
