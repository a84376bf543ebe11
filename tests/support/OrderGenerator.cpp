/*
 * Fills the database with a pseudo-random order shaped by a recipe. One Dice seeded from the
 * recipe feeds the sizes, counts, limits and dealing, so the sequence of draws is part of the
 * result: a draw added or moved shifts the values after it for the same seed. LoadGeneratedOrder
 * writes the customer and the orders first, because positions need their keys, then gathers
 * positions in memory and hands them to the seeder together. Archived orders draw last and so
 * leave the working rows unchanged.
 */
#include "OrderGenerator.h"

#include "OrderSeeder.h"
#include "Query.h"

#include <algorithm>
#include <random>

namespace korvane::bench {

namespace {

// A fixed engine and our own mapping to ranges, so that a seed gives the same order everywhere.
class Dice {
public:
    explicit Dice(quint32 seed) : FEngine(seed) {}
    // Both ends are included: between(16, 30) takes a remainder of 0 to 14 and adds 16. high must
    // not be below low, since high = low - 1 would make the divisor zero.
    int between(int low, int high) { return low + int(FEngine() % quint32(high - low + 1)); }
    template <class T, std::size_t N> T pick(const T (&values)[N]) {
        return values[between(0, int(N) - 1)];
    }

private:
    std::mt19937 FEngine;
};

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
    // Steps of 50 from the width or 900, whichever is larger, up to 3600. The division rounds
    // down, so a width of 1210 admits 24 * 50 = 1200; the max below then lifts the length to 1210,
    // which keeps length at least width.
    const int length = dice.between(std::max(900, width) / 50, 72) * 50;
    const int quantity = dice.between(0, 4) == 0 ? dice.between(51, 150) : dice.between(1, 50);
    return {std::max(length, width), width, quantity};
}

Sheet repeatedSheet(Dice& dice) {
    const Sheet sizes[] = {{3000, 1200, 0}, {2500, 1200, 0}, {1200, 300, 0}};
    const int quantities[] = {10, 20, 30};
    Sheet sheet = dice.pick(sizes);
    sheet.quantity = dice.pick(quantities);
    return sheet;
}

Sheet equalFootprintSheet(Dice& dice) {
    const Sheet sizes[] = {{3000, 1200, 0}, {3000, 600, 0}, {3000, 400, 0}, {3000, 300, 0}};
    Sheet sheet = dice.pick(sizes);
    // Full rows of 1200 across, whatever the width: a draw of 5 gives 15 sheets of 400 or 5 of
    // 1200, both covering 5 * 3000 * 1200.
    sheet.quantity = dice.between(1, 8) * (1200 / sheet.width);
    return sheet;
}

// Orders in the archive tables, keys far above the working ones, as the archiving leaves them.
void addArchivedOrders(TDbConnection& connection, Dice& dice, int orders, int customer,
                       int material, const QList<int>& colors) {
    for (int o = 0; o < orders; ++o) {
        const int order = 900000 + o;
        TQuery(connection, QStringLiteral("insert into Applicates_archive (ID, Number, Date, "
                                          "CustomerID, MatID, MaxW) values (%1, 'A-%2', "
                                          "'2026-01-14', %3, %4, 1000)")
                               .arg(order)
                               .arg(o)
                               .arg(customer)
                               .arg(material))
            .exec();
        for (int p = 0; p < 3; ++p) {
            const Sheet sheet = randomSheet(dice);
            // The Width column takes the sheet's length and Height its width, as in the working
            // table. Order 900001 gets position keys 9000010 to 9000012, so neighbouring orders do
            // not collide.
            TQuery(connection,
                   QStringLiteral("insert into ApplicatePositions_archive (ID, ApplicateID, Width, "
                                  "Height, ColorID, Quantity) values (%1, %2, %3, %4, %5, %6)")
                       .arg(order * 10 + p)
                       .arg(order)
                       .arg(sheet.length)
                       .arg(sheet.width)
                       .arg(colors[dice.between(0, int(colors.size()) - 1)])
                       .arg(sheet.quantity))
                .exec();
        }
    }
}

} // namespace

GeneratedOrder LoadGeneratedOrder(TDbConnection& connection, const OrderRecipe& recipe) {
    Dice dice(recipe.seed);
    test::OrderSeeder seeder(connection);
    const QList<int> allColors = seeder.keys(QStringLiteral("select ID from Colors order by ID"));
    QList<int> colors = allColors;
    if (recipe.overweightSheet)
        colors.removeLast(); // kept for the overweight sheet
    // The shuffle has an engine of its own and takes no draws from dice.
    std::shuffle(colors.begin(), colors.end(), std::mt19937(recipe.seed));
    colors = colors.mid(0, std::clamp(recipe.colors, 1, int(colors.size())));

    const int customer = seeder.addCustomer(QStringLiteral("Генератор %1").arg(recipe.seed));
    const QString date = QStringLiteral("2026-01-15");

    GeneratedOrder result;
    const int firstMaterial = seeder.keys(QStringLiteral("select min(ID) from Materials")).value(0);
    // Relies on four consecutive material keys from the lowest one up.
    result.material = firstMaterial + dice.between(0, 3);
    result.maxWeight = dice.between(16, 30) * 50;
    result.order = seeder.addOrder(QStringLiteral("G-%1-%2").arg(recipe.positions).arg(recipe.seed),
                                   date, customer, result.material,
                                   recipe.weightLimits ? QVariant(result.maxWeight) : QVariant());
    QList<int> orders{result.order};
    for (int o = 1; o < recipe.orders; ++o) {
        // With weightLimits off and four orders, orders 1 and 3 get a limit while 0 and 2 stay
        // without.
        const bool limited = recipe.weightLimits || o % 2 == 1;
        orders.append(seeder.addOrder(
            QStringLiteral("G-%1-%2-%3").arg(recipe.positions).arg(recipe.seed).arg(o), date,
            customer, firstMaterial + dice.between(0, 3),
            limited ? QVariant(dice.between(16, 30) * 50) : QVariant()));
    }

    QList<test::OrderSeeder::Sheets> rows;
    const auto add = [&rows](int order, int color, const Sheet& sheet) {
        rows.append({order, color, sheet.length, sheet.width, sheet.quantity});
    };
    for (int i = 0; i < recipe.positions; ++i) {
        const Sheet sheet = recipe.equalFootprints ? equalFootprintSheet(dice)
                            : recipe.repeatedSizes ? repeatedSheet(dice)
                                                   : randomSheet(dice);
        const int order =
            orders.size() == 1 ? orders[0] : orders[dice.between(0, int(orders.size()) - 1)];
        add(order, colors[dice.between(0, int(colors.size()) - 1)], sheet);
        // A value of 5 hits on draws 1 to 5 of 100 and clears one side, not both. The test for
        // zero comes first so that a recipe without gaps spends no draw here.
        if (recipe.missingSizes > 0 && dice.between(1, 100) <= recipe.missingSizes)
            (dice.between(0, 1) == 0 ? rows.last().length : rows.last().width).reset();
        if (recipe.missingCounts > 0 && dice.between(1, 100) <= recipe.missingCounts)
            rows.last().quantity.reset();
    }
    if (recipe.overweightSheet) {
        // A colour of its own shared with a few light sheets of the first order only.
        const int color = allColors.last();
        add(result.order, color, {1200, 300, 5});
        // This order stays out of `orders`, so no random position is dealt to it. Its single sheet
        // covers 3.6 square metres and passes the limit of 20 once the material weighs more than
        // about 5.56 per square metre.
        const int second = seeder.addOrder(QStringLiteral("G-heavy-%1").arg(recipe.seed), date,
                                           customer, result.material, 20);
        add(second, color, {3000, 1200, 1});
    }
    seeder.addPositions(rows);
    result.positions = int(rows.size());
    if (recipe.archivedOrders > 0)
        addArchivedOrders(connection, dice, recipe.archivedOrders, customer, result.material,
                          colors);
    return result;
}

} // namespace korvane::bench
